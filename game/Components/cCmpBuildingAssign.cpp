// Work, home and shelter: the operations that tie a character to a building
// or a prop and keep both sides consistent, and the building boosts.
#include <algorithm>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Components/cCmpProp.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"

namespace KVG {

namespace {

// Ties characters to workplaces, homes and shelters, and spreads production boosts from one
// building type to another. Each tie has two sides, the building's or prop's list and the
// character's own reference; the joining operations ask the list side first and set the
// character's side only if it accepted. Null components and client ghosts are turned away before
// anything changes. Pointers are fetched again by id after calls that may run script. Hiring and
// leaving work at a building end in ApplyBoosts, because staffing decides which boost sources
// count. Booster rows are built from the data blocks on the first query and shared by the later
// ones.
KVGameObj *gameObject(U32 id) { return id ? ObjectMan::LookupKVGameObj(id) : nullptr; }

// Gives null for id 0, without an object manager, and when the object has no component of this
// kind, so callers test the result even after hasCharacter succeeded.
ICmpCharacter *characterOf(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && id ? dynamic_cast<ICmpCharacter *>(manager->QueryInterface(id, CID_CHARACTER)) : nullptr;
}

bool hasCharacter(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && manager->HasCharacterCmp(id);
}

bool hasBuilding(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && manager->HasBuildingCmp(id);
}

bool hasProp(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && manager->HasPropCmp(id);
}

// Null counts as not server side, so this one test covers both a missing component and a client's
// ghost copy.
bool serverSide(IComponent *component) { return component && !component->IsClientGhost(); }

// Prints the id as a signed number, the form in which ids are handed to script here.
std::string number(U32 id) { return std::to_string(S32(id)); }

} // namespace

// A building takes the character as an employee, a prop takes it as a collector. Missing
// components are logged; a refusal by the building or prop is silent and leaves the character as
// it was.
void EmployObject(U32 characterId, U32 workId)
{
  if (!hasCharacter(characterId)) {
    Con::errorf("Trying to employ an object without a character component");
    return;
  }
  if (!hasBuilding(workId) && !hasProp(workId)) {
    Con::errorf("Trying to employ at an object without a building  or prop component");
    return;
  }
  ICmpCharacter *character = characterOf(characterId);
  if (!serverSide(character))
    return;
  // The building is tried first, so an object that has both components hires an employee and never
  // reaches the collector code below.
  if (ICmpBuilding *building = GetBuildingCmp(workId)) {
    if (!serverSide(building))
      return;
    // The building's list changes before the character's reference; the other order could leave a
    // character pointing at a workplace that refused it.
    if (!building->AddEmployee(characterId))
      return;
    character = characterOf(characterId);
    if (!character)
      return;
    character->SetWork(workId);
    // Not every character's script defines this method, so it is asked for before the call.
    if (character->hasMethod("endProtestingWork"))
      Con::executeMethodV(character, 1, "endProtestingWork");
    // Must follow the hiring: a source building that needs staff becomes active with its first
    // employee, which can raise the boost of its targets.
    ApplyBoosts(gameObject(workId));
    return;
  }
  KVGameObj *prop = gameObject(workId);
  ICmpProp *propCmp = prop ? GetPropCmp(workId) : nullptr;
  if (!propCmp || !propCmp->CanAddCollector(characterId))
    return;
  // The present workplace is stored as the old work before the callback runs, so script can
  // already see it. UnemployObject reads it again when the collecting ends.
  if (character->HasWork() && propCmp->IsCollectable()) {
    character->SetOldWork(character->GetWorkObj());
    const std::string id = number(characterId);
    CallFunctionIfDefined("OnEmployAtProp", {id.c_str()});
    // The script may have deleted either object, so neither pointer from before the callback is
    // used again.
    character = characterOf(characterId);
    prop = gameObject(workId);
    if (!character || !prop)
      return;
  }
  if (ICmpProp *collected = GetPropCmp(workId))
    collected->AddCollector(characterId);
  character->SetCollectionProp(workId);
}

// Ends only one tie per call. A collecting character leaves its prop and the call returns;
// otherwise it leaves its building, the boosts are worked out again and it is made visible.
void UnemployObject(U32 characterId, bool keepSkills)
{
  if (!hasCharacter(characterId))
    return;
  ICmpCharacter *character = characterOf(characterId);
  if (!serverSide(character))
    return;
  KVGameObj *work = character->GetWorkObj();
  if (!work)
    return;
  // Taken before the character lets go, because the later checks and the boost update still need
  // to know which workplace it was.
  const U32 workId = work->getId();
  if (character->IsCollecting()) {
    // Read before the reference is set to 0, since afterwards the character could no longer name
    // the prop that must drop it as a collector.
    KVGameObj *prop = character->GetCollectionPropObj();
    character->SetCollectionProp(0);
    if (ICmpProp *propCmp = prop ? GetPropCmp(prop->getId()) : nullptr)
      propCmp->RemoveCollector(characterId);
    KVGameObj *old = character->GetOldWorkObj();
    if (hasProp(workId) && old) {
      const std::string who = number(characterId), where = number(old->getId());
      // The script scheduler runs OnLeaveProp 100 milliseconds later, after this call has
      // finished, with the character's id and the old workplace's id as arguments.
      CallFunctionIfDefined("schedule", {"100", "0", "OnLeaveProp", who.c_str(), where.c_str()});
    }
    return;
  }
  ICmpBuilding *building = GetBuildingCmp(workId);
  if (!building)
    return;
  character->LeaveWork(keepSkills);
  building->RemoveEmployee(characterId);
  // Both sides have let go by now, so the leaver is not counted when the active sources are
  // counted again.
  ApplyBoosts(gameObject(workId));
  if (KVGameObj *person = gameObject(characterId)) {
    // A fade of almost no length, together with showing the mesh, brings the character back into
    // view at once.
    person->startFade(0.0001f, 0.0f, false);
    person->setMeshShown(true);
    // A local connection exists only when server and client share a process. EnableCollision wants
    // the client's ghost index and not the server id; -1 means that this client has no ghost of
    // the person.
    if (NetConnection *local = NetConnection::getLocalClientConnection()) {
      const S32 index = local->getGhostIndex(person);
      if (index != -1) {
        const std::string ghost = std::to_string(index);
        CallFunctionIfDefined("EnableCollision", {ghost.c_str()});
      }
    }
  }
}

// Needs a server-side building in state 2. A wrong component is logged, while a wrong state or a
// building that refuses the tenant ends the call silently.
void HouseObject(U32 characterId, U32 buildingId)
{
  if (!hasCharacter(characterId)) {
    Con::errorf("Trying to house an object without a character component");
    return;
  }
  if (!hasBuilding(buildingId)) {
    Con::errorf("Trying to house at an object without a building component");
    return;
  }
  ICmpCharacter *character = characterOf(characterId);
  ICmpBuilding *building = GetBuildingCmp(buildingId);
  if (!serverSide(character) || !serverSide(building) || building->GetState() != 2)
    return;
  // Only a building that took the settler becomes its home.
  if (!building->AddTenant(characterId))
    return;
  if ((character = characterOf(characterId)) != nullptr)
    character->SetHome(buildingId);
}

// Also works for a character without a home: homeId is then 0, LeaveHome still runs and no
// building is asked to remove a tenant.
void UnhouseObject(U32 characterId)
{
  if (!hasCharacter(characterId)) {
    Con::errorf("kvgUnhouseObject: object %d has no character component", S32(characterId));
    return;
  }
  ICmpCharacter *character = characterOf(characterId);
  if (!serverSide(character))
    return;
  KVGameObj *home = character->GetHomeObj();
  // The id is read before LeaveHome, which would otherwise take away the only way to find the
  // building.
  const U32 homeId = home ? home->getId() : 0;
  character->LeaveHome();
  if (ICmpBuilding *building = homeId ? GetBuildingCmp(homeId) : nullptr)
    building->RemoveTenant(characterId);
}

// Follows the same steps as HouseObject with the hider list and the cover reference. No boost
// update is needed, since ApplyBoosts counts employees and not hiders.
void HideObject(U32 characterId, U32 buildingId)
{
  if (!hasCharacter(characterId)) {
    Con::errorf("Trying to hide an object without a character component");
    return;
  }
  if (!hasBuilding(buildingId)) {
    Con::errorf("Trying to hide at an object without a building component");
    return;
  }
  ICmpCharacter *character = characterOf(characterId);
  ICmpBuilding *building = GetBuildingCmp(buildingId);
  if (!serverSide(character) || !serverSide(building) || building->GetState() != 2)
    return;
  // Only a building that took the character covers it.
  if (!building->AddHider(characterId))
    return;
  if ((character = characterOf(characterId)) != nullptr)
    character->SetCover(buildingId);
}

void UnhideObject(U32 characterId)
{
  if (!hasCharacter(characterId)) {
    Con::errorf("Trying to unhide an object without a character component");
    return;
  }
  ICmpCharacter *character = characterOf(characterId);
  if (!serverSide(character))
    return;
  KVGameObj *cover = character->GetCoverObj();
  // Kept before ClearCover for the same reason as the home id in UnhouseObject.
  const U32 coverId = cover ? cover->getId() : 0;
  character->ClearCover();
  if (ICmpBuilding *building = coverId ? GetBuildingCmp(coverId) : nullptr)
    building->RemoveHider(characterId);
}

namespace {

// Accepts an id or an object name. The text "52" is looked up as id 52; a name such as "Mill"
// reads as 0, which gameObject rejects, and is then searched for by name.
KVGameObj *findGameObject(const char *text)
{
  if (!text || !*text)
    return nullptr;
  if (KVGameObj *object = gameObject(U32(dAtoi(text))))
    return object;
  return dynamic_cast<KVGameObj *>(Sim::findObject(text));
}

} // namespace

ConsoleFunction(KVGEmployObject, void, 3, 3, "")
{
  KVGameObj *character = findGameObject(argv[1]);
  KVGameObj *work = findGameObject(argv[2]);
  if (character && work)
    EmployObject(character->getId(), work->getId());
}
ConsoleFunction(KVGUnemployObject, void, 2, 3, "")
{
  // Without the second argument keepSkills is false.
  if (KVGameObj *character = findGameObject(argv[1]))
    UnemployObject(character->getId(), argc > 2 && dAtob(argv[2]));
}
// This function and the three below read plain ids; unlike the employ functions they don't accept
// object names.
ConsoleFunction(kvgHouseObject, void, 3, 3, "") { HouseObject(U32(dAtoi(argv[1])), U32(dAtoi(argv[2]))); }
ConsoleFunction(kvgUnhouseObject, void, 2, 2, "") { UnhouseObject(U32(dAtoi(argv[1]))); }
ConsoleFunction(kvgHideObject, void, 3, 3, "") { HideObject(U32(dAtoi(argv[1])), U32(dAtoi(argv[2]))); }
ConsoleFunction(kvgUnhideObject, void, 2, 2, "") { UnhideObject(U32(dAtoi(argv[1]))); }

// ---- boosts --------------------------------------------------------------------------------

namespace {

// One row for each pair of source and target names. GetBoosters hands out pointers into this
// vector, so adding a row or clearing it makes earlier results invalid.
std::vector<Booster> gBoosters;
// Ids of the data blocks already turned into rows, so that collecting again adds nothing twice.
std::vector<SimObjectId> gCollected;

// Returns the ids of the player's server buildings with this data name key and state. Without a
// database or list the result is empty.
std::vector<U32> serverBuildings(U32 key, S32 state)
{
  std::vector<U32> out;
  KVObjectDatabase *db = KVObjectDatabase::Find();
  KVGameObjList *list = db ? db->GetList(KVObjectDatabase::ServerBuildings) : nullptr;
  if (!list)
    return out;
  KVGameObjList result;
  db->MatchBuildings(list, &result, OST_PLAYER, state, {key});
  for (U32 i = 0; i < result.GetSize(); ++i) {
    U32 id = 0;
    if (result.GetId(i, id))
      out.push_back(id);
  }
  return out;
}

} // namespace

// The names are interned so that the row can keep the pointers after the caller's strings are
// gone. The keys are the same hashes that buildings are matched by later.
void AddBooster(const char *sourceName, const char *targetName, F32 boostValue, F32 boostRadius)
{
  if (!sourceName || !*sourceName || !targetName || !*targetName)
    return;
  Booster record;
  record.sourceName = StringTable->insert(sourceName);
  record.targetName = StringTable->insert(targetName);
  record.sourceKey = KVObjectDatabase::KeyOf(sourceName);
  record.targetKey = KVObjectDatabase::KeyOf(targetName);
  record.boostValue = boostValue;
  record.boostRadius = boostRadius;
  gBoosters.push_back(record);
}

// Both lists must go together: if gCollected stayed, the next CollectBoosters would skip every
// known data block and leave the table empty.
void ClearBoosters()
{
  gBoosters.clear();
  gCollected.clear();
}

// Runs before each query and only handles data blocks it has not seen, so blocks that are added
// later are still picked up.
void CollectBoosters()
{
  SimDataBlockGroup *group = Sim::getDataBlockGroup();
  if (!group)
    return;
  for (SimObject *object : *group) {
    KVGameObjData *data = dynamic_cast<KVGameObjData *>(object);
    if (!data || !data->boostObject || !*data->boostObject)
      continue;
    if (std::find(gCollected.begin(), gCollected.end(), data->getId()) != gCollected.end())
      continue;
    gCollected.push_back(data->getId());
    const std::string words = data->boostObject;
    size_t at = 0;
    // Splits the text at blanks, one row per word. In "Farm  Mill" the first word spans 0 to 4,
    // the search goes on at 4, finds the next start at 6 and, with no blank after it, ends at the
    // text's size.
    while (at < words.size()) {
      const size_t start = words.find_first_not_of(" \t\n", at);
      if (start == std::string::npos)
        break;
      const size_t end = words.find_first_of(" \t\n", start);
      const std::string word = words.substr(start, end == std::string::npos ? std::string::npos : end - start);
      AddBooster(data->getName(), word.c_str(), data->boostValue, data->boostRadius);
      at = end == std::string::npos ? words.size() : end;
    }
  }
}

// Finds the rows in which the object's type is either source or target. Collecting comes first,
// because growing the table after taking pointers would break them.
void GetBoosters(KVGameObj *object, std::vector<const Booster *> &out)
{
  out.clear();
  if (!object)
    return;
  CollectBoosters();
  const U32 key = object->GetDataNameHash();
  for (const Booster &record : gBoosters)
    if (record.sourceKey == key || record.targetKey == key)
      out.push_back(&record);
}

// Calls the script method on one building only, the first found in state 4, not on each building
// of the type.
void UpdateObjectTargetRadius(const char *targetName)
{
  if (!targetName || !*targetName)
    return;
  const std::vector<U32> found = serverBuildings(KVObjectDatabase::KeyOf(targetName), 4);
  if (!found.empty())
    if (KVGameObj *first = gameObject(found.front()))
      CallMethodIfDefined(first, "UpdateObjectTargetRadius", {});
}

// Tells each target building in state 2 about the boost. The ids are gathered before the first
// callback and looked up one by one, so a building deleted by an earlier callback is skipped.
void OnBoost(const Booster *record)
{
  if (!record)
    return;
  char value[32], radius[32];
  dSprintf(value, sizeof(value), "%g", record->boostValue);
  dSprintf(radius, sizeof(radius), "%g", record->boostRadius);
  // The callbacks may change the booster list the record lives in.
  const std::string source = record->sourceName ? record->sourceName : "";
  for (U32 id : serverBuildings(record->targetKey, 2))
    if (KVGameObj *building = gameObject(id))
      CallMethodIfDefined(building, "OnBoost", {source.c_str(), value, radius});
}

// Works out the boost for each row the object takes part in, whether it gives or receives. Ghosts
// are ignored, as only the server keeps these numbers.
void ApplyBoosts(KVGameObj *object)
{
  if (!object || object->isGhost())
    return;
  std::vector<const Booster *> records;
  GetBoosters(object, records);
  for (const Booster *record : records) {
    const std::vector<U32> sources = serverBuildings(record->sourceKey, 2);
    const std::vector<U32> targets = serverBuildings(record->targetKey, 2);
    // Without targets there is nothing to boost, and the division below would be by zero.
    if (targets.empty())
      continue;
    S32 active = 0;
    for (U32 id : sources)
      if (ICmpBuilding *building = GetBuildingCmp(id))
        if (building->GetEmployeeMax() == 0 || building->GetEmployeeCount() != 0)
          ++active;
    // The value is shared among the targets: 2 active sources for 4 targets at a boost value of
    // 0.5 give 0.25. With 6 sources the result would be 0.75 and is held at 0.5.
    F32 boost = (F32(active) / F32(targets.size())) * record->boostValue;
    if (boost < 0.0f)
      boost = 0.0f;
    else if (boost > record->boostValue)
      boost = record->boostValue;
    const F32 radius = active ? record->boostRadius : 0.0f;
    // The boost is stored by data block, and all targets found share one type, so the first of
    // them stands for the rest.
    if (ICmpBuilding *first = GetBuildingCmp(targets.front()))
      ICmpBuilding::SetProductionBoost(first->GetData(), boost, radius, record->targetName);
    UpdateObjectTargetRadius(record->targetName);
    OnBoost(record);
  }
}

// Lists only the sources that boost this object, each name followed by a blank, as in "Farm Mill
// ". Rows in which the object is itself the source are passed over.
ConsoleFunction(KVGGetBoosterList, const char *, 2, 3, "")
{
  KVGameObj *object = findGameObject(argv[1]);
  if (!object)
    return "";
  std::vector<const Booster *> records;
  GetBoosters(object, records);
  char buffer[256] = {};
  size_t length = 0;
  const U32 key = object->GetDataNameHash();
  for (const Booster *record : records) {
    if (record->targetKey != key)
      continue;
    // The extra one is the blank; the comparison below also leaves room for the final zero. At
    // length 250 a name of five letters needs 6, reaches 256 and ends the list.
    const size_t add = strlen(record->sourceName) + 1;
    // Names that would overrun the buffer are left out.
    if (length + add >= sizeof(buffer))
      break;
    memcpy(buffer + length, record->sourceName, add - 1);
    buffer[length + add - 1] = ' ';
    length += add;
    buffer[length] = 0;
  }
  // The buffer is local, so the text is interned to outlive the call.
  return StringTable->insert(buffer);
}

} // namespace KVG
