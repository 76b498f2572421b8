// The Direct3D display device: it draws through a translation library pair
// that exports the OpenGL, GLU and window-system entry points, so the engine
// keeps drawing through the function table. Linux has no such library: the
// probe's load fails and the device is never installed.
#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"

namespace {

// Puts an OpenGL-style device on top of a replaceable library pair. create() loads the pair, tries
// it on a hidden window and unloads it again, and builds a device only when that worked.
// startDevice() sets the screen mode first, then saves the gamma ramp and writes preferences;
// shutdown() puts the ramp back, drops the context and unloads the libraries. Mode changes go
// through LinuxVideo, steered by kRules and its two callbacks.
const char *const kOpenGLLibrary = "opengl2d3d.dll";
const char *const kGLULibrary = "glu2d3d.dll";

// Filter for listModes: with smAccelerated16Bit set only 16-bit modes pass, otherwise every depth
// does.
bool acceptDepth(U32 bpp) { return bpp == 16 || !OpenGLDevice::smAccelerated16Bit; }

U32 windowedDepth(U32 desktopBpp)
{
  if (OpenGLDevice::smAccelerated16Bit)
    return 16;
  // A 24-bit desktop gives a 16-bit window, while a 32-bit desktop keeps 32.
  return desktopBpp == 24 ? 16 : desktopBpp;
}

// With a 16-bit renderer on a deeper desktop a window needs the desktop at
// 16 bits; otherwise the desktop gets its own mode back, once.
bool leaveFullScreen(DisplayDevice *, U32 depth)
{
  const Resolution desk = LinuxVideo::desktop();
  // With the 16-bit flag set, a 32-bit desktop is refused here, while a 16-bit desktop goes on to
  // the normal return below.
  if (OpenGLDevice::smAccelerated16Bit && desk.bpp != 16) {
    Con::printf("Changing the display settings to %dx%dx%d...", S32(desk.w), S32(desk.h), S32(depth));
    // The desktop depth cannot be changed here: that is a failed change.
    Video::setFullScreen(true);
    Con::setBoolVariable("$pref::Video::fullScreen", true);
    SDL_Window *window = Platform::getWindow();
    if (window)
      SDL_SetWindowFullscreen(window, 0);
    Con::errorf("D3DDevice::setScreenMode - ChangeDisplaySettings failed.");
    LinuxVideo::alertDisplayChangeFailed("Hardware failed to switch to the specified mode.");
    return false;
  }
  Con::printf("Changing to the desktop display settings (%dx%dx%d)...", S32(desk.w), S32(desk.h), S32(desk.bpp));
  if (SDL_Window *window = Platform::getWindow())
    SDL_SetWindowFullscreen(window, 0);
  return true;
}

// The values are matched by position, so their order must follow the fields of ModeRules.
const LinuxVideo::ModeRules kRules = {"D3DDevice", 16, windowedDepth, true, false, false, leaveFullScreen};

const char *glText(GLenum name)
{
  // glGetString gives null when it fails, for instance without a current context; the empty string
  // keeps the dStrcmp calls in startDevice() valid.
  const GLubyte *text = glGetString(name);
  return text ? reinterpret_cast<const char *>(text) : "";
}

} // namespace

D3DDevice::D3DDevice()
    : LinuxDisplayDevice({nullptr, "Deleting the rendering context ...", kOpenGLLibrary, kGLULibrary})
{
  initDevice();
}

DisplayDevice *D3DDevice::create()
{
  // Any loaded set has to go before the pair is loaded. When that load fails, the earlier set
  // stays unloaded on return.
  if (OpenGL::librariesLoaded())
    OpenGL::unloadLibraries();
  if (!OpenGL::loadLibraries(kOpenGLLibrary, kGLULibrary))
    return nullptr;
  bool described = false;
  SDL_Window *probe = SDL_CreateWindow("D3DTest", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probe) {
    PixelFormatDescriptor format;
    // Only success counts; the described format itself is discarded.
    described = wglDescribePixelFormat(&format);
    SDL_DestroyWindow(probe);
  }
  OpenGL::unloadLibraries();
  if (!described)
    return nullptr;
  D3DDevice *device = new D3DDevice;
  // The full-screen-only limit is copied from the registered OpenGL device; with none registered
  // it is false.
  DisplayDevice *openGL = Video::getDevice("OpenGL");
  device->setFullScreenOnly(openGL && openGL->isFullScreenOnly());
  return device;
}

