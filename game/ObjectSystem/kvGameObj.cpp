/*
 * Implements a networked, saveable game object: its script fields, its entry into and exit from
 * the world, its replication to clients, and its health, team, name, rotation and picking rules.
 * onNewDataBlock attaches the data block and components, onAdd then fills the defaults and
 * registers the object, and onRemove undoes those registrations. Setters change a member and mark
 * a dirty bit; packUpdate turns dirty bits into flagged blocks, and unpackUpdate reads them in the
 * same order on the ghost. Scripted field writes go through validators or protected setters so
 * that they follow the same rules as calls from code. Save ids and the list of labelled ghosts are
 * shared by the objects of the process.
 */
#include "game/ObjectSystem/kvGameObj.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/bitStream.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Message/msgBuilder.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/randomTextGenerator.h"
#include "game/Timer/kvgPause.h"
#include "sim/netConnection.h"
#include "terrain/clientGrid.h"
#include "terrain/placement.h"
#include "src/kvg/HookList.h"

namespace KVG {

namespace {
// Highest save id given out or seen so far; onAdd keeps it at or above the id of each object it
// files, so the next new id is free.
S32 gLastSaveID = 0;

// Maps a component id to its type mask bit. Both building ids share one bit, which is why
// RemoveComponentId has to check for the other one. Ids without a bit give 0, which changes
// nothing when it is or-ed in or masked out.
U32 typeBitOf(S32 cid)
{
  switch (cid) {
  case CID_AI:
    return KVGameObj::AIObjectType;
  case CID_BUILDING:
  case CID_TARGETBUILDING:
    return KVGameObj::BuildingObjectType;
  case CID_CHARACTER:
    return KVGameObj::CharacterObjectType;
  case CID_PROP:
    return KVGameObj::PropObjectType;
  case CID_COMBAT:
    return KVGameObj::CombatObjectType;
  default:
    return 0;
  }
}

// Reads a script result as a flag: "true" in any case, or text whose leading integer is not zero.
// Null, empty text and "0.5" come out false, since dAtoi stops at the point.
bool asBool(const char *text) { return text && (!dStricmp(text, "true") || dAtoi(text) != 0); }

// Validators of the object's fields; a write to an object of another class
// is reported and changes nothing else.
class ObjValidator : public TypeValidator {
public:
  // The message is kept as a pointer, not copied, so it must outlive the validator; the callers
  // pass string literals.
  ObjValidator(const char *message, void (*apply)(KVGameObj *)) : mMessage(message), mApply(apply) {}
  void validateType(SimObject *object, void *) override
  {
    // The apply functions take no value: they read the new one from the member that the field
    // write has already stored.
    KVGameObj *gameObj = dynamic_cast<KVGameObj *>(object);
    if (!gameObj) {
      Con::errorf("%s", mMessage);
      return;
    }
    mApply(gameObj);
  }
  const char *mMessage;
  void (*mApply)(KVGameObj *);
};

// The override has three states: 0 follows the data block, 1 means yes and -1 means no. Writing
// the field leaves 0 for good, so onAdd no longer copies the data block's value over it.
void applyDamage(KVGameObj *o) { o->mDamageOverride = o->mCanDamageField ? 1 : -1; }
void applyBuildOver(KVGameObj *o) { o->mBuildOverOverride = o->mBuildOverField ? 1 : -1; }
void applyCanHide(KVGameObj *o) { o->ApplyCanHide(); }
void applyShadow(KVGameObj *o)
{
  o->setDirtyBits(KVGameObj::HighlightMask);
  // Before the object is added only the flag is kept, as there is no registered object yet for the
  // script callback to work on.
  if (o->isClientObject() && o->isProperlyAdded())
    CallMethodIfDefined(o, o->mShowShadow ? "AddShadow" : "RemoveShadow", {});
}
// Clamps the written health; plays no damage effect.
void applyHealth(KVGameObj *o)
{
  // Without a data block there is no maximum to clamp against, so the raw value stays;
  // onNewDataBlock brings it into range on the server later.
  if (!o->GetData())
    return;
  const F32 max = o->GetMaxHealth();
  F32 &health = o->mHealth;
  // The finite test has to be there because NaN compares false with everything and would slip
  // through both range checks.
  if (!std::isfinite(health) || health < 0.0f)
    health = 0.0f;
  if (health > max)
    health = max;
  // A healing object is capped lower than its maximum. With a maximum of 200 and a maxHealPercent
  // of 0.5, a written 150 becomes 100.
  if (o->IsHealing() && health > max * o->GetData()->maxHealPercent)
    health = max * o->GetData()->maxHealPercent;
  if (o->isServerObject())
    o->setDirtyBits(KVGameObj::HealthMask);
}
void applyCarryOver(KVGameObj *o) { o->SetCarryOverID(o->mCarryOverID); }

const char *kGameObjMessage = "KVGameObj::gameobjValidator::validateType - error: object data is not an KVGameObj.";
} // namespace

// Looks the method up in the object's namespace first, so an undefined callback or a null object
// gives an empty string instead of a console error. The result is copied into a std::string
// because the console may reuse its return buffer on the next call.
std::string CallMethodIfDefined(SimObject *object, const char *method, std::initializer_list<const char *> args)
{
  Namespace *ns = object ? object->getNamespace() : nullptr;
  if (!ns || !ns->lookup(StringTable->insert(method)))
    return std::string();
  std::vector<const char *> argv;
  argv.push_back(method);
  // Slot 1 of a method call belongs to the object's id, which Con::execute fills in, so the real
  // arguments start at slot 2.
  argv.push_back("");
  for (const char *a : args)
    argv.push_back(a);
  const char *result = Con::execute(object, S32(argv.size()), argv.data());
  return result ? result : "";
}

// The counterpart for plain script functions. There is no object slot here, so the arguments
// follow the function name directly.
std::string CallFunctionIfDefined(const char *function, std::initializer_list<const char *> args)
{
  if (!Con::isFunction(function))
    return std::string();
  std::vector<const char *> argv;
  argv.push_back(function);
  for (const char *a : args)
    argv.push_back(a);
  const char *result = Con::executeFunction(S32(argv.size()), argv.data());
  return result ? result : "";
}

std::string GenerateObjectName(const char *nameKey)
{
  // An empty result means "no name"; onAdd then leaves the object's name as it was.
  if (!nameKey || !nameKey[0])
    return std::string();
  // A key with no list makes no name rather than the generator's error text.
  const KVString text =
      RandomTextGenerator::GetSingleton()->CreateText(KVString(nameKey), [](const KVString &) { return KVString(); });
  return text.CStr();
}

IMPLEMENT_CO_NETOBJECT_V1(KVGameObj);

KVGameObj::KVGameObj()
{
  mTypeMask |= GameObjectType;
  mNetFlags |= ScopeAlways | Ghostable;
  // The name entries must never be null, because onAdd and SetName read their characters without a
  // check; the shared empty entry serves as "not set".
  StringTableEntry empty = StringTable->insert("");
  mName = mPortraitImage = mFirstName = mLastName = empty;
  for (StringTableEntry &name : mMountNames)
    name = empty;
}

namespace {
// The ghosts with a server label, in no order.
std::vector<KVGameObj *> gLabelledGhosts;

// Removes by moving the last entry into the gap, which avoids shifting the rest and is allowed
// because the list has no order. An object that is not listed is ignored.
void forgetLabelled(KVGameObj *object)
{
  auto at = std::find(gLabelledGhosts.begin(), gLabelledGhosts.end(), object);
  if (at != gLabelledGhosts.end()) {
    *at = gLabelledGhosts.back();
    gLabelledGhosts.pop_back();
  }
}

bool isLabelledGhost(SimObject *member, const char *label)
{
  KVGameObj *object = KVGameObj::FromObject(member);
  return object && object->isGhost() && !dStricmp(object->GetServerLabel(), label);
}
} // namespace

KVGameObj::~KVGameObj()
{
  // The list holds raw pointers, so a labelled ghost must leave it here or newestLabelledGhost
  // would later read a destroyed object.
  if (mServerLabel && *mServerLabel)
    forgetLabelled(this);
}

// The connection's last ghost, in its order, that is a game object with the
// server label (case aside), or 0: its newest copy of a labelled object.
ConsoleFunction(newestLabelledGhost, S32, 3, 3, "(connection, label)")
{
  SimGroup *connection = dynamic_cast<SimGroup *>(Sim::findObject(argv[1]));
  const char *label = argv[2];
  if (!connection)
    return 0;
  // Most ghosts have no label: only the labelled ones are looked at, and
  // the connection's order only when more than one answers.
  S32 found = 0, answers = 0;
  // Unlabelled ghosts are not in the list, so an empty label skips this loop and is answered by
  // the walk over the connection below.
  if (*label)
    for (KVGameObj *object : gLabelledGhosts)
      if (object->getGroup() == connection && isLabelledGhost(object, label)) {
        found = S32(object->getId());
        answers++;
      }
  // With no match or a single one the order cannot matter, so the list's answer is final and the
  // long walk is saved.
  if (*label && answers < 2)
    return found;
  // Walks backwards so that the first match is the newest. The test comes before the decrement: a
  // size of 3 visits 2, 1, 0 and a size of 0 visits nothing, without the unsigned index wrapping
  // into use.
  for (U32 i = connection->size(); i-- > 0;)
    if (isLabelledGhost(connection->at(i), label))
      return S32(connection->at(i)->getId());
  return 0;
}

// Fields fall into three kinds: plain ones are stored as written, protected ones go through a
// setter that does the whole change, and validated ones are stored first and then put in order.
// The validators are static because the field table keeps their addresses.
void KVGameObj::initPersistFields()
{
  // One validator of each kind for every class that registers the fields.
  static ObjValidator sValidator1(kGameObjMessage, applyHealth);
  static ObjValidator sValidator2("KVGameObj::DamageValidator::validateType - error: object data is not an KVGameObj.",
                                         applyDamage);
  static ObjValidator sValidator3("KVGameObj::BuildValidator::validateType - error: object data is not an KVGameObj.",
                                         applyBuildOver);
  static ObjValidator sValidator4("KVGameObj::HideValidator::validateType - error: object data is not an KVGameObj.",
                                         applyCanHide);
  static ObjValidator sValidator5("KVGameObj::ShadowValidator::validateType - error: object data is not an KVGameObj.",
                                         applyShadow);
  static ObjValidator sValidator6(kGameObjMessage, applyCarryOver);
  addGroup("KVGameObject", "Corvane Game Object fields");
  addField("sortType", TypeS32, Offset(mSortType, KVGameObj));
  addField("footprintRotation", TypeF32, Offset(mFootprintRotation, KVGameObj));
  addField("placeFootprint", TypeBool, Offset(mPlaceFootprint, KVGameObj));
  addField("isHealing", TypeBool, Offset(mIsHealing, KVGameObj));
  addProtectedField("name", TypeString, Offset(mName, KVGameObj), &setNameField, nullptr);
  addFieldWithValidator("health", TypeF32, Offset(mHealth, KVGameObj), &sValidator1);
  addProtectedField("healthMaxMod", TypeF32, Offset(mHealthMaxMod, KVGameObj), &setHealthMaxModField, nullptr);
  addProtectedField("teamNumber", TypeS32, Offset(mTeam, KVGameObj), &setTeamField, nullptr);
  addFieldWithValidator("canDamage", TypeBool, Offset(mCanDamageField, KVGameObj),
                        &sValidator2);
  addFieldWithValidator("buildOver", TypeBool, Offset(mBuildOverField, KVGameObj),
                        &sValidator3);
  addFieldWithValidator("canHide", TypeBool, Offset(mCanHide, KVGameObj),
                        &sValidator4);
  addFieldWithValidator("showShadow", TypeBool, Offset(mShowShadow, KVGameObj),
                        &sValidator5);
  addField("rewardProp", TypeBool, Offset(mRewardProp, KVGameObj));
  addField("portraitImage", TypeString, Offset(mPortraitImage, KVGameObj));
  endGroup("KVGameObject");
  addGroup("Component States");
  addField("buildingState", TypeS32, Offset(mBuildingState, KVGameObj));
  addField("compInit", TypeBool, Offset(mCompInit, KVGameObj));
  endGroup("Component States");
  addField("portraitRender", TypeBool, Offset(mPortraitRender, KVGameObj));
  addField("removeHat", TypeBool, Offset(mRemoveHat, KVGameObj));
  addField("saveID", TypeS32, Offset(mSaveID, KVGameObj));
  addFieldWithValidator("carryOverID", TypeS32, Offset(mCarryOverID, KVGameObj),
                        &sValidator6);
  Parent::initPersistFields();
}

// Returning false tells the console not to store the raw value itself. SetName has already stored
// it and also split it into first and last name.
bool KVGameObj::setNameField(void *object, const char *data)
{
  static_cast<KVGameObj *>(object)->SetName(data);
  return false;
}

// Goes through ChangeTeam so that hooks and script callbacks run, but with false, so no team
// change message is sent.
bool KVGameObj::setTeamField(void *object, const char *data)
{
  static_cast<KVGameObj *>(object)->ChangeTeam(dAtoi(data), false);
  return false;
}

bool KVGameObj::setHealthMaxModField(void *object, const char *data)
{
  static_cast<KVGameObj *>(object)->SetHealthMaxMod(F32(dAtof(data)));
  return false;
}

// ---- life cycle ---------------------------------------------------------------------------

bool KVGameObj::onAdd()
{
  // A script callback of the add (the data block's or the object's own)
  // that deletes the object leaves it in place until the add has returned;
  // it goes with the deletion event.
  SimDeletionHold hold(this);
  // The parent's add comes first; an object without a data block is refused, because the code
  // below reads mGameData without further checks.
  if (!Parent::onAdd() || !mGameData)
    return false;
  // The object's own flag counts only if the data block allows it too.
  if (!mGameData->removeHat)
    mRemoveHat = false;
  if (isClientObject()) {
    mTaskDialogs = std::make_unique<std::vector<SimObjectPtr<SimObject>>>();
    UpdateClientGrid();
  }
  // onNewDataBlock left the footprint as the data block has it, unrotated. It has to be turned
  // before it is put on the grids, or the wrong tiles would be taken.
  if (mPlaceFootprint) {
    mFootprint.rotate(mFootprintRotation);
    bf2terr::placeObjectOnGrids(this, isServerObject());
  }
  if (isServerObject()) {
    StartRootThread();
    mRewardProp = mGameData->rewardProp;
    // 0 means that no script wrote the field, so the data block decides. The result is then fixed
    // as 1 or -1, and the field shows the same value.
    if (mDamageOverride == 0) {
      mCanDamageField = mGameData->CanBeDamaged();
      mDamageOverride = mCanDamageField ? 1 : -1;
    }
    if (mBuildOverOverride == 0) {
      mBuildOverField = mGameData->buildOver;
      mBuildOverOverride = mBuildOverField ? 1 : -1;
    }
    ApplyDetailCheck();
    // A track piece counts as one here only if its data has hot spots; it then also gets the
    // walking type bit. Stations are told apart by track type 4.
    if (mGameData->IsTrackPiece() && !mGameData->GetHotSpots().empty()) {
      setTypeMask(mTypeMask | WalkingObjectType);
      if (gGameObjHooks.trackPieceAdded)
        gGameObjHooks.trackPieceAdded(this);
    } else if (mGameData->GetTrackType() == 4 && gGameObjHooks.trackStationAdded) {
      gGameObjHooks.trackStationAdded(this);
    }
    // A name set before the add, by a mission or a save, wins over a generated one.
    if (mGameData->nameKey && mGameData->nameKey[0] && !mName[0]) {
      const std::string name = GenerateObjectName(mGameData->nameKey);
      if (!name.empty())
        SetName(name.c_str());
    }
    // ChangeTeam stops before its minimap step while the object is not yet added, so an object
    // that starts on the player's team is entered here.
    if (mTeam == OST_PLAYER) {
      if (gGameObjHooks.minimapTrack)
        gGameObjHooks.minimapTrack(this, true);
    } else if (HasComponentId(CID_CHARACTER)) {
      // The images a mission or a spawn point mounted on the character name
      // its mounts; a slot without one keeps the data block's.
      for (S32 slot = 0; slot < S32(MaxMountedImages); ++slot)
        if (StringTableEntry image = getFileMount(U32(slot)); image && image[0])
          SetMountName(slot, image);
    }
    CreateDataEffectsAndLights();
  }
  if (KVObjectDatabase *database = KVObjectDatabase::Find())
    database->RegisterObject(getId());
  if (isServerObject() && !mUnsaved) {
    // An id below 1 means none was assigned. If the last id is 7, a new object gets 8; if a loaded
    // object then brings 12, the counter jumps to 12 and the next new one gets 13.
    if (mSaveID < 1)
      mSaveID = ++gLastSaveID;
    else if (mSaveID > gLastSaveID)
      gLastSaveID = mSaveID;
    // Runs after the id is settled, since the save manager is handed only the object.
    KVSaveManager::RegisterLoadedObject(this);
  }
  // The object's own script callback, once it is filed and has its save id.
  CallMethodIfDefined(this, "onAdd", {});
  return true;
}

// Drops the pointer to a light that is being deleted, whoever deletes it, so that the list holds
// no dangling entries.
void KVGameObj::onDeleteNotify(SimObject *object)
{
  mLightObjects.erase(std::remove(mLightObjects.begin(), mLightObjects.end(), object), mLightObjects.end());
  Parent::onDeleteNotify(object);
}

void KVGameObj::onRemove()
{
  // However it goes (a script's delete, burning down, the mission's end),
  // a placed footprint leaves the tile grids with the object.
  if (mPlaced)
    bf2terr::removeObjectFromGrids(this, false);
  if (isServerObject()) {
    // Without an effect manager the object empties its own list: each call takes one entry out,
    // and the loop ends when the call returns null.
    if (KVEffectManager *effects = KVEffectManager::Find())
      effects->StopEffectByData(this, nullptr);
    else
      while (SimObject *instance = RemoveEffectEntryByData(nullptr))
        if (instance->isProperlyAdded() && !instance->isDeleted())
          instance->deleteObject();
    // Deleting a light takes it out of the list (onDeleteNotify).
    std::vector<SimObject *> lights;
    // The list is moved into a local one first. Deleting a light calls onDeleteNotify, which
    // erases from mLightObjects and would upset a loop running over it.
    lights.swap(mLightObjects);
    for (SimObject *light : lights)
      if (light && light->isProperlyAdded() && !light->isDeleted())
        light->deleteObject();
    char id[16];
    dSprintf(id, sizeof(id), "%d", S32(getId()));
    CallMethodIfDefined(this, "removeShadow", {id});
    if (mTeam == OST_PLAYER && gGameObjHooks.minimapTrack)
      gGameObjHooks.minimapTrack(this, false);
  } else {
    DeleteShadow();
    mTaskDialogs.reset();
    // The client's grid marks are filed under the object's id, so they have to be cleared while
    // that id is still known.
    bf2terr::clearClientFootprint(S32(getId()));
  }
  if (KVObjectDatabase *database = KVObjectDatabase::Find())
    database->UnregisterObject(getId());
  Parent::onRemove();
}

bool KVGameObj::onNewDataBlock(GameBaseData *dataBlock)
{
  KVGameObjData *data = dynamic_cast<KVGameObjData *>(dataBlock);
  if (!data)
    return false;
  // Set before the parent runs, so anything the parent calls on this object already sees the new
  // data block.
  mGameData = data;
  if (!Parent::onNewDataBlock(dataBlock))
    return false;
  // Without a shape the data block's box is the object's.
  if (!mShapeInstance) {
    // The data block gives a size, and the object's origin lies at the centre of its base: a size
    // of (4, 2, 3) becomes a box from (-2, -1, 0) to (2, 1, 3).
    const Point3F &b = data->boundingBox;
    mObjBox = Box3F(Point3F(-b.x * 0.5f, -b.y * 0.5f, 0.0f), Point3F(b.x * 0.5f, b.y * 0.5f, b.z));
    resetWorldBox();
  }
  mFootprintMode = data->footprintGrid;
  mFootprint = data->GetFootprint();
  if (isServerObject()) {
    // A sort type of 3 stands for "not chosen" and takes the data block's; another value written
    // by a script is kept.
    if (mSortType == 3)
      mSortType = data->sortType;
    // A new data block can have a lower maximum, so the health is fitted to it and sent only if it
    // really changed.
    const F32 max = GetMaxHealth();
    if (mHealth < 0.0f || mHealth > max) {
      mHealth = mHealth < 0.0f ? 0.0f : max;
      setDirtyBits(HealthMask);
    }
  }
  if (isServerObject() && mComponentsEnabled) {
    if (ObjectMan *manager = ObjectMan::Find())
      for (StringTableEntry name : data->GetComponentList()) {
        // Names that do not lead to component data are skipped without a report.
        IDataComponentData *componentData = dynamic_cast<IDataComponentData *>(Sim::findObject(name));
        if (!componentData)
          continue;
        // Each component has its own try block, so one that fails does not keep the following ones
        // from being created. The exception is thrown as a pointer, which makes this handler
        // responsible for deleting it.
        try {
          IComponent *component = manager->CreateComponentFromData(componentData);
          if (component && gUpgradeHooks.prepareComponent)
            gUpgradeHooks.prepareComponent(this, component, mCompInit);
          // The object takes over the component only if the add succeeds; a refused one still
          // belongs to this code and is destroyed here.
          if (component && !manager->AddComponentToObject(getId(), component))
            manager->DestroyComponent(component);
        } catch (Exception *e) {
          Con::errorf("KVGameObj %d: component %s: %s", S32(getId()), name, e->GetInnermostMessage().CStr());
          delete e;
        }
      }
  }
  // A chain object keeps its flag after the components are made; for other objects it is used up
  // by the prepare step above.
  if (!IsChainObj())
    mCompInit = false;
  const char *name = data->getName() ? data->getName() : "";
  std::string lower(name);
  for (char &c : lower)
    c = char(dTolower(c));
  // The name is lowered first, so data block names that differ only in case give the same hash.
  mDataNameHash = _StringTable::hashString(lower.c_str());
  RestoreDefaultMounts();
  RestoreTempMounts();
  if (isClientObject())
    CallMethodIfDefined(this, "ReplaceHealthBar", {});
  return true;
}

// ---- network ------------------------------------------------------------------------------

U32 KVGameObj::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // Each block is one flag followed by its data if the flag is set. unpackUpdate has no other way
  // to find its place, so the order and the width of every value must be changed in both methods
  // together.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & MoveMask)) {
    stream->write(mDestination.x);
    stream->write(mDestination.y);
    stream->write(mVelocity.x);
    stream->write(mVelocity.y);
  }
  if (stream->writeFlag(mask & FootprintTurnMask)) {
    // Each connection gets the turn it has not had yet; the total stays.
    const U32 key = connection ? U32(connection->getId()) : 0;
    // With a total turn of 1.5 of which a connection has had 1.0, it gets 0.5, while a connection
    // with no entry gets the full 1.5. setTransform also sets this mask without adding a turn; the
    // difference is then 0 and the ghost ignores it.
    auto it = mTurnSent.find(key);
    const F32 sent = it == mTurnSent.end() ? 0.0f : it->second;
    stream->write(mPendingTurn - sent);
    mTurnSent[key] = mPendingTurn;
  }
  if (stream->writeFlag(mask & AttachedMask))
    stream->write(mAttachedId);
  if (stream->writeFlag(mask & HealthMask)) {
    stream->write(mHealth);
    stream->write(mHealthMaxMod);
    stream->write(U8(mIsHealing ? 1 : 0));
  }
  if (stream->writeFlag(mask & PortraitMask)) {
    stream->writeFlag(mPortraitRender);
    stream->write(U8(mComponentsEnabled ? 1 : 0));
  }
  if (stream->writeFlag(mask & TeamMask))
    stream->write(mTeam);
  if (stream->writeFlag(mask & HighlightMask)) {
    stream->write(mLightLevel);
    stream->write(U8(mShowShadow ? 1 : 0));
  }
  if (stream->writeFlag(mask & PlacedMask))
    stream->writeFlag(mPlaced);
  if (stream->writeFlag(mask & NameMask))
    stream->writeString(mName, 255);
  // The full mask marks a ghost's first update. Sort type and label travel only then, so later
  // changes to them do not reach existing ghosts.
  if (stream->writeFlag(mask == 0xFFFFFFFFu)) {
    stream->write(mSortType);
    // The limit of 255 characters, here and for the name, fits the reader's 256 byte buffers with
    // their terminator.
    stream->writeString(GetServerLabel(), 255);
  }
  return retMask;
}

