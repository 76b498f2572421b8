// What the terrain draws after its ground, in a real OpenGL window (Mesa's
// software renderer, SDL's offscreen driver): the ring of border pieces with
// the shape of the "DefaultBorder" image data block round what the god
// camera sees, and the footprint overlay of the detail grid. A kvterrain-made
// terrain is made on the server and drawn from its ghost through
// SceneGraph::renderScene from a fixed camera; the frames are compared with
// stored images within a tolerance. Without a display the test is skipped.
//
// The stored images are data/terrain_border_reference.png and
// data/terrain_footprint_reference.png. To make them again (after a
// deliberate change to what the frame draws), from the build folder:
//   KV_TERRAIN_OVERLAY_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/gamebase/test_gamebase
//     --gtest_filter='TerrainOverlayFrame.*'
// which writes the frames over the stored images; check them by eye first.
#include <cstdlib>
#include <cmath>
#include <string>

#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "game/shapeBatch.h"
#include "game/shapeImage.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "sceneGraph/sceneGraph.h"
#include "shapeFrameFixture.h"
#include "support/glFrame.h"
#include "terrain/sun.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;
constexpr S32 c_channelTolerance = 16;
constexpr F64 c_maxDiffering = 0.01;

// The ground rectangle the test's god camera sees (set per case).
Point3F gViewCorners[4];
bool viewCorners(Point3F corners[4])
{
  for (S32 i = 0; i < 4; ++i)
    corners[i] = gViewCorners[i];
  return true;
}
void setView(F32 x0, F32 y0, F32 x1, F32 y1)
{
  gViewCorners[0].set(x0, y1, 0);
  gViewCorners[1].set(x1, y1, 0);
  gViewCorners[2].set(x1, y0, 0);
  gViewCorners[3].set(x0, y0, 0);
}

class TerrainOverlayFrame : public ShapeFrameTest {
protected:
  TerrainOverlayFrame() : ShapeFrameTest("terrainoverlay", c_width, c_height) {}

  void SetUp() override
  {
    ShapeFrameTest::SetUp();
    mSavedHooks = TerrainGameData::borderHooks();
  }
  void TearDown() override
  {
    ShapeBatch::setEnabled(true);
    TerrainGameData::borderHooks() = mSavedHooks;
    ShapeFrameTest::TearDown();
  }

  // A flat-ish terrain with the border 60 units round the map's centre,
  // ghosted to a local client; the border data block shows the tree.
  bool buildScene(const std::string &terrainFields)
  {
    const std::string command = std::string(KV_KVTERRAIN_PATH) +
                                " --seed 3 --size 255 --scale 4 --base 2 --roughness 0.2"
                                " --material grass scene.ter > /dev/null";
    if (std::system(command.c_str()) != 0 || !writeGrass())
      return false;
    eval("datablock ShapeBaseImageData(DefaultBorder) { shapeFile = \"shapes/tree/tree.dts\"; };");
    ShapeBaseImageData *image = dynamic_cast<ShapeBaseImageData *>(Sim::findObject("DefaultBorder"));
    char error[256] = "";
    if (!image || !image->preload(false, error))
      return false;
    eval("new Sky() { visibleDistance = 500; fogDistance = 400; fogColor = \"0.6 0.7 0.8 1\"; };");
    eval("new Sun() { openGLAzimuth = 120; openGLElevation = 35; openGLColor = \"0.6 0.6 0.55 1\";"
         " openGLAmbient = \"0.3 0.3 0.35 1\"; };");
    eval("new TerrainBlock(Terrain) { terrainFile = \"scene.ter\"; borderRadius = 60; borderDiff = 8;"
         " borderRandomRotate = false; " + terrainFields + " };");
    TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
    if (!terrain)
      return false;
    connectLocal();
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    server->setScopeObject(terrain);
    server->activateGhosting();
    for (U32 i = 0; i < 300 && !(mClient = resolve(server, client, terrain)); ++i)
      frame(32);
    for (U32 i = 0; i < 10; ++i)
      frame(32); // the sky follows
    return mClient != nullptr;
  }
  static TerrainBlock *resolve(GameConnection *server, GameConnection *client, NetObject *object)
  {
    const S32 index = server->getGhostIndex(object);
    return index >= 0 ? dynamic_cast<TerrainBlock *>(client->resolveGhost(index)) : nullptr;
  }
  static bool writeGrass()
  {
    GBitmap bitmap(64, 64, false, GBitmap::FormatRGB24);
    for (U32 y = 0; y < 64; ++y)
      for (U32 x = 0; x < 64; ++x) {
        U8 *p = bitmap.getAddress(x, y);
        p[0] = 90, p[1] = 140, p[2] = 70;
      }
    return glFrame::writePng(bitmap, "grass.png");
  }

