// volumeLight: a shaft of light through a rectangular opening: a quad for
// the opening and a row of curtains spreading away from a virtual point light
// lpDistance behind it, fading from the foot colour to the tail colour. It is
// a light object and registers its light like one.
//
// Update (after lkLightObject), always: the transform (affine), Texture
// string, lpDistance, ShootDistance, Xextent, Yextent F32, SubdivideU,
// SubdivideV S32, FootColour, TailColour 4 bytes each.
#pragma once

#include "game/lighting/lkLightObject.h"

class volumeLight : public lkLightObject {
  typedef lkLightObject Parent;

public:
  volumeLight();
  DECLARE_CONOBJECT(volumeLight);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  void updateLightBox() override;

  // The setters scripts and the effects reach; each marks the update.
  void setTexture(const char *name);
  void setLpDistance(F32 value);
  void setShootDistance(F32 value);
  void setXextent(F32 value);
  void setYextent(F32 value);
  void setSubdivideU(S32 value);
  void setSubdivideV(S32 value);
  void setFootColour(const ColorF &colour);
  void setTailColour(const ColorF &colour);

  // The curtain steps drawn: SubdivideU, at least 1.
  S32 curtainSteps() const { return mSubdivideU < 1 ? 1 : mSubdivideU; }
  // The far low and high points of step j (object space).
  void curtainEnds(S32 j, Point3F &low, Point3F &high) const;

  StringTableEntry mTextureName;
  F32 mLpDistance = 8.0f;
  F32 mShootDistance = 15.0f;
  F32 mXextent = 6.0f;
  F32 mYextent = 6.0f;
  S32 mSubdivideU = 32;
  S32 mSubdivideV = 32;
  ColorF mFootColour{1, 1, 1, 0.2f};
  ColorF mTailColour{0, 0, 0, 0};

private:
  void changed(bool box);

  TextureHandle mTexture;
  bool mAdded = false;
};
