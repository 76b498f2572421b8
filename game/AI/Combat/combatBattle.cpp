/*
 * Runs one fight as a list of defenders, each owning the records of its attackers.
 * CombatBattle::Update drives everything: it may play a voice or gunshot, lets each defender
 * collect and apply its attackers' damage, then drops defenders that are dead or no longer
 * attacked. Participants are kept as object ids and looked up at each use, so an object that
 * disappears mid-fight is noticed instead of leaving a dangling pointer. Strength, accuracy, armor
 * and firing rate come from the combat component at each update. Saving replaces object ids with
 * save ids, and loading maps them back.
 */
#include "game/AI/Combat/combatBattle.h"

#include <algorithm>
#include <cstdlib>

#include "game/AI/Combat/cCmpCombat.h"
#include "game/AI/Combat/combatLinks.h"
#include "game/AI/combatMan.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {
KVGameObj *gameObject(U32 id)
{
  // Id 0 and ids of objects that no longer exist both give null, so callers need a single test.
  KVGameObj *object = nullptr;
  return id && Sim::findObject(SimObjectId(id), object) ? object : nullptr;
}

void writeFloat(FileStream &stream, F32 value) { stream.WriteRaw(&value, 4); }

// Object ids belong to the running session, so the record stores the save id instead, with 0 for
// an object that can't be found. loadObject reverses this and likewise gives 0 when nothing
// matches.
S32 saveIdOf(U32 id)
{
  KVGameObj *object = gameObject(id);
  return object ? object->GetSaveID() : 0;
}

U32 loadObject(S32 saveId)
{
  KVGameObj *object = saveId ? KVSaveManager::FindSavedGameObject(saveId) : nullptr;
  return object ? object->getId() : 0;
}

// Maps a random number from 0..1 to 1..100 and compares it with a percentage: chance 100 always
// passes, anything below 1 never does, and 25 passes for draws up to 24/99, about 0.24.
bool speaks(F32 chance) { return gGlobalRandom.randF() * 99.0f + 1.0f <= chance; }

bool inAttack(U32 object) { return CombatMan::IsInAttackAction(object); }

// Sane bounds for counts read from a saved game.
const S32 kMaxRecords = 1 << 16;
} // namespace

ICmpCombat *GetCombatCmp(U32 object)
{
  ObjectMan *objects = ObjectMan::Find();
  // The dynamic_cast accepts a null component, so a missing manager, object or interface all end
  // in a null result.
  IComponent *component = objects && object ? objects->GetInterface(object, IID_COMBAT) : nullptr;
  return dynamic_cast<ICmpCombat *>(component);
}

bool IsParticipantNear(U32 id, F32 x, F32 y)
{
  ICmpCombat *combat = GetCombatCmp(id);
  KVGameObj *object = gameObject(id);
  if (!combat || !object)
    return false;
  const F32 r = combat->GetThreatRadius();
  // Without this test a zero radius would still match a point exactly at the object's position, as
  // 0 <= 0 holds.
  if (r <= 0.0f)
    return false;
  const Point3F p = object->getPosition();
  // Height is ignored. With radius 20, a point 12 and 16 away on the two axes is just near: 144 +
  // 256 = 400.
  const F32 dx = p.x - x, dy = p.y - y;
  return dx * dx + dy * dy <= r * r;
}

// ---- CombatAttacker ---------------------------------------------------------------------------

F32 CombatAttacker::Update(F32 dt)
{
  if (dt == 0.0f)
    return 0.0f;
  // Time is added before the component is looked up, so it keeps accumulating while the attacker
  // has none. The count starts at 0, so the first shot comes after a full firing interval.
  mCooldown += dt;
  ICmpCombat *combat = GetCombatCmp(mAttacker);
  if (!combat)
    return 0.0f;
  const F32 rate = combat->GetAttribute(CA_RateOfFire);
  if (mCooldown < rate)
    return 0.0f;
  // One interval is subtracted instead of resetting to zero, so the remainder counts towards the
  // next shot: at rate 5, 4.5 + 1.0 fires and leaves 0.5.
  mCooldown -= rate;
  const F32 draw = mRandomFloat(0.0f, 1.0f);
  // Accuracy is compared with a draw from 0 to 1: 0.75 hits about three times in four, and 1 or
  // more always hits. A miss uses up the interval just like a hit.
  return combat->GetAttribute(CA_WeaponAccuracy) >= draw ? combat->GetAttribute(CA_WeaponStrength) : 0.0f;
}

bool CombatAttacker::Save(FileStream &stream) const
{
  writeFloat(stream, mCooldown);
  stream.WriteByte(mReserved);
  stream.WriteInt(saveIdOf(mAttacker));
  return stream.IsGood();
}

