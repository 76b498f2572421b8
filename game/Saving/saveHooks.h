// What the save manager asks of the subsystems that own saved data, as
// handlers that each owner registers when it starts: the sections of a saved
// game, the badge database of the profile progress file, the mission-load
// notices, the component look-up and the slot notice of the current profile.
//
// A section without a handler is empty: nothing is written or read for it
// and it succeeds, so a saved game always has all of its markers. Without a
// badge database handler the progress file is neither written nor read.
#pragma once

#include "platform/types.h"

namespace KVG {

class FileStream;
class IComponent;

// The sections written by other subsystems, in file order (ORDER SECTION:
// kSaveSectionNames follows it); the train section is no part of the fixed
// sequence but written where the scripts call kvgSaveTrains.
enum SaveSection {
  kSectionBuildingData,  // building component module: ICmpBuilding::SaveBuildingData / LoadBuildingData
  kSectionTerrainGrid,   // terGrid::writeToStream / readFromStream
  kSectionTimers,        // KVTimerManager::Save / Load
  kSectionSpawnPoints,   // KVPointManager::SaveAll / LoadAll
  kSectionCombat,        // CombatMan::Save / Load
  kSectionStimuli,       // AIStimulusList::Save / Load
  kSectionAI,            // AIMan::Save / Load
  kSectionComponents,    // ObjectMan::SaveComponents / LoadComponents
  kSectionTasks,         // TaskManager::Save / Load (given kvgLoadGame's flag)
  kSectionFreeWater,     // TSFreeWater::saveSettings / loadSettings
  kSectionShallowWater,  // TSShallowWater::saveSettings / loadSettings
  kSectionDeepWater,     // TSDeepWater::saveSettings / loadSettings
  kSectionTrains,        // TrainMan::SaveToFile / LoadFromFile (kvgSaveTrains / kvgLoadTrains)
  kSaveSectionCount
};

// Names of the sections for the load reports.
extern const char *const kSaveSectionNames[kSaveSectionCount];

// A section's writer and reader; false stops the save or the load (for the
// sections whose result counts). The flag is kvgLoadGame's argument.
// A reader that only takes its section in may apply it in finish, which the
// load calls once the marker closing the section has been checked (accepted
// false: the marker did not match, and what was read is dropped).
struct SaveSectionHandler {
  bool (*save)(FileStream &stream) = nullptr;
  bool (*load)(FileStream &stream, bool flag) = nullptr;
  void (*finish)(bool accepted) = nullptr;
};

void SetSaveSectionHandler(SaveSection section, const SaveSectionHandler &handler);
const SaveSectionHandler &GetSaveSectionHandler(SaveSection section);

// The task manager's badge database (BadgeDB::Save / Load); a handler with
// neither function means there is none.
void SetBadgeDatabaseHandler(const SaveSectionHandler &handler);
const SaveSectionHandler &GetBadgeDatabaseHandler();

// Told when a mission load begins and ends: the chained objects
// (KVChainObj::BeginMissionLoad / EndMissionLoad) and the tallest cliff
// height that a load starts again from 0 (TSCliff::maxCliffHeight).
struct MissionLoadHooks {
  void (*beginChains)() = nullptr;
  void (*endChains)() = nullptr;
  void (*resetCliffHeight)() = nullptr;
};
void SetMissionLoadHooks(const MissionLoadHooks &hooks);
const MissionLoadHooks &GetMissionLoadHooks();

// The object manager's component of an id (0 to 10) on a live object
// (ObjectMan::QueryInterface); null when it has none.
typedef IComponent *(*ComponentLookup)(U32 objectId, S32 componentId);
void SetComponentLookup(ComponentLookup lookup);
ComponentLookup GetComponentLookup();

// Told of the slot a save or a load starts from, so that the current profile
// keeps it as its last slot (a save also gives the sandbox flag); the profile
// manager fills it while it lives.
typedef void (*SlotNotice)(S32 slot, bool saving, bool sandbox);
void SetSlotNotice(SlotNotice notice);
SlotNotice GetSlotNotice();

} // namespace KVG
