// Chained objects: lengths, layout, turning, deferred lengths, fitting a
// chain's length across a made water strip in all four directions, and the
// play view picking a piece's client copy as the chain's head.
#include <cmath>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/UI/kvControl.h"
#include "terrain/terGrid.h"
#include "worldTestEnv.h"

using namespace KVG;

namespace {

const char *kBridge = R"(
  datablock KVGameObjData(Span) { footprintXSize = 2; footprintYSize = 4; };
  datablock KVGameObjData(SpanEnd) { footprintXSize = 2; footprintYSize = 2; };
  datablock KVChainObjData(Bridge) {
    middleChain = "Span 1 4";
    startChain = "0 10 3";
    endChain = "SpanEnd 0 2";
    minChainCount = 2;
    maxChainCount = 8;
  };
)";

class ChainTest : public WorldObjTest {
protected:
  void SetUp() override
  {
    WorldObjTest::SetUp();
    evalScript(kBridge);
  }
  void TearDown() override
  {
    destroyDetailGrid();
    WorldObjTest::TearDown();
  }
  KVChainObj *makeChain(const std::string &fields = "")
  {
    return dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(
      evalScript("return new KVChainObj() { dataBlock = Bridge; position = \"10 10 0\"; " + fields + " };")
        .c_str()))));
  }
  static std::vector<KVChainObj *> pieces(KVChainObj *head)
  {
    std::vector<KVChainObj *> out;
    for (KVChainObj *piece = head; piece; piece = piece->GetNext())
      out.push_back(piece);
    return out;
  }
};

} // namespace

TEST_F(ChainTest, ANewChainGetsItsLengthAndLaysItsPiecesOut)
{
  KVChainObjData *data = dynamic_cast<KVChainObjData *>(Sim::findObject("Bridge"));
  ASSERT_NE(data, nullptr);
  // The third number of "startChain" stays apart from the middle offset.
  EXPECT_FLOAT_EQ(data->middleOffset.x, 1.0f);
  EXPECT_FLOAT_EQ(data->startChain.y, 10.0f);

  KVChainObj *head = makeChain();
  ASSERT_NE(head, nullptr);
  std::vector<KVChainObj *> row = pieces(head);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(head->GetPieceCount(), 2);
  EXPECT_STREQ(row[1]->GetDataBlockName(), "SpanEnd");
  EXPECT_TRUE(head->IsHead());
  EXPECT_FALSE(row[1]->IsHead());
  EXPECT_TRUE((row[1]->getTypeMask() & KVGameObj::WalkingObjectType) != 0);

  KVChainObj *five = makeChain("loadLength = 5;");
  row = pieces(five);
  ASSERT_EQ(row.size(), 5u);
  // Start offset after the head, middle offsets, the end offset last.
  const F32 expectedY[] = {10.0f, 20.0f, 24.0f, 28.0f, 30.0f};
  const F32 expectedX[] = {10.0f, 10.0f, 11.0f, 12.0f, 12.0f};
  for (size_t i = 0; i < row.size(); ++i) {
    EXPECT_FLOAT_EQ(row[i]->getPosition().x, expectedX[i]) << i;
    EXPECT_FLOAT_EQ(row[i]->getPosition().y, expectedY[i]) << i;
  }
  EXPECT_STREQ(row[2]->GetDataBlockName(), "Span");
  const std::string id = std::to_string(five->getId());
  EXPECT_EQ(evalScript("return " + id + ".GetChainCount() SPC " + id + ".IsFirstChainObj() SPC (" + id +
                       ".GetLastChainObj() == " + std::to_string(row[4]->getId()) + ");"),
            "5 1 1");
  // Moving the head carries the chain.
  five->setPosition(Point3F(0.0f, 0.0f, 3.0f));
  EXPECT_FLOAT_EQ(row[4]->getPosition().y, 20.0f);
  EXPECT_FLOAT_EQ(row[4]->getPosition().z, 3.0f);
}