bool CombatAttacker::Load(FileStream &stream)
{
  mCooldown = stream.ReadFloat();
  mReserved = stream.ReadByte();
  mAttacker = loadObject(stream.ReadInt());
  return stream.IsGood();
}

// ---- CombatDefender ---------------------------------------------------------------------------

CombatDefender::~CombatDefender() { Clear(); }

// The record owns its attacker objects, so they are deleted before the pointers go. The
// destructor, Load and an update without a defender object all come through here.
void CombatDefender::Clear()
{
  for (CombatAttacker *attacker : mAttackers)
    delete attacker;
  mAttackers.clear();
}

bool CombatDefender::HasAttacker(U32 attacker) const
{
  return std::any_of(mAttackers.begin(), mAttackers.end(), [&](CombatAttacker *a) { return a->GetAttacker() == attacker; });
}

void CombatDefender::AddAttacker(U32 attacker)
{
  if (!HasAttacker(attacker))
    mAttackers.push_back(new CombatAttacker(attacker));
}

void CombatDefender::RemoveAttacker(U32 attacker)
{
  for (auto it = mAttackers.begin(); it != mAttackers.end(); ++it)
    if ((*it)->GetAttacker() == attacker) {
      delete *it;
      mAttackers.erase(it);
      // Returning at once is required, as erase invalidates the iterator. One removal is enough
      // because AddAttacker admits no duplicates.
      return;
    }
}

bool CombatDefender::IsNear(F32 x, F32 y) const
{
  // The defender's own circle is tried first, then those of its attackers, so the fight's area is
  // the union of all these circles.
  if (IsParticipantNear(mDefender, x, y))
    return true;
  return std::any_of(mAttackers.begin(), mAttackers.end(), [&](CombatAttacker *a) { return a->IsNear(x, y); });
}

bool CombatDefender::IsDead() const
{
  if (!gameObject(mDefender))
    return true;
  return CombatHealth(mDefender) <= 0.0f;
}

void CombatDefender::Update(F32 dt)
{
  if (dt == 0.0f)
    return;
  KVGameObj *object = gameObject(mDefender);
  // With the defender gone the attackers are released at once, and the battle then drops the empty
  // record in the same update.
  if (!object) {
    Clear();
    return;
  }
  AssertFatal(object->isServerObject(), "pDefender->isServerObject()");
  ICmpCombat *combat = GetCombatCmp(mDefender);
  // A defender without a combat component takes the full damage.
  const F32 armour = combat ? combat->GetAttribute(CA_ArmorRating) : 0.0f;
  const CombatLinks &links = GetCombatLinks();
  F32 total = 0.0f;
  for (CombatAttacker *attacker : mAttackers) {
    const F32 damage = attacker->Update(dt);
    if (damage <= 0.0f)
      continue;
    // Armor is subtracted from each hit, not from the sum: two hits of 20 against armor 15 do 5 +
    // 5 = 10, not 25. The floor of 0 stops strong armor from healing the defender.
    const F32 applied = std::max(damage - armour, 0.0f);
    // A hit fully absorbed by armor is still reported, with 0 applied damage.
    AwardHitExperience(mDefender, applied, attacker->GetAttacker());
    total += applied;
  }
  // Health changes once, after all attackers have fired, so a fatal shot early in the list doesn't
  // keep later attackers from firing in the same update.
  AddCombatHealth(mDefender, -total);
  if (CombatHealth(mDefender) <= 0.0f && links.awardKillExperience) {
    // Each current attacker is passed to the kill hook, including those that missed. The battle
    // discards dead defenders after this step, which keeps the award from recurring at the next
    // update.
    std::vector<U32> ids;
    for (CombatAttacker *attacker : mAttackers)
      ids.push_back(attacker->GetAttacker());
    links.awardKillExperience(mDefender, ids.data(), S32(ids.size()));
  }
}

bool CombatDefender::Save(FileStream &stream) const
{
  stream.WriteInt(S32(mAttackers.size()));
  for (CombatAttacker *attacker : mAttackers)
    attacker->Save(stream);
  stream.WriteInt(saveIdOf(mDefender));
  return stream.IsGood();
}

bool CombatDefender::Load(FileStream &stream)
{
  Clear();
  const S32 count = stream.ReadInt();
  // The count is checked before use, so a damaged value can't start a huge loop of allocations.
  if (!stream.IsGood() || count < 0 || count > kMaxRecords)
    return false;
  for (S32 i = 0; i < count; ++i) {
    CombatAttacker *attacker = new CombatAttacker;
    // The attacker is stored before it is loaded, so the record already owns it if loading fails
    // halfway.
    mAttackers.push_back(attacker);
    if (!attacker->Load(stream))
      return false;
  }
  // If the save id matches no object, the defender becomes 0, IsDead is true and the next battle
  // update removes the record.
  mDefender = loadObject(stream.ReadInt());
  return stream.IsGood();
}

