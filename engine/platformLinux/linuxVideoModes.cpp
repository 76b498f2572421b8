// What the display devices share on Linux: the mode list from SDL, the mode
// change of the OpenGL and Direct3D devices, the desktop restore, the
// driver texts and the gamma ramp.
#include <cmath>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"
#include "platformLinux/linuxWindow.h"

// One state serves whichever device is active. The context is set right after its creation and
// nulled when dropped; deviceContext follows the window. The teardown code reads both to decide
// what is left to release.
LinuxVideoState gVideoState;

namespace {

// A failed desktop restore is tried again this many times, 100 ms apart.
constexpr U32 kRestoreAttempts = 10;
constexpr U32 kRestoreWait = 100;

void addMode(Vector<Resolution> &list, const Resolution &mode)
{
  // The refresh rate is not part of a Resolution, so a display offering 1024x768 at 60 and 75 Hz
  // yields the same entry twice, and the desktop mode usually repeats one from SDL.
  if (list.contains(mode))
    return;
  // Smallest first, so that the stepping and the windowed choice see the
  // order they expect.
  U32 at = 0;
  // Orders by width, then height, then depth. With 800x600x32 and 1024x768x32 listed, 1024x768x16
  // stops at index 1 and goes in front of its 32-bit twin.
  while (at < U32(list.size()) && (list[at].w < mode.w || (list[at].w == mode.w && list[at].h < mode.h) ||
                                   (list[at].w == mode.w && list[at].h == mode.h && list[at].bpp < mode.bpp)))
    ++at;
  list.insert(at, mode);
}

bool restoreOnce()
{
  SDL_Window *window = Platform::getWindow();
  // Without a window nothing of ours holds the display in full screen, so that counts as restored.
  return !window || SDL_SetWindowFullscreen(window, 0) == 0;
}

void waitMilliseconds(U32 ms) { Platform::sleep(ms); }

// glGetString gives null when no context is current or the call fails; the empty string keeps the
// string functions in driverInfo from reading through null.
const char *orEmpty(const GLubyte *text) { return text ? reinterpret_cast<const char *>(text) : ""; }

} // namespace

