// Variable entries, variable tables and the call-frame stack.
#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "console/core/escapeSequences.h"
#include "console/core/scriptNumbers.h"
#include "console/core/smallBlocks.h"
#include "console/core/textMove.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Constant-initialised, so the tables are usable from constructors of other globals, whatever
// order those run in.
constinit ScriptEvalState gEvalState;

namespace {
// The number of a text read as integer and as float: the integer where the
// text is its "%d" text (a whole number is kept exactly), else the float.
F64 wholeTextNumber(const char *text, S32 integer, F32 number)
{
  // An F32 cannot hold every S32. For "16777217" the float reads 16777216 and differs from the
  // integer, but the integer's text equals the input, so the exact 16777217 is kept. For "1.5" the
  // integer 1 prints as "1", which does not match, so the float 1.5 is used.
  if (static_cast<F64>(integer) == static_cast<F64>(number))
    return number;
  char digits[16];
  ScriptNumbers::formatInt(digits, integer);
  return std::strcmp(digits, text) == 0 ? static_cast<F64>(integer) : static_cast<F64>(number);
}

// The text of every entry that holds no private buffer.
char gEmptyVariableText[1] = {0};

// Where variable entries come from: chunks that are never given back (they
// stay reachable from the list of chunks), freed entries kept for reuse.
// Entries are made and freed on the thread that runs scripts. The address
// sanitizer sees each entry on the heap instead.
struct EntryPool {
  // A free slot uses its own bytes for the link of the free list, so the entry in it must be
  // destroyed before give() writes that link.
  union Slot {
    Slot *next;
    alignas(VariableEntry) unsigned char bytes[sizeof(VariableEntry)];
  };
  enum { ChunkSlots = 255 };
  struct Chunk {
    Chunk *next;
    Slot slots[ChunkSlots];
  };
  Slot *free = nullptr;
  Chunk *chunks = nullptr;
  // Starting at ChunkSlots makes the first take() allocate a chunk, without a separate test for
  // having none.
  U32 used = ChunkSlots; // slots of the newest chunk handed out

  void *take()
  {
    // Freed slots are reused first, the latest one first; a fresh slot is cut from the newest
    // chunk only when the list is empty.
    if (Slot *slot = free) {
      free = slot->next;
      return slot;
    }
    if (used == ChunkSlots) {
      Chunk *chunk = static_cast<Chunk *>(dMalloc(sizeof(Chunk)));
      chunk->next = chunks;
      chunks = chunk;
      used = 0;
    }
    return &chunks->slots[used++];
  }
  void give(void *ptr)
  {
    if (!ptr)
      return;
    Slot *slot = static_cast<Slot *>(ptr);
    slot->next = free;
    free = slot;
  }
};
constinit EntryPool gEntryPool;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooledEntries = false;
#else
constexpr bool kPooledEntries = true;
#endif

S32 compareEntryNames(const void *a, const void *b)
{
  const VariableEntry *ea = *static_cast<VariableEntry *const *>(a);
  const VariableEntry *eb = *static_cast<VariableEntry *const *>(b);
  return dStricmp(ea->name, eb->name);
}
} // namespace

StringTableEntry prefixedName(const char *name, char prefix)
{
  // Variables may be set before Con::init.
  _StringTable::create();
  if (!name)
    name = "";
  if (name[0] == prefix)
    return StringTable->insert(name);
  // Over-long names are cut to the scratch buffer.
  char buffer[4096];
  buffer[0] = prefix;
  // The prefix and the terminator take two bytes of the buffer, so at most 4094 bytes of the name
  // are copied.
  dsize_t len = 0;
  while (len < sizeof(buffer) - 2 && name[len])
    ++len;
  dMemcpy(buffer + 1, name, len);
  buffer[len + 1] = 0;
  return StringTable->insert(buffer);
}

// ---- VariableEntry -----------------------------------------------------------

VariableEntry::VariableEntry(StringTableEntry n) : name(n), sval(gEmptyVariableText) {}

VariableEntry::~VariableEntry()
{
  // An interned name belongs to the string table; only a private copy, marked by ownName, is given
  // back here.
  freeBuffer();
  if (ownName)
    releaseName();
}

void VariableEntry::takeOwnName(const char *text, U32 len)
{
  // The old private name goes before the copy is made, so text must not point into it.
  if (ownName)
    releaseName();
  // The extra granule leaves room for the terminator even when len is an exact multiple of the
  // granule. The count is at least 1, so ownName serves both as the flag for a private name and as
  // the block size that releaseName needs.
  const U32 granules = len / SmallBlocks::Granule + 1;
  char *copy = static_cast<char *>(SmallBlocks::alloc(granules * SmallBlocks::Granule));
  std::memcpy(copy, text, len);
  copy[len] = 0;
  name = copy;
  ownName = static_cast<U8>(granules);
}

void VariableEntry::releaseName()
{
  SmallBlocks::release(const_cast<char *>(name), ownName * std::size_t(SmallBlocks::Granule));
  name = nullptr;
  ownName = 0;
}

void *VariableEntry::operator new(std::size_t size)
{
  // operator delete makes the same decision from the same size, so that a pool slot never reaches
  // the general heap nor a heap block the pool. An object of another size goes to the heap in
  // both.
  return kPooledEntries && size == sizeof(VariableEntry) ? gEntryPool.take() : ::operator new(size);
}

void VariableEntry::operator delete(void *ptr, std::size_t size)
{
  if (kPooledEntries && size == sizeof(VariableEntry))
    gEntryPool.give(ptr);
  else
    ::operator delete(ptr);
}

