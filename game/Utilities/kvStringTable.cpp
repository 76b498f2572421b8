/*
 * Stores texts in a map under the hash of their names, with each entry owning copies of both
 * strings. Insert, InsertKey, LoadFromXML and Load all add new entries through Add, and every
 * change draws a new stamp from one process-wide counter. SameEntries uses the stamps to skip
 * comparing tables already known to be equal. The user-interface strings are one such table,
 * filled from the settings tree.
 */
#include "game/Utilities/kvStringTable.h"

#include <atomic>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLElement.h"
#include "game/Utilities/XMLSettings.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

bool IsSet(const char *text) { return text && *text; }

char *CopyText(const char *text, dsize_t &size)
{
  // The size includes the closing zero, so "Farm" gives 5. The caller owns the copy and releases
  // it with dFree.
  size = dStrlen(text) + 1;
  char *copy = static_cast<char *>(dMalloc(size));
  dMemcpy(copy, text, size);
  return copy;
}

// Reports through the game data application's alert box; without one the
// report goes to the console.
void ReportDuplicate(const char *name, const char *text)
{
  const KVString message =
      KVString("String with same id already exists in table.\n*ID*: ") + name + "\n*ENTRY*: " + text;
  if (gGameApp)
    gGameApp->Alert(message);
  else
    Con::warnf("%s", message.CStr());
}

} // namespace

U32 HashString(const char *name) { return _StringTable::hashString(name); }

namespace {
// All tables draw from this counter, so two separate changes do not share a stamp. Only uniqueness
// matters, which is why relaxed ordering is enough.
std::atomic<U64> gNextStamp{0};
} // namespace

// ---- KVSTKey --------------------------------------------------------------------

KVSTKey::KVSTKey(const char *name) : mName(dStrdup(name ? name : "")), mKey(HashString(mName)) {}

KVSTKey::KVSTKey(const KVSTKey &other) : mName(dStrdup(other.mName)), mKey(other.mKey) {}

KVSTKey::~KVSTKey() { dFree(mName); }

// ---- KVStringTable --------------------------------------------------------------

KVStringTable::KVStringTable() { Changed(); }

KVStringTable::KVStringTable(const KVStringTable &other)
{
  CopyFrom(other);
  // Set last, because each Add inside CopyFrom has given this table a fresh stamp of its own.
  mStamp = other.mStamp;
}

KVStringTable &KVStringTable::operator=(const KVStringTable &other)
{
  // Assigning a table to itself must do nothing, since Clear would free the very entries about to
  // be copied.
  if (this != &other) {
    Clear();
    CopyFrom(other);
    mStamp = other.mStamp;
  }
  return *this;
}

