// One frame of a small world in a real OpenGL window (Mesa's software
// renderer; SDL's offscreen driver, see CMakeLists.txt): a kvterrain-made
// terrain lit by the sun, a lake over its hollows and the sky's backdrop
// and haze, made on the server and drawn from their client ghosts through
// SceneGraph::renderScene from a fixed camera. The picture is compared with
// a stored image within a tolerance. Without a display the test is skipped.
//
// The stored image is data/environment_frame_reference.png. To make it again
// (after a deliberate change to what the frame draws), from the build folder:
//   KV_ENVIRONMENT_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/terrain/test_terrain
//     --gtest_filter='EnvironmentFrame.*'
// which writes the frame over the stored image; check it by eye first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "dgl/gTexManager.h"
#include "environmentFrame.h"
#include "core/stringTable.h"
#include "support/glFrame.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrain/terrData.h"
#include "terrain/terrTexCache.h"
#include "terrain/fluid.h"
#include "terrain/waterBlock.h"
#include "terrain/terrRender.h"
#include "terrain/zone.h"

namespace {

// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of the pixels may differ (edges, rounding of the software
// rasteriser).
constexpr S32 c_channelTolerance = 16;
constexpr F64 c_maxDiffering = 0.01;

class EnvironmentFrame : public EnvironmentFrameTest {};

TEST_F(EnvironmentFrame, MatchesTheStoredImage)
{
  ASSERT_TRUE(buildScene());
  GBitmap *frame = renderFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_GT(TerrainDraw::getDynamicCount() + TerrainDraw::getStaticCount(), 0) << "terrain textures were drawn";

  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TERRAIN_TEST_DATA_DIR) + "/environment_frame_reference.png",
                                        outDir() + "/../environment_frame.png", c_channelTolerance, c_maxDiffering,
                                        "KV_ENVIRONMENT_WRITE_REFERENCE", &wrote));
  if (wrote) {
    delete frame;
    GTEST_SKIP();
  }

  // What the frame must show whatever the stored image holds: the backdrop
  // in the sky's fog colour at the top, terrain and water below it.
  ColorI top;
  ASSERT_TRUE(frame->getColor(400, 5, top));
  EXPECT_NEAR(top.red, 153, 3);
  EXPECT_NEAR(top.green, 179, 3);
  EXPECT_NEAR(top.blue, 204, 3);
  U64 notSky = 0;
  for (U32 y = 400; y < 600; y += 4)
    for (U32 x = 0; x < 800; x += 4) {
      ColorI c;
      ASSERT_TRUE(frame->getColor(x, y, c));
      if (std::abs(c.red - top.red) + std::abs(c.green - top.green) + std::abs(c.blue - top.blue) > 30)
        ++notSky;
    }
  EXPECT_GT(notSky, 200u * 50u * 9 / 10) << "the lower part of the frame is ground";
  delete frame;
}

// $pref::visibleDistanceMod scales the distances once: half the mod over
// twice the sky's distances draws the frame of the plain distances.
TEST_F(EnvironmentFrame, TheVisibleDistanceModScalesTheHazeOnce)
{
  ASSERT_TRUE(buildScene());
  GBitmap *plain = renderFrame();
  ASSERT_NE(plain, nullptr);
  const F32 visible = gClientSceneGraph->getVisibleDistance(), fog = gClientSceneGraph->getFogDistance();
  Con::setFloatVariable("$pref::visibleDistanceMod", 0.5f);
  gClientSceneGraph->setVisibleDistance(2 * visible);
  gClientSceneGraph->setFogDistance(2 * fog);
  GBitmap *halved = renderFrame();
  Con::setFloatVariable("$pref::visibleDistanceMod", 1.0f);
  gClientSceneGraph->setVisibleDistance(visible);
  gClientSceneGraph->setFogDistance(fog);
  ASSERT_NE(halved, nullptr);
  U64 differing = 0, total = 0;
  for (U32 y = 0; y < plain->getHeight(); y += 2)
    for (U32 x = 0; x < plain->getWidth(); x += 2) {
      ColorI a, b;
      plain->getColor(x, y, a);
      halved->getColor(x, y, b);
      ++total;
      differing += std::abs(a.red - b.red) > c_channelTolerance || std::abs(a.green - b.green) > c_channelTolerance ||
                   std::abs(a.blue - b.blue) > c_channelTolerance;
    }
  delete plain;
  delete halved;
  EXPECT_LE(differing, total / 100) << "of " << total << " pixels";
}

