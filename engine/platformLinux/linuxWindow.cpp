// Platform start, stop and the per-round step; activation handling; the game
// window, its title, size and the text and icon scales; the video mode chosen
// at window initialisation.
#include "platformLinux/linuxWindow.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/unicode.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformRedBook.h"
#include "platformLinux/winConsole.h"
#include "platform/hookList.h"

using namespace LinuxWindow;

Platform::WindowHooks &Platform::windowHooks()
{
  // Built at the first call, so code that runs during static initialisation can fill slots
  // whatever the order of the files. Callers test a slot for null before using it.
  static WindowHooks hooks;
  return hooks;
}

// A line typed into the console window becomes a console event.
static void postConsoleLine(const WinConsole::ConsoleEventRecord &record)
{
  ConsoleEvent event;
  event.setLine(record.data);
  post(event.header);
}

static bool isFullScreen()
{
  Platform::WindowHooks &hooks = Platform::windowHooks();
  // While the display layer has not filled the slot the game counts as windowed.
  return hooks.isFullScreen && hooks.isFullScreen();
}

static void callHook(void (*hook)())
{
  if (hook)
    hook();
}

static void refreshWindow()
{
  if (Game)
    Game->refreshWindow();
}

// ---- activation ---------------------------------------------------------------------

void LinuxWindow::processActivation()
{
  LinuxWindowState &ws = gWindowState;
  Platform::WindowHooks &hooks = Platform::windowHooks();
  // Handles at most one change of focus per call and then returns, so the full-screen reshow below
  // waits for a later round, when the video layer is active again.
  if (ws.requestedActive != ws.active) {
    if (ws.requestedActive) {
      // Asks the lower half of this function to bring a full-screen window back.
      ws.reshowing = true;
      ws.active = true;
      Con::printf("Activating APP");
      // The video comes back before the refresh that draws with it, and input is switched on last.
      callHook(hooks.videoReactivate);
      Platform::startCursorTimer();
      if (ws.window)
        SDL_RaiseWindow(ws.window);
      refreshWindow();
      callHook(hooks.inputActivate);
    } else {
      // Cleared before the hooks run, so they already see the window as inactive.
      ws.active = false;
      Con::printf("Deactivating APP");
      callHook(hooks.videoDeactivate);
      // The game would never see these buttons come up.
      if (!(hooks.inputReadsMouse && hooks.inputReadsMouse())) {
        // Releases the buttons still held, before inputDeactivate. It is skipped when the input
        // layer reads the mouse itself.
        for (U32 button = 0; button < 3; ++button)
          if (ws.mouseButtons[button])
            releaseMouseButton(button);
      }
      callHook(hooks.inputDeactivate);
      Platform::stopCursorTimer();
    }
    updateCursor();
    return;
  }

  // Waits while the window is minimised. The flag is cleared at once, so one request gives one
  // reshow even when there is no window.
  if (!ws.minimized && ws.reshowing && isFullScreen()) {
    ws.reshowing = false;
    if (!ws.window)
      return;
    if (hooks.getResolution) {
      // Zeroes mean no known mode: if the hook reports none, the window keeps its size.
      S32 width = 0, height = 0, bits = 0;
      hooks.getResolution(width, height, bits);
      if (width > 0 && height > 0)
        SDL_SetWindowSize(ws.window, width, height);
    }
    SDL_ShowWindow(ws.window);
    SDL_RaiseWindow(ws.window);
    SDL_SetWindowGrab(ws.window, SDL_TRUE);
  }
}

// ---- start, stop, step ----------------------------------------------------------------

bool LinuxWindow::startSdlVideo()
{
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  // The variable alone is not enough: the path must be absolute and name an existing directory. An
  // unset or stale one counts as none.
  const bool haveRuntime = runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode);
  const char *drivers = getenv("SDL_VIDEODRIVER");
  // A driver named in the environment wins, though an empty value counts as unset. Otherwise SDL
  // tries the hinted drivers in order, with offscreen last so that video can start without a
  // screen.
  if (!haveRuntime && !(drivers && drivers[0]))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM,offscreen");
  gAlertBox = showAlertBox;
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

