// The platform run around the game object's main, and the command-line split
// for places that are handed one whole line.
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformFile.h"
#include "platformLinux/linuxWindow.h"

// The folder shared data goes to: $XDG_DATA_HOME, else ~/.local/share.
static void findDownloadFolder(char (&folder)[1024])
{
  folder[0] = 0;
  const char *data = std::getenv("XDG_DATA_HOME");
  const char *home = std::getenv("HOME");
  S32 length = 0;
  if (data && data[0] == '/')
    length = dSprintf(folder, sizeof(folder), "%s", data);
  else if (home && home[0] == '/')
    length = dSprintf(folder, sizeof(folder), "%s/.local/share", home);
  else
    return;
  if (length >= S32(sizeof(folder))) {
    folder[0] = 0;
    return;
  }
  char withSlash[1024 + 1];
  dSprintf(withSlash, sizeof(withSlash), "%s/", folder);
  Platform::createPath(withSlash);
}

// The program always runs in its own folder, where its content lies.
static void enterExecutableFolder()
{
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0)
    return;
  path[n] = 0;
  if (char *slash = dStrrchr(path, '/')) {
    *slash = 0;
    if (path[0] && chdir(path) != 0)
      return;
  }
}

static char gLaunchDirectory[PATH_MAX] = {};

namespace Platform {

const char *getLaunchDirectory() { return gLaunchDirectory; }

S32 run(S32 argc, const char **argv)
{
  if (!getcwd(gLaunchDirectory, sizeof(gLaunchDirectory)))
    gLaunchDirectory[0] = 0;
  findDownloadFolder(gWindowState.downloadDir);
  enterExecutableFolder();
  gWindowState.width = 0;
  gWindowState.height = 0;
  return Game ? Game->main(argc, argv) : 0;
}

S32 splitCommandLine(const char *executable, const char *line, char ***argvOut)
{
  // Count first, then copy each word into its own block.
  S32 words = 0;
  for (const char *p = line ? line : ""; *p;) {
    while (*p && dIsSpace(static_cast<U8>(*p)))
      ++p;
    if (!*p)
      break;
    ++words;
    while (*p && !dIsSpace(static_cast<U8>(*p)))
      ++p;
  }
  char **argv = static_cast<char **>(dMalloc(sizeof(char *) * (words + 2)));
  argv[0] = dStrdup(executable ? executable : "");
  S32 argc = 1;
  for (const char *p = line ? line : ""; *p;) {
    while (*p && dIsSpace(static_cast<U8>(*p)))
      ++p;
    if (!*p)
      break;
    const char *start = p;
    while (*p && !dIsSpace(static_cast<U8>(*p)))
      ++p;
    const dsize_t length = dsize_t(p - start);
    char *word = static_cast<char *>(dMalloc(length + 1));
    dMemcpy(word, start, length);
    word[length] = 0;
    argv[argc++] = word;
  }
  argv[argc] = nullptr;
  *argvOut = argv;
  return argc;
}

void freeCommandLine(S32 argc, char **argv)
{
  if (!argv)
    return;
  for (S32 i = 0; i < argc; ++i)
    dFree(argv[i]);
  dFree(argv);
}

} // namespace Platform
