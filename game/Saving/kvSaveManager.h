// KVG::KVSaveManager: the saved game and the profile progress file, and the
// maps from the ids stored in a saved game to the live objects.
//
// Scripts drive a save: kvgStartSaveGame opens the save stream, kvgSaveGame
// writes the sections below, the scripts add values of their own (kvgSaveInt
// and the rest) and kvgStopSaveGame closes it. Loading mirrors that.
//
// Saved game (all little-endian, the encodings of KVG::FileStream); a marker
// is a 4-byte value equal to the byte position before it:
//
//   sandbox flag (1 byte), marker
//   building data section, terrain grid section, marker
//   timer section, spawn point section, marker
//   disaster section (the script "SaveDisasterManager"), marker
//   combat section, marker     stimulus section, marker
//   AI section, marker         component section, marker
//   task section, marker
//   free, shallow and deep water sections, marker
//
// The file has nothing else of its own: the last marker ends what SaveGame
// writes. The scripts may write values of their own before and after it,
// the train section among them (kvgSaveTrains, kvgLoadTrains).
//
// Profile progress file: the badge section (count, key/value pairs, its own
// marker), the tutorial flag (1 byte), a marker.
//
// A saved game and a progress file are written beside their names and moved
// over the old file only when every part was written (ReplacingFile): a save
// that fails keeps the previous one, and a save cut short by the end of the
// process leaves only the temporary file behind. A load that fails says on
// the console at which marker or section it stopped.
#pragma once

#include "console/sim/simBase.h"
#include "src/kvg/FileStream.h"

namespace KVG {

class IComponent;
class KVGameObj;

class KVSaveManager : public SimObject {
  typedef SimObject Parent;

public:
  KVSaveManager();
  ~KVSaveManager() override;
  DECLARE_CONOBJECT(KVSaveManager);

  // ---- streams ----
  // (path, slot or none) Opens the save stream; see kvgStartSaveGame.
  static bool StartSave(const char *path, bool hasSlot, S32 slot);
  // Closes the save stream and keeps the file when nothing failed; false
  // when none was open or the file was not kept.
  static bool StopSave();
  // Why the last save could not be started or kept (the system's words where
  // a file failed); empty after one that was kept.
  static const char *GetSaveFailure();
  static bool StartLoad(const char *path, bool hasSlot, S32 slot);
  static bool StopLoad();
  // The open streams, or null. Other subsystems' save and load script
  // methods write and read their records through them.
  static FileStream *GetSaveStream();
  static FileStream *GetLoadStream();

  // ---- saved games and progress ----
  static bool SaveGame();
  static bool LoadGame(bool flag);
  // The train manager's section, written and read where the scripts ask
  // (after the sections above); a failed write keeps the previous file.
  static bool SaveTrainSection();
  static bool LoadTrainSection();
  static bool SaveProfileFile();
  static bool LoadProfileFile();
  // Interned; null for none.
  static void SetProfileProgressPath(const char *path);
  static const char *GetProfileProgressPath();

  // ---- flags ----
  static bool IsSandbox();
  static void SetSandbox(bool sandbox);
  static bool UseTutorial();
  static void SetTutorial(bool tutorial);
  static bool IsMissionLoading();
  static void StartMissionLoad();
  static void StopMissionLoad();

  // ---- id maps ----
  static bool MapSavedIds(S32 savedId, S32 carryOverId, U32 liveId);
  // A loaded game object's saved and carry-over ids to its live id; false
  // when the saved id is taken by another live object. (Templates: the
  // object system is above.)
  template <class Object> static bool RegisterLoadedObject(Object *object)
  {
    return object && MapSavedIds(object->GetSaveID(), object->GetCarryOverID(), object->getId());
  }
  template <class Object> static void MapCarryOverId(Object *object)
  {
    if (object)
      MapCarriedId(object->GetCarryOverID(), object->getId());
  }
  static void MapCarriedId(S32 carryOverId, U32 liveId);
  // The live ids of a saved and of a carry-over id; 0 for none.
  static U32 FindSavedObjectId(S32 savedId);
  static U32 FindCarriedObjectId(S32 carryOverId);
  // The live game object (or other object of type T) of an id; null for none.
  template <class T = KVGameObj> static T *FindSavedGameObject(S32 savedId)
  {
    T *object = nullptr;
    if (const U32 id = FindSavedObjectId(savedId))
      Sim::findObject(id, object);
    return object;
  }
  template <class T = KVGameObj> static T *FindCarriedGameObject(S32 carryOverId)
  {
    T *object = nullptr;
    if (const U32 id = FindCarriedObjectId(carryOverId))
      Sim::findObject(id, object);
    return object;
  }
  static IComponent *FindSavedComponent(S32 componentId, S32 savedId);
  static void ClearIdMaps();
  static S32 GetInstanceCount();
};

} // namespace KVG
