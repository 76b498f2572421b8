// The batched houses drawn before the terrain, in a real OpenGL window
// (Mesa's software renderer, SDL's offscreen driver): houses sunk a little
// into a kvterrain-made terrain with a detail texture, ghosted to a local
// client and drawn through SceneGraph::renderScene. The terrain then draws
// only where it is nearer than the houses (its first pass loses depth ties
// to them, its later passes keep to where that pass won); each view must
// be the frame of the terrain drawn first. Without a display the test is
// skipped.
#include <cstdlib>
#include <string>

#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/gameConnection.h"
#include "game/shapeBatch.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "shapeFrameFixture.h"
#include "support/glFrame.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;
constexpr S32 c_side = 6; // houses a side of the square

// The frame's stencil clears: one each time the terrain draws after the batch.
struct StencilClears {
  static inline U32 count = 0;
  static void GLAPIENTRY clear(GLbitfield mask)
  {
    count += (mask & GL_STENCIL_BUFFER_BIT) ? 1 : 0;
    gGL.glClear_.real(mask);
  }
};

class TerrainAfterShapesFrame : public ShapeFrameTest {
protected:
  TerrainAfterShapesFrame() : ShapeFrameTest("terrainaftershapes", c_width, c_height) {}

  void TearDown() override
  {
    SceneState::setTerrainAfterDeferred(true);
    gGL.glClear_.active = gGL.glClear_.real;
    ShapeFrameTest::TearDown();
  }

  static bool writeBitmap(const char *name, U8 r, U8 g, U8 b, bool checks)
  {
    GBitmap bitmap(64, 64, false, GBitmap::FormatRGB24);
    for (U32 y = 0; y < 64; ++y)
      for (U32 x = 0; x < 64; ++x) {
        U8 *p = bitmap.getAddress(x, y);
        const U8 k = checks && ((x / 4 + y / 4) & 1) ? 40 : 0;
        p[0] = U8(r - k), p[1] = U8(g - k), p[2] = U8(b - k);
      }
    return glFrame::writePng(bitmap, name);
  }

  // A square of houses on hilly ground round the map's centre, each sunk
  // 0.3 into the ground where it stands and turned its own way.
  bool buildScene()
  {
    const std::string command = std::string(KV_KVTERRAIN_PATH) +
                                " --seed 5 --size 255 --scale 4 --base 2 --roughness 0.5"
                                " --material grass scene.ter > /dev/null";
    if (std::system(command.c_str()) != 0 || !writeBitmap("grass.png", 90, 140, 70, false) ||
        !writeBitmap("detail.png", 200, 200, 200, true))
      return false;
    eval("new Sky() { visibleDistance = 500; fogDistance = 300; fogColor = \"0.6 0.7 0.8 1\"; };");
    eval("new Sun() { openGLAzimuth = 120; openGLElevation = 35; openGLColor = \"0.6 0.6 0.55 1\";"
         " openGLAmbient = \"0.3 0.3 0.35 1\"; };");
    eval("new TerrainBlock(Terrain) { terrainFile = \"scene.ter\"; detailTexture = \"detail.png\"; };");
    TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
    EXPECT_NE(terrain, nullptr);
    if (!terrain)
      return false;
    eval("datablock StaticShapeData(HouseData) { shapeFile = \"shapes/house/house.dts\"; };");
    mCentre = getWorldCenterPoint();
    for (S32 i = 0; i < c_side * c_side; ++i) {
      const F32 x = mCentre.x + F32(i % c_side - c_side / 2) * 6.0f;
      const F32 y = mCentre.y + F32(i / c_side - c_side / 2) * 6.0f;
      const F32 z = terrain->getHeight(x, y) - 0.3f;
      eval(("new StaticShape(House" + std::to_string(i) + ") { dataBlock = HouseData; position = \"" + std::to_string(x) + " " +
            std::to_string(y) + " " + std::to_string(z) + "\"; rotation = \"0 0 1 " + std::to_string(i * 37) +
            "\"; };"));
    }
    connectLocal();
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    server->setScopeObject(terrain);
    server->activateGhosting();
    auto ghosted = [&](const std::string &name) {
      const S32 index = server->getGhostIndex(dynamic_cast<NetObject *>(Sim::findObject(name.c_str())));
      return index >= 0 && client->resolveGhost(index) != nullptr;
    };
    auto ready = [&] {
      S32 n = ghosted("Terrain") ? 1 : 0;
      for (S32 i = 0; i < c_side * c_side; ++i)
        n += ghosted("House" + std::to_string(i)) ? 1 : 0;
      return n == c_side * c_side + 1;
    };
    for (U32 i = 0; i < 300 && !ready(); ++i)
      frame(32);
    for (U32 i = 0; i < 10; ++i)
      frame(32); // the sky follows
    EXPECT_TRUE(ready()) << "the terrain and the houses are ghosted";
    mClient = dynamic_cast<TerrainBlock *>(client->resolveGhost(server->getGhostIndex(terrain)));
    return ready();
  }

  GBitmap *renderFrame(const Point3F &eye, F32 pitch)
  { return renderSceneFrom(eye, EulerF(pitch, 0.0f, 0.0f), 1000); }

  Point3F mCentre;
  TerrainBlock *mClient = nullptr;
};

TEST_F(TerrainAfterShapesFrame, TheFrameIsTheOneOfTheTerrainDrawnFirst)
{
  ASSERT_TRUE(buildScene());
  gGL.glClear_.active = StencilClears::clear;
  struct View {
    const char *name;
    Point3F offset;
    F32 pitch;
  };
  // Low across the houses (rows behind rows, the walls meeting the ground)
  // and from high above.
  const View views[] = {
      {"across", Point3F(0.0f, -40.0f, 8.0f), 0.15f},
      {"from above", Point3F(0.0f, -30.0f, 45.0f), 0.9f},
  };
  delete renderFrame(mCentre + views[0].offset, views[0].pitch); // the first frame puts the batch in place
  for (const View &view : views) {
    SCOPED_TRACE(view.name);
    const Point3F eye = mCentre + view.offset;
    const U32 drawnBefore = ShapeBatch::instancesDrawn();
    StencilClears::count = 0;
    SceneState::setTerrainAfterDeferred(true);
    GBitmap *after = renderFrame(eye, view.pitch);
    EXPECT_EQ(StencilClears::count, 1u) << "the terrain drew after the batch";
    EXPECT_GE(ShapeBatch::instancesDrawn() - drawnBefore, U32(c_side)) << "houses in view waited in the batch";
    SceneState::setTerrainAfterDeferred(false);
    StencilClears::count = 0;
    GBitmap *first = renderFrame(eye, view.pitch);
    EXPECT_EQ(StencilClears::count, 0u);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(first, nullptr);
    // Two frames drawn alike may already differ by a step in a few pixels.
    EXPECT_EQ(glFrame::differingShare(*first, *after, 1), 0.0) << "share of the pixels that differ by more than one";
    EXPECT_LE(glFrame::differingShare(*first, *after, 0), 0.0001) << "share of the pixels that differ";
    delete after;
    delete first;
  }
  // The footprint overlay blends over what it finds: with it the terrain
  // draws in its turn.
  ASSERT_NE(mClient, nullptr);
  mClient->setDataField(StringTable->insert("FootRender"), nullptr, "1");
  StencilClears::count = 0;
  delete renderFrame(mCentre + views[0].offset, views[0].pitch);
  EXPECT_EQ(StencilClears::count, 0u) << "the terrain drew before the batch";
}

} // namespace
