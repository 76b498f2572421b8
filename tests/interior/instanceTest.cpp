// The placed interior through scripts on the local connection: adding on the
// server and the client, file errors, zones, point tests, collision, the
// ghosted lights, alarm and skin, the light-map book; and the light steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <filesystem>
#include <unistd.h>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRenderPaths.h"
#include "interior/interiorMap.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorLightingProxy.h"
#include "interior/interiorSubObject.h"
#include "lightingSystem/lightInfo.h"
#include "vfx/vfxZodiac.h"
#include "interiorTestUtil.h"
#include "net/netConnectionTestUtil.h"
#include "sceneGraph/sceneGraph.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneRoot.h"
#include "collision/convex.h"
#include "sceneGraph/sceneState.h"
#include "support/glFrame.h"

namespace {

ResourceInstance *readPng(Stream &stream) { return GBitmap::findLoader(".png")->create(stream); }

bool writeTexture(const std::string &path, U8 r, U8 g, U8 b)
{
  GBitmap bitmap(16, 16, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < 16; ++y)
    for (U32 x = 0; x < 16; ++x) {
      U8 *p = bitmap.getAddress(x, y);
      p[0] = r, p[1] = g, p[2] = b;
    }
  FileStream out;
  return out.open(path.c_str(), File::Write) && bitmap.writePNG(out);
}

bool noRendering() { return false; }

class PlacedInterior : public NetSimTest {
protected:
  static void SetUpTestSuite() { interiortest::initCore(); }

  void SetUp() override
  {
    namespace fs = std::filesystem;
    NetSimTest::SetUp();
    mHome = fs::current_path();
    mScratch = mHome / ("instance_scratch_" + std::to_string(::getpid()));
    fs::remove_all(mScratch);
    fs::create_directories(mScratch);
    fs::current_path(mScratch);
    fs::create_directories("common/lighting");
    // The dynamic lights' falloff.
    fs::copy_file(std::string(KV_LIGHTING_TEXTURES_DIR) + "/lightFalloffMono.png", "common/lighting/lightFalloffMono.png");
    fs::copy(KV_INTERIORS_DIR, "interiors", fs::copy_options::recursive);
    // The room's textures, and a copy of the room that differs.
    ASSERT_TRUE(writeTexture("interiors/floor.png", 120, 100, 80));
    ASSERT_TRUE(writeTexture("interiors/wall.png", 200, 200, 190));
    ASSERT_TRUE(writeTexture("interiors/ceiling.png", 90, 90, 100));
    ASSERT_TRUE(writeTexture("interiors/MIRROR.png", 220, 230, 240));
    ASSERT_TRUE(writeTexture("interiors/wall.dark.png", 40, 40, 40));
    // A box whose material takes skins, with its base and "dark" textures.
    ASSERT_TRUE(writeTexture("interiors/crate.blnd.png", 150, 120, 60));
    ASSERT_TRUE(writeTexture("interiors/crate.dark.png", 30, 20, 10));
    {
      auto skinned =
          interiortest::compile(interiortest::worldspawn(interiortest::boxBrush(0, 0, 0, 64, 64, 64, "crate.blnd")));
      ASSERT_TRUE(skinned);
      FileStream out;
      ASSERT_TRUE(out.open("interiors/skinned.dif", File::Write) && skinned->write(out));
    }
    {
      auto other = interiortest::compile(interiortest::worldspawn(interiortest::boxBrush(0, 0, 0, 64, 64, 64)));
      ASSERT_TRUE(other);
      FileStream out;
      ASSERT_TRUE(out.open("interiors/other.dif", File::Write) && other->write(out));
    }
    ResManager::destroy();
    ResManager::create();
    ResourceManager->registerExtension(".dif", interiorResourceLoader);
    ResourceManager->registerExtension(".map", brushMapLoader);
    ResourceManager->registerExtension(".png", readPng);
    const char *paths[] = {"interiors", "common"};
    ResourceManager->setModPaths(2, paths);
    mSavedHooks = TextureManager::hooks();
    if (withWindow()) {
      if (!glFrame::openWindow(FrameWidth, FrameHeight, "placed interior"))
        GTEST_SKIP() << "no display to open an OpenGL window on";
      mWindowOpen = true;
    } else {
      // No OpenGL names are made.
      TextureManager::hooks().renderingEnabled = noRendering;
    }
    TextureManager::create();
    createSceneGraphs();
    mClient = makeLocalPair();
    mServer = mClient->getRemoteConnection();
    mServer->setScopeObject(make<NetObject>());
    mServer->activateGhosting();
    ASSERT_TRUE(tickUntil([&] { return mServer->isGhosting(); }));
  }

  void TearDown() override
  {
    NetSimTest::TearDown();
    destroySceneGraphs();
    if (TextureManager::isCreated())
      TextureManager::destroy();
    TextureManager::hooks() = mSavedHooks;
    if (mWindowOpen)
      glFrame::closeWindow();
    ResManager::destroy();
    std::filesystem::current_path(mHome);
    std::filesystem::remove_all(mScratch);
  }

  // A server instance made by a mission script, and its client ghost.
  InteriorInstance *place(const char *name, const char *fields = "")
  {
    Con::evaluateFormatted("new InteriorInstance(%s) { interiorFile = \"interiors/room.dif\"; position = \"100 200 10\"; %s };",
                   name, fields);
    return dynamic_cast<InteriorInstance *>(Sim::findObject(name));
  }
  InteriorInstance *ghostOf(InteriorInstance *object)
  {
    InteriorInstance *ghost = nullptr;
    tickUntil([&] { return (ghost = dynamic_cast<InteriorInstance *>(mClient->resolveGhost(mServer->getGhostIndex(object)))); });
    return ghost;
  }
  // A statement's value, as a script's return gives it.
  std::string eval(const std::string &text) { return Con::evaluate(("return " + text).c_str()); }

  static constexpr S32 FrameWidth = 800, FrameHeight = 600;
  virtual bool withWindow() const { return false; }
  bool mWindowOpen = false;
  TestConnection *mClient = nullptr;
  NetConnection *mServer = nullptr;
  TextureManager::Hooks mSavedHooks;
  std::filesystem::path mHome, mScratch;
};

TEST_F(PlacedInterior, ArrivesOnTheClientWithItsZonesAndLightMapSlot)
{
  InteriorInstance *server = place("Room");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->getTypeMask(), 1u | 128u | 1024u);
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->getFileCrc(), server->getFileCrc());
  EXPECT_EQ(client->getResource(), server->getResource()) << "one resource in the process";
  EXPECT_EQ(eval("Room.getNumDetailLevels();"), "1");

  // Two inside zones registered on each side.
  for (SceneGraph *graph : {gServerSceneGraph, gClientSceneGraph}) {
    bool found = false;
    for (const SceneGraph::ZoneManagerEntry &entry : graph->getZoneManagers())
      if (entry.object == server || entry.object == client) {
        EXPECT_EQ(entry.numZones, 2u);
        found = true;
      }
    EXPECT_TRUE(found);
  }
  const S32 first = client->getZoneRangeStart();
  ASSERT_GE(first, 1);
  const Point3F origin(100, 200, 10);
  const U32 roomA = client->getPointZone(origin + Point3F(4, 4, 2));
  const U32 roomB = client->getPointZone(origin + Point3F(12, 4, 2));
  EXPECT_NE(roomA, roomB);
  for (U32 zone : {roomA, roomB}) {
    EXPECT_GE(zone, U32(first));
    EXPECT_LE(zone, U32(first + 1));
  }
  EXPECT_EQ(client->getPointZone(origin + Point3F(4, -10, 2)), 0u);
  EXPECT_EQ(client->getPointZone(origin + Point3F(-0.25f, 4, 2)), 0u) << "inside the wall";

  // The light-map book holds the client instance in the body's entry.
  const S32 handle = client->getDetailInterior(0)->lightMapHandle;
  ASSERT_NE(handle, -1);
  const InteriorLMManager::InteriorRecord &book = gInteriorLMManager.getInteriorRecord(handle);
  ASSERT_EQ(book.instances.size(), 2u) << "the base and the client instance";
  EXPECT_EQ(client->getLightMapHandle(), 1);
  EXPECT_EQ(book.instances[1]->instance, client);
  EXPECT_EQ(book.lightMapCount, client->getDetailInterior(0)->lightMaps.size());
  for (U32 i = 0; i < book.lightMapCount; ++i)
    EXPECT_TRUE(gInteriorLMManager.getBitmap(handle, 1, i)) << "the base map stands in";

  // Removing the server object removes the ghost and gives the zones back.
  server->deleteObject();
  ASSERT_TRUE(tickUntil([&] { return gClientSceneGraph->getZoneManagers().size() <= 1; }));
  EXPECT_EQ(gInteriorLMManager.getInteriorRecord(handle).instances.size(), 1u);
}

