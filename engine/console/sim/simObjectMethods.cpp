// Script methods of SimObject.
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "platform/platform.h"

// The method name and the object take argv[0] and argv[1], so script arguments start at argv[2]
// and the counts 3 and 6 allow one to four of them. A lone file name saves in the plain object
// form, with all classes, selected or not.
ConsoleMethod(SimObject, save, bool, 3, 6, "")
{
  bool datablockForm = argc > 3 ? dAtob(argv[3]) : false;
  bool allClasses = argc > 4 ? dAtob(argv[4]) : true;
  bool selectedOnly = argc > 5 ? dAtob(argv[5]) : false;
  return object->saveObjectToFile(argv[2], datablockForm, allClasses, selectedOnly);
}

ConsoleMethod(SimObject, setName, void, 3, 3, "") { object->assignName(argv[2]); }

ConsoleMethod(SimObject, getName, const char *, 2, 2, "") { return object->getName() ? object->getName() : ""; }

ConsoleMethod(SimObject, getClassName, const char *, 2, 2, "")
{
  AbstractClassRep *rep = object->getClassRep();
  return rep ? rep->getClassName() : "";
}

ConsoleMethod(SimObject, getFieldValue, const char *, 3, 3, "")
{
  // The name is interned because the member lookup compares names by address. With no index, a
  // member field of several elements reads as empty text.
  return object->getDataField(StringTable->insert(argv[2]), nullptr);
}

ConsoleMethod(SimObject, setFieldValue, bool, 4, 4, "")
{
  // With no index, a member field is written at element 0. The returned true does not report
  // whether the value was stored.
  object->setDataField(StringTable->insert(argv[2]), nullptr, argv[3]);
  return true;
}

ConsoleMethod(SimObject, setInternalName, void, 3, 3, "") { object->assignInternalName(argv[2]); }

ConsoleMethod(SimObject, getInternalName, const char *, 2, 2, "")
{
  return object->getInternalNameValue() ? object->getInternalNameValue() : "";
}

ConsoleMethod(SimObject, dumpClassHierarchy, void, 2, 2, "") { object->printClassHierarchy(); }

ConsoleMethod(SimObject, isMemberOfClass, bool, 3, 3, "")
{
  // Starts at the object's own class, so that name matches as well as those of its ancestors; case
  // is ignored.
  for (AbstractClassRep *rep = object->getClassRep(); rep; rep = rep->getParentClass())
    if (!dStricmp(rep->getClassName(), argv[2]))
      return true;
  return false;
}

ConsoleMethod(SimObject, getId, S32, 2, 2, "") { return static_cast<S32>(object->getId()); }

ConsoleMethod(SimObject, getGroup, S32, 2, 2, "")
{
  SimGroup *group = object->getGroup();
  // -1 stands for an object outside any group.
  return group ? static_cast<S32>(group->getId()) : -1;
}

ConsoleMethod(SimObject, delete, void, 2, 2, "") { object->deleteObject(); }

// A maximum of 0 leaves the argument count open, and scheduleCall gets the whole argument list.
ConsoleMethod(SimObject, schedule, S32, 4, 0, "") { return static_cast<S32>(object->scheduleCall(argc, argv)); }

ConsoleMethod(SimObject, getDynamicFieldCount, S32, 2, 2, "") { return static_cast<S32>(object->countDynamicFields()); }

ConsoleMethod(SimObject, getDynamicField, const char *, 3, 3, "") { return object->getDynamicFieldText(argv[2]); }

ConsoleMethod(SimObject, dump, void, 2, 2, "") { object->dumpFields(); }

ConsoleMethod(SimObject, getType, S32, 2, 2, "") { return static_cast<S32>(object->getType()); }

ConsoleMethod(SimObject, isMethod, bool, 3, 3, "")
{
  if (!argv[2][0] || !object->getNamespace())
    return false;
  return object->getNamespace()->lookup(StringTable->insert(argv[2])) != nullptr;
}

ConsoleMethod(SimObject, isChildOfGroup, bool, 3, 3, "")
{
  // A null result and an object that is not a group both end as null after the cast, so either
  // gives false.
  SimGroup *group = dynamic_cast<SimGroup *>(Sim::findObjectById(static_cast<SimObjectId>(dAtoi(argv[2]))));
  return group && object->isInGroup(group);
}
