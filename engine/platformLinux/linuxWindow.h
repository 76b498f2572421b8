// Window state of the Linux platform layer and the routines its files share.
// One SDL window; the SDL event pump stands in for the message pump, and the
// window procedure records SDL events that are then translated, first in
// first out, into the engine events the game sees.
#pragma once

#include <SDL2/SDL.h>

#include "core/tVector.h"
#include "platform/event.h"
#include "platform/platformWindow.h"

struct LinuxWindowState {
  SDL_Window *window = nullptr;
  S32 width = 0; // last size given to the platform
  S32 height = 0;
  U32 processId = 0;
  char downloadDir[1024] = {};

  bool sdlEvents = false; // the SDL parts this layer started
  bool sdlVideo = false;

  bool active = false;
  bool requestedActive = false; // what the last focus change asked for
  bool minimized = false;
  bool backgroundSleep = false; // set once the window is initialised
  bool quitScreen = false;      // closing the window asks the scripts
  bool recording = false;       // window events are recorded (init to shutdown)
  bool quitPosted = false;      // the quit message waits for the pump
  bool reshowing = false;       // put the full-screen window back on top

  // Recorded SDL events waiting to become engine events, oldest first.
  Vector<SDL_Event> recorded;

  bool mouseButtons[3] = {}; // left, right, middle
  U32 modifiers = 0;         // InputModifier bits
  // The character each key's make carried, repeated on its break.
  U16 keyCharacters[KeyCode::LessThan + 1] = {};

  bool mouseLocked = false;
  S32 lockedDeltaX = 0; // movement of the locked mouse not yet posted
  S32 lockedDeltaY = 0;
  bool cursorVisible = true;

  bool cursorTimer = false;
  U32 cursorTimerLast = 0;
  bool cursorClamp = false;

  UTF16 title[513] = {};
  bool textScaling = true;
  F32 textReference[2] = {800.0f, 600.0f};
  F32 iconReference[2] = {800.0f, 600.0f};
  F32 textScale[2] = {1.0f, 1.0f};
  F32 iconScale[2] = {1.0f, 1.0f};

  S32 desktop[3] = {}; // width, height, bits per pixel
  S32 workAreaRight = 0;
  S32 workAreaBottom = 0;
};

extern LinuxWindowState gWindowState;

namespace LinuxWindow {

// The state before the platform starts (and after it stops).
LinuxWindowState initialState();

// The cursor timer's period.
static constexpr U32 CursorTimerPeriod = 100;
// One wheel notch counts 120; smaller deltas post nothing.
static constexpr S32 WheelDelta = 120;

// The window procedure: handles close, focus, move and size at once and
// records the input events (while recording is on).
void windowProc(const SDL_Event &event);
// Turns the recorded events into posted engine events, oldest first.
void drainRecordedEvents();
// Polls every waiting SDL event through the window procedure; false when the
// quit message was seen (it is consumed).
bool pumpMessages();
// Starts SDL's video. Without a runtime folder no Wayland session can be
// reached: its probe is left out (it would print an error) unless the user
// named the drivers.
bool startSdlVideo();
// Engine key code of an SDL scan code; 0 for keys without one.
U16 scancodeToKeyCode(S32 scancode);
// A character as a make and a break event of key 0 (key 1 for backspace).
void postCharacterPair(U16 character);

// Posts the locked mouse's movement as axis events.
void recentreLockedMouse();
// Cursor visibility, relative mode and confinement after a state change.
void updateCursor();
// One tick of the cursor timer, with the cursor in client coordinates.
void cursorTimerTick(S32 x, S32 y);
// Releases a held mouse button (focus loss): its break event.
void releaseMouseButton(U32 button);
// Applies a change of the requested active state.
void processActivation();

// SDL video runs on a real display (not the offscreen or dummy driver).
bool hasDisplay();

enum AlertButtons { AlertOkOnly, AlertOkCancel, AlertRetryCancel, AlertYesNo };
// Asks with a message box on the display; false when there is no display to
// ask on (or in a CI run) or the box failed, else first is the answer.
bool showAlertBox(AlertButtons buttons, const char *title, const char *message, bool &first);
// The box the alert routines ask through: showAlertBox once SDL's video has
// been started, so that programs without the window do not link SDL.
using AlertBox = bool (*)(AlertButtons buttons, const char *title, const char *message, bool &first);
extern AlertBox gAlertBox;

// Posts through the game object, when there is one.
void post(const Event &event);

} // namespace LinuxWindow
