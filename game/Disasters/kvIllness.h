// KVG::KVAfflictionDisaster, the kinds that afflict characters, and
// KVG::KVIllness (type 8) (the magic curse is kvMagicCurse.h): one character
// is made sick ("setsick") or cursed ("setcursed") through its AI; the illness
// spreads to the nearest characters on an endless timer, never to those that
// got well (the immune list). The manager ends either once nobody is
// affected (CheckActive). Characters are held by their game objects.
#pragma once

#include <vector>

#include "game/Disasters/kvDisasterScenario.h"
#include "game/Timer/kvTimer.h"

namespace KVG {

// The illness's block: its spread, length and death chance.
class KVIllnessBase : public KVKindBlockOf<KVIllnessBase> {
public:
  static void AddFields(dsize_t blockOffset);
  template <class Io> void Saved(Io &io)
  {
    io(mSpreadCount)(mSpreadTime)(mSpreadChance)(mSpreadRadius)(mIllnessTime)(mDeathChance);
  }

  S32 mSpreadCount = 1;
  F32 mSpreadTime = 15.0f;
  F32 mSpreadChance = 20.0f;
  F32 mSpreadRadius = 30.0f;
  F32 mIllnessTime = 60.0f;
  F32 mDeathChance = 50.0f;
};
KVG_DISASTER_KIND_CLASSES(Illness, DT_ILLNESS, bool CanCreate(KVGameObj *target) override;)

class KVAfflictionDisaster : public KVDisaster {
  typedef KVDisaster Parent;
  KVG_DISASTER_KIND_SHELL(KVAfflictionDisaster);
  bool CheckActive() override { return Check(); }

  // The action that afflicts ("setsick", "setcursed").
  virtual const char *Action() const { return ""; }
  virtual bool HasRightData() const { return false; }
  // Picks the first character (requirements, then a random candidate).
  virtual KVGameObj *PickTarget(KVGameObj *) { return nullptr; }
  // The character stays afflicted while no action of its own is queued.
  virtual bool StaysWithoutAction(KVGameObj *) { return false; }

  bool Apply(KVGameObj *character);
  bool Check();
  std::vector<KVGameObj *> GetAffected();
  std::vector<KVGameObj *> GetImmune();
  KVTimer *GetSpreadTimer() const { return mSpreadTimer; }
  bool IsAffected(S32 id);

protected:
  void Afflict(KVGameObj *character, bool report);

  std::vector<SimObjectPtr<KVGameObj>> mAffected;
  std::vector<SimObjectPtr<KVGameObj>> mImmune;
  SimObjectPtr<KVTimer> mSpreadTimer;
  friend KVDisaster *LoadAffliction(KVAfflictionDisaster *disaster, FileStream &stream, KVDisasterData *datablock);
};

class KVIllness : public KVKindDisaster<DT_ILLNESS, KVAfflictionDisaster> {
public:
  DECLARE_CONOBJECT(KVIllness);
  bool onAdd() override;
  const char *Action() const override { return "setsick"; }
  bool HasRightData() const override { return dynamic_cast<KVIllnessData *>(getDataBlock()) != nullptr; }
  KVGameObj *PickTarget(KVGameObj *target) override;
  void Spread();
  // Nearest first, within the radius, never the immune.
  std::vector<KVGameObj *> PickSpreadTargets(KVGameObj *source, S32 budget);
};

KVGameObj *PickIllnessTarget(KVDisasterData *data, KVGameObj *target);
KVDisaster *LoadIllness(FileStream &stream, KVDisasterData *datablock);
// For the affliction kinds: a player character that can take the action
// (unnamed ones only, when asked), the target itself when given; the saved
// record read into a new disaster; the character whose AI component a
// script names.
KVGameObj *PickAfflicted(KVDisasterData *data, KVGameObj *target, const char *action, bool unnamedOnly);
KVDisaster *LoadAffliction(KVAfflictionDisaster *disaster, FileStream &stream, KVDisasterData *datablock);
KVGameObj *AfflictedCharacterOf(const char *text);

} // namespace KVG
