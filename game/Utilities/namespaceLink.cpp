#include "game/Utilities/namespaceLink.h"

#include "console/core/consoleInternal.h"
#include "console/sim/simObject.h"
#include "core/stringTable.h"

namespace KVG {

namespace {

// The lowest package layer of a namespace, the one that a class link hangs
// below its parent.
Namespace *LinkBase(Namespace *ns)
{
  while (ns->mParent && ns->mParent->mName == ns->mName)
    ns = ns->mParent;
  return ns;
}

bool IsSet(const char *text) { return text && *text; }

} // namespace

bool LinkObjectNamespace(SimObject *object, Namespace **result)
{
  if (!object || !IsSet(object->getName()) || !IsSet(object->getClassName()))
    return false;
  StringTableEntry name = StringTable->insert(object->getName());
  StringTableEntry className = StringTable->insert(object->getClassName());

  Namespace *base = LinkBase(Con::lookupNamespace(name));
  Namespace *before = base->mParent;
  if (!Con::linkNamespaces(className, name))
    return false;
  // Lookup tables built before keep the old chain until they are rebuilt.
  if (base->mParent != before)
    Namespace::trashCache();
  if (result)
    *result = Con::lookupNamespace(name);
  return true;
}

void UnlinkObjectNamespace(SimObject *object)
{
  if (!object || !IsSet(object->getName()) || !IsSet(object->getClassName()))
    return;
  StringTableEntry name = StringTable->insert(object->getName());
  Namespace *base = LinkBase(Con::lookupNamespace(name));
  Namespace *before = base->mParent;
  if (Con::unlinkNamespaces(StringTable->insert(object->getClassName()), name) && base->mParent != before)
    Namespace::trashCache();
}

} // namespace KVG
