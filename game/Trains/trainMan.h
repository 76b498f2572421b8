// KVG::TrainMan: everything about trains on the current map: the car
// templates and train descriptions of the settings element "TrainSettings",
// the trails joined from the track pieces placed on the map (with the side
// trail that leaves the main trail and merges back), the five station
// records with their stop points and props, the stops and watches of each
// trail, and the trains: main trains (the station trains that run the main
// trail in a round) and trains made on named trails.
//
// Game objects of track kind 1 to 3 add themselves as pieces when they are
// added on the server, kind 4 objects as stations (through gGameObjHooks);
// InitMapSystems joins the pieces into trails.
//
// Saved-game section (FileStream encodings): current station train, station
// resource; the station-train entries (enabled byte, description, skin);
// per trail its stops (no-brake, reserved bytes, x, y, object save id or -1)
// and its watches (reserved byte, x, y, save id); the main trains and the
// trail trains (count, then name and the train's record each); the four prop
// objects of the station and the yard (flag byte, save id).
//
// Script callbacks may clear trains or the whole manager: a train deleted
// from inside one is taken out of its list at once and destroyed once the
// callback chain has returned; nothing of it runs afterwards.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/Utilities/repeatedLine.h"
#include "game/Utilities/singleton.h"
#include "game/Trains/train.h"

namespace KVG {

class FileStream;
class XMLElement;

struct TrainStop {
  SimObjectPtr<KVGameObj> object;
  F32 x = 0.0f, y = 0.0f;
  bool noBrake = false;
  U8 reserved = 0;
};
typedef TrainStop TrainWatch;

struct StationTrainEntry {
  StringTableEntry name = nullptr;
  StringTableEntry skin = nullptr;
  bool enabled = false;
};

class TrainMan : public Singleton<TrainMan> {
public:
  struct StationSide {
    StringTableEntry propData = nullptr;
    SimObjectPtr<KVGameObj> prop;
    F32 propX = 0.0f, propY = 0.0f;
    F32 stopX = 0.0f, stopY = 0.0f;
    F32 propAngle = 0.0f; // radians
  };
  struct Station {
    StringTableEntry name = nullptr;
    SimObjectPtr<KVGameObj> object;
    StationSide left, right;
  };
  enum StationIndex { StationPlace = 0, YardPlace, SplitPlace, MergePlace, BlockerPlace, StationCount };
  typedef std::vector<std::pair<StringTableEntry, std::unique_ptr<Train>>> TrainList;

  TrainMan();
  ~TrainMan() override;

  // The manager's saved-game section.
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);

  // ---- settings, trails, stations ----
  // Reads "TrainSettings" when the settings tree has it.
  virtual void LoadSettings();
  void ReadSettings(const XMLElement *root);
  void AddTrackPiece(KVGameObj *object);
  void OnStationAdded(KVGameObj *object);
  // Joins the loose pieces into trails and places the station props.
  virtual void InitMapSystems();
  // The trail the object starts (a track object of kind 2), or null.
  Trail *FindTrail(KVGameObj *object) const;
  Trail *FindTrailByName(const char *trackName) const;
  S32 TrailDirection(const Trail *trail) const { return TrailDirectionOf(trail); }
  virtual void Clear();

  // ---- trains, stops, watches ----
  virtual void Update(F32 seconds);
  bool FindStop(const Train &train, TrainStop &out) const;
  bool FindWatch(const Train &train, TrainWatch &out) const;
  bool IsRegisteredTrain(const Train *train) const;
  bool IsTrainTypeEnabled(const char *skin) const;

  bool AddStop(KVGameObj *track, KVGameObj *place, F32 x, F32 y, bool noBrake);
  bool RemoveStop(KVGameObj *track, F32 x, F32 y);
  bool AddWatch(KVGameObj *track, KVGameObj *place, F32 x, F32 y);
  bool RemoveWatch(KVGameObj *track, F32 x, F32 y);
  // The point of a stop (watch: flip the side) set at a place object.
  Point2F PlacePoint(KVGameObj *place, bool otherSide, bool watch) const;

