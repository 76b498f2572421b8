// The character's save record, its replication to clients and its script
// interface.
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Object ids hold for one session only, so the record stores save ids instead. An id of 0, or one
// whose object is no longer found, is saved as 0, meaning no reference.
S32 saveId(U32 id)
{
  KVGameObj *object = id ? ObjectMan::LookupKVGameObj(id) : nullptr;
  return object ? object->GetSaveID() : 0;
}

// The reverse of saveId. An object the save manager cannot find turns into 0, so a lost reference
// loads as none instead of failing the whole record.
U32 loadId(S32 saved)
{
  KVGameObj *object = saved ? KVSaveManager::FindSavedGameObject(saved) : nullptr;
  return object ? object->getId() : 0;
}

// Stores the bit pattern of the float, which LoadFromFile takes back with ReadFloat. 1.0 goes out
// as the integer 1065353216; a plain cast would write 1 and turn 0.75 into 0.
void writeFloat(FileStream &stream, F32 value)
{
  S32 bits;
  memcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

// An object reference: flag resolved, then the ghost index (-1 none). An
// object without a ghost yet is sent unresolved and returns true (pending).
// A gone object is cleared; the carry form then sends it unresolved.
bool packRef(NetConnection *connection, U32 &id, BitStream *stream, bool carry, bool server)
{
  // No reference is a settled answer, not a pending one: the client gets -1 and sets its own id to
  // 0.
  if (id == 0) {
    stream->writeFlag(true);
    stream->write(S32(-1));
    return false;
  }
  // An object that exists but is not a NetObject fails the cast and is treated like one that is
  // gone.
  NetObject *object = dynamic_cast<NetObject *>(Sim::findObjectById(id));
  if (!object) {
    if (server)
      id = 0;
    // With the flag false, unpackRef leaves the client's id as it was. Returning false also means
    // that no retry is asked for, unlike the case of a missing ghost below.
    if (carry) {
      stream->writeFlag(false);
      return false;
    }
    stream->writeFlag(true);
    stream->write(S32(-1));
    return false;
  }
  const S32 index = ConfirmedGhostIndex(connection, object);
  // writeFlag returns the value it wrote, so one call both tells the client that no index follows
  // and picks the pending return. The caller then keeps its mask bit set and tries again in a
  // later update.
  if (!stream->writeFlag(index != -1))
    return true;
  stream->write(index);
  return false;
}

void unpackRef(NetConnection *connection, BitStream *stream, U32 &id)
{
  // Unresolved means keep the present id, since the sender either tries again or has nothing
  // better to send.
  if (!stream->readFlag())
    return;
  S32 index = -1;
  stream->read(&index);
  // The range is checked before the index reaches resolveGhost. The sender's -1 for none ends here
  // too and clears the id.
  if (index < 0 || index >= NetConnection::MaxGhostCount) {
    id = 0;
    return;
  }
  NetObject *object = connection->resolveGhost(index);
  id = object ? object->getId() : 0;
}

} // namespace

// ---- save record -----------------------------------------------------------------------------

bool ICmpCharacter::SaveToFile(FileStream &stream)
{
  // The record has no tags or version, so the order and width of these writes are the format.
  // LoadFromFile must read the same sequence, and a field added in one place has to be added at
  // the same point in the other.
  stream.WriteInt(saveId(mHome));
  stream.WriteInt(saveId(mWork));
  stream.WriteInt(saveId(mOldWork));
  stream.WriteInt(saveId(mCover));
  stream.WriteInt(saveId(mCollectionProp));
  stream.WriteByte(mCollecting ? 1 : 0);
  stream.WriteInt(saveId(mCarryProp));
  writeFloat(stream, mHunger);
  stream.WriteInt(S32(mStates));
  // The count lets the loader check the record against the skills it already holds before it reads
  // any of them.
  stream.WriteInt(S32(mSkills.size()));
  for (const Skill &skill : mSkills) {
    stream.WriteString(KVString(skill.name ? skill.name : ""));
    stream.WriteInt(skill.progress);
    stream.WriteByte(skill.upgraded ? 1 : 0);
    stream.WriteInt(S32(skill.requirements.size()));
    // The building names of a requirement are not written. Loading keeps those already in memory
    // and replaces the three numbers only.
    for (const SkillRequirement &r : skill.requirements) {
      stream.WriteInt(r.consumption);
      stream.WriteInt(r.production);
      stream.WriteInt(r.target);
    }
  }
  writeFloat(stream, mExperience);
  stream.WriteInt(mLevel);
  Notify("SaveToFile");
  return true;
}

