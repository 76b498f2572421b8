// TSShapeInstance: one animatable, renderable copy of a shared TSShape:
// node transforms after animation, object visibility and frames, animation
// threads (tsThread.cpp), the current detail level, a material list that may
// be private (skins), fog, and per-subtree dirty flags (tsAnimate.cpp).
// Collision queries are in tsShapeInstanceCollision.cpp. Main thread only:
// animation and queries share class-wide work arrays.
#pragma once

#include <memory>

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/mColor.h"
#include "math/mMatrix.h"
#include "ts/tsIntegerSet.h"
#include "ts/tsShape.h"

struct DetailData;
struct TSDecalMesh;

class TSMaterialList;
class TSThread;
class TSMesh;
class AbstractPolyList;
class ConvexFeature;
class GBitmap;
struct RayHit;
class Stream;

class TSShapeInstance {
public:
  enum DirtyFlags : U32 {
    TransformDirty = 0x01,
    VisDirty = 0x02,
    FrameDirty = 0x04,
    MatFrameDirty = 0x08,
    DecalDirty = 0x10,
    IflDirty = 0x20,
    ThreadDirty = 0x40,
    AllDirtyMask = 0x7F,
  };

  struct ObjectInstance {
    S32 nodeIndex = -1;
    TSMesh **meshList = nullptr;
    const TSShape::Object *object = nullptr;

    virtual ~ObjectInstance() = default;
    TSMesh *getMesh(S32 od) const
    {
      return meshList && object && od >= 0 && od < object->numMeshes ? meshList[od] : nullptr;
    }
    virtual void render(S32 od, TSMaterialList *materials) {}
    virtual void renderEnvironmentMap(S32 od, TSMaterialList *materials) {}
    virtual void renderDetailMap(S32 od, TSMaterialList *materials) {}
    virtual void renderFog(S32 od, TSMaterialList *materials) {}
    virtual bool buildPolyList(S32 od, AbstractPolyList *list, U32 &surfaceKey) { return false; }
    virtual bool getFeatures(S32 od, const MatrixF &mat, const Point3F &n, ConvexFeature *f, U32 &surfaceKey)
    {
      return false;
    }
    virtual void support(S32 od, const Point3F &v, F32 *currentMaxDot, Point3F *currentSupport) {}
    virtual bool castRay(S32 od, const Point3F &start, const Point3F &end, RayHit *info) { return false; }
  };

  struct MeshObjectInstance : ObjectInstance {
    S32 frame = 0;
    S32 matFrame = 0;
    F32 visible = 1.0f;

    void render(S32 od, TSMaterialList *materials) override;
    void renderEnvironmentMap(S32 od, TSMaterialList *materials) override;
    void renderDetailMap(S32 od, TSMaterialList *materials) override;
    void renderFog(S32 od, TSMaterialList *materials) override;
    bool buildPolyList(S32 od, AbstractPolyList *list, U32 &surfaceKey) override;
    bool getFeatures(S32 od, const MatrixF &mat, const Point3F &n, ConvexFeature *f, U32 &surfaceKey) override;
    void support(S32 od, const Point3F &v, F32 *currentMaxDot, Point3F *currentSupport) override;
    bool castRay(S32 od, const Point3F &start, const Point3F &end, RayHit *info) override;
  };

  struct DecalObjectInstance : ObjectInstance {
    MeshObjectInstance *targetObject = nullptr;
    const TSShape::Decal *decal = nullptr;
    TSDecalMesh *const *decalMeshList = nullptr; // one per detail of the decal
    S32 frame = -1;

    TSDecalMesh *getDecalMesh(S32 od) const
    {
      return decalMeshList && decal && od >= 0 && od < decal->numMeshes ? decalMeshList[od] : nullptr;
    }

    void render(S32 od, TSMaterialList *materials) override;
  };

  struct IflMaterialInstance {
    const TSShape::IflMaterial *iflMaterial = nullptr;
    S32 frame = -1;
  };

  // What the shape batch keeps of the instance between frames; it goes
  // with the instance and hears of a new material list.
  struct BatchCache {
    virtual ~BatchCache() = default;
    virtual void materialsChanged() = 0;
  };

  TSShapeInstance(const Resource<TSShape> &shape, bool loadMaterials = true);
  virtual ~TSShapeInstance();
  TSShapeInstance(const TSShapeInstance &) = delete;
  TSShapeInstance &operator=(const TSShapeInstance &) = delete;

  TSShape *getShape() const { return mShape; }
  const Resource<TSShape> &getShapeResource() const { return mShapeResource; }

  // ---- materials ----
  void setMaterialList(TSMaterialList *list);
  TSMaterialList *getMaterialList() const { return mMaterialList; }
  void cloneMaterialList();
  // New texture root for every material whose name contains "base.".
  void reSkin(const char *skin);
  void setAlphaAlways(F32 alpha)
  {
    mAlphaAlwaysValue = alpha;
    mAlphaAlways = alpha < 0.99f;
  }

