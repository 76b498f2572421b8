// The game object's effects, lights, damage effects, sounds and detail
// level, and the effect and light managers with their script functions.
#include "game/ObjectSystem/kvEffectManager.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "math/mRandom.h"

namespace KVG {

namespace {
// Ranges from 0 to 2, as SetDetailLevel clamps it, and starts at the highest.
S32 gDetailLevel = 2;
KVEffectBackend gNoEffects;
KVEffectBackend *gBackend = &gNoEffects;

// Skips null, objects that were never registered and those already being deleted, so callers can
// pass on whatever an effect entry held.
void deleteInstance(SimObject *instance)
{
  if (instance && instance->isProperlyAdded() && !instance->isDeleted())
    instance->deleteObject();
}

// Every object of the live database's server lists, in list order.
template <class F> void forEachServerObject(F body)
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  if (!database)
    return;
  for (KVGameObjList *list : database->GetServerLists()) {
    if (!list)
      continue;
    // The size is read again on each pass, so a list that shrinks while body runs is not overrun.
    for (U32 i = 0; i < list->GetSize(); ++i) {
      KVGameObj *object = nullptr;
      if (list->GetObject(i, &object) && object)
        body(object);
    }
  }
}
} // namespace

// ---- the backend: no effects framework, no lighting pass yet ------------------------------

SimObject *KVEffectBackend::FindEffectronData(const char *) { return nullptr; }
SimObject *KVEffectBackend::StartEffectron(SimObject *, KVGameObj *, const Point3F &) { return nullptr; }
SimObject *KVEffectBackend::FindLightData(const char *) { return nullptr; }
SimObject *KVEffectBackend::CreateLight(SimObject *) { return nullptr; }
void KVEffectBackend::SetLightEnabled(SimObject *, bool) {}
bool KVEffectBackend::IsLightEnabled(SimObject *) { return false; }
void KVEffectBackend::PlaceLight(SimObject *, const MatrixF &) {}
SimObject *KVEffectBackend::StartSelectron(const char *, KVGameObj *) { return nullptr; }
void KVEffectBackend::AddNamedConstraint(SimObject *, const char *, const char *) {}
void KVEffectBackend::EndChoreographer(SimObject *) {}
KVEffectBackend *KVEffectBackend::Get() { return gBackend; }
// Only the pointer is swapped. Nothing here deletes a backend, so the caller keeps ownership and
// must leave it alive while it is installed. gBackend is never null, which is why users of Get()
// don't test it.
void KVEffectBackend::Set(KVEffectBackend *backend) { gBackend = backend ? backend : &gNoEffects; }

// ---- object side: effects -----------------------------------------------------------------

bool KVGameObj::HasEffectron(SimObject *data) const
{
  // Null data asks whether there is any entry at all, even one without an instance; given data
  // must have a live instance to count.
  if (!data)
    return !mEffects.empty();
  for (const EffectEntry &entry : mEffects)
    if (entry.instance && entry.data == data)
      return true;
  return false;
}

// A null instance is allowed and means the effect is held back by the detail level;
// RefreshEffectsForDetail needs the data and offset kept here to start it later.
void KVGameObj::AddEffectEntry(SimObject *instance, SimObject *data, const Point3F &offset, S32 detail,
                               const char *name)
{
  if (!data)
    return;
  mEffects.push_back(EffectEntry{instance, data, offset, StringTable->insert(name ? name : ""), detail});
}

// Takes entries out up to and including the first with a live instance, which the caller must
// delete. Null means no match is left, so callers loop until they get it. Null data matches every
// entry.
SimObject *KVGameObj::RemoveEffectEntryByData(SimObject *data)
{
  for (size_t i = 0; i < mEffects.size();) {
    if (data && mEffects[i].data != data) {
      ++i;
      continue;
    }
    SimObject *instance = mEffects[i].instance;
    // The index stays put after an erase because the next entry has moved into its place.
    mEffects.erase(mEffects.begin() + long(i));
    if (instance)
      return instance;
  }
  return nullptr;
}

// Works like RemoveEffectEntryByData, except that a null name matches nothing. Names compare
// without regard to case.
SimObject *KVGameObj::RemoveEffectEntriesByName(const char *name)
{
  for (size_t i = 0; i < mEffects.size();) {
    if (!name || dStricmp(mEffects[i].name, name)) {
      ++i;
      continue;
    }
    SimObject *instance = mEffects[i].instance;
    mEffects.erase(mEffects.begin() + long(i));
    if (instance)
      return instance;
  }
  return nullptr;
}

