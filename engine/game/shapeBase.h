// ShapeBase: the game object that owns a shape instance: four script
// animation threads, eight mounted image slots with their state machines
// (shapeImage.cpp), a fade, a shape name and a skin, collision against the
// shape's collision and line-of-sight details, eye, mount and camera
// transforms, and its saved-game record. ShapeBaseData is its data block:
// the shape file and what preload finds in it by name.
//
// Update form after GameBase's part (mask bits):
//   flag (0x100): animation time scale F32
//   flag (any of 0x1FFFE0), then
//     flag (threads 0x200 << slot): per slot flag, sequence 6, state 2, forward, atEnd
//     flag (images 0x2000 << slot): per slot flag, [flag, id - 3 in 12], skin tag,
//       loaded, fire count 3, [firing flag in a first update]
//     flag (0x1A0): flag fade (0x80) [...], flag shape name (0x20) [tag],
//       flag skin (0x100) [tag]
#pragma once

#include "collision/convex.h"
#include "core/resManager.h"
#include "dgl/textureHandle.h"
#include "game/fx/particleEmitter.h"
#include "game/gameBase.h"
#include "game/shapeCollision.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/objectShadows.h"
#include "sim/netStringTable.h"
#include "ts/tsShape.h"

class ShapeBaseImageData;
class SceneRenderImage;
class SceneState;
class TSShapeInstance;
class TSThread;
class ShapeBase;
class Stream;
struct ImageState;

class ShapeBaseData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum { NumMountPoints = 32, AIRepairNode = 31, MaxHudSlots = 8 };

  ShapeBaseData();
  ~ShapeBaseData() override;
  DECLARE_CONOBJECT(ShapeBaseData);
  static void initPersistFields();

  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  bool preload(bool server, char errorBuffer[256]) override;

  // The defaults packData compares the camera and physics floats with.
  static const ShapeBaseData &prototype();

  bool shadowEnable = false;
  bool shadowCanMove = false;
  bool shadowCanAnimate = false;
  StringTableEntry shapeFile;
  StringTableEntry cloakTexture;
  bool emap = false;
  SimDataBlock *explosion = nullptr;
  SimDataBlock *underwaterExplosion = nullptr;
  SimDataBlock *debris = nullptr;
  bool renderWhenDestroyed = true;
  StringTableEntry debrisShapeName;
  F32 mass = 1.0f;
  F32 drag = 0.0f;
  F32 density = 1.0f;
  F32 maxEnergy = 0.0f;
  F32 maxDamage = 1.0f;
  F32 disabledLevel = 1.0f;
  F32 destroyedLevel = 1.0f;
  F32 repairRate = 0.0033f;
  bool inheritEnergyFromMount = false;
  bool isInvincible = false;
  F32 cameraMaxDist = 0.0f;
  F32 cameraMinDist = 0.2f;
  F32 cameraDefaultFov = 90.0f;
  F32 cameraMinFov = 5.0f;
  F32 cameraMaxFov = 120.0f;
  bool firstPersonOnly = false;
  bool useEyePoint = false;
  bool observeThroughObject = false;
  StringTableEntry hudImageNameFriendly[MaxHudSlots];
  StringTableEntry hudImageNameEnemy[MaxHudSlots];
  bool hudRenderCenter[MaxHudSlots];
  bool hudRenderModulated[MaxHudSlots];
  bool hudRenderAlways[MaxHudSlots];
  bool hudRenderDistance[MaxHudSlots];
  bool hudRenderName[MaxHudSlots];
  bool renderPolygonOffset = false;
  F32 polygonOffsetLevel = 0.0f;
  bool aiAvoidThis = false;
  bool computeCRC = false;

  S32 debrisId = 0;
  S32 explosionId = 0;
  S32 underwaterExplosionId = 0;
  Resource<TSShape> debrisShapeResource;
  Resource<TSShape> shapeResource;
  U32 shapeCrc = 0;
  S32 eyeNodeIndex = -1;
  S32 cameraNodeIndex = -1;
  S32 shadowNodeIndex = -1;
  S32 mountNodeIndices[NumMountPoints];
  S32 debrisDetailIndex = -1;
  S32 damageSequenceIndex = -1;
  S32 visibilitySequenceIndex = -1;
  TextureHandle hudImageFriendly[MaxHudSlots];
  TextureHandle hudImageEnemy[MaxHudSlots];
  Vector<S32> collisionDetailIndices;
  Vector<Box3F> collisionDetailBounds;
  Vector<S32> losDetailIndices;
  F32 shadowSimpleLevel = 2.0f;
  F32 shadowCutoffLevel = 2.0f;
};

