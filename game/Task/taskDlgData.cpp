/*
 * Holds the contents of one task dialog and moves them between scripts, saved games and the game
 * objects that show them. Scripts fill a dialog with string-table names, which are kept as hashes
 * and turned into text only when read. Save and Load write and read the same fields in the same
 * order, so a change to one needs the same change to the other. The image control is reached only
 * through gTaskImageHooks, whose entries may be null. In the other direction, this code fills the
 * hooks through which game objects recognise, save and load their dialogs.
 */
#include "game/Task/taskDlgData.h"

#include "console/builtins/builtinSupport.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Task/taskManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObjSave.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platform.h"
#include "src/kvg/FileStream.h"
#include "src/kvg/HookList.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVTaskDlgData);

KVTaskDlgData::KVTaskDlgData() = default;

// The page and cost lists are copied in full, so the two dialogs can change them independently.
// The base is built afresh, so the copy does not take over the source's registration and has to be
// registered itself if scripts are to find it. The image is copied as an id: both dialogs then
// name the same image control.
KVTaskDlgData::KVTaskDlgData(const KVTaskDlgData &other)
    : SimObject(), mTaskNameKey(other.mTaskNameKey), mOkayKey(other.mOkayKey), mAcceptKey(other.mAcceptKey),
      mCancelKey(other.mCancelKey),
      mDialogs(other.mDialogs ? std::make_unique<std::vector<U32>>(*other.mDialogs) : nullptr),
      mCosts(other.mCosts ? std::make_unique<std::vector<std::pair<S32, S32>>>(*other.mCosts) : nullptr),
      mOnClickDlg(other.mOnClickDlg), mDlgDataId(other.mDlgDataId), mImage(other.mImage),
      mAlertType(other.mAlertType), mAcceptDlg(other.mAcceptDlg), mPortraitKind(other.mPortraitKind),
      mObjectLabel(other.mObjectLabel), mTaskDone(other.mTaskDone)
{
}

KVTaskDlgData::~KVTaskDlgData() = default;

// Only the plain values are fields. The text keys and the two lists are left out, because scripts
// reach them through the methods below, which hash names and check indexes.
void KVTaskDlgData::initPersistFields()
{
  Parent::initPersistFields();
  addScalarField("onClickDlg", TypeBool, Offset(mOnClickDlg, KVTaskDlgData),
           "True if the dialog will be generated from a task icon");
  addScalarField("acceptDlg", TypeS32, Offset(mAcceptDlg, KVTaskDlgData),
           "The type of button that should be used for the task dialog.");
  addScalarField("dlgDataId", TypeS32, Offset(mDlgDataId, KVTaskDlgData), "Id for task dialog data object");
  addScalarField("image", TypeS32, Offset(mImage, KVTaskDlgData), "The id for the image that replaces the task image.");
  addScalarField("alertType", TypeS32, Offset(mAlertType, KVTaskDlgData), "The quest alert type used for this dialog");
  addScalarField("portraitKind", TypeString, Offset(mPortraitKind, KVTaskDlgData),
                 "The kind whose portrait a client without the image shows");
  addScalarField("objectLabel", TypeString, Offset(mObjectLabel, KVTaskDlgData),
                 "The server label of the object the dialog names by its dlgDataId");
  addScalarField("taskDone", TypeBool, Offset(mTaskDone, KVTaskDlgData),
                 "Whether the dialog's task was complete as the message left the server");
}

void KVTaskDlgData::onRemove()
{
  // 0 is the unset key, the same value a new dialog starts with.
  mTaskNameKey = mOkayKey = mAcceptKey = mCancelKey = 0;
  mDialogs.reset();
  mCosts.reset();
  Parent::onRemove();
}

TaskImageHooks gTaskImageHooks;
KV_DECLARE_HOOK_TABLE(gTaskImageHooks, isImage, save, remove, load);

