// The two symbol tables of the script console: variables (the global "$"
// table and one "%" table per call frame) and namespaces (function tables in
// parent chains, with packages that override functions while active).
//
// All names are interned case-insensitively and compared by address.
#pragma once

#include "console/core/console.h"
#include "core/stringTable.h"
#include "core/tVector.h"

class CodeBlock;
class AbstractClassRep;
class ScriptEvalState;

// Interned names hash by address (tables of variables hash their names'
// texts, see VariableDictionary).
inline U32 hashInternedString(StringTableEntry s) { return static_cast<U32>(reinterpret_cast<uintptr_t>(s) >> 2); }

// value % divisor by two multiplications, with modulusMagic(divisor) made
// once per table size (a division costs tens of cycles on every lookup).
inline U64 modulusMagic(U32 divisor) { return ~U64(0) / divisor + 1; }
inline U32 fastModulus(U32 value, U64 magic, U32 divisor)
{
  return static_cast<U32>((static_cast<unsigned __int128>(magic * value) * divisor) >> 64);
}

// ---- variables -------------------------------------------------------------

class VariableEntry {
public:
  // Negative types are the internal forms; 0 and above a bound console type.
  enum { TypeInternalInt = -3, TypeInternalFloat = -2, TypeInternalString = -1 };
  // Texts longer than this read as 0 in number form.
  enum { MaxNumericTextLength = 255 };
  // An emptied entry with a larger buffer gives it up when it is reused.
  enum { MaxReusedBuffer = 256 };
  // Texts up to this long are compared with a new one before it is stored.
  enum { MaxComparedText = 64 };

  // Interned, or (ownName) a text of the entry's own that no interned text
  // equals, ignoring case.
  StringTableEntry name = nullptr;
  VariableEntry *nextEntry = nullptr;
  S32 type = TypeInternalString;
  // _StringTable::hashText of the name, while the entry is in a hashed table.
  U32 nameHash = 0;
  char *sval;
  S32 ival = 0;
  // The granules of the block of an own name; 0 for an interned one.
  U8 ownName = 0;
  // An element in a table's dense part (see VariableDictionary): its index
  // is in nameHash, and while this is StemName its name is the array's
  // name, standing for that name joined with the index's "%d" text.
  enum { NotDense = 0, StemName = 1, Named = 2 };
  U8 dense = NotDense;
  // The number an unbound entry holds: a whole number in the 32-bit integer
  // range exactly, any other in single precision (see keptNumber). A float
  // entry's text is the "%g" text of its single-precision value.
  F64 fval = 0.0;
  U32 bufferLen = 0;
  // strlen(sval), kept so appends do not walk the text.
  U32 textLen = 0;
  union {
    // A bound entry's native variable (type at or above 0).
    void *dataPtr = nullptr;
    // An unbound text entry whose text setTextOfLength last set to this
    // interned text, while it holds it; null where that is not known. Every
    // other store of a text sets it back to null, and so does a number
    // entry's becoming text again.
    const char *internedText;
  };

  // The number a float entry keeps of a computed value, and its integer
  // reading (truncated toward zero; the lowest value for NaN and values out
  // of range).
  static F64 keptNumber(F64 value, S32 &integer)
  {
    const S32 whole = truncateToS32(value);
    if (__builtin_expect(static_cast<F64>(whole) == value, 1)) {
      integer = whole;
      return value;
    }
    const F32 single = static_cast<F32>(value);
    integer = truncateToS32(single);
    return single;
  }
  static S32 truncateToS32(F64 value)
  {
#if defined(__x86_64__)
    S32 result;
    __asm__("cvttsd2si %1, %0" : "=r"(result) : "x"(value));
    return result;
#else
    return value > -2147483649.0 && value < 2147483648.0 ? static_cast<S32>(value) : S32_MIN;
#endif
  }

