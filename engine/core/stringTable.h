// StringTable: interns strings so that names exist once and are compared by
// address. Lookups ignore letter case unless asked otherwise; a case-insensitive
// insert returns whatever spelling was interned first. Entries are never removed.
#pragma once

#include "core/dataChunker.h"
#include "platform/types.h"

class _StringTable {
public:
  static void create();
  static void destroy();

  static U32 hashString(const char *str);
  static U32 hashStringn(const char *str, S32 len);

  StringTableEntry insert(const char *str, bool caseSens = false);
  // Interns the first len bytes (len <= 255).
  StringTableEntry insertn(const char *str, S32 len, bool caseSens = false);
  StringTableEntry lookup(const char *str, bool caseSens = false) const;
  StringTableEntry lookupn(const char *str, S32 len, bool caseSens = false) const;
  // The case-insensitive hash the table files a text of len bytes under, and
  // the interned text of len bytes with that hash, or null.
  static U32 hashText(const char *str, U32 len);
  StringTableEntry lookupHashed(const char *str, U32 len, U32 hash) const;
  // hashText of an interned text, kept beside it.
  static U32 hashOf(StringTableEntry entry) { return (reinterpret_cast<const Node *>(entry) - 1)->hash; }
  // False where no text interned so far is one of the stem whose hashText is
  // stemHash followed by the digits of a value of index or more (true may
  // hold for stems of that hash, or smaller values).
  bool mayHoldIndexed(U32 stemHash, U32 index) const { return index < mIndexedStems[stemHash % IndexedStemSlots]; }

  // The interned empty string (interned at the first call).
  StringTableEntry empty() { return mEmpty ? mEmpty : (mEmpty = insert("")); }

  U32 getBucketCount() const { return mNumBuckets; }
  U32 getItemCount() const { return mItemCount; }
  // Entries in the fullest bucket.
  U32 getLongestChain() const;

  _StringTable();
  ~_StringTable();
  _StringTable(const _StringTable &) = delete;
  _StringTable &operator=(const _StringTable &) = delete;

private:
  // The text follows its node.
  struct Node {
    Node *next;
    U32 hash; // bucketHash of the text
    U32 len;  // without the terminator
    char *val() { return reinterpret_cast<char *>(this + 1); }
  };
  static_assert(sizeof(Node) == 16, "a node and its text are one piece");
  void resize(U32 newSize);

  enum { IndexedStemSlots = 4093 };
  // For each slot of the hashes of the texts before a trailing run of
  // digits of the interned texts, one above the largest value of those
  // digits (see mayHoldIndexed).
  U32 mIndexedStems[IndexedStemSlots] = {};

  Node **mBuckets = nullptr;
  U32 mNumBuckets = 0;
  U32 mItemCount = 0;
  DataChunker mMempool;
  StringTableEntry mEmpty = nullptr;
};

extern _StringTable *StringTable;

// The interned empty string, valid while the table exists.
StringTableEntry emptyStringEntry();
