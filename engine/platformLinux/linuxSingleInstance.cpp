// The single-instance check: an advisory lock on a file named after the
// instance in the user data folder, so one copy runs per user and folder
// and a copy with a folder of its own runs beside it. The lock goes with
// the process, however it ends.
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformFile.h"
#include "platform/platformWindow.h"

static int gInstanceLock = -1;

namespace Platform {

bool checkSingleInstance(const char *name)
{
  // The name is one file name.
  if (!name || !name[0] || dStrchr(name, '/') || !dStrcmp(name, ".") || !dStrcmp(name, ".."))
    return false;
  char dir[1024];
  if (!findUserDataDirectory(dir, sizeof(dir))) {
    Con::errorf("%s cannot start: no user data folder (neither XDG_DATA_HOME nor HOME names one).",
                getExecutableName());
    return false;
  }
  char path[1100];
  if (dSprintf(path, sizeof(path), "%s/%s", dir, name) >= S32(sizeof(path)))
    return false;
  createPath(path);

  // Never follow a link someone else left under that name.
  const int fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    Con::errorf("%s cannot start: its instance lock %s cannot be opened.", getExecutableName(), path);
    return false;
  }
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(fd);
    Con::errorf("Another %s already runs with the user data folder %s, and only one runs per folder. "
                "To start a second player on this machine, give it a user data folder of its own: "
                "XDG_DATA_HOME=$HOME/.local/share/player2 ./run.sh",
                getExecutableName(), dir);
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
