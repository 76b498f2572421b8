// StaticShape: the ShapeBase that stands still: the base of the game's world
// objects and disasters. Adds per-object lighting fields that travel to
// clients, a powered flag, prop timing fields, the prop timer it owns and a
// direct path that moves the local client copy at once. ScopeAlwaysShape is
// a StaticShape every client always receives.
//
// Update form after ShapeBase's part (mask bits):
//   flag (0x200000): transform (affine), scale 3 x F32
//   flag powered
//   flag (0x400000): lighting flags, ambient colour 4 x 8 bits, flag,
//     light-group ghosts (count 3 bits, 12 bits each, at most 7)
#pragma once

#include "game/shapeBase.h"

class StaticShapeData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  StaticShapeData();
  DECLARE_CONOBJECT(StaticShapeData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  bool noIndividualDamage = false;
  S32 dynamicTypeField = 0;
  bool reloadProduce = false;
  F32 animationOffset = 0.0f;
  F32 animationLowTime = 0.0f;
  F32 animationHighTime = 0.0f;
  F32 idleTime = 0.0f;
};

class StaticShape : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum MaskBits : U32 {
    PositionMask = 0x200000,
    LightingMask = 0x400000,
    NextFreeMask = 0x800000,
  };
  enum { StaticObjectType = 0x1, MaxLightGroups = 7 };

  StaticShape();
  ~StaticShape() override;
  DECLARE_CONOBJECT(StaticShape);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void interpolateTick(F32) override {}
  void setTransform(const MatrixF &mat) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void renderShadow(F32 dist, F32 fogAmount) override;

  bool getPowered() const { return mPowered; }
  void setPowered(bool powered) { mPowered = powered; }
  bool getTransformViaNetwork() const { return mTransformViaNetwork; }
  void setTransformViaNetwork(bool on) { mTransformViaNetwork = on; }
  S32 getPropTimerId() const { return mPropTimerId; }
  void setPropTimerId(S32 id) { mPropTimerId = id; }

protected:
  StaticShapeData *mStaticData = nullptr;
  bool mPowered = false;
  bool mTransformViaNetwork = true;
  S32 mPropTimerId = 0;
  F32 mStartTime = 0.0f;
  F32 mEndTime = 0.0f;
  F32 mFadeTimeField = 0.0f;
  bool mPropFading = false;
  F32 mAnimationOffset = 0.0f;
};

class ScopeAlwaysShapeData : public StaticShapeData {
  typedef StaticShapeData Parent;

public:
  DECLARE_CONOBJECT(ScopeAlwaysShapeData);
};

class ScopeAlwaysShape : public StaticShape {
  typedef StaticShape Parent;

public:
  enum { ShadowCasterObjectType = 0x400 };
  ScopeAlwaysShape();
  DECLARE_CONOBJECT(ScopeAlwaysShape);
  static void initPersistFields() { Parent::initPersistFields(); }
};
