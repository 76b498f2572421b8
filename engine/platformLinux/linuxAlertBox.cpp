// The SDL message box behind the alert routines.
#include <cstdlib>

#include <SDL2/SDL.h>

#include "platform/platform.h"
#include "platformLinux/linuxWindow.h"

namespace {

// SDL video started on a real display, and no CI run.
bool canAsk()
{
  const char *ci = std::getenv("CI");
  return LinuxWindow::hasDisplay() && !(ci && ci[0]);
}

} // namespace

// Closing the box, Escape or a failing box count as the second button (or as
// OK when there is no second).
bool LinuxWindow::showAlertBox(AlertButtons buttons, const char *title, const char *message, bool &first)
{
  if (!canAsk())
    return false;
  static const char *const firstText[] = {"OK", "OK", "Retry", "Yes"};
  static const char *const secondText[] = {nullptr, "Cancel", "Cancel", "No"};
  SDL_MessageBoxButtonData data[2];
  S32 count = 0;
  // SDL lists the buttons right to left.
  if (secondText[buttons])
    data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, secondText[buttons]};
  Uint32 firstFlags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  if (!secondText[buttons])
    firstFlags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  data[count++] = {firstFlags, 1, firstText[buttons]};

  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = Platform::getWindow();
  box.title = title;
  box.message = message;
  box.numbuttons = count;
  box.buttons = data;
  SDL_ShowCursor(SDL_ENABLE);
  gWindowState.cursorVisible = true;
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) != 0)
    return false;
  first = chosen == 1;
  return true;
}
