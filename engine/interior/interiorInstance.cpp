/*
 * Places one interior building in the world and keeps server and client copies in step. onAdd
 * loads and checks the resource, then builds the per-detail light state, light keys, sub-objects
 * and, on clients, materials; most other methods depend on that resource. Server changes set dirty
 * bits, packUpdate writes them, and unpackUpdate reads them back in the same order and applies
 * them. Zone, collision and ray queries are carried into the unscaled space of detail level 0 and
 * answered there. Console methods at the end expose alarms, lights, skins and detail levels to
 * script.
 */
#include "interior/interiorInstance.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/audioDataBlock.h"
#include "collision/abstractPolyList.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/interiorConvex.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorSubObject.h"
#include "platform/platform.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/groundLight.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_NETOBJECT_V1(InteriorInstance);

S32 InteriorInstance::smLightUpdatePeriod = 66;
bool InteriorInstance::smEditorActive = false;
bool InteriorInstance::smRenderEnvironmentMaps = true;
bool InteriorInstance::smDontRestrictOutside = false;
bool InteriorInstance::smUseVertexLighting = false;
bool InteriorInstance::smUseTexturedFog = false;
bool InteriorInstance::smLockArrays = true;
bool InteriorInstance::smDynamicLights = true;
bool InteriorInstance::smRenderMirrors = true;
F32 InteriorInstance::smDetailModification = 1.0f;
// One pair of saved pointers serves all instances, so inspectPreApply and inspectPostApply must
// run as a pair on one object before the next object is edited.
AudioProfile *InteriorInstance::smSavedAudioProfile = nullptr;
AudioEnvironment *InteriorInstance::smSavedAudioEnvironment = nullptr;

namespace {

// Ids of data blocks travel as id - 3 in 12 bits.
constexpr U32 DataBlockIdBits = 12;
// With 12 bits the ids that fit run from 3, sent as 0, to 4098, sent as 4095.
constexpr S32 DataBlockIdOffset = 3;

// Reads what writeDataBlock wrote. The result is null when the flag is clear, when no object has
// the id, or when the object found is of another type, so callers must accept null in each case.
template <class T> T *findDataBlock(BitStream *stream)
{
  if (!stream->readFlag())
    return nullptr;
  const S32 id = stream->readInt(DataBlockIdBits) + DataBlockIdOffset;
  SimObject *object = Sim::findObjectById(SimObjectId(id));
  return dynamic_cast<T *>(object);
}

// A null object costs a single clear bit and no id follows. The flag must stay in front, since
// findDataBlock decides from it whether to read the 12 bits.
void writeDataBlock(BitStream *stream, SimObject *object)
{
  if (stream->writeFlag(object != nullptr))
    stream->writeInt(S32(object->getId()) - DataBlockIdOffset, DataBlockIdBits);
}

} // namespace

InteriorInstance::InteriorInstance()
{
  mTypeMask = StaticObjectType | InteriorObjectType | ShadowCasterObjectType;
  mNetFlags |= ScopeAlways | Ghostable;
  mInteriorFileName = StringTable->insert("");
  mSkinBase = StringTable->insert("base");
}

// The collision pieces made by buildConvex hold plain pointers to the interior, so they are
// deleted before the resource handle is unlocked.
InteriorInstance::~InteriorInstance()
{
  mConvexList.deleteList();
  mInteriorRes = nullptr;
  mInteriorResHandle.unlock();
}

void InteriorInstance::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Media");
  addField("interiorFile", TypeFilename, Offset(mInteriorFileName, InteriorInstance));
  endGroup("Media");
  addGroup("Audio");
  addField("audioProfile", TypeAudioProfilePtr, Offset(mAudioProfile, InteriorInstance));
  addField("audioEnvironment", TypeAudioEnvironmentPtr, Offset(mAudioEnvironment, InteriorInstance));
  endGroup("Audio");
  addGroup("Misc");
  addField("useGLLighting", TypeBool, Offset(mUseGLLighting, InteriorInstance));
  addField("showTerrainInside", TypeBool, Offset(mShowTerrainInside, InteriorInstance));
  endGroup("Misc");
  // The console variables are bound here, along with the class's fields, and share the static
  // settings across all instances.
  consoleInit();
}

void InteriorInstance::consoleInit()
{
  Con::addVariable("pref::Interior::LightUpdatePeriod", TypeS32, &smLightUpdatePeriod);
  Con::addVariable("pref::Interior::ShowEnvironmentMaps", TypeBool, &smRenderEnvironmentMaps);
  Con::addVariable("pref::Interior::DynamicLights", TypeBool, &smDynamicLights);
  Con::addVariable("pref::Interior::Mirrors", TypeBool, &smRenderMirrors);
  Con::addVariable("pref::Interior::VertexLighting", TypeBool, &smUseVertexLighting);
  Con::addVariable("pref::Interior::TexturedFog", TypeBool, &smUseTexturedFog);
  Con::addVariable("pref::Interior::lockArrays", TypeBool, &smLockArrays);
  Con::addVariable("pref::Interior::detailAdjust", TypeF32, &smDetailModification);
}

// ---------------------------------------------------------------------------
// Add and remove

