// Trails from track pieces, the side trail's merge, the settings and the
// station props.
#include "trainTestEnv.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "game/Saving/kvSaveManager.h"

#include "support/consoleRecorder.h"

using namespace KVG;

namespace {
std::vector<std::string> NodeNames(const Trail *trail)
{
  std::vector<std::string> names;
  if (trail)
    for (const TrailNode &node : *trail) {
      KVGameObj *object = node.object;
      names.push_back(object && object->getName() ? object->getName() : "?");
    }
  return names;
}
} // namespace

TEST_F(TrainTest, PiecesJoinIntoOneTrailEndToEnd)
{
  ReadSettingsFile("trainSettings.xml");
  Piece("MainTrack", 2, 0, 0, 20, 0);
  // Laid the other way round: joined with start and end swapped.
  Piece("Reversed", 1, 40, 0, 20, 0);
  // Back over the last piece (its end is the last start): left out.
  Piece("BackTrack", 1, 40, 0, 20, 0);
  // Pointing against the last piece: left out.
  Piece("Against", 1, 40, 0, 30, 5);
  // Side trail only.
  Piece("SideOnly", 3, 40, 0, 60, 0);
  Piece("Onward", 1, 40, 0, 60, 10, 26.565f);
  mMan->InitMapSystems();

  const Trail *main = mMan->GetMainTrail();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(NodeNames(main), (std::vector<std::string>{"MainTrack", "Reversed", "Onward"}));
  const TrailNode &reversed = (*main)[1];
  EXPECT_EQ(reversed.startX, 20.0f);
  EXPECT_EQ(reversed.endX, 40.0f);
  // Joined pieces ride at the first piece's height and turn by their own angle.
  const TrailNode &onward = (*main)[2];
  EXPECT_NEAR(onward.angle, 26.565f * M_PI / 180.0, 1e-4);
  EXPECT_NEAR(onward.dirX, std::cos(onward.angle), 1e-6);
  EXPECT_EQ(onward.height, main->front().height);
  // Pieces no trail took are dropped once the trails are built.
  EXPECT_TRUE(mMan->GetLoosePieces().empty());
  EXPECT_EQ(mMan->GetTrails().size(), 1u);
  EXPECT_NE(mMan->GetStops(main), nullptr);
}

TEST_F(TrainTest, SideTrailMergesBackIntoTheMainTrail)
{
  ReadSettingsFile("trainSettings.xml");
  // The side trail is laid first: the main trail still comes first.
  Piece("SideTrack", 2, 0, 10, 20, 0);
  Piece("MainTrack", 2, 0, 0, 20, 0);
  Piece("A", 1, 20, 0, 40, 0);
  Piece("MergeRail", 1, 40, 0, 60, 0);
  Piece("C", 1, 60, 0, 80, 0);
  Piece("D", 3, 20, 0, 30, 10, 45);
  Piece("E", 3, 30, 10, 40, 0, -45);
  mMan->InitMapSystems();

  ASSERT_EQ(mMan->GetTrails().size(), 2u);
  EXPECT_EQ(mMan->GetTrails()[0].get(), mMan->GetMainTrail());
  EXPECT_EQ(NodeNames(mMan->GetMainTrail()), (std::vector<std::string>{"MainTrack", "A", "MergeRail", "C"}));
  // Main trail up to the junction, the side pieces, the merge piece, the
  // main trail after it; the first node keeps the side track's name.
  const Trail *side = mMan->GetSideTrail();
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(NodeNames(side), (std::vector<std::string>{"SideTrack", "D", "E", "MergeRail", "C"}));
  EXPECT_EQ(side->front().startX, 0.0f);
  EXPECT_EQ(side->front().startY, 0.0f);
  EXPECT_EQ(mMan->FindTrail(Object("SideTrack")), side);
  // The merge piece runs along the main trail on both.
  const TrailNode &merge = (*side)[3];
  EXPECT_NEAR(merge.dirX, 1.0f, 1e-6);
  EXPECT_EQ(merge.height, mMan->GetMainTrail()->front().height);

  // A train switched onto the side trail rides it to its end.
  ASSERT_TRUE(mMan->CreateTrain(Object("MainTrack"), "shuttle", nullptr, true));
  ASSERT_TRUE(mMan->SwitchMainTrain());
  Train *train = mMan->GetMainTrains()[0].second.get();
  EXPECT_EQ(train->GetTrail(), side);
  train->Start();
  F32 highest = 0.0f;
  ASSERT_TRUE(TickUntil([&] {
    if (mMan->GetMainTrains().empty())
      return true;
    highest = std::max(highest, train->GetCarPosition(0).y);
    return false;
  }));
  // It went over the side pieces' hump.
  EXPECT_GT(highest, 5.0f);
}

