#include "game/Utilities/XMLElement.h"

#include <cstring>
#include <string>

#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLReader.h"
#include "platform/platform.h"
#include "src/kvg/KVStringTokenizer.h"

namespace KVG {

namespace {

// The name of elements made without one, with a reference for the caller;
// the first reference is never given back.
XMLName *NoName()
{
  static XMLName *name = XMLName::Make("noname");
  name->Retain();
  return name;
}

// Elements about to be parsed: Parse gives the name.
XMLName *const kUnnamed = nullptr;

} // namespace

XMLElement::XMLElement() : XMLElement(NoName()) {}

XMLElement::XMLElement(const KVString &name)
    : XMLElement(XMLName::Make(std::string_view(name.CStr(), static_cast<size_t>(name.Length()))))
{
}

XMLElement::XMLElement(XMLName *name)
    : mName(name), mText(nullptr), mTextLength(0), mLine(0), mParent(nullptr), mFirstOwn(nullptr),
      mLastOwn(nullptr), mNextOwn(nullptr), mOwnCount(0), mWideText(false), mResolving(false), mLinkBelow(false), mHeight(0),
      mOwner(nullptr)
{
}

XMLElement::~XMLElement()
{
  // Inherited children belong to another element (which may be gone): they
  // are never touched. The own subtree goes without recursion: each element's
  // own children join the front of the chain still to delete, and the
  // elements' names are given back together.
  if (mFirstOwn) {
    XMLNameReleases names;
    XMLElement *pending = mFirstOwn;
    mFirstOwn = mLastOwn = nullptr;
    while (pending) {
      XMLElement *e = pending;
      pending = e->mNextOwn;
      if (e->mFirstOwn) {
        e->mLastOwn->mNextOwn = pending;
        pending = e->mFirstOwn;
        e->mFirstOwn = e->mLastOwn = nullptr;
      }
      if (e->mName) {
        names.Add(e->mName);
        e->mName = nullptr;
      }
      delete e;
    }
  }
  FreeText();
  if (mName)
    mName->Release();
}

void XMLElement::SetSharedName(XMLName *name)
{
  if (mName)
    mName->Release();
  mName = name;
}

void XMLElement::GetOwnChildren(std::vector<XMLElement *> &out) const
{
  out.clear();
  out.reserve(static_cast<size_t>(mOwnCount));
  for (XMLElement *child = mFirstOwn; child; child = child->mNextOwn)
    out.push_back(child);
}

XMLElement::Extra &XMLElement::GetExtra() const
{
  if (!mExtra)
    mExtra.reset(new Extra);
  return *mExtra;
}

XMLElement *XMLElement::GetChildAt(S32 index) const
{
  if (mExtra && mExtra->ordered)
    return static_cast<XMLElement *>(mExtra->children.GetAt(index));
  if (index < 0 || index >= mOwnCount)
    return nullptr;
  XMLElement *child = mFirstOwn;
  while (index-- > 0)
    child = child->mNextOwn;
  return child;
}

XMLElement::ChildIterator::ChildIterator(const XMLElement *element) : mNode(nullptr), mElement(nullptr)
{
  if (element->mExtra && element->mExtra->ordered)
    mNode = element->mExtra->children.GetFirst();
  else
    mElement = element->mFirstOwn;
}

XMLElement *XMLElement::ChildIterator::Next()
{
  XMLElement *current = nullptr;
  if (mNode) {
    current = static_cast<XMLElement *>(mNode->value);
    mNode = mNode->next;
  } else if (mElement) {
    current = mElement;
    mElement = mElement->mNextOwn;
  }
  return current;
}

// ---- text ---------------------------------------------------------------------

void XMLElement::FreeText()
{
  if (mText)
    BlockPool::Free(mText, static_cast<dsize_t>(mTextLength) * (mWideText ? 2 : 1));
  mText = nullptr;
  mTextLength = 0;
  mWideText = false;
  if (mExtra)
    mExtra->widened = false;
}

void XMLElement::StoreBytes(const char *bytes, S32 count)
{
  FreeText();
  if (count <= 0)
    return;
  mText = BlockPool::Alloc(static_cast<dsize_t>(count));
  dMemcpy(mText, bytes, static_cast<dsize_t>(count));
  mTextLength = count;
}

void XMLElement::StoreWide(const char16_t *chars, S32 count)
{
  bool bytes = true;
  for (S32 i = 0; i < count && bytes; i++)
    bytes = chars[i] <= 0xFF;
  if (bytes) {
    FreeText();
    if (count <= 0)
      return;
    char *narrow = static_cast<char *>(BlockPool::Alloc(static_cast<dsize_t>(count)));
    for (S32 i = 0; i < count; i++)
      narrow[i] = static_cast<char>(chars[i]);
    mText = narrow;
    mTextLength = count;
    return;
  }
  FreeText();
  mText = BlockPool::Alloc(static_cast<dsize_t>(count) * 2);
  dMemcpy(mText, chars, static_cast<dsize_t>(count) * 2);
  mTextLength = count;
  mWideText = true;
}

void XMLElement::TakeText(const XMLReader &reader, size_t mark)
{
  if (reader.IsWide())
    StoreWide(reader.WideText().data() + mark, static_cast<S32>(reader.WideText().size() - mark));
  else
    StoreBytes(reader.ByteText().data() + mark, static_cast<S32>(reader.ByteText().size() - mark));
}

void XMLElement::SetText(const KVWString &text) { StoreWide(text.CStr(), text.Length()); }

KVString XMLElement::GetText() const
{
  if (!mWideText) {
    const char *bytes = static_cast<const char *>(mText);
    const void *zero = bytes ? std::memchr(bytes, 0, static_cast<size_t>(mTextLength)) : nullptr;
    S32 n = zero ? static_cast<S32>(static_cast<const char *>(zero) - bytes) : mTextLength;
    return KVString(bytes ? bytes : "", n);
  }
  const char16_t *chars = static_cast<const char16_t *>(mText);
  S32 n = 0;
  while (n < mTextLength && (chars[n] & 0xFF) != 0)
    n++;
  std::string narrow(static_cast<size_t>(n), '\0');
  for (S32 i = 0; i < n; i++)
    narrow[i] = static_cast<char>(chars[i] & 0xFF);
  return KVString(narrow.data(), n);
}

const KVWString &XMLElement::GetValueRef() const
{
  Extra &extra = GetExtra();
  if (!extra.widened) {
    if (mWideText) {
      extra.wide = KVWString(static_cast<const char16_t *>(mText), mTextLength);
    } else {
      std::u16string wide(static_cast<const U8 *>(mText), static_cast<const U8 *>(mText) + mTextLength);
      extra.wide = KVWString(wide.data(), mTextLength);
    }
    extra.widened = true;
  }
  return extra.wide;
}

// ---- parsing ------------------------------------------------------------------

void XMLElement::Parse(XMLDocument &document, bool isAttribute)
{
  XMLReader &reader = *document.GetReader();
  mLine = reader.GetLine();
  mOwner = document.GetSink();

  if (isAttribute) {
    SetSharedName(reader.ReadSharedName());
    reader.Expect('=', "property");
    const size_t mark = reader.TextMark();
    reader.ReadQuotedString();
    TakeText(reader, mark);
    reader.CutText(mark);
    return;
  }

  if (!reader.EnterElement()) {
    if (!mName)
      mName = NoName();
    return;
  }
  if (reader.Is('?'))
    ParseHeader(document);
  else if (reader.Is('!'))
    ParseComment(document);

  SetSharedName(reader.ReadSharedName());
  while (!reader.PastEnd() && !reader.Is('>') && !reader.Is('/')) {
    XMLElement *attribute = new XMLElement(kUnnamed);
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
    XMLElement *attribute = new XMLElement(kUnnamed);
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
  // Gathered in the reader's buffer and stored once: children gather theirs
  // after it and cut it back.
  const size_t mark = reader.TextMark();
  for (;;) {
    if (reader.PastEnd()) {
      reader.Report(KVString("missing end tag for <") + GetName() + ">");
      break;
    }
    if (!reader.Is('<')) {
      reader.ReadTextUntil('<');
      continue;
    }
    reader.Expect('<', "tag start");
    if (reader.Is('/')) {
      reader.Expect('/', "tag ending");
      std::string_view endName = reader.ReadNameView();
      if (endName != mName->View())
        reader.Report(KVString("end tag </") + KVString(endName.data(), static_cast<S32>(endName.size())) +
                      "> does not match <" + GetName() + ">");
      reader.Expect('>', "tag ending", false);
      break;
    }
    XMLElement *child = new XMLElement(kUnnamed);
    child->Parse(document, false);
    AddChild(child);
  }
  TakeText(reader, mark);
  reader.CutText(mark);
}

// ---- look-up ------------------------------------------------------------------

XMLElement *XMLElement::FindByPath(const KVString &path) const
{
  if (GetChildCount() == 0)
    return nullptr;
  KVStringTokenizer names(path, "/");
  const XMLElement *current = this;
  while (names.HasMore()) {
    KVString name = names.Next();
    const XMLElement *found = current->FindChildByName(name);
    if (!found)
      return nullptr;
    if (found->GetChildCount() == 0 && names.HasMore())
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
  KVString path = GetName();
  for (const XMLElement *e = mParent; e; e = e->mParent)
    path = e->GetName() + "/" + path;
  return path;
}

// ---- values -------------------------------------------------------------------

S32 XMLElement::GetInt() const { return dAtoi(GetText().CStr()); }

F32 XMLElement::GetFloat() const { return dAtof(GetText().CStr()); }

bool XMLElement::GetBool() const { return GetInt() != 0 || GetText() == "true"; }

// ---- children -----------------------------------------------------------------

void XMLElement::SetOwnerOfTree(ErrorHandler *owner)
{
  // Iterative: own children only, each reached once.
  std::vector<XMLElement *> pending{this};
  while (!pending.empty()) {
    XMLElement *e = pending.back();
    pending.pop_back();
    e->mOwner = owner;
    for (XMLElement *child = e->mFirstOwn; child; child = child->mNextOwn)
      pending.push_back(child);
  }
}

namespace {
// Moves whenever an element is renamed: every child index made before is stale.
U32 gRenameStamp = 0;
const S32 kIndexedChildCount = 32;
} // namespace

void XMLElement::SetName(const KVString &name)
{
  XMLName *renamed = XMLName::Make(std::string_view(name.CStr(), static_cast<size_t>(name.Length())));
  mName->Release();
  mName = renamed;
  ++gRenameStamp;
  if (renamed->IsLink())
    for (XMLElement *e = mParent; e && !e->mLinkBelow; e = e->mParent)
      e->mLinkBelow = true;
}

void XMLElement::DropIndex() const
{
  if (mExtra && mExtra->indexed) {
    mExtra->index.clear();
    mExtra->indexed = false;
  }
}

const XMLElement *XMLElement::FindChildByName(const KVString &name) const
{
  if (GetChildCount() < kIndexedChildCount) {
    ChildIterator children(this);
    while (children.HasMore()) {
      const XMLElement *child = children.Next();
      if (child->GetName() == name)
        return child;
    }
    return nullptr;
  }
  Extra &extra = GetExtra();
  if (!extra.indexed || extra.renameStamp != gRenameStamp) {
    extra.index.clear();
    ChildIterator children(this);
    while (children.HasMore()) {
      const XMLElement *child = children.Next();
      extra.index.emplace(child->mName->View(), child);
    }
    extra.indexed = true;
    extra.renameStamp = gRenameStamp;
  }
  auto hit = extra.index.find(std::string_view(name.CStr(), size_t(name.Length())));
  return hit == extra.index.end() ? nullptr : hit->second;
}

void XMLElement::AppendOwn(XMLElement *child)
{
  child->mParent = this;
  child->mNextOwn = nullptr;
  if (mLastOwn)
    mLastOwn->mNextOwn = child;
  else
    mFirstOwn = child;
  mLastOwn = child;
  mOwnCount++;
  NoteDescendant(child);
}

void XMLElement::NoteDescendant(const XMLElement *child)
{
  bool link = child->mLinkBelow || (child->mName && child->mName->IsLink());
  U16 height = child->mHeight >= kHeightUnknown - 1 ? kHeightUnknown : static_cast<U16>(child->mHeight + 1);
  for (XMLElement *e = this; e; e = e->mParent) {
    bool changed = false;
    if (link && !e->mLinkBelow)
      changed = e->mLinkBelow = true;
    if (e->mHeight < height) {
      e->mHeight = height;
      changed = true;
    }
    if (!changed)
      break;
    height = height == kHeightUnknown ? kHeightUnknown : static_cast<U16>(height + 1);
  }
}

void XMLElement::AddChild(XMLElement *child)
{
  if (!child)
    return;
  DropIndex();
  AppendOwn(child);
  if (mExtra && mExtra->ordered)
    mExtra->children.PushBack(child);
}

void XMLElement::RemoveChild(XMLElement *child)
{
  if (!child)
    return;
  Extra *extra = mExtra && mExtra->ordered ? mExtra.get() : nullptr;
  if (extra) {
    if (!extra->children.Remove(child))
      return;
    DropIndex();
    if (extra->inherited.Remove(child))
      return;
  }
  // An own child: out of the chain.
  XMLElement *previous = nullptr;
  XMLElement *e = mFirstOwn;
  while (e && e != child) {
    previous = e;
    e = e->mNextOwn;
  }
  if (!e)
    return;
  DropIndex();
  (previous ? previous->mNextOwn : mFirstOwn) = child->mNextOwn;
  if (mLastOwn == child)
    mLastOwn = previous;
  child->mNextOwn = nullptr;
  child->mParent = nullptr;
  mOwnCount--;
}

void XMLElement::InheritChildren(const XMLElement *source)
{
  if (!source)
    return;
  // Gathered first: the source may be this element.
  std::vector<XMLElement *> children;
  ChildIterator it(source);
  while (it.HasMore())
    children.push_back(it.Next());
  for (XMLElement *child : children)
    InheritChild(child);
}

void XMLElement::InheritChild(XMLElement *child)
{
  if (!child)
    return;
  DropIndex();
  Extra &extra = GetExtra();
  if (!extra.ordered) {
    // From here on the children list holds the order.
    for (XMLElement *own = mFirstOwn; own; own = own->mNextOwn)
      extra.children.PushBack(own);
    extra.ordered = true;
  }
  extra.children.PushBack(child);
  extra.inherited.PushBack(child);
}

} // namespace KVG
