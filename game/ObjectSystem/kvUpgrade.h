// Upgrade tables of a game-object data block and what the upgrade asks of
// the components above the object system.
//
// An upgrade id maps to name pairs: an object pair (a data block the object
// may have now, the one it gets) or a component pair (a component data block
// the object's component may have now, its replacement), and to mount
// renames. Experience upgrades pick an id from a character's level and
// experience; level-object changes map a level to an id.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "math/mPoint.h"
#include "platform/types.h"

class SimObject;

namespace KVG {

class IComponent;
class KVGameObj;

struct UpgradeEntry {
  std::vector<std::pair<StringTableEntry, StringTableEntry>> pairs;   // first, second
  std::vector<std::pair<StringTableEntry, StringTableEntry>> renames; // old mount, new mount
};

struct ExperienceUpgrade {
  S32 level = 0;
  F32 experience = 0.0f;
  S32 upgradeId = 0;
  std::vector<StringTableEntry> buildings; // data block names, exact case
};

class UpgradeTable {
public:
  // "%i %s %s"; false (and an error naming the block) for a repeated first
  // name of an id's upgrade pairs.
  bool AddUpgrade(const char *blockName, const char *text, bool idle);
  // Level, experience, id and the required buildings; kept sorted.
  void AddExperienceUpgrade(const char *text);
  void AddLevelObjectChange(const char *text);
  void SetExperienceDowngrade(const char *text);

  const UpgradeEntry *Find(S32 id) const;
  const std::map<S32, UpgradeEntry> &GetEntries() const { return mEntries; }
  // An entry from a packed data block; an id already held keeps its entry.
  void InsertEntry(S32 id, UpgradeEntry entry) { mEntries.emplace(id, std::move(entry)); }
  // The id of the first level-object change of that level, 0 for none.
  S32 GetLevelObjectChange(S32 level) const;
  const std::vector<ExperienceUpgrade> &GetExperienceUpgrades() const { return mExperience; }
  S32 GetDowngradeId() const { return mDowngradeId; }
  S32 GetDowngradeLevel() const { return mDowngradeLevel; }

private:
  std::map<S32, UpgradeEntry> mEntries;
  std::vector<ExperienceUpgrade> mExperience;
  std::vector<std::pair<S32, S32>> mLevelChanges;
  S32 mDowngradeId = 0;
  S32 mDowngradeLevel = 1;
};

// Filled by the areas that own the components; empty entries answer as an
// object without that component.
struct UpgradeHooks {
  // The character component's level and experience and its data block's
  // number of levels; false without a character component.
  bool (*character)(KVGameObj *object, S32 *level, F32 *experience, S32 *levelCount) = nullptr;
  // SetLevel, then SetExperience on the (current) character component.
  void (*setLevel)(KVGameObj *object, S32 level, F32 experience) = nullptr;
  // The building component's state, -1 without one.
  S32 (*buildingState)(KVGameObj *building) = nullptr;
  // Queues the swap of the object's AI to the named data block.
  void (*swapAI)(KVGameObj *object, const char *dataName) = nullptr;
  // The two mount names of a combat data block; false for other blocks.
  bool (*combatMountNames)(SimObject *data, StringTableEntry names[2]) = nullptr;
  // A component about to be filed (from the data block's list, or replacing
  // one in an upgrade): a building takes the object's buildingState,
  // current and requested; characters and props take the initialise flag
  // ("onInitialize" due in their first update).
  void (*prepareComponent)(KVGameObj *object, IComponent *component, bool initialise) = nullptr;
  // Kill experience: the object's character can gain experience (false
  // without one), whether it is at its maximum and its experience; the
  // global experience scalar; IncreaseExperience (which applies the scalar).
  bool (*experienceGainer)(KVGameObj *object, bool *atMaximum, F32 *experience) = nullptr;
  F32 (*experienceScalar)() = nullptr;
  void (*increaseExperience)(KVGameObj *object, F32 amount) = nullptr;
  // A linked part moved by an upgrade: its building's active props follow.
  void (*moveActiveProps)(KVGameObj *building, const Point3F &delta) = nullptr;
};
extern UpgradeHooks gUpgradeHooks;

} // namespace KVG