void KVStringTable::Changed() { mStamp = gNextStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

KVStringTable::~KVStringTable() { Clear(); }

void KVStringTable::CopyFrom(const KVStringTable &other)
{
  for (const auto &[key, entry] : other.mEntries)
    Add(key, entry.name.GetName(), entry.text);
}

void KVStringTable::Add(U32 key, const char *name, const char *text)
{
  dsize_t size = 0;
  char *copy = CopyText(text, size);
  // The key must be free, as both callers and CopyFrom ensure: emplace leaves an existing entry
  // alone, and the new text copy would then have no owner.
  mEntries.emplace(key, Entry{KVSTKey(name), copy, size});
  Changed();
}

bool KVStringTable::Insert(const char *name, const char *text)
{
  if (!IsSet(name) || !IsSet(text))
    return false;
  const U32 key = HashString(name);
  auto found = mEntries.find(key);
  if (found == mEntries.end()) {
    Add(key, name, text);
    return true;
  }
  // A repeat whose name differs only in letter case also ends here; the spelling stored first
  // stays.
  if (dStrcmp(found->second.text, text) == 0)
    return true;
  ReportDuplicate(name, text);
  return false;
}

bool KVStringTable::InsertKey(const char *name, const char *text)
{
  if (!IsSet(name) || !text)
    return false;
  const U32 key = HashString(name);
  auto found = mEntries.find(key);
  if (found == mEntries.end()) {
    Add(key, name, text);
    return true;
  }
  Entry &entry = found->second;
  Changed();
  const dsize_t size = dStrlen(text) + 1;
  // The buffer is reused when the new text fits. After "abcdef" (7 bytes), "abc" needs 4 and is
  // written in place; the size stays 7, so a later text of six characters still fits.
  if (size <= entry.size) {
    dMemcpy(entry.text, text, size);
  } else {
    dFree(entry.text);
    entry.text = CopyText(text, entry.size);
  }
  return true;
}

bool KVStringTable::SameEntries(const KVStringTable &other) const
{
  if (mStamp == other.mStamp)
    return true;
  if (mEntries.size() != other.mEntries.size())
    return false;
  // Both maps are in key order and of equal size, so stepping them side by side pairs the entries,
  // and testing one end is enough.
  for (auto a = mEntries.begin(), b = other.mEntries.begin(); a != mEntries.end(); ++a, ++b)
    if (a->first != b->first || dStrcmp(a->second.name.GetName(), b->second.name.GetName()) != 0 ||
        dStrcmp(a->second.text, b->second.text) != 0)
      return false;
  // Taking the other stamp makes the next comparison immediate until either table changes. This
  // writes to the table although the method is const.
  mStamp = other.mStamp;
  return true;
}

bool KVStringTable::GetText(U32 key, const char *&text) const
{
  auto found = mEntries.find(key);
  if (found == mEntries.end())
    return false;
  text = found->second.text;
  return true;
}

bool KVStringTable::GetTextByName(const char *name, const char *&text) const
{
  return name && GetText(HashString(name), text);
}

bool KVStringTable::GetKeyName(U32 key, const char *&name) const
{
  auto found = mEntries.find(key);
  if (found == mEntries.end())
    return false;
  name = found->second.name.GetName();
  return true;
}

void KVStringTable::RemoveByName(const char *name)
{
  if (!name)
    return;
  auto found = mEntries.find(HashString(name));
  if (found == mEntries.end())
    return;
  // An entry does not free its text itself, so this comes before the erase; the name goes with its
  // KVSTKey.
  dFree(found->second.text);
  mEntries.erase(found);
  Changed();
}

void KVStringTable::Clear()
{
  for (auto &[key, entry] : mEntries)
    dFree(entry.text);
  mEntries.clear();
  Changed();
}

void KVStringTable::LoadFromXML(const XMLElement *element)
{
  if (!element)
    return;
  XMLElement::ChildIterator children(element);
  while (children.HasMore()) {
    const XMLElement *child = children.Next();
    // The result is ignored, so a child without text or with a conflicting one is passed over and
    // the rest still load.
    Insert(child->GetName().ToLower().CStr(), child->GetText().CStr());
  }
}

bool KVStringTable::Save(FileStream &stream) const
{
  stream.WriteInt(GetCount());
  for (const auto &[key, entry] : mEntries) {
    stream.WriteString(entry.name.GetName());
    stream.WriteString(entry.text);
  }
  return true;
}

bool KVStringTable::Load(FileStream &stream)
{
  Clear();
  // A negative count turns into a very large one here; the stream check in the loop is what ends
  // the reading then.
  const U32 count = static_cast<U32>(stream.ReadInt());
  for (U32 i = 0; i < count && stream.IsGood(); i++) {
    const KVString name = stream.ReadString();
    const KVString text = stream.ReadString();
    // Checked again after both reads, so an entry cut off by the end of the stream is not stored.
    if (stream.IsGood())
      Insert(name.CStr(), text.CStr());
  }
  return true;
}

// ---- the user-interface strings -------------------------------------------------

KVStringTable &GetUIStringTable()
{
  static KVStringTable table;
  return table;
}

void LoadUIStrings()
{
  if (!gXMLSettings)
    return;
  if (XMLElement *strings = gXMLSettings->GetElement("stringtable/uistrings"))
    GetUIStringTable().LoadFromXML(strings);
}

} // namespace KVG
