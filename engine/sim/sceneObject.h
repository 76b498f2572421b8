// SceneObject: a networked object placed in the 3-D world, with its
// transform and inverse, a non-uniform scale, an object box and the world
// box and sphere derived from them, a render transform, the type bits that
// searches filter on, its place in one of the two scene containers and the
// virtual operations through which containers, collision, ray casts, the
// renderer and the zone system query every kind of world object.
//
// Container: the scene objects of one side (server objects or client
// ghosts), filed by world box in a 16 x 16 grid of 64-unit bins that wraps
// every 1024 units, with an overflow bin for objects too large for the grid.
// Searches stamp each visited object with a query key shared by both
// containers, so an object is reported once per query.
#pragma once

#include "collision/collision.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mColor.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "math/mSphere.h"
#include "sim/netObject.h"

class AbstractPolyList;
class Convex;
class DataChunker;
class LightInfo;
class LightManager;
class SceneGraph;
class SceneObject;
class SceneState;
class SceneRenderImage;
struct ZoneRef;

// One reference per (object, bin) pair.
struct BinRef {
  SceneObject *object = nullptr;
  BinRef *nextInBin = nullptr;
  BinRef *prevInBin = nullptr;
  BinRef *nextInObj = nullptr; // in a free reference: the next free one
  // The object's type bits as counted in its bin (every bit the object has,
  // perhaps more: see SceneObject::setTypeMask) and that bin (the overflow
  // bin is BinCount * BinCount).
  U32 typeMask = 0;
  U32 bin = 0;
};

class Container {
public:
  struct Link {
    Link *next;
    Link *prev;
    Link() : next(this), prev(this) {}
    void unlink();
    void linkAfter(Link *head);
  };

  // The query record findObjectsInBox hands its callback as key.
  struct CallbackInfo {
    AbstractPolyList *polyList = nullptr;
    Box3F boundingBox;
    SphereF boundingSphere;
    void *key = nullptr;
  };

  typedef void (*FindCallback)(SceneObject *object, void *key);

  enum {
    BinCount = 16,
    BinSize = 64,
    WorldSize = BinCount * BinSize, // 1024: world coordinates wrap here
    RefChunkSize = 4096,
    NoBinObjectType = 0x4000000, // never filed (the game's data components)
  };

  Container();
  ~Container();
  Container(const Container &) = delete;
  Container &operator=(const Container &) = delete;

  bool addObject(SceneObject *object);
  bool removeObject(SceneObject *object);

  // Column (or row) range of a span: start in 0..15, end up to start + 15
  // (taken modulo 16 when a bin is addressed).
  static void getBinRange(F32 min, F32 max, U32 &start, U32 &end);
  void insertIntoBins(SceneObject *object);
  void insertIntoBinRange(SceneObject *object, U32 minX, U32 maxX, U32 minY, U32 maxY);
  void removeFromBins(SceneObject *object);
  void updateBins(SceneObject *object);

  // Every object in the bins or the overflow bin whose mesh is shown, whose
  // type shares a bit with the mask and whose world box touches the box
  // (global-bounds objects pass the box test), once each.
  void findObjects(const Box3F &box, U32 mask, FindCallback callback, void *key);
  // Every object of the list whose type shares a bit with the mask and whose
  // collision is enabled; no box test.
  void findAllObjects(U32 mask, FindCallback callback, void *key);
  // True when the poly list is not empty afterwards. The default callback
  // asks each object's buildPolyList.
  bool findObjectsInBox(const Box3F &box, U32 mask, AbstractPolyList *polyList, FindCallback callback = nullptr,
                        void *key = nullptr);
  bool collectInSelectionVolume(const PlaneF planes[4], const Point3F corners[4], U32 mask, bool select);
  // The searches and ray casts asked of this container so far (a side may
  // check that it never searched the other's).
  U32 getSearchCount() const { return mSearchCount; }

  // The nearest hit of the segment among objects of the mask; out is
  // untouched on a miss.
  bool castRay(const Point3F &start, const Point3F &end, U32 mask, RayHit *info);
  // The same against the object boxes of every object of the list.
  bool castRayOnObjectBoxes(const Point3F &start, const Point3F &end, U32 mask, RayHit *info);

  void initRadiusSearch(const Point3F &searchPoint, F32 searchRadius, U32 searchMask);
  U32 radiusSearchNext();
  F32 radiusSearchCurrDist();
  F32 radiusSearchCurrRadiusDist();
  void clearRadiusSearch();

  SceneObject *getFirstObject() const;
  SceneObject *getNextObject(const SceneObject *object) const;
  U32 getRefChunkCount() const { return U32(mRefChunks.size()); }

  // Shared by both containers and by their ray casts; it only grows.
  static U32 smCurrSeqKey;
  // Set by the play view: adds an id to its area-pick list unless present.
  static void (*smAreaPickHook)(SimObjectId id);

private:
  friend class SceneObject;