  bool CreateTrain(KVGameObj *track, const char *description, const char *skin, bool main);
  bool HasTrain(KVGameObj *track, const char *description, const char *skin, bool main) const;
  bool StartTrains(KVGameObj *track, const char *description);
  bool ClearTrains(KVGameObj *track, const char *description);
  bool SpawnMainTrain();
  bool SwitchMainTrain();
  void StartMainTrains();
  bool EnableStationTrain(const char *skin, const char *description);
  StationTrainEntry *FindStationEntry(const char *skin);
  Train *GetCurrentMainTrain() const;
  S32 GetFuelCost() const;
  S32 GetProduction(const char *resourceName) const;

  // ---- read access ----
  const std::vector<std::unique_ptr<Trail>> &GetTrails() const { return mTrails; }
  const Trail *GetMainTrail() const { return mMainTrail; }
  const Trail *GetSideTrail() const { return mSideTrail; }
  const std::vector<TrailNode> &GetLoosePieces() const { return mLoose; }
  const std::vector<TrainStop> *GetStops(const Trail *trail) const;
  const std::vector<TrainWatch> *GetWatches(const Trail *trail) const;
  const std::vector<TrainCar> &GetCarTemplates() const { return mCarTemplates; }
  const std::vector<TrainInfo> &GetDescriptions() const { return mDescriptions; }
  const TrainInfo *FindDescription(const char *name) const;
  const TrainCar *FindCarTemplate(const char *name) const;
  const TrainList &GetMainTrains() const { return mMainTrains; }
  const TrainList &GetTrailTrains() const { return mTrailTrains; }
  std::vector<StationTrainEntry> &GetStationTrains() { return mStationTrains; }
  const Station &GetStation(S32 index) const { return mStations[index]; }
  S32 GetCurrentStationTrain() const { return mCurrentStationTrain; }
  void SetCurrentStationTrain(S32 index) { mCurrentStationTrain = index; }
  S32 GetStationResource() const { return mStationResource; }
  void SetStationResource(S32 value) { mStationResource = value; }
  // Changes whenever trails are built or cleared.
  U32 GetTrailGeneration() const { return mTrailGeneration; }

  // Whether the train was deleted (from a script callback) and must stop.
  bool IsDoomed(const Train *train) const;
  // True while the manager is destroyed at exit: trains say nothing and
  // leave their car objects alone.
  static bool IsQuietTeardown();

private:
  friend class TrainCallbackGuard;
  void BuildTrail(Trail &trail, bool side);
  void MergeSideTrail(Trail &side);
  void PlaceStationProps(Station &station);
  bool UseRightSide(bool otherSide) const;
  S32 TrailIndex(const Trail *trail) const;
  // Deletes the train now, or after the running callbacks when inside one.
  void DisposeTrain(std::unique_ptr<Train> train);
  void FlushDisposed();
  void ClearTrainList(TrainList &list);

  std::vector<TrailNode> mLoose;
  std::vector<std::unique_ptr<Trail>> mTrails;
  std::vector<std::vector<TrainStop>> mStopLists;
  std::vector<std::vector<TrainWatch>> mWatchLists;
  std::vector<TrainCar> mCarTemplates;
  std::vector<TrainInfo> mDescriptions;
  TrainList mTrailTrains;
  TrainList mMainTrains;
  std::vector<StationTrainEntry> mStationTrains;
  StationTrainEntry mDefaultStationTrain;
  S32 mStationResource = 0;
  S32 mCurrentStationTrain = 0;
  StringTableEntry mMainTrackName = nullptr;
  Trail *mMainTrail = nullptr;
  StringTableEntry mSideTrackName = nullptr;
  Trail *mSideTrail = nullptr;
  Station mStations[StationCount];

  U32 mTrailGeneration = 0;
  RepeatedLine mSpawnFailure;
  S32 mBusy = 0;
  std::vector<std::unique_ptr<Train>> mDisposed;
};

// Counts a script callback in progress: trains deleted meanwhile are
// destroyed when the outermost guard ends.
class TrainCallbackGuard {
public:
  TrainCallbackGuard();
  ~TrainCallbackGuard();
  TrainCallbackGuard(const TrainCallbackGuard &) = delete;
  TrainCallbackGuard &operator=(const TrainCallbackGuard &) = delete;
};

// Names of the settings element and the station records.
extern const char *const kTrainSettingsNode;
extern const char *const kStationRecordNames[TrainMan::StationCount];

} // namespace KVG
