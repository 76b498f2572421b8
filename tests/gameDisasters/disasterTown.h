// A stand-in town for the disaster kinds: real game objects (position,
// team, health, save ids); each character has a real AI component of the
// town's AI settings, whose afflictions hold their action blocked while they
// run. The building, character and work answers come from plain records
// here, wired into the disasters' world hooks.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/sim/simObject.h"
#include "game/Utilities/componentIds.h"
#include "disasterTestEnv.h"
#include "game/Disasters/kvDisaster.h"

namespace KVG {
class AIMan;
class CCmpAI;
class KVGameObj;
class KVMsgRouter;
class ObjectMan;
class TrainMan;
}

struct TownBuilding {
  S32 state = 2;
  bool vulnerable = true, flammable = true;
  F32 fire = 0.0f;
  std::string produce;
  F32 factor = 1.0f;
  std::vector<S32> employees;
};

struct TownCharacter {
  S32 state = 0;
  S32 work = 0;
  bool collecting = false;
  S32 oldWork = 0;
  bool collectionProp = false;
};

class DisasterTown {
public:
  // Makes the datablocks once and fills the hooks.
  DisasterTown();
  ~DisasterTown();

  KVG::KVGameObj *AddBuilding(F32 x, F32 y, const char *datablock = "TownHouse", S32 team = 1);
  KVG::KVGameObj *AddCharacter(F32 x, F32 y, S32 team = 1, const char *name = nullptr);
  TownBuilding &B(KVG::KVGameObj *object) { return buildings[Id(object)]; }
  TownCharacter &C(KVG::KVGameObj *object) { return characters[Id(object)]; }
  void Employ(KVG::KVGameObj *worker, KVG::KVGameObj *building);
  // The id of a stand-in component of that kind filed under the object,
  // as the scripts name a building's component.
  std::string Component(KVG::KVGameObj *owner, S32 cid);
  // The character's AI component.
  KVG::CCmpAI *AI(KVG::KVGameObj *character) const;
  // Its AI's queue, front first ("setsick setciv").
  std::string Queue(KVG::KVGameObj *character) const;
  // The character got well: its affliction's machine ends at its AI's next
  // tick, which comes now.
  void Heal(KVG::KVGameObj *character);
  // Every character's AI thinks for dt seconds, as the object manager's walk
  // has it do each tick.
  void Think(F32 dt);

  // Everything the town holds, for comparing runs.
  struct Snapshot {
    std::map<S32, TownBuilding> buildings;
    std::map<S32, TownCharacter> characters;
    std::map<S32, F32> health;
    std::map<S32, S64> resources;
    // The characters' AI components in their saved record, in order.
    std::string aiRecords;
  };
  Snapshot Take() const;
  void Restore(const Snapshot &snapshot);
  std::string Describe() const;

  static S32 Id(KVG::KVGameObj *object);

  std::map<S32, TownBuilding> buildings;
  std::map<S32, TownCharacter> characters;
  std::vector<S32> buildingOrder, characterOrder;
  std::map<S32, S64> resources;
  bool hasResourceObject = true;
  std::vector<std::string> log;
  std::vector<std::pair<F32, F32>> shakes;
  std::map<std::string, bool> icons;
  // Station train types of the town's own train manager.
  void SetTrains(std::initializer_list<const char *> types);
  std::unique_ptr<KVG::TrainMan> trainMan;
  static DisasterTown *sTown;

private:
  std::optional<TestManagers> mManagers;
};

// Records the named effects started and stopped.
class RecordingEffects : public KVG::DisasterEffects {
public:
  void Start(KVG::KVGameObj *object, const char *name) override;
  void Stop(KVG::KVGameObj *object, const char *name) override;
  std::vector<std::string> log;
};
