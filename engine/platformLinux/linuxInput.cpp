// The input manager over SDL, the Input module and their script functions.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxInput.h"

namespace {

// Switches input on and off for the whole module and carries the result of one deactivation over
// to the next activation. Input::init fills in the manager once its enable succeeds.
// Input::activate sets active and then has the manager acquire devices, Input::process passes
// control on while active holds, and Input::deactivate stores in the resume flags which kinds were
// acquired. The flags start true, so on the first activation the preferences alone hold a kind
// back, apart from the mouse, which also needs full screen.
struct InputState {
  InputManager *manager = nullptr;
  bool active = false;
  bool resumeKeyboard = true;
  bool resumeMouse = true;
  bool resumeJoystick = true;
};
InputState gInput;

// These three are bound to script variables in init, so script can change them at any moment. The
// activate methods read them afresh on each call, and enableKind and disableKind write them
// through a reference.
bool gKeyboardEnabled = true;
bool gMouseEnabled = false;
bool gJoystickEnabled = false;

constexpr U8 kAny = 255;

bool matches(const SDLInputDevice *device, U8 kind, U8 instance)
{
  return (kind == kAny || device->getKind() == kind) && (instance == kAny || device->getNumber() == instance);
}

// An unset hook counts as windowed, so activate then leaves the mouse unacquired.
bool isFullScreen()
{
  Platform::WindowHooks &hooks = Platform::windowHooks();
  return hooks.isFullScreen && hooks.isFullScreen();
}

// The window code asks this and readsMouse through the hooks. Both need the module active as well
// as the device flag set, so an acquired flag alone does not answer yes.
bool readsKeyboard()
{
  SDLInputManager *m = LinuxInput::manager();
  return gInput.active && m && m->keyboardAcquired();
}

bool readsMouse()
{
  SDLInputManager *m = LinuxInput::manager();
  return gInput.active && m && m->mouseAcquired();
}

// The mouse buttons as the engine numbers them: left, right, middle, then
// the two side buttons.
S32 mouseButton(Uint8 button)
{
  switch (button) {
  case SDL_BUTTON_LEFT:
    return 0;
  case SDL_BUTTON_RIGHT:
    return 1;
  case SDL_BUTTON_MIDDLE:
    return 2;
  case SDL_BUTTON_X1:
    return 3;
  case SDL_BUTTON_X2:
    return 4;
  default:
    // Buttons past the fifth give -1, which eventWatch drops, since the mouse lists five button
    // objects.
    return -1;
  }
}

} // namespace

// The destructor runs the full shutdown, so deleting a manager whose enable failed, or one already
// disabled, repeats steps that do nothing the second time.
SDLInputManager::~SDLInputManager() { disable(); }

SDLInputDevice *SDLInputManager::findDevice(U8 kind, U8 number)
{
  for (SimObject *object : objectList) {
    SDLInputDevice *device = dynamic_cast<SDLInputDevice *>(object);
    if (device && device->getKind() == kind && device->getNumber() == number)
      return device;
  }
  return nullptr;
}

// The manager owns the device from here on. One that fails to open leaves the list before it is
// deleted, so that no later walk over the list meets a dead pointer.
void SDLInputManager::addDevice(SDLInputDevice *device)
{
  addObject(device);
  if (!device->open()) {
    removeObject(device);
    delete device;
  }
}

