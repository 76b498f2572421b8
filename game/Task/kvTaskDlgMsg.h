// KVG::KVTaskDlgMsg (type 22): a task dialog for the client, a game message
// of the router's family registered as a server-to-client net event. It
// lives with the task system because it carries a KVG::KVTaskDlgData.
//
// Fields: the dialog data (an owned, registered sim object, or none), the
// target id (the sim id of the server object the dialog is about; the
// object list holds that object as well) and a retry count.
//
// Wire form after the object list: target id (U32); flag "has data"; then
// the task name, okay, accept and cancel keys (U32 each), a dialog count
// and per entry a flag and the key, flag onClickDlg, acceptDlg, only for
// acceptDlg 1 a cost count and per entry a flag, resource and count; then
// dlgDataId, image and alertType; a flag and, when set, flag taskDone
// (the dialog's task complete as the message is packed), the portrait kind
// and the object label (strings).
//
// Saved record: U8 1 and the target's save id when the target is a live
// game object, else U8 0; then the dialog data record.
#pragma once

#include "game/Message/kvMsg.h"

namespace KVG {

class FileStream;
class KVTaskDlgData;

class KVTaskDlgMsg : public KVGameObjMsg {
public:
  typedef KVGameObjMsg Parent;

  KVTaskDlgMsg();
  ~KVTaskDlgMsg() override;
  DECLARE_CONOBJECT(KVTaskDlgMsg);

  // Inserts the object at position 0; a server object is also the target.
  void SetTargetObject(KVGameObj *object);
  void SetTargetId(U32 id) { mTargetId = id; }
  U32 GetTargetId() const { return mTargetId; }
  // The object on this side: on a client the ghost of the server's target.
  KVGameObj *GetTargetObject() const;
  bool HasTarget() const;
  // Whether the target id names a live game object.
  bool TargetExists() const;
  // Counts one more try; false once 100 were counted.
  bool NextRetry();

  KVTaskDlgData *GetDialogData() const;
  // Keeps a registered copy of the data (none when it cannot register).
  void SetDialogData(const KVTaskDlgData *data);

  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;

  virtual bool SaveToFile(FileStream &stream) const;
  virtual bool LoadFromFile(FileStream &stream);

private:
  void DeleteData();

  SimObjectPtr<KVTaskDlgData> mData;
  U32 mTargetId = 0;
  S32 mRetries = 0;
};

// The maker behind KVG::MsgBuilder::BuildTaskDlgMsg (dialog data id, game
// object id): null unless the data id names dialog data.
KVMsg *BuildTaskDlgMsg(U32 dataId, U32 objectId);

} // namespace KVG
