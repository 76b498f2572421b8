/*
 * Makes characters sick and lets the sickness spread, on top of a shared base that other
 * affliction kinds can use by naming their own action. The base picks and afflicts the first
 * character, keeps the lists of affected and immune, and answers through Check whether anyone is
 * still affected. KVIllness adds an endless timer whose callback leads to Spread, which walks the
 * affected and afflicts the nearest eligible characters around each. Those that recover go from
 * mAffected to mImmune, and the spread passes over both lists.
 */
#include "game/Disasters/kvIllness.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerKinds.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

// The base answers false from HasRightData, so onAdd refuses a bare object of this class; only a
// subclass that accepts its datablock can be added.
IMPLEMENT_CONOBJECT(KVAfflictionDisaster);
IMPLEMENT_CO_NETOBJECT_V1(KVIllness);
KVG_IMPLEMENT_DISASTER_KIND(Illness, DT_ILLNESS)

void KVIllnessBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"spreadCount", TypeS32, Offset(mSpreadCount, KVIllnessBase), "The maximum number of civilians that an illness can spread to in one spread timer iteration."},
    {"spreadTime", TypeF32, Offset(mSpreadTime, KVIllnessBase), "The duration of the spread timer (in seconds)."},
    {"spreadChance", TypeF32, Offset(mSpreadChance, KVIllnessBase), "The percentage (0-100) chance that an illness spreads to another civilian in one spread timer iteration."},
    {"spreadRadius", TypeF32, Offset(mSpreadRadius, KVIllnessBase), "The radius of effect an illness has, relating to spreading the illness to other civilians."},
    {"illnessTime", TypeF32, Offset(mIllnessTime, KVIllnessBase), "This is how much time will pass before a character naturally recovers from an illness."},
    {"deathChance", TypeF32, Offset(mDeathChance, KVIllnessBase), "The chance of a character dying instead of becoming better after the illness is complete."},
  });
}

namespace {
struct Registration {
  Registration() { SetDisasterKind(DT_ILLNESS, KVDisasterKind{NewDisaster<KVIllness>, LoadIllness}); }
} gRegistration;

bool Holds(const std::vector<SimObjectPtr<KVGameObj>> &list, KVGameObj *object)
{
  for (const auto &entry : list)
    if (static_cast<KVGameObj *>(entry) == object)
      return true;
  return false;
}
} // namespace

KVGameObj *PickAfflicted(KVDisasterData *data, KVGameObj *target, const char *action, bool unnamedOnly)
{
  // The base version is called by name because KVIllnessData::CanCreate comes back to this
  // function through PickIllnessTarget, so a virtual call would recurse without end.
  if (!data || !data->KVDisasterData::CanCreate(target))
    return nullptr;
  return PickAmong(TargetOr(target, ServerCharacters), [&](KVGameObj *o) {
    if (!IsLive(o) || o->GetTeam() != 1 || !CanPerform(o, action))
      return false;
    return !unnamedOnly || !o->getName() || !o->getName()[0];
  });
}

KVGameObj *PickIllnessTarget(KVDisasterData *data, KVGameObj *target)
{
  return dynamic_cast<KVIllnessData *>(data) ? PickAfflicted(data, target, "setsick", false) : nullptr;
}

bool KVIllnessData::CanCreate(KVGameObj *target) { return PickIllnessTarget(this, target) != nullptr; }

KVGameObj *KVIllness::PickTarget(KVGameObj *target) { return PickIllnessTarget(GetDisasterData(), target); }

// ---- shared ----

void KVAfflictionDisaster::Afflict(KVGameObj *character, bool report)
{
  SimObjectPtr<KVGameObj> alive(character);
  SimObjectPtr<SimObject> self(this);
  // This action and the calls after it may delete the character or this disaster, so the later
  // steps ask again. The order also means that onAddObject runs before the character is in
  // mAffected.
  Perform(character, Action());
  if (IsLive(alive) && CanPerform(character, "quitjob"))
    Unemploy(character);
  if (report && IsLive(alive))
    CallWithId(this, "onAddObject", S32(character->getId()));
  if (!self.isNull() && IsLive(alive))
    mAffected.emplace_back(character);
}