// The collision and line-of-sight details of a shape: a detail whose name
// holds "collision-" (any case) pairs with the detail "LOS-<i + 9>" or
// serves itself; details holding "los-" not yet listed follow. Names are
// compared without case; the shape's interned names are left as they are.
void findCollisionDetails(const TSShape *shape, Vector<S32> &collision, Vector<S32> &los);

// One collision hull of one collision detail.
class ShapeBaseConvex : public ShapeHullConvex {
public:
  ShapeBaseConvex();
  TSShapeInstance *shapeInstance() const override;
  S32 detail() const override;

  ShapeBase *shapeBase = nullptr;
};

class ShapeBase : public GameBase {
  typedef GameBase Parent;
  friend class ShapeBaseConvex;

public:
  enum {
    ShapeBaseObjectType = 0x4,
    MaxScriptThreads = 4,
    MaxMountedImages = 8,
    MaxSequenceIndex = 62,
  };
  enum MaskBits : U32 {
    NameMask = 0x20,
    FadeMask = 0x80,
    SkinMask = 0x100,
    ThreadMaskN = 0x200,
    ThreadMask = 0x1E00,
    ImageMaskN = 0x2000,
    ImageMask = 0x1FE000,
    InitialUpdateMask = 0x4,
  };
  enum ThreadState : U32 { Play = 0, Stop = 1, Pause = 2 };

  struct ScriptThread {
    TSThread *thread = nullptr;
    U32 state = Stop;
    S32 sequence = -1;
    F32 position = 0.0f;
    bool atEnd = false;
    bool forward = true;
  };

  struct MountedImage {
    struct ImageEmitter {
      S32 node = -1;
      F32 time = 0.0f;
      SimObjectPtr<ParticleEmitter> emitter;
    };
    ShapeBaseImageData *dataBlock = nullptr;
    const ImageState *state = nullptr;
    ShapeBaseImageData *pendingImage = reinterpret_cast<ShapeBaseImageData *>(-1);
    NetStringHandle skinNameHandle;
    NetStringHandle pendingSkinHandle;
    bool loaded = false;
    bool pendingLoaded = false;
    F32 stateTimeLeft = 0.0f;
    U32 fireCounter = 0;
    TSShapeInstance *shapeInstance = nullptr;
    TSThread *ambientAnimThread = nullptr;
    TSThread *sequenceThread = nullptr;
    TSThread *flashVisThread = nullptr;
    TSThread *spinAnimThread = nullptr;
    bool soundLooping = false;
    U32 soundHandle = 0; // the state sound on a client (an audio handle, 0 = none)
    ImageEmitter emitters[3];
    LightInfo light; // the image's light, while it has a light type

    static ShapeBaseImageData *noPending() { return reinterpret_cast<ShapeBaseImageData *>(-1); }
  };

  ShapeBase();
  ~ShapeBase() override;
  DECLARE_CONOBJECT(ShapeBase);
  static void initPersistFields();
  static void consoleInit();

  // A script's slot argument: true for 0 .. count - 1.
  static bool parseSlot(const char *text, U32 count, U32 &slot);