  // From the south of the map's centre, looking north and down.
  GBitmap *renderFrame(const Point3F &at, F32 pitch)
  { return renderSceneFrom(at, EulerF(pitch, 0.0f, 0.0f), 1000, true); }
  // The pixels of a that differ from b by more than 30 in some channel.
  static U64 changed(const GBitmap &a, const GBitmap &b)
  {
    U64 n = 0;
    for (U32 y = 0; y < U32(c_height); ++y)
      for (U32 x = 0; x < U32(c_width); ++x) {
        ColorI p, q;
        a.getColor(x, y, p);
        b.getColor(x, y, q);
        n += std::abs(p.red - q.red) > 30 || std::abs(p.green - q.green) > 30 || std::abs(p.blue - q.blue) > 30;
      }
    return n;
  }
  ::testing::AssertionResult matches(const GBitmap &frame, const char *name, bool *wrote)
  {
    return glFrame::matchesReference(frame, std::string(KV_TEST_DATA_DIR) + "/" + name + "_reference.png",
                                     (mHome / (std::string(name) + "_frame.png")).string(), c_channelTolerance,
                                     c_maxDiffering, "KV_TERRAIN_OVERLAY_WRITE_REFERENCE", wrote);
  }

  TerrainGameData::BorderHooks mSavedHooks;
  TerrainBlock *mClient = nullptr;
};

TEST_F(TerrainOverlayFrame, TheBorderPiecesStandRoundTheGodCamerasView)
{
  ASSERT_TRUE(buildScene(""));
  const Point3F centre = getWorldCenterPoint();
  const Point3F eye(centre.x, centre.y - 110.0f, centre.z + 45.0f);
  // Without the god camera's view nothing of the border is drawn.
  TerrainGameData::borderHooks().viewCorners = nullptr;
  GBitmap *bare = renderFrame(eye, 0.3f);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(TerrainGameData::getBorderPiecesDrawn(mClient), 0);

  // A view far from the ring draws none either.
  TerrainGameData::borderHooks().viewCorners = viewCorners;
  setView(centre.x + 400, centre.y + 400, centre.x + 440, centre.y + 440);
  delete renderFrame(eye, 0.3f);
  EXPECT_EQ(TerrainGameData::getBorderPiecesDrawn(mClient), 0);

  // The view round the south of the ring: the pieces there stand on the
  // ground, the ones across the map are left out.
  setView(centre.x - 60, centre.y - 90, centre.x + 60, centre.y - 30);
  GBitmap *border = renderFrame(eye, 0.3f);
  ASSERT_NE(border, nullptr);
  const S32 drawn = TerrainGameData::getBorderPiecesDrawn(mClient);
  EXPECT_GT(drawn, 5);
  EXPECT_LT(drawn, S32(TerrainGameData::getBorderPieces(mClient).size()));
  EXPECT_GT(changed(*border, *bare), 3000u) << "the trees of the border show";

  bool wrote = false;
  EXPECT_TRUE(matches(*border, "terrain_border", &wrote));
  delete bare;
  delete border;
  if (wrote)
    GTEST_SKIP();
}