// Entries without an instance count as running, so an effect held back by the detail level is not
// entered a second time by StartGameEffect.
bool KVGameObj::IsEffectRunning(const char *name) const
{
  for (const EffectEntry &entry : mEffects)
    if (name && !dStricmp(entry.name, name))
      return true;
  return false;
}

bool KVGameObj::HasGameEffect(const char *name) const { return mGameData && mGameData->FindGameEffect(name); }

SimObject *KVGameObj::createEffectInstance(SimObject *data, const Point3F &offset)
{
  return KVEffectBackend::Get()->StartEffectron(data, this, offset);
}

bool KVGameObj::StartGameEffect(const char *name)
{
  if (!name || !name[0])
    return false;
  if (IsEffectRunning(name))
    return true;
  const KVGameObjData::GameEffect *effect = mGameData ? mGameData->FindGameEffect(name) : nullptr;
  if (!effect)
    return false;
  for (const KVGameObjData::EffectPart &part : effect->parts) {
    SimObject *data = KVEffectBackend::Get()->FindEffectronData(part.data);
    // A part whose data block isn't found is skipped and doesn't make the start fail.
    if (!data)
      continue;
    SimObject *instance = nullptr;
    // A part above the current level is still entered, without an instance: a part of detail 2 at
    // level 1 waits for the level to reach 2.
    if (gDetailLevel >= part.detail) {
      instance = createEffectInstance(data, part.offset);
      if (!instance)
        return false;
    }
    // One entry is added for each part, all under the effect's name, so stopping by name removes
    // them together.
    AddEffectEntry(instance, data, part.offset, part.detail, effect->name);
  }
  return true;
}

void KVGameObj::RefreshEffectsForDetail()
{
  // The loop holds references into mEffects, so nothing called from here may add or remove
  // entries.
  for (EffectEntry &entry : mEffects) {
    if (!entry.instance && entry.detail <= gDetailLevel) {
      entry.instance = createEffectInstance(entry.data, entry.offset);
      if (!entry.instance)
        return;
    } else if (entry.instance && entry.detail > gDetailLevel) {
      deleteInstance(entry.instance);
      // The entry stays in the list with its data and offset, ready to be started again when the
      // level rises.
      entry.instance = nullptr;
    }
  }
}

// ---- object side: lights ------------------------------------------------------------------

bool KVGameObj::HasLight(SimObject *lightData) const
{
  if (!lightData)
    return !mLightObjects.empty();
  // Without a data block an empty list is used; the const reference keeps the temporary alive to
  // the end of the method.
  const auto &entries = mGameData ? mGameData->GetLights() : std::vector<KVGameObjData::LightEntry>();
  for (size_t i = 0; i < mLightObjects.size() && i < entries.size(); ++i)
    if (KVEffectBackend::Get()->FindLightData(entries[i].data) == lightData)
      return true;
  return false;
}

void KVGameObj::EnableLights(SimObject *lightData)
{
  const auto &entries = mGameData ? mGameData->GetLights() : std::vector<KVGameObjData::LightEntry>();
  // Null light data switches every light of the object, and so it does in DisableLights.
  for (size_t i = 0; i < mLightObjects.size(); ++i)
    if (!lightData || (i < entries.size() && KVEffectBackend::Get()->FindLightData(entries[i].data) == lightData))
      KVEffectBackend::Get()->SetLightEnabled(mLightObjects[i], true);
}

void KVGameObj::DisableLights(SimObject *lightData)
{
  const auto &entries = mGameData ? mGameData->GetLights() : std::vector<KVGameObjData::LightEntry>();
  for (size_t i = 0; i < mLightObjects.size(); ++i)
    if (!lightData || (i < entries.size() && KVEffectBackend::Get()->FindLightData(entries[i].data) == lightData))
      KVEffectBackend::Get()->SetLightEnabled(mLightObjects[i], false);
}

