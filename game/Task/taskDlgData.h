// KVG::KVTaskDlgData (script class "KVTaskDlgData"): one task dialog. Texts
// are kept as keys (KVG::HashString of a string-table name): the task name
// and the dialog pages in the task string table, the button texts in the
// user-interface table.
//
// Record (little-endian): task name, okay, accept and cancel keys (U32
// each); has image (U8, with the image fields after it); has dialog list
// (U8), count and keys; has accept costs (U8), count and (resource, count)
// pairs; onClickDlg (U8); acceptDlg, dlgDataId, alertType (U32 each).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "console/sim/simBase.h"

namespace KVG {

class FileStream;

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
};

} // namespace KVG
