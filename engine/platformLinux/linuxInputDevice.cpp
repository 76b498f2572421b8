// One input device over SDL: its objects, acquisition, the buffered and the
// polled reads, and the events an object's change posts.
#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxInput.h"
#include "platformLinux/linuxWindow.h"

namespace {

// Keeps what all devices share: the numbering of each kind, the modifiers now held and which keys
// are down. Keyboard events update the last two in postObjectEvent, and events of every device
// copy the modifiers, which is how a mouse click carries a held shift key. syncKeyboardState
// compares the key table with SDL's own to find changes that no record reported.
struct DeviceStatics {
  U8 counts[4] = {}; // next number per kind: unknown, mouse, keyboard, joystick
  U8 modifiers = 0;
  U8 keyDown[KeyCode::LessThan + 1] = {}; // by key code
  bool keyDownCleared = false;
};
DeviceStatics gStatics;

// Mouse objects: the three axes, then the buttons.
constexpr U32 kMouseButtons = 5;
// Three axes of 4 bytes each come first. The event watch adds the button number to the same 12, so
// the two must change together.
constexpr U32 kMouseButtonOffset = 12;

struct ModifierKey {
  U16 keyCode;
  U8 bit;
};
constexpr ModifierKey kModifierKeys[] = {
    {KeyCode::LControl, InputModifier::LCtrl}, {KeyCode::RControl, InputModifier::RCtrl},
    {KeyCode::LAlt, InputModifier::LAlt},      {KeyCode::RAlt, InputModifier::RAlt},
    {KeyCode::LShift, InputModifier::LShift},  {KeyCode::RShift, InputModifier::RShift},
};

// Hat codes of hat 0; the other hats add 14.
constexpr U16 kHatCodes[4] = {518, 521, 519, 520}; // up, right, down, left

// SDL's hat bits as hundredths of a degree clockwise from up.
U32 hatDegrees(Uint8 hat)
{
  switch (hat) {
  case SDL_HAT_UP:
    return 0;
  case SDL_HAT_RIGHTUP:
    return 4500;
  case SDL_HAT_RIGHT:
    return 9000;
  case SDL_HAT_RIGHTDOWN:
    return 13500;
  case SDL_HAT_DOWN:
    return 18000;
  case SDL_HAT_LEFTDOWN:
    return 22500;
  case SDL_HAT_LEFT:
    return 27000;
  case SDL_HAT_LEFTUP:
    return 31500;
  // The centred hat, and any combination not listed, becomes 0xFFFF, which hatDirection reads as
  // centred.
  default:
    return 0xFFFF;
  }
}

// 0 up, 1 right, 2 down, 3 left; -1 centred. A boundary goes to the
// clockwise neighbour.
S32 hatDirection(U32 value)
{
  const U32 v = value & 0xFFFF;
  if (v == 0xFFFF)
    return -1;
  // Adding 31500 is a turn back by 4500 within a full circle of 36000, so each direction covers a
  // quarter that starts at its diagonal. For 4500, 36000 / 9000 is 4, plus 1 is 5, and 5 % 4 is 1,
  // right. For 0, 31500 / 9000 is 3, plus 1 is 4, and 4 % 4 is 0, up.
  return S32(((v + 31500) / 9000 + 1) % 4);
}

void postEvent(const InputEvent &event) { LinuxWindow::post(event.header); }

} // namespace

SDLInputDevice::SDLInputDevice(U8 kind, S32 joystickIndex) : mKind(kind), mJoystickIndex(joystickIndex)
{
  // Done before mKind indexes the counts and the formats, which have four entries each.
  if (kind > JoystickKind)
    mKind = UnknownKind;
  // Numbers start at 0 per kind, so the second joystick made after a reset is named "joystick1".
  mNumber = gStatics.counts[mKind]++;
  static const char *const kFormats[] = {"unknown%d", "mouse%d", "keyboard%d", "joystick%d"};
  dSprintf(mName, sizeof(mName), kFormats[mKind], mNumber);
}

SDLInputDevice::~SDLInputDevice() { close(); }

bool SDLInputDevice::open()
{
  if (mKind == JoystickKind) {
    // Opened before listObjects, which asks the handle for its axes, buttons and hats. This is the
    // one step of open that can fail, so keyboards and mice always open.
    mJoystick = SDL_JoystickOpen(mJoystickIndex);
    if (!mJoystick) {
      Con::printf("  CreateDevice failed for the %s input device!", mName);
      return false;
    }
  }
  mOpened = true;
  listObjects();
  Con::printf("   %s input device created.", mName);
  return true;
}

