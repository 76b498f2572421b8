/*
 * Runs a plague on one product: staffed player buildings that make it get the datablock's rate as
 * production factor, plus an effect. The datablock's CanCreate draws the product into mChosen and
 * a fresh plague copies it in onAdd, so the check has to come before registration. Scripts then
 * list pests per building, and removal frees the buildings and kills the pests still listed. Each
 * pest list holds the building id first and pest ids after it, which counting, saving and loading
 * rely on.
 */
#include "game/Disasters/kvPlague.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVPlague);
KVG_IMPLEMENT_DISASTER_KIND(Plague, DT_PLAGUE)

namespace {
KindValidator<KVPlagueBase> gProduceValidator(&KVPlagueBase::OnAddProduce);
} // namespace

void KVPlagueBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"addProduce", TypeString, Offset(mProduceInput, KVPlagueBase), "This sets the string id for the produce that will be affected by the plague.", &gProduceValidator},
    {"produceRate", TypeF32, Offset(mProduceRate, KVPlagueBase), "This will set the production rate for the plague produce."},
    {"pests", TypeString, Offset(mPests, KVPlagueBase), ""},
    {"pestCount", TypeS32, Offset(mPestCount, KVPlagueBase), "This will set the count of pests created."},
    {"minPestCount", TypeS32, Offset(mMinPestCount, KVPlagueBase), "This refers to the minimum number of pest that is will set the count of pests created."},
  });
}

// Duplicates are kept, and since CanCreate draws by index, a product listed twice is twice as
// likely to be drawn.
void KVPlagueBase::OnAddProduce() { mProduce.push_back(StringTable->insert(mProduceInput ? mProduceInput : "", false)); }

namespace {
struct Registration {
  Registration() { SetDisasterKind(DT_PLAGUE, KVDisasterKind{NewDisaster<KVPlague>, LoadPlague}); }
} gRegistration;

bool SameText(const char *a, const char *b) { return dStrcmp(a ? a : "", b ? b : "") == 0; }

// Every plague of every manager.
std::vector<KVPlague *> AllPlagues()
{
  std::vector<KVPlague *> out;
  KVDisasterGlobal *global = KVDisasterGlobal::GetSingleton();
  for (S32 m = 0; m < global->GetManagerCount(); m++)
    if (KVDisasterManager *manager = global->GetManager(m))
      for (S32 i = 0; i < manager->GetDisasterCount(); i++)
        if (KVPlague *plague = dynamic_cast<KVPlague *>(manager->GetDisaster(i)))
          out.push_back(plague);
  return out;
}
} // namespace

// ---- plague ----

bool KVPlagueData::CanCreate(KVGameObj *target)
{
  // Draws one product per call: three entries give an index from 0 to 2. A product that already
  // has a plague means refusal, even when another entry would be free. mChosen is overwritten
  // before these tests, so it changes on a refusal too.
  if (!KVDisasterData::CanCreate(target) || mKind.mProduce.empty())
    return false;
  const char *produce = mKind.mProduce[mRandomInt(0, S32(mKind.mProduce.size()) - 1)];
  mKind.mChosen = StringTable->insert(produce ? produce : "", false);
  for (KVPlague *plague : AllPlagues())
    if (SameText(plague->GetProduce(), mKind.mChosen))
      return false;
  for (KVGameObj *building : ServerBuildings())
    if (IsPlayerBuilding(building) && SameText(ProductionName(building), mKind.mChosen))
      return true;
  return false;
}

bool KVPlague::MakesProduce(KVGameObj *building) const
{
  return IsPlayerBuilding(building) && SameText(ProductionName(building), GetProduce());
}

