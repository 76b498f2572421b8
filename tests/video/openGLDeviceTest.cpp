// The OpenGL display device in a real rendering context: Mesa's software
// renderer under SDL's offscreen driver (EGL, no X server).
#include <dlfcn.h>

#include <SDL2/SDL.h>

#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"
#include "platformLinux/linuxWindow.h"
#include "videoTestUtil.h"

namespace {

struct OpenGLDeviceTest : ::testing::Test {
  TextureGame game;

  void SetUp() override
  {
    // SDL loads and unloads the EGL library with every OpenGL window; held
    // for the whole run, Mesa's blocks stay traceable for the leak checker.
    static void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    (void)egl;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Platform::windowHooks() = Platform::WindowHooks();
    Platform::init();
    ASSERT_TRUE(gWindowState.sdlVideo);
    Video::installWindowHooks();
    clearVariables({"$pref::Video::profiledVendor", "$pref::Video::profiledRenderer", "$pref::Video::defaultsVendor",
                    "$pref::Video::defaultsRenderer", "$pref::Video::clipHigh", "$pref::Video::only16",
                    "$pref::Video::allowOpenGL", "$pref::Video::allowD3D", "$pref::Video::appliedPref"});
    Con::setVariable("$pref::Video::displayDevice", "OpenGL");
    Con::setVariable("$pref::Video::resolution", "800 600 32");
    Con::setVariable("$pref::Video::fullScreen", "0");
    Con::setBoolVariable("$DisableSystemProfiling", true);
  }
  void TearDown() override
  {
    Platform::shutdown();
    Platform::windowHooks() = Platform::WindowHooks();
    Video::init();
  }

  static void expectWindowSize(S32 width, S32 height)
  {
    ASSERT_NE(Platform::getWindow(), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(Platform::getWindow(), &w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  }

  // Clears the back buffer to the colour and reads the pixel at (x, y).
  static void expectClearedFrame(F32 r, F32 g, F32 b, GLubyte er, GLubyte eg, GLubyte eb)
  {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], er, 1);
    EXPECT_NEAR(pixel[1], eg, 1);
    EXPECT_NEAR(pixel[2], eb, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
};

} // namespace

TEST_F(OpenGLDeviceTest, TheWindowOpensAt800x600AndClearsAFrame)
{
  ConsoleRecorder lines;
  ASSERT_TRUE(Platform::initWindow(800, 600, "Brookfen"));
  EXPECT_TRUE(lines.has("   Accelerated OpenGL display device detected."));
  EXPECT_TRUE(lines.has("   Accelerated D3D device not detected."));
  EXPECT_TRUE(lines.has("   Voodoo 2 display device not detected."));
  EXPECT_TRUE(lines.has("Activating the OpenGL display device..."));
  EXPECT_TRUE(lines.has("Creating a new window..."));
  EXPECT_TRUE(lines.has("OpenGL driver information:"));
  // A plain OpenGL library lacks the translation library's own entry.
  EXPECT_TRUE(lines.has(" Missing OpenGL function 'dxLostSurface'"));
  EXPECT_TRUE(lines.has("You are missing some OpenGL functions.  That's bad."));
  EXPECT_FALSE(lines.has(" Missing GLU function 'gluOrtho2D'"));

  // The report of the extensions found on the software renderer.
  const std::vector<std::string> enabled =
      linesBetween(lines, "OpenGL Init: Enabled Extensions", "OpenGL Init: Disabled Extensions");
  ASSERT_FALSE(enabled.empty());
  GLint units = 0;
  glGetIntegerv(0x84E2, &units);
  EXPECT_EQ(enabled[0], "  ARB_multitexture (Max Texture Units: " + std::to_string(units) + ")");
  EXPECT_TRUE(gGLCaps.hasMultitexture && gGLCaps.hasCompiledVertexArray && gGLCaps.hasTextureCompression);
  // The extension's entries are bound: the second texture unit becomes active.
  glActiveTextureARB(GL_TEXTURE1);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE1);
  glActiveTextureARB(GL_TEXTURE0);
  EXPECT_STREQ(Con::getVariable("$TextureCompressionSupported"), "1");
  EXPECT_STREQ(Con::getVariable("$pref::Video::displayDevice"), "OpenGL");

