// Static shape objects, cliff pieces on the detail grid and the terrain
// block's border, cliff and native lists.
#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "collision/concretePolyList.h"
#include "gameBaseTestEnv.h"
#include "game/shapeBase.h"
#include "game/tsCliff.h"
#include "game/tsStatic.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"
#include "ts/tsShapeInstance.h"

namespace {

// Fixture for the object tests, which all run against a simulation. Each test gets its own shape
// scratch, made once the base fixture is up and dropped only after the base tear-down, so the
// shape files outlast that tear-down. Tests name shapes by relative paths such as
// shapes/box/box.dts.
class StaticObjectTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    mShapes = std::make_unique<ShapeScratch>("tsstatic_", KV_SHAPES_DIR);
  }
  void TearDown() override
  {
    // The detail grid is shared state reached through getDetailGrid(), so it goes here even when
    // an ASSERT left the test early. This also runs after tests that made no grid or already
    // destroyed it, so a call without a grid has to stay harmless.
    destroyDetailGrid();
    GameSimTest::TearDown();
    mShapes.reset();
  }
  std::unique_ptr<ShapeScratch> mShapes;
};

// A shape with the given detail names only (enough for the detail lists).
struct NamedDetails {
  TSShape shape;
  // The name goes in before its detail, since names.size() - 1 is then that name's index: the
  // third name gives the third detail index 2. Tests can therefore use a name's place in the list
  // as its detail number.
  explicit NamedDetails(std::initializer_list<const char *> names)
  {
    std::vector<TSShape::Detail> details;
    for (const char *name : names) {
      shape.names.push_back(StringTable->insert(name));
      details.push_back(TSShape::Detail{S32(shape.names.size()) - 1, 0, 0, 1.0f, -1.0f, -1.0f, 0});
    }
    shape.adoptArray(shape.details, details.data(), S32(details.size()));
  }
};

TEST(CollisionDetailsTest, CollisionDetailsPairWithTheirLineOfSightDetails)
{
  struct Case {
    std::initializer_list<const char *> names;
    std::vector<S32> collision, los;
  };
  // The pairing number follows the detail's place in the shape, not the number in its name. Both
  // paired cases use a detail called collision-1, yet at index 1 it takes LOS-10 and at index 0 it
  // takes LOS-9. In the second case index 1 finds no LOS-10, so it stands for itself and los-3 is
  // added behind it, giving {1, 2}.
  const Case cases[] = {
      // Detail 1 pairs with "LOS-10" whatever the letter case of its own name.
      {{"detail-64", "COLLISION-1", "LOS-10"}, {1}, {2}},
      // Without one it serves itself; other "los-" details follow once.
      {{"detail-64", "collision-1", "los-3"}, {1}, {1, 2}},
      {{"Collision-1", "LOS-9"}, {0}, {1}},
      {{"detail-64", "detail-16"}, {}, {}},
  };
  for (const Case &c : cases) {
    NamedDetails shape(c.names);
    // The text is copied, not the pointers: an edit made in place would leave every pointer equal
    // and go unnoticed.
    std::vector<std::string> before;
    for (StringTableEntry name : shape.shape.names)
      before.push_back(name);
    Vector<S32> collision, los;
    findCollisionDetails(&shape.shape, collision, los);
    EXPECT_EQ(std::vector<S32>(collision.begin(), collision.end()), c.collision);
    EXPECT_EQ(std::vector<S32>(los.begin(), los.end()), c.los);
    // The shape's interned names (shared by every user of the table) are untouched.
    for (S32 i = 0; i < shape.shape.names.size(); i++)
      EXPECT_EQ(before[size_t(i)], shape.shape.names[i]);
  }
}

