// Dynamic shadows in a real OpenGL window (Mesa's software renderer, SDL's
// offscreen driver): a kvshape box stands as a StaticShape on a
// kvterrain-made terrain under the sun, all made on the server and drawn
// from their ghosts through SceneGraph::renderScene from a fixed camera. The
// box's shadow darkens the ground beside it. The frame is compared with a
// stored image within a tolerance; without a display the test is skipped.
//
// The stored image is data/shadow_frame_reference.png. To make it again
// (after a deliberate change to what the frame draws), from the build folder:
//   KV_SHADOW_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/gamebase/test_gamebase
//     --gtest_filter='ShadowFrame.*'
// which writes the frame over the stored image; check it by eye first.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/shadowBatch.h"
#include "game/staticShape.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "support/glFrame.h"
#include "shapeFrameFixture.h"
#include "terrain/terrRender.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/objectShadows.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;
// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of the pixels may differ (edges, rounding of the software
// rasteriser).
constexpr S32 c_channelTolerance = 16;
constexpr F64 c_maxDiffering = 0.01;

// A 64 x 64 texture of one colour with a gentle checker.
bool writeTexture(const std::string &path, U8 r, U8 g, U8 b)
{
  GBitmap bitmap(64, 64, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < 64; ++y)
    for (U32 x = 0; x < 64; ++x) {
      U8 *p = bitmap.getAddress(x, y);
      const S32 shade = ((x / 8 + y / 8) & 1) ? 10 : -10;
      p[0] = U8(std::clamp(S32(r) + shade, 0, 255));
      p[1] = U8(std::clamp(S32(g) + shade, 0, 255));
      p[2] = U8(std::clamp(S32(b) + shade, 0, 255));
    }
  return glFrame::writePng(bitmap, path);
}

class ShadowFrame : public ShapeFrameTest {
protected:
  ShadowFrame() : ShapeFrameTest("shadowframe", c_width, c_height) {}

  // The terrain, the sun (with more fields) and a box on a slope, ghosted
  // to a local client.
  bool buildScene(const std::string &sunFields = "", const std::string &boxFields = "")
  {
    const std::string command = std::string(KV_KVTERRAIN_PATH) +
                                " --seed 7 --size 255 --scale 20 --base 18 --roughness 0.3"
                                " --material grass --material sand scene.ter > /dev/null";
    if (std::system(command.c_str()) != 0 || !writeTexture("grass.png", 90, 150, 70) ||
        !writeTexture("sand.png", 200, 180, 120))
      return false;
    eval("new TerrainBlock(Terrain) { terrainFile = \"scene.ter\"; };");
    eval("new Sky() { visibleDistance = 400; fogDistance = 300; fogColor = \"0.6 0.7 0.8 1\"; };");
    eval("new Sun() { openGLAzimuth = 120; openGLElevation = 35; openGLColor = \"0.6 0.6 0.55 1\";"
         " openGLAmbient = \"0.3 0.3 0.35 1\"; " + sunFields + " };");
    TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
    if (!terrain)
      return false;
    const Point3F origin = terrain->getOrigin();
    mGround = terrain->getHeight(c_boxX - origin.x, c_boxY - origin.y);
    eval("datablock StaticShapeData(BoxData) { shapeFile = \"shapes/box/box.dts\"; " + boxFields + " };");
    eval("new StaticShape(Box) { dataBlock = BoxData; position = \"" + std::to_string(c_boxX) + " " +
         std::to_string(c_boxY) + " " + std::to_string(mGround) + "\"; scale = \"2 2 2\"; };");
    StaticShape *box = dynamic_cast<StaticShape *>(Sim::findObject("Box"));
    if (!box)
      return false;
    connectLocal();
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    server->setScopeObject(box);
    server->activateGhosting();
    for (U32 i = 0; i < 300 && !(mBox = resolve<StaticShape>(server, client, box)); ++i)
      frame(32);
    for (U32 i = 0; i < 300 && !resolve<TerrainBlock>(server, client, terrain); ++i)
      frame(32);
    frame(32);
    return mBox && resolve<TerrainBlock>(server, client, terrain);
  }
  template <class T> static T *resolve(GameConnection *server, GameConnection *client, NetObject *object)
  {
    const S32 index = server->getGhostIndex(object);
    return index >= 0 ? dynamic_cast<T *>(client->resolveGhost(index)) : nullptr;
  }

  GBitmap *renderFrame()
  {
    // South of the box, looking north and down at it.
    return renderSceneFrom(Point3F(c_boxX, c_boxY - 22.0f, mGround + 16.0f), EulerF(0.6f, 0.0f, 0.0f), 1000, true);
  }