  expectWindowSize(800, 600);
  EXPECT_FALSE(SDL_GetWindowFlags(Platform::getWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(Video::getResolution(), Resolution(800, 600, 32));
  EXPECT_STREQ(Con::getVariable("$pref::Video::resolution"), "800 600 32");
  expectClearedFrame(0.25f, 0.5f, 0.75f, 64, 128, 191);
  Video::swapBuffers();

  // GLU draws through the same context.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0.0, 10.0, 0.0, 20.0);
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  EXPECT_NEAR(projection[0], 0.2, 1e-6);
  EXPECT_NEAR(projection[5], 0.1, 1e-6);
}

TEST_F(OpenGLDeviceTest, ScriptFunctionsListAndChangeTheModes)
{
  ASSERT_TRUE(Platform::initWindow(800, 600, "Brookfen"));
  // The offscreen desktop is 1024 x 768 at 32 bits; 800 x 600 fits as a window.
  EXPECT_EQ(call({"getResolutionList", "OpenGL"}), "800 600 32\t1024 768 32");
  EXPECT_EQ(call({"getDisplayDeviceList"}), "OpenGL");
  EXPECT_EQ(call({"getRes"}), "800 600 32");
  EXPECT_EQ(call({"isFullScreen"}), "0");

  game.calls.clear();
  EXPECT_EQ(call({"setScreenMode", "1024", "768", "32", "1"}), "1");
  EXPECT_TRUE(Video::isFullScreen());
  EXPECT_EQ(call({"getRes"}), "1024 768 32");
  EXPECT_TRUE(SDL_GetWindowFlags(Platform::getWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_STREQ(Con::getVariable("$pref::Video::fullScreen"), "1");
  // The old rendering context went with its textures; the new one got them back.
  EXPECT_EQ(game.calls, (std::vector<std::string>{"kill", "resurrect"}));
  expectClearedFrame(1.0f, 0.0f, 0.0f, 255, 0, 0);

  EXPECT_EQ(call({"toggleFullScreen"}), "1");
  EXPECT_FALSE(Video::isFullScreen());
  EXPECT_FALSE(SDL_GetWindowFlags(Platform::getWindow()) & SDL_WINDOW_FULLSCREEN);
  // A 1024 x 768 window does not fit below a desktop of that size.
  expectWindowSize(800, 600);
  EXPECT_EQ(call({"getRes"}), "800 600 32");
  expectClearedFrame(0.0f, 1.0f, 0.0f, 0, 255, 0);

  // The same mode again changes nothing.
  ConsoleRecorder lines;
  EXPECT_EQ(call({"setScreenMode", "800", "600", "32", "0"}), "1");
  EXPECT_FALSE(lines.has("Creating a new window..."));
  EXPECT_EQ(call({"setScreenMode", "640", "480", "32", "1"}), "0");
  EXPECT_TRUE(lines.has("OpenGLDevice::setScreenMode -- can't go smaller than 800x600!"));

  // The driver texts: vendor, renderer, version and extensions.
  const std::string info = call({"getVideoDriverInfo"});
  EXPECT_NE(info.find("llvmpipe"), std::string::npos);
  EXPECT_NE(info.find("GL_ARB_multitexture"), std::string::npos);
}

TEST_F(OpenGLDeviceTest, UnloadingPutsTheStubsBack)
{
  ASSERT_TRUE(Platform::initWindow(800, 600, "Brookfen"));
  EXPECT_NE(glGetString(GL_VENDOR), nullptr);
  Video::destroy();
  OpenGL::unloadLibraries();
  EXPECT_FALSE(OpenGL::librariesLoaded());
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
  EXPECT_FALSE(gGLCaps.hasSwapControl);
  ConsoleRecorder lines;
  EXPECT_FALSE(wglSwapBuffers(nullptr));
  EXPECT_TRUE(lines.has("Could not load this WGL function: wglSwapBuffers"));
}
