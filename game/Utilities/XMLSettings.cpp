#include "game/Utilities/XMLSettings.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLDocument.h"

namespace KVG {

XMLSettings *gXMLSettings = nullptr;

namespace {

// True when `to` can be reached from `from` through children lists (own and
// inherited), so that `to` inheriting from `from` would make a loop.
bool Reaches(const XMLElement *from, const XMLElement *to)
{
  std::vector<const XMLElement *> pending{from};
  std::unordered_set<const XMLElement *> seen;
  while (!pending.empty()) {
    const XMLElement *e = pending.back();
    pending.pop_back();
    if (e == to)
      return true;
    if (!seen.insert(e).second)
      continue;
    XMLElement::ChildIterator children(e);
    while (children.HasMore())
      pending.push_back(children.Next());
  }
  return false;
}

// True for an "_extends" element or anything inside one: those are deleted
// when their link is resolved.
bool InsideExtendsLink(const XMLElement *e)
{
  for (; e; e = e->GetParent())
    if (e->GetName() == "_extends")
      return true;
  return false;
}

// The first of the own children named "_extends"; inherited links belong to
// (and are deleted by) the element they came from.
XMLElement *OwnLink(const std::vector<XMLElement *> &own)
{
  for (XMLElement *child : own)
    if (child->GetName() == "_extends")
      return child;
  return nullptr;
}

} // namespace

XMLSettings::XMLSettings(ErrorHandler *owner) : mRoot(new XMLElement("")), mOwner(owner)
{
  mRoot->SetLine(-1);
  mRoot->SetOwner(owner);
  gXMLSettings = this;
}

XMLSettings::~XMLSettings()
{
  delete mRoot;
  if (gXMLSettings == this)
    gXMLSettings = nullptr;
}

void XMLSettings::Report(const KVString &text) const
{
  if (mOwner)
    mOwner->Alert(text);
}

bool XMLSettings::AddDocument(XMLDocument &document, const KVString &fileName)
{
  XMLElement *top = document.TakeTopElement();
  if (!top)
    return false;
  if (fileName.Length())
    mFileOfTop[top] = fileName;
  // A document parsed for this owner has it on every element already.
  if (document.GetSink() != mOwner)
    top->SetOwnerOfTree(mOwner);
  mRoot->AddChild(top);
  return true;
}

bool XMLSettings::LoadFile(const KVString &fileName, const KVString &key)
{
  GameApp *app = dynamic_cast<GameApp *>(mOwner);
  if (!app)
    return false;
  XMLDocument *document = key.Length() ? app->GetDocument(fileName, key) : app->GetDocumentPlain(fileName);
  if (!document)
    return false;
  AddDocument(*document, fileName);
  app->FreeDocument(document);
  return true;
}

KVString XMLSettings::GetFileOf(const XMLElement *element) const
{
  while (element && element->GetParent() && element->GetParent() != mRoot)
    element = element->GetParent();
  const auto found = mFileOfTop.find(element);
  return found == mFileOfTop.end() ? KVString() : found->second;
}

bool XMLSettings::ResolveExtends(XMLElement *element) { return Resolve(element) == Resolved; }

XMLSettings::Result XMLSettings::Resolve(XMLElement *element)
{
  // An element without children has nothing to resolve (most are such).
  if (!element || element->IsResolving() || element->GetChildCount() == 0)
    return Resolved;
  // Nor has a subtree without links that ends above the depth limit.
  if (!element->MayHoldLink() && mStack.size() + element->GetHeightBound() < kMaxResolveDepth)
    return Resolved;
  element->SetResolving(true);
  if (mStack.size() >= kMaxResolveDepth) {
    // The resolution stops here and the flags on the way stay set: every
    // element below would be as deep. Reported once per file.
    const XMLElement *top = element;
    while (top->GetParent() && top->GetParent() != mRoot)
      top = top->GetParent();
    if (mReportedTooDeep.insert(top).second)
      Report(KVString("_extends nested too deeply:\n") + element->GetPath());
    return TooDeep;
  }
  mStack.push_back(element);
  Result result = ResolveLinks(element);
  mStack.pop_back();
  if (result != TooDeep)
    element->SetResolving(false);
  return result;
}

void XMLSettings::InheritFrom(XMLElement *element, const XMLElement *target)
{
  // As XMLElement::InheritChildren, but links are not taken over (a link left
  // in a target, a second link or one whose resolution failed, is deleted by
  // its own element when that element is resolved again), and nor is a child
  // the element already lists: a target that inherited from this element
  // through an earlier link hands back the element's own children.
  std::unordered_set<const XMLElement *> present;
  XMLElement::ChildIterator mine(element);
  while (mine.HasMore())
    present.insert(mine.Next());
  XMLElement::ChildIterator children(target);
  while (children.HasMore()) {
    XMLElement *child = children.Next();
    if (child->GetName() != "_extends" && present.insert(child).second)
      element->InheritChild(child);
  }
}

bool XMLSettings::OnStack(const XMLElement *element) const
{
  return std::find(mStack.begin(), mStack.end(), element) != mStack.end();
}

XMLSettings::Result XMLSettings::ResolveLinks(XMLElement *element)
{
  // Own children only: inherited ones are resolved through their owner (a
  // target is always resolved before it is inherited), and walking them again
  // from every element that inherited them grows without bound.
  //
  // A missing target is reported and its link dropped; the resolution goes
  // on with the rest of the tree, and the result tells that something failed.
  const size_t depth = mStack.size();
  if (mOwnByDepth.size() < depth)
    mOwnByDepth.resize(depth);
  std::vector<XMLElement *> &own = mOwnByDepth[depth - 1];
  element->GetOwnChildren(own);
  Result resolved = Resolved;
  for (XMLElement *child : own) {
    Result r = Resolve(child);
    if (r == TooDeep)
      return TooDeep;
    if (r == TargetMissing)
      resolved = TargetMissing;
  }

  XMLElement *link = OwnLink(own);
  if (!link)
    return resolved;
  KVString path = link->GetText();
  if (OnStack(link)) {
    // Only when a resolution started inside this very link: it stays.
    Report(KVString("Cyclic _extends:\n") + path);
    return resolved;
  }
  XMLElement *target = mRoot->FindByPath(path);
  if (!target) {
    Report(KVString("Cannot find:\n") + path);
    element->RemoveChild(link);
    delete link;
    return TargetMissing;
  }
  // A target still being resolved (the element itself, an element it lies in,
  // or one whose resolution led here) or one that contains the element would
  // make the tree loop; a target inside an "_extends" link is deleted with
  // the link. Such a link is reported and dropped.
  bool cyclic = OnStack(target) || Reaches(target, element);
  bool usable = !cyclic && !InsideExtendsLink(target);
  if (usable)
    Resolve(target);
  else
    Report(KVString(cyclic ? "Cyclic _extends:\n" : "Cannot extend from:\n") + path);
  element->RemoveChild(link);
  delete link;
  if (usable)
    InheritFrom(element, target);
  return resolved;
}

XMLElement *XMLSettings::GetElement(const KVString &path) const { return mRoot->FindByPathOrReport(path); }

XMLElement *XMLSettings::FindElement(const KVString &path) const { return mRoot->FindByPath(path); }

} // namespace KVG