namespace LinuxVideo {

Resolution desktop()
{
  // Left unset on purpose: getDesktopResolution zeroes all three before it asks SDL, so without a
  // display the result is 0x0x0.
  S32 width, height, bpp;
  Platform::getDesktopResolution(width, height, bpp);
  return Resolution(U32(width), U32(height), U32(bpp));
}

void listModes(Vector<Resolution> &list, bool (*acceptDepth)(U32 bpp))
{
  list.clear();
  // SDL's modes, the desktop and the window sizes all pass this one filter. The order of the tests
  // means acceptDepth is asked about 16 and 32 only.
  auto accept = [&](U32 w, U32 h, U32 bpp) {
    if (w >= 800 && h >= 600 && (bpp == 16 || bpp == 32) && acceptDepth(bpp))
      addMode(list, Resolution(w, h, bpp));
  };
  const S32 count = SDL_GetNumDisplayModes(0);
  // SDL lists its modes largest first, so walking backwards gives addMode nearly sorted input. A
  // negative count, SDL's error answer, skips the loop.
  for (S32 i = count - 1; i >= 0; --i) {
    SDL_DisplayMode mode;
    // The depth is storage size, not colour bits: a format with 24 colour bits in 4 bytes counts
    // as 32 and passes, one packed in 3 bytes counts as 24 and is dropped.
    if (SDL_GetDisplayMode(0, i, &mode) == 0)
      accept(U32(mode.w), U32(mode.h), SDL_BYTESPERPIXEL(mode.format) * 8);
  }
  const Resolution d = desktop();
  // The desktop gets no exception from the limits: one of 800x480 is not listed, and the list can
  // end up empty. changeScreenMode tests for that.
  accept(d.w, d.h, d.bpp);
  static const Resolution kWindowSizes[] = {{800, 600, 0}, {1024, 768, 0}, {1280, 768, 0}, {1280, 800, 0}};
  // Both sides must be strictly smaller. On a 1280x1024 desktop 800x600 and 1024x768 are added,
  // while both 1280-wide sizes fail on the width.
  for (const Resolution &size : kWindowSizes)
    if (size.w < d.w && size.h < d.h)
      accept(size.w, size.h, d.bpp);
}

bool restoreDesktop(const char *device)
{
  // restoreOnce and the wait are handed over as plain functions, so the retry logic itself needs
  // no SDL.
  if (DisplayModes::retryRestore(restoreOnce, waitMilliseconds, kRestoreAttempts, kRestoreWait))
    return true;
  Con::errorf("%s - could not restore the desktop display settings (%s).", device, SDL_GetError());
  return false;
}

void alertDisplayChangeFailed(const char *message) { Platform::alertOk("Display Change Failed", message); }

bool dropContext(bool deleteIt, const char *deletingLine)
{
  Con::printf("Making the rendering context not current...");
  // The context is unbound before it is deleted, so that no deleted context stays current. A
  // refusal here or below keeps the handle in gVideoState, and the caller must stop its mode
  // change.
  if (!wglMakeCurrent(nullptr, nullptr))
    return false;
  if (deleteIt) {
    Con::printf("%s", deletingLine);
    if (!wglDeleteContext(gVideoState.context))
      return false;
  }
  // Also reached when deleteIt is false: the context then still exists, but nothing here refers to
  // it any more.
  gVideoState.context = nullptr;
  return true;
}

bool killTexturesAndContext(const char *deletingLine, bool &killed)
{
  // Set before the first return, so the caller's flag is defined on every path. Having no context
  // is a success with nothing killed.
  killed = false;
  if (!gVideoState.context)
    return true;
  Con::printf("Killing the texture manager...");
  // The textures live in the context, so they must go while it is still current, ahead of
  // dropContext.
  Video::killTextures();
  killed = true;
  return dropContext(true, deletingLine);
}

void resurrectKilledTextures(bool killed)
{
  // The flag pairs this call with the kill: a caller that killed nothing must not bring textures
  // back a second time. A new context has to be current by now, since the textures are made again
  // in it.
  if (!killed)
    return;
  Con::printf("Resurrecting the texture manager...");
  Video::resurrectTextures();
}

void destroyWindow()
{
  // The rendering context must be dropped before this call, because it is bound to the window
  // destroyed here.
  SDL_Window *window = Platform::getWindow();
  if (gVideoState.deviceContext) {
    Con::printf("Releasing the device context...");
    gVideoState.deviceContext = false;
  }
  if (window) {
    Con::printf("Destroying the window...");
    SDL_DestroyWindow(window);
    // Code all over the platform layer tests getWindow() for null before using it; a stale pointer
    // would pass that test.
    Platform::setWindow(nullptr);
  }
}

// A display without that size shows the window at the size it has: the
// window is made that size, as a window manager would make it (a bare X
// server leaves it as made, the screen laid out for another size than drawn).
static void fitToDisplay(U32 &width, U32 &height)
{
  // The unknown format and the zero refresh rate leave both open, so SDL matches on size alone.
  const SDL_DisplayMode asked = {SDL_PIXELFORMAT_UNKNOWN, S32(width), S32(height), 0, nullptr};
  SDL_DisplayMode shown{};
  // SDL answers with the closest mode at least as large as asked, or null. Asked for 1280x768 on a
  // display whose nearest fit is 1280x800, the window becomes 1280x800. On null the size is kept,
  // and changeScreenMode's own query then reports the failure.
  if (SDL_GetClosestDisplayMode(0, &asked, &shown) && shown.w >= 800 && shown.h >= 600 &&
      (U32(shown.w) != width || U32(shown.h) != height)) {
    Con::printf("The display shows %dx%d", shown.w, shown.h);
    width = U32(shown.w);
    height = U32(shown.h);
  }
}

bool changeScreenMode(DisplayDevice *device, const ModeRules &rules, U32 width, U32 height, U32 bpp, bool fullScreen,
                      bool forceIt, bool repaint)
{
  Vector<Resolution> &list = device->getResolutions();
  // The entry lookups below index into the list, so an empty one has to be turned away first.
  if (list.empty())
    return false;
  const Resolution desk = desktop();

  // A device that cannot do windows turns the request into full screen instead of failing it; from
  // here on the local fullScreen is what counts.
  if (!fullScreen && device->isFullScreenOnly()) {
    Con::warnf("%s::setScreenMode - device or desktop color depth does not allow windowed mode!", rules.className);
    fullScreen = true;
  } else if (!fullScreen) {
    // Takes only the size from the list; the depth of a window comes from the rules further down.
    const Resolution &entry = list[DisplayModes::windowedEntry(list, width, height, desk.w, desk.h)];
    width = entry.w;
    height = entry.h;
  }
  // Tested before the full-screen lookup, so a request for 640x480 is refused and not rounded up
  // to a listed mode.
  if (width < 800 || height < 600) {
    Con::warnf("%s::setScreenMode -- can't go smaller than 800x600!", rules.className);
    return false;
  }
  if (fullScreen) {
    if (device->isFullScreenOnly() && bpp != 16)
      bpp = rules.fullScreenOnlyDepth;
    // The depth is taken from the entry as well, so it may differ from the one asked for.
    // fitToDisplay comes last and may yield a size that is not in the list.
    const Resolution &entry = list[DisplayModes::closestEntry(list, Resolution(width, height, bpp), true)];
    width = entry.w;
    height = entry.h;
    bpp = entry.bpp;
    fitToDisplay(width, height);
  } else {
    bpp = rules.windowedDepth(desk.bpp);
  }

  SDL_Window *window = Platform::getWindow();
  const Resolution current = Video::getResolution();
  // Compares the adjusted values, not the raw request, so asking for an unlisted size that maps to
  // the present mode also ends here. A full-screen window is still restored and its cursor grab
  // renewed.
  if (!forceIt && current == Resolution(width, height, bpp) && fullScreen == Video::isFullScreen()) {
    if (fullScreen && window) {
      SDL_RestoreWindow(window);
      Platform::clipCursorToWindow(true);
    }
    return true;
  }

  Con::printf("Setting screen mode to %dx%dx%d (%s)...", S32(width), S32(height), S32(bpp), fullScreen ? "fs" : "w");
  SDL_Window *curtain = nullptr;
  SDL_DisplayMode displayMode{};
  if (fullScreen) {
    Con::printf("Changing the display settings to %dx%dx%d...", S32(width), S32(height), S32(bpp));
    // Covers the screen during the change and may be null. It belongs to this function: the early
    // returns of this block have to destroy it.
    curtain = Platform::createCurtainWindow(S32(width), S32(height));
    // The display takes the mode with the full-screen window; here it is
    // only asked whether it has one that fits.
    const SDL_DisplayMode wanted = {SDL_PIXELFORMAT_UNKNOWN, S32(width), S32(height), 0, nullptr};
    // Asked again after fitToDisplay, because displayMode is needed later for
    // SDL_SetWindowDisplayMode.
    if (!SDL_GetClosestDisplayMode(0, &wanted, &displayMode)) {
      // Nothing has been torn down yet, so the old window and context survive this refusal. Flag
      // and preference both fall back to windowed, to agree with restoreOnce taking the window out
      // of full screen.
      Video::setFullScreen(false);
      Con::setBoolVariable("$pref::Video::fullScreen", false);
      restoreOnce();
      Con::errorf("%s::setScreenMode - ChangeDisplaySettings failed.", rules.className);
      alertDisplayChangeFailed("The specified mode is not supported by this device.");
      if (curtain)
        SDL_DestroyWindow(curtain);
      return false;
    }
    // Makes a later round of LinuxWindow::processActivation size, show, raise and grab the
    // full-screen window.
    gWindowState.reshowing = true;
    // Set before the new window exists: getDesktopResolution stops recording the desktop size
    // while full screen is on, so the game's mode is not mistaken for the desktop's.
    Video::setFullScreen(true);
  } else if (Video::isFullScreen() || rules.windowedDepth(desk.bpp) != desk.bpp) {
    if (!rules.leaveFullScreen(device, bpp)) {
      if (curtain)
        SDL_DestroyWindow(curtain);
      return false;
    }
    Video::setFullScreen(false);
  }
  // Written from the flag and not from the argument, so the preference follows what the branches
  // above settled.
  Con::setBoolVariable("$pref::Video::fullScreen", Video::isFullScreen());
  if (curtain)
    SDL_DestroyWindow(curtain);

  bool killedTextures = false;
  if (gVideoState.context) {
    // When this answers true the textures are not killed here, killedTextures stays false, and
    // bringing them back is left to whoever took them away.
    if (!Video::switchKilledTextures()) {
      Con::printf("Killing the texture manager...");
      Video::killTextures();
      killedTextures = true;
    }
    const bool deleteIt = rules.alwaysDeleteContext || Con::getBoolVariable("$pref::Video::deleteContext", true);
    if (!dropContext(deleteIt, "Deleting the rendering context..."))
      return false;
    // An abandoned context is forgotten either way.
    gVideoState.context = nullptr;
  }
  destroyWindow();

  Con::printf("Creating a new %swindow...", fullScreen ? "full-screen " : "");
  const PixelFormatDescriptor request =
      setupPixelFormatDescriptor(U8(rules.choosePixelFormat ? bpp : 16), 24, 8, false);
  // The format is settled before the window is made, since SDL reads its OpenGL attributes at
  // window creation. A refusal ends the change only for devices that choose their format.
  if (!wglSetPixelFormat(&request) && rules.choosePixelFormat)
    return false;
  window = Platform::createGameWindow(S32(width), S32(height), fullScreen);
  if (!window)
    return false;
  if (fullScreen) {
    // SDL uses this mode while the window is full screen; without it the window would take the
    // desktop's mode.
    SDL_SetWindowDisplayMode(window, &displayMode);
  } else {
    SDL_SetWindowSize(window, S32(width), S32(height));
    // The sizes are unsigned, so the comparison guards the subtraction from wrapping. A 1280x800
    // window on a 1920x1080 desktop lands at 320, 140; one as large as the desktop at 0, 0.
    const S32 x = desk.w > width ? S32(desk.w - width) / 2 : 0;
    const S32 y = desk.h > height ? S32(desk.h - height) / 2 : 0;
    SDL_SetWindowPosition(window, x, y);
  }
  Con::printf("Acquiring a new device context...");
  gVideoState.deviceContext = true;

  Con::printf("Creating a new rendering context...");
  // Needs the new window, and must be current before any gl call below. On failure the new window
  // stays, and destroyWindow clears it at the next change.
  gVideoState.context = wglCreateContext(window);
  if (!gVideoState.context)
    return false;
  Con::printf("Making the new rendering context current...");
  if (!wglMakeCurrent(window, gVideoState.context))
    return false;
  PixelFormatDescriptor format;
  if (wglDescribePixelFormat(&format) || !rules.choosePixelFormat) {
    Con::printf("Pixel format set:");
    Con::printf("  %d color bits, %d depth bits, %d stencil bits", format.colorBits, format.depthBits,
                format.stencilBits);
  }
  // OpenGL assumes rows padded to 4 bytes: a 3-pixel RGB row of 9 bytes would be read as 12. It is
  // set before the textures come back, as their upload depends on it.
  if (rules.setupContext)
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  resurrectKilledTextures(killedTextures);
  if (rules.setupContext) {
    // Set again after the textures, so later uploads find 1 whatever the texture code left behind.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (gGLCaps.hasSwapControl)
      device->setVerticalSync(!Con::getBoolVariable("$pref::Video::disableVerticalSync", false));
  }

  Video::setCurrentResolution(Resolution(width, height, bpp));
  // The window system may give another size than asked. The real one goes to setWindowSize for the
  // text and icon scales, while Video and the preference keep the chosen mode.
  S32 windowWidth = S32(width), windowHeight = S32(height);
  SDL_GetWindowSize(window, &windowWidth, &windowHeight);
  Platform::setWindowSize(windowWidth, windowHeight);
  char text[64];
  // Three numbers of at most 11 characters, two spaces and the terminator need 36 bytes.
  // parseResolution reads this form back at the next start.
  dSprintf(text, sizeof(text), "%d %d %d", S32(width), S32(height), S32(bpp));
  Con::setVariable("$pref::Video::resolution", text);
  // Runs after the resolution and window size are stored, so the script sees the new values.
  if (repaint)
    Con::evaluate("resetCanvas();");

  if (fullScreen && gWindowState.minimized)
    SDL_RestoreWindow(window);
  SDL_ShowWindow(window);
  // The cursor is held inside a full-screen window and let go for a windowed one.
  Platform::clipCursorToWindow(fullScreen);
  return true;
}

void printDriverInfo()
{
  Con::printf("OpenGL driver information:");
  if (const GLubyte *vendor = glGetString(GL_VENDOR))
    Con::printf("  Vendor: %s", vendor);
  if (const GLubyte *renderer = glGetString(GL_RENDERER))
    Con::printf("  Renderer: %s", renderer);
  if (const GLubyte *version = glGetString(GL_VERSION))
    Con::printf("  Version: %s", version);
}

const char *driverInfo()
{
  const char *vendor = orEmpty(glGetString(GL_VENDOR));
  const char *renderer = orEmpty(glGetString(GL_RENDERER));
  const char *version = orEmpty(glGetString(GL_VERSION));
  const char *extensions = orEmpty(glGetString(GL_EXTENSIONS));
  // The 4 covers the three tabs and the terminator.
  const U32 size = dStrlen(vendor) + dStrlen(renderer) + dStrlen(version) + dStrlen(extensions) + 4;
  // The text goes into the console's return buffer: the caller must not free it and should copy it
  // if it has to last.
  char *out = Con::getReturnBuffer(size);
  dSprintf(out, size, "%s\t%s\t%s\t%s", vendor, renderer, version, extensions);
  return out;
}

bool readGammaRamp(U16 ramp[3][256])
{
  SDL_Window *window = Platform::getWindow();
  // SDL returns 0 for success, so this is false without a window or where the display has no gamma
  // ramp.
  return window && SDL_GetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]) == 0;
}