  // ---- detail selection ----
  S32 getCurrentDetail() const { return mCurrentDetail; }
  F32 getCurrentIntraDetail() const { return mCurrentIntraDetail; }
  void setCurrentDetail(S32 dl, F32 intra = 1.0f);
  S32 selectCurrentDetail(bool ignoreScale = false);
  S32 selectCurrentDetail(const MatrixF &modelView, bool ignoreScale = false);
  S32 selectCurrentDetailScaled(F32 distance);
  // The shape's projected size in pixels at the distance (detail choice).
  F32 getProjectedPixelSize(F32 distance) const { return pixelSizeFor(distance); }
  S32 selectDetailForPixelSize(F32 pixelSize);
  S32 selectDetailByError(F32 tolerance);
  void setupFog(F32 amount, const ColorF &colour);
  bool hasTranslucency() const;
  bool hasSolid() const;
  // Whether a translucent-only render() can draw anything at some detail:
  // translucent meshes, decals or a billboard.
  bool drawsInTranslucentPass() const;
  S32 getUseCount() const { return mUseCount; }
  void incUseCount() { mUseCount++; }
  void decUseCount()
  {
    if (mUseCount > 0)
      mUseCount--;
  }

  // ---- rendering (tsShapeInstanceRender.cpp) ----
  // The texturing passes of one detail level: what the GL layer offers and
  // the instance allows, in; method numbers and texture units, out.
  struct PassInputs {
    bool envOn = false;         // environment map wanted and allowed at this level
    bool envAllowed = false;    // the level may carry the environment map
    bool detailAllowed = false; // the level is at or below maxDetailMapDetail
    bool fogOn = false;
    F32 detailFade = 1.0f;
    bool multitexture = false; // offered and not switched off
    bool texEnvCombine = false;
    S32 textureUnits = 1;
    bool alphaIsReflectanceMap = true;
    bool allowEnvironmentMapPass = false;
    bool allowDetailMapPass = true;
  };
  struct PassSelection {
    S32 environmentMapMethod = 0, detailMapMethod = 4, fogMethod = 8;
    S32 baseTE = 0, environmentMapTE = 0, detailMapTE = 0, fogTE = 0;
    S32 numTextureUnits = 1; // units in use
  };
  static PassSelection selectPasses(const PassInputs &in);
  // The pass inputs of this instance at a detail level.
  PassInputs passInputs(S32 dl, F32 intraDL) const;

  // Renderers that draw solids and translucents apart.
  static bool smRenderSolidOnly;
  static bool smRenderTranslucentOnly;
  static bool smDecalsOn;
  // Set by the scene graph for a frame drawn without shape fog.
  static bool smSkipFog;

  virtual void render(const Point3F *objectScale = nullptr);
  virtual void renderDetail(S32 dl, F32 intraDL = 1.0f, const Point3F *objectScale = nullptr);
  // One mesh outside the shape (a part of it) with the instance's materials
  // and the render state of level dl, unplaced; translucent below 0.99 alpha.
  void renderLooseMesh(TSMesh *mesh, S32 dl, F32 alpha, const Point3F *objectScale = nullptr);
  // Rasterises the level into a dim x dim bit mask through mat.
  void renderShadow(S32 dl, const MatrixF &mat, S32 dim, U32 *bits);
  // Pictures of the instance (tsLastDetail.cpp).
  GBitmap *renderSnapshot(U32 width, U32 height, bool mips, const MatrixF &viewMatrix, bool highQuality);
  GBitmap *renderSnapshotAtDetail(U32 width, U32 height, bool mips, const MatrixF &viewMatrix, S32 dl, F32 intraDL,
                                  bool highQuality);

  // ---- animation (tsAnimate.cpp) ----
  void animate() { animate(mCurrentDetail); }
  // Nothing to do (the usual case of a standing shape) costs no call.
  void animate(S32 dl)
  {
    if (mMaybeDirty || mForcedAnimationPasses != 0)
      animateDirty(dl);
  }
  void animateCurrentDetail() { animate(mCurrentDetail); }
  void animateSubtrees(bool forceAll = true);
  void animateNodeSubtrees(bool forceTransforms = true);
  void setDirty(U32 flags);
  void clearDirty(U32 flags);
  void animateGround();
  const MatrixF &getGroundTransform() const { return mGroundTransform; }

  // ---- threads (tsThread.cpp) ----
  TSThread *addThread();
  void destroyThread(TSThread *thread);
  S32 threadCount() const { return mThreadList.size(); }
  TSThread *getThread(S32 i) const { return mThreadList[i]; }
  void setSequence(TSThread *thread, S32 seq, F32 pos);
  void transitionToSequence(TSThread *thread, S32 seq, F32 pos, F32 duration, bool continuePlay);
  void clearTransition(TSThread *thread);
  void advanceTime(F32 delta, TSThread *thread);
  void advanceTime(F32 delta);
  void setPos(TSThread *thread, F32 pos);
  F32 getPos(TSThread *thread) const;
  F32 getTime(TSThread *thread) const;
  F32 getDuration(TSThread *thread) const;
  F32 getScaledDuration(TSThread *thread) const;
  F32 getTimeScale(TSThread *thread) const;
  void setTimeScale(TSThread *thread, F32 scale);
  S32 getSequence(TSThread *thread) const;
  bool getTriggerState(U32 stateNum, bool clearState = true);
  void setTriggerState(U32 stateNum, bool on);
  void setTriggerStateBit(U32 stateBit, bool on);
  U32 getTriggerStates() const { return mTriggerStates; }