TEST_F(EnvironmentFrame, HolesDropTheirTrianglesAndShowTheBackdrop)
{
  ASSERT_TRUE(buildScene(false));
  auto frameOf = [&](U32 &triangles, U64 &backdrop) {
    GBitmap *frame = renderFrame();
    ASSERT_NE(frame, nullptr);
    triangles = gGLCaps.triCount[1];
    backdrop = 0;
    for (U32 y = 300; y < 600; ++y)
      for (U32 x = 0; x < 800; ++x) {
        ColorI c;
        frame->getColor(x, y, c);
        backdrop += c.red == 153 && c.green == 179 && c.blue == 204;
      }
    delete frame;
  };
  auto setHoles = [&](S32 x0, S32 y0, S32 x1, S32 y1) {
    TerrainFile *file = mTerrain->getFile();
    for (S32 p = 0; p < TerrainFile::PointCount; ++p)
      file->materialMap[p].flags &= ~MaterialMapEntry::MaterialEmpty;
    for (S32 y = y0; y < y1; ++y)
      for (S32 x = x0; x < x1; ++x)
        file->materialMap[TerrainFile::pointIndex(x, y)].flags |= MaterialMapEntry::MaterialEmpty;
    mTerrain->packEmptySquares(); // the runs reach the client's copy
    tick(4);
  };
  U32 whole = 0, oneSquare = 0, oneChunk = 0, bigHole = 0;
  U64 wholeBackdrop = 0, ignored = 0, bigBackdrop = 0;
  frameOf(whole, wholeBackdrop);
  ASSERT_GT(whole, 0u);
  // One square of a chunk in view: its quadrant turns from a fan of 8
  // triangles into three squares of 2.
  setHoles(117, 62, 118, 63);
  frameOf(oneSquare, ignored);
  EXPECT_EQ(oneSquare, whole - 2);
  // The whole chunk: its 32 triangles go.
  setHoles(116, 60, 120, 64);
  frameOf(oneChunk, ignored);
  EXPECT_EQ(oneChunk, whole - 32);
  // A wide hole before the camera shows the backdrop through the ground.
  setHoles(96, 52, 144, 100);
  frameOf(bigHole, bigBackdrop);
  EXPECT_LT(bigHole, oneChunk);
  EXPECT_GT(bigBackdrop, wholeBackdrop + 2000);
}

// The light map on a texture unit of its own (over grey-lit textures, with
// an RGB scale of 2) draws the same ground as the light map blended into
// the textures.
TEST_F(EnvironmentFrame, TheSeparateLightMapUnitDrawsTheSameGround)
{
  if (gGLCaps.maxTextureUnits <= 2 || !gGLCaps.hasTexEnvCombine)
    GTEST_SKIP() << "fewer than three texture units";
  Con::setBoolVariable("$pref::LightManager::lkBlendedTerrainDynamicLighting", false); // on by default
  ASSERT_TRUE(buildScene(false));
  TerrainBlock *client = ghostOf(mTerrain);
  GBitmap *blendedIn = renderFrame();
  ASSERT_NE(blendedIn, nullptr);
  EXPECT_FALSE(client->getLightMapTexture());
  Con::setBoolVariable("$pref::LightManager::lkBlendedTerrainDynamicLighting", true);
  GBitmap *ownUnit = renderFrame();
  Con::setBoolVariable("$pref::LightManager::lkBlendedTerrainDynamicLighting", false);
  ASSERT_NE(ownUnit, nullptr);
  EXPECT_TRUE(client->getLightMapTexture());
  U64 differing = 0, dark = 0;
  for (U32 y = 300; y < 600; y++)
    for (U32 x = 0; x < 800; x++) {
      ColorI a, b;
      blendedIn->getColor(x, y, a);
      ownUnit->getColor(x, y, b);
      differing += std::abs(a.red - b.red) > 24 || std::abs(a.green - b.green) > 24 || std::abs(a.blue - b.blue) > 24;
      dark += b.red + b.green + b.blue < 30;
    }
  EXPECT_LT(F64(differing) / (800.0 * 300.0), 0.02) << differing << " pixels differ";
  EXPECT_LT(dark, 800u * 3) << "the ground is lit, not black";
  // Back to the blended textures: the separate texture goes.
  GBitmap *again = renderFrame();
  EXPECT_FALSE(client->getLightMapTexture());
  delete again;
  delete blendedIn;
  delete ownUnit;
}

