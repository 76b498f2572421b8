/*
 * Writes and reads a saved game as a run of sections with position markers between them, so a load
 * that goes out of step stops at the next marker. The static methods share one state object,
 * gState, which holds the open streams, the flags and the id maps. A save runs StartSave,
 * SaveGame, any script values or train section, then StopSave, which keeps or drops the file by
 * the failure flag. A load mirrors this, and objects registered with MapSavedIds can then be found
 * by the ids stored in the file. The profile progress file opens and closes its own stream.
 */
#include "game/Saving/kvSaveManager.h"

#include <map>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Saving/replacingFile.h"
#include "game/Saving/saveHooks.h"
#include "platform/platform.h"

namespace KVG {

namespace {

// Component ids run from 0 to this.
constexpr S32 kLastComponentId = 10;

// Owns both streams. A save still open when the process ends normally is deleted without a Commit,
// so its temporary file is dropped and the old saved game stays.
struct SaveState {
  ~SaveState()
  {
    delete save;
    delete load;
  }

  // Not null exactly while a save is open, which is how StartSave refuses a second one.
  ReplacingFile *save = nullptr;
  // Set while kvgSaveGame runs and left set when it fails: the file is then
  // not kept.
  bool saveFailed = false;
  // Why the last save could not be started or kept; empty after one that was.
  KVString saveFailure;
  FileStream *load = nullptr;
  KVString loadPath;
  StringTableEntry progressPath = nullptr;
  U8 sandbox = 0;
  U8 missionLoading = 0;
  U8 tutorial = 1;
  // Ids from the file to live object ids. Entries are not removed when an object dies, so a hit
  // does not prove that the object still exists.
  std::map<S32, U32> savedIds;
  std::map<S32, U32> carryOverIds;
  S32 instances = 0;
};

// Defined before the static instance below, so it outlives it.
SaveState gState;

// The position is taken before the four bytes go out: a marker that starts at byte 120 holds 120,
// and the next section starts at 124.
void WriteMarker(FileStream &stream) { stream.WriteInt(stream.GetPosition()); }

// Reads a marker and compares it with the bytes read before it.
bool CheckMarker(FileStream &stream, const char *after)
{
  // Must come before ReadInt, which moves the position on by the marker's own four bytes.
  S32 expected = stream.GetPosition();
  S32 value = stream.ReadInt();
  // Tested before the comparison, because a value from a failed read means nothing.
  if (!stream.IsGood()) {
    Con::errorf("KVSaveManager::LoadGame - %s ends before the marker after the %s section (byte %d).",
                gState.loadPath.CStr(), after, expected);
    return false;
  }
  if (value != expected) {
    Con::errorf("KVSaveManager::LoadGame - %s: the marker after the %s section reads %d at byte %d.",
                gState.loadPath.CStr(), after, value, expected);
    return false;
  }
  return true;
}

bool SaveSectionOf(SaveSection section, FileStream &stream)
{
  // A section without a save handler writes no bytes and counts as saved.
  const SaveSectionHandler &handler = GetSaveSectionHandler(section);
  return !handler.save || handler.save(stream);
}

bool LoadSectionOf(SaveSection section, FileStream &stream, bool flag)
{
  // A section without a load handler reads nothing and succeeds. If the file does hold bytes for
  // it, the next marker check fails.
  const SaveSectionHandler &handler = GetSaveSectionHandler(section);
  if (!handler.load || handler.load(stream, flag))
    return true;
  Con::errorf("KVSaveManager::LoadGame - %s: the %s section did not load (byte %d).", gState.loadPath.CStr(),
              kSaveSectionNames[section], stream.GetPosition());
  return false;
}

// The script's return value is read as a boolean, so the function has to return a true value to
// count as a success.
bool ScriptSucceeds(const char *function) { return dAtob(Con::executeFunctionV(1, function)); }

// The sections whose failure stops a save or a load, each closed by a marker.
constexpr SaveSection kCheckedSections[] = {kSectionCombat, kSectionStimuli, kSectionAI, kSectionComponents,
                                            kSectionTasks};
// These three share one marker, unlike the checked sections, which get one each.
constexpr SaveSection kWaterSections[] = {kSectionFreeWater, kSectionShallowWater, kSectionDeepWater};

} // namespace

IMPLEMENT_CONOBJECT(KVSaveManager);

namespace {
// The one instance that lives for the whole run.
KVSaveManager gSaveManager;
} // namespace

KVSaveManager::KVSaveManager() { gState.instances++; }

KVSaveManager::~KVSaveManager()
{
  // Compares the count before the decrement, so the maps are emptied when the last instance goes,
  // not when a temporary one does.
  if (gState.instances-- == 1)
    ClearIdMaps();
}

// ---- streams ----------------------------------------------------------------------

bool KVSaveManager::StartSave(const char *path, bool hasSlot, S32 slot)
{
  // Sent before any check, so the notice does not mean that a file was opened.
  if (hasSlot) {
    if (SlotNotice notice = GetSlotNotice())
      notice(slot, true, gState.sandbox != 0);
  }
  // A save in progress keeps its file.
  if (gState.save) {
    gState.saveFailure = "another save is in progress";
    return false;
  }
  if (!path || !path[0]) {
    gState.saveFailure = "no file was named";
    return false;
  }
  ReplacingFile *file = new ReplacingFile(path);
  if (!file->IsOpen()) {
    // The text is copied into the shared state because the file object that holds it is deleted
    // below.
    gState.saveFailure = file->GetFailure().Length() ? file->GetFailure() : KVString("it cannot be created");
    Con::errorf("kvgStartSaveGame - %s cannot be written: %s.", path, gState.saveFailure.CStr());
    delete file;
    return false;
  }
  gState.save = file;
  // Nothing has failed yet, so a stream that gets only script values and no SaveGame is kept by
  // StopSave as well.
  gState.saveFailed = false;
  gState.saveFailure = "";
  return true;
}

bool KVSaveManager::StopSave()
{
  if (!gState.save)
    return false;
  ReplacingFile *file = gState.save;
  // Cleared before the outcome is known, so a failed Commit does not block the next StartSave.
  gState.save = nullptr;
  bool kept = false;
  if (gState.saveFailed) {
    file->Discard();
    gState.saveFailure = "a part of the game could not be saved";
  } else {
    kept = file->Commit();
    if (!kept)
      gState.saveFailure = file->GetFailure().Length() ? file->GetFailure() : KVString("it could not be written");
  }
  if (!kept)
    Con::errorf("kvgStopSaveGame - the saved game %s was not written (%s); a file saved there before is kept.",
                file->GetPath().CStr(), gState.saveFailure.CStr());
  // Only after the message above, which still takes the path from the file object.
  delete file;
  return kept;
}

// Points into the shared text, which the next StartSave or StopSave may change; copy it to keep
// it.
const char *KVSaveManager::GetSaveFailure() { return gState.saveFailure.CStr(); }

bool KVSaveManager::StartLoad(const char *path, bool hasSlot, S32 slot)
{
  if (hasSlot) {
    if (SlotNotice notice = GetSlotNotice())
      notice(slot, false, false);
  }
  // A load that is already open is not replaced; StopLoad has to come first.
  if (gState.load || !path)
    return false;
  // Damage shows at the first marker or section that does not read back.
  FileStream *stream = new FileStream(path, FileStream::Read);
  if (!stream->IsGood()) {
    delete stream;
    return false;
  }
  gState.load = stream;
  // Kept for the error messages of the marker and section checks, the train section's included.
  gState.loadPath = path;
  return true;
}

bool KVSaveManager::StopLoad()
{
  if (!gState.load)
    return false;
  delete gState.load;
  gState.load = nullptr;
  return true;
}

// The stream belongs to the save, so a pointer from here must not be used after StopSave.
FileStream *KVSaveManager::GetSaveStream() { return gState.save ? &gState.save->GetStream() : nullptr; }
FileStream *KVSaveManager::GetLoadStream() { return gState.load; }

// ---- saved games ------------------------------------------------------------------

bool KVSaveManager::SaveGame()
{
  if (!gState.save)
    return false;
  FileStream &stream = gState.save->GetStream();
  // Set ahead of the first write so that each early return below leaves the save marked as failed
  // without any clean-up of its own.
  gState.saveFailed = true;

  stream.WriteByte(gState.sandbox);
  WriteMarker(stream);

  // These two have no say in the result.
  SaveSectionOf(kSectionBuildingData, stream);
  SaveSectionOf(kSectionTerrainGrid, stream);
  WriteMarker(stream);

  if (!SaveSectionOf(kSectionTimers, stream) || !SaveSectionOf(kSectionSpawnPoints, stream))
    return false;
  WriteMarker(stream);

  // The script writes its bytes through the open save stream, so it has to run exactly here,
  // between two markers.
  if (!ScriptSucceeds("SaveDisasterManager"))
    return false;
  WriteMarker(stream);

  for (SaveSection section : kCheckedSections) {
    if (!SaveSectionOf(section, stream))
      return false;
    WriteMarker(stream);
  }

  // Their results are not looked at; only the state of the stream, tested below, can still fail
  // the save.
  for (SaveSection section : kWaterSections)
    SaveSectionOf(section, stream);
  WriteMarker(stream);

  // A write that failed on the way (a full disk) fails the save too.
  if (!stream.IsGood())
    return false;
  gState.saveFailed = false;
  return true;
}

// Reads in exactly the order SaveGame writes. The first failed check ends the load, and sections
// that were loaded before it are not undone here.
bool KVSaveManager::LoadGame(bool flag)
{
  if (!gState.load)
    return false;
  FileStream &stream = *gState.load;

  U8 sandbox = stream.ReadByte();
  // A file too short for even this byte leaves the current flag alone.
  if (stream.IsGood())
    gState.sandbox = sandbox ? 1 : 0;
  if (!CheckMarker(stream, "sandbox flag"))
    return false;

  // Their results do not count; the marker after them does.
  LoadSectionOf(kSectionBuildingData, stream, flag);
  LoadSectionOf(kSectionTerrainGrid, stream, flag);
  const bool gridsAccepted = CheckMarker(stream, kSaveSectionNames[kSectionTerrainGrid]);
  // Both handlers hear the verdict, good or bad, so this loop has to stay ahead of the early
  // return.
  for (SaveSection section : {kSectionBuildingData, kSectionTerrainGrid})
    if (const auto finish = GetSaveSectionHandler(section).finish)
      finish(gridsAccepted);
  if (!gridsAccepted)
    return false;

  // Runs once the grids are accepted and before the timers and later sections load; its result is
  // not used.
  Con::executeFunctionV(1, "InitializeMapSystems");

  if (!LoadSectionOf(kSectionTimers, stream, flag) || !LoadSectionOf(kSectionSpawnPoints, stream, flag))
    return false;
  if (!CheckMarker(stream, kSaveSectionNames[kSectionSpawnPoints]))
    return false;

  if (!ScriptSucceeds("LoadDisasterManager")) {
    Con::errorf("KVSaveManager::LoadGame - %s: the disaster section did not load (byte %d).",
                gState.loadPath.CStr(), stream.GetPosition());
    return false;
  }
  if (!CheckMarker(stream, "disaster"))
    return false;

  for (SaveSection section : kCheckedSections) {
    // The marker is read only after its section loaded, since after a failure the stream may stand
    // anywhere.
    if (!LoadSectionOf(section, stream, flag) || !CheckMarker(stream, kSaveSectionNames[section]))
      return false;
  }

  for (SaveSection section : kWaterSections)
    LoadSectionOf(section, stream, flag);
  // A water section that fails is reported but does not end the load; this last marker decides.
  return CheckMarker(stream, "water");
}

bool KVSaveManager::SaveTrainSection()
{
  if (!gState.save)
    return false;
  FileStream &stream = gState.save->GetStream();
  // Belongs after SaveGame, because a SaveGame that succeeds clears the failure flag that is set
  // here.
  if (SaveSectionOf(kSectionTrains, stream) && stream.IsGood())
    return true;
  // The file is then not kept.
  gState.saveFailed = true;
  return false;
}

bool KVSaveManager::LoadTrainSection()
{
  return gState.load && LoadSectionOf(kSectionTrains, *gState.load, false);
}

// ---- profile progress -------------------------------------------------------------

void KVSaveManager::SetProfileProgressPath(const char *path)
{
  // Interning keeps the text alive after the caller's buffer is gone. With null, both progress
  // file methods return false.
  gState.progressPath = path ? StringTable->insert(path) : nullptr;
}

const char *KVSaveManager::GetProfileProgressPath() { return gState.progressPath; }

bool KVSaveManager::SaveProfileFile()
{
  const SaveSectionHandler &badges = GetBadgeDatabaseHandler();
  // Without a badge database the old file is left alone.
  if (!gState.progressPath || !badges.save)
    return false;
  ReplacingFile file(gState.progressPath);
  if (!file.IsOpen())
    return false;
  FileStream &stream = file.GetStream();
  badges.save(stream);
  stream.WriteByte(gState.tutorial);
  // Covers the badge section and the tutorial byte: if they take 41 bytes together, the marker
  // holds 41.
  WriteMarker(stream);
  if (file.Commit())
    return true;
  Con::errorf("KVSaveManager::SaveProfileFile - %s could not be written; the file saved before is kept.",
              gState.progressPath);
  return false;
}

bool KVSaveManager::LoadProfileFile()
{
  const SaveSectionHandler &badges = GetBadgeDatabaseHandler();
  if (!gState.progressPath || !badges.load)
    return false;
  // A missing file is a failure and leaves the badges and the tutorial flag
  // as they are.
  FileStream stream(gState.progressPath, FileStream::Read);
  if (!stream.IsGood())
    return false;
  // Has to consume exactly what the badge save wrote, or the tutorial byte and the marker are read
  // from the wrong place.
  badges.load(stream, false);
  U8 tutorial = stream.ReadByte();
  if (!stream.IsGood())
    return false;
  gState.tutorial = tutorial ? 1 : 0;
  S32 expected = stream.GetPosition();
  S32 marker = stream.ReadInt();
  return stream.IsGood() && marker == expected;
}

// ---- flags -------------------------------------------------------------------------

bool KVSaveManager::IsSandbox() { return gState.sandbox != 0; }
void KVSaveManager::SetSandbox(bool sandbox) { gState.sandbox = sandbox ? 1 : 0; }
bool KVSaveManager::UseTutorial() { return gState.tutorial != 0; }
void KVSaveManager::SetTutorial(bool tutorial) { gState.tutorial = tutorial ? 1 : 0; }
bool KVSaveManager::IsMissionLoading() { return gState.missionLoading != 0; }

void KVSaveManager::StartMissionLoad()
{
  const MissionLoadHooks &hooks = GetMissionLoadHooks();
  if (hooks.beginChains)
    hooks.beginChains();
  if (hooks.resetCliffHeight)
    hooks.resetCliffHeight();
  // Raised after the hooks and lowered before endChains in StopMissionLoad, so a hook does not see
  // the flag of its own load.
  gState.missionLoading = 1;
}

void KVSaveManager::StopMissionLoad()
{
  gState.missionLoading = 0;
  const MissionLoadHooks &hooks = GetMissionLoadHooks();
  if (hooks.endChains)
    hooks.endChains();
}

// ---- id maps ----------------------------------------------------------------------

bool KVSaveManager::MapSavedIds(S32 savedId, S32 carryOverId, U32 liveId)
{
  // An id is taken only while the object it names is alive: a town loaded
  // over the running one reuses the ids of the objects it replaced.
  auto taken = gState.savedIds.find(savedId);
  // Say saved id 12 maps to live object 3001. Object 3005 asking for 12 is refused while 3001
  // exists and takes over once it is gone; 3001 asking again passes. A refusal leaves both maps
  // unchanged.
  if (taken != gState.savedIds.end() && taken->second != liveId && Sim::findObjectById(SimObjectId(taken->second)))
    return false;
  gState.savedIds[savedId] = liveId;
  // For a carry-over id other than 0 the latest object wins. The entry for 0 is left as first
  // made, and FindCarriedObjectId does not look it up.
  auto carried = gState.carryOverIds.find(carryOverId);
  if (carried == gState.carryOverIds.end())
    gState.carryOverIds[carryOverId] = liveId;
  else if (carryOverId != 0)
    carried->second = liveId;
  return true;
}

// Replaces an earlier entry without asking whether its object is alive, unlike MapSavedIds.
void KVSaveManager::MapCarriedId(S32 carryOverId, U32 liveId) { gState.carryOverIds[carryOverId] = liveId; }

U32 KVSaveManager::FindSavedObjectId(S32 savedId)
{
  if (savedId <= 0)
    return 0;
  auto it = gState.savedIds.find(savedId);
  return it != gState.savedIds.end() ? it->second : 0;
}

U32 KVSaveManager::FindCarriedObjectId(S32 carryOverId)
{
  // Only 0 means none here; negative carry-over ids are looked up, while FindSavedObjectId turns
  // them away.
  if (carryOverId == 0)
    return 0;
  auto it = gState.carryOverIds.find(carryOverId);
  return it != gState.carryOverIds.end() ? it->second : 0;
}

IComponent *KVSaveManager::FindSavedComponent(S32 componentId, S32 savedId)
{
  // Component ids 0 to 10 pass; 11 or -1 gives null before the lookup is called.
  if (savedId <= 0 || componentId < 0 || componentId > kLastComponentId)
    return nullptr;
  auto it = gState.savedIds.find(savedId);
  ComponentLookup lookup = GetComponentLookup();
  if (it == gState.savedIds.end() || !lookup)
    return nullptr;
  return lookup(it->second, componentId);
}

void KVSaveManager::ClearIdMaps()
{
  gState.savedIds.clear();
  gState.carryOverIds.clear();
}

S32 KVSaveManager::GetInstanceCount() { return gState.instances; }

} // namespace KVG