// Writes the record in the order Load reads it. The stream is checked once at the end, so a
// failure part way is reported but leaves a partial record behind.
bool KVTaskDlgData::Save(FileStream &stream) const
{
  stream.WriteInt(static_cast<S32>(mTaskNameKey));
  stream.WriteInt(static_cast<S32>(mOkayKey));
  stream.WriteInt(static_cast<S32>(mAcceptKey));
  stream.WriteInt(static_cast<S32>(mCancelKey));
  // The flag is 1 only if the id names a live image and there is a hook to write it. A stale id is
  // therefore saved as "no image", and the flag never promises a record that does not follow.
  const bool image = mImage && gTaskImageHooks.isImage && gTaskImageHooks.save && gTaskImageHooks.isImage(mImage);
  stream.WriteByte(image ? 1 : 0);
  if (image)
    gTaskImageHooks.save(mImage, stream);
  // A missing list and an empty one are kept apart: the first writes only a 0 byte, the second a 1
  // and a count of 0.
  stream.WriteByte(mDialogs ? 1 : 0);
  if (mDialogs) {
    stream.WriteInt(static_cast<S32>(mDialogs->size()));
    for (U32 key : *mDialogs)
      stream.WriteInt(static_cast<S32>(key));
  }
  stream.WriteByte(mCosts ? 1 : 0);
  if (mCosts) {
    stream.WriteInt(static_cast<S32>(mCosts->size()));
    for (const auto &cost : *mCosts) {
      stream.WriteInt(cost.first);
      stream.WriteInt(cost.second);
    }
  }
  stream.WriteByte(mOnClickDlg ? 1 : 0);
  stream.WriteInt(mAcceptDlg);
  stream.WriteInt(mDlgDataId);
  stream.WriteInt(mAlertType);
  return stream.IsGood();
}

// Replaces the dialog's contents with the record. On false the fields may be partly filled, so the
// caller should discard the dialog, as LoadSavedDialog does.
bool KVTaskDlgData::Load(FileStream &stream)
{
  mTaskNameKey = static_cast<U32>(stream.ReadInt());
  mOkayKey = static_cast<U32>(stream.ReadInt());
  mAcceptKey = static_cast<U32>(stream.ReadInt());
  mCancelKey = static_cast<U32>(stream.ReadInt());
  // The control of the old image is deleted before its id is overwritten, since this dialog would
  // have no way to reach it afterwards.
  if (mImage && gTaskImageHooks.isImage && gTaskImageHooks.remove && gTaskImageHooks.isImage(mImage))
    gTaskImageHooks.remove(mImage);
  // Cleared here so that a record without an image ends with 0, not with the id of the control
  // just removed.
  mImage = 0;
  if (stream.ReadByte() == 1) {
    if (gTaskImageHooks.load) {
      mImage = gTaskImageHooks.load(stream);
    } else {
      // No image class to make one: the record is read past.
      if (stream.ReadByte() == 1)
        stream.ReadString();
      // The icon has the same form as the up image before it: a flag, and a name only when the
      // flag is 1.
      if (stream.ReadByte() == 1)
        stream.ReadString();
      // Position and size, four integers. This branch must consume just what the load hook would,
      // or the dialog-list flag below is read from the wrong place.
      for (int i = 0; i < 4; i++)
        stream.ReadInt();
    }
  }
  mDialogs.reset();
  if (stream.ReadByte() == 1) {
    mDialogs = std::make_unique<std::vector<U32>>();
    S32 count = stream.ReadInt();
    // The count comes from the file, so the loop also stops when the stream fails: a record cut
    // short does not run on to a huge count. A negative count gives an empty list.
    for (S32 i = 0; i < count && stream.IsGood(); i++)
      mDialogs->push_back(static_cast<U32>(stream.ReadInt()));
  }
  mCosts.reset();
  if (stream.ReadByte() == 1) {
    mCosts = std::make_unique<std::vector<std::pair<S32, S32>>>();
    S32 count = stream.ReadInt();
    for (S32 i = 0; i < count && stream.IsGood(); i++) {
      // Read on its own first, because the record holds the resource before its count.
      S32 resource = stream.ReadInt();
      mCosts->push_back({resource, stream.ReadInt()});
    }
  }
  mOnClickDlg = stream.ReadByte() != 0;
  mAcceptDlg = stream.ReadInt();
  mDlgDataId = stream.ReadInt();
  mAlertType = stream.ReadInt();
  return stream.IsGood();
}

