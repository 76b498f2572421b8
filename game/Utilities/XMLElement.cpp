#include "game/Utilities/XMLElement.h"

#include <string>
#include <unordered_set>

#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLReader.h"
#include "platform/platform.h"
#include "src/kvg/KVStringTokenizer.h"

namespace KVG {

XMLElement::XMLElement() : XMLElement(KVString("noname")) {}

XMLElement::XMLElement(const KVString &name)
    : mName(name), mParent(nullptr), mOwner(nullptr), mLine(0), mResolving(false)
{
}

XMLElement::~XMLElement()
{
  if (mInherited.GetCount() == 0) {
    for (ListNode *node = mChildren.GetFirst(); node; node = node->next)
      delete static_cast<XMLElement *>(node->value);
    return;
  }
  std::vector<XMLElement *> own;
  GetOwnChildren(own);
  for (XMLElement *child : own)
    delete child;
}

void XMLElement::GetOwnChildren(std::vector<XMLElement *> &out) const
{
  // Inherited children belong to another element (which may be gone): they
  // are only compared, never touched.
  out.clear();
  S32 ownCount = mChildren.GetCount() - mInherited.GetCount();
  out.reserve(ownCount > 0 ? ownCount : 0);
  if (mInherited.GetCount() == 0) {
    for (ListNode *node = mChildren.GetFirst(); node; node = node->next)
      out.push_back(static_cast<XMLElement *>(node->value));
    return;
  }
  std::unordered_set<const void *> inherited;
  for (ListNode *node = mInherited.GetFirst(); node; node = node->next)
    inherited.insert(node->value);
  for (ListNode *node = mChildren.GetFirst(); node; node = node->next)
    if (inherited.empty() || !inherited.count(node->value))
      out.push_back(static_cast<XMLElement *>(node->value));
}

// ---- parsing ------------------------------------------------------------------

void XMLElement::Parse(XMLDocument &document, bool isAttribute)
{
  XMLReader &reader = *document.GetReader();
  mLine = reader.GetLine();
  mOwner = document.GetSink();

  if (isAttribute) {
    mName = reader.ReadName();
    reader.Expect('=', "property");
    mText = reader.ReadQuotedString();
    return;
  }

  if (!reader.EnterElement())
    return;
  if (reader.Is('?'))
    ParseHeader(document);
  else if (reader.Is('!'))
    ParseComment(document);

  mName = reader.ReadName();
  while (!reader.PastEnd() && !reader.Is('>') && !reader.Is('/')) {
    XMLElement *attribute = new XMLElement;
    attribute->Parse(document, true);
    AddChild(attribute);
  }
  if (reader.Is('/')) {
    reader.Expect('/', "start tag");
    reader.Expect('>', "start tag");
  } else {
    reader.Expect('>', "start tag");
    ParseContent(document);
  }
  reader.LeaveElement();
}

void XMLElement::ParseHeader(XMLDocument &document)
{
  XMLReader &reader = *document.GetReader();
  XMLElement *header = document.GetHeader();
  reader.Expect('?', "xml settings start");
  header->SetName(reader.ReadName());
  while (!reader.PastEnd() && !reader.Is('?')) {
    XMLElement *attribute = new XMLElement;
    attribute->Parse(document, true);
    header->AddChild(attribute);
  }
  reader.Expect('?', "xml settings end");
  reader.Expect('>', "xml file begin");
  reader.Expect('<', "xml file begin");
}

void XMLElement::ParseComment(XMLDocument &document)
{
  XMLReader &reader = *document.GetReader();
  reader.Expect('!', "xml comment start");
  reader.Expect('-', "xml comment start");
  reader.Expect('-', "xml comment start");
  while (!reader.PastEnd() && !reader.Is('-'))
    reader.Advance(true);
  reader.Expect('-', "xml comment end");
  reader.Expect('-', "xml comment end");
  reader.Expect('>', "xml comment end");
  reader.Expect('<', "xml element begin");
}

void XMLElement::ParseContent(XMLDocument &document)
{
  XMLReader &reader = *document.GetReader();
  // Gathered in the reader's buffer and stored once: appending to the string
  // one character at a time would copy it every time.
  std::u16string &text = reader.TextScratch();
  const size_t start = text.size();
  for (;;) {
    if (reader.PastEnd()) {
      reader.Report(KVString("missing end tag for <") + mName + ">");
      break;
    }
    if (!reader.Is('<')) {
      reader.ReadTextUntil('<', text);
      continue;
    }
    reader.Expect('<', "tag start");
    if (reader.Is('/')) {
      reader.Expect('/', "tag ending");
      KVString endName = reader.ReadName();
      if (endName != mName)
        reader.Report(KVString("end tag </") + endName + "> does not match <" + mName + ">");
      reader.Expect('>', "tag ending", false);
      break;
    }
    XMLElement *child = new XMLElement;
    child->Parse(document, false);
    AddChild(child);
  }
  mText = KVWString(text.data() + start, static_cast<S32>(text.size() - start));
  text.resize(start);
}

// ---- look-up ------------------------------------------------------------------

XMLElement *XMLElement::FindByPath(const KVString &path) const
{
  if (mChildren.GetCount() == 0)
    return nullptr;
  KVStringTokenizer names(path, "/");
  const XMLElement *current = this;
  while (names.HasMore()) {
    KVString name = names.Next();
    const XMLElement *found = current->FindChildByName(name);
    if (!found)
      return nullptr;
    if (found->mChildren.GetCount() == 0 && names.HasMore())
      return nullptr;
    current = found;
  }
  return const_cast<XMLElement *>(current);
}

XMLElement *XMLElement::FindByPathOrReport(const KVString &path) const
{
  XMLElement *found = FindByPath(path);
  if (!found && mOwner)
    mOwner->Alert(KVString("Error: ") + GetPath() + "/" + path + " not found!");
  return found;
}

KVString XMLElement::GetPath() const
{
  KVString path = mName;
  for (const XMLElement *e = mParent; e; e = e->mParent)
    path = e->mName + "/" + path;
  return path;
}

// ---- values -------------------------------------------------------------------

KVString XMLElement::GetText() const
{
  KVString text;
  mText.ToNarrow(text);
  return text;
}

S32 XMLElement::GetInt() const { return dAtoi(GetText().CStr()); }

F32 XMLElement::GetFloat() const { return dAtof(GetText().CStr()); }

bool XMLElement::GetBool() const { return GetInt() != 0 || GetText() == "true"; }

// ---- children -----------------------------------------------------------------

void XMLElement::SetOwnerOfTree(ErrorHandler *owner)
{
  // Iterative: own children only, each reached once.
  std::vector<XMLElement *> pending{this};
  std::vector<XMLElement *> own;
  while (!pending.empty()) {
    XMLElement *e = pending.back();
    pending.pop_back();
    e->mOwner = owner;
    e->GetOwnChildren(own);
    pending.insert(pending.end(), own.begin(), own.end());
  }
}

namespace {
// Moves whenever an element is renamed: every child index made before is stale.
U32 gRenameStamp = 0;
const S32 kIndexedChildCount = 32;
} // namespace

void XMLElement::SetName(const KVString &name)
{
  mName = name;
  ++gRenameStamp;
}

const XMLElement *XMLElement::FindChildByName(const KVString &name) const
{
  if (mChildren.GetCount() < kIndexedChildCount) {
    for (ListNode *node = mChildren.GetFirst(); node; node = node->next)
      if (static_cast<const XMLElement *>(node->value)->mName == name)
        return static_cast<const XMLElement *>(node->value);
    return nullptr;
  }
  if (!mIndex || mIndex->renameStamp != gRenameStamp) {
    mIndex.reset(new ChildIndex{{}, gRenameStamp});
    for (ListNode *node = mChildren.GetFirst(); node; node = node->next) {
      const XMLElement *child = static_cast<const XMLElement *>(node->value);
      mIndex->first.emplace(std::string_view(child->mName.CStr(), size_t(child->mName.Length())), child);
    }
  }
  auto hit = mIndex->first.find(std::string_view(name.CStr(), size_t(name.Length())));
  return hit == mIndex->first.end() ? nullptr : hit->second;
}

void XMLElement::AddChild(XMLElement *child)
{
  if (!child)
    return;
  mIndex.reset();
  child->mParent = this;
  mChildren.PushBack(child);
}

void XMLElement::RemoveChild(XMLElement *child)
{
  if (!child || !mChildren.Remove(child))
    return;
  mIndex.reset();
  if (mInherited.Remove(child))
    return;
  child->mParent = nullptr;
}

void XMLElement::InheritChildren(const XMLElement *source)
{
  if (!source)
    return;
  // Counted first: the source may be this element.
  S32 count = source->mChildren.GetCount();
  ListNode *node = source->mChildren.GetFirst();
  for (S32 i = 0; i < count && node; i++, node = node->next)
    InheritChild(static_cast<XMLElement *>(node->value));
}

void XMLElement::InheritChild(XMLElement *child)
{
  if (!child)
    return;
  mIndex.reset();
  mChildren.PushBack(child);
  mInherited.PushBack(child);
}

} // namespace KVG