  U32 mSearchCount = 0;
  BinRef *allocBinRef();
  void freeBinRef(BinRef *ref);
  // Counts the reference's type bits in its bin, and takes them back.
  void countRef(BinRef *ref, U32 bin, U32 typeMask);
  void uncountRef(BinRef *ref);
  // The object's references count its current type bits.
  void recountRefs(SceneObject *object);
  void allocRefChunk();
  bool castInBin(U32 bin, const Point3F &start, const Point3F &end, U32 mask, RayHit *info, F32 &bestT,
                 bool globalBoundsPass);
  bool castCandidate(SceneObject *object, const Point3F &start, const Point3F &end, RayHit *info, F32 &bestT);

  Link mStart;
  Link mEnd;
  BinRef *mFreeRefs = nullptr;
  Vector<BinRef *> mRefChunks;
  BinRef mBins[BinCount * BinCount];
  BinRef mOverflowBin;
  // Per bin (the overflow bin last): how many references carry each type
  // bit, and the bits some reference carries. A ray cast passes over a bin
  // that holds nothing of its mask, and over references that hold nothing
  // of it, without reading their objects.
  U32 mBinTypeCounts[BinCount * BinCount + 1][32] = {};
  U32 mBinTypes[BinCount * BinCount + 1] = {};
  Vector<SimObjectPtr<SceneObject> *> mSearchList;
  S32 mCurrSearchPos = -1;
  Point3F mSearchReferencePoint{0.0f, 0.0f, 0.0f};
};

class SceneObject : public NetObject, public Container::Link {
  typedef NetObject Parent;
  friend class Container;
  friend class SceneGraph;
  friend class SceneState;

public:
  enum SceneObjectMasks {
    ScaleMask = 0x1,
    MeshShownMask = 0x2,
  };
  enum TraversalState { Pending = 0, Working = 1, Done = 2 };

  DECLARE_CONOBJECT(SceneObject);
  SceneObject();
  ~SceneObject() override;
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void setLocked(bool locked) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  virtual bool isMeshShown() const;
  virtual void setMeshShown(bool shown);
  virtual void disableCollision();
  virtual void enableCollision();
  virtual void setTransform(const MatrixF &mat);
  virtual void setScale(const Point3F &scale);
  virtual void setRenderTransform(const MatrixF &mat);
  virtual void buildConvex(const Box3F &box, Convex *convex);
  virtual bool buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &sphere);
  virtual CollisionTreeNode *buildCollisionTree(DataChunker *allocator, const Box3F &box);
  // Object space, scale divided out; t as on the world segment.
  virtual bool castRay(const Point3F &start, const Point3F &end, RayHit *info);
  virtual bool testSelectionVolume(const PlaneF planes[4], const Point3F corners[4]);
  virtual bool castRayOnBox(const Point3F &start, const Point3F &end, RayHit *info);
  virtual void setPosition(const Point3F &pos);
  virtual Point3F getVelocity() const;
  virtual void setVelocity(const Point3F &velocity);
  virtual bool getOverlappingZones(SceneObject *object, U32 *zones, U32 *numZones);
  virtual U32 getPointZone(const Point3F &p);
  virtual bool scopeObject(const Point3F &rootPosition, F32 rootDistance, bool *zoneScopeState);
  virtual void renderObject(SceneState *state, SceneRenderImage *image);
  virtual bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState);
  virtual bool onSceneAdd(SceneGraph *graph);
  virtual void onSceneRemove();
  virtual void onScaleChanged();
  virtual void transformPortalView(U32 portalIndex, const MatrixF &oldMV, MatrixF *newMV);
  virtual void transformPortalPoint(U32 portalIndex, const Point3F &oldPoint, Point3F *newPoint);
  virtual bool computePortalFrustum(U32 portalIndex, const F64 *oldFrustum, F64 nearPlane, F64 farPlane,
                                    const RectI &oldViewport, F64 *newFrustum, RectI &newViewport, bool flipCull);
  virtual void openPortal(U32 portalIndex, SceneState *currState, SceneState *parentState);
  virtual void closePortal(U32 portalIndex, SceneState *currState, SceneState *parentState);
  virtual void getPortalPlane(U32 portalIndex, PlaneF *plane);
  virtual void sampleGroundLight(ColorF &out);
  // The light sampleGroundLight moves toward: the ground under the render
  // box's centre (false for none).
  virtual bool sampleGroundTarget(ColorF &out);
  // The light on the ground under a point (the terrain's or an interior's).
  static bool sampleGroundUnder(const Point3F &point, ColorF &out);
  virtual LightInfo *getLightingCategory(LightManager *manager);

  void resetWorldBox();
  void resetRenderWorldBox();
  Point3F getPosition() const;
  Point3F getRenderPosition() const;
  // Files the object in its side's container and scene graph.
  void addToScene();
  void removeFromScene();
  void clampToMissionArea();
  void resolveLightGroupGhosts(NetConnection *connection);

  U32 getTypeMask() const { return mTypeMask; }
  // A new type mask for an object that may be filed in a container already:
  // its bin references take the new bits (an object that gains bits while
  // filed must come this way, or ray casts pass over it).
  void setTypeMask(U32 mask);
  const MatrixF &getTransform() const { return mObjToWorld; }
  const MatrixF &getWorldTransform() const { return mWorldToObj; }
  const MatrixF &getRenderTransform() const { return mRenderObjToWorld; }
  const MatrixF &getRenderWorldTransform() const { return mRenderWorldToObj; }
  const Point3F &getScale() const { return mObjScale; }
  const Box3F &getObjBox() const { return mObjBox; }
  void setObjBox(const Box3F &box) { mObjBox = box; }
  const Box3F &getWorldBox() const { return mWorldBox; }
  const SphereF &getWorldSphere() const { return mWorldSphere; }
  const Box3F &getRenderWorldBox() const { return mRenderWorldBox; }
  const SphereF &getRenderWorldSphere() const { return mRenderWorldSphere; }
  Container *getContainer() const { return mContainer; }
  SceneGraph *getSceneManager() const { return mSceneManager; }
  // The render pass asks an object for its images once per state and key:
  // true (and noted) the first time, false when asked again.
  bool takeRenderPass(SceneState *state, U32 stateKey)
  {
    if (mLastRenderState == state && mLastStateKey == stateKey)
      return false;
    mLastRenderState = state;
    mLastStateKey = stateKey;
    return true;
  }
  bool isGlobalBounds() const { return mGlobalBounds; }
  void setGlobalBounds(bool global) { mGlobalBounds = global; }
  bool isCollisionEnabled() const { return mCollisionCount == 0; }
  U32 getCollisionCount() const { return mCollisionCount; }
  U32 getNumCurrZones() const { return mNumCurrZones; }
  U32 getSelectionFlags() const { return mSelectionFlags; }
  void setSelectionFlags(U8 flags) { mSelectionFlags = flags; }
  const Vector<S32> &getLightIds() const { return mLightIds; }
  bool getBinRange(U32 &minX, U32 &maxX, U32 &minY, U32 &maxY) const;
  BinRef *getBinRefHead() const { return mBinRefHead; }
  const ZoneRef *getZoneRefHead() const { return mZoneRefHead; }

  // Lighting options read by the light manager.
  bool mDirectionalGroundLight = true;
  bool receiveLMLighting = false;
  bool receiveSunLight = true;
  bool useAdaptiveSelfIllumination = false;
  bool useCustomAmbientLighting = false;
  bool customAmbientSelfIllumination = false;
  ColorF customAmbientLighting{0.0f, 0.0f, 0.0f, 1.0f};
  StringTableEntry lightGroupName = nullptr;

