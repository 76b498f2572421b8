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

// Interned names hash by address.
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

  StringTableEntry name = nullptr;
  VariableEntry *nextEntry = nullptr;
  S32 type = TypeInternalString;
  char *sval;
  S32 ival = 0;
  F32 fval = 0.0f;
  U32 bufferLen = 0;
  void *dataPtr = nullptr;
  // strlen(sval), kept so appends do not walk the text.
  U32 textLen = 0;

  explicit VariableEntry(StringTableEntry name);
  ~VariableEntry();
  VariableEntry(const VariableEntry &) = delete;
  VariableEntry &operator=(const VariableEntry &) = delete;

  S32 getIntValue();
  F32 getFloatValue();
  const char *getStringValue();
  void setIntValue(S32 value);
  void setFloatValue(F32 value);
  void setStringValue(const char *value);
  // setStringValue(text followed by tail) for an unbound text entry, without
  // copying the text; the new length.
  U32 appendStringValue(const char *tail);
  void bind(S32 typeId, void *address);
  // Back to a new entry of that name, keeping its private buffer for reuse.
  void recycle(StringTableEntry newName);

private:
  void freeBuffer();
  // setStringValue's general path.
  void setText(const char *value);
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

class VariableDictionary {
public:
  enum { InitialBuckets = 15 };
  // Up to this many entries a table keeps them in one chain and hashes
  // nothing: a call frame's few locals cost a walk of a short list.
  enum { ChainedEntriesLimit = 8 };

  // Bucket table; several dictionaries may share one, only its owner frees it.
  struct HashTableData {
    VariableDictionary *owner;
    S32 size;
    S32 count;
    U64 sizeMagic; // modulusMagic(size)
    // The buckets, once the table has outgrown its chain (kept for reuse
    // after a reset while it is of the initial size; all empty then).
    VariableEntry **data;
    // Bit (i % 64) is set once bucket i has held an entry: emptying a table
    // visits only those buckets.
    U64 usedBuckets;
    // Every entry, newest first, while the table is not hashed.
    VariableEntry *chain;
    bool hashed;
  };

  HashTableData *hashTable = nullptr;
  ScriptEvalState *exprState = nullptr;
  StringTableEntry scopeName = nullptr;
  Namespace *scopeNamespace = nullptr;
  // Entries emptied by reset, reused by add (a frame reused for another
  // call allocates nothing for locals it had before).
  VariableEntry *spareEntries = nullptr;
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
  VariableEntry *add(StringTableEntry name);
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
  S32 getCount() const { return hashTable ? hashTable->count : 0; }

private:
  friend class ScriptEvalState;

  U32 bucketOf(StringTableEntry name) const
  {
    return fastModulus(hashInternedString(name), hashTable->sizeMagic, static_cast<U32>(hashTable->size));
  }
  void ensureTable();
  // The general paths of add and reset.
  VariableEntry *addEntry(StringTableEntry name);
  void resetEntries();
  // reset for a chained table of plain entries; false where it did nothing.
  bool spareChain();
  // Moves the chained entries into the buckets.
  void hashChain();
  void grow();
  // The head of the chain that holds (or would hold) that name.
  VariableEntry **headOf(StringTableEntry name)
  {
    return hashTable->hashed ? &hashTable->data[bucketOf(name)] : &hashTable->chain;
  }
  template <class Visit> void forEachEntry(Visit visit);
  void collect(const char *pattern, Vector<VariableEntry *> &out);
};

// The one evaluation state shared by the console and the interpreter.
class ScriptEvalState {
public:
  SimObject *thisObject = nullptr;
  bool traceOn = false;
  VariableDictionary globalVars;
  // Call frames, innermost last.
  Vector<VariableDictionary *> stack;
  // Emptied frames kept for reuse: a call then costs no table allocation.
  Vector<VariableDictionary *> spareFrames;
  enum { MaxSpareFrames = 64 };

  constexpr ScriptEvalState() = default;
  ~ScriptEvalState();
  ScriptEvalState(const ScriptEvalState &) = delete;
  ScriptEvalState &operator=(const ScriptEvalState &) = delete;

  void pushFrame(StringTableEntry frameName, Namespace *ns);
  void popFrame();
  // A frame that shares the locals of the frame at that index.
  void pushFrameRef(S32 stackIndex);
  VariableDictionary *getCurrentFrame() { return stack.empty() ? nullptr : stack.last(); }

private:
  // pushFrame where a frame must be made or the stack grown.
  void pushNewFrame(StringTableEntry frameName, Namespace *ns);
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
  static U32 getCacheSequence();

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