void KVGameObj::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  // Taken before the parent reads its part, which may move the object; the last step compares
  // against it.
  const Point3F before = getPosition();
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    stream->read(&mDestination.x);
    stream->read(&mDestination.y);
    stream->read(&mVelocity.x);
    stream->read(&mVelocity.y);
  }
  bool footprintMoved = false;
  if (stream->readFlag()) {
    F32 turn = 0.0f;
    stream->read(&turn);
    // The value is a difference to add, not an angle to set. Zero is common and needs no work, and
    // a value that is not finite would spoil the footprint for good.
    if (turn != 0.0f && std::isfinite(turn)) {
      mFootprint.rotate(turn);
      mFootprintRotation += turn;
      footprintMoved = true;
    }
  }
  if (stream->readFlag())
    stream->read(&mAttachedId);
  if (stream->readFlag()) {
    // The old value is needed to tell a change of level from a repeat.
    const F32 old = mHealth;
    U8 healing = 0;
    stream->read(&mHealth);
    stream->read(&mHealthMaxMod);
    stream->read(&healing);
    mIsHealing = healing != 0;
    // Tells the script only about the ends of the range. With a maximum of 100, going from 100 to
    // 80 reports "1", 80 to 60 reports nothing, 60 to 100 reports "0", and an update with health 0
    // reports "0".
    if (isProperlyAdded() && (HasComponentId(CID_BUILDING) || HasComponentId(CID_TARGETBUILDING))) {
      const F32 max = GetMaxHealth();
      if (mHealth == 0.0f || (mHealth == max && mHealth > old))
        CallFunctionIfDefined("onBuildingHealthChangedFunction", {"0"});
      else if (old == max && mHealth < old)
        CallFunctionIfDefined("onBuildingHealthChangedFunction", {"1"});
    }
  }
  if (stream->readFlag()) {
    mPortraitRender = stream->readFlag();
    U8 enabled = 1;
    stream->read(&enabled);
    mComponentsEnabled = enabled != 0;
    // The type bit has to follow the flag, just as SetPortraitRender does it on the server.
    setTypeMask(mPortraitRender ? mTypeMask | PortraitObjectType : mTypeMask & ~U32(PortraitObjectType));
  }
  if (stream->readFlag()) {
    // The team is stored directly and not through ChangeTeam, which on a client would set the
    // player's team whatever value arrived.
    const S32 old = mTeam;
    stream->read(&mTeam);
    if (isProperlyAdded() && old != mTeam) {
      char a[16], b[16];
      dSprintf(a, sizeof(a), "%d", old);
      dSprintf(b, sizeof(b), "%d", mTeam);
      CallMethodIfDefined(this, "OnTeamChange", {a, b});
    }
  }
  if (stream->readFlag()) {
    const bool old = mShowShadow;
    U8 shadow = 1;
    stream->read(&mLightLevel);
    stream->read(&shadow);
    mShowShadow = shadow != 0;
    // Skipped while the ghost is still being added; only a real change calls the script, as light
    // level updates come in the same block.
    if (isProperlyAdded() && old != mShowShadow)
      CallMethodIfDefined(this, mShowShadow ? "AddShadow" : "RemoveShadow", {});
  }
  if (stream->readFlag()) {
    // Kept apart from mPlaced: this is what the server says, and it decides the client grid marks,
    // whereas mPlaced makes onRemove clear the tile grids.
    mServerPlaced = stream->readFlag();
    footprintMoved = true;
  }
  if (stream->readFlag()) {
    char buffer[256];
    stream->readString(buffer);
    SetName(buffer);
  }
  if (stream->readFlag()) {
    stream->read(&mSortType);
    char label[256];
    stream->readString(label);
    // The list changes only when the label turns from empty to set or back, so a ghost is in it at
    // most once even if the full update comes again.
    const bool had = mServerLabel && *mServerLabel;
    mServerLabel = StringTable->insert(label, true);
    if (!had && *mServerLabel)
      gLabelledGhosts.push_back(this);
    else if (had && !*mServerLabel)
      forgetLabelled(this);
  }
  // The marks are redone after everything is read, so they use the final position and rotation.
  // Before the add nothing is done here, because onAdd calls UpdateClientGrid itself.
  if (isProperlyAdded() && (footprintMoved || (mServerPlaced && getPosition() != before)))
    UpdateClientGrid();
}