  static constexpr F32 c_boxX = 40.0f, c_boxY = -60.0f;
  F32 mGround = 0.0f;
  StaticShape *mBox = nullptr; // the client's
};

// Pixels darker in a than in b by more than 20 in each channel, and the
// mean column of those pixels.
U64 darkerPixels(const GBitmap &a, const GBitmap &b, F64 *meanX = nullptr)
{
  U64 count = 0;
  F64 sumX = 0;
  for (U32 y = 0; y < U32(c_height); y++)
    for (U32 x = 0; x < U32(c_width); x++) {
      ColorI p, q;
      a.getColor(x, y, p);
      b.getColor(x, y, q);
      if (q.red - p.red > 20 && q.green - p.green > 20 && q.blue - p.blue > 20) {
        ++count;
        sumX += x;
      }
    }
  if (meanX)
    *meanX = count ? sumX / F64(count) : 0.0;
  return count;
}

// A lamp of the frame's light list, given each frame by the light set.
class Lamp : public LightSource {
public:
  void registerLights(LightManager *manager, bool) override { manager->addLight(&light); }
  LightInfo light;
};

TEST_F(ShadowFrame, TheBoxCastsItsShadowOnTheTerrain)
{
  ASSERT_TRUE(buildScene());
  Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 0);
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", false);
  GBitmap *plain = renderFrame();
  EXPECT_EQ(mBox->getShadowSet().getShadowCount(), 0u) << "shadows off: none made";
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", true);
  GBitmap *shadowed = renderFrame();
  EXPECT_EQ(mBox->getShadowSet().getShadowCount(), 1u) << "one shadow, from the sun";
  const U64 darker = darkerPixels(*shadowed, *plain);
  EXPECT_GT(darker, 400u) << "the shadow darkens the ground";
  EXPECT_EQ(darkerPixels(*plain, *shadowed), 0u) << "a shadow only darkens";

  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*shadowed, std::string(KV_TEST_DATA_DIR) + "/shadow_frame_reference.png",
                                        (mHome / "shadow_frame.png").string(), c_channelTolerance, c_maxDiffering,
                                        "KV_SHADOW_WRITE_REFERENCE", &wrote));
  delete plain;
  delete shadowed;
  if (wrote)
    GTEST_SKIP();
}

// The mean columns of a box shown at two places east of one another: the
// pixels that differ between the two frames, split at their mean column.
void boxColumns(const GBitmap &a, const GBitmap &b, F64 &west, F64 &east)
{
  std::vector<U32> columns;
  for (U32 y = 0; y < U32(c_height); y++)
    for (U32 x = 0; x < U32(c_width); x++) {
      ColorI p, q;
      a.getColor(x, y, p);
      b.getColor(x, y, q);
      if (std::abs(p.red - q.red) > 20 || std::abs(p.green - q.green) > 20 || std::abs(p.blue - q.blue) > 20)
        columns.push_back(x);
    }
  F64 mean = 0;
  for (U32 x : columns)
    mean += x;
  mean = columns.empty() ? 0.0 : mean / F64(columns.size());
  F64 sum[2] = {0, 0};
  U64 count[2] = {0, 0};
  for (U32 x : columns) {
    sum[x > mean] += x;
    ++count[x > mean];
  }
  west = count[0] ? sum[0] / F64(count[0]) : 0.0;
  east = count[1] ? sum[1] / F64(count[1]) : 0.0;
}

// A shape whose data says it moves (a settler) takes its shadow along; the
// polygons of one that stands still stay where they were first built.
TEST_F(ShadowFrame, AMovingShapesShadowFollowsIt)
{
  ASSERT_TRUE(buildScene("", "shadowCanMove = true;"));
  Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 0);
  const MatrixF first = mBox->getTransform();
  MatrixF moved = first;
  moved.setColumn(3, first.getPosition() + Point3F(10.0f, 0.0f, 0.0f));
  auto place = [this](const MatrixF &at) {
    mBox->setTransform(at);
    mBox->setRenderTransform(at);
  };
  // The ground without shadows at both places, then the shadowed frames:
  // the shadow is made at the first place, then the box moves.
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", false);
  GBitmap *plain[2], *shadowed[2];
  plain[0] = renderFrame();
  place(moved);
  plain[1] = renderFrame();
  place(first);
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", true);
  shadowed[0] = renderFrame();
  place(moved);
  shadowed[1] = renderFrame();
  F64 shadowX[2] = {0, 0}, boxX[2] = {0, 0};
  for (S32 i = 0; i < 2; i++)
    EXPECT_GT(darkerPixels(*shadowed[i], *plain[i], &shadowX[i]), 400u) << "the shadow darkens the ground " << i;
  boxColumns(*plain[0], *plain[1], boxX[0], boxX[1]);
  for (S32 i = 0; i < 2; i++) {
    delete plain[i];
    delete shadowed[i];
  }
  const F64 boxMove = boxX[1] - boxX[0];
  ASSERT_GT(boxMove, 50.0) << "the box moved east on the screen";
  EXPECT_NEAR(shadowX[1] - shadowX[0], boxMove, boxMove * 0.25) << "its shadow went along";
}

