// Platform::openWebBrowser over xdg-open.
#include "platformLinux/linuxBrowser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"

static const char *const kDefaultOpener = "xdg-open";
static const char *gOpener = kDefaultOpener;

bool LinuxBrowser::isOpenableUrl(const char *url)
{
  if (!url)
    return false;
  static const char *const schemes[] = {"http://", "https://", "file://"};
  bool known = false;
  for (const char *scheme : schemes) {
    const dsize_t length = dStrlen(scheme);
    if (dStrnicmp(url, scheme, length) == 0 && url[length]) {
      known = true;
      break;
    }
  }
  if (!known)
    return false;
  for (const char *p = url; *p; ++p) {
    const U8 c = static_cast<U8>(*p);
    if (c < 0x20 || c == 0x7F)
      return false;
  }
  return true;
}

void LinuxBrowser::setOpener(const char *program) { gOpener = program ? program : kDefaultOpener; }

// The executable file of program: itself when it names a path, else the
// first match on PATH.
static bool findProgram(const char *program, char (&path)[PATH_MAX])
{
  if (dStrchr(program, '/')) {
    if (dSprintf(path, sizeof(path), "%s", program) >= S32(sizeof(path)))
      return false;
    return access(path, X_OK) == 0;
  }
  const char *search = std::getenv("PATH");
  if (!search || !search[0])
    search = "/usr/local/bin:/usr/bin:/bin";
  for (const char *dir = search; *dir;) {
    const char *end = dStrchr(dir, ':');
    const dsize_t length = end ? dsize_t(end - dir) : dStrlen(dir);
    if (length && dSprintf(path, sizeof(path), "%.*s/%s", S32(length), dir, program) < S32(sizeof(path)) &&
        access(path, X_OK) == 0)
      return true;
    if (!end)
      break;
    dir = end + 1;
  }
  return false;
}

bool LinuxBrowser::startOpener(const char *program, const char *url)
{
  // Everything the child needs is ready before the fork: after it, only
  // calls that are safe in the copy of a threaded process run.
  char path[PATH_MAX];
  if (!findProgram(program, path))
    return false;
  char *const argv[] = {path, const_cast<char *>(url), nullptr};

  // The pipe closes unwritten when the program starts; a failed exec sends
  // its error through it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return false;

  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // The intermediate child ends at once, so the opener belongs to init and
    // never needs waiting for.
    const pid_t opener = fork();
    if (opener != 0)
      _exit(opener < 0 ? 1 : 0);
    setsid();
    const int input = open("/dev/null", O_RDONLY);
    if (input >= 0)
      dup2(input, STDIN_FILENO);
    execv(path, argv);
    const int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof(error));
    (void)ignored;
    _exit(127);
  }

  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof(error));
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return started && got == 0;
}

bool Platform::openWebBrowser(const char *url)
{
  if (!LinuxBrowser::isOpenableUrl(url)) {
    Con::errorf("Platform::openWebBrowser - only http, https and file addresses open: \"%s\"", url ? url : "");
    return false;
  }
  if (!LinuxBrowser::startOpener(gOpener, url)) {
    Con::errorf("Platform::openWebBrowser - could not start %s.", gOpener);
    return false;
  }
  return true;
}