bool writeGammaRamp(const U16 ramp[3][256])
{
  SDL_Window *window = Platform::getWindow();
  return window && SDL_SetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]) == 0;
}

bool gammaFromRamp(const U16 red[256], F32 &gamma)
{
  F64 sum = 0.0;
  U32 count = 0;
  // Starts at 1 because ln(0) is infinite. The index ends at 255, and 255/256 is below 1, so the
  // divisor is never zero.
  for (U32 i = 1; i < 256; ++i) {
    const U16 v = red[i];
    if (v == 0 || v == 65535)
      continue;
    // Undoes rampFromGamma: with gamma 0.5 entry 64 is 32767, and ln(0.5) / ln(0.25) gives 0.5
    // back. Averaging evens out the rounding of the single entries.
    sum += std::log(F64(v) / 65535.0) / std::log(F64(i) / 256.0);
    ++count;
  }
  // A ramp with nothing but 0 and 65535 says nothing: a plain gamma of 1.
  gamma = count ? F32(sum / count) : 1.0f;
  return true;
}

void rampFromGamma(F32 gamma, U16 ramp[3][256])
{
  for (U32 i = 0; i < 256; ++i) {
    // The cast cuts off the fraction. At gamma 1 entry 255 becomes 65279, so the top stays short
    // of 65535; entry 0 is 0 for a positive gamma.
    const U16 v = static_cast<U16>(std::pow(F64(i) / 256.0, F64(gamma)) * 65535.0);
    ramp[0][i] = ramp[1][i] = ramp[2][i] = v;
  }
}

} // namespace LinuxVideo

namespace Platform {
void clipCursorToWindow(bool clip)
{
  if (SDL_Window *window = getWindow())
    SDL_SetWindowGrab(window, clip ? SDL_TRUE : SDL_FALSE);
}
} // namespace Platform

bool LinuxDisplayDevice::activate(U32 width, U32 height, U32 bpp, bool fullScreen)
{
  if (mActivation.activatingLine)
    Con::printf("%s", mActivation.activatingLine);
  bool killedTextures = false;
  // The order matters: textures while the context is current, then the context, then its window,
  // and only then the libraries whose functions the earlier steps call.
  if (!LinuxVideo::killTexturesAndContext(mActivation.deletingLine, killedTextures))
    return false;
  LinuxVideo::destroyWindow();
  if (OpenGL::librariesLoaded())
    OpenGL::unloadLibraries();
  // Loaded anew on each activation, since the devices name different libraries. On failure the old
  // window is already gone and no device is running.
  if (!OpenGL::loadLibraries(mActivation.openGLLibrary, mActivation.gluLibrary))
    return false;
  // The textures are still missing here; startDevice gets the flag and has to bring them back once
  // its own context is current.
  return startDevice(width, height, bpp, fullScreen, killedTextures);
}