void VariableEntry::freeBuffer()
{
  // The shared empty text marks an entry without a buffer and must never be released or written. A
  // bufferLen of 0 makes every "len < bufferLen" test fail, so the short paths of
  // setNewStringValue cannot write into it.
  if (sval != gEmptyVariableText)
    SmallBlocks::release(sval, bufferLen);
  sval = gEmptyVariableText;
  bufferLen = 0;
  textLen = 0;
}

void VariableEntry::bind(S32 typeId, void *address)
{
  // The private text is dropped because, with a type of 0 or more, reads and writes go through
  // Con::getData and Con::setData to the bound memory.
  freeBuffer();
  type = typeId;
  dataPtr = address;
}

S32 VariableEntry::getIntValue()
{
  // Types of 0 and above are console types of bound memory, which native code can change at any
  // time, so the value is read afresh. An unbound entry has its number ready in ival.
  if (type >= 0)
    return dAtoi(Con::getData(type, dataPtr, 0));
  return ival;
}

F32 VariableEntry::getFloatValue()
{
  if (type >= 0)
    return dAtof(Con::getData(type, dataPtr, 0));
  return static_cast<F32>(fval);
}

const char *VariableEntry::getStringValue()
{
  if (type == TypeInternalString)
    return sval;
  // The text is made anew on each read and not stored, so the entry keeps its numeric type and
  // needs no text buffer.
  if (type == TypeInternalFloat || type == TypeInternalInt) {
    // The "TypeF32" / "TypeS32" texts, made here on the short path.
    char *buffer = Con::getReturnBuffer(32);
    if (type == TypeInternalFloat)
      ScriptNumbers::formatFloat(buffer, static_cast<F32>(fval));
    else
      ScriptNumbers::formatInt(buffer, ival);
    return buffer;
  }
  const char *text = Con::getData(type, dataPtr, 0);
  return text ? text : "";
}

void VariableEntry::setNewStringValue(const char *value)
{
  // A plain integer, or a word (an object name), into a buffer that holds
  // it: one reading of the text and no other call.
  if (value && type < 0) {
    U32 len;
    S32 whole;
    if (ScriptNumbers::readPlainInteger(value, whole, len)) {
      // Strictly less, since the terminator needs a byte as well: a 16-byte buffer takes a text of
      // up to 15 characters.
      if (len < bufferLen) {
        ival = whole;
        fval = whole;
        type = TypeInternalString;
        moveText(sval, value, len + 1); // at most 11 bytes
        textLen = len;
        internedText = nullptr;
        return;
      }
      storeText(value, len, whole, whole);
      return;
    }
    // The first character alone settles that the text reads as 0, so both numbers are set without
    // parsing and only the length is still needed.
    if (ScriptNumbers::readsAsZero(value[0])) {
      len = static_cast<U32>(std::strlen(value));
      if (len < bufferLen) {
        ival = 0;
        fval = 0.0;
        type = TypeInternalString;
        moveText(sval, value, len + 1);
        textLen = len;
        internedText = nullptr;
        return;
      }
      storeText(value, len, 0, 0.0);
      return;
    }
    storeOtherText(value);
    return;
  }
  setText(value);
}

void VariableEntry::setText(const char *value)
{
  if (!value)
    value = "";
  if (type >= 0) {
    // A bound native variable is the only storage.
    Con::setData(type, dataPtr, 0, 1, &value);
    return;
  }
  // A plain integer gives its length and both numbers in one pass.
  U32 len;
  S32 whole;
  if (ScriptNumbers::readPlainInteger(value, whole, len)) {
    storeText(value, len, whole, whole);
    return;
  }
  storeOtherText(value);
}

void VariableEntry::storeOtherText(const char *value)
{
  const U32 len = static_cast<U32>(std::strlen(value));
  S32 i = 0;
  F32 f = 0.0f;
  // A longer text is not parsed and reads as 0 in both forms; appendStringValue keeps the same
  // rule, so the numbers do not depend on how the text was built.
  if (len <= MaxNumericTextLength)
    ScriptNumbers::textToNumbersText(value, i, f);
  storeText(value, len, i, wholeTextNumber(value, i, f));
}

void VariableEntry::storeText(const char *value, U32 len, S32 whole, F64 number)
{
  // Both numbers are stored with the text, so getIntValue and getFloatValue parse nothing later.
  ival = whole;
  fval = number;
  type = TypeInternalString;
  reserveText(len);
  moveText(sval, value, len + 1);
  textLen = len;
  internedText = nullptr;
}

void VariableEntry::growBuffer(U32 len)
{
  // Buffers are 16-byte multiples, reused for shorter texts; a growing one
  // takes at least half its size again, so appends cost amortised O(1).
  U32 need = (len + 16) & ~15u;
  // The rounding counts the terminator: a length of 15 needs 16 bytes, a length of 16 needs 32.
  if (sval == gEmptyVariableText) {
    sval = static_cast<char *>(SmallBlocks::alloc(need));
    bufferLen = need;
  } else if (need > bufferLen) {
    U32 grown = (bufferLen + bufferLen / 2 + 15) & ~15u;
    // Smaller buffers grow just to the need; the extra half applies from 1024 bytes. A full
    // 1024-byte buffer that needs 1040 grows to 1536.
    if (grown > need && bufferLen >= 1024)
      need = grown;
    sval = static_cast<char *>(SmallBlocks::grow(sval, bufferLen, need));
    bufferLen = need;
  }
}