bool KVPlague::onAdd()
{
  if (!Parent::onAdd())
    return false;
  KVPlagueData *data = GetPlagueData();
  if (!data)
    return FailAdd();
  // A ghost is the client's copy; slowing buildings is server work, so it stops here with success.
  if (isGhost())
    return true;
  if (!HasServerBuildingList())
    return FailAdd();
  // A loaded plague keeps the produce of its record.
  if (mFresh)
    mProduce = data->mKind.mChosen;
  // Staffing is looked at once, at registration: this loop leaves a building without employees at
  // its old factor.
  for (KVGameObj *building : ServerBuildings())
    if (MakesProduce(building) && EmployeeCount(building) > 0) {
      SetProductionFactor(building, data->mKind.mProduceRate);
      DisasterEffects::Get()->Start(building, "plague");
    }
  return true;
}

void KVPlague::Free(KVGameObj *building)
{
  // Sets the plain factor 1 instead of undoing the rate, so freeing a building twice gives the
  // same factor.
  SetProductionFactor(building, 1.0f);
  DisasterEffects::Get()->Stop(building, "plague");
}

void KVPlague::onRemove()
{
  if (!isGhost()) {
    // There is no staffing test here, as employees may have left since onAdd slowed the building.
    for (KVGameObj *building : ServerBuildings())
      if (MakesProduce(building))
        Free(building);
    mAffected.clear();
    std::vector<std::vector<S32>> pests;
    // The lists are moved out before a script runs, so a TSKill that calls back into removePest or
    // addPest can't change the vectors being walked. The inner loop starts at 1 to skip the
    // building id.
    pests.swap(mPests);
    for (const auto &entry : pests)
      for (size_t i = 1; i < entry.size(); i++) {
        char text[16];
        dSprintf(text, sizeof(text), "%d", entry[i]);
        Con::executeFunctionV(2, "TSKill", text);
      }
  }
  Parent::onRemove();
}

F32 KVPlague::GetProduceRate(const char *produce) const
{
  KVPlagueData *data = GetPlagueData();
  if (!data)
    return 0.0f;
  return SameText(produce, GetProduce()) ? data->mKind.mProduceRate : 1.0f;
}

void KVPlague::AddPest(S32 building, S32 pest)
{
  // AddPest(10, 5) and then AddPest(10, 7) leave one entry {10, 5, 7}. A pest added twice is
  // stored and counted twice.
  for (auto &entry : mPests)
    if (!entry.empty() && entry[0] == building) {
      entry.push_back(pest);
      return;
    }
  mPests.push_back({building, pest});
}

void KVPlague::RemovePest(S32 pest)
{
  // Erasing starts after the building id, so an entry outlives its last pest as {10}; GetPestsLeft
  // then answers 0, not the -1 of an unlisted building.
  for (auto &entry : mPests)
    if (entry.size() > 1)
      entry.erase(std::remove(entry.begin() + 1, entry.end(), pest), entry.end());
}

void KVPlague::RemoveBuilding(S32 id)
{
  if (KVGameObj *building = FindGameObj(id); building && MakesProduce(building))
    Free(building);
}

S32 KVPlague::GetPestsLeft(S32 building) const
{
  for (const auto &entry : mPests)
    if (!entry.empty() && entry[0] == building)
      return S32(entry.size()) - 1;
  return -1;
}

bool KVPlague::HasPest(S32 id) const
{
  // Skips the building id, so a building isn't reported as its own pest. The offset is 0 for an
  // empty entry because begin() + 1 would pass its end.
  for (const auto &entry : mPests)
    if (std::find(entry.begin() + (entry.empty() ? 0 : 1), entry.end(), id) != entry.end())
      return true;
  return false;
}

S32 KVPlague::GetAffectedCount()
{
  // Rebuilds the list on each call; GetAffectedObject indexes this stored list, so scripts ask for
  // the count first.
  mAffected = BuildingIds([&](KVGameObj *building) { return MakesProduce(building); });
  return S32(mAffected.size());
}

S32 KVPlague::GetAffectedObject(S32 index) { return IdAt(mAffected, index); }