  bool onAdd() override;
  void onRemove() override;
  void onSceneRemove() override;
  void onDeleteNotify(SimObject *object) override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  F32 getUpdatePriority(ScopeQuery *focus, U32 updateMask, S32 updateSkips) override;
  void onScopeQuery(NetConnection *connection, ScopeQuery *query) override;
  void buildConvex(const Box3F &box, Convex *convex) override;
  bool buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &sphere) override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  // CRC-32 of what writePacketData writes.
  U32 getPacketDataChecksum(GameConnection *connection) override;

  // ---- saved game: four thread records ----
  virtual bool saveState(Stream &stream);
  virtual bool loadState(Stream &stream);

  // ---- collision callbacks (server only) ----
  virtual void onCollision(ShapeBase *object, const Point3F &velocity);
  virtual void onImpact(const Point3F &velocity);
  virtual void onImpactObject(SceneObject *object, const Point3F &velocity);

  // ---- mounted images (shapeImage.cpp) ----
  virtual void setImage(U32 slot, ShapeBaseImageData *data, const NetStringHandle &skin, bool loaded);
  virtual void onImageRecoil(U32, S32) {}
  // A client throws the image's casing debris out of its eject node.
  virtual void ejectShellCasing(U32 slot);
  virtual bool mountImage(ShapeBaseImageData *data, U32 slot, bool loaded, const NetStringHandle &skin);
  virtual bool unmountImage(U32 slot);
  ShapeBaseImageData *getMountedImageData(U32 slot) const;
  ShapeBaseImageData *getPendingImage(U32 slot) const;
  bool isImageFiring(U32 slot) const;
  bool isImageMounted(ShapeBaseImageData *data) const;
  S32 getMountSlot(ShapeBaseImageData *data) const;
  S32 getImageSkinTag(U32 slot) const;
  const char *getImageState(U32 slot) const;
  bool getImageLoaded(U32 slot) const;
  void setImageLoaded(U32 slot, bool loaded);
  const MountedImage &getImageSlot(U32 slot) const { return mMountedImageList[slot]; }
  void updateImageState(U32 slot, F32 dt);
  void updateImageAnimation(U32 slot, F32 dt);
  void getImageTransform(U32 slot, MatrixF *mat);
  // The image transform times the image's node (-1: the image transform);
  // an empty slot gives the object transform.
  void getImageNodeTransform(U32 slot, S32 node, MatrixF *mat);
  void getImageNamedNodeTransform(U32 slot, const char *nodeName, MatrixF *mat);
  // The same from the render transforms.
  void getRenderImageTransform(U32 slot, MatrixF *mat);
  void getRenderImageNodeTransform(U32 slot, S32 node, MatrixF *mat);
  void getMuzzleTransform(U32 slot, MatrixF *mat);
  void getRetractionTransform(U32 slot, MatrixF *mat);
  // The muzzle's forward axis, aimed at what the eye looks at when the
  // image corrects it and the controlling client looks in first person.
  virtual void getMuzzleVector(U32 slot, Point3F *vec);
  void getMuzzlePoint(U32 slot, Point3F *point);
  // Adds the lights of the lit images (constant, pulsing or after a shot);
  // none in the mission lighting pass.
  void registerImageLights(LightManager *manager, bool lightingPass);

  // ---- names, skins, threads, fade ----
  virtual void setSkinName(const char *name);
  void setShapeName(const char *name);
  const char *getShapeName() const { return mShapeNameHandle.getString(); }
  const char *getSkinName() const { return mSkinNameHandle.getString(); }
  U32 getSkinHash() const { return mSkinHash; }
  void setFileMount(U32 slot, const char *name);
  StringTableEntry getFileMount(U32 slot) const { return slot < MaxMountedImages ? mFileMount[slot] : nullptr; }
  StringTableEntry getAppliedMountName(U32 slot) const
  {
    return slot < MaxMountedImages ? mAppliedMountNames[slot] : nullptr;
  }

  bool setThreadSequence(U32 slot, S32 sequence, bool reset = true);
  bool setThreadPlaying(U32 slot);
  bool setThreadStopped(U32 slot);
  bool setThreadPaused(U32 slot);
  bool setThreadForward(U32 slot, bool forward);
  bool clearThread(U32 slot);
  void updateThread(ScriptThread &thread);
  void advanceThreads(F32 dt);
  const ScriptThread &getScriptThread(U32 slot) const { return mScriptThread[slot]; }

  void startFade(F32 time, F32 delay, bool fadeOut);
  F32 getFadeValue() const { return mFadeValue; }
  bool isFading() const { return mFadeRunning; }
  bool isFadingOut() const { return mFadeOut; }
  F32 getFadeTime() const { return mFadeDuration; }

  TSShapeInstance *getShapeInstance() const { return mShapeInstance; }
  TSShape *getShape() const;
  ShapeBaseData *getShapeData() const { return mShapeData; }
  bool isFirstPerson();
  F32 getAnimationTimeScale() const { return mAnimationTimeScale; }
  void setAnimationTimeScale(F32 scale);

  // ---- eye, mount and camera ----
  virtual void getEyeTransform(MatrixF *mat);
  virtual void getRenderEyeTransform(MatrixF *mat);
  virtual void getMountTransform(U32 mountPoint, MatrixF *mat);
  virtual void getRenderMountTransform(U32 mountPoint, MatrixF *mat);
  virtual void getCameraParameters(F32 *min, F32 *max, Point3F *offset, MatrixF *rot);
  // The camera at the position factor (0 first person .. 1 third person).
  virtual void getCameraTransform(F32 *pos, MatrixF *transform);
  Point3F getAIRepairPoint();
  bool isFirstPersonOnly() const { return mShapeData && mShapeData->firstPersonOnly; }
  bool usesEyePoint() const { return mShapeData && mShapeData->useEyePoint; }

  virtual ShapeBase *getControlObject() const { return nullptr; }
  virtual void setControlObject(ShapeBase *) {}
  virtual F32 getCameraFov() { return 90.0f; }
  virtual F32 getDefaultCameraFov() { return 90.0f; }
  virtual void setCameraFov(F32) {}
  virtual bool isValidCameraFov(F32) { return true; }

  // ---- rendering ----
  virtual S32 getSortType() const { return 3; }
  virtual void onPrepRenderImageDone() {}
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  // The scene's environment map on the instance when the data block's emap
  // and $pref::environmentMaps are set and the scene has one; else off.
  static void setupEnvironmentMap(TSShapeInstance *instance, SceneState *state, bool emap);
  // Whether an object of the box seen from the camera is small enough on
  // screen to draw with the small textures: the projected average side of
  // the box, times the factor, below 0.0625.
  static bool usesSmallTextures(const Box3F &objBox, const Box3F &renderWorldBox, const Point3F &camera,
                                F32 factor = 0.04f);
  // The object's lights (LightManager::setupObjectLights) and the shape
  // renderer's self-illumination colour while adaptive self-illumination is
  // on for it; endObjectLights puts both back after the draw.
  static void beginObjectLights(SceneObject *object);
  static void endObjectLights();
  virtual void renderShape(SceneState *state, SceneRenderImage *image);
  // Whether renderShape draws nothing but the shape instance, so that a
  // translucent image of a shape with no translucent parts draws only the
  // shadow (renderShadowOnly, without the object's lights).
  virtual bool drawsOnlyInstance() const { return true; }
  // Whether the image is the translucent one of the shape that draws only
  // its shadow (renderShadowOnly).
  bool carriesOnlyShadow(const SceneRenderImage &image) const;
  // Whether renderShadow would draw any shadow now, with the frame's lights
  // (StaticShape's renderShadow draws through the same shadow set).
  bool drawsShadow();
  void renderShadowOnly(SceneState *state);
  // Queues the opaque image of the object's own shape in the shape batch:
  // false when it must be drawn the usual way.
  bool queueInShapeBatch(SceneState *state);
  // SceneRenderImage::warm of the opaque image of the object's own shape:
  // prefetches what queueInShapeBatch reads of the object and its shape.
  static void warmRender(const SceneRenderImage &image, U32 step);
  // SceneGraph::Hooks::warmObject: prefetches what prepRenderImage reads of
  // a ShapeBase and its shape.
  static void warmPrep(const SceneObject *object, U32 step);
  virtual void renderMountedImage(SceneState *state, SceneRenderImage *image);
  // Draws the object's dynamic shadow through its shadow set when the data
  // block enables shadows.
  virtual void renderShadow(F32 dist, F32 fogAmount);
  lkObjectShadows &getShadowSet() { return mShadowSet; }

  U32 getLastRenderFrame() const { return mLastRenderFrame; }