// Records of the keyboard's and the mouse's events for their devices.
int SDLInputManager::eventWatch(void *userData, SDL_Event *e)
{
  SDLInputManager *manager = static_cast<SDLInputManager *>(userData);
  switch (e->type) {
  case SDL_KEYDOWN:
  case SDL_KEYUP:
    // Key repeats are left out, so holding a key gives one press record and one release record.
    // The offset is the scan code, the same value listObjects stores for the key. bufferRecord
    // itself drops the record when the device is not acquired.
    if (SDLInputDevice *keyboard = manager->findDevice(SDLInputDevice::KeyboardKind, 0))
      if (!e->key.repeat)
        keyboard->bufferRecord(U32(e->key.keysym.scancode), e->type == SDL_KEYDOWN ? 0x80 : 0);
    break;
  case SDL_MOUSEMOTION:
    if (SDLInputDevice *mouse = manager->findDevice(SDLInputDevice::MouseKind, 0)) {
      // Offsets 0, 4 and 8 are the x, y and wheel objects of listObjects. A negative step survives
      // the cast to U32, because postObjectEvent turns it back into S32: -3 is stored as
      // 0xFFFFFFFD and read as -3.
      if (e->motion.xrel)
        mouse->bufferRecord(0, U32(e->motion.xrel));
      if (e->motion.yrel)
        mouse->bufferRecord(4, U32(e->motion.yrel));
    }
    break;
  case SDL_MOUSEWHEEL:
    if (SDLInputDevice *mouse = manager->findDevice(SDLInputDevice::MouseKind, 0)) {
      // One notch is 120, as the wheel reports it.
      const S32 notches = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
      // A flipped wheel reports its steps with the sign reversed, so the sign is turned back
      // first. Two notches towards the user give -2 and are recorded as -240.
      if (notches)
        mouse->bufferRecord(8, U32(notches * 120));
    }
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    const S32 button = mouseButton(e->button.button);
    SDLInputDevice *mouse = manager->findDevice(SDLInputDevice::MouseKind, 0);
    // Button objects follow the three axes of 4 bytes each but lie one apart: the right button is
    // 1 and is recorded at offset 13.
    if (mouse && button >= 0)
      mouse->bufferRecord(12 + U32(button), e->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0);
    break;
  }
  default:
    break;
  }
  // SDL ignores what an event watch returns, so the event still reaches the queue.
  return 0;
}

bool SDLInputManager::enable()
{
  // Starting from a disabled manager keeps a second call from adding a second set of devices or a
  // second event watch.
  disable();
  // The joystick and game-controller services stand for the input library.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    disable();
    return false;
  }
  // Set as soon as the services run, so that disable knows it has a matching SDL_QuitSubSystem and
  // watch removal to do. SDL counts these starts, so each needs exactly one stop.
  mSubsystem = true;
  // Numbers are handed out in the device constructor, so the counts go back to zero before the
  // first device is made. eventWatch looks for keyboard 0 and mouse 0 and would find neither if
  // counting went on from an earlier enable.
  SDLInputDevice::resetStatics();
  SDL_AddEventWatch(eventWatch, this);
  // Keyboards, mice, joysticks, then game controllers.
  addDevice(new SDLInputDevice(SDLInputDevice::KeyboardKind));
  addDevice(new SDLInputDevice(SDLInputDevice::MouseKind));
  const S32 sticks = SDL_NumJoysticks();
  // The first pass takes plain joysticks and the second game controllers, so a joystick's number
  // can differ from its SDL index. With a controller at index 0 and a plain stick at index 1,
  // joystick0 is index 1 and joystick1 is index 0.
  for (S32 pass = 0; pass < 2; ++pass)
    for (S32 i = 0; i < sticks; ++i)
      if ((SDL_IsGameController(i) == SDL_TRUE) == (pass == 1))
        addDevice(new SDLInputDevice(SDLInputDevice::JoystickKind, i));
  mEnabled = true;
  return true;
}

void SDLInputManager::disable()
{
  unacquire(kAny, kAny);
  // Taking devices from the end lets the list shrink while it is walked. The loop ends because
  // each turn removes the object it read.
  while (!objectList.empty()) {
    SimObject *device = objectList.last();
    removeObject(device);
    delete device;
  }
  if (mSubsystem) {
    // SDL removes a watch by its function and its user data together, so both must equal those
    // given in enable.
    SDL_DelEventWatch(eventWatch, this);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    mSubsystem = false;
  }
  mKeyboardAcquired = mMouseAcquired = mJoystickAcquired = false;
  mEnabled = false;
}

