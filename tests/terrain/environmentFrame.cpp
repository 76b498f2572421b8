/*
 * Opens a window, builds a small scene on the server and draws the client's ghosts of it from one
 * fixed camera, so that frames of separate calls can be compared pixel by pixel. Tests call
 * buildScene first and then renderFrame as often as they need. Each renderFrame sets its viewport,
 * depth state and matrices afresh.
 */
#include "environmentFrame.h"

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "math/mMatrix.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/glFrame.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrain/terrData.h"
#include "terrain/waterBlock.h"

void EnvironmentFrameTest::SetUp()
{
  EnvironmentTest::SetUp();
  if (!glFrame::openWindow(c_frameWidth, c_frameHeight, "environment frame"))
    GTEST_SKIP() << "no display to open an OpenGL window on";
  mWindowOpen = true;
  TextureManager::create();
}

void EnvironmentFrameTest::TearDown()
{
  EnvironmentTest::TearDown(); // the ghosts give their textures back
  // TearDown also runs after a skipped SetUp, when no texture manager was created.
  if (TextureManager::isCreated())
    TextureManager::destroy();
  // Closed last, since freeing textures needs the GL context.
  glFrame::closeWindow();
}

bool EnvironmentFrameTest::buildScene(bool withLake)
{
  const std::string path = makeTerrainFiles();
  if (path.empty())
    return false;
  Sun *sun = addSun();
  Sky *sky = addSky();
  TerrainBlock *terrain = mTerrain = addTerrain(path);
  if (!ghostOf(sun) || !ghostOf(sky) || !ghostOf(terrain))
    return false;
  if (!withLake)
    return true;
  WaterBlock *lake = addLake();
  return ghostOf(lake) != nullptr;
}

GBitmap *EnvironmentFrameTest::renderFrame(bool readBack, const std::function<void()> &after)
{
  glViewport(0, 0, c_frameWidth, c_frameHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  dglSetViewport(RectI(0, 0, c_frameWidth, c_frameHeight));
  // Half a width of 0.5 at near distance 0.5 gives a 90 degree horizontal view; 1.0 by 0.75
  // matches 800 x 600.
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 2000);
  glMatrixMode(GL_MODELVIEW);
  // The camera south of the valley, 90 units up, looking north and a little
  // down.
  MatrixF camera(EulerF(0.25f, 0.0f, 0.35f));
  camera.setColumn(3, Point3F(-60.0f, -330.0f, 90.0f));
  // Turns the camera's placement in the world into the world-to-camera transform that the model
  // view needs.
  camera.inverse();
  glLoadIdentity();
  dglMultMatrix(&camera);
  gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
  if (after)
    after();
  // A GL error yields null, just as readBack off does.
  if (glGetError() != GL_NO_ERROR || !readBack) {
    Video::swapBuffers();
    return nullptr;
  }
  // Read before the swap, which leaves the back buffer undefined.
  GBitmap *frame = glFrame::readBackBuffer(c_frameWidth, c_frameHeight);
  Video::swapBuffers();
  return frame;
}
