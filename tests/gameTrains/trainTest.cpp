// Trains on their trails: braking into stops, watches, the end of the
// trail, the station trains' round, saving and a mission script's train.
#include "trainTestEnv.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "game/Saving/kvSaveManager.h"
#include "src/kvg/FileStream.h"
#include "support/consoleRecorder.h"

using namespace KVG;

namespace {
constexpr S32 kStop = 30;
constexpr S32 kWatch = 31;
} // namespace

class TrainRunTest : public TrainTest {
protected:
  void SetUp() override
  {
    TrainTest::SetUp();
    ReadSettingsFile("trainSettings.xml");
    StraightMain(5);
    mMan->InitMapSystems();
    mTrack = Object("MainTrack");
  }
  // A trail train of the description, started.
  Train *Run(const char *description)
  {
    EXPECT_TRUE(mMan->CreateTrain(mTrack, description, "blue", false));
    Train *train = TrailTrain(S32(mMan->GetTrailTrains().size()) - 1);
    if (train)
      train->Start();
    return train;
  }
  KVGameObj *mTrack = nullptr;
};

TEST_F(TrainRunTest, TrainBrakesIntoTheStopAndSaysSoOnce)
{
  // The stop lies 5 ahead of the engine's target: the engine is 6 long.
  ASSERT_EQ(Eval("return KVGAddTrainStop(MainTrack, 8, 0);"), "1");
  Train *train = Run("shuttle");
  ASSERT_NE(train, nullptr);
  EXPECT_EQ(train->GetSpeed(), 10.0f);
  F32 last = train->GetSpeed();
  bool neverRose = true, neverBelowMin = true;
  ASSERT_TRUE(TickUntil([&] {
    if (train->GetState() == Train::Moving) {
      neverRose = neverRose && train->GetSpeed() <= last;
      neverBelowMin = neverBelowMin && train->GetSpeed() >= 0.5f;
      last = train->GetSpeed();
    }
    return train->GetState() == Train::Halted;
  }, 0.02f));
  EXPECT_TRUE(neverRose);
  EXPECT_TRUE(neverBelowMin);
  EXPECT_EQ(train->GetSpeed(), 0.0f);
  // The engine's centre is on the target, its front on the stop.
  EXPECT_NEAR(train->GetCarPosition(0).x, 5.0f, 1e-5);
  // Halted trains stay put, and the stop is told once.
  for (S32 i = 0; i < 50; i++)
    mMan->Update(0.05f);
  EXPECT_NEAR(train->GetCarPosition(0).x, 5.0f, 1e-5);
  ASSERT_EQ(mMessages->Count(kStop), 1);
  const auto &seen = mMessages->seen.front();
  EXPECT_EQ(seen.train, "shuttle");
  EXPECT_EQ(seen.skin, "blue");
  EXPECT_EQ(seen.trail, "MainTrack");
  EXPECT_FALSE(seen.registered);
  EXPECT_EQ(seen.x, 8.0f);
  EXPECT_EQ(Eval("return $stop;"), "1");

  // Started again it leaves the stop behind and runs to the end of the trail,
  // where it goes with its cars.
  const S32 engine = S32(train->GetCar(0)->GetObject()->getId());
  ASSERT_EQ(Eval("return KVGStartTrain(MainTrack);"), "1");
  ASSERT_TRUE(TickUntil([&] { return mMan->GetTrailTrains().empty(); }));
  EXPECT_EQ(Sim::findObjectById(SimObjectId(engine)), nullptr);
  EXPECT_EQ(mMessages->Count(kStop), 1);
}

TEST_F(TrainRunTest, NoBrakeStopHaltsAtFullSpeed)
{
  ASSERT_EQ(Eval("return KVGAddTrainStop(MainTrack, 30, 0, true);"), "1");
  Train *train = Run("shuttle");
  ASSERT_TRUE(TickUntil([&] {
    EXPECT_TRUE(train->GetState() != Train::Moving || train->GetSpeed() == 10.0f);
    return train->GetState() == Train::Halted;
  }));
  EXPECT_NEAR(train->GetCarPosition(0).x, 27.0f, 1e-5);
  EXPECT_EQ(mMessages->Count(kStop), 1);
}

