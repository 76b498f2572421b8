// Mouse lock, cursor visibility and confinement, the cursor timer, modifier
// keys and the input-method switches.
//
// A locked mouse uses SDL's relative mode: SDL keeps the cursor hidden in the
// window and reports movement, which is posted as axis events at the points
// where the cursor would be put back in the window centre; when the lock
// ends SDL returns the cursor to where it was.
#include "platformLinux/linuxWindow.h"

#include "platform/platform.h"

using namespace LinuxWindow;

static bool isFullScreen()
{
  Platform::WindowHooks &hooks = Platform::windowHooks();
  return hooks.isFullScreen && hooks.isFullScreen();
}

static void postAxis(U16 axis, S32 delta)
{
  InputEvent event;
  event.deviceType = InputDevice::Mouse;
  event.objectType = axis;
  event.action = InputAction::Move;
  event.value = F32(delta);
  post(event.header);
}

void LinuxWindow::recentreLockedMouse()
{
  LinuxWindowState &ws = gWindowState;
  if (!ws.mouseLocked || !ws.active)
    return;
  if (ws.lockedDeltaX)
    postAxis(InputObject::XAxis, ws.lockedDeltaX);
  if (ws.lockedDeltaY)
    postAxis(InputObject::YAxis, ws.lockedDeltaY);
  ws.lockedDeltaX = 0;
  ws.lockedDeltaY = 0;
}

void LinuxWindow::updateCursor()
{
  LinuxWindowState &ws = gWindowState;
  const bool show = !ws.active;
  ws.cursorVisible = show;
  if (!ws.window)
    return;
  SDL_SetRelativeMouseMode(ws.active && ws.mouseLocked ? SDL_TRUE : SDL_FALSE);
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  SDL_SetWindowGrab(ws.window, ws.active && isFullScreen() ? SDL_TRUE : SDL_FALSE);
}

void LinuxWindow::cursorTimerTick(S32 x, S32 y)
{
  LinuxWindowState &ws = gWindowState;
  // Inside the client area (edges included) the window sees the mouse itself.
  if (x >= 0 && y >= 0 && x <= ws.width && y <= ws.height)
    return;
  if (ws.cursorClamp) {
    x = x < 0 ? 0 : (x > ws.width - 1 ? ws.width - 1 : x);
    y = y < 0 ? 0 : (y > ws.height - 1 ? ws.height - 1 : y);
  }
  MouseMoveEvent event;
  event.x = x;
  event.y = y;
  event.modifier = static_cast<U8>(ws.modifiers);
  post(event.header);
}

void LinuxWindow::releaseMouseButton(U32 button)
{
  LinuxWindowState &ws = gWindowState;
  recentreLockedMouse();
  if (!ws.mouseLocked && ws.window)
    SDL_CaptureMouse(SDL_FALSE);
  ws.mouseButtons[button] = false;
  InputEvent event;
  event.deviceType = InputDevice::Mouse;
  event.objectType = InputObject::Button;
  event.objectInstance = static_cast<U16>(KeyCode::FirstButton + button);
  event.action = InputAction::Break;
  event.modifier = static_cast<U8>(ws.modifiers);
  post(event.header);
}

namespace Platform {

void setMouseLock(bool locked)
{
  LinuxWindowState &ws = gWindowState;
  if (ws.mouseLocked == locked)
    return;
  if (ws.window)
    SDL_CaptureMouse(SDL_FALSE);
  ws.mouseLocked = locked;
  ws.lockedDeltaX = 0;
  ws.lockedDeltaY = 0;
  updateCursor();
}

void setCursorTimer(bool on)
{
  LinuxWindowState &ws = gWindowState;
  if (ws.cursorTimer == on)
    return;
  ws.cursorTimer = on;
  ws.cursorTimerLast = Platform::getRealMilliseconds();
}

void startCursorTimer() { setCursorTimer(true); }
void stopCursorTimer() { setCursorTimer(false); }
void setCursorClamp(bool clamp) { gWindowState.cursorClamp = clamp; }

void setModifierKeys(U32 modifiers) { gWindowState.modifiers = modifiers; }
U32 getModifierKeys() { return gWindowState.modifiers; }

// Characters come from SDL's text input, which stays on for every control;
// there is no separate input-method context to attach or detach.
void enableIME() {}
void disableIME() {}

} // namespace Platform
