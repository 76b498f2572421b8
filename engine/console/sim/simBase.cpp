// The global dictionaries, lookup by name, id and path, and the script
// functions that look objects up.
#include "console/sim/simBase.h"
#include "platform/threadLocal.h"

#include "console/core/consoleRegistration.h"
#include "console/sim/simInternal.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace Sim {

SimIdDictionary *gIdDictionary = nullptr;
SimManagerNameDictionary *gNameDictionary = nullptr;
SimObjectId gNextObjectId = DynamicObjectIdFirst;

SimObject *findObjectById(SimObjectId id) { return gIdDictionary ? gIdDictionary->find(id) : nullptr; }

void prefetchObjectById(SimObjectId id)
{
  if (gIdDictionary)
    gIdDictionary->prefetch(id);
}

void prefetchIdBucket(SimObjectId id)
{
  if (gIdDictionary)
    gIdDictionary->prefetchBucket(id);
}

namespace {
// The last plain name or id text looked up on this thread and the object it
// found, good while no object has entered or left the global tables since.
// Paths are not remembered (group membership does not move the sequence).
struct LookupMemo {
  enum { MaxText = 32 };
  SimObject *object = nullptr;
  U32 sequence = 0;
  char text[MaxText];
};
KV_FAST_THREAD_LOCAL LookupMemo tLookupMemo;

SimObject *findUnremembered(const char *name);
} // namespace

SimObject *findObject(const char *name)
{
  if (!name)
    return nullptr;
  // A plain id of up to nine digits is read here, as dAtoi would read it;
  // the id dictionary answers it without the memo's compare and copy.
  if (*name >= '0' && *name <= '9') {
    SimObjectId id = 0;
    const char *walk = name;
    for (; *walk >= '0' && *walk <= '9' && walk - name < 9; ++walk)
      id = id * 10 + static_cast<SimObjectId>(*walk - '0');
    if (!*walk)
      return findObjectById(id);
  }
  LookupMemo &memo = tLookupMemo;
  U32 sequence = getDictionarySequence();
  if (memo.object && memo.sequence == sequence && !dStrcmp(memo.text, name))
    return memo.object;
  SimObject *obj = findUnremembered(name);
  U32 len = static_cast<U32>(dStrlen(name));
  if (obj && len < LookupMemo::MaxText && !dStrchr(name, '/')) {
    dMemcpy(memo.text, name, len + 1);
    memo.object = obj;
    memo.sequence = sequence;
  }
  return obj;
}

namespace {
SimObject *findUnremembered(const char *name)
{
  if (*name == '/') {
    SimGroup *root = getRootGroup();
    return root ? root->findObject(name + 1) : nullptr;
  }
  if (*name < '0' || *name > '9') {
    const char *slash = dStrchr(name, '/');
    S32 len = slash ? static_cast<S32>(slash - name) : static_cast<S32>(dStrlen(name));
    if (len > 255 || !gNameDictionary)
      return nullptr;
    // Looked up without interning: a name never interned names nothing.
    StringTableEntry interned = StringTable->lookupn(name, len);
    if (!interned)
      return nullptr;
    SimObject *obj = gNameDictionary->find(interned);
    if (!obj || !slash)
      return obj;
    return obj->findObject(slash + 1);
  }
  const char *slash = dStrchr(name + 1, '/');
  SimObject *obj = findObjectById(static_cast<SimObjectId>(dAtoi(name)));
  if (!slash || !obj)
    return obj;
  return obj->findObject(slash + 1);
}
} // namespace

} // namespace Sim

// ---- script functions ------------------------------------------------------------

ConsoleFunction(nameToID, S32, 2, 2, "")
{
  SimObject *obj = Sim::findObject(argv[1]);
  return obj ? static_cast<S32>(obj->getId()) : -1;
}

ConsoleFunction(idToName, const char *, 2, 2, "")
{
  SimObject *obj = Sim::findObject(argv[1]);
  return obj && obj->getName() ? obj->getName() : "";
}

ConsoleFunction(isObject, bool, 2, 2, "")
{
  if (!dStrcmp(argv[1], "0") || !dStrcmp(argv[1], ""))
    return false;
  return Sim::findObject(argv[1]) != nullptr;
}