TEST_F(TrainRunTest, WatchIsToldOnceAndCarsKeepTheirSpacing)
{
  ASSERT_EQ(Eval("return KVGAddTrainWatch(MainTrack, 50, 0);"), "1");
  Train *train = Run("freight");
  ASSERT_EQ(train->GetCarCount(), 3);
  EXPECT_EQ(Eval("return $created;"), "3");
  // Engine 6, boxcar 4 one behind, coal car 4 one behind that.
  EXPECT_NEAR(train->GetCarPosition(1).x, -6.0f, 1e-5);
  EXPECT_NEAR(train->GetCarPosition(2).x, -11.0f, 1e-5);
  ASSERT_TRUE(TickUntil([&] { return train->GetCarPosition(0).x > 70.0f; }));
  // Moving, each car also takes the frame's step after being spaced from
  // the one ahead: two steps of 0.5 closer than at rest.
  EXPECT_NEAR(train->GetCarPosition(0).x - train->GetCarPosition(2).x, 10.0f, 1e-3);
  ASSERT_EQ(mMessages->Count(kWatch), 1);
  EXPECT_EQ(mMessages->seen.front().x, 50.0f);
  EXPECT_EQ(mMessages->seen.front().object, 0);
}

TEST_F(TrainRunTest, StopsKeepTrailOrderAndOneStopPerPlace)
{
  struct Case {
    const char *script;
    const char *answer;
  } cases[] = {
      {"KVGAddTrainStop(MainTrack, 40, 0)", "1"},
      {"KVGAddTrainStop(MainTrack, 20, 3)", "1"},
      {"KVGAddTrainStop(MainTrack, 60, 0)", "1"},
      // Same place along the trail.
      {"KVGAddTrainStop(MainTrack, 40, 7)", "0"},
      // Three arguments and no object.
      {"KVGAddTrainStop(MainTrack, 40)", "0"},
      {"KVGAddTrainStop(NoTrack, 10, 0)", "0"},
      {"KVGAddTrainStop(Main1, 10, 0)", "0"},
      {"KVGRemoveTrainStop(MainTrack, 20, 0)", "0"},
      {"KVGRemoveTrainStop(MainTrack, 60, 0)", "1"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Eval(std::string("return ") + c.script + ";"), c.answer) << c.script;
  const auto *stops = mMan->GetStops(mMan->GetMainTrail());
  ASSERT_EQ(stops->size(), 2u);
  EXPECT_EQ((*stops)[0].x, 20.0f);
  EXPECT_EQ((*stops)[1].x, 40.0f);

  // A station's stop point on the side the trail chooses; the watch on the other.
  Eval("new KVGameObj(TownStation) { dataBlock = StationHouse; position = \"70 5 0\"; };");
  ASSERT_EQ(Eval("return KVGAddTrainStop(MainTrack, TownStation);"), "1");
  ASSERT_EQ(Eval("return KVGAddTrainWatch(MainTrack, TownStation);"), "1");
  EXPECT_EQ(stops->back().y, 2.0f);
  EXPECT_EQ(stops->back().object, Object("TownStation"));
  EXPECT_EQ(mMan->GetWatches(mMan->GetMainTrail())->back().y, 8.0f);
}

TEST_F(TrainRunTest, StationTrainsTakeTheirTurns)
{
  ConsoleRecorder console;
  EXPECT_EQ(Eval("return KVGSwitchStationTrain();"), "0");
  ASSERT_EQ(Eval("return KVGEnableStationTrain(green, express);"), "1");
  ASSERT_EQ(Eval("return KVGEnableStationTrain(gold, shuttle);"), "1");
  EXPECT_EQ(Eval("return KVGEnableStationTrain(purple);"), "0");
  EXPECT_EQ(Eval("return KVGGetStationTrainCount();"), "3");
  mMan->SetCurrentStationTrain(2);
  // From index 2 the round starts again at 0.
  struct Turn {
    const char *answer;
    S32 current;
    const char *skin;
  } turns[] = {{"1", 0, "red"}, {"1", 1, "green"}, {"1", 2, "gold"}, {"0", 2, nullptr}};
  for (const Turn &t : turns) {
    EXPECT_EQ(Eval("return KVGSpawnStationTrain();"), t.answer);
    EXPECT_EQ(mMan->GetCurrentStationTrain(), t.current);
    if (t.skin) {
      EXPECT_STREQ(mMan->GetMainTrains().back().second->skin, t.skin);
    }
  }
  ASSERT_EQ(mMan->GetMainTrains().size(), 3u);
  EXPECT_TRUE(mMan->IsRegisteredTrain(mMan->GetMainTrains()[0].second.get()));
  // The current main train is the gold shuttle: one engine.
  EXPECT_EQ(Eval("return KVGGetMainCarCount();"), "1");
  EXPECT_EQ(Eval("return KVGGetStationTrainFuelCost();"), "0");
  EXPECT_EQ(Eval("return KVGGetMainCarResourceType(3);"), "-1");
  EXPECT_EQ(Eval("return KVGRemoveMainCar(1);"), "0");
  const std::string engine = Eval("return KVGGetMainCar(0);");
  EXPECT_EQ(Eval("return KVGRemoveMainCar(0);"), "1");
  EXPECT_EQ(Eval("return isObject(" + engine + ");"), "0");
  EXPECT_EQ(Eval("return KVGGetMainCarCount();"), "0");
  // A disabled entry is passed over; with the others running there is none.
  mMan->ClearTrains(mTrack, nullptr);
  EXPECT_EQ(Eval("return KVGDisableStationTrain(green);"), "1");
  EXPECT_FALSE(mMan->IsTrainTypeEnabled("green"));
  EXPECT_TRUE(mMan->IsTrainTypeEnabled("GOLD"));
  EXPECT_EQ(Eval("return KVGEnableStationTrain(green);"), "1");
  EXPECT_EQ(Eval("return KVGGetStationTrainName(green);"), "express");
  EXPECT_EQ(Eval("return KVGGetStationTrainTexture(1);"), "green");
  EXPECT_EQ(Eval("return KVGGetStationTrainTexture(5);"), "");
  // Past the last entry the fuel cost is the last entry's.
  mMan->SetCurrentStationTrain(9);
  EXPECT_EQ(Eval("return KVGGetStationTrainFuelCost();"), "0");
  EXPECT_EQ(console.containing("No side trail is available on current map.").size(), 1u);
}

TEST_F(TrainRunTest, ScriptThatClearsTheTrainMidUpdateStopsIt)
{
  ASSERT_EQ(Eval("return KVGAddTrainStop(MainTrack, 8, 0);"), "1");
  Eval("function AudioPlayTrainStop(%name) { KVGClearTrains(MainTrack); $stop++; return true; }");
  Train *train = Run("freight");
  ASSERT_NE(train, nullptr);
  ASSERT_TRUE(TickUntil([&] { return mMan->GetTrailTrains().empty(); }));
  for (S32 i = 0; i < 20; i++)
    mMan->Update(0.05f);
  EXPECT_EQ(Eval("return $stop;"), "1");
  EXPECT_EQ(mMessages->Count(kStop), 0);
  // Its cars went with it.
  EXPECT_EQ(Eval("return $created;"), "3");
  S32 cars = 0;
  for (SimObject *object : *Sim::getRootGroup())
    if (KVGameObj *car = dynamic_cast<KVGameObj *>(object))
      cars += car->GetData() && (dStricmp(car->GetDataBlockName(), "TestCar") == 0 ||
                                 dStricmp(car->GetDataBlockName(), "TestEngine") == 0);
  EXPECT_EQ(cars, 0);
}

TEST_F(TrainRunTest, CarWhoseObjectWentIsPassedOver)
{
  Train *train = Run("freight");
  mMan->Update(0.05f);
  train->GetCar(1)->GetObject()->deleteObject();
  mMan->Update(0.05f);
  // The coal car closes up behind the engine: 3 + 1 + 2, less its own step.
  EXPECT_NEAR(train->GetCarPosition(0).x - train->GetCarPosition(2).x, 5.5f, 1e-3);
  EXPECT_EQ(train->GetCarPosition(1).x, 0.0f);
  ASSERT_TRUE(TickUntil([&] { return mMan->GetTrailTrains().empty(); }));
}

// ---- saving ---------------------------------------------------------------------------

namespace {
struct CarPlace {
  S32 saveId;
  MatrixF transform;
  std::string data;
};
struct Frame {
  std::vector<Point3F> cars;
  F32 speed;
  S32 state;
};
} // namespace

TEST_F(TrainRunTest, SavedRunningTrainRunsOnUnbroken)
{
  ASSERT_EQ(Eval("return KVGAddTrainStop(MainTrack, 55, 0);"), "1");
  ASSERT_EQ(Eval("return KVGAddTrainWatch(MainTrack, 75, 0);"), "1");
  Train *train = Run("freight");
  // Into the braking before the stop.
  ASSERT_TRUE(TickUntil([&] { return train->IsBraking(); }, 0.05f));
  mMan->Update(0.05f);

  const std::string path = TempPath("trains.sav");
  {
    KVG::FileStream out(KVString(path.c_str()), KVG::FileStream::Write);
    ASSERT_TRUE(mMan->SaveToFile(out));
    ASSERT_TRUE(out.Close());
  }
  std::vector<CarPlace> places;
  for (S32 i = 0; i < train->GetCarCount(); i++) {
    KVGameObj *car = train->GetCar(i)->GetObject();
    places.push_back({car->GetSaveID(), car->getTransform(), car->GetDataBlockName()});
  }
  const S32 trackSave = mTrack->GetSaveID();

  auto record = [&](std::vector<Frame> &frames) {
    // Through the halt and the restart to the end of the trail.
    for (S32 step = 0; step < 400 && !mMan->GetTrailTrains().empty(); step++) {
      Train *t = TrailTrain();
      if (t->GetState() == Train::Halted)
        t->Start();
      Frame f{{}, t->GetSpeed(), t->GetState()};
      for (S32 i = 0; i < t->GetCarCount(); i++)
        f.cars.push_back(t->GetCarPosition(i));
      frames.push_back(f);
      mMan->Update(0.05f);
    }
  };
  std::vector<Frame> unbroken;
  record(unbroken);
  const S32 stopsSeen = mMessages->Count(kStop);
  const S32 watchesSeen = mMessages->Count(kWatch);
  ASSERT_EQ(stopsSeen, 1);
  ASSERT_EQ(watchesSeen, 1);

  // The map comes back as a loaded mission would: the same pieces and cars
  // under their saved ids, the trails built, then the section.
  mMan->Clear();
  Eval("for (%i = 1; %i < 5; %i++) (\"Main\" @ %i).delete(); MainTrack.delete();");
  KVSaveManager::ClearIdMaps();
  StraightMain(5);
  mTrack = Object("MainTrack");
  mTrack->SetSaveID(trackSave);
  KVSaveManager::RegisterLoadedObject(mTrack);
  for (const CarPlace &p : places) {
    KVGameObj *car = dynamic_cast<KVGameObj *>(Sim::findObject(
        Eval("return new KVGameObj() { dataBlock = " + p.data + "; saveID = " + std::to_string(p.saveId) + "; };")
            .c_str()));
    ASSERT_NE(car, nullptr);
    car->setTransform(p.transform);
  }
  mMan->InitMapSystems();
  {
    KVG::FileStream in(KVString(path.c_str()), KVG::FileStream::Read);
    ASSERT_TRUE(mMan->LoadFromFile(in));
  }
  ASSERT_EQ(mMan->GetTrailTrains().size(), 1u);
  EXPECT_EQ(TrailTrain()->GetTrail(), mMan->GetMainTrail());
  EXPECT_EQ(mMan->GetStops(mMan->GetMainTrail())->size(), 1u);
  std::vector<Frame> resumed;
  record(resumed);
  ASSERT_EQ(resumed.size(), unbroken.size());
  for (size_t f = 0; f < unbroken.size(); f++) {
    ASSERT_EQ(resumed[f].state, unbroken[f].state) << f;
    ASSERT_EQ(resumed[f].speed, unbroken[f].speed) << f;
    for (size_t c = 0; c < unbroken[f].cars.size(); c++) {
      ASSERT_NEAR(resumed[f].cars[c].x, unbroken[f].cars[c].x, 1e-5) << f;
      ASSERT_NEAR(resumed[f].cars[c].y, unbroken[f].cars[c].y, 1e-5) << f;
    }
  }
  EXPECT_EQ(mMessages->Count(kStop), 2 * stopsSeen);
  EXPECT_EQ(mMessages->Count(kWatch), 2 * watchesSeen);
  std::remove(path.c_str());
}

TEST_F(TrainRunTest, CutShortSectionFailsWithoutHarm)
{
  ASSERT_EQ(Eval("return KVGAddTrainStop(MainTrack, 55, 0);"), "1");
  Run("freight");
  mMan->Update(0.05f);
  const std::string path = TempPath("trains_cut.sav");
  {
    KVG::FileStream out(KVString(path.c_str()), KVG::FileStream::Write);
    ASSERT_TRUE(mMan->SaveToFile(out));
    out.Close();
  }
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    bytes = s.str();
  }
  const S32 carsBefore = Sim::getRootGroup()->size();
  // Every cut of the record fails, with a console line, and leaves no train
  // half made; the cars of the map stay.
  for (size_t cut : {size_t(3), size_t(12), bytes.size() / 2, bytes.size() - 1}) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(cut));
    }
    ConsoleRecorder console;
    KVG::FileStream in(KVString(path.c_str()), KVG::FileStream::Read);
    EXPECT_FALSE(mMan->LoadFromFile(in)) << cut;
    EXPECT_GE(console.containing("TrainManager::LoadFromFile").size(), 1u) << cut;
  }
  EXPECT_LE(S32(Sim::getRootGroup()->size()), carsBefore);
  std::remove(path.c_str());
}

