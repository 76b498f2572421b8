/*
 * Lets scripts query the hook registry: two functions return slot names as one space-separated
 * string, the third a count.
 */
#include "src/kvg/HookList.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"

namespace {

const char *joined(const std::vector<std::string> &names)
{
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : " ") + name;
  // The local string dies on return, so its text is copied to a console buffer, with one extra
  // byte for the terminator.
  char *result = Con::getReturnBuffer(U32(text.size() + 1));
  std::memcpy(result, text.c_str(), text.size() + 1);
  return result;
}

} // namespace

ConsoleFunction(kvgUnsetHooks, const char *, 1, 1, "kvgUnsetHooks() - the hook slots still empty")
{
  return joined(HookList::unset());
}

ConsoleFunction(kvgHookSeams, const char *, 1, 1, "kvgHookSeams() - the hook slots that may stay empty")
{
  return joined(HookList::seams());
}

ConsoleFunction(kvgHookCount, S32, 1, 1, "kvgHookCount() - the hook slots declared")
{
  return S32(HookList::names().size());
}
