// Camera effects: CameraShake oscillates the camera on three axes with a
// frequency and amplitude per axis, the amplitude decaying over the
// effect's duration. CameraFXManager (gCamFXMgr) owns the effects that
// explosions start; the client frame updates it, and it deletes the effects
// that have run out.
#pragma once

#include <list>

#include "math/mMatrix.h"
#include "math/mPoint.h"

class CameraFX {
public:
  virtual ~CameraFX() = default;
  virtual void update(F32 dt) = 0;
  bool isExpired() const { return mElapsedTime >= mDuration; }
  const MatrixF &getTrans() const { return mCamFXTrans; }

  F32 mElapsedTime = 0.0f; // seconds
  F32 mDuration = 1.0f;
  MatrixF mCamFXTrans{true};
};

class CameraShake : public CameraFX {
public:
  // Random phases for the second and third axes.
  void init();
  void update(F32 dt) override;
  void fadeAmplitude();

  Point3F mFreq{0.0f, 0.0f, 0.0f};
  Point3F mStartAmp{0.0f, 0.0f, 0.0f};
  Point3F mAmp{0.0f, 0.0f, 0.0f};
  Point3F mTimeOffset{0.0f, 0.0f, 0.0f};
  F32 mFalloff = 10.0f;
};

class CameraFXManager {
public:
  CameraFXManager() = default;
  ~CameraFXManager() { clear(); }
  CameraFXManager(const CameraFXManager &) = delete;
  CameraFXManager &operator=(const CameraFXManager &) = delete;

  // Takes ownership.
  void addFX(CameraFX *fx) { mFXList.push_back(fx); }
  // Advances every effect and deletes those that have expired.
  void update(F32 dt);
  // The product of the effects' transforms.
  MatrixF getTrans() const;
  void clear();
  size_t size() const { return mFXList.size(); }

private:
  std::list<CameraFX *> mFXList;
};

extern CameraFXManager gCamFXMgr;
