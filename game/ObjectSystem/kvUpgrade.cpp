// Upgrade tables, the upgrade of a game object and its class changes.
#include "game/ObjectSystem/kvUpgrade.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/Exception.h"
#include "game/Message/msgBuilder.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "terrain/placement.h"
#include "src/kvg/HookList.h"

namespace KVG {

UpgradeHooks gUpgradeHooks;
KV_DECLARE_HOOK_TABLE(gUpgradeHooks, character, setLevel, buildingState, swapAI, combatMountNames, prepareComponent, experienceGainer, experienceScalar, increaseExperience, moveActiveProps);

namespace {

// Passed through UpgradeValidator to ValidateUpgrade as a plain S32; there UF_DOWNGRADE is the
// value that falls to the default branch.
enum UpgradeField { UF_UPGRADE, UF_IDLE, UF_EXPERIENCE, UF_LEVEL, UF_DOWNGRADE };

// Turns a field assignment into a table insertion. The console system writes the text into the
// field first and then calls the validator, which hands the kind to the data block so that it
// parses what was just written. An object of another class is ignored.
class UpgradeValidator : public TypeValidator {
public:
  explicit UpgradeValidator(S32 kind) : mKind(kind) {}
  void validateType(SimObject *object, void *) override
  {
    if (KVGameObjData *data = dynamic_cast<KVGameObjData *>(object))
      data->ValidateUpgrade(mKind);
  }
  S32 mKind;
};

// Splits on runs of whitespace, so leading, trailing and doubled blanks give no empty words; null
// text gives an empty list.
std::vector<std::string> splitWords(const char *text)
{
  std::vector<std::string> out;
  std::istringstream in(text ? text : "");
  std::string word;
  while (in >> word)
    out.push_back(word);
  return out;
}

// Base 0 lets the text choose its radix: "12" is 12, "0x10" is 16 and "010" is 8. Parsing stops at
// the first foreign character, so "12abc" gives 12. With no leading number it returns false and
// leaves out untouched, which lets callers keep a default.
bool readInt(const std::string &word, S32 &out)
{
  char *end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 0);
  if (end == word.c_str())
    return false;
  out = S32(value);
  return true;
}

// Same contract as readInt: a leading number is enough, and out keeps its value on failure.
bool readFloat(const std::string &word, F32 &out)
{
  char *end = nullptr;
  const F32 value = std::strtof(word.c_str(), &end);
  if (end == word.c_str())
    return false;
  out = value;
  return true;
}

// Gives "" instead of null for a missing object or name, so the result can go straight to script
// or a hook.
StringTableEntry nameOf(SimObject *object) { return object && object->getName() ? object->getName() : ""; }

// Goes from the component to its sim object and from there to the data block. The result is null
// when the component is null or its sim object is not a GameBase.
GameBaseData *componentDataOf(IComponent *component)
{
  GameBase *base = component ? dynamic_cast<GameBase *>(component->GetSimObject()) : nullptr;
  return base ? base->getDataBlock() : nullptr;
}

// Compares without regard to case. A null matches nothing, not even another null, but two empty
// strings do match; renameMount has to guard against that.
bool sameName(StringTableEntry a, StringTableEntry b) { return a && b && !dStricmp(a, b); }

} // namespace

// ---- the table -----------------------------------------------------------------------------

bool UpgradeTable::AddUpgrade(const char *blockName, const char *text, bool idle)
{
  S32 id = 0;
  char first[256] = "", second[256] = "";
  // %i accepts decimal, hex and octal ids. The width of 255 leaves room for the terminator in the
  // 256-byte buffers.
  std::sscanf(text ? text : "", "%i %255s %255s", &id, first, second);
  // Creates the entry on the first mention of the id, so an id that has mount renames and no pairs
  // is still found by Find.
  UpgradeEntry &entry = mEntries[id];
  const auto pair = std::make_pair(StringTable->insert(first), StringTable->insert(second));
  if (idle) {
    entry.renames.push_back(pair);
    return true;
  }
  // Within one id a first name may lead to one replacement. After "3 A B", the text "3 a C" is
  // refused because the comparison ignores case, and A keeps leading to B. Renames returned above
  // and are not checked for repeats.
  for (const auto &existing : entry.pairs)
    if (sameName(existing.first, pair.first)) {
      Con::errorf("Error: Could not add upgrade to %s datablock because the datablock already has an upgrade for "
                  "ID# %i.",
                  first, id);
      (void)blockName;
      return false;
    }
  entry.pairs.push_back(pair);
  return true;
}