TEST_F(StaticObjectTest, TSStaticLoadsGhostsAndReskinsFromTheServer)
{
  // Made ahead of the failing objects, so that their messages can be found in it.
  Lines lines;
  eval("new TSStatic(NoName) {};");
  EXPECT_TRUE(lines.contains("TSStatic::onAdd: no shape name!"));
  eval("new TSStatic(Missing) { shapeName = \"shapes/none.dts\"; };");
  EXPECT_TRUE(lines.contains("TSStatic::onAdd: unable to load shape: shapes/none.dts"));
  EXPECT_EQ(Sim::findObject("Missing"), nullptr);

  eval("new TSStatic(Crate) { shapeName = \"shapes/box/box.dts\"; position = \"5 6 7\"; };");
  TSStatic *crate = dynamic_cast<TSStatic *>(Sim::findObject("Crate"));
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->getShapeInstance(), nullptr);
  const S32 collision = crate->getShapeInstance()->getShape()->findDetail("Collision-1");
  // The box's one collision detail has no line-of-sight partner, so the same index is expected in
  // both lists.
  ASSERT_EQ(crate->getCollisionDetails().size(), 1);
  EXPECT_EQ(crate->getCollisionDetails()[0], collision);
  ASSERT_EQ(crate->getLOSDetails().size(), 1);
  EXPECT_EQ(crate->getLOSDetails()[0], collision);
  EXPECT_EQ(crate->getTypeMask() & 1u, 1u);
  EXPECT_EQ(eval("return Crate.receiveLMLighting;"), "0");

  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  server->activateGhosting();
  TSStatic *ghost = nullptr;
  // A ghost appears only after some frames: the server must first give the object an index, then
  // the client must resolve it. The limit turns a ghost that never comes into a failed assertion
  // below instead of an endless loop.
  for (U32 i = 0; i < 200 && !ghost; ++i) {
    frame(32);
    const S32 index = server->getGhostIndex(crate);
    if (index >= 0)
      ghost = dynamic_cast<TSStatic *>(client->resolveGhost(index));
  }
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getPosition(), Point3F(5, 6, 7));
  EXPECT_STREQ(ghost->getShapeName(), "shapes/box/box.dts");
  ASSERT_NE(ghost->getShapeInstance(), nullptr);

  // A ghost ignores a skin; the server's reaches it and is applied at once.
  ghost->setSkinName("blue");
  EXPECT_TRUE(ghost->getSkinNameHandle().isNull());
  eval("Crate.setSkinName(\"green\");");
  EXPECT_STREQ(crate->getSkinNameHandle().getString(), "green");
  // Start from no dirty bits, so the SkinMask found below can come only from clearing the skin and
  // not from setting it to green just before.
  crate->setDirtyBits(0);
  eval("Crate.setSkinName(\"\");");
  EXPECT_TRUE(crate->getSkinNameHandle().isNull());
  EXPECT_EQ(crate->getDirtyBits() & TSStatic::SkinMask, U32(TSStatic::SkinMask));
  for (U32 i = 0; i < 4; ++i)
    frame(32);
  EXPECT_TRUE(ghost->getSkinNameHandle().isNull());

  client->deleteObject();
}

