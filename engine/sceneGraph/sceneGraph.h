// SceneGraph: the scene manager of one side (gClientSceneGraph,
// gServerSceneGraph). It numbers the zones of the world (the outdoor zone 0
// of the SceneRoot and the zones of interiors) and keeps each zone's member
// objects; remembers the side's terrain, sky, decal manager and water
// objects; holds the visible distance and the fog the sky hands it; on the
// client renders one frame (renderScene), on the server scopes objects to a
// connection (scopeScene).
//
// Zone membership: one ZoneRef per (object, zone), linked into the zone's
// list after its head record and into the object's own list. References come
// from blocks of 4096 through a free list; zone numbers are never reused.
// Main thread only.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "lightingSystem/lightInfo.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "sceneGraph/sceneState.h"

class SceneObject;
class DecalManager;
class NetConnection;
class Sky;
class Box3F;

struct ZoneRef {
  SceneObject *object = nullptr; // a head record: the zone's manager
  ZoneRef *nextInZone = nullptr;
  ZoneRef *prevInZone = nullptr;
  ZoneRef *nextOfObject = nullptr; // the free list's link while free
  U32 zone = 0xFFFFFFFF;
  bool scopeable = false; // the object was scopeable when linked or last listed
};

class SceneGraph {
public:
  enum {
    MaxObjectZones = 128,
    RefBlockSize = 4096,
    MaxFogVolumes = 3,
    MaxTraversalDepth = 4,
  };

  struct ZoneManagerEntry {
    SceneObject *object;
    U32 zoneRangeStart;
    U32 numZones;
  };

  // What the game answers for the render traversal and the frame.
  struct Hooks {
    // Replaces the query box by the ground footprint of the play view when
    // the view camera is the god camera of the control object.
    bool (*viewFootprint)(KVG::ICmpCamera *viewCamera, Box3F &queryBox) = nullptr;
    // The play view's camera component (the control object's god camera),
    // or null; renderWorld passes it to renderScene.
    KVG::ICmpCamera *(*playViewCamera)() = nullptr;
    // The game's render switch (false: no 3-D frame).
    bool (*gameRenderOn)() = nullptr;
    // Sets or clears the shape fog suppression (first-frame fog skipping).
    void (*setShapeFogSuppressed)(bool suppressed) = nullptr;
    bool (*isShapeFogSuppressed)() = nullptr;
    // A counted copy of the sky's environment map.
    TextureHandle (*skyEnvironmentMap)(Sky *sky) = nullptr;
    // Called for a found object a few objects before the traversal prepares
    // it, once for each step from 0 to c_warmSteps - 1: may prefetch what
    // its preparation reads, a level of pointers a step.
    void (*warmObject)(const SceneObject *object, U32 step) = nullptr;
  };
  static constexpr U32 c_warmSteps = 4;
  static Hooks &hooks();

  explicit SceneGraph(bool isClient);
  ~SceneGraph();
  SceneGraph(const SceneGraph &) = delete;
  SceneGraph &operator=(const SceneGraph &) = delete;

  bool isClient() const { return mIsClient; }
  // The embedded light manager; the client's is gClientLightManager().
  LightManager &getLightManager() { return mLightManager; }

  // ---- objects and the side's environment ----
  bool addObjectToScene(SceneObject *object);
  void removeObjectFromScene(SceneObject *object);
  void getWaterObjectList(Vector<SceneObject *> &out) const { out = mWaterObjects; }
  Sky *getCurrentSky() const { return mSky; }
  SceneObject *getCurrentTerrain() const { return mTerrain; }
  DecalManager *getCurrentDecalManager() const { return mDecalManager; }

  void setVisibleDistance(F32 distance) { mVisibleDistance = distance; }
  F32 getVisibleDistance() const { return mVisibleDistance; }
  void setFogDistance(F32 distance) { mFogDistance = distance; }
  F32 getFogDistance() const { return mFogDistance; }
  void setFogColor(const ColorF &color) { mFogColor = color; }
  const ColorF &getFogColor() const { return mFogColor; }
  void setFogVolumes(U32 count, const FogVolume *volumes);
  U32 getFogVolumeCount() const { return mFogVolumeCount; }

