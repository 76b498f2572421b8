// KVG::KVTaskDlgData (script class "KVTaskDlgData"): one task dialog. Texts
// are kept as keys (KVG::HashString of a string-table name): the task name
// and the dialog pages in the task string table, the button texts in the
// user-interface table.
//
// Record (little-endian): task name, okay, accept and cancel keys (U32
// each); has image (U8, with the image fields after it); has dialog list
// (U8), count and keys; has accept costs (U8), count and (resource, count)
// pairs; onClickDlg (U8); acceptDlg, dlgDataId, alertType (U32 each).
// The portrait kind and the object label travel with the message only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "console/sim/simBase.h"

namespace KVG {

class FileStream;

// The image control that replaces the task image belongs to the HUD, above
// the task system, which fills these at start-up.
struct TaskImageHooks {
  // Whether the id names a live image control.
  bool (*isImage)(S32 id) = nullptr;
  // The image's part of the record after its has-image byte: up image and
  // icon (flag, name), then x, y, width and height.
  void (*save)(S32 id, FileStream &stream) = nullptr;
  // Deletes the image control.
  void (*remove)(S32 id) = nullptr;
  // Reads that part into a new registered image control: its id, 0 when
  // none could be made (the record is read past all the same).
  S32 (*load)(FileStream &stream) = nullptr;
};
extern TaskImageHooks gTaskImageHooks;

class KVTaskDlgData : public SimObject {
  typedef SimObject Parent;

public:
  KVTaskDlgData();
  KVTaskDlgData(const KVTaskDlgData &other);
  ~KVTaskDlgData() override;
  DECLARE_CONOBJECT(KVTaskDlgData);
  static void initPersistFields();
  void onRemove() override;

  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  U32 mTaskNameKey = 0;
  U32 mOkayKey = 0;
  U32 mAcceptKey = 0;
  U32 mCancelKey = 0;
  std::unique_ptr<std::vector<U32>> mDialogs;
  std::unique_ptr<std::vector<std::pair<S32, S32>>> mCosts;
  bool mOnClickDlg = false;
  S32 mDlgDataId = 0;
  S32 mImage = 0;
  S32 mAlertType = 0;
  S32 mAcceptDlg = 0;
  // For a client that cannot use the image's id (one joined over the
  // network): the data block name of the kind whose portrait it shows.
  StringTableEntry mPortraitKind = nullptr;
  // The server label (KVGameObj::GetServerLabel) of the object the dialog
  // names by its dlgDataId, so that the client can tell it is still that one.
  StringTableEntry mObjectLabel = nullptr;
  // On the client: whether the dialog's task was complete as the message
  // left the server.
  bool mTaskDone = false;
};

} // namespace KVG