bool InteriorInstance::onAdd()
{
  const char *file = mInteriorFileName ? mInteriorFileName : "";
  // A name that is empty or fails the confinement check is never passed to the resource manager.
  // It leaves the handle null and ends in the load error below.
  const bool confined = ResManager::isConfinedFileName(file, "InteriorInstance");
  mInteriorResHandle.assign(file[0] && confined ? ResourceManager->load(file, true) : nullptr);
  mInteriorRes = mInteriorResHandle.isValid() ? (InteriorResource *)mInteriorResHandle : nullptr;
  // An interior without detail levels is refused too. Later code asks for detail 0 without
  // checking, relying on a non-null mInteriorRes to mean that at least one level exists.
  if (!mInteriorRes || mInteriorRes->detailLevels.empty()) {
    Con::errorf("Unable to load interior: %s", file);
    NetConnection::setLastError("Unable to load interior: %s", file);
    // Clearing the pointer on failure makes later calls take their no-resource exits, as they test
    // mInteriorRes and not the handle.
    mInteriorRes = nullptr;
    return false;
  }

  if (isClientObject()) {
    // The client's mCRC came from the server in the initial update. Differing files could disagree
    // on zones, surfaces and light counts, and the light bits in updates are read by those counts.
    if (mCRC != mInteriorResHandle.getObject()->crc) {
      NetConnection::setLastError("Local interior file '%s' does not match version on server.", file);
      mInteriorRes = nullptr;
      return false;
    }
    // Cuts the file name down to its folder: "a/b/c.dif" gives "a/b", and a name without a slash
    // gives an empty path. The last byte is set by hand so that a cut-off copy still ends in a
    // zero.
    char path[1024];
    dStrncpy(path, file, sizeof(path) - 1);
    path[sizeof(path) - 1] = 0;
    if (char *slash = dStrrchr(path, '/'))
      *slash = 0;
    else
      path[0] = 0;
    for (auto &detail : mInteriorRes->detailLevels)
      if (!detail->prepForRendering(path, file)) {
        Con::errorf("Interior %s: a detail level has no material list.", file);
        NetConnection::setLastError("Unable to prepare interior: %s", file);
        mInteriorRes = nullptr;
        return false;
      }
  } else {
    // The server takes the checksum from its own file; packUpdate sends it for the client's
    // comparison.
    mCRC = mInteriorResHandle.getObject()->crc;
  }

  if (!Parent::onAdd())
    return false;

  const U32 details = getDetailCount();
  // One colour list per detail level, left empty here. Only clients fill them, which is why
  // groundLightAt checks the list's size before it reads.
  mVertexColorsNormal.assign(details, {});
  mVertexColorsAlarm.assign(details, {});
  if (isClientObject())
    freeAlarmLightStates();
  mInteriorFileHash = _StringTable::hashString(file);

  mObjBox = getDetailInterior(0)->boundingBox;
  resetWorldBox();
  setRenderTransform(mObjToWorld);

  // Clearing before the resize drops state left from an earlier add, so every level starts from a
  // fresh entry.
  mLightInfo.clear();
  mLightInfo.resize(details);
  for (U32 d = 0; d < details; ++d) {
    const Interior *interior = getDetailInterior(d);
    InstanceLightSet &set = mLightInfo[d];
    // Both tables are sized before the lights are set up, because updateLightSurfaces is called
    // for each light inside the loop and needs this level's entry ready.
    set.dirtySurfaces.assign(interior->surfaces.size(), false);
    set.surfaceSlots.assign(interior->numLightStateEntries, {});
    set.lights.resize(interior->animatedLights.size());
    for (U32 j = 0; j < interior->animatedLights.size(); ++j) {
      const Interior::AnimatedLight &light = interior->animatedLights[j];
      InstanceLightState &state = set.lights[j];
      state = {};
      // A light without states, or whose first state index lies past the table, keeps the cleared
      // colour instead of reading out of range.
      if (light.stateCount && light.stateIndex < interior->lightStates.size()) {
        const Interior::LightState &first = interior->lightStates[light.stateIndex];
        state.red = first.red;
        state.green = first.green;
        state.blue = first.blue;
      }
      state.alpha = 255;
      state.alarm = (light.flags & 8) ? 1 : 0;
      updateLightSurfaces(d, j);
    }
  }

  // Groups the switchable lights of all levels under the update mask's light bits. Server and
  // client must add the same keys in the same order, since packUpdate sends bare flags with no
  // light number.
  mUpdateGrouper = std::make_unique<LightBitGrouper>(LightGroupFirstBit, LightGroupLastBit);
  for (U32 d = 0; d < details; ++d)
    for (U32 j = 0; j < getDetailInterior(d)->numTriggerableLights; ++j)
      mUpdateGrouper->addKey((d << 16) | j);

  // Each instance gets its own copies of the file's sub-objects, as the resource can be shared and
  // the copies follow this instance's transform. A clone that returns null is left out.
  mInteriorSubObjects.clear();
  mInteriorSubObjects.resize(details);
  for (U32 d = 0; d < details; ++d)
    for (const auto &sub : getDetailInterior(d)->subObjects)
      if (auto copy = sub->clone(this)) {
        copy->onInstanceTransform(this);
        mInteriorSubObjects[d].push_back(std::move(copy));
      }

  if (isClientObject()) {
    mLastLightUpdate = Platform::getVirtualMilliseconds();
    mMaterialMaps.clear();
    for (U32 d = 0; d < details; ++d) {
      Interior *interior = getDetailInterior(d);
      if (interior->lightMapHandle != -1) {
        // The manager is given the address of mLMHandle, the handle by which onRemove and
        // freeAlarmLightStates later find this instance's light maps.
        gInteriorLMManager.addInstance(interior->lightMapHandle, &mLMHandle, this);
        // Until the lighting pass gives the instance maps of its own, it
        // draws with the file's.
        gInteriorLMManager.downloadGLTextures(interior->lightMapHandle);
      }
      // A level without materials still gets an empty list, so that index d in mMaterialMaps
      // always belongs to detail level d. The list is a copy, so applySkin can swap textures
      // without touching other instances.
      if (interior->materialList)
        mMaterialMaps.push_back(std::make_unique<MaterialList>(*interior->materialList));
      else
        mMaterialMaps.push_back(std::make_unique<MaterialList>());
      // Lights from numTriggerableLights on have no network key, so the client starts them itself.
      // With 2 switchable lights out of 5, lights 2, 3 and 4 are started here.
      for (U32 j = interior->numTriggerableLights; j < interior->animatedLights.size(); ++j)
        activateLightByIndex(d, j);
    }
    // The initial update only stores the skin name, because the material lists do not exist until
    // now. It has to be applied after the loop above.
    applySkin();
  }

  // Joining the scene comes last, once boxes, lights and sub-objects are ready to be queried.
  addToScene();
  return true;
}