bool ICmpCharacter::LoadFromFile(FileStream &stream)
{
  // Members are filled as they are read, so a false return further down leaves the earlier ones
  // already replaced. Each group sets its dirty bits, which makes packUpdate send the loaded
  // values to clients.
  mHome = loadId(stream.ReadInt());
  setDirtyBits(HomeMask);
  mWork = loadId(stream.ReadInt());
  mOldWork = loadId(stream.ReadInt());
  setDirtyBits(WorkMask);
  mCover = loadId(stream.ReadInt());
  setDirtyBits(CoverMask);
  mCollectionProp = loadId(stream.ReadInt());
  mCollecting = stream.ReadByte() != 0;
  setDirtyBits(CollectionMask);
  mCarryProp = loadId(stream.ReadInt());
  setDirtyBits(CarryMask);
  mHunger = stream.ReadFloat();
  setDirtyBits(HungerMask);
  mStates = U32(stream.ReadInt());
  setDirtyBits(StatesMask);
  const S32 count = stream.ReadInt();
  // Loading fills existing skills and never adds or drops one, so mSkills must be set up
  // beforehand. A record with 3 skills fails on a character with 4. IsGood comes first because a
  // count from a failed read means nothing.
  if (!stream.IsGood() || count != S32(mSkills.size()))
    return false;
  for (Skill &skill : mSkills) {
    const KVString name = stream.ReadString();
    // The name is put in the string table because skill.name keeps only a pointer, and the local
    // KVString dies at the end of this pass.
    skill.name = StringTable->insert(name.CStr());
    skill.progress = stream.ReadInt();
    skill.upgraded = stream.ReadByte() != 0;
    const S32 requirements = stream.ReadInt();
    // The same rule as for the skill count: the number of requirements must match, or all later
    // reads would be out of step.
    if (!stream.IsGood() || requirements != S32(skill.requirements.size()))
      return false;
    for (SkillRequirement &r : skill.requirements) {
      r.consumption = stream.ReadInt();
      r.production = stream.ReadInt();
      r.target = stream.ReadInt();
    }
  }
  setDirtyBits(SkillsMask);
  mExperience = stream.ReadFloat();
  mLevel = stream.ReadInt();
  // Checked after the last reads, so that a record cut short here neither marks the experience as
  // changed nor runs the script callback.
  if (!stream.IsGood())
    return false;
  setDirtyBits(ExperienceMask);
  Notify("LoadFromFile");
  return true;
}

// ---- replication -----------------------------------------------------------------------------

