// The set-up of a frame test of shapes in a real OpenGL window (Mesa's
// software renderer, SDL's offscreen driver): a scratch folder of the
// process's own holding the kvshape shapes, a fresh resource manager that
// reads shapes, terrain files and PNGs, the window, the texture manager and
// both scene graphs. Without a display the case is skipped.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "gameBaseTestEnv.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "support/glFrame.h"
#include "terrain/terrFile.h"
#include "lightingSystem/lightInfo.h"
#include "terrain/terrRender.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

class ShapeFrameTest : public GameSimTest {
protected:
  LightInfo mStandInSun;
  ShapeFrameTest(const char *name, S32 width, S32 height) : mName(name), mWidth(width), mHeight(height) {}

  void SetUp() override
  {
    namespace fs = std::filesystem;
    GameSimTest::SetUp();
    mHome = fs::current_path();
    mScratch = mHome / (std::string(mName) + "_" + std::to_string(::getpid()));
    fs::remove_all(mScratch);
    fs::create_directories(mScratch);
    fs::current_path(mScratch);
    fs::copy(KV_SHAPES_DIR, "shapes", fs::copy_options::recursive);
    ResManager::destroy();
    ResManager::create();
    ResourceManager->registerExtension(".dts", TSShape::createFromStream);
    ResourceManager->registerExtension(".ter", loadTerrainFile);
    ResourceManager->registerExtension(".png", readPng);
    if (!glFrame::openWindow(mWidth, mHeight, mName))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    mWindowOpen = true;
    TextureManager::create();
    createSceneGraphs();
    SceneState::resetRenderImagePool();
  }

  // A scene without a Sun: a grey light from above in the sun's slot (a
  // light record's own colour is black).
  void useStandInSun()
  {
    mStandInSun.mDirection.set(0.0f, 0.0f, -1.0f);
    mStandInSun.mColor.set(0.5f, 0.5f, 0.5f, 1.0f);
    mStandInSun.mAmbient.set(0.3f, 0.3f, 0.3f, 1.0f);
    mStandInSun.mCastsShadows = false;
    gClientLightManager().setSpecialLight(0, &mStandInSun);
  }

  void TearDown() override
  {
    if (gClientLightManager().getSpecialLight(0) == &mStandInSun)
      gClientLightManager().setSpecialLight(0, nullptr);
    GameSimTest::TearDown(); // the ghosts leave their scenes and give their textures back
    if (mWindowOpen) {
      destroySceneGraphs();
      SceneState::freeRenderImagePool();
      clearTerrainTextureCache();
      TSShapeInstance::releaseFogTexture(); // the shapes' fog texture goes with the manager
      TextureManager::destroy();
    }
    glFrame::closeWindow();
    ResManager::destroy();
    ResManager::create();
    std::filesystem::current_path(mHome);
    std::filesystem::remove_all(mScratch);
  }

  // The client scene through SceneGraph::renderScene from a camera at `eye`
  // turned by `turn`, on black, the frustum 1 x 0.75 at 0.5 m out to
  // farPlane; the frame read back before the swap (the caller deletes it).
  GBitmap *renderSceneFrom(const Point3F &eye, const EulerF &turn, F64 farPlane = 500, bool cullOff = false)
  {
    glViewport(0, 0, mWidth, mHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (cullOff)
      glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    dglSetViewport(RectI(0, 0, mWidth, mHeight));
    dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, farPlane);
    glMatrixMode(GL_MODELVIEW);
    MatrixF camera(turn);
    camera.setColumn(3, eye);
    camera.inverse();
    glLoadIdentity();
    dglMultMatrix(&camera);
    gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GBitmap *frame = glFrame::readBackBuffer(mWidth, mHeight);
    Video::swapBuffers();
    return frame;
  }

  static ResourceInstance *readPng(Stream &stream) { return GBitmap::findLoader(".png")->create(stream); }

  const char *mName;
  S32 mWidth, mHeight;
  std::filesystem::path mHome, mScratch;
  bool mWindowOpen = false;
};