// The lake's depth passes over the kvterrain valley: frames with every pass,
// without the depth pass, and with the surface passes off (the ground
// alone). The water is where the plain surface changes the ground; there the
// depth pass clears the shallows to the ground, keeps the deep water as the
// plain surface draws it and lays the pale shore band between. (The stored
// image of the first test holds the same frame with every pass.)
TEST_F(EnvironmentFrame, TheDepthPassClearsTheShallowsAndBandsTheShore)
{
  ASSERT_TRUE(buildScene(false));
  WaterBlock *server = addLake();
  WaterBlock *lake = ghostOf(server);
  ASSERT_NE(lake, nullptr);
  ASSERT_TRUE(lake->getDepthTexture(0) && lake->getDepthTexture(1));
  if (!gGLCaps.hasMultitexture || !gGLCaps.hasTexEnvCombine || gGLCaps.maxTextureUnits < 2)
    GTEST_SKIP() << "no texture combining on two units";
  Fluid &fluid = lake->getFluid();
  GBitmap *all = renderFrame();
  // The passes leave no state on behind them.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
  EXPECT_EQ(unit, GL_TEXTURE0_ARB);
  glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "the depth unit is off again";
  glActiveTextureARB(GL_TEXTURE0_ARB);
  fluid.setPassEnabled(Fluid::DepthPass, false);
  GBitmap *plain = renderFrame();
  for (Fluid::Pass pass : {Fluid::SurfacePass, Fluid::ShorePass, Fluid::EnvMapPass, Fluid::SpecularPass})
    fluid.setPassEnabled(pass, false);
  GBitmap *ground = renderFrame();
  for (S32 pass = 0; pass < Fluid::PassCount; ++pass)
    fluid.setPassEnabled(Fluid::Pass(pass), true);
  ASSERT_TRUE(all && plain && ground);

  auto off = [](const ColorI &a, const ColorI &b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
  };
  U64 water = 0, clear = 0, deep = 0, band = 0;
  for (U32 y = 200; y < 600; y += 2)
    for (U32 x = 0; x < 800; x += 2) {
      ColorI a, p, g;
      all->getColor(x, y, a);
      plain->getColor(x, y, p);
      ground->getColor(x, y, g);
      if (off(p, g) < 40)
        continue;
      ++water;
      clear += off(a, g) * 3 < off(p, g);
      deep += off(a, p) < 20;
      band += a.red > p.red + 30 && a.blue > g.blue + 30;
    }
  ASSERT_GT(water, 5000u);
  EXPECT_GT(clear * 20, water) << "shallows show the ground: " << clear << " of " << water;
  EXPECT_GT(deep * 10, water) << "deep water as the plain surface: " << deep << " of " << water;
  EXPECT_GT(band * 20, water) << "the shore band: " << band << " of " << water;
  delete all;
  delete plain;
  delete ground;
}