namespace {

// Looks a key up in the task string table, which holds task names and dialog pages. An unknown key
// gives an empty string, so callers need no null check.
const char *TaskText(U32 key)
{
  const char *text = "";
  if (!TaskManager::GetSingleton()->GetTaskString(key, text))
    return "";
  return text;
}

// The same lookup in the user-interface table, which holds the button texts.
const char *UIText(U32 key)
{
  const char *text = "";
  return GetUIStringTable().GetText(key, text) ? text : "";
}

// What game objects ask of their task dialogs: the kind, the alert type
// and the records in a saved game.
SimObject *LoadSavedDialog(FileStream &stream)
{
  KVTaskDlgData *dialog = new KVTaskDlgData;
  // Registration is tried only after a complete load, so a damaged record never becomes visible to
  // scripts. Either failure deletes the dialog.
  if (!dialog->Load(stream) || !dialog->registerObject()) {
    delete dialog;
    return nullptr;
  }
  // Owned as a script's dialog is: it goes with the mission.
  SimGroup *owner = dynamic_cast<SimGroup *>(Sim::findObject("MissionCleanup"));
  (owner ? owner : Sim::getRootGroup())->addObject(dialog);
  return dialog;
}

// The constant exists for its initialiser: running the lambda at start-up fills the hooks, without
// a call from elsewhere.
const bool gGameObjDialogHooks = [] {
  gGameObjHooks.isTaskDialog = [](SimObject *object) { return dynamic_cast<KVTaskDlgData *>(object) != nullptr; };
  gGameObjHooks.taskDialogAlertType = [](SimObject *dialog) {
    KVTaskDlgData *data = dynamic_cast<KVTaskDlgData *>(dialog);
    // -1 marks an object that is no task dialog; 0 would not do, as it is the default alert type.
    return data ? data->mAlertType : -1;
  };
  gGameObjSaveHooks.saveTaskDialog = [](SimObject *dialog, FileStream &stream) {
    KVTaskDlgData *data = dynamic_cast<KVTaskDlgData *>(dialog);
    // An object of another class gives false and writes nothing to the stream.
    return data && data->Save(stream);
  };
  gGameObjSaveHooks.loadTaskDialog = LoadSavedDialog;
  return true;
}();

} // namespace

} // namespace KVG

using KVG::HashString;
using KVG::KVTaskDlgData;

