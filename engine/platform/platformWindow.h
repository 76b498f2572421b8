// The platform layer around the game window: platform start, stop and the
// per-round step (window events become posted engine events), the game
// window and its services, the mouse lock and cursor timer, single-instance
// check, web browser, and the hooks through which the window layer calls the
// display, input and GUI layers above it.
#pragma once

#include "platform/types.h"

struct SDL_Window;
class GuiControl;

namespace Platform {

// ---- start, stop and the main-loop step --------------------------------------------
// "$platform", the console window (whose typed lines become console events),
// the input layer, the display connection, the desktop resolution; from here
// on window events are recorded.
void init();
void shutdown();
// Once per main-loop round: the locked mouse, the console window's input,
// the event pump (a quit message posts a quit event), the background sleep,
// the input layer, the activation handling and the cursor timer.
void process();

// The platform run: the download folder, the executable's folder as the
// current folder, then the game object's main; returns main's result.
S32 run(S32 argc, const char **argv);
// The current folder the program was started in (before run moved to the
// executable's folder), with no trailing slash; "" when unknown.
const char *getLaunchDirectory();
// Splits a whole command line at white space (quotes are ordinary
// characters) after the executable path argv[0]; each word is a heap copy.
S32 splitCommandLine(const char *executable, const char *line, char ***argv);
void freeCommandLine(S32 argc, char **argv);

// The quit message: the next pump posts a quit event.
void postQuitMessage(U32 code);
[[noreturn]] void exitProcess(U32 code);

// ---- the game window ----------------------------------------------------------------
// Probes the display devices and sets the video mode from the preferences;
// false when no device could be set. The canvas calls it with 800 x 600.
bool initWindow(S32 width, S32 height, const char *title);
// An OpenGL-capable window, which becomes the game window; null without a
// display.
SDL_Window *createGameWindow(S32 width, S32 height, bool fullScreen);
// A borderless grey window that hides the desktop during a mode switch.
SDL_Window *createCurtainWindow(S32 width, S32 height);
SDL_Window *getWindow();
// The display layer clears it when it destroys the window.
void setWindow(SDL_Window *window);
void minimizeWindow();
void setWindowTitle(const char *title);
const char *getWindowTitle();

void getDesktopResolution(S32 &width, S32 &height, S32 &bitDepth);
// Also recomputes the text and icon scales.
void setWindowSize(S32 width, S32 height);
void getWindowSize(S32 &width, S32 &height);
// The text scale, or 1 unless text scaling is on and the control scales its text.
F32 getTextScaleX(const GuiControl *control);
F32 getTextScaleY(const GuiControl *control);
F32 getIconScaleX();
F32 getIconScaleY();
bool isWindowActive();
// True while the game window is open on a display and another window has the
// input focus.
bool isWindowInBackground();

// Width, height and bits of "$pref::Video::resolution": tokens separated by
// blanks and "x"; 800, 600 and 16 stand in for missing ones.
void parseResolution(const char *text, S32 &width, S32 &height, S32 &bitDepth);

// ---- mouse, cursor and text input ---------------------------------------------------
// Locked, mouse movement reaches the game as axis events only.
void setMouseLock(bool locked);
void startCursorTimer();
void stopCursorTimer();
void setCursorTimer(bool on);
// The cursor timer reports positions clamped to the client area.
void setCursorClamp(bool clamp);
void setModifierKeys(U32 modifiers);
U32 getModifierKeys();
void enableIME();
void disableIME();

// ---- single instance, web browser ---------------------------------------------------
// Holds an advisory lock on the file of that name in the user data folder
// (findUserDataDirectory); false, with a console line saying why and how to
// start a second copy, when another process (or an earlier call) holds it.
bool checkSingleInstance(const char *name);
// Gives the lock up (done by shutdown).
void closeSingleInstance();
// Starts the desktop's opener with the address as its one argument; http,
// https and file addresses only. True when the opener started.
bool openWebBrowser(const char *url);
// The platform generator's next 31-bit value times 2^-31: [0, 1). The
// generator lives with the other random generators (kv_math).
F32 getRandom();

// ---- hooks into the layers above ----------------------------------------------------
enum DisplayDeviceKind { OpenGLDisplay = 0, D3DDisplay = 1, Voodoo2Display = 2 };

// The display, input and GUI layers fill these when they start. An empty
// slot does nothing and answers false (or zero).
struct WindowHooks {
  // display layer
  void (*videoInit)() = nullptr;
  bool (*installDevice)(DisplayDeviceKind kind) = nullptr; // probe; true when found and installed
  void (*clearCurrentMode)() = nullptr;
  bool (*setDevice)(const char *name, S32 width, S32 height, S32 bitDepth, bool fullScreen) = nullptr;
  void (*getResolution)(S32 &width, S32 &height, S32 &bitDepth) = nullptr;
  bool (*isFullScreen)() = nullptr;
  void (*videoReactivate)() = nullptr;
  void (*videoDeactivate)() = nullptr;
  void (*videoDestroy)() = nullptr;
  // input layer
  void (*inputInit)() = nullptr;
  void (*inputDestroy)() = nullptr;
  void (*inputProcess)() = nullptr;
  void (*inputActivate)() = nullptr;
  void (*inputDeactivate)() = nullptr;
  // True while the input layer reads that device itself; the window layer
  // then leaves its events alone.
  bool (*inputReadsMouse)() = nullptr;
  bool (*inputReadsKeyboard)() = nullptr;
  // GUI: whether the control scales its text
  bool (*controlScalesText)(const GuiControl *control) = nullptr;
  // scripts: calls a script function without arguments
  void (*callScript)(const char *function) = nullptr;
  // game: true while a server runs in this process; its steps go on at full
  // rate without the focus, so the pump then does not wait for input
  bool (*serverRuns)() = nullptr;
};
WindowHooks &windowHooks();

} // namespace Platform
