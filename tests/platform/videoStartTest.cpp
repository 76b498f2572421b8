// Starting SDL's video where no Wayland session can be: a plain root shell
// without XDG_RUNTIME_DIR prints no error.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platformInput.h"

namespace {

// What a child process writes to stderr while building the keyboard table
// in the given environment changes.
std::string stderrOfKeyboardTable(bool withRuntimeFolder)
{
  int fds[2];
  if (pipe(fds) != 0)
    return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!withRuntimeFolder)
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", "/nonexistent-kv-runtime", 1);
    Input::buildCharTable();
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
    text.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

} // namespace

TEST(VideoStart, NoRuntimeFolderMeansNoError)
{
  for (bool runtime : {false, true})
    EXPECT_EQ(stderrOfKeyboardTable(runtime).find("XDG_RUNTIME_DIR"), std::string::npos) << runtime;
}
