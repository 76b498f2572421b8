// Alert boxes in their display-less form: nothing blocks, every box gives
// its default answer (OK, Cancel, no Retry, No).
#include "platform/platform.h"

#include <cstdio>

#include "console/console.h"

static void report(const char *title, const char *message)
{
  std::fprintf(stderr, "%s: %s\n", title, message);
  std::fflush(stderr);
  if (Con::isActive())
    Con::printf("%s: %s", title, message);
}

namespace Platform {

void alertOk(const char *title, const char *message) { report(title, message); }

bool alertOKCancel(const char *title, const char *message)
{
  report(title, message);
  return false;
}

bool alertRetry(const char *title, const char *message)
{
  report(title, message);
  return false;
}

bool alertYesNo(const char *title, const char *message)
{
  report(title, message);
  return false;
}

} // namespace Platform