void KVGameObj::PlaceLights()
{
  if (!mGameData)
    return;
  const auto &entries = mGameData->GetLights();
  for (size_t i = 0; i < mLightObjects.size() && i < entries.size(); ++i) {
    MatrixF mat = getTransform();
    Point3F offset = entries[i].offset;
    // The offset is scaled before the transform is applied. An offset of (0, 0, 2) at scale 3 on
    // an unrotated object at (10, 0, 0) puts the light at (10, 0, 6).
    offset.convolve(getScale());
    Point3F world;
    mat.mulP(offset, world);
    // Only the position is replaced, so the light keeps the object's rotation.
    mat.setPosition(world);
    KVEffectBackend::Get()->PlaceLight(mLightObjects[i], mat);
  }
}

void KVGameObj::CreateDataEffectsAndLights()
{
  if (!mGameData)
    return;
  KVEffectManager *manager = KVEffectManager::Find();
  for (StringTableEntry name : mGameData->GetEffectrons()) {
    SimObject *data = KVEffectBackend::Get()->FindEffectronData(name);
    // Effects need a manager and are left out without one, while the lights below are made through
    // the backend directly.
    if (data && manager)
      manager->StartEffect(this, data);
  }
  for (const KVGameObjData::LightEntry &entry : mGameData->GetLights()) {
    SimObject *data = KVEffectBackend::Get()->FindLightData(entry.data);
    if (SimObject *light = data ? KVEffectBackend::Get()->CreateLight(data) : nullptr) {
      mLightObjects.push_back(light);
      deleteNotify(light); // a light deleted elsewhere leaves the list
    }
  }
  PlaceLights();
  // Lights start switched off and stay so until EnableLights is called.
  DisableLights(nullptr);
}

// ---- damage effects and sounds ------------------------------------------------------------

bool KVGameObj::StartDamageEffect()
{
  if (!mGameData)
    return false;
  const auto &effects = mGameData->GetDamageEffects();
  // Collects the positions in the data block's list that are not running, so a damage effect is
  // not picked again while its index is in mRunningDamage.
  std::vector<S32> idle;
  for (S32 i = 0; i < S32(effects.size()); ++i) {
    bool running = false;
    for (S32 r : mRunningDamage)
      running = running || r == i;
    if (!running)
      idle.push_back(i);
  }
  if (idle.empty())
    return false;
  // The cast to unsigned keeps the remainder from being negative. With idle {0, 2, 3} and a draw
  // of 7, 7 % 3 = 1 picks index 2.
  const S32 index = idle[size_t(U32(gGlobalRandom.randI()) % U32(idle.size()))];
  if (!StartGameEffect(effects[index].name))
    return false;
  char a[16], b[32];
  dSprintf(a, sizeof(a), "%d", index);
  dSprintf(b, sizeof(b), "%g", effects[index].value);
  // The script method may delete this object, so the watch is asked before any member is touched
  // again.
  SimCallbackWatch self(this);
  CallMethodIfDefined(this, "StartDamageEffectTimer", {a, b});
  if (self.gone())
    return false;
  mRunningDamage.push_back(index);
  return true;
}

// The index is a position in the data block's damage effect list, the same number that
// StartDamageEffect hands to the script.
bool KVGameObj::StopDamageEffect(S32 index)
{
  if (!mGameData || index < 0 || index >= S32(mGameData->GetDamageEffects().size()))
    return false;
  const char *name = mGameData->GetDamageEffects()[index].name;
  if (!IsEffectRunning(name))
    return false;
  for (size_t i = 0; i < mRunningDamage.size(); ++i)
    if (mRunningDamage[i] == index) {
      mRunningDamage.erase(mRunningDamage.begin() + long(i));
      // One removal is enough, since StartDamageEffect picks only indexes that are not in the
      // list.
      break;
    }
  KVEffectManager *manager = KVEffectManager::Find();
  if (manager)
    return manager->StopNamedEffect(this, name);
  // Without a manager the same removal is done here: each entry leaves the list before its
  // instance is deleted.
  while (SimObject *instance = RemoveEffectEntriesByName(name))
    deleteInstance(instance);
  return true;
}

const char *KVGameObj::GetSound(const char *listName) const
{
  const KVGameObjData::SoundList *list = mGameData && listName ? mGameData->FindSoundList(listName) : nullptr;
  if (!list || list->clips.empty())
    return "";
  // The draw runs from 0.0001 to 100, so a probability of 0 never gives a clip and 25 gives one
  // about a quarter of the time.
  const F32 draw = 0.0001f + gGlobalRandom.randF() * (100.0f - 0.0001f);
  if (draw > list->probability)
    return "";
  // Every failure above returns an empty string instead of null, so PlayVocal and PlaySFX can test
  // the first character directly.
  return list->clips[size_t(U32(gGlobalRandom.randI()) % U32(list->clips.size()))];
}