// The mission lighting pass on a placed room: a lamp inside lights the
// instance's own light maps (the body's stay as they are), and the cache
// chunk gives the same maps back to a cleared instance.
TEST_F(PlacedInterior, ALampLightsTheInstancesOwnLightMapsAndTheChunkKeepsThem)
{
  InteriorInstance *client = ghostOf(place("Room"));
  ASSERT_TRUE(client);
  const S32 handle = client->getDetailInterior(0)->lightMapHandle;
  const U32 maps = U32(client->getDetailInterior(0)->lightMaps.size());
  ASSERT_GT(maps, 0u);
  LightInfo lamp;
  lamp.mType = LightInfo::LKStaticPoint;
  lamp.mPos.set(104, 204, 13);
  lamp.mRadius = 12.0f;
  lamp.mColor.set(1, 0.8f, 0.5f);
  InteriorLightingProxy proxy(client);
  ASSERT_TRUE(proxy.loadResources());
  EXPECT_EQ(proxy.computeValidationCRC(), client->getFileCrc());
  // The compiled room's maps are white; a dim body shows what the lamp adds.
  for (U32 i = 0; i < maps; ++i) {
    GBitmap *base = gInteriorLMManager.getBitmap(handle, 0, i);
    std::fill(base->getWritableBits(), base->getWritableBits() + base->getWidth() * base->getHeight() * 3, U8(40));
  }
  proxy.initLighting();
  ASSERT_TRUE(proxy.acceptLight(&lamp));
  ASSERT_EQ(proxy.mAcceptedLights.size(), 1u);
  proxy.applyLight(&lamp);
  EXPECT_EQ(proxy.mSurfaceCursor, proxy.mSurfaces.size()) << "one light: every surface in its call";
  // Finished, the instance's vertex colours come from its lit maps: one per
  // winding entry, the lamp's among the dim body's.
  proxy.finishLighting(true);
  const std::vector<ColorI> colours = client->getVertexColors(0, false);
  ASSERT_EQ(colours.size(), client->getDetailInterior(0)->windings.size());
  EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [](const ColorI &c) { return c.red > 60; }))
      << "no vertex took the lamp";
  EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [](const ColorI &c) { return c.red <= 41; }))
      << "every vertex took the lamp";

  auto bytesOf = [&](U32 i) {
    const GBitmap *b = gInteriorLMManager.getBitmap(handle, client->getLightMapHandle(), i);
    return std::vector<U8>(b->getBits(), b->getBits() + b->getWidth() * b->getHeight() * 3);
  };
  std::vector<std::vector<U8>> lit;
  U32 own = 0;
  for (U32 i = 0; i < maps; ++i) {
    lit.push_back(bytesOf(i));
    const GBitmap *base = gInteriorLMManager.getBitmap(handle, 0, i);
    if (gInteriorLMManager.getBitmap(handle, client->getLightMapHandle(), i) != base) {
      ++own;
      EXPECT_NE(lit.back(), std::vector<U8>(base->getBits(), base->getBits() + base->getWidth() * base->getHeight() * 3))
          << "map " << i << " took the lamp";
    }
  }
  ASSERT_GT(own, 0u) << "the lamp lit no light map of the instance";

  PersistInfo::InteriorChunk chunk;
  ASSERT_TRUE(proxy.storeToChunk(&chunk));
  EXPECT_EQ(chunk.mChunkCRC, client->getFileCrc());
  ASSERT_EQ(chunk.mDetailLightmapCount, std::vector<U32>{own});
  ASSERT_EQ(chunk.mDetailVertexCount, std::vector<U32>{U32(colours.size())});
  EXPECT_EQ(chunk.mVertexColorsNormal, colours);
  InteriorLightingProxy restored(client);
  restored.initLighting();
  client->getVertexColors(0, false).clear();
  ASSERT_TRUE(restored.restoreFromChunk(&chunk));
  for (U32 i = 0; i < maps; ++i)
    EXPECT_EQ(bytesOf(i), lit[i]) << "map " << i;
  EXPECT_EQ(client->getVertexColors(0, false), colours);
  // A level whose colour count is not its winding count is refused.
  PersistInfo::InteriorChunk shortChunk;
  ASSERT_TRUE(proxy.storeToChunk(&shortChunk));
  shortChunk.mDetailVertexCount[0] -= 1;
  shortChunk.mVertexColorsNormal.pop_back();
  EXPECT_FALSE(restored.restoreFromChunk(&shortChunk));

  // A stored map of another size is refused.
  chunk.mLightmaps[0]->allocateBitmap(3, 3);
  EXPECT_FALSE(restored.restoreFromChunk(&chunk));
}

// The room's shadow on the terrain: the outside surfaces that face a sun,
// each once, as polygons in world space whose planes face away from it.
TEST_F(PlacedInterior, TheRoomsOutsideSurfacesThatFaceTheSunAreItsShadow)
{
  InteriorInstance *client = ghostOf(place("Room", "scale = \"2 1 1\";"));
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->getZoneRefHead()) << "the ghost stands in the client's zones";
  InteriorLightingProxy proxy(client);
  const Box3F box = client->getWorldBox();
  struct Case {
    Point3F direction;
  } cases[] = {{Point3F(0.3f, 0.2f, -1.0f)}, {Point3F(-1.0f, 0.0f, -0.5f)}, {Point3F(0.0f, 0.0f, -1.0f)}};
  for (const Case &c : cases) {
    Point3F d = c.direction;
    d.normalize();
    SCOPED_TRACE(d.z);
    std::vector<SceneLighting::ObjectProxy::ShadowPolygon> polys;
    proxy.getShadowPolygons(d, polys);
    ASSERT_FALSE(polys.empty());
    bool top = false;
    for (const auto &poly : polys) {
      ASSERT_GE(poly.winding.size(), 3u);
      const Point3F n(poly.plane.x, poly.plane.y, poly.plane.z);
      EXPECT_GE(mDot(n, d), 0.01f) << "faces away from the sun";
      for (const Point3F &p : poly.winding) {
        EXPECT_NEAR(poly.plane.distToPlane(p), 0.0f, 1e-2f);
        EXPECT_TRUE(p.x >= box.min.x - 1e-2f && p.x <= box.max.x + 1e-2f && p.y >= box.min.y - 1e-2f &&
                    p.y <= box.max.y + 1e-2f && p.z >= box.min.z - 1e-2f && p.z <= box.max.z + 1e-2f);
      }
      top = top || (n.z < -0.99f && std::fabs(poly.winding[0].z - box.max.z) < 1e-2f);
    }
    EXPECT_TRUE(top) << "the roof shadows the ground under a sun from above";
  }
  // A sun from below reaches no roof.
  std::vector<SceneLighting::ObjectProxy::ShadowPolygon> below;
  proxy.getShadowPolygons(Point3F(0, 0, 1), below);
  for (const auto &poly : below)
    EXPECT_GT(poly.plane.z, 0.0f);
}

TEST(InteriorLightingProxy, BatchesFollowTheLightsAndDifferencesRoundTrip)
{
  // Ten surfaces, three lights: 3, 3, then the last light takes the other 4.
  U32 cursor = 0;
  std::vector<U32> batches;
  for (U32 light = 0; light < 3; ++light) {
    batches.push_back(InteriorLightingProxy::batchSize(10, cursor, 10 / 3, light == 2));
    cursor += batches.back();
  }
  EXPECT_EQ(batches, (std::vector<U32>{3, 3, 4}));
  EXPECT_EQ(InteriorLightingProxy::batchSize(10, 10, 3, true), 0u) << "nothing after the last surface";

  GBitmap base(1, 1), own(1, 1), stored, back(1, 1);
  base.getWritableBits()[0] = 200;
  own.getWritableBits()[0] = 5;
  InteriorLightingProxy::storeDifference(base, own, stored);
  EXPECT_EQ(stored.getBits()[0], 61);
  InteriorLightingProxy::restoreDifference(base, stored, back);
  EXPECT_EQ(back.getBits()[0], 5);
}

TEST_F(PlacedInterior, FileErrorsFailTheAdd)
{
  ConsoleRecorder recorder;
  Con::evaluate("new InteriorInstance(Missing) { interiorFile = \"interiors/none.dif\"; };");
  EXPECT_FALSE(Sim::findObject("Missing"));
  EXPECT_TRUE(recorder.mentions("Unable to load interior: interiors/none.dif"));

  // The server's file and the client's differ: the CRC sent is of the
  // first, the name of the second.
  InteriorInstance *server = place("Room");
  ASSERT_TRUE(server);
  server->setDataField(StringTable->insert("interiorFile"), nullptr, "interiors/other.dif");
  tickUntil([] { return !TestConnection::log.empty() && TestConnection::logged("error"); }, 200);
  bool mismatch = false;
  for (const std::string &line : TestConnection::log)
    mismatch |= line.find("Local interior file 'interiors/other.dif' does not match version on server.") !=
                std::string::npos;
  EXPECT_TRUE(mismatch);
}

// A material whose texture is missing: the line names the texture and the
// file, the ghost arrives drawing a stand-in, and the connection stays.
TEST_F(PlacedInterior, AMissingTextureIsNamedAndTheGhostStillArrives)
{
  {
    auto body = interiortest::compile(interiortest::worldspawn(interiortest::boxBrush(0, 0, 0, 64, 64, 64, "stone")));
    ASSERT_TRUE(body);
    FileStream out;
    ASSERT_TRUE(out.open("interiors/notex.dif", File::Write) && body->write(out));
  }
  TestConnection::log.clear();
  ConsoleRecorder recorder;
  Con::evaluate("new InteriorInstance(NoTex) { interiorFile = \"interiors/notex.dif\"; };");
  auto *server = dynamic_cast<InteriorInstance *>(Sim::findObject("NoTex"));
  ASSERT_TRUE(server);
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client) << "the ghost was refused";
  EXPECT_FALSE(TestConnection::logged("error")) << "the connection dropped";
  EXPECT_TRUE(recorder.mentions("interiors/notex.dif: texture 'stone' is missing"));
  const MaterialList *materials = client->getDetailInterior(0)->materialList.get();
  ASSERT_TRUE(materials);
  for (U32 i = 0; i < materials->size(); i++)
    if (!std::strcmp(materials->getMaterialName(i), "stone")) {
      EXPECT_TRUE(materials->getMaterial(i).isValid()) << "no stand-in";
    }
}

TEST_F(PlacedInterior, PointTestsAndRayCastsFindTheInterior)
{
  InteriorInstance *server = place("Room");
  ASSERT_TRUE(ghostOf(server));
  struct Case {
    const char *call;
    const char *result;
  } cases[] = {
      {"isPointInside(\"104 204 12\");", "1"},     // room A, over its floor
      {"isPointInside(112, 204, 12);", "1"},       // room B
      {"isPointInside(\"104 204 30\");", "0"},     // above the roof
      {"isPointInside(\"104 199.75 11\");", "1"},  // in the outer doorway, over room A's floor
      {"isPointInside(\"104 199 11\");", "0"},     // just outside the door, nothing of the house below
      {"isPointInside(\"300 300 30\");", "0"},     // nothing below
  };
  for (const Case &c : cases)
    EXPECT_EQ(eval(c.call), c.result) << c.call;

  ConsoleRecorder recorder;
  EXPECT_EQ(eval("isPointInside(1, 2);"), "0") << "a failure answers false, not an earlier result";
  EXPECT_TRUE(recorder.mentions("cIsPointInside: invalid parameters"));

  // The container's ray from above lands on the roof.
  RayHit hit;
  ASSERT_TRUE(gServerContainer.castRay(Point3F(104, 204, 40), Point3F(104, 204, -40), 128, &hit));
  EXPECT_EQ(hit.object, server);
  EXPECT_NEAR(hit.point.z, 14.5f, 0.6f);

  F32 factor = -1;
  server->getPointInsideScale(Point3F(104, 204, 12), &factor);
  EXPECT_GT(factor, 0.0f);
  EXPECT_LT(factor, 1.0f) << "four units from the outer door";
  server->getPointInsideScale(Point3F(104, 190, 12), &factor);
  EXPECT_EQ(factor, 0.0f);
  server->getPointInsideScale(Point3F(99.75f, 204, 12), &factor);
  EXPECT_EQ(factor, 1.0f) << "in solid";
  Con::setVariable("Interior::insideDistanceFalloff", "1");
  server->getPointInsideScale(Point3F(104, 204, 12), &factor);
  EXPECT_EQ(factor, 1.0f);
  Con::setVariable("Interior::insideDistanceFalloff", "10");
}

