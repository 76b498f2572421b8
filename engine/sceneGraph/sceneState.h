// SceneState: one view of one frame: the camera, its frustum and viewport,
// the fog, one ZoneState per zone number, and the render images that objects
// file while they are prepared. The frame's top state is made by
// SceneGraph::renderScene; every transform portal (a view through a mirror)
// makes a child state.
//
// Drawing order of one state:
//   opaque images, by sort kind then texture key (Sky, Terrain, Normal, ...)
//   Begin images (the decal batch), in filing order
//   FreeWater, ShallowWater, DeepWater images, each kind between its water
//     set-up and frame advance
//   translucent Plane and Point images back to front through a BSP tree of
//     the plane images (points sorted farthest first within their leaf)
//   End images, in filing order
// A translucent image of kind Sky, Terrain or Normal (or of no kind) is not
// drawn at all.
//
// SceneRenderImage records come from one process-wide pool that grows by 256
// and is rewound once per frame; main thread only.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/mColor.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mRect.h"

class SceneObject;
class SceneState;
namespace KVG {
class ICmpCamera;
}

class SceneRenderImage {
public:
  // ORDER: the $Sort:: constants published to scripts.
  enum SortType {
    Sky = 0,
    Terrain = 1,
    Normal = 2,
    Point = 3,
    Plane = 4,
    Begin = 5,
    FreeWater = 6,
    ShallowWater = 7,
    DeepWater = 8,
    End = 9,
  };

  virtual ~SceneRenderImage() = default;

  SceneObject *obj = nullptr;
  bool isTranslucent = false;
  bool tieBreaker = false; // wins ties of equal distance among point images
  S32 sortType = Normal;
  PlaneF plane{0.0f, 0.0f, 1.0f, 0.0f}; // of a Plane image
  Point3F poly[4] = {};                // corners of a Plane image; poly[0] sorts a Point image
  F32 polyArea = 0.0f;
  F32 pointDist = 0.0f; // squared camera distance, set while drawing
  U32 textureSortKey = 0;
  S32 ownerIndex = -1;
  S32 ownerZone = -1;
  bool mayDefer = false;            // its drawing may wait in the deferred draws (see DeferredDrawHooks)
  // Asked when the state starts drawing, the frame's lights collected: true
  // drops the image unsorted and undrawn (it would draw nothing now).
  bool (*isEmpty)(const SceneRenderImage &image) = nullptr;
  U32 emptyKey = 0; // what the owner keeps for isEmpty, set when queued
  // A terrain image that may draw after the deferred draws queued behind
  // it (see SceneState::drawsTerrainAfterDeferred): in its turn this does
  // what the images after it may read (the frame's lights, the light map);
  // the image draws at the next flush of the deferred draws.
  void (*prepareDeferred)(SceneRenderImage &image, SceneState *state) = nullptr;
  // Called for an opaque image a few images before it draws, once for each
  // step from 0 to c_warmSteps - 1, nearer its turn each time: it may
  // prefetch what its drawing reads, a level of pointers a step.
  static constexpr U32 c_warmSteps = 4;
  void (*warm)(const SceneRenderImage &image, U32 step) = nullptr;
  SceneRenderImage *next = nullptr; // within a translucent-tree leaf
};

// A height-fog volume of the sky.
struct FogVolume {
  F32 visibleDistance = 0.0f;
  F32 minHeight = 0.0f;
  F32 maxHeight = 0.0f;
  F32 percentage = 0.0f;
  ColorF color{0.0f, 0.0f, 0.0f, 1.0f};
};

class SceneState {
public:
  struct ZoneState {
    bool render = false;
    F64 frustum[4] = {0, 0, 0, 0}; // left, right, bottom, top
    RectI viewport{0, 0, 0, 0};
    bool clipPlanesValid = false;
    PlaneF clipPlanes[5]; // four sides and the far plane, world space
  };

  struct TransformPortal {
    SceneObject *owner;
    U32 portalIndex;
    U32 globalZone;
    Point3F traverseStart;
    bool flipCull;
  };

  struct FogBand {
    bool isFog;
    F32 cap;    // height span
    F32 factor; // fog per unit of distance (fog bands)
    ColorF color;
  };

