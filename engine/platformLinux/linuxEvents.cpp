// The window procedure and the translation of recorded SDL events into the
// engine's input events.
#include "platformLinux/linuxWindow.h"

#include "console/core/console.h"
#include "core/unicode.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platformLinux/linuxInput.h"

using namespace LinuxWindow;

namespace {

struct ModifierKey {
  U16 keyCode;
  U8 bit;
};
constexpr ModifierKey kModifierKeys[] = {
    {KeyCode::LControl, InputModifier::LCtrl}, {KeyCode::RControl, InputModifier::RCtrl},
    {KeyCode::LAlt, InputModifier::LAlt},      {KeyCode::RAlt, InputModifier::RAlt},
    {KeyCode::LShift, InputModifier::LShift},  {KeyCode::RShift, InputModifier::RShift},
};

U8 modifierBit(U16 keyCode)
{
  for (const ModifierKey &m : kModifierKeys)
    if (m.keyCode == keyCode)
      return m.bit;
  return 0;
}

// The characters the keyboard layout gives these keys but text input does
// not report.
U16 controlCharacter(U16 keyCode)
{
  switch (keyCode) {
  case KeyCode::Backspace:
    return 8;
  case KeyCode::Tab:
    return 9;
  case KeyCode::Return:
  case KeyCode::NumpadEnter:
    return 13;
  case KeyCode::Escape:
    return 27;
  default:
    return 0;
  }
}

bool inputReadsMouse()
{
  Platform::WindowHooks &hooks = Platform::windowHooks();
  return hooks.inputReadsMouse && hooks.inputReadsMouse();
}

bool inputReadsKeyboard()
{
  Platform::WindowHooks &hooks = Platform::windowHooks();
  return hooks.inputReadsKeyboard && hooks.inputReadsKeyboard();
}

// The one character of a text input event, or 0 when it holds more.
U16 singleCharacter(const SDL_TextInputEvent &text)
{
  U32 walked = 0;
  const UTF32 c = decodeUTF8Char(text.text, &walked);
  return text.text[0] && !text.text[walked] ? static_cast<U16>(c) : 0;
}

void postKey(const SDL_KeyboardEvent &key, U16 character)
{
  LinuxWindowState &ws = gWindowState;
  const U16 keyCode = scancodeToKeyCode(key.keysym.scancode);
  const bool down = key.type == SDL_KEYDOWN;

  // A modifier key carries no modifiers itself; the keys after it do.
  U8 modifier = static_cast<U8>(ws.modifiers);
  if (const U8 bit = modifierBit(keyCode)) {
    modifier = 0;
    if (down)
      ws.modifiers |= bit;
    else
      ws.modifiers &= ~U32(bit);
  }

  if (down) {
    if (!character)
      character = controlCharacter(keyCode);
    ws.keyCharacters[keyCode] = character;
  } else {
    character = ws.keyCharacters[keyCode];
    ws.keyCharacters[keyCode] = 0;
  }

  InputEvent event;
  event.deviceType = InputDevice::Keyboard;
  event.objectType = InputObject::Key;
  event.character = character;
  event.objectInstance = keyCode;
  event.action = down ? (key.repeat ? InputAction::Repeat : InputAction::Make) : InputAction::Break;
  event.value = down ? 1.0f : 0.0f;
  event.modifier = modifier;
  post(event.header);
}

void postButton(U32 button, bool down)
{
  InputEvent event;
  event.deviceType = InputDevice::Mouse;
  event.objectType = InputObject::Button;
  event.objectInstance = static_cast<U16>(KeyCode::FirstButton + button);
  event.action = down ? InputAction::Make : InputAction::Break;
  event.value = down ? 1.0f : 0.0f;
  event.modifier = static_cast<U8>(gWindowState.modifiers);
  post(event.header);
}

void setCursorVisible(bool visible)
{
  LinuxWindowState &ws = gWindowState;
  if (ws.cursorVisible == visible)
    return;
  ws.cursorVisible = visible;
  if (ws.sdlVideo)
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void captureMouse(bool capture)
{
  if (gWindowState.window)
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

// Left, right, middle; -1 for the others.
S32 buttonIndex(U8 sdlButton)
{
  switch (sdlButton) {
  case SDL_BUTTON_LEFT:
    return 0;
  case SDL_BUTTON_RIGHT:
    return 1;
  case SDL_BUTTON_MIDDLE:
    return 2;
  default:
    return -1;
  }
}

void translateMouse(const SDL_Event &e)
{
  LinuxWindowState &ws = gWindowState;
  switch (e.type) {
  case SDL_MOUSEMOTION:
    // Over the window the canvas draws the cursor.
    setCursorVisible(false);
    if (ws.mouseLocked) {
      ws.lockedDeltaX += e.motion.xrel;
      ws.lockedDeltaY += e.motion.yrel;
    } else {
      MouseMoveEvent event;
      event.x = e.motion.x;
      event.y = e.motion.y;
      event.modifier = static_cast<U8>(ws.modifiers);
      post(event.header);
    }
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    const S32 button = buttonIndex(e.button.button);
    if (button < 0)
      break;
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    recentreLockedMouse();
    if (!ws.mouseLocked)
      captureMouse(down);
    ws.mouseButtons[button] = down;
    postButton(static_cast<U32>(button), down);
    break;
  }
  case SDL_MOUSEWHEEL: {
    F32 notches = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : F32(e.wheel.y);
    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
      notches = -notches;
    const S32 delta = static_cast<S32>(notches * F32(WheelDelta));
    if (delta >= WheelDelta || delta <= -WheelDelta) {
      InputEvent event;
      event.deviceType = InputDevice::Mouse;
      event.objectType = InputObject::ZAxis;
      event.action = InputAction::Move;
      event.value = F32(delta);
      event.modifier = static_cast<U8>(ws.modifiers);
      post(event.header);
    }
    break;
  }
  case SDL_TEXTINPUT:
    // Text that no key press carried (an input method, a compose sequence).
    for (const UTF8 *p = e.text.text; *p;) {
      U32 walked = 0;
      const UTF32 c = decodeUTF8Char(p, &walked);
      postCharacterPair(static_cast<U16>(c));
      p += walked;
    }
    break;
  default:
    break;
  }
}

} // namespace

void LinuxWindow::post(const Event &event)
{
  if (Game)
    Game->postEvent(event);
}

void LinuxWindow::postCharacterPair(U16 character)
{
  InputEvent event;
  event.deviceType = InputDevice::Keyboard;
  event.objectType = InputObject::Key;
  event.character = character;
  event.objectInstance = character == 8 ? KeyCode::Backspace : KeyCode::None;
  event.action = InputAction::Make;
  post(event.header);
  event.action = InputAction::Break;
  post(event.header);
}

void LinuxWindow::windowProc(const SDL_Event &e)
{
  LinuxWindowState &ws = gWindowState;
  switch (e.type) {
  case SDL_WINDOWEVENT:
    // Only the game window's own events (a curtain window has none of ours).
    if (ws.window && e.window.windowID != SDL_GetWindowID(ws.window))
      return;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_MOVED:
      if (Game)
        Game->refreshWindow();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Platform::setWindowSize(e.window.data1, e.window.data2);
      if (Game)
        Game->refreshWindow();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      ws.requestedActive = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      Con::warnf("WM_ACTIVATE SENT: hi = %d, lo = %d", ws.minimized ? 1 : 0, ws.requestedActive ? 1 : 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      ws.minimized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      ws.minimized = false;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      if (ws.quitScreen) {
        if (Platform::windowHooks().callScript)
          Platform::windowHooks().callScript("MenuExitGame");
      } else {
        Platform::postQuitMessage(0);
      }
      break;
    default:
      break;
    }
    break;
  case SDL_KEYDOWN:
  case SDL_TEXTINPUT:
    Input::learnFromEvent(e);
    if (ws.recording)
      ws.recorded.push_back(e);
    break;
  case SDL_KEYUP:
  case SDL_MOUSEMOTION:
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
  case SDL_MOUSEWHEEL:
    if (ws.recording)
      ws.recorded.push_back(e);
    break;
  default:
    break;
  }
}

void LinuxWindow::drainRecordedEvents()
{
  LinuxWindowState &ws = gWindowState;
  for (S32 i = 0; i < ws.recorded.size(); ++i) {
    const SDL_Event &e = ws.recorded[i];
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (inputReadsKeyboard())
        break;
      // Text input reports a key's character right after the key: it
      // travels on the key's own event.
      U16 character = 0;
      if (e.type == SDL_KEYDOWN && i + 1 < ws.recorded.size() && ws.recorded[i + 1].type == SDL_TEXTINPUT) {
        character = singleCharacter(ws.recorded[i + 1].text);
        if (character)
          ++i;
      }
      postKey(e.key, character);
      break;
    }
    default:
      // Mouse events, and text input events that no key carried, which the
      // window procedure handles with the mouse; while the input layer reads
      // the keyboard its key events carry the characters.
      if (e.type == SDL_TEXTINPUT ? !inputReadsKeyboard() : !inputReadsMouse())
        translateMouse(e);
      break;
    }
  }
  ws.recorded.clear();
}

bool LinuxWindow::pumpMessages()
{
  LinuxWindowState &ws = gWindowState;
  bool running = true;
  try {
    SDL_Event e;
    while (running) {
      if (ws.quitPosted) {
        ws.quitPosted = false;
        running = false;
      } else if (!ws.sdlEvents || !SDL_PollEvent(&e)) {
        break;
      } else if (e.type == SDL_QUIT) {
        running = false;
      } else {
        windowProc(e);
      }
    }
    // Stopping early leaves the end mark of SDL's poll cycle queued, which
    // would end the next pump before the events behind it.
    if (!running && ws.sdlEvents)
      SDL_FlushEvent(SDL_POLLSENTINEL);
    drainRecordedEvents();
  } catch (...) {
    // A failure inside a handler ends the round; the loop goes on.
    ws.recorded.clear();
    return true;
  }
  return running;
}
