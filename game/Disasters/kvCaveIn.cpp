/*
 * Closes a staffed player building behind a prop and reopens it when the disaster goes. CanCreate
 * leaves the chosen building's id in the datablock, and onAdd reads it from there, so the choice
 * has to come before a new cave-in is added. onAdd then creates the prop, records the workers and
 * unemploys them. Deletion of the prop is reported to onDeleteNotify, which calls the script
 * method that ends the disaster, and onRemove offers the recorded workers their jobs again.
 * LoadCaveIn sets prop and building before registering, which makes onAdd skip the creation steps.
 */
#include "game/Disasters/kvCaveIn.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVCaveIn);
KVG_IMPLEMENT_DISASTER_KIND(CaveIn, DT_CAVEIN)

namespace {
KindValidator<KVCaveInBase> gCaveInValidator(&KVCaveInBase::OnAddCaveIn);
} // namespace

// The offsets are relative to the block, and at is where the block lies in its owner. addCaveIn
// serves as an input slot: its validator calls OnAddCaveIn, so repeated assignments build up a
// list.
void KVCaveInBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"addCaveIn", TypeString, Offset(mCaveInInput, KVCaveInBase), "Adds cave-in information: the building that will be disabled and the prop create in its place that.  The last two values are the prop's offset.", &gCaveInValidator},
    {"shakeTime", TypeF32, Offset(mShakeTime, KVCaveInBase), "The amount of time in seconds that the camera will shake."},
    {"shakeDistance", TypeF32, Offset(mShakeDistance, KVCaveInBase), "The distance that the camera will move from its true location when shaking."},
  });
}

// Parses "building prop x y" into one entry. "Mine Rubble 1.5 -2" gives the offset (1.5, -2); with
// "Mine Rubble" alone both offsets stay 0.
void KVCaveInBase::OnAddCaveIn()
{
  char building[256] = "", prop[256] = "";
  F32 x = 0.0f, y = 0.0f;
  if (mCaveInInput)
    std::sscanf(mCaveInInput, "%255s %255s %g %g", building, prop, &x, &y);
  // The string table keeps the names alive after the local buffers are gone, so an entry can hold
  // plain pointers.
  mCaveIns.push_back({StringTable->insert(building, false), StringTable->insert(prop, false), x, y});
}

namespace {
// Constructing the static object registers how this kind is made anew and how it is loaded.
struct Registration {
  Registration() {SetDisasterKind(DT_CAVEIN, KVDisasterKind{NewDisaster<KVCaveIn>, LoadCaveIn}); }
} gRegistration;

// Ignores case and treats a null name as an empty one.
bool SameName(const char *a, const char *b) { return dStricmp(a ? a : "", b ? b : "") == 0; }

// The first entry with a matching name wins; without a match the last entry serves as the default.
// With entries for A and B, a building of kind C gets B's prop. Null is returned only for an empty
// list.
const KVCaveInBase::Entry *EntryFor(const KVCaveInBase &block, KVGameObj *building)
{
  if (block.mCaveIns.empty())
    return nullptr;
  for (const auto &entry : block.mCaveIns)
    if (SameName(entry.building, building->GetDataBlockName()))
      return &entry;
  return &block.mCaveIns.back();
}
} // namespace

// ---- cave-in ----

bool KVCaveInData::CanCreate(KVGameObj *target)
{
  if (!KVDisasterData::CanCreate(target) || mKind.mCaveIns.empty())
    return false;
  // Stricter than EntryFor: the building's kind must be listed by name, so the default entry does
  // not make other kinds eligible.
  KVGameObj *pick = PickAmong(TargetOr(target, ServerBuildings), [&](KVGameObj *o) {
    if (!IsPlayerBuilding(o) || o->isHidden() || EmployeeCount(o) < 1)
      return false;
    return std::any_of(mKind.mCaveIns.begin(), mKind.mCaveIns.end(),
                       [&](const KVCaveInBase::Entry &e) { return SameName(e.building, o->GetDataBlockName()); });
  });
  if (!pick)
    return false;
  // Handed to onAdd through the datablock; a call that fails leaves the previous id in place.
  mTarget = S32(pick->getId());
  return true;
}