void KVGameObj::UpdateClientGrid()
{
  if (mServerPlaced)
    bf2terr::markClientFootprint(this);
  else
    bf2terr::clearClientFootprint(S32(getId()));
}

// A ghost answers with the label it was sent; another object answers with its own name or, lacking
// one, its id as text. newestLabelledGhost can thus find the ghost of an unnamed object by the
// server's id.
const char *KVGameObj::GetServerLabel() const
{
  if (isGhost())
    return mServerLabel ? mServerLabel : "";
  if (getName() && getName()[0])
    return getName();
  char id[16];
  dSprintf(id, sizeof(id), "%u", U32(getId()));
  // The string table keeps the text, so the returned pointer stays valid after the local buffer is
  // gone.
  return StringTable->insert(id);
}

// ---- ids ----------------------------------------------------------------------------------

void KVGameObj::SetCarryOverID(S32 id)
{
  // Stored first because the save manager is given only the object. Values below 1 mean no id and
  // are not mapped.
  mCarryOverID = id;
  if (id >= 1)
    KVSaveManager::MapCarryOverId(this);
}

S32 KVGameObj::GetLastSaveID() { return gLastSaveID; }

// Ids are kept as bits of one 32 bit mask, so id 5 sets 0x20 and an id outside 0 to 31 is ignored
// instead of being shifted out of range.
void KVGameObj::AddComponentId(S32 cid)
{
  if (cid < 0 || cid >= 32)
    return;
  mComponentIds |= 1u << cid;
  setTypeMask(mTypeMask | typeBitOf(cid));
  // With these components processTick no longer destroys the object at zero health by itself.
  // RemoveComponentId does not turn this back on.
  if (cid == CID_BUILDING || cid == CID_TARGETBUILDING || cid == CID_CHARACTER)
    mAutoDestroy = false;
}