U32 ICmpCharacter::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // The returned mask holds the bits that must stay dirty for this connection. A section whose
  // reference has no confirmed ghost yet adds its bit again; sections with plain values never do.
  // Each section starts with a flag, and unpackUpdate reads the sections in this same order.
  U32 result = Parent::packUpdate(connection, mask, stream);
  // Only the server may clear the id of a vanished object, because packRef gets the member by
  // reference. A ghost that packs leaves its ids alone.
  const bool server = !isGhost();
  // writeFlag returns the flag, so packRef runs exactly when the client will look for a reference.
  if (stream->writeFlag(mask & HomeMask) && packRef(connection, mHome, stream, false, server))
    result |= HomeMask;
  if (stream->writeFlag(mask & WorkMask)) {
    // Both references are packed whatever the first one returns. Joining the calls with || would
    // skip the second while the first is pending, and the client, which always reads two, would
    // lose its place in the stream. One pending reference sends both again.
    bool pending = packRef(connection, mWork, stream, false, server);
    pending |= packRef(connection, mOldWork, stream, false, server);
    if (pending)
      result |= WorkMask;
  }
  if (stream->writeFlag(mask & CoverMask) && packRef(connection, mCover, stream, false, server))
    result |= CoverMask;
  // The collecting flag is sent in every such section, but the prop only while collecting. When it
  // is false the client keeps its last prop id.
  if (stream->writeFlag(mask & CollectionMask) && stream->writeFlag(mCollecting) &&
      packRef(connection, mCollectionProp, stream, false, server))
    result |= CollectionMask;
  if (stream->writeFlag(mask & StatesMask))
    stream->write(S32(mStates));
  if (stream->writeFlag(mask & HungerMask))
    stream->write(mHunger);
  // The full list already contains the upgraded flags, so the short form below is sent only when
  // the full one is not.
  const bool full = (mask & SkillsMask) != 0;
  if (stream->writeFlag(full)) {
    stream->write(S32(mSkills.size()));
    // Neither the name, the progress nor a requirement's target is sent. A client knows its skills
    // by position, with their upgraded flags, bonuses and building names.
    for (const Skill &skill : mSkills) {
      stream->writeFlag(skill.upgraded);
      stream->write(S32(skill.requirements.size()));
      for (const SkillRequirement &r : skill.requirements) {
        stream->write(r.consumption);
        stream->write(r.production);
        stream->write(S32(r.buildings.size()));
        for (StringTableEntry name : r.buildings)
          stream->writeString(name, 255);
      }
    }
  }
  // No count goes with these flags. The client reads one for each skill it holds, so it needs a
  // full list of the same length first.
  if (stream->writeFlag(!full && (mask & SkillFlagsMask)))
    for (const Skill &skill : mSkills)
      stream->writeFlag(skill.upgraded);
  // The carried object uses the carry form: if it is gone, the client's id stays untouched instead
  // of being set to 0.
  if (stream->writeFlag(mask & CarryMask) && packRef(connection, mCarryProp, stream, true, server))
    result |= CarryMask;
  if (stream->writeFlag(mask & ExperienceMask)) {
    stream->write(mExperience);
    stream->write(mLevel);
  }
  return result;
}

