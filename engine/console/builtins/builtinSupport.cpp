// Helpers shared by the built-in script functions.
#include "console/builtins/builtinSupport.h"

#include "console/core/console.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/platform.h"

namespace Con {

char *returnText(const char *text, dsize_t len)
{
  // The source may sit where the return buffer is handed out, or in a
  // buffer that handing it out moves: copy it aside first.
  Vector<char> copy;
  copy.setSize(static_cast<U32>(len + 1));
  dMemcpy(copy.address(), text, len);
  copy[static_cast<U32>(len)] = 0;
  char *ret = getReturnBuffer(static_cast<U32>(len + 1));
  dMemcpy(ret, copy.address(), len + 1);
  return ret;
}

bool checkScriptWritePath(const char *caller, const char *path, const char *name)
{
  if (ResManager::isValidWriteFileName(path))
    return true;
  if (!name)
    name = path ? path : "";
  errorf("%s: '%s' is outside the game and user data folders.", caller, name);
  return false;
}

} // namespace Con

char *Con::returnText(const char *text) { return returnText(text, dStrlen(text)); }
