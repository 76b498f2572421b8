// The train manager's script functions. A track argument names a game object
// that starts a trail; one that does not answers false (or 0) quietly.
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Trains/trainMan.h"

using namespace KVG;

namespace {

TrainMan *Manager() { return TrainMan::GetSingleton(); }

// A name that finds nothing and one that finds an object of another class both give null here, so
// the callers have one case to handle.
KVGameObj *GameObject(const char *name) { return dynamic_cast<KVGameObj *>(Sim::findObject(name)); }

// An optional text argument; null when absent or empty.
const char *Optional(S32 argc, const char **argv, S32 index)
{
  // The count is tested before argv is read, because an argument the script left out has no argv
  // entry. An empty string counts as left out, which lets a script skip one optional argument and
  // still give a later one.
  return index < argc && argv[index][0] ? StringTable->insert(argv[index], false) : nullptr;
}

bool Flag(S32 argc, const char **argv, S32 index) { return index < argc && dAtob(argv[index]); }

const TrainCar *MainCar(const char *index)
{
  Train *train = Manager()->GetCurrentMainTrain();
  return train ? train->GetCar(dAtoi(index)) : nullptr;
}

// Copies the text into the console's return buffer, so the answer does not point into a manager
// entry that may change or go. The size includes the ending zero: a text of 5 characters asks for
// 6 bytes.
char *ReturnText(const char *text)
{
  const size_t size = dStrlen(text) + 1;
  char *buffer = Con::getReturnBuffer(U32(size));
  dStrcpy(buffer, text);
  return buffer;
}

// Answers the left side's prop when both sides hold one, and 0 when neither does or the props have
// since been deleted.
S32 PropId(const TrainMan::Station &station)
{
  if (KVGameObj *prop = station.left.prop)
    return S32(prop->getId());
  if (KVGameObj *prop = station.right.prop)
    return S32(prop->getId());
  return 0;
}

// The stop and watch forms: (track, place [, flag [, other side]]) or
// (track, x, y [, flag]). Answers the point and the place, false for none.
bool StopPoint(S32 argc, const char **argv, bool watch, bool hasFlag, KVGameObj *&place, Point2F &point,
               bool &flag)
{
  place = GameObject(argv[2]);
  if (place) {
    // The other-side flag moves with the form: after a no-brake flag it is argv[4], without one it
    // is argv[3]. The callers pass hasFlag only for adding a stop.
    const S32 sideIndex = hasFlag ? 4 : 3;
    flag = hasFlag && Flag(argc, argv, 3);
    point = Manager()->PlacePoint(place, Flag(argc, argv, sideIndex), watch);
    return true;
  }
  // Reached when argv[2] names no game object. Reading it as x needs a y in argv[3], so a call
  // with only a track and an unknown place ends here instead of reading past the arguments.
  if (argc < 4)
    return false;
  point.set(F32(dAtof(argv[2])), F32(dAtof(argv[3])));
  flag = hasFlag && Flag(argc, argv, 4);
  return true;
}

} // namespace

ConsoleFunction(KVGBuildTrainManager, void, 1, 1, "()") { Manager()->LoadSettings(); }

ConsoleFunction(KVGClearTrainManager, void, 1, 1, "()") { Manager()->Clear(); }

ConsoleFunction(KVGSetTrailSkin, bool, 3, 3, "(track, skin)")
{
  Trail *trail = Manager()->FindTrail(GameObject(argv[1]));
  if (!trail)
    return false;
  StringTableEntry skin = StringTable->insert(argv[2], false);
  std::vector<SimObjectPtr<KVGameObj>> pieces;
  // Starts at 1, so the piece that starts the trail keeps its skin. The pieces are copied as
  // SimObjectPtr before any skin is set: the second loop then no longer depends on the trail, and
  // a piece deleted meanwhile reads as null.
  for (size_t i = 1; i < trail->size(); i++)
    pieces.push_back((*trail)[i].object);
  for (KVGameObj *piece : pieces)
    if (piece)
      piece->setSkinName(skin);
  return true;
}

ConsoleFunction(KVGCreateTrain, bool, 3, 4, "(track, description [, skin])")
{
  // The final false puts the train in the trail list, the one KVGStartTrain and KVGClearTrains
  // work on. Trains of the main list come from KVGSpawnStationTrain.
  return Manager()->CreateTrain(GameObject(argv[1]), Optional(argc, argv, 2), Optional(argc, argv, 3), false);
}

ConsoleFunction(KVGHasTrain, bool, 2, 5, "(track [, description [, skin [, main]]])")
{
  return Manager()->HasTrain(GameObject(argv[1]), Optional(argc, argv, 2), Optional(argc, argv, 3),
                             Flag(argc, argv, 4));
}

ConsoleFunction(KVGStartTrain, bool, 2, 3, "(track [, description])")
{
  return Manager()->StartTrains(GameObject(argv[1]), Optional(argc, argv, 2));
}

ConsoleFunction(KVGSpawnStationTrain, bool, 1, 1, "()") { return Manager()->SpawnMainTrain(); }

ConsoleFunction(KVGClearTrains, bool, 2, 3, "(track [, description])")
{
  return Manager()->ClearTrains(GameObject(argv[1]), Optional(argc, argv, 2));
}

ConsoleFunction(KVGAddTrainStop, bool, 3, 5, "(track, place [, no-brake [, other side]]) or (track, x, y [, no-brake])")
{
  KVGameObj *track = GameObject(argv[1]);
  KVGameObj *place = nullptr;
  Point2F point;
  bool noBrake = false;
  if (!track || !StopPoint(argc, argv, false, true, place, point, noBrake))
    return false;
  return Manager()->AddStop(track, place, point.x, point.y, noBrake);
}

