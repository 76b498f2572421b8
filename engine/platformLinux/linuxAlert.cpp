// Alert boxes: SDL message boxes when there is a display and a person to
// answer; otherwise (no display, the offscreen or dummy video driver, CI) the
// title and text go to stderr and the console and the default answer (OK,
// Cancel, no Retry, No) comes back at once.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

#include <SDL2/SDL.h>

#include "console/core/console.h"
#include "platformLinux/linuxWindow.h"

namespace {

enum Buttons { OkOnly, OkCancel, RetryCancel, YesNo };

// SDL video started on a real display, and no CI run.
bool canAsk()
{
  const char *ci = std::getenv("CI");
  return LinuxWindow::hasDisplay() && !(ci && ci[0]);
}

void report(const char *title, const char *message)
{
  std::fprintf(stderr, "%s: %s\n", title, message);
  std::fflush(stderr);
  if (Con::isActive())
    Con::printf("%s: %s", title, message);
}

// True for the first button (OK, Retry, Yes). Closing the box, Escape or a
// failing box count as the second (or as OK when there is no second).
bool ask(Buttons buttons, const char *title, const char *message, bool fallback)
{
  if (!canAsk()) {
    report(title, message);
    return fallback;
  }
  static const char *const first[] = {"OK", "OK", "Retry", "Yes"};
  static const char *const second[] = {nullptr, "Cancel", "Cancel", "No"};
  SDL_MessageBoxButtonData data[2];
  S32 count = 0;
  // SDL lists the buttons right to left.
  if (second[buttons])
    data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, second[buttons]};
  Uint32 firstFlags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  if (!second[buttons])
    firstFlags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  data[count++] = {firstFlags, 1, first[buttons]};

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
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    report(title, message);
    return fallback;
  }
  return chosen == 1;
}

} // namespace

namespace Platform {

void alertOk(const char *title, const char *message) { ask(OkOnly, title, message, true); }
bool alertOKCancel(const char *title, const char *message) { return ask(OkCancel, title, message, false); }
bool alertRetry(const char *title, const char *message) { return ask(RetryCancel, title, message, false); }
bool alertYesNo(const char *title, const char *message) { return ask(YesNo, title, message, false); }

} // namespace Platform
