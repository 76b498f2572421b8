// The directory names that directory scans skip.
#include "platform/platform.h"

#include <vector>

static std::vector<char *> &excludedDirectories()
{
  static std::vector<char *> list;
  return list;
}

namespace Platform {

// The list owns a copy of each name, so the caller's text need not outlive the call.
void addExcludedDirectory(const char *name) { excludedDirectories().push_back(dStrdup(name)); }

void clearExcludedDirectories()
{
  std::vector<char *> &list = excludedDirectories();
  while (!list.empty()) {
    // Freed before the pop, since the vector holds plain pointers and would not release the text
    // itself.
    dFree(list.back());
    list.pop_back();
  }
}

bool isExcludedDirectory(const char *name)
{
  for (const char *excluded : excludedDirectories()) {
    if (!dStrcmp(excluded, name))
      return true;
  }
  return false;
}

} // namespace Platform