// The script function's result is read as a number and returned; -1 means that no clip was drawn.
S32 KVGameObj::PlayVocal(const char *listName) const
{
  const char *clip = GetSound(listName);
  return clip[0] ? dAtoi(CallFunctionIfDefined("AudioPlayVocal", {clip}).c_str()) : -1;
}

S32 KVGameObj::PlaySFX(const char *listName) const
{
  const char *clip = GetSound(listName);
  return clip[0] ? dAtoi(CallFunctionIfDefined("AudioPlaySFX", {clip}).c_str()) : -1;
}

// ---- detail level -------------------------------------------------------------------------

S32 KVGameObj::GetDetailLevel() { return gDetailLevel; }

void KVGameObj::SetDetailLevel(S32 level)
{
  level = level < 0 ? 0 : (level > 2 ? 2 : level);
  if (level == gDetailLevel)
    return;
  const S32 old = gDetailLevel;
  forEachServerObject([&](KVGameObj *object) {
    KVGameObjData *data = object->GetData();
    if (!data)
      return;
    // Only objects whose own level lies between the old and new one change. Going from 2 to 0
    // concerns those of detail 1 and 2, and going from 0 to 1 only those of detail 1.
    if (data->detailLevel > old && data->detailLevel <= level)
      object->setMeshShown(true);
    else if (data->detailLevel <= old && data->detailLevel > level && object->GetHideState())
      object->setMeshShown(false);
  });
  // Has to be set before the second pass, because RefreshEffectsForDetail compares its entries
  // with gDetailLevel.
  gDetailLevel = level;
  forEachServerObject([](KVGameObj *object) { object->RefreshEffectsForDetail(); });
}

// ---- managers -----------------------------------------------------------------------------

KVEffectManager *KVEffectManager::smInstance = nullptr;
KVLightManager *KVLightManager::smInstance = nullptr;

// The manager made last becomes the current one. The destructor clears the pointer only if it
// still refers to itself, so destroying an older manager leaves a newer one in place.
KVEffectManager::KVEffectManager() { smInstance = this; }
KVEffectManager::~KVEffectManager()
{
  if (smInstance == this)
    smInstance = nullptr;
}

bool KVEffectManager::StartEffect(KVGameObj *object, SimObject *effectronData)
{
  if (!object || !effectronData)
    return false;
  SimObject *instance = KVEffectBackend::Get()->StartEffectron(effectronData, object, Point3F(0.0f, 0.0f, 0.0f));
  if (!instance)
    return false;
  // Entered with detail 2, so dropping the level below 2 ends the instance and returning to 2
  // starts it again. There is no check for a running copy: two calls make two entries.
  object->AddEffectEntry(instance, effectronData, Point3F(0.0f, 0.0f, 0.0f), 2, "");
  return true;
}

bool KVEffectManager::StartNamedEffect(KVGameObj *object, const char *name)
{
  return object && name && object->HasGameEffect(name) && object->StartGameEffect(name);
}

bool KVEffectManager::StopEffectByData(KVGameObj *object, SimObject *effectronData)
{
  if (!object)
    return false;
  // Null data removes all of the object's effects. The result is true even if nothing matched;
  // false means only that there was no object.
  while (SimObject *instance = object->RemoveEffectEntryByData(effectronData))
    deleteInstance(instance);
  return true;
}

bool KVEffectManager::StopNamedEffect(KVGameObj *object, const char *name)
{
  if (!object)
    return false;
  while (SimObject *instance = object->RemoveEffectEntriesByName(name))
    deleteInstance(instance);
  return true;
}

bool KVEffectManager::StartDamageEffect(KVGameObj *object) { return object && object->StartDamageEffect(); }

// Writes out in either case, null when nothing is found, so out itself must not be null.
bool KVEffectManager::FindEffectronData(const char *name, SimObject **out)
{
  *out = KVEffectBackend::Get()->FindEffectronData(name);
  return *out != nullptr;
}

