#include "sceneGraph/detailManager.h"

#include "platform/platformAssert.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShapeInstance.h"

DetailManager *gDetailManager = nullptr;

namespace {
U32 gManagerSerial = 0;
}

DetailManager::DetailManager() : mSerial(++gManagerSerial) {}

DetailManager::~DetailManager()
{
  for (DetailData *record : mActive)
    delete record;
  for (DetailData *record : mFree)
    delete record;
}

void DetailManager::init()
{
  AssertFatal(!gDetailManager, "DetailManager::init: the manager exists already");
  gDetailManager = new DetailManager;
}

void DetailManager::shutdown()
{
  delete gDetailManager;
  gDetailManager = nullptr;
}

DetailData *DetailManager::allocDetailData()
{
  DetailData *record;
  if (!mFree.empty()) {
    record = mFree.last();
    mFree.pop_back();
  } else {
    record = new DetailData;
  }
  mActive.push_back(record);
  return record;
}

void DetailManager::recordSelection(DetailData *&slot, TSShapeInstance *shape, TSPartInstance *part, S32 level,
                                    F32 intraDetail)
{
  if (level < 0)
    return;
  if (!chosenDetail(slot, shape, part))
    slot = allocDetailData();
  slot->tag = mFrameTag;
  slot->shapeInstance = shape;
  slot->partInstance = part;
  slot->level = level;
  slot->intraDetail = intraDetail;
}

const DetailData *DetailManager::chosenDetail(const DetailData *slot, const TSShapeInstance *shape,
                                              const TSPartInstance *part)
{
  if (!slot)
    return nullptr;
  if (shape ? slot->shapeInstance != shape : slot->partInstance != part || !part)
    return nullptr;
  return slot;
}

void DetailManager::end()
{
  for (S32 i = S32(mActive.size()) - 1; i >= 0; i--) {
    DetailData *record = mActive[i];
    if (record->tag == mFrameTag)
      continue;
    record->shapeInstance = nullptr;
    record->partInstance = nullptr;
    mActive.erase(U32(i));
    mFree.push_back(record);
  }
}

void DetailManager::selectDetail(TSShapeInstance *instance, F32 distance, F32 inverseScale)
{
  const S32 level = instance->selectCurrentDetailScaled(distance * inverseScale);
  if (level < 0)
    return;
  if (instance->mDetailSerial != mSerial)
    instance->mDetailData = nullptr; // a record of a manager that is gone
  instance->mDetailSerial = mSerial;
  recordSelection(instance->mDetailData, instance, nullptr, level, instance->getCurrentIntraDetail());
}

bool DetailManager::applyChosenDetail(TSShapeInstance *instance)
{
  if (instance->mDetailSerial != mSerial)
    return false;
  const DetailData *record = chosenDetail(instance->mDetailData, instance, nullptr);
  if (!record)
    return false;
  instance->setCurrentDetail(record->level, record->intraDetail);
  return true;
}

void DetailManager::selectDetailForInstance(TSPartInstance *part, F32 distance, F32 inverseScale)
{
  part->selectCurrentDetail(distance * inverseScale);
  const S32 level = part->getCurrentObjectDetail();
  if (level < 0)
    return;
  if (part->mDetailSerial != mSerial)
    part->mDetailData = nullptr;
  part->mDetailSerial = mSerial;
  recordSelection(part->mDetailData, nullptr, part, level, part->getCurrentIntraDetail());
}

bool DetailManager::copyChosenDetail(TSPartInstance *part)
{
  if (part->mDetailSerial != mSerial)
    return false;
  const DetailData *record = chosenDetail(part->mDetailData, nullptr, part);
  if (!record)
    return false;
  part->setCurrentObjectDetail(record->level);
  part->setCurrentIntraDetail(record->intraDetail);
  return true;
}

void selectShapeDetail(TSShapeInstance *instance, F32 distance, F32 inverseScale)
{
  if (gDetailManager)
    gDetailManager->selectDetail(instance, distance, inverseScale);
  else
    instance->selectCurrentDetailScaled(distance * inverseScale);
}

bool applyShapeDetail(TSShapeInstance *instance)
{
  return !gDetailManager || gDetailManager->applyChosenDetail(instance);
}

void selectPartDetail(TSPartInstance *part, F32 distance, F32 inverseScale)
{
  if (gDetailManager)
    gDetailManager->selectDetailForInstance(part, distance, inverseScale);
  else
    part->selectCurrentDetail(distance * inverseScale);
}

bool applyPartDetail(TSPartInstance *part)
{
  return !gDetailManager || gDetailManager->copyChosenDetail(part);
}
