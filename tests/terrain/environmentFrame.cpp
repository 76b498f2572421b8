#include "environmentFrame.h"

#include <dlfcn.h>

#include "console/console.h"
#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "math/mMatrix.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrain/terrData.h"
#include "terrain/waterBlock.h"

#ifndef KV_MESA_SWRAST_DRIVER
#define KV_MESA_SWRAST_DRIVER "swrast_dri.so"
#endif

void EnvironmentFrameTest::SetUp()
{
  EnvironmentTest::SetUp();
  // Held for the whole run, the GL libraries' blocks stay traceable for the
  // leak checker.
  static void *glx = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  static void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  static void *driver = dlopen(KV_MESA_SWRAST_DRIVER, RTLD_NOW | RTLD_LOCAL);
  (void)glx, (void)egl, (void)driver;
  Platform::windowHooks() = Platform::WindowHooks();
  Platform::init();
  Video::installWindowHooks();
  Con::setVariable("$pref::Video::displayDevice", "OpenGL");
  Con::setVariable("$pref::Video::resolution", "800 600 32");
  Con::setVariable("$pref::Video::fullScreen", "0");
  Con::setBoolVariable("$DisableSystemProfiling", true);
  if (!Platform::initWindow(c_frameWidth, c_frameHeight, "environment frame"))
    GTEST_SKIP() << "no display to open an OpenGL window on";
  mWindowOpen = true;
  TextureManager::create();
}

void EnvironmentFrameTest::TearDown()
{
  EnvironmentTest::TearDown(); // the ghosts give their textures back
  if (TextureManager::isCreated())
    TextureManager::destroy();
  Platform::shutdown();
  Platform::windowHooks() = Platform::WindowHooks();
  Video::init();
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

GBitmap *EnvironmentFrameTest::renderFrame(bool readBack)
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
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 2000);
  glMatrixMode(GL_MODELVIEW);
  // The camera south of the valley, 90 units up, looking north and a little
  // down.
  MatrixF camera(EulerF(0.25f, 0.0f, 0.35f));
  camera.setColumn(3, Point3F(-60.0f, -330.0f, 90.0f));
  camera.inverse();
  glLoadIdentity();
  dglMultMatrix(&camera);
  gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
  if (glGetError() != GL_NO_ERROR || !readBack) {
    Video::swapBuffers();
    return nullptr;
  }
  GBitmap *frame = new GBitmap(c_frameWidth, c_frameHeight, false, GBitmap::FormatRGB24);
  U8 *rows = new U8[size_t(c_frameWidth) * c_frameHeight * 3];
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, c_frameWidth, c_frameHeight, GL_RGB, GL_UNSIGNED_BYTE, rows);
  for (S32 y = 0; y < c_frameHeight; y++)
    dMemcpy(frame->getAddress(0, U32(y)), rows + size_t(c_frameHeight - 1 - y) * c_frameWidth * 3,
            size_t(c_frameWidth) * 3);
  delete[] rows;
  Video::swapBuffers();
  return frame;
}

bool EnvironmentFrameTest::writePng(const GBitmap &bitmap, const std::string &path)
{
  FileStream out;
  return out.open(path.c_str(), File::Write) && bitmap.writePNG(out);
}
