// What the console needs of sim objects, as hooks that the sim fills in when
// it starts. With a hook unset the console acts as if no object exists:
// lookups miss, object paths read as empty, calls from other threads fail.
#pragma once

#include "platform/types.h"

class SimObject;
class Namespace;
class AbstractClassRep;

namespace Con {

struct SimHooks {
  // Finds an object by name, id or path; null when there is none.
  SimObject *(*findObject)(const char *path) = nullptr;
  U32 (*getId)(SimObject *obj) = nullptr;
  StringTableEntry (*getName)(SimObject *obj) = nullptr;
  Namespace *(*getNamespace)(SimObject *obj) = nullptr;
  AbstractClassRep *(*getClassRep)(SimObject *obj) = nullptr;
  // Text of a member or dynamic field (index null for a scalar), or null.
  const char *(*getDataField)(SimObject *obj, StringTableEntry field, const char *index) = nullptr;
  // Runs a global function call on the main thread on behalf of another
  // thread and blocks until it has run; returns the result text, which the
  // caller copies at once. The sim posts it as a timed event to the root
  // group at the current sim time and waits on a semaphore.
  const char *(*executeOnMainThread)(S32 argc, const char **argv) = nullptr;
};

// Each setting moves the sim's dictionary sequence: what the interpreter
// keeps of objects found under one sequence was found through the hooks of
// then.
void setSimHooks(const SimHooks &hooks);
extern SimHooks gSimHooks;
inline const SimHooks &getSimHooks() { return gSimHooks; }

// Null-safe forms of the hooks used throughout the console.
SimObject *findObject(const char *path);
U32 getObjectId(SimObject *obj);
StringTableEntry getObjectName(SimObject *obj);
Namespace *getObjectNamespace(SimObject *obj);
AbstractClassRep *getObjectClassRep(SimObject *obj);
// The object's id as decimal text in a shared buffer that the next call
// overwrites.
const char *getObjectIdText(SimObject *obj);

} // namespace Con
