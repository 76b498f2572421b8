// The frame harness of the drawing benchmarks: the console, sim and
// resource manager, an 800 x 600 OpenGL window (SDL_VIDEODRIVER=offscreen on
// Mesa's software renderer when headless) with the texture manager and both
// scene graphs, and one whole frame drawn through SceneGraph::renderScene.
#pragma once

#include <dlfcn.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "sim/netStringTable.h"

namespace benchFrame {

// True when the window opened (once per process).
inline bool openScene(const char *title)
{
  static const bool window = [title] {
    Con::init();
    NetStringTable::create();
    Sim::init();
    ResManager::create();
    static void *glx = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    (void)glx;
    Platform::init();
    Video::installWindowHooks();
    Con::setVariable("$pref::Video::displayDevice", "OpenGL");
    Con::setVariable("$pref::Video::resolution", "800 600 32");
    Con::setVariable("$pref::Video::fullScreen", "0");
    const bool opened = Platform::initWindow(800, 600, title);
    if (opened) {
      TextureManager::create();
      createSceneGraphs();
      SceneState::resetRenderImagePool();
    }
    return opened;
  }();
  return window;
}

// One frame: cleared, the client scene drawn from the origin along +y,
// finished and shown.
inline void renderFrame()
{
  glViewport(0, 0, 800, 600);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  dglSetViewport(RectI(0, 0, 800, 600));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 500);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
  glFinish();
  Video::swapBuffers();
}

} // namespace benchFrame