U32 VariableEntry::appendStringValue(const char *tail)
{
  // The entry must already hold its value as text: the type is neither tested nor set here, and
  // textLen is taken as the place to append. The tail must not lie in this entry's own buffer,
  // which reserveText may move.
  U32 oldLen = textLen;
  U32 tailLen = static_cast<U32>(std::strlen(tail));
  U32 len = oldLen + tailLen;
  reserveText(len);
  std::memcpy(sval + oldLen, tail, tailLen + 1);
  textLen = len;
  internedText = nullptr;
  // The numbers are read again from the joined text, since they cannot be worked out from the
  // parts: "12" with "3" appended reads as 123.
  if (len > MaxNumericTextLength) {
    ival = 0;
    fval = 0.0;
  } else {
    F32 number;
    ScriptNumbers::textToNumbers(sval, ival, number);
    fval = wholeTextNumber(sval, ival, number);
  }
  return len;
}

void VariableEntry::setIntValue(S32 value)
{
  if (type >= 0) {
    // A bound variable takes its value as text, so that Con::setData can convert it to whatever
    // type is bound.
    const char *text = Con::getData(TypeS32, &value, 0);
    Con::setData(type, dataPtr, 0, 1, &text);
    return;
  }
  ival = value;
  fval = value;
  // Gives up the old text, so a pointer that getStringValue returned earlier for a text value ends
  // here.
  freeBuffer();
  type = TypeInternalInt;
}

void VariableEntry::setFloatValue(F32 value)
{
  if (type >= 0) {
    const char *text = Con::getData(TypeF32, &value, 0);
    Con::setData(type, dataPtr, 0, 1, &text);
    return;
  }
  // Written as an F32, the lower bound in the next test rounds to -2147483648, so that exact value
  // fails the test and gets S32_MIN, which is the same number.
  fval = value;
  // NaN and values beyond the integer range read as the lowest integer.
  ival = value > -2147483649.0f && value < 2147483648.0f ? static_cast<S32>(value) : S32_MIN;
  freeBuffer();
  type = TypeInternalFloat;
}

void VariableEntry::setFloatNumber(F64 value)
{
  // Bound memory gets the value narrowed to F32; an unbound entry keeps it as F64 in fval, and it
  // is narrowed only when read as a float or as text.
  if (type >= 0) {
    setFloatValue(static_cast<F32>(value));
    return;
  }
  fval = keptNumber(value, ival);
  freeBuffer();
  type = TypeInternalFloat;
}

// ---- VariableDictionary ------------------------------------------------------

namespace {
void freeEntries(VariableEntry *walk)
{
  while (walk) {
    // The link must be read before the delete, because the pool reuses the freed bytes for its own
    // list.
    VariableEntry *next = walk->nextEntry;
    delete walk;
    walk = next;
  }
}
} // namespace

namespace {
// The "%d" text of index after the stem, into text (DenseArrays::MaxStem + 16
// bytes); its length.
U32 joinStem(char *text, const char *stem, U32 stemLen, S32 index)
{
  std::memcpy(text, stem, stemLen);
  return stemLen + ScriptNumbers::formatInt(text + stemLen, index);
}

// text is a stem (ending in neither a digit nor "-") followed by an index's
// "%d" text of no sign: the stem's length and the index.
bool splitElementText(const char *text, U32 len, U32 &stemLen, S32 &index)
{
  U32 at = len;
  while (at && text[at - 1] >= '0' && text[at - 1] <= '9')
    --at;
  // Only a text that joinStem would give back unchanged is split: "pos12" gives "pos" and 12,
  // while "pos07", "x-3" and "12" are refused. Nine digits are at most 999999999, which fits an
  // S32.
  const U32 digits = len - at;
  if (!digits || digits > 9 || !at || text[at - 1] == '-' || (text[at] == '0' && digits > 1))
    return false;
  S32 value = 0;
  for (U32 i = at; i < len; ++i)
    value = value * 10 + (text[i] - '0');
  stemLen = at;
  index = value;
  return true;
}

// The value of the digits that end name, -1 where there are none.
S64 nameNumber(const char *name)
{
  const U32 len = static_cast<U32>(std::strlen(name));
  U32 at = len;
  while (at && name[at - 1] >= '0' && name[at - 1] <= '9')
    --at;
  if (at == len)
    return -1;
  // Eighteen digits always fit an S64. A longer number counts as the largest value, so that no
  // index can be taken to lie above it. Leading zeros are accepted here: "a007" gives 7.
  if (len - at > 18)
    return INT64_MAX;
  S64 value = 0;
  for (U32 i = at; i < len; ++i)
    value = value * 10 + (name[i] - '0');
  return value;
}

// A new element at index (first .. first + used) of the array, named by its
// stem until it is listed (name null) or by name.
VariableEntry *makeDense(DenseArray &array, S32 index, StringTableEntry name)
{
  const U32 at = static_cast<U32>(index - array.first);
  if (at == array.used) {
    const U32 page = at >> DenseArray::PageBits;
    // A page is allocated when its first place is reached. Only the list of page pointers is ever
    // reallocated; the pages stay where they are, so pointers to elements remain good while the
    // array grows.
    if (!(at & (DenseArray::PageEntries - 1))) {
      if (page == array.pageCapacity) {
        array.pageCapacity = array.pageCapacity ? array.pageCapacity * 2 : 4;
        array.pages =
            static_cast<VariableEntry **>(dRealloc(array.pages, sizeof(VariableEntry *) * array.pageCapacity));
      }
      array.pages[page] = static_cast<VariableEntry *>(dMalloc(sizeof(VariableEntry) * DenseArray::PageEntries));
    }
    array.used++;
  }
  // A place of none holds nothing to free.
  VariableEntry *entry = ::new (array.slot(at)) VariableEntry(name ? name : array.stem);
  entry->dense = name ? VariableEntry::Named : VariableEntry::StemName;
  // An element of an array is in no bucket, so nameHash is free to hold its index. nameDense and
  // remove read it back from there.
  entry->nameHash = static_cast<U32>(index);
  return entry;
}

// A listed element's name: the stem's spelling joined with its index.
void nameDense(VariableEntry *entry)
{
  // An element carries just the stem as its name until the full text is wanted, so filling an
  // array builds no names. Whoever reads the name of an array element must come through here
  // first.
  if (entry->dense != VariableEntry::StemName)
    return;
  char text[DenseArrays::MaxStem + 16];
  const U32 stemLen = static_cast<U32>(std::strlen(entry->name));
  entry->takeOwnName(text, joinStem(text, entry->name, stemLen, static_cast<S32>(entry->nameHash)));
  entry->dense = VariableEntry::Named;
}

void freeDenseArrays(VariableDictionary::HashTableData &table)
{
  DenseArrays *dense = table.dense;
  if (!dense)
    return;
  for (U32 i = 0; i < dense->count; ++i) {
    DenseArray &array = dense->arrays[i];
    // The elements were built in place inside the pages, so each is destroyed by hand and its page
    // freed whole; a delete would hand page memory to the entry pool.
    for (U32 at = 0; at < array.used; ++at)
      if (VariableEntry *entry = array.element(at))
        entry->~VariableEntry();
    for (U32 page = 0; page * DenseArray::PageEntries < array.used; ++page)
      dFree(array.pages[page]);
    dFree(array.pages);
  }
  delete dense;
  table.dense = nullptr;
}
} // namespace