TEST_F(ChainTest, LengthChanges)
{
  KVChainObj *head = makeChain("loadLength = 5;");
  std::vector<KVChainObj *> five = pieces(head);
  ASSERT_EQ(five.size(), 5u);
  const SimObjectId headId = five[0]->getId(), firstMiddle = five[1]->getId(), end = five[4]->getId();
  const SimObjectId gone[] = {five[2]->getId(), five[3]->getId()};

  // 5 to 3 keeps the head, one middle piece and the old end piece.
  EXPECT_TRUE(head->SetChainLength(3));
  std::vector<KVChainObj *> three = pieces(head);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0]->getId(), headId);
  EXPECT_EQ(three[1]->getId(), firstMiddle);
  EXPECT_EQ(three[2]->getId(), end);
  EXPECT_EQ(three[2]->GetPrev(), three[1]);
  for (SimObjectId id : gone)
    EXPECT_EQ(Sim::findObjectById(id), nullptr);
  EXPECT_EQ(head->GetPieceCount(), 3);
  EXPECT_EQ(head->GetLoadLength(), 3);
  EXPECT_FLOAT_EQ(three[2]->getPosition().y, 10.0f + 10.0f + 2.0f);

  // Growing again keeps the end piece last; the limits refuse and change nothing.
  struct Row {
    S32 count;
    bool ok;
    size_t pieces;
  };
  const Row rows[] = {{6, true, 6}, {1, false, 6}, {9, false, 6}, {8, true, 8}, {2, true, 2}};
  for (const Row &row : rows) {
    EXPECT_EQ(head->SetChainLength(row.count), row.ok) << row.count;
    std::vector<KVChainObj *> now = pieces(head);
    EXPECT_EQ(now.size(), row.pieces) << row.count;
    EXPECT_EQ(head->GetPieceCount(), S32(row.pieces)) << row.count;
    EXPECT_EQ(head->GetLoadLength(), S32(row.pieces)) << row.count;
    EXPECT_EQ(now.back()->getId(), end) << row.count;
  }
  // Any piece passes the request to its head.
  EXPECT_TRUE(pieces(head).back()->SetChainLength(4));
  EXPECT_EQ(pieces(head).size(), 4u);
}

TEST_F(ChainTest, ARefusedGrowthChangesNothing)
{
  // A chain whose own block is its end block: its head is the last piece.
  evalScript("datablock KVChainObjData(Loop) { middleChain = \"Span 0 4\"; minChainCount = 1; maxChainCount = 6; };"
             "Loop.endChain = \"Loop 0 2\";");
  KVChainObj *head = dynamic_cast<KVChainObj *>(Sim::findObjectById(
    SimObjectId(dAtoi(evalScript("return new KVChainObj() { dataBlock = Loop; };").c_str()))));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->GetPieceCount(), 1);
  EXPECT_FALSE(head->SetChainLength(3));
  EXPECT_EQ(head->GetPieceCount(), 1);
  EXPECT_EQ(head->GetLoadLength(), 1);
  EXPECT_EQ(pieces(head).size(), 1u);
}

TEST_F(ChainTest, TurningDeletingAndTheCentre)
{
  KVChainObj *head = makeChain("loadLength = 4;");
  std::vector<KVChainObj *> row = pieces(head);
  ASSERT_EQ(row.size(), 4u);
  const std::string id = std::to_string(head->getId());
  // Head then one middle: start (0, 10) + middle (1, 4) = (1, 14).
  EXPECT_EQ(evalScript("return " + id + ".GetCenterOffset();"), "1 14");
  head->SetRotationZ(F32(M_PI / 2), true);
  EXPECT_NEAR(dAtof(evalScript("return " + id + ".GetAngle();").c_str()), 90.0, 1e-3);
  // The start offset (0, 10) now points along minus x.
  EXPECT_NEAR(row[1]->getPosition().x, 0.0f, 1e-3f);
  EXPECT_NEAR(row[1]->getPosition().y, 10.0f, 1e-3f);
  EXPECT_NEAR(row[1]->GetFootprintRotation(), F32(M_PI / 2), 1e-4f);

  // "DeleteObject" on another piece does nothing; on the head, the chain goes.
  std::vector<SimObjectId> ids;
  for (KVChainObj *piece : row)
    ids.push_back(piece->getId());
  evalScript("return " + std::to_string(ids[2]) + ".DeleteObject();");
  EXPECT_NE(Sim::findObjectById(ids[2]), nullptr);
  evalScript("return " + id + ".DeleteObject();");
  for (SimObjectId piece : ids)
    EXPECT_EQ(Sim::findObjectById(piece), nullptr);
}