void UpgradeTable::AddExperienceUpgrade(const char *text)
{
  const std::vector<std::string> w = splitWords(text);
  ExperienceUpgrade entry;
  // Level, experience and id are all required. Text that lacks one of them, or has a word there
  // that is no number, adds nothing and reports nothing.
  if (w.size() < 3 || !readInt(w[0], entry.level) || !readFloat(w[1], entry.experience) ||
      !readInt(w[2], entry.upgradeId))
    return;
  // Interned with case kept, because buildingInProduction compares these names with the
  // case-sensitive dStrcmp.
  for (size_t i = 3; i < w.size(); ++i)
    entry.buildings.push_back(StringTable->insert(w[i].c_str(), true));
  // Finds the first entry that sorts after the new one by level, then experience. Equal entries
  // are passed over, so a second (2, 50) put into (1, 0), (2, 50), (3, 0) lands just before (3,
  // 0). The order matters because UpgradeClass takes the first match.
  auto at = mExperience.begin();
  while (at != mExperience.end() &&
         !(at->level > entry.level || (at->level == entry.level && at->experience > entry.experience)))
    ++at;
  mExperience.insert(at, entry);
}

void UpgradeTable::AddLevelObjectChange(const char *text)
{
  // Needs two numbers and ignores further words. Repeated levels are all stored in order of
  // arrival, and the lookup answers with the earliest.
  const std::vector<std::string> w = splitWords(text);
  S32 level = 0, id = 0;
  if (w.size() >= 2 && readInt(w[0], level) && readInt(w[1], id))
    mLevelChanges.emplace_back(level, id);
}

void UpgradeTable::SetExperienceDowngrade(const char *text)
{
  const std::vector<std::string> w = splitWords(text);
  S32 id = 0, level = 0;
  if (w.empty() || !readInt(w[0], id))
    return;
  mDowngradeId = id;
  // The level is optional. Text of "7" sets the id to 7 and leaves the level as it was, which is 1
  // unless an earlier assignment changed it.
  if (w.size() > 1 && readInt(w[1], level))
    mDowngradeLevel = level;
}

const UpgradeEntry *UpgradeTable::Find(S32 id) const
{
  // The pointer leads into a map node, so it stays valid while other ids are added. Upgrade relies
  // on the old data block's entry while it changes the object.
  auto it = mEntries.find(id);
  return it == mEntries.end() ? nullptr : &it->second;
}

S32 UpgradeTable::GetLevelObjectChange(S32 level) const
{
  for (const auto &change : mLevelChanges)
    if (change.first == level)
      return change.second;
  return 0;
}

// ---- data-block fields -----------------------------------------------------------------------

void KVGameObjData::initUpgradeFields()
{
  // The field list keeps pointers to these validators, so they must outlive this call; hence
  // static.
  static UpgradeValidator sUpgrade(UF_UPGRADE), sIdle(UF_IDLE), sExperience(UF_EXPERIENCE), sLevel(UF_LEVEL),
      sDowngrade(UF_DOWNGRADE);
  // The five fields share mListText as a scratch buffer. Its text is parsed into mUpgrades as soon
  // as it is assigned, so a data block can assign addUpgrade many times and collect every line,
  // while reading a field back gives just the last text written to any of the five.
  addFieldWithValidator("addUpgrade", TypeString, Offset(mListText, KVGameObjData), &sUpgrade);
  addFieldWithValidator("addUpgradeIdle", TypeString, Offset(mListText, KVGameObjData), &sIdle);
  addFieldWithValidator("addExperienceUpgrade", TypeString, Offset(mListText, KVGameObjData), &sExperience);
  addFieldWithValidator("addLevelObjectChange", TypeString, Offset(mListText, KVGameObjData), &sLevel);
  addFieldWithValidator("experienceDowngrade", TypeString, Offset(mListText, KVGameObjData), &sDowngrade);
}

void KVGameObjData::ValidateUpgrade(S32 kind)
{
  const char *text = mListText ? mListText : "";
  switch (kind) {
  case UF_UPGRADE:
  case UF_IDLE:
    mUpgrades.AddUpgrade(getName(), text, kind == UF_IDLE);
    break;
  case UF_EXPERIENCE:
    mUpgrades.AddExperienceUpgrade(text);
    break;
  case UF_LEVEL:
    mUpgrades.AddLevelObjectChange(text);
    break;
  default:
    mUpgrades.SetExperienceDowngrade(text);
    break;
  }
}