// While the scene defers its draws the pieces wait in the shape batch, and
// look as they do drawn one by one, to the byte (fogged near the sky's
// edge, or not).
TEST_F(TerrainOverlayFrame, BatchedBorderPiecesLookAsPiecesDrawnOneByOne)
{
  ASSERT_TRUE(buildScene(""));
  ShapeBatch::install();
  const Point3F centre = getWorldCenterPoint();
  TerrainGameData::borderHooks().viewCorners = viewCorners;
  struct View {
    const char *name;
    Point3F eye;
    F32 pitch;
  };
  const View views[] = {
      {"near the south of the ring", Point3F(centre.x, centre.y - 110.0f, centre.z + 45.0f), 0.3f},
      {"across the map, fogged", Point3F(centre.x, centre.y - 420.0f, centre.z + 60.0f), 0.15f},
  };
  setView(centre.x - 60, centre.y - 90, centre.x + 60, centre.y + 90);
  for (const View &view : views) {
    SCOPED_TRACE(view.name);
    ShapeBatch::setEnabled(false);
    GBitmap *single = renderFrame(view.eye, view.pitch);
    ShapeBatch::setEnabled(true);
    const U32 before = ShapeBatch::instancesDrawn();
    GBitmap *batched = renderFrame(view.eye, view.pitch);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(batched, nullptr);
    const S32 drawn = TerrainGameData::getBorderPiecesDrawn(mClient);
    EXPECT_GT(drawn, 5);
    EXPECT_EQ(ShapeBatch::instancesDrawn() - before, U32(drawn)) << "every piece waits in the batch";
    EXPECT_EQ(glFrame::differingShare(*single, *batched, 0), 0.0) << "share of the pixels that differ";
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    delete single;
    delete batched;
  }
}

TEST_F(TerrainOverlayFrame, TheFootprintOverlayColoursTheDetailCellsByTheirState)
{
  ASSERT_TRUE(buildScene("FootRender = true;"));
  TerrainGameData::borderHooks().viewCorners = nullptr;
  const Point3F centre = getWorldCenterPoint();
  const Point3F eye(centre.x, centre.y - 40.0f, centre.z + 30.0f);
  // Four bands of cells south of the centre: blocked red, passable blue,
  // placeable green and road black; the rest is left alone.
  detGrid *grid = getDetailGrid();
  ASSERT_NE(grid, nullptr);
  const Point2I base = worldToDetailCell(centre.x - 12.0f, centre.y - 16.0f);
  for (S32 band = 0; band < 4; ++band)
    for (S32 y = base.y + band * 4; y < base.y + band * 4 + 3; ++y)
      for (S32 x = base.x; x < base.x + 24; ++x) {
        bf2terr::detailTile *tile = grid->getTile(x, y);
        tile->blocked = 1;
        tile->state = band < 3 ? band : 3;
        tile->onRoad = band == 3 ? 1 : 0;
      }
  GBitmap *overlay = renderFrame(eye, 0.7f);
  ASSERT_NE(overlay, nullptr);
  // The same frame without the overlay.
  TerrainBlock *server = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  ASSERT_NE(server, nullptr);
  server->setDataField(StringTable->insert("FootRender"), nullptr, "0");
  server->inspectPostApply();
  for (U32 i = 0; i < 10; ++i)
    frame(32);
  GBitmap *plain = renderFrame(eye, 0.7f);
  ASSERT_NE(plain, nullptr);
  EXPECT_GT(changed(*overlay, *plain), 5000u) << "the cells are coloured and edged";
  U64 yellow = 0;
  for (U32 y = 0; y < U32(c_height); ++y)
    for (U32 x = 0; x < U32(c_width); ++x) {
      ColorI c;
      overlay->getColor(x, y, c);
      yellow += c.red > 200 && c.green > 200 && c.blue < 80;
    }
  EXPECT_GT(yellow, 1000u) << "the cell edges are yellow";

  bool wrote = false;
  EXPECT_TRUE(matches(*overlay, "terrain_footprint", &wrote));
  delete overlay;
  delete plain;
  for (S32 y = base.y; y < base.y + 16; ++y)
    for (S32 x = base.x; x < base.x + 24; ++x)
      *grid->getTile(x, y) = bf2terr::detailTile();
  if (wrote)
    GTEST_SKIP();
}

} // namespace