namespace Platform {

void init()
{
  LinuxWindowState &ws = gWindowState;
  Con::setVariable("$platform", "linux");

  // Comes first, because WindowsConsole is read below to decide whether input starts.
  WinConsole::create();
  WinConsole::setLineHandler(postConsoleLine);

  ws.modifiers = 0;
  for (bool &down : ws.mouseButtons)
    down = false;

  // Closing the window goes through the window procedure (the quit screen
  // may keep it open), not straight to a quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Both results are kept, so that shutdown quits just the subsystems that started here.
  ws.sdlEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  // The display is opened once, before the input layer looks at the
  // keyboard layout through it: an X server that resets when its last
  // client leaves would be gone for a second connection.
  ws.sdlVideo = startSdlVideo();
  if (!ws.sdlVideo)
    Con::warnf("Platform: no display, running without a window (%s)", SDL_GetError());
  // With the text console enabled the input layer is not started.
  if (!WindowsConsole->isEnabled())
    callHook(windowHooks().inputInit);

  S32 width, height, bits;
  // The outputs are dropped; the call is made for what it records, the desktop mode and the work
  // area.
  getDesktopResolution(width, height, bits);
  installRedBookDevices();
  ws.recording = true;
}

void shutdown()
{
  LinuxWindowState &ws = gWindowState;
  ws.recording = false;
  stopCursorTimer();
  closeSingleInstance();
  // The capture is given back while the window still exists, and the cursor is updated after the
  // flag changes.
  if (ws.mouseLocked) {
    if (ws.window)
      SDL_CaptureMouse(SDL_FALSE);
    ws.mouseLocked = false;
    updateCursor();
  }
  // The devices release their contexts and window through SDL, so this must come before the window
  // is destroyed and the subsystems quit.
  callHook(windowHooks().videoDestroy);
  callHook(windowHooks().inputDestroy);
  WinConsole::setLineHandler(nullptr);
  WinConsole::destroy();

  // Read again after videoDestroy: LinuxVideo::destroyWindow sets it to null, and a window
  // destroyed there must not be destroyed twice.
  if (ws.window)
    SDL_DestroyWindow(ws.window);
  if (ws.sdlVideo)
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (ws.sdlEvents)
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  // Goes back to the starting values, so no pointer or flag of this run reaches a later init.
  gWindowState = initialState();
}

void process()
{
  LinuxWindowState &ws = gWindowState;
  WindowHooks &hooks = windowHooks();
  if (!(hooks.inputReadsMouse && hooks.inputReadsMouse()))
    recentreLockedMouse();
  if (WindowsConsole)
    WindowsConsole->process();

  // A false answer means the pump saw a quit. It is posted as an event, and the rest of this round
  // still runs.
  if (!pumpMessages()) {
    QuitEvent quit;
    post(quit.header);
  }

  // While another window has the focus the pump waits for input (up to the
  // background sleep time), unless a server runs here; otherwise it gives up
  // 1 ms per round. Without a display no other window can have the focus.
  if (ws.backgroundSleep && Platform::isWindowInBackground() && !(hooks.serverRuns && hooks.serverRuns()))
    SDL_WaitEventTimeout(nullptr, GameInterface::getBackgroundSleepTime());
  else if (ws.backgroundSleep && !(Game && Game->getJournalMode() == GameInterface::JournalPlay))
    Platform::sleep(1);

  // Input is read before processActivation, which may switch the input layer off or on.
  callHook(hooks.inputProcess);
  processActivation();

  if (ws.cursorTimer && ws.window) {
    const U32 now = Platform::getRealMilliseconds();
    // The unsigned difference survives the counter's wrap: from 4294967280 to 16 it gives 32.
    if (now - ws.cursorTimerLast >= CursorTimerPeriod) {
      ws.cursorTimerLast = now;
      S32 globalX, globalY, windowX, windowY;
      SDL_GetGlobalMouseState(&globalX, &globalY);
      SDL_GetWindowPosition(ws.window, &windowX, &windowY);
      // Turns the desktop position into one relative to the window: a pointer at 500 over a window
      // at 320 gives 180.
      cursorTimerTick(globalX - windowX, globalY - windowY);
    }
  }
}

// ---- the game window ----------------------------------------------------------------

static const char *titleUTF8()
{
  // Room for 4 bytes for each of 512 units and the terminator, more than UTF-8 needs. The buffer
  // is shared: the next call overwrites the text getWindowTitle returned.
  static char title[4 * 512 + 1];
  convertUTF16toUTF8(gWindowState.title, title, sizeof(title));
  return title;
}

SDL_Window *createGameWindow(S32 width, S32 height, bool fullScreen)
{
  LinuxWindowState &ws = gWindowState;
  if (!ws.sdlVideo)
    return nullptr;
  const Uint32 flags = SDL_WINDOW_OPENGL | (fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
  SDL_Window *window = SDL_CreateWindow(titleUTF8(), 0, 0, width, height, flags);
  if (!window)
    Con::errorf("Platform: cannot create the game window (%s)", SDL_GetError());
  // Stored even when null, so no old pointer survives a failure. The previous window must be gone
  // by now, as its handle is overwritten.
  ws.window = window;
  return window;
}

SDL_Window *createCurtainWindow(S32 width, S32 height)
{
  if (!gWindowState.sdlVideo)
    return nullptr;
  // Not stored in the window state: getWindow keeps returning the game window, and the caller has
  // to destroy the curtain.
  SDL_Window *curtain = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_MAXIMIZED);
  if (!curtain)
    return nullptr;
  // Grey, where someone can see it.
  SDL_Surface *surface = hasDisplay() ? SDL_GetWindowSurface(curtain) : nullptr;
  if (surface) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 128, 128, 128));
    // The fill only changes memory; this call puts it on the screen.
    SDL_UpdateWindowSurface(curtain);
  }
  return curtain;
}

