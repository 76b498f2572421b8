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
  // Siblings often repeat a name: the last one is tried first.
  XMLName *name = mLast;
  if (!name || name->View() != text) {
    auto hit = mNames.find(text);
    if (hit != mNames.end()) {
      name = hit->second;
    } else {
      name = XMLName::Make(text);
      mNames.emplace(name->View(), name);
    }
    mLast = name;
  }
  name->Retain();
  return name;
}

} // namespace KVG