TEST_F(PlacedInterior, LightsAlarmAndSkinTravelToTheGhost)
{
  InteriorInstance *server = place("Room");
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  const Interior *body = client->getDetailInterior(0);
  ASSERT_GE(body->numTriggerableLights, 1u);
  EXPECT_EQ(client->getLightSet(0).lights[0].active, 0);

  ConsoleRecorder recorder;
  eval("Room.echoTriggerableLights();");
  EXPECT_TRUE(recorder.mentions("  1 Triggerable lights:"));
  EXPECT_TRUE(recorder.mentions("  - lamp [TriggerableLoop, Duration: 2000, NumStates:"));

  eval("Room.activateLight(LAMP);");
  EXPECT_EQ(server->getLightSet(0).lights[0].active, 1);
  ASSERT_TRUE(tickUntil([&] { return client->getLightSet(0).lights[0].active == 1; }));
  eval("Room.deactivateLight(lamp);");
  ASSERT_TRUE(tickUntil([&] { return client->getLightSet(0).lights[0].active == 0; }));

  if (body->hasAlarmState) {
    eval("Room.setAlarmMode(oN);");
    ASSERT_TRUE(tickUntil([&] { return client->inAlarmState(); }));
    eval("Room.setAlarmMode(yes);");
    ASSERT_TRUE(tickUntil([&] { return !client->inAlarmState(); }));
  }

  // The skin: materials ending ".blnd" only; the room has none, so the
  // textures stay the material's own.
  eval("Room.setSkinBase(dark);");
  ASSERT_TRUE(tickUntil([&] { return !dStricmp(client->getSkinBase(), "dark"); }));
  eval("Room.setSkinBase(DARK);");
  EXPECT_EQ(server->getSkinBase(), client->getSkinBase());

  // Script methods on a ghost refuse.
  ConsoleRecorder refused;
  Con::evaluateFormatted("%d.setAlarmMode(On);", client->getId());
  EXPECT_TRUE(refused.mentions("InteriorInstance: client objects may not receive console commands.  Ignored"));

  // Forcing a detail level from the server reaches the local ghost.
  eval("Room.setDetailLevel(0);");
  EXPECT_EQ(client->getForcedDetailLevel(), 0);
  eval("Room.setDetailLevel(-1);");
  EXPECT_EQ(client->getForcedDetailLevel(), -1);
}

TEST_F(PlacedInterior, TheMirrorReflectsAboutItsScaledPlane)
{
  InteriorInstance *server = place("Room", "scale = \"2 1 1\";");
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  ASSERT_FALSE(client->getSubObjects(0).empty());
  auto *mirror = dynamic_cast<MirrorSubObject *>(client->getSubObjects(0)[0].get());
  ASSERT_TRUE(mirror);
  EXPECT_TRUE(mirror->transformsReady);
  const PlaneF &plane = mirror->worldPlane;
  EXPECT_NEAR(Point3F(plane.x, plane.y, plane.z).len(), 1.0f, 1e-5f);
  // A point on the plane stays; one off it goes to the other side at the
  // same distance.
  const Point3F onPlane = Point3F(plane.x, plane.y, plane.z) * -plane.d;
  Point3F p = onPlane;
  mirror->reflectionMatrix.mulP(p);
  EXPECT_NEAR((p - onPlane).len(), 0.0f, 1e-3f);
  Point3F off = onPlane + Point3F(plane.x, plane.y, plane.z) * 2.0f;
  mirror->reflectionMatrix.mulP(off);
  EXPECT_NEAR(plane.distToPlane(off), -2.0f, 1e-3f);
}

// Scripts can make a mirror: a class whose parent is SceneObject, with that
// class's fields and none of its own, outside the scene.
TEST_F(PlacedInterior, AScriptMakesAMirrorOfTheSceneObjectsFields)
{
  EXPECT_EQ(eval("isObject(new MirrorSubObject(ScriptMirror));"), "1");
  auto *mirror = dynamic_cast<MirrorSubObject *>(Sim::findObject("ScriptMirror"));
  ASSERT_TRUE(mirror);
  EXPECT_EQ(eval("ScriptMirror.getClassName();"), "MirrorSubObject");
  AbstractClassRep *rep = mirror->getClassRep();
  ASSERT_TRUE(rep->getParentClass());
  EXPECT_STREQ(rep->getParentClass()->getClassName(), "SceneObject");
  EXPECT_EQ(rep->mFieldList.size(), rep->getParentClass()->mFieldList.size());
  EXPECT_EQ(mirror->getTypeMask(), 1u);
  EXPECT_FALSE(mirror->getSceneManager()) << "not in a scene";
  eval("ScriptMirror.delete();");
}

// The door's group, path and markers once per instance, however often the
// button is pressed. This binary has no game classes: the entity's class and
// the door are reported and skipped.
TEST_F(PlacedInterior, MagicButtonMakesOneSetPerInstance)
{
  InteriorInstance *server = place("Room", "scale = \"2 2 2\";");
  ASSERT_TRUE(server);
  SimGroup *root = Sim::getRootGroup();
  const U32 before = root->size();
  ConsoleRecorder recorder;
  eval("Room.magicButton();");
  EXPECT_TRUE(recorder.has("Invalid game class for entity: StaticShape"));
  EXPECT_TRUE(recorder.has("Warning, could not register door. Door skipped!"));
  EXPECT_EQ(root->size(), before + 1);
  auto *group = dynamic_cast<SimGroup *>(Sim::findObject("door_g"));
  ASSERT_TRUE(group);
  ASSERT_EQ(group->size(), 1u);
  auto *path = dynamic_cast<SimGroup *>(*group->begin());
  ASSERT_TRUE(path);
  ASSERT_EQ(path->size(), 2u);
  // The nodes in world space: scaled by 2 and moved to the instance.
  auto *first = dynamic_cast<SceneObject *>(*path->begin());
  ASSERT_TRUE(first);
  const Point3F p = first->getPosition();
  EXPECT_NEAR(p.x, 100 + 2 * 6.0f, 1e-3f);
  EXPECT_NEAR(p.y, 200 + 2 * 0.1875f, 1e-3f);
  EXPECT_NEAR(p.z, 10 + 2 * 1.5f, 1e-3f);

  eval("Room.magicButton();");
  EXPECT_EQ(root->size(), before + 1) << "the second press replaces the first set";
  EXPECT_TRUE(Sim::findObject("door_g"));

  ConsoleRecorder refused;
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  Con::evaluateFormatted("%d.magicButton();", client->getId());
  EXPECT_TRUE(refused.has("InteriorInstance: client objects may not receive console commands. Ignored"));
}

Point3F gListener(0, 0, 0);
bool listenerAt(MatrixF *transform)
{
  transform->identity();
  transform->setColumn(3, gListener);
  return true;
}

// The ambient audio reads the client's interior under the listener: the
// outside sounds keep their volume outside and fade deep inside.
TEST_F(PlacedInterior, TheOutsideAmbienceFadesAsTheListenerGoesIn)
{
  InteriorInstance *client = ghostOf(place("Room"));
  ASSERT_TRUE(client);
  Con::setVariable("Interior::insideDistanceFalloff", "10");
  auto saved = AmbientAudioManager::smCameraTransform;
  AmbientAudioManager::smCameraTransform = listenerAt;
  struct Case {
    Point3F at;
    bool inside;
    F32 low, high;
  } cases[] = {
      {Point3F(104, 190, 12), false, 1.0f, 1.0f},   // south of the house
      {Point3F(104, 200.2f, 11), true, 0.85f, 1.0f}, // just inside the outer door
      {Point3F(112, 205, 12), true, 0.0f, 0.0f},    // room B, farther than the falloff from the outer door
  };
  for (const Case &c : cases) {
    gListener = c.at;
    F32 scale = -1;
    AmbientInterior *interior = nullptr;
    ASSERT_TRUE(gAmbientAudioManager.getOutsideScale(scale, interior));
    EXPECT_EQ(interior != nullptr, c.inside);
    EXPECT_GE(scale, c.low) << c.at.x << " " << c.at.y;
    EXPECT_LE(scale, c.high) << c.at.x << " " << c.at.y;
    if (interior) {
      EXPECT_EQ(interior->getAmbientObject(), client);
    }
  }
  AmbientAudioManager::smCameraTransform = saved;
}

} // namespace

// A half-unit box that files itself in the server's scene.
class ZoneProbe : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(ZoneProbe);
  bool onAdd() override
  {
    if (!Parent::onAdd())
      return false;
    mObjBox = Box3F(Point3F(-0.25f, -0.25f, -0.25f), Point3F(0.25f, 0.25f, 0.25f));
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override
  {
    removeFromScene();
    Parent::onRemove();
  }
};
IMPLEMENT_CONOBJECT(ZoneProbe);

namespace {

// A small object in room A is filed in that zone; the container's convex
// query builds each hull once.
TEST_F(PlacedInterior, ObjectsInsideJoinItsZonesAndHullsAreBuiltOnce)
{
  InteriorInstance *server = place("Room");
  ASSERT_TRUE(server);
  auto *box = new ZoneProbe;
  ASSERT_TRUE(box->registerObject());
  Sim::getRootGroup()->addObject(box);
  MatrixF at(true);
  at.setPosition(Point3F(104, 204, 11));
  box->setTransform(at);
  std::vector<U32> zones;
  for (const ZoneRef *ref = SceneGraph::getZoneRefs(box); ref; ref = ref->nextOfObject)
    zones.push_back(ref->zone);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0], server->getPointZone(Point3F(104, 204, 11)));

  Convex query;
  const Box3F around(Point3F(103, 203, 9.5f), Point3F(105, 205, 10.5f));
  server->buildConvex(around, &query);
  U32 first = 0;
  CollisionWorkingList &list = query.getWorkingList();
  for (CollisionWorkingList *itr = list.wLink[0]; itr != &list; itr = itr->wLink[0])
    ++first;
  EXPECT_GE(first, 1u) << "the floor's hull";
  server->buildConvex(around, &query);
  U32 second = 0;
  for (CollisionWorkingList *itr = list.wLink[0]; itr != &list; itr = itr->wLink[0])
    ++second;
  EXPECT_EQ(second, first);
  // Clean up the working list before the convexes go with the instance.
  while (list.wLink[0] != &list)
    list.wLink[0]->free();
}

