/*
 * Builds, edits, searches and deletes the element tree. Parse reads one element at the document's
 * reader and recurses for its content, hanging each finished child on the chain of own children;
 * names and texts of arena elements are borrowed from the arena, not owned. Later edits break the
 * arena when they add storage or move elements that dropping it in one step would handle wrongly.
 * Once a child is inherited, a separate list gives the order of all children, while the chain goes
 * on to tell which ones this element deletes.
 */
#include "game/Utilities/XMLElement.h"

#include <cstring>
#include <string>

#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLArena.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLReader.h"
#include "platform/platform.h"
#include "src/kvg/KVStringTokenizer.h"

namespace KVG {

namespace {

// The name of elements made without one; its first reference is never
// given back.
XMLName *NoNameKept()
{
  static XMLName *name = XMLName::Make("noname");
  return name;
}

// The same with a reference for the caller.
XMLName *NoName()
{
  XMLName *name = NoNameKept();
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
      mLastOwn(nullptr), mNextOwn(nullptr), mOwnCount(0), mWideText(false), mResolving(false), mLinkBelow(false),
      mTextOwned(false), mNameOwned(name != nullptr), mHeight(0), mOwner(nullptr), mArena(nullptr)
{
}

XMLElement::XMLElement(XMLArena &arena) : XMLElement(kUnnamed) { mArena = &arena; }

void *XMLElement::operator new(std::size_t size, XMLArena &arena) { return arena.CarveElement(size); }

// The language calls this form only when the constructor throws after CarveElement; it counts the
// carved element as gone.
void XMLElement::operator delete(void *block, XMLArena &arena) { arena.ElementGone(block, sizeof(XMLElement)); }

XMLElement *XMLElement::MakeParsed(XMLDocument &document)
{
  if (XMLArena *arena = document.GetArena())
    return new (*arena) XMLElement(*arena);
  return new XMLElement(kUnnamed);
}

// A destroying delete runs before the destructor, so mArena can still be read. For the top element
// of an intact arena the destructors are skipped altogether: no element there has an Extra, a pool
// text or a name reference of its own, so nothing outside the arena would leak.
void XMLElement::operator delete(XMLElement *element, std::destroying_delete_t)
{
  XMLArena *arena = element->mArena;
  if (arena && arena->IsIntact() && arena->GetRoot() == element) {
    arena->Drop();
    return;
  }
  element->~XMLElement();
  if (arena)
    arena->ElementGone(element, sizeof(XMLElement));
  else
    BlockPool::Free(element, sizeof(XMLElement));
}

XMLElement::~XMLElement()
{
  // Inherited children belong to another element (which may be gone): they
  // are never touched. The own subtree goes without recursion: each element's
  // own children join the front of the chain still to delete, and the
  // elements' names are given back together. The subtree of an intact arena
  // goes with its top element in one step.
  if (mFirstOwn) {
    XMLNameReleases names;
    XMLElement *pending = mFirstOwn;
    mFirstOwn = mLastOwn = nullptr;
    while (pending) {
      XMLElement *e = pending;
      pending = e->mNextOwn;
      XMLArena *arena = e->mArena;
      // A child added from another parse may top an arena that is still intact; it is dropped
      // whole, with its subtree still attached.
      if (arena && arena->IsIntact() && arena->GetRoot() == e) {
        arena->Drop();
        continue;
      }
      // With A (holding A1 and A2) and B pending, A is taken off, A2 is linked to B and the chain
      // becomes A1, A2, B. Clearing A's own pointers keeps its destructor from walking children
      // that are now pending.
      if (e->mFirstOwn) {
        e->mLastOwn->mNextOwn = pending;
        pending = e->mFirstOwn;
        e->mFirstOwn = e->mLastOwn = nullptr;
      }
      Destroy(e, names);
    }
  }
  FreeText();
  if (mName && mNameOwned)
    mName->Release();
}

void XMLElement::Destroy(XMLElement *e, XMLNameReleases &names)
{
  if (e->mName && e->mNameOwned)
    names.Add(e->mName);
  // Without this the destructor would release the name a second time.
  e->mName = nullptr;
  XMLArena *arena = e->mArena;
  e->~XMLElement();
  if (arena)
    arena->ElementGone(e, sizeof(XMLElement));
  else
    BlockPool::Free(e, sizeof(XMLElement));
}

void XMLElement::BreakArena() const
{
  if (mArena)
    mArena->Break();
}

void XMLElement::SetSharedName(XMLName *name)
{
  if (mName && mNameOwned)
    mName->Release();
  mName = name;
  mNameOwned = true;
}

void XMLElement::TakeParsedName(XMLDocument &document)
{
  XMLReader &reader = *document.GetReader();
  const std::string_view name = reader.ReadNameView();
  if (mArena) {
    // The arena's table keeps the name as long as the arena lives. Byte
    // text names lie in the text read, with its padding after them.
    mName = reader.IsWide() ? mArena->Names().Intern(name) : mArena->Names().InternPadded(name);
    mNameOwned = false;
  } else {
    SetSharedName(document.GetNames().Share(name));
  }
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
  // An Extra is a heap block that dropping the arena would not free, so making one breaks the
  // arena, even when the call comes from a const lookup or GetValueRef.
  if (!mExtra) {
    BreakArena();
    mExtra.reset(new Extra);
  }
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
  // The block size is worked out from the old length and width, so the block goes back before
  // those fields are cleared.
  if (mTextOwned)
    BlockPool::Free(mText, static_cast<dsize_t>(mTextLength) * (mWideText ? 2 : 1));
  mText = nullptr;
  mTextLength = 0;
  mWideText = false;
  mTextOwned = false;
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
  mTextOwned = true;
}

namespace {

// One character above 0xFF makes the whole text wide: four characters up to 0xE9 take 4 bytes, but
// with 0x20AC among them they take 8.
bool FitsBytes(const char16_t *chars, S32 count)
{
  for (S32 i = 0; i < count; i++)
    if (chars[i] > 0xFF)
      return false;
  return true;
}

void Narrow(char *out, const char16_t *chars, S32 count)
{
  for (S32 i = 0; i < count; i++)
    out[i] = static_cast<char>(chars[i]);
}

} // namespace

void XMLElement::StoreWide(const char16_t *chars, S32 count)
{
  FreeText();
  if (count <= 0)
    return;
  if (FitsBytes(chars, count)) {
    char *narrow = static_cast<char *>(BlockPool::Alloc(static_cast<dsize_t>(count)));
    Narrow(narrow, chars, count);
    mText = narrow;
  } else {
    mText = BlockPool::Alloc(static_cast<dsize_t>(count) * 2);
    dMemcpy(mText, chars, static_cast<dsize_t>(count) * 2);
    mWideText = true;
  }
  mTextLength = count;
  mTextOwned = true;
}

// For an element of the arena the text is borrowed: mTextOwned stays false and FreeText only
// forgets the pointer. inPlace may be true just for bytes in the buffer the arena takes over after
// the parse; text from the reader's gathering buffer has to be copied, as that is cut back and
// reused.
void XMLElement::SetParsedBytes(std::string_view bytes, bool inPlace)
{
  if (!mArena) {
    StoreBytes(bytes.data(), static_cast<S32>(bytes.size()));
    return;
  }
  FreeText();
  if (bytes.empty())
    return;
  if (inPlace) {
    mText = const_cast<char *>(bytes.data());
  } else {
    mText = mArena->CarveText(bytes.size(), 1);
    dMemcpy(mText, bytes.data(), static_cast<dsize_t>(bytes.size()));
  }
  mTextLength = static_cast<S32>(bytes.size());
}

void XMLElement::SetParsedWide(const char16_t *chars, S32 count)
{
  if (!mArena) {
    StoreWide(chars, count);
    return;
  }
  FreeText();
  if (count <= 0)
    return;
  if (FitsBytes(chars, count)) {
    char *narrow = static_cast<char *>(mArena->CarveText(static_cast<size_t>(count), 1));
    Narrow(narrow, chars, count);
    mText = narrow;
  } else {
    // Byte texts carved before may leave the arena at an odd address, so the alignment is asked
    // for.
    mText = mArena->CarveText(static_cast<size_t>(count) * 2, alignof(char16_t));
    dMemcpy(mText, chars, static_cast<dsize_t>(count) * 2);
    mWideText = true;
  }
  mTextLength = count;
}

void XMLElement::TakeText(const XMLReader &reader, size_t mark)
{
  if (reader.IsWide())
    SetParsedWide(reader.WideText().data() + mark, static_cast<S32>(reader.WideText().size() - mark));
  else
    SetParsedBytes(std::string_view(reader.ByteText()).substr(mark), false);
}

void XMLElement::SetText(const KVWString &text)
{
  // The new text is a pool block, which dropping the arena in one step would not give back.
  BreakArena();
  StoreWide(text.CStr(), text.Length());
}

KVString XMLElement::GetText() const
{
  if (!mWideText) {
    const char *bytes = static_cast<const char *>(mText);
    const void *zero = bytes ? std::memchr(bytes, 0, static_cast<size_t>(mTextLength)) : nullptr;
    S32 n = zero ? static_cast<S32>(static_cast<const char *>(zero) - bytes) : mTextLength;
    return KVString(bytes ? bytes : "", n);
  }
  // A low byte of 0 ends the text even in a character that is not 0: 0x61, 0x0100, 0x62 gives "a",
  // while 0x20AC is cut to 0xAC and kept.
  const char16_t *chars = static_cast<const char16_t *>(mText);
  S32 n = 0;
  while (n < mTextLength && (chars[n] & 0xFF) != 0)
    n++;
  std::string narrow(static_cast<size_t>(n), '\0');
  for (S32 i = 0; i < n; i++)
    narrow[i] = static_cast<char>(chars[i] & 0xFF);
  return KVString(narrow.data(), n);
}

// The result refers to one string kept in Extra. A text change only marks it stale, and the next
// call here overwrites it, so a reference held from before then shows the new text.
const KVWString &XMLElement::GetValueRef() const
{
  Extra &extra = GetExtra();
  if (!extra.widened) {
    if (mWideText) {
      extra.wide = KVWString(static_cast<const char16_t *>(mText), mTextLength);
    } else {
      // Read through U8 so that byte 0xE9 becomes 0x00E9; a signed char would widen to 0xFFE9.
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
    ParseAttribute(document);
    return;
  }

  // When EnterElement refuses, the element still needs a name, since GetName dereferences mName
  // without a test. An arena element borrows the reference that NoNameKept never gives back; a
  // pool element takes its own. LeaveElement is called only for elements that were entered.
  if (!reader.EnterElement()) {
    if (!mName) {
      mName = mArena ? NoNameKept() : NoName();
      mNameOwned = !mArena;
    }
    return;
  }
  // On well-formed input either call ends with the next '<' consumed, which puts the reader where
  // the element name starts.
  if (reader.Is('?'))
    ParseHeader(document);
  else if (reader.Is('!'))
    ParseComment(document);

  TakeParsedName(document);
  while (!reader.PastEnd() && !reader.Is('>') && !reader.Is('/')) {
    XMLElement *attribute = MakeParsed(document);
    attribute->mLine = reader.GetLine();
    attribute->mOwner = document.GetSink();
    attribute->ParseAttribute(document);
    // AppendOwn, not AddChild: the attribute comes from the same arena, which must stay intact. It
    // runs after the attribute is parsed because it looks at the name for links.
    AppendOwn(attribute);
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

void XMLElement::ParseAttribute(XMLDocument &document)
{
  XMLReader &reader = *document.GetReader();
  TakeParsedName(document);
  reader.Expect('=', "property");
  if (reader.IsWide()) {
    const size_t mark = reader.TextMark();
    reader.ReadQuotedString();
    TakeText(reader, mark);
    reader.CutText(mark);
  } else if (mArena) {
    // A new element of the arena: no text to free yet.
    const std::string_view value = reader.ReadQuotedView();
    mText = const_cast<char *>(value.data());
    mTextLength = static_cast<S32>(value.size());
    // Keeps the rule that an empty text is a null mText.
    if (value.empty())
      mText = nullptr;
  } else {
    // Without an arena the bytes are copied, whatever inPlace says, because nothing would keep the
    // read text alive.
    SetParsedBytes(reader.ReadQuotedView(), true);
  }
}

void XMLElement::ParseHeader(XMLDocument &document)
{
  XMLReader &reader = *document.GetReader();
  XMLElement *header = document.GetHeader();
  reader.Expect('?', "xml settings start");
  header->SetName(reader.ReadName());
  while (!reader.PastEnd() && !reader.Is('?')) {
    // From the pool, not the arena: the header stays with the document and may outlive the top
    // element, whose deletion can free the arena.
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
  // after it and cut it back. Byte text in one run (most texts) is not
  // gathered: it is kept where it lies, or copied from there.
  const size_t mark = reader.TextMark();
  const bool wide = reader.IsWide();
  std::string_view firstRun;
  S32 runs = 0;
  for (;;) {
    // Text gathered so far is still stored below, so the tree keeps the part that was read.
    if (reader.PastEnd()) {
      reader.Report(KVString("missing end tag for <") + GetName() + ">");
      break;
    }
    if (!reader.Is('<')) {
      if (wide) {
        reader.ReadTextUntil('<');
        continue;
      }
      // For "ab", a child, then "cd": "ab" becomes firstRun and is not copied; at "cd" runs is 1,
      // so "ab" is appended, then "cd", and the element's text is "abcd". The child in between has
      // cut the buffer back to where it found it.
      const std::string_view run = reader.ReadRunUntil('<');
      if (runs == 1)
        reader.AppendBytes(firstRun);
      if (runs == 0)
        firstRun = run;
      else
        reader.AppendBytes(run);
      runs++;
      continue;
    }
    reader.Expect('<', "tag start");
    if (reader.Is('/')) {
      reader.Expect('/', "tag ending");
      if (reader.SkipName(*mName)) {
        reader.Expect('>', "tag ending", false);
        break;
      }
      std::string_view endName = reader.ReadNameView();
      // A wrong end tag is reported but still closes this element. With b open inside a, an end
      // tag for a closes b with this report; if the input stops there, a then reports its own
      // missing end tag.
      if (endName != mName->View())
        reader.Report(KVString("end tag </") + KVString(endName.data(), static_cast<S32>(endName.size())) +
                      "> does not match <" + GetName() + ">");
      reader.Expect('>', "tag ending", false);
      break;
    }
    XMLElement *child = MakeParsed(document);
    child->Parse(document, false);
    AppendOwn(child);
  }
  if (wide || runs > 1) {
    TakeText(reader, mark);
    reader.CutText(mark);
  } else if (runs == 1) {
    SetParsedBytes(firstRun, true);
  }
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
  // Called with "x/y" on item below top, this reports "Error: top/item/x/y not found!". Without an
  // owner, as after a strict parse, the failure is silent.
  if (!found && mOwner)
    mOwner->Alert(KVString("Error: ") + GetPath() + "/" + path + " not found!");
  return found;
}

KVString XMLElement::GetPath() const
{
  KVString path = GetName();
  // mParent is the owning parent, so an inherited child gives the path of the element it came
  // from.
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
  BreakArena();
  // The new name is made before the old one is released, because the argument may be the old
  // name's own text, as in SetName(GetName()).
  XMLName *renamed = XMLName::Make(std::string_view(name.CStr(), static_cast<size_t>(name.Length())));
  if (mNameOwned)
    mName->Release();
  mName = renamed;
  mNameOwned = true;
  ++gRenameStamp;
  // The climb stops at the first ancestor already marked: marks are passed on upwards when set, so
  // those above it are marked too.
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
  // The keys are views into the names, so after a rename they may point to freed text; the stamp
  // makes the index be rebuilt before it is searched.
  if (!extra.indexed || extra.renameStamp != gRenameStamp) {
    extra.index.clear();
    ChildIterator children(this);
    while (children.HasMore()) {
      const XMLElement *child = children.Next();
      // emplace leaves an existing key alone, so of two children with one name the first is found,
      // as in the scan above.
      extra.index.emplace(child->mName->View(), child);
    }
    extra.indexed = true;
    extra.renameStamp = gRenameStamp;
  }
  auto hit = extra.index.find(std::string_view(name.CStr(), size_t(name.Length())));
  return hit == extra.index.end() ? nullptr : hit->second;
}

// Links the child without touching any arena. Its old parent and sibling links are overwritten, so
// it must be in no other chain. The parse calls this once the child is complete, when its flag and
// height are final.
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
  // Most children change neither flag nor height (the first step of
  // NoteDescendant, inline).
  if (child->mLinkBelow || !child->mName || child->mName->IsLink() || child->mHeight >= mHeight)
    NoteDescendant(child);
}

// Climbs until an element gains nothing, since those above it already allow for it. Adding a child
// of height 1 to an element of height 1 makes that 2, a parent of height 2 becomes 3, and a
// grandparent of height 5 stops the climb.
void XMLElement::NoteDescendant(const XMLElement *child)
{
  bool link = child->mLinkBelow || (child->mName && child->mName->IsLink());
  // Saturates instead of wrapping: 0xFFFD gives 0xFFFE, and 0xFFFE or more gives kHeightUnknown.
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
  // This tree gains an element its arena's deletion would not reach, and
  // the child (unless the top of its arena's tree) leaves that tree.
  BreakArena();
  if (child->mArena && child->mArena->GetRoot() != child)
    child->BreakArena();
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
  // Otherwise dropping the arena would free the child although it is no longer below the top
  // element.
  if (child->mArena && child->mArena->GetRoot() != child)
    child->BreakArena();
  (previous ? previous->mNextOwn : mFirstOwn) = child->mNextOwn;
  if (mLastOwn == child)
    mLastOwn = previous;
  child->mNextOwn = nullptr;
  child->mParent = nullptr;
  // mLinkBelow and mHeight are not lowered; they are upper bounds, and exact values would need a
  // walk over the children left. The caller now has to delete the child or add it elsewhere.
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

// The child keeps its parent, and the link flag and height of this element stay, as they speak of
// own descendants. The lists hold plain pointers, so the child must not be reached through them
// once its owner has deleted it.
void XMLElement::InheritChild(XMLElement *child)
{
  if (!child)
    return;
  DropIndex();
  Extra &extra = GetExtra();
  // With own children a and b, inheriting c makes the list a, b, c and the inherited list c;
  // mOwnCount stays 2 while GetChildCount now gives 3.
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