// Asks to be notified of the prop's deletion, which is what later ends the disaster.
void KVCaveIn::SetProp(KVGameObj *prop)
{
  mProp = prop;
  mPropId = prop ? prop->getId() : 0;
  if (prop)
    deleteNotify(prop);
}

bool KVCaveIn::onAdd()
{
  if (!Parent::onAdd())
    return false;
  KVCaveInData *data = dynamic_cast<KVCaveInData *>(getDataBlock());
  if (!data)
    return FailAdd();
  // Ghosts create nothing, and a loaded cave-in already has both objects; going on would make a
  // second prop and shake the camera again.
  if (isGhost() || (mProp && mBuilding))
    return true;
  ShakeCamera(data->mKind.mShakeTime, data->mKind.mShakeDistance);
  // Every step that can fail comes before the workers leave.
  KVGameObj *building = FindGameObj(data->mTarget);
  if (!IsBuilding(building))
    return FailAdd();
  const KVCaveInBase::Entry *entry = EntryFor(data->mKind, building);
  if (!entry)
    return FailAdd();
  // The script call below may delete objects, so the building is watched through a SimObjectPtr
  // and checked again afterwards.
  SimObjectPtr<KVGameObj> aliveBuilding(building);
  KVGameObj *prop = dynamic_cast<KVGameObj *>(
    Sim::findObject(Con::executeFunctionV(2, "CreateSaveObject", entry->prop ? entry->prop : "")));
  if (!IsLive(prop) || !IsLive(aliveBuilding))
    return FailAdd();
  Point3F at;
  // The offset is in the building's own space and turns with it. For an unrotated, unscaled
  // building at (10, 20, 0), an offset of (2, -1) puts the prop at (12, 19, 0).
  building->getTransform().mulP(Point3F(entry->x, entry->y, 0.0f), at);
  prop->setPosition(at);
  prop->SetRotationZ(building->ComputeZRotation(), true);
  PlaceOnGrids(prop);
  SetProp(prop);
  mBuilding = building;
  // All ids are collected before anyone is unemployed, because unemploying can change the list
  // being indexed.
  mWorkers.clear();
  for (S32 i = 0, n = EmployeeCount(building); i < n; i++)
    mWorkers.push_back(Employee(building, i));
  for (S32 id : mWorkers)
    Unemploy(FindGameObj(id));
  return true;
}

void KVCaveIn::onDeleteNotify(SimObject *object)
{
  // Compares the stored id, since mProp may already be cleared. The two state checks keep the
  // script call away from a cave-in that is not fully added or is already going.
  if (object && mPropId != 0 && object->getId() == mPropId && isProperlyAdded() && !isRemoved()) {
    Con::executeMethodV(this, 1, "OnDestroyDisaster");
    return;
  }
  Parent::onDeleteNotify(object);
}

void KVCaveIn::onRemove()
{
  KVGameObj *building = mBuilding;
  // A prop id of 0 means the cave-in never took effect, so there is nobody to send back.
  if (!isGhost() && mPropId != 0 && IsLive(building)) {
    const S32 buildingId = S32(building->getId());
    for (S32 id : mWorkers) {
      KVGameObj *worker = FindGameObj(id);
      if (!worker || worker->GetTeam() != 1 || CharacterState(worker) < 0)
        continue;
      S32 oldWork = 0;
      bool hasProp = false;
      // Sorts out workers who are collecting. With no old work but a prop in hand, the worker only
      // gets this building as the work to return to; with another building as old work, he is left
      // alone. The remaining cases go on to the employment test below.
      if (DisasterWorld().collecting && DisasterWorld().collecting(worker, &oldWork, &hasProp)) {
        if (oldWork == 0 && hasProp) {
          if (DisasterWorld().setOldWorkObject)
            DisasterWorld().setOldWorkObject(worker, buildingId);
          continue;
        }
        if (oldWork != 0 && oldWork != buildingId)
          continue;
      }
      // A worker who has found another job meanwhile keeps it.
      if (!HasAI(worker) || (DisasterWorld().workObject && DisasterWorld().workObject(worker) != 0))
        continue;
      if (DisasterWorld().employ)
        DisasterWorld().employ(worker, building);
      if (!IsLive(building))
        break;
    }
  }
  // The prop can outlive the disaster, so the notification is withdrawn before this object goes.
  if (KVGameObj *prop = mProp)
    clearNotify(prop);
  Parent::onRemove();
}

