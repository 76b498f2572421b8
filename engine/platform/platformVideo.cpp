// The Video module: device registry, selection under the preferences, mode
// changes, gamma and the focus handling.
#include "console/core/console.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platform/hookList.h"

namespace {

// Owns the installed display devices and routes mode changes, gamma and focus changes to the
// current one. The whole module shares one state block. setDevice picks a device by the
// preferences, shuts the previous one down, activates the new one, then rebuilds the textures and
// applies the gamma. deactivate and deactivateForSuspend drop the device, and reactivate brings it
// back at the remembered mode. Device calls that can change the window run under a critical flag,
// so that a focus event they cause does not start a second device operation.
struct VideoState {
  Vector<DisplayDevice *> devices;
  // Points at an entry of devices and owns nothing; it is null until setDevice has selected a
  // device.
  DisplayDevice *current = nullptr;
  // Resolution and fullScreen are reported by the devices through setCurrentResolution and
  // setFullScreen; the mode functions below pass a request on and do not store it here.
  Resolution resolution;
  bool fullScreen = false;
  bool critical = false;
  bool switchKilledTextures = false;
  // Set by deactivateForSuspend so that reactivate restores the device of a windowed game too,
  // which an ordinary focus loss leaves running.
  bool suspended = false;
  bool isD3D = false;
  F32 gammaOffset = 0.0f;
  // -1 means the device's own gamma has not been read yet; offsets are added to this value, not to
  // the last gamma set, so they do not pile up.
  F32 baseGamma = -1.0f;
};
VideoState gVideo;

// Keeps the critical flag set for the length of a device call.
struct CriticalSection {
  // A plain flag, not a counter: the end of an inner section would also clear it for the outer
  // one, so sections must not be nested.
  CriticalSection() { gVideo.critical = true; }
  ~CriticalSection() { gVideo.critical = false; }
};

// Does not shut the device down. setDevice removes only a device that was not requested, and if
// that one was current, it has been shut down before the rules run.
void removeDevice(DisplayDevice *device)
{
  for (S32 i = 0; i < gVideo.devices.size(); ++i)
    if (gVideo.devices[i] == device) {
      gVideo.devices.erase(static_cast<U32>(i));
      break;
    }
  if (gVideo.current == device)
    gVideo.current = nullptr;
  delete device;
}

// Passes false in a window too, which releases a cursor still held from full screen.
void clipCursorForMode() { Platform::clipCursorToWindow(gVideo.fullScreen); }

// Needs a current device. The first successful read only records the base; later activations write
// base plus offset, e.g. 1.0 and -0.2 give 0.8. After a failed read the base stays -1 and the next
// activation tries again.
void applyGamma()
{
  DisplayDevice *device = gVideo.current;
  if (gVideo.baseGamma == -1.0f) {
    F32 gamma;
    if (device->getGammaCorrection(gamma))
      gVideo.baseGamma = gamma;
  } else {
    device->setGammaCorrection(gVideo.baseGamma + gVideo.gammaOffset);
  }
}

void parsePreferredResolution(U32 &width, U32 &height, U32 &bpp)
{
  // Zeros stand for fields the text lacks: "1024 768" leaves the depth at 0.
  S32 w = 0, h = 0, b = 0;
  dSscanf(Con::getVariable("$pref::Video::resolution"), "%d %d %d", &w, &h, &b);
  width = static_cast<U32>(w);
  height = static_cast<U32>(h);
  bpp = static_cast<U32>(b);
}

// A selection restarted for another device with the preferred mode.
bool redirect(const char *name)
{
  U32 width, height, bpp;
  parsePreferredResolution(width, height, bpp);
  // This re-enters setDevice, but only one level deep: for the new name the rules either remove
  // the other device or fall through to the activation, and do not redirect again.
  return Video::setDevice(name, width, height, bpp, Con::getBoolVariable("$pref::Video::fullScreen", true));
}

// Only a function the content defines: a game without menus of its own
// keeps a clean console.
void callScript(const char *function, const char *argument)
{
  if (!Con::isFunction(function))
    return;
  // The count includes the function name, so one argument makes 2.
  if (argument)
    Con::executeFunctionV(2, function, argument);
  else
    Con::executeFunctionV(1, function);
}

// False when the scripts define no KVGIsPaused, so deactivate then asks for the menu.
bool isGamePaused()
{
  return Con::isFunction("KVGIsPaused") && dAtob(Con::executeFunctionV(1, "KVGIsPaused"));
}

void appActivate()
{
  if (Video::appHooks().appActivate)
    Video::appHooks().appActivate();
}

void appDeactivate(bool stopRendering)
{
  if (Video::appHooks().appDeactivate)
    Video::appHooks().appDeactivate(stopRendering);
}

// Needs a current device, and leaves it current so that reactivate can activate it again. Textures
// go first, while their context still exists. The flag also covers the minimizing, whose focus
// loss would otherwise run deactivate again.
void dropDeviceForBackground()
{
  CriticalSection critical;
  Video::killTextures();
  gVideo.current->shutdown();
  Platform::minimizeWindow();
}

// Full-screen sizes the game comes back to after a focus loss.
U32 snapWidth(U32 width) { return width <= 800 ? 800 : (width <= 1024 ? 1024 : 1280); }
// Each axis snaps on its own: 1280 x 720 becomes 1280 x 768, and 1920 x 1080 is capped at 1280 x
// 800.
U32 snapHeight(U32 height) { return height <= 600 ? 600 : (height <= 768 ? 768 : 800); }

} // namespace

