// Frames per second of one world frame at 800 x 600: a kvterrain-made
// terrain lit by the sun, a lake, the sky's backdrop and haze, drawn from a
// fixed camera through SceneGraph::renderScene (the scene of the terrain
// frame test). The client objects are copies filled from the server
// objects' full updates, as ghosting fills them. Headless:
//   SDL_VIDEODRIVER=offscreen build/benchmarks/environment/bench_environment
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "math/mMatrix.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "sim/netStringTable.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrain/terrData.h"
#include "terrain/terrRender.h"
#include "terrain/waterBlock.h"

namespace {

// A relative path, so the terrain and textures land under the folder the benchmark is started
// from.
const char *const c_dir = "bench_environment_files";

ResourceInstance *readPng(Stream &stream) { return GBitmap::findLoader(".png")->create(stream); }

// Writes a 64 x 64 PNG checkerboard of 8-texel squares around the given colour. False means the
// file could not be opened or the PNG not written; the && keeps writePNG from running on a stream
// that did not open.
bool writeTexture(const std::string &path, U8 r, U8 g, U8 b)
{
  GBitmap bitmap(64, 64, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < 64; ++y)
    for (U32 x = 0; x < 64; ++x) {
      U8 *p = bitmap.getAddress(x, y);
      // Squares whose column and row add up to an odd number are the lighter ones: red 200 becomes
      // 212 there and 188 on the others.
      const S32 shade = ((x / 8 + y / 8) & 1) ? 12 : -12;
      // The sum is clamped as S32 before narrowing, because a U8 would wrap: 250 + 12 would come
      // out as 6 instead of 255.
      p[0] = U8(std::clamp(S32(r) + shade, 0, 255));
      p[1] = U8(std::clamp(S32(g) + shade, 0, 255));
      p[2] = U8(std::clamp(S32(b) + shade, 0, 255));
    }
  FileStream out;
  return out.open(path.c_str(), File::Write) && bitmap.writePNG(out);
}

// Sets the fields from text the way a script would, and does so before registerObject, so the
// object already holds its values when it is registered.
template <class T> T *add(T *object, std::initializer_list<std::pair<const char *, std::string>> fields)
{
  for (const auto &[name, value] : fields)
    object->setDataField(StringTable->insert(name), nullptr, value.c_str());
  object->registerObject();
  Sim::getRootGroup()->addObject(object);
  return object;
}

// The client copy of a server object, filled from its full update.
template <class T> T *clientCopy(T *server)
{
  // One buffer per type T, overwritten by each call; the bytes are needed only until unpackUpdate
  // below has read them.
  static U8 buffer[1 << 16];
  BitStream out(buffer, sizeof(buffer));
  // All 32 mask bits are set, so every part of the state counts as changed and goes into the
  // update.
  server->packUpdate(nullptr, 0xFFFFFFFF, &out);
  T *client = new T;
  // The flag is set before unpacking and registration, so that both already see a client object.
  client->addNetFlags(NetObject::IsGhost);
  BitStream in(buffer, sizeof(buffer));
  client->unpackUpdate(nullptr, &in);
  // An object that failed to register does not belong to the sim, so it is deleted here.
  if (!client->registerObject()) {
    delete client;
    return nullptr;
  }
  Sim::getRootGroup()->addObject(client);
  return client;
}

// Builds everything the frame needs, in order of dependence: console, sim and resources, then the
// files on disk, then the window, and last the objects. It is meant to run once per process; false
// means a step failed and nothing can be drawn.
bool setUpScene()
{
  Con::init();
  NetStringTable::create();
  Sim::init();
  ResManager::create();
  ResourceManager->registerExtension(".ter", loadTerrainFile);
  ResourceManager->registerExtension(".png", readPng);
  std::filesystem::create_directories(c_dir);
  const std::string dir = c_dir;
  const std::string path = dir + "/scene.ter";
  const std::string command = std::string(KV_KVTERRAIN_PATH) +
                              " --seed 7 --size 255 --scale 60 --base 18 --roughness 0.45"
                              " --material sand --material grass --material rock " +
                              path + " > /dev/null";
  // A non-zero exit status from the terrain tool ends the set-up before any texture is written.
  if (std::system(command.c_str()) != 0 || !writeTexture(dir + "/sand.png", 200, 180, 120) ||
      !writeTexture(dir + "/grass.png", 70, 130, 50) || !writeTexture(dir + "/rock.png", 120, 115, 110) ||
      !writeTexture(dir + "/water.png", 30, 70, 120))
    return false;

  // RTLD_GLOBAL opens the library's symbols to later lookups in the process, and the handle is
  // never closed, so the library stays loaded.
  static void *glx = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  (void)glx;
  Platform::init();
  Video::installWindowHooks();
  // The display preferences are set before initWindow, with the same 800 x 600 that it is given
  // and that renderFrame draws at.
  Con::setVariable("$pref::Video::displayDevice", "OpenGL");
  Con::setVariable("$pref::Video::resolution", "800 600 32");
  Con::setVariable("$pref::Video::fullScreen", "0");
  if (!Platform::initWindow(800, 600, "environment benchmark"))
    return false;
  TextureManager::create();
  createSceneGraphs();
  SceneState::resetRenderImagePool();

  Sun *sun = add(new Sun, {{"openGLAzimuth", "225"},
                           {"openGLElevation", "40"},
                           {"openGLColor", "0.5 0.5 0.45 1"},
                           {"openGLAmbient", "0.2 0.2 0.25 1"}});
  Sky *sky = add(new Sky, {{"visibleDistance", "700"},
                           {"fogDistance", "250"},
                           {"fogColor", "0.6 0.7 0.8 1"},
                           {"fogVolume1", "120 0 15"},
                           {"fogVolumeColor1", "0.7 0.75 0.8 1"}});
  TerrainBlock *terrain = add(new TerrainBlock, {{"terrainFile", path}});
  if (!clientCopy(sun) || !clientCopy(sky) || !clientCopy(terrain))
    return false;
  WaterBlock *lake = add(new WaterBlock, {{"position", "-512 -512 0"},
                                          {"scale", "1024 1024 30"},
                                          {"surfaceOpacity", "0.7"},
                                          {"waveMagnitude", "0"},
                                          {"surfaceTexture", dir + "/water.png"}});
  return clientCopy(lake) != nullptr;
}

void renderFrame()
{
  glViewport(0, 0, 800, 600);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  dglSetViewport(RectI(0, 0, 800, 600));
  // Half the width equals the near distance (0.5), which gives a 90 degree horizontal view; 0.5 to
  // 0.375 is the 4:3 shape of the viewport.
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 2000);
  glMatrixMode(GL_MODELVIEW);
  // The matrix first places the camera in the world; inverse() then turns it into the
  // world-to-camera transform that the modelview matrix needs.
  MatrixF camera(EulerF(0.25f, 0.0f, 0.35f));
  camera.setColumn(3, Point3F(-60.0f, -330.0f, 90.0f));
  camera.inverse();
  glLoadIdentity();
  dglMultMatrix(&camera);
  gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
  // Waits until the drawing is done, so a frame's time covers the rendering and not just the
  // queueing of commands.
  glFinish();
  Video::swapBuffers();
}

void EnvironmentFrame(benchmark::State &state)
{
  // The library may call this function several times while it looks for an iteration count; the
  // static keeps the set-up to one run and remembers a failure too.
  static const bool ready = setUpScene();
  if (!ready) {
    state.SkipWithError("no OpenGL window or scene files");
    return;
  }
  renderFrame(); // textures made once
  for (auto _ : state)
    renderFrame();
  // kIsRate divides the count by the elapsed time: 100 frames in 2 s show as 50.
  state.counters["fps"] = benchmark::Counter(F64(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time is measured because waiting in glFinish, or work on other threads, would not show in
// the main thread's processor time.
BENCHMARK(EnvironmentFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
