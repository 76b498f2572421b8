// SimFieldDictionary: the dynamic fields of one sim object, keyed by interned
// name. Values are heap copies owned by the entries, rewritten in place while
// a new text fits; entries are recycled through one free list shared by every
// dictionary.
#pragma once

#include "platform/types.h"

class SimObject;
class Stream;

class SimFieldDictionary {
  friend class SimFieldDictionaryIterator;

public:
  enum { HashTableSize = 19 };

  struct Entry {
    StringTableEntry slotName;
    char *value;
    Entry *next;
    // Bytes held at value.
    dsize_t capacity;
  };

  SimFieldDictionary();
  ~SimFieldDictionary();
  SimFieldDictionary(const SimFieldDictionary &) = delete;
  SimFieldDictionary &operator=(const SimFieldDictionary &) = delete;

  // A non-empty value adds or replaces the entry; the empty text removes it.
  void setFieldValue(StringTableEntry slotName, const char *value);
  // The value, or null when the name has no entry.
  const char *getFieldValue(StringTableEntry slotName) const;
  void assignFrom(const SimFieldDictionary *other);
  // The lines of the dynamic fields, one tab stop below tabStop; fields that
  // share a name with a member field of the object's class are left out.
  void writeFields(SimObject *obj, Stream &stream, U32 tabStop);

  U32 getVersion() const { return mVersion; }
  U32 getCount() const { return mCount; }

private:
  // The buckets: the inline ones until the count passes twice their number,
  // then a heap table that doubles, so lookups stay short however many
  // fields an object holds.
  Entry *mInlineTable[HashTableSize];
  Entry **mHashTable = mInlineTable;
  U32 mTableSize = HashTableSize;
  U64 mSizeMagic;
  U32 mCount = 0;
  U32 mVersion = 0;

  U32 bucketOf(StringTableEntry slotName) const;
  void grow();
  static Entry *allocEntry();
  static void freeEntry(Entry *entry);
  // The rare halves of setFieldValue and storeValue, kept out of line.
  [[gnu::noinline]] void addOrRemove(StringTableEntry slotName, const char *value);
  static void storeValue(Entry *entry, const char *value);
  [[gnu::noinline]] static void replaceValue(Entry *entry, const char *value);
};

// Walks the entries bucket by bucket, each chain from its head. Positioned on
// the first entry when made; null after the last.
class SimFieldDictionaryIterator {
public:
  explicit SimFieldDictionaryIterator(const SimFieldDictionary *dictionary);
  SimFieldDictionary::Entry *operator*() const { return mEntry; }
  SimFieldDictionary::Entry *advance();

private:
  const SimFieldDictionary *mDictionary;
  S32 mHashIndex = -1;
  SimFieldDictionary::Entry *mEntry = nullptr;
};