// ---- CombatBattle -----------------------------------------------------------------------------

CombatBattle::CombatBattle(F32 voiceInterval, F32 voiceChance, F32 gunInterval, F32 gunChance, bool playStartSound)
    : mVoiceInterval(voiceInterval), mVoiceChance(voiceChance), mGunInterval(gunInterval), mGunChance(gunChance)
{
  if (playStartSound)
    PlayCombatSfx("combat_start");
}

CombatBattle::~CombatBattle()
{
  for (CombatDefender *defender : mDefenders)
    delete defender;
}

CombatDefender *CombatBattle::FindDefender(U32 defender) const
{
  for (CombatDefender *record : mDefenders)
    if (record->GetDefender() == defender)
      return record;
  return nullptr;
}

void CombatBattle::AddCombat(U32 attacker, U32 defender)
{
  // There is one record per defender, so a second attacker joins the existing one. An object may
  // still attack in one record and defend in another.
  if (CombatDefender *record = FindDefender(defender)) {
    record->AddAttacker(attacker);
    return;
  }
  CombatDefender *record = new (std::nothrow) CombatDefender(defender);
  if (!record)
    KVG_THROW("KVG::CombatBattle::AddCombat", "Cannot allocate memory for new combat defender.", 6);
  record->AddAttacker(attacker);
  mDefenders.push_back(record);
}

void CombatBattle::RemoveAttacker(U32 attacker)
{
  // Each record is searched, as an attacker may have several targets. An emptied record stays
  // until the next Update: until then HasDefender is true for it while IsUnderAttack is false.
  for (CombatDefender *record : mDefenders)
    record->RemoveAttacker(attacker);
}

bool CombatBattle::IsNear(F32 x, F32 y) const
{
  return std::any_of(mDefenders.begin(), mDefenders.end(), [&](CombatDefender *d) { return d->IsNear(x, y); });
}

bool CombatBattle::IsUnderAttack(U32 defender) const
{
  CombatDefender *record = FindDefender(defender);
  return record && record->GetAttackerCount() > 0;
}

bool CombatBattle::IsOver() const
{
  // A battle with no defenders counts as over too, since none_of is true for an empty list.
  return std::none_of(mDefenders.begin(), mDefenders.end(), [](CombatDefender *d) { return d->GetAttackerCount() > 0; });
}

bool CombatBattle::IsPlayerVsAnimal(S32 team) const
{
  auto teamOf = [](U32 id) {
    KVGameObj *object = gameObject(id);
    // An object that no longer exists counts as OST_NONE, so it normally makes the test below
    // fail.
    return object ? object->GetTeam() : S32(OST_NONE);
  };
  for (CombatDefender *record : mDefenders) {
    const S32 defenderTeam = teamOf(record->GetDefender());
    if (defenderTeam != team && defenderTeam != OST_PLAYER)
      return false;
    if (record->GetAttackerCount() == 0)
      return false;
    // The attackers of one record must all be on the same side, either all of the given team or
    // all players; a mixed group fails. A battle without records passes.
    bool allTeam = true, allPlayer = true;
    for (CombatAttacker *attacker : record->GetAttackers()) {
      const S32 t = teamOf(attacker->GetAttacker());
      allTeam = allTeam && t == team;
      allPlayer = allPlayer && t == OST_PLAYER;
    }
    if (!allTeam && !allPlayer)
      return false;
  }
  return true;
}

U32 CombatBattle::GetRandomAttackerOf(U32 defender) const
{
  CombatDefender *record = FindDefender(defender);
  if (!record || record->GetAttackerCount() == 0)
    return 0;
  // Scales rand() to 0..count - 1. With RAND_MAX 32767 and 3 attackers, 20000 gives 60000 / 32768
  // = 1 and the top value 32767 gives 2. The S64 product avoids overflow where RAND_MAX fills an
  // int.
  const S32 index = S32(S64(std::rand()) * record->GetAttackerCount() / (S64(RAND_MAX) + 1));
  return record->GetAttackers()[size_t(index)]->GetAttacker();
}

U32 CombatBattle::GetDefenderOf(U32 attacker) const
{
  // If the attacker has several targets, the earliest record in the list wins; 0 means it attacks
  // nobody here.
  for (CombatDefender *record : mDefenders)
    if (record->HasAttacker(attacker))
      return record->GetDefender();
  return 0;
}