void VariableDictionary::freeDense() { freeDenseArrays(*hashTable); }

VariableEntry *VariableDictionary::appendDense(HashTableData *table, DenseArray &array, S32 index)
{
  // Makes the element only if its text can be neither in the buckets nor interned. Null means that
  // this quick test could not rule it out, and nothing was made. The index must not lie beyond the
  // place after the last used one.
  if (index <= table->maxNameNumber || StringTable->mayHoldIndexed(_StringTable::hashOf(array.stem), static_cast<U32>(index)))
    return nullptr;
  return makeDense(array, index, nullptr);
}

void VariableDictionary::noteBucketName(const char *name)
{
  const U32 len = static_cast<U32>(std::strlen(name));
  if (!len || name[len - 1] < '0' || name[len - 1] > '9')
    return;
  const S64 number = nameNumber(name);
  // maxNameNumber is an upper bound over the numbers that end bucket names: with "a5" and "b12" it
  // is 12, so index 13 cannot be in the buckets under any stem. Removing an entry does not lower
  // it; only resetHashed puts it back to -1.
  if (number > hashTable->maxNameNumber)
    hashTable->maxNameNumber = number;
}

bool VariableDictionary::denseElement(StringTableEntry base, S32 index, bool create, VariableEntry *&entry)
{
  HashTableData *table = hashTable;
  entry = nullptr;
  if (table)
    table->nameHeld();
  // A result of false leaves the element to the buckets. True with a null entry means that the
  // index lies within the array but holds no variable.
  if (!table || !table->isHashed() || index < 0)
    return false;
  DenseArrays *dense = table->dense;
  DenseArray *array = nullptr;
  if (dense)
    for (U32 i = 0; i < dense->count; ++i)
      if (dense->arrays[i].stem == base) {
        array = &dense->arrays[i];
        break;
      }
  // An interned spelling of the element's text names it as it names the
  // element of the buckets; a text in the buckets keeps its entry there.
  char text[DenseArrays::MaxStem + 16];
  U32 len = 0;
  // The full text is joined at most once and only if a test needs it; len stays 0 until then.
  auto joined = [&]() {
    if (!len)
      len = joinStem(text, base, array ? array->stemLen : static_cast<U32>(std::strlen(base)), index);
    return len;
  };
  auto spelled = [&]() -> StringTableEntry {
    // mayHoldIndexed spares the join and the lookup where it can rule out an interned spelling.
    if (!StringTable->mayHoldIndexed(_StringTable::hashOf(base), static_cast<U32>(index)))
      return nullptr;
    joined();
    return StringTable->lookupHashed(text, len, _StringTable::hashText(text, len));
  };
  auto inBuckets = [&]() {
    if (index <= table->maxNameNumber) {
      joined();
      const U32 hash = _StringTable::hashText(text, len);
      for (VariableEntry *walk = table->data[bucketOf(hash)]; walk; walk = walk->nextEntry)
        if (walk->nameHash == hash && !dStricmp(walk->name, text))
          return true;
    }
    return false;
  };
  if (array) {
    // Taken in 64 bits, so that the difference of two far apart indexes cannot overflow.
    const S64 at = static_cast<S64>(index) - array->first;
    if (at >= 0 && at < array->used) {
      entry = array->element(static_cast<U32>(at));
      if (!entry && create)
        entry = makeDense(*array, index, spelled());
      return true;
    }
    // An array grows only by the place right after its last: with first 0 and used 3, index 3
    // extends it while index 5 goes to the buckets. An index already in the buckets stays there,
    // or the variable would exist twice.
    if (!create || at != array->used || inBuckets())
      return false;
    entry = makeDense(*array, index, spelled());
    return true;
  }
  if (!create || (dense && dense->count == DenseArrays::MaxArrays))
    return false;
  const U32 stemLen = static_cast<U32>(std::strlen(base));
  // A stem ending in a digit would make texts ambiguous: "a1" with 2 and "a" with 12 are both
  // "a12". inBuckets() must come last, since it joins the text in a buffer sized for MaxStem.
  if (!stemLen || stemLen > DenseArrays::MaxStem || base[stemLen - 1] == '-' ||
      (base[stemLen - 1] >= '0' && base[stemLen - 1] <= '9') || inBuckets())
    return false;
  if (!dense)
    dense = table->dense = new DenseArrays;
  array = &dense->arrays[dense->count++];
  *array = DenseArray{};
  array->stem = base;
  array->stemLen = stemLen;
  // The array starts at the first index used: if that is 5, index 4 lies before it and goes to the
  // buckets later.
  array->first = index;
  entry = makeDense(*array, index, spelled());
  return true;
}

