// The Voodoo2 display device, for 3Dfx add-on boards: always full screen at
// 16 bits through the board's own OpenGL library. The probe asks the Glide
// libraries whether a board is there; Linux has none of these libraries, so
// the probe finds no board and the device is never installed.
#include <dlfcn.h>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"
#include "platformLinux/linuxWindow.h"

// Class-wide because boardPresent sets it before a device object exists; initDevice then reads it
// to choose the mode list.
bool Voodoo2Device::smScanLineInterleave = false;

namespace {

const char *const kOpenGLLibrary = "3dfxvgl";
const char *const kGLULibrary = "glu32";
constexpr U32 kHardwareString = 0xA1; // GR_HARDWARE

// The part of the Glide 2 hardware-configuration record the probe reads.
struct GlideHardwareConfig {
  // The library writes straight into this record, so the order and 32-bit width of the fields must
  // stay. A board is 14 fields or 56 bytes, the whole record 4 + 4 x 56 = 228; the reserved fields
  // keep the next board at its place.
  S32 boardCount;
  struct Board {
    S32 type;
    S32 frameBufferMegabytes;
    S32 textureMegabytes;
    S32 textureUnits;
    S32 revision;
    S32 scanLineInterleave;
    S32 reserved[8];
  } boards[4];
};

typedef S32 (*QueryBoards)(GlideHardwareConfig *);
typedef void (*GlideCall)();
typedef S32 (*QueryHardware)(GlideHardwareConfig *);
typedef const char *(*GetString)(U32);

// dlsym gives null for a missing name, so the result must be tested before it is called.
template <class F> F symbol(void *library, const char *name) { return reinterpret_cast<F>(dlsym(library, name)); }

bool boardPresent()
{
  // Cleared first, so a failed probe does not keep the finding of an earlier one.
  Voodoo2Device::smScanLineInterleave = false;
  // RTLD_NOW makes a library with unresolved symbols fail here and not in a later call; RTLD_LOCAL
  // keeps its names away from libraries loaded afterwards.
  void *glide2 = dlopen("glide2x", RTLD_NOW | RTLD_LOCAL);
  if (!glide2)
    return false;
  // Zeroed, so a query that fills in nothing reads as no boards and no interleave.
  GlideHardwareConfig config{};
  QueryBoards queryBoards = symbol<QueryBoards>(glide2, "_grSstQueryBoards@4");
  const bool present = queryBoards && queryBoards(&config) && config.boardCount > 0;
  if (present) {
    GlideCall init = symbol<GlideCall>(glide2, "_grGlideInit@0");
    QueryHardware query = symbol<QueryHardware>(glide2, "_grSstQueryHardware@4");
    GlideCall shutdown = symbol<GlideCall>(glide2, "_grGlideShutdown@0");
    // The three are used together or not at all, as an init needs its shutdown. If one is missing
    // the board still counts as present, just without interleave.
    if (init && query && shutdown) {
      init();
      query(&config);
      // Both conditions must hold: a board with the interleave field set but 2 in
      // frameBufferMegabytes keeps the flag false and gets the short mode list.
      Voodoo2Device::smScanLineInterleave =
          config.boards[0].scanLineInterleave && config.boards[0].frameBufferMegabytes >= 4;
      shutdown();
    }
  }
  // The function pointers are dead after this. present and the flag are our own copies and stay
  // valid.
  dlclose(glide2);
  if (!present)
    return false;

  void *glide3 = dlopen("glide3x", RTLD_NOW | RTLD_LOCAL);
  if (!glide3)
    return false;
  GlideCall init = symbol<GlideCall>(glide3, "_grGlideInit@0");
  GetString getString = symbol<GetString>(glide3, "_grGetString@4");
  GlideCall shutdown = symbol<GlideCall>(glide3, "_grGlideShutdown@0");
  bool counts = false;
  if (init && getString && shutdown) {
    init();
    const char *hardware = getString(kHardwareString);
    // Compared before the shutdown and dlclose, because the string belongs to the library. The
    // match is exact, so a longer name containing Voodoo2 does not count.
    counts = hardware && dStrcmp(hardware, "Voodoo2") == 0;
    shutdown();
  }
  dlclose(glide3);
  return counts;
}

// Raises but never lowers: an unset preference or 0 becomes 1, while a 2 chosen by the user stays.
void raiseToOne(const char *name)
{
  if (Con::getIntVariable(name, 0) < 1)
    Con::setIntVariable(name, 1);
}

} // namespace

Voodoo2Device::Voodoo2Device()
    : LinuxDisplayDevice({nullptr, "Deleting the rendering context...", kOpenGLLibrary, kGLULibrary})
{
  // A virtual call in a constructor runs this class's own version. The probe has already set
  // smScanLineInterleave, so the list comes out right.
  initDevice();
}

