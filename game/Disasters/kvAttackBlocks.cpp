/*
 * Holds the settings of animal and bandit attacks and tracks which attacker came from which spawn
 * point. Script assignments fill the target lists through validators. TakeAttacker files each new
 * id under the index of the chosen point, and EntryOf follows that link back to a target entry for
 * GetTarget and ValidTarget. A point therefore has to be chosen with SetSpawnPoint before
 * attackers can be taken. Saving and loading walk one fixed field order, so a change to either
 * needs the same change in the other.
 */
#include "game/Disasters/kvAttackBlocks.h"

#include <cstdio>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Disasters/kvDisasterBlocks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Spawn/kvSpawnPt.h"
#include "game/gameBase.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"
#include "src/kvg/HookList.h"

namespace KVG {

bool (*gBuildingDoorPosition)(SimObject *building, Point3F *door) = nullptr;
KV_DECLARE_HOOK(gBuildingDoorPosition);

namespace {

// Turns an assignment into an append. Both input fields store their text in mTargetInput, where
// the step called here reads it, so the text has to be stored before validateType runs.
class AttackValidator : public TypeValidator {
public:
  explicit AttackValidator(bool steal) : mSteal(steal) {}
  void validateType(SimObject *object, void *) override
  {
    KVDisasterBlockOwner *owner = dynamic_cast<KVDisasterBlockOwner *>(object);
    if (KVAttackDisasterBase *block = owner ? owner->GetAttackBlock() : nullptr)
      mSteal ? block->OnStealTarget() : block->OnAddTarget();
  }
  bool mSteal;
};
AttackValidator gTargetValidator(false), gStealValidator(true);

// Writes the bit pattern rather than a rounded number: 1.0f goes out as the integer 1065353216.
// LoadFromFile gets it back with ReadFloat.
void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

StringTableEntry Intern(const char *text) { return StringTable->insert(text, false); }

} // namespace

// Animal shares are food units per attacker, 0 to 5 here, while the bandits read the base defaults
// of 5 to 10 as percentages of the stored gold.
KVAnimalAttackBase::KVAnimalAttackBase()
{
  mAmountA = 1;
  mAmountB = 5;
  mLowShare = 0.0f;
  mHighShare = 5.0f;
}

void KVAttackDisasterBase::AddFields(dsize_t at)
{
  // addTarget and stealTarget share one member, so reading either field back gives the text last
  // assigned to either, not the list built from it.
  AddBlockFields(at, {
    {"fadeTime", TypeF32, Offset(mFadeTime, KVAttackDisasterBase), "This is how much time it will take (in second) for the bandits to fade in or out before and after an attack."},
    {"lowCount", TypeS32, Offset(mLowCount, KVAttackDisasterBase), "This is the least number of bandits needed for a bandit attack to occur."},
    {"highCount", TypeS32, Offset(mHighCount, KVAttackDisasterBase), "This is the most number of bandits needed for a bandit attack to occur."},
    {"addTarget", TypeCaseString, Offset(mTargetInput, KVAttackDisasterBase), "Name of target building that bandits should attack", &gTargetValidator},
    {"stealChance", TypeF32, Offset(mStealChance, KVAttackDisasterBase), "The percentage chance (1-100) that the attack disaster will attack a building that is in the steal list and attemp to steal."},
    {"stealDamage", TypeF32, Offset(mStealDamage, KVAttackDisasterBase), "How much damage must be dealt (%) to the building before the disaster physically steals from the building."},
    {"stealTarget", TypeCaseString, Offset(mTargetInput, KVAttackDisasterBase), "The list of buildings that disaster can steal from.", &gStealValidator},
  });
}

void KVAnimalAttackBase::AddFields(dsize_t at)
{
  KVAttackDisasterBase::AddFields(at);
  AddBlockFields(at, {
    {"foodLow", TypeF32, Offset(mLowShare, KVAttackDisasterBase), "This is the least amount of gold that a bandit will take."},
    {"foodHigh", TypeF32, Offset(mHighShare, KVAttackDisasterBase), "This is the most amount of gold that a bandit will take."},
  });
}

void KVBanditAttackBase::AddFields(dsize_t at)
{
  KVAttackDisasterBase::AddFields(at);
  // goldLow and goldHigh are percentages of the gold in store; goldMin and goldMax then bound the
  // resulting amount for one bandit.
  AddBlockFields(at, {
    {"goldMin", TypeS32, Offset(mAmountA, KVAttackDisasterBase), "This is the least amount of gold that a bandit will take."},
    {"goldMax", TypeS32, Offset(mAmountB, KVAttackDisasterBase), "This is the most amount of gold that a bandit will take."},
    {"goldLow", TypeF32, Offset(mLowShare, KVAttackDisasterBase), "This is the least amount of gold that a bandit will take."},
    {"goldHigh", TypeF32, Offset(mHighShare, KVAttackDisasterBase), "This is the most amount of gold that a bandit will take."},
  });
}

// Takes "building point" and groups buildings by point, ignoring case. "Barn east" followed by
// "Mill east" makes one entry for east with both buildings, and a later "barn EAST" changes
// nothing.
void KVAttackDisasterBase::OnAddTarget()
{
  char building[256], point[256];
  ReadTwoWords(mTargetInput, building, point);
  if (!building[0])
    return;
  for (TargetEntry &entry : mTargets)
    if (entry.point && dStricmp(entry.point, point) == 0) {
      for (StringTableEntry name : entry.buildings)
        if (dStricmp(name, building) == 0)
          return;
      entry.buildings.push_back(Intern(building));
      return;
    }
  // With an empty point name, the new entry becomes the fallback that EntryOf uses for points
  // without an entry of their own.
  mTargets.push_back({Intern(point), {Intern(building)}});
}

// Appends to the list, so repeated assignments add up. The end of the text counts as a separator,
// which gets the last word stored before the loop stops.
void KVAttackDisasterBase::OnStealTarget()
{
  std::string word;
  for (const char *c = mTargetInput ? mTargetInput : "";; c++) {
    if (*c == 0 || *c == ' ' || *c == '\t' || *c == '\n') {
      if (!word.empty())
        mStealTargets.push_back(Intern(word.c_str()));
      word.clear();
      if (*c == 0)
        break;
    } else {
      word += *c;
    }
  }
}

KVAttackPt *KVAttackDisasterBase::GetSpawnPoint() const
{
  KVAttackPt *point = mChosenPoint;
  // A point in the middle of its removal still exists for a moment, so it is counted as no point
  // too.
  return point && point->isProperlyAdded() && !point->isRemoved() ? point : nullptr;
}

void KVAttackDisasterBase::SetSpawnPoint(KVAttackPt *point) { mChosenPoint = point; }

// Null for an attacker that is in no group, or when neither its point nor a fallback has an entry.
// The pointer leads into mTargets and must not be kept across a change to that list.
const KVAttackDisasterBase::TargetEntry *KVAttackDisasterBase::EntryOf(S32 attacker) const
{
  const AttackerGroup *group = nullptr;
  for (const AttackerGroup &g : mGroups) {
    for (S32 id : g.attackers)
      if (id == attacker) {
        group = &g;
        break;
      }
    if (group)
      break;
  }
  if (!group)
    return nullptr;
  const SimObjectId pointId = KVPointManager::GetPointId(GetPointKind(), group->pointIndex);
  // An entry naming the attacker's point wins over the fallback wherever it stands in the list,
  // hence two passes. Names that resolve to no spawn point are passed over.
  for (const TargetEntry &entry : mTargets)
    if (entry.point && pointId)
      if (KVSpawnPt *point = dynamic_cast<KVSpawnPt *>(Sim::findObject(entry.point)); point && point->getId() == pointId)
        return &entry;
  for (const TargetEntry &entry : mTargets)
    if (!entry.point || !entry.point[0])
      return &entry;
  return nullptr;
}

StringTableEntry KVAttackDisasterBase::GetTarget(S32 attacker)
{
  const TargetEntry *entry = EntryOf(attacker);
  if (!entry || entry->buildings.empty())
    return nullptr;
  // Draws anew on each call. With three buildings the draw is 1 to 3, giving index 0 to 2.
  return entry->buildings[mRandomInt(1, S32(entry->buildings.size())) - 1];
}

// Uses the entry GetTarget draws from, so it accepts any of those buildings and not just the one
// last drawn.
bool KVAttackDisasterBase::ValidTarget(S32 attacker, const char *building)
{
  const TargetEntry *entry = EntryOf(attacker);
  if (!entry || !building)
    return false;
  for (StringTableEntry name : entry->buildings)
    if (dStricmp(name, building) == 0)
      return true;
  return false;
}

// Returns 0 without a chosen point. The block belongs to the datablock rather than to one attack,
// so its groups can hold attackers of several attacks.
S32 KVAttackDisasterBase::TakeAttacker()
{
  KVAttackPt *point = GetSpawnPoint();
  if (!point)
    return 0;
  const S32 id = point->TakeObject(0, mFadeTime);
  const S32 index = KVPointManager::GetPointIndex(GetPointKind(), point->getId());
  for (AttackerGroup &group : mGroups)
    if (group.pointIndex == index) {
      group.attackers.push_back(id);
      return id;
    }
  mGroups.push_back({index, {id}});
  return id;
}

void KVAttackDisasterBase::ReleaseAttacker(S32 attacker)
{
  for (auto group = mGroups.begin(); group != mGroups.end(); ++group)
    for (auto it = group->attackers.begin(); it != group->attackers.end(); ++it)
      if (*it == attacker) {
        // Erasing invalidates the iterators, and so does dropping the emptied group, so the search
        // has to end right here.
        group->attackers.erase(it);
        if (group->attackers.empty())
          mGroups.erase(group);
        return;
      }
}

// False whenever the point, the "land" grid, the door hook or a door is lacking. Only x and y are
// compared; height plays no part.
bool KVAttackDisasterBase::CanReachBuilding(SimObject *building)
{
  KVAttackPt *point = GetSpawnPoint();
  AIMan *ai = AIMan::Find();
  AIPathingGrid *grid = ai ? ai->GetPathingGrid("land") : nullptr;
  Point3F door;
  if (!point || !grid || !gBuildingDoorPosition || !gBuildingDoorPosition(building, &door))
    return false;
  const Point3F from = point->getPosition();
  return grid->IsSameRegion(from.x, from.y, door.x, door.y);
}

// Matches the name of the datablock, not of the object, so one list entry covers all objects made
// from that datablock.
bool KVAttackDisasterBase::IsStealTarget(SimObject *object)
{
  GameBase *shape = dynamic_cast<GameBase *>(object);
  SimObject *data = shape ? shape->getDataBlock() : nullptr;
  if (!IsGameObjData(data) || !data->getName())
    return false;
  for (StringTableEntry name : mStealTargets)
    if (dStricmp(name, data->getName()) == 0)
      return true;
  return false;
}

// Spawn points are written as indices within their kind and attackers as save ids, because
// simulation ids do not carry over to another session.
bool KVAttackDisasterBase::SaveToFile(FileStream &stream)
{
  const S32 kind = GetPointKind();
  stream.WriteInt(mAmountA);
  stream.WriteInt(mAmountB);
  WriteFloat(stream, mLowShare);
  WriteFloat(stream, mHighShare);
  stream.WriteInt(mLowCount);
  stream.WriteInt(mHighCount);
  stream.WriteInt(mAttackerCount);
  WriteFloat(stream, mFadeTime);
  WriteFloat(stream, mStealChance);
  WriteFloat(stream, mStealDamage);
  // -1: no point chosen (0 would read back as the first point).
  KVAttackPt *chosen = GetSpawnPoint();
  stream.WriteInt(chosen ? KVPointManager::GetPointIndex(kind, chosen->getId()) : -1);
  stream.WriteInt(S32(mTargets.size()));
  for (const TargetEntry &entry : mTargets) {
    SimObject *point = entry.point ? Sim::findObject(entry.point) : nullptr;
    // An entry whose name names no point is written with -1.
    stream.WriteInt(point ? KVPointManager::GetPointIndex(kind, point->getId()) : -1);
    stream.WriteInt(S32(entry.buildings.size()));
    for (StringTableEntry name : entry.buildings)
      stream.WriteString(name);
  }
  stream.WriteInt(S32(mGroups.size()));
  for (const AttackerGroup &group : mGroups) {
    stream.WriteInt(group.pointIndex);
    stream.WriteInt(S32(group.attackers.size()));
    for (S32 id : group.attackers) {
      KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id)));
      stream.WriteInt(object ? object->GetSaveID() : -1);
    }
  }
  stream.WriteInt(S32(mStealTargets.size()));
  for (StringTableEntry name : mStealTargets)
    stream.WriteString(name);
  // Collected first because the count goes ahead of the names, and datablocks that are gone or
  // unnamed must not be counted.
  std::vector<const char *> names;
  for (const auto &data : mObjectData)
    if (SimObject *d = data; d && d->getName())
      names.push_back(d->getName());
  stream.WriteInt(S32(names.size()));
  for (const char *name : names)
    stream.WriteString(name);
  return stream.IsGood();
}

