/*
 * The manager owns its effects: update() advances each one and deletes those that have expired,
 * and getTrans() multiplies the remaining transforms in list order, giving identity when there are
 * none.
 */
#include "game/fx/cameraFXMgr.h"

#include <cmath>

#include "math/mRandom.h"

CameraFXManager gCamFXMgr;

void CameraShake::init()
{
  mTimeOffset.x = 0.0f;
  mTimeOffset.y = gGlobalRandom.randF();
  mTimeOffset.z = gGlobalRandom.randF();
}

void CameraShake::fadeAmplitude()
{
  F32 p = mElapsedTime / mDuration;
  if (p > 1.0f)
    p = 1.0f;
  // With a falloff of 10, halfway through the base is 6 and the amplitude 1/36 of its start.
  const F32 base = 1.0f + p * mFalloff;
  const F32 k = 1.0f / (base * base);
  mAmp = mStartAmp * k;
}

void CameraShake::update(F32 dt)
{
  mElapsedTime += dt;
  fadeAmplitude();
  constexpr F32 twoPi = 6.2831853f;
  Point3F offset;
  for (S32 a = 0; a < 3; a++)
    (&offset.x)[a] = std::sin(twoPi * ((&mTimeOffset.x)[a] + mElapsedTime) * (&mFreq.x)[a]) * (&mAmp.x)[a];
  // One unit of offset also tilts the camera by ten degrees.
  const F32 toRadians = 10.0f * 3.14159265f / 180.0f;
  mCamFXTrans.set(EulerF(offset.x * toRadians, offset.y * toRadians, offset.z * toRadians));
  mCamFXTrans.setPosition(offset);
}

void CameraFXManager::update(F32 dt)
{
  for (auto it = mFXList.begin(); it != mFXList.end();) {
    (*it)->update(dt);
    if ((*it)->isExpired()) {
      delete *it;
      // erase() returns the following element, so the loop must not step again.
      it = mFXList.erase(it);
    } else {
      ++it;
    }
  }
}

MatrixF CameraFXManager::getTrans() const
{
  MatrixF total(true);
  for (const CameraFX *fx : mFXList)
    total.mul(fx->getTrans());
  return total;
}

void CameraFXManager::clear()
{
  for (CameraFX *fx : mFXList)
    delete fx;
  mFXList.clear();
}
