// KVG::XMLElement: one node of an XML tree. Attributes are children too and
// come first. Children taken over through "_extends" are in the children list
// (after the element's own) and in the inherited list; they stay owned by,
// and keep the parent of, the element they came from. An element deletes its
// own children, never inherited ones.
//
// Paths are "/"-separated names; empty names (doubled, leading or trailing
// "/") are skipped. Lookups are case-sensitive and take the first child of a
// name, so an element's own child hides an inherited one.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/kvg/BlockPool.h"
#include "src/kvg/KVString.h"
#include "src/kvg/KVWString.h"
#include "src/kvg/List.h"

namespace KVG {

class ErrorHandler;
class XMLDocument;

class XMLElement {
public:
  XMLElement();
  explicit XMLElement(const KVString &name);
  ~XMLElement();
  XMLElement(const XMLElement &) = delete;
  XMLElement &operator=(const XMLElement &) = delete;

  // Trees hold many elements: they come from the block pool, not one heap
  // allocation each.
  static void *operator new(std::size_t size) { return BlockPool::Alloc(size); }
  static void operator delete(void *block, std::size_t size) { BlockPool::Free(block, size); }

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

  const KVString &GetName() const { return mName; }
  void SetName(const KVString &name);
  // The text narrowed to the low byte of each character.
  KVString GetText() const;
  const KVWString &GetValueRef() const { return mText; }
  void SetText(const KVWString &text) { mText = text; }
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

  // Own and inherited children, attributes included.
  S32 GetChildCount() const { return mChildren.GetCount(); }
  XMLElement *GetChildAt(S32 index) const { return static_cast<XMLElement *>(mChildren.GetAt(index)); }
  bool IsInherited(const XMLElement *child) const { return mInherited.Contains(child); }
  // The element's own children in children order (no inherited ones).
  void GetOwnChildren(std::vector<XMLElement *> &out) const;

  class ChildIterator {
  public:
    explicit ChildIterator(const XMLElement *element) : mIterator(&element->mChildren) {}
    bool HasMore() const { return mIterator.HasCurrent(); }
    XMLElement *Next() { return static_cast<XMLElement *>(mIterator.Next()); }

  private:
    ListIterator mIterator;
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
  void ParseHeader(XMLDocument &document);
  void ParseComment(XMLDocument &document);
  void ParseContent(XMLDocument &document);

  KVString mName;
  KVWString mText;
  XMLElement *mParent;
  // The first child of each name, made for elements with many children on
  // their first lookup; dropped when the children change, and stale once any
  // element is renamed.
  struct ChildIndex {
    std::unordered_map<std::string_view, const XMLElement *> first;
    U32 renameStamp;
  };
  const XMLElement *FindChildByName(const KVString &name) const;

  List mChildren;
  List mInherited;
  mutable std::unique_ptr<ChildIndex> mIndex;
  ErrorHandler *mOwner;
  S32 mLine;
  bool mResolving;
};

} // namespace KVG
