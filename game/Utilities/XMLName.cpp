#include "game/Utilities/XMLName.h"

namespace KVG {

XMLName::XMLName(std::string_view text) : mText(text.data(), static_cast<S32>(text.size())), mRefs(1) {}

XMLName *XMLName::Make(std::string_view text) { return new XMLName(text); }

void XMLName::Release()
{
  if (mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

XMLNameTable::~XMLNameTable()
{
  for (auto &entry : mNames)
    entry.second->Release();
}

XMLName *XMLNameTable::Share(std::string_view text)
{
  const size_t slot = text.empty() ? 0
                                   : (text.size() * 7 + static_cast<U8>(text.front()) * 3 + static_cast<U8>(text.back())) %
                                         kRecent;
  XMLName *name = mRecent[slot];
  if (!name || name->View() != text) {
    auto hit = mNames.find(text);
    if (hit != mNames.end()) {
      name = hit->second;
    } else {
      name = XMLName::Make(text);
      mNames.emplace(name->View(), name);
    }
    mRecent[slot] = name;
  }
  name->Retain();
  return name;
}

} // namespace KVG
