/*
 * Runs animal and bandit attacks from the decision to create one until its last attacker is gone.
 * CanCreate draws the attacker count and spawn point into the datablock's shared block, and onAdd
 * of a fresh attack then takes its attackers from that point, so the two have to run in this
 * order. A loaded attack is marked as not fresh and gets its attackers from the saved record
 * instead. Scripts drive theft and the removal of attackers through the console methods at the
 * end.
 */
#include "game/Disasters/kvAttackDisaster.h"

#include <algorithm>
#include <typeinfo>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Spawn/kvSpawnPt.h"
#include "game/Spawn/spawnLinks.h"
#include "game/Timer/kvTimer.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

IMPLEMENT_CO_DATABLOCK_V1(KVAttackDisasterData);
IMPLEMENT_CO_DATABLOCK_V1(KVAnimalAttackData);
IMPLEMENT_CO_DATABLOCK_V1(KVBanditAttackData);
IMPLEMENT_CONOBJECT(KVAttackDisasterScenario);
IMPLEMENT_CONOBJECT(KVAnimalAttackScenario);
IMPLEMENT_CONOBJECT(KVBanditAttackScenario);
IMPLEMENT_CO_NETOBJECT_V1(KVAttackDisaster);
IMPLEMENT_CO_NETOBJECT_V1(KVAnimalAttack);
IMPLEMENT_CO_NETOBJECT_V1(KVBanditAttack);

namespace {

enum { RES_GOLD = 1, RES_FOOD = 5 };

// Exists for its constructor, which during static initialisation ties both attack kinds to their
// creators, loaders and scenario classes.
struct Registration {
  Registration()
  {
    SetDisasterKind(DT_ANIMAL, KVDisasterKind{NewDisaster<KVAnimalAttack>, LoadAnimalAttack});
    SetDisasterKind(DT_BANDIT, KVDisasterKind{NewDisaster<KVBanditAttack>, LoadBanditAttack});
    SetScenarioClass<KVAnimalAttackScenario>(DT_ANIMAL);
    SetScenarioClass<KVBanditAttackScenario>(DT_BANDIT);
  }
} gRegistration;

// False while the hook is not set; callers then steal nothing.
bool ResourceCount(S32 type, S64 *count)
{
  return DisasterWorld().resourceCount && DisasterWorld().resourceCount(type, count);
}

// The order matters: fresh is cleared and the datablock set before registering, because onAdd
// reads both and would otherwise take new attackers. The record is read after registering, because
// it adjusts the fade timer that onAdd creates.
template <class T> KVDisaster *LoadAttack(FileStream &stream, KVDisasterData *datablock)
{
  T *attack = new T;
  attack->SetFresh(false);
  attack->setDataBlock(datablock);
  if (!datablock || !attack->registerObject()) {
    delete attack;
    return nullptr;
  }
  // From here on the object is registered, so it has to go through deleteObject, which runs
  // onRemove, and not plain delete.
  if (!attack->LoadAttackRecord(stream)) {
    attack->deleteObject();
    return nullptr;
  }
  return attack;
}

} // namespace

KVDisaster *LoadAnimalAttack(FileStream &stream, KVDisasterData *datablock)
{
  return LoadAttack<KVAnimalAttack>(stream, datablock);
}
KVDisaster *LoadBanditAttack(FileStream &stream, KVDisasterData *datablock)
{
  return LoadAttack<KVBanditAttack>(stream, datablock);
}

// ---- datablocks ----

bool KVAttackDisasterData::CanCreate(KVGameObj *target)
{
  if (!Parent::CanCreate(target) || !mAttack)
    return false;
  // The count is drawn first because it decides which points qualify. If 4 is drawn from 2 to 5, a
  // point with 3 spawned objects is out and one with 6 is in.
  mAttack->mAttackerCount = mRandomInt(mAttack->mLowCount, mAttack->mHighCount);
  std::vector<KVAttackPt *> qualifying;
  if (const auto *list = KVPointManager::GetPointList(GetPointKind()))
    for (KVHeroPt *point : *list)
      if (KVAttackPt *attack = dynamic_cast<KVAttackPt *>(point);
          attack && attack->GetSpawnedCount() >= mAttack->mAttackerCount)
        qualifying.push_back(attack);
  if (qualifying.empty())
    return false;
  mAttack->SetSpawnPoint(qualifying[mRandomInt(0, S32(qualifying.size()) - 1)]);
  // Checked last, so the count and point stay set in the block even when the answer is false. An
  // unset hook also means false.
  return DisasterWorld().hasAttackableBuilding && DisasterWorld().hasAttackableBuilding();
}