VariableEntry *VariableDictionary::denseByText(const char *text, U32 len, bool create, StringTableEntry interned)
{
  DenseArrays *dense = hashTable->dense;
  U32 stemLen;
  S32 index;
  if (!dense || !splitElementText(text, len, stemLen, index))
    return nullptr;
  for (U32 i = 0; i < dense->count; ++i) {
    DenseArray &array = dense->arrays[i];
    // The stem is compared without regard to case, as names in the buckets are.
    if (array.stemLen != stemLen || dStrnicmp(array.stem, text, stemLen))
      continue;
    const S64 at = static_cast<S64>(index) - array.first;
    // A distance equal to used passes, because with create set it means appending one element.
    if (at < 0 || at > array.used)
      return nullptr;
    VariableEntry *entry = at < array.used ? array.element(static_cast<U32>(at)) : nullptr;
    if (entry || !create)
      return entry;
    // Not in the buckets (the caller looked): made here, named as the
    // buckets would name it.
    if (interned)
      return makeDense(array, index, interned);
    // With the stem spelled exactly alike, the full name can wait until it is listed. Otherwise,
    // as for "Pos3" with the stem "pos", the given spelling is kept in a private copy; the stem
    // passed as name there is only a placeholder.
    if (!std::memcmp(array.stem, text, stemLen))
      return makeDense(array, index, nullptr);
    entry = makeDense(array, index, array.stem);
    entry->takeOwnName(text, len);
    return entry;
  }
  return nullptr;
}

VariableDictionary::VariableDictionary(ScriptEvalState *state) : exprState(state) { ensureTable(); }

VariableDictionary::VariableDictionary(ScriptEvalState *state, HashTableData *shared)
    : hashTable(shared), exprState(state)
{
}

VariableDictionary::~VariableDictionary()
{
  freeOwnTable();
  hashTable = nullptr;
}

void VariableDictionary::freeOwnTable()
{
  HashTableData &table = ownTable;
  // ensureTable sets the owner. A dictionary that merely shares another's table has none in
  // ownTable and frees nothing.
  if (!table.owner)
    return;
  // While chained, the chain holds the spares too; while hashed, they are apart.
  freeEntries(table.chain);
  if (table.isHashed())
    for (S32 i = 0; i < table.size; ++i)
      freeEntries(table.data[i]);
  freeEntries(table.spares);
  freeDenseArrays(table);
  if (table.data)
    dFree(table.data);
  table = HashTableData{};
  table.stamp = newStamp();
}

void VariableDictionary::ensureTable()
{
  if (hashTable)
    return;
  ownTable.owner = this;
  ownTable.size = InitialBuckets;
  ownTable.sizeMagic = modulusMagic(InitialBuckets);
  // chainEnd points at the link after the last live entry: what comes before it in the chain is in
  // use, what follows is spare. Pointing at the head means that no entry is live.
  ownTable.chainEnd = &ownTable.chain;
  ownTable.stamp = newStamp();
  hashTable = &ownTable;
}

template <class Visit> void VariableDictionary::forEachEntry(Visit visit)
{
  if (!hashTable)
    return;
  hashTable->nameHeld();
  if (!hashTable->isHashed()) {
    VariableEntry *end = *hashTable->chainEnd;
    // The next link is read after the visit, so visit must not remove entries; deleteVariables
    // collects them first for that reason.
    for (VariableEntry *walk = hashTable->chain; walk != end; walk = walk->nextEntry)
      visit(walk);
    return;
  }
  for (S32 i = 0; i < hashTable->size; ++i)
    for (VariableEntry *walk = hashTable->data[i]; walk; walk = walk->nextEntry)
      visit(walk);
  if (DenseArrays *dense = hashTable->dense)
    for (U32 i = 0; i < dense->count; ++i)
      for (U32 at = 0; at < dense->arrays[i].used; ++at)
        if (VariableEntry *entry = dense->arrays[i].element(at)) {
          nameDense(entry);
          visit(entry);
        }
}

VariableEntry *VariableDictionary::lookup(StringTableEntry name)
{
  HashTableData *table = hashTable;
  if (!table)
    return nullptr;
  table->nameHeld();
  if (!table->isHashed()) {
    VariableEntry *end = *table->chainEnd;
    // The names in a chained table are interned, so comparing pointers is enough.
    for (VariableEntry *walk = table->chain; walk != end; walk = walk->nextEntry)
      if (walk->name == name)
        return walk;
    return nullptr;
  }
  const U32 hash = _StringTable::hashOf(name);
  for (VariableEntry *walk = table->data[bucketOf(hash)]; walk; walk = walk->nextEntry)
    if (isNamed(walk, name, hash))
      return walk;
  return table->dense ? denseByText(name, static_cast<U32>(std::strlen(name)), false, nullptr) : nullptr;
}

VariableEntry *VariableDictionary::findText(const char *text, U32 len, bool create)
{
  HashTableData *table = hashTable;
  table->nameHeld();
  const U32 hash = _StringTable::hashText(text, len);
  // Goes straight to the buckets, so the table must already be hashed; text must end in a zero at
  // len.
  for (VariableEntry *walk = table->data[bucketOf(hash)]; walk; walk = walk->nextEntry)
    if (walk->nameHash == hash && !dStricmp(walk->name, text))
      return walk;
  if (!create)
    return table->dense ? denseByText(text, len, false, nullptr) : nullptr;
  // An interned spelling of the text names the entry as interning would.
  StringTableEntry interned = StringTable->lookupHashed(text, len, hash);
  if (table->dense)
    if (VariableEntry *entry = denseByText(text, len, true, interned))
      return entry;
  // With no interned spelling the entry is linked under its hash with a null name, then gets a
  // private copy. linkNewEntry skips noteBucketName for a null name, so it is called here once the
  // name exists.
  VariableEntry *entry = linkNewEntry(interned, hash);
  if (!interned) {
    entry->takeOwnName(text, len);
    noteBucketName(entry->name);
  }
  return entry;
}