// The new device passes through probeAndInstall to Video::installDevice; nothing here keeps a
// pointer to it.
DisplayDevice *Voodoo2Device::create() { return boardPresent() ? new Voodoo2Device : nullptr; }

void Voodoo2Device::initDevice()
{
  mDeviceName = "Voodoo2";
  mFullScreenOnly = true;
  // Emptied first, so a repeated initDevice does not list the modes twice.
  mResolutionList.clear();
  mResolutionList.push_back(Resolution(800, 600, 16));
  if (smScanLineInterleave) {
    // Without interleave 800x600 stays the only entry, and setScreenMode maps whatever size is
    // asked for to it.
    Con::printf("SLI detected.");
    mResolutionList.push_back(Resolution(960, 720, 16));
    mResolutionList.push_back(Resolution(1024, 768, 16));
  }
}

// Depth and the full-screen flag are unnamed because the device ignores them: it runs at 16 bits
// and full screen.
bool Voodoo2Device::startDevice(U32 width, U32 height, U32, bool, bool killedTextures)
{
  Video::setFullScreen(true);
  Con::setVariable("$pref::Video::fullScreen", "true");

  Con::printf("Creating a new full-screen window...");
  const PixelFormatDescriptor request = setupPixelFormatDescriptor(16, 16, 8, false);
  // Chosen ahead of the window, since SDL applies OpenGL attributes when it creates one. The
  // result is checked only after the window is recorded.
  const bool formatSet = wglSetPixelFormat(&request);
  SDL_Window *window = Platform::createGameWindow(S32(width), S32(height), true);
  if (!window)
    return false;
  // Marked before the format check, so after a refused format destroyWindow still finds a device
  // context to release.
  gVideoState.deviceContext = true;
  if (!formatSet)
    return false;
  Con::printf("Pixel format set:");
  Con::printf("  %d color bits, %d depth bits, %d stencil bits", request.colorBits, request.depthBits,
              request.stencilBits);

  Resolution current = Video::getResolution();
  current.bpp = 16;
  Video::setCurrentResolution(current);
  // forceIt has to be true: the window is new and has no rendering context, and the shortcut for
  // an unchanged mode would return before one is created.
  if (!setScreenMode(width, height, 16, true, true, false))
    return false;
  // Reads strings from the driver, so it has to follow setScreenMode, which makes the context
  // current.
  LinuxVideo::printDriverInfo();
  raiseToOne("$pref::OpenGL::mipReduction");
  raiseToOne("$pref::OpenGL::interiorMipReduction");
  raiseToOne("$pref::OpenGL::skyMipReduction");

  const GLubyte *vendor = glGetString(GL_VENDOR);
  const GLubyte *renderer = glGetString(GL_RENDERER);
  // dStrcmp is nonzero on a difference, so one differing string is enough. The defaults below are
  // written only for a card other than the profiled one; the user's settings for a known card
  // stay.
  if (dStrcmp(vendor ? reinterpret_cast<const char *>(vendor) : "", Con::getVariable("$pref::Video::profiledVendor")) ||
      dStrcmp(renderer ? reinterpret_cast<const char *>(renderer) : "",
              Con::getVariable("$pref::Video::profiledRenderer"))) {
    Con::setBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", false);
    Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
    Con::setBoolVariable("$pref::OpenGL::noEnvColor", true);
    Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", false);
    Con::setBoolVariable("$pref::Interior::lockArrays", true);
    Con::setBoolVariable("$pref::TS::skipFirstFog", false);
    Con::setBoolVariable("$pref::OpenGL::noDrawArraysAlpha", true);
  }
  // Brings back the textures activate killed. The context was already gone when setScreenMode ran,
  // so that call killed none and restored none.
  LinuxVideo::resurrectKilledTextures(killedTextures);
  window = Platform::getWindow();
  if (window) {
    if (gWindowState.minimized)
      SDL_RestoreWindow(window);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
  }
  // Needs a current context to query. The swap interval variable is written afterwards, so false
  // is the value that stands.
  OpenGL::initExtensions();
  Con::setBoolVariable("$SwapIntervalSupported", false);
  Con::setVariable("$pref::Video::displayDevice", "Voodoo2");
  Con::setBoolVariable("$pref::OpenGL::allowTexGen", true);
  return true;
}

void Voodoo2Device::shutdown()
{
  // Unbound before it is deleted, and nulled so that a second shutdown skips the block. The window
  // is kept and just leaves full screen.
  if (gVideoState.context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(gVideoState.context);
    gVideoState.context = nullptr;
  }
  gVideoState.deviceContext = false;
  if (SDL_Window *window = Platform::getWindow())
    SDL_SetWindowFullscreen(window, 0);
}