KVGameObjData *KVGameObjData::GetUpgradeObjectData(S32 id) const
{
  // Resolves the second names when called, so the target must be registered by then. Component
  // pairs drop out because their target is not a KVGameObjData. The first name of a pair is not
  // compared with this block.
  if (const UpgradeEntry *entry = mUpgrades.Find(id))
    for (const auto &pair : entry->pairs)
      if (KVGameObjData *data = dynamic_cast<KVGameObjData *>(Sim::findObject(pair.second)))
        return data;
  return nullptr;
}

// ---- the object ---------------------------------------------------------------------------------

bool KVGameObj::CanUpgrade(S32 id) const
{
  // Tests that the current data block knows the id and that it is not on the applied list. It does
  // not look up the pair's targets, so true does not promise that they exist.
  return mGameData && mGameData->GetUpgrades().Find(id) && !IsUpgraded(id);
}

bool KVGameObj::IsUpgraded(S32 id) const
{
  for (S32 applied : mUpgrades)
    if (applied == id)
      return true;
  return false;
}

void KVGameObj::noteAppliedUpgrade(S32 id)
{
  // Records the id once on this object and once on its client ghost when both live in this
  // process. GetClientObject returns the object itself if that is already a client object, hence
  // the test against this.
  if (!IsUpgraded(id))
    mUpgrades.push_back(id);
  KVGameObj *ghost = ObjectMan::GetClientObject(getId());
  if (ghost && ghost != this && !ghost->IsUpgraded(id))
    ghost->mUpgrades.push_back(id);
}

bool KVGameObj::renameMount(StringTableEntry oldName, StringTableEntry newName)
{
  // An empty old name would match every empty slot, since sameName treats two empty strings as
  // equal.
  if (!oldName || !oldName[0])
    return false;
  bool changed = false;
  for (S32 slot = 0; slot < 8; ++slot) {
    if (sameName(mMountNames[slot], oldName)) {
      mMountNames[slot] = newName;
      changed = true;
    }
    // The two temporary stacks of the slot hold mount names as well; without this they could bring
    // the old name back after the rename.
    for (std::vector<StringTableEntry> *stack : {&mTempPriority[slot], &mTempPlain[slot]})
      for (StringTableEntry &name : *stack)
        if (sameName(name, oldName)) {
          name = newName;
          changed = true;
        }
  }
  return changed;
}

void KVGameObj::applyMountRenames(const UpgradeEntry &entry)
{
  bool changed = false;
  // The |= evaluates renameMount for each pair even after one has changed something. Renames run
  // in order and build on each other: A to B followed by B to C leaves a mount A named C. The
  // script is called once at the end, not per rename.
  for (const auto &rename : entry.renames)
    changed |= renameMount(rename.first, rename.second);
  if (changed)
    CallFunctionIfDefined("UpdateObjectMounts", {getIdString()});
}

