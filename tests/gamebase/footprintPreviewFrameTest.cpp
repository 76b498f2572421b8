// The placement preview of a game object in a real OpenGL window (Mesa's
// software renderer, SDL's offscreen driver): a 6 x 4 footprint over a
// kvterrain-made terrain with a road row, clear cells and two blocked tiles,
// drawn as translucent blue, green and red blocks with yellow outlines. The
// frame is compared with data/footprint_preview_reference.png within a
// tolerance; a house shape's preview is drawn by the scene's render alone.
// Without a display the tests are skipped. To make the image again:
//   KV_FOOTPRINT_PREVIEW_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/gamebase/test_gamebase
//     --gtest_filter='FootprintPreviewFrame.TheFootprint*'
#include <cstdlib>
#include <string>

#include "dgl/dgl.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "sceneGraph/sceneGraph.h"
#include "shapeFrameFixture.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"

namespace {

constexpr S32 c_width = 640, c_height = 480;

class FootprintPreviewFrame : public ShapeFrameTest {
protected:
  FootprintPreviewFrame() : ShapeFrameTest("footprintpreview", c_width, c_height) {}

  // squareSize: the terrain block's field ("" leaves its default).
  bool buildScene(const std::string &squareSize = "")
  {
    const std::string command = std::string(KV_KVTERRAIN_PATH) +
                                " --seed 3 --size 64 --scale 2 --base 2 --roughness 0.1 --material grass scene.ter > /dev/null";
    if (std::system(command.c_str()) != 0)
      return false;
    GBitmap bitmap(64, 64, false, GBitmap::FormatRGB24);
    for (U32 y = 0; y < 64; ++y)
      for (U32 x = 0; x < 64; ++x) {
        U8 *p = bitmap.getAddress(x, y);
        p[0] = 90, p[1] = 110, p[2] = 80;
      }
    if (!glFrame::writePng(bitmap, "grass.png"))
      return false;
    const std::string scene =
        "new Sun() { openGLAzimuth = 120; openGLElevation = 60; openGLColor = \"0.6 0.6 0.6 1\";"
        " openGLAmbient = \"0.4 0.4 0.4 1\"; };"
        "new TerrainBlock(Terrain) { terrainFile = \"scene.ter\"; " +
        (squareSize.empty() ? std::string() : "squareSize = " + squareSize + ";") + " };";
    Con::evaluate(scene.c_str(), false, nullptr);
    TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
    if (!terrain)
      return false;
    connectLocal();
    GameConnection *server = GameConnection::getLocalClientConnection();
    server->setScopeObject(terrain);
    server->activateGhosting();
    for (U32 i = 0; i < 300 && server->getGhostIndex(terrain) < 0; ++i)
      frame(32);
    for (U32 i = 0; i < 10; ++i)
      frame(32);
    return server->getGhostIndex(terrain) >= 0;
  }

  // The frame from a camera south of the point and above it, looking down.
  void renderFrame(const Point3F &at, F32 back, F32 up)
  {
    glViewport(0, 0, c_width, c_height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    dglSetViewport(RectI(0, 0, c_width, c_height));
    dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 1000);
    glMatrixMode(GL_MODELVIEW);
    MatrixF camera(EulerF(1.2f, 0.0f, 0.0f));
    camera.setColumn(3, Point3F(at.x, at.y - back, getTerrainHeightAt(at.x, at.y) + up));
    camera.inverse();
    glLoadIdentity();
    dglMultMatrix(&camera);
    gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
  }

  static GBitmap *readFrame()
  {
    GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
    Video::swapBuffers();
    return frame;
  }