// Moving a light-mapped interior in the editor asks for a relight once per
// edited field; a GL-lit one needs none.
TEST_F(PlacedInterior, EditsOfThePlacementAskForARelight)
{
  Con::evaluate("$relights = 0; function onNeedRelight() { $relights++; }");
  // Placing it writes its placement fields: no edit yet.
  InteriorInstance *server = place("Room", "rotation = \"0 0 1 90\"; scale = \"1 1 1\";");
  ASSERT_TRUE(server);
  EXPECT_EQ(Con::getIntVariable("$relights"), 0);
  for (const char *field : {"position", "Rotation", "scale", "showMesh"})
    server->onStaticModified(StringTable->insert(field));
  EXPECT_EQ(Con::getIntVariable("$relights"), 3);
  server->setDataField(StringTable->insert("useGLLighting"), nullptr, "1");
  server->onStaticModified(StringTable->insert("position"));
  EXPECT_EQ(Con::getIntVariable("$relights"), 3);
}

TEST_F(PlacedInterior, DetailChoiceClampsTheAdjustmentAndKeepsOneLevelBodiesAtZero)
{
  InteriorInstance *client = ghostOf(place("Room"));
  ASSERT_TRUE(client);
  Con::setVariable("$pref::Interior::detailAdjust", "0.1");
  SceneState state(nullptr, 3, -0.5, 0.5, -0.5, 0.5, 1, 100, RectI(0, 0, 200, 200), Point3F(0, 0, 0), MatrixF(true),
                   100, 100, ColorF(0, 0, 0, 1), 0, nullptr, TextureHandle(), 1);
  EXPECT_EQ(client->calcDetailLevel(&state, Point3F(104, 150, 12)), 0u);
  EXPECT_EQ(Con::getFloatVariable("$pref::Interior::detailAdjust"), 0.3f);
  client->setDetailLevel(5); // beyond the levels: the automatic choice holds
  EXPECT_EQ(client->calcDetailLevel(&state, Point3F(104, 150, 12)), 0u);
  Con::setVariable("$pref::Interior::detailAdjust", "1");
}

// ---------------------------------------------------------------------------
// Light steps, on an interior made in memory.

struct LightTable {
  Interior interior;
  LightTable(U32 kind, U32 duration, std::vector<std::pair<U32, U8>> states)
  {
    Interior::AnimatedLight light{0, 0, U16(states.size()), U16(kind), duration};
    interior.animatedLights.push_back(light);
    for (auto &[time, red] : states)
      interior.lightStates.push_back({red, 0, 0, time, 0, 0});
  }
  InstanceLightState start() const
  {
    InstanceLightState s;
    s.red = interior.lightStates.empty() ? 0 : interior.lightStates[0].red;
    return s;
  }
};

TEST(InteriorLightSteps, RampLoopAndFlickerTables)
{
  struct Step {
    U32 dt;
    U32 state;
    U8 red;
  };
  {
    LightTable ramp(0, 1000, {{0, 0}, {500, 200}, {1000, 100}});
    InstanceLightState s = ramp.start();
    for (Step step : {Step{250, 0, 100}, Step{250, 1, 200}, Step{250, 1, 150}, Step{250, 2, 100}, Step{500, 2, 100}}) {
      InteriorInstance::updateRampLight(&ramp.interior, s, 0, step.dt);
      EXPECT_EQ(s.curState, step.state);
      EXPECT_EQ(s.red, step.red);
    }
    EXPECT_EQ(s.curTime, 1000u);
  }
  {
    LightTable loop(2, 1000, {{0, 0}, {500, 200}});
    InstanceLightState s = loop.start();
    for (Step step : {Step{250, 0, 100}, Step{500, 1, 100}, Step{250, 0, 0}, Step{900, 1, 40}}) {
      InteriorInstance::updateLoopingLight(&loop.interior, s, 0, step.dt);
      EXPECT_EQ(s.curState, step.state);
      EXPECT_EQ(s.red, step.red);
    }
  }
  {
    // Faults mended: a loop of no length, a blend between states of one
    // time, and a flicker of one state hold their colour.
    LightTable still(3, 0, {{0, 50}, {0, 90}});
    InstanceLightState s = still.start();
    InteriorInstance::updateLoopingLight(&still.interior, s, 0, 100);
    EXPECT_EQ(s.red, 50);
    LightTable same(0, 1000, {{0, 50}, {400, 90}, {400, 10}});
    s = same.start();
    InteriorInstance::updateRampLight(&same.interior, s, 0, 400);
    EXPECT_EQ(s.curState, 2u);
    EXPECT_EQ(s.red, 10);
    LightTable one(4, 1000, {{0, 70}});
    s = one.start();
    InteriorInstance::updateFlickerLight(&one.interior, s, 0, 5000);
    EXPECT_EQ(s.red, 70);
    EXPECT_EQ(s.curState, 0u);
  }
  {
    LightTable flicker(5, 300, {{0, 10}, {100, 20}, {200, 30}});
    InstanceLightState s = flicker.start();
    InteriorInstance::updateFlickerLight(&flicker.interior, s, 0, 99);
    EXPECT_EQ(s.red, 10) << "holds until the second state's time";
    EXPECT_EQ(s.curTime, 99u);
    InteriorInstance::updateFlickerLight(&flicker.interior, s, 0, 1);
    EXPECT_EQ(s.curTime, 0u);
    EXPECT_EQ(s.red, flicker.interior.lightStates[s.curState].red);
  }
}

TEST(InteriorLightSteps, AddingALightSaturates)
{
  U8 rgb[6] = {200, 10, 0, 0, 0, 0};
  const U8 intensity[2] = {255, 128};
  InteriorInstance::addLightIntensity(rgb, 2, 1, intensity, ColorI(255, 255, 255));
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 254);
  EXPECT_EQ(rgb[3], 128);
  EXPECT_STREQ(InteriorInstance::lightKindName(1), "<UNKNOWN>");
  EXPECT_STREQ(InteriorInstance::lightKindName(8 | 3), "AmbientLooping");
}

} // namespace

namespace {

// The light-map book over a body of two made light maps, with the texture
// manager making no OpenGL names.
class LightMapBook : public ::testing::Test {
protected:
  static void SetUpTestSuite() { interiortest::initCore(); }
  void SetUp() override
  {
    mSavedHooks = TextureManager::hooks();
    TextureManager::hooks().renderingEnabled = noRendering;
    TextureManager::create();
    for (U8 shade : {U8(40), U8(200)}) {
      auto bitmap = std::make_unique<GBitmap>(8, 8, false, GBitmap::FormatRGB24);
      for (U32 y = 0; y < 8; ++y)
        for (U32 x = 0; x < 8; ++x)
          bitmap->getAddress(x, y)[0] = shade;
      body.lightMaps.push_back(std::move(bitmap));
    }
    body.lightMapKeep = {false, true};
  }
  void TearDown() override
  {
    if (body.lightMapHandle != -1)
      gInteriorLMManager.removeInterior(body.lightMapHandle);
    TextureManager::destroy();
    TextureManager::hooks() = mSavedHooks;
  }
  Interior body;
  TextureManager::Hooks mSavedHooks;
};

TEST_F(LightMapBook, InstancesFallBackToTheBaseAndKeepTheirHandlesWhenOthersLeave)
{
  gInteriorLMManager.addInterior(&body.lightMapHandle, 2, &body);
  ASSERT_NE(body.lightMapHandle, -1);
  const S32 h = body.lightMapHandle;
  const InteriorLMManager::InteriorRecord &record = gInteriorLMManager.getInteriorRecord(h);
  EXPECT_EQ(record.baseHandle, 0);
  ASSERT_EQ(record.instances.size(), 1u);
  EXPECT_STREQ(gInteriorLMManager.getHandle(h, 0, 1).getName(),
               StringTable->insert(InteriorLMManager::getTextureName(&body, 0, 1)));
  EXPECT_EQ(gInteriorLMManager.getHandle(h, 0, 1).getRecord()->kind, 2u);

  S32 a = -1, b = -1, c = -1;
  gInteriorLMManager.addInstance(h, &a, nullptr);
  gInteriorLMManager.addInstance(h, &b, nullptr);
  gInteriorLMManager.addInstance(h, &c, nullptr);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  // No own map: the base's.
  EXPECT_EQ(gInteriorLMManager.getBitmap(h, a, 0)->getAddress(0, 0)[0], 40);

  // An own map starts as a copy of the base map and is the instance's alone.
  TextureHandle own = gInteriorLMManager.createLightMapTexture(h, b, 0);
  ASSERT_TRUE(own);
  own.getBitmap()->getAddress(0, 0)[0] = 99;
  EXPECT_EQ(gInteriorLMManager.getBitmap(h, b, 0)->getAddress(0, 0)[0], 99);
  EXPECT_EQ(gInteriorLMManager.getBitmap(h, a, 0)->getAddress(0, 0)[0], 40);

  // The middle one leaves: the last takes its index and is told so.
  gInteriorLMManager.removeInstance(h, b);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(record.instances.size(), 3u);

  // A zombify and a restore keep the kept bitmaps; releasing frees those
  // not marked to keep.
  gInteriorLMManager.processTextureEvent(TextureManager::EventZombify);
  gInteriorLMManager.processTextureEvent(TextureManager::EventResurrect);
  EXPECT_TRUE(gInteriorLMManager.getBitmap(h, 0, 0));
  gInteriorLMManager.releaseBitmaps();
  EXPECT_FALSE(gInteriorLMManager.getBitmap(h, 0, 0));
  EXPECT_TRUE(gInteriorLMManager.getBitmap(h, 0, 1));
  EXPECT_EQ(gInteriorLMManager.getVertexBuffer(0x8702), -1);

  // Removing the body writes -1 to its handle.
  gInteriorLMManager.removeInterior(h);
  EXPECT_EQ(body.lightMapHandle, -1);
}

TEST_F(LightMapBook, ABodyWithoutLightMapsHasAnEmptyBase)
{
  body.lightMaps.clear();
  gInteriorLMManager.addInterior(&body.lightMapHandle, 0, &body);
  S32 instance = -1;
  gInteriorLMManager.addInstance(body.lightMapHandle, &instance, nullptr);
  EXPECT_TRUE(gInteriorLMManager.getInstanceLightMaps(body.lightMapHandle, 0).empty());
  EXPECT_FALSE(gInteriorLMManager.loadBaseLightMaps(body.lightMapHandle, instance));
  gInteriorLMManager.removeInstance(body.lightMapHandle, instance);
}

} // namespace

namespace {

// The placed room drawn by the client's scene graph in a real OpenGL window,
// from outside through its door and from inside room A, compared with the
// stored images of data/ (remade by running the case with
// KV_WRITE_INTERIOR_FRAMES=1).
class InteriorFrame : public PlacedInterior {
protected:
  bool withWindow() const override { return true; }
  // The frames' render images come from the scene's shared pool.
  void TearDown() override
  {
    PlacedInterior::TearDown();
    SceneState::freeRenderImagePool();
  }