void KVGameObj::applyEntryUpgrades(const UpgradeEntry &entry)
{
  // Handles the component pairs of an entry and then its mount renames. Pairs of object data
  // blocks fail the cast below and are skipped, as Upgrade deals with those itself.
  ObjectMan *manager = ObjectMan::Find();
  for (const auto &pair : entry.pairs) {
    IDataComponentData *from = dynamic_cast<IDataComponentData *>(Sim::findObject(pair.first));
    if (!from || !manager)
      continue;
    // Looks for the object's component that was built from this very data block. None may be
    // found; old then stays null and the replacement is still created and added, with no state to
    // copy.
    IComponent *old = nullptr;
    for (S32 cid = 0; cid < NUM_COMPONENT_IDS && !old; ++cid)
      if (HasComponentId(cid)) {
        IComponent *candidate = manager->GetDatabase()->GetComponent(getId(), cid);
        if (candidate && componentDataOf(candidate) == from)
          old = candidate;
      }
    IDataComponentData *to = dynamic_cast<IDataComponentData *>(Sim::findObject(pair.second));
    if (!to)
      continue;
    // An AI is not created here. The hook gets the name of the new data block and takes over the
    // swap.
    if (!dStrcmp(to->GetComponentName(), "AI")) {
      if (gUpgradeHooks.swapAI)
        gUpgradeHooks.swapAI(this, nameOf(to));
      continue;
    }
    try {
      IComponent *fresh = manager->CreateComponentFromData(to);
      if (!fresh)
        continue;
      StringTableEntry oldNames[2] = {nullptr, nullptr}, newNames[2] = {nullptr, nullptr};
      // While the object is under attack, its mounts may carry the names of the old combat block,
      // so they are mapped to the new block's names by position. The hook answers false for blocks
      // that are not combat data, which skips the renaming for other kinds. This has to run while
      // old still exists.
      if (gGameObjHooks.underAttack && gGameObjHooks.underAttack(this) && gUpgradeHooks.combatMountNames && old &&
          gUpgradeHooks.combatMountNames(componentDataOf(old), oldNames) &&
          gUpgradeHooks.combatMountNames(to, newNames)) {
        for (S32 i = 0; i < 2; ++i)
          if (oldNames[i] && oldNames[i][0])
            renameMount(oldNames[i], newNames[i] ? newNames[i] : "");
        CallFunctionIfDefined("UpdateObjectMounts", {getIdString()});
      }
      // The order matters: state is copied while the old component is alive, and the old one
      // leaves the database before the new one is filed under the same object.
      if (old) {
        fresh->CopyFrom(old);
        manager->RemoveComponentFromObject(old);
        manager->DestroyComponent(old);
      }
      if (gUpgradeHooks.prepareComponent)
        gUpgradeHooks.prepareComponent(this, fresh, true);
      // A refused component has no owner, so it is destroyed here or it would leak.
      if (!manager->AddComponentToObject(getId(), fresh))
        manager->DestroyComponent(fresh);
    } catch (Exception *e) {
      // Exceptions are thrown as pointers and belong to the catcher, hence the delete. The failure
      // ends this pair alone; the loop goes on with the next one.
      Con::errorf("KVGameObj %d: upgrade component %s: %s", S32(getId()), pair.second,
                  e->GetInnermostMessage().CStr());
      delete e;
    }
  }
  applyMountRenames(entry);
}

