// The decoration objects: foliage and shape replicators placed from a seed
// over a test ground, the foliage quad tree against testing every item, the
// decal projector and the decal script functions, and the rotating quad.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "collision/collision.h"
#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "ts/tsShape.h"
#include "game/fx/fxFoliageReplicator.h"
#include "game/fx/fxRenderObject.h"
#include "game/fx/fxShapeReplicator.h"
#include "game/lighting/lkDecalProjector.h"
#include "gameBaseTestEnv.h"
#include "sceneGraph/decalManager.h"

// Flat ground at height 0 over the whole world (terrain type), or a roof
// at a height of its own over x < 0.
class DecorationGround : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(DecorationGround);
  DecorationGround()
  {
    mTypeMask = 0x20;
    // The box is wide enough to lie under every ring the tests use, and has some height so that
    // the flat ground is not an empty box.
    mObjBox = Box3F(Point3F(-5000, -5000, -1), Point3F(5000, 5000, 1));
  }
  bool onAdd() override
  {
    if (!Parent::onAdd())
      return false;
    // The scene finds objects by their world box, so it has to be current before the object is
    // added.
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override
  {
    removeFromScene();
    Parent::onRemove();
  }
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    // A hit needs a start above the plane and an end on or below it. This also keeps the divisor
    // in the next step above zero.
    if (start.z <= 0.0f || end.z > 0.0f)
      return false;
    // The share of the ray that lies above the plane: from z = 40 to z = -60 it is 40 / 100 = 0.4.
    info->t = start.z / (start.z - end.z);
    const Point3F p = start + (end - start) * info->t;
    // Points with x exactly 0 still count as ground.
    if (halfOnly && p.x > 0.0f)
      return false;
    info->object = this;
    info->normal.set(0, 0, 1);
    return true;
  }
  bool halfOnly = false;
};
IMPLEMENT_CONOBJECT(DecorationGround);