void SDLInputManager::process()
{
  for (U32 i = 0; i < objectList.size(); ++i)
    if (SDLInputDevice *device = dynamic_cast<SDLInputDevice *>(objectList[i]))
      device->process();
}

bool SDLInputManager::onAdd()
{
  if (!Parent::onAdd())
    return false;
  acquire(kAny, kAny);
  return true;
}

void SDLInputManager::onRemove()
{
  unacquire(kAny, kAny);
  Parent::onRemove();
}

// Drops an object that is being deleted elsewhere, so that the list keeps no pointer to it.
void SDLInputManager::onDeleteNotify(SimObject *object) { removeObject(object); }

// Tries every matching device, without stopping at the first success, and answers true when at
// least one is acquired. A device already acquired counts as a success; no match gives false.
bool SDLInputManager::acquire(U8 kind, U8 instance)
{
  bool any = false;
  for (SimObject *object : objectList) {
    SDLInputDevice *device = dynamic_cast<SDLInputDevice *>(object);
    if (device && matches(device, kind, instance))
      any |= device->acquire();
  }
  return any;
}

void SDLInputManager::unacquire(U8 kind, U8 instance)
{
  for (SimObject *object : objectList) {
    SDLInputDevice *device = dynamic_cast<SDLInputDevice *>(object);
    if (device && matches(device, kind, instance))
      device->unacquire();
  }
}

// Needs the manager enabled, the module active and the preference set, so Input::activate sets its
// active flag before calling this. The stored flag follows the result, so a failed attempt also
// clears an earlier true.
bool SDLInputManager::activateKeyboard()
{
  if (!mEnabled || !gInput.active || !gKeyboardEnabled)
    return false;
  mKeyboardAcquired = acquire(SDLInputDevice::KeyboardKind, 0);
  return mKeyboardAcquired;
}

// Unlike activation, this asks neither for the active flag nor for the preference, so a device can
// still be released after its preference was switched off.
void SDLInputManager::deactivateKeyboard()
{
  if (mEnabled && mKeyboardAcquired) {
    unacquire(SDLInputDevice::KeyboardKind, kAny);
    mKeyboardAcquired = false;
  }
}

bool SDLInputManager::activateMouse()
{
  if (!mEnabled || !gInput.active || !gMouseEnabled)
    return false;
  mMouseAcquired = acquire(SDLInputDevice::MouseKind, kAny);
  return mMouseAcquired;
}

void SDLInputManager::deactivateMouse()
{
  if (mEnabled && mMouseAcquired) {
    unacquire(SDLInputDevice::MouseKind, kAny);
    mMouseAcquired = false;
  }
}

bool SDLInputManager::activateJoystick()
{
  if (!mEnabled || !gInput.active || !gJoystickEnabled)
    return false;
  mJoystickAcquired = acquire(SDLInputDevice::JoystickKind, kAny);
  return mJoystickAcquired;
}

void SDLInputManager::deactivateJoystick()
{
  if (mEnabled && mJoystickAcquired) {
    unacquire(SDLInputDevice::JoystickKind, kAny);
    mJoystickAcquired = false;
  }
}

const char *SDLInputManager::joystickAxesText(U32 instance)
{
  // The range is checked before the cast to U8, which would otherwise turn 256 into joystick 0. A
  // script argument of -1 arrives as a huge unsigned number and gives the empty string too.
  SDLInputDevice *device = instance < 255 ? findDevice(SDLInputDevice::JoystickKind, U8(instance)) : nullptr;
  return device ? device->joystickAxesText() : "";
}

namespace LinuxInput {
bool &keyboardEnabled() { return gKeyboardEnabled; }
bool &mouseEnabled() { return gMouseEnabled; }
bool &joystickEnabled() { return gJoystickEnabled; }
// Null both when there is no manager and when the manager is of another class, so callers test one
// pointer for both cases.
SDLInputManager *manager() { return dynamic_cast<SDLInputManager *>(gInput.manager); }
} // namespace LinuxInput