protected:
  static bool setMeshShownField(void *object, const char *data);

  Vector<S32> mLightIds;
  bool mMeshShown = true;
  bool mGroundLightValid = false;
  bool mGroundLightStale = false;
  ColorF mGroundLightTarget{0.5f, 0.5f, 0.5f, 1.0f};
  bool mGroundLightBlending = false;
  ColorF mGroundLightCurrent{0.5f, 0.5f, 0.5f, 1.0f};
  U32 mGroundLightTime = 0;
  Container *mContainer = nullptr;
  MatrixF mObjToWorld{true};
  MatrixF mWorldToObj{true};
  Point3F mObjScale{1.0f, 1.0f, 1.0f};
  Box3F mObjBox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Box3F mWorldBox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  SphereF mWorldSphere{Point3F(0.0f, 0.0f, 0.0f), 0.0f};
  MatrixF mRenderObjToWorld{true};
  MatrixF mRenderWorldToObj{true};
  Box3F mRenderWorldBox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  SphereF mRenderWorldSphere{Point3F(0.0f, 0.0f, 0.0f), 0.0f};
  ZoneRef *mZoneRefHead = nullptr;
  BinRef *mBinRefHead = nullptr;
  U32 mBinMinX = 0xFFFFFFFF;
  U32 mBinMaxX = 0xFFFFFFFF;
  U32 mBinMinY = 0xFFFFFFFF;
  U32 mBinMaxY = 0xFFFFFFFF;
  U32 mContainerSeqKey = 0;
  U32 mCollisionCount = 0;
  bool mGlobalBounds = false;
  SceneGraph *mSceneManager = nullptr;
  S32 mZoneRangeStart = -1;
  U32 mNumCurrZones = 0;
  U32 mTraversalState = Pending;
  SceneState *mLastRenderState = nullptr;
  U32 mLastStateKey = 0;
  U8 mSelectionFlags = 0;
};

extern Container gServerContainer;
extern Container gClientContainer;

// What scene objects ask of the scene graph and the lighting above them. The
// scene graph and the light manager fill their slots when they are linked in;
// an empty slot acts as if that layer were absent.
struct SceneObjectHooks {
  SceneGraph *(*sceneGraphOf)(bool ghost) = nullptr;
  void (*addObjectToScene)(SceneGraph *graph, SceneObject *object) = nullptr;
  void (*removeObjectFromScene)(SceneGraph *graph, SceneObject *object) = nullptr;
  void (*rezone)(SceneGraph *graph, SceneObject *object) = nullptr;
  void (*removeFromZones)(SceneGraph *graph, SceneObject *object) = nullptr;
  LightInfo *(*specialLight)(LightManager *manager, U32 index) = nullptr;
  bool (*isLightObject)(SimObject *object) = nullptr;
};
SceneObjectHooks &sceneObjectHooks();
