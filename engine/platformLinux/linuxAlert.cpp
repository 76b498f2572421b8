// Alert boxes: a message box on the display when there is one and a person to
// answer (linuxAlertBox.cpp, reached through LinuxWindow::gAlertBox once SDL's
// video has been started); otherwise (no display, the offscreen or dummy video
// driver, CI) the title and text go to stderr and the console and the default
// answer (OK, Cancel, no Retry, No) comes back at once. This file calls no SDL,
// so that programs without the window do not link it.
#include "platform/platform.h"

#include <cstdio>

#include "console/core/console.h"
#include "platformLinux/linuxWindow.h"

LinuxWindow::AlertBox LinuxWindow::gAlertBox = nullptr;

namespace {

void report(const char *title, const char *message)
{
  std::fprintf(stderr, "%s: %s\n", title, message);
  std::fflush(stderr);
  if (Con::isActive())
    Con::printf("%s: %s", title, message);
}

// True for the first button (OK, Retry, Yes).
bool ask(LinuxWindow::AlertButtons buttons, const char *title, const char *message, bool fallback)
{
  bool first = fallback;
  if (LinuxWindow::gAlertBox && LinuxWindow::gAlertBox(buttons, title, message, first))
    return first;
  report(title, message);
  return fallback;
}

} // namespace

namespace Platform {

void alertOk(const char *title, const char *message) { ask(LinuxWindow::AlertOkOnly, title, message, true); }
bool alertOKCancel(const char *title, const char *message)
{
  return ask(LinuxWindow::AlertOkCancel, title, message, false);
}
bool alertRetry(const char *title, const char *message)
{
  return ask(LinuxWindow::AlertRetryCancel, title, message, false);
}
bool alertYesNo(const char *title, const char *message) { return ask(LinuxWindow::AlertYesNo, title, message, false); }

} // namespace Platform
