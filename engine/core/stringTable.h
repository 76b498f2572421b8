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

  U32 getBucketCount() const { return mNumBuckets; }
  U32 getItemCount() const { return mItemCount; }
  // Entries in the fullest bucket.
  U32 getLongestChain() const;

  _StringTable();
  ~_StringTable();
  _StringTable(const _StringTable &) = delete;
  _StringTable &operator=(const _StringTable &) = delete;

private:
  struct Node {
    char *val;
    Node *next;
  };
  void resize(U32 newSize);

  Node **mBuckets = nullptr;
  U32 mNumBuckets = 0;
  U32 mItemCount = 0;
  DataChunker mMempool;
};

extern _StringTable *StringTable;

// The interned empty string, valid while the table exists.
StringTableEntry emptyStringEntry();