// Gives a datablock class and its scenario class their shared body. The type of mBlock selects
// both the fields to add and the manager defaults: point kind 3 takes those of DT_ANIMAL, the
// bandits' 4 those of DT_BANDIT.
#define KV_ATTACK_DATA(Data, Scenario)                                                                 \
  KV_SCENARIO_BLOCK_BODY(Scenario, Data, mBlock)                                                       \
  void Data::initPersistFields()                                                                       \
  {                                                                                                    \
    Parent::initPersistFields();                                                                       \
    decltype(mBlock)::AddFields(Offset(mBlock, Data));                                                 \
  }                                                                                                    \
  Scenario::Scenario()                                                                                 \
  {                                                                                                    \
    mAttack = &mBlock;                                                                                 \
    TakeManagerDefaults(decltype(mBlock)().GetPointKind() == 3 ? DT_ANIMAL : DT_BANDIT);               \
  }

KV_ATTACK_DATA(KVAnimalAttackData, KVAnimalAttackScenario)
KV_ATTACK_DATA(KVBanditAttackData, KVBanditAttackScenario)

// ---- KVAttackDisaster ----

void KVAttackDisaster::initPersistFields()
{
  Parent::initPersistFields();
  addField("alertAdded", TypeBool, Offset(mAlertAdded, KVAttackDisaster), 1, nullptr,
           "True if the alert has been added, false otherwise.");
  addField("alertRemoved", TypeBool, Offset(mAlertRemoved, KVAttackDisaster), 1, nullptr,
           "True if the alert has been removed, false otherwise.");
  addField("steal", TypeBool, Offset(mSteal, KVAttackDisaster), 1, nullptr,
           "True indicates that the attack disaster will steal resources, while false indicates that no resources "
           "will be stolen.");
}

// Null when the datablock is no attack datablock. Attacks with the same datablock get the same
// block, so a change made through it reaches them all.
KVAttackDisasterBase *KVAttackDisaster::GetBlock() const
{
  KVAttackDisasterData *data = dynamic_cast<KVAttackDisasterData *>(getDataBlock());
  return data ? data->mAttack : nullptr;
}

KVTimer *KVAttackDisaster::GetFadeTimer() const
{
  KVTimer *timer = mFadeTimer;
  return timer && timer->IsLive() ? timer : nullptr;
}

bool KVAttackDisaster::onAdd()
{
  if (!Parent::onAdd())
    return false;
  KVAttackDisasterData *data = dynamic_cast<KVAttackDisasterData *>(getDataBlock());
  if (!data)
    return false;
  if (isGhost())
    return true;
  KVAttackDisasterBase *block = data->mAttack;
  if (!block)
    return false;
  // Only a fresh attack needs a chosen point. Both failing checks come before any attacker is
  // taken, so they leave nothing to give back.
  if (mFresh) {
    if (!block->HasSpawnPoint())
      return false;
    // Zero ids are skipped, so the attack can start with fewer attackers than were drawn.
    for (S32 i = 0; i < block->mAttackerCount; i++)
      if (S32 id = block->TakeAttacker())
        mAttackers.push_back(id);
  }
  // The fade runs on the duration's clock: none without a duration.
  if (KVTimer *duration = GetDurationTimer()) {
    KVTimer *fade = new KVTimer;
    // The fade is timed to end together with the attack: a duration of 60 and a fade time of 5
    // start it at 55. A fade time longer than the duration gives 0 instead of a negative time.
    fade->SetTotalTime(std::max(0.0f, duration->GetTotalTime() - block->mFadeTime));
    fade->AddNotify(KVTimer::kFireList, "FadeAttackers", this);
    if (fade->registerObject()) {
      mFadeTimer = fade;
      OwnTimer(fade);
    } else {
      delete fade;
    }
  }
  setDirtyBits(FreshMask);
  return true;
}

void KVAttackDisaster::onRemove()
{
  if (isServerObject()) {
    KVAttackDisasterBase *block = GetBlock();
    std::vector<S32> attackers;
    // The list is emptied before the attackers are deleted, so a call back into RemoveAttacker
    // meanwhile cannot disturb this loop.
    attackers.swap(mAttackers);
    for (S32 id : attackers) {
      if (block)
        block->ReleaseAttacker(id);
      // A script may have deleted the attacker already, so the id is looked up again and skipped
      // if it is gone or going.
      if (SimObject *attacker = Sim::findObjectById(SimObjectId(id));
          attacker && attacker->isProperlyAdded() && !attacker->isRemoved())
        attacker->deleteObject();
    }
  }
  Parent::onRemove();
}

U32 KVAttackDisaster::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // unpackUpdate has to read exactly these bits in this order: one flag for the presence of the
  // value, then the value itself.
  if (stream->writeFlag(mask & FreshMask))
    stream->writeFlag(mFresh);
  return retMask;
}

void KVAttackDisaster::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    mFresh = stream->readFlag();
}

