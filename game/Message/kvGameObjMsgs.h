// The game-object messages: the KVG::KVGameObjMsg classes of selections,
// creations, zones, jobs, moves, destructions, prop actions, repairs,
// reforms, curses, team changes, upgrades, skills and level-ups.
//
// Fields after the object list:
//   move: flag; team change: S32 old team, S32 new team; level-up: U32 new
//   level, U32 old level; zone: flag "has zones", U32 count, tagged strings.
#pragma once

#include <vector>

#include "game/Message/kvMsg.h"
#include "sim/netStringTable.h"

namespace KVG {

#define KVG_PLAIN_OBJ_MSG(Name, Type)                                                              \
  class Name : public KVGameObjMsg {                                                               \
  public:                                                                                          \
    typedef KVGameObjMsg Parent;                                                                   \
    Name() : KVGameObjMsg(Type) { mGuaranteeType = Guaranteed; }                                   \
    DECLARE_CONOBJECT(Name);                                                                       \
  };

KVG_PLAIN_OBJ_MSG(KVGameObjSelectMsg, MSG_KVGOBJSELECT)
KVG_PLAIN_OBJ_MSG(KVGameObjUnselectMsg, MSG_KVGOBJUNSELECT)
KVG_PLAIN_OBJ_MSG(KVGameObjCreateMsg, MSG_KVGOBJCREATE)
KVG_PLAIN_OBJ_MSG(KVGameObjEmployMsg, MSG_KVGOBJEMPLOY)
KVG_PLAIN_OBJ_MSG(KVGameObjDestroyMsg, MSG_KVGOBJDESTROY)
KVG_PLAIN_OBJ_MSG(KVGameObjQuitMsg, MSG_KVGOBJQUIT)
KVG_PLAIN_OBJ_MSG(KVGameObjRepairMsg, MSG_KVGOBJREPAIR)
KVG_PLAIN_OBJ_MSG(KVGameObjReformMsg, MSG_KVGOBJREFORM)
KVG_PLAIN_OBJ_MSG(KVGameObjRemoveCurseMsg, MSG_KVGOBJREMOVECURSE)
KVG_PLAIN_OBJ_MSG(KVGameObjUpgradeMsg, MSG_KVGOBJUPGRADE)
KVG_PLAIN_OBJ_MSG(KVGameObjSkilledMsg, MSG_KVGOBJSKILLED)

#undef KVG_PLAIN_OBJ_MSG

// Pick-up (type 11) or quick job (type 12). The type travels as one bit, so
// a pick-up stays a pick-up across the connection.
class KVGameObjPropActionMsg : public KVGameObjMsg {
public:
  typedef KVGameObjMsg Parent;

  explicit KVGameObjPropActionMsg(bool pickUp = false);
  DECLARE_CONOBJECT(KVGameObjPropActionMsg);
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
};

class KVGameObjMoveMsg : public KVGameObjMsg {
public:
  typedef KVGameObjMsg Parent;

  KVGameObjMoveMsg();
  DECLARE_CONOBJECT(KVGameObjMoveMsg);
  void SetFlag(bool flag) { mFlag = flag; }
  bool GetFlag() const { return mFlag; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

private:
  bool mFlag = false;
};

class KVGameObjTeamChangeMsg : public KVGameObjMsg {
public:
  typedef KVGameObjMsg Parent;

  KVGameObjTeamChangeMsg();
  DECLARE_CONOBJECT(KVGameObjTeamChangeMsg);
  void SetOldTeam(S32 team) { mOldTeam = team; }
  // The object at position 0; its current team becomes the new team.
  void SetObjectAndNewTeam(KVGameObj *object);
  S32 GetOldTeam() const { return mOldTeam; }
  S32 GetNewTeam() const { return mNewTeam; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

private:
  S32 mOldTeam = 0;
  S32 mNewTeam = 0;
};

class KVGameXpLevelUpMsg : public KVGameObjMsg {
public:
  typedef KVGameObjMsg Parent;

  KVGameXpLevelUpMsg();
  DECLARE_CONOBJECT(KVGameXpLevelUpMsg);
  void SetNewLevel(U32 level) { mNewLevel = level; }
  void SetOldLevel(U32 level) { mOldLevel = level; }
  U32 GetNewLevel() const { return mNewLevel; }
  U32 GetOldLevel() const { return mOldLevel; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

private:
  U32 mNewLevel = 0;
  U32 mOldLevel = 0;
};

class KVGameObjZoneMsg : public KVGameObjMsg {
public:
  typedef KVGameObjMsg Parent;

  KVGameObjZoneMsg();
  DECLARE_CONOBJECT(KVGameObjZoneMsg);
  void AddZone(const char *zoneName);
  const std::vector<NetStringHandle> &GetZones() const { return mZones; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

private:
  std::vector<NetStringHandle> mZones;
};

} // namespace KVG