bool KVAfflictionDisaster::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (!HasRightData())
    return FailAdd();
  // When mFresh is not set nobody is picked; LoadAffliction fills the lists from the stream
  // instead.
  if (isGhost() || !mFresh)
    return true;
  KVGameObj *first = PickTarget(GetTargetObject());
  if (!first)
    return FailAdd();
  Afflict(first, false);
  return true;
}

void KVAfflictionDisaster::onRemove()
{
  if (!isGhost()) {
    DeleteTimer(mSpreadTimer);
    std::vector<SimObjectPtr<KVGameObj>> affected;
    affected.swap(mAffected);
    // An AI that refuses the action is taken to be still under it and gets "setciv"; one that
    // would accept it again is left as it is.
    for (auto &entry : affected)
      if (KVGameObj *character = entry; IsLive(character) && HasAI(character) && !CanPerform(character, Action()))
        Perform(character, "setciv");
    mImmune.clear();
  }
  Parent::onRemove();
}

bool KVAfflictionDisaster::Apply(KVGameObj *character)
{
  // Holds keeps a character from being listed twice. mImmune is not asked, so a script may afflict
  // someone who recovered, which the spread does not do.
  if (isGhost() || !HasRightData() || !IsLive(character) || !HasAI(character) || character->GetTeam() != 1 ||
      !CanPerform(character, Action()) || Holds(mAffected, character))
    return false;
  Afflict(character, true);
  return true;
}

bool KVAfflictionDisaster::Check()
{
  if (isGhost())
    return true;
  const bool swept = SweepList(
      this, mAffected,
      [&](KVGameObj *character) {
        if (GetType() == DT_MAGICCURSE && !HasAI(character))
          return Sweep::Forget;
        // On team 1, any one of three reasons is enough to stay: the AI refuses the action, it
        // still has the action, or the subclass keeps the character without one. Leaving the team
        // ends the stay whatever the others say.
        const bool stays = character->GetTeam() == 1 && (!CanPerform(character, Action()) ||
                                                         HasAction(character, Action()) || StaysWithoutAction(character));
        return stays ? Sweep::Keep : Sweep::Leave;
      },
      [&](KVGameObj *character) {
        // A change of team does not by itself end the affliction, so "setciv" is ordered here. The
        // character becomes immune either way.
        if (character->GetTeam() != 1)
          Perform(character, "setciv");
        mImmune.emplace_back(character);
      });
  if (!swept)
    return false;
  if (!mAffected.empty())
    return true;
  DeleteTimer(mSpreadTimer);
  return false;
}

std::vector<KVGameObj *> KVAfflictionDisaster::GetAffected() { return Live(mAffected); }
std::vector<KVGameObj *> KVAfflictionDisaster::GetImmune() { return Live(mImmune); }

bool KVAfflictionDisaster::IsAffected(S32 id)
{
  for (KVGameObj *o : GetAffected())
    if (S32(o->getId()) == id)
      return true;
  return false;
}

S32 KVAfflictionDisaster::GetAffectedCount() { return S32(GetAffected().size()); }

S32 KVAfflictionDisaster::GetAffectedObject(S32 index) { return IdAt(GetAffected(), index); }

bool KVAfflictionDisaster::SaveToFile(FileStream &stream)
{
  WriteTimer(stream, mSpreadTimer);
  WriteSaveIds(stream, mAffected);
  WriteSaveIds(stream, mImmune);
  return Parent::SaveToFile(stream);
}

KVDisaster *LoadAffliction(KVAfflictionDisaster *disaster, FileStream &stream, KVDisasterData *datablock)
{
  return LoadKindRecord(disaster, stream, datablock, [&](KVAfflictionDisaster *d) {
    if (!ApplyTimer(ReadTimer(stream), d->mSpreadTimer))
      return false;
    // The lists are read in the order SaveToFile wrote them, affected before immune. Characters
    // without an AI are dropped, except under DT_MAGICCURSE.
    for (auto *list : {&d->mAffected, &d->mImmune}) {
      const bool read = ReadSaveIds(stream, [&](KVGameObj *character) {
        if (character && (d->GetType() == DT_MAGICCURSE || HasAI(character)))
          list->emplace_back(character);
      });
      if (!read)
        return false;
    }
    return true;
  });
}