namespace Video {

void init()
{
  // Comes before the resets, so that whatever a device reports while shutting down is overwritten
  // by the start values.
  destroy();
  gVideo.resolution = Resolution();
  gVideo.fullScreen = false;
  gVideo.critical = false;
  gVideo.switchKilledTextures = false;
  gVideo.suspended = false;
  gVideo.isD3D = false;
  gVideo.gammaOffset = 0.0f;
  gVideo.baseGamma = -1.0f;
}

void destroy()
{
  if (gVideo.current) {
    CriticalSection critical;
    gVideo.current->shutdown();
  }
  // Cleared before the deletes, so that current does not point at a deleted device.
  gVideo.current = nullptr;
  for (DisplayDevice *device : gVideo.devices)
    delete device;
  gVideo.devices.clear();
}

// Install each pointer once, since destroy() deletes every entry. Of two devices with the same
// name, getDevice finds the first.
bool installDevice(DisplayDevice *device)
{
  if (!device)
    return false;
  gVideo.devices.push_back(device);
  return true;
}

DisplayDevice *getDevice(const char *name)
{
  for (DisplayDevice *device : gVideo.devices)
    if (name && dStrcmp(device->getName(), name) == 0)
      return device;
  return nullptr;
}

const char *getDeviceList()
{
  // One byte for the terminator and one per name for its tab: "OpenGL" and "D3D" reserve 1 + 7 + 4
  // = 12 bytes, of which the joined text uses 11.
  U32 size = 1;
  for (DisplayDevice *device : gVideo.devices)
    size += dStrlen(device->getName()) + 1;
  char *out = Con::getReturnBuffer(size);
  out[0] = 0;
  for (S32 i = 0; i < gVideo.devices.size(); ++i) {
    if (i)
      dStrcat(out, "\t");
    dStrcat(out, gVideo.devices[i]->getName());
  }
  return out;
}

DisplayDevice *getCurrentDevice() { return gVideo.current; }

bool setDevice(const char *name, U32 width, U32 height, U32 bpp, bool fullScreen)
{
  S32 desktopWidth, desktopHeight, desktopBpp;
  Platform::getDesktopResolution(desktopWidth, desktopHeight, desktopBpp);
  // One dimension is enough: on a 1920 x 1080 desktop a 1920 x 600 window request turns into full
  // screen.
  if (!fullScreen && (S32(width) >= desktopWidth || S32(height) >= desktopHeight))
    fullScreen = true;
  char desktop[64];
  dSprintf(desktop, sizeof(desktop), "%i %i %i", desktopWidth, desktopHeight, desktopBpp);
  Con::setVariable("$FirstDesktopDim", desktop);
  if (name)
    gVideo.isD3D = dStrcmp(name, "D3D") == 0;

  DisplayDevice *requested = getDevice(name);
  DisplayDevice *openGL = getDevice("OpenGL");
  DisplayDevice *d3d = getDevice("D3D");
  // A null name also ends here, so the comparisons further down have a real string.
  if (!requested) {
    Con::warnf("\"%s\" display device not found!", name ? name : "");
    return false;
  }

  if (gVideo.current && gVideo.current != requested) {
    Con::printf("Deactivating the previous display device...");
    killTextures();
    // Stays set through a redirect or a failed activation, so the next setDevice that succeeds
    // still rebuilds the textures.
    gVideo.switchKilledTextures = true;
    gVideo.current->shutdown();
  }

  // The preference rules, the first that applies. A request is redirected
  // only to a device that is installed: redirecting to a missing one would
  // leave no display at all.
  const bool isOpenGLRequest = dStrcmp(name, "OpenGL") == 0;
  const bool isD3DRequest = dStrcmp(name, "D3D") == 0;
  // The last condition spares a disallowed OpenGL when it is requested and no D3D device is
  // installed; the D3D rule below mirrors this.
  if (openGL && !Con::getBoolVariable("$pref::Video::allowOpenGL", false) && (!isOpenGLRequest || d3d)) {
    if (isOpenGLRequest)
      return redirect("D3D");
    removeDevice(openGL);
  } else if (d3d && !Con::getBoolVariable("$pref::Video::allowD3D", false) && (!isD3DRequest || openGL)) {
    if (isD3DRequest)
      return redirect("OpenGL");
    removeDevice(d3d);
  } else if (d3d && isOpenGLRequest && !Con::getBoolVariable("$pref::Video::preferOpenGL", false) &&
             !Con::getBoolVariable("$pref::Video::appliedPref", false)) {
    // Set before the redirect, which makes this rule work once: a later request for OpenGL goes
    // through.
    Con::setBoolVariable("$pref::Video::appliedPref", true);
    return redirect("D3D");
  } else {
    Con::setBoolVariable("$pref::Video::appliedPref", true);
  }

  Con::printf("Activating the %s display device...", name);
  // Cannot be null: the rules above remove only devices other than the requested one.
  gVideo.current = getDevice(name);
  bool result;
  {
    // The block ends the section right after the device call, so the texture rebuild and the
    // resetCanvas script run with the flag clear.
    CriticalSection critical;
    result = gVideo.current->activate(width, height, bpp, fullScreen);
  }
  if (result) {
    if (gVideo.switchKilledTextures) {
      resurrectTextures();
      gVideo.switchKilledTextures = false;
    }
    applyGamma();
    Con::evaluate("resetCanvas();");
  }
  clipCursorForMode();
  return result;
}

bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen)
{
  if (!gVideo.current)
    return false;
  Platform::stopCursorTimer();
  bool result;
  {
    CriticalSection critical;
    result = gVideo.current->setScreenMode(width, height, bpp, fullScreen, false, true);
  }
  Platform::startCursorTimer();
  clipCursorForMode();
  return result;
}

