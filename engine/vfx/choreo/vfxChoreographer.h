// The choreographer: the common base of the effectron and the selectron,
// the objects that play effects. It owns a constraint manager with its list
// of named targets, the ranking, level of detail and condition bits the
// effects are tested against, the choreographer id that ties server-side
// effect objects to the client's ghost, and the set of named effects.
// The registries of live choreographers and selectron data blocks, the
// zone-in handshake and the rollover ray cast live here too.
#pragma once

#include <memory>
#include <vector>

#include "game/gameBase.h"
#include "vfx/choreo/vfxConstraint.h"

class GameConnection;
class vfxEffectWrapper;
class vfxSelectronData;
class vfxResidueMgr;

class vfxChoreographerData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(vfxChoreographerData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  U8 ranking = 0;
  U8 levelOfDetail = 0;
  bool execOnNewClients = false;
};
DefineConsoleType(TypevfxChoreographerDataPtr)

class vfxChoreographer : public GameBase {
  typedef GameBase Parent;

public:
  enum { InitialUpdateMask = 0x4 };
  // Wire bound of the named targets: more from a peer is refused.
  enum { MaxNamedTargets = 1024 };

  vfxChoreographer();
  ~vfxChoreographer() override;
  DECLARE_CONOBJECT(vfxChoreographer);

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  virtual void packConstraints(NetConnection *connection, BitStream *stream);
  // False on a damaged stream.
  virtual bool unpackConstraints(NetConnection *connection, BitStream *stream);
  virtual void markStateDirty() {}
  virtual void executeScriptEvent(const char *method, vfxConstraint *constraint, const Point3F &pos,
                                  const char *data);
  // One hit of a damage effect; the game gives damage no result here.
  // (label, flavor, target id, direct damage, hit number, area damage,
  // area radius, impact position, impulse)
  virtual void damageHook(const char *, const char *, U32, F32, U8, F32, F32, const Point3F &, F32) {}
  // Added to the position of every effect (the effectron's offset).
  virtual Point3F getEffectOffset() const { return Point3F(0, 0, 0); }

  bool addObjectConstraint(SceneObject *object, const char *name);
  void addPointConstraint(const Point3F &point, const char *name);
  bool addNamedConstraint(const char *target, const char *name);
  void setupDynamicConstraints();
  void setGhostConstraintObject(SceneObject *object, StringTableEntry name);

  void addNamedEffect(vfxEffectWrapper *effect);
  void removeNamedEffect(vfxEffectWrapper *effect);
  vfxEffectWrapper *findNamedEffect(StringTableEntry name) const;

  vfxConstraintManager *getConstraintMgr() const { return mConstraintMgr.get(); }
  U32 getChoreographerId() const { return mChoreographerId; }
  U8 getRanking() const { return mRanking; }
  U8 getLevelOfDetail() const { return mLevelOfDetail; }
  U32 getExecConditions() const { return mExecConditions; }
  void setRanking(U8 v) { mRanking = v; }
  void setLevelOfDetail(U8 v) { mLevelOfDetail = v; }
  void setExecConditions(U32 v) { mExecConditions = v & 0x00FFFFFF; }

  struct NamedTarget {
    StringTableEntry name;
    U8 kind; // 1 object, 0 point
    SceneObject *object;
    Point3F point;
  };
  const std::vector<NamedTarget> &getNamedTargets() const { return mNamedTargets; }

protected:
  vfxChoreographerData *mChoreoData = nullptr;
  std::vector<vfxEffectWrapper *> mNamedEffects;
  std::vector<NamedTarget> mNamedTargets;
  std::unique_ptr<vfxConstraintManager> mConstraintMgr;
  U32 mChoreographerId = 0;
  U8 mRanking = 0;
  U8 mLevelOfDetail = 0;
  U32 mExecConditions = 0;
};

namespace vfx {
U32 registerChoreographer(vfxChoreographer *choreo);
void unregisterChoreographer(vfxChoreographer *choreo);
void registerClientChoreographer(vfxChoreographer *choreo);
void unregisterClientChoreographer(vfxChoreographer *choreo);
vfxChoreographer *findClientChoreographer(U32 id);
U32 getServerChoreographerCount();
U32 getClientChoreographerCount();

void registerSelectronData(vfxSelectronData *data);
void unregisterSelectronData(vfxSelectronData *data);
vfxSelectronData *findSelectronData(U32 typeMask, U8 style);

void syncToNewClient(GameConnection *conn);
S32 rolloverRayCast(const Point3F &start, const Point3F &end, U32 mask);
SceneObject *getRolloverObject();

vfxResidueMgr *getResidueMgr();
} // namespace vfx