S32 KVAttackDisaster::GetAttacker(S32 index) const
{
  return index >= 0 && index < S32(mAttackers.size()) ? mAttackers[index] : 0;
}

bool KVAttackDisaster::HasAttacker(S32 id) const
{
  return std::find(mAttackers.begin(), mAttackers.end(), id) != mAttackers.end();
}

// An attack steals once: mSteal is cleared before the shares are added up, so a second call gives
// 0. The sum is only a claim; TakeResource limits it to what is in store.
S32 KVAttackDisaster::Steal()
{
  if (isGhost() || !mSteal)
    return 0;
  mSteal = false;
  S32 sum = 0;
  for (size_t i = 0; i < mAttackers.size(); i++)
    sum += StealAttacker();
  return sum;
}

S32 KVAttackDisaster::TakeResource(S32 type)
{
  // Remembered first because Steal clears the flag. The qualified call below is needed as well,
  // since the Steal of each kind calls TakeResource and an overridden call would never end.
  const bool could = mSteal;
  const S32 sum = KVAttackDisaster::Steal();
  S64 stored = 0;
  if (!could || !ResourceCount(type, &stored))
    return 0;
  // Limits the claim to the stock: a sum of 40 with 25 stored takes 25.
  const S64 amount = std::max<S64>(0, std::min<S64>(sum, stored));
  if (DisasterWorld().removeResource && amount > 0)
    DisasterWorld().removeResource(type, amount);
  return S32(amount);
}

// The script callback runs while the id is still listed. It may delete the attack, which the safe
// reference detects, or change the list, which makes the iterator stale and the second search
// necessary.
void KVAttackDisaster::RemoveAttacker(S32 id)
{
  SimObjectPtr<SimObject> self(this);
  auto it = std::find(mAttackers.begin(), mAttackers.end(), id);
  if (it != mAttackers.end()) {
    char text[16];
    dSprintf(text, sizeof(text), "%d", id);
    Con::executeMethodV(this, 2, "onRemoveObject", text);
    if (self.isNull())
      return;
    it = std::find(mAttackers.begin(), mAttackers.end(), id);
    if (it != mAttackers.end())
      mAttackers.erase(it);
  }
  if (KVAttackDisasterBase *block = GetBlock())
    block->ReleaseAttacker(id);
  // Without attackers the attack is over. The state checks keep an attack that is already being
  // removed from being handed to the manager again.
  if (mAttackers.empty() && isProperlyAdded() && !isRemoved())
    KVDisasterGlobal::GetSingleton()->RemoveDisaster(this);
}

void KVAttackDisaster::FadeAttackers()
{
  KVAttackDisasterBase *block = GetBlock();
  if (!block)
    return;
  for (S32 id : mAttackers)
    if (KVGameObj *attacker = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))))
      StartObjectFade(attacker, block->mFadeTime, 0.0f, true);
}

// The attack's own part comes before the base record. An attacker that is gone is written as 0, so
// the number of ids still matches the count.
bool KVAttackDisaster::SaveAttackRecord(FileStream &stream)
{
  stream.WriteInt(S32(mAttackers.size()));
  for (S32 id : mAttackers) {
    KVGameObj *attacker = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id)));
    stream.WriteInt(attacker ? attacker->GetSaveID() : 0);
  }
  stream.WriteByte(mAlertAdded ? 1 : 0);
  stream.WriteByte(mAlertRemoved ? 1 : 0);
  stream.WriteByte(mSteal ? 1 : 0);
  return KVDisaster::SaveToFile(stream);
}

bool KVAttackDisaster::LoadAttackRecord(FileStream &stream)
{
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0 || count > 100000) {
    Con::errorf("KVAttackDisaster: bad attacker count %d", count);
    return false;
  }
  mAttackers.clear();
  // Ids that match no object are dropped here, whereas the block's groups keep them as 0.
  for (S32 i = 0; i < count && stream.IsGood(); i++)
    if (KVGameObj *attacker = KVSaveManager::FindSavedGameObject(stream.ReadInt()))
      mAttackers.push_back(S32(attacker->getId()));
  mAlertAdded = stream.ReadByte() != 0;
  mAlertRemoved = stream.ReadByte() != 0;
  mSteal = stream.ReadByte() != 0;
  if (!KVDisaster::LoadFromFile(stream))
    return false;
  // The fade keeps its place on the restored duration's clock.
  if (KVTimer *fade = GetFadeTimer(); fade && GetDurationTimer())
    fade->SetElapsedTime(GetDurationTimer()->GetElapsedTime());
  return true;
}

// ---- kinds ----

