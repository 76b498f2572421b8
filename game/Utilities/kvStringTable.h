// KVG::KVStringTable: names to display texts. A name is reduced to its key,
// the engine's case-insensitive string hash, and every look-up is by that
// key, so names that hash alike (Farm and farm among them) are one entry.
// Entries are kept in ascending key order.
//
// Stream form (KVG::FileStream): the entry count as an integer, then per
// entry in key order the name and the text as zero-terminated strings.
#pragma once

#include <map>

#include "platform/types.h"

namespace KVG {

class FileStream;
class XMLElement;

// The key of a name: StringTable::hashString.
U32 HashString(const char *name);

// A name (an owned copy) and its key.
class KVSTKey {
public:
  explicit KVSTKey(const char *name);
  KVSTKey(const KVSTKey &other);
  KVSTKey &operator=(const KVSTKey &) = delete;
  virtual ~KVSTKey();

  const char *GetName() const { return mName; }
  U32 GetKey() const { return mKey; }

private:
  char *mName;
  U32 mKey;
};

class KVStringTable {
public:
  KVStringTable();
  KVStringTable(const KVStringTable &other);
  KVStringTable &operator=(const KVStringTable &other);
  virtual ~KVStringTable();

  // Adds the entry; true when added or when the same text is there already.
  // Another text under the key is reported by an alert and kept. Empty or
  // missing names and texts are refused.
  bool Insert(const char *name, const char *text);
  // Adds the entry or replaces the text under the key; false only for a
  // missing name or text or an empty name.
  bool InsertKey(const char *name, const char *text);

  // The stored text or name stays valid until the entry changes.
  bool GetText(U32 key, const char *&text) const;
  bool GetTextByName(const char *name, const char *&text) const;
  bool GetKeyName(U32 key, const char *&name) const;
  S32 GetCount() const { return static_cast<S32>(mEntries.size()); }
  // The same names (case and all) with the same texts.
  bool SameEntries(const KVStringTable &other) const;

  void RemoveByName(const char *name);
  void Clear();

  // Inserts every child: its name lower-cased, its text.
  void LoadFromXML(const XMLElement *element);
  bool Save(FileStream &stream) const;
  // Clears the table, then reads the entries; reading stops at the end of
  // the stream whatever the count says.
  bool Load(FileStream &stream);

private:
  struct Entry {
    KVSTKey name;
    char *text;
    // Bytes of the text buffer.
    dsize_t size;
  };
  void Add(U32 key, const char *name, const char *text);
  void CopyFrom(const KVStringTable &other);
  void Changed();

  // Ordered by the key taken unsigned.
  std::map<U32, Entry> mEntries;
  // A fresh number at every change; a copy takes its source's, and so does
  // a table found to hold the same entries: equal numbers, equal entries.
  mutable U64 mStamp;
};

// The user-interface strings: one table for the whole process.
KVStringTable &GetUIStringTable();
// Adds the children of the settings node "stringtable/uistrings" to the
// user-interface table; earlier entries stay. Nothing without a settings tree.
void LoadUIStrings();

} // namespace KVG