// Replaces the fields as they are read, so after a false return the block holds a mix of old and
// loaded values.
bool KVAttackDisasterBase::LoadFromFile(FileStream &stream)
{
  const S32 kind = GetPointKind();
  // Returns -1 for a failed read, a negative count or one above 100000, which keeps damaged data
  // from driving the loops below.
  auto count = [&](const char *what) {
    const S32 n = stream.ReadInt();
    if (!stream.IsGood() || n < 0 || n > 100000) {
      Con::errorf("KVAttackDisasterBase::LoadFromFile: bad %s count %d", what, n);
      return -1;
    }
    return n;
  };
  mAmountA = stream.ReadInt();
  mAmountB = stream.ReadInt();
  mLowShare = stream.ReadFloat();
  mHighShare = stream.ReadFloat();
  mLowCount = stream.ReadInt();
  mHighCount = stream.ReadInt();
  mAttackerCount = stream.ReadInt();
  mFadeTime = stream.ReadFloat();
  mStealChance = stream.ReadFloat();
  mStealDamage = stream.ReadFloat();
  const S32 chosen = stream.ReadInt();
  mChosenPoint = chosen >= 0 ? dynamic_cast<KVAttackPt *>(Sim::findObjectById(KVPointManager::GetPointId(kind, chosen)))
                             : nullptr;
  S32 n = count("target");
  if (n < 0)
    return false;
  mTargets.clear();
  for (S32 i = 0; i < n; i++) {
    const S32 index = stream.ReadInt();
    TargetEntry entry{nullptr, {}};
    // An empty point name was saved as -1 and returns as null; EntryOf treats both as the
    // fallback. Any other index has to lead to an existing point.
    if (index >= 0) {
      SimObject *point = Sim::findObjectById(KVPointManager::GetPointId(kind, index));
      if (!point) {
        Con::errorf("KVAttackDisasterBase::LoadFromFile: target entry %d names no spawn point (%d)", i, index);
        return false;
      }
      entry.point = point->getName() ? Intern(point->getName()) : nullptr;
    }
    const S32 names = count("target name");
    if (names < 0)
      return false;
    for (S32 k = 0; k < names; k++)
      entry.buildings.push_back(Intern(stream.ReadString().CStr()));
    mTargets.push_back(entry);
  }
  if ((n = count("group")) < 0)
    return false;
  mGroups.clear();
  for (S32 i = 0; i < n; i++) {
    AttackerGroup group{stream.ReadInt(), {}};
    const S32 ids = count("attacker");
    if (ids < 0)
      return false;
    for (S32 k = 0; k < ids; k++) {
      KVGameObj *object = KVSaveManager::FindSavedGameObject(stream.ReadInt());
      group.attackers.push_back(object ? S32(object->getId()) : 0);
    }
    mGroups.push_back(group);
  }
  if ((n = count("steal target")) < 0)
    return false;
  mStealTargets.clear();
  for (S32 i = 0; i < n; i++)
    mStealTargets.push_back(Intern(stream.ReadString().CStr()));
  if ((n = count("datablock")) < 0)
    return false;
  mObjectData.clear();
  for (S32 i = 0; i < n; i++) {
    const KVString name = stream.ReadString();
    SimObject *data = Sim::findObject(name.CStr());
    // Datablocks are matched by name, so they must exist before this runs; a single unknown name
    // fails the whole load.
    if (!IsGameObjData(data)) {
      Con::errorf("KVAttackDisasterBase::LoadFromFile: %s is no game object datablock", name.CStr());
      return false;
    }
    mObjectData.emplace_back(data);
  }
  return stream.IsGood();
}

} // namespace KVG