TEST_F(ChainTest, LengthsWaitForTheEndOfALoad)
{
  // Natively and through the scripts' mission-load brackets.
  struct Way {
    const char *name;
    void (*begin)();
    void (*end)();
  };
  const Way ways[] = {
    {"native", KVChainObj::ResetChainLoad, KVChainObj::ApplyPendingChainLengths},
    {"script", [] { evalScript("KVGStartMissionLoad();"); }, [] { evalScript("KVGStopMissionLoad();"); }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    way.begin();
    KVChainObj *head = makeChain("loadLength = 4; adjustAngle = 0.5;");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(pieces(head).size(), 1u);
    EXPECT_NEAR(head->GetAdjustAngle(), 0.0f, 1e-5f);
    way.end();
    const std::vector<KVChainObj *> laid = pieces(head);
    ASSERT_EQ(laid.size(), 4u);
    // Only the head counts as the chain's head (its building is the one saved).
    const KVGameObj *first = laid[0], *second = laid[1];
    EXPECT_TRUE(first->IsChainHead());
    EXPECT_FALSE(second->IsChainHead());
    // Outside a load the length is set at once.
    EXPECT_EQ(pieces(makeChain("loadLength = 3;")).size(), 3u);
  }
}

// ---- waterway fitting ----------------------------------------------------------------------

namespace {

// A 64 x 64 detail grid (no terrain: one world unit per cell) with a strip
// of water across the axis: water from 20 to 29, shore cells (occupancy 0,
// no water) at 18, 19, 30 and 31, land elsewhere.
void makeStrip(bool alongX)
{
  createDetailGrid(64, 64);
  detGrid *grid = getDetailGrid();
  for (S32 a = 0; a < 64; ++a)
    for (S32 b = 18; b < 32; ++b) {
      bf2terr::detailTile &tile = alongX ? *grid->getTile(b, a) : *grid->getTile(a, b);
      tile.state = 0;
      tile.water = b >= 20 && b < 30;
    }
}

} // namespace

TEST_F(ChainTest, FitsAcrossAWaterStripInAllFourDirections)
{
  struct Row {
    const char *name;
    F32 angle;       // forward axis: (-sin, cos)
    bool stepsAlongX;
    F32 headX, headY; // the cell one step back from the forward end
  };
  const Row rows[] = {
    {"plus y", 0.0f, false, 24.5f, 30.5f},
    {"minus x", F32(M_PI / 2), true, 19.5f, 24.5f},
    {"minus y", F32(M_PI), false, 24.5f, 19.5f},
    {"plus x", F32(-M_PI / 2), true, 30.5f, 24.5f},
  };
  for (const Row &row : rows) {
    makeStrip(row.stepsAlongX);
    KVChainObj *head = makeChain();
    ASSERT_NE(head, nullptr);
    head->SetRotationZ(row.angle, true);
    // Span 14 cells (18 to 31), middle pieces 4 long: 2 + 2 pieces.
    EXPECT_TRUE(head->FitToWaterway(Point3F(24.5f, 24.5f, 0.0f))) << row.name;
    EXPECT_EQ(head->GetPieceCount(), 4) << row.name;
    EXPECT_NEAR(head->getPosition().x, row.headX, 1e-3f) << row.name;
    EXPECT_NEAR(head->getPosition().y, row.headY, 1e-3f) << row.name;
    head->DeleteChain();
    destroyDetailGrid();
  }
}

TEST_F(ChainTest, WaterwaysThatDoNotFitFallBackToTheMinimum)
{
  TestObj *blocker = makeObject();
  struct Row {
    const char *name;
    std::function<void(detGrid *)> change;
    F32 angle;
  };
  const Row rows[] = {
    {"a bank cell holds an object",
     [&](detGrid *g) { g->getTile(31, 25)->occupants.push_back({S32(blocker->getId()), 0}); }, F32(-M_PI / 2)},
    {"a bank cell is water", [](detGrid *g) { g->getTile(31, 23)->water = 1; }, F32(-M_PI / 2)},
    {"no water at the point", [](detGrid *g) { g->getTile(24, 24)->water = 0, g->getTile(24, 24)->state = 3; },
     F32(-M_PI / 2)},
    {"a diagonal forward axis", [](detGrid *) {}, F32(M_PI / 4)},
    {"too wide for eight pieces",
     [](detGrid *g) {
       for (S32 x = 0; x < 64; ++x)
         for (S32 y = 0; y < 64; ++y)
           if (x >= 8 && x < 50) {
             g->getTile(x, y)->state = 0;
             g->getTile(x, y)->water = x >= 10 && x < 48;
           }
     },
     F32(-M_PI / 2)},
  };
  for (const Row &row : rows) {
    makeStrip(true);
    row.change(getDetailGrid());
    KVChainObj *head = makeChain("loadLength = 5;");
    ASSERT_NE(head, nullptr);
    head->SetRotationZ(row.angle, true);
    EXPECT_FALSE(head->FitToWaterway(Point3F(24.5f, 24.5f, 0.0f))) << row.name;
    EXPECT_EQ(head->GetPieceCount(), 2) << row.name;
    head->DeleteChain();
    destroyDetailGrid();
  }
}

TEST_F(ChainTest, PathRegionGrowsAndOnlyOpensWithTheLandGrid)
{
  KVChainObj *head = makeChain();
  std::vector<KVChainObj *> row = pieces(head);
  row[1]->ExtendPathRegion(RectI(0, 0, 4, 4));
  head->ExtendPathRegion(RectI(4, 0, 4, 4));
  EXPECT_FALSE(head->IsRegionClear());
  EXPECT_EQ(head->GetPathRegion().point.x, 0);
  EXPECT_EQ(head->GetPathRegion().extent.x, 8);
  EXPECT_EQ(head->GetPathRegion().extent.y, 4);

  createDetailGrid(16, 16);
  getDetailGrid()->getTile(1, 1)->weight = 0.25f;
  getDetailGrid()->getTile(2, 2)->water = 1;
  // Without the pathing grid nothing happens.
  head->InitializePathRegion();
  EXPECT_FLOAT_EQ(getDetailGrid()->getTile(1, 1)->weight, 0.25f);

  static std::vector<std::string> calls;
  calls.clear();
  gChainPathHooks.hasLandGrid = [] { return true; };
  gChainPathHooks.rebuildRegions = [](const RectI &) { calls.push_back("rebuild"); };
  gChainPathHooks.scatter = [](const RectI &, const Point2I &, bool, bool) { calls.push_back("scatter"); };
  head->BlockPathRegion(); // before the weights are saved: nothing
  EXPECT_TRUE(calls.empty());
  head->InitializePathRegion();
  EXPECT_FLOAT_EQ(getDetailGrid()->getTile(1, 1)->weight, 1.0f);
  EXPECT_EQ(getDetailGrid()->getTile(1, 1)->state, 1);
  head->BlockPathRegion();
  EXPECT_FLOAT_EQ(getDetailGrid()->getTile(2, 2)->weight, 0.0f);
  head->PlacePathRegion();
  EXPECT_FLOAT_EQ(getDetailGrid()->getTile(1, 1)->weight, 0.25f);
  EXPECT_TRUE(head->IsRegionClear());
  EXPECT_EQ(calls, (std::vector<std::string>{"rebuild", "scatter", "rebuild"}));
  // A cleared region is not placed again.
  head->PlacePathRegion();
  EXPECT_EQ(calls.size(), 3u);
  gChainPathHooks = ChainPathHooks();
}

// The server's answer to a client's predicted length: middle pieces go in
// or out before the end piece, the chain keeps its layout until moved.
TEST_F(ChainTest, TheServerTakesTheLengthAClientPredicted)
{
  KVChainObj *head = makeChain("loadLength = 3;");
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(pieces(head).size(), 3u);
  KVChainObj *end = head->FindLastPiece();
  evalScript("UpdateServerLength(" + std::to_string(head->getId()) + ", 5);");
  std::vector<KVChainObj *> grown = pieces(head);
  ASSERT_EQ(grown.size(), 5u);
  EXPECT_EQ(head->GetPieceCount(), 5);
  EXPECT_EQ(head->GetLoadLength(), 5);
  EXPECT_EQ(grown.back(), end) << "the end piece stays the end";
  EXPECT_STREQ(grown[3]->GetDataBlockName(), "Span");
  EXPECT_EQ(grown[3]->GetPrev(), grown[2]);
  evalScript("UpdateServerLength(" + std::to_string(grown[2]->getId()) + ", 2);");
  EXPECT_EQ(pieces(head).size(), 5u) << "only the head takes a length";
  evalScript("UpdateServerLength(" + std::to_string(head->getId()) + ", 2);");
  const std::vector<KVChainObj *> shrunk = pieces(head);
  ASSERT_EQ(shrunk.size(), 2u);
  EXPECT_EQ(shrunk[1], end);
  EXPECT_EQ(end->GetPrev(), head);
}

// The head passes its attached object and door flag on; with no character
// in the way the head may be demolished, a following piece never.
TEST_F(ChainTest, TheHeadPassesItsStateOnAndMayBeDemolished)
{
  KVChainObj *head = makeChain("loadLength = 3;");
  ASSERT_NE(head, nullptr);
  const S32 builder = dAtoi(evalScript("return new KVGameObj() { dataBlock = Span; };").c_str());
  ASSERT_NE(builder, 0);
  head->SetAttachedObject(builder);
  head->SetDoorBlocked(true);
  for (KVChainObj *piece : pieces(head)) {
    EXPECT_EQ(piece->GetAttachedObject(), builder);
    EXPECT_TRUE(piece->IsDoorUnreachable());
  }
  pieces(head)[1]->SetDoorBlocked(false);
  EXPECT_TRUE(head->IsDoorUnreachable()) << "a following piece changes only itself";
  EXPECT_EQ(evalScript("return " + std::to_string(head->getId()) + ".CanDemolish();"), "1");
  EXPECT_EQ(evalScript("return " + std::to_string(pieces(head)[1]->getId()) + ".CanDemolish();"), "0");
}

// ---- the play view's pick --------------------------------------------------------------------

// The play view picks the client's copy of any piece of a chain as the
// copy of the chain's head.
TEST_F(ChainTest, ThePlayViewPicksAPieceOfAChainAsItsHead)
{
  evalScript("datablock KVGameObjData(PickSpan) { footprintXSize = 2; footprintYSize = 4; boundingBox = \"2 4 2\"; };"
             "datablock KVChainObjData(PickBridge) { middleChain = \"PickSpan 1 4\"; startChain = \"0 10 3\";"
             " endChain = \"PickSpan 0 2\"; minChainCount = 2; maxChainCount = 8; boundingBox = \"2 4 2\"; };");
  KVChainObj *head = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(
      evalScript("return new KVChainObj() { dataBlock = PickBridge; position = \"10 10 0\"; loadLength = 3; };").c_str()))));
  ASSERT_NE(head, nullptr);
  const std::vector<KVChainObj *> served = pieces(head);
  ASSERT_EQ(served.size(), 3u);
  connectLocal();
  auto linked = [&] {
    for (KVChainObj *piece : served) {
      auto *ghost = dynamic_cast<KVChainObj *>(ghostOf(piece));
      if (!ghost || ghost->FindFirstPiece() != ghostOf(head))
        return false;
    }
    return true;
  };
  ASSERT_TRUE(pumpUntil(linked));
  KVGameObj *ghostHead = ghostOf(head);
  for (KVChainObj *piece : served) {
    KVGameObj *ghost = ghostOf(piece);
    ASSERT_TRUE(ghost->isClientObject());
    const Point3F at = ghost->getWorldBox().getCenter();
    // Straight down onto the piece.
    KVControl::smMouse3DPos.set(at.x, at.y, 100.0f);
    KVControl::smMouse3DVec.set(0.0f, 0.0f, -1.0f);
    ASSERT_TRUE(KVControl::PickRollover(1000.0f, ghost->getTypeMask(), 0)) << piece->getId();
    EXPECT_EQ(KVControl::smRolloverId, ghostHead->getId()) << piece->getId();
  }
  KVControl::smRolloverId = 0;
}