KVLightManager::KVLightManager() { smInstance = this; }
KVLightManager::~KVLightManager()
{
  if (smInstance == this)
    smInstance = nullptr;
}

// True says that there was an object, not that a light was switched.
bool KVLightManager::TurnLightOn(KVGameObj *object, SimObject *lightData)
{
  if (!object)
    return false;
  object->EnableLights(lightData);
  return true;
}

bool KVLightManager::TurnLightOff(KVGameObj *object, SimObject *lightData)
{
  if (!object)
    return false;
  object->DisableLights(lightData);
  return true;
}

// ---- script functions ---------------------------------------------------------------------

namespace {
KVGameObj *argObject(const char *text)
{
  // The text is tried as an id first. A name such as "tree" reads as 0, and the lookup by name
  // follows when the id gives no game object.
  if (KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(dAtoi(text)))))
    return object;
  return dynamic_cast<KVGameObj *>(Sim::findObject(text));
}

SimObject *argEffectData(const char *text) { return KVEffectBackend::Get()->FindEffectronData(text); }
SimObject *argLightData(S32 argc, const char **argv)
{
  // argv[0] is the function's name, so the data name is the third entry. Without it the result is
  // null, which the light methods take as any or every light.
  return argc > 2 ? KVEffectBackend::Get()->FindLightData(argv[2]) : nullptr;
}
} // namespace

ConsoleFunction(HasEffect, bool, 2, 3, "")
{
  KVGameObj *object = argObject(argv[1]);
  if (!object || argc < 3)
    return false;
  // A name that finds effect data asks whether that effect has a live instance. Any other name
  // asks only whether the object's data block defines such an effect, not whether it runs.
  if (SimObject *data = argEffectData(argv[2]))
    return object->HasEffectron(data);
  return object->HasGameEffect(StringTable->insert(argv[2]));
}

ConsoleFunction(startEffect, bool, 3, 3, "")
{
  KVGameObj *object = argObject(argv[1]);
  if (!object)
    return false;
  // Effect data takes precedence over a game effect of the same name, in stopEffect as well.
  if (SimObject *data = argEffectData(argv[2]))
    return KVEffectManager::GetSingleton()->StartEffect(object, data);
  return KVEffectManager::GetSingleton()->StartNamedEffect(object, StringTable->insert(argv[2]));
}

ConsoleFunction(stopEffect, bool, 2, 3, "")
{
  KVGameObj *object = argObject(argv[1]);
  // A call without an effect name is refused here, so a script can't reach the stop-everything
  // case of StopEffectByData.
  if (!object || argc < 3)
    return false;
  if (SimObject *data = argEffectData(argv[2]))
    return KVEffectManager::GetSingleton()->StopEffectByData(object, data);
  return KVEffectManager::GetSingleton()->StopNamedEffect(object, StringTable->insert(argv[2]));
}

ConsoleFunction(StartDamageEffect, bool, 2, 2, "")
{
  // A failed lookup passes null on, which the manager answers with false.
  return KVEffectManager::GetSingleton()->StartDamageEffect(dynamic_cast<KVGameObj *>(Sim::findObject(argv[1])));
}

ConsoleFunction(StopDamageEffect, bool, 3, 3, "")
{
  KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObject(argv[1]));
  // Goes straight to the object, and the number is the index that StartDamageEffectTimer received
  // as its first argument.
  return object && object->StopDamageEffect(dAtoi(argv[2]));
}

ConsoleFunction(hasLight, bool, 2, 3, "")
{
  KVGameObj *object = argObject(argv[1]);
  return object && object->HasLight(argLightData(argc, argv));
}

ConsoleFunction(turnLightOn, bool, 2, 3, "")
{
  return KVLightManager::GetSingleton()->TurnLightOn(argObject(argv[1]), argLightData(argc, argv));
}

ConsoleFunction(turnLightOff, bool, 2, 3, "")
{
  return KVLightManager::GetSingleton()->TurnLightOff(argObject(argv[1]), argLightData(argc, argv));
}

ConsoleFunction(KVGSetDetailLevel, void, 2, 2, "") { KVGameObj::SetDetailLevel(dAtoi(argv[1])); }

ConsoleFunction(KVGGetDetailLevel, S32, 1, 1, "") { return KVGameObj::GetDetailLevel(); }

} // namespace KVG