// A saved current station train that indexes nothing refuses the section
// and leaves the running main train as it was; the round of station trains
// ends whatever index it starts from.
TEST_F(TrainRunTest, BadCurrentStationTrainIsRefusedAndTheRoundAlwaysEnds)
{
  ASSERT_EQ(mMan->GetStationTrains().size(), 1u);
  ASSERT_TRUE(mMan->SpawnMainTrain());
  ASSERT_EQ(mMan->GetMainTrains().size(), 1u);
  const std::string path = TempPath("trains_index.sav");
  {
    KVG::FileStream out(KVString(path.c_str()), KVG::FileStream::Write);
    ASSERT_TRUE(mMan->SaveToFile(out));
    ASSERT_TRUE(out.Close());
  }
  std::string saved;
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    saved = s.str();
  }
  // Current train, station resource, entry count, then the entry's enabled byte.
  ASSERT_EQ(saved.substr(8, 4), std::string("\x01\0\0\0", 4));
  ASSERT_EQ(saved[12], '\x01');
  const struct {
    S32 current;
    bool enabled;
  } cases[] = {{5, true}, {5, false}, {0x7fffffff, false}, {0x7fffffff, true}, {-7, true}, {-7, false}};
  Train *running = mMan->GetMainTrains().front().second.get();
  for (const auto &c : cases) {
    std::string bytes = saved;
    for (int i = 0; i < 4; i++)
      bytes[size_t(i)] = char((U32(c.current) >> (8 * i)) & 0xff);
    bytes[12] = c.enabled ? 1 : 0;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    ConsoleRecorder console;
    {
      KVG::FileStream in(KVString(path.c_str()), KVG::FileStream::Read);
      EXPECT_FALSE(mMan->LoadFromFile(in)) << c.current;
    }
    EXPECT_EQ(console.containing("bad current station train").size(), 1u) << c.current;
    ASSERT_EQ(mMan->GetMainTrains().size(), 1u) << c.current;
    EXPECT_EQ(mMan->GetMainTrains().front().second.get(), running) << c.current;

    // Set from script instead, the round still ends: the one entry runs.
    mMan->GetStationTrains()[0].enabled = c.enabled;
    mMan->SetCurrentStationTrain(c.current);
    EXPECT_EQ(Eval("return KVGSpawnStationTrain();"), "0") << c.current;
    EXPECT_EQ(mMan->GetCurrentStationTrain(), 0) << c.current;
  }
  // From an index past the end the round starts at 0 and finds a free entry.
  mMan->GetStationTrains()[0].enabled = true;
  ASSERT_EQ(Eval("return KVGEnableStationTrain(green, express);"), "1");
  mMan->SetCurrentStationTrain(0x7fffffff);
  EXPECT_EQ(Eval("return KVGSpawnStationTrain();"), "1");
  EXPECT_EQ(mMan->GetCurrentStationTrain(), 1);
  EXPECT_EQ(mMan->GetMainTrains().size(), 2u);
  std::remove(path.c_str());
}

// ---- a mission's train --------------------------------------------------------------------

TEST_F(TrainTest, MissionScriptRunsATrainBetweenTwoStations)
{
  ReadSettingsFile("trainSettings.xml");
  std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/twoStations.cs");
  std::stringstream s;
  s << in.rdbuf();
  ASSERT_FALSE(s.str().empty());
  Con::evaluate(s.str().c_str(), false, "twoStations.cs");
  ASSERT_EQ(Eval("return StartLine();"), "1");
  // The mission answers each stop; the train unloads at both stations.
  ASSERT_TRUE(TickUntil([&] {
    for (const auto &seen : mMessages->Drain())
      if (seen.type == kStop)
        Eval("OnTrainStop(" + std::to_string(seen.object) + ");");
    mMessages->seen.clear();
    return mMan->GetMainTrains().empty();
  }));
  EXPECT_EQ(Eval("return $unloaded[West];"), "16");
  EXPECT_EQ(Eval("return $unloaded[East];"), "16");
  EXPECT_EQ(Eval("return $stops;"), "2");
}
