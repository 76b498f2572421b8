// The attack disasters: an animal attack (type 4, steals food) or a bandit
// attack (type 3, steals gold) takes hidden attackers from a spawn point,
// lets the scripts send them against the town, takes its share once, fades
// them out before its end and deletes them when it goes. The fade timer is
// derived from the duration timer and owned by the disaster like it.
#pragma once

#include <vector>

#include "game/Disasters/kvAttackBlocks.h"
#include "game/Disasters/kvDisasterScenario.h"

namespace KVG {

class KVAttackDisasterData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVAttackDisasterData);
  static void initPersistFields() { Parent::initPersistFields(); }
  bool CanCreate(KVGameObj *target) override;
  virtual S32 GetPointKind() const { return mAttack ? mAttack->GetPointKind() : 0; }
  KVAttackDisasterBase *GetAttackBlock() override { return mAttack; }

  KVAttackDisasterBase *mAttack = nullptr;
};

class KVAnimalAttackData : public KVAttackDisasterData {
  typedef KVAttackDisasterData Parent;

public:
  KVAnimalAttackData() { mAttack = &mBlock; }
  DECLARE_CONOBJECT(KVAnimalAttackData);
  static void initPersistFields();
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  KVAnimalAttackBase mBlock;
};

class KVBanditAttackData : public KVAttackDisasterData {
  typedef KVAttackDisasterData Parent;

public:
  KVBanditAttackData() { mAttack = &mBlock; }
  DECLARE_CONOBJECT(KVBanditAttackData);
  static void initPersistFields();
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  KVBanditAttackBase mBlock;
};

class KVAttackDisasterScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  DECLARE_CONOBJECT(KVAttackDisasterScenario);
  static void initPersistFields() { Parent::initPersistFields(); }
  KVAttackDisasterBase *GetAttackBlock() override { return mAttack; }
  KVAttackDisasterBase *mAttack = nullptr;
};

class KVAnimalAttackScenario : public KVAttackDisasterScenario {
  typedef KVAttackDisasterScenario Parent;

public:
  KVAnimalAttackScenario();
  DECLARE_CONOBJECT(KVAnimalAttackScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  KVAnimalAttackBase mBlock;
};

class KVBanditAttackScenario : public KVAttackDisasterScenario {
  typedef KVAttackDisasterScenario Parent;

public:
  KVBanditAttackScenario();
  DECLARE_CONOBJECT(KVBanditAttackScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  KVBanditAttackBase mBlock;
};

class KVAttackDisaster : public KVDisaster {
  typedef KVDisaster Parent;

public:
  enum { FreshMask = 0x800000 };
  DECLARE_CONOBJECT(KVAttackDisaster);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  S32 GetAffectedCount() override { return GetAttackerCount(); }
  S32 GetAffectedObject(S32 index) override { return GetAttacker(index); }

  // Takes the attackers' shares once for the whole attack.
  virtual S32 Steal();
  virtual S32 StealAttacker() { return 0; }
  bool CanSteal() const { return mSteal; }
  void SetSteal(bool steal) { mSteal = steal; }
  S32 GetAttackerCount() const { return S32(mAttackers.size()); }
  S32 GetAttacker(S32 index) const;
  bool HasAttacker(S32 id) const;
  void RemoveAttacker(S32 id);
  void FadeAttackers();
  KVAttackDisasterBase *GetBlock() const;
  KVTimer *GetFadeTimer() const;
  bool IsFresh() const { return mFresh; }
  void SetFresh(bool fresh) { mFresh = fresh; }

  // The record of the animal and bandit attacks.
  bool SaveAttackRecord(FileStream &stream);
  bool LoadAttackRecord(FileStream &stream);

protected:
  // The sum of the shares, capped by the stored amount of the resource.
  S32 TakeResource(S32 resourceType);

  std::vector<S32> mAttackers;
  bool mAlertAdded = false;
  bool mAlertRemoved = false;
  bool mSteal = false;
  SimObjectPtr<KVTimer> mFadeTimer;
};

class KVAnimalAttack : public KVKindDisaster<DT_ANIMAL, KVAttackDisaster> {
public:
  DECLARE_CONOBJECT(KVAnimalAttack);
  bool onAdd() override;
  bool SaveToFile(FileStream &stream) override { return SaveAttackRecord(stream); }
  S32 Steal() override;
  S32 StealAttacker() override;
};

class KVBanditAttack : public KVKindDisaster<DT_BANDIT, KVAttackDisaster> {
public:
  DECLARE_CONOBJECT(KVBanditAttack);
  bool onAdd() override;
  bool SaveToFile(FileStream &stream) override { return SaveAttackRecord(stream); }
  S32 Steal() override;
  S32 StealAttacker() override;
};

KVDisaster *LoadAnimalAttack(FileStream &stream, KVDisasterData *datablock);
KVDisaster *LoadBanditAttack(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