namespace Input {

void init()
{
  Con::printf("Input Init:");
  // An earlier manager is shut down first, so init may be called again.
  destroy();
  gInput.active = false;
  gInput.resumeKeyboard = gInput.resumeMouse = gInput.resumeJoystick = true;
  SDLInputManager *manager = new SDLInputManager;
  // The global pointer is set only after success. After a failure it stays null, and the other
  // Input functions treat input as absent.
  if (manager->enable()) {
    gInput.manager = manager;
    Con::addVariable("$pref::Input::KeyboardEnabled", TypeBool, &gKeyboardEnabled);
    Con::addVariable("$pref::Input::MouseEnabled", TypeBool, &gMouseEnabled);
    Con::addVariable("$pref::Input::JoystickEnabled", TypeBool, &gJoystickEnabled);
    Con::printf("   DirectInput enabled.");
  } else {
    Con::printf("   DirectInput not enabled.");
    delete manager;
  }
  buildCharTable();
  Con::printf("%s", "");
}

void destroy()
{
  if (gInput.manager) {
    gInput.manager->disable();
    delete gInput.manager;
    gInput.manager = nullptr;
  }
  gInput.active = false;
}

// Returns false for a manager that is already enabled as well as for a missing one, so false does
// not by itself mean a failure.
bool enable() { return gInput.manager && !gInput.manager->isEnabled() ? gInput.manager->enable() : false; }

void disable()
{
  if (gInput.manager && gInput.manager->isEnabled())
    gInput.manager->disable();
}

void activate()
{
  // The modifiers are cleared ahead of the checks, so this happens even when the call then returns
  // without activating anything.
  SDLInputDevice::clearModifiers();
  SDLInputManager *m = LinuxInput::manager();
  if (!Con::getBoolVariable("$enableDirectInput", false) || !m || !m->isEnabled() || gInput.active)
    return;
  Con::printf("Activating DirectInput...");
  // Must come before the calls below, since each activate method refuses while this is false.
  gInput.active = true;
  if (gKeyboardEnabled && gInput.resumeKeyboard)
    m->activateKeyboard();
  // The mouse device is held in full screen only; in a window it is released, and readsMouse then
  // answers false.
  if (!isFullScreen())
    m->deactivateMouse();
  else if (gMouseEnabled && gInput.resumeMouse)
    m->activateMouse();
  if (gJoystickEnabled && gInput.resumeJoystick)
    m->activateJoystick();
}

void deactivate()
{
  SDLInputManager *m = LinuxInput::manager();
  if (!m || !m->isEnabled() || !gInput.active)
    return;
  // The flags are saved before the three calls below clear them in the manager. A mouse not
  // acquired at this point therefore stays unacquired at the next activation, even with its
  // preference set.
  gInput.resumeKeyboard = m->keyboardAcquired();
  gInput.resumeMouse = m->mouseAcquired();
  gInput.resumeJoystick = m->joystickAcquired();
  m->deactivateKeyboard();
  m->deactivateMouse();
  m->deactivateJoystick();
  gInput.active = false;
  Con::printf("DirectInput deactivated.");
}

bool isEnabled() { return gInput.manager && gInput.manager->isEnabled(); }
bool isActive() { return gInput.active; }

void process()
{
  if (gInput.manager && gInput.manager->isEnabled() && gInput.active)
    gInput.manager->process();
}

InputManager *getManager() { return gInput.manager; }

void installWindowHooks()
{
  Platform::WindowHooks &hooks = Platform::windowHooks();
  hooks.inputInit = Input::init;
  hooks.inputDestroy = Input::destroy;
  hooks.inputProcess = Input::process;
  hooks.inputActivate = Input::activate;
  hooks.inputDeactivate = Input::deactivate;
  hooks.inputReadsMouse = readsMouse;
  hooks.inputReadsKeyboard = readsKeyboard;
}

} // namespace Input

// ---- script functions ---------------------------------------------------------------