TEST_F(TrainTest, TrailStartAngleGivesTheDirection)
{
  struct Case {
    F32 degrees;
    S32 direction;
    F32 stored;
  } cases[] = {
      {0.0f, 0, 0.0f},
      {F32(3.14159 * 180.0 / M_PI), 1, 3.14159f},
      {F32(1.6 * 180.0 / M_PI), 2, 1.6f},
      {F32(4.7 * 180.0 / M_PI), 3, 4.7f},
      {F32(6.25 * 180.0 / M_PI), 0, 6.25f - 6.2831855f},
  };
  for (const Case &c : cases) {
    mMan->Clear();
    KVGameObj *track = Piece("Start", 2, 0, 0, 20, 0, c.degrees);
    const Trail *trail = mMan->FindTrail(track);
    ASSERT_NE(trail, nullptr);
    EXPECT_NEAR(trail->front().angle, c.stored, 1e-4) << c.degrees;
    EXPECT_EQ(mMan->TrailDirection(trail), c.direction) << c.degrees;
    track->deleteObject();
  }
  EXPECT_EQ(TrailDirectionOf(nullptr), 0);
}

TEST_F(TrainTest, SettingsFixtureLoadsCarsTrainsAndStations)
{
  ReadSettingsFile("trainSettings.xml");
  const auto &cars = mMan->GetCarTemplates();
  ASSERT_EQ(cars.size(), 3u);
  const TrainCar *boxcar = mMan->FindCarTemplate("boxcar");
  ASSERT_NE(boxcar, nullptr);
  EXPECT_EQ(boxcar->objectId, S32(Sim::findObject("TestCar")->getId()));
  EXPECT_EQ(boxcar->resourceType, 5);
  EXPECT_EQ(boxcar->resourceCount, 10);
  EXPECT_EQ(boxcar->offset, 1.0f);
  EXPECT_EQ(boxcar->turnHalfLength, 2.0f);
  EXPECT_TRUE(boxcar->animate);
  const TrainCar *engine = mMan->FindCarTemplate("ENGINE");
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->turnHalfLength, 5.0f);
  EXPECT_TRUE(engine->animatePause);
  EXPECT_EQ(mMan->FindCarTemplate("coalcar")->resourceType, 4);

  const TrainInfo *freight = mMan->FindDescription("freight");
  ASSERT_NE(freight, nullptr);
  EXPECT_EQ(freight->refuel, 3);
  EXPECT_EQ(freight->stopTime, 4.0f);
  ASSERT_EQ(freight->carNames.size(), 3u);
  EXPECT_STREQ(freight->carNames[2], "coalcar");
  const TrainInfo *shuttle = mMan->FindDescription("shuttle");
  ASSERT_NE(shuttle, nullptr);
  EXPECT_EQ(shuttle->speed, 10.0f);
  EXPECT_EQ(shuttle->brakeDistance, 10.0f);

  ASSERT_EQ(mMan->GetStationTrains().size(), 1u);
  EXPECT_STREQ(mMan->GetStationTrains()[0].name, "freight");
  EXPECT_STREQ(mMan->GetStationTrains()[0].skin, "red");
  const TrainMan::Station &station = mMan->GetStation(TrainMan::StationPlace);
  EXPECT_STREQ(station.name, "TownStation");
  EXPECT_EQ(station.left.stopY, -3.0f);
  EXPECT_STREQ(station.left.propData, "StationProp");
  EXPECT_NEAR(station.left.propAngle, M_PI / 2, 1e-6);
  EXPECT_STREQ(mMan->GetStation(TrainMan::MergePlace).name, "MergeRail");

  // Production and fuel of the default station train.
  EXPECT_EQ(Eval("return KVGGetStationTrainProduction(Food);"), "10");
  EXPECT_EQ(Eval("return KVGGetStationTrainProduction(TrainCoal);"), "6");
  EXPECT_EQ(Eval("return KVGGetStationTrainFuelCost();"), "3");

  // A second reading appends a second copy of everything.
  Eval("KVGBuildTrainManager();");
  ReadSettingsFile("trainSettings.xml");
  EXPECT_EQ(mMan->GetCarTemplates().size(), 6u);
  EXPECT_EQ(mMan->GetDescriptions().size(), 6u);
}

