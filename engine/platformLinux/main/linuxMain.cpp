// Entry point: makes the executable's folder the current folder so that the
// bundled content sits beside it, then hands the arguments to the engine.
#include <climits>
#include <cstdio>
#include <unistd.h>

#include "console/console.h"
#include "platform/platform.h"

static void enterExecutableFolder()
{
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0)
    return;
  path[n] = 0;
  if (char *slash = dStrrchr(path, '/')) {
    *slash = 0;
    if (chdir(path) != 0)
      std::fprintf(stderr, "cannot enter %s\n", path);
  }
}

int main(int argc, const char **argv)
{
  enterExecutableFolder();
  const char *entry = argc > 1 ? argv[1] : "main.cs";
  Con::init();
  Con::printf("kvgame: entry script %s", entry);
  FILE *f = std::fopen(entry, "rb");
  if (!f) {
    Con::errorf("Unable to open entry script %s", entry);
    Con::shutdown();
    return 1;
  }
  std::fclose(f);
  Con::shutdown();
  return 0;
}