bool setResolution(U32 width, U32 height, U32 bpp)
{
  if (!gVideo.current)
    return false;
  if (bpp == 0)
    bpp = gVideo.resolution.bpp;
  bool result;
  {
    CriticalSection critical;
    result = gVideo.current->setResolution(width, height, bpp);
  }
  // Unlike clipCursorForMode, this leaves the cursor alone in a window.
  if (gVideo.fullScreen)
    Platform::clipCursorToWindow(true);
  return result;
}

bool toggleFullScreen()
{
  if (!gVideo.current)
    return false;
  CriticalSection critical;
  return gVideo.current->toggleFullScreen();
}

bool prevRes()
{
  if (!gVideo.current)
    return false;
  CriticalSection critical;
  return gVideo.current->prevRes();
}

bool nextRes()
{
  if (!gVideo.current)
    return false;
  CriticalSection critical;
  return gVideo.current->nextRes();
}

Resolution getResolution() { return gVideo.resolution; }

void clearCurrentMode()
{
  gVideo.resolution = Resolution();
  gVideo.fullScreen = false;
}

bool isFullScreen() { return gVideo.fullScreen; }
const char *getResolutionList() { return gVideo.current ? gVideo.current->getResolutionList() : nullptr; }
const char *getDriverInfo() { return gVideo.current ? gVideo.current->getDriverInfo() : nullptr; }

void swapBuffers()
{
  if (gVideo.current)
    gVideo.current->swapBuffers();
}

// Bypasses the base and offset, so once the base is known the next activation replaces this value.
bool setGammaCorrection(F32 gamma) { return gVideo.current ? gVideo.current->setGammaCorrection(gamma) : false; }