void ICmpCharacter::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  // The parent's part was written first, so it is read first. From here on, each readFlag answers
  // one section flag of packUpdate.
  Parent::unpackUpdate(connection, stream);
  SimObjectPtr<SimObject> self(this);
  // An update that arrives before the object is registered, such as the one that creates the
  // ghost, fills the members silently. Script callbacks run only for later changes.
  const bool registered = isProperlyAdded();
  char text[16];
  if (stream->readFlag())
    unpackRef(connection, stream, mHome);
  if (stream->readFlag()) {
    // The old id is kept to tell a real change from a repeated send. The callback waits until both
    // work references are read, so script sees the new pair.
    const U32 before = mWork;
    unpackRef(connection, stream, mWork);
    unpackRef(connection, stream, mOldWork);
    if (registered && mWork != before) {
      // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes are
      // enough.
      dSprintf(text, sizeof(text), "%d", S32(mWork));
      // When Notify returns false the function leaves at once and touches no member after the
      // callback. The same holds for each callback below.
      if (!Notify("onEmploymentChange", {text}))
        return;
    }
  }
  if (stream->readFlag())
    unpackRef(connection, stream, mCover);
  if (stream->readFlag()) {
    const bool before = mCollecting;
    mCollecting = stream->readFlag();
    if (mCollecting)
      unpackRef(connection, stream, mCollectionProp);
    // Starting and stopping to collect both report through the employment callback, with the id of
    // the collection prop as its argument. A new prop during unbroken collecting is stored without
    // a callback.
    if (registered && mCollecting != before) {
      dSprintf(text, sizeof(text), "%d", S32(mCollectionProp));
      if (!Notify("onEmploymentChange", {text}))
        return;
    }
  }
  if (stream->readFlag()) {
    S32 states = 0;
    stream->read(&states);
    const U32 before = mStates;
    mStates = U32(states);
    // Runs one callback for each changed bit among the lowest 16, from low to high. From 0x5 to
    // 0x6 bits 1 and 2 differ: script gets 1 with "0", then 2 with "1". mStates is already
    // complete at the first call; higher bits are stored without a callback.
    for (U32 bit = 1; registered && bit <= 0x8000; bit <<= 1) {
      if ((before ^ mStates) & bit) {
        dSprintf(text, sizeof(text), "%d", S32(bit));
        if (!Notify("onStateChange", {text, (mStates & bit) ? "1" : "0"}))
          return;
      }
    }
  }
  if (stream->readFlag()) {
    stream->read(&mHunger);
    // Hunger uses the state callback without arguments, which sets it apart from a changed state
    // bit.
    if (registered && !Notify("onStateChange"))
      return;
  }
  if (stream->readFlag()) {
    S32 count = 0;
    stream->read(&count);
    // The list is rebuilt from nothing, so a full update may change the number of skills.
    mSkills.clear();
    // The error flag ends the loops when the stream runs out, so a damaged count cannot keep them
    // adding entries.
    for (S32 i = 0; i < count && !stream->getErrorFlag(); ++i) {
      Skill skill;
      skill.name = StringTable->insert("");
      skill.upgraded = stream->readFlag();
      S32 requirements = 0;
      stream->read(&requirements);
      for (S32 j = 0; j < requirements && !stream->getErrorFlag(); ++j) {
        SkillRequirement r;
        stream->read(&r.consumption);
        stream->read(&r.production);
        S32 names = 0;
        stream->read(&names);
        for (S32 k = 0; k < names && !stream->getErrorFlag(); ++k)
          r.buildings.push_back(stream->readSTString());
        skill.requirements.push_back(r);
      }
      mSkills.push_back(skill);
    }
  }
  if (stream->readFlag()) {
    // Flags are matched to skills by position. Only a step from not upgraded to upgraded runs the
    // callback; a lost upgrade is stored silently.
    for (Skill &skill : mSkills) {
      const bool upgraded = stream->readFlag();
      const bool raised = upgraded && !skill.upgraded;
      skill.upgraded = upgraded;
      if (raised && !Notify("onStateChange"))
        return;
    }
  }
  if (stream->readFlag())
    unpackRef(connection, stream, mCarryProp);
  if (stream->readFlag()) {
    // Experience and level are taken over without a callback, so script has to ask for them.
    stream->read(&mExperience);
    stream->read(&mLevel);
  }
}

// ---- script interface ------------------------------------------------------------------------

namespace {
// Script receives object ids, with 0 for no object, so the getters below never hand out a null
// pointer.
S32 idOf(SimObject *object) { return object ? S32(object->getId()) : 0; }
} // namespace

