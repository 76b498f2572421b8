// The process-wide tagged-string table and its handles.
#include "sim/netStringTable.h"

#include "console/core/console.h"
#include "console/core/taggedStringHook.h"
#include "core/stringTable.h"
#include "platform/platform.h"

NetStringTable *gNetStringTable = nullptr;

void NetStringTable::create()
{
  // Calling create again keeps the existing table and its ids; only the hook is installed anew.
  if (!gNetStringTable)
    gNetStringTable = new NetStringTable;
  // Tag literals of scripts get their ids here.
  Con::setAddTaggedStringHook(&NetStringTable::internString);
}

void NetStringTable::destroy()
{
  // The hook is removed first, so that no tag literal is interned while the table is being
  // deleted.
  Con::setAddTaggedStringHook(nullptr);
  delete gNetStringTable;
  // Handles that outlive the table test this pointer before they release anything, so it must not
  // be left dangling.
  gNetStringTable = nullptr;
}

NetStringTable::NetStringTable() : mAllocator(TextBlockSize)
{
  mSize = InitialSize;
  mTable = static_cast<Entry *>(dMalloc(sizeof(Entry) * mSize));
  // Entry 0 is never used: id 0 stands for no string.
  for (U32 i = 0; i < mSize; ++i)
    mTable[i] = Entry{nullptr, 0, 0, i + 1 < mSize ? i + 1 : 0};
  // The free list now runs from 1 to 15, whose next is 0. Because entry 0 is never handed out, 0
  // can end both the free list and the bucket chains.
  mTable[0].next = 0;
  mFirstFree = 1;
  for (U32 &bucket : mHashTable)
    bucket = 0;
}

NetStringTable::~NetStringTable() { dFree(mTable); }

bool NetStringTable::inUse(U32 id) const
{
  return id != 0 && id < mSize && (mTable[id].refCount > 0 || mTable[id].scriptRefCount > 0);
}

// Doubles the entry array; the new entries follow the last free one.
void NetStringTable::grow()
{
  // Must be called only while mFirstFree is the last free entry, since its next is overwritten
  // below. The array may move, so pointers and references to entries do not survive this call; ids
  // do.
  const U32 oldSize = mSize;
  mSize *= 2;
  mTable = static_cast<Entry *>(dRealloc(mTable, sizeof(Entry) * mSize));
  for (U32 i = oldSize; i < mSize; ++i)
    mTable[i] = Entry{nullptr, 0, 0, i + 1 < mSize ? i + 1 : 0};
  mTable[mFirstFree].next = oldSize;
}

U32 NetStringTable::addString(const char *text)
{
  const U32 bucket = _StringTable::hashString(text) % HashTableSize;
  for (U32 walk = mHashTable[bucket]; walk; walk = mTable[walk].next) {
    if (!dStrcmp(mTable[walk].text, text)) {
      mTable[walk].refCount++;
      return walk;
    }
  }

  // One entry is kept free at all times, so mFirstFree is never 0. With 16 entries, taking id 15
  // finds next 0, grows the table to 32 and links 15 to 16, which becomes the new mFirstFree.
  const U32 id = mFirstFree;
  if (!mTable[id].next)
    grow();
  mFirstFree = mTable[id].next;

  const dsize_t length = dStrlen(text) + 1;
  char *copy = static_cast<char *>(mAllocator.alloc(S32(length)));
  dMemcpy(copy, text, length);
  // The entry starts with one network reference and no script reference, and goes in at the head
  // of its bucket. Its next field changes from free-list link to chain link here, so mFirstFree
  // had to be advanced before.
  mTable[id] = Entry{copy, 1, 0, mHashTable[bucket]};
  mHashTable[bucket] = id;
  return id;
}

U32 NetStringTable::internString(const char *text) { return gNetStringTable ? gNetStringTable->addString(text) : 0; }

void NetStringTable::incRef(U32 id)
{
  if (inUse(id))
    mTable[id].refCount++;
}

void NetStringTable::incScriptRef(U32 id)
{
  if (inUse(id))
    mTable[id].scriptRefCount++;
}

const char *NetStringTable::lookupString(U32 id) const { return inUse(id) ? mTable[id].text : nullptr; }