TEST_F(StaticObjectTest, RaysPolyListsAndHullsOfAScaledTSStaticFollowItsShape)
{
  eval("new TSStatic(Crate) { shapeName = \"shapes/box/box.dts\"; position = \"5 6 7\"; scale = \"2 2 2\"; };");
  TSStatic *crate = dynamic_cast<TSStatic *>(Sim::findObject("Crate"));
  ASSERT_NE(crate, nullptr);
  // The collision box (-1 -1 0, 1 1 2) doubled round (5, 6, 7): x 3-7, y 4-8, z 7-11.
  struct Case {
    Point3F start, end;
    bool hit;
    // The share of the way from start to end. Down from z 20 to 0 the top at 11 is met at (20 -
    // 11) / 20 = 0.45; along x from 0 to 10 the side at 3 is met at 3 / 10 = 0.3.
    F32 t;
    Point3F point, normal;
  } cases[] = {
      {{5, 6, 20}, {5, 6, 0}, true, 0.45f, {5, 6, 11}, {0, 0, 1}},
      {{0, 6, 9}, {10, 6, 9}, true, 0.3f, {3, 6, 9}, {-1, 0, 0}},
      {{0, 0, 20}, {0, 0, 0}, false, 0, {}, {}},   // beside it
      {{5, 6, 20}, {5, 6, 12}, false, 0, {}, {}},  // short of it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.x << " " << c.start.y << " " << c.start.z);
    RayHit hit;
    ASSERT_EQ(gServerContainer.castRay(c.start, c.end, 0xFFFFFFFFu, &hit), c.hit);
    // A miss has no object, distance, point or normal to compare.
    if (!c.hit)
      continue;
    EXPECT_EQ(hit.object, crate);
    EXPECT_NEAR(hit.t, c.t, 1e-4f);
    EXPECT_LT((hit.point - c.point).len(), 1e-3f);
    EXPECT_LT((hit.normal - c.normal).len(), 1e-3f);
  }

  // Its polygons in the world, and one hull for the collision detail.
  ConcretePolyList list;
  const Box3F query(Point3F(0, 0, 0), Point3F(10, 10, 20));
  ASSERT_TRUE(crate->buildPolyList(&list, query, SphereF(Point3F(5, 5, 10), 20)));
  // Six sides of two triangles each.
  ASSERT_EQ(list.mPolyList.size(), 12u);
  // Exact comparison is fine here, because scaling and moving small whole numbers loses nothing in
  // a float: x gives -1 x 2 + 5 = 3 and 1 x 2 + 5 = 7, z gives 0 x 2 + 7 = 7 and 2 x 2 + 7 = 11.
  for (const Point3F &p : list.mVertexList) {
    EXPECT_TRUE(p.x == 3 || p.x == 7) << p.x;
    EXPECT_TRUE(p.z == 7 || p.z == 11) << p.z;
  }
  {
    // The enclosing block ends the querier's life before the crate is deleted below.
    Convex querier;
    crate->buildConvex(query, &querier);
    crate->buildConvex(query, &querier); // listed once
    CollisionWorkingList &wl = querier.getWorkingList();
    // The working list is a ring: an empty one links back to its own head. A first link that is
    // not the head, followed by one that is, means exactly one entry, so the second buildConvex
    // added no duplicate.
    ASSERT_NE(wl.wLink[0], &wl);
    EXPECT_EQ(wl.wLink[0]->wLink[0], &wl);
    Convex *hull = wl.wLink[0]->mConvex;
    ASSERT_EQ(hull->getType(), TSStaticConvexType);
    const Box3F world = hull->getWorldBox(); // the object box: the lid reaches 2.5 up
    // The scale doubles the lid's 2.5 to 5, so the box ends at 7 + 5 = 12, one unit above the
    // collision detail's top at 11. The ray that stops at z 12 above therefore misses.
    EXPECT_LT((world.min - Point3F(3, 4, 7)).len(), 1e-4f);
    EXPECT_LT((world.max - Point3F(7, 8, 12)).len(), 1e-4f);
    // Support points are in the shape's own unscaled space: the corner is (1, 1, 2), not its world
    // place (7, 8, 11).
    EXPECT_EQ(hull->support(Point3F(1, 1, 1)), Point3F(1, 1, 2));
    ConvexFeature feature;
    hull->getFeatures(hull->getTransform(), Point3F(1, 1, 1), &feature);
    EXPECT_EQ(feature.object, crate);
    // The direction (1, 1, 1) faces three sides of the box. Their six triangles use seven of the
    // eight corners, all but the one opposite.
    EXPECT_EQ(feature.mVertexList.size(), 7u);
    EXPECT_EQ(feature.mFaceList.size(), 6u);
    ConcretePolyList hullList;
    hull->getPolyList(&hullList);
    EXPECT_EQ(hullList.mPolyList.size(), 12u);
  }
  crate->deleteObject();
}