void KVGameObj::RemoveComponentId(S32 cid)
{
  if (cid < 0 || cid >= 32)
    return;
  // The bit is cleared before the tests below, so they ask only about the other building id.
  mComponentIds &= ~(1u << cid);
  // The combat bit stays; a building bit stays while the other building id does.
  if (cid == CID_COMBAT)
    return;
  if ((cid == CID_BUILDING && HasComponentId(CID_TARGETBUILDING)) ||
      (cid == CID_TARGETBUILDING && HasComponentId(CID_BUILDING)))
    return;
  setTypeMask(mTypeMask & ~typeBitOf(cid));
}

// ---- team ---------------------------------------------------------------------------------

void KVGameObj::ChangeTeam(S32 team, bool sendMessage)
{
  if (team == mTeam)
    return;
  // A client does not decide teams: any change asked for here gives the player's team, and the
  // server's value arrives through unpackUpdate.
  if (isClientObject()) {
    mTeam = OST_PLAYER;
    return;
  }
  const S32 old = mTeam;
  // Taken off the minimap before the member changes, so the hook still sees the object on the
  // player's team.
  if (old == OST_PLAYER && gGameObjHooks.minimapTrack)
    gGameObjHooks.minimapTrack(this, false);
  mTeam = team;
  setDirtyBits(TeamMask);
  // Before the add, only the value and its dirty bit change; onAdd later does the minimap entry
  // for the team found then.
  if (!isProperlyAdded())
    return;
  // The old team is passed along because the object already holds the new one.
  if (sendMessage)
    if (KVMsgRouter *router = KVMsgRouter::Find())
      if (MsgBuilder *builder = router->GetBuilder())
        if (KVMsg *msg = builder->BuildTeamChangeMsg(this, old))
          router->SendMsg(msg, MRT_LOCAL);
  if (team == OST_PLAYER && gGameObjHooks.minimapTrack)
    gGameObjHooks.minimapTrack(this, true);
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(getId()));
  ObjectMan *manager = ObjectMan::Find();
  // The team callbacks may delete the object.
  SimCallbackWatch self(this);
  // The character and the building component are told in turn. The watch is asked before each
  // round, since the callback of the first may have deleted the object that the second would read.
  for (S32 cid : {S32(CID_CHARACTER), S32(CID_BUILDING)}) {
    if (self.gone())
      return;
    if (!HasComponentId(cid))
      continue;
    IComponent *component = manager ? manager->QueryInterface(getId(), cid) : nullptr;
    SimObject *componentObject = component ? component->GetSimObject() : nullptr;
    // Leaving the player's team, joining it, and moving between two other teams are three separate
    // cases. In the last one only the health bar is refreshed, with a tenant count for buildings
    // and 0 for characters.
    if (old == OST_PLAYER)
      CallMethodIfDefined(componentObject, "OnRemoveFromTeam", {});
    else if (team == OST_PLAYER)
      CallMethodIfDefined(componentObject, "OnAddToTeam", {});
    else {
      char count[16];
      dSprintf(count, sizeof(count), "%d", cid == CID_BUILDING && gGameObjHooks.tenantCount ? gGameObjHooks.tenantCount(this) : 0);
      CallFunctionIfDefined("serverUpdateHealthBar", {id, count});
    }
  }
  if (!self.gone() && gGameObjHooks.teamChanged)
    gGameObjHooks.teamChanged(this);
}