  GBitmap *drawFrom(const Point3F &eye, F32 yaw, F32 fogDistance = 300, F32 visibleDistance = 400)
  {
    glViewport(0, 0, FrameWidth, FrameHeight);
    glClearColor(0.1f, 0.2f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    dglSetViewport(RectI(0, 0, FrameWidth, FrameHeight));
    dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 500);
    glMatrixMode(GL_MODELVIEW);
    MatrixF camera(EulerF(0.0f, 0.0f, yaw));
    camera.setColumn(3, eye);
    camera.inverse();
    glLoadIdentity();
    dglMultMatrix(&camera);
    gClientSceneGraph->setVisibleDistance(visibleDistance);
    gClientSceneGraph->setFogDistance(fogDistance);
    gClientSceneGraph->setFogColor(ColorF(1, 0, 0, 1));
    gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
    return glFrame::readBackBuffer(FrameWidth, FrameHeight);
  }

  // Every material of the body reflects its first textured one at half
  // strength; false when none has a texture.
  static bool reflectEverything(Interior &interior)
  {
    if (!interior.materialList)
      return false;
    MaterialList &materials = *interior.materialList;
    U32 textured = 0;
    while (textured < materials.size() && !materials.getMaterial(textured).getGLTexture())
      ++textured;
    if (textured == materials.size())
      return false;
    interior.environmentMaps.assign(materials.size(), materials.getMaterial(textured));
    interior.environmentFactors.assign(materials.size(), 0.5f);
    interior.environmentMapCount = materials.size();
    return true;
  }
  static void stopReflecting(Interior &interior)
  {
    interior.environmentMaps.clear();
    interior.environmentFactors.clear();
    interior.environmentMapCount = 0;
  }

  void expectFrame(GBitmap *frame, const char *name)
  {
    ASSERT_TRUE(frame);
    bool wrote = false;
    const std::string reference = std::string(KV_INTERIOR_TEST_DATA_DIR) + "/" + name + ".png";
    EXPECT_TRUE(glFrame::matchesReference(*frame, reference, (mHome / (std::string(name) + ".png")).string(), 8,
                                          0.01, "KV_WRITE_INTERIOR_FRAMES", &wrote));
    delete frame;
    if (wrote)
      GTEST_SKIP() << "wrote " << reference;
  }
};

// Polygons begun and indexed draws made while a frame draws, through the GL
// table's active entries.
U32 gBegins = 0;
void countingBegin(GLenum mode)
{
  ++gBegins;
  gGL.glBegin_.real(mode);
}
void countingDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices)
{
  ++gBegins;
  gGL.glDrawElements_.real(mode, count, type, indices);
}

TEST_F(InteriorFrame, TheRoomFromOutsideAndInside)
{
  struct CountBegins {
    decltype(gGL.glBegin_.active) saved = gGL.glBegin_.active;
    decltype(gGL.glDrawElements_.active) savedDraw = gGL.glDrawElements_.active;
    CountBegins()
    {
      gGL.glBegin_.active = countingBegin;
      gGL.glDrawElements_.active = countingDrawElements;
    }
    ~CountBegins()
    {
      gGL.glBegin_.active = saved;
      gGL.glDrawElements_.active = savedDraw;
    }
  } counting;
  InteriorInstance *server = place("Room");
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  // South of the house, looking north at the outer door.
  GBitmap *outside = drawFrom(Point3F(104, 190, 12), 0.0f);
  EXPECT_FALSE(client->getRenderList().empty());
  const size_t seenFromOutside = client->getRenderList().size();
  expectFrame(outside, "roomOutside");
  // In room A, looking north at its far wall.
  GBitmap *inside = drawFrom(Point3F(104, 202, 12), 0.0f);
  EXPECT_FALSE(client->getRenderList().empty());
  EXPECT_NE(client->getRenderList().size(), seenFromOutside) << "another set of zones";
  expectFrame(inside, "roomInside");

  // With the mirror drawn as its own surface: at most one draw per drawn
  // surface with a texture, fewer through the door than from inside.
  InteriorInstance::smRenderMirrors = false;
  gBegins = 0;
  delete drawFrom(Point3F(104, 190, 12), 0.0f);
  const U32 outsideBegins = gBegins;
  gBegins = 0;
  delete drawFrom(Point3F(104, 202, 12), 0.0f);
  const U32 insideBegins = gBegins;
  const size_t insideList = client->getRenderList().size();
  InteriorInstance::smRenderMirrors = true;
  EXPECT_GT(outsideBegins, 0u);
  EXPECT_LE(outsideBegins, seenFromOutside);
  EXPECT_LE(insideBegins, insideList);
  EXPECT_GT(insideBegins, 0u);
  // Through the mirror the room is drawn a second time, reflected.
  gBegins = 0;
  delete drawFrom(Point3F(104, 202, 12), 0.0f);
  EXPECT_GT(gBegins, insideBegins) << "the mirror's reflection";

  // A ground decal on room A's floor is drawn over the floor after it.
  // The renderer keeps a pointer to the handle until the zodiacs are cleared.
  const TextureHandle noTexture;
  vfxZodiacRenderer::addZodiac(Point3F(104, 204, 10), 1.5f, ColorF(1, 0, 0, 1), 0.0f, noTexture,
                               vfxZodiacRenderer::ShowOnInteriors | vfxZodiacRenderer::InteriorHorizontalOnly);
  gBegins = 0;
  delete drawFrom(Point3F(104, 202, 12), 0.0f);
  vfxZodiacRenderer::clearZodiacs();
  EXPECT_GT(gBegins, insideBegins) << "the zodiac's polygons";
}

// In room A looking back at the outer doorway, through which the outside
// (the zone the instance itself stands in) is seen: the walls round the
// doorway are drawn across the view, not only within the doorway's
// rectangle, and the outside shows through it.
TEST_F(InteriorFrame, TheWallsRoundTheOuterDoorFromInside)
{
  ASSERT_TRUE(ghostOf(place("Room")));
  GBitmap *frame = drawFrom(Point3F(104, 206, 12), F32(M_PI));
  ASSERT_TRUE(frame);
  auto isClear = [&](U32 x, U32 y) {
    ColorI c;
    frame->getColor(x, y, c);
    return std::abs(c.red - 26) <= 2 && std::abs(c.green - 51) <= 2 && std::abs(c.blue - 102) <= 2;
  };
  EXPECT_TRUE(isClear(400, 300)) << "the outside through the doorway";
  for (U32 x : {60u, 200u, 600u, 740u})
    EXPECT_FALSE(isClear(x, 300)) << "no wall at column " << x;
  delete frame;
}

} // namespace

namespace {

// Haze between the fog and visible distances pulls the walls toward the fog
// colour, by GL fog over the points' fog amounts or, with textured fog
// asked for or no fog coordinates to be had, by a second pass of the haze
// texture; all give the same haze, on either lighting path, and leave no
// state behind.
TEST_F(InteriorFrame, FogHazesTheWalls)
{
  ASSERT_TRUE(ghostOf(place("Room")));
  auto centre = [](GBitmap *frame) {
    ColorI c;
    frame->getColor(400, 300, c);
    delete frame;
    return c;
  };
  struct Restore {
    bool textured = InteriorInstance::smUseTexturedFog, vertex = InteriorInstance::smUseVertexLighting;
    ~Restore()
    {
      InteriorInstance::smUseTexturedFog = textured;
      InteriorInstance::smUseVertexLighting = vertex;
    }
  } restore;
  for (bool vertexLit : {false, true}) {
    SCOPED_TRACE(vertexLit ? "vertex-lit" : "light-mapped");
    InteriorInstance::smUseVertexLighting = vertexLit;
    InteriorInstance::smUseTexturedFog = false;
    const ColorI clear = centre(drawFrom(Point3F(104, 190, 12), 0.0f));
    ColorI hazed[3];
    const char *ways[] = {"fog coordinates", "textured fog", "no fog coordinates"};
    for (U32 way = 0; way < 3; ++way) {
      SCOPED_TRACE(ways[way]);
      InteriorInstance::smUseTexturedFog = way == 1;
      Con::setBoolVariable("$pref::OpenGL::disableEXTFogCoord", way == 2);
      const ColorI c = hazed[way] = centre(drawFrom(Point3F(104, 190, 12), 0.0f, 2, 40));
      Con::setBoolVariable("$pref::OpenGL::disableEXTFogCoord", false);
      EXPECT_GT(c.red, clear.red);
      EXPECT_LT(c.green, clear.green);
      EXPECT_GT(c.green, 10) << "not all fog yet";
      for (GLenum cap : {GLenum(GL_BLEND), GLenum(GL_FOG), GLenum(GL_POLYGON_OFFSET_FILL),
                         GLenum(GL_VERTEX_ARRAY), GLenum(GL_TEXTURE_COORD_ARRAY)})
        EXPECT_FALSE(glIsEnabled(cap)) << "capability " << cap;
    }
    for (U32 way = 1; way < 3; ++way) {
      EXPECT_NEAR(hazed[way].red, hazed[0].red, 3) << ways[way];
      EXPECT_NEAR(hazed[way].green, hazed[0].green, 3) << ways[way];
      EXPECT_NEAR(hazed[way].blue, hazed[0].blue, 3) << ways[way];
    }
  }
}

} // namespace

