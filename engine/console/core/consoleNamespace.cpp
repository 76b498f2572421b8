// Namespaces: function tables in parent chains, their flat lookup tables and
// packages.
//
// Every namespace keeps one open-addressing table of everything visible from
// it (own entries and inherited ones), so a call costs one probe sequence
// however deep the chain. The tables live in one pool that is thrown away
// whenever a function is defined or a package switched; each table is
// rebuilt at its next lookup.
#include <functional>
#include <new>
#include <unordered_map>

#include "console/interpreter/codeBlock.h"
#include "console/core/consoleInternal.h"
#include "core/dataChunker.h"
#include "platform/platform.h"

namespace {
Namespace *gNamespaceList = nullptr;

// Every namespace by its name and package, so that finding one (each named
// object links one) does not walk the list.
struct NamespaceKey {
  StringTableEntry name, package;
  bool operator==(const NamespaceKey &o) const { return name == o.name && package == o.package; }
};
struct NamespaceKeyHash {
  size_t operator()(const NamespaceKey &k) const
  {
    return std::hash<const void *>()(k.name) * 31u ^ std::hash<const void *>()(k.package);
  }
};
std::unordered_map<NamespaceKey, Namespace *, NamespaceKeyHash> &namespaceIndex()
{
  static auto *index = new std::unordered_map<NamespaceKey, Namespace *, NamespaceKeyHash>;
  return *index;
}
Namespace *gGlobalNamespace = nullptr;
StringTableEntry gActivePackages[Namespace::MaxActivePackages];
S32 gNumActivePackages = 0;
S32 gOldNumActivePackages = 0;

// Namespaces and entries are never freed, so pointers to them stay valid.
DataChunker &namespacePool()
{
  static DataChunker *pool = new DataChunker;
  return *pool;
}
DataChunker &hashPool()
{
  static DataChunker *pool = new DataChunker;
  return *pool;
}
// The pools step in 4 bytes; whole pointer widths keep every piece aligned.
void *poolAlloc(DataChunker &pool, dsize_t size)
{
  return pool.alloc(static_cast<S32>((size + sizeof(void *) - 1) & ~(sizeof(void *) - 1)));
}

S32 compareEntries(const void *a, const void *b)
{
  const NamespaceEntry *ea = *static_cast<NamespaceEntry *const *>(a);
  const NamespaceEntry *eb = *static_cast<NamespaceEntry *const *>(b);
  return dStricmp(ea->mFunctionName, eb->mFunctionName);
}
} // namespace

// ---- entries -------------------------------------------------------------------

void NamespaceEntry::clear()
{
  mNeedsObject = false;
  if (mCode) {
    mCode->decRefCount();
    mCode = nullptr;
  }
}

// ---- lookup tables -----------------------------------------------------------

NamespaceEntry *Namespace::lookupRecursive(StringTableEntry name)
{
  for (Namespace *ns = this; ns; ns = ns->mParent)
    for (NamespaceEntry *walk = ns->mEntryList; walk; walk = walk->mNext)
      if (walk->mFunctionName == name)
        return walk;
  return nullptr;
}

void Namespace::buildHashTable()
{
  if (mHashSequence == Namespace::smCacheSequence)
    return;
  if (!mEntryList && mParent) {
    mParent->buildHashTable();
    mHashTable = mParent->mHashTable;
    mHashSize = mParent->mHashSize;
    mHashMagic = mParent->mHashMagic;
    mHashSequence = Namespace::smCacheSequence;
    return;
  }

  // Every entry of the chain, hidden ones too: a bound on the names stored
  // that costs one walk.
  U32 count = 0;
  for (Namespace *ns = this; ns; ns = ns->mParent)
    for (NamespaceEntry *walk = ns->mEntryList; walk; walk = walk->mNext)
      count++;

  // Odd, and at least one slot more than the entries, so probes end.
  mHashSize = count + (count >> 1) + 1;
  if (!(mHashSize & 1))
    mHashSize++;
  mHashMagic = modulusMagic(mHashSize);
  mHashTable = static_cast<NamespaceEntry **>(poolAlloc(hashPool(), sizeof(NamespaceEntry *) * mHashSize));
  dMemset(mHashTable, 0, sizeof(NamespaceEntry *) * mHashSize);

  for (Namespace *ns = this; ns; ns = ns->mParent) {
    for (NamespaceEntry *walk = ns->mEntryList; walk; walk = walk->mNext) {
      U32 index = fastModulus(hashInternedString(walk->mFunctionName), mHashMagic, mHashSize);
      while (mHashTable[index] && mHashTable[index]->mFunctionName != walk->mFunctionName)
        if (++index == mHashSize)
          index = 0;
      // The nearest definition of a name was stored first and wins.
      if (!mHashTable[index])
        mHashTable[index] = walk;
    }
  }
  mHashSequence = Namespace::smCacheSequence;
}

