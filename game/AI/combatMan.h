// KVG::CombatMan: the combat manager. Turns combat start and end messages
// (types 0 and 1) into battles (game/AI/Combat/combatBattle.h), advances the
// battles every game tick, plays the victory and defeat sounds, answers who
// attacks whom and keeps the battles in the saved game.
//
// Saved section: S32 battle count, the battle records (the save manager
// closes it with its position marker).
#pragma once

#include <vector>

#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/singleton.h"

namespace KVG {

class CombatBattle;
class FileStream;

class CombatMan : public Singleton<CombatMan>, public KVMsgHandler {
public:
  CombatMan();
  ~CombatMan() override;
  // The combat manager, or null while none exists.
  static CombatMan *Find() { return smInstance; }

  // Drains the queued messages, advances the battles and records those
  // that are over; step in seconds.
  virtual void Update(F32 step);
  // Registers for the combat messages and reads "ai_manager/combat".
  virtual void Init();
  // Game shutdown: leaves the combat messages and deletes the battles.
  virtual void Destroy();
  virtual bool Save(FileStream &stream);
  virtual bool Load(FileStream &stream);

  bool RegisterForMsgs() override;
  S32 HandleMsg(KVMsg *msg) override;

  void HandleStartCombat(U32 attacker, U32 defender);
  void HandleEndCombat(U32 object, bool playResultSound);
  // Removes the battle from the list and deletes it.
  void RecordBattle(CombatBattle *battle);

  bool IsUnderAttack(U32 object) const;
  bool IsAttacking(U32 attacker, U32 target) const;
  bool IsAttacker(U32 object) const;
  U32 GetAttackerOf(U32 object) const;
  U32 GetDefenderOf(U32 object) const;
  static bool IsInAttackAction(U32 object);

  S32 GetBattleCount() const { return S32(mBattles.size()); }
  CombatBattle *GetBattle(S32 index) const { return mBattles[size_t(index)]; }
  void SetSettings(F32 voiceInterval, F32 voiceChance, F32 gunInterval, F32 gunChance);

private:
  void DeleteBattles();

  static CombatMan *smInstance;
  std::vector<CombatBattle *> mBattles;
  F32 mVoiceInterval = 0.0f;
  F32 mVoiceChance = 0.0f;
  F32 mGunInterval = 0.0f;
  F32 mGunChance = 0.0f;
};

} // namespace KVG
