// The game object's saved record and its script methods.
#include "game/ObjectSystem/kvGameObjSave.h"

#include <cmath>
#include <utility>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "src/kvg/FileStream.h"
#include "src/kvg/HookList.h"

namespace KVG {

GameObjSaveHooks gGameObjSaveHooks;
KV_DECLARE_HOOK_TABLE(gGameObjSaveHooks, saveTaskDialog, loadTaskDialog, revivesOnLoad, isCarrying);

// ---- the saved-game stream as an engine stream --------------------------------------------

bool SavedGameStream::hasCapability(Capability cap) const
{
  if (cap == StreamRead)
    return mStream.GetMode() == FileStream::Read;
  if (cap == StreamWrite)
    return mStream.GetMode() == FileStream::Write;
  return false;
}

U32 SavedGameStream::getPosition() const { return U32(mStream.GetPosition()); }

bool SavedGameStream::_read(U32 size, void *buffer)
{
  if (!mStream.IsGood() || mStream.GetMode() != FileStream::Read) {
    setStatus(IllegalCall);
    return false;
  }
  mStream.ReadRaw(buffer, S32(size));
  if (!mStream.IsGood()) {
    setStatus(EOS);
    return false;
  }
  return true;
}

bool SavedGameStream::_write(U32 size, const void *buffer)
{
  if (!mStream.IsGood() || mStream.GetMode() != FileStream::Write) {
    setStatus(IllegalCall);
    return false;
  }
  mStream.WriteRaw(buffer, S32(size));
  if (!mStream.IsGood()) {
    setStatus(IOError);
    return false;
  }
  return true;
}

bool WriteSavedString(Stream &stream, const char *text)
{
  const char *t = text ? text : "";
  return stream.write(U32(dStrlen(t) + 1), t);
}

bool ReadSavedString(Stream &stream, std::string &text)
{
  text.clear();
  for (;;) {
    U8 c = 0;
    if (!stream.read(&c))
      return false;
    if (c == 0 || c == 0xFF)
      return true;
    text.push_back(char(c));
  }
}

namespace {

bool writeMarker(Stream &stream) { return stream.write(S32(stream.getPosition())); }

bool readMarker(Stream &stream)
{
  const S32 expected = S32(stream.getPosition());
  S32 value = 0;
  return stream.read(&value) && value == expected;
}

// Counts of the record: a negative count is damage.
bool readCount(Stream &stream, S32 &count) { return stream.read(&count) && count >= 0; }

// The save id of a live game object, -1 for none.
S32 savedIdOf(S32 objectId)
{
  KVGameObj *object = ObjectMan::LookupKVGameObj(U32(objectId));
  return object ? object->GetSaveID() : -1;
}

// The save id of the object whose AI component has this id, -1 for none.
S32 savedIdOfMover(S32 componentId)
{
  IComponent *component = componentId ? ToComponent(Sim::findObjectById(SimObjectId(componentId))) : nullptr;
  if (!component || component->GetComponentId() != CID_AI)
    return -1;
  return savedIdOf(S32(component->GetOwnerId()));
}

// Objects loaded before the AI component of their mover, with the mover's
// saved id.
std::vector<std::pair<SimObjectId, S32>> &pendingMovers()
{
  static std::vector<std::pair<SimObjectId, S32>> pending;
  return pending;
}

} // namespace

bool KVGameObj::resolveSavedMover(KVGameObj *object, S32 savedId)
{
  if (savedId == -1)
    return true;
  IComponent *mover = KVSaveManager::FindSavedComponent(CID_AI, savedId);
  SimObject *moverObject = mover ? mover->GetSimObject() : nullptr;
  if (!moverObject)
    return false;
  object->mMover = S32(moverObject->getId());
  return true;
}

void KVGameObj::ResolveSavedMovers()
{
  std::vector<std::pair<SimObjectId, S32>> pending;
  pending.swap(pendingMovers());
  for (const auto &[objectId, savedId] : pending)
    if (KVGameObj *object = ObjectMan::LookupKVGameObj(objectId))
      resolveSavedMover(object, savedId);
}

namespace {

bool writeNames(Stream &stream, const std::vector<StringTableEntry> &names)
{
  stream.write(S32(names.size()));
  for (StringTableEntry name : names)
    if (!WriteSavedString(stream, name))
      return false;
  return true;
}

bool readNames(Stream &stream, std::vector<StringTableEntry> &names)
{
  S32 count = 0;
  if (!readCount(stream, count))
    return false;
  names.clear();
  std::string name;
  for (S32 i = 0; i < count; ++i) {
    if (!ReadSavedString(stream, name))
      return false;
    names.push_back(StringTable->insert(name.c_str()));
  }
  return true;
}

} // namespace

// ---- writing ------------------------------------------------------------------------------

bool KVGameObj::saveState(Stream &stream)
{
  if (!Parent::saveState(stream))
    return false;
  writeMarker(stream);
  stream.write(GetUpgradeCount());
  for (S32 id : mUpgrades)
    stream.write(id);

  if (isClientObject()) {
    if (!mTaskDialogs)
      return false;
    SavedGameStream *saved = dynamic_cast<SavedGameStream *>(&stream);
    const S32 dialogs = NumTaskDialog();
    stream.write(dialogs);
    for (S32 i = 0; i < dialogs; ++i)
      if (!saved || !gGameObjSaveHooks.saveTaskDialog ||
          !gGameObjSaveHooks.saveTaskDialog(GetTaskDialog(i), saved->GetFileStream()))
        return false;
    stream.write(mFootprintRotation);
    return writeMarker(stream);
  }

  stream.write(U8(mIsHealing ? 1 : 0));
  stream.write(mDamageOverride);
  stream.write(mBuildOverOverride);
  setDirtyBits(HealthMask);

  stream.write(S32(mOccupied.size()));
  for (const auto &[spot, occupant] : mOccupied) {
    stream.write(spot);
    stream.write(savedIdOf(occupant));
  }

  // Adding 0 writes a zero of either sign as +0: a move restarted on load
  // saves the same bytes.
  stream.write(mDestination.x + 0.0f);
  stream.write(mDestination.y + 0.0f);
  stream.write(mVelocity.x + 0.0f);
  stream.write(mVelocity.y + 0.0f);
  // A load zeroes the speed of a move no longer under way: it saves none.
  stream.write(IsMoving() ? mSpeed + 0.0f : 0.0f);
  stream.write(savedIdOfMover(mMover));
  stream.write(U8(mRemoveHat ? 1 : 0));

  // The effects of running damage effects start again with the damage.
  auto isDamageEffect = [this](const EffectEntry &entry) {
    for (S32 index : mRunningDamage)
      if (mGameData && index >= 0 && index < S32(mGameData->GetDamageEffects().size()) &&
          !dStricmp(entry.name, mGameData->GetDamageEffects()[size_t(index)].name))
        return true;
    return false;
  };
  std::vector<const EffectEntry *> effects;
  for (const EffectEntry &entry : mEffects)
    if (!isDamageEffect(entry))
      effects.push_back(&entry);
  stream.write(S32(effects.size()));
  for (const EffectEntry *entry : effects) {
    WriteSavedString(stream, entry->data ? entry->data->getName() : "");
    stream.write(entry->offset.x);
    stream.write(entry->offset.y);
    stream.write(entry->offset.z);
    WriteSavedString(stream, entry->name);
    stream.write(entry->detail);
  }

  for (S32 slot = 0; slot < 8; ++slot) {
    WriteSavedString(stream, mMountNames[slot]);
    writeNames(stream, mTempPriority[slot]);
    writeNames(stream, mTempPlain[slot]);
  }

  for (SimObject *light : mLightObjects)
    stream.write(U8(KVEffectBackend::Get()->IsLightEnabled(light) ? 1 : 0));
  return writeMarker(stream) && stream.getStatus() == Stream::Ok;
}

// ---- reading ------------------------------------------------------------------------------

// The dialogs shown go through "popTaskDlg" (the object takes off what the
// scripts leave), the saved ones are made and shown through "pushTaskDlg"
// (pushed here when the scripts have no such function). A script that
// deletes the object ends the read.
bool KVGameObj::loadTaskDialogs(Stream &stream)
{
  S32 count = 0;
  SavedGameStream *saved = dynamic_cast<SavedGameStream *>(&stream);
  if (!mTaskDialogs || !saved || !readCount(stream, count))
    return false;
  SimDeletionHold hold(this);
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(getId()));
  for (S32 shown = NumTaskDialog(); shown > 0 && NumTaskDialog() > 0; --shown) {
    SimObject *dialog = GetTaskDialog(0);
    char dialogId[16];
    dSprintf(dialogId, sizeof(dialogId), "%d", S32(dialog->getId()));
    CallFunctionIfDefined("popTaskDlg", {dialogId, id});
    if (isDeletePending() || !mTaskDialogs)
      return false;
    if (GetTaskDialog(0) == dialog)
      PopTaskDialogObject(dialog);
  }
  mTaskDialogs->clear();
  for (S32 i = 0; i < count; ++i) {
    SimObject *dialog = gGameObjSaveHooks.loadTaskDialog ? gGameObjSaveHooks.loadTaskDialog(saved->GetFileStream())
                                                         : nullptr;
    if (!dialog)
      return false;
    if (!Con::isFunction("pushTaskDlg")) {
      PushTaskDialog(dialog);
      continue;
    }
    char dialogId[16];
    dSprintf(dialogId, sizeof(dialogId), "%d", S32(dialog->getId()));
    CallFunctionIfDefined("pushTaskDlg", {dialogId, id});
    if (isDeletePending() || !mTaskDialogs)
      return false;
  }
  return true;
}