NamespaceEntry *Namespace::lookup(StringTableEntry name)
{
  buildHashTable();
  U32 index = fastModulus(hashInternedString(name), mHashMagic, mHashSize);
  while (mHashTable[index]) {
    if (mHashTable[index]->mFunctionName == name)
      return mHashTable[index];
    if (++index == mHashSize)
      index = 0;
  }
  return nullptr;
}

void Namespace::trashCache()
{
  Namespace::smCacheSequence++;
  hashPool().freeBlocks();
}

void Namespace::getEntryList(Vector<NamespaceEntry *> *out)
{
  buildHashTable();
  for (U32 i = 0; i < mHashSize; ++i)
    if (mHashTable[i])
      out->push_back(mHashTable[i]);
  if (!out->empty())
    dQsort(out->address(), static_cast<U32>(out->size()), sizeof(NamespaceEntry *), compareEntries);
}

const char *Namespace::tabComplete(const char *prevText, S32 baseLen, bool forward)
{
  buildHashTable();
  const char *bestMatch = nullptr;
  for (U32 i = 0; i < mHashSize; ++i)
    if (mHashTable[i] && canTabComplete(prevText, bestMatch, mHashTable[i]->mFunctionName, baseLen, forward))
      bestMatch = mHashTable[i]->mFunctionName;
  return bestMatch;
}

// ---- namespaces and entries ----------------------------------------------------

Namespace *Namespace::create(StringTableEntry name, StringTableEntry package)
{
  Namespace *ns = new (poolAlloc(namespacePool(), sizeof(Namespace))) Namespace;
  ns->mName = name;
  ns->mPackage = package;
  ns->mNext = gNamespaceList;
  gNamespaceList = ns;
  namespaceIndex().emplace(NamespaceKey{name, package}, ns);
  return ns;
}

Namespace *Namespace::find(StringTableEntry name, StringTableEntry package)
{
  auto hit = namespaceIndex().find(NamespaceKey{name, package});
  return hit != namespaceIndex().end() ? hit->second : create(name, package);
}

Namespace *Namespace::global()
{
  if (!gGlobalNamespace)
    gGlobalNamespace = find(nullptr, nullptr);
  return gGlobalNamespace;
}

Namespace *Namespace::getNamespaceList() { return gNamespaceList; }

void Namespace::init() { global(); }

void Namespace::shutdown()
{
  for (Namespace *walk = gNamespaceList; walk; walk = walk->mNext)
    for (NamespaceEntry *entry = walk->mEntryList; entry; entry = entry->mNext)
      entry->clear();
}

NamespaceEntry *Namespace::createEntry(StringTableEntry name)
{
  for (NamespaceEntry *walk = mEntryList; walk; walk = walk->mNext) {
    if (walk->mFunctionName == name) {
      // Redefinition replaces the entry in place.
      walk->clear();
      return walk;
    }
  }
  NamespaceEntry *ent = new (poolAlloc(namespacePool(), sizeof(NamespaceEntry))) NamespaceEntry;
  ent->mNamespace = this;
  ent->mFunctionName = name;
  ent->mNext = mEntryList;
  ent->mPackage = mPackage;
  mEntryList = ent;
  return ent;
}