SDL_Window *getWindow() { return gWindowState.window; }
void setWindow(SDL_Window *window) { gWindowState.window = window; }

void minimizeWindow()
{
  if (gWindowState.window)
    SDL_MinimizeWindow(gWindowState.window);
}

void setWindowTitle(const char *title)
{
  // An empty or null title leaves the present one.
  if (!title || !title[0])
    return;
  convertUTF8toUTF16(title, gWindowState.title, 512);
  // Before the window exists the title is just stored, and createGameWindow uses it.
  if (gWindowState.window)
    SDL_SetWindowTitle(gWindowState.window, titleUTF8());
}

const char *getWindowTitle() { return titleUTF8(); }

void getDesktopResolution(S32 &width, S32 &height, S32 &bitDepth)
{
  LinuxWindowState &ws = gWindowState;
  // Zeroed first, so callers get 0x0x0 when there is no display or the query fails.
  width = height = bitDepth = 0;
  SDL_DisplayMode mode;
  if (!ws.sdlVideo || SDL_GetDesktopDisplayMode(0, &mode) != 0)
    return;
  width = mode.w;
  height = mode.h;
  bitDepth = SDL_BYTESPERPIXEL(mode.format) * 8;
  // In full screen the display may be in the game's mode, so the recorded desktop is left alone.
  // The outputs still carry what SDL reports.
  if (!isFullScreen()) {
    ws.desktop[0] = width;
    ws.desktop[1] = height;
    ws.desktop[2] = bitDepth;
  }
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Right and bottom are edges, not sizes: an area starting at 64 and 1856 wide ends at 1920.
    ws.workAreaRight = usable.x + usable.w;
    ws.workAreaBottom = usable.y + usable.h;
  }
}