// The shadow pages keep a cell's texels while the same bitmap fills it
// again: a bitmap made anew (another quality, another size) replaces them,
// and the frame after shows the same shadow with no upload.
TEST_F(ShadowFrame, ARemadeShadowBitmapReplacesItsCellAndAKeptOneStays)
{
  ASSERT_TRUE(buildScene());
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", true);
  Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 4);
  delete renderFrame();
  Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 0);
  GBitmap *remade = renderFrame();
  GBitmap *kept = renderFrame();
  EXPECT_EQ(mBox->getShadowSet().getShadowCount(), 1u);
  EXPECT_EQ(glFrame::differingShare(*remade, *kept, 0), 0.0) << "the kept cell draws as it was filled";
  EXPECT_TRUE(glFrame::matchesReference(*remade, std::string(KV_TEST_DATA_DIR) + "/shadow_frame_reference.png",
                                        (mHome / "shadow_remade.png").string(), c_channelTolerance, c_maxDiffering,
                                        nullptr, nullptr));
  delete remade;
  delete kept;
}

// A point lamp west of the box and above it, the sun casting nothing: the
// shadow falls east of the box (right of it on the screen), darkest near it.
//   KV_SHADOW_WRITE_REFERENCE=1 ... --gtest_filter='ShadowFrame.APoint*'
// remakes data/shadow_point_reference.png.
TEST_F(ShadowFrame, APointLampCastsTheShadowAwayFromItself)
{
  ASSERT_TRUE(buildScene("castsShadows = false;"));
  Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 0);
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", true);
  delete renderFrame();
  EXPECT_EQ(mBox->getShadowSet().getShadowCount(), 0u) << "the sun casts nothing";
  Lamp lamp;
  lamp.light.mType = LightInfo::Point;
  lamp.light.mPos.set(c_boxX - 6.0f, c_boxY, mGround + 10.0f);
  lamp.light.mRadius = 40.0f;
  lamp.light.mColor.set(1.0f, 0.9f, 0.7f, 1.0f);
  lamp.light.mAmbient.set(0, 0, 0, 1);
  lamp.light.mCastsShadows = true;
  gClientLightManager().addToLightSet(&lamp);
  // The lamp also lights the ground: the shadow is what it takes from that.
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", false);
  GBitmap *plain = renderFrame();
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", true);
  GBitmap *lit = renderFrame();
  gClientLightManager().removeFromLightSet(&lamp);
  gClientLightManager().resetLights();
  EXPECT_EQ(mBox->getShadowSet().getShadowCount(), 1u) << "one shadow, from the lamp";
  F64 meanX = 0;
  EXPECT_GT(darkerPixels(*lit, *plain, &meanX), 400u) << "the shadow darkens the ground";
  EXPECT_GT(meanX, c_width / 2 + 20) << "east of the box, away from the lamp";
  EXPECT_EQ(darkerPixels(*plain, *lit), 0u) << "a shadow only darkens";

  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*lit, std::string(KV_TEST_DATA_DIR) + "/shadow_point_reference.png",
                                        (mHome / "shadow_point.png").string(), c_channelTolerance, c_maxDiffering,
                                        "KV_SHADOW_WRITE_REFERENCE", &wrote));
  delete plain;
  delete lit;
  if (wrote)
    GTEST_SKIP();
}

