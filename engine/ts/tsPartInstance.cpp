#include "ts/tsPartInstance.h"

#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

S32 TSPartInstance::getNumDetails() const
{
  if (!mSizeCutoffs.empty())
    return S32(mSizeCutoffs.size());
  return mSource ? mSource->getShape()->smallestVisibleDL + 1 : 0;
}

void TSPartInstance::selectCurrentDetail(F32 distance)
{
  mCurrentDetail = -1;
  mCurrentIntraDetail = 0.0f;
  if (!mSource)
    return;
  const F32 size = mSource->getProjectedPixelSize(distance);
  const S32 count = getNumDetails();
  const TSShape *shape = mSource->getShape();
  for (S32 i = 0; i < count; i++) {
    const F32 cutoff = mSizeCutoffs.empty() ? (i < shape->details.size() ? shape->details[i].size : -1.0f)
                                            : mSizeCutoffs[U32(i)];
    if (cutoff >= 0.0f && size > cutoff) {
      mCurrentDetail = i;
      mCurrentIntraDetail = 1.0f;
      return;
    }
  }
}