  // The haze texture of a frame's fog, drawn by the terrain and by the
  // interiors' textured fog: its alpha at s is the fog amount at the
  // distance v (1 - s), v the state's visible distance, so a point at
  // distance d takes s = (v - d) / v (fogTextureS); its rows are alike (no
  // height term). Made again when the state's fog changes; empty without a
  // texture manager. freeFogTexture drops it with the terrain's textures.
  static TextureHandle getFogTexture(const SceneState *state);
  static F32 fogTextureS(const SceneState *state, F32 distance);
  static void freeFogTexture();

  // ---- zones ----
  void registerZones(SceneObject *manager, U32 count);
  void unregisterZones(SceneObject *manager);
  void insertIntoZones(SceneObject *object);
  void removeFromZones(SceneObject *object);
  void rezone(SceneObject *object);
  void findZone(const Point3F &point, SceneObject *&manager, U32 &zone);
  U32 getZoneEnd() const { return mZoneEnd; }
  U32 getActiveZoneCount() const { return mActiveZoneCount; }
  const Vector<ZoneManagerEntry> &getZoneManagers() const { return mZoneManagers; }
  // The zone's member objects, newest first; empty for a zone not registered.
  void getZoneMembers(U32 zone, Vector<SceneObject *> &out) const;
  U32 getFreeRefCount() const;
  // The object's zone references (the last zone collected first).
  static const ZoneRef *getZoneRefs(const SceneObject *object);
  U32 getRefBlockCount() const { return U32(mRefBlocks.size()); }

  // ---- frames and scoping ----
  // Renders the objects of the mask through the current model-view,
  // viewport and frustum of the drawing layer.
  void renderScene(KVG::ICmpCamera *viewCamera, U32 objectMask);
  void scopeScene(const Point3F &point, F32 distance, NetConnection *connection);
  // The traversal (sceneTraversal.cpp).
  void buildStateTree(SceneState *state, SceneObject *manager, U32 zone, U32 depth, U32 mask);
  void visitObject(SceneObject *object, SceneState *state, U32 key);
  void renderStateTree(SceneState *state);

  // The top state of a frame as renderScene builds it (tests and tools).
  SceneState *makeTopState(KVG::ICmpCamera *viewCamera);

  static U32 smStateKey;        // incremented by every traversal
  static U32 smFrameNumber;     // incremented by every renderScene
  static bool smRenderScene;    // KVGRenderScene
  static F32 smVisibleDistanceMod; // $pref::visibleDistanceMod
  static void consoleInit();

private:
  void growRefPool();
  ZoneRef *allocRef();
  void freeRef(ZoneRef *ref);
  void unlinkObjectRefs(SceneObject *object);
  // Objects of the side's container overlapping the box, in a scene graph.
  void reinsertOverlapping(SceneObject *manager, bool sameGraphOnly);
  // The scopeable zone members in the order of the zone lists, made again
  // when one was linked or unlinked or an object's scopeability changed.
  void listScopeMembers();

  bool mIsClient;
  U32 mZoneEnd = 0;
  U32 mActiveZoneCount = 0;
  U32 mFogVolumeCount = 0;
  FogVolume mFogVolumes[MaxFogVolumes];
  F32 mFogDistance = 250.0f;
  F32 mVisibleDistance = 500.0f;
  ColorF mFogColor{0.5f, 0.5f, 0.5f, 1.0f};
  LightManager mLightManager;
  Sky *mSky = nullptr;
  SceneObject *mTerrain = nullptr;
  DecalManager *mDecalManager = nullptr;
  Vector<SceneObject *> mWaterObjects;
  ZoneRef *mFreeRefs = nullptr;
  Vector<ZoneRef *> mRefBlocks;
  Vector<ZoneManagerEntry> mZoneManagers;
  Vector<ZoneRef *> mZoneLists;
  // Moves on with every link or unlink of a scopeable member and every zone
  // list made or dropped.
  U32 mScopeLinks = 1;
  U32 mListedLinks = 0;
  U32 mListedEpoch = 0;
  struct ScopeMember {
    U32 zone;
    SceneObject *object;
  };
  Vector<ScopeMember> mScopeMembers;
};

extern SceneGraph *gClientSceneGraph;
extern SceneGraph *gServerSceneGraph;