// Reads the file a second time into a temporary resource and moves its light maps out, leaving the
// shared resource untouched. The result has one list per detail level; on failure out keeps its
// former contents.
bool InteriorInstance::readLightmaps(std::vector<std::vector<std::unique_ptr<GBitmap>>> &out)
{
  Stream *stream = ResManager::isConfinedFileName(mInteriorFileName, "InteriorInstance")
                       ? ResourceManager->openStream(mInteriorFileName)
                       : nullptr;
  if (!stream) {
    Con::errorf("Unable to load interior: %s", mInteriorFileName);
    return false;
  }
  InteriorResource fresh;
  const bool read = fresh.read(*stream);
  // The stream is closed before the result is tested, so a failed read closes it as well.
  ResourceManager->closeStream(stream);
  if (!read)
    return false;
  out.clear();
  out.resize(fresh.detailLevels.size());
  for (U32 d = 0; d < fresh.detailLevels.size(); ++d)
    out[d] = std::move(fresh.detailLevels[d]->lightMaps);
  return true;
}

void InteriorInstance::onRemove()
{
  mConvexList.deleteList();
  // A handle of -1 means the manager has no entry for this instance. This must run while the
  // resource is still held, since the handles of the levels are read from it.
  if (isClientObject() && mInteriorRes && mLMHandle != -1)
    for (U32 d = 0; d < getDetailCount(); ++d) {
      Interior *interior = getDetailInterior(d);
      if (interior->lightMapHandle != -1)
        gInteriorLMManager.removeInstance(interior->lightMapHandle, mLMHandle);
    }
  removeFromScene();
  Parent::onRemove();
}

// ---------------------------------------------------------------------------
// Field edits and the transform

void InteriorInstance::onStaticModified(const char *field)
{
  // Fields written while the object is made are no edits of a placement.
  if (!field || !isProperlyAdded())
    return;
  // dStricmp returns 0 on a match. Moving, turning or scaling a placed interior calls the script
  // function onNeedRelight, except when the interior uses GL lighting.
  if ((!dStricmp(field, "position") || !dStricmp(field, "rotation") || !dStricmp(field, "scale")) &&
      !mUseGLLighting) {
    const char *argv[] = {"onNeedRelight"};
    Con::executeFunction(1, argv);
  }
  // useGLLighting travels only in the initial block of packUpdate, so a change to it has to resend
  // that whole block.
  if (!dStricmp(field, "useGLLighting"))
    setDirtyBits(InitMask);
}

// Remembers the audio blocks before an edit, so that inspectPostApply can tell whether they
// changed.
void InteriorInstance::inspectPreApply()
{
  smSavedAudioProfile = mAudioProfile;
  smSavedAudioEnvironment = mAudioEnvironment;
}

// Audio is sent again only if one of the two pointers differs from its saved value. The transform
// is sent after every edit, changed or not.
void InteriorInstance::inspectPostApply()
{
  if (smSavedAudioProfile != mAudioProfile || smSavedAudioEnvironment != mAudioEnvironment)
    setDirtyBits(AudioMask);
  setDirtyBits(TransformMask);
}

// The sub-objects are told after both transforms are set, so they see the new position. Only the
// server marks the change for sending; a client that did so while unpacking would have no one to
// send it to.
void InteriorInstance::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  setRenderTransform(mat);
  for (auto &level : mInteriorSubObjects)
    for (auto &sub : level)
      sub->onInstanceTransform(this);
  if (isServerObject())
    setDirtyBits(TransformMask);
}

// ---------------------------------------------------------------------------
// Network

void InteriorInstance::writeAudio(BitStream *stream) const
{
  writeDataBlock(stream, reinterpret_cast<SimObject *>(mAudioProfile));
  writeDataBlock(stream, reinterpret_cast<SimObject *>(mAudioEnvironment));
}

// Reads profile first and environment second, the order in which writeAudio puts them.
void InteriorInstance::readAudio(BitStream *stream)
{
  mAudioProfile = findDataBlock<AudioProfile>(stream);
  mAudioEnvironment = findDataBlock<AudioEnvironment>(stream);
}

