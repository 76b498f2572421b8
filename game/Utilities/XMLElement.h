// KVG::XMLElement: one node of an XML tree. Attributes are children too and
// come first. Children taken over through "_extends" are in the children list
// (after the element's own) and in the inherited list; they stay owned by,
// and keep the parent of, the element they came from. An element deletes its
// own children, never inherited ones.
//
// The tree is compact: a name is shared by the elements of a parse that bear
// it, a text whose characters all fit a byte is kept as bytes, and own
// children are linked through the children themselves. Parsed elements and
// their texts lie in the arena of their parse (XMLArena.h); elements made
// with new come from the block pool. Either kind may join any tree.
//
// Paths are "/"-separated names; empty names (doubled, leading or trailing
// "/") are skipped. Lookups are case-sensitive and take the first child of a
// name, so an element's own child hides an inherited one.
#pragma once

#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/Utilities/XMLName.h"
#include "src/kvg/BlockPool.h"
#include "src/kvg/KVString.h"
#include "src/kvg/KVWString.h"
#include "src/kvg/List.h"

namespace KVG {

class ErrorHandler;
class XMLArena;
class XMLDocument;
class XMLReader;

class XMLElement {
public:
  XMLElement();
  explicit XMLElement(const KVString &name);
  ~XMLElement();
  XMLElement(const XMLElement &) = delete;
  XMLElement &operator=(const XMLElement &) = delete;

  // Trees hold many elements: they come from the block pool or an arena,
  // not one heap allocation each.
  static void *operator new(std::size_t size) { return BlockPool::Alloc(size); }
  static void operator delete(void *block, std::size_t size) { BlockPool::Free(block, size); }
  // Deletes the element with its own subtree, giving each element's storage
  // back where it came from.
  static void operator delete(XMLElement *element, std::destroying_delete_t);

  // Parses one element (or attribute) at the document reader's position.
  void Parse(XMLDocument &document, bool isAttribute);

  // Null when not found; an element without children finds nothing, an
  // empty path finds the element itself.
  XMLElement *FindByPath(const KVString &path) const;
  XMLElement *FindChild(const KVString &name) const { return FindByPath(name); }
  // As FindByPath, but a failure is reported to the owner.
  XMLElement *FindByPathOrReport(const KVString &path) const;
  // The names from the top of the tree down, joined by "/".
  KVString GetPath() const;

  const KVString &GetName() const { return mName->GetText(); }
  void SetName(const KVString &name);
  // The text narrowed to the low byte of each character, up to the first
  // whose low byte is 0.
  KVString GetText() const;
  // The whole text; kept until the text changes.
  const KVWString &GetValueRef() const;
  void SetText(const KVWString &text);
  S32 GetInt() const;
  F32 GetFloat() const;
  // True when GetInt is nonzero or the text is exactly "true".
  bool GetBool() const;

  XMLElement *GetParent() const { return mParent; }
  ErrorHandler *GetOwner() const { return mOwner; }
  void SetOwner(ErrorHandler *owner) { mOwner = owner; }
  // Sets the owner of this element and every element it owns.
  void SetOwnerOfTree(ErrorHandler *owner);
  S32 GetLine() const { return mLine; }
  void SetLine(S32 line) { mLine = line; }
  bool IsResolving() const { return mResolving; }
  void SetResolving(bool resolving) { mResolving = resolving; }
  // False only when no element below this one (own children, their own
  // children and so on) is named "_extends"; may stay true after such an
  // element has left.
  bool MayHoldLink() const { return mLinkBelow; }
  // At least the number of own-child steps from this element down to its
  // deepest own descendant; kHeightUnknown when that may be more.
  static constexpr U16 kHeightUnknown = 0xFFFF;
  U16 GetHeightBound() const { return mHeight; }

  // Own and inherited children, attributes included.
  S32 GetChildCount() const { return mExtra && mExtra->ordered ? mExtra->children.GetCount() : mOwnCount; }
  // Null when the index is negative or not below the count.
  XMLElement *GetChildAt(S32 index) const;
  bool IsInherited(const XMLElement *child) const { return mExtra && mExtra->inherited.Contains(child); }
  // The element's own children in children order (no inherited ones).
  void GetOwnChildren(std::vector<XMLElement *> &out) const;