// A surface moved on the server reaches the client's depth textures: they
// are rebuilt over the new height.
TEST_F(EnvironmentFrame, TheDepthTexturesFollowTheSurfaceHeight)
{
  ASSERT_TRUE(buildScene(false));
  WaterBlock *server = addLake();
  WaterBlock *lake = ghostOf(server);
  ASSERT_NE(lake, nullptr);
  server->setDataField(StringTable->insert("position"), nullptr, "-512 -512 -10");
  server->inspectPostApply();
  ASSERT_TRUE(tickUntil([&] { return lake->getSurfaceHeight() == 20.0f; }));
  GBitmap *texture = lake->getDepthTexture(0).getBitmap();
  ASSERT_NE(texture, nullptr);
  std::vector<U32> first(512 * 512), second(512 * 512);
  lake->buildDepthTextures(first.data(), second.data());
  S32 wrong = 0;
  for (U32 j = 0; j < 512; j += 7)
    for (U32 i = 0; i < 512; i += 7)
      wrong += texture->getAddress(i, j)[3] != U8(first[j * 512 + i] >> 24);
  EXPECT_EQ(wrong, 0) << "texels of the old surface";
}

} // namespace

// The rendering context goes and comes back (a mode change): the terrain
// lets go of its blended textures when the texture manager zombifies and
// draws the same ground from new ones after the resurrection; a removed
// terrain hears no more of it.
TEST_F(EnvironmentFrame, AZombifiedTerrainDrawsTheSameGroundAfterTheResurrection)
{
  ASSERT_TRUE(buildScene(false));
  GBitmap *before = renderFrame();
  ASSERT_NE(before, nullptr);
  // The squares of levels 2-6 that hold a texture.
  auto cached = [] {
    S32 n = 0;
    for (U32 level = 2; level <= 6; ++level)
      for (S32 y = 0; y < 256; y += 1 << level)
        for (S32 x = 0; x < 256; x += 1 << level)
          n += TerrainDraw::findSquareTexture(x, y, level) != nullptr;
    return n;
  };
  ASSERT_GT(cached(), 0);
  const S32 built = TerrainDraw::getDynamicCount();
  TextureManager::makeZombie();
  EXPECT_EQ(cached(), 0) << "the blended textures went";
  TextureManager::resurrect();
  GBitmap *after = renderFrame();
  ASSERT_NE(after, nullptr);
  EXPECT_GT(cached(), 0);
  EXPECT_GT(TerrainDraw::getDynamicCount(), built) << "the squares were blended again";
  EXPECT_LT(glFrame::differingShare(*before, *after, c_channelTolerance), c_maxDiffering);
  delete before;
  delete after;

  // The client's terrain goes; a later zombification reaches no block.
  mTerrain->deleteObject();
  mTerrain = nullptr;
  tick(8);
  TextureManager::makeZombie();
  TextureManager::resurrect();
}

// The zone list draws its visible zones over the ground (as the terrain
// editor shows them): the squares of a shown zone take its tint, a hidden
// zone draws nothing.
TEST_F(EnvironmentFrame, AShownZoneTintsItsSquares)
{
  ASSERT_TRUE(buildScene(false));
  TerrainBlock *client = ghostOf(mTerrain);
  ZoneList *zones = client->getFile()->zones;
  ASSERT_NE(zones, nullptr);
  Zone *field = zones->addNamedZone("Field");
  for (S32 y = 60; y < 70; ++y)
    for (S32 x = 110; x < 125; ++x)
      field->addTile(x, y);
  field->color[0] = 1.0f, field->color[1] = 0.0f, field->color[2] = 1.0f;
  auto drawZones = [&] { zones->render(client); };
  GBitmap *plain = renderFrame(true, drawZones); // hidden: nothing drawn
  field->visible = 1;
  GBitmap *shown = renderFrame(true, drawZones);
  ASSERT_TRUE(plain && shown);
  U64 tinted = 0;
  for (U32 y = 0; y < U32(c_frameHeight); ++y)
    for (U32 x = 0; x < U32(c_frameWidth); ++x) {
      ColorI a, b;
      plain->getColor(x, y, a);
      shown->getColor(x, y, b);
      tinted += b.blue - a.blue > 40 && b.red >= a.red && a.green - b.green > 20;
    }
  EXPECT_GT(tinted, 2000u) << "the zone's squares are tinted magenta";
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  zones->removeZone(field->id);
  delete plain;
  delete shown;
}