  // ---- collision (tsShapeInstanceCollision.cpp) ----
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info, S32 dl);
  bool buildPolyList(AbstractPolyList *list, S32 dl);
  void computeBounds(S32 dl, Box3F &bounds);

  static void consoleInit();
  static void destroyStatics();
  static void releaseFogTexture() { destroyStatics(); }
  // The game's pause: while it answers true instances do not animate.
  static bool (*smIsPaused)();

  // ---- state (public for the renderers, owners and tests) ----
  Vector<MeshObjectInstance> mMeshObjects;
  Vector<DecalObjectInstance> mDecalObjects;
  Vector<IflMaterialInstance> mIflMaterialInstances;
  Vector<MatrixF> mNodeTransforms;
  Vector<Quat16> mNodeReferenceRotations;
  Vector<Point3F> mNodeReferenceTranslations;
  Vector<F32> mNodeReferenceUniformScales;
  Vector<Point3F> mNodeReferenceScaleFactors;
  Vector<Quat16> mNodeReferenceArbitraryScaleRots;
  MatrixF mGroundTransform{true};
  TSThread *mGroundThread = nullptr;
  bool mScaleAnimated = false;
  // The detail manager's record of the level chosen for the frame, and
  // which manager made it.
  DetailData *mDetailData = nullptr;
  U32 mDetailSerial = 0;
  S32 mCurrentDetail = 0;
  S32 mForcedAnimationPasses = 2;
  F32 mCurrentIntraDetail = 1.0f;
  TextureHandle mEnvironmentMap;
  bool mEnvironmentMapOn = false;
  F32 mEnvironmentMapAlpha = 0.0f;
  bool mAllowEnvironmentMapPass = false;
  bool mAlphaIsReflectanceMap = true;
  bool mAllowDetailMapPass = true;
  S32 mMaxEnvironmentMapDetail = 1;
  S32 mMaxDetailMapDetail = -1;
  bool mAlphaAlways = false;
  F32 mAlphaAlwaysValue = 1.0f;
  S32 mUseCount = 0;
  Vector<TSThread *> mThreadList;
  Vector<TSThread *> mTransitionThreads;
  TSIntegerSet mTransitionRotationNodes, mTransitionTranslationNodes, mTransitionScaleNodes;
  U32 mTriggerStates = 0;
  Vector<U32> mDirtyFlags;
  // False only while every entry of mDirtyFlags is 0 (animate then has
  // nothing to do).
  bool mMaybeDirty = true;
  std::unique_ptr<BatchCache> mBatchCache;

  // Console preferences.
  static bool smFogTexture;
  static F32 smDetailAdjust;
  static S32 smNumSkipRenderDetails;
  static bool smSkipFirstFog;
  static F32 smScreenError;

private:
  friend class TSThread;
  void buildInstanceData(bool loadMaterials);
  void checkCollisionNames();
  void applyCutoff();
  F32 pixelSizeFor(F32 distance) const;

  void animateDirty(S32 dl);
  void animateNodes(S32 ss);
  void animateVisibility(S32 ss);
  void animateFrame(S32 ss);
  void animateMatFrame(S32 ss);
  void animateObjectFrames(S32 ss, TSIntegerSet TSShape::Sequence::*matters, S32 TSShape::ObjectState::*stateIndex,
                           S32 MeshObjectInstance::*index);
  void animateDecals(S32 ss);
  void animateIfls();
  void sortThreads();
  void updateTransitions();
  void handleTransitionNodes(S32 a, S32 b);
  void handleDefaultScale(S32 a, S32 b, TSIntegerSet &scaleBeenSet);
  void handleAnimatedScale(TSThread *thread, S32 a, S32 b, TSIntegerSet &scaleBeenSet);
  void handleMaskedPositionNode(TSThread *th, S32 nodeIndex, S32 offset);
  void handleBlendSequence(TSThread *thread, S32 a, S32 b);
  void checkScaleCurrentlyAnimated();
  void setStatics(S32 dl);
  void clearStatics();

  // The steps of renderDetail (tsShapeInstanceRender.cpp).
  void beginDetailState(F32 intraDL, const Point3F *objectScale);
  void mergeDetailVerts(S32 start, S32 end, S32 od, bool restore);
  void setDetailPasses(S32 dl, F32 intraDL);
  void buildVertexBuffer();
  bool renderFromVertexBuffer(S32 start, S32 end, S32 od);
  void renderExtraPasses(S32 ss, S32 start, S32 end, S32 od);

  Resource<TSShape> mShapeResource;
  TSShape *mShape = nullptr;
  TSMaterialList *mMaterialList = nullptr;
  bool mOwnMaterialList = false;
};

// The fog set-up of the last setupFog: whether it is on, its texture (the
// fog colour), amount (0 when off) and colour.
bool tsFogOn();
U32 tsFogGLTexture();
F32 tsFogAmount();
ColorF tsFogColour();
