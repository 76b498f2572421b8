// KVG::XMLName: an element name shared by the elements that bear it, counted
// so that the last of them frees it. A parse hands out one per distinct name
// through its XMLNameTable, so a tree of many elements holds few names.
#pragma once

#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "src/kvg/KVString.h"

namespace KVG {

class XMLName {
public:
  // A new name with one reference, the caller's.
  static XMLName *Make(std::string_view text);
  XMLName(const XMLName &) = delete;
  XMLName &operator=(const XMLName &) = delete;

  const KVString &GetText() const { return mText; }
  // The first eight bytes of the text, zero-filled past its end.
  U64 GetHead() const { return mHead; }
  std::string_view View() const { return {mText.CStr(), static_cast<size_t>(mText.Length())}; }
  // The name is "_extends".
  bool IsLink() const { return mIsLink; }

  void Retain() { mRefs.fetch_add(1, std::memory_order_relaxed); }
  // Gives back count references; frees the name when they were the last.
  void Release(S32 count = 1);

private:
  friend class XMLNameTable;
  explicit XMLName(std::string_view text);
  ~XMLName() = default;

  KVString mText;
  U64 mHead;
  std::atomic<S32> mRefs;
  // References the name's table holds ready to hand out (only that table
  // touches it).
  S32 mPrepaid;
  bool mIsLink;
};

// Gathers the releases of many names (a tree being deleted) and gives them
// back per name in few steps.
class XMLNameReleases {
public:
  XMLNameReleases() = default;
  ~XMLNameReleases();
  XMLNameReleases(const XMLNameReleases &) = delete;
  XMLNameReleases &operator=(const XMLNameReleases &) = delete;

  void Add(XMLName *name);

private:
  struct Slot {
    XMLName *name = nullptr;
    S32 count = 0;
  };
  static constexpr size_t kSlots = 16;
  Slot mSlots[kSlots];
};

// The names of one parse; holds a reference to each until it goes.
class XMLNameTable {
public:
  XMLNameTable() = default;
  ~XMLNameTable();
  XMLNameTable(const XMLNameTable &) = delete;
  XMLNameTable &operator=(const XMLNameTable &) = delete;

  // The shared name with this text, with a reference for the caller.
  // References are taken in batches, so most calls change no count.
  XMLName *Share(std::string_view text);
  // The shared name with this text, valid while the table is.
  XMLName *Intern(std::string_view text)
  {
    const size_t slot = SlotOf(text);
    XMLName *name = mRecent[slot];
    if (name && SameText(name->View(), text))
      return name;
    return InternSlow(text, slot);
  }

  // As Intern, for a text followed by at least eight readable bytes.
  XMLName *InternPadded(std::string_view text)
  {
    const size_t size = text.size();
    if (size - 1 >= 8)
      return Intern(text);
    const size_t slot = SlotOf(text);
    XMLName *name = mRecent[slot];
    U64 head;
    std::memcpy(&head, text.data(), 8);
    head &= ~0ull >> (64 - 8 * size);
    if (name && name->mHead == head && static_cast<size_t>(name->mText.Length()) == size)
      return name;
    return InternSlow(text, slot);
  }

private:
  static size_t SlotOf(std::string_view text)
  {
    return text.empty() ? 0 : (text.size() * 7 + static_cast<U8>(text.front()) * 3 + static_cast<U8>(text.back())) % kRecent;
  }
  // Names are short: a byte loop beats a call.
  static bool SameText(std::string_view a, std::string_view b)
  {
    if (a.size() != b.size())
      return false;
    for (size_t i = 0; i < a.size(); i++)
      if (a[i] != b[i])
        return false;
    return true;
  }
  XMLName *InternSlow(std::string_view text, size_t slot);

  // Keys view the names' own text.
  std::unordered_map<std::string_view, XMLName *> mNames;
  // The last name seen of each length and end letters: most look-ups end here.
  static constexpr size_t kRecent = 64;
  XMLName *mRecent[kRecent] = {};
};

} // namespace KVG