TEST_F(StaticObjectTest, CliffClosesItsCellsAndReopensThemOnRemoval)
{
  // Without a terrain the origin is (0, 0) and a detail cell is 1 unit wide.
  createDetailGrid(16, 16);
  detGrid *grid = getDetailGrid();
  ASSERT_NE(grid, nullptr);
  // This cell and the occupied one both lie under the wedge and are marked before it is placed.
  // Removal then has to look at what each cell holds and cannot simply open the whole footprint.
  grid->getTile(2, 2)->water = 1; // under a water tile
  grid->getTile(3, 3)->occupants.push_back({77, 1});
  // The wedge is 4 x 4 units round its origin: placed at (4, 4) its box covers cells 2..5.
  eval("new TSCliff(Cliff) { shapeName = \"shapes/cliff/wedge.dts\"; position = \"4 4 0\"; };");
  TSCliff *cliff = dynamic_cast<TSCliff *>(Sim::findObject("Cliff"));
  ASSERT_NE(cliff, nullptr);
  EXPECT_EQ(cliff->getCliffKind(), 30);
  EXPECT_TRUE(cliff->isClientObject());
  EXPECT_EQ(cliff->getTypeMask() & 0x40001u, 0x40001u);
  // At least, not equal: the maximum is a global and may already stand higher than this piece.
  EXPECT_GE(gCliffMaxHeight, cliff->getWorldBox().max.z);
  const Box3F &box = cliff->getWorldBox();
  // Only cells wholly inside the box count, so the low edge rounds up and the high edge down. A
  // box from 2 to 6 gives x0 = 2 and x1 = 6, with x1 itself excluded: cells 2 to 5.
  const S32 x0 = S32(std::ceil(box.min.x)), x1 = S32(std::floor(box.max.x));
  // With an empty range the loop below would expect every cell open and would pass for a cliff
  // that closed nothing.
  ASSERT_LT(x0, x1);
  for (S32 y = 0; y < 16; y++)
    for (S32 x = 0; x < 16; x++) {
      const bool under = x >= x0 && x < x1 && y >= S32(std::ceil(box.min.y)) && y < S32(std::floor(box.max.y));
      const bf2terr::detailTile *tile = grid->getTile(x, y);
      EXPECT_EQ(tile->state, under ? 0 : 3) << x << "," << y;
      EXPECT_EQ(tile->blocked, under ? 1 : 0) << x << "," << y;
      EXPECT_FLOAT_EQ(tile->weight, under ? 0.0f : 1.0f);
    }
  cliff->deleteObject();
  // Over water the cells come back restricted and walk-only; an occupied cell stays closed.
  EXPECT_EQ(grid->getTile(2, 2)->state, 1);
  EXPECT_EQ(grid->getTile(2, 2)->walkOnly, 1);
  EXPECT_EQ(grid->getTile(3, 3)->state, 0);
  EXPECT_EQ(grid->getTile(3, 3)->blocked, 1);
  // The plain case beside the two special ones: no water and no occupant, so the cell gets back
  // the state, flag and weight it had before the cliff.
  EXPECT_EQ(grid->getTile(4, 4)->state, 3);
  EXPECT_EQ(grid->getTile(4, 4)->blocked, 0);
  EXPECT_FLOAT_EQ(grid->getTile(4, 4)->weight, 1.0f);
}

TEST_F(StaticObjectTest, CliffsMarkOnlyCellsInsideTheGridAndOnlyWhenAdded)
{
  createDetailGrid(4, 4);
  detGrid *grid = getDetailGrid();
  // Four units wide round (3, 3), the wedge spans 1 to 5 and reaches cell 4, which a grid of 4
  // does not have. Cell 3 must close without anything being written past the edge, and cell 0 lies
  // outside the footprint.
  eval("new TSCliff(Edge) { shapeName = \"shapes/cliff/wedge.dts\"; position = \"3 3 0\"; };");
  ASSERT_NE(Sim::findObject("Edge"), nullptr);
  EXPECT_EQ(grid->getTile(3, 3)->state, 0);
  EXPECT_EQ(grid->getTile(0, 0)->state, 3);
  Sim::findObject("Edge")->deleteObject();
  EXPECT_EQ(grid->getTile(3, 3)->state, 3);

  // A piece whose shape does not load closes nothing.
  eval("new TSCliff(Broken) { shapeName = \"shapes/none.dts\"; position = \"2 2 0\"; };");
  EXPECT_EQ(Sim::findObject("Broken"), nullptr);
  // The first piece's cells have reopened by now, so a closed cell here could come only from the
  // piece that failed to load.
  for (const bf2terr::detailTile &tile : grid->cells)
    EXPECT_EQ(tile.state, 3);

  // Without a grid nothing is marked and nothing breaks.
  destroyDetailGrid();
  // The grid pointer taken at the start refers to the destroyed grid and must not be used from
  // here on.
  eval("new TSCliff(NoGrid) { shapeName = \"shapes/cliff/wedge.dts\"; };");
  ASSERT_NE(Sim::findObject("NoGrid"), nullptr);
  Sim::findObject("NoGrid")->deleteObject();
}