// The two numbers are the least and greatest argument count, and they include the method name and
// the object. A method without arguments therefore has 2, and the first real argument is argv[2].
// This getter and the next return the same owner id under two names.
ConsoleMethod(CCmpCharacter, getObject, S32, 2, 2, "") { return S32(object->GetOwnerId()); }
ConsoleMethod(CCmpCharacter, getObjectId, S32, 2, 2, "") { return S32(object->GetOwnerId()); }
ConsoleMethod(CCmpCharacter, hasHome, bool, 2, 2, "") { return object->HasHome(); }
ConsoleMethod(CCmpCharacter, getHome, S32, 2, 2, "") { return idOf(object->GetHomeObj()); }
ConsoleMethod(CCmpCharacter, hasWork, bool, 2, 2, "") { return object->HasWork(); }
ConsoleMethod(CCmpCharacter, hasCover, bool, 2, 2, "") { return object->HasCover(); }
ConsoleMethod(CCmpCharacter, getWork, S32, 2, 2, "") { return idOf(object->GetWorkObj()); }
ConsoleMethod(CCmpCharacter, GetOldWork, S32, 2, 2, "") { return idOf(object->GetOldWorkObj()); }
ConsoleMethod(CCmpCharacter, IsCollecting, bool, 2, 2, "") { return object->IsCollecting(); }
ConsoleMethod(CCmpCharacter, GetCollectionProp, S32, 2, 2, "") { return idOf(object->GetCollectionPropObj()); }
ConsoleMethod(CCmpCharacter, IsCarrying, bool, 2, 2, "") { return object->IsCarrying(); }
ConsoleMethod(CCmpCharacter, GetCarryProp, S32, 2, 2, "") { return idOf(object->GetCarryPropObj()); }
ConsoleMethod(CCmpCharacter, Carry, void, 3, 3, "") { object->Carry(U32(dAtoi(argv[2]))); }
ConsoleMethod(CCmpCharacter, DropObject, void, 2, 2, "") { object->DropObject(); }
// The argument is passed on as a number of state bits, the same form in which onStateChange
// reports them.
ConsoleMethod(CCmpCharacter, SetState, void, 3, 3, "") { object->SetState(U32(dAtoi(argv[2]))); }
ConsoleMethod(CCmpCharacter, ClearState, void, 3, 3, "") { object->ClearState(U32(dAtoi(argv[2]))); }
ConsoleMethod(CCmpCharacter, InState, bool, 3, 3, "") { return object->InState(U32(dAtoi(argv[2]))); }
ConsoleMethod(CCmpCharacter, setHunger, void, 3, 3, "") { object->SetHunger(F32(dAtof(argv[2]))); }
ConsoleMethod(CCmpCharacter, getHunger, F32, 2, 2, "") { return object->GetHunger(); }
ConsoleMethod(CCmpCharacter, IsHero, bool, 2, 2, "") { return object->HasAbility(CA_HERO); }
ConsoleMethod(CCmpCharacter, CanWork, bool, 2, 2, "") { return object->HasAbility(CA_WORK); }
ConsoleMethod(CCmpCharacter, CanQuickJob, bool, 2, 2, "") { return object->HasAbility(CA_QUICK_JOB); }
ConsoleMethod(CCmpCharacter, CanRepair, bool, 2, 2, "") { return object->HasAbility(CA_REPAIR); }
ConsoleMethod(CCmpCharacter, CanBuild, bool, 2, 2, "") { return object->HasAbility(CA_BUILD); }
ConsoleMethod(CCmpCharacter, CanFightFire, bool, 2, 2, "") { return object->HasAbility(CA_FIGHT_FIRE); }
ConsoleMethod(CCmpCharacter, IsAnimal, bool, 2, 2, "") { return object->HasAbility(CA_ANIMAL); }
ConsoleMethod(CCmpCharacter, isHungry, bool, 2, 2, "") { return object->IsHungry(); }
ConsoleMethod(CCmpCharacter, IsSkilled, bool, 2, 2, "") { return object->IsSkilled(); }
// Gives the same answer as CanWork: both test CA_WORK.
ConsoleMethod(CCmpCharacter, isEmployable, bool, 2, 2, "") { return object->HasAbility(CA_WORK); }
ConsoleMethod(CCmpCharacter, isShelterable, bool, 2, 2, "") { return object->IsShelterable(); }
ConsoleMethod(CCmpCharacter, GetWorkBonus, S32, 2, 2, "") { return object->GetWorkBonus(); }
ConsoleMethod(CCmpCharacter, GetSkillWorkProductionBonus, S32, 2, 2, "")
{
  return object->GetSkillWorkProductionBonus();
}
ConsoleMethod(CCmpCharacter, GetSkillWorkConsumptionBonus, S32, 2, 2, "")
{
  return object->GetSkillWorkConsumptionBonus();
}
ConsoleMethod(CCmpCharacter, CanEmploy, bool, 2, 2, "") { return object->CanEmploy(); }
// Goes through the setter with 0, the value for no reference, and leaves the present work alone.
ConsoleMethod(CCmpCharacter, ClearOldWork, void, 2, 2, "") { object->SetOldWorkId(0); }
ConsoleMethod(CCmpCharacter, UpdateServer, void, 2, 2, "") { object->ServerUpdate(); }
ConsoleMethod(CCmpCharacter, UpdateClient, void, 2, 2, "") { object->ClientUpdate(); }
ConsoleMethod(CCmpCharacter, GetUpgradedSkillCount, S32, 2, 2, "") { return object->GetUpgradedSkillCount(); }
ConsoleMethod(CCmpCharacter, DoesIdExistInAnySkill, S32, 3, 3, "")
{
  return object->DoesIdExistInAnySkill(argv[2]) ? 1 : 0;
}
ConsoleMethod(CCmpCharacter, GetSkillCount, S32, 2, 2, "") { return object->GetSkillCount(); }
// A null name is turned into a string here, because the console expects one as the result.
ConsoleMethod(CCmpCharacter, GetSkillIdByIndex, const char *, 3, 3, "")
{
  const char *name = object->GetSkillIdByIndex(dAtoi(argv[2]));
  return name ? name : "";
}
ConsoleMethod(CCmpCharacter, IsSkillUpgraded, bool, 3, 3, "") { return object->IsSkillUpgraded(dAtoi(argv[2])); }
// The Str forms look a skill up by its text, while IsSkillUpgraded takes its index.
ConsoleMethod(CCmpCharacter, IsSkillUpgradedStr, bool, 3, 3, "") { return object->IsSkillUpgradedStr(argv[2]); }
ConsoleMethod(CCmpCharacter, UpgradeSkillStr, void, 3, 3, "") { object->UpgradeSkillStr(argv[2]); }
ConsoleMethod(CCmpCharacter, IncreaseExperience, void, 3, 3, "") { object->IncreaseExperience(F32(dAtof(argv[2]))); }
ConsoleMethod(CCmpCharacter, GetExperienceIncrease, F32, 3, 3, "")
{
  return object->GetExperienceIncrease(F32(dAtof(argv[2])));
}
ConsoleMethod(CCmpCharacter, IsAtMaximumExperience, bool, 2, 2, "") { return object->IsAtMaximumExperience(); }
ConsoleMethod(CCmpCharacter, GetMaximumExperience, F32, 2, 2, "") { return object->GetMaximumExperience(); }
ConsoleMethod(CCmpCharacter, GetExperience, F32, 2, 2, "") { return object->GetExperience(); }
ConsoleMethod(CCmpCharacter, SetExperience, void, 3, 3, "") { object->SetExperience(F32(dAtof(argv[2]))); }
ConsoleMethod(CCmpCharacter, CanLevelUp, bool, 2, 2, "") { return object->CanLevelUp(); }
ConsoleMethod(CCmpCharacter, LevelUp, bool, 2, 2, "") { return object->LevelUp(); }
ConsoleMethod(CCmpCharacter, LevelDown, bool, 2, 2, "") { return object->LevelDown(); }
ConsoleMethod(CCmpCharacter, GetLevel, S32, 2, 2, "") { return object->GetLevel(); }
ConsoleMethod(CCmpCharacter, SetLevel, void, 3, 3, "") { object->SetLevel(dAtoi(argv[2])); }
ConsoleMethod(CCmpCharacter, IsAtMaximumLevel, bool, 2, 2, "") { return object->IsAtMaximumLevel(); }
ConsoleMethod(CCmpCharacter, CanGainExperience, bool, 2, 2, "") { return object->CanGainExperience(); }

// The scalar is static and so shared by all characters. A console function has no object argument,
// so its first real argument is argv[1], not argv[2].
ConsoleFunction(kvgGetExperienceModScalar, F32, 1, 1, "") { return ICmpCharacter::GetExperienceMod(); }
ConsoleFunction(kvgSetExperienceModScalar, void, 2, 2, "") { ICmpCharacter::SetExperienceMod(F32(dAtof(argv[1]))); }

} // namespace KVG