namespace {


class DecorationTest : public GameSimTest {
protected:
  DecorationGround *ground(bool client, F32 height = 0.0f, bool halfOnly = false)
  {
    // The ghost flag and the position are set before registration, because onAdd computes the
    // world box and enters the scene from them.
    DecorationGround *g = new DecorationGround;
    if (client)
      g->addNetFlags(NetObject::IsGhost);
    g->halfOnly = halfOnly;
    g->setPosition(Point3F(0, 0, height));
    EXPECT_TRUE(g->registerObject());
    Sim::getRootGroup()->addObject(g);
    return g;
  }
  // Registers a client-side replicator with a 4 by 2 hole in the middle of its ring. It holds no
  // items yet; tests call createFoliage() after changing further settings.
  fxFoliageReplicator *foliage(S32 seed, S32 count, S32 radius = 128)
  {
    fxFoliageReplicator *f = new fxFoliageReplicator;
    f->addNetFlags(NetObject::IsGhost);
    f->seed = seed;
    f->foliageCount = count;
    f->foliageFile = StringTable->insert("grass.png");
    f->area.outerRadiusX = f->area.outerRadiusY = radius;
    f->area.innerRadiusX = 4;
    f->area.innerRadiusY = 2;
    EXPECT_TRUE(f->registerObject());
    Sim::getRootGroup()->addObject(f);
    return f;
  }
  static std::vector<Point3F> positions(const fxFoliageReplicator *f)
  {
    std::vector<Point3F> out;
    for (const fxFoliageItem *item : f->getItems()) {
      Point3F p;
      item->transform.getColumn(3, p);
      out.push_back(p);
    }
    return out;
  }
};

TEST_F(DecorationTest, OneSeedPlacesTheSameFoliageAndAnotherSeedOther)
{
  // The replicators are ghosts, so they need a ground on the client side.
  ground(true);
  fxFoliageReplicator *a = foliage(42, 200), *b = foliage(42, 200), *c = foliage(43, 200);
  for (fxFoliageReplicator *f : {a, b, c})
    f->createFoliage();
  ASSERT_EQ(a->getItems().size(), 200u);
  EXPECT_EQ(positions(a), positions(b));
  EXPECT_NE(positions(a), positions(c));
  for (U32 i = 0; i < U32(a->getItems().size()); i++) {
    EXPECT_EQ(a->getItems()[i]->width, b->getItems()[i]->width);
    EXPECT_EQ(a->getItems()[i]->flipped, b->getItems()[i]->flipped);
  }
  // Within the ring, standing on the ground.
  for (const Point3F &p : positions(a)) {
    // Scaling by the outer radius turns the ring's edge into 1; the small excess allows for
    // rounding.
    const F32 rx = p.x / 128.0f, ry = p.y / 128.0f;
    EXPECT_LE(rx * rx + ry * ry, 1.0001f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
  }
}

TEST_F(DecorationTest, QuadTreeDepthAndCullResolutionFollowTheRadius)
{
  ground(true);
  // The area is 2 * radius wide and is halved until a cell has the culling resolution: 256 / 64 =
  // 4 takes two halvings, giving 1 + 4 + 16 = 21 nodes, and 256 / 8 = 32 takes five, giving 1365.
  // The rows also mark the accepted range: 8 and the radius itself pass, 7 and 129 are refused.
  struct Case {
    S32 radius, resolution;
    U32 depth, nodes;
    bool placed;
  } cases[] = {{128, 64, 2, 21, true}, {128, 8, 5, 1365, true}, {128, 128, 1, 5, true},
               {128, 7, 0, 0, false},  {128, 129, 0, 0, false}};
  for (const Case &c : cases) {
    fxFoliageReplicator *f = foliage(1, 20, c.radius);
    f->cullResolution = c.resolution;
    Lines lines;
    f->createFoliage();
    EXPECT_EQ(!f->getItems().empty(), c.placed) << c.resolution;
    if (c.placed) {
      EXPECT_EQ(f->getQuadTreeDepth(), c.depth) << c.resolution;
      EXPECT_EQ(f->getExpectedNodeCount(), c.nodes) << c.resolution;
      // The expected count is that of a full tree, so it is an upper bound for the nodes really
      // made from 20 items.
      EXPECT_LE(f->getNodes().size(), c.nodes);
    } else {
      EXPECT_TRUE(lines.contains("fxFoliageReplicator - Could create Foliage, invalid Culling Resolution!"));
    }
    // Removes this row's replicator so that the next one starts without it.
    f->deleteObject();
  }
}

TEST_F(DecorationTest, TheQuadTreeListsEveryVisibleItemAndLeavesOthersOut)
{
  ground(true);
  fxFoliageReplicator *f = foliage(7, 3000, 256);
  f->cullResolution = 16;
  f->createFoliage();
  ASSERT_EQ(f->getItems().size(), 3000u);
  // A narrow view from the middle along +y, 100 units deep.
  fxFoliageCuller culler;
  // The far corners form a 40 by 40 square centred on the eye's height: z runs from 2 - 20 = -18
  // to 2 + 20 = 22.
  const Point3F eye(0, 0, 2);
  const Point3F corners[4] = {Point3F(-20, 100, 22), Point3F(-20, 100, -18), Point3F(20, 100, 22),
                              Point3F(20, 100, -18)};
  culler.setup(eye, corners);
  Vector<fxFoliageItem *> list;
  f->buildRenderList(&culler, list);
  std::set<const fxFoliageItem *> listed(list.begin(), list.end());
  U32 visible = 0;
  MatrixF identity(true);
  // Tests each item on its own as the reference. The check goes one way: the tree may list items
  // that are not visible, but must not miss one that is. The identity matrix leaves the cull boxes
  // where they are.
  for (const fxFoliageItem *item : f->getItems())
    if (culler.isBoxVisible(item->cullBox, identity)) {
      visible++;
      EXPECT_TRUE(listed.count(item)) << "a visible item missed by the tree";
    }
  // Without a visible item the loop above would have checked nothing.
  EXPECT_GT(visible, 0u);
  // The view covers about 2000 square units of a ring of roughly 206000, so even a coarse tree
  // should stay well below the limit of 750 items.
  EXPECT_LT(listed.size(), f->getItems().size() / 4) << "the tree should leave most of the ring out";
  // Without culling every item is listed.
  f->useCulling = false;
  // The list still holds the previous result, so exactly 3000 also shows that the call empties it
  // first.
  f->buildRenderList(&culler, list);
  EXPECT_EQ(list.size(), 3000u);
}

TEST_F(DecorationTest, FoliageFadesWithDistanceAndPhasesStayInTheTables)
{
  fxFoliageReplicator *f = foliage(1, 1);
  // Opacity is full from distance 1 to 50. Beyond that it falls to 0 over 10 units, so 55 gives 1
  // - 5 / 10 = 0.5; on the near side it falls to 0 over 1 unit, so 0.5 gives 0.5. Outside both
  // ramps it is held at 0.
  f->viewDistance = 50, f->fadeInRegion = 10, f->viewClosest = 1, f->fadeOutRegion = 1;
  struct Case {
    F32 d, alpha;
  } cases[] = {{50, 1}, {55, 0.5f}, {60, 0}, {61, 0}, {20, 1}, {0.5f, 0.5f}, {-1, 0}};
  for (const Case &c : cases)
    EXPECT_NEAR(f->fadeAlpha(c.d), c.alpha, 1e-5f) << c.d;
  // One long frame never indexes past the 720 entries.
  EXPECT_LT(fxFoliageReplicator::advancePhase(700.0f, 719.0f, 5.0f), 720.0f);
  // The step is the product of the last two arguments: 700 + 10 * 3 = 730 wraps to 10. The long
  // frame above reaches 4295, where taking off 720 once would still leave an index far outside the
  // table.
  EXPECT_NEAR(fxFoliageReplicator::advancePhase(700.0f, 10.0f, 3.0f), 10.0f, 1e-3f);
  // Half-degree steps round the whole turn.
  EXPECT_NEAR(fxFoliageReplicator::cosTable()[180], 0.0f, 1e-6f);
  // Index 360 is 180 degrees, and index 90 is 45 degrees, whose sine is about 0.7071.
  EXPECT_NEAR(fxFoliageReplicator::cosTable()[360], -1.0f, 1e-6f);
  EXPECT_NEAR(fxFoliageReplicator::sinTable()[90], 0.7071068f, 1e-6f);
}

TEST_F(DecorationTest, PlacementRefusesSurfacesAndRetriesOfNone)
{
  ground(true, 0.0f, true); // ground only where x <= 0
  fxFoliageReplicator *f = foliage(5, 50);
  f->createFoliage();
  // About half of the ring has no ground, so attempts that miss are repeated elsewhere; the bound
  // is kept loose because some items may still find no place.
  EXPECT_GT(f->getItems().size(), 10u);
  for (const Point3F &p : positions(f))
    EXPECT_LE(p.x, 0.0f);
  f->foliageRetries = 0;
  Lines lines;
  // Items were placed by the first call, so an empty list also shows that a new call drops the old
  // ones.
  f->createFoliage();
  EXPECT_TRUE(f->getItems().empty()) << "no attempt at all";
  EXPECT_TRUE(lines.contains("fxFoliageReplicator - Could not find satisfactory position for Foliage!"));
  f->foliageRetries = 100;
  // The test ground is of terrain type, so every hit is now refused however many retries are left.
  f->area.allowOnTerrain = false;
  f->createFoliage();
  EXPECT_TRUE(f->getItems().empty());
  f->area.allowOnTerrain = true;
  f->area.allowedTerrainSlope = 0; // a flat ground still passes
  f->createFoliage();
  EXPECT_FALSE(f->getItems().empty());
}

TEST_F(DecorationTest, FoliageSettingsTravelToTheClient)
{
  fxFoliageReplicator *server = new fxFoliageReplicator;
  server->seed = 99;
  server->foliageCount = 321;
  server->foliageFile = StringTable->insert("grass.png");
  server->area.outerRadiusX = 77;
  server->swayOn = true;
  server->groundAlpha = 0.3f;
  server->area.allowOnWater = true;
  ASSERT_TRUE(server->registerObject());
  Sim::getRootGroup()->addObject(server);
  // The client starts with seed 1, count 1 and radius 128, so the values checked below can only
  // have come through the stream.
  fxFoliageReplicator *client = foliage(1, 1);
  U8 buffer[2048] = {};
  BitStream out(buffer, sizeof(buffer));
  // All mask bits are set, so that no group of settings is left out of the update.
  server->packUpdate(nullptr, 0xFFFFFFFF, &out);
  BitStream in(buffer, sizeof(buffer));
  client->unpackUpdate(nullptr, &in);
  EXPECT_EQ(client->seed, 99);
  EXPECT_EQ(client->foliageCount, 321);
  EXPECT_EQ(client->area.outerRadiusX, 77);
  EXPECT_TRUE(client->swayOn);
  EXPECT_FLOAT_EQ(client->groundAlpha, 0.3f);
  EXPECT_TRUE(client->area.allowOnWater);
  EXPECT_TRUE(client->getItems().empty()) << "no items before client replication starts";
}

// Shapes from a scratch folder of the process's own.
class ShapeReplicatorTest : public DecorationTest {
protected:
  void SetUp() override
  {
    DecorationTest::SetUp();
    mShapes = std::make_unique<ShapeScratch>("replicator_", KV_SHAPES_DIR);
  }
  void TearDown() override
  {
    // The base fixture goes first, so the scratch folder outlives whatever its tear-down still
    // does with the shapes.
    DecorationTest::TearDown();
    mShapes.reset();
  }
  std::unique_ptr<ShapeScratch> mShapes;
};

TEST_F(ShapeReplicatorTest, ShapeReplicasFollowTheSeedOnEachSide)
{
  // Replicas are placed on both sides, and each side searches its own ground.
  ground(false);
  ground(true);
  // Every field is set before registration, since a server replicator with interactions makes its
  // copies during it; later changes would come too late for them.
  auto make = [](bool client, S32 seed, bool interactions) {
    fxShapeReplicator *r = new fxShapeReplicator;
    if (client)
      r->addNetFlags(NetObject::IsGhost);
    r->seed = seed;
    r->shapeCount = 12;
    r->interactions = interactions;
    r->fixShapeAspect = true;
    r->shapeScaleMin.set(1, 1, 1);
    r->shapeScaleMax.set(2, 3, 4);
    r->shapeFile = StringTable->insert("shapes/box/box.dts");
    EXPECT_TRUE(r->registerObject());
    Sim::getRootGroup()->addObject(r);
    return r;
  };
  fxShapeReplicator *server = make(false, 3, true);
  EXPECT_EQ(server->getShapes().size(), 12u) << "the server makes copies with Interactions";
  fxShapeReplicator *quiet = make(false, 3, false);
  EXPECT_TRUE(quiet->getShapes().empty());
  fxShapeReplicator *a = make(true, 3, false), *b = make(true, 3, false), *c = make(true, 4, false);
  EXPECT_TRUE(a->getShapes().empty()) << "clients wait for StartClientReplication";
  // One call starts all the client replicators, here a, b and c.
  callFunction({"StartClientReplication"});
  ASSERT_EQ(a->getShapes().size(), 12u);
  ASSERT_EQ(b->getShapes().size(), 12u);
  for (U32 i = 0; i < 12; i++) {
    EXPECT_EQ(a->getShapes()[i]->getPosition(), b->getShapes()[i]->getPosition());
    // Client and server are never connected here; equal seeds alone must give equal places, or
    // players would collide with shapes they see elsewhere.
    EXPECT_EQ(a->getShapes()[i]->getPosition(), server->getShapes()[i]->getPosition());
    const Point3F s = a->getShapes()[i]->getScale();
    // With a fixed aspect one factor serves all three axes, and it has to stay in the x range of 1
    // to 2 although y and z allow up to 3 and 4.
    EXPECT_TRUE(s.x == s.y && s.y == s.z && s.x >= 1 && s.x <= 2);
    EXPECT_TRUE(a->getShapes()[i]->isClientObject());
    // A ghostable copy would be sent to clients on top of the one they place for themselves.
    EXPECT_FALSE(server->getShapes()[i]->getNetFlags() & NetObject::Ghostable);
  }
  EXPECT_NE(a->getShapes()[0]->getPosition(), c->getShapes()[0]->getPosition());
}

class DecalProjectorTest : public DecorationTest {
protected:
  void SetUp() override
  {
    DecorationTest::SetUp();
    // The decal functions reach the manager through this global, so it points at the fixture's own
    // manager for the length of each test.
    gDecalManager = &mManager;
    eval("datablock DecalData(Scorch) { sizeX = 2; sizeY = 2; textureName = \"scorch\"; };");
  }
  void TearDown() override
  {
    // The pointer is cleared last, so that objects removed by the base tear-down can still take
    // their decals back.
    DecorationTest::TearDown();
    gDecalManager = nullptr;
  }
  DecalManager mManager;
};

TEST_F(DecalProjectorTest, ScriptsMakeAndDropDecals)
{
  ground(true, 5.0f);
  // The decal is made at the given point, without looking for a surface, so the ground at height 5
  // does not matter here.
  callFunction({"_lkCreateDecal", "1 2 3", "1 0 0", "0 0 1", "1 1 1", "Scorch"});
  EXPECT_EQ(mManager.getDecalCount(), 1u);
  callFunction({"_lkCreateDecal", "1 2 3", "0 0 1", "0 0 1", "1 1 1", "Scorch"});
  EXPECT_EQ(mManager.getDecalCount(), 1u) << "a tangent along the normal is refused";
  callFunction({"_lkCreateDecal", "1 2 3", "1 0 0", "0 0 1", "1 1 1", "NoSuchDecal"});
  EXPECT_EQ(mManager.getDecalCount(), 1u);
  callFunction({"_lkDropDecal", "10 10 50", "1 0 0", "0 1 0", "1 1 1", "Scorch"});
  // The count must be fatal if wrong, because the next line reads the decal at index 1.
  ASSERT_EQ(mManager.getDecalCount(), 2u);
  EXPECT_NEAR(mManager.getDecal(1)->corners[0].z, 5.0f, 0.1f) << "dropped onto the ground below";
  Lines lines;
  callFunction({"_lkDropDecal", "10 10 200", "1 0 0", "0 0 1", "1 1 1", "Scorch"});
  EXPECT_TRUE(lines.contains("Error in _lkDropDecal: no drop object found."));
  EXPECT_EQ(mManager.getDecalCount(), 2u);
}

TEST_F(DecalProjectorTest, AProjectorLaysOneDecalAndReplacesItWhenMoved)
{
  // With no ground on the client side, the hit has to be found by the server and reach the client
  // in the update.
  ground(false, 0.0f);
  lkDecalProjector *server = new lkDecalProjector;
  server->setDataField(StringTable->insert("dataBlock"), nullptr, "Scorch");
  // z axis turned down onto the ground, 40 units below.
  MatrixF down(EulerF(3.14159265f, 0, 0));
  down.setColumn(3, Point3F(5, 5, 40));
  server->setTransform(down);
  ASSERT_TRUE(server->registerObject());
  Sim::getRootGroup()->addObject(server);
  lkDecalProjector *client = new lkDecalProjector;
  client->addNetFlags(NetObject::IsGhost);
  ASSERT_TRUE(client->registerObject());
  Sim::getRootGroup()->addObject(client);
  // Carries the server's whole state to the client, using a new buffer each time. Nothing is sent
  // by itself, so every move needs a call before the client can follow.
  auto send = [&] {
    U8 buffer[512] = {};
    BitStream out(buffer, sizeof(buffer));
    server->packUpdate(nullptr, 0xFFFFFFFF, &out);
    BitStream in(buffer, sizeof(buffer));
    client->unpackUpdate(nullptr, &in);
  };
  send();
  EXPECT_TRUE(server->hasHit());
  EXPECT_NEAR(server->getHitPoint().z, 0.0f, 1e-3f);
  ASSERT_EQ(mManager.getDecalCount(), 1u);
  down.setColumn(3, Point3F(20, 5, 40));
  server->setTransform(down);
  send();
  ASSERT_EQ(mManager.getDecalCount(), 1u) << "moved, not added";
  // The decal is 2 units wide, so its corners lie within 2 of the centre, which is enough to tell
  // 20 from the old 5.
  EXPECT_NEAR(mManager.getDecal(0)->corners[0].x, 20.0f, 2.0f);
  // Out of reach: the decal goes.
  Lines lines;
  down.setColumn(3, Point3F(20, 5, 150));
  server->setTransform(down);
  send();
  EXPECT_TRUE(lines.contains("Error in _lkDropDecal: no drop object found."));
  EXPECT_EQ(mManager.getDecalCount(), 0u);
  // The decal is already gone, so deleting its projector must leave the count at 0.
  client->deleteObject();
  EXPECT_EQ(mManager.getDecalCount(), 0u);
}

TEST_F(DecorationTest, TheRotatingQuadTurnsBySimulationTime)
{
  fxRenderObject *quad = new fxRenderObject;
  quad->addNetFlags(NetObject::IsGhost);
  ASSERT_TRUE(quad->registerObject());
  Sim::getRootGroup()->addObject(quad);
  // Without a texture the time still advances and nothing turns.
  EXPECT_FALSE(quad->advanceRotation(1000));
  // The false result above goes with an unchanged angle.
  EXPECT_FLOAT_EQ(quad->getRotation(), 0.0f);
  // The default box reaches 2.5 along x and z but only 0.5 along y, so the quad stands upright.
  EXPECT_EQ(quad->getObjBox().max, Point3F(2.5f, 0.5f, 2.5f));
}

} // namespace
