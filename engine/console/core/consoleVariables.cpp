// Variable entries, variable tables and the call-frame stack.
#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "console/core/escapeSequences.h"
#include "console/core/scriptNumbers.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "platform/platform.h"

#include <cstring>

constinit ScriptEvalState gEvalState;

namespace {
// The text of every entry that holds no private buffer.
char gEmptyVariableText[1] = {0};
// Emptied entries with larger buffers than this are freed rather than kept.
const U32 kMaxSpareBuffer = 256;

// memcpy of 1 to 16 bytes by two overlapping moves that stay within them.
inline void copyShortText(char *to, const char *from, U32 n)
{
  if (n < 4) {
    // n is at least 1: the terminator.
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
    return;
  }
  if (n >= 8) {
    U64 head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else {
    U32 head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  }
}

// memmove (the text may already lie in the buffer, as a variable set from
// a part of its own text), with short texts copied in place.
inline void copyText(char *to, const char *from, U32 n)
{
  if (n <= 16)
    copyShortText(to, from, n);
  else
    std::memmove(to, from, n);
}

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
  dStrncpy(buffer + 1, name, sizeof(buffer) - 2);
  buffer[sizeof(buffer) - 1] = 0;
  return StringTable->insert(buffer);
}

// ---- VariableEntry -----------------------------------------------------------

VariableEntry::VariableEntry(StringTableEntry n) : name(n), sval(gEmptyVariableText) {}

VariableEntry::~VariableEntry() { freeBuffer(); }

void VariableEntry::freeBuffer()
{
  if (sval != gEmptyVariableText)
    dFree(sval);
  sval = gEmptyVariableText;
  bufferLen = 0;
  textLen = 0;
}

void VariableEntry::recycle(StringTableEntry newName)
{
  name = newName;
  nextEntry = nullptr;
  type = TypeInternalString;
  ival = 0;
  fval = 0.0f;
  dataPtr = nullptr;
  sval[0] = 0;
  textLen = 0;
}

void VariableEntry::bind(S32 typeId, void *address)
{
  freeBuffer();
  type = typeId;
  dataPtr = address;
}

S32 VariableEntry::getIntValue()
{
  if (type >= 0)
    return dAtoi(Con::getData(type, dataPtr, 0));
  return ival;
}

F32 VariableEntry::getFloatValue()
{
  if (type >= 0)
    return dAtof(Con::getData(type, dataPtr, 0));
  return fval;
}

const char *VariableEntry::getStringValue()
{
  if (type == TypeInternalString)
    return sval;
  if (type == TypeInternalFloat || type == TypeInternalInt) {
    // The "TypeF32" / "TypeS32" texts, made here on the short path.
    char *buffer = Con::getReturnBuffer(32);
    if (type == TypeInternalFloat)
      ScriptNumbers::formatFloat(buffer, fval);
    else
      ScriptNumbers::formatInt(buffer, ival);
    return buffer;
  }
  const char *text = Con::getData(type, dataPtr, 0);
  return text ? text : "";
}

void VariableEntry::setStringValue(const char *value)
{
  // A plain integer into a buffer that holds it: no call at all.
  U32 len;
  S32 whole;
  if (value && type < 0 && ScriptNumbers::readPlainInteger(value, whole, len) && len < bufferLen) {
    ival = whole;
    fval = static_cast<F32>(whole);
    type = TypeInternalString;
    copyShortText(sval, value, len + 1); // at most 11 bytes
    textLen = len;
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
    ival = whole;
    fval = static_cast<F32>(whole);
  } else {
    len = static_cast<U32>(std::strlen(value));
    if (len > MaxNumericTextLength) {
      ival = 0;
      fval = 0.0f;
    } else {
      ScriptNumbers::textToNumbersText(value, ival, fval);
    }
  }
  type = TypeInternalString;
  reserveText(len);
  copyText(sval, value, len + 1);
  textLen = len;
}

void VariableEntry::growBuffer(U32 len)
{
  // Buffers are 16-byte multiples, reused for shorter texts; a growing one
  // takes at least half its size again, so appends cost amortised O(1).
  U32 need = (len + 16) & ~15u;
  if (sval == gEmptyVariableText) {
    sval = static_cast<char *>(dMalloc(need));
    bufferLen = need;
  } else if (need > bufferLen) {
    U32 grown = (bufferLen + bufferLen / 2 + 15) & ~15u;
    if (grown > need && bufferLen >= 1024)
      need = grown;
    sval = static_cast<char *>(dRealloc(sval, need));
    bufferLen = need;
  }
}

U32 VariableEntry::appendStringValue(const char *tail)
{
  U32 oldLen = textLen;
  U32 tailLen = static_cast<U32>(std::strlen(tail));
  U32 len = oldLen + tailLen;
  reserveText(len);
  std::memcpy(sval + oldLen, tail, tailLen + 1);
  textLen = len;
  if (len > MaxNumericTextLength) {
    ival = 0;
    fval = 0.0f;
  } else {
    ScriptNumbers::textToNumbers(sval, ival, fval);
  }
  return len;
}

void VariableEntry::setIntValue(S32 value)
{
  if (type >= 0) {
    const char *text = Con::getData(TypeS32, &value, 0);
    Con::setData(type, dataPtr, 0, 1, &text);
    return;
  }
  ival = value;
  fval = static_cast<F32>(value);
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
  fval = value;
  // NaN and values beyond the integer range read as the lowest integer.
  ival = value > -2147483649.0f && value < 2147483648.0f ? static_cast<S32>(value) : S32_MIN;
  freeBuffer();
  type = TypeInternalFloat;
}

// ---- VariableDictionary ------------------------------------------------------

VariableDictionary::VariableDictionary(ScriptEvalState *state) : exprState(state) { ensureTable(); }

VariableDictionary::VariableDictionary(ScriptEvalState *state, HashTableData *shared)
    : hashTable(shared), exprState(state)
{
}

VariableDictionary::~VariableDictionary()
{
  if (hashTable && hashTable->owner == this) {
    reset();
    while (spareEntries) {
      VariableEntry *next = spareEntries->nextEntry;
      delete spareEntries;
      spareEntries = next;
    }
    if (hashTable->data)
      dFree(hashTable->data);
    dFree(hashTable);
  }
  hashTable = nullptr;
}

void VariableDictionary::ensureTable()
{
  if (hashTable)
    return;
  hashTable = static_cast<HashTableData *>(dMalloc(sizeof(HashTableData)));
  hashTable->owner = this;
  hashTable->size = InitialBuckets;
  hashTable->sizeMagic = modulusMagic(InitialBuckets);
  hashTable->count = 0;
  hashTable->usedBuckets = 0;
  hashTable->data = nullptr;
  hashTable->chain = nullptr;
  hashTable->hashed = false;
}

template <class Visit> void VariableDictionary::forEachEntry(Visit visit)
{
  if (!hashTable)
    return;
  if (!hashTable->hashed) {
    for (VariableEntry *walk = hashTable->chain; walk; walk = walk->nextEntry)
      visit(walk);
    return;
  }
  for (S32 i = 0; i < hashTable->size; ++i)
    for (VariableEntry *walk = hashTable->data[i]; walk; walk = walk->nextEntry)
      visit(walk);
}

VariableEntry *VariableDictionary::lookup(StringTableEntry name)
{
  if (!hashTable)
    return nullptr;
  for (VariableEntry *walk = *headOf(name); walk; walk = walk->nextEntry)
    if (walk->name == name)
      return walk;
  return nullptr;
}

void VariableDictionary::hashChain()
{
  // Only a table of the initial size is ever chained.
  if (!hashTable->data) {
    hashTable->data = static_cast<VariableEntry **>(dMalloc(sizeof(VariableEntry *) * InitialBuckets));
    dMemset(hashTable->data, 0, sizeof(VariableEntry *) * InitialBuckets);
  }
  // Oldest first, so each bucket holds its entries newest first as if they
  // had been added to it one by one.
  VariableEntry *reversed = nullptr;
  for (VariableEntry *walk = hashTable->chain; walk;) {
    VariableEntry *next = walk->nextEntry;
    walk->nextEntry = reversed;
    reversed = walk;
    walk = next;
  }
  U64 used = 0;
  while (reversed) {
    VariableEntry *next = reversed->nextEntry;
    U32 at = bucketOf(reversed->name);
    reversed->nextEntry = hashTable->data[at];
    hashTable->data[at] = reversed;
    used |= U64(1) << (at & 63);
    reversed = next;
  }
  hashTable->chain = nullptr;
  hashTable->usedBuckets = used;
  hashTable->hashed = true;
}

void VariableDictionary::grow()
{
  // Rehash into 4 * size - 1 buckets: 15, 59, 235, 939, ...
  S32 oldSize = hashTable->size;
  VariableEntry **oldData = hashTable->data;
  S32 newSize = oldSize * 4 - 1;
  const U64 newMagic = modulusMagic(static_cast<U32>(newSize));
  VariableEntry **newData = static_cast<VariableEntry **>(dMalloc(sizeof(VariableEntry *) * newSize));
  dMemset(newData, 0, sizeof(VariableEntry *) * newSize);
  U64 used = 0;
  for (S32 i = 0; i < oldSize; ++i) {
    VariableEntry *walk = oldData[i];
    while (walk) {
      VariableEntry *next = walk->nextEntry;
      U32 at = fastModulus(hashInternedString(walk->name), newMagic, static_cast<U32>(newSize));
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

VariableEntry *VariableDictionary::add(StringTableEntry name)
{
  // A chained table: found, or added from a spare entry while there is
  // room, with no call and no allocation.
  HashTableData *table = hashTable;
  if (table && !table->hashed) {
    for (VariableEntry *walk = table->chain; walk; walk = walk->nextEntry)
      if (walk->name == name)
        return walk;
    if (!spareEntries || table->count >= ChainedEntriesLimit)
      return addEntry(name);
    table->count++;
    VariableEntry *ret = spareEntries;
    spareEntries = ret->nextEntry;
    ret->recycle(name);
    ret->nextEntry = table->chain;
    table->chain = ret;
    return ret;
  }
  return addEntry(name);
}

VariableEntry *VariableDictionary::addEntry(StringTableEntry name)
{
  ensureTable();
  VariableEntry **head = headOf(name);
  for (VariableEntry *walk = *head; walk; walk = walk->nextEntry)
    if (walk->name == name)
      return walk;
  hashTable->count++;
  if (hashTable->hashed) {
    if (hashTable->count > hashTable->size * 2) {
      grow();
      head = headOf(name);
    }
  } else if (hashTable->count > ChainedEntriesLimit) {
    hashChain();
    head = headOf(name);
  }
  VariableEntry *ret;
  if (spareEntries) {
    ret = spareEntries;
    spareEntries = ret->nextEntry;
    ret->recycle(name);
  } else {
    ret = new VariableEntry(name);
  }
  ret->nextEntry = *head;
  *head = ret;
  if (hashTable->hashed)
    hashTable->usedBuckets |= U64(1) << ((head - hashTable->data) & 63);
  return ret;
}

void VariableDictionary::remove(VariableEntry *entry)
{
  if (!hashTable)
    return;
  VariableEntry **walk = headOf(entry->name);
  while (*walk && *walk != entry)
    walk = &(*walk)->nextEntry;
  if (!*walk)
    return;
  *walk = entry->nextEntry;
  hashTable->count--;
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

namespace {
// Keeps an emptied entry for reuse, or frees it.
inline void spareOrFree(VariableEntry *entry, VariableEntry *&spare)
{
  if (entry->type >= 0 || entry->bufferLen > kMaxSpareBuffer) {
    delete entry;
  } else {
    entry->nextEntry = spare;
    spare = entry;
  }
}
} // namespace

inline bool VariableDictionary::spareChain()
{
  if (hashTable->hashed)
    return false;
  // A chain of plain entries with small buffers goes to the spares whole.
  VariableEntry *last = hashTable->chain;
  if (!last)
    return true;
  for (;;) {
    if (last->type >= 0 || last->bufferLen > kMaxSpareBuffer)
      return false;
    if (!last->nextEntry)
      break;
    last = last->nextEntry;
  }
  last->nextEntry = spareEntries;
  spareEntries = hashTable->chain;
  hashTable->chain = nullptr;
  hashTable->count = 0;
  return true;
}

void VariableDictionary::reset()
{
  if (hashTable && !spareChain())
    resetEntries();
}

void VariableDictionary::resetEntries()
{
  VariableEntry *spare = spareEntries;
  if (!hashTable->hashed) {
    for (VariableEntry *walk = hashTable->chain; walk;) {
      VariableEntry *next = walk->nextEntry;
      spareOrFree(walk, spare);
      walk = next;
    }
    hashTable->chain = nullptr;
  } else {
    S32 left = hashTable->count;
    VariableEntry **data = hashTable->data;
    const S32 size = hashTable->size;
    for (U64 used = hashTable->usedBuckets; used && left > 0; used &= used - 1) {
      for (S32 i = __builtin_ctzll(used); i < size && left > 0; i += 64) {
        VariableEntry *walk = data[i];
        data[i] = nullptr;
        while (walk) {
          VariableEntry *next = walk->nextEntry;
          spareOrFree(walk, spare);
          left--;
          walk = next;
        }
      }
    }
    hashTable->usedBuckets = 0;
    hashTable->hashed = false;
    // A grown bucket array goes; one of the initial size stays, all empty.
    if (hashTable->size != InitialBuckets) {
      dFree(hashTable->data);
      hashTable->data = nullptr;
      hashTable->size = InitialBuckets;
      hashTable->sizeMagic = modulusMagic(InitialBuckets);
    }
  }
  spareEntries = spare;
  hashTable->count = 0;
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
  dQsort(sortList.address(), static_cast<U32>(sortList.size()), sizeof(VariableEntry *), compareEntryNames);

  FileStream file;
  if (fileName) {
    if (!file.open(fileName, append ? File::ReadWrite : File::Write)) {
      Con::errorf("Unable to open file '%s for writing.", fileName);
      return;
    }
    if (append)
      file.setPosition(file.getStreamSize());
  }
  const char *lineEnd = fileName ? "\r\n" : "";
  char line[1024];
  // Worst case of the escaped text: four bytes per byte plus the terminator.
  Vector<char> escaped;
  for (VariableEntry *entry : sortList) {
    switch (entry->type) {
    case VariableEntry::TypeInternalInt:
      dSprintf(line, sizeof(line), "%s = %d;%s", entry->name, entry->ival, lineEnd);
      break;
    case VariableEntry::TypeInternalFloat:
      dSprintf(line, sizeof(line), "%s = %g;%s", entry->name, entry->fval, lineEnd);
      break;
    default: {
      const char *value = entry->getStringValue();
      escaped.setSize(static_cast<U32>(dStrlen(value)) * 4 + 1);
      expandEscapeSequences(escaped.address(), value);
      dSprintf(line, sizeof(line), "%s = \"%s\";%s", entry->name, escaped.address(), lineEnd);
      break;
    }
    }
    if (fileName)
      file.write(static_cast<U32>(dStrlen(line)), line);
    else
      Con::printf("%s", line);
  }
  file.close();
}

void VariableDictionary::deleteVariables(const char *varString)
{
  Vector<VariableEntry *> matches;
  collect(varString, matches);
  for (VariableEntry *entry : matches)
    remove(entry);
}

const char *VariableDictionary::tabComplete(const char *prevText, S32 baseLen, bool forward)
{
  const char *bestMatch = nullptr;
  forEachEntry([&](VariableEntry *walk) {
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
  for (VariableDictionary *frame : spareFrames)
    delete frame;
  spareFrames.clear();
}

void ScriptEvalState::pushFrame(StringTableEntry frameName, Namespace *ns)
{
  // A spare frame and room on the stack: no call.
  if (spareFrames.empty() || static_cast<U32>(stack.size()) >= stack.capacity()) {
    pushNewFrame(frameName, ns);
    return;
  }
  VariableDictionary *frame = spareFrames.last();
  spareFrames.pop_back();
  frame->code = nullptr;
  frame->ip = 0;
  frame->scopeName = frameName;
  frame->scopeNamespace = ns;
  stack.push_back(frame);
}

void ScriptEvalState::pushNewFrame(StringTableEntry frameName, Namespace *ns)
{
  VariableDictionary *frame;
  if (!spareFrames.empty()) {
    frame = spareFrames.last();
    spareFrames.pop_back();
  } else {
    frame = new VariableDictionary(this);
  }
  frame->code = nullptr;
  frame->ip = 0;
  frame->scopeName = frameName;
  frame->scopeNamespace = ns;
  stack.push_back(frame);
}

void ScriptEvalState::popFrame()
{
  if (stack.empty())
    return;
  VariableDictionary *frame = stack.last();
  stack.pop_back();
  if (frame->hashTable && frame->hashTable->owner == frame && spareFrames.size() < MaxSpareFrames) {
    if (!frame->spareChain())
      frame->resetEntries();
    spareFrames.push_back(frame);
    return;
  }
  delete frame;
}

void ScriptEvalState::pushFrameRef(S32 stackIndex)
{
  AssertFatal(stackIndex >= 0 && stackIndex < stack.size(), "ScriptEvalState::pushFrameRef - bad frame index");
  if (stackIndex < 0 || stackIndex >= stack.size())
    return;
  stack.push_back(new VariableDictionary(this, stack[static_cast<U32>(stackIndex)]->hashTable));
}
