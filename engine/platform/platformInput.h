// The input layer: one input manager for the process, a sim group whose
// members are the input devices (keyboards, mice, joysticks); each device
// turns every change of a key, button, axis or hat into an input event
// posted to the platform event queue. The window layer posts the same
// records for the keys and the mouse while the devices do not read them.
// Also the per-key character table, the clipboard and the cursor.
// Main thread only.
#pragma once

#include "console/sim/simBase.h"

// A device of the input manager (named apart from the InputDevice kinds of
// event.h); "keyboard0", "mouse1", "joystick0" and the
// like name it in every message. It has no class record of its own.
class InputDeviceObject : public SimObject {
public:
  const char *getDeviceName() const { return mName; }
  // Reads the device and posts its events; true on success.
  virtual bool process() = 0;

protected:
  char mName[30] = {};
};

class InputManager : public SimGroup {
public:
  bool isEnabled() const { return mEnabled; }
  virtual bool enable() = 0;
  virtual void disable() = 0;
  virtual void process() = 0;

protected:
  bool mEnabled = false;
};

namespace Input {

// Start-up: a new manager, enabled, and the character table.
void init();
void destroy();
bool enable();
void disable();
// The game window gained or lost the focus.
void activate();
void deactivate();
bool isEnabled();
bool isActive();
void process();
InputManager *getManager();

// Character states of the table.
enum CharState { LowerState = 0, UpperState = 1, AlternateState = 2 };
// Fills the table of key codes 0 to 128 from the keyboard layout.
void buildCharTable();
// 0 for key codes above 128 and for unknown states.
U16 keyToChar(U16 keyCode, U32 state);
// The first key code (9 to 128) whose lower, then upper, then alternate
// character is the one given; 0 when no key makes it.
U16 charToKey(U16 character);

// Fills the input slots of Platform::windowHooks().
void installWindowHooks();

} // namespace Input

namespace Platform {
// The clipboard's text (a script return buffer), empty when it holds none.
const char *getClipboard();
// False for a null text or when the clipboard refuses it.
bool setClipboard(const char *text);
// Moves the cursor to a point of the game window's client area.
void setCursorPos(S32 x, S32 y);
} // namespace Platform