bool KVGameObj::Upgrade(S32 id)
{
  // Runs on the server object only. The result true means that the data block knew the id, not
  // that a data block or component was in fact replaced.
  if (!isServerObject() || !mGameData)
    return false;
  // setDataBlock below replaces the object's data, while the old block is still needed for its
  // name, its health maximum and the entry.
  KVGameObjData *const oldData = mGameData;
  const UpgradeEntry *entry = oldData->GetUpgrades().Find(id);
  if (!entry)
    return false;
  ObjectMan *manager = ObjectMan::Find();

  // Stays null when no pair starts from the current data block, as with an id that upgrades
  // components alone. The whole data block change is then skipped and the entry is applied further
  // down.
  KVGameObjData *target = nullptr;
  for (const auto &pair : entry->pairs)
    if (sameName(pair.first, oldData->getName())) {
      target = dynamic_cast<KVGameObjData *>(Sim::findObject(pair.second));
      break;
    }
  if (target) {
    const bool character = HasComponentId(CID_CHARACTER);
    // Taken off the terrain grids while the old footprint still holds, and put back once the new
    // data block and components are in place.
    const bool onGrids = !character && mPlaced;
    if (onGrids)
      bf2terr::removeObjectFromGrids(this, true);
    // The old components are taken off the object but kept alive. What the database holds after
    // setDataBlock is therefore new, and can inherit from its predecessor before that is
    // destroyed.
    IComponent *old[NUM_COMPONENT_IDS] = {};
    if (manager)
      for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid)
        if ((old[cid] = manager->GetDatabase()->GetComponent(getId(), cid)) != nullptr)
          manager->RemoveComponentFromObject(old[cid]);
    // Temporary mounts are saved here and written back after the data block change, so they
    // survive it.
    std::vector<StringTableEntry> priority[8], plain[8];
    for (S32 slot = 0; slot < 8; ++slot)
      priority[slot] = mTempPriority[slot], plain[slot] = mTempPlain[slot];
    for (U32 thread = 0; thread < 4; ++thread)
      setThreadStopped(thread);

    mCompInit = true;
    setDataBlock(target);
    // Damage taken is kept as an absolute amount: 80 of 100 with a new maximum of 150 becomes 80 +
    // 50 = 130 of 150. With a lower maximum the health is not changed here.
    if (oldData->healthMax <= target->healthMax) {
      mHealth += target->healthMax - oldData->healthMax;
      setDirtyBits(HealthMask);
    }
    for (S32 slot = 0; slot < 8; ++slot)
      mTempPriority[slot] = priority[slot], mTempPlain[slot] = plain[slot];
    for (U32 thread = 0; thread < 4; ++thread)
      clearThread(thread);

    if (!target->removeHat)
      mRemoveHat = false;
    mFootprint.rotate(mFootprintRotation);
    mCanDamageField = target->CanBeDamaged();
    mDamageOverride = mCanDamageField ? 1 : -1;
    ApplyDetailCheck();
    if (target->IsTrackPiece() && !target->GetHotSpots().empty()) {
      setTypeMask(mTypeMask | WalkingObjectType);
      if (gGameObjHooks.trackPieceAdded)
        gGameObjHooks.trackPieceAdded(this);
    } else if (target->GetTrackType() == 4 && gGameObjHooks.trackStationAdded) {
      gGameObjHooks.trackStationAdded(this);
    }
    if (!IsUpgraded(id))
      mUpgrades.push_back(id);
    // Each new component inherits from the old one of the same kind; an old one without a
    // counterpart is just destroyed. The old ones are already detached, so DestroyComponent does
    // not take the new component of that kind out of the database.
    for (S32 cid = 0; cid < NUM_COMPONENT_IDS && manager; ++cid) {
      if (!old[cid])
        continue;
      if (IComponent *fresh = manager->GetDatabase()->GetComponent(getId(), cid))
        fresh->InheritFrom(old[cid]);
      manager->DestroyComponent(old[cid]);
    }
    if (onGrids)
      bf2terr::placeObjectOnGrids(this, true);
    noteAppliedUpgrade(id);
    // Replays earlier upgrades on the new data block, using the block's own entries for those ids.
    // The loop runs over a copy because hooks and scripts called on the way could change
    // mUpgrades.
    for (S32 applied : std::vector<S32>(mUpgrades))
      if (const UpgradeEntry *own = target->GetUpgrades().Find(applied))
        applyEntryUpgrades(*own);
  }

  // Reached with or without a new data block. An applied id is forgotten if the current block
  // offers an object upgrade under it: if 2 was applied earlier and the new block's entry 2 leads
  // to a further block, 2 leaves the list and CanUpgrade(2) can succeed again. The id of this call
  // is noted again below if the current block has an entry for it.
  KVGameObjData *const current = mGameData;
  std::vector<S32> kept;
  for (S32 applied : mUpgrades)
    if (!current->GetUpgradeObjectData(applied))
      kept.push_back(applied);
  mUpgrades.swap(kept);
  if (const UpgradeEntry *last = current->GetUpgrades().Find(id)) {
    applyEntryUpgrades(*last);
    noteAppliedUpgrade(id);
  }

  if (KVMsgRouter *router = KVMsgRouter::Find())
    if (MsgBuilder *builder = router->GetBuilder())
      if (KVMsg *msg = builder->BuildUpgradeMsg(getId()))
        router->SendMsg(msg, 0);
  return true;
}

void KVGameObj::RestoreUpgrade(S32 id)
{
  // Replays the component pairs and renames of an id without changing the object's data block. The
  // id is noted even if the block has no entry for it or this is a client object.
  if (isServerObject() && mGameData)
    if (const UpgradeEntry *entry = mGameData->GetUpgrades().Find(id))
      applyEntryUpgrades(*entry);
  noteAppliedUpgrade(id);
}

// ---- class changes ---------------------------------------------------------------------------

namespace {

bool matchesExperience(const ExperienceUpgrade &entry, S32 level, F32 experience)
{
  // The experience must equal the entry's value, not merely reach it: with an entry of 50,
  // 50.00005 matches and 60 does not. The tolerance absorbs float rounding.
  return entry.level == level && std::fabs(experience - entry.experience) < 0.0001f;
}

bool buildingInProduction(StringTableEntry dataName)
{
  // True once one server building with exactly this data block name reports state 2. Without a
  // database, list or state hook the answer is false, so an entry that requires a building cannot
  // be met.
  KVObjectDatabase *database = KVObjectDatabase::Find();
  KVGameObjList *buildings = database ? database->GetList(KVObjectDatabase::ServerBuildings) : nullptr;
  if (!buildings || !gUpgradeHooks.buildingState)
    return false;
  for (U32 i = 0; i < buildings->GetSize(); ++i) {
    KVGameObj *building = nullptr;
    if (buildings->GetObject(i, &building) && building && building->GetData() &&
        !dStrcmp(building->GetDataBlockName(), dataName) && gUpgradeHooks.buildingState(building) == 2)
      return true;
  }
  return false;
}

} // namespace

