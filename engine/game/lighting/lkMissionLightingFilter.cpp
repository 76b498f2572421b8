/*
 * Gives a mission a placeable filter whose data block holds light settings for one zone. The
 * lighting library reaches it only through two hooks, filled here, that turn a plain SimObject
 * into a zone number and a parameter pointer. The settings travel once in the data block, while
 * the object's own update adds just its transform. On the client, onAdd puts the object in a named
 * set and onRemove takes it out again.
 */
#include "game/lighting/lkMissionLightingFilter.h"

#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "console/sim/simSet.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "lightingSystem/lightInfo.h"

IMPLEMENT_CO_DATABLOCK_V1(lkMissionLightingFilterData);
IMPLEMENT_CO_NETOBJECT_V1(lkMissionLightingFilter);

namespace {
// The constant exists for its initialiser, which fills the hook table during static
// initialisation, so start-up code has no call to make.
const bool gFilterHooksFilled = [] {
  MissionLightingFilter::Hooks &hooks = MissionLightingFilter::hooks();
  hooks.zoneOf = [](SimObject *object) -> S32 {
    SceneObject *filter = dynamic_cast<SceneObject *>(object);
    // -1 stands for no zone: the object is no scene object, lies in no zone yet, or the zone hook
    // is not filled. An object that spans several zones answers with its first, index 0.
    if (!filter || !filter->getNumCurrZones() || !lightingHooks().objectZone)
      return -1;
    return lightingHooks().objectZone(filter, 0);
  };
  hooks.paramsOf = [](SimObject *object) -> const MissionLightingFilterParams * {
    lkMissionLightingFilter *filter = dynamic_cast<lkMissionLightingFilter *>(object);
    // The pointer leads into the data block itself, so it is good only while that block lives.
    return filter && filter->getFilterData() ? &filter->getFilterData()->mParams : nullptr;
  };
  return true;
}();
} // namespace

void lkMissionLightingFilterData::initPersistFields()
{
  Parent::initPersistFields();
  typedef lkMissionLightingFilterData Data;
  addField("CinematicFilter", TypeBool, Offset(mParams.cinematicFilter, Data));
  addField("LightingIntensity", TypeF32, Offset(mParams.lightingIntensity, Data));
  addField("LightingFilter", TypeColorF, Offset(mParams.lightingFilter, Data));
  addField("CinematicFilterAmount", TypeF32, Offset(mParams.cinematicFilterAmount, Data));
  addField("CinematicFilterReferenceIntensity", TypeF32, Offset(mParams.cinematicFilterReferenceIntensity, Data));
  addField("CinematicFilterReferenceColor", TypeColorF, Offset(mParams.cinematicFilterReferenceColor, Data));
}

void lkMissionLightingFilterData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(mParams.cinematicFilter);
  stream->write(mParams.lightingIntensity);
  stream->writeColorFloats(&mParams.lightingFilter.red);
  stream->write(mParams.cinematicFilterAmount);
  stream->write(mParams.cinematicFilterReferenceIntensity);
  stream->writeColorFloats(&mParams.cinematicFilterReferenceColor.red);
}

// The reads must keep packData's order and types exactly, since the stream carries no field names
// and one mismatch shifts everything after it.
void lkMissionLightingFilterData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&mParams.cinematicFilter);
  stream->read(&mParams.lightingIntensity);
  stream->readColorFloats(&mParams.lightingFilter.red);
  stream->read(&mParams.cinematicFilterAmount);
  stream->read(&mParams.cinematicFilterReferenceIntensity);
  stream->readColorFloats(&mParams.cinematicFilterReferenceColor.red);
}

lkMissionLightingFilter::lkMissionLightingFilter()
{
  mTypeMask |= StaticObjectType;
  mNetFlags |= ScopeAlways | Ghostable;
}

SimSet *lkMissionLightingFilter::filterSet()
{
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("lkMissionLightingFilterSet"));
  if (!set) {
    set = new SimSet;
    // A set that fails to register does not belong to the Sim, so it is deleted here and callers
    // must expect null.
    if (!set->registerObjectWithName("lkMissionLightingFilterSet")) {
      delete set;
      return nullptr;
    }
    if (SimGroup *root = Sim::getRootGroup())
      root->addObject(set);
  }
  return set;
}

bool lkMissionLightingFilter::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The object has no shape to take a size from, so it gets a unit cube about its origin.
  // resetWorldBox has to follow, as the world box is derived from this one.
  mObjBox.min.set(-0.5f, -0.5f, -0.5f);
  mObjBox.max.set(0.5f, 0.5f, 0.5f);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  if (isClientObject())
    if (SimSet *set = filterSet())
      set->addObject(this);
  addToScene();
  return true;
}

void lkMissionLightingFilter::onRemove()
{
  // Looks the set up directly instead of through filterSet(), which would make a new set during
  // teardown if the old one had already gone.
  if (isClientObject())
    if (SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("lkMissionLightingFilterSet")))
      set->removeObject(this);
  removeFromScene();
  Parent::onRemove();
}

void lkMissionLightingFilter::inspectPostApply()
{
  Parent::inspectPostApply();
  setDirtyBits(0xFFFFFFFF);
}

bool lkMissionLightingFilter::onNewDataBlock(GameBaseData *dataBlock)
{
  // A block of another class casts to null and is refused before the parent sees it.
  mFilterData = dynamic_cast<lkMissionLightingFilterData *>(dataBlock);
  return mFilterData && Parent::onNewDataBlock(dataBlock);
}

U32 lkMissionLightingFilter::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Written whatever the mask says, because unpackUpdate reads it without a flag.
  stream->writeAffineTransform(mObjToWorld);
  return retMask;
}

void lkMissionLightingFilter::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  MatrixF transform;
  stream->readAffineTransform(transform);
  setTransform(transform);
  setRenderTransform(transform);
}