bool KVAnimalAttack::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (!mFresh || isGhost())
    return true;
  // Deleted by its callback, the attack is left to its creator to see gone:
  // a failed add would unregister it again.
  SimCallbackWatch self(this);
  // The script's answer decides: false makes the add fail, and the attack does not start. Loaded
  // attacks and ghosts never ask.
  const bool started = dAtob(Con::executeMethodV(this, 1, "onAnimalAttack"));
  return self.gone() || started;
}

bool KVBanditAttack::onAdd()
{
  // Unlike the animal attack, this one ignores the callback's result. No member may be touched
  // after the callback, as the object may no longer exist.
  if (!Parent::onAdd())
    return false;
  // The callback may delete the attack; its creator sees it gone.
  if (mFresh && !isGhost())
    Con::executeMethodV(this, 1, "onBanditAttack");
  return true;
}

S32 KVAnimalAttack::Steal() { return TakeResource(RES_FOOD); }
S32 KVBanditAttack::Steal() { return TakeResource(RES_GOLD); }

S32 KVAnimalAttack::StealAttacker()
{
  KVAttackDisasterBase *block = GetBlock();
  // Adding 0.5 before the cut to an integer rounds to the nearest unit: a draw of 2.6 gives 3, one
  // of 2.4 gives 2.
  return block ? S32(mRandomFloat(block->mLowShare, block->mHighShare) + 0.5f) : 0;
}

S32 KVBanditAttack::StealAttacker()
{
  KVAttackDisasterBase *block = GetBlock();
  S64 gold = 0;
  if (!block || !ResourceCount(RES_GOLD, &gold))
    return 0;
  // The draw is a percentage of the gold in store. With 2000 gold and a draw of 7.5 the share is
  // 150, which the default limits of 0 and 100 cut to 100. Nothing is removed between attackers,
  // so each share is reckoned from the full stock.
  const S32 share = S32(mRandomFloat(block->mLowShare, block->mHighShare) * F32(gold) * 0.01f);
  // std::clamp is undefined when the upper limit is below the lower one, so the upper limit is
  // raised to at least mAmountA.
  return std::clamp(share, block->mAmountA, std::max(block->mAmountA, block->mAmountB));
}

} // namespace KVG

using namespace KVG;

namespace {
bool IsGameObjId(const char *text) { return dynamic_cast<KVGameObj *>(Sim::findObject(text)) != nullptr; }
} // namespace

ConsoleMethod(KVAttackDisaster, Steal, S32, 2, 2, "") { return object->Steal(); }
ConsoleMethod(KVAttackDisaster, CanSteal, bool, 2, 2, "") { return object->CanSteal(); }
// Draws one attacker's share without removing anything from the stock or using up the theft.
ConsoleMethod(KVAttackDisaster, StealAttacker, S32, 2, 2, "") { return object->StealAttacker(); }
ConsoleMethod(KVAttackDisaster, GetAttackerCount, S32, 2, 2, "") { return object->GetAttackerCount(); }
ConsoleMethod(KVAttackDisaster, GetAttacker, S32, 3, 3, "(index)") { return object->GetAttacker(dAtoi(argv[2])); }
ConsoleMethod(KVAttackDisaster, RemoveAttacker, void, 3, 3, "(id)") { object->RemoveAttacker(dAtoi(argv[2])); }
ConsoleMethod(KVAttackDisaster, FadeAttackers, void, 2, 3, "") { object->FadeAttackers(); }
ConsoleMethod(KVAttackDisaster, GetTarget, const char *, 3, 3, "(attacker)")
{
  KVAttackDisasterBase *block = object->GetBlock();
  SimObject *attacker = Sim::findObject(argv[2]);
  // This check has to come before attacker is used, as the lookup above may have found nothing.
  if (!block || !IsGameObjId(argv[2]))
    return "";
  StringTableEntry target = block->GetTarget(S32(attacker->getId()));
  return target ? target : "";
}
ConsoleMethod(KVAttackDisaster, ValidTarget, bool, 4, 4, "(attacker, building)")
{
  KVAttackDisasterBase *block = object->GetBlock();
  // An argument that names no game object counts as valid, even when the attack has no block.
  if (!IsGameObjId(argv[2]))
    return true;
  return block && block->ValidTarget(S32(Sim::findObject(argv[2])->getId()), StringTable->insert(argv[3]));
}
ConsoleMethod(KVDisasterManager, getAttackDisaster, S32, 3, 3, "(object)")
{
  // The argument is read as a number, so it has to be an id; an object name does not work here.
  // The result is 0 when no attack holds that id.
  const S32 id = dAtoi(argv[2]);
  for (S32 i = 0; i < object->GetDisasterCount(); i++)
    if (KVAttackDisaster *attack = dynamic_cast<KVAttackDisaster *>(object->GetDisaster(i));
        attack && attack->HasAttacker(id))
      return S32(attack->getId());
  return 0;
}
