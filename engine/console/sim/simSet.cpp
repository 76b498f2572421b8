// SimSet and SimGroup membership, lookup by path, and the set iterators.
#include "console/sim/simSet.h"

#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "platform/platform.h"

// Keeps ordered lists of objects and walks them. A plain set only refers to its members and relies
// on delete notifications to drop one that goes, while a group records itself in the member's
// mGroup, files the name in nameDictionary and deletes its members in its destructor. Path lookup
// resolves one segment per call and hands the rest to the object found, so each level searches in
// its own way. The iterators keep a stack of set and index pairs in place of recursion.
IMPLEMENT_CONOBJECT(SimSet);
IMPLEMENT_CONOBJECT(SimGroup);

namespace {
S32 compareIds(const void *a, const void *b)
{
  SimObjectId ia = (*static_cast<SimObject *const *>(a))->getId();
  SimObjectId ib = (*static_cast<SimObject *const *>(b))->getId();
  return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// The first path segment as an interned name, null when no interned string
// equals it; rest points behind its "/" or is null.
StringTableEntry firstSegment(const char *path, const char **rest)
{
  // For "a/b/c" len becomes 1 and rest points at "b/c"; without a slash the whole text is the
  // segment.
  const char *slash = dStrchr(path, '/');
  S32 len = slash ? static_cast<S32>(slash - path) : static_cast<S32>(dStrlen(path));
  *rest = slash ? slash + 1 : nullptr;
  if (len > 255)
    return nullptr;
  return StringTable->lookupn(path, len);
}
} // namespace

// ---- SimSet -------------------------------------------------------------------

SimSet::SimSet() = default;

SimSet::~SimSet() = default;

void SimSet::sortById()
{
  if (objectList.size() > 1)
    dQsort(objectList.address(), size(), sizeof(SimObject *), compareIds);
}

bool SimSet::isMember(SimObject *object) { return objectList.contains(object); }

void SimSet::moveToBack(SimObject *object)
{
  if (objectList.remove(object))
    objectList.push_back(object);
}

void SimSet::addObject(SimObject *object)
{
  if (!objectList.contains(object))
    objectList.push_back(object);
  deleteNotify(object);
}

void SimSet::removeObject(SimObject *object)
{
  objectList.remove(object);
  clearNotify(object);
}

void SimSet::pushObject(SimObject *object)
{
  objectList.remove(object);
  objectList.push_back(object);
  deleteNotify(object);
}

void SimSet::popObject()
{
  if (objectList.empty())
    return;
  SimObject *object = objectList.last();
  objectList.pop_back();
  clearNotify(object);
}

bool SimSet::reorderObject(SimObject *object, SimObject *target)
{
  S32 index = objectList.indexOf(object);
  if (index < 0)
    return false;
  if (object == target)
    return true;
  if (!target) {
    if (index != 0) {
      objectList.erase(static_cast<U32>(index));
      objectList.insert(0, object);
    }
    return true;
  }
  if (objectList.indexOf(target) < 0)
    return false;
  objectList.erase(static_cast<U32>(index));
  // The target is looked up again because the erase may have shifted it: moving A before D in A,
  // B, C, D leaves B, C, D, where D is at 2, and gives B, C, A, D.
  objectList.insert(static_cast<U32>(objectList.indexOf(target)), object);
  return true;
}

void SimSet::onDeleteNotify(SimObject *object)
{
  removeObject(object);
  Parent::onDeleteNotify(object);
}

void SimSet::onRemove()
{
  sortById();
  for (S32 i = objectList.size() - 1; i >= 0; --i)
    clearNotify(objectList[static_cast<U32>(i)]);
  Parent::onRemove();
}

SimObject *SimSet::findObject(const char *path)
{
  const char *rest;
  StringTableEntry name = firstSegment(path, &rest);
  // Member names may be null, so going on with a null name could match an unnamed member.
  if (!name)
    return nullptr;
  SimObject *found = nullptr;
  for (SimObject *member : objectList) {
    // Interned names are equal only when their pointers are. Of two members with the same name,
    // only the earlier one is searched further.
    if (member->getName() == name) {
      found = member;
      break;
    }
  }
  if (!found)
    return nullptr;
  return rest ? found->findObject(rest) : found;
}

SimObject *SimSet::findObjectByName(const char *name)
{
  if (!name)
    return nullptr;
  for (SimObject *member : objectList)
    if (member->getName() && !dStricmp(member->getName(), name))
      return member;
  return nullptr;
}

// Compares pointers, so internalName must be interned. A group's contents are searched before the
// member that follows it. Plain sets are not entered, only groups, whose addObject refuses the
// cycles that would keep this recursion from ending.
SimObject *SimSet::findByInternalName(StringTableEntry internalName, bool searchChildren)
{
  for (SimObject *member : objectList) {
    if (member->getInternalNameValue() == internalName)
      return member;
    if (searchChildren) {
      if (SimGroup *group = dynamic_cast<SimGroup *>(member))
        if (SimObject *found = group->findByInternalName(internalName, true))
          return found;
    }
  }
  return nullptr;
}

void SimSet::printObjectList()
{
  for (SimObject *member : objectList) {
    const char *marker = dynamic_cast<SimSet *>(member) ? "(g)" : "";
    if (member->getName())
      Con::printf("   %d,\"%s\": %s %s", static_cast<S32>(member->getId()), member->getName(), member->getClassName(),
                  marker);
    else
      Con::printf("   %d: %s %s", static_cast<S32>(member->getId()), member->getClassName(), marker);
  }
}

// ---- SimGroup -----------------------------------------------------------------

SimGroup::~SimGroup()
{
  for (SimObject *member : objectList)
    nameDictionary.remove(member);
  sortById();
  // Highest id first.
  for (S32 i = objectList.size() - 1; i >= 0; --i)
    delete objectList[static_cast<U32>(i)];
  objectList.clear();
}

void SimGroup::addObject(SimObject *object)
{
  if (object == this) {
    Con::errorf("SimGroup::addObject - (%d) can't add self!", static_cast<S32>(getId()));
    return;
  }
  // A group this one is in would end up inside itself (only groups hold
  // others, so no cast is needed to find one).
  for (const SimGroup *walk = mGroup; walk; walk = walk->getGroup())
    if (static_cast<const SimObject *>(walk) == object) {
      Con::errorf("SimGroup::addObject - (%d) can't add %d, a group it is in!", static_cast<S32>(getId()),
                  static_cast<S32>(object->getId()));
      return;
    }
  if (object->mGroup == this)
    return;
  // Leaving the old group first keeps the object in one group at most; that group's removeObject
  // also resets mGroup, which is set again below.
  if (object->mGroup)
    object->mGroup->removeObject(object);
  nameDictionary.insert(object);
  object->mGroup = this;
  objectList.push_back(object);
  object->onGroupAdd();
}

void SimGroup::addObject(SimObject *object, const char *name)
{
  // Named before it is added, so that the dictionary files it under the new name.
  object->assignName(name);
  addObject(object);
}

void SimGroup::removeObject(SimObject *object)
{
  if (object->mGroup != this)
    return;
  object->onGroupRemove();
  nameDictionary.remove(object);
  objectList.remove(object);
  object->mGroup = nullptr;
}

void SimGroup::onRemove()
{
  sortById();
  // Each member is unregistered with its group cleared, so that it does not
  // take itself out of this group's list; it stays there to be deleted.
  for (S32 i = objectList.size() - 1; i >= 0; --i) {
    // A member's callbacks may have deleted others meanwhile.
    if (U32(i) >= objectList.size())
      continue;
    // Reached only with an index still in range: if callbacks at index 9 shrink the list to 7
    // members, 8 and 7 are skipped and the loop goes on at 6.
    SimObject *member = objectList[static_cast<U32>(i)];
    member->onGroupRemove();
    member->mGroup = nullptr;
    member->unregisterObject();
    member->mGroup = this;
  }
  // SimSet::onRemove is not called; addObject of a group registers no delete notifications that
  // would have to be cleared.
  mFlags &= ~Added;
}

SimObject *SimGroup::findObject(const char *path)
{
  const char *rest;
  StringTableEntry name = firstSegment(path, &rest);
  if (!name)
    return nullptr;
  SimObject *found = nameDictionary.find(name);
  if (!found)
    return nullptr;
  return rest ? found->findObject(rest) : found;
}

// ---- iterators ------------------------------------------------------------------

SimSetIterator::SimSetIterator(SimSet *set)
{
  if (set && !set->empty())
    stack.push_back(Entry{set, 0});
}

SimObject *SimSetIterator::operator*() const
{
  if (stack.empty())
    return nullptr;
  const Entry &top = stack.last();
  return top.set->at(top.index);
}

void SimSetIterator::push(SimSet *set)
{
  if (set && !set->empty())
    stack.push_back(Entry{set, 0});
}

// Keeps the rule that the top entry, if there is one, points at an existing member. With S holding
// G and b, and G holding a: after a, G's index becomes 1 and G is dropped, then S moves from 0 to
// 1 and gives b; the next step empties the stack and returns null.
SimObject *SimSetIterator::step()
{
  if (stack.empty())
    return nullptr;
  stack.last().index++;
  while (stack.last().index >= stack.last().set->size()) {
    stack.pop_back();
    if (stack.empty())
      return nullptr;
    stack.last().index++;
  }
  return **this;
}

bool SimSetIterator::descend(SimSet *set)
{
  if (!set || set->empty())
    return false;
  // A set that holds itself, directly or through others, is walked once.
  for (const Entry &entry : stack)
    if (entry.set == set)
      return false;
  stack.push_back(Entry{set, 0});
  return true;
}

// At the end **this is null, the cast gives null and descend refuses it, so further calls keep
// returning null.
SimObject *SimSetIterator::next()
{
  SimSet *set = dynamic_cast<SimSet *>(**this);
  return descend(set) ? set->first() : step();
}

// Hides the base version and is not virtual, so a call through a SimSetIterator reference descends
// into plain sets too.
SimObject *SimGroupIterator::next()
{
  SimGroup *group = dynamic_cast<SimGroup *>(**this);
  return descend(group) ? group->first() : step();
}