// The two counts are lowered separately and neither goes below 0. The entry is released only when
// this call leaves both at 0.
void NetStringTable::removeString(U32 id, bool script)
{
  if (!inUse(id))
    return;
  Entry &entry = mTable[id];
  if (!script) {
    // Only handles release network references; none can be owed below 0.
    if (entry.refCount == 0)
      return;
    entry.refCount--;
  } else if (entry.scriptRefCount == 0) {
    Con::errorf("removeTaggedString failed!  Ref count is already 0 for string: %s", entry.text);
    return;
  } else {
    entry.scriptRefCount--;
  }
  if (entry.refCount != 0 || entry.scriptRefCount != 0)
    return;

  // The bucket is found by hashing the stored text again, so that text must stay unchanged while
  // the entry is in use.
  const U32 bucket = _StringTable::hashString(entry.text) % HashTableSize;
  for (U32 *link = &mHashTable[bucket]; *link; link = &mTable[*link].next) {
    if (*link == id) {
      *link = entry.next;
      break;
    }
  }
  // The freed id goes to the front of the free list and is the next one addString hands out. An id
  // kept without a reference can therefore come to name another text.
  entry.next = mFirstFree;
  mFirstFree = id;
}

void NetStringTable::formatTagged(const NetStringHandle &handle, char *buffer, U32 length, S32 argc,
                                  const char **argv)
{
  if (!length)
    return;
  U32 pos = 0;
  // Characters that do not fit are dropped, with one place kept for the terminator: a length of 4
  // takes 3 characters.
  auto put = [&](char c) {
    if (pos + 1 < length)
      buffer[pos++] = c;
  };
  auto putText = [&](const char *text) {
    while (*text)
      put(*text++);
  };

  char prefix[16];
  dSprintf(prefix, sizeof(prefix), "\x01%u ", handle.getIndex());
  putText(prefix);

  const char *text = handle.getString();
  if (!text) {
    putText("<NULL>");
    buffer[pos] = 0;
    return;
  }
  while (*text) {
    if (*text != '%') {
      put(*text++);
      continue;
    }
    const char next = text[1];
    // A "%" that ends the text ends the output.
    if (!next)
      break;
    // "%1" is argv[0]. An argument is copied as it stands, so a "%" inside it is not expanded.
    if (next >= '1' && next <= '9') {
      const S32 arg = next - '1';
      if (arg < argc && argv[arg]) {
        const char *value = argv[arg];
        // A tag argument such as byte 1 followed by "12 hello" contributes "hello"; without a
        // blank it contributes nothing.
        if (value[0] == 1) {
          value = dStrchr(value, ' ');
          value = value ? value + 1 : "";
        }
        putText(value);
      }
    } else {
      // This is how "%%" gives a single "%"; "%0" gives "0", as the arguments count from 1.
      put(next);
    }
    text += 2;
  }
  buffer[pos] = 0;
}

// ---- handles ---------------------------------------------------------------------

NetStringHandle::NetStringHandle(const char *text)
{
  if (gNetStringTable)
    mIndex = gNetStringTable->addString(text);
}

NetStringHandle::NetStringHandle(U32 id)
{
  // An id that is not in use leaves the handle null, so the destructor has no reference to drop.
  if (gNetStringTable && gNetStringTable->lookupString(id)) {
    mIndex = id;
    gNetStringTable->incRef(id);
  }
}

NetStringHandle::NetStringHandle(const NetStringHandle &other) : mIndex(other.mIndex)
{
  if (mIndex && gNetStringTable)
    gNetStringTable->incRef(mIndex);
}

NetStringHandle::~NetStringHandle()
{
  if (mIndex && gNetStringTable)
    gNetStringTable->removeString(mIndex);
}

NetStringHandle &NetStringHandle::operator=(const NetStringHandle &other)
{
  // The new reference first, so that assigning a handle to itself keeps it.
  if (other.mIndex && gNetStringTable)
    gNetStringTable->incRef(other.mIndex);
  if (mIndex && gNetStringTable)
    gNetStringTable->removeString(mIndex);
  mIndex = other.mIndex;
  return *this;
}

const char *NetStringHandle::getString() const
{
  return mIndex && gNetStringTable ? gNetStringTable->lookupString(mIndex) : nullptr;
}