protected:
  // The affine transform and the scale (three F32) of an update.
  static void writeTransformAndScale(BitStream *stream, const MatrixF &mat, const Point3F &scale);
  static void readTransformAndScale(BitStream *stream, MatrixF &mat, Point3F &scale);
  static bool setSkinField(void *object, const char *data);
  template <U32 Slot> static bool setFileMountField(void *object, const char *data);
  void resetImageSlot(U32 slot);
  void startImageSound(MountedImage &image, const ImageState &state);
  void startImageEmitter(MountedImage &image, const ImageState &state);
  static void stopImageSound(MountedImage &image);
  void enterImageState(U32 slot, S32 state, bool force = false);
  void restartFlash(MountedImage &image);
  U32 fireStateOf(U32 slot) const;
  void imageScript(U32 slot, const char *name);
  // The image (or its node's) transform from the object's or its render transforms.
  void imageTransform(U32 slot, bool render, MatrixF *mat);
  void imageNodeTransform(U32 slot, S32 node, bool render, MatrixF *mat);
  void replaceHandle(NetStringHandle &handle, const char *text);
  void resetThread(ScriptThread &thread);
  // Every write of a script slot's thread, which keeps mThreadSlotsInUse.
  void setScriptThread(ScriptThread &slot, TSThread *thread);

  ShapeBaseData *mShapeData = nullptr;
  ScriptThread mScriptThread[MaxScriptThreads];
  MountedImage mMountedImageList[MaxMountedImages];
  // A bit a slot with an image data block: the per-frame and per-tick
  // walks of the slots skip a shape with none without reading them.
  U8 mImageSlotsInUse = 0;
  // A bit a script slot with a thread: the per-frame walk of the threads
  // skips a shape with none without reading them.
  U8 mThreadSlotsInUse = 0;
  lkObjectShadows mShadowSet;
  StringTableEntry mFileMount[MaxMountedImages];
  bool mPropagateMnt = false;
  StringTableEntry mAppliedMountNames[MaxMountedImages];
  Convex mConvexList;
  NetStringHandle mSkinNameHandle;
  StringTableEntry mSkin;
  NetStringHandle mShapeNameHandle;
  U32 mImageLightStart = 0;
  // In the client's light set while an image with a light is mounted.
  class ImageLights : public LightSource {
  public:
    explicit ImageLights(ShapeBase *owner) : mOwner(owner) {}
    ~ImageLights() override;
    void registerLights(LightManager *manager, bool lightingPass) override;
    void update();

  private:
    ShapeBase *mOwner;
    bool mInLightSet = false;
  };
  ImageLights mImageLights{this};
  TSShapeInstance *mShapeInstance = nullptr;
  bool mFadeOut = true;
  bool mFadeRunning = false;
  F32 mFadeValue = 1.0f;
  F32 mFadeElapsed = 0.0f;
  F32 mFadeDuration = 1.0f;
  F32 mFadeDelay = 0.0f;
  U32 mLastRenderFrame = 0;
  U32 mSkinHash = 0;
  F32 mAnimationTimeScale = 1.0f;
  SceneState *mLastPrepState = nullptr;
  U32 mLastPrepKey = 0;
};

// The engine main adds one per rendered frame.
extern U32 renderFrameNumber;
// "pref::environmentMaps": shapes use environment maps only while it is set.
extern bool gRenderEnvironmentMaps;