bool KVGameObj::CanUpgradeClass()
{
  S32 level = 0, levels = 0;
  F32 experience = 0.0f;
  if (!mGameData || !gUpgradeHooks.character || !gUpgradeHooks.character(this, &level, &experience, &levels))
    return false;
  for (const ExperienceUpgrade &entry : mGameData->GetUpgrades().GetExperienceUpgrades()) {
    if (!matchesExperience(entry, level, experience) || !CanUpgrade(entry.upgradeId))
      continue;
    // An entry without required buildings passes at once. After the first missing building the &&
    // skips the remaining scans.
    bool all = true;
    for (StringTableEntry building : entry.buildings)
      all = all && buildingInProduction(building);
    if (all)
      return true;
  }
  return false;
}

bool KVGameObj::UpgradeClass()
{
  S32 level = 0, levels = 0;
  F32 experience = 0.0f;
  if (!mGameData || !gUpgradeHooks.character || !gUpgradeHooks.character(this, &level, &experience, &levels))
    return false;
  // Takes the first entry for the current level and experience. Required buildings and earlier
  // upgrades are not tested here but in CanUpgradeClass.
  for (const ExperienceUpgrade &entry : mGameData->GetUpgrades().GetExperienceUpgrades()) {
    if (!matchesExperience(entry, level, experience))
      continue;
    Upgrade(entry.upgradeId);
    // The new class starts over at level 1 without experience, and the script callback runs after
    // that, so it sees the reset values.
    if (gUpgradeHooks.setLevel)
      gUpgradeHooks.setLevel(this, 1, 0.0f);
    CallMethodIfDefined(this, "OnUpgradeClass", {});
    // level and experience still hold the values from before the reset, so going on could apply a
    // second entry with the same thresholds.
    break;
  }
  return false;
}

bool KVGameObj::DowngradeClass()
{
  if (!mGameData)
    return false;
  const S32 id = mGameData->GetUpgrades().GetDowngradeId();
  const S32 level = mGameData->GetUpgrades().GetDowngradeLevel();
  // A downgrade is an ordinary upgrade whose id leads to the lower class. The character is read
  // after it, so the level is checked against the level count of the new class. A level outside 1
  // to that count returns false although the class change has already run.
  Upgrade(id);
  S32 current = 0, levels = 0;
  F32 experience = 0.0f;
  if (!gUpgradeHooks.character || !gUpgradeHooks.character(this, &current, &experience, &levels) || level < 1 ||
      level > levels)
    return false;
  if (gUpgradeHooks.setLevel)
    gUpgradeHooks.setLevel(this, level, 0.0f);
  CallMethodIfDefined(this, "OnDowngradeClass", {});
  return true;
}

// ---- script methods ---------------------------------------------------------------------------

ConsoleMethod(KVGameObjData, GetUpgradeObjectData, const char *, 3, 3, "")
{
  // argv[0] is the method name and argv[1] the object, so the script's own argument is argv[2] and
  // a count of 3 means one argument. The name is returned, or "" when there is no target.
  KVGameObjData *data = object->GetUpgradeObjectData(dAtoi(argv[2]));
  return data ? nameOf(data) : "";
}
ConsoleMethod(KVGameObj, CanUpgrade, bool, 3, 3, "") { return object->CanUpgrade(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, IsUpgraded, bool, 3, 3, "") { return object->IsUpgraded(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, Upgrade, bool, 3, 3, "") { return object->Upgrade(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, GetUpgradeCount, S32, 2, 2, "") { return object->GetUpgradeCount(); }
ConsoleMethod(KVGameObj, GetUpgrade, S32, 3, 3, "") { return object->GetUpgrade(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, UpgradeClass, bool, 2, 2, "") { return object->UpgradeClass(); }
ConsoleMethod(KVGameObj, CanUpgradeClass, bool, 2, 2, "") { return object->CanUpgradeClass(); }
ConsoleMethod(KVGameObj, DowngradeClass, bool, 2, 2, "") { return object->DowngradeClass(); }
ConsoleMethod(KVGameObj, CanDowngradeClass, bool, 2, 2, "") { return object->CanDowngradeClass(); }

} // namespace KVG