bool KVCaveIn::IsWorker(S32 id) const { return std::find(mWorkers.begin(), mWorkers.end(), id) != mWorkers.end(); }

S32 KVCaveIn::GetAffectedObject(S32 index)
{
  KVGameObj *building = mBuilding;
  return index == 0 && building ? S32(building->getId()) : 0;
}

bool KVCaveIn::HasSaveRecord() const { return IsLive(mProp) && IsLive(mBuilding); }

bool KVCaveIn::SaveToFile(FileStream &stream)
{
  // No half records: without its prop or building nothing is written.
  if (!HasSaveRecord())
    return false;
  // LoadCaveIn reads in this same order, with the base record last. A worker who is gone is
  // written as -1 and still counted, so the count matches the integers that follow.
  stream.WriteInt(SaveIdOf(mProp));
  stream.WriteInt(SaveIdOf(mBuilding));
  stream.WriteInt(S32(mWorkers.size()));
  for (S32 id : mWorkers) {
    KVGameObj *worker = FindGameObj(id);
    stream.WriteInt(worker ? worker->GetSaveID() : -1);
  }
  return Parent::SaveToFile(stream);
}

KVDisaster *LoadCaveIn(FileStream &stream, KVDisasterData *datablock)
{
  KVCaveIn *cave = new KVCaveIn;
  cave->setDataBlock(datablock);
  // An id of -1 means nobody and is no error, while any other id that can't be found fails the
  // whole load.
  auto resolve = [&](S32 saveId, bool &ok) -> KVGameObj * {
    if (saveId == -1)
      return nullptr;
    KVGameObj *o = KVSaveManager::FindSavedGameObject(saveId);
    ok = ok && o;
    return o;
  };
  bool ok = true;
  KVGameObj *prop = resolve(stream.ReadInt(), ok);
  KVGameObj *building = resolve(stream.ReadInt(), ok);
  const S32 count = stream.ReadInt();
  // The count is checked before the loop so that a damaged value can't drive it; 0 is valid.
  ok = ok && prop && building && stream.IsGood() && count >= 0 && count <= 100000;
  for (S32 i = 0; ok && i < count; i++)
    if (KVGameObj *worker = resolve(stream.ReadInt(), ok))
      cave->mWorkers.push_back(S32(worker->getId()));
  if (!ok || !stream.IsGood()) {
    delete cave;
    return nullptr;
  }
  // Both must be set before registerObject, whose onAdd would otherwise start a new cave-in.
  cave->SetProp(prop);
  cave->mBuilding = building;
  // Registered first, so that the duration timer exists to take its times.
  if (!cave->registerObject()) {
    delete cave;
    return nullptr;
  }
  if (!cave->KVDisaster::LoadFromFile(stream)) {
    // The object is registered by now, so it has to leave through the simulation, which also runs
    // onRemove.
    cave->deleteObject();
    return nullptr;
  }
  return cave;
}

} // namespace KVG

using namespace KVG;

// Checks the workers recorded at the collapse, so it stays true after they were unemployed, for as
// long as this manager holds the cave-in. An unknown object gives false.
ConsoleMethod(KVDisasterManager, IsCaveInEmployee, bool, 3, 3, "(object)")
{
  KVGameObj *worker = dynamic_cast<KVGameObj *>(Sim::findObject(argv[2]));
  if (!worker)
    return false;
  for (S32 i = 0; i < object->GetDisasterCount(); i++)
    if (KVCaveIn *cave = dynamic_cast<KVCaveIn *>(object->GetDisaster(i));
        cave && cave->IsWorker(S32(worker->getId())))
      return true;
  return false;
}