// The order and width of every write here form a contract with unpackUpdate. The stream carries no
// markers, so one field added, moved or dropped on one side shifts all that follows.
U32 InteriorInstance::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The initial block holds its own transform, alarm, skin and audio, so the function returns
  // after it without writing the incremental parts. The reader returns at the same place.
  if (stream->writeFlag(mask & InitMask)) {
    stream->write(mCRC);
    stream->writeString(mInteriorFileName, 255);
    stream->writeFlag(mShowTerrainInside);
    for (U32 i = 0; i < 16; ++i)
      stream->write(mObjToWorld.m[i]);
    stream->write(mObjScale.x);
    stream->write(mObjScale.y);
    stream->write(mObjScale.z);
    stream->writeFlag(mAlarmState);
    stream->writeString(mSkinBase, 255);
    writeAudio(stream);
    stream->writeFlag(mUseGLLighting);
    return retMask;
  }
  if (stream->writeFlag(mask & TransformMask)) {
    for (U32 i = 0; i < 16; ++i)
      stream->write(mObjToWorld.m[i]);
    stream->write(mObjScale.x);
    stream->write(mObjScale.y);
    stream->write(mObjScale.z);
  }
  // The alarm flag has no mask test in front: it goes out with every later update, at the cost of
  // one bit, and the client compares it with what it has.
  stream->writeFlag(mAlarmState);
  if (mUpdateGrouper)
    for (LightBitGrouper::BitIterator itr(*mUpdateGrouper); !itr.done() && !itr.keyList.empty(); itr.next()) {
      if (!stream->writeFlag(mask & (1u << itr.currentBit)))
        continue;
      for (U32 key : itr.keyList) {
        // Undoes the packing from onAdd: key 65538 gives detail 1 and light 2.
        const U32 detail = key >> 16, light = key & 0xFFFF;
        stream->writeFlag(mLightInfo[detail].lights[light].active != 0);
      }
    }
  if (stream->writeFlag(mask & SkinBaseMask))
    stream->writeString(mSkinBase, 255);
  if (stream->writeFlag(mask & AudioMask))
    writeAudio(stream);
  return retMask;
}

void InteriorInstance::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // Holds the 255 characters that packUpdate allows for a string, plus the closing zero.
  char buffer[256];
  if (stream->readFlag()) {
    stream->read(&mCRC);
    stream->readString(buffer);
    // A remote server's name is read on this machine: it stays inside the game folders.
    if (buffer[0] && connection && connection->isNetworkConnection() && !ResManager::isValidWriteFileName(buffer)) {
      Con::errorf("InteriorInstance: the server's interior file '%s' leaves the game folders; ignored.", buffer);
      // With the name blanked, onAdd will fail to load and refuse the object. The rest of the
      // block is still read, so that the stream stays in step.
      buffer[0] = 0;
    }
    mInteriorFileName = StringTable->insert(buffer);
    mShowTerrainInside = stream->readFlag();
    MatrixF mat;
    for (U32 i = 0; i < 16; ++i)
      stream->read(&mat.m[i]);
    Point3F scale;
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    // The scale is set first because setTransform notifies the sub-objects, which by then should
    // find both values up to date.
    setScale(scale);
    setTransform(mat);
    mAlarmState = stream->readFlag();
    stream->readString(buffer);
    mSkinBase = StringTable->insert(buffer);
    readAudio(stream);
    mUseGLLighting = stream->readFlag();
    mDoGLLighting = mUseGLLighting;
    // The writer stopped here as well; reading on would take bits that belong to the next object.
    return;
  }
  if (stream->readFlag()) {
    MatrixF mat;
    for (U32 i = 0; i < 16; ++i)
      stream->read(&mat.m[i]);
    Point3F scale;
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    setScale(scale);
    setTransform(mat);
  }
  const bool alarm = stream->readFlag();
  // The flag comes with each update, so surfaces are marked only on a real change. The resource is
  // tested first because getDetailInterior needs it, and an interior without alarm lighting
  // ignores the flag.
  if (mInteriorRes && getDetailInterior(0)->hasAlarmState && alarm != mAlarmState) {
    mAlarmState = alarm;
    markLitSurfacesDirty();
  }
  if (mUpdateGrouper)
    for (LightBitGrouper::BitIterator itr(*mUpdateGrouper); !itr.done() && !itr.keyList.empty(); itr.next()) {
      if (!stream->readFlag())
        continue;
      for (U32 key : itr.keyList) {
        const U32 detail = key >> 16, light = key & 0xFFFF;
        if (stream->readFlag())
          activateLightByIndex(detail, light);
        else
          deactivateLightByIndex(detail, light);
      }
    }
  if (stream->readFlag()) {
    stream->readString(buffer);
    mSkinBase = StringTable->insert(buffer);
    // Unlike the initial block, a later skin change must be applied at once, as onAdd will not run
    // again.
    applySkin();
  }
  if (stream->readFlag())
    readAudio(stream);
}

// ---------------------------------------------------------------------------
// Skins and detail forcing

void InteriorInstance::setSkinBase(const char *name)
{
  // A null name or one that differs only in case is ignored, which avoids reloading textures or
  // sending an update for nothing.
  if (!name || !dStricmp(name, mSkinBase))
    return;
  mSkinBase = StringTable->insert(name);
  if (isClientObject())
    applySkin();
  else
    setDirtyBits(SkinBaseMask);
}