namespace {

// Reflections fade with the fog at their points: where the fog is whole
// (the far wall, at the visible distance) they leave the fog colour as it
// is, where there is none they show.
TEST_F(InteriorFrame, ReflectionsFadeIntoTheFog)
{
  InteriorInstance *client = ghostOf(place("Room"));
  ASSERT_TRUE(client);
  Interior &interior = *client->getDetailInterior(0);
  auto centre = [&](bool reflecting, F32 fog, F32 visible) {
    if (reflecting) {
      EXPECT_TRUE(reflectEverything(interior));
    }
    GBitmap *frame = drawFrom(Point3F(104, 202, 12), 0.0f, fog, visible);
    stopReflecting(interior);
    ColorI c;
    frame->getColor(400, 300, c);
    delete frame;
    return c;
  };
  // The far wall stands just inside a visible distance of 6.5.
  const ColorI fogged = centre(false, 0.5f, 6.5f), foggedReflecting = centre(true, 0.5f, 6.5f);
  EXPECT_GT(fogged.red, 250) << "the wall is all fog";
  EXPECT_NEAR(foggedReflecting.red, fogged.red, 3);
  EXPECT_NEAR(foggedReflecting.green, fogged.green, 3);
  EXPECT_NEAR(foggedReflecting.blue, fogged.blue, 3);
  const ColorI clear = centre(false, 300, 400), clearReflecting = centre(true, 300, 400);
  EXPECT_GT(std::abs(clearReflecting.green - clear.green), 20) << "the reflection shows where there is no fog";
}

// A ".blnd" material takes the skin's texture on the ghost; "base" gives
// the material's own back.
TEST_F(InteriorFrame, TheSkinReachesTheGhostsMaterials)
{
  Con::evaluate("new InteriorInstance(Crate) { interiorFile = \"interiors/skinned.dif\"; };");
  auto *server = dynamic_cast<InteriorInstance *>(Sim::findObject("Crate"));
  ASSERT_TRUE(server);
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  const MaterialList &list = *client->getSkinMaterials()[0];
  S32 crate = -1;
  for (U32 i = 0; i < list.size(); ++i)
    if (!dStricmp(list.getMaterialName(i), "crate.blnd"))
      crate = S32(i);
  ASSERT_GE(crate, 0);
  auto textureName = [&] { return std::string(list.getMaterial(U32(crate)).getName()); };
  EXPECT_EQ(textureName(), "interiors/crate.blnd");
  eval("Crate.setSkinBase(dark);");
  ASSERT_TRUE(tickUntil([&] { return textureName() == "interiors/crate.dark"; }));
  eval("Crate.setSkinBase(base);");
  ASSERT_TRUE(tickUntil([&] { return textureName() == "interiors/crate.blnd"; }));
  // A skin with no texture falls back to the material's own.
  eval("Crate.setSkinBase(missing);");
  ASSERT_TRUE(tickUntil([&] { return !dStricmp(client->getSkinBase(), "missing"); }));
  EXPECT_EQ(textureName(), "interiors/crate.blnd");
}

} // namespace

namespace {

// A red point light by the far wall of room A brightens it.
struct OneLight : LightSource {
  LightInfo light;
  void registerLights(LightManager *manager, bool) override { manager->addLight(&light); }
};

TEST_F(InteriorFrame, ADynamicLightAddsToTheWallsItReaches)
{
  ASSERT_TRUE(ghostOf(place("Room")));
  auto centre = [](GBitmap *frame) {
    ColorI c;
    frame->getColor(400, 300, c);
    delete frame;
    return c;
  };
  const ColorI plain = centre(drawFrom(Point3F(104, 202, 12), 0.0f));
  OneLight source;
  source.light.mType = LightInfo::Point;
  source.light.mPos = Point3F(104, 207.5f, 12);
  source.light.mRadius = 20;
  source.light.mColor = ColorF(0.2f, 0, 0, 1);
  gClientSceneGraph->getLightManager().addToLightSet(&source);
  const ColorI lit = centre(drawFrom(Point3F(104, 202, 12), 0.0f));
  EXPECT_GT(lit.red, plain.red + 20);
  EXPECT_EQ(lit.green, plain.green);
  // The surfaces it reaches are kept between frames and found again where
  // it moves: far above the house it lights nothing, back by the wall the
  // wall again.
  struct Step {
    const char *where;
    Point3F at;
    bool lit;
  } steps[] = {
      {"by the wall again", {104, 207.5f, 12}, true},
      {"far above", {104, 207.5f, 500}, false},
      {"back by the wall", {104, 207.5f, 12}, true},
  };
  for (const Step &step : steps) {
    source.light.mPos = step.at;
    const ColorI seen = centre(drawFrom(Point3F(104, 202, 12), 0.0f));
    EXPECT_EQ(seen.red, step.lit ? lit.red : plain.red) << step.where;
  }
  gClientSceneGraph->getLightManager().removeFromLightSet(&source);
}

// The light's pass takes a surface the light is in front of and within
// reach of, on its plane too; one behind only when the light is two-sided.
TEST_F(InteriorFrame, ADynamicLightTakesTheSurfacesItFacesWithinReach)
{
  InteriorInstance *client = ghostOf(place("Room"));
  ASSERT_TRUE(client);
  const Interior &interior = *client->getDetailInterior(0);
  U32 surface = 0;
  while (surface < interior.surfaces.size() && interior.surfaces[surface].windingCount < 3)
    ++surface;
  ASSERT_LT(surface, interior.surfaces.size());
  const PlaneF plane = interior.getPlane(interior.surfaces[surface].planeIndex);
  const Point3F normal(plane.x, plane.y, plane.z);
  U32 fan[Interior::MaxWindingPoints];
  ASSERT_GE(interior.getSurfaceFan(surface, fan), 3u);
  const Point3F onPlane = interior.points[fan[0]].point;
  struct Case {
    const char *name;
    F32 height; // above the plane, in radii
    bool twoSided;
    U32 drawn;
  } cases[] = {
      {"in front", 0.5f, false, 1},  {"on the plane", 0.0f, false, 1}, {"behind", -0.5f, false, 0},
      {"behind, two-sided", -0.5f, true, 1}, {"at its reach", 1.0f, false, 0}, {"beyond", 1.5f, false, 0},
  };
  for (const Case &c : cases) {
    LightInfo light;
    light.mType = LightInfo::Point;
    light.mRadius = 8;
    light.mColor = ColorF(1, 1, 1, 1);
    light.mDoubleSidedAmbient = c.twoSided;
    const Point3F at = onPlane + normal * (c.height * light.mRadius);
    EXPECT_EQ(InteriorRenderPaths::drawDynamicLight(interior, light, at, &surface, 1, dglGLPrefs().multitexture),
              c.drawn)
        << c.name;
  }
  for (GLenum cap : {GLenum(GL_BLEND), GLenum(GL_POLYGON_OFFSET_FILL)})
    EXPECT_FALSE(glIsEnabled(cap)) << "capability " << cap;
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
}

// A brush map placed as it is: the ghost shares the brushes, scaled once
// to world units; ray casts hit its brushes, portal ones too; collision
// leaves portal and trigger brushes out; a missing file fails the add.
TEST_F(PlacedInterior, BrushMapInteriorsScaleOnceAndAnswerRays)
{
  {
    const std::string map = interiortest::worldspawn(interiortest::boxBrush(0, 0, 0, 64, 64, 64, "wall"), "\"geometry_scale\" \"32\"\n") +
                            "{\n\"classname\" \"portal\"\n" + interiortest::boxBrush(128, 0, 0, 192, 64, 64, "NULL") + "}\n" +
                            "{\n\"classname\" \"trigger\"\n" + interiortest::boxBrush(256, 0, 0, 320, 64, 64, "TRIGGER") + "}\n";
    FileStream out;
    ASSERT_TRUE(out.open("interiors/boxes.map", File::Write));
    out.write(U32(map.size()), map.data());
  }
  Con::evaluate("new InteriorMap(Boxes) { File = \"interiors/boxes.map\"; position = \"100 200 10\"; };");
  auto *server = dynamic_cast<InteriorMap *>(Sim::findObject("Boxes"));
  ASSERT_TRUE(server);
  EXPECT_EQ(std::string(server->getTexturePath()), "interiors/");
  InteriorMap *client = nullptr;
  ASSERT_TRUE(tickUntil([&] { return (client = dynamic_cast<InteriorMap *>(mClient->resolveGhost(mServer->getGhostIndex(server)))); }));
  EXPECT_EQ(client->getResource(), server->getResource());
  const Box3F &box = client->getObjBox();
  // Every good brush counts: 0 to 320 map units.
  EXPECT_NEAR(box.max.x - box.min.x, 10.0f, 1e-3f) << "scaled by 32 once, not again for the ghost";

  struct Ray {
    Point3F from, to;
    bool hits;
    F32 z;
  } rays[] = {
      {{101, 201, 20}, {101, 201, 0}, true, 12},  // onto the solid box's top
      {{105, 201, 20}, {105, 201, 0}, true, 12},  // the portal brush answers rays
      {{109, 201, 20}, {109, 201, 0}, true, 12},  // and so does the trigger brush
      {{101, 201, 20}, {101, 201, 12.5f}, false, 0}, // ends above the box
      {{103, 201, 20}, {103, 201, 0}, false, 0},  // between the boxes
  };
  for (const Ray &r : rays) {
    RayHit hit;
    Point3F a = r.from, b = r.to;
    server->getWorldTransform().mulP(a);
    server->getWorldTransform().mulP(b);
    EXPECT_EQ(server->castRay(a, b, &hit), r.hits) << r.from.x;
    if (r.hits) {
      EXPECT_NEAR((r.from + (r.to - r.from) * hit.t).z, r.z, 1e-3f) << r.from.x;
      EXPECT_EQ(hit.object, server);
    }
  }

  // Collision: only the solid box (the portal and the trigger are left out).
  Convex query;
  server->buildConvex(server->getWorldBox(), &query);
  U32 pieces = 0;
  CollisionWorkingList &wl = query.getWorkingList();
  for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl; itr = itr->wLink[0])
    pieces += itr->mConvex->getType() == InteriorMapConvexType;
  EXPECT_EQ(pieces, 1u);
  while (wl.wLink[0] != &wl)
    wl.wLink[0]->free();

  ConsoleRecorder lines;
  Con::evaluate("new InteriorMap(NoBoxes) { File = \"interiors/none.map\"; };");
  EXPECT_FALSE(Sim::findObject("NoBoxes"));
  EXPECT_TRUE(lines.has("Unable to load interior: interiors/none.map"));
  Con::evaluate("Boxes.delete();");
}


// A zone-bound dynamic light reaches only the surfaces of its two zones; an
// unbound one keeps every surface.
TEST_F(PlacedInterior, ZoneBoundLightsKeepTheSurfacesOfTheirZones)
{
  InteriorInstance *client = ghostOf(place("Room"));
  ASSERT_TRUE(client);
  Interior *body = client->getDetailInterior(0);
  std::vector<U32> all(body->surfaces.size());
  for (U32 i = 0; i < U32(all.size()); i++)
    all[i] = i;
  const U32 roomA = client->getPointZone(Point3F(104, 204, 12));
  LightInfo light;
  light.mType = LightInfo::Point;
  std::vector<U32> list = all;
  EXPECT_EQ(client->filterSurfacesByLight(list.data(), U32(list.size()), body, light), U32(all.size()));
  light.mDiffuseRestrictZone = true;
  light.mZones[0] = S32(roomA);
  list = all;
  const U32 kept = client->filterSurfacesByLight(list.data(), U32(list.size()), body, light);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, U32(all.size()));
  for (U32 k = 0; k < kept; k++)
    EXPECT_EQ(client->getZoneNumber(body, list[k]), roomA) << list[k];
  U32 inRoomA = 0;
  for (U32 s : all)
    inRoomA += client->getZoneNumber(body, s) == roomA;
  EXPECT_EQ(kept, inRoomA) << "every surface of the zone kept";
}

} // namespace