void VariableDictionary::hashChain()
{
  HashTableData *table = hashTable;
  // Only a table of the initial size is ever chained.
  if (!table->data) {
    table->data = static_cast<VariableEntry **>(dMalloc(sizeof(VariableEntry *) * InitialBuckets));
    dMemset(table->data, 0, sizeof(VariableEntry *) * InitialBuckets);
  }
  // The spares stay for later entries (none are kept apart while chained).
  table->spares = *table->chainEnd;
  *table->chainEnd = nullptr;
  // Oldest first, so each bucket holds its entries newest first as if they
  // had been added to it one by one.
  U64 used = 0;
  for (VariableEntry *walk = table->chain; walk;) {
    VariableEntry *next = walk->nextEntry;
    walk->nameHash = _StringTable::hashOf(walk->name);
    noteBucketName(walk->name);
    U32 at = bucketOf(walk->nameHash);
    walk->nextEntry = table->data[at];
    table->data[at] = walk;
    // Bit b covers the buckets b, b + 64, b + 128 and so on, so bucket 70 sets bit 6. resetHashed
    // visits only the buckets whose bit is set, so every insertion must set its bit.
    used |= U64(1) << (at & 63);
    walk = next;
  }
  table->chain = nullptr;
  table->chainEnd = nullptr;
  table->usedBuckets = used;
}

void VariableDictionary::grow()
{
  // Rehash into 2 * size + 1 buckets: 15, 31, 63, 127, ...
  S32 oldSize = hashTable->size;
  VariableEntry **oldData = hashTable->data;
  S32 newSize = oldSize * 2 + 1;
  const U64 newMagic = modulusMagic(static_cast<U32>(newSize));
  VariableEntry **newData = static_cast<VariableEntry **>(dMalloc(sizeof(VariableEntry *) * newSize));
  dMemset(newData, 0, sizeof(VariableEntry *) * newSize);
  U64 used = 0;
  for (S32 i = 0; i < oldSize; ++i) {
    VariableEntry *walk = oldData[i];
    while (walk) {
      VariableEntry *next = walk->nextEntry;
      // The stored hash is enough to place an entry again. The entries themselves do not move, so
      // pointers to them stay good and the stamp need not change.
      U32 at = fastModulus(walk->nameHash, newMagic, static_cast<U32>(newSize));
      walk->nextEntry = newData[at];
      newData[at] = walk;
      used |= U64(1) << (at & 63);
      walk = next;
    }
  }
  dFree(oldData);
  hashTable->data = newData;
  hashTable->size = newSize;
  hashTable->sizeMagic = newMagic;
  hashTable->usedBuckets = used;
}

VariableEntry *VariableDictionary::addEntry(StringTableEntry name)
{
  ensureTable();
  HashTableData *table = hashTable;
  table->nameHeld();
  if (!table->isHashed()) {
    VariableEntry *spare = *table->chainEnd;
    for (VariableEntry *walk = table->chain; walk != spare; walk = walk->nextEntry)
      if (walk->name == name)
        return walk;
    // A small table stays a plain chain without hashing; the entry beyond the limit turns it into
    // buckets.
    if (table->count < ChainedEntriesLimit) {
      if (spare) {
        spare->recycle(name);
      } else {
        spare = new VariableEntry(name);
        *table->chainEnd = spare;
      }
      table->count++;
      // A reused spare is already linked in the right place, so moving chainEnd past it is all
      // that makes it live.
      table->chainEnd = &spare->nextEntry;
      return spare;
    }
    hashChain();
    return linkNewEntry(name, _StringTable::hashOf(name));
  }
  const U32 hash = _StringTable::hashOf(name);
  for (VariableEntry *walk = table->data[bucketOf(hash)]; walk; walk = walk->nextEntry)
    if (isNamed(walk, name, hash))
      return walk;
  if (table->dense)
    if (VariableEntry *entry = denseByText(name, static_cast<U32>(std::strlen(name)), true, name))
      return entry;
  return linkNewEntry(name, hash);
}

VariableEntry *VariableDictionary::holdNewEntry(StringTableEntry name)
{
  // Prepares an entry at the held link, reusing a spare if one is there, but neither raises count
  // nor moves chainEnd, so it is not yet part of the table.
  VariableEntry **link = ownTable.heldEnd;
  if (*link)
    (*link)->recycle(name);
  else
    *link = new VariableEntry(name);
  return *link;
}

VariableEntry *VariableDictionary::linkNewEntry(StringTableEntry name, U32 nameHash)
{
  HashTableData *table = hashTable;
  // The table must grow before bucketOf is called below, since the bucket depends on the table's
  // size.
  if (++table->count > table->size)
    grow();
  VariableEntry *ret = table->spares;
  if (ret) {
    table->spares = ret->nextEntry;
    ret->recycle(name);
  } else {
    ret = new VariableEntry(name);
  }
  ret->nameHash = nameHash;
  if (name)
    noteBucketName(name);
  const U32 at = bucketOf(nameHash);
  ret->nextEntry = table->data[at];
  table->data[at] = ret;
  table->usedBuckets |= U64(1) << (at & 63);
  return ret;
}