// Replaces the ".blnd" ending of material names with the skin's name. In folder "interiors/",
// "wall.blnd" with skin "red" becomes "interiors/wall.red"; the skin "base" maps back to
// "interiors/wall.blnd". Other materials keep their texture.
void InteriorInstance::applySkin()
{
  const char *suffix = !dStricmp(mSkinBase, "base") ? "blnd" : mSkinBase;
  // Material names are relative to the interior's folder, as when the
  // materials were first loaded.
  std::string folder = mInteriorFileName ? mInteriorFileName : "";
  const size_t slash = folder.rfind('/');
  // Keeps the slash, so that names can be appended directly. A file name without a slash gives an
  // empty folder.
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  for (auto &list : mMaterialMaps)
    for (U32 i = 0; i < list->size(); ++i) {
      const char *name = list->getMaterialName(i);
      const U32 length = name ? U32(dStrlen(name)) : 0;
      // The length must exceed 5 so that something is left before the ending. The test also keeps
      // the pointer arithmetic inside the name.
      if (length <= 5 || dStricmp(name + length - 5, ".blnd"))
        continue;
      const std::string texture = folder + std::string(name, length - 5) + "." + suffix;
      TextureHandle skin(texture.c_str(), TexModel);
      // When the skin has no such texture, the material goes back to its own name and not to the
      // skin applied before.
      if (skin && skin.getGLTexture())
        list->getMaterial(i) = skin;
      else
        list->getMaterial(i) = TextureHandle((folder + name).c_str(), TexModel);
    }
}

// On a client the level is stored directly. On the server nothing is sent: the call finds this
// object's ghost through the local connections and sets the level there, so it has an effect only
// where client and server share one process.
void InteriorInstance::setDetailLevel(S32 level)
{
  if (isClientObject()) {
    mForcedDetailLevel = level;
    return;
  }
  NetConnection *toClient = NetConnection::getLocalClientConnection();
  NetConnection *toServer = NetConnection::getConnectionToServer();
  if (!toClient || !toServer)
    return;
  // The ghost index is the name both ends of the connection share for this object; -1 means the
  // client does not have it, so there is nothing to force.
  const S32 index = toClient->getGhostIndex(this);
  if (index == -1)
    return;
  if (auto *ghost = dynamic_cast<InteriorInstance *>(toServer->resolveGhost(index)))
    ghost->mForcedDetailLevel = level;
}

// Recomputes the normal and alarm vertex colours of each detail level from light maps. In onAdd it
// runs before this instance is registered with the light map manager.
void InteriorInstance::freeAlarmLightStates()
{
  const U32 details = getDetailCount();
  mVertexColorsNormal.assign(details, {});
  mVertexColorsAlarm.assign(details, {});
  for (U32 d = 0; d < details; ++d) {
    const Interior *interior = getDetailInterior(d);
    const S32 interiorHandle = interior->lightMapHandle, instanceHandle = mLMHandle;
    // For each light map index the callback prefers the instance's own bitmap. If a handle is
    // negative or out of range, or the bitmap is missing, it falls back to the file's map, and to
    // null when the file has none at that index.
    interior->computeVertexColors(mVertexColorsNormal[d], mVertexColorsAlarm[d], [&](U32 index) -> const GBitmap * {
      if (interiorHandle >= 0 && instanceHandle >= 0 && U32(interiorHandle) < gInteriorLMManager.getInteriorCount()) {
        const InteriorLMManager::InteriorRecord &record = gInteriorLMManager.getInteriorRecord(interiorHandle);
        if (size_t(instanceHandle) < record.instances.size() && record.instances[size_t(instanceHandle)] &&
            index < record.instances[size_t(instanceHandle)]->lightMaps.size())
          if (const GBitmap *own = record.instances[size_t(instanceHandle)]->lightMaps[index].getBitmap())
            return own;
      }
      return index < interior->lightMaps.size() ? interior->lightMaps[index].get() : nullptr;
    });
  }
}

// Does nothing unless the state really changes and detail 0 has alarm lighting. The dirty bit gets
// the object into an update; the flag itself is written there without a look at AlarmMask.
void InteriorInstance::setAlarmMode(bool alarm)
{
  if (!mInteriorRes || !getDetailInterior(0)->hasAlarmState || alarm == mAlarmState)
    return;
  mAlarmState = alarm;
  markLitSurfacesDirty();
  if (isServerObject())
    setDirtyBits(AlarmMask);
}

// Marks surfaces that have light slots, as the others do not change with the lights or the alarm.
// The double bound keeps the loop inside both the surface list and the dirty list.
void InteriorInstance::markLitSurfacesDirty()
{
  for (U32 d = 0; d < mLightInfo.size(); ++d) {
    const Interior *interior = getDetailInterior(d);
    std::vector<bool> &dirty = mLightInfo[d].dirtySurfaces;
    for (U32 s = 0; s < interior->surfaces.size() && s < dirty.size(); ++s)
      if (interior->surfaces[s].lightSlotCount)
        dirty[s] = true;
  }
}

// ---------------------------------------------------------------------------
// Zones

Point3F InteriorInstance::toObjectSpace(const Point3F &p) const
{
  Point3F local;
  mWorldToObj.mulP(p, local);
  // mWorldToObj carries no scale, so the division must follow it. At scale 2, a point 4 units from
  // the origin along an axis after the matrix lies at 2 in the interior's own space.
  local.convolveInverse(mObjScale);
  return local;
}

// Follows the object's chain of zone references i steps. A chain that is empty or too short gives
// zone 0.
U32 InteriorInstance::getCurrZone(U32 i) const
{
  const ZoneRef *ref = SceneGraph::getZoneRefs(this);
  for (U32 k = 0; ref && k < i; ++k)
    ref = ref->nextOfObject;
  return ref ? ref->zone : 0;
}

// A surface without a zone of its own, or an index past the table, takes the first zone that the
// whole object stands in.
U32 InteriorInstance::getZoneNumber(const Interior *interior, U32 surface) const
{
  const S32 zone = surface < interior->surfaceZones.size() ? interior->surfaceZones[surface] : -1;
  if (zone < 0)
    return getCurrZone(0);
  return U32(zone + mZoneRangeStart);
}