void setWindowSize(S32 width, S32 height)
{
  LinuxWindowState &ws = gWindowState;
  ws.width = width;
  ws.height = height;
  // A width of 1280 against a reference of 640 gives 2. The scales are worked out here, so a new
  // reference from setTextResolution shows at the next call of this function.
  ws.textScale[0] = F32(width) / ws.textReference[0];
  ws.textScale[1] = F32(height) / ws.textReference[1];
  ws.iconScale[0] = F32(width) / ws.iconReference[0];
  ws.iconScale[1] = F32(height) / ws.iconReference[1];
}

void getWindowSize(S32 &width, S32 &height)
{
  width = gWindowState.width;
  height = gWindowState.height;
}

static bool scalesText(const GuiControl *control)
{
  WindowHooks &hooks = windowHooks();
  // All of it must agree: the script switch is on, there is a control, and the hook says this
  // control scales. Otherwise the scale is 1.
  return gWindowState.textScaling && control && hooks.controlScalesText && hooks.controlScalesText(control);
}

F32 getTextScaleX(const GuiControl *control) { return scalesText(control) ? gWindowState.textScale[0] : 1.0f; }
F32 getTextScaleY(const GuiControl *control) { return scalesText(control) ? gWindowState.textScale[1] : 1.0f; }
F32 getIconScaleX() { return gWindowState.iconScale[0]; }
F32 getIconScaleY() { return gWindowState.iconScale[1]; }
bool isWindowActive() { return gWindowState.active; }

bool isWindowInBackground()
{
  const LinuxWindowState &ws = gWindowState;
  // Without a window or a visible display the answer is false, so process never waits for input on
  // that account.
  return ws.window && LinuxWindow::hasDisplay() && !(SDL_GetWindowFlags(ws.window) & SDL_WINDOW_INPUT_FOCUS);
}

// ---- video mode at window initialisation -----------------------------------------------

void parseResolution(const char *text, S32 &width, S32 &height, S32 &bitDepth)
{
  // Fields missing from the text keep these values: "1024x768" gives 1024, 768 and 16, and null or
  // empty text gives all three defaults.
  S32 values[3] = {800, 600, 16};
  S32 count = 0;
  const char *p = text ? text : "";
  while (*p && count < 3) {
    while (*p == ' ' || *p == 'x')
      ++p;
    // Trailing separators end the loop here; otherwise an empty token would replace a default.
    if (!*p)
      break;
    char token[32];
    dsize_t n = 0;
    while (*p && *p != ' ' && *p != 'x') {
      // Keeps at most 31 characters but still steps over the rest, so an overlong token is not
      // split into two values.
      if (n < sizeof(token) - 1)
        token[n++] = *p;
      ++p;
    }
    token[n] = 0;
    values[count++] = dAtoi(token);
  }
  width = values[0];
  height = values[1];
  bitDepth = values[2];
}

bool initWindow(S32 width, S32 height, const char *title)
{
  LinuxWindowState &ws = gWindowState;
  WindowHooks &hooks = windowHooks();
  Con::printf("Video Init:");
  // The video layer is set up before the probes add their devices to it.
  callHook(hooks.videoInit);

  struct Probe {
    DisplayDeviceKind kind;
    const char *found;
    const char *missing;
  };
  static const Probe probes[] = {
      {OpenGLDisplay, "   Accelerated OpenGL display device detected.",
       "   Accelerated OpenGL display device not detected."},
      {D3DDisplay, "   Accelerated D3D device detected.", "   Accelerated D3D device not detected."},
      {Voodoo2Display, "   Voodoo 2 display device detected.", "   Voodoo 2 display device not detected."},
  };
  for (const Probe &probe : probes) {
    // All kinds are probed even after one is found, because the loop at the end may have to fall
    // back on another.
    const bool found = hooks.installDevice && hooks.installDevice(probe.kind);
    Con::printf("%s", found ? probe.found : probe.missing);
    // Keep the window system's events moving during slow probes.
    if (ws.sdlEvents)
      SDL_PumpEvents();
  }
  Con::printf("%s", "");

  ws.backgroundSleep = true;
  // Set before setDevice below, which creates the window with this title.
  setWindowTitle(title);
  // Stands until a device sets its mode; setWindowSize then stores the real size and works out the
  // scales.
  ws.width = width;
  ws.height = height;
  ws.processId = static_cast<U32>(getpid());

  callHook(hooks.clearCurrentMode);
  S32 modeWidth, modeHeight, modeBits;
  parseResolution(Con::getVariable("$pref::Video::resolution"), modeWidth, modeHeight, modeBits);
  // Full screen is the default when the preference was never written.
  const bool fullScreen = Con::getBoolVariable("$pref::Video::fullScreen", true);
  // The preferred device is tried first, then the fixed order. A preferred D3D that fails is tried
  // again after OpenGL.
  const char *const devices[] = {Con::getVariable("$pref::Video::displayDevice"), "OpenGL", "D3D", "Voodoo2"};
  for (const char *device : devices) {
    if (hooks.setDevice && hooks.setDevice(device, modeWidth, modeHeight, modeBits, fullScreen))
      return true;
  }
  // No device took the mode, so there may be no game window; the caller has to handle it.
  return false;
}

} // namespace Platform