void VariableDictionary::remove(VariableEntry *entry)
{
  HashTableData *table = hashTable;
  if (!table)
    return;
  table->nameHeld();
  if (entry->dense) {
    DenseArrays *dense = table->dense;
    for (U32 i = 0; dense && i < dense->count; ++i) {
      DenseArray &array = dense->arrays[i];
      // The index kept in nameHash gives the place to look at in each array; comparing the address
      // then tells whether the entry belongs to that one.
      const S64 at = static_cast<S64>(entry->nameHash) - array.first;
      if (at < 0 || at >= array.used || array.slot(static_cast<U32>(at)) != entry)
        continue;
      table->stamp = newStamp();
      // Completes a name that is still only the stem, so that the element's full text is what gets
      // interned.
      nameDense(entry);
      if (entry->ownName)
        StringTable->insert(entry->name);
      // Its place holds none.
      entry->~VariableEntry();
      ::new (entry) VariableEntry(nullptr);
      return;
    }
    return;
  }
  VariableEntry **walk = table->isHashed() ? &table->data[bucketOf(entry->nameHash)] : &table->chain;
  VariableEntry *end = table->isHashed() ? nullptr : *table->chainEnd;
  while (*walk != end && *walk != entry)
    walk = &(*walk)->nextEntry;
  if (*walk == end)
    return;
  // If this is the last live entry, chainEnd points into it and must move back to the link before
  // it, or it would dangle after the delete.
  if (table->chainEnd == &entry->nextEntry)
    table->chainEnd = walk;
  *walk = entry->nextEntry;
  table->count--;
  table->stamp = newStamp();
  // The name's spelling stays the first one, as if it had been interned
  // when the entry was made.
  if (entry->ownName)
    StringTable->insert(entry->name);
  delete entry;
}

const char *VariableDictionary::getVariable(StringTableEntry name, bool *entValid)
{
  if (VariableEntry *ent = lookup(name)) {
    if (entValid)
      *entValid = true;
    return ent->getStringValue();
  }
  if (entValid)
    *entValid = false;
  if (Con::gWarnUndefinedVariables)
    Con::warnf(" *** Accessed undefined variable '%s'", name);
  return "";
}

void VariableDictionary::setVariable(StringTableEntry name, const char *value)
{
  add(name)->setStringValue(value ? value : "");
}

void VariableDictionary::addVariable(const char *name, S32 type, void *address)
{
  add(prefixedName(name, '$'))->bind(type, address);
}

void VariableDictionary::reset()
{
  HashTableData *table = hashTable;
  if (!table)
    return;
  table->nameHeld();
  if (table->isHashed()) {
    resetHashed(true);
    return;
  }
  // The entries stay in the chain as spares.
  table->chainEnd = &table->chain;
  table->count = 0;
  // Nothing is freed, but the entries will be reused under other names, so pointers cached under
  // the old stamp must no longer match.
  table->stamp = newStamp();
}

void VariableDictionary::resetHashed(bool keep)
{
  HashTableData *table = hashTable;
  table->stamp = newStamp();
  // Plain entries with small buffers are kept, the others freed.
  VariableEntry *spare = table->spares;
  if (!keep) {
    freeEntries(spare);
    spare = nullptr;
  }
  table->spares = nullptr;
  S32 left = table->count;
  VariableEntry **data = table->data;
  const S32 size = table->size;
  // Clearing the lowest set bit moves to the next group of buckets. With 127 buckets, bit 6 stands
  // for 6 and 70. The walk ends early once left shows that all counted entries were met.
  for (U64 used = table->usedBuckets; used && left > 0; used &= used - 1) {
    for (S32 i = __builtin_ctzll(used); i < size && left > 0; i += 64) {
      VariableEntry *walk = data[i];
      data[i] = nullptr;
      while (walk) {
        VariableEntry *next = walk->nextEntry;
        if (keep && walk->type < 0 && walk->bufferLen <= VariableEntry::MaxReusedBuffer) {
          // A chained table's entries have interned names.
          if (walk->ownName)
            walk->releaseName();
          walk->nextEntry = spare;
          spare = walk;
        } else {
          delete walk;
        }
        left--;
        walk = next;
      }
    }
  }
  table->usedBuckets = 0;
  freeDenseArrays(*table);
  // No bucket names remain, so no index is blocked any more.
  table->maxNameNumber = -1;
  // A grown bucket array goes; one of the initial size stays, all empty.
  if (table->size != InitialBuckets) {
    dFree(table->data);
    table->data = nullptr;
    table->size = InitialBuckets;
    table->sizeMagic = modulusMagic(InitialBuckets);
  }
  // The kept entries become the chain, and chainEnd at its head makes them all spare: the table is
  // chained again, ready for the next use.
  table->chain = spare;
  table->chainEnd = &table->chain;
  table->count = 0;
}

void VariableDictionary::collect(const char *pattern, Vector<VariableEntry *> &out)
{
  forEachEntry([&](VariableEntry *walk) {
    if (FindMatch::isMatch(pattern, walk->name, false))
      out.push_back(walk);
  });
}