bool InteriorInstance::onSceneAdd(SceneGraph *graph)
{
  if (!Parent::onSceneAdd(graph))
    return false;
  // Zone 0 of an interior is the outside and belongs to the scene, so one zone fewer is
  // registered: a file with 5 zones asks for 4.
  if (mInteriorRes && getDetailInterior(0)->zones.size() > 1)
    graph->registerZones(this, U32(getDetailInterior(0)->zones.size() - 1));
  return true;
}

void InteriorInstance::onSceneRemove()
{
  // A range start of -1 means no zones are registered, which holds for interiors that have only
  // the outside zone.
  if (mZoneRangeStart != -1 && mSceneManager)
    mSceneManager->unregisterZones(this);
  Parent::onSceneRemove();
}

U32 InteriorInstance::getPointZone(const Point3F &p)
{
  if (!mInteriorRes)
    return 0;
  const S32 zone = getDetailInterior(0)->getZoneForPoint(toObjectSpace(p));
  // Local zones start at 1 and map onto the range from its first number: with a start of 10, zone
  // 1 becomes 10 and zone 3 becomes 12. Both the outside, 0, and a point in no zone, -1, return 0.
  return zone >= 1 ? U32(mZoneRangeStart + zone - 1) : 0;
}

bool InteriorInstance::getOverlappingZones(SceneObject *object, U32 *zones, U32 *numZones)
{
  *numZones = 0;
  if (!mInteriorRes)
    return true;
  // Builds one matrix from the object's box to the interior's unscaled space: object scale, object
  // transform, world to interior, then the inverse of the interior's scale. The order matters, as
  // each step works on the result of the one before.
  MatrixF xform(true);
  xform.scale(object->getScale());
  // The right operand is a copy because mul writes into xform while it reads its operands.
  xform.mul(object->getTransform(), MatrixF(xform));
  xform.mul(mWorldToObj, MatrixF(xform));
  MatrixF inverseScale(true);
  inverseScale.scale(Point3F(1.0f / mObjScale.x, 1.0f / mObjScale.y, 1.0f / mObjScale.z));
  xform.mul(inverseScale, MatrixF(xform));

  Interior *interior = getDetailInterior(0);
  FrameAllocatorMarker marker;
  // The extra element keeps the request above zero bytes for an empty list. The marker gives the
  // memory back when the function ends, so the pointer must not outlive it.
  U16 *scratch = static_cast<U16 *>(FrameAllocator::alloc(U32(sizeof(U16) * (interior->zones.size() + 1))));
  U32 count = 0;
  const bool outside = interior->getZonesForBox(object->getObjBox(), xform, scratch, count);
  // The caller's array holds MaxQueryZones entries at most, so the surplus is dropped with a
  // warning.
  if (count > MaxQueryZones) {
    Con::warnf("Too many zones returned for query on %s.  Returning first %d", mInteriorFileName,
               S32(MaxQueryZones));
    count = MaxQueryZones;
  }
  for (U32 i = 0; i < count; ++i)
    zones[i] = U32(mZoneRangeStart + scratch[i] - 1);
  *numZones = count;
  return outside;
}

bool InteriorInstance::scopeObject(const Point3F &rootPosition, F32, bool *zoneScopeState)
{
  if (!mInteriorRes)
    return true;
  Interior *interior = getDetailInterior(0);
  const U32 zoneCount = U32(interior->zones.size());
  // The scratch holds the zones of one interior; a larger one is seen whole.
  if (zoneCount > MaxScopeZones) {
    // Starts at 1 because zone 0 is the outside, which is reported through the return value
    // instead.
    for (U32 z = 1; z < zoneCount; ++z)
      zoneScopeState[mZoneRangeStart + z - 1] = true;
    return true;
  }
  static U8 marks[MaxScopeZones];
  // The array is static, so marks from the previous call, perhaps for another interior, have to be
  // wiped first.
  std::fill(marks, marks + MaxScopeZones, U8(0));
  const U32 global = getPointZone(rootPosition);
  // Turns the scene's zone number back into a local one, the reverse of getPointZone: 12 with a
  // range start of 10 gives 3. Zero means outside and stays zero.
  const S32 root = global ? S32(global) - mZoneRangeStart + 1 : 0;
  const bool outside = interior->scopeZones(root, toObjectSpace(rootPosition), marks);
  for (U32 z = 1; z < zoneCount; ++z)
    if (marks[z])
      zoneScopeState[mZoneRangeStart + z - 1] = true;
  return outside;
}

// ---------------------------------------------------------------------------
// Collision