// ---- health -------------------------------------------------------------------------------

F32 KVGameObj::GetMaxHealth() const { return mGameData ? mGameData->healthMax + mHealthMaxMod : 0.0f; }

// Uses the same limit as healCap does during healing, so healing can reach it and be done. Without
// a data block it is false.
bool KVGameObj::IsDoneHealing() const
{
  return mGameData && mHealth >= GetMaxHealth() * mGameData->maxHealPercent;
}

// The upper limit for health changes. With healthMax 100, a modifier of 20 and a maxHealPercent of
// 0.75 it is 90 while healing and 120 otherwise.
F32 KVGameObj::healCap() const
{
  const F32 max = GetMaxHealth();
  return mIsHealing && mGameData ? max * mGameData->maxHealPercent : max;
}

// Collects damage until it is worth an effect. With a healthDamage of 10, hits of 4, 4 and 4 play
// one effect at the third, and the surplus of 2 is dropped; a single hit of 35 also plays one.
// Callers must have checked mGameData.
void KVGameObj::noteDamage(F32 amount)
{
  mDamageAccum += amount;
  if (mDamageAccum >= mGameData->healthDamage) {
    mDamageAccum = 0.0f;
    if (KVEffectManager *effects = KVEffectManager::Find())
      effects->StartDamageEffect(this);
    else
      StartDamageEffect();
  }
}