bool KVPlague::SaveToFile(FileStream &stream)
{
  // LoadPlague reads in this same order: produce, affected ids, number of entries, then the
  // entries. A change here has to be made there too.
  stream.WriteString(GetProduce());
  WriteSaveIds(stream, mAffected, [](S32 id) { return FindGameObj(id); });
  stream.WriteInt(S32(mPests.size()));
  for (const auto &entry : mPests)
    WriteSaveIds(stream, entry, [](S32 id) { return FindGameObj(id); });
  return Parent::SaveToFile(stream);
}

KVDisaster *LoadPlague(FileStream &stream, KVDisasterData *datablock)
{
  KVPlague *plague = new KVPlague;
  // The produce comes first so that registration slows the right buildings.
  plague->mProduce = StringTable->insert(stream.ReadString().CStr(), false);
  return LoadKindRecord(plague, stream, datablock, [&](KVPlague *p) {
    auto into = [](std::vector<S32> &ids) {
      // An object that can't be found becomes 0 instead of being dropped, so the building id stays
      // in front of its pests.
      return [&ids](KVGameObj *o) { ids.push_back(o ? S32(o->getId()) : 0); };
    };
    if (!ReadSaveIds(stream, into(p->mAffected)))
      return false;
    const S32 entries = stream.ReadInt();
    // The count comes from the file, so a failed read, a negative number or one above 100000
    // rejects the record before the loop trusts it.
    if (!stream.IsGood() || entries < 0 || entries > 100000)
      return false;
    p->mPests.clear();
    for (S32 e = 0; e < entries; e++) {
      p->mPests.emplace_back();
      // The reader holds a reference to the last entry, which stays valid because the next
      // emplace_back comes after this read is done.
      if (!ReadSaveIds(stream, into(p->mPests.back())))
        return false;
    }
    return true;
  });
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVPlague, getProduce, const char *, 2, 2, "") { return object->GetProduce(); }
ConsoleMethod(KVPlague, addPest, void, 4, 4, "(building, pest)") { object->AddPest(dAtoi(argv[2]), dAtoi(argv[3])); }
ConsoleMethod(KVPlague, removePest, void, 3, 3, "(pest)") { object->RemovePest(dAtoi(argv[2])); }
ConsoleMethod(KVPlague, removeBuilding, void, 3, 3, "(building)") { object->RemoveBuilding(dAtoi(argv[2])); }
ConsoleMethod(KVPlague, getPestsLeft, S32, 3, 3, "(building)") { return object->GetPestsLeft(dAtoi(argv[2])); }

ConsoleMethod(KVDisasterManager, getProductionRate, F32, 3, 3, "(produce)")
{
  // -1 tells scripts that the manager has no plague datablock, as opposed to 1 for a product at
  // full rate.
  if (!object->GetDatablock(DT_PLAGUE))
    return -1.0f;
  F32 rate = 1.0f;
  for (S32 i = 0; i < object->GetDisasterCount(); i++)
    if (KVPlague *plague = dynamic_cast<KVPlague *>(object->GetDisaster(i)))
      rate *= plague->GetProduceRate(argv[2]);
  return rate;
}
ConsoleMethod(KVDisasterManager, getPlague, S32, 3, 3, "(produce)")
{
  for (S32 i = 0; i < object->GetDisasterCount(); i++)
    if (KVPlague *plague = dynamic_cast<KVPlague *>(object->GetDisaster(i));
        plague && !dStricmp(plague->GetProduce(), argv[2]))
      return S32(plague->getId());
  return 0;
}
ConsoleMethod(KVDisasterManager, getPlagueDisaster, S32, 3, 3, "(object)")
{
  const S32 id = dAtoi(argv[2]);
  for (S32 i = 0; i < object->GetDisasterCount(); i++)
    if (KVPlague *plague = dynamic_cast<KVPlague *>(object->GetDisaster(i)); plague && plague->HasPest(id))
      return S32(plague->getId());
  return 0;
}
