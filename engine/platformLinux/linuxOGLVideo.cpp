// The OpenGL display device over the system's OpenGL library.
#include "console/core/console.h"
#include "platform/cardProfile.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"
#include "platformLinux/linuxWindow.h"

// While this stays true, acceptDepth lets every depth through and does not look at the desktop's.
bool OpenGLDevice::smCanSwitchBitDepth = true;
// Set by create() when the probe meets 16-bit colour; nothing in this class's code here clears it
// again.
bool OpenGLDevice::smAccelerated16Bit = false;
bool OpenGLDevice::smProfiledOnce = false;

namespace {

const char *const kOpenGLLibrary = "opengl32";
const char *const kGLULibrary = "glu32";

U32 desktopDepth(U32 desktopBpp) { return desktopBpp; }

// Filter for the mode list. With switching off and a 32-bit desktop, a 16-bit mode is refused and
// a 32-bit one kept.
bool acceptDepth(U32 bpp) { return OpenGLDevice::smCanSwitchBitDepth || bpp == LinuxVideo::desktop().bpp; }

bool leaveFullScreen(DisplayDevice *, U32)
{
  const Resolution desk = LinuxVideo::desktop();
  Con::printf("Changing to the desktop display settings (%dx%dx%d)...", S32(desk.w), S32(desk.h), S32(desk.bpp));
  // The window is replaced next, which also gives the desktop back: a
  // failure here is reported and the change goes on.
  LinuxVideo::restoreDesktop("OpenGLDevice::setScreenMode");
  return true;
}

const LinuxVideo::ModeRules kRules = {"OpenGLDevice", 32, desktopDepth, false, true, true, leaveFullScreen};

// Both texts must match exactly, so a change in either one makes startDevice profile the card
// again.
bool sameCard(const char *vendor, const char *renderer)
{
  return dStrcmp(vendor, Con::getVariable("$pref::Video::profiledVendor")) == 0 &&
         dStrcmp(renderer, Con::getVariable("$pref::Video::profiledRenderer")) == 0;
}

// glGetString gives null when no context is current. The empty text in its place can go straight
// into the dStrcmp calls of sameCard.
const char *glText(GLenum name)
{
  const GLubyte *text = glGetString(name);
  return text ? reinterpret_cast<const char *>(text) : "";
}

} // namespace

OpenGLDevice::OpenGLDevice()
    : LinuxDisplayDevice(
          {"Activating the OpenGL display device...", "Deleting the rendering context ...", kOpenGLLibrary, kGLULibrary})
{
  initDevice();
}

void OpenGLDevice::profileSystem(const char *vendor, const char *renderer)
{
  CardProfile::profileSystem(vendor, renderer);
}

// The probe opens a hidden window with a 16-bit format and makes a context
// on it. Software renderers count: on Linux the system's OpenGL is the one
// there is.
DisplayDevice *OpenGLDevice::create()
{
  // Libraries loaded earlier are dropped here and not loaded again on return, so no context made
  // through them may be in use when create() is called.
  if (OpenGL::librariesLoaded())
    OpenGL::unloadLibraries();
  if (!OpenGL::loadLibraries(kOpenGLLibrary, kGLULibrary))
    return nullptr;

  bool found = false;
  // SDL applies GL attributes when it creates a window, so the format has to be requested before
  // SDL_CreateWindow.
  const PixelFormatDescriptor request = setupPixelFormatDescriptor(16, 16, 8, false);
  wglSetPixelFormat(&request);
  SDL_Window *probe = SDL_CreateWindow("OGLTest", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probe) {
    GLContextHandle context = wglCreateContext(probe);
    if (context) {
      PixelFormatDescriptor format;
      // The order matters: the format is described only once the context is current.
      if (wglMakeCurrent(probe, context) && wglDescribePixelFormat(&format)) {
        found = true;
        // Either side is enough: a 16-bit desktop, or a 16-bit format granted on a deeper one. A
        // 32-bit desktop with 24 colour bits leaves the flag as it was.
        if (LinuxVideo::desktop().bpp == 16 || format.colorBits == 16)
          smAccelerated16Bit = true;
      }
      // Taken down in reverse order: the context is released, then deleted, and only then does its
      // window go.
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(context);
    }
    SDL_DestroyWindow(probe);
  }
  if (!found)
    Con::warnf("OpenGL probe failed: %s", SDL_GetError());
  // Unloaded after success too, so the new device starts without the probe's libraries.
  OpenGL::unloadLibraries();
  return found ? new OpenGLDevice : nullptr;
}

void OpenGLDevice::initDevice()
{
  mDeviceName = "OpenGL";
  LinuxVideo::listModes(mResolutionList, acceptDepth);
}

