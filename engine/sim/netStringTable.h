// Tagged strings: texts that scripts and objects refer to by a small id, so
// that a long text crosses a connection once and travels as a slot number
// afterwards. NetStringTable is the process-wide id <-> text table; each entry
// counts network references (held by NetStringHandle) and script references
// separately and is freed, its id reused, when both reach 0. In script texts
// a tag is byte 1 followed by the decimal id.
//
// Ids come from scripts and peers too: an id that names no entry in use is
// ignored by every operation (lookups give null).
#pragma once

#include "core/dataChunker.h"
#include "platform/types.h"

class NetStringHandle;

class NetStringTable {
public:
  enum {
    InitialSize = 16,
    HashTableSize = 2128,
    TextBlockSize = 65536,
  };

  static void create();
  static void destroy();

  // The id of the text (case-sensitive) with one more network reference; a
  // new entry when the text is not in the table.
  U32 addString(const char *text);
  // addString on the global table (tag literals of the script language).
  static U32 internString(const char *text);
  void incRef(U32 id);
  void incScriptRef(U32 id);
  // The text of an entry in use, else null.
  const char *lookupString(U32 id) const;
  // Drops a network reference, or with script set a script reference.
  void removeString(U32 id, bool script = false);

  // Byte 1, the handle's id in decimal and a blank, then its text with "%1"
  // to "%9" replaced by the arguments (a tag argument contributes what follows
  // its first blank; a missing one nothing); any other "%x" gives x. At most
  // length - 1 characters, always terminated; "<NULL>" for no text.
  static void formatTagged(const NetStringHandle &handle, char *buffer, U32 length, S32 argc, const char **argv);

  U32 getEntryCount() const { return mSize; }

  NetStringTable();
  ~NetStringTable();
  NetStringTable(const NetStringTable &) = delete;
  NetStringTable &operator=(const NetStringTable &) = delete;

private:
  struct Entry {
    char *text;
    S32 refCount;
    S32 scriptRefCount;
    U32 next; // the bucket chain while in use, the free list while free
  };

  bool inUse(U32 id) const;
  void grow();

  Entry *mTable;
  U32 mSize;
  U32 mFirstFree;
  U32 mHashTable[HashTableSize];
  // Texts are copied in once and freed only with the table.
  DataChunker mAllocator;
};

extern NetStringTable *gNetStringTable;

// A network reference to one tagged string; 0 is none.
class NetStringHandle {
public:
  NetStringHandle() = default;
  // Adds the text to the global table.
  explicit NetStringHandle(const char *text);
  // A reference to an existing id.
  explicit NetStringHandle(U32 id);
  NetStringHandle(const NetStringHandle &other);
  ~NetStringHandle();
  NetStringHandle &operator=(const NetStringHandle &other);

  bool operator==(const NetStringHandle &other) const { return mIndex == other.mIndex; }
  bool operator!=(const NetStringHandle &other) const { return mIndex != other.mIndex; }
  bool isNull() const { return mIndex == 0; }
  bool isValidString() const { return getString() != nullptr; }
  U32 getIndex() const { return mIndex; }
  // The text, or null.
  const char *getString() const;

private:
  U32 mIndex = 0;
};