void D3DDevice::initDevice()
{
  mDeviceName = "D3D";
  LinuxVideo::listModes(mResolutionList, acceptDepth);
}

bool D3DDevice::startDevice(U32 width, U32 height, U32 bpp, bool fullScreen, bool killedTextures)
{
  // A full-screen-only device turns a windowed request into a full-screen one. The change is
  // forced, without a repaint, and a failure returns before the ramp is read or the preferences
  // below are written.
  if (!setScreenMode(width, height, bpp, fullScreen || mFullScreenOnly, true, false))
    return false;
  // Remembers whether the read worked, so that shutdown() never writes back a ramp that was not
  // filled.
  mGammaSaved = LinuxVideo::readGammaRamp(mSavedGammaRamp);
  LinuxVideo::printDriverInfo();
  LinuxVideo::resurrectKilledTextures(killedTextures);
  OpenGL::initExtensions();
  Con::setVariable("$pref::Video::displayDevice", "D3D");
  Con::setBoolVariable("$SwapIntervalSupported", false);
  Con::setBoolVariable("$pref::OpenGL::allowTexGen", false);
  Con::setBoolVariable("$pref::environmentMaps", false);

  const char *vendor = glText(GL_VENDOR);
  const char *renderer = glText(GL_RENDERER);
  // The defaults below are applied only when the vendor or renderer differs from the stored one,
  // so changes made to them later survive restarts on the same hardware. Setting
  // $DisableSystemProfiling skips the block entirely.
  if (!Con::getBoolVariable("$DisableSystemProfiling", false) &&
      (dStrcmp(vendor, Con::getVariable("$pref::Video::profiledVendor")) != 0 ||
       dStrcmp(renderer, Con::getVariable("$pref::Video::profiledRenderer")) != 0)) {
    Con::setBoolVariable("$pref::Video::safeModeOn", true);
    Con::setBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", false);
    Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
    Con::setBoolVariable("$pref::OpenGL::noEnvColor", true);
    Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", false);
    Con::setBoolVariable("$pref::Interior::lockArrays", true);
    Con::setBoolVariable("$pref::TS::skipFirstFog", false);
    Con::setBoolVariable("$pref::OpenGL::disableEXTFogCoord", false);
    // These are the two values compared above; without storing them, the defaults would be written
    // again at each start.
    Con::setVariable("$pref::Video::profiledVendor", vendor);
    Con::setVariable("$pref::Video::profiledRenderer", renderer);
  }
  return true;
}

void D3DDevice::shutdown()
{
  if (gVideoState.context) {
    if (mGammaSaved)
      LinuxVideo::writeGammaRamp(mSavedGammaRamp);
    // The context is released before it is deleted, and the null below makes a second shutdown()
    // skip this block.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(gVideoState.context);
    gVideoState.context = nullptr;
  }
  gVideoState.deviceContext = false;
  if (Video::isFullScreen() || (OpenGLDevice::smAccelerated16Bit && LinuxVideo::desktop().bpp != 16)) {
    if (SDL_Window *window = Platform::getWindow())
      SDL_SetWindowFullscreen(window, 0);
  }
  // Comes last because the context calls above still need the loaded libraries.
  OpenGL::unloadLibraries();
}

bool D3DDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint)
{
  return LinuxVideo::changeScreenMode(this, kRules, width, height, bpp, fullScreen, forceIt, repaint);
}

// A failed swap is a lost device: shut down as for a suspend, the next focus
// gain activates it again.
void D3DDevice::swapBuffers()
{
  if (!wglSwapBuffers(Platform::getWindow()))
    Video::deactivateForSuspend();
}

const char *D3DDevice::getDriverInfo() { return LinuxVideo::driverInfo(); }

bool D3DDevice::getGammaCorrection(F32 &gamma)
{
  U16 ramp[3][256];
  // The gamma is worked out from the first of the three channels only, and not at all when the
  // ramp cannot be read.
  return LinuxVideo::readGammaRamp(ramp) && LinuxVideo::gammaFromRamp(ramp[0], gamma);
}

bool D3DDevice::setGammaCorrection(F32 gamma)
{
  U16 ramp[3][256];
  LinuxVideo::rampFromGamma(gamma, ramp);
  return LinuxVideo::writeGammaRamp(ramp);
}

void D3DDevice::reloadDevice() { wglReloadDevice(); }