void SDLInputDevice::close()
{
  // Makes a second close harmless, as when the destructor follows an explicit call.
  if (!mOpened)
    return;
  unacquire();
  if (mJoystick)
    SDL_JoystickClose(mJoystick);
  mJoystick = nullptr;
  dFree(mStateA);
  dFree(mStateB);
  // mLastState points into one of the two buffers and owns nothing, so it is reset along with them
  // and not freed.
  mStateA = mStateB = mLastState = nullptr;
  mObjects.clear();
  mRecords.clear();
  mOpened = false;
  mName[0] = 0;
}

bool SDLInputDevice::listObjects()
{
  mObjects.clear();
  auto add = [&](U16 type, U16 inst, bool ranged) {
    // The offset is taken before the object is added, so it is 4 times the object's index. A stick
    // with 2 axes, 4 buttons and 1 hat has its hat at offset 24 and a state of 28 bytes.
    InputObjectInfo info{type, inst, ranged ? -32768 : NoRangeMin, ranged ? 32767 : NoRangeMax,
                         4 * U32(mObjects.size())};
    mObjects.push_back(info);
  };
  switch (mKind) {
  case KeyboardKind:
    // One key object per scan code that names an engine key; its data
    // offset is the scan code.
    for (S32 scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
      if (const U16 key = LinuxWindow::scancodeToKeyCode(scancode))
        mObjects.push_back(InputObjectInfo{InputObject::Key, key, NoRangeMin, NoRangeMax, U32(scancode)});
    break;
  case MouseKind:
    mAxisCount = 3;
    add(InputObject::XAxis, 0, false);
    add(InputObject::YAxis, 0, false);
    add(InputObject::ZAxis, 0, false);
    for (U32 b = 0; b < kMouseButtons; ++b)
      mObjects.push_back(InputObjectInfo{InputObject::Button, U16(KeyCode::FirstButton + b), NoRangeMin, NoRangeMax,
                                         kMouseButtonOffset + b});
    break;
  case JoystickKind: {
    if (!mJoystick)
      return false;
    const S32 axes = SDL_JoystickNumAxes(mJoystick);
    mAxisCount = U32(axes > 0 ? axes : 0);
    U16 sliders = 0;
    for (S32 a = 0; a < axes; ++a) {
      // The first six are x, y, z and the three rotations; the rest sliders.
      if (a < 6)
        add(U16(InputObject::XAxis + a), 0, true);
      else
        add(529, sliders++, true);
    }
    for (S32 b = 0; b < SDL_JoystickNumButtons(mJoystick); ++b)
      add(InputObject::Button, U16(KeyCode::FirstButton + b), false);
    for (S32 h = 0; h < SDL_JoystickNumHats(mJoystick); ++h)
      add(3, U16(h), false);
    mStateSize = 4 * U32(mObjects.size());
    // At least one byte is requested, so a stick without any objects still gets buffers, and
    // processPolled can take a null buffer to mean that none was set up.
    mStateA = static_cast<U8 *>(dMalloc(mStateSize ? mStateSize : 1));
    mStateB = static_cast<U8 *>(dMalloc(mStateSize ? mStateSize : 1));
    dMemset(mStateA, 0, mStateSize ? mStateSize : 1);
    dMemset(mStateB, 0, mStateSize ? mStateSize : 1);
    break;
  }
  default:
    break;
  }
  return true;
}

bool SDLInputDevice::acquire()
{
  if (!mOpened)
    return false;
  if (mAcquired)
    return true;
  mAcquired = true;
  // Reading starts with an empty buffer. For the keyboard, the flag below makes the next pass
  // compare the real key state first, to catch keys that changed in the meantime. mLastState is
  // kept, so a joystick button that changed while unacquired is posted on the first poll.
  mRecords.clear();
  mLastHatValue = -1;
  if (!isPolled())
    mResyncKeys = true;
  Con::printf("%s input device acquired.", mName);
  return true;
}

bool SDLInputDevice::unacquire()
{
  if (!mOpened)
    return false;
  if (!mAcquired)
    return true;
  mAcquired = false;
  // Records not yet read are dropped, so their events are not posted after a later acquire.
  mRecords.clear();
  Con::printf("%s input device unacquired.", mName);
  return true;
}

bool SDLInputDevice::process()
{
  if (!mAcquired)
    return false;
  return isPolled() ? processPolled() : processAsync();
}

void SDLInputDevice::bufferRecord(U32 offset, U32 data)
{
  if (!mAcquired)
    return;
  // Each record takes two entries, so the limit of 2 * 128 * 64 = 16384 entries is 8192 records.
  // Reaching it empties the whole buffer before the new record is stored.
  if (mRecords.size() >= S32(2 * BufferSize * 64)) {
    // The buffer is full: the oldest records go, and the key state is
    // read afresh before the next read.
    Con::errorf("DInputDevice::processAsync -- %s input device's event buffer overflowed!", mName);
    mRecords.clear();
    mResyncKeys = true;
  }
  mRecords.push_back(offset);
  mRecords.push_back(data);
}

bool SDLInputDevice::processAsync()
{
  // Missed key changes are posted ahead of the buffered records, so that these apply to an
  // up-to-date key table.
  if (mResyncKeys && mKind == KeyboardKind)
    syncKeyboardState();
  mResyncKeys = false;
  // Blocks of at most 128 records, until the buffer is empty.
  S32 next = 0;
  while (next < mRecords.size()) {
    // Blocks end on an even index because records are pairs. With 300 records, 600 entries, the
    // blocks end at 256, 512 and 600.
    const S32 end = next + S32(2 * BufferSize) < mRecords.size() ? next + S32(2 * BufferSize) : mRecords.size();
    for (; next < end; next += 2) {
      const U32 offset = mRecords[next];
      const U32 data = mRecords[next + 1];
      // A record of no known object is skipped.
      for (S32 i = 0; i < mObjects.size(); ++i)
        if (mObjects[i].offset == offset) {
          // A buffered record has no earlier value to offer, so the same data is passed as new and
          // old.
          postObjectEvent(U32(i), data, data);
          break;
        }
    }
  }
  mRecords.clear();
  return true;
}

bool SDLInputDevice::readState(U8 *state)
{
  if (!mJoystick)
    return false;
  // Refreshes SDL's joystick data, so the reads below do not depend on the event loop having run.
  SDL_JoystickUpdate();
  for (S32 i = 0; i < mObjects.size(); ++i) {
    const InputObjectInfo &o = mObjects[i];
    U32 value = 0;
    if (o.type == InputObject::Button)
      value = SDL_JoystickGetButton(mJoystick, o.inst - KeyCode::FirstButton) ? 0x80 : 0;
    else if (o.type == 3)
      value = hatDegrees(SDL_JoystickGetHat(mJoystick, o.inst));
    else {
      // Axes in SDL's order: the six named ones, then the sliders.
      const S32 axis = o.type == 529 ? 6 + o.inst : o.type - InputObject::XAxis;
      // The axis value is widened with its sign before it is stored as U32, so postObjectEvent can
      // read it back as S32.
      value = U32(S32(SDL_JoystickGetAxis(mJoystick, axis)));
    }
    dMemcpy(state + o.offset, &value, 4);
  }
  return true;
}

bool SDLInputDevice::processPolled()
{
  // The two buffers take turns: the new state goes into the one that does not hold the last state.
  // The first poll has no last state and uses mStateA.
  U8 *state = mLastState == mStateA ? mStateB : mStateA;
  if (!state || !readState(state)) {
    Con::errorf("DInputDevice::processPolled -- GetDeviceState called when %s input device is not acquired!", mName);
    return false;
  }
  for (S32 i = 0; i < mObjects.size(); ++i) {
    const InputObjectInfo &o = mObjects[i];
    U32 now, before = 0;
    dMemcpy(&now, state + o.offset, 4);
    if (mLastState)
      dMemcpy(&before, mLastState + o.offset, 4);
    if (o.type == InputObject::Button) {
      // Without an earlier state there is nothing to compare, so a button already held at the
      // first poll posts nothing until it changes. Hats follow the same rule.
      if (mLastState && (now & 0xFF) != (before & 0xFF))
        postObjectEvent(U32(i), now & 0xFF, before & 0xFF);
    } else if (o.type == 3) {
      if (mLastState && (now & 0xFFFF) != (before & 0xFFFF))
        postObjectEvent(U32(i), now & 0xFFFF, before & 0xFFFF);
    } else {
      // Axes are posted on every pass, moved or not.
      postObjectEvent(U32(i), now, before);
    }
  }
  mLastState = state;
  return true;
}

// Keys that went down or up while the keyboard was not acquired.
void SDLInputDevice::syncKeyboardState()
{
  S32 count = 0;
  const Uint8 *keys = SDL_GetKeyboardState(&count);
  if (!keys) {
    Con::errorf("DInputDevice::syncKeyboardState - %s", "Unknown Error");
    return;
  }
  for (S32 i = 0; i < mObjects.size(); ++i) {
    const InputObjectInfo &o = mObjects[i];
    // Objects whose scan code lies beyond SDL's array count as up.
    const bool down = S32(o.offset) < count && keys[o.offset];
    // Only differences are posted. postObjectEvent then updates keyDown, so the table agrees with
    // SDL for that key afterwards.
    if (down != (gStatics.keyDown[o.inst] != 0))
      postObjectEvent(U32(i), down ? 0x80 : 0, down ? 0x80 : 0);
  }
}

bool SDLInputDevice::postObjectEvent(U32 objectIndex, U32 newData, U32 oldData)
{
  if (objectIndex >= U32(mObjects.size()))
    return false;
  const InputObjectInfo &o = mObjects[objectIndex];
  if (o.type == 1)
    return false;
  InputEvent event;
  event.deviceInstance = mNumber;
  event.deviceType = mKind;
  event.objectType = o.type;
  event.objectInstance = o.inst;
  // For an ordinary key this is the set of modifiers held. For a modifier key it is changed to 0
  // below, so pressing one does not report itself.
  event.modifier = gStatics.modifiers;

  if (o.type == InputObject::Button || o.type == InputObject::Key) {
    const bool make = (newData & 0x80) != 0;
    event.action = make ? InputAction::Make : InputAction::Break;
    event.value = make ? 1.0f : 0.0f;
    if (o.type == InputObject::Key && mKind == KeyboardKind) {
      gStatics.keyDown[o.inst] = make ? 1 : 0;
      for (const ModifierKey &m : kModifierKeys)
        if (m.keyCode == o.inst) {
          if (make)
            gStatics.modifiers |= m.bit;
          else
            gStatics.modifiers &= U8(~m.bit);
          Platform::setModifierKeys(gStatics.modifiers);
          event.modifier = 0;
        }
      // Bits in 0x03 are tested first, so the upper state wins when both groups are held. A
      // modifier key has 0 here and gets the lower state.
      const U32 state = (event.modifier & 0x03) ? Input::UpperState
                                                : ((event.modifier & 0x3C) ? Input::AlternateState : Input::LowerState);
      event.character = Input::keyToChar(o.inst, state);
    }
    postEvent(event);
    return true;
  }
  if (o.type >= InputObject::XAxis && o.type <= 529) {
    event.action = InputAction::Move;
    if (mKind == MouseKind || o.min == NoRangeMin || o.max == NoRangeMax)
      event.value = F32(S32(newData));
    else
      event.value = F32(2 * S32(newData) - o.min - o.max) / F32(o.max - o.min);
    postEvent(event);
    return true;
  }
  if (o.type == 3) {
    const S32 before = hatDirection(isPolled() ? oldData : U32(mLastHatValue));
    if (!isPolled())
      mLastHatValue = S32(newData);
    const S32 now = hatDirection(newData);
    // Angles within one quarter are the same direction: going from 4500 to 9000 stays right and
    // posts nothing.
    if (before == now)
      return true;
    const U16 base = o.inst == 0 ? 0 : 14;
    // A hat acts as four buttons, and the old direction is released before the new one is pressed.
    // Going from right to down on hat 0 posts a break of 521, then a make of 519; on hat 1 the
    // codes are 535 and 533.
    if (before >= 0) {
      event.action = InputAction::Break;
      event.value = 0.0f;
      event.objectInstance = U16(kHatCodes[before] + base);
      postEvent(event);
    }
    if (now >= 0) {
      event.action = InputAction::Make;
      event.value = 1.0f;
      event.objectInstance = U16(kHatCodes[now] + base);
      postEvent(event);
    }
    return true;
  }
  return false;
}

const char *SDLInputDevice::joystickAxesText()
{
  if (mKind != JoystickKind)
    return "";
  // The count fits in the first 16 bytes, and each axis adds a tab and a letter, so 3 bytes per
  // object are enough. A stick with x and y gives "2", tab, X, tab, Y.
  char *out = Con::getReturnBuffer(16 + 3 * U32(mObjects.size()));
  dSprintf(out, 16, "%d", S32(mAxisCount));
  static const char kLetters[] = "XYZRUVS";
  for (const InputObjectInfo &o : mObjects)
    if (o.type >= InputObject::XAxis && o.type <= 529) {
      const char tab[3] = {'\t', kLetters[o.type - InputObject::XAxis], 0};
      dStrcat(out, tab);
    }
  return out;
}

void SDLInputDevice::resetStatics()
{
  // The key table is cleared on the first call only. Later enables keep it, so a key released in
  // between still differs from SDL's state and gets its break event from syncKeyboardState.
  if (!gStatics.keyDownCleared) {
    dMemset(gStatics.keyDown, 0, sizeof(gStatics.keyDown));
    gStatics.keyDownCleared = true;
  }
  for (U8 &count : gStatics.counts)
    count = 0;
  gStatics.modifiers = 0;
}

void SDLInputDevice::clearModifiers()
{
  gStatics.modifiers = 0;
  Platform::setModifierKeys(0);
}

U32 SDLInputDevice::joystickCount() { return gStatics.counts[JoystickKind]; }
U8 SDLInputDevice::getModifiers() { return gStatics.modifiers; }
