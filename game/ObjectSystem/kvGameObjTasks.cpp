// A game object's task dialogs and what it asks of its AI component and the
// ground for the scripts: actions, the path test, the AI swap, the animal
// test and the texture under its footprint.
#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "terrain/texFootprint.h"

namespace KVG {

namespace {

// The live dialogs of a list, the deleted ones dropped.
std::vector<SimObjectPtr<SimObject>> *live(std::vector<SimObjectPtr<SimObject>> *list)
{
  // An engine object pointer turns null when its object is deleted, so dropping the null entries
  // here leaves only live dialogs. Every index the callers use counts after this clean-up: with A,
  // a deleted dialog and C in the list, index 1 is C.
  if (list)
    list->erase(std::remove_if(list->begin(), list->end(), [](const SimObjectPtr<SimObject> &d) { return d.isNull(); }),
                list->end());
  return list;
}

} // namespace

// Does nothing on an object that has no dialog list, and refuses objects the hook doesn't
// recognise as task dialogs; while that hook is unset nothing is added. The same dialog pushed
// twice is listed twice.
void KVGameObj::PushTaskDialog(SimObject *dialog)
{
  if (mTaskDialogs && dialog && gGameObjHooks.isTaskDialog && gGameObjHooks.isTaskDialog(dialog))
    mTaskDialogs->push_back(dialog);
}

// Takes the entry off the list only; the dialog object itself is not deleted. An index outside the
// live entries is ignored.
void KVGameObj::PopTaskDialog(S32 index)
{
  if (auto *list = live(mTaskDialogs.get()); list && index >= 0 && index < S32(list->size()))
    list->erase(list->begin() + index);
}

void KVGameObj::PopTaskDialogObject(SimObject *dialog)
{
  auto *list = live(mTaskDialogs.get());
  if (!list || !dialog)
    return;
  // Only the first match goes, so a dialog that was pushed twice stays listed once.
  auto it = std::find_if(list->begin(), list->end(), [&](const SimObjectPtr<SimObject> &d) { return d == dialog; });
  if (it != list->end())
    list->erase(it);
}

S32 KVGameObj::NumTaskDialog()
{
  auto *list = live(mTaskDialogs.get());
  return list ? S32(list->size()) : 0;
}

S32 KVGameObj::NumTaskDialog(S32 alertType)
{
  // The clean-up has to come first, because the hook is handed each entry and must not get a
  // deleted dialog.
  auto *list = live(mTaskDialogs.get());
  if (!list || !gGameObjHooks.taskDialogAlertType)
    return 0;
  return S32(std::count_if(list->begin(), list->end(), [&](const SimObjectPtr<SimObject> &d) {
    return gGameObjHooks.taskDialogAlertType(d) == alertType;
  }));
}

SimObject *KVGameObj::GetTaskDialog(S32 index)
{
  auto *list = live(mTaskDialogs.get());
  return list && index >= 0 && index < S32(list->size()) ? (*list)[size_t(index)].getObject() : nullptr;
}

// Gives -1 when there is no live dialog or no hook to ask.
S32 KVGameObj::GetFirstTaskDialogAlertType()
{
  SimObject *first = GetTaskDialog(0);
  return first && gGameObjHooks.taskDialogAlertType ? gGameObjHooks.taskDialogAlertType(first) : -1;
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVGameObj, NumTaskDialog, S32, 2, 3, "")
{
  // argc counts the method name and the object too, so a call without arguments has 2 and counts
  // all dialogs; a third argument is the alert type to count.
  return argc < 3 ? object->NumTaskDialog() : object->NumTaskDialog(dAtoi(argv[2]));
}
ConsoleMethod(KVGameObj, GetTaskDialog, S32, 3, 3, "")
{
  SimObject *dialog = object->GetTaskDialog(dAtoi(argv[2]));
  return dialog ? S32(dialog->getId()) : 0;
}
ConsoleMethod(KVGameObj, PushTaskDialog, void, 3, 3, "") { object->PushTaskDialog(Sim::findObject(argv[2])); }
ConsoleMethod(KVGameObj, PopTaskDialog, void, 3, 3, "") { object->PopTaskDialog(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, PopTaskDialogObject, void, 3, 3, "")
{
  object->PopTaskDialogObject(Sim::findObject(argv[2]));
}

ConsoleMethod(KVGameObj, PlaceTexture, void, 3, 3, "")
{
  bf2terr::paintObjectTexture(object, dAtoi(argv[2]));
}
ConsoleMethod(KVGameObj, PerformAction, void, 3, 3, "")
{
  if (gGameObjHooks.aiPerformAction)
    gGameObjHooks.aiPerformAction(object, argv[2]);
}
ConsoleMethod(KVGameObj, CanPerformAction, bool, 3, 3, "")
{
  // An unset hook answers false, so scripts see the action as not possible rather than getting an
  // error.
  return gGameObjHooks.aiCanPerformAction && gGameObjHooks.aiCanPerformAction(object, argv[2]);
}
ConsoleMethod(KVGameObj, CanPathTo, bool, 4, 4, "")
{
  return gGameObjHooks.aiCanPathTo &&
         gGameObjHooks.aiCanPathTo(object, Point2F(F32(dAtof(argv[2])), F32(dAtof(argv[3]))));
}
ConsoleMethod(KVGameObj, SetAI, void, 3, 3, "")
{
  if (gUpgradeHooks.swapAI)
    gUpgradeHooks.swapAI(object, argv[2]);
}
ConsoleMethod(KVGameObj, IsAnimal, bool, 2, 2, "")
{
  return gGameObjHooks.isAnimal && gGameObjHooks.isAnimal(object);
}

ConsoleFunction(KVGRenderHotspots, void, 2, 2, "")
{
  KVGameObj::sRenderHotSpots = dAtob(argv[1]);
}
ConsoleFunction(KVGRenderDoors, void, 2, 2, "")
{
  KVGameObj::sRenderDoors = dAtob(argv[1]);
}