// A change that is not finite is ignored. Damage is noted in full even if less health is left, and
// the sum is then held between 0 and the cap.
void KVGameObj::AddHealth(F32 delta)
{
  if (!mGameData || !std::isfinite(delta))
    return;
  if (delta < 0.0f)
    noteDamage(-delta);
  const F32 cap = healCap();
  F32 value = mHealth + delta;
  mHealth = value < 0.0f ? 0.0f : (value > cap ? cap : value);
  if (isServerObject())
    setDirtyBits(HealthMask);
}

void KVGameObj::SetHealth(F32 value)
{
  if (!mGameData)
    return;
  // Unlike AddHealth, which ignores such a value, this turns it into 0, so the object loses its
  // health and the drop counts as damage.
  if (!std::isfinite(value))
    value = 0.0f;
  const F32 drop = mHealth - value;
  if (drop > 0.0f)
    noteDamage(drop);
  const F32 cap = healCap();
  mHealth = value < 0.0f ? 0.0f : (value > cap ? cap : value);
  if (isServerObject())
    setDirtyBits(HealthMask);
}

void KVGameObj::StartHealing()
{
  // Damage from before the healing must not add up with later hits into an effect.
  mDamageAccum = 0.0f;
  mIsHealing = true;
  setDirtyBits(HealthMask);
}

void KVGameObj::StopHealing()
{
  mIsHealing = false;
  setDirtyBits(HealthMask);
}

bool KVGameObj::CanBeDamaged() const
{
  // A value fixed by onAdd or by a script wins; the data block is asked only while the override is
  // still 0.
  if (mDamageOverride != 0)
    return mDamageOverride == 1;
  return mGameData && mGameData->CanBeDamaged();
}

bool KVGameObj::CanBuildOver() const
{
  if (mBuildOverOverride != 0)
    return mBuildOverOverride == 1;
  return mGameData && mGameData->buildOver;
}

void KVGameObj::SetHealthMaxMod(F32 value)
{
  // A client gets its modifier through unpackUpdate, next to the health it belongs to, so a local
  // write is ignored.
  if (isClientObject() || !std::isfinite(value))
    return;
  mHealthMaxMod = value;
  setDirtyBits(HealthMask);
}