  explicit VariableEntry(StringTableEntry name);
  ~VariableEntry();
  // The name becomes a copy of the len bytes of text (len below 4,080).
  void takeOwnName(const char *text, U32 len);
  void releaseName();
  // Entries come from chunks of their own: a table of many takes no heap
  // lock and no block header for each.
  static void *operator new(std::size_t size);
  static void operator delete(void *ptr, std::size_t size);
  VariableEntry(const VariableEntry &) = delete;
  VariableEntry &operator=(const VariableEntry &) = delete;

  S32 getIntValue();
  F32 getFloatValue();
  const char *getStringValue();
  void setIntValue(S32 value);
  void setFloatValue(F32 value);
  // A computed value, kept as keptNumber keeps it.
  void setFloatNumber(F64 value);
  void setStringValue(const char *value)
  {
    // A text equal to the one held (a parameter bound again to the same
    // object name) leaves the entry as it is. Long texts are stored without
    // the comparison: a text grown by appends would be read twice each time.
    if (type == TypeInternalString && textLen && textLen <= MaxComparedText && value && holdsText(value))
      return;
    setNewStringValue(value);
  }
  // As setStringValue, for a text that may be read for readable bytes (its
  // terminator among them, or readable 0): a short text equal to the one
  // held is compared a word at a time.
  void setStringValue(const char *value, U32 readable)
  {
    if (type == TypeInternalString && textLen && textLen < 16 && readable >= 16 && bufferLen >= 16) {
      if (holdsShortText(value))
        return;
    } else if (type == TypeInternalString && textLen && textLen <= MaxComparedText && holdsText(value)) {
      return;
    }
    setNewStringValue(value);
  }
  // becomeText then setStringValue, for a text of that length: a text entry
  // holding it is left as it is after one test of the type.
  void setTextOfLength(const char *value, U32 len)
  {
    if (type == TypeInternalString) {
      if (internedText == value)
        return;
      if (textLen == len && len - 1 < U32(MaxComparedText) && sameBytes(sval, value, len)) {
        internedText = value;
        return;
      }
    }
    becomeText();
    setNewStringValue(value);
    if (type == TypeInternalString)
      internedText = value;
  }
  // A text entry again, its text emptied where it held none (a number leaves
  // a stale text in its buffer); one holding a text keeps it.
  void becomeText()
  {
    if (type != TypeInternalString) {
      sval[0] = 0;
      textLen = 0;
      internedText = nullptr;
    }
    type = TypeInternalString;
  }
  // setStringValue(text followed by tail) for an unbound text entry, without
  // copying the text; the new length.
  U32 appendStringValue(const char *tail);
  void bind(S32 typeId, void *address);
  // Back to a new entry of that name, keeping its private buffer for reuse
  // unless it is a large one.
  void recycle(StringTableEntry newName)
  {
    if (bufferLen > MaxReusedBuffer)
      freeBuffer();
    if (ownName)
      releaseName();
    name = newName;
    type = TypeInternalString;
    ival = 0;
    fval = 0.0;
    dataPtr = nullptr;
    sval[0] = 0;
    textLen = 0;
  }

private:
  // value reads as sval: compared up to sval's terminator, so value is read
  // no further than its own.
  bool holdsText(const char *value) const
  {
    for (U32 i = 0; i <= textLen; ++i)
      if (value[i] != sval[i])
        return false;
    return true;
  }
  // The len bytes at a and b are the same; short runs are read as two
  // overlapping words, no byte past either run.
  static bool sameBytes(const char *a, const char *b, U32 len)
  {
    if (len > 16)
      return !dMemcmp(a, b, len);
    if (len >= 8)
      return sameEnds<U64>(a, b, len);
    if (len >= 4)
      return sameEnds<U32>(a, b, len);
    for (U32 i = 0; i < len; ++i)
      if (a[i] != b[i])
        return false;
    return true;
  }
  // sameBytes for len from sizeof(Word) to twice that.
  template <class Word> static bool sameEnds(const char *a, const char *b, U32 len)
  {
    Word a0, b0, a1, b1;
    __builtin_memcpy(&a0, a, sizeof(Word));
    __builtin_memcpy(&b0, b, sizeof(Word));
    __builtin_memcpy(&a1, a + len - sizeof(Word), sizeof(Word));
    __builtin_memcpy(&b1, b + len - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  // holdsText for textLen below 16 and value readable for 16 bytes; sval's
  // buffer holds at least 16.
  bool holdsShortText(const char *value) const
  {
    U64 a[2], b[2];
    __builtin_memcpy(a, value, 16);
    __builtin_memcpy(b, sval, 16);
    // The bytes of the text and its terminator, in little-endian words.
    const U32 bits = (textLen + 1) * 8;
    const U64 low = bits >= 64 ? ~U64(0) : (U64(1) << bits) - 1;
    const U64 high = bits <= 64 ? 0 : bits >= 128 ? ~U64(0) : (U64(1) << (bits - 64)) - 1;
    return (((a[0] ^ b[0]) & low) | ((a[1] ^ b[1]) & high)) == 0;
  }
  void setNewStringValue(const char *value);
  void freeBuffer();
  // setStringValue's general path.
  void setText(const char *value);
  // An unbound entry's text of len characters with its two numbers.
  void storeText(const char *value, U32 len, S32 whole, F64 number);
  // storeText for a text that is no plain integer.
  void storeOtherText(const char *value);
  // Room for a text of len characters and its terminator in sval.
  void reserveText(U32 len)
  {
    // A buffer (a multiple of 16 bytes, 0 for the shared empty text) of
    // more than len bytes is what the rule below would give or larger.
    if (len >= bufferLen)
      growBuffer(len);
  }
  void growBuffer(U32 len);
};

// An array of a table's dense part: its elements from index first on, in
// pages that never move; an element that is none (removed) is an entry
// that is not dense.
struct DenseArray {
  enum { PageBits = 10, PageEntries = 1 << PageBits };
  StringTableEntry stem = nullptr;
  U32 stemLen = 0;
  S32 first = 0;
  U32 used = 0;
  U32 pageCapacity = 0;
  VariableEntry **pages = nullptr;

  VariableEntry *slot(U32 at) const { return &pages[at >> PageBits][at & (PageEntries - 1)]; }
  // The element at that place below used, or null.
  VariableEntry *element(U32 at) const
  {
    VariableEntry *entry = slot(at);
    return entry->dense ? entry : nullptr;
  }
};

struct DenseArrays {
  // A table of more arrays keeps the others' elements in its buckets.
  enum { MaxArrays = 8 };
  // Array names up to this long (the texts of their elements are joined on
  // the stack).
  enum { MaxStem = 240 };
  U32 count = 0;
  DenseArray arrays[MaxArrays];
};

// A hashed table keeps the elements of an array of a whole index at or above
// the first one it made there in a dense part (pages for each of a few
// arrays), outside the buckets, named only when they are listed. The
// array's name ends in neither a digit nor "-", so a name splits one way
// into it and the index's "%d" text. Every lookup by name or text finds them.
class VariableDictionary {
public:
  enum { InitialBuckets = 15 };
  // Up to this many entries a table keeps them in one chain and hashes
  // nothing: a call frame's few locals cost a walk of a short list.
  enum { ChainedEntriesLimit = 8 };

  // Bucket table; several dictionaries may share one, only its owner frees it.
  struct HashTableData {
    VariableDictionary *owner = nullptr;
    S32 size = InitialBuckets;
    S32 count = 0;
    U64 sizeMagic = 0; // modulusMagic(size)
    // The buckets, once the table has outgrown its chain (kept for reuse
    // after a reset while it is of the initial size; all empty then).
    VariableEntry **data = nullptr;
    // Bit (i % 64) is set once bucket i has held an entry: emptying a table
    // visits only those buckets.
    U64 usedBuckets = 0;
    // While the table is not hashed: its entries, oldest first, followed by
    // emptied ones kept for reuse; chainEnd is the link after the last entry
    // in use (its target the first spare, or null). Emptying the table is
    // moving chainEnd back to the head. chainEnd is null while hashed.
    VariableEntry *chain = nullptr;
    VariableEntry **chainEnd = nullptr;
    // While hashed: the emptied entries kept for reuse.
    VariableEntry *spares = nullptr;
    // Taken anew (newStamp) whenever an entry of the table may go or be
    // reused: an entry kept with the stamp it was found under is still there.
    U64 stamp = 0;
    // While hashed: the arrays of the dense part, or null.
    DenseArrays *dense = nullptr;
    // While hashed: no entry in the buckets has a name ending in digits of
    // a value above this (-1: none ends in a digit).
    S64 maxNameNumber = -1;
    // While set, the table holds locals no name finds yet (a call's
    // parameters and slotted locals, reached through its run's slots): the
    // spares from chainEnd, in a table otherwise empty, up to the link
    // heldEnd. Whatever reads the table by name names them first
    // (nameHeld): they become its entries, oldest first.
    VariableEntry **heldEnd = nullptr;

    bool isHashed() const { return !chainEnd; }
    // The held entries.
    S32 heldCount() const
    {
      S32 held = 0;
      if (heldEnd)
        for (VariableEntry *const *link = chainEnd; link != heldEnd; link = &(*link)->nextEntry)
          held++;
      return held;
    }
    void nameHeld()
    {
      if (heldEnd) {
        count += heldCount();
        chainEnd = heldEnd;
        heldEnd = nullptr;
      }
    }
  };

  HashTableData *hashTable = nullptr;
  ScriptEvalState *exprState = nullptr;
  StringTableEntry scopeName = nullptr;
  Namespace *scopeNamespace = nullptr;
  // Where the frame's code stands: the block and instruction of the call it
  // is making or of its breakpoint (the debugger's call stack).
  CodeBlock *code = nullptr;
  U32 ip = 0;

  constexpr VariableDictionary() = default;
  explicit VariableDictionary(ScriptEvalState *state);
  // Shares the table of another dictionary.
  VariableDictionary(ScriptEvalState *state, HashTableData *shared);
  ~VariableDictionary();
  VariableDictionary(const VariableDictionary &) = delete;
  VariableDictionary &operator=(const VariableDictionary &) = delete;

  VariableEntry *lookup(StringTableEntry name);
  // The entry named by the len bytes of text (made, with create, where there
  // is none) in a hashed table, no name interned: a new name that no
  // interned text equals is the entry's own.
  VariableEntry *findText(const char *text, U32 len, bool create);
  // The element of array base (interned) and a whole index in the dense
  // part of a hashed table, made there with create where it may be; false
  // where it is not the dense part's (found then as its name finds it).
  bool denseElement(StringTableEntry base, S32 index, bool create, VariableEntry *&entry);
  // denseElement's common ways, for a table with a dense part: an element
  // there, or one made (made set) at the end of its array where no interned
  // text and no name in the buckets may name it; null otherwise.
  static VariableEntry *denseShortcut(HashTableData *table, StringTableEntry base, S32 index, bool create,
                                      bool &made)
  {
    DenseArrays *dense = table->dense;
    for (U32 i = 0; i < dense->count; ++i) {
      DenseArray &array = dense->arrays[i];
      if (array.stem != base)
        continue;
      const U32 at = static_cast<U32>(index) - static_cast<U32>(array.first);
      if (at < array.used)
        return array.element(at);
      if (!create || at != array.used || index < array.first)
        return nullptr;
      VariableEntry *entry = appendDense(table, array, index);
      made = entry != nullptr;
      return entry;
    }
    return nullptr;
  }
  bool isHashed() const { return hashTable && hashTable->isHashed(); }
  // A frame that pushFrame or nextFrame gave (its own table, chained and
  // empty) begins to hold its locals (see HashTableData::heldEnd). Only
  // such a frame holds: a frame that holds uses its own table.
  void beginHolding() { ownTable.heldEnd = &ownTable.chain; }
  bool holdsLocals() const { return ownTable.heldEnd; }
  // The next held local of a frame that holds, of that name (which finds it
  // only once named), its value as a spare left it (the caller sets it).
  VariableEntry *holdEntry(StringTableEntry name)
  {
    VariableEntry *spare = *ownTable.heldEnd;
    if (__builtin_expect(!spare || spare->bufferLen > VariableEntry::MaxReusedBuffer, 0))
      spare = holdNewEntry(name);
    ownTable.heldEnd = &spare->nextEntry;
    spare->name = name;
    return spare;
  }
  // beginHolding and holdEntry for the first local.
  VariableEntry *holdFirstEntry(StringTableEntry name)
  {
    VariableEntry *spare = ownTable.chain;
    if (__builtin_expect(!spare || spare->bufferLen > VariableEntry::MaxReusedBuffer, 0)) {
      beginHolding();
      spare = holdNewEntry(name);
    }
    ownTable.heldEnd = &spare->nextEntry;
    spare->name = name;
    return spare;
  }
  // The held locals named (see HashTableData::heldEnd).
  void nameHeld()
  {
    if (hashTable)
      hashTable->nameHeld();
  }
  // The entry of that name, made (empty) where there is none.
  inline VariableEntry *add(StringTableEntry name);
  // add for a parameter of a frame pushFrame just gave, whose value the
  // caller sets next (a reused entry keeps its old value until then).
  inline VariableEntry *addParameter(StringTableEntry name);
  // addParameter for a name that no earlier parameter has.
  inline VariableEntry *addNewParameter(StringTableEntry name);
  // addNewParameter leaving a reused entry's value as it was: the caller
  // gives it an integer (type, ival and fval) or becomeText and a text.
  inline VariableEntry *takeNewParameter(StringTableEntry name);
  void remove(VariableEntry *entry);
  const char *getVariable(StringTableEntry name, bool *entValid = nullptr);
  void setVariable(StringTableEntry name, const char *value);
  void addVariable(const char *name, S32 type, void *address);
  void reset();

  // Writes matching variables as script assignments to a file (appending or
  // not), or to the console when fileName is null.
  void exportVariables(const char *varString, const char *fileName, bool append);
  void deleteVariables(const char *varString);
  // Best completion among the variable names, or null.
  const char *tabComplete(const char *prevText, S32 baseLen, bool forward);

  S32 getBucketCount() const { return hashTable ? hashTable->size : InitialBuckets; }
  // A stamp no table has had.
  static U64 newStamp() { return ++smStamps; }
  S32 getCount() const { return hashTable ? hashTable->count + hashTable->heldCount() : 0; }

private:
  friend class ScriptEvalState;
  static inline U64 smStamps = 0;

  // The table of this dictionary's own, once made (hashTable points here
  // unless it shares another's).
  HashTableData ownTable;

  // Buckets by the names' texts, so that an entry of its own name and an
  // interned name of the same text meet.
  U32 bucketOf(U32 nameHash) const
  {
    return fastModulus(nameHash, hashTable->sizeMagic, static_cast<U32>(hashTable->size));
  }
  // Whether the entry in a hashed table is the one of that interned name.
  static bool isNamed(const VariableEntry *entry, StringTableEntry name, U32 nameHash)
  {
    return entry->name == name || (entry->ownName && entry->nameHash == nameHash && !dStricmp(entry->name, name));
  }
  // holdEntry where no spare is left or the next one has a large buffer:
  // a new entry, or that one emptied.
  VariableEntry *holdNewEntry(StringTableEntry name);
  // The entry made for a name in a hashed table, its bucket's first.
  VariableEntry *linkNewEntry(StringTableEntry name, U32 nameHash);
  void ensureTable();
  // add's general path.
  VariableEntry *addEntry(StringTableEntry name);
  // reset for a table that is hashed; frees the emptied entries rather than
  // keeping them where keep is false.
  void resetHashed(bool keep);
  // Moves the chained entries into the buckets.
  void hashChain();
  void grow();
  // Frees every entry and bucket of the own table.
  void freeOwnTable();
  template <class Visit> void forEachEntry(Visit visit);
  // The dense element named by the len bytes of text (made, with create,
  // where the dense part may hold it; interned names it where it is made),
  // or null.
  VariableEntry *denseByText(const char *text, U32 len, bool create, StringTableEntry interned);
  // Frees the dense part.
  void freeDense();
  static VariableEntry *appendDense(HashTableData *table, DenseArray &array, S32 index);
  // Notes a name of an entry put in the buckets.
  void noteBucketName(const char *name);
  void collect(const char *pattern, Vector<VariableEntry *> &out);
};

inline VariableEntry *VariableDictionary::add(StringTableEntry name)
{
  // A chained table: found, or added from a spare entry while there is
  // room, with no call and no allocation.
  HashTableData *table = hashTable;
  VariableEntry **end;
  if (table && table->heldEnd)
    table->nameHeld();
  if (table && (end = table->chainEnd)) {
    VariableEntry *spare = *end;
    for (VariableEntry *walk = table->chain; walk != spare; walk = walk->nextEntry)
      if (walk->name == name)
        return walk;
    if (spare && table->count < ChainedEntriesLimit) {
      table->count++;
      table->chainEnd = &spare->nextEntry;
      spare->recycle(name);
      return spare;
    }
  }
  return addEntry(name);
}

inline VariableEntry *VariableDictionary::addParameter(StringTableEntry name)
{
  if (VariableEntry **end = ownTable.chainEnd) {
    for (VariableEntry *walk = ownTable.chain; walk != *end; walk = walk->nextEntry)
      if (walk->name == name)
        return walk;
  }
  return addNewParameter(name);
}

inline VariableEntry *VariableDictionary::takeNewParameter(StringTableEntry name)
{
  HashTableData *table = &ownTable;
  if (VariableEntry **end = table->chainEnd) {
    VariableEntry *spare = *end;
    if (spare && table->count < ChainedEntriesLimit && spare->bufferLen <= VariableEntry::MaxReusedBuffer) {
      table->count++;
      table->chainEnd = &spare->nextEntry;
      spare->name = name;
      return spare;
    }
  }
  return addEntry(name);
}

inline VariableEntry *VariableDictionary::addNewParameter(StringTableEntry name)
{
  VariableEntry *entry = takeNewParameter(name);
  entry->becomeText();
  return entry;
}

// The call frames, innermost last; reads like a vector of frames.
class FrameStack {
public:
  S32 size() const { return static_cast<S32>(mTop - mFrames); }
  bool empty() const { return mTop == mFrames; }
  VariableDictionary *operator[](U32 index) const { return mFrames[index]; }
  VariableDictionary *last() const { return mTop[-1]; }
  VariableDictionary *const *begin() const { return mFrames; }
  VariableDictionary *const *end() const { return mTop; }

private:
  friend class ScriptEvalState;
  static inline VariableDictionary *sNoFrames[2] = {nullptr, nullptr};

  // Frames made so far, one per depth, reused in place. The slots before the
  // first and after the last are null: the innermost frame of an empty
  // stack reads as null, and so does the slot a push takes when a frame
  // must be made.
  VariableDictionary **mFrames = sNoFrames + 1;
  // The slot after the innermost frame.
  VariableDictionary **mTop = sNoFrames + 1;
  U32 mCapacity = 0; // slots of mFrames between the two null ones
};

// The one evaluation state shared by the console and the interpreter.
class ScriptEvalState {
public:
  SimObject *thisObject = nullptr;
  VariableDictionary globalVars;
  FrameStack stack;
  // Frames deeper than this give up the entries of a hashed table when they
  // are popped (a deep recursion keeps little).
  enum { MaxSpareFrames = 64 };
  // A popped frame of more entries frees them: a second walk of a large
  // table at the end would cost as much as the first.
  enum { MaxSpareEntries = 4096 };

  constexpr ScriptEvalState() = default;
  ~ScriptEvalState();
  // The console trace: script calls print their entries and results. Set
  // through setTrace only: the interpreter keeps what its loop may skip by it
  // (compiledEval.cpp).
  bool tracing() const { return traceOn; }
  void setTrace(bool on);
  ScriptEvalState(const ScriptEvalState &) = delete;
  ScriptEvalState &operator=(const ScriptEvalState &) = delete;

  // The new innermost frame, empty.
  VariableDictionary *pushFrame(StringTableEntry frameName, Namespace *ns)
  {
    VariableDictionary *frame = *stack.mTop;
    if (!frame)
      return pushNewFrame(frameName, ns);
    stack.mTop++;
    frame->code = nullptr;
    frame->ip = 0;
    frame->scopeName = frameName;
    frame->scopeNamespace = ns;
    return frame;
  }
  // The frame the next pushFrame gives where it was made before (a reused
  // one, empty), else null.
  VariableDictionary *nextFrame() const { return *stack.mTop; }
  // The slot after the innermost frame: the innermost at [-1] (null with
  // none), nextFrame's at [0].
  VariableDictionary *const *frameTop() const { return stack.mTop; }
  // pushFrame where nextFrame gave frame.
  void pushNextFrame(VariableDictionary *frame, StringTableEntry frameName, Namespace *ns)
  {
    ++stack.mTop;
    frame->code = nullptr;
    frame->ip = 0;
    frame->scopeName = frameName;
    frame->scopeNamespace = ns;
  }
  void popFrame()
  {
    if (stack.mTop[-1])
      popPushedFrame();
  }
  // popFrame where a frame was pushed.
  void popPushedFrame()
  {
    VariableDictionary *frame = *--stack.mTop;
    VariableDictionary::HashTableData *table = &frame->ownTable;
    if (table->heldEnd) {
      // Nothing named: the table is as empty as the push found it (a frame
      // that holds uses its own).
      table->heldEnd = nullptr;
      return;
    }
    // A frame that shared another's table has its own again (empty).
    frame->hashTable = table;
    if (table->isHashed()) {
      popHashed(frame);
      return;
    }
    table->chainEnd = &table->chain;
    table->count = 0;
    table->stamp = VariableDictionary::newStamp();
  }
  // A frame that shares the locals of the frame at that index.
  void pushFrameRef(S32 stackIndex);
  VariableDictionary *getCurrentFrame() { return stack.mTop[-1]; }

private:
  bool traceOn = false;
  // pushFrame where a frame must be made or the stack grown.
  VariableDictionary *pushNewFrame(StringTableEntry frameName, Namespace *ns);
  // popFrame for a frame whose table is hashed.
  void popHashed(VariableDictionary *frame);
};

extern ScriptEvalState gEvalState;

// ---- namespaces --------------------------------------------------------------

class NamespaceEntry {
public:
  enum {
    InvalidFunctionType = -1,
    ScriptFunctionType = 0,
    StringCallbackType,
    IntCallbackType,
    FloatCallbackType,
    VoidCallbackType,
    BoolCallbackType
  };

  Namespace *mNamespace = nullptr;
  NamespaceEntry *mNext = nullptr;
  StringTableEntry mFunctionName = nullptr;
  S32 mType = InvalidFunctionType;
  S32 mMinArgs = 0;
  S32 mMaxArgs = 0;
  const char *mUsage = nullptr;
  StringTableEntry mPackage = nullptr;
  CodeBlock *mCode = nullptr;
  U32 mFunctionOffset = 0;
  // A class's native method (ConsoleMethod): it runs on an object of its class.
  bool mNeedsObject = false;
  union {
    StringCallback mStringCallbackFunc;
    IntCallback mIntCallbackFunc;
    FloatCallback mFloatCallbackFunc;
    VoidCallback mVoidCallbackFunc;
    BoolCallback mBoolCallbackFunc;
  } cb = {nullptr};

  void clear();
  // Checks the argument count of a native entry, calls it and turns its
  // result into text; runs a script function from its code block.
  const char *execute(S32 argc, const char **argv, ScriptEvalState *state);
};

class Namespace {
public:
  enum { MaxActivePackages = 512 };

  StringTableEntry mName = nullptr;
  StringTableEntry mPackage = nullptr;
  Namespace *mParent = nullptr;
  Namespace *mNext = nullptr;
  AbstractClassRep *mClassRep = nullptr;
  S32 mRefCountToParent = 0;
  NamespaceEntry *mEntryList = nullptr;
  NamespaceEntry **mHashTable = nullptr;
  U32 mHashSize = 0;
  U64 mHashMagic = 0; // modulusMagic(mHashSize)
  U32 mHashSequence = 0;

  NamespaceEntry *lookup(StringTableEntry name);
  // The first entry of that name searching this namespace and its parents,
  // ignoring the hash table.
  NamespaceEntry *lookupRecursive(StringTableEntry name);
  NamespaceEntry *createEntry(StringTableEntry name);
  void addScriptFunction(StringTableEntry name, CodeBlock *cb, U32 functionOffset);
  void addCommand(StringTableEntry name, StringCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
  void addCommand(StringTableEntry name, IntCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
  void addCommand(StringTableEntry name, FloatCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
  void addCommand(StringTableEntry name, VoidCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
  void addCommand(StringTableEntry name, BoolCallback cb, const char *usage, S32 minArgs, S32 maxArgs);

  bool classLinkTo(Namespace *parent);
  bool unlinkClass(Namespace *parent);

  const char *tabComplete(const char *prevText, S32 baseLen, bool forward);
  // Every visible entry, sorted by name ignoring case.
  void getEntryList(Vector<NamespaceEntry *> *out);

  static Namespace *find(StringTableEntry name, StringTableEntry package = nullptr);
  static Namespace *global();
  static Namespace *getNamespaceList();
  static void init();
  static void shutdown();
  static void trashCache();
  // Moves whenever a function is defined or a package switched: lookups
  // cached under an older number may be stale.
  static U32 getCacheSequence() { return smCacheSequence; }
  // Tables built under an older number are stale. Starts above the value of
  // a new namespace so that a new namespace builds its table first.
  static inline U32 smCacheSequence = 1;

  static void activatePackage(StringTableEntry name);
  static void deactivatePackage(StringTableEntry name);
  static bool isPackage(StringTableEntry name);
  static bool isPackageActive(StringTableEntry name);
  static S32 getActivePackageCount();
  static StringTableEntry getActivePackage(S32 index);
  // Around a function definition: packages off, then back on in order.
  static void unlinkPackages();
  static void relinkPackages();

private:
  void buildHashTable();
  static Namespace *create(StringTableEntry name, StringTableEntry package);
  static void swapEntryLists(Namespace *a, Namespace *b);
};

// The choice rule of tab completion: whether newText is a better candidate
// than bestMatch for completing prevText, whose first baseLen characters are
// the typed prefix.
bool canTabComplete(const char *prevText, const char *bestMatch, const char *newText, S32 baseLen, bool forward);

namespace Con {
// $Con::warnUndefinedVariables: reading an undefined variable warns.
extern bool gWarnUndefinedVariables;
} // namespace Con

// Interns a name with the given prefix character added when missing.
StringTableEntry prefixedName(const char *name, char prefix);
