// SimFieldDictionary: the dynamic fields of one sim object, keyed by interned
// name. Values are copies owned by the entries (small ones in the sim's small
// blocks), rewritten in place while a new text fits; entries are recycled
// through one free list shared by every dictionary.
#pragma once

#include <cstddef>

#include "platform/types.h"

class SimObject;
class Stream;

class SimFieldDictionary {
  friend class SimFieldDictionaryIterator;

public:
  enum { HashTableSize = 19 };
  // Up to this many fields are kept in one list, oldest first, and nothing
  // is hashed; iteration gives the order the buckets would.
  enum { ListedFields = 8 };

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
  static void *operator new(std::size_t size);
  static void operator delete(void *ptr, std::size_t size);

  // A non-empty value adds or replaces the entry; the empty text removes it.
  void setFieldValue(StringTableEntry slotName, const char *value);
  // As above, for a value whose byte at length is 0 (a 0 before it ends the
  // text as usual).
  void setFieldValue(StringTableEntry slotName, const char *value, dsize_t length);
  // The value, or null when the name has no entry.
  const char *getFieldValue(StringTableEntry slotName) const;
  void assignFrom(const SimFieldDictionary *other);
  // The lines of the dynamic fields, one tab stop below tabStop; fields that
  // share a name with a member field of the object's class are left out.
  void writeFields(SimObject *obj, Stream &stream, U32 tabStop);

  U32 getVersion() const { return mVersion; }
  U32 getCount() const { return mCount; }

private:
  // While the fields are listed: their list, and no buckets. Then the
  // buckets (HashTableSize of them at first, each chain oldest first), a
  // table that grows once the count passes twice its size, so lookups stay
  // short however many fields an object holds.
  Entry *mList = nullptr;
  Entry **mHashTable = nullptr;
  U64 mSizeMagic;
  U32 mTableSize = HashTableSize;
  U32 mCount = 0;
  U32 mVersion = 0;

  U32 bucketOf(StringTableEntry slotName) const;
  // The head of the chain the name is in: the list or its bucket.
  Entry **chainOf(StringTableEntry slotName) { return mHashTable ? &mHashTable[bucketOf(slotName)] : &mList; }
  Entry *const *chainOf(StringTableEntry slotName) const
  {
    return mHashTable ? &mHashTable[bucketOf(slotName)] : &mList;
  }
  // The listed fields into buckets.
  void hashList();
  void grow();
  static Entry *allocEntry();
  static void freeEntry(Entry *entry);
  // The rare halves of setFieldValue and storeValue, kept out of line.
  [[gnu::noinline]] void addOrRemove(StringTableEntry slotName, const char *value);
  static void storeValue(Entry *entry, const char *value);
  static void storeValue(Entry *entry, const char *value, dsize_t length);
  [[gnu::noinline]] static void replaceValue(Entry *entry, const char *value);
  static void freeValue(Entry *entry);
};

// SimObject::getDataField, or null for a dynamic field the object has not:
// a name already found to be no member field goes to the dictionary at once.
const char *getObjectField(SimObject *object, StringTableEntry slotName, const char *array);
// SimObject::setDataField for a value whose length is known (a length whose
// byte is not 0 is measured again): a dynamic field is written with no
// measuring.
void setObjectField(SimObject *object, StringTableEntry slotName, const char *array, const char *value,
                    dsize_t length);

// Walks the entries bucket by bucket, each chain from its head. Positioned on
// the first entry when made; null after the last.
class SimFieldDictionaryIterator {
public:
  explicit SimFieldDictionaryIterator(const SimFieldDictionary *dictionary);
  SimFieldDictionary::Entry *operator*() const { return mEntry; }
  SimFieldDictionary::Entry *advance();

private:
  // The next listed entry in bucket order after mEntry, or null.
  SimFieldDictionary::Entry *nextListed();

  const SimFieldDictionary *mDictionary;
  S32 mHashIndex = -1;
  SimFieldDictionary::Entry *mEntry = nullptr;
};
