// The window state the platform files share, the quit message the pump
// delivers and the process exit. No SDL calls here: the console's quit()
// links this file without the window.
#include "platformLinux/linuxWindow.h"

#include <cstdio>
#include <unistd.h>

#include "core/unicode.h"

static const char *const kDefaultTitle = "Nimbrel Window";

LinuxWindowState LinuxWindow::initialState()
{
  LinuxWindowState ws;
  convertUTF8toUTF16(kDefaultTitle, ws.title, 512);
  return ws;
}

LinuxWindowState gWindowState = LinuxWindow::initialState();

void Platform::postQuitMessage(U32) { gWindowState.quitPosted = true; }

void Platform::exitProcess(U32 code)
{
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(static_cast<int>(code));
}
