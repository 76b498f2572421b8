// KVG::KVDisasterManager: decides when disasters happen. The further the
// player has come (total experience earned), the shorter the pause between
// creation attempts and the more disasters may run at once (the top frame's
// nodes); each attempt draws a type by frequency among those whose cooldown
// has run out. Scripts may also force a disaster. The manager owns the
// disasters it made and its creation timer, and saves them.
//
// When an "OnDestroyDisaster" callback leaves its disaster listed, the
// manager destroys it itself, so no walk looks at the same disaster twice.
#pragma once

#include <vector>

#include "core/iTickable.h"
#include "game/Disasters/kvDisasterSettings.h"

namespace KVG {

class KVEndlessTimer;

// How a kind's disasters are made and read back; filled by the kind areas.
struct KVDisasterKind {
  KVDisaster *(*create)() = nullptr;
  // Makes, registers and reads a disaster from the record; null on failure.
  KVDisaster *(*load)(FileStream &stream, KVDisasterData *datablock) = nullptr;
};
void SetDisasterKind(S32 type, const KVDisasterKind &kind);
// A kind's maker: KVDisasterKind{NewDisaster<KVFire>, LoadFire}.
template <class T> KVDisaster *NewDisaster() { return new T; }
const KVDisasterKind &GetDisasterKind(S32 type);

// The node values at the progress: false without nodes. Limit: when both
// nodes exist, the interpolated value; interpolated says so.
bool LookupDisasterNode(const std::vector<DisasterNode> &nodes, F32 progress, F32 &delay, F32 &limit,
                        bool &interpolated);

class KVDisasterManager : public KVDisasterSettings, public ITickable {
  typedef KVDisasterSettings Parent;

public:
  enum { ReservedWords = 22 };

  KVDisasterManager();
  ~KVDisasterManager() override;
  DECLARE_CONOBJECT(KVDisasterManager);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  void interpolateTick(F32) override {}
  void processTick() override {}
  void advanceTime(F32 dt) override;

  S32 CreateRandomDisaster();
  S32 CreateDisaster(S32 type, KVGameObj *target);
  // The type index of the disaster's datablock here (14 when none); a
  // listed disaster is removed and deleted.
  S32 DestroyDisaster(SimObject *object);
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return mEnabled; }
  S32 FindDisasterIndex(SimObjectId id) const;
  S32 GetDisasterId(S32 index) const;
  S32 GetDisasterCount() const { return S32(mDisasters.size()); }
  KVDisaster *GetDisaster(S32 index) const;
  // These run "OnDestroyDisaster" callbacks and give false when one of
  // them deleted this manager (which must then not be touched).
  bool DestroyAllByType(S32 type);
  // Calls "OnDestroyDisaster" on the first disaster until none is left.
  bool DestroyAllWithCallback();
  // The fire, illness and magic curse checks.
  bool RunChecks();
  KVEndlessTimer *GetCreationTimer() const;
  void OnNodeField();

private:
  // "OnDestroyDisaster" on the disaster; destroys it when still listed.
  // False when the callback deleted this manager.
  bool EndDisaster(KVDisaster *disaster);
  KVDisaster *MakeDisaster(S32 type, KVGameObj *target);
  void DeleteAll();
  bool IsListed(KVDisaster *disaster) const;

  bool mEnabled = true;
  std::vector<SimObjectPtr<KVDisaster>> mDisasters;
  S32 mReserved[ReservedWords] = {};
  SimObjectPtr<KVEndlessTimer> mCreationTimer;
  Vector<F32> mNodeInput;
  bool mLinked = false;
};

} // namespace KVG
