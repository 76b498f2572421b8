// Shapes that effects show for a while: the client-only vfxModel (a shape
// instance with one optional sequence, drawn with the data's alpha
// multiplier times the fade the model adapter and the residue manager set)
// and the ghosted vfxStaticShape, which binds itself to its client
// choreographer under a constraint name and can be hidden.
#pragma once

#include "core/resManager.h"
#include "game/gameBase.h"
#include "game/staticShape.h"
#include "ts/tsShape.h"

class TSShapeInstance;
class TSThread;

class vfxModelData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  vfxModelData();
  DECLARE_CONOBJECT(vfxModelData);
  static void initPersistFields();
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  StringTableEntry shapeFile;
  StringTableEntry sequence;
  F32 sequenceRate = 1.0f;
  F32 alphaMult = 1.0f;
  bool useVertexAlpha = false;
  S32 forceOnMaterialFlags = 0;
  S32 forceOffMaterialFlags = 0;
  bool receiveSunLight = true;
  bool receiveLMLighting = false;
  bool useAdaptiveSelfIllumination = false;
  bool useCustomAmbientLighting = false;
  bool customAmbientSelfIllumination = false;
  ColorF customAmbientLighting{0, 0, 0, 1};

  Resource<TSShape> shape;
};
DefineConsoleType(TypevfxModelDataPtr)

class vfxModel : public GameBase {
  typedef GameBase Parent;

public:
  vfxModel();
  ~vfxModel() override;
  DECLARE_CONOBJECT(vfxModel);
  static void initPersistFields() {}

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void advanceTime(F32 dt) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  void setSequenceRateFactor(F32 factor);
  F32 getAlpha() const;
  // How the alpha reaches the meshes: forced on the instance when the
  // sequence animates visibility or the data asks for vertex alpha (the
  // meshes' own visibility fades multiply with it), else as the meshes'
  // override fade.
  enum AlphaMode { MeshFade, ForcedAlpha };
  AlphaMode getAlphaMode() const;
  // Small textures once the object box's average side, projected from the
  // camera to the nearest point of the render box, times a 350th is under
  // 0.0625.
  static bool usesSmallTextures(const Box3F &objBox, const Box3F &renderWorldBox, const Point3F &camera);
  // The object sun, or the sun in a mission without one (as the shapes
  // around the model are lit).
  LightInfo *getLightingCategory(LightManager *manager) override;
  TSShapeInstance *getShapeInstance() const { return mShapeInstance; }
  vfxModelData *getModelData() const { return mModelData; }
  TSThread *getThread() const { return mThread; }

  // The images the last prepRenderImage queued: opaque, translucent.
  U32 mLastImages[2] = {0, 0};
  F32 mFade = 1.0f;
  F32 mRateFactor = 1.0f;
  bool mVisible = true;

private:
  // The data's scene lighting fields onto the object.
  void copyLightingFields();

  vfxModelData *mModelData = nullptr;
  TSShapeInstance *mShapeInstance = nullptr;
  TSThread *mThread = nullptr;
  bool mSeqAnimatesVis = false;
};

class vfxStaticShape : public StaticShape {
  typedef StaticShape Parent;

public:
  vfxStaticShape();
  DECLARE_CONOBJECT(vfxStaticShape);

  void init(U32 choreographerId, StringTableEntry ghostName);
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void advanceTime(F32 dt) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  bool isGhostPending() const { return mGhostPending; }
  U32 getChoreographerId() const { return mChoreoId; }
  bool mVisible = true;

private:
  U32 mChoreoId = 0;
  bool mGhostPending = false;
  StringTableEntry mGhostName;
};