void Namespace::addScriptFunction(StringTableEntry name, CodeBlock *cb, U32 functionOffset)
{
  NamespaceEntry *ent = createEntry(name);
  trashCache();
  ent->mUsage = nullptr;
  ent->mCode = cb;
  ent->mFunctionOffset = functionOffset;
  if (cb)
    cb->incRefCount();
  ent->mType = NamespaceEntry::ScriptFunctionType;
}

#define KV_ADD_COMMAND(CallbackType, entryType, member)                                                   \
  void Namespace::addCommand(StringTableEntry name, CallbackType cb, const char *usage, S32 minArgs, S32 maxArgs) \
  {                                                                                                        \
    NamespaceEntry *ent = createEntry(name);                                                               \
    trashCache();                                                                                          \
    ent->mUsage = usage;                                                                                   \
    ent->mMinArgs = minArgs;                                                                               \
    ent->mMaxArgs = maxArgs;                                                                               \
    ent->mType = NamespaceEntry::entryType;                                                                \
    ent->cb.member = cb;                                                                                   \
  }
KV_ADD_COMMAND(StringCallback, StringCallbackType, mStringCallbackFunc)
KV_ADD_COMMAND(IntCallback, IntCallbackType, mIntCallbackFunc)
KV_ADD_COMMAND(FloatCallback, FloatCallbackType, mFloatCallbackFunc)
KV_ADD_COMMAND(VoidCallback, VoidCallbackType, mVoidCallbackFunc)
KV_ADD_COMMAND(BoolCallback, BoolCallbackType, mBoolCallbackFunc)
#undef KV_ADD_COMMAND

// ---- class links ---------------------------------------------------------------
// Links go to the lowest of the package layers that carry this namespace's
// name. They do not touch the cache: tables built before a link keep their
// contents until the next trashCache.

bool Namespace::classLinkTo(Namespace *parent)
{
  Namespace *walk = this;
  while (walk->mParent && walk->mParent->mName == mName)
    walk = walk->mParent;
  if (walk->mParent && walk->mParent != parent)
    return false;
  mRefCountToParent++;
  walk->mParent = parent;
  return true;
}

bool Namespace::unlinkClass(Namespace *parent)
{
  Namespace *walk = this;
  while (walk->mParent && walk->mParent->mName == mName)
    walk = walk->mParent;
  if (walk->mParent && walk->mParent != parent) {
    Con::errorf("Error, cannot unlink namespace parent linkage for %s for %s.", walk->mName ? walk->mName : "",
                walk->mParent->mName ? walk->mParent->mName : "");
    return false;
  }
  mRefCountToParent--;
  if (mRefCountToParent == 0)
    walk->mParent = nullptr;
  return true;
}

// ---- packages ------------------------------------------------------------------

void Namespace::swapEntryLists(Namespace *a, Namespace *b)
{
  dSwap(a->mEntryList, b->mEntryList);
  for (NamespaceEntry *walk = a->mEntryList; walk; walk = walk->mNext)
    walk->mNamespace = a;
  for (NamespaceEntry *walk = b->mEntryList; walk; walk = walk->mNext)
    walk->mNamespace = b;
}

bool Namespace::isPackageActive(StringTableEntry name)
{
  for (S32 i = 0; i < gNumActivePackages; ++i)
    if (gActivePackages[i] == name)
      return true;
  return false;
}

bool Namespace::isPackage(StringTableEntry name)
{
  if (!name)
    return false;
  for (Namespace *walk = gNamespaceList; walk; walk = walk->mNext)
    if (walk->mPackage == name)
      return true;
  return false;
}

S32 Namespace::getActivePackageCount() { return gNumActivePackages; }

StringTableEntry Namespace::getActivePackage(S32 index)
{
  return index >= 0 && index < gNumActivePackages ? gActivePackages[index] : nullptr;
}

