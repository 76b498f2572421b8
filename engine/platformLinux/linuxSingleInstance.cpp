// The single-instance check: an advisory lock on a file named after the
// instance, in the user's runtime folder ($XDG_RUNTIME_DIR, else /tmp). The
// lock goes with the process, however it ends.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platformWindow.h"

static int gInstanceLock = -1;

namespace Platform {

bool checkSingleInstance(const char *name)
{
  // The name is one file name.
  if (!name || !name[0] || dStrchr(name, '/') || !dStrcmp(name, ".") || !dStrcmp(name, ".."))
    return false;
  const char *dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !dir[0])
    dir = "/tmp";
  char path[1024];
  if (dSprintf(path, sizeof(path), "%s/%s", dir, name) >= S32(sizeof(path)))
    return false;

  // Never follow a link someone else left under that name.
  const int fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(fd);
    return false;
  }
  // A lock of another name taken before stays held until the process ends.
  gInstanceLock = fd;
  return true;
}

void closeSingleInstance()
{
  if (gInstanceLock < 0)
    return;
  close(gInstanceLock);
  gInstanceLock = -1;
}

} // namespace Platform
