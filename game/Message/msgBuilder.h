// KVG::MsgBuilder turns script arguments into game messages (one reader per
// message type; anything that does not fit builds nothing, silently) and
// offers typed makers to native code. KVG::MsgSender is the script class
// "MsgSender" with "postMsg" and "sendMsg" (type, route, up to five
// arguments).
#pragma once

#include "console/sim/simBase.h"
#include "math/mPoint.h"

class NetConnection;

namespace KVG {

class KVGameObj;
class KVGameObjList;
class KVMsg;
class KVGameObjMsg;

class MsgSender : public SimObject {
public:
  typedef SimObject Parent;

  DECLARE_CONOBJECT(MsgSender);
};

class MsgBuilder {
public:
  virtual ~MsgBuilder() = default;

  // The message for a script's (type, arguments), or null.
  KVMsg *BuildFromArgs(S32 type, S32 argc, const char **argv);

  KVMsg *BuildCreateMsg(KVGameObj *object, const KVGameObjList *list);
  KVMsg *BuildDestroyMsg(KVGameObj *object, const KVGameObjList *list);
  KVMsg *BuildSelectMsg(const KVGameObjList *list);
  KVMsg *BuildUnselectMsg(const KVGameObjList *list);
  KVMsg *BuildEmployMsg(KVGameObj *a, KVGameObj *b);
  KVMsg *BuildQuitMsg(KVGameObj *a, KVGameObj *b);
  KVMsg *BuildMoveMsg(U32 a, U32 b, bool flag);
  KVMsg *BuildReformMsg(U32 a, U32 b);
  KVMsg *BuildRemoveCurseMsg(U32 a, U32 b);
  KVMsg *BuildTeamChangeMsg(KVGameObj *object, S32 oldTeam);
  KVMsg *BuildPropActionMsg(bool pickUp, U32 prop, U32 actors);
  KVMsg *BuildRepairMsg(U32 repaired, U32 repairers);
  KVMsg *BuildUpgradeMsg(U32 id);
  KVMsg *BuildSkilledMsg(KVGameObj *object);
  KVMsg *BuildXpLevelUpMsg(KVGameObj *object, U32 newLevel, U32 oldLevel);
  KVMsg *BuildTaskActiveMsg(const char *taskName, bool active);
  // Null without the task system's maker or dialog data of that id.
  KVMsg *BuildTaskDlgMsg(U32 dataId, U32 objectId);
  KVMsg *BuildDialogDoneMsg(U32 id, S32 result);
  KVMsg *BuildXpBuyMsg(const char *name);
  KVMsg *BuildToolUseMsg(U32 toolId, U32 a, U32 b);
  KVMsg *BuildToolPurchaseMsg(U32 toolId);
  KVMsg *BuildTimerFireMsg(const char *timerName);
  KVMsg *BuildTrainStopMsg(bool registered, const char *name, const char *texture, const char *trail,
                           KVGameObj *object, F32 x, F32 y);
  KVMsg *BuildTrainWatchMsg(bool registered, const char *name, const char *texture, const char *trail,
                            KVGameObj *object, F32 x, F32 y);
  KVMsg *BuildZoneMsg(S32 count, const char **zones, KVGameObj *object, const KVGameObjList *list);
  KVMsg *BuildRequestCmdMsg(U32 commandId, KVGameObj *targetObject, const Point3F *targetPoint,
                            const KVGameObjList *list, bool response, NetConnection *connection);

  // The task dialog message lives with the dialog data in game/Task, which
  // hands its maker in at start-up.
  typedef KVMsg *(*TaskDlgMaker)(U32 dataId, U32 objectId);
  static void SetTaskDlgMaker(TaskDlgMaker maker);

private:
  // The object at position 0, or a copy of the list; false for neither.
  static bool FillObjectOrList(KVGameObjMsg *msg, KVGameObj *object, const KVGameObjList *list);
};

} // namespace KVG