namespace {

// Light-map uploads and texture binds made while a frame draws.
U32 gSubImages = 0, gWholeImages = 0, gSmallBinds = 0, gBinds = 0;
void countingTexImage(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                      GLenum type, const GLvoid *pixels)
{
  ++gWholeImages;
  gGL.glTexImage2D_.real(target, level, internal, w, h, border, format, type, pixels);
}
void countingTexSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                         GLenum type, const GLvoid *pixels)
{
  ++gSubImages;
  gGL.glTexSubImage2D_.real(target, level, x, y, w, h, format, type, pixels);
}
void countingBind(GLenum target, GLuint name)
{
  ++gBinds;
  gSmallBinds += TextureManager::useSmallTextures;
  gGL.glBindTexture_.real(target, name);
}

// The instance's own render steps: the whole-bitmap light-map upload when
// sub-images are off, nothing drawn for a hidden instance while the editor
// is awake, and the small textures for an interior whose texels are far
// below a pixel.
TEST_F(InteriorFrame, UploadsHiddenInstancesAndSmallTextures)
{
  struct Hooks {
    decltype(gGL.glTexImage2D_.active) image = gGL.glTexImage2D_.active;
    decltype(gGL.glTexSubImage2D_.active) sub = gGL.glTexSubImage2D_.active;
    decltype(gGL.glBindTexture_.active) bind = gGL.glBindTexture_.active;
    decltype(gGL.glBegin_.active) begin = gGL.glBegin_.active;
    decltype(gGL.glDrawElements_.active) drawElements = gGL.glDrawElements_.active;
    Hooks()
    {
      gGL.glTexImage2D_.active = countingTexImage;
      gGL.glTexSubImage2D_.active = countingTexSubImage;
      gGL.glBindTexture_.active = countingBind;
      gGL.glBegin_.active = countingBegin;
      gGL.glDrawElements_.active = countingDrawElements;
    }
    ~Hooks()
    {
      gGL.glTexImage2D_.active = image;
      gGL.glTexSubImage2D_.active = sub;
      gGL.glBindTexture_.active = bind;
      gGL.glBegin_.active = begin;
      gGL.glDrawElements_.active = drawElements;
      Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
      InteriorInstance::smEditorActive = false;
      InteriorInstance::smRenderMirrors = true;
    }
  } hooks;
  InteriorInstance *client = ghostOf(place("Room"));
  ASSERT_TRUE(client);
  const Point3F inside(104, 202, 12), outside(104, 190, 12);
  delete drawFrom(inside, 0.0f);
  for (bool whole : {false, true}) {
    Con::setBoolVariable("$pref::OpenGL::disableSubImage", whole);
    client->markLitSurfacesDirty();
    gSubImages = gWholeImages = 0;
    delete drawFrom(inside, 0.0f);
    EXPECT_EQ(gSubImages > 0, !whole) << "sub-images off: " << whole;
    EXPECT_EQ(gWholeImages > 0, whole) << "sub-images off: " << whole;
  }

  // (Mirrors draw through their portals, not the instance's draw.)
  InteriorInstance::smRenderMirrors = false;
  client->setDataField(StringTable->insert("hidden"), nullptr, "1");
  for (bool editor : {false, true}) {
    client->onEditorEnable();
    if (!editor)
      client->onEditorDisable();
    gBegins = 0;
    delete drawFrom(inside, 0.0f);
    EXPECT_EQ(gBegins > 0, !editor) << "editor " << editor;
  }
  client->onEditorDisable();
  client->setDataField(StringTable->insert("hidden"), nullptr, "0");
  InteriorInstance::smRenderMirrors = true;

  // A texel of a thousandth of a unit is far below a pixel ten units away.
  Interior *body = client->getDetailInterior(0);
  const F32 texelScale = body->averageTexelScale;
  for (F32 scale : {texelScale, 1000.0f}) {
    body->averageTexelScale = scale;
    gSmallBinds = gBinds = 0;
    delete drawFrom(outside, 0.0f);
    EXPECT_GT(gBinds, 0u);
    EXPECT_EQ(gSmallBinds > 0, scale == 1000.0f) << "texel scale " << scale;
    EXPECT_FALSE(TextureManager::useSmallTextures) << "the switch stays on after the draw";
    gSmallBinds = 0;
    delete drawFrom(inside, 0.0f);
    EXPECT_EQ(gSmallBinds, 0u) << "inside the box";
  }
  body->averageTexelScale = texelScale;
}

// A level other than 0 sees its own zones through its own portals: from
// beside the house, where no doorway is in view, the rooms of level 1 stay
// unseen, though the scene's zone records (level 0's) say nothing of them.
TEST_F(InteriorFrame, ASecondDetailLevelSeesThroughItsOwnPortals)
{
  {
    InteriorResource res;
    FileStream in;
    ASSERT_TRUE(in.open("interiors/room.dif", File::Read) && res.read(in));
    const Box3F box = res.detailLevels[0]->boundingBox;
    auto block = interiortest::compile(interiortest::worldspawn(
        interiortest::boxBrush(box.min.x * 32, box.min.y * 32, box.min.z * 32, box.max.x * 32, box.max.y * 32,
                               box.max.z * 32),
        "\"geometry_scale\" \"32\"\n"));
    ASSERT_TRUE(block);
    ASSERT_EQ(block->detailLevels[0]->zones.size(), 1u) << "a solid block: the outside only";
    res.detailLevels.insert(res.detailLevels.begin(), std::move(block->detailLevels[0]));
    for (U32 i = 0; i < res.detailLevels.size(); i++)
      res.detailLevels[i]->detailLevel = i;
    FileStream out;
    ASSERT_TRUE(out.open("interiors/twoLevels.dif", File::Write) && res.write(out));
  }
  Con::evaluate("new InteriorInstance(TwoLevels) { interiorFile = \"interiors/twoLevels.dif\"; position = \"100 200 10\"; };");
  auto *server = dynamic_cast<InteriorInstance *>(Sim::findObject("TwoLevels"));
  ASSERT_TRUE(server);
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  ASSERT_EQ(client->getDetailCount(), 2u);
  client->setDetailLevel(1);
  const Interior *rooms = client->getDetailInterior(1);
  ASSERT_GT(rooms->zones.size(), 1u);
  // The surfaces of level 1 that only its rooms hold.
  std::vector<bool> outside(rooms->surfaces.size(), false);
  const Interior::Zone &z0 = rooms->zones[0];
  for (U32 k = 0; k < z0.surfaceCount; k++)
    outside[rooms->zoneSurfaces[z0.surfaceStart + k]] = true;
  const Box3F world = client->getWorldBox();
  delete drawFrom(Point3F(world.max.x + 6, (world.min.y + world.max.y) / 2, 12), F32(-M_PI / 2));
  ASSERT_FALSE(client->getRenderList().empty());
  U32 insideOnly = 0;
  for (U32 i : client->getRenderList())
    insideOnly += !outside[i];
  EXPECT_EQ(insideOnly, 0u) << "surfaces of rooms that no doorway shows";
  // Through the outer door the first room is seen.
  delete drawFrom(Point3F(104, 190, 12), 0.0f);
  insideOnly = 0;
  for (U32 i : client->getRenderList())
    insideOnly += !outside[i];
  EXPECT_GT(insideOnly, 0u) << "the room beyond the door";
  Con::evaluate("TwoLevels.delete();");
}

// An alarm light lights pages of the alarm state's own: the walls it alone
// lights turn red in alarm mode and are as before once the alarm ends.
TEST_F(InteriorFrame, AfterTheAlarmTheWallsAreAsBefore)
{
  {
    using interiortest::boxBrush;
    const std::string room = boxBrush(-16, -16, -16, 272, 272, 0) + boxBrush(-16, -16, 128, 272, 272, 144) +
                             boxBrush(-16, -16, 0, 0, 272, 128) + boxBrush(256, -16, 0, 272, 272, 128) +
                             boxBrush(0, -16, 0, 256, 0, 128) + boxBrush(0, 256, 0, 256, 272, 128);
    auto body = interiortest::compile(
        interiortest::worldspawn(room, "\"geometry_scale\" \"32\"\n\"ambient_color\" \"0.5 0.5 0.5\"\n") +
        "{\n\"classname\" \"light\"\n\"name\" \"siren\"\n\"type\" \"AmbientLooping\"\n\"alarm\" \"1\"\n"
        "\"origin\" \"128 128 64\"\n\"radius\" \"400\"\n\"color1\" \"255 0 0\"\n\"color2\" \"255 0 0\"\n}\n");
    ASSERT_TRUE(body);
    const Interior &in = *body->detailLevels[0];
    ASSERT_TRUE(in.hasAlarmState);
    for (size_t i = 0; i < in.surfaces.size(); i++)
      EXPECT_NE(in.alarmLightMapIndices[i], in.normalLightMapIndices[i]) << "surface " << i << " shares its page";
    FileStream out;
    ASSERT_TRUE(out.open("interiors/alarm.dif", File::Write) && body->write(out));
  }
  Con::evaluate("new InteriorInstance(AlarmRoom) { interiorFile = \"interiors/alarm.dif\"; position = \"100 200 10\"; };");
  auto *server = dynamic_cast<InteriorInstance *>(Sim::findObject("AlarmRoom"));
  ASSERT_TRUE(server);
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  // The far wall's colour, after the lights have had time to step.
  auto wall = [&] {
    Platform::advanceTime(200);
    delete drawFrom(Point3F(104, 202, 12), 0.0f);
    Platform::advanceTime(200);
    GBitmap *frame = drawFrom(Point3F(104, 202, 12), 0.0f);
    ColorI c(0, 0, 0);
    if (frame)
      frame->getColor(FrameWidth / 2, FrameHeight / 2, c);
    delete frame;
    return c;
  };
  const ColorI before = wall();
  EXPECT_LT(std::abs(S32(before.red) - S32(before.green)), 30) << "no red before the alarm";
  eval("AlarmRoom.setAlarmMode(\"On\");");
  ASSERT_TRUE(tickUntil([&] { return client->inAlarmState(); }));
  const ColorI alarm = wall();
  EXPECT_GT(S32(alarm.red), S32(alarm.green) + 40) << "the alarm light is red";
  eval("AlarmRoom.setAlarmMode(\"off\");");
  ASSERT_TRUE(tickUntil([&] { return !client->inAlarmState(); }));
  const ColorI after = wall();
  EXPECT_LE(std::abs(S32(after.red) - S32(before.red)), 3) << "the red stays after the alarm";
  EXPECT_LE(std::abs(S32(after.green) - S32(before.green)), 3);
  Con::evaluate("AlarmRoom.delete();");
}

