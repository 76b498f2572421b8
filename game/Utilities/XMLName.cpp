/*
 * Keeps one counted object per distinct text in a table and moves references in bulk to spare
 * atomic operations. The table takes them in batches and hands them out through Share;
 * XMLNameReleases collects returned ones per name. A name outlives its table while shared
 * references remain.
 */
#include "game/Utilities/XMLName.h"

#include <cstdint>
#include <cstring>

namespace KVG {

XMLName::XMLName(std::string_view text)
    : mText(text.data(), static_cast<S32>(text.size())), mHead(0), mRefs(1), mPrepaid(0), mIsLink(text == "_extends")
{
  if (!text.empty())
    std::memcpy(&mHead, text.data(), text.size() < 8 ? text.size() : 8);
}

XMLName *XMLName::Make(std::string_view text) { return new XMLName(text); }

void XMLName::Release(S32 count)
{
  if (mRefs.fetch_sub(count, std::memory_order_acq_rel) == count)
    delete this;
}

XMLNameReleases::~XMLNameReleases()
{
  for (Slot &slot : mSlots)
    if (slot.name)
      slot.name->Release(slot.count);
}

void XMLNameReleases::Add(XMLName *name)
{
  Slot &slot = mSlots[(reinterpret_cast<uintptr_t>(name) >> 4) % kSlots];
  // A name that lands in an occupied slot pushes the earlier one out, whose gathered references
  // are given back at once.
  if (slot.name != name) {
    if (slot.name)
      slot.name->Release(slot.count);
    slot.name = name;
    slot.count = 0;
  }
  slot.count++;
}

XMLNameTable::~XMLNameTable()
{
  for (auto &entry : mNames) {
    XMLName *name = entry.second;
    // The table's own reference plus those never handed out: after three Share calls on one name,
    // 1 + 1021 go back and 3 stay with the callers.
    const S32 held = 1 + name->mPrepaid;
    name->mPrepaid = 0;
    name->Release(held);
  }
}

XMLName *XMLNameTable::Share(std::string_view text)
{
  XMLName *name = Intern(text);
  if (name->mPrepaid == 0) {
    constexpr S32 kBatch = 1024;
    name->mRefs.fetch_add(kBatch, std::memory_order_relaxed);
    name->mPrepaid = kBatch;
  }
  name->mPrepaid--;
  return name;
}

XMLName *XMLNameTable::InternSlow(std::string_view text, size_t slot)
{
  XMLName *name;
  auto hit = mNames.find(text);
  if (hit != mNames.end()) {
    name = hit->second;
  } else {
    name = XMLName::Make(text);
    mNames.emplace(name->View(), name);
  }
  mRecent[slot] = name;
  return name;
}

} // namespace KVG
