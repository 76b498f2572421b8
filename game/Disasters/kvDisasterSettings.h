// KVG::KVDisasterSettings: per disaster type the datablock and the rates
// (cooldown, frequency, respawn), in a stack of frames (first = top) that
// push and pop. Each frame keeps a scenario object per type holding that
// frame's copy of the datablock's parameters; a pop gives them back.
#pragma once

#include <vector>

#include "console/sim/simObject.h"
#include "core/tVector.h"
#include "game/Disasters/kvDisaster.h"

namespace KVG {

class FileStream;
class KVDisasterScenario;

struct DisasterNode {
  F32 level;
  F32 delay;
  F32 limit;
};

class KVDisasterSettings : public SimObject {
  typedef SimObject Parent;

public:
  struct Frame {
    F32 cooldown[DT_COUNT];
    F32 frequency[DT_COUNT];
    F32 respawn[DT_COUNT];
    SimObjectPtr<KVDisasterScenario> scenario[DT_COUNT];
    std::vector<DisasterNode> nodes;
    Frame();
  };

  KVDisasterSettings();
  ~KVDisasterSettings() override;
  DECLARE_CONOBJECT(KVDisasterSettings);
  static void initPersistFields();

  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);

  void Push();
  void Pop();
  void PopAll();
  void SetRate(S32 type, const char *text);

  KVDisasterData *GetDatablock(S32 type) const;
  KVDisasterScenario *GetBottomScenario(S32 type) const;
  Frame &Top() { return mFrames.front(); }
  S32 GetFrameCount() const { return S32(mFrames.size()); }

  // Validator steps of the datablock and rate fields.
  void OnDatablockField(S32 type);
  void OnRateField(S32 type);

protected:
  void DeleteFrameObjects(Frame &frame);

  std::vector<Frame> mFrames;
  SimObjectPtr<KVDisasterData> mDatablocks[DT_COUNT];
  Vector<F32> mRateInput;
  GameBaseData *mDatablockInput = nullptr;
};

// A scenario object made by the settings: registered and taken out of
// "MissionCleanup"; null (and deleted) when it does not register.
KVDisasterScenario *AdoptScenario(KVDisasterScenario *scenario);

} // namespace KVG