void InteriorInstance::buildConvex(const Box3F &box, Convex *convex)
{
  if (!mInteriorRes)
    return;
  // Drops pieces no longer in use before new ones are linked, so that the list does not grow with
  // each query.
  mConvexList.collectGarbage();

  Box3F local = box;
  mWorldToObj.mul(local);
  local.min.convolveInverse(mObjScale);
  local.max.convolveInverse(mObjScale);
  // The box is now in unscaled object space, the same space as mObjBox, so most distant queries
  // can end here before any hull is looked up.
  if (!local.isOverlapped(mObjBox))
    return;

  Interior *interior = getDetailInterior(0);
  FrameAllocatorMarker marker;
  U16 *hulls = static_cast<U16 *>(FrameAllocator::alloc(U32(sizeof(U16) * (interior->convexHulls.size() + 1))));
  U32 count = 0;
  interior->getHullsForBox(local, hulls, count);
  CollisionWorkingList &wl = convex->getWorkingList();
  for (U32 i = 0; i < count; ++i) {
    bool present = false;
    // The working list is a ring that ends where it began. A hull counts as present only if type,
    // object and hull index all match, since hull numbers repeat from one interior to the next.
    for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl; itr = itr->wLink[0])
      if (itr->mConvex->getType() == InteriorConvexType && itr->mConvex->getObject() == this &&
          static_cast<InteriorConvex *>(itr->mConvex)->hullIndex == hulls[i]) {
        present = true;
        break;
      }
    if (present)
      continue;
    const Interior::ConvexHull &hull = interior->convexHulls[hulls[i]];
    auto *piece = new InteriorConvex;
    piece->mObject = this;
    piece->interior = interior;
    piece->hullIndex = hulls[i];
    piece->box = Box3F(hull.minX, hull.minY, hull.minZ, hull.maxX, hull.maxY, hull.maxZ);
    // The instance's list keeps the piece for later cleanup by collectGarbage or deleteList; the
    // caller's working list only refers to it.
    mConvexList.linkConvex(piece);
    convex->addToWorkingList(piece);
  }
}

bool InteriorInstance::buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &)
{
  if (!mInteriorRes)
    return false;
  // The transform and owner are set before the interior adds polygons, because the list needs them
  // for what it receives.
  polyList->setTransform(&mObjToWorld, mObjScale);
  polyList->setObject(this);
  return getDetailInterior(0)->buildPolyList(polyList, box, mWorldToObj, mObjScale);
}

bool InteriorInstance::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  if (!mInteriorRes)
    return false;
  // The object is stored before the test, so it is set even on a miss; callers must go by the
  // return value.
  info->object = this;
  return getDetailInterior(0)->castRay(start, end, info);
}

// Leaves the colour as it was; interior light under an object comes through groundLightAt instead.
void InteriorInstance::sampleGroundLight(ColorF &) {}

// The vertex colours of the surface the ray hit, at the hit point; a hit
// outside the surface's strip keeps the last target.
bool InteriorInstance::groundLightAt(SceneObject *object, const RayHit &hit, ColorF &out)
{
  auto *instance = dynamic_cast<InteriorInstance *>(object);
  if (!instance || !instance->getResource() || hit.face < 0)
    return false;
  const Interior *interior = instance->getDetailInterior(0);
  // The alarm state picks which of the two colour sets is sampled.
  const auto &perDetail = instance->mAlarmState ? instance->mVertexColorsAlarm : instance->mVertexColorsNormal;
  if (perDetail.empty() || U32(hit.face) >= interior->surfaces.size())
    return false;
  const std::vector<ColorI> &colours = perDetail[0];
  const Interior::Surface &surface = interior->surfaces[hit.face];
  constexpr U32 c_most = 258;
  // The count is capped to the size of the local arrays, so a longer strip is sampled by its first
  // 258 points.
  const U32 count = std::min<U32>(surface.windingCount, c_most);
  // Fewer than three points make no area. The second test also turns away colour lists that were
  // never filled, such as those on the server, where the size is 0.
  if (count < 3 || surface.windingStart + count > colours.size())
    return false;
  Point3F vertices[c_most];
  ColorF vertexColours[c_most];
  for (U32 k = 0; k < count; k++) {
    // Points and colours share the winding index w, not the point index, so a point used by two
    // surfaces can have a different colour in each.
    const U32 w = surface.windingStart + k;
    vertices[k] = interior->points[interior->windings[w]].point;
    const ColorI &c = colours[w];
    vertexColours[k] = ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f);
  }
  Point3F p = hit.point;
  // The hit point comes in world space and the strip's points are unscaled, so the transform is
  // undone first and the scale second.
  instance->getWorldTransform().mulP(p);
  p.convolveInverse(instance->getScale());
  const PlaneF plane = interior->getPlane(surface.planeIndex);
  GroundLight::interiorSample(vertices, vertexColours, count, Point3F(plane.x, plane.y, plane.z), p, out);
  return true;
}

// The comma expression installs the sampling hook during static initialisation; the bool exists
// only to carry that assignment.
static const bool gInteriorGroundLight = (groundLightHooks().interiorSample = InteriorInstance::groundLightAt, true);

// ---------------------------------------------------------------------------
// How far inside

bool InteriorInstance::getPointInsideScale(const Point3F &pos, F32 *factor) const
{
  *factor = 0.0f;
  if (!mInteriorRes)
    return true;
  const Interior *interior = getDetailInterior(0);
  const Point3F local = toObjectSpace(pos);
  const S32 zone = interior->getZoneForPoint(local);
  // A point in no zone counts as fully inside with factor 1, while zone 0, the outside, leaves the
  // factor at 0.
  if (zone == -1) {
    *factor = 1.0f;
    return true;
  }
  if (zone == 0)
    return true;
  const F32 falloff = Con::getFloatVariable("Interior::insideDistanceFalloff", 10.0f);
  const Interior::Zone &z = interior->zones[zone];
  F32 sum = 0.0f;
  bool any = false;
  // Adds up how near the point is to each opening to the outside. Portals between two inner zones
  // are skipped, since only those with zone 0 on one side let the outside in.
  for (U32 k = 0; k < z.portalCount; ++k) {
    const U32 listIndex = z.portalStart + k;
    if (listIndex >= interior->zonePortalList.size())
      break;
    const Interior::Portal &portal = interior->portals[interior->zonePortalList[listIndex]];
    if (portal.zoneFront != 0 && portal.zoneBack != 0)
      continue;
    for (U32 f = 0; f < portal.triFanCount; ++f) {
      const Interior::WindingRange &range = interior->windingRanges[portal.triFanStart + f];
      if (!range.windingCount)
        continue;
      // The mean of the fan's points stands for the opening, so distance is measured to its middle
      // and not to its edge.
      Point3F centroid(0, 0, 0);
      for (U32 w = 0; w < range.windingCount; ++w)
        centroid += interior->points[interior->windings[range.windingStart + w]].point;
      centroid /= F32(range.windingCount);
      const F32 distance = (local - centroid).len();
      // An opening counts 1 at its middle and fades to 0 at the falloff distance. With a falloff
      // of 10 and a distance of 2.5 it adds 0.75. A falloff of zero or less makes it add nothing
      // and avoids the division.
      sum += 1.0f - std::clamp(falloff > 0.0f ? distance / falloff : 1.0f, 0.0f, 1.0f);
      any = true;
    }
  }
  *factor = any ? 1.0f - std::clamp(sum, 0.0f, 1.0f) : 1.0f;
  return true;
}