bool Voodoo2Device::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint)
{
  // Only a warning: the change goes on in full screen.
  if (!fullScreen)
    Con::warnf("Sorry, the Voodoo 2 display device only supports full-screen!");
  if (mResolutionList.empty())
    return false;
  // Refers into mResolutionList, and entry is still read at the end, so the list must not change
  // in between. With the single 800x600 entry a request for 1024x768 gets 800x600.
  const Resolution &entry = mResolutionList[DisplayModes::closestEntry(mResolutionList, Resolution(width, height, bpp), false)];
  width = entry.w;
  height = entry.h;
  const Resolution current = Video::getResolution();
  // Without forceIt an unchanged mode keeps its context and textures; just the cursor grab is
  // renewed.
  if (!forceIt && current.w == width && current.h == height && current.bpp == entry.bpp) {
    Platform::clipCursorToWindow(true);
    return true;
  }
  Con::printf("Setting screen mode to %dx%dx16 (fs)...", S32(width), S32(height));
  bool killedTextures = false;
  // Reports in killedTextures whether there were textures to bring back. Called from startDevice
  // there is no context, and it stays false.
  if (!LinuxVideo::killTexturesAndContext("Deleting the rendering context...", killedTextures))
    return false;
  if (gVideoState.deviceContext) {
    Con::printf("Releasing the device context...");
    gVideoState.deviceContext = false;
  }

  Con::printf("Changing the display settings to %dx%dx16...", S32(width), S32(height));
  SDL_Window *curtain = Platform::createCurtainWindow(S32(width), S32(height));
  const SDL_DisplayMode wanted = {SDL_PIXELFORMAT_UNKNOWN, S32(width), S32(height), 0, nullptr};
  SDL_DisplayMode displayMode;
  if (!SDL_GetClosestDisplayMode(0, &wanted, &displayMode)) {
    LinuxVideo::alertDisplayChangeFailed("The specified mode is not supported by this device.");
    if (curtain)
      SDL_DestroyWindow(curtain);
    return false;
  }
  // The window made in startDevice is reused here, where changeScreenMode would build a new one.
  // Without it there is nothing to change.
  SDL_Window *window = Platform::getWindow();
  if (!window) {
    if (curtain)
      SDL_DestroyWindow(curtain);
    return false;
  }
  SDL_SetWindowSize(window, S32(width), S32(height));
  // Size and mode are set before the switch, because SDL picks the window's display mode when it
  // goes full screen.
  SDL_SetWindowDisplayMode(window, &displayMode);
  if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
    Con::printf("Voodoo2Device::setScreenMode - SetWindowPos sizing to %dx%d failed.", S32(width), S32(height));
    if (curtain)
      SDL_DestroyWindow(curtain);
    return false;
  }

  Con::printf("Acquiring a new device context...");
  gVideoState.deviceContext = true;
  Con::printf("Creating a new rendering context...");
  // The context is recorded before it is made current, so if that fails the next teardown still
  // finds it.
  gVideoState.context = wglCreateContext(window);
  if (!gVideoState.context)
    return false;
  Con::printf("Making the new rendering context current...");
  if (!wglMakeCurrent(window, gVideoState.context))
    return false;
  // Has to wait for the new context to be current, since the textures are created in it.
  LinuxVideo::resurrectKilledTextures(killedTextures);
  Video::setCurrentResolution(entry);
  Platform::setWindowSize(S32(width), S32(height));
  char text[64];
  dSprintf(text, sizeof(text), "%d %d %d", S32(entry.w), S32(entry.h), S32(entry.bpp));
  Con::setVariable("$pref::Video::resolution", text);
  if (curtain)
    SDL_DestroyWindow(curtain);
  if (repaint)
    Con::evaluate("resetCanvas();");
  Platform::clipCursorToWindow(true);
  return true;
}

void Voodoo2Device::swapBuffers() { wglSwapBuffers(Platform::getWindow()); }
const char *Voodoo2Device::getDriverInfo() { return LinuxVideo::driverInfo(); }

bool Voodoo2Device::getGammaCorrection(F32 &gamma)
{
  // A fixed answer, not read back from the board: a value given to setGammaCorrection does not
  // show up here.
  gamma = 0.8f;
  return true;
}

// The board's gamma entry belongs to a group the extension detection never
// asks for: the call reaches its reporting stub.
bool Voodoo2Device::setGammaCorrection(F32 gamma)
{
  U16 ramp[3][256];
  LinuxVideo::rampFromGamma(gamma, ramp);
  return wglSetDeviceGammaRamp3DFX(Platform::getWindow(), ramp);
}