void Namespace::activatePackage(StringTableEntry name)
{
  if (gNumActivePackages == MaxActivePackages) {
    Con::printf("ActivatePackage(%s) failed - Max package limit reached: %d", name ? name : "",
                static_cast<S32>(MaxActivePackages));
    return;
  }
  if (!name || isPackageActive(name))
    return;
  trashCache();
  // The package layer P goes between its base namespace B and B's parent, and
  // the two swap their entries: B, which classes and objects refer to, now
  // holds the package's functions and P what B held before.
  for (Namespace *walk = gNamespaceList; walk; walk = walk->mNext) {
    if (walk->mPackage != name)
      continue;
    Namespace *base = find(walk->mName);
    walk->mParent = base->mParent;
    base->mParent = walk;
    swapEntryLists(walk, base);
  }
  gActivePackages[gNumActivePackages++] = name;
}

void Namespace::deactivatePackage(StringTableEntry name)
{
  S32 position = -1;
  for (S32 i = 0; i < gNumActivePackages; ++i)
    if (gActivePackages[i] == name)
      position = i;
  if (position < 0)
    return;
  trashCache();
  // Every package activated after this one goes too, newest first.
  for (S32 j = gNumActivePackages - 1; j >= position; --j) {
    for (Namespace *walk = gNamespaceList; walk; walk = walk->mNext) {
      if (walk->mPackage != gActivePackages[j])
        continue;
      Namespace *base = find(walk->mName);
      base->mParent = walk->mParent;
      walk->mParent = nullptr;
      swapEntryLists(walk, base);
    }
  }
  gNumActivePackages = position;
}

void Namespace::unlinkPackages()
{
  gOldNumActivePackages = gNumActivePackages;
  if (gNumActivePackages)
    deactivatePackage(gActivePackages[0]);
}

void Namespace::relinkPackages()
{
  // The names stay in their slots after deactivation.
  for (S32 i = 0; i < gOldNumActivePackages; ++i)
    activatePackage(gActivePackages[i]);
}

// ---- tab completion choice -------------------------------------------------------

bool canTabComplete(const char *prevText, const char *bestMatch, const char *newText, S32 baseLen, bool forward)
{
  if (dStrnicmp(newText, prevText, static_cast<dsize_t>(baseLen)))
    return false;
  if (forward) {
    // The next name after the current word.
    if (!bestMatch)
      return dStricmp(newText, prevText) > 0;
    return dStricmp(newText, prevText) > 0 && dStricmp(newText, bestMatch) < 0;
  }
  if (static_cast<S32>(dStrlen(prevText)) == baseLen) {
    // Only the typed prefix: the greatest qualifying name.
    if (!bestMatch)
      return dStricmp(newText, prevText) > 0;
    return dStricmp(newText, bestMatch) > 0;
  }
  // The name before the current word.
  if (!bestMatch)
    return dStricmp(newText, prevText) < 0;
  return dStricmp(newText, prevText) < 0 && dStricmp(newText, bestMatch) > 0;
}

// ---- console wrappers ------------------------------------------------------------

namespace Con {

bool isFunction(const char *name)
{
  if (!name || !StringTable)
    return false;
  StringTableEntry interned = StringTable->lookup(name);
  if (!interned)
    return false;
  return Namespace::global()->lookup(interned) != nullptr;
}

Namespace *lookupNamespace(const char *name)
{
  if (!name)
    return Namespace::global();
  return Namespace::find(StringTable->insert(name));
}

bool classLinkNamespaces(Namespace *parent, Namespace *child)
{
  if (!parent || !child)
    return false;
  return child->classLinkTo(parent);
}

bool linkNamespaces(const char *parentName, const char *childName)
{
  return classLinkNamespaces(lookupNamespace(parentName), lookupNamespace(childName));
}

bool unlinkNamespaces(const char *parentName, const char *childName)
{
  Namespace *parent = lookupNamespace(parentName);
  Namespace *child = lookupNamespace(childName);
  if (!parent || !child)
    return false;
  return child->unlinkClass(parent);
}

} // namespace Con