// A shadow caster whose sun shadow is in the light maps draws no dynamic
// one from the sun (its shadow image is dropped unsorted), yet a lamp that
// reaches it brings its shadow back in the next frame.
TEST_F(ShadowFrame, ALightMappedCasterDrawsOnlyTheLampsShadow)
{
  ASSERT_TRUE(buildScene("", "dynamicType = 1024;"));
  Con::setIntVariable("$pref::LightManager::lkDynamicShadowQuality", 0);
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", false);
  GBitmap *plain = renderFrame();
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", true);
  lkObjectShadows::clearLightMapCasters();
  lkObjectShadows::addLightMapCaster(mBox);
  GBitmap *mapped = renderFrame();
  EXPECT_EQ(mBox->getShadowSet().getShadowCount(), 0u) << "the sun's shadow is the light map's";
  EXPECT_EQ(glFrame::differingShare(*mapped, *plain, 0), 0.0) << "nothing of a shadow drawn";

  Lamp lamp;
  lamp.light.mType = LightInfo::Point;
  lamp.light.mPos.set(c_boxX - 6.0f, c_boxY, mGround + 10.0f);
  lamp.light.mRadius = 40.0f;
  lamp.light.mColor.set(1.0f, 0.9f, 0.7f, 1.0f);
  lamp.light.mAmbient.set(0, 0, 0, 1);
  lamp.light.mCastsShadows = true;
  gClientLightManager().addToLightSet(&lamp);
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", false);
  GBitmap *lampLit = renderFrame();
  Con::setBoolVariable("$pref::LightManager::lkUseDynamicShadows", true);
  GBitmap *lampShadow = renderFrame();
  gClientLightManager().removeFromLightSet(&lamp);
  gClientLightManager().resetLights();
  lkObjectShadows::clearLightMapCasters();
  EXPECT_EQ(mBox->getShadowSet().getShadowCount(), 1u) << "one shadow, the lamp's";
  EXPECT_GT(darkerPixels(*lampShadow, *lampLit), 400u) << "the lamp's shadow darkens the ground";
  delete plain;
  delete mapped;
  delete lampLit;
  delete lampShadow;
}

// Waiting shadow draws go to the driver as one while the projection,
// modelview and viewport stay, each with its light matrix and colours: a
// shadow faded among full ones keeps its constant colour, and a change of
// view starts a new draw. Each case is a square of a full-white bitmap in
// one half of a white frame, darkening it to 1 - colour; every pixel is
// checked against the squares the cases place.
TEST_F(ShadowFrame, WaitingDrawsJoinOnlyWhileTheViewStaysAndKeepTheirColours)
{
  struct Case {
    S32 viewportX;     // the half of the frame (400 wide)
    F32 halfWidth;     // of the orthographic projection
    F32 viewX, lightX; // the modelview's and the light's offsets
    F32 fade;          // below 1: the shadow's constant colour
  };
  const Case cases[] = {
      {0, 1, 0, -0.6f, 1}, {0, 1, 0, 0, 0.25f}, {0, 1, 0, 0.6f, 1}, // one run, faded in the middle
      {400, 1, 0, -0.6f, 1},                                      // another viewport
      {400, 2, 0, 0.6f, 1},                                       // another projection
      {400, 1, 0.5f, -0.5f, 0.75f},                               // another modelview
      {400, 1, 0, 0.6f, 1},                                       // and back
  };
  constexpr F32 c_half = 0.1f, c_color = 0.5f;
  GBitmap white(32, 32, false, GBitmap::FormatIntensity8);
  dMemset(white.getWritableBits(), 255, 32 * 32);
  Vector<ClippedPolyList::Poly> polys(1);
  polys.setSize(1);
  polys[0].vertexStart = 0;
  polys[0].vertexCount = 4;
  Vector<Point3F> vertices;
  Vector<Point2F> texCoords;
  Vector<F32> colors;
  for (S32 i = 0; i < 4; i++) {
    const F32 x = (i == 1 || i == 2) ? 1.0f : 0.0f, y = i >= 2 ? 1.0f : 0.0f;
    vertices.push_back(Point3F((x * 2 - 1) * c_half, (y * 2 - 1) * c_half, 0));
    texCoords.push_back(Point2F(x, y));
    for (S32 k = 0; k < 4; k++)
      colors.push_back(c_color);
  }
  MatrixF lights[sizeof(cases) / sizeof(cases[0])];

  glViewport(0, 0, c_width, c_height);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  ShadowBatch::install();
  deferredDrawHooks().begin();
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case &c = cases[i];
    glViewport(c.viewportX, 0, c_width / 2, c_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-c.halfWidth, c.halfWidth, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(c.viewX, 0, 0);
    lights[i].identity();
    lights[i].setPosition(Point3F(c.lightX, 0, 0));
    ShadowBatch::Item item;
    item.bitmap = &white;
    item.bitmapVersion = 1;
    item.lightMatrix = &lights[i];
    item.polys = &polys;
    item.vertices = &vertices;
    item.texCoords = &texCoords;
    item.colors = &colors;
    TSMesh::smRender.overrideFade = c.fade;
    ShadowBatch::add(item);
  }
  TSMesh::smRender.overrideFade = 1.0f;
  deferredDrawHooks().end();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  std::unique_ptr<GBitmap> frame(glFrame::readBackBuffer(c_width, c_height));
  Video::swapBuffers();
  ShadowBatch::release();

  // Each case's square in pixels; pixels near an edge are not checked.
  U64 wrong = 0, checked = 0;
  for (S32 y = 0; y < c_height; y++)
    for (S32 x = 0; x < c_width; x++) {
      F32 expected = 255.0f;
      bool edge = false;
      for (const Case &c : cases) {
        const F32 scale = F32(c_width / 2) * 0.5f / c.halfWidth;
        const F32 centreX = F32(c.viewportX) + F32(c_width / 2) * 0.5f + (c.viewX + c.lightX) * scale;
        const F32 dx = std::fabs(F32(x) + 0.5f - centreX) - c_half * scale;
        const F32 dy = std::fabs(F32(y) + 0.5f - F32(c_height) * 0.5f) - c_half * F32(c_height) * 0.5f;
        edge = edge || (std::fabs(dx) < 2.0f && dy < 2.0f) || (std::fabs(dy) < 2.0f && dx < 2.0f);
        if (dx < 0 && dy < 0)
          expected *= 1.0f - (c.fade < 1.0f ? c.fade : c_color);
      }
      if (edge)
        continue;
      ColorI p;
      frame->getColor(U32(x), U32(y), p);
      checked++;
      if (std::abs(p.red - S32(expected + 0.5f)) > 3 || std::abs(p.green - p.red) > 1 || std::abs(p.blue - p.red) > 1)
        wrong++;
    }
  EXPECT_GT(checked, U64(c_width * c_height / 2));
  EXPECT_EQ(wrong, 0u) << "pixels off the squares the cases place";
}