// A brush map whose textures are all missing draws its faces white.
TEST_F(InteriorFrame, ABrushMapWithoutTexturesDrawsWhite)
{
  {
    const std::string map = interiortest::worldspawn(interiortest::boxBrush(0, 0, 0, 64, 64, 64, "nosuch"),
                                                     "\"geometry_scale\" \"32\"\n");
    FileStream out;
    ASSERT_TRUE(out.open("interiors/white.map", File::Write));
    out.write(U32(map.size()), map.data());
  }
  Con::evaluate("new InteriorMap(WhiteBox) { File = \"interiors/white.map\"; position = \"100 200 10\"; };");
  auto *server = dynamic_cast<InteriorMap *>(Sim::findObject("WhiteBox"));
  ASSERT_TRUE(server);
  ASSERT_TRUE(tickUntil([&] { return mClient->resolveGhost(mServer->getGhostIndex(server)) != nullptr; }));
  GBitmap *frame = drawFrom(Point3F(101, 195, 11), 0.0f);
  ASSERT_TRUE(frame);
  ColorI c;
  frame->getColor(FrameWidth / 2, FrameHeight / 2, c);
  delete frame;
  EXPECT_GT(c.red, 150);
  EXPECT_GT(c.green, 150);
  EXPECT_GT(c.blue, 150);
  EXPECT_LT(std::abs(S32(c.red) - S32(c.blue)), 30) << "grey, not the clear colour";
  Con::evaluate("WhiteBox.delete();");
}

} // namespace

namespace {

// ---- the render paths under a recording GL binding ----------------------------

// One call: the entry's name and its first argument when that is a number.
struct PathCall {
  const char *name;
  U32 arg;
};
std::vector<PathCall> gPathCalls;

template <class E> struct EntryType;
template <class F> struct EntryType<GLFunctionEntry<F>> {
  using type = F;
};
template <auto Member, class F> struct Passing;
template <auto Member, class R, class... A> struct Passing<Member, R(A...)> {
  static inline R (*next)(A...) = nullptr;
  static inline const char *name = nullptr;
  static R call(A... a)
  {
    U32 first = 0;
    if constexpr (sizeof...(A) > 0) {
      const auto head = std::get<0>(std::tuple<A...>(a...));
      if constexpr (std::is_integral_v<decltype(head)>)
        first = U32(head);
    }
    gPathCalls.push_back({name, first});
    return next(a...);
  }
};

// Records the calls of the interior paths over the real entries.
struct RecordingPaths {
  GLFunctionTable saved = gGL;
  template <auto Member> void pass(const char *name)
  {
    using P = Passing<Member, typename EntryType<std::remove_reference_t<decltype(gGL.*Member)>>::type>;
    P::next = (gGL.*Member).active;
    P::name = name;
    (gGL.*Member).active = &P::call;
  }
  RecordingPaths()
  {
    gPathCalls.clear();
#define KV_PASS(n) pass<&GLFunctionTable::n##_>(#n)
    KV_PASS(glDrawElements);
    KV_PASS(glBegin);
    KV_PASS(glBindTexture);
    KV_PASS(glEnable);
    KV_PASS(glDisable);
    KV_PASS(glEnableClientState);
    KV_PASS(glDisableClientState);
    KV_PASS(glLockArraysEXT);
    KV_PASS(glUnlockArraysEXT);
    KV_PASS(glPushMatrix);
    KV_PASS(glPopMatrix);
    KV_PASS(glActiveTextureARB);
    KV_PASS(glClientActiveTextureARB);
#undef KV_PASS
  }
  ~RecordingPaths() { gGL = saved; }
  static U32 count(const char *name, S32 arg = -1)
  {
    return U32(std::count_if(gPathCalls.begin(), gPathCalls.end(), [&](const PathCall &c) {
      return !std::strcmp(c.name, name) && (arg < 0 || c.arg == U32(arg));
    }));
  }
  // The last call's argument, or fallback when there was none.
  static U32 last(const char *name, U32 fallback)
  {
    for (auto c = gPathCalls.rbegin(); c != gPathCalls.rend(); ++c)
      if (!std::strcmp(c->name, name))
        return c->arg;
    return fallback;
  }
};

struct PathCase {
  const char *name;
  const char *fields;     // of the placed room
  bool vertexLighting;    // $pref::Interior::VertexLighting
  bool lockArrays;        // $pref::Interior::lockArrays
  bool environmentMaps;   // every material reflects the first textured one
  InteriorRenderPaths::Path path;
  const char *frame;      // stored image, or null where the light-map frame holds
};

class InteriorPaths : public InteriorFrame, public ::testing::WithParamInterface<PathCase> {};

// Each path draws the room from inside with one indexed draw per batch of
// equal textures, locks the arrays around each draw only when asked, and
// leaves no state behind: the capabilities, client arrays, matrices and
// texture units it took are given back.
TEST_P(InteriorPaths, DrawsInBatchesAndGivesTheStateBack)
{
  const PathCase &c = GetParam();
  InteriorInstance *server = place("Room", c.fields);
  InteriorInstance *client = ghostOf(server);
  ASSERT_TRUE(client);
  // Under GL lighting a grey lamp by the far wall is what lights the room
  // (and its additive pass adds to it).
  OneLight lamp;
  lamp.light.mType = LightInfo::Point;
  lamp.light.mPos = Point3F(104, 206, 12);
  lamp.light.mRadius = 12;
  lamp.light.mColor = ColorF(0.5f, 0.5f, 0.5f, 1);
  struct LampOn {
    OneLight *lamp = nullptr;
    ~LampOn()
    {
      if (lamp)
        gClientSceneGraph->getLightManager().removeFromLightSet(lamp);
    }
  } lampOn;
  if (c.path == InteriorRenderPaths::Path::GLLit) {
    ASSERT_TRUE(tickUntil([&] { return client->isGLLightingInUse(); }));
    gClientSceneGraph->getLightManager().addToLightSet(&lamp);
    lampOn.lamp = &lamp;
  }
  Interior *interior = client->getDetailInterior(0);
  if (c.environmentMaps) {
    ASSERT_TRUE(reflectEverything(*interior));
  }
  const bool savedVertex = InteriorInstance::smUseVertexLighting, savedLock = InteriorInstance::smLockArrays;
  InteriorInstance::smUseVertexLighting = c.vertexLighting;
  InteriorInstance::smLockArrays = c.lockArrays;
  GBitmap *frame = drawFrom(Point3F(104, 202, 12), 0.0f);
  // Counted with the mirror drawn as a surface: one pass over the room.
  InteriorInstance::smRenderMirrors = false;
  {
    RecordingPaths recording;
    delete drawFrom(Point3F(104, 202, 12), 0.0f);
  }
  InteriorInstance::smRenderMirrors = true;
  InteriorInstance::smUseVertexLighting = savedVertex;
  InteriorInstance::smLockArrays = savedLock;
  if (c.environmentMaps)
    stopReflecting(*interior);

  const InteriorRenderPaths::Stats &stats = InteriorRenderPaths::lastStats();
  EXPECT_EQ(stats.path, c.path);
  const U32 draws = RecordingPaths::count("glDrawElements");
  EXPECT_EQ(draws, stats.draws);
  EXPECT_GT(draws, 0u);
  EXPECT_LE(draws, stats.surfaces);
  if (c.path == InteriorRenderPaths::Path::GLLit) {
    EXPECT_EQ(draws, stats.surfaces) << "one draw per surface, its normal in between";
    EXPECT_GT(stats.surfaces, U32(client->getRenderList().size()) / 2) << "every surface, seen or not";
  } else {
    // The room is small: a batch ends only where a texture changes.
    bool bound = true;
    for (const PathCall &call : gPathCalls) {
      if (!std::strcmp(call.name, "glBindTexture"))
        bound = true;
      if (!std::strcmp(call.name, "glDrawElements")) {
        EXPECT_TRUE(bound) << "two draws with no texture change between";
        bound = false;
      }
    }
    EXPECT_LT(draws, stats.surfaces) << "surfaces sharing textures share a draw";
  }
  EXPECT_EQ(RecordingPaths::count("glLockArraysEXT"), c.lockArrays ? draws : 0u);
  EXPECT_EQ(RecordingPaths::count("glUnlockArraysEXT"), RecordingPaths::count("glLockArraysEXT"));
  EXPECT_EQ(RecordingPaths::count("glPushMatrix"), RecordingPaths::count("glPopMatrix"));
  EXPECT_EQ(RecordingPaths::count("glEnableClientState"), RecordingPaths::count("glDisableClientState"));
  EXPECT_EQ(RecordingPaths::last("glActiveTextureARB", GL_TEXTURE0_ARB), U32(GL_TEXTURE0_ARB));
  EXPECT_EQ(RecordingPaths::last("glClientActiveTextureARB", GL_TEXTURE0_ARB), U32(GL_TEXTURE0_ARB));
  if (c.environmentMaps) {
    EXPECT_GT(RecordingPaths::count("glBegin", GL_POLYGON), 0u) << "the reflections";
  }
  for (GLenum cap : {GLenum(GL_VERTEX_ARRAY), GLenum(GL_TEXTURE_COORD_ARRAY), GLenum(GL_COLOR_ARRAY),
                     GLenum(GL_LIGHTING), GLenum(GL_BLEND), GLenum(GL_FOG)})
    EXPECT_FALSE(glIsEnabled(cap)) << "capability " << cap;
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
  EXPECT_EQ(unit, GLint(GL_TEXTURE0_ARB));
  expectFrame(frame, c.frame ? c.frame : "roomInside");
}

const PathCase kPathCases[] = {
    {"lightMapsLocked", "", false, true, false, InteriorRenderPaths::Path::LightMapped, nullptr},
    {"lightMapsUnlocked", "", false, false, false, InteriorRenderPaths::Path::LightMapped, nullptr},
    {"vertexColours", "", true, true, false, InteriorRenderPaths::Path::VertexLit, "roomInsideVertexLit"},
    {"glLights", "useGLLighting = true;", false, true, false, InteriorRenderPaths::Path::GLLit, "roomInsideGLLit"},
    {"environmentMaps", "", false, true, true, InteriorRenderPaths::Path::LightMapped, "roomInsideEnvironment"},
};
INSTANTIATE_TEST_SUITE_P(, InteriorPaths, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

} // namespace