bool KVGameObj::loadState(Stream &stream)
{
  if (!Parent::loadState(stream) || !readMarker(stream))
    return false;
  S32 upgrades = 0;
  if (!readCount(stream, upgrades))
    return false;
  for (S32 i = 0; i < upgrades; ++i) {
    S32 id = 0;
    if (!stream.read(&id))
      return false;
    RestoreUpgrade(id);
  }

  if (isClientObject()) {
    if (!loadTaskDialogs(stream))
      return false;
    F32 turn = 0.0f;
    if (!stream.read(&turn))
      return false;
    if (std::isfinite(turn))
      mFootprint.rotate(turn);
    return readMarker(stream);
  }

  U8 healing = 0;
  S32 damage = 0, buildOver = 0;
  if (!stream.read(&healing) || !stream.read(&damage) || !stream.read(&buildOver))
    return false;
  mIsHealing = healing != 0;
  mDamageOverride = damage;
  mBuildOverOverride = buildOver;
  if (HasComponentId(CID_CHARACTER)) {
    const bool revives = gGameObjSaveHooks.revivesOnLoad && gGameObjSaveHooks.revivesOnLoad(this);
    if (mIsHealing || (mHealth == 0.0f && revives)) {
      mIsHealing = false;
      mHealth = GetMaxHealth();
      const bool carrying = gGameObjSaveHooks.isCarrying && gGameObjSaveHooks.isCarrying(this);
      SimCallbackWatch self(this);
      CallMethodIfDefined(this, "PlayThread", {"0", carrying ? "carryroot" : "root"});
      if (self.gone())
        return false;
      setDirtyBits(HealthMask);
    }
  }

  S32 spots = 0;
  if (!readCount(stream, spots))
    return false;
  mOccupied.clear();
  for (S32 i = 0; i < spots; ++i) {
    S32 spot = 0, savedId = 0;
    if (!stream.read(&spot) || !stream.read(&savedId))
      return false;
    KVGameObj *occupant = KVSaveManager::FindSavedGameObject(savedId);
    mOccupied.emplace_back(spot, occupant ? S32(occupant->getId()) : 0);
  }

  Point2F destination, velocity;
  F32 speed = 0.0f;
  S32 moverId = -1;
  if (!stream.read(&destination.x) || !stream.read(&destination.y) || !stream.read(&velocity.x) ||
      !stream.read(&velocity.y) || !stream.read(&speed) || !stream.read(&moverId))
    return false;
  if (!(speed >= 0.0f) || !std::isfinite(speed))
    speed = 0.0f;
  const Point3F position = getPosition();
  // Only a move under way saves a speed. Its object may stand on its
  // destination once loaded (a position saved to fewer places): the move
  // goes on and arrives at the next step, so its mover hears of the arrival.
  const bool underWay = speed > 0.0f && std::isfinite(velocity.x) && std::isfinite(velocity.y) &&
                        (velocity.x != 0.0f || velocity.y != 0.0f) && std::isfinite(destination.x) &&
                        std::isfinite(destination.y) && (destination.x != 0.0f || destination.y != 0.0f);
  if (underWay || (destination.x != position.x && destination.x != 0.0f) ||
      (destination.y != position.y && destination.y != 0.0f)) {
    // The saved transform holds the turn already: restarted without a mover
    // the object keeps it, and it goes on at the saved velocity (the one
    // computed from here would differ in its last bits), so a loaded game
    // saves the same bytes.
    MoveToDestination(destination, speed, 0);
    if (underWay) {
      mDestination = destination;
      mVelocity = velocity;
      setDirtyBits(MoveMask);
    }
  } else {
    // Not moving: the destination held (its own place, or none) stays as saved.
    mDestination = destination;
    mSpeed = 0.0f;
    mVelocity.set(0.0f, 0.0f);
    setDirtyBits(MoveMask);
  }
  // The mover is an AI component, loaded after the objects' records in a
  // saved game: one that is not there yet is looked up once the component
  // section has loaded.
  mMover = 0;
  if (!resolveSavedMover(this, moverId))
    pendingMovers().emplace_back(getId(), moverId);

  U8 removeHat = 0;
  S32 effects = 0;
  if (!stream.read(&removeHat) || !readCount(stream, effects))
    return false;
  mRemoveHat = removeHat != 0;
  std::string dataName, effectName;
  for (S32 i = 0; i < effects; ++i) {
    Point3F offset;
    S32 detail = 0;
    if (!ReadSavedString(stream, dataName) || !stream.read(&offset.x) || !stream.read(&offset.y) ||
        !stream.read(&offset.z) || !ReadSavedString(stream, effectName) || !stream.read(&detail))
      return false;
    SimObject *data = KVEffectBackend::Get()->FindEffectronData(dataName.c_str());
    if (!data)
      continue;
    SimObject *instance = nullptr;
    if (detail <= GetDetailLevel() && !(instance = createEffectInstance(data, offset)))
      continue;
    AddEffectEntry(instance, data, offset, detail, effectName.c_str());
  }

  std::string name;
  for (S32 slot = 0; slot < 8; ++slot) {
    if (!ReadSavedString(stream, name) || !readNames(stream, mTempPriority[slot]) ||
        !readNames(stream, mTempPlain[slot]))
      return false;
    mMountNames[slot] = StringTable->insert(name.c_str());
  }

  for (SimObject *light : mLightObjects) {
    U8 enabled = 0;
    if (!stream.read(&enabled))
      return false;
    KVEffectBackend::Get()->SetLightEnabled(light, enabled != 0);
  }

  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(getId()));
  CallFunctionIfDefined("UpdateObjectMounts", {id});
  return readMarker(stream);
}

} // namespace KVG

// ---- script methods -----------------------------------------------------------------------

using KVG::KVGameObj;
using KVG::KVSaveManager;

ConsoleMethod(KVGameObj, saveToFile, bool, 2, 2, "")
{
  KVG::FileStream *file = KVSaveManager::GetSaveStream();
  if (!file)
    return false;
  KVG::SavedGameStream stream(*file);
  return object->saveState(stream);
}

ConsoleMethod(KVGameObj, loadFromFile, bool, 2, 2, "")
{
  KVG::FileStream *file = KVSaveManager::GetLoadStream();
  if (!file)
    return false;
  KVG::SavedGameStream stream(*file);
  return object->loadState(stream);
}