TEST_F(TrainTest, BadSettingsPiecesAreNamedAndLeftOut)
{
  ConsoleRecorder console;
  ReadSettingsFile("badTrainSettings.xml");
  for (const char *named : {"car \"ghostcar\"", "car \"oddcar\"", "train \"phantom\": no car \"ghostcar\"",
                            "train \"sluggish\"", "bad leftstop"})
    EXPECT_EQ(console.containing(named).size() >= 1, true) << named;
  EXPECT_NE(mMan->FindCarTemplate("engine"), nullptr);
  EXPECT_EQ(mMan->FindCarTemplate("ghostcar"), nullptr);
  EXPECT_EQ(mMan->FindCarTemplate("oddcar"), nullptr);
  EXPECT_NE(mMan->FindDescription("freight"), nullptr);
  // A train with a missing car runs without it.
  ASSERT_NE(mMan->FindDescription("phantom"), nullptr);
  EXPECT_EQ(mMan->FindDescription("sluggish"), nullptr);
  // The bad side is left out, the good one kept.
  const TrainMan::Station &station = mMan->GetStation(TrainMan::StationPlace);
  EXPECT_EQ(station.left.propData, nullptr);
  EXPECT_EQ(station.right.stopY, 3.0f);

  // The map has no main track object: no main trail, no props, and the
  // station train says why it cannot come.
  Piece("Elsewhere", 2, 0, 0, 20, 0);
  Eval("new KVGameObj(TownStation) { dataBlock = StationHouse; position = \"10 5 0\"; };");
  mMan->InitMapSystems();
  EXPECT_EQ(mMan->GetMainTrail(), nullptr);
  EXPECT_EQ(Eval("return $created;"), "0");
  // Asked each train cycle, the failure is logged once.
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(Eval("return KVGSpawnStationTrain();"), "0");
  EXPECT_EQ(console.containing("No main trail is available on current map.").size(), 1u);
  EXPECT_EQ(console.containing("no main track \"MainTrack\" on this map").size(), 1u);

  // A main track that is no trail start is named too.
  mMan->Clear();
  Piece("MainTrack", 1, 0, 0, 20, 0);
  mMan->InitMapSystems();
  EXPECT_EQ(mMan->GetMainTrail(), nullptr);
  EXPECT_EQ(console.containing("the main track \"MainTrack\" is no trail start").size(), 1u);
}

// A description naming more cars than a train may have is left out with a
// line naming it and its file; one at the limit is kept.
TEST_F(TrainTest, ATrainLongerThanTheLimitIsLeftOutNamingItsFile)
{
  auto cars = [](S32 count) {
    std::string words = "engine";
    for (S32 i = 1; i < count; i++)
      words += " car";
    return words;
  };
  const std::string text = "<TrainSettings><cars><engine>TestEngine</engine><car>TestCar</car></cars><trains>"
                           "<longest>" + cars(kMaxTrainCars) + "</longest>"
                           "<toolong>" + cars(kMaxTrainCars + 1) + "</toolong>"
                           "<townTrain>" + cars(10000) + "</townTrain></trains></TrainSettings>";
  ConsoleRecorder console;
  ReadSettingsText("game/xml/trains.xml", text);
  ASSERT_NE(mMan->FindDescription("longest"), nullptr);
  EXPECT_EQ(mMan->FindDescription("longest")->carNames.size(), size_t(kMaxTrainCars));
  EXPECT_EQ(mMan->FindDescription("toolong"), nullptr);
  EXPECT_EQ(mMan->FindDescription("townTrain"), nullptr);
  EXPECT_EQ(console.containing("train \"toolong\" in \"game/xml/trains.xml\" names 101 cars").size(), 1u);
  EXPECT_EQ(console.containing("train \"townTrain\" in \"game/xml/trains.xml\" names 10000 cars").size(), 1u);
}

TEST_F(TrainTest, StationPropStandsOnTheSideTheMainTrailChooses)
{
  struct Case {
    F32 degrees;
    bool right;
  } cases[] = {{0.0f, false}, {180.0f, true}, {90.0f, true}, {270.0f, false}};
  ReadSettingsFile("trainSettings.xml");
  for (const Case &c : cases) {
    mMan->Clear();
    Eval("if (isObject(MainTrack)) MainTrack.delete(); if (isObject(TownStation)) TownStation.delete();");
    Piece("MainTrack", 2, 0, 0, 20, 0, c.degrees);
    // Added before the trails exist: its props wait for them.
    Eval("new KVGameObj(TownStation) { dataBlock = StationHouse; position = \"10 5 0\"; };");
    EXPECT_EQ(Eval("return KVGGetTrainStationProp();"), "0");
    mMan->InitMapSystems();
    const TrainMan::Station &station = mMan->GetStation(TrainMan::StationPlace);
    KVGameObj *made = c.right ? station.right.prop : station.left.prop;
    KVGameObj *other = c.right ? station.left.prop : station.right.prop;
    ASSERT_NE(made, nullptr) << c.degrees;
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(Eval("return KVGGetTrainStationProp();"), std::to_string(made->getId()));
    // The record's offset carried through the station's transform.
    const Point3F at = made->getPosition();
    EXPECT_NEAR(at.x, 14.0f, 1e-4);
    EXPECT_NEAR(at.y, c.right ? 11.0f : -1.0f, 1e-4);
    made->deleteObject();
  }

  // While a saved game is read the map has its props: none are made.
  const std::string path = TempPath("empty.sav");
  std::ofstream(path, std::ios::binary) << "x";
  ASSERT_TRUE(KVSaveManager::StartLoad(path.c_str(), false, -1));
  mMan->Clear();
  mMan->AddTrackPiece(Object("MainTrack"));
  mMan->OnStationAdded(Object("TownStation"));
  mMan->InitMapSystems();
  KVSaveManager::StopLoad();
  EXPECT_NE(mMan->GetMainTrail(), nullptr);
  EXPECT_EQ(Eval("return KVGGetTrainStationProp();"), "0");
  std::remove(path.c_str());
}