bool resetDevice()
{
  if (!gVideo.current)
    return false;
  gVideo.current->reloadDevice();
  return true;
}

bool isD3D() { return gVideo.isD3D; }

void deactivate()
{
  // The menu is requested unless the game is already paused; during scenario loading it is
  // requested even then.
  if (!isGamePaused() || Con::getBoolVariable("$LoadingScenario", false))
    callScript("startGameMenu", "1");
  callScript("MuteSound", "1");
  // Checked after the script calls, so the menu and the muting happen even in the middle of a mode
  // change, while the device is left alone.
  if (gVideo.critical)
    return;
  appDeactivate(gVideo.fullScreen);
  if (gVideo.current && gVideo.fullScreen)
    dropDeviceForBackground();
}

void deactivateForSuspend()
{
  if (gVideo.critical || gVideo.suspended)
    return;
  // Makes a repeated suspend notice do nothing until reactivate clears it.
  gVideo.suspended = true;
  appDeactivate(true);
  if (gVideo.current)
    dropDeviceForBackground();
}

void reactivate()
{
  callScript("stopDelayStartGameMenu", nullptr);
  callScript("MuteSound", "0");
  callScript("MuteSoundFXLoop", "1");
  if (gVideo.critical)
    return;
  // A window that was not suspended kept its device, so only the hook is called.
  if (!gVideo.current || (!gVideo.fullScreen && !gVideo.suspended)) {
    appActivate();
  } else {
    bool activated;
    {
      CriticalSection critical;
      // A copy: the adjusted size goes to the device without changing the remembered mode here.
      Resolution res = gVideo.resolution;
      if (gVideo.fullScreen) {
        res.w = Con::isFunction("GetScreenResolutionX")
                    ? static_cast<U32>(dAtoi(Con::executeFunctionV(1, "GetScreenResolutionX")))
                    : snapWidth(res.w);
        res.h = Con::isFunction("GetScreenResolutionY")
                    ? static_cast<U32>(dAtoi(Con::executeFunctionV(1, "GetScreenResolutionY")))
                    : snapHeight(res.h);
      }
      activated = gVideo.current->activate(res.w, res.h, gVideo.resolution.bpp, gVideo.fullScreen);
      if (activated) {
        resurrectTextures();
        if (gVideo.baseGamma != -1.0f)
          gVideo.current->setGammaCorrection(gVideo.baseGamma + gVideo.gammaOffset);
      }
      if (gVideo.fullScreen)
        Platform::clipCursorToWindow(true);
    }
    // After a failed activation the hook is not called, so input and rendering are not switched
    // back on without a working device.
    if (activated)
      appActivate();
  }
  gVideo.suspended = false;
}

void setCurrentResolution(const Resolution &resolution) { gVideo.resolution = resolution; }
void setFullScreen(bool fullScreen) { gVideo.fullScreen = fullScreen; }
bool switchKilledTextures() { return gVideo.switchKilledTextures; }
bool isCritical() { return gVideo.critical; }

void killTextures()
{
  if (Game)
    Game->textureKill();
}

void resurrectTextures()
{
  if (Game)
    Game->textureResurrect();
}

AppHooks &appHooks()
{
  // Built on the first call, so a caller can fill the slots during static initialization whatever
  // the file order.
  static AppHooks hooks;
  return hooks;
}

// Gamma from a 0..1 script value: 0.5 keeps the device's own gamma, 0 raises
// it by 0.5, 1 lowers it by 0.5.
void setGammaFromScript(F32 value)
{
  // Clamps to 0..1; a NaN fails both comparisons and becomes 0. A value of 0.7 gives the offset
  // -0.2.
  value = value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
  const F32 offset = 0.5f - value;
  if (offset != gVideo.gammaOffset) {
    if (gVideo.baseGamma == -1.0f) {
      F32 gamma;
      if (gVideo.current && gVideo.current->getGammaCorrection(gamma)) {
        gVideo.baseGamma = gamma;
        gVideo.current->setGammaCorrection(gVideo.baseGamma + offset);
      }
    } else if (gVideo.current) {
      gVideo.current->setGammaCorrection(gVideo.baseGamma + offset);
    }
  }
  // Kept even without a device; applyGamma adds it at a later activation once the base is known.
  gVideo.gammaOffset = offset;
}

} // namespace Video

KV_DECLARE_HOOK_TABLE(Video::appHooks(), appActivate, appDeactivate);
