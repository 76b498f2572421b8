// The rotating quad: a textured square in the object's x-z plane that spins
// about the object's z axis at QuadRotateSpeed degrees a second.
#pragma once

#include "dgl/textureHandle.h"
#include "math/mColor.h"
#include "sim/sceneObject.h"

class fxRenderObject : public SceneObject {
  typedef SceneObject Parent;

public:
  enum MaskBits : U32 { UpdateMask = 0x1 };
  fxRenderObject();
  DECLARE_CONOBJECT(fxRenderObject);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  // Turns the square by the time since the last draw; false without a
  // texture (the time still advances).
  bool advanceRotation(U32 now);
  F32 getRotation() const { return mRotation; }

  F32 quadSize = 5.0f;
  F32 quadRotateSpeed = 90.0f;
  StringTableEntry texture;
  ColorI objColor{255, 0, 0, 255};

private:
  void updateBox();
  TextureHandle mTexture;
  F32 mRotation = 0.0f;
  U32 mLastTime = 0;
};