// An index that is negative or past the last surface, or a missing resource, gives 0, which looks
// the same as a surface with no flags.
U32 InteriorInstance::getSurfaceFlags(S32 surface)
{
  if (!mInteriorRes || surface < 0 || U32(surface) >= getDetailInterior(0)->surfaces.size())
    return 0;
  return getDetailInterior(0)->surfaces[surface].surfaceFlags;
}

// Returns the factor directly; without a resource that is 0, the same as outside.
F32 InteriorInstance::getPointInsideScale(const Point3F &point)
{
  F32 factor = 0.0f;
  getPointInsideScale(point, &factor);
  return factor;
}

// ---------------------------------------------------------------------------
// Script interface

namespace {

// Returns true when the call must stop, so each command tests it first. These commands change
// server state that then reaches clients through updates; oneBlank alters only the spacing of the
// message.
bool refuseClient(InteriorInstance *object, bool oneBlank = false)
{
  if (!object->isClientObject())
    return false;
  Con::errorf(oneBlank ? "InteriorInstance: client objects may not receive console commands. Ignored"
                       : "InteriorInstance: client objects may not receive console commands.  Ignored");
  return true;
}

} // namespace

ConsoleMethod(InteriorInstance, setAlarmMode, void, 3, 3, "")
{
  if (refuseClient(object))
    return;
  // Only "On", in any case, turns the alarm on. Any other word, "true" or "1" included, turns it
  // off.
  object->setAlarmMode(!dStricmp(argv[2], "On"));
}

ConsoleMethod(InteriorInstance, activateLight, void, 3, 3, "")
{
  if (refuseClient(object))
    return;
  object->activateLightByName(argv[2]);
}

ConsoleMethod(InteriorInstance, deactivateLight, void, 3, 3, "")
{
  if (refuseClient(object))
    return;
  object->deactivateLightByName(argv[2]);
}

ConsoleMethod(InteriorInstance, echoTriggerableLights, void, 2, 2, "")
{
  if (refuseClient(object))
    return;
  object->echoTriggerableLights();
}

ConsoleMethod(InteriorInstance, setSkinBase, void, 3, 3, "")
{
  if (refuseClient(object))
    return;
  object->setSkinBase(argv[2]);
}

ConsoleMethod(InteriorInstance, getNumDetailLevels, S32, 2, 2, "") { return S32(object->getDetailCount()); }

// Client objects are allowed here, as setDetailLevel handles both sides itself.
ConsoleMethod(InteriorInstance, setDetailLevel, void, 3, 3, "") { object->setDetailLevel(dAtoi(argv[2])); }

// Drops a ray 2000 units straight down through the client's scene and judges by the interior
// surface it hits first. The point is inside if that surface is not marked as visible from
// outside; hitting no interior means it is not inside.
ConsoleFunction(isPointInside, bool, 2, 4, "")
{
  Point3F point(0, 0, 0);
  // argc counts the function's name, so 2 means one string such as "1 2 3" and 4 means three
  // separate numbers. In the string form, numbers that are missing stay 0. Two numbers, argc 3,
  // are refused below.
  if (argc == 2)
    std::sscanf(argv[1], "%g %g %g", &point.x, &point.y, &point.z);
  else if (argc == 4)
    point.set(F32(dAtof(argv[1])), F32(dAtof(argv[2])), F32(dAtof(argv[3])));
  else {
    Con::errorf("cIsPointInside: invalid parameters");
    return false;
  }
  RayHit hit;
  const Point3F end(point.x, point.y, point.z - 2000.0f);
  if (!gClientContainer.castRay(point, end, InteriorInstance::InteriorObjectType, &hit))
    return false;
  if (hit.face == -1) {
    Con::errorf("cIsPointInside: failed to find hit face on interior");
    return false;
  }
  auto *instance = dynamic_cast<InteriorInstance *>(hit.object);
  if (!instance || !instance->getResource()) {
    Con::errorf("cIsPointInside: invalid interior on collision");
    return false;
  }
  const Interior *interior = instance->getDetailInterior(0);
  // The face comes from the ray hit, so it is checked against detail 0's surfaces before it is
  // used as an index.
  if (U32(hit.face) >= interior->surfaces.size()) {
    Con::errorf("cIsPointInside: failed to find hit face on interior");
    return false;
  }
  return (interior->surfaces[hit.face].surfaceFlags & Interior::SurfaceOutsideVisible) == 0;
}
