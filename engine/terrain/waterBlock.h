// WaterBlock: a large body of liquid, an axis-aligned box whose top face is
// the fluid's animated surface over the terrain. The liquid kinds the game's
// screen filters tell apart: water 0 to 3, lava 4 to 6, quicksand 7.
#pragma once

#include "dgl/textureHandle.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "sim/sceneObject.h"
#include "terrain/fluid.h"

class TerrainBlock;

class AudioEnvironment;

class WaterBlock : public SceneObject {
  typedef SceneObject Parent;

public:
  enum LiquidType {
    Water = 0,
    OceanWater,
    RiverWater,
    StagnantWater,
    Lava,
    HotLava,
    CrustyLava,
    Quicksand,
  };
  static constexpr S32 DepthTextureSize = 512;

  static bool isWater(S32 liquidType) { return liquidType >= 0 && liquidType <= 3; }
  static bool isLava(S32 liquidType) { return liquidType >= 4 && liquidType <= 6; }
  static bool isQuicksand(S32 liquidType) { return liquidType == 7; }

  DECLARE_CONOBJECT(WaterBlock);
  WaterBlock();
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  // The audio environment the field names is watched; when it goes, the
  // field turns null.
  void onStaticModified(const char *slotName) override;
  void onDeleteNotify(SimObject *object) override;
  AudioEnvironment *getAudioEnvironment() const { return mAudioEnvironment; }
  void setTransform(const MatrixF &transform) override;
  void inspectPostApply() override;
  // The update is the whole block, whatever the mask (see packUpdate).
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool onSceneAdd(SceneGraph *graph) override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  // One translucent plane image at the surface; the fluid draws it.
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  // Set by the drawing when the camera is under a block's liquid.
  static bool smCameraSubmerged;
  static S32 smSubmergedType;

  // Binds the terrain the block lies on (null: none, half size 1024 and
  // square size 8) and updates the surface.
  void setTerrain(TerrainBlock *terrain);
  TerrainBlock *getTerrain() const { return mTerrain; }
  void setScale(const Point3F &scale) override;
  // Binds the first terrain of the side's container when none is bound.
  void bindTerrain();
  // Hands the block's area and settings to the fluid and snaps the block to
  // the fluid's grid.
  void updateSurface();

  F32 getSurfaceHeight() const { return mSurfaceHeight; }
  S32 getTerrainHalfSize() const { return mTerrainHalfSize; }
  S32 getLiquidType() const { return mLiquidType; }
  Fluid &getFluid() { return mFluid; }

  bool isUnderwater(const Point3F &point, bool offset = true) const;
  bool isPointSubmerged(const Point3F &point) const { return isUnderwater(point, true); }
  // Object-space ray against the surface plane z = 1.
  bool castRayLocal(const Point3F &start, const Point3F &end, F32 &t, Point3F &point) const;
  // The two 512 x 512 depth textures (alpha in the top byte over white).
  void buildDepthTextures(U32 *first, U32 *second) const;
  void toggleWireFrame();

  enum Textures {
    SurfaceTexture,
    ShoreTexture,
    EnvMapOverTexture,
    EnvMapUnderTexture,
    SubmergeTexture0,
    SubmergeTexture1,
    SpecularMaskTexture,
    TextureCount
  };
  const TextureHandle &getTexture(S32 which) const { return mTextures[which]; }
  // The submerge pair the blocks share (the last block that loaded one);
  // an empty handle without one.
  static TextureHandle getSubmergeTexture(S32 k);
  const TextureHandle &getDepthTexture(S32 k) const { return mDepthTextures[k]; }

protected:
  void loadTextures();
  void rebuildDepthTextures();

  TextureHandle mTextures[TextureCount];
  TextureHandle mDepthTextures[2];
  void watchAudioEnvironment();
  AudioEnvironment *mAudioEnvironment = nullptr;
  AudioEnvironment *mWatchedEnvironment = nullptr;
  bool mUseDepthMask = true;
  StringTableEntry mSurfaceName = nullptr, mShoreName = nullptr, mEnvMapOverName = nullptr,
                   mEnvMapUnderName = nullptr, mSubmergeName[2] = {}, mSpecMaskName = nullptr;
  S32 mLiquidType = OceanWater;
  F32 mDensity = 1.0f, mViscosity = 15.0f;
  F32 mWaveMagnitude = 1.0f, mSurfaceOpacity = 0.75f, mEnvMapIntensity = 0.4f;
  F32 mTessSurface = 50.0f, mTessShore = 60.0f, mSurfaceParallax = 0.5f;
  F32 mFlowAngle = 0.0f, mFlowRate = 0.0f;
  F32 mDistortGridScale = 0.1f, mDistortMag = 0.05f, mDistortTime = 0.5f;
  F32 mShoreDepth = 20.0f, mDepthGradient = 1.0f, mMinAlpha = 0.03f, mMaxAlpha = 1.0f;
  bool mTile = true;
  bool mRemoveWetEdges = false;
  ColorF mSpecColor{1, 1, 1, 1};
  F32 mSpecPower = 6.0f;

  Fluid mFluid;
  TerrainBlock *mTerrain = nullptr;
  S32 mTerrainHalfSize = 1024;
  S32 mTerrainSquareSize = 8;
  F32 mSurfaceHeight = 0.0f;
  bool mEdited = false;
};
