/*
 * Keeps the list of running battles and owns each one from creation to deletion. Combat messages
 * reach HandleMsg, which opens or joins a battle on a start and takes the object out of the
 * battles on an end. Update drives time, and finished battles leave through RecordBattle from
 * either path. The queries only walk the list and use 0 for "nobody". Init should run before
 * battles are made or loaded, because each battle gets the current sound settings in its
 * constructor.
 */
#include "game/AI/combatMan.h"

#include <algorithm>

#include "game/AI/Combat/combatBattle.h"
#include "game/AI/Combat/combatLinks.h"
#include "game/AI/cCmpAI.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Saving/saveHooks.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLSettings.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Id 0 means no object and skips the lookup. An id that is unknown or belongs to another class
// gives null too.
KVGameObj *gameObject(U32 id)
{
  KVGameObj *object = nullptr;
  return id && Sim::findObject(SimObjectId(id), object) ? object : nullptr;
}

// A missing settings file or element yields 0, the same value the members start with.
F32 setting(const char *path)
{
  XMLElement *element = gXMLSettings ? gXMLSettings->FindElement(path) : nullptr;
  return element ? element->GetFloat() : 0.0f;
}

// Sane bound for a battle count read from a saved game.
const S32 kMaxBattles = 1 << 16;
} // namespace

CombatMan *CombatMan::smInstance = nullptr;

CombatMan::CombatMan() { smInstance = this; }

// The instance pointer is cleared only if it still refers to this object, since a manager
// constructed later will have replaced it.
CombatMan::~CombatMan()
{
  DeleteBattles();
  if (smInstance == this)
    smInstance = nullptr;
}

// Emptying the list after the deletes lets Destroy and the destructor both call this without
// deleting a battle twice.
void CombatMan::DeleteBattles()
{
  for (CombatBattle *battle : mBattles)
    delete battle;
  mBattles.clear();
}

void CombatMan::SetSettings(F32 voiceInterval, F32 voiceChance, F32 gunInterval, F32 gunChance)
{
  mVoiceInterval = voiceInterval;
  mVoiceChance = voiceChance;
  mGunInterval = gunInterval;
  mGunChance = gunChance;
}

bool CombatMan::RegisterForMsgs()
{
  KVMsgRouter *router = KVMsgRouter::Find();
  if (!router)
    return false;
  router->RegisterHandler(this, MSG_COMBAT_START);
  router->RegisterHandler(this, MSG_COMBAT_END);
  return true;
}

void CombatMan::Init()
{
  try {
    // The result is not checked: without a router the settings are still read, but no combat
    // messages are registered for.
    RegisterForMsgs();
    SetSettings(setting("ai_manager/combat/voice_interval"), setting("ai_manager/combat/voice_chance"),
                setting("ai_manager/combat/gunsound_interval"), setting("ai_manager/combat/gunsound_chance"));
  } catch (Exception *e) {
    KVG_RETHROW("KVG::CombatMan::Init", e);
  }
}

void CombatMan::Destroy()
{
  if (KVMsgRouter *router = KVMsgRouter::Find()) {
    router->UnregisterHandler(this, MSG_COMBAT_START);
    router->UnregisterHandler(this, MSG_COMBAT_END);
  }
  DeleteBattles();
}

S32 CombatMan::HandleMsg(KVMsg *msg)
{
  if (!msg)
    return 0;
  if (msg->GetType() == MSG_COMBAT_START) {
    // The static casts rely on the type tested just before, so a message type must stay paired
    // with its class.
    CombatStartMsg *start = static_cast<CombatStartMsg *>(msg);
    HandleStartCombat(start->GetAttacker(), start->GetDefender());
  } else if (msg->GetType() == MSG_COMBAT_END) {
    CombatEndMsg *end = static_cast<CombatEndMsg *>(msg);
    HandleEndCombat(end->GetObjectId(), end->GetFlag());
  }
  return 0;
}

bool CombatMan::IsInAttackAction(U32 object)
{
  ObjectMan *objects = ObjectMan::Find();
  ICmpAI *ai = objects && object ? dynamic_cast<ICmpAI *>(objects->GetInterface(object, IID_AI)) : nullptr;
  const char *action = ai ? ai->GetCurrentActionName() : nullptr;
  return action && (dStricmp(action, "attack") == 0 || dStricmp(action, "attackdisaster") == 0);
}

// Both ids must resolve to game objects, or the start is ignored. The pair joins the first battle
// in list order that is near either fighter, and a new battle is created only when none is.
void CombatMan::HandleStartCombat(U32 attacker, U32 defender)
{
  KVGameObj *a = gameObject(attacker);
  KVGameObj *d = gameObject(defender);
  if (!a || !d)
    return;
  const Point3F pa = a->getPosition(), pd = d->getPosition();
  for (CombatBattle *battle : mBattles)
    if (battle->IsNear(pa.x, pa.y) || battle->IsNear(pd.x, pd.y)) {
      battle->AddCombat(attacker, defender);
      return;
    }
  // The start sound depends on the player's side alone. The attacker is looked at first, so if
  // both fighters belong to the player, the attacker's action decides. Without a player fighter it
  // stays false.
  bool startSound = false;
  if (a->GetTeam() == OST_PLAYER)
    startSound = IsInAttackAction(attacker);
  else if (d->GetTeam() == OST_PLAYER)
    startSound = IsInAttackAction(defender);
  CombatBattle *battle = new CombatBattle(mVoiceInterval, mVoiceChance, mGunInterval, mGunChance, startSound);
  battle->AddCombat(attacker, defender);
  mBattles.push_back(battle);
}