// Healing that was started explicitly goes on without conditions. Otherwise only a living, hurt
// combat object on an enemy team recovers, while it is neither fighting nor moving. The script
// call for the tutorial comes last, as this runs every tick and the tests before it are cheaper.
bool KVGameObj::ShouldHeal()
{
  if (!isServerObject())
    return false;
  if (mIsHealing)
    return true;
  if (!IsOnAnEnemyTeam() || !HasComponentId(CID_COMBAT) || mHealth <= 0.0f || IsFullyHealed())
    return false;
  if (gGameObjHooks.inCombat && gGameObjHooks.inCombat(this))
    return false;
  if (IsMoving())
    return false;
  return !asBool(CallFunctionIfDefined("TSInTutorialMode", {}).c_str());
}

// Prefetches are hints that change no state. A new field read by processTick on another cache line
// can be added here.
void KVGameObj::prefetchTick() const
{
  Parent::prefetchTick();
  // The net flags, the data block, healing, health, team and the
  // destroy flags processTick reads.
  __builtin_prefetch(&mNetFlags);
  __builtin_prefetch(&mGameData);
  __builtin_prefetch(&mIsHealing);
  __builtin_prefetch(&mTeam);
  __builtin_prefetch(&mAutoDestroy);
}

void KVGameObj::processTick(const Move *)
{
  if (KVGIsPaused() || KVGIsWaiting())
    return;
  // A healingRate of 10 adds 0.32 per tick; AddHealth stops it at the cap.
  if (mGameData && ShouldHeal())
    AddHealth(mGameData->healingRate * 0.032f);
  // mDestroyed is set before the calls, so later ticks at zero health do not start the destruction
  // again. A building is sent to state 3 when that hook is there; otherwise the script's onDestroy
  // runs.
  if (isServerObject() && mAutoDestroy && !mDestroyed && CanBeDamaged() && mHealth <= 0.0f) {
    mDestroyed = true;
    if (HasComponentId(CID_BUILDING) && gGameObjHooks.requestBuildingState)
      gGameObjHooks.requestBuildingState(this, 3);
    else
      CallMethodIfDefined(this, "onDestroy", {});
  }
}

// ---- name and look ------------------------------------------------------------------------

void KVGameObj::SetName(const char *text)
{
  // Null becomes the empty entry, so mName can be read without a check.
  mName = StringTable->insert(text ? text : "", true);
  std::vector<std::string> words;
  std::string word;
  // The loop also handles the terminator, so the last word is stored before it ends. Runs of
  // blanks make no empty words: "Ann  Lee Smith" gives the first name "Ann" and the last name
  // "Lee", and further words stay in mName alone.
  for (const char *p = mName;; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == 0) {
      if (!word.empty())
        words.push_back(word), word.clear();
      if (!*p)
        break;
    } else
      word += *p;
  }
  mFirstName = StringTable->insert(words.size() > 0 ? words[0].c_str() : "", true);
  mLastName = StringTable->insert(words.size() > 1 ? words[1].c_str() : "", true);
  setDirtyBits(NameMask);
}

const char *KVGameObj::GetDataBlockName() const
{
  return mGameData && mGameData->getName() ? mGameData->getName() : "";
}

void KVGameObj::SetLightLevel(F32 level)
{
  mLightLevel = level;
  if (isServerObject())
    setDirtyBits(HighlightMask);
}

void KVGameObj::SetPortraitRender(bool on)
{
  mPortraitRender = on;
  setTypeMask(on ? mTypeMask | PortraitObjectType : mTypeMask & ~U32(PortraitObjectType));
  setDirtyBits(PortraitMask);
}

void KVGameObj::SetComponentsEnabled(bool on)
{
  mComponentsEnabled = on;
  setDirtyBits(PortraitMask);
}

void KVGameObj::setMeshShown(bool shown)
{
  // Without this test a repeated call would run the shadow callbacks again.
  if (shown == isMeshShown())
    return;
  Parent::setMeshShown(shown);
  CallMethodIfDefined(this, shown ? "updateShadow" : "removeShadow", {});
}

// Hides the mesh if the data asks for a higher detail level than the current one, provided hiding
// is in force for this object.
void KVGameObj::ApplyDetailCheck()
{
  if (mGameData && mGameData->detailLevel > GetDetailLevel() && mHideState)
    setMeshShown(false);
}

// mCanHide is the value the script wrote and mHideState the one in effect, so a write that changes
// nothing stops here. Turning hiding off shows the mesh again whatever the detail level.
void KVGameObj::ApplyCanHide()
{
  if (mCanHide == mHideState)
    return;
  mHideState = mCanHide;
  if (mHideState) {
    if (mGameData && mGameData->detailLevel > GetDetailLevel())
      setMeshShown(false);
  } else
    setMeshShown(true);
}

// ---- rotation -----------------------------------------------------------------------------

void KVGameObj::SetRotationZ(F32 angle, bool turnFootprint)
{
  // An angle that is not finite would spoil the transform and, through mPendingTurn, the
  // footprints on the clients.
  if (!std::isfinite(angle))
    return;
  MatrixF turn(true);
  turn(0, 0) = std::cos(angle), turn(0, 1) = -std::sin(angle);
  turn(1, 0) = std::sin(angle), turn(1, 1) = std::cos(angle);
  MatrixF mat = getTransform();
  // Multiplied on the right, so the turn is relative and about the object's own z axis; the
  // position stays.
  mat.mul(turn);
  setTransform(mat);
  if (turnFootprint) {
    mFootprintRotation += angle;
    if (mGameData)
      mFootprint.rotate(angle);
    if (isServerObject()) {
      // The running total that packUpdate compares with what each connection has had; it must not
      // be reset after sending.
      mPendingTurn += angle;
      setDirtyBits(FootprintTurnMask);
    }
  }
}

// Sets an absolute angle, where SetRotationZ adds one. The rotation is built anew, so any tilt is
// lost, and the footprint is not turned.
void KVGameObj::RotateToZ(F32 angle)
{
  MatrixF mat = getTransform();
  const Point3F position = mat.getPosition();
  // The rotation part becomes (cos, -sin / sin, cos).
  MatrixF rotation(true);
  rotation(0, 0) = std::cos(angle), rotation(0, 1) = -std::sin(angle);
  rotation(1, 0) = std::sin(angle), rotation(1, 1) = std::cos(angle);
  rotation.setPosition(position);
  setTransform(rotation);
}

