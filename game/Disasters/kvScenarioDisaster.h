// KVG::KVScenarioDisaster (types 11 and 12, the datablock's "type"): a
// script-driven set piece tied to a train type, whose HUD icon is on while
// it lasts.
#pragma once

#include "game/Disasters/kvDisasterScenario.h"

namespace KVG {

// The train heist and repair rail block: the reported type and the trains.
class KVScenarioBase : public KVKindBlockOf<KVScenarioBase> {
public:
  static void AddFields(dsize_t blockOffset);
  void OnAddTrain();
  template <class Io> void Saved(Io &io) { io(mType)(mCallback)(mTrains); }

  S32 mType = 13;
  StringTableEntry mCallback = nullptr;
  std::vector<std::pair<StringTableEntry, StringTableEntry>> mTrains;
  StringTableEntry mTrainInput = nullptr;
};

// The train heist and repair rail share one class: made by a script it takes
// no defaults; for a type (11, 12) the managers'.
class KVScenarioDisasterData;
class KVScenarioScenario : public KVKindScenario<KVScenarioScenario, KVScenarioDisasterData, KVScenarioBase> {
public:
  typedef KVKindScenario<KVScenarioScenario, KVScenarioDisasterData, KVScenarioBase> Parent;
  explicit KVScenarioScenario(S32 type = -1) { TakeManagerDefaults(type); }
  DECLARE_CONOBJECT(KVScenarioScenario);
};

class KVScenarioDisasterData : public KVKindData<KVScenarioDisasterData, KVScenarioScenario, KVScenarioBase> {
public:
  typedef KVKindData<KVScenarioDisasterData, KVScenarioScenario, KVScenarioBase> Parent;
  DECLARE_CONOBJECT(KVScenarioDisasterData);
  bool CanCreate(KVGameObj *target) override;
};

class KVScenarioDisaster : public KVDisaster {
  typedef KVDisaster Parent;

public:
  DECLARE_CONOBJECT(KVScenarioDisaster);
  static void initPersistFields() { Parent::initPersistFields(); }

  bool onAdd() override;
  void onRemove() override;
  bool SaveToFile(FileStream &stream) override;
  S32 GetType() const override;

  const char *GetTrainType() const { return mTrainType ? mTrainType : ""; }
  const char *GetIcon() const { return mIcon ? mIcon : ""; }

private:
  StringTableEntry mTrainType = nullptr;
  StringTableEntry mIcon = nullptr;
};

KVDisaster *LoadScenarioDisaster(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