ConsoleFunction(activateKeyboard, bool, 1, 1, "")
{
  SDLInputManager *m = LinuxInput::manager();
  return m ? m->activateKeyboard() : false;
}

ConsoleFunction(deactivateKeyboard, void, 1, 1, "")
{
  if (SDLInputManager *m = LinuxInput::manager())
    m->deactivateKeyboard();
}

// Turns a preference on and, while input is active, acquires the device at once. The reference
// must be the same global that activateKind tests. While input is inactive the preference is just
// set, and true is returned without trying the device.
static bool enableKind(bool &pref, bool acquired, bool (SDLInputManager::*activateKind)(), const char *kind)
{
  SDLInputManager *m = LinuxInput::manager();
  if (!m || !m->isEnabled())
    return false;
  if (pref && acquired)
    return true;
  // Set before the call, because activateKind returns false while its preference is off. If
  // acquiring fails, the result puts the preference back to false.
  pref = true;
  if (Input::isActive())
    pref = (m->*activateKind)();
  if (pref)
    Con::printf("DirectInput %s enabled.", kind);
  else
    Con::warnf("DirectInput %s failed to enable!", kind);
  return pref;
}

// Does nothing when the preference is already off, so a repeated disable prints no message.
static void disableKind(bool &pref, bool acquired, void (SDLInputManager::*deactivateKind)(), const char *kind)
{
  SDLInputManager *m = LinuxInput::manager();
  if (!m || !m->isEnabled() || !pref)
    return;
  if (acquired)
    (m->*deactivateKind)();
  pref = false;
  Con::printf("DirectInput %s disabled.", kind);
}

ConsoleFunction(enableMouse, bool, 1, 1, "")
{
  SDLInputManager *m = LinuxInput::manager();
  return enableKind(gMouseEnabled, m && m->mouseAcquired(), &SDLInputManager::activateMouse, "mouse");
}

ConsoleFunction(disableMouse, void, 1, 1, "")
{
  SDLInputManager *m = LinuxInput::manager();
  disableKind(gMouseEnabled, m && m->mouseAcquired(), &SDLInputManager::deactivateMouse, "mouse");
}

ConsoleFunction(enableJoystick, bool, 1, 1, "")
{
  SDLInputManager *m = LinuxInput::manager();
  return enableKind(gJoystickEnabled, m && m->joystickAcquired(), &SDLInputManager::activateJoystick, "joystick");
}

ConsoleFunction(disableJoystick, void, 1, 1, "")
{
  SDLInputManager *m = LinuxInput::manager();
  disableKind(gJoystickEnabled, m && m->joystickAcquired(), &SDLInputManager::deactivateJoystick, "joystick");
}

ConsoleFunction(echoInputState, void, 1, 1, "")
{
  SDLInputManager *m = LinuxInput::manager();
  if (!m || !m->isEnabled()) {
    Con::printf("DirectInput is not enabled.");
    return;
  }
  Con::printf("DirectInput is enabled %s.", Input::isActive() ? "and active" : "but inactive");
  // The format completes the words from fragments: "en" or "dis" before "abled", and an empty
  // string or "in" before "active".
  Con::printf("- Keyboard is %sabled and %sactive.", gKeyboardEnabled ? "en" : "dis", m->keyboardAcquired() ? "" : "in");
  Con::printf("- Mouse is %sabled and %sactive.", gMouseEnabled ? "en" : "dis", m->mouseAcquired() ? "" : "in");
  Con::printf("- Joystick is %sabled and %sactive.", gJoystickEnabled ? "en" : "dis", m->joystickAcquired() ? "" : "in");
}

ConsoleFunction(isJoystickDetected, bool, 1, 1, "") { return SDLInputDevice::joystickCount() != 0; }

ConsoleFunction(getJoystickAxes, const char *, 2, 2, "")
{
  SDLInputManager *m = LinuxInput::manager();
  return m ? m->joystickAxesText(U32(dAtoi(argv[1]))) : "";
}