void VariableDictionary::exportVariables(const char *varString, const char *fileName, bool append)
{
  Vector<VariableEntry *> sortList;
  collect(varString, sortList);
  if (sortList.empty())
    return;
  // Sorted by name without regard to case, so the output does not follow the order of the buckets.
  dQsort(sortList.address(), static_cast<U32>(sortList.size()), sizeof(VariableEntry *), compareEntryNames);

  // A new file is written beside the old one and then takes its name, so
  // that a process killed while writing never leaves a cut file. Appending
  // changes nothing already there.
  FileStream file;
  if (fileName) {
    // Cleared first, so that an ELOOP left by an earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    if (!(append ? file.open(fileName, File::ReadWrite) : file.openWhole(fileName))) {
      if (errno == ELOOP)
        Con::errorf("Unable to open file '%s for writing: '%s.tmp' is a link or not a plain file.", fileName,
                    fileName);
      else
        Con::errorf("Unable to open file '%s for writing.", fileName);
      return;
    }
    if (append)
      file.setPosition(file.getStreamSize());
  }
  const char *lineEnd = fileName ? "\r\n" : "";
  // Whole values, however long: a cut line would make the file unreadable.
  std::string line;
  char number[64];
  // Worst case of the escaped text: four bytes per byte plus the terminator.
  Vector<char> escaped;
  for (VariableEntry *entry : sortList) {
    line = entry->name;
    line += " = ";
    switch (entry->type) {
    case VariableEntry::TypeInternalInt:
      dSprintf(number, sizeof(number), "%d", entry->ival);
      line += number;
      break;
    case VariableEntry::TypeInternalFloat:
      // Narrowed to F32 first, so that extra F64 digits do not show where a script reading the
      // value would not see them.
      dSprintf(number, sizeof(number), "%g", static_cast<F64>(static_cast<F32>(entry->fval)));
      line += number;
      break;
    default: {
      const char *value = entry->getStringValue();
      escaped.setSize(static_cast<U32>(dStrlen(value)) * 4 + 1);
      expandEscapeSequences(escaped.address(), value);
      line += '"';
      line += escaped.address();
      line += '"';
      break;
    }
    }
    line += ';';
    line += lineEnd;
    if (fileName)
      file.write(static_cast<U32>(line.size()), line.data());
    else
      Con::printf("%s", line.c_str());
  }
  if (!fileName)
    return;
  // Appending wrote into the file itself, so there is no new file to put in its place.
  if (append) {
    file.close();
    return;
  }
  if (!file.finish(file.getStatus() == Stream::Ok))
    Con::errorf("Unable to write file '%s'; it is left as it was.", fileName);
}

void VariableDictionary::deleteVariables(const char *varString)
{
  // Collected before removing, as a removal would break the walk. Removing one entry moves no
  // other, so the remaining pointers stay good.
  Vector<VariableEntry *> matches;
  collect(varString, matches);
  for (VariableEntry *entry : matches)
    remove(entry);
}

const char *VariableDictionary::tabComplete(const char *prevText, S32 baseLen, bool forward)
{
  const char *bestMatch = nullptr;
  forEachEntry([&](VariableEntry *walk) {
    // The best match so far is handed to each comparison. The result points to an entry's own
    // name, which may be a private copy, so it is good only while that entry lives.
    if (canTabComplete(prevText, bestMatch, walk->name, baseLen, forward))
      bestMatch = walk->name;
  });
  return bestMatch;
}

// ---- ScriptEvalState ---------------------------------------------------------

ScriptEvalState::~ScriptEvalState()
{
  while (!stack.empty())
    popFrame();
  // Popped frames leave their dictionaries in the slots for reuse, so the whole capacity is
  // walked, not just the live depth.
  for (U32 i = 0; i < stack.mCapacity; ++i)
    delete stack.mFrames[i];
  if (stack.mCapacity)
    dFree(stack.mFrames - 1);
  stack.mFrames = stack.mTop = FrameStack::sNoFrames + 1;
  stack.mCapacity = 0;
}

VariableDictionary *ScriptEvalState::pushNewFrame(StringTableEntry frameName, Namespace *ns)
{
  const U32 depth = static_cast<U32>(stack.size());
  if (depth == stack.mCapacity) {
    // Room for the frames and the null slot on either side.
    const U32 capacity = stack.mCapacity ? stack.mCapacity * 2 : 32;
    // Two slots more than the capacity: for 32 frames there are 34, with slot 0 and slot 33 null.
    // mFrames points at slot 1, so the block to free later starts at mFrames - 1.
    VariableDictionary **slots =
        static_cast<VariableDictionary **>(dMalloc(sizeof(VariableDictionary *) * (capacity + 2)));
    slots[0] = nullptr;
    for (U32 i = 0; i < stack.mCapacity; ++i)
      slots[i + 1] = stack.mFrames[i];
    for (U32 i = stack.mCapacity; i <= capacity; ++i)
      slots[i + 1] = nullptr;
    // At zero capacity mFrames points into the static sNoFrames, which must not be freed.
    if (stack.mCapacity)
      dFree(stack.mFrames - 1);
    stack.mFrames = slots + 1;
    stack.mTop = stack.mFrames + depth;
    stack.mCapacity = capacity;
  }
  // A dictionary left by an earlier frame at this depth is used again, along with its spare
  // entries.
  if (!*stack.mTop)
    *stack.mTop = new VariableDictionary(this);
  return pushFrame(frameName, ns);
}

void ScriptEvalState::popHashed(VariableDictionary *frame)
{
  // Entries are kept as spares only for a shallow frame with few variables; otherwise they are
  // freed, so that deep recursion or one huge function does not hold on to the memory.
  frame->resetHashed(stack.size() < MaxSpareFrames && frame->getCount() <= MaxSpareEntries);
}

void ScriptEvalState::pushFrameRef(S32 stackIndex)
{
  AssertFatal(stackIndex >= 0 && stackIndex < stack.size(), "ScriptEvalState::pushFrameRef - bad frame index");
  if (stackIndex < 0 || stackIndex >= stack.size())
    return;
  // Only the pointer is shared: the frame at stackIndex still owns the table and must outlive the
  // new frame, and a variable set through either is seen by both.
  VariableDictionary::HashTableData *shared = stack[static_cast<U32>(stackIndex)]->hashTable;
  // The sharer finds the locals by name only.
  if (shared)
    shared->nameHeld();
  pushFrame(nullptr, nullptr)->hashTable = shared;
}