  struct Colours {
    bool blue = false, green = false, red = false, yellow = false;
  };
  // Which of the footprint's colours and its outline show in the frame.
  static Colours coloursIn(const GBitmap &frame)
  {
    Colours c;
    for (U32 y = 0; y < U32(c_height); ++y)
      for (U32 x = 0; x < U32(c_width); ++x) {
        ColorI p;
        frame.getColor(x, y, p);
        c.yellow |= p.red > 200 && p.green > 200 && p.blue < 80;
        c.red |= p.red > p.green + 10 && p.blue < p.green;
        c.blue |= p.blue > p.red + 30 && p.blue > p.green;
        c.green |= p.green > p.red + 40 && p.green > p.blue + 40;
      }
    return c;
  }
};

TEST_F(FootprintPreviewFrame, TheFootprintShowsRoadClearAndBlockedCells)
{
  ASSERT_TRUE(buildScene());
  // Row 0 is road (value 5 bound to the road texture), the rest clear;
  // two tiles under the footprint refuse building.
  Con::evaluate(R"(
    datablock KVGameObjData(PreviewHouse) {
      footprintSize = "6 4";
      footprintCenter = "3 2";
      footprintSetRow = "5 5 5 5 5 5";
      footprintSetRow = "0 0 0 0 0 0";
      footprintSetRow = "0 0 0 0 0 0";
      footprintSetRow = "0 0 0 0 0 0";
      bindFootprintTexture = "5 2";
      slopePlacement = true;
    };
    datablock KVGameObjData(PreviewCursor) { sortType = 3; };
  )", false, nullptr);
  const Point3F centre = getWorldCenterPoint();
  KVG::KVGameObj *house = dynamic_cast<KVG::KVGameObj *>(Sim::findObject(Con::evaluate(
      ("return new KVGameObj() { dataBlock = PreviewHouse; position = \"" + std::to_string(centre.x) + " " +
       std::to_string(centre.y) + " " + std::to_string(getTerrainHeightAt(centre.x, centre.y)) + "\"; };")
          .c_str(),
      false, nullptr)));
  KVG::KVGameObj *cursor = dynamic_cast<KVG::KVGameObj *>(
      Sim::findObject(Con::evaluate("return new KVGameObj() { dataBlock = PreviewCursor; };", false, nullptr)));
  ASSERT_NE(house, nullptr);
  ASSERT_NE(cursor, nullptr);
  house->SetAttachedObject(S32(cursor->getId()));
  const Point2I origin = worldToDetailCell(centre.x - 0.0f, centre.y - 0.0f);
  detGrid *grid = getDetailGrid();
  ASSERT_NE(grid, nullptr);
  grid->getTile(origin.x - 2, origin.y + 1)->state = 0;
  grid->getTile(origin.x + 1, origin.y)->state = 0;

  renderFrame(centre, 4.0f, 10.0f);
  const bool placeable = house->PreviewPlacement(true);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GBitmap *frame = readFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(placeable);
  EXPECT_FALSE(bf2terr::getLastPlacementResult());

  // Somewhere in the frame each of the three colours and the outline shows.
  const Colours c = coloursIn(*frame);
  EXPECT_TRUE(c.yellow && c.red && c.blue && c.green) << c.yellow << c.red << c.blue << c.green;
  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TEST_DATA_DIR) + "/footprint_preview_reference.png",
                                        (mHome / "footprint_preview_frame.png").string(), 16, 0.01,
                                        "KV_FOOTPRINT_PREVIEW_WRITE_REFERENCE", &wrote));
  delete frame;
  if (wrote)
    GTEST_SKIP();
}

} // namespace

namespace {

// The town's way: a house shape on a terrain of square size 2 (detail cells
// under one terrain unit), its client copy attached to itself as the play
// view attaches a preview, drawn by the scene alone. Its footprint of 1s
// (listed visible) shows green with one red cell where the ground refuses
// building, and the verdict reaches the shared placement flag.
TEST_F(FootprintPreviewFrame, AShapesPreviewDrawsItsFootprintInTheScene)
{
  ASSERT_TRUE(buildScene("2"));
  Con::evaluate(R"(
    datablock KVGameObjData(PreviewShapeHouse) {
      shapeFile = "shapes/house/house.dts";
      footprintSize = "8 8";
      footprintCenter = "4 4";
      footprintSetRow = "1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1";
      footprintSetRow = "1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1";
      footprintSetRow = "1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1";
      footprintSetRow = "1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1";
      setFootprintVisible = "1"; clearPlacement = true; slopePlacement = true;
    };
  )", false, nullptr);
  const Point3F centre = getWorldCenterPoint();
  KVG::KVGameObj *house = dynamic_cast<KVG::KVGameObj *>(Sim::findObject(Con::evaluate(
      ("return new KVGameObj() { dataBlock = PreviewShapeHouse; position = \"" + std::to_string(centre.x) + " " +
       std::to_string(centre.y) + " " + std::to_string(centre.z) + "\"; };")
          .c_str(),
      false, nullptr)));
  ASSERT_NE(house, nullptr);
  GameConnection *server = GameConnection::getLocalClientConnection();
  GameConnection *client = GameConnection::getConnectionToServer();
  server->setScopeObject(house);
  KVG::KVGameObj *ghost = nullptr;
  for (U32 i = 0; i < 300 && !ghost; ++i) {
    frame(32);
    const S32 index = server->getGhostIndex(house);
    ghost = index >= 0 ? dynamic_cast<KVG::KVGameObj *>(client->resolveGhost(index)) : nullptr;
  }
  ASSERT_NE(ghost, nullptr);
  frame(32);
  ghost->SetAttachedObject(S32(ghost->getId()));
  // A tile at the footprint's south-west corner refuses building.
  const Point2I corner = worldToDetailCell(centre.x - 3.5f, centre.y - 3.5f);
  detGrid *grid = getDetailGrid();
  ASSERT_NE(grid, nullptr);
  grid->getTile(corner.x, corner.y)->state = 0;
  bf2terr::setLastPlacementResult(true);

  renderFrame(centre, 5.0f, 14.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GBitmap *frame = readFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(bf2terr::getLastPlacementResult()) << "the scene's render ran the placement check";
  const Colours c = coloursIn(*frame);
  EXPECT_TRUE(c.yellow && c.red && c.green) << c.yellow << c.red << c.green;
  EXPECT_FALSE(c.blue) << "no road cell";
  glFrame::writePng(*frame, (mHome / "footprint_scene_frame.png").string());
  delete frame;
  bf2terr::setLastPlacementResult(false);
}

} // namespace
