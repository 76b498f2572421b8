// The Con:: variable operations over the global table and the call frames.
#include "console/core/consoleInternal.h"
#include "console/core/simHooks.h"
#include "platform/platform.h"

namespace {
// Reads obj.field (and the further parts of a.b.c) through the sim.
const char *getObjectPathValue(const char *name)
{
  char copy[4096];
  dStrncpy(copy, name, sizeof(copy) - 1);
  copy[sizeof(copy) - 1] = 0;

  char *part = copy;
  char *dot = dStrchr(part, '.');
  *dot = 0;
  SimObject *obj = Con::findObject(part);
  if (!obj)
    return "";
  // The part after the object names the field read from it.
  part = dot + 1;
  dot = dStrchr(part, '.');
  if (dot)
    *dot = 0;
  const char *value = Con::getSimHooks().getDataField
                          ? Con::getSimHooks().getDataField(obj, StringTable->insert(part), nullptr)
                          : nullptr;
  if (!value)
    value = "";
  // Every further part names both the next object and the field read from it.
  while (dot) {
    part = dot + 1;
    dot = dStrchr(part, '.');
    if (dot)
      *dot = 0;
    obj = Con::findObject(part);
    if (!obj)
      return "";
    value = Con::getSimHooks().getDataField ? Con::getSimHooks().getDataField(obj, StringTable->insert(part), nullptr)
                                            : nullptr;
    if (!value)
      value = "";
  }
  return value;
}
} // namespace

namespace Con {

void setVariable(const char *name, const char *value)
{
  // prefixedName adds the "$" where it is missing, so "x" and "$x" reach the same global. A null
  // value is stored as the empty text.
  gEvalState.globalVars.setVariable(prefixedName(name, '$'), value ? value : "");
}

void setBoolVariable(const char *name, bool value) { setVariable(name, value ? "1" : "0"); }

void setIntVariable(const char *name, S32 value)
{
  // An S32 text takes at most 11 characters and the terminator.
  char text[32];
  dSprintf(text, sizeof(text), "%d", value);
  setVariable(name, text);
}

void setFloatVariable(const char *name, F32 value)
{
  char text[32];
  // "%g" keeps six significant digits, so 1234567 is stored as the text 1.23457e+06.
  dSprintf(text, sizeof(text), "%g", static_cast<F64>(value));
  setVariable(name, text);
}

void setLocalVariable(const char *name, const char *value)
{
  // A local lives in a call frame, so without one the value is reported and dropped.
  VariableDictionary *frame = gEvalState.getCurrentFrame();
  if (!frame) {
    errorf("Con::setLocalVariable - no call frame for %s", name ? name : "");
    return;
  }
  frame->setVariable(prefixedName(name, '%'), value ? value : "");
}

const char *getVariable(const char *name)
{
  // Nothing can be stored before the string table exists.
  if (!name || !StringTable)
    return "";
  // A dotted name is a path into an object unless a function has that name. The leading "$" test
  // keeps "$a.b" a plain global whose name contains a dot.
  if (name[0] != '$' && dStrchr(name, '.') && !isFunction(name))
    return getObjectPathValue(name);
  return gEvalState.globalVars.getVariable(prefixedName(name, '$'));
}

const char *CachedVariable::get()
{
  if (!StringTable)
    return "";
  VariableDictionary &globals = gEvalState.globalVars;
  // The stamp changes when entries are removed or the table is reset, so an unchanged stamp means
  // mEntry still points to a live entry. Adding an entry leaves the stamp alone, which is why a
  // missing variable is looked up again on each call.
  const U64 stamp = globals.hashTable ? globals.hashTable->stamp : 0;
  if (!mEntry || stamp != mStamp) {
    mEntry = globals.lookup(prefixedName(mName, '$'));
    mStamp = stamp;
  }
  return mEntry ? mEntry->getStringValue() : getVariable(mName);
}

bool CachedVariable::getBool(bool def)
{
  const char *value = get();
  return *value ? dAtob(value) : def;
}

S32 CachedVariable::getInt(S32 def)
{
  const char *value = get();
  // Only an empty text gives def; a variable set to "0" gives 0 whatever def is.
  return *value ? dAtoi(value) : def;
}

bool getBoolVariable(const char *name, bool def)
{
  const char *value = getVariable(name);
  return *value ? dAtob(value) : def;
}

S32 getIntVariable(const char *name, S32 def)
{
  const char *value = getVariable(name);
  return *value ? dAtoi(value) : def;
}

F32 getFloatVariable(const char *name, F32 def)
{
  const char *value = getVariable(name);
  return *value ? dAtof(value) : def;
}

// Keeps the address, not a copy of the value: reads and writes of the global then go to that
// memory, which must stay valid while the entry is bound.
void addVariable(const char *name, S32 typeId, void *address) { gEvalState.globalVars.addVariable(name, typeId, address); }

} // namespace Con
