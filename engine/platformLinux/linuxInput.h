// The input manager and its devices over SDL. The keyboard and the mouse are
// buffered devices: while acquired, an SDL event watch hands their key,
// button, motion and wheel events to them as records of (data offset,
// value), read on the next pass. Joysticks and game controllers are polled:
// each pass reads their whole state.
#pragma once

#include <SDL2/SDL.h>

#include "core/tVector.h"
#include "platform/platformInput.h"

struct InputObjectInfo {
  U16 type;    // the objectKind of its events
  U16 inst;    // the objectCode of its events (a key code for keys)
  S32 min;     // axis range; NoRange at both ends for the rest
  S32 max;
  U32 offset;  // where its data lies in a state or a buffered record
};

class SDLInputDevice : public InputDeviceObject {
public:
  enum Kind : U8 { UnknownKind = 0, MouseKind = 1, KeyboardKind = 2, JoystickKind = 3 };
  static constexpr S32 NoRangeMin = S32(0x80000000);
  static constexpr S32 NoRangeMax = 0x7FFFFFFF;
  static constexpr U32 BufferSize = 128;

  // The kind's next number names it; a joystick gives its SDL index.
  SDLInputDevice(U8 kind, S32 joystickIndex = -1);
  ~SDLInputDevice() override;

  bool open();
  void close();
  bool listObjects();
  bool acquire();
  bool unacquire();
  bool process() override;
  bool processAsync();
  bool processPolled();
  void syncKeyboardState();
  bool postObjectEvent(U32 objectIndex, U32 newData, U32 oldData);
  // The axis count and a letter per axis ("\tX" ...); empty for a device
  // that is not a joystick.
  const char *joystickAxesText();

  // A buffered record; the event watch calls it while the device is acquired.
  void bufferRecord(U32 offset, U32 data);
  // The device's whole state, 4 bytes per object at its offset.
  virtual bool readState(U8 *state);

  U8 getKind() const { return mKind; }
  U8 getNumber() const { return mNumber; }
  bool isAcquired() const { return mAcquired; }
  bool isPolled() const { return mKind == JoystickKind; }
  const Vector<InputObjectInfo> &getObjects() const { return mObjects; }

  static void resetStatics();
  static void clearModifiers();
  static U32 joystickCount();
  static U8 getModifiers();

protected:
  U8 mKind;
  U8 mNumber;
  S32 mJoystickIndex;
  SDL_Joystick *mJoystick = nullptr;
  bool mOpened = false;
  bool mAcquired = false;
  bool mResyncKeys = false;
  U32 mAxisCount = 0;
  Vector<InputObjectInfo> mObjects;
  U32 mStateSize = 0;
  U8 *mStateA = nullptr;
  U8 *mStateB = nullptr;
  U8 *mLastState = nullptr;
  S32 mLastHatValue = -1;
  Vector<U32> mRecords; // offset, data pairs
};

class SDLInputManager : public InputManager {
  typedef InputManager Parent;

public:
  SDLInputManager() = default;
  ~SDLInputManager() override;

  bool enable() override;
  void disable() override;
  void process() override;
  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;

  // Kind and instance filters: 255 matches any.
  bool acquire(U8 kind, U8 instance);
  void unacquire(U8 kind, U8 instance);
  bool activateKeyboard();
  void deactivateKeyboard();
  bool activateMouse();
  void deactivateMouse();
  bool activateJoystick();
  void deactivateJoystick();
  const char *joystickAxesText(U32 instance);

  bool keyboardAcquired() const { return mKeyboardAcquired; }
  bool mouseAcquired() const { return mMouseAcquired; }
  bool joystickAcquired() const { return mJoystickAcquired; }
  SDLInputDevice *findDevice(U8 kind, U8 number);

private:
  void addDevice(SDLInputDevice *device);
  static int eventWatch(void *manager, SDL_Event *event);

  bool mSubsystem = false;
  bool mKeyboardAcquired = false;
  bool mMouseAcquired = false;
  bool mJoystickAcquired = false;
};

namespace Input {
// Learns the character table from the window procedure's key presses and
// text input.
void learnFromEvent(const SDL_Event &event);
// The table's dead-key flag of a key in a state.
bool isDeadKey(U16 keyCode, U32 state);
} // namespace Input

namespace LinuxInput {
// The input preferences the manager binds ("$pref::Input::...Enabled").
bool &keyboardEnabled();
bool &mouseEnabled();
bool &joystickEnabled();
// The manager when it is the SDL one.
SDLInputManager *manager();
} // namespace LinuxInput