  enum { LeafMark = 0xFFFF };
  struct TranslucentNode {
    PlaneF plane;
    SceneRenderImage *pointImages;
    U16 front; // LeafMark: a leaf
    U16 back;
    SceneRenderImage *planeImage;
  };

  SceneState(SceneState *parent, U32 zoneCount, F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane,
             const RectI &viewport, const Point3F &camera, const MatrixF &modelview, F32 fogDistance,
             F32 visibleDistance, const ColorF &fogColor, U32 fogVolumeCount, FogVolume *fogVolumes,
             const TextureHandle &environmentMap, F32 visibilityFactor);
  ~SceneState();
  SceneState(const SceneState &) = delete;
  SceneState &operator=(const SceneState &) = delete;

  // ---- the render-image pool ----
  static SceneRenderImage *allocRenderImage();
  // Counts the states' passes over their images' isEmpty (an isEmpty may
  // keep an answer for all the images of one pass).
  static U64 emptyPass();
  static void resetRenderImagePool();
  static void rewindRenderImagePool();
  static void freeRenderImagePool();
  static U32 getRenderImagePoolSize();

  void insertRenderImage(SceneRenderImage *image);
  // Sorts and draws the images (each through its object's renderObject).
  void renderImages();

  // True when one of the object's zones is rendered in this state (whose
  // clip planes are then set up).
  bool isObjectRendered(const SceneObject *object);
  // Projection of the state's own frustum, or a zone's, or the union of an
  // object's rendered zones; then model-view mode and the viewport.
  void setupBaseProjection();
  void setupZoneProjection(U32 zone);
  void setupObjectProjection(const SceneObject *object);
  // The frustum (left, right, bottom, top at the near plane) and viewport
  // that setupObjectProjection sets for the object, with no GL call.
  void getObjectProjection(const SceneObject *object, F64 frustum[4], RectI &viewport) const;
  // The projection bracket of an object: keeps the viewport and the
  // projection and sets the object's projection, the base zone's without an
  // object (model-view mode after); endObjectProjection pops the projection
  // (model-view mode after) and gives the viewport back.
  RectI beginObjectProjection(const SceneObject *object);
  // The same bracket with one zone's projection.
  RectI beginZoneProjection(U32 zone);
  static void endObjectProjection(const RectI &viewport);
  // The projection bracket and, inside it, the model-view matrix pushed and
  // multiplied by transform, scaled; endObjectRender pops both.
  RectI beginObjectRender(const SceneObject *object, const MatrixF &transform, const Point3F &scale);
  void endObjectRender(const RectI &viewport);
  // poly[0] = the point of the object's box nearest the camera.
  void setImageSortPoint(const SceneObject *object, SceneRenderImage *image);
  // Haze and height fog, 0 to 1, at a distance and height difference.
  F32 computeFogFactor(F32 distance, F32 heightDifference) const;

  void setPortal(SceneObject *owner, S32 portalIndex);
  void addPortalTransform(SceneObject *owner, U32 portalIndex, U32 zone, const Point3F &traverseStart, bool flipCull);
  TextureHandle getEnvironmentMap() const { return mEnvironmentMap; }

  // The five clip planes of a frustum through the camera, facing inward.
  static void computeClipPlanes(const Point3F &camera, const Point3F &leftTop, const Point3F &leftBottom,
                                const Point3F &rightTop, const Point3F &rightBottom, PlaneF planes[5]);
  // Far corners of a frustum in world space: left-top, left-bottom,
  // right-top, right-bottom.
  void getFarCorners(const F64 frustum[4], Point3F corners[4]) const;

