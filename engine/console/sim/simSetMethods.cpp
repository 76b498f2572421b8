// Script methods of SimSet and SimGroup.
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "platform/platform.h"

// Gives scripts the set and group operations. Script arguments start at argv[2], and object
// arguments are resolved through Sim::findObject, so one that does not resolve is reported or
// skipped before the set is touched. Objects go back to the script as ids, and adding, removing
// and reordering call virtual methods, so a group applies its own rules.
ConsoleMethod(SimSet, listObjects, void, 2, 2, "") { object->printObjectList(); }

ConsoleMethod(SimSet, add, void, 3, 0, "")
{
  for (S32 i = 2; i < argc; ++i) {
    if (SimObject *obj = Sim::findObject(argv[i]))
      object->addObject(obj);
    else
      Con::printf("Set::add: Object \"%s\" doesn't exist", argv[i]);
  }
}

ConsoleMethod(SimSet, remove, void, 3, 0, "")
{
  for (S32 i = 2; i < argc; ++i) {
    SimObject *obj = Sim::findObject(argv[i]);
    // Membership is checked here because removeObject returns nothing that would tell of a missing
    // member.
    if (obj && object->isMember(obj))
      object->removeObject(obj);
    else
      Con::printf("Set::remove: Object \"%s\" does not exist in set", argv[i]);
  }
}

ConsoleMethod(SimSet, clear, void, 2, 2, "")
{
  while (!object->empty())
    object->removeObject(object->first());
}

ConsoleMethod(SimSet, reorderChild, void, 4, 4, "")
{
  SimObject *first = Sim::findObject(argv[2]);
  SimObject *second = Sim::findObject(argv[3]);
  if (first && second)
    object->reorderObject(first, second);
}

ConsoleMethod(SimSet, reorder, void, 4, 4, "")
{
  SimObject *first = Sim::findObject(argv[2]);
  SimObject *second = Sim::findObject(argv[3]);
  if (first && second)
    object->reorderObject(first, second);
}

ConsoleMethod(SimSet, getCount, S32, 2, 2, "") { return static_cast<S32>(object->size()); }

ConsoleMethod(SimSet, getObject, S32, 3, 3, "")
{
  S32 index = dAtoi(argv[2]);
  if (index < 0 || index >= static_cast<S32>(object->size())) {
    Con::printf("Set::getObject index out of range.");
    // A bad index gives -1, whereas findObjectByInternalName answers 0 when nothing matches.
    return -1;
  }
  // A script walking the set by index asks the next ones soon: the one two
  // on is asked into the cache, and the id bucket of the one after this.
  const U32 at = static_cast<U32>(index);
  // With 5 members and index 3 this is skipped, as 5 is out of range, while the bucket for index 4
  // is still asked.
  if (at + 2 < object->size())
    object->at(at + 2)->prefetchId();
  if (at + 1 < object->size())
    Sim::prefetchIdBucket(object->at(at + 1)->getId());
  return static_cast<S32>(object->at(at)->getId());
}

ConsoleMethod(SimSet, isMember, bool, 3, 3, "")
{
  SimObject *obj = Sim::findObject(argv[2]);
  if (!obj) {
    Con::printf("SimSet::isMember: %s is not an object.", argv[2]);
    return false;
  }
  return object->isMember(obj);
}

ConsoleMethod(SimSet, bringToFront, void, 3, 3, "")
{
  SimObject *obj = Sim::findObject(argv[2]);
  // first() needs a member to return. An object outside the set is refused by reorderObject, and
  // nothing moves.
  if (obj && !object->empty())
    object->reorderObject(obj, object->first());
}

// Moves a member to the end of the list.
ConsoleMethod(SimSet, pushToBack, void, 3, 3, "")
{
  SimObject *obj = Sim::findObject(argv[2]);
  if (!obj)
    return;
  object->moveToBack(obj);
}

ConsoleMethod(SimGroup, findObjectByInternalName, S32, 3, 4, "")
{
  // Interning the text yields the pointer that findByInternalName compares by.
  StringTableEntry name = StringTable->insert(argv[2]);
  bool searchChildren = argc > 3 ? dAtob(argv[3]) : false;
  SimObject *found = object->findByInternalName(name, searchChildren);
  return found ? static_cast<S32>(found->getId()) : 0;
}
