// The terrain block in the mission lighting pass: a sun lights its light map
// through the proxy (a ridge shadows what lies behind it), lights that do
// not affect the terrain or point straight down change nothing, and the
// light map survives a trip through the cache file's terrain chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "collision/abstractPolyList.h"
#include "console/sim/simBase.h"
#include "sim/sceneObject.h"
#include "core/stringTable.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/objectShadows.h"
#include "lightingSystem/sceneLighting.h"
#include "terrain/terrData.h"
#include "terrain/terrLightingProxy.h"
#include "terrain/zone.h"
#include "terrainTestUtil.h"

namespace {

// Lights a generated terrain block through its lighting proxy and reads the result back as 16-bit
// texels. Some tests drive the proxy by hand, in the order initLighting, acceptLight, applyLight,
// finishLighting, and others hand a proxy list to SceneLighting::runPass. Shadows come from boxes
// in the block's container, from an interior's polygons in the pass, or from the terrain's own
// heights. The later tests change casters or heights after a pass and compare the partial relight
// with a whole pass. The light map is 512 texels wide with two texels to a grid square, so square
// (x, y) starts at texel 2x + 512 * 2y. Console preferences and scene hooks are shared by the
// whole process, so a test that changes them sets them back before it ends.
class LightingProxy : public TerrainTest {
protected:
  void SetUp() override
  {
    TerrainTest::SetUp();
    LightManager::consoleInit(); // the preferences, as a scene graph binds them
  }
  // The heights reach the block by way of a saved file: the terrainFile field has to name it
  // before registerObject, and the light map is created once the block is registered. Flat and
  // ridged terrain use different file names.
  TerrainBlock *addBlock(bool ridge)
  {
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 255;
    file.materialNames[0] = StringTable->insert("grass");
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    // The ridge is two points wide and runs the full length of y, so a test may sample any row.
    // Stored heights count 32 to the unit, which makes 40 * 32 a height of 40 units.
    if (ridge)
      for (S32 y = 0; y < 256; ++y)
        for (S32 x = 100; x <= 101; ++x)
          file.heightMap[TerrainFile::pointIndex(x, y)] = U16(40 * 32);
    file.buildSquareTree();
    const std::string path = outDir() + (ridge ? "/proxyRidge.ter" : "/proxyFlat.ter");
    EXPECT_TRUE(file.save(path.c_str()));
    TerrainBlock *block = new TerrainBlock;
    block->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
    EXPECT_TRUE(block->registerObject());
    Sim::getRootGroup()->addObject(block);
    block->createLightMap();
    return block;
  }
  // The direction is the way the light travels: (1, 0, -1) comes from -x and falls at 45 degrees,
  // so a shadow on flat ground is as long as its caster is tall.
  static LightInfo sun(Point3F direction)
  {
    LightInfo light;
    light.mType = LightInfo::Vector;
    light.mDirection = direction;
    light.mColor.set(0.8f, 0.8f, 0.8f);
    light.mAmbient.set(0.2f, 0.2f, 0.2f);
    light.mAffectTerrain = true;
    return light;
  }
  // Red sits in bits 1 to 5, above the low bit, and ranges from 0 to 31: 0x003F gives 31 and
  // 0x0001 gives 0.
  static U32 red(U16 texel) { return (texel >> 1) & 31; }
};

// A box that casts shadows (type bit 0x400), its six faces as its polygons.
class BoxCaster : public SceneObject {
public:
  // The box is given in world coordinates, which holds while the transform is the identity. A type
  // without bit 0x400 makes a box that casts nothing.
  explicit BoxCaster(const Box3F &box, U32 type = 0x400)
  {
    mTypeMask = type;
    mObjBox = box;
    // buildPolyList reads the world box, so it has to be derived from the object box here.
    resetWorldBox();
  }
  // Ignores the query box and sphere and hands over the whole box, so the caller gets faces
  // outside its query as well.
  bool buildPolyList(AbstractPolyList *list, const Box3F &, const SphereF &) override
  {
    const Box3F &b = getWorldBox();
    U32 base = 0;
    // The bits of i choose the corner: bit 0 is x, bit 1 is y and bit 2 is z, set for the max
    // side. Corner 5 is therefore max x, min y, max z.
    for (U32 i = 0; i < 8; ++i) {
      const U32 k = list->addPoint(Point3F((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                                           (i & 4) ? b.max.z : b.min.z));
      // The list may already hold points, so the faces are numbered from the index it gave the
      // first corner; the other seven are taken to follow on from it.
      if (i == 0)
        base = k;
    }
    // Faces come in min and max pairs along z, y and x, and normals follows the same order. The
    // parity of f below depends on this.
    static const U32 faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    static const Point3F normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (U32 f = 0; f < 6; ++f) {
      list->begin(0, 0);
      for (U32 v : faces[f])
        list->vertex(base + v);
      PlaneF plane;
      // An odd face is a max side and so contains b.max, while an even one contains b.min; either
      // corner is a valid point for the plane.
      plane.set((f & 1) ? b.max : b.min, normals[f]);
      list->setPlane(plane);
      list->end();
    }
    return true;
  }
};

// At four units a square, the 40 unit ridge throws a shadow about ten squares long under the 45
// degree sun. Point 103 lies inside it, while 90 is on the sunward side and 120 is beyond its end.
TEST_F(LightingProxy, TheSunLightsTheLightMapWithTheRidgesShadow)
{
  TerrainBlock *block = addBlock(true);
  TerrainLightingProxy proxy(block);
  // Zero is the answer for a proxy whose terrain is gone, so any other value shows that the block
  // was found.
  EXPECT_NE(proxy.computeValidationCRC(), 0u);
  proxy.initLighting();
  LightInfo light = sun(Point3F(1, 0, -1));
  ASSERT_TRUE(proxy.acceptLight(&light));
  proxy.applyLight(&light);
  proxy.finishLighting(true);
  const U16 *map = block->getLightMap();
  // The same rounding as a packed channel: 0.2 * 31 + 0.5 is 6.7, which truncates to 6.
  const U32 ambient = U32(0.2f * 31 + 0.5f);
  EXPECT_EQ(red(map[2 * 103 + 512 * 60]), ambient);
  EXPECT_GT(red(map[2 * 90 + 512 * 60]), ambient + 10);
  EXPECT_GT(red(map[2 * 120 + 512 * 60]), ambient + 10);
  // Packed texels keep their low bit set, even where the colour is black.
  EXPECT_EQ(map[7] & 1, 1);
  block->deleteObject();
}

TEST_F(LightingProxy, AShadowCastersSunShadowLiesOnTheLightMap)
{
  TerrainBlock *block = addBlock(false);
  ASSERT_NE(block->getContainer(), nullptr);
  const F32 size = F32(block->getSquareSizeField());
  const Point3F origin = block->getPosition();
  // One square wide, as tall as one and a quarter squares; the sun at 45
  // degrees from -x throws its shadow over the next square in +x.
  BoxCaster caster(Box3F(origin.x + 60 * size, origin.y + 60 * size, 0, origin.x + 61 * size, origin.y + 61 * size,
                         1.25f * size));
  ASSERT_TRUE(block->getContainer()->addObject(&caster));
  TerrainLightingProxy proxy(block);
  proxy.computeValidationCRC();
  proxy.initLighting();
  LightInfo light = sun(Point3F(1, 0, -1));
  ASSERT_TRUE(proxy.acceptLight(&light));
  proxy.applyLight(&light);
  proxy.finishLighting(true);
  // Asked while the caster still stands in the container. It lives on the stack, so it is taken
  // out below before the test returns.
  EXPECT_TRUE(lkObjectShadows::isInLightMaps(&caster)) << "its sun shadow is in the light map now";
  block->getContainer()->removeObject(&caster);
  const U16 *map = block->getLightMap();
  const U32 ambient = U32(0.2f * 31 + 0.5f);
  auto at = [map](U32 x, U32 y) { return (map[x + 512 * y] >> 1) & 31; };
  // The shadow starts at the far side of the box, square 61, and runs 1.25 squares to 62.25. The
  // odd texel offsets sample the middle of a square, here (61.5, 60.5); square 64 is past the end
  // and row 70 is well to the side.
  EXPECT_EQ(at(2 * 61 + 1, 2 * 60 + 1), ambient) << "behind the caster";
  EXPECT_GT(at(2 * 58, 2 * 60 + 1), ambient + 10) << "before it";
  EXPECT_GT(at(2 * 61 + 1, 2 * 70), ambient + 10) << "beside its shadow";
  EXPECT_GT(at(2 * 64, 2 * 60 + 1), ambient + 10) << "past its shadow";
  block->deleteObject();
}

// An interior of the pass (no shadow-caster bit) that gives its roof as its
// shadow polygon.
class RoofProxy : public SceneLighting::ObjectProxy {
public:
  // The interior flag marks this proxy as one whose getShadowPolygons may shade the terrain; the
  // object behind it just supplies a world box.
  explicit RoofProxy(SceneObject *object) : ObjectProxy(object) { mIsInterior = true; }
  U32 computeValidationCRC() override { return 0x1234; }
  void getShadowPolygons(const Point3F &, std::vector<ShadowPolygon> &out) override
  {
    const Box3F &b = static_cast<SceneObject *>(mObj.getObject())->getWorldBox();
    ShadowPolygon roof;
    roof.winding = {Point3F(b.min.x, b.min.y, b.max.z), Point3F(b.max.x, b.min.y, b.max.z),
                    Point3F(b.max.x, b.max.y, b.max.z), Point3F(b.min.x, b.max.y, b.max.z)};
    // The plane faces down: its value is b.max.z - z, zero on the roof and positive for the ground
    // beneath it.
    roof.plane.set(0, 0, -1, b.max.z);
    out.push_back(roof);
  }
};

// Each step compares the checksum with an earlier one: bare for no casters, one for a alone, two
// for a and b. Equal values mean a kept light map would still count as valid, different ones that
// it would not.
TEST_F(LightingProxy, TheValidationFollowsTheShadowCastersWhateverTheirOrder)
{
  TerrainBlock *block = addBlock(false);
  ASSERT_NE(block->getContainer(), nullptr);
  TerrainLightingProxy proxy(block);
  const U32 bare = proxy.computeValidationCRC();
  const Point3F o = block->getPosition();
  BoxCaster a(Box3F(o.x + 40, o.y + 40, 0, o.x + 48, o.y + 48, 6));
  BoxCaster b(Box3F(o.x + 90, o.y + 20, 0, o.x + 96, o.y + 30, 9));
  BoxCaster decor(Box3F(o.x + 10, o.y + 10, 0, o.x + 12, o.y + 12, 2), 0x1); // casts nothing
  ASSERT_TRUE(block->getContainer()->addObject(&decor));
  EXPECT_EQ(proxy.computeValidationCRC(), bare) << "an object that casts no shadow changes nothing";
  ASSERT_TRUE(block->getContainer()->addObject(&a));
  const U32 one = proxy.computeValidationCRC();
  EXPECT_NE(one, bare) << "a house placed since the map was kept";
  ASSERT_TRUE(block->getContainer()->addObject(&b));
  const U32 two = proxy.computeValidationCRC();
  EXPECT_NE(two, one);
  // Both casters are taken out and put back with b first, so the container holds the same set in
  // another order.
  block->getContainer()->removeObject(&a);
  block->getContainer()->removeObject(&b);
  ASSERT_TRUE(block->getContainer()->addObject(&b));
  ASSERT_TRUE(block->getContainer()->addObject(&a));
  EXPECT_EQ(proxy.computeValidationCRC(), two) << "the same casters added the other way round";
  block->getContainer()->removeObject(&a);
  MatrixF moved(true);
  moved.setPosition(Point3F(4, 0, 0));
  // The box was given with an identity transform, so this shifts it by 4 units in x, from 40-48 to
  // 44-52 relative to the block.
  a.setTransform(moved);
  ASSERT_TRUE(block->getContainer()->addObject(&a));
  EXPECT_NE(proxy.computeValidationCRC(), two) << "a caster moved";
  Con::setBoolVariable("$pref::LightManager::lkLightingProfileAllowShadows", false);
  EXPECT_EQ(proxy.computeValidationCRC(), bare) << "no shadows are lit: the casters do not count";
  Con::setBoolVariable("$pref::LightManager::lkLightingProfileAllowShadows", true);
  // The casters are locals, so they leave the container before they are destroyed. That a has
  // moved does not matter once it is gone.
  for (BoxCaster *c : {&a, &b, &decor})
    block->getContainer()->removeObject(c);
  EXPECT_EQ(proxy.computeValidationCRC(), bare) << "the casters gone";
  block->deleteObject();
}

// The room has type 0x80 and is never added to the container, so its shadow can come from nowhere
// but the RoofProxy in the pass.
TEST_F(LightingProxy, AnInteriorOfThePassShadowsTheTerrainThroughItsPolygons)
{
  TerrainBlock *block = addBlock(false);
  const F32 size = F32(block->getSquareSizeField());
  const Point3F origin = block->getPosition();
  // As the caster above, but known to the pass as an interior only.
  BoxCaster room(Box3F(origin.x + 60 * size, origin.y + 60 * size, 0, origin.x + 61 * size, origin.y + 61 * size,
                       1.25f * size),
                 0x80);
  Con::setBoolVariable("$pref::sceneLighting::cacheLighting", false);
  LightInfo light = sun(Point3F(1, 0, -1));
  const std::vector<LightInfo *> lights = {&light};
  const std::string cache = outDir() + "/roof.ml";
  struct Case {
    bool withInterior;
    bool shadowed;
  } cases[] = {{false, false}, {true, true}};
  // The first case proves that the sampled ground is lit without the interior, so the dark texel
  // in the second must be the roof's doing.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.withInterior);
    SceneLighting::ProxyList proxies;
    proxies.push_back(std::make_unique<TerrainLightingProxy>(block));
    if (c.withInterior)
      proxies.push_back(std::make_unique<RoofProxy>(&room));
    // runPass is called directly here, so the checksums are filled in by hand beforehand.
    for (auto &proxy : proxies)
      proxy->mChunkCRC = proxy->computeValidationCRC();
    EXPECT_TRUE(SceneLighting::runPass(lights, proxies, cache, 7, SceneLighting::ForceAlways));
    const U16 *map = block->getLightMap();
    const U32 ambient = U32(0.2f * 31 + 0.5f);
    auto at = [map](U32 x, U32 y) { return (map[x + 512 * y] >> 1) & 31; };
    if (c.shadowed)
      EXPECT_EQ(at(2 * 61 + 1, 2 * 60 + 1), ambient) << "behind the interior";
    else
      EXPECT_GT(at(2 * 61 + 1, 2 * 60 + 1), ambient + 10) << "no interior, no shadow";
    EXPECT_GT(at(2 * 58, 2 * 60 + 1), ambient + 10) << "before it";
    EXPECT_GT(at(2 * 64, 2 * 60 + 1), ambient + 10) << "past its shadow";
  }
  Con::setBoolVariable("$pref::sceneLighting::cacheLighting", true);
  block->deleteObject();
}

// A house placed after the scene was lit, and taken away again: only the
// ground its shadow can reach is lit again, to what a whole pass would give
// with the casters standing then, the neighbour's shadow that falls there kept.
TEST_F(LightingProxy, ACasterPlacedOrGoneAfterThePassRelightsOnlyWhereItsShadowReaches)
{
  TerrainBlock *block = addBlock(false);
  ASSERT_NE(block->getContainer(), nullptr);
  const F32 size = F32(block->getSquareSizeField());
  const Point3F o = block->getPosition();
  // Takes its bounds and top in grid squares from the block's corner. Under the 45 degree sun a
  // top of 3 squares gives a shadow 3 squares long, which keeps the sums below simple.
  auto squares = [&](F32 x0, F32 y0, F32 x1, F32 y1, F32 top) {
    return Box3F(o.x + x0 * size, o.y + y0 * size, 0, o.x + x1 * size, o.y + y1 * size, top * size);
  };
  // The sun from -x: the neighbour's shadow runs to square 64.5, over the
  // house's; the house's to square 67.
  BoxCaster neighbour(squares(60, 60, 61, 61, 3.5f));
  BoxCaster house(squares(63, 60, 64, 61, 3));
  // The light, the lamp and its switch are static so that the hook's lambda can use them without
  // capturing anything.
  static LightInfo light = sun(Point3F(1, 0, -1));
  static LightInfo lamp;
  lamp.mType = LightInfo::LKStaticPoint;
  // The lamp is pure blue, so the comparisons of red below still measure the sun. Its radius of 6
  // squares around (66, 58) covers part of the ground that is relit.
  lamp.mColor.set(0, 0, 1);
  lamp.mRadius = 6 * size;
  lamp.mAffectTerrain = true;
  lamp.mPos = o + Point3F(66 * size, 58 * size, 2 * size);
  static bool withLamp = false;
  // The hooks are global; this copy is put back at the end of the test.
  const SceneLighting::Hooks saved = SceneLighting::hooks();
  SceneLighting::hooks().collectLights = [](std::vector<LightInfo *> &lights) {
    lights = {&light};
    if (withLamp)
      lights.push_back(&lamp);
  };
  SceneLighting::hooks().collectProxies = nullptr;
  Con::setBoolVariable("$pref::sceneLighting::cacheLighting", false);
  const std::string cache = outDir() + "/relight.ml";
  // Runs a whole pass over the block with the casters now in the container and returns a copy of
  // the map. It overwrites the block's light map, so a partial result must be copied before this
  // is called.
  auto lightAll = [&] {
    std::vector<LightInfo *> lights;
    SceneLighting::hooks().collectLights(lights);
    SceneLighting::ProxyList proxies;
    proxies.push_back(std::make_unique<TerrainLightingProxy>(block));
    proxies.front()->computeValidationCRC();
    EXPECT_TRUE(SceneLighting::runPass(lights, proxies, cache, 7, SceneLighting::ForceAlways));
    return std::vector<U16>(block->getLightMap(), block->getLightMap() + 512 * 512);
  };
  auto map = [&] { return std::vector<U16>(block->getLightMap(), block->getLightMap() + 512 * 512); };
  auto red = [](const std::vector<U16> &m, U32 x, U32 y) { return (m[x + 512 * y] >> 1) & 31; };
  ASSERT_TRUE(block->getContainer()->addObject(&neighbour));
  for (bool lampOn : {false, true}) {
    SCOPED_TRACE(lampOn ? "with a static lamp" : "the sun alone");
    withLamp = lampOn;
    const std::vector<U16> before = lightAll();
    EXPECT_TRUE(TerrainLightingProxy::isLitByPass(block));

    ASSERT_TRUE(block->getContainer()->addObject(&house));
    // The caster goes into the container first and its world box is reported afterwards, so the
    // relight finds it standing.
    TerrainLightingProxy::noteCasterChange(house.getWorldBox());
    EXPECT_EQ(TerrainLightingProxy::relightPending(), 0) << "a frame that brings casters waits for the next";
    EXPECT_TRUE(map() == before);
    // The second call with no new change in between does the work and returns a count above zero.
    EXPECT_GT(TerrainLightingProxy::relightPending(), 0);
    const std::vector<U16> placed = map();
    EXPECT_TRUE(lkObjectShadows::isInLightMaps(&house)) << "its dynamic shadow leaves the sun to the light map";
    // Square 66 lies past the end of the neighbour's shadow at 64.5 but within the house's, which
    // ends at 67, so it was lit before and is dark now.
    EXPECT_LT(red(placed, 2 * 66, 2 * 60 + 1), red(before, 2 * 66, 2 * 60 + 1)) << "behind the house";
    // Square 62 is in the neighbour's shadow and inside the relit stretch of ground near the
    // house, so it is compared with square 58, which is open ground on the sunward side.
    EXPECT_LT(red(placed, 2 * 62, 2 * 60 + 1), red(before, 2 * 58, 2 * 60 + 1)) << "the neighbour's shadow";
    // Differences are gathered into one flag, so a failure is reported once rather than for up to
    // 262144 texels. The allowed window is texels 126 to 135 in x and 120 to 123 in y.
    bool changedElsewhere = false;
    for (U32 y = 0; y < 512; ++y)
      for (U32 x = 0; x < 512; ++x)
        changedElsewhere = changedElsewhere || (placed[x + 512 * y] != before[x + 512 * y] &&
                                                !(x >= 2 * 63 && x < 2 * 68 && y >= 2 * 60 && y < 2 * 62));
    EXPECT_FALSE(changedElsewhere) << "a texel beyond the squares 63-67 x 60-61 of the house's shadow changed";
    // placed is a copy made before this pass overwrites the map, so the partial relight is
    // compared with an independent full result.
    EXPECT_TRUE(placed == lightAll()) << "as a whole pass with the house lights it";

    block->getContainer()->removeObject(&house);
    // The house keeps its world box after leaving the container, and that box tells the relight
    // which ground to light again.
    TerrainLightingProxy::noteCasterChange(house.getWorldBox());
    // This call is the frame of waiting; the next one relights.
    TerrainLightingProxy::relightPending();
    EXPECT_GT(TerrainLightingProxy::relightPending(), 0);
    // An exact match with the starting map also means that the round with the lamp begins from the
    // same scene.
    EXPECT_TRUE(map() == before) << "the house gone, its shadow goes";
  }
  block->getContainer()->removeObject(&neighbour);
  Con::setBoolVariable("$pref::sceneLighting::cacheLighting", true);
  SceneLighting::hooks() = saved;
  block->deleteObject();
  // With the block deleted there is nothing left to relight, so even the call after the waiting
  // one returns 0.
  TerrainLightingProxy::noteCasterChange(house.getWorldBox());
  TerrainLightingProxy::relightPending();
  EXPECT_EQ(TerrainLightingProxy::relightPending(), 0) << "no block the pass lit";
}

// A hill raised (or lowered again) after the pass relights the light map
// over the hill and its shadow, as a whole pass with the new heights does.
TEST_F(LightingProxy, HeightsEditedAfterThePassRelightTheHillAndItsShadow)
{
  TerrainBlock *block = addBlock(false);
  static LightInfo light = sun(Point3F(1, 0, -1));
  const SceneLighting::Hooks saved = SceneLighting::hooks();
  SceneLighting::hooks().collectLights = [](std::vector<LightInfo *> &lights) { lights = {&light}; };
  SceneLighting::hooks().collectProxies = nullptr;
  Con::setBoolVariable("$pref::sceneLighting::cacheLighting", false);
  const std::string cache = outDir() + "/relightHill.ml";
  auto map = [&] { return std::vector<U16>(block->getLightMap(), block->getLightMap() + 512 * 512); };
  auto lightAll = [&] {
    SceneLighting::ProxyList proxies;
    proxies.push_back(std::make_unique<TerrainLightingProxy>(block));
    proxies.front()->computeValidationCRC();
    EXPECT_TRUE(SceneLighting::runPass({&light}, proxies, cache, 7, SceneLighting::ForceAlways));
    return map();
  };
  // Writes the heights straight into the file's array, which tells nobody. rebuildRegion, given
  // the same inclusive corners as the loops, is what makes the block take up the edit and queue
  // the relight.
  auto setHill = [&](U16 height) {
    for (S32 y = 50; y <= 70; ++y)
      for (S32 x = 100; x <= 101; ++x)
        block->getFile()->heightMap[TerrainFile::pointIndex(x, y)] = height;
    block->rebuildRegion(100, 50, 101, 70);
  };
  auto red = [](const std::vector<U16> &m, U32 x, U32 y) { return (m[x + 512 * y] >> 1) & 31; };
  const std::vector<U16> flat = lightAll();
  setHill(U16(40 * 32));
  EXPECT_EQ(TerrainLightingProxy::relightPending(), 0) << "an edit waits for the next frame";
  EXPECT_GT(TerrainLightingProxy::relightPending(), 0);
  const std::vector<U16> raised = map();
  // The hill covers points 100 and 101 and is 40 units high, so its shadow reaches about ten
  // squares on. Point 103 is inside it, and row 60 is midway along the hill's 50 to 70.
  EXPECT_LT(red(raised, 2 * 103, 2 * 60), red(flat, 2 * 103, 2 * 60)) << "the hill's shadow";
  EXPECT_TRUE(raised == lightAll()) << "as a whole pass with the hill lights it";
  setHill(0);
  TerrainLightingProxy::relightPending();
  EXPECT_GT(TerrainLightingProxy::relightPending(), 0);
  // Lowering the hill must relight the ground its old shadow covered, not just the points that
  // were edited.
  EXPECT_TRUE(map() == flat) << "the hill gone, its shadow goes";
  Con::setBoolVariable("$pref::sceneLighting::cacheLighting", true);
  SceneLighting::hooks() = saved;
  block->deleteObject();
}

// Applying the first accepted static lamp adds the light of both to mStaticLightBuffer, and
// finishLighting then brings it into the light map. Both lamps must therefore be accepted before
// either is applied.
TEST_F(LightingProxy, StaticLampsLightTheGroundAroundThemAllOnTheFirst)
{
  TerrainBlock *block = addBlock(false);
  const F32 size = F32(block->getSquareSizeField());
  const Point3F corner = block->getPosition();
  LightInfo lamps[2];
  for (LightInfo &lamp : lamps) {
    lamp.mType = LightInfo::LKStaticPoint;
    lamp.mColor.set(1, 0, 0);
    lamp.mRadius = 6 * size;
    lamp.mAffectTerrain = true;
    lamp.mCastsShadows = false;
  }
  // The lamps stand at squares 64 and 192 with a radius of 6, so their lit areas, 58 to 70 and 186
  // to 198 in x, do not overlap.
  lamps[0].mPos = corner + Point3F(64 * size, 64 * size, 2 * size);
  lamps[1].mPos = corner + Point3F(192 * size, 64 * size, 2 * size);
  TerrainLightingProxy proxy(block);
  proxy.initLighting();
  ASSERT_TRUE(proxy.acceptLight(&lamps[0]));
  ASSERT_TRUE(proxy.acceptLight(&lamps[1]));
  proxy.applyLight(&lamps[0]);
  // A copy, because the next applyLight works on the same buffer.
  const std::vector<ColorF> afterFirst = proxy.mStaticLightBuffer;
  proxy.applyLight(&lamps[1]);
  // Comparing red is enough, as both lamps have no green or blue.
  EXPECT_TRUE(std::equal(afterFirst.begin(), afterFirst.end(), proxy.mStaticLightBuffer.begin(),
                         [](const ColorF &a, const ColorF &b) { return a.red == b.red; }))
      << "the second lamp adds nothing of its own";
  proxy.finishLighting(true);
  const U16 *map = block->getLightMap();
  EXPECT_GT(red(map[2 * 64 + 512 * 2 * 64]), 10u) << "under the first lamp";
  EXPECT_GT(red(map[2 * 192 + 512 * 2 * 64]), 10u) << "under the second";
  // Square 128 is 64 squares from each lamp in x alone, and no sun or ambient is applied in this
  // test, so red stays at 0.
  EXPECT_EQ(red(map[2 * 128 + 512 * 2 * 200]), 0u) << "far from both";
  block->deleteObject();
}

// Lights are turned away at two stages: acceptLight refuses the point light outright, while the
// other two are accepted and applyLight then adds nothing, one for its terrain flag and one for
// having no horizontal direction.
TEST_F(LightingProxy, LightsThatDoNotReachTheTerrainChangeNothing)
{
  TerrainBlock *block = addBlock(false);
  TerrainLightingProxy proxy(block);
  proxy.initLighting();
  LightInfo off = sun(Point3F(1, 1, -1));
  off.mAffectTerrain = false;
  LightInfo down = sun(Point3F(0, 0, -1));
  LightInfo point = sun(Point3F(1, 0, -1));
  point.mType = LightInfo::Point;
  EXPECT_FALSE(proxy.acceptLight(&point));
  for (LightInfo *light : {&off, &down}) {
    ASSERT_TRUE(proxy.acceptLight(light));
    proxy.applyLight(light);
  }
  proxy.finishLighting(true);
  // A finished black texel is 1 and not 0, because the low bit stays set.
  EXPECT_EQ(block->getLightMap()[1000], 1u) << "black: nothing was added";
  block->deleteObject();
}

// The casters that a map restored from the cache names as in it: those
// standing, as the pass would have named them, and none when the pass takes
// no casters' shadows (the dynamic shadow is then their only one).
TEST_F(LightingProxy, ACachedLightMapNamesItsCastersOnlyWhenItHoldsTheirShadows)
{
  TerrainBlock *block = addBlock(false);
  ASSERT_NE(block->getContainer(), nullptr);
  const Point3F o = block->getPosition();
  BoxCaster house(Box3F(o.x + 40, o.y + 40, 0, o.x + 48, o.y + 48, 6));
  ASSERT_TRUE(block->getContainer()->addObject(&house));
  TerrainLightingProxy proxy(block);
  const struct {
    bool shadows;
    bool named;
  } cases[] = {{false, false}, {true, true}};
  for (const auto &c : cases) {
    Con::setBoolVariable("$pref::LightManager::lkLightingProfileAllowShadows", c.shadows);
    // Run again after the preference changes, so that the proxy's view of the casters matches the
    // case being tested.
    proxy.computeValidationCRC();
    PersistInfo::TerrainChunk chunk;
    ASSERT_TRUE(proxy.storeToChunk(&chunk));
    // Empties the list of named casters, so that a name found below can only have come from
    // restoreFromChunk.
    lkObjectShadows::clearLightMapCasters();
    EXPECT_TRUE(proxy.restoreFromChunk(&chunk));
    EXPECT_EQ(lkObjectShadows::isInLightMaps(&house), c.named) << "shadows lit: " << c.shadows;
  }
  Con::setBoolVariable("$pref::LightManager::lkLightingProfileAllowShadows", true);
  // Forgets the house before it leaves the container and goes out of scope, so no later test sees
  // it named.
  lkObjectShadows::clearLightMapCasters();
  block->getContainer()->removeObject(&house);
  block->deleteObject();
}

TEST_F(LightingProxy, TheLightMapRoundTripsThroughItsChunkAndAGoneTerrainFails)
{
  TerrainBlock *block = addBlock(false);
  TerrainLightingProxy proxy(block);
  proxy.computeValidationCRC();
  U16 *map = block->getLightMap();
  // Fills the map with values that vary from texel to texel, so that misplaced data would show,
  // and sets the low bit as packing does. Texel 0 becomes 1 and texel 1 becomes 28403.
  for (U32 i = 0; i < 512 * 512; ++i)
    map[i] = U16((i * 2654435761u >> 7) | 1);
  PersistInfo::TerrainChunk chunk;
  ASSERT_TRUE(proxy.storeToChunk(&chunk));
  EXPECT_EQ(chunk.mChunkCRC, block->getCRC());
  const U16 first = map[12345];
  // Wiping the map means that the values checked below must have been written by the restore.
  std::memset(map, 0, 512 * 512 * 2);
  ASSERT_TRUE(proxy.restoreFromChunk(&chunk));
  EXPECT_EQ(map[12345], first);
  // The size is in bytes, two for each of the 512 * 512 texels.
  EXPECT_EQ(std::memcmp(map, chunk.mLightmap.get(), 512 * 512 * 2), 0);

  // A chunk of another kind has no place for a light map, so storing into it must report failure.
  PersistInfo::InteriorChunk wrongKind;
  EXPECT_FALSE(proxy.storeToChunk(&wrongKind));
  // The proxy outlives its block here. From this point map must not be read, and the proxy has to
  // notice the loss itself: the checksum becomes 0 and both chunk calls return false, although
  // chunk still holds valid data.
  block->deleteObject();
  EXPECT_EQ(proxy.computeValidationCRC(), 0u);
  EXPECT_FALSE(proxy.storeToChunk(&chunk));
  EXPECT_FALSE(proxy.restoreFromChunk(&chunk));
}

} // namespace