void CombatMan::HandleEndCombat(U32 id, bool playResultSound)
{
  if (mBattles.empty())
    return;
  try {
    // Finished battles are gathered first because RecordBattle erases from mBattles, which would
    // invalidate the loop running over it.
    std::vector<CombatBattle *> over;
    for (CombatBattle *battle : mBattles) {
      battle->RemoveAttacker(id);
      if (!battle->IsOver())
        continue;
      over.push_back(battle);
      KVGameObj *object = gameObject(id);
      // The object that leaves is treated as the loser: a player object ending the battle plays
      // "combat_defeat", another team's object "combat_victory". Animals make no result sound, and
      // neither does a battle of player against animal.
      if (object && playResultSound && object->GetTeam() != OST_ANIMAL && !battle->IsPlayerVsAnimal(OST_ANIMAL))
        PlayCombatSfx(object->GetTeam() == OST_PLAYER ? "combat_defeat" : "combat_victory");
    }
    for (CombatBattle *battle : over)
      RecordBattle(battle);
  } catch (Exception *e) {
    KVG_RETHROW("KVG::CombatMan::HandleEndCombat", e);
  }
}

void CombatMan::RecordBattle(CombatBattle *battle)
{
  if (!battle)
    KVG_THROW("KVG::CombatMan::RecordBattle", "NULL Battle. Cannot record it.", 1);
  // The battle is deleted even if it is not in the list, so the caller's pointer is dead after
  // this call either way.
  auto found = std::find(mBattles.begin(), mBattles.end(), battle);
  if (found != mBattles.end())
    mBattles.erase(found);
  delete battle;
}

void CombatMan::Update(F32 step)
{
  // A zero step returns before the queue is touched, so messages wait for the next step that is
  // not zero.
  if (step == 0.0f)
    return;
  try {
    // Messages come before the loop because handling them can add or delete battles. A battle
    // opened here is also advanced in this same step.
    ProcessQueue();
    std::vector<CombatBattle *> over;
    for (CombatBattle *battle : mBattles) {
      battle->Update(step);
      // Battles that end here are removed without a result sound, which only HandleEndCombat
      // plays.
      if (battle->IsOver())
        over.push_back(battle);
    }
    for (CombatBattle *battle : over)
      RecordBattle(battle);
  } catch (Exception *e) {
    KVG_RETHROW("KVG::CombatMan::Update", e);
  }
}

bool CombatMan::IsUnderAttack(U32 object) const
{
  return std::any_of(mBattles.begin(), mBattles.end(), [&](CombatBattle *b) { return b->IsUnderAttack(object); });
}

// Both conditions must hold within the same battle.
bool CombatMan::IsAttacking(U32 attacker, U32 target) const
{
  return std::any_of(mBattles.begin(), mBattles.end(),
                     [&](CombatBattle *b) { return b->HasDefender(target) && b->GetDefenderOf(attacker) == target; });
}

bool CombatMan::IsAttacker(U32 object) const
{
  return std::any_of(mBattles.begin(), mBattles.end(), [&](CombatBattle *b) { return b->GetDefenderOf(object) != 0; });
}

// Only the first battle that has the object as defender is asked, and it picks one of the
// attackers at random, so repeated calls can give different ids.
U32 CombatMan::GetAttackerOf(U32 object) const
{
  for (CombatBattle *battle : mBattles)
    if (battle->HasDefender(object))
      return battle->GetRandomAttackerOf(object);
  return 0;
}

U32 CombatMan::GetDefenderOf(U32 object) const
{
  for (CombatBattle *battle : mBattles)
    if (U32 defender = battle->GetDefenderOf(object))
      return defender;
  return 0;
}

bool CombatMan::Save(FileStream &stream)
{
  stream.WriteInt(S32(mBattles.size()));
  for (CombatBattle *battle : mBattles)
    battle->Save(stream);
  return stream.IsGood();
}

// Replaces the current battles. A count below 0 or above 65536 is refused before anything is
// allocated. If a later record fails, the battles read so far stay in the list.
bool CombatMan::Load(FileStream &stream)
{
  DeleteBattles();
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0 || count > kMaxBattles)
    return false;
  for (S32 i = 0; i < count; ++i) {
    CombatBattle *battle = new CombatBattle(mVoiceInterval, mVoiceChance, mGunInterval, mGunChance, false);
    // Stored before it is read, so that the list already owns the battle if its Load fails.
    mBattles.push_back(battle);
    if (!battle->Load(stream))
      return false;
  }
  return stream.IsGood();
}

namespace {
bool saveSection(FileStream &stream) { return CombatMan::GetSingleton()->Save(stream); }
bool loadSection(FileStream &stream, bool) { return CombatMan::GetSingleton()->Load(stream); }

// The constructor of the global object installs the handlers during static initialization, before
// main. The handlers themselves need a living CombatMan when they are called.
struct Registration {
  Registration()
  {
    SaveSectionHandler handler;
    handler.save = saveSection;
    handler.load = loadSection;
    SetSaveSectionHandler(kSectionCombat, handler);
  }
} gRegistration;
} // namespace

} // namespace KVG
