// What the building component asks of chains, links, upgrades and the
// experience items, and what the other areas ask of buildings, answered by
// the building component: the AI's building list and doors, the disasters' attackable
// buildings, the game objects' door, tenant count, state and team change,
// the object database's building state and the saved game's section.
#include <algorithm>

#include "game/AI/Commands/aiCommands.h"
#include "game/AI/aiObjectLinks.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpProp.h"
#include "game/Components/kvExperience.h"
#include "game/Saving/saveHooks.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/kvResourceStack.h"
#include "game/Disasters/kvAttackBlocks.h"
#include "game/Disasters/kvDisaster.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/ObjectSystem/kvLinkObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerKinds.h"

namespace KVG {

namespace {

// Connects the building component to the parts of the game that ask about buildings through
// function pointers: the AI, the disasters, the game objects, the object database, the props and
// the saved game. LinkBuildingHooks installs all of these; the hooks find the component again on
// each call and give a neutral answer such as 0 or false when there is none. Questions about the
// whole town walk the ids that listed copies from the database. The remaining functions resolve
// experience items, chains, links and upgrades for the building component itself.
KVGameObj *gameObject(U32 id) { return id ? ObjectMan::LookupKVGameObj(id) : nullptr; }

// Copies the ids out of a database list and drops those whose object no longer exists. A missing
// database or list gives an empty result.
std::vector<U32> listed(S32 index)
{
  std::vector<U32> out;
  KVObjectDatabase *db = KVObjectDatabase::Find();
  KVGameObjList *list = db ? db->GetList(index) : nullptr;
  for (U32 i = 0; list && i < list->GetSize(); ++i) {
    U32 id = 0;
    if (list->GetId(i, id) && gameObject(id))
      out.push_back(id);
  }
  return out;
}

// Fills the AI's building list from scratch. A side of OST_NONE takes the buildings of every team,
// any other value only those of that team.
void serverBuildings(S32 side, std::vector<AIBuildingInfo> &out)
{
  out.clear();
  for (U32 id : listed(KVObjectDatabase::ServerBuildings)) {
    KVGameObj *object = gameObject(id);
    ICmpBuilding *building = GetBuildingCmp(id);
    // Only the component can be missing here, since listed kept just the ids whose object was
    // found.
    if (!building || (side != OST_NONE && object->GetTeam() != side))
      continue;
    AIBuildingInfo info;
    info.id = S32(id);
    info.dataBlockName = KVString(object->GetDataBlockName() ? object->GetDataBlockName() : "");
    info.state = building->GetState();
    info.vulnerable = building->IsVulnerable();
    info.onFire = building->OnFire();
    Point3F door;
    building->GetDoor(door);
    info.door.set(door.x, door.y);
    out.push_back(info);
  }
}

// False means that there is no object, no building component or no door; the caller can't tell
// these apart.
bool doorOf(KVGameObj *object, Point3F &door)
{
  ICmpBuilding *building = object ? GetBuildingCmp(object->getId()) : nullptr;
  return building && building->GetDoor(door);
}

// Adapts doorOf to the disasters' hook, which passes a SimObject and a pointer that may be null.
bool attackDoor(SimObject *object, Point3F *door)
{
  KVGameObj *building = dynamic_cast<KVGameObj *>(object);
  return building && door && doorOf(building, *door);
}

// Looks through the server's buildings, characters, props and others, and stops at the first
// living object made from exactly this data block.
bool standingObjectOf(SimObject *datablock)
{
  for (S32 index : {S32(KVObjectDatabase::ServerBuildings), S32(KVObjectDatabase::ServerCharacters),
                    S32(KVObjectDatabase::ServerProps), S32(KVObjectDatabase::ServerOthers)})
    for (U32 id : listed(index)) {
      KVGameObj *object = gameObject(id);
      // The data block is cast to SimObject so that both sides of the comparison are pointers to
      // the same base class.
      if (!object || static_cast<SimObject *>(object->GetData()) != datablock || object->IsDead())
        continue;
      ICmpBuilding *building = GetBuildingCmp(id);
      // An object without a building component counts as standing as it is; a building must also
      // have reached state 2.
      if (!building || building->GetCurrentState() == 2)
        return true;
    }
  return false;
}

// Asks for one building of the player that is vulnerable and in state 2. Chain pieces don't count,
// so a town that has only those gives false.
bool attackableBuilding()
{
  for (U32 id : listed(KVObjectDatabase::ServerBuildings)) {
    KVGameObj *object = gameObject(id);
    ICmpBuilding *building = GetBuildingCmp(id);
    if (object && building && object->IsOnTeam(OST_PLAYER) && !object->IsChainObj() && building->IsVulnerable() &&
        building->GetCurrentState() == 2)
      return true;
  }
  return false;
}

// Reports the state reached, not the one requested. An object without a building component gives
// 0.
S32 stateOf(U32 id)
{
  ICmpBuilding *building = GetBuildingCmp(id);
  return building ? building->GetCurrentState() : 0;
}

// The handler that was installed before teamChanged took its place, or null if there was none.
void (*gPreviousTeamChanged)(KVGameObj *) = nullptr;

// Runs the earlier handler first, then updates the boosts, since they count only the player's
// buildings and a change of team alters both sources and targets.
void teamChanged(KVGameObj *object)
{
  if (gPreviousTeamChanged)
    gPreviousTeamChanged(object);
  ApplyBoosts(object);
}

// A building without employee places is never unstaffed: a maximum of 0 gives false, while 3
// places with no employee give true.
bool unstaffed(U32 object)
{
  ICmpBuilding *building = GetBuildingCmp(object);
  return building && building->GetEmployeeMax() > 0 && building->GetEmployeeCount() == 0;
}

} // namespace

// Tries the name as an object name first and trusts that item's answer. Only if no such item
// exists are the manager's tabs searched by item name, ignoring case. An unknown name counts as
// not sold.
bool ExperienceSold(const char *name)
{
  if (!name || !*name)
    return false;
  if (KVExperience *item = dynamic_cast<KVExperience *>(Sim::findObject(name)))
    return item->mSold;
  if (KVExperienceManager *manager = KVExperienceManager::Find())
    for (S32 tab = 0; tab < KVExperience::TAB_COUNT; ++tab)
      for (KVExperience *item : manager->GetItems(tab))
        if (item->mItemName && !dStricmp(item->mItemName, name))
          return item->mSold;
  return false;
}

// Starts at the first piece whichever piece is given, so every member of a chain gets the same
// list in the same order. The building's save record depends on that order.
bool ChainMembers(KVGameObj *owner, std::vector<U32> &out)
{
  KVChainObj *chain = dynamic_cast<KVChainObj *>(owner);
  out.clear();
  for (KVChainObj *piece = chain ? chain->FindFirstPiece() : nullptr; piece; piece = piece->GetNext()) {
    // Ends the walk if the pieces should form a ring. The test comes before the insertion, so the
    // list holds at most 100001 ids.
    if (out.size() > 100000)
      break;
    out.push_back(piece->getId());
  }
  return !out.empty();
}

// The root comes first and its linked parts follow, whichever linked object is asked. Empty link
// places are left out, so a position in the result is not a link index.
bool LinkMembers(KVGameObj *owner, std::vector<U32> &out)
{
  KVLinkObj *link = dynamic_cast<KVLinkObj *>(owner);
  KVLinkObj *root = link ? link->FindRootLinkObj() : nullptr;
  out.clear();
  if (!root)
    return false;
  out.push_back(root->getId());
  for (S32 i = 0; i < root->GetLinkCount(); ++i)
    if (KVGameObj *part = root->GetLinkObj(i))
      out.push_back(part->getId());
  return true;
}

// A data block counts as upgrading to itself. Beyond that only direct pairs match: with A to B and
// B to C listed, asking A for C gives false.
bool UpgradesTo(KVGameObjData *data, const char *name)
{
  if (!data || !name)
    return false;
  if (data->getName() && !dStricmp(data->getName(), name))
    return true;
  for (const auto &[id, entry] : data->GetUpgrades().GetEntries())
    for (const auto &[from, to] : entry.pairs)
      if (from && to && data->getName() && !dStricmp(from, data->getName()) && !dStricmp(to, name))
        return true;
  return false;
}

namespace {

// Also demands a data block, because the flammable hook reads its flags without another test.
ICmpBuilding *buildingWithData(KVGameObj *object)
{
  ICmpBuilding *building = object ? GetBuildingCmp(object->getId()) : nullptr;
  return building && building->GetData() ? building : nullptr;
}

} // namespace

// The fire's questions of a building: its state, its flags and its fire.
void LinkFireHooks(DisasterWorldHooks &world)
{
  // These hooks capture nothing and keep no pointer to a building, so they stay usable while
  // buildings come and go.
  world.isBuilding = [](KVGameObj *object) { return buildingWithData(object) != nullptr; };
  world.buildingState = [](KVGameObj *object) {
    ICmpBuilding *building = buildingWithData(object);
    return building ? building->GetState() : 0;
  };
  world.isVulnerable = [](KVGameObj *object) {
    ICmpBuilding *building = buildingWithData(object);
    return building && building->IsVulnerable();
  };
  world.isFlammable = [](KVGameObj *object) {
    ICmpBuilding *building = buildingWithData(object);
    // Two conditions must hold: the flag on the building's type and the present answer of the
    // building itself.
    return building && building->GetData()->HasFlag(BF_FLAMMABLE) && building->IsFlammable();
  };
  world.isOnFire = [](KVGameObj *object) {
    ICmpBuilding *building = buildingWithData(object);
    return building && building->OnFire();
  };
  world.fireStrength = [](KVGameObj *object) {
    ICmpBuilding *building = buildingWithData(object);
    return building ? building->GetFireStrength() : 0.0f;
  };
  world.addFire = [](KVGameObj *object, F32 strength) {
    if (ICmpBuilding *building = buildingWithData(object))
      building->CatchFire(strength);
  };
  world.removeFire = [](KVGameObj *object, F32 strength) {
    if (ICmpBuilding *building = buildingWithData(object))
      building->ExtinguishFire(strength);
  };
}

// The plague's and the cave-in's questions of a building: its production
// (the produce rate is the factor, 1 normal) and its employees.
void LinkWorkHooks(DisasterWorldHooks &world)
{
  world.productionName = [](KVGameObj *object) {
    ICmpBuilding *building = buildingWithData(object);
    return building ? building->GetProductionName() : static_cast<const char *>(nullptr);
  };
  world.setProductionFactor = [](KVGameObj *object, F32 factor) {
    if (ICmpBuilding *building = buildingWithData(object))
      building->SetProductionRate(factor);
  };
  world.employeeCount = [](KVGameObj *object) {
    ICmpBuilding *building = buildingWithData(object);
    return building ? building->GetEmployeeCount() : 0;
  };
  world.employee = [](KVGameObj *object, S32 index) {
    ICmpBuilding *building = buildingWithData(object);
    // Disasters pick employees by position, so a bad index gives 0, which stands for no object,
    // before the list is touched.
    if (!building || index < 0 || index >= building->GetEmployeeCount())
      return 0;
    return S32(building->GetPerson(ICmpBuilding::EMPLOYEES, index));
  };
}

namespace {

// The resource object can be absent, so each caller below treats a null cap as nothing to count or
// take.
KVResourceCap *serverCap(S32 type)
{
  KVResource *resource = KVResourceStack::GetServerResource();
  return resource ? resource->GetCap(type) : nullptr;
}

} // namespace

// The attacks', famine's, drought's and manager's questions of the town's
// resource object: its counts, removals down to a cap's minimum, and the
// experience earned.
void LinkResourceHooks(DisasterWorldHooks &world)
{
  world.hasResourceObject = [] { return KVResourceStack::GetServerResource() != nullptr; };
  // The experience is a static value, but it is reported only while a resource object exists;
  // otherwise progress is 0.
  world.progress = [] { return KVResourceStack::GetServerResource() ? KVResource::GetExperienceEarned() : 0.0f; };
  world.resourceCount = [](S32 type, S64 *count) {
    KVResourceCap *cap = serverCap(type);
    // On failure the caller's count keeps its old value, so the result must be tested before the
    // count is used.
    if (!cap || !count)
      return false;
    *count = cap->GetCount();
    return true;
  };
  world.removeResource = [](S32 type, S64 amount) {
    KVResourceCap *cap = serverCap(type);
    // Never goes below the cap's minimum: with a count of 50, a minimum of 20 and an amount of 40,
    // only 30 are taken. A count at or below the minimum, or a negative amount, removes nothing.
    const S64 taken = cap ? std::min(amount, cap->GetCount() - cap->GetMin()) : 0;
    if (taken > 0)
      cap->DecreaseCount(taken);
  };
}

// Must run before the other areas ask about buildings. A second call just sets the same hooks
// again, apart from the team handler, which has its own guard.
void LinkBuildingHooks()
{
  gServerBuildings = serverBuildings;
  gBuildingDoorPosition = attackDoor;
  DisasterWorld().hasStandingObjectOf = standingObjectOf;
  DisasterWorld().hasAttackableBuilding = attackableBuilding;
  LinkFireHooks(DisasterWorld());
  LinkWorkHooks(DisasterWorld());
  LinkResourceHooks(DisasterWorld());
  KVObjectDatabase::sBuildingState = stateOf;
  gGameObjHooks.doorPosition = doorOf;
  gGameObjHooks.tenantCount = [](KVGameObj *object) {
    ICmpBuilding *building = object ? GetBuildingCmp(object->getId()) : nullptr;
    return building ? building->GetTenantCount() : 0;
  };
  // Goes through SetState and so only asks for the state; stateOf reports the one that has been
  // reached.
  gGameObjHooks.requestBuildingState = [](KVGameObj *object, S32 state) {
    if (ICmpBuilding *building = object ? GetBuildingCmp(object->getId()) : nullptr)
      building->SetState(state);
  };
  gGameObjHooks.snapPlacementCount = [](KVGameObj *object) {
    ICmpBuilding *building = object ? GetBuildingCmp(object->getId()) : nullptr;
    ICmpBuildingData *data = building ? building->GetData() : nullptr;
    return data ? S32(data->mSnapPlacement.size()) : 0;
  };
  // Keeps the earlier handler once. Without this test a second call would store teamChanged as its
  // own predecessor, and it would then call itself without end.
  if (gGameObjHooks.teamChanged != teamChanged) {
    gPreviousTeamChanged = gGameObjHooks.teamChanged;
    gGameObjHooks.teamChanged = teamChanged;
  }
  AICommandLinks &links = GetAICommandLinks();
  links.getDoor = [](U32 object, Point3F *door) {
    ICmpBuilding *building = GetBuildingCmp(object);
    return building && door && building->GetDoor(*door);
  };
  links.isUnstaffedWorkplace = unstaffed;
  PropOwners().propCount = [](SimObject *owner) {
    // The owner passed here is the building component itself and not its game object, so it is
    // cast directly and not looked up by id.
    ICmpBuilding *building = dynamic_cast<ICmpBuilding *>(owner);
    return building ? S32(building->GetProps(true).size()) : 0;
  };
  PropOwners().propId = [](SimObject *owner, S32 index) {
    ICmpBuilding *building = dynamic_cast<ICmpBuilding *>(owner);
    // Checked against the active props, the same list that propCount measures; a bad index gives
    // 0.
    if (!building || index < 0 || index >= S32(building->GetProps(true).size()))
      return 0;
    return S32(building->GetProps(true)[size_t(index)].first);
  };
  SaveSectionHandler handler;
  handler.save = [](FileStream &stream) { return ICmpBuilding::SaveBuildingData(stream); };
  // The second argument of the load handler is not used for this section.
  handler.load = [](FileStream &stream, bool) { return ICmpBuilding::LoadBuildingData(stream); };
  SetSaveSectionHandler(kSectionBuildingData, handler);
}

} // namespace KVG