TEST_F(StaticObjectTest, TerrainBlockMakesLockedCliffPiecesInTheirGroup)
{
  namespace fs = std::filesystem;
  // The file gets the name addCliff puts together: the model path, the block's cliffSkin, an
  // underscore and the piece for the kind, here cliffCorner.dts for kind 1. copy_file throws if
  // the target exists, so the test relies on a fresh shapes directory.
  fs::copy_file("shapes/cliff/wedge.dts", "shapes/cliff/rock_cliffCorner.dts");
  const char *paths[] = {"shapes"};
  ResourceManager->setModPaths(1, paths);
  Con::setVariable("CliffModelPath", "shapes/cliff");
  eval("new SimGroup(MissionGroup);");
  TerrainBlock block;
  block.setDataField(StringTable->insert("cliffSkin"), nullptr, "rock");
  SimObject *piece = TerrainGameData::addCliff(&block, Point2I(130, 131), 1, "cliff130131");
  ASSERT_NE(piece, nullptr);
  TSCliff *cliff = dynamic_cast<TSCliff *>(piece);
  ASSERT_NE(cliff, nullptr);
  EXPECT_EQ(cliff->getCliffKind(), 1);
  EXPECT_TRUE(cliff->isLocked());
  EXPECT_STREQ(cliff->getShapeName(), "shapes/cliff/rock_cliffCorner.dts");
  EXPECT_EQ(cliff->getPosition(), Point3F(10, 14, 0)); // -512 + 4 x 130 + 2, -512 + 4 x 131 + 2
  EXPECT_EQ(cliff->getScale(), Point3F(1, 1, 1));
  SimGroup *group = dynamic_cast<SimGroup *>(Sim::findObject("CliffGroup"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(cliff->getGroup(), group);
  EXPECT_EQ(group->getGroup(), Sim::findObject("MissionGroup"));

  Lines lines;
  // Kind 8 asks for rock_cliffReverseCorner.dts, but only the corner piece was copied above. The
  // shape cannot load, the object is not registered and the caller gets null.
  EXPECT_EQ(TerrainGameData::addCliff(&block, Point2I(0, 0), 8, "cliff000000"), nullptr);
  EXPECT_TRUE(lines.contains("addTSCliff: could not register addTSCliff"));
  // A skin name too long for the piece's shape name is refused with an error.
  block.setDataField(StringTable->insert("cliffSkin"), nullptr, std::string(1100, 's').c_str());
  EXPECT_EQ(TerrainGameData::addCliff(&block, Point2I(0, 0), 0, "cliff000001"), nullptr);
  EXPECT_TRUE(lines.mentions("addTSCliff: shape name too long"));
  // Console variables outlive the test, so the path is set back for whatever runs next in this
  // process.
  Con::setVariable("CliffModelPath", "game/data/shapes/cliff");
  // The block lives on the stack, so what TerrainGameData holds for it is let go before its
  // address becomes invalid.
  TerrainGameData::release(&block);
}

TEST(TerrainGameDataTest, BorderPieceCounts)
{
  // The count is the circumference over the piece length, rounded to the nearest whole: 2 x pi x
  // 250 / 10 = 157.08 gives 157.
  EXPECT_EQ(TerrainGameData::borderPieceCount(250.0f, 10.0f), 157);
  // A length of zero counts as 1, which avoids the division by zero: 1570.8 rounds up to 1571.
  EXPECT_EQ(TerrainGameData::borderPieceCount(250.0f, 0.0f), 1571);
  EXPECT_EQ(TerrainGameData::borderPieceCount(0.0f, 10.0f), 0);
  // Past the most pieces the count says so; a negative count or one that is
  // no number lays out nothing.
  EXPECT_EQ(TerrainGameData::borderPieceCount(1e8f, 1.0f), TerrainGameData::MaxBorderPieces + 1);
  // This quotient is too large for a float and becomes infinity. It has to be caught before the
  // conversion to an integer, which would be undefined for such a value.
  EXPECT_EQ(TerrainGameData::borderPieceCount(1e38f, 1e-30f), TerrainGameData::MaxBorderPieces + 1);
  EXPECT_EQ(TerrainGameData::borderPieceCount(-50.0f, 1.0f), -1);
  EXPECT_EQ(TerrainGameData::borderPieceCount(std::nanf(""), 1.0f), -1);
}

TEST(TerrainGameDataTest, CliffKindsGiveTurnsPiecesAndHeightCorners)
{
  struct Case {
    S32 kind;
    F32 turn;
    const char *piece;
    Point2I corner;
  };
  // The turns follow two patterns. Below 14 the kind modulo 4 gives the quarter turns: 3 gives 270
  // degrees and 13 gives 90. From 14 on, four ramp kinds in a row share one turn: (19 - 14) / 4 =
  // 1 gives 90, and (25 - 14) / 4 = 2 gives 180.
  const Case cases[] = {
      {0, 0.0f, "cliffCorner.dts", {0, 0}},          {3, 270.0f, "cliffCorner.dts", {0, 1}},
      {8, 0.0f, "cliffReverseCorner.dts", {1, 0}},  {12, 0.0f, "cliffDoubleCorner.dts", {1, 1}},
      {13, 90.0f, "cliffDoubleCorner.dts", {0, 1}}, {14, 0.0f, "rampBottomLeft.dts", {0, 0}},
      {19, 90.0f, "rampTopRight.dts", {0, 0}},      {22, 180.0f, "rampTopRight.dts", {0, 1}},
      {25, 180.0f, "rampBottomLeft.dts", {1, 1}},   {26, 270.0f, "rampTopLeft.dts", {1, 0}},
      {29, 270.0f, "rampBottomRight.dts", {1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_FLOAT_EQ(TerrainGameData::cliffTurn(c.kind), c.turn);
    EXPECT_STREQ(TerrainGameData::cliffPieceFile(c.kind), c.piece);
    EXPECT_EQ(TerrainGameData::cliffHeightCorner(c.kind), c.corner);
  }
  // Edge kinds turn by their quarter and pick one of three edge pieces.
  EXPECT_FLOAT_EQ(TerrainGameData::cliffTurn(5), 90.0f);
  // The piece may differ from call to call, so several draws are checked against the allowed set.
  // The test does not demand that all three turn up.
  for (U32 i = 0; i < 20; i++) {
    const std::string piece = TerrainGameData::cliffPieceFile(5);
    EXPECT_TRUE(piece == "cliffEdge1.dts" || piece == "cliffEdge2.dts" || piece == "cliffEdge3.dts") << piece;
  }
  // Kind 30 is one past the highest kind in the table above, and together with a null block it
  // yields no piece.
  EXPECT_EQ(TerrainGameData::addCliff(nullptr, Point2I(0, 0), 30, "cliff000000"), nullptr);
}

TEST(TerrainGameDataTest, NativeTreesAndPropSkins)
{
  TerrainBlock block;
  TerrainGameData::parseNativeTrees(&block, "2 oak tall 1 pine small");
  TerrainGameData::parseNativeTrees(&block, "5 lonely");
  // Entries are read as a number and two words. The unfinished "5 lonely" adds nothing, so the
  // choice stays between the first two trees, and either is accepted.
  const std::string tree = TerrainGameData::chooseNativeTree(&block);
  EXPECT_TRUE(tree == "oak tall" || tree == "pine small") << tree;
  // A second text appends.
  TerrainGameData::parseNativeTrees(&block, "0 birch white");
  TerrainBlock bare;
  EXPECT_EQ(TerrainGameData::chooseNativeTree(&bare), "");

  // Each triple is a type, a skin and a number. The tab before "tree" shows that tabs part the
  // words as spaces do.
  ASSERT_TRUE(TerrainGameData::parseNativePropSkins(&block, "rock grey 1 rock red 1\ttree autumn 2"));
  const auto &skins = TerrainGameData::getNativePropSkins(&block);
  ASSERT_EQ(skins.size(), 3u);
  EXPECT_EQ(skins[0].propType, "tree"); // last triple first
  EXPECT_EQ(skins[2].skin, "grey");
  // One skin fits "tree", so the answer is fixed. "rock" has two and may give either, while a type
  // with no entry gives an empty string.
  EXPECT_EQ(TerrainGameData::chooseNativePropSkin(&block, "tree"), "autumn");
  const std::string rock = TerrainGameData::chooseNativePropSkin(&block, "rock");
  EXPECT_TRUE(rock == "grey" || rock == "red") << rock;
  EXPECT_EQ(TerrainGameData::chooseNativePropSkin(&block, "bush"), "");
  // Texts too long for the parse buffer are refused, leaving the list empty.
  Lines lines;
  EXPECT_FALSE(TerrainGameData::parseNativePropSkins(&block, std::string(600, 'x').c_str()));
  // The refused text also clears the three skins parsed earlier; they are not kept as a fallback.
  EXPECT_TRUE(TerrainGameData::getNativePropSkins(&block).empty());
  EXPECT_TRUE(lines.mentions("nativePropSkin"));
  TerrainGameData::release(&block);
  TerrainGameData::release(&bare);
}

} // namespace