  const Point3F &getCameraPosition() const { return mCameraPosition; }
  F64 getNearPlane() const { return mNearPlane; }
  F64 getFarPlane() const { return mFarPlane; }
  F32 getFogDistance() const { return mFogDistance; }
  F32 getVisibleDistance() const { return mVisibleDistance; }
  F32 getFogScale() const { return mFogScale; }
  const ColorF &getFogColor() const { return mFogColor; }
  F32 getVisibilityFactor() const { return mVisibilityFactor; }
  const MatrixF &getModelview() const { return mModelview; }
  SceneState *getParent() const { return mParent; }
  bool isFlipCull() const { return mFlipCull; }
  // While the terrain draws: the deferred opaque draws queued after it went
  // first, so the terrain's first pass of each batch tests less-than and
  // marks the stencil where it wins, and its later passes draw only there.
  bool drawsTerrainAfterDeferred() const { return mTerrainAfterDeferred; }
  // On by default; off, the terrain draws in its turn (for tests).
  static void setTerrainAfterDeferred(bool enabled);
  // Draws what waits in the deferred draws, then the terrain images that
  // wait for them.
  void flushDeferredDraws();
  void setFlipCull(bool flip) { mFlipCull = flip; }
  KVG::ICmpCamera *getViewCamera() const { return mViewCamera; }
  void setViewCamera(KVG::ICmpCamera *camera) { mViewCamera = camera; }
  ZoneState &getZoneState(U32 zone) { return mZoneStates[zone]; }
  U32 getZoneCount() const { return U32(mZoneStates.size()); }
  ZoneState &getBaseZoneState() { return mBaseZoneState; }
  const Vector<FogBand> &getUpFogBands() const { return mUpFogBands; }
  const Vector<FogBand> &getDownFogBands() const { return mDownFogBands; }

  Vector<SceneState *> mChildren;
  Vector<TransformPortal> mTransformPortals;
  bool mInteriorFlag = false;

private:
  friend class SceneGraph;

  void buildFogBands();
  void setupZoneClipPlanes(ZoneState &zone);
  void setupProjection(const F64 frustum[4], const RectI &viewport);
  void dropEmptyImages();
  void buildTranslucentTree();
  void insertPlaneImage(U32 node, SceneRenderImage *image, bool owns);
  void renderTranslucentNode(U32 node);
  void renderImage(SceneRenderImage *image);
  static bool hasStencil();

  Vector<TranslucentNode> mTranslucentTree;
  Vector<ZoneState> mZoneStates;
  Vector<SceneRenderImage *> mOpaqueImages;
  Vector<SceneRenderImage *> mPlaneImages;
  Vector<SceneRenderImage *> mPointImages;
  Vector<SceneRenderImage *> mBeginImages;
  Vector<SceneRenderImage *> mFreeWaterImages;
  Vector<SceneRenderImage *> mShallowWaterImages;
  Vector<SceneRenderImage *> mDeepWaterImages;
  Vector<SceneRenderImage *> mEndImages;
  Vector<FogBand> mUpFogBands;
  Vector<FogBand> mDownFogBands;
  ZoneState mBaseZoneState;
  Point3F mCameraPosition;
  F64 mNearPlane;
  F64 mFarPlane;
  F32 mVisibilityFactor;
  SceneState *mParent;
  SceneObject *mPortalOwner = nullptr;
  bool mTerrainAfterDeferred = false;
  Vector<SceneRenderImage *> mAfterDeferred; // terrain images waiting for the next flush
  bool mOpaqueSent = false;                  // the frame's one early flush to the driver is done
  S32 mPortalIndex = -1;
  ColorF mFogColor;
  F32 mFogDistance;
  F32 mVisibleDistance;
  F32 mFogScale;
  U32 mFogVolumeCount;
  FogVolume *mFogVolumes;
  TextureHandle mEnvironmentMap;
  bool mFlipCull = false;
  MatrixF mModelview;
  KVG::ICmpCamera *mViewCamera = nullptr;
};

// Hooks of the water kinds: bind the kind's frame texture before its images
// and advance it after (filled by the water code; empty by default).
struct WaterRenderHooks {
  void (*setupRender[3])(SceneState *state) = {nullptr, nullptr, nullptr};
  void (*advanceFrame[3])() = {nullptr, nullptr, nullptr};
};
WaterRenderHooks &waterRenderHooks();

// Draws that wait to be made together (the shadows, which share a texture;
// opaque shapes that share a shape): while a state draws its images they
// may wait; any image not marked mayDefer, the end of the opaque images,
// the water kinds' set-up and the end of the images draw them first, so
// they reach the screen in the order they were made. Outside
// renderImages nothing waits. Filled by the game layer; empty by default.
struct DeferredDrawHooks {
  void (*begin)() = nullptr; // the images start drawing
  void (*flush)() = nullptr; // draw what waits
  void (*end)() = nullptr;   // the images are drawn (after a flush)
};
DeferredDrawHooks &deferredDrawHooks();