bool OpenGLDevice::startDevice(U32 width, U32 height, U32 bpp, bool fullScreen, bool killedTextures)
{
  // The early profiling in an 800 x 600 window was for Windows 2000 and XP
  // only; here the first full-screen activation only marks its check.
  if (!mFullScreenOnly && fullScreen)
    smProfiledOnce = true;

  // The mode is forced here, and the GL strings and extensions below need the context that comes
  // with it. On failure nothing further has been set up.
  if (!setScreenMode(width, height, bpp, fullScreen || mFullScreenOnly, true, false))
    return false;
  // shutdown() writes the saved ramp back only if this read succeeded.
  mGammaSaved = LinuxVideo::readGammaRamp(mSavedGammaRamp);
  LinuxVideo::printDriverInfo();
  LinuxVideo::resurrectKilledTextures(killedTextures);

  OpenGL::initExtensions();
  Con::setVariable("$pref::Video::displayDevice", mDeviceName);

  const char *vendor = glText(GL_VENDOR);
  const char *renderer = glText(GL_RENDERER);
  // Profiling runs only for a card that differs from the recorded one, and can be switched off
  // altogether.
  if (!Con::getBoolVariable("$DisableSystemProfiling", false) && !sameCard(vendor, renderer)) {
    profileSystem(vendor, renderer);
    // Both preferences are read after the profile has run, so values it sets in them already count
    // for this clipping.
    DisplayModes::clipList(mResolutionList, Con::getBoolVariable("$pref::Video::clipHigh", false),
                           Con::getBoolVariable("$pref::Video::only16", false));
    // Numbers missing from the text stay 0: "1024 768 32" fills all three, "1024 768" leaves b at
    // 0.
    S32 w = 0, h = 0, b = 0;
    dSscanf(Con::getVariable("$pref::Video::resolution"), "%d %d %d", &w, &h, &b);
    // The preferences now choose the mode in place of the caller's arguments. This change is not
    // forced, and its result does not alter what startDevice returns.
    setScreenMode(U32(w), U32(h), U32(b), Con::getBoolVariable("$pref::Video::fullScreen", true), false, false);
  }

  // The preference is worded as a negative, hence the inversion: left unset, it turns
  // synchronisation on.
  if (gGLCaps.hasSwapControl)
    setVerticalSync(!Con::getBoolVariable("$pref::Video::disableVerticalSync", false));
  Con::setBoolVariable("$pref::OpenGL::allowTexGen", true);
  return true;
}

void OpenGLDevice::shutdown()
{
  Con::printf("Shutting down the OpenGL display device...");
  // The gamma ramp goes back first, while the context still exists. A context must also stop being
  // current before it is deleted.
  if (gVideoState.context) {
    if (mGammaSaved)
      LinuxVideo::writeGammaRamp(mSavedGammaRamp);
    Con::printf("Making the GL rendering context not current...");
    wglMakeCurrent(nullptr, nullptr);
    if (Con::getBoolVariable("$pref::Video::deleteContext", true)) {
      Con::printf("Deleting the GL rendering context...");
      wglDeleteContext(gVideoState.context);
    }
    // Cleared whether or not the context was deleted, so a second shutdown() skips this block.
    gVideoState.context = nullptr;
  }
  if (gVideoState.deviceContext) {
    Con::printf("Releasing the device context...");
    gVideoState.deviceContext = false;
  }
  if (Video::isFullScreen()) {
    const Resolution desk = LinuxVideo::desktop();
    Con::printf("Restoring the desktop display settings (%dx%dx%d)...", S32(desk.w), S32(desk.h), S32(desk.bpp));
    LinuxVideo::restoreDesktop("OpenGLDevice::shutdown");
  }
}

bool OpenGLDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint)
{
  // "$pref::Video::safeModeOn" is read by this mode change and changes nothing.
  Con::getBoolVariable("$pref::Video::safeModeOn", false);
  // Start-up, the change after profiling and outside callers all come through here, so kRules
  // applies to each of them.
  return LinuxVideo::changeScreenMode(this, kRules, width, height, bpp, fullScreen, forceIt, repaint);
}

void OpenGLDevice::swapBuffers() { wglSwapBuffers(Platform::getWindow()); }
const char *OpenGLDevice::getDriverInfo() { return LinuxVideo::driverInfo(); }

// Leaves gamma untouched when the ramp cannot be read. The value is worked out from the first of
// the three channels alone.
bool OpenGLDevice::getGammaCorrection(F32 &gamma)
{
  U16 ramp[3][256];
  if (!LinuxVideo::readGammaRamp(ramp))
    return false;
  return LinuxVideo::gammaFromRamp(ramp[0], gamma);
}

bool OpenGLDevice::setGammaCorrection(F32 gamma)
{
  U16 ramp[3][256];
  LinuxVideo::rampFromGamma(gamma, ramp);
  return LinuxVideo::writeGammaRamp(ramp);
}

// Without swap control the extension function is not called at all, and the caller gets false.
bool OpenGLDevice::setVerticalSync(bool on) { return gGLCaps.hasSwapControl ? wglSwapIntervalEXT(on ? 1 : 0) : false; }
