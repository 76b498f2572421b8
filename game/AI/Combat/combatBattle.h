// KVG::CombatBattle: one local fight; KVG::CombatDefender: one attacked
// object with the records of those attacking it (KVG::CombatAttacker).
//
// Saved records (little-endian):
//   battle:   S32 defender count, the defenders; F32 reserved x 4, F32 clock
//             period, F32 battle clock
//   defender: S32 attacker count, the attackers; S32 save id (0 for none)
//   attacker: F32 cooldown, U8 reserved, S32 save id (0 for none)
#pragma once

#include <vector>

#include "platform/types.h"

namespace KVG {

class FileStream;
class ICmpCombat;

// The combat component of an object, or null.
ICmpCombat *GetCombatCmp(U32 object);
// The participant's threat circle holds the point: squared distance at most r².
bool IsParticipantNear(U32 object, F32 x, F32 y);

class CombatAttacker {
public:
  explicit CombatAttacker(U32 attacker = 0) : mAttacker(attacker) {}
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);
  virtual ~CombatAttacker() = default;

  U32 GetAttacker() const { return mAttacker; }
  F32 GetCooldown() const { return mCooldown; }
  bool IsNear(F32 x, F32 y) const { return IsParticipantNear(mAttacker, x, y); }
  // At most one shot per update: the damage it deals, 0 for none or a miss.
  F32 Update(F32 dt);

private:
  U32 mAttacker;
  F32 mCooldown = 0.0f;
  U8 mReserved = 0;
};

class CombatDefender {
public:
  explicit CombatDefender(U32 defender = 0) : mDefender(defender) {}
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);
  virtual ~CombatDefender();
  CombatDefender(const CombatDefender &) = delete;
  CombatDefender &operator=(const CombatDefender &) = delete;

  U32 GetDefender() const { return mDefender; }
  // No duplicates.
  void AddAttacker(U32 attacker);
  void RemoveAttacker(U32 attacker);
  bool HasAttacker(U32 attacker) const;
  S32 GetAttackerCount() const { return S32(mAttackers.size()); }
  const std::vector<CombatAttacker *> &GetAttackers() const { return mAttackers; }
  bool IsNear(F32 x, F32 y) const;
  // No game object, or its health is gone.
  bool IsDead() const;
  void Update(F32 dt);

private:
  void Clear();

  std::vector<CombatAttacker *> mAttackers;
  U32 mDefender;
};

class CombatBattle {
public:
  CombatBattle(F32 voiceInterval, F32 voiceChance, F32 gunInterval, F32 gunChance, bool playStartSound);
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);
  virtual ~CombatBattle();
  CombatBattle(const CombatBattle &) = delete;
  CombatBattle &operator=(const CombatBattle &) = delete;

  void AddCombat(U32 attacker, U32 defender);
  void RemoveAttacker(U32 attacker);
  bool IsNear(F32 x, F32 y) const;
  bool HasDefender(U32 defender) const { return FindDefender(defender) != nullptr; }
  bool IsUnderAttack(U32 defender) const;
  bool IsOver() const;
  bool IsPlayerVsAnimal(S32 team) const;
  U32 GetRandomAttackerOf(U32 defender) const;
  U32 GetDefenderOf(U32 attacker) const;
  CombatDefender *FindDefender(U32 defender) const;
  S32 GetDefenderCount() const { return S32(mDefenders.size()); }
  F32 GetClock() const { return mClock; }
  void Update(F32 dt);

private:
  void PlayVoice();
  void PlayGunshot();

  std::vector<CombatDefender *> mDefenders;
  F32 mReserved[4] = {};
  F32 mPeriod = 1.0f;
  F32 mClock = 0.0f;
  F32 mVoiceInterval;
  F32 mVoiceTimer = 0.0f;
  F32 mVoiceChance;
  F32 mGunInterval;
  F32 mGunTimer = 0.0f;
  F32 mGunChance;
};

} // namespace KVG