// The box takes the light on the ground under it (it receives the light
// maps' light): the client terrain's light map under the box made black,
// then white. A new sample is handed
// out at once the first time and blended toward later (0.002 per ms of the
// virtual clock), so the white sample shows fully a second later.
TEST_F(ShadowFrame, TheBoxTakesTheGroundLightUnderIt)
{
  // A dim sun, so that the box's colour does not saturate.
  ASSERT_TRUE(buildScene("openGLColor = \"0.2 0.2 0.2 1\";"));
  TerrainBlock *terrain = nullptr;
  for (SimObject *object : *Sim::getRootGroup())
    if (TerrainBlock *t = dynamic_cast<TerrainBlock *>(object); t && t->isClientObject())
      terrain = t;
  if (!terrain) {
    GameConnection *client = GameConnection::getConnectionToServer();
    for (SimObject *object : *client)
      if (TerrainBlock *t = dynamic_cast<TerrainBlock *>(object))
        terrain = t;
  }
  ASSERT_NE(terrain, nullptr);
  ASSERT_NE(terrain->getLightMap(), nullptr);
  auto paint = [&](F32 level) {
    const U16 texel = packLightMapTexel(level, level, level, 1.0f);
    for (U32 i = 0; i < 512 * 512; ++i)
      terrain->getLightMap()[i] = texel;
    mBox->setTransform(mBox->getTransform()); // a move: sample again
  };
  // The mean brightness of the middle of the frame, where the box stands.
  auto boxBrightness = [](const GBitmap &frame) {
    F64 sum = 0;
    U32 n = 0;
    for (U32 y = 280; y < 320; ++y)
      for (U32 x = 380; x < 420; ++x) {
        ColorI c;
        frame.getColor(x, y, c);
        sum += c.red + c.green + c.blue, ++n;
      }
    return sum / (3.0 * n);
  };
  mBox->receiveLMLighting = true;
  paint(0.0f);
  GBitmap *dark = renderFrame();
  paint(1.0f);
  GBitmap *blending = renderFrame(); // no virtual time has passed
  Platform::advanceTime(1000);
  GBitmap *bright = renderFrame();
  ASSERT_NE(dark, nullptr);
  ASSERT_NE(blending, nullptr);
  ASSERT_NE(bright, nullptr);
  EXPECT_GT(boxBrightness(*bright), boxBrightness(*dark) + 20.0) << "white ground lights the box more";
  EXPECT_NEAR(boxBrightness(*blending), boxBrightness(*dark), 2.0) << "the colour moves toward a new sample";
  delete dark;
  delete blending;
  delete bright;
}

} // namespace