// Only the hash of the argument is kept, so it has to be a string-table name and not the text to
// show. GetTaskName returns the table's text, not the name passed in here.
ConsoleMethod(KVTaskDlgData, SetTaskName, void, 3, 3, "") { object->mTaskNameKey = HashString(argv[2]); }
ConsoleMethod(KVTaskDlgData, SetOkayButtonText, void, 3, 3, "") { object->mOkayKey = HashString(argv[2]); }
ConsoleMethod(KVTaskDlgData, SetAcceptButtonText, void, 3, 3, "") { object->mAcceptKey = HashString(argv[2]); }
ConsoleMethod(KVTaskDlgData, SetCancelButtonText, void, 3, 3, "") { object->mCancelKey = HashString(argv[2]); }
ConsoleMethod(KVTaskDlgData, GetTaskName, const char *, 2, 2, "")
{
  return Con::returnText(KVG::TaskText(object->mTaskNameKey));
}
ConsoleMethod(KVTaskDlgData, GetOkayButtonText, const char *, 2, 2, "")
{
  return Con::returnText(KVG::UIText(object->mOkayKey));
}
ConsoleMethod(KVTaskDlgData, GetAcceptButtonText, const char *, 2, 2, "")
{
  return Con::returnText(KVG::UIText(object->mAcceptKey));
}
ConsoleMethod(KVTaskDlgData, GetCancelButtonText, const char *, 2, 2, "")
{
  return Con::returnText(KVG::UIText(object->mCancelKey));
}
ConsoleMethod(KVTaskDlgData, ClearTaskName, void, 2, 2, "") { object->mTaskNameKey = 0; }
ConsoleMethod(KVTaskDlgData, ClearButtonText, void, 2, 2, "")
{
  object->mOkayKey = object->mAcceptKey = object->mCancelKey = 0;
}
ConsoleMethod(KVTaskDlgData, AddTaskDialog, void, 3, 3, "")
{
  // The list is made with the first page, so a dialog that never had one is saved without a list.
  if (!object->mDialogs)
    object->mDialogs = std::make_unique<std::vector<U32>>();
  object->mDialogs->push_back(HashString(argv[2]));
}
ConsoleMethod(KVTaskDlgData, GetTaskDialogCount, S32, 2, 2, "")
{
  return object->mDialogs ? static_cast<S32>(object->mDialogs->size()) : 0;
}
ConsoleMethod(KVTaskDlgData, GetTaskDialog, const char *, 3, 3, "")
{
  S32 index = dAtoi(argv[2]);
  // Valid indexes run from 0 to the count less one: with two pages, 2 is refused. The list is
  // tested first because it is null until a page is added.
  if (!object->mDialogs || index < 0 || index >= static_cast<S32>(object->mDialogs->size())) {
    Con::errorf("Task dialog does not exist at specified index");
    return "";
  }
  const char *text = "";
  // The index is good here, but its key has no text in the task table; a separate message tells
  // this case from a bad index.
  if (!KVG::TaskManager::GetSingleton()->GetTaskString((*object->mDialogs)[index], text)) {
    Con::errorf("Task dialog not found for dialog key at specified index");
    return "";
  }
  return Con::returnText(text);
}
// Drops the list itself, not just its entries, so the dialog is back to having none.
ConsoleMethod(KVTaskDlgData, ClearTaskDialog, void, 2, 2, "") { object->mDialogs.reset(); }
ConsoleMethod(KVTaskDlgData, AddAcceptCost, void, 4, 4, "")
{
  if (!object->mCosts)
    object->mCosts = std::make_unique<std::vector<std::pair<S32, S32>>>();
  // Entries are kept as added: a resource given twice stays as two costs and is not summed.
  object->mCosts->push_back({dAtoi(argv[2]), dAtoi(argv[3])});
}
ConsoleMethod(KVTaskDlgData, GetAcceptCostCount, S32, 2, 2, "")
{
  return object->mCosts ? static_cast<S32>(object->mCosts->size()) : 0;
}
ConsoleMethod(KVTaskDlgData, GetAcceptCostResource, S32, 3, 3, "")
{
  S32 index = dAtoi(argv[2]);
  // A bad index gives -1 here but 0 in GetAcceptCostResourceCount, so a script can tell it from
  // resource 0 while the amount reads as nothing.
  if (!object->mCosts || index < 0 || index >= static_cast<S32>(object->mCosts->size()))
    return -1;
  return (*object->mCosts)[index].first;
}
ConsoleMethod(KVTaskDlgData, GetAcceptCostResourceCount, S32, 3, 3, "")
{
  S32 index = dAtoi(argv[2]);
  if (!object->mCosts || index < 0 || index >= static_cast<S32>(object->mCosts->size()))
    return 0;
  return (*object->mCosts)[index].second;
}
ConsoleMethod(KVTaskDlgData, ClearAcceptCost, void, 2, 2, "") { object->mCosts.reset(); }
// The id is stored as given; whether it names a live image is asked only when the dialog is saved
// or loaded.
ConsoleMethod(KVTaskDlgData, SetTaskImage, void, 3, 3, "") { object->mImage = dAtoi(argv[2]); }

// A dialog kept open by the scripts, saved with the game they write: its
// record, image and all. The load makes a new dialog (0 when the record is
// damaged).
ConsoleFunction(kvgSaveTaskDialog, bool, 2, 2, "(dialog)")
{
  KVG::FileStream *stream = KVG::KVSaveManager::GetSaveStream();
  KVTaskDlgData *dialog = dynamic_cast<KVTaskDlgData *>(Sim::findObject(argv[1]));
  if (!dialog)
    Con::errorf("kvgSaveTaskDialog: %s is no task dialog", argv[1]);
  // Without an open save stream the result is false with no message, unlike a wrong dialog.
  return stream && dialog && dialog->Save(*stream);
}

ConsoleFunction(kvgLoadTaskDialog, S32, 1, 1, "")
{
  KVG::FileStream *stream = KVG::KVSaveManager::GetLoadStream();
  // The record carries no name, so scripts must load their dialogs in the order they saved them.
  SimObject *dialog = stream ? KVG::LoadSavedDialog(*stream) : nullptr;
  return dialog ? S32(dialog->getId()) : 0;
}