TEST_F(TrainTest, TurnedPiecesJoinThoughTheirEndsCarryRounding)
{
  ReadSettingsFile("trainSettings.xml");
  // Pieces 4 long along their own x, laid in a row by position and turned
  // (a turn runs clockwise seen from above): their hot spots pass through
  // the rotation and meet only nearly.
  Eval("datablock KVGameObjData(TurnedStartData) { trackInfo = \"2\"; addHotSpot = \"-2 0 0\"; addHotSpot = \"2 0 0\"; };"
       "datablock KVGameObjData(TurnedRailData) { trackInfo = \"1\"; addHotSpot = \"-2 0 0\"; addHotSpot = \"2 0 0\"; };");
  struct Case {
    const char *rotation;
    F32 dx, dy;
  } cases[] = {{"0 0 1 90", 0.0f, -4.0f}, {"0 0 1 -90", 0.0f, 4.0f}, {"0 0 1 270", 0.0f, 4.0f},
               {"0 0 1 30", 3.4641016f, -2.0f}};
  for (const Case &c : cases) {
    mMan->Clear();
    Eval("for (%i = 0; %i < 6; %i++) if (isObject(\"Turned\" @ %i)) (\"Turned\" @ %i).delete();");
    for (S32 i = 0; i < 6; i++) {
      char script[512];
      dSprintf(script, sizeof(script),
               "new KVGameObj(%s) { dataBlock = %s; position = \"%g %g 0\"; rotation = \"%s\"; };",
               i == 0 ? "MainTrack" : ("Turned" + std::to_string(i)).c_str(), i == 0 ? "TurnedStartData" : "TurnedRailData",
               -331.7f + c.dx * F32(i), -176.3f + c.dy * F32(i), c.rotation);
      Eval(script);
    }
    mMan->InitMapSystems();
    const Trail *main = mMan->GetMainTrail();
    ASSERT_NE(main, nullptr) << c.rotation;
    EXPECT_EQ(main->size(), 6u) << c.rotation;
    EXPECT_TRUE(mMan->GetLoosePieces().empty()) << c.rotation;
    Eval("MainTrack.delete();");
  }
}

TEST_F(TrainTest, MapMadeAnewReplacesItsTrailsAndKeepsStopsWorking)
{
  ReadSettingsFile("trainSettings.xml");
  StraightMain(3);
  mMan->InitMapSystems();
  ASSERT_TRUE(mMan->CreateTrain(Object("MainTrack"), "shuttle", "blue", false));
  // The map's pieces deleted and made again, as a saved game's load does.
  Eval("MainTrack.delete(); Main1.delete(); Main2.delete();");
  // Made at the origin and moved after: the trail lies where they stand.
  StraightMain(3);
  Eval("MainTrack.setTransform(\"100 0 0 0 0 1 0\"); Main1.setTransform(\"100 0 0 0 0 1 0\");"
       "Main2.setTransform(\"100 0 0 0 0 1 0\");");
  mMan->InitMapSystems();
  ASSERT_EQ(mMan->GetTrails().size(), 1u);
  ASSERT_NE(mMan->GetMainTrail(), nullptr);
  EXPECT_EQ(mMan->GetMainTrail()->size(), 3u);
  EXPECT_EQ(mMan->GetMainTrail()->front().object.getObject(), Object("MainTrack"));
  EXPECT_EQ(mMan->GetMainTrail()->front().startX, 100.0f);
  EXPECT_EQ(mMan->GetMainTrail()->back().endX, 160.0f);
  // The train of the old trail went with it.
  EXPECT_TRUE(mMan->GetTrailTrains().empty());
  EXPECT_EQ(Eval("return KVGAddTrainStop(MainTrack, 130, 0);"), "1");
}