// The argument names the character's AI component; the disaster takes its owner.
KVGameObj *AfflictedCharacterOf(const char *text)
{
  IComponent *ai = dynamic_cast<IComponent *>(Sim::findObject(text));
  return ai && ai->GetComponentId() == CID_AI ? ObjectMan::LookupKVGameObj(ai->GetOwnerId()) : nullptr;
}

KVDisaster *LoadIllness(FileStream &stream, KVDisasterData *datablock)
{
  return LoadAffliction(new KVIllness, stream, datablock);
}

// ---- illness ----

bool KVIllness::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (isGhost())
    return true;
  // The shared onAdd has already refused a datablock that is not KVIllnessData, so the cast is
  // used without a null test.
  KVIllnessData *data = dynamic_cast<KVIllnessData *>(getDataBlock());
  KVEndlessTimer *timer = MakeTimer<KVEndlessTimer>(data->mKind.mSpreadTime, this, "OnIllnessSpread", nullptr);
  mSpreadTimer = timer;
  OwnTimer(timer);
  return true;
}

std::vector<KVGameObj *> KVIllness::PickSpreadTargets(KVGameObj *source, S32 budget)
{
  std::vector<KVGameObj *> result;
  KVIllnessData *data = dynamic_cast<KVIllnessData *>(getDataBlock());
  if (!data || !IsLive(source) || budget <= 0 || data->mKind.mSpreadCount <= 0)
    return result;
  // Distances are compared squared, which saves the root: a radius of 30 gives 900, so a character
  // 20 away (400) qualifies and one 31 away (961) does not.
  const F32 radius2 = data->mKind.mSpreadRadius * data->mKind.mSpreadRadius;
  const Point3F at = source->getPosition();
  std::vector<std::pair<F32, KVGameObj *>> candidates;
  for (KVGameObj *o : ServerCharacters()) {
    // The sick are no candidates, though their AI may still take "setsick".
    if (!IsLive(o) || o->GetTeam() != 1 || !CanPerform(o, "setsick") || Holds(mImmune, o) || Holds(mAffected, o))
      continue;
    const F32 d2 = DistanceSquared(o->getPosition(), at);
    if (d2 <= radius2)
      candidates.emplace_back(d2, o);
  }
  // Equal distances keep the list order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  // Only the number of targets is random, not who they are: each passed roll takes the next
  // nearest. If two rolls pass and the third fails, the two nearest are returned.
  size_t next = 0;
  while (mRandomFloat(0.0f, 100.0f) <= data->mKind.mSpreadChance) {
    if (budget < 1 || next >= candidates.size())
      break;
    result.push_back(candidates[next++].second);
    budget--;
    if (next == candidates.size())
      break;
  }
  return result;
}

void KVIllness::Spread()
{
  KVIllnessData *data = dynamic_cast<KVIllnessData *>(getDataBlock());
  if (isGhost() || !data)
    return;
  SimObjectPtr<SimObject> self(this);
  S32 budget = data->mKind.mSpreadCount;
  // GetAffected returns a separate list, so characters made sick in this step do not spread it
  // until the next tick. The budget is shared by all sources: with 3 allowed and 1 used by the
  // first, the second may take 2.
  for (KVGameObj *source : GetAffected()) {
    SimObjectPtr<KVGameObj> alive(source);
    if (!IsLive(alive))
      continue;
    for (KVGameObj *target : PickSpreadTargets(source, budget)) {
      budget--;
      if (IsLive(target))
        Afflict(target, true);
      if (self.isNull())
        return;
    }
  }
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVIllness, applyIllness, bool, 3, 3, "(character)") { return object->Apply(AfflictedCharacterOf(argv[2])); }
ConsoleMethod(KVIllness, onIllnessSpread, void, 2, 3, "") { object->Spread(); }