ConsoleFunction(KVGRemoveTrainStop, bool, 3, 4, "(track, place [, other side]) or (track, x, y)")
{
  KVGameObj *track = GameObject(argv[1]);
  KVGameObj *place = nullptr;
  Point2F point;
  bool unused = false;
  if (!track || !StopPoint(argc, argv, false, false, place, point, unused))
    return false;
  // The stop is matched by its point alone, so the place has to give the same point as when the
  // stop was added. The same place and side do so as long as the place has not moved.
  return Manager()->RemoveStop(track, point.x, point.y);
}

ConsoleFunction(KVGAddTrainWatch, bool, 3, 4, "(track, place [, other side]) or (track, x, y)")
{
  KVGameObj *track = GameObject(argv[1]);
  KVGameObj *place = nullptr;
  Point2F point;
  bool unused = false;
  // Passing true for watch makes PlacePoint take the side opposite to the one a stop at this place
  // would use; the other-side argument turns that round again.
  if (!track || !StopPoint(argc, argv, true, false, place, point, unused))
    return false;
  return Manager()->AddWatch(track, place, point.x, point.y);
}

ConsoleFunction(KVGRemoveTrainWatch, bool, 3, 4, "(track, place [, other side]) or (track, x, y)")
{
  KVGameObj *track = GameObject(argv[1]);
  KVGameObj *place = nullptr;
  Point2F point;
  bool unused = false;
  if (!track || !StopPoint(argc, argv, true, false, place, point, unused))
    return false;
  return Manager()->RemoveWatch(track, point.x, point.y);
}

ConsoleFunction(KVGGetMainCarCount, S32, 1, 1, "()")
{
  Train *train = Manager()->GetCurrentMainTrain();
  return train ? train->GetCarCount() : 0;
}

ConsoleFunction(KVGGetMainCar, S32, 2, 2, "(index)")
{
  const TrainCar *car = MainCar(argv[1]);
  KVGameObj *object = car ? car->GetObject() : nullptr;
  return object ? S32(object->getId()) : 0;
}

ConsoleFunction(KVGGetMainCarResourceType, S32, 2, 2, "(index)")
{
  const TrainCar *car = MainCar(argv[1]);
  // -1 stands for no such car and cannot be mistaken for a resource, since the settings reader
  // accepts no negative type.
  return car ? car->resourceType : -1;
}

ConsoleFunction(KVGGetMainCarResourceCount, S32, 2, 2, "(index)")
{
  const TrainCar *car = MainCar(argv[1]);
  return car ? car->resourceCount : 0;
}

ConsoleFunction(KVGRemoveMainCar, bool, 2, 2, "(index)")
{
  Train *train = Manager()->GetCurrentMainTrain();
  return train && train->RemoveCar(dAtoi(argv[1]));
}

ConsoleFunction(KVGSwitchStationTrain, bool, 1, 1, "()") { return Manager()->SwitchMainTrain(); }

ConsoleFunction(KVGStartStationTrain, void, 1, 1, "()") { Manager()->StartMainTrains(); }

ConsoleFunction(KVGGetStationTrainProduction, S32, 2, 2, "(resource name)")
{
  return Manager()->GetProduction(argv[1]);
}

ConsoleFunction(KVGGetStationTrainFuelCost, S32, 1, 1, "()") { return Manager()->GetFuelCost(); }

ConsoleFunction(KVGEnableStationTrain, bool, 2, 3, "(skin [, description])")
{
  return Manager()->EnableStationTrain(argv[1], Optional(argc, argv, 2));
}

ConsoleFunction(KVGDisableStationTrain, bool, 2, 2, "(skin)")
{
  StationTrainEntry *entry = Manager()->FindStationEntry(argv[1]);
  if (!entry)
    return false;
  // Only later spawns are affected. A train of this skin that is already running stays on the
  // track.
  entry->enabled = false;
  return true;
}

ConsoleFunction(KVGUpdateStationTrain, bool, 3, 3, "(skin, description)")
{
  StationTrainEntry *entry = Manager()->FindStationEntry(argv[1]);
  if (!entry)
    return false;
  // The new description is not looked up here. It counts from the next spawn, and a running train
  // keeps the values it was made with.
  entry->name = StringTable->insert(argv[2], false);
  return true;
}

ConsoleFunction(KVGGetStationTrainName, const char *, 2, 2, "(skin)")
{
  StationTrainEntry *entry = Manager()->FindStationEntry(argv[1]);
  return ReturnText(entry && entry->name ? entry->name : "");
}

ConsoleFunction(KVGGetStationTrainCount, S32, 1, 1, "()") { return S32(Manager()->GetStationTrains().size()); }

ConsoleFunction(KVGGetStationTrainTexture, const char *, 2, 2, "(index)")
{
  const auto &entries = Manager()->GetStationTrains();
  const S32 index = dAtoi(argv[1]);
  // The range is settled first, so the entry is read only for a valid index; a bad index and an
  // entry without a skin both answer an empty text.
  const bool inRange = index >= 0 && index < S32(entries.size());
  return ReturnText(inRange && entries[index].skin ? entries[index].skin : "");
}

ConsoleFunction(KVGGetTrainStationProp, S32, 1, 1, "()")
{
  return PropId(Manager()->GetStation(TrainMan::StationPlace));
}

ConsoleFunction(KVGGetTrainYardProp, S32, 1, 1, "()") { return PropId(Manager()->GetStation(TrainMan::YardPlace)); }

ConsoleFunction(KVGSetStationResource, void, 2, 2, "(value)") { Manager()->SetStationResource(dAtoi(argv[1])); }

ConsoleFunction(KVGGetStationResource, S32, 1, 1, "()") { return Manager()->GetStationResource(); }