  // Valid while the children are not removed.
  class ChildIterator {
  public:
    explicit ChildIterator(const XMLElement *element);
    bool HasMore() const { return mNode || mElement; }
    XMLElement *Next();

  private:
    ListNode *mNode;
    XMLElement *mElement;
  };

  void AddChild(XMLElement *child);
  // Unlinks the child; an own child loses its parent, an inherited one leaves
  // the inherited list too and keeps its owner.
  void RemoveChild(XMLElement *child);
  // Appends each of the source's children (own and inherited) to both lists.
  void InheritChildren(const XMLElement *source);
  // Appends one child of another element to both lists.
  void InheritChild(XMLElement *child);

private:
  friend class XMLDocument;

  // What few elements need: the children list once inherited children join
  // the own ones, the child index, the widened text.
  struct Extra {
    // The children in order (own and inherited) once any was inherited;
    // until then the own chain is the order.
    bool ordered = false;
    List children;
    List inherited;
    // The first child of each name, made for elements with many children on
    // their first lookup; dropped when the children change, and stale once
    // any element is renamed.
    std::unordered_map<std::string_view, const XMLElement *> index;
    bool indexed = false;
    U32 renameStamp = 0;
    bool widened = false;
    KVWString wide;
  };

  // Takes over the caller's reference; parsed elements start with none and
  // get theirs from Parse.
  explicit XMLElement(XMLName *name);
  // A parsed element carved from the arena.
  explicit XMLElement(XMLArena &arena);
  static void *operator new(std::size_t size, XMLArena &arena);
  static void operator delete(void *block, XMLArena &arena);
  // A new element of the document's parse: from its arena when it has one.
  static XMLElement *MakeParsed(XMLDocument &document);
  void SetSharedName(XMLName *name);
  // The element's parsed name from the reader's position.
  void TakeParsedName(XMLDocument &document);

  // The name, "=" and quoted value at the reader's position; line and owner
  // are set.
  void ParseAttribute(XMLDocument &document);
  void ParseHeader(XMLDocument &document);
  void ParseComment(XMLDocument &document);
  void ParseContent(XMLDocument &document);
  // Takes the text gathered in the reader's buffer from mark on.
  void TakeText(const XMLReader &reader, size_t mark);
  // Parsed texts: in the arena (or, inPlace, where they lie in the text
  // the arena keeps), else in the pool as StoreBytes and StoreWide.
  void SetParsedBytes(std::string_view bytes, bool inPlace);
  void SetParsedWide(const char16_t *chars, S32 count);
  void StoreBytes(const char *bytes, S32 count);
  void StoreWide(const char16_t *chars, S32 count);
  void FreeText();
  // The element or a child changes after the parse: its arena no longer
  // goes in one step.
  void BreakArena() const;
  // Gives the name and text back (names into releases) and frees the
  // element's storage; the own children are someone else's by then.
  static void Destroy(XMLElement *element, XMLNameReleases &names);
  void AppendOwn(XMLElement *child);
  // After the element gained a descendant below it: the link flag and height
  // bounds of the element and those above it take the child in.
  void NoteDescendant(const XMLElement *child);
  Extra &GetExtra() const;
  void DropIndex() const;
  const XMLElement *FindChildByName(const KVString &name) const;

  XMLName *mName;
  // Bytes, or 16-bit characters when mWideText; mTextLength characters, not
  // terminated; null when empty.
  void *mText;
  S32 mTextLength;
  S32 mLine;
  XMLElement *mParent;
  XMLElement *mFirstOwn;
  XMLElement *mLastOwn;
  // The next own child of the parent.
  XMLElement *mNextOwn;
  S32 mOwnCount;
  bool mWideText : 1;
  bool mResolving : 1;
  bool mLinkBelow : 1;
  // mText is a pool block of the element's own (else in an arena or null).
  bool mTextOwned : 1;
  // The element holds a reference to its name (else its arena's table does).
  bool mNameOwned : 1;
  U16 mHeight;
  mutable std::unique_ptr<Extra> mExtra;
  ErrorHandler *mOwner;
  // The arena the element was carved from; null for pool elements.
  XMLArena *mArena;
};

} // namespace KVG