void CombatBattle::PlayVoice()
{
  if (mDefenders.empty())
    return;
  CombatDefender *record = mDefenders[size_t(mRandomInt(0, S32(mDefenders.size()) - 1))];
  if (!gameObject(record->GetDefender()) || record->GetAttackerCount() == 0)
    return;
  U32 attacker = 0;
  // The loop runs to the end, so the last attacker whose object still exists is chosen.
  for (CombatAttacker *a : record->GetAttackers())
    if (gameObject(a->GetAttacker()))
      attacker = a->GetAttacker();
  if (!attacker)
    return;
  // A coin toss picks the side that speaks. If that one isn't in an attack action the chance is
  // spent and nothing is heard; the other side isn't tried.
  const U32 speaker = (gGlobalRandom.randI() & 1) == 0 ? attacker : record->GetDefender();
  if (inAttack(speaker))
    PlayCombatVocal(speaker, "COM");
}

void CombatBattle::PlayGunshot()
{
  if (mDefenders.empty())
    return;
  CombatDefender *record = mDefenders[size_t(mRandomInt(0, S32(mDefenders.size()) - 1))];
  const U32 shooter =
      (gGlobalRandom.randI() & 1) == 0 ? GetRandomAttackerOf(record->GetDefender()) : record->GetDefender();
  // The shooter is 0 when the toss chose an attacker but the record has none left.
  if (!shooter || !inAttack(shooter))
    return;
  ObjectMan *objects = ObjectMan::Find();
  // Looked up by component id instead of interface id because PlaySound belongs to CCmpCombat, not
  // ICmpCombat.
  CCmpCombat *combat = objects ? dynamic_cast<CCmpCombat *>(objects->QueryInterface(shooter, CID_COMBAT)) : nullptr;
  if (!combat)
    return;
  combat->PlaySound("gunshot");
  // About one shot in five adds a ricochet.
  if (std::rand() % 5 == 0)
    combat->PlaySound("ricochet");
}

void CombatBattle::Update(F32 dt)
{
  if (dt == 0.0f)
    return;
  mClock += dt;
  mVoiceTimer += dt;
  if (mVoiceTimer >= mVoiceInterval) {
    // The sound timers restart at zero and drop any excess, unlike the attackers' cooldown. The
    // timer also restarts when the chance test fails, so the next try is a full interval away.
    mVoiceTimer = 0.0f;
    if (speaks(mVoiceChance))
      PlayVoice();
  }
  mGunTimer += dt;
  if (mGunTimer >= mGunInterval) {
    mGunTimer = 0.0f;
    if (speaks(mGunChance))
      PlayGunshot();
  }
  // All defenders are updated before any is removed, so the list doesn't change under this loop.
  for (CombatDefender *record : mDefenders)
    record->Update(dt);
  for (auto it = mDefenders.begin(); it != mDefenders.end();) {
    if ((*it)->IsDead() || (*it)->GetAttackerCount() == 0) {
      delete *it;
      // erase returns the next element, so the iterator advances only in the other branch;
      // advancing in both would skip a record.
      it = mDefenders.erase(it);
    } else {
      ++it;
    }
  }
  // At most one period is taken off per update, and just while someone is still attacked: with
  // period 1, a clock of 0.9 + 0.25 = 1.15 becomes 0.15.
  if (!IsOver() && mPeriod <= mClock)
    mClock -= mPeriod;
}

bool CombatBattle::Save(FileStream &stream) const
{
  stream.WriteInt(S32(mDefenders.size()));
  for (CombatDefender *record : mDefenders)
    record->Save(stream);
  for (F32 value : mReserved)
    writeFloat(stream, value);
  // The sound intervals, chances and timers aren't part of the record, so a loaded battle keeps
  // those it was constructed with.
  writeFloat(stream, mPeriod);
  writeFloat(stream, mClock);
  return stream.IsGood();
}

bool CombatBattle::Load(FileStream &stream)
{
  for (CombatDefender *record : mDefenders)
    delete record;
  mDefenders.clear();
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0 || count > kMaxRecords)
    return false;
  for (S32 i = 0; i < count; ++i) {
    CombatDefender *record = new CombatDefender;
    // Stored before loading, so a failed load leaves a partly filled list that the destructor or
    // the next Load still frees.
    mDefenders.push_back(record);
    if (!record->Load(stream))
      return false;
  }
  for (F32 &value : mReserved)
    value = stream.ReadFloat();
  mPeriod = stream.ReadFloat();
  mClock = stream.ReadFloat();
  return stream.IsGood();
}

} // namespace KVG