F32 KVGameObj::ComputeZRotation() const
{
  const MatrixF &mat = getTransform();
  F32 c = mat(0, 0);
  // Rounding can push the cosine slightly past 1, for which acos would return NaN.
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  const F32 angle = std::acos(c);
  // acos covers only 0 to pi, so the sign of the sine picks the half. At 270 degrees the cosine is
  // 0 and the sine -1: acos gives 90, and 360 - 90 is 270.
  return mat(1, 0) < 0.0f ? F32(2.0 * M_PI) - angle : angle;
}

void KVGameObj::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  setDirtyBits(FootprintTurnMask);
  // The attached object takes over the same transform. It is looked up by id each time, so one
  // that has since been deleted is passed over, and the test against this prevents endless
  // recursion.
  if (mAttachedId)
    if (SceneObject *attached = dynamic_cast<SceneObject *>(Sim::findObjectById(SimObjectId(mAttachedId))))
      if (attached != this)
        attached->setTransform(mat);
  PlaceLights();
}

void KVGameObj::SetAttachedObject(S32 id)
{
  if (id == mAttachedId)
    return;
  // An id that belongs to no game object is stored as 0, which means nothing is attached.
  mAttachedId = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))) ? id : 0;
  setDirtyBits(AttachedMask);
}

// Null until a hook is set, so testSelectionVolume checks the pointer before the call.
bool (*KVGameObj::sExcludedFromSelection)(KVGameObj *object) = nullptr;
KV_DECLARE_HOOK(KVGameObj::sExcludedFromSelection);
bool (*KVGameObj::sIsPropReady)(KVGameObj *object) = nullptr;
KV_DECLARE_HOOK(KVGameObj::sIsPropReady);
S32 (*KVGameObj::sBuildingState)(KVGameObj *object) = nullptr;
KV_DECLARE_HOOK(KVGameObj::sBuildingState);

bool KVGameObj::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  // Cuts the segment against the box one axis at a time, keeping the fractions where it enters and
  // leaves. For x from -3 to 5 and a box from -1 to 1, these are 0.25 and 0.5.
  F32 enter = 0.0f, leave = 1.0f;
  for (S32 a = 0; a < 3; ++a) {
    const F32 s = start[a], d = end[a] - start[a], mn = mObjBox.min[a], mx = mObjBox.max[a];
    // A ray parallel to this pair of faces cannot be divided by d; it either lies between them for
    // its whole length or misses.
    if (d == 0.0f) {
      if (s < mn || s > mx)
        return false;
      continue;
    }
    F32 t0 = (mn - s) / d, t1 = (mx - s) / d;
    if (t0 > t1)
      std::swap(t0, t1);
    enter = t0 > enter ? t0 : enter;
    leave = t1 < leave ? t1 : leave;
    if (enter > leave)
      return false;
  }
  // If the shape has detail meshes for line of sight, the box was only a quick rejection and the
  // parent finds the exact hit.
  if (mShapeData && mShapeData->losDetailIndices.size() > 0)
    return Parent::castRay(start, end, info);
  // The box itself is the hit. A start inside the box gives 0. The normal is no face normal: it
  // points back along the ray, turned into world space, while the point stays in the space of
  // start and end.
  info->t = enter;
  Point3F normal = start - end, world;
  getTransform().mulV(normal, world);
  world.normalizeSafe();
  info->normal = world;
  info->point = start + (end - start) * enter;
  info->material = 0;
  info->object = this;
  return true;
}

bool KVGameObj::testSelectionVolume(const PlaneF planes[4], const Point3F[4])
{
  // Only living objects of the player's team that are not healing can be selected.
  if (mTeam != OST_PLAYER || mIsHealing || mHealth <= 0.0f)
    return false;
  if (sExcludedFromSelection && sExcludedFromSelection(this))
    return false;
  const Box3F &box = getWorldBox();
  Point3F corners[8];
  // The bits of the index choose the side on x, y and z, so corner 5 has the maximum x, minimum y
  // and maximum z. The edge table below relies on this numbering.
  for (S32 i = 0; i < 8; ++i)
    corners[i].set(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z);
  const F32 tolerance = 0.005f;
  auto inFront = [&](const PlaneF &plane, const Point3F &p) { return plane.distToPlane(p) > tolerance; };
  // In front of a plane means outside the volume. If one plane has the whole box in front of it,
  // the two cannot meet.
  for (S32 k = 0; k < 4; ++k) {
    bool allFront = true;
    for (const Point3F &c : corners)
      allFront = allFront && inFront(planes[k], c);
    if (allFront)
      return false;
  }
  auto insideAll = [&](const Point3F &p, S32 skip) {
    for (S32 k = 0; k < 4; ++k)
      if (k != skip && inFront(planes[k], p))
        return false;
    return true;
  };
  // One corner inside the volume is enough, so the edge tests are left for boxes that reach in
  // without one.
  for (const Point3F &c : corners)
    if (insideAll(c, -1))
      return true;
  // Each pair differs in exactly one index bit, which makes it an edge of the box.
  static const S32 edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                   {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto &e : edges)
    for (S32 k = 0; k < 4; ++k) {
      const F32 da = planes[k].distToPlane(corners[e[0]]), db = planes[k].distToPlane(corners[e[1]]);
      // Only an edge with its ends on different sides crosses the plane; equal distances would
      // also divide by zero below.
      if ((da > tolerance) == (db > tolerance) || da == db)
        continue;
      // With distances of 3 and -1 the cut lies at 3 / 4 of the edge. Plane k is skipped in the
      // check because the point lies on it, where rounding could decide either way.
      const Point3F cut = corners[e[0]] + (corners[e[1]] - corners[e[0]]) * (da / (da - db));
      if (insideAll(cut, k))
        return true;
    }
  return false;
}

void KVGameObj::getTextureChange(S32 kind, S32 &first, S32 &second)
{
  // Without a data block both results are -1, so the outputs are set in either case.
  const std::pair<S32, S32> change = mGameData ? mGameData->GetFootprintTextureChange(kind) : std::make_pair(-1, -1);
  first = change.first, second = change.second;
}

} // namespace KVG