bool LinuxWindow::hasDisplay()
{
  if (!SDL_WasInit(SDL_INIT_VIDEO))
    return false;
  const char *driver = SDL_GetCurrentVideoDriver();
  // SDL counts as started with the offscreen and dummy drivers too, but nobody sees their windows
  // and they get no focus.
  return driver && dStrcmp(driver, "offscreen") != 0 && dStrcmp(driver, "dummy") != 0;
}

// ---- script functions -------------------------------------------------------------------

ConsoleFunction(isWindowActive, bool, 1, 1, "") { return gWindowState.active; }
ConsoleFunction(kvgEnableQuitScreen, void, 1, 1, "") { gWindowState.quitScreen = true; }
ConsoleFunction(kvgDisableQuitScreen, void, 1, 1, "") { gWindowState.quitScreen = false; }
ConsoleFunction(KVGGetDownloadDir, const char *, 1, 1, "") { return gWindowState.downloadDir; }

ConsoleFunction(GetIconScaleX, F32, 1, 1, "") { return gWindowState.iconScale[0]; }
ConsoleFunction(GetIconScaleY, F32, 1, 1, "") { return gWindowState.iconScale[1]; }
// The machine setting of the installer stands as a preference here.
ConsoleFunction(isKoreanBuild, bool, 1, 1, "") { return Con::getIntVariable("$pref::Korean", 0) > 0; }
// Read at each scale request, so it takes effect without a mode change.
ConsoleFunction(scaleText, void, 2, 2, "") { gWindowState.textScaling = dAtob(argv[1]); }

// Both references divide the window size: they must be positive.
static bool readReference(const char *function, const char **argv, F32 reference[2])
{
  const F32 width = dAtof(argv[1]);
  const F32 height = dAtof(argv[2]);
  // Written as a negation so that a NaN, which fails every comparison, is refused along with zero
  // and negative values.
  if (!(width > 0.0f && height > 0.0f)) {
    Con::warnf("%s: the resolution must be positive (%s x %s).", function, argv[1], argv[2]);
    return false;
  }
  // Both are stored only after the check, so a refused call keeps the old pair.
  reference[0] = width;
  reference[1] = height;
  return true;
}

ConsoleFunction(setTextResolution, void, 3, 3, "")
{
  // The result is not needed: a bad pair has been reported and changed nothing.
  readReference("setTextResolution", argv, gWindowState.textReference);
}

ConsoleFunction(setIconResolution, void, 3, 3, "")
{
  readReference("setIconResolution", argv, gWindowState.iconReference);
}

KV_DECLARE_HOOK_TABLE(Platform::windowHooks(), videoInit, installDevice, clearCurrentMode, setDevice, getResolution, isFullScreen, videoReactivate, videoDeactivate, videoDestroy, inputInit, inputDestroy, inputProcess, inputActivate, inputDeactivate, inputReadsMouse, inputReadsKeyboard, controlScalesText, callScript, serverRuns);
