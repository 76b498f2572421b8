// KVG::CCmpPortraitCam: the camera of a HUD portrait (component id 2,
// "PortraitCamera"). It shows the selected object's 2-D portrait image, or,
// when the object has none, films a copy of it (the mimic) that it places
// on one of the map's four diagonals at the terrain's portrait radius,
// dresses like the object and animates from time to time through an idle
// timer.
//
// Update form after the camera interface's part, each a flag then contents:
//   32:  attached flag; when attached, a flag for a mimic ghost, then its
//        ghost index (U32), the portrait point (3 x F32 bits) and the
//        mimicked object's ghost index (U32, -1 none)
//   64:  portrait id (U32)
//   128: hero portrait (flag)
#pragma once

#include "dgl/gTexManager.h"
#include "game/UI/iCmpCamera.h"
#include "game/UI/mapInfo.h"
#include "game/Timer/kvTimer.h"

class GBitmap;

namespace KVG {

class KVGameObj;
class KVGameObjData;

class CCmpPortraitCam : public ICmpCamera {
  typedef ICmpCamera Parent;

public:
  enum MaskBits { TargetMask = 32, PortraitIdMask = 64, HeroMask = 128 };

  CCmpPortraitCam();
  ~CCmpPortraitCam() override;
  DECLARE_CONOBJECT(CCmpPortraitCam);
  static void RegisterComponent(ObjectMan *manager);

  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void onRemove() override;

  S32 GetComponentId() const override { return CID_PORTCAM; }
  S32 GetCameraType() const override { return 3; }
  F32 GetViewHeight() const override { return mPosition.z - mPortraitPoint.z; }
  void Update(F32 dt, const Move *move) override;

  // An object id (a game object or a game-object data block) or 0.
  bool SetTarget(S32 id);
  void PlayIdleAnimation();
  void PlayAnimation(const char *sequence);
  bool LoadObjectPortrait();
  bool RefreshPortraitImage();

  // Where portrait camera id stands: the map's centre plus the radius along
  // one of the four diagonals (id 0-3; any other id along x). z is 0.
  static Point3F PortraitPoint(S32 portraitId, const MapRect &map, F32 radius);
  // For a character: whether it has work, its work object and its gender
  // (0 both, 1 male, 2 female); false for anything else. Filled by the
  // characters.
  static bool (*smCharacterWork)(KVGameObj *object, bool *hasWork, KVGameObj **work, S32 *gender);

  void SetPortraitId(S32 id);
  void SetHeroPortrait(bool hero);
  S32 GetPortraitId() const { return mPortraitId; }
  S32 GetTarget() const { return mTarget; }
  S32 GetMimicked() const { return mMimicked; }
  const Point3F &GetPortraitPoint() const { return mPortraitPoint; }
  KVTimer *GetIdleTimer() const { return mIdleTimer; }
  const TextureHandle &GetPortraitTexture() const { return mPortraitTexture; }
  bool HasPortraitBitmap() const { return mPortraitBitmap != nullptr; }

private:
  void PlacePortraitPoint();
  void ArmIdleTimer(KVGameObjData *data);
  void DeleteIdleTimer();
  void DeleteMimic();
  bool SetPortraitFromFile(const char *name);
  const char *NormalImage(KVGameObj *object, KVGameObjData *data) const;
  const char *WorkImage(KVGameObj *object) const;
  bool WantsWorkPortrait(KVGameObj *object, KVGameObjData *data) const;

  S32 mTarget = 0;
  S32 mMimicked = 0;
  Point3F mPortraitPoint{-275.0f, -275.0f, 0.0f};
  S32 mPortraitId = 0;
  SimObjectPtr<KVTimer> mIdleTimer;
  S32 mAnimationCountdown = 0;
  bool mHeroPortrait = false;
  GBitmap *mPortraitBitmap = nullptr;
  TextureHandle mPortraitTexture;
  bool mWorkPortraitShown = false;
};

} // namespace KVG
