// InteriorInstance: an interior resource placed in the world at a transform
// and scale; made by missions on the server and ghosted to clients. It is a
// zone manager of its scene graph (the inside zones of detail level 0 get a
// range of global zones), offers detail level 0 to collision and ray casts,
// and keeps per instance the skin, the alarm mode, the animated lights'
// state and its copies of the interior's sub-objects.
//
// Update form after the scene object's part: flag (initial state): CRC,
// file, terrain-inside flag, 16 + 3 floats, alarm, skin, audio profile and
// environment (id - 3 in 12 bits), GL lighting; and nothing else. Otherwise:
// flag (transform) 16 + 3 floats; the alarm flag; per light group (bits 3..10
// while the group has keys) a flag and then the keys' active flags; flag
// (skin) the skin base; flag (audio) the profile and environment.
#pragma once

#include <memory>
#include <vector>

#include "audio/ambientAudio.h"
#include "collision/convex.h"
#include "core/resManager.h"
#include "interior/interiorRes.h"
#include "interior/lightBitGrouper.h"
#include "sim/sceneObject.h"

class LightInfo;
class AudioEnvironment;
class GBitmap;
class AudioProfile;
class InteriorSubObject;
class MirrorSubObject;
class Polyhedron;
class MaterialList;
namespace InteriorRenderPaths {
struct DrawSurface;
}
class MRandomLCG;

struct InstanceLightState {
  U32 curState = 0;
  U32 curTime = 0;
  U8 red = 0, green = 0, blue = 0, alpha = 255;
  U8 active = 0;
  U8 alarm = 0;
};

struct InstanceLightSurface {
  U32 color = 0; // red, green, blue, alpha bytes from the low byte up
  const U8 *intensity = nullptr;
  U8 alarm = 0;
};

struct InstanceLightSet {
  std::vector<InstanceLightState> lights;
  std::vector<bool> dirtySurfaces;
  std::vector<InstanceLightSurface> surfaceSlots;
};

class InteriorInstance : public SceneObject, public AmbientInterior {
  typedef SceneObject Parent;

public:
  enum ObjectType : U32 { StaticObjectType = 1, InteriorObjectType = 128, ShadowCasterObjectType = 1024 };
  enum MaskBits : U32 {
    InitMask = 1,
    TransformMask = 2,
    AlarmMask = 4,
    LightGroupFirstBit = 3,
    LightGroupLastBit = 10,
    SkinBaseMask = 2048,
    AudioMask = 4096,
  };
  // Largest zone list a zone query hands back.
  static constexpr U32 MaxQueryZones = 128;
  static constexpr U32 MaxScopeZones = 256;

  InteriorInstance();
  ~InteriorInstance() override;
  DECLARE_CONOBJECT(InteriorInstance);
  static void initPersistFields();
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  void onStaticModified(const char *field) override;
  void inspectPreApply() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void setTransform(const MatrixF &mat) override;
  void buildConvex(const Box3F &box, Convex *convex) override;
  bool buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &sphere) override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  bool getOverlappingZones(SceneObject *object, U32 *zones, U32 *numZones) override;
  U32 getPointZone(const Point3F &p) override;
  bool scopeObject(const Point3F &rootPosition, F32 rootDistance, bool *zoneScopeState) override;
  bool onSceneAdd(SceneGraph *graph) override;
  void onSceneRemove() override;
  void sampleGroundLight(ColorF &out) override;
  // The ground light of an object standing on the interior at the hit.
  static bool groundLightAt(SceneObject *object, const RayHit &hit, ColorF &out);
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  // The mirrors of the drawn detail level as the scene's transform portals
  // (interiorMirror.cpp); a portal index is detail << 16 | mirror.
  void transformPortalView(U32 portalIndex, const MatrixF &oldMV, MatrixF *newMV) override;
  void transformPortalPoint(U32 portalIndex, const Point3F &oldPoint, Point3F *newPoint) override;
  bool computePortalFrustum(U32 portalIndex, const F64 *oldFrustum, F64 nearPlane, F64 farPlane,
                            const RectI &oldViewport, F64 *newFrustum, RectI &newViewport, bool flippedMatrix) override;
  void openPortal(U32 portalIndex, SceneState *currState, SceneState *parentState) override;
  void closePortal(U32 portalIndex, SceneState *currState, SceneState *parentState) override;
  void getPortalPlane(U32 portalIndex, PlaneF *plane) override;

  // ---- drawing ----
  // The detail level for a view from the point.
  U32 calcDetailLevel(SceneState *state, const Point3F &cameraPoint);
  U32 getRenderDetail() const { return mRenderDetail; }
  // The surfaces the last draw drew.
  const std::vector<U32> &getRenderList() const { return mRenderList; }

  // ---- the resource ----
  U32 getDetailCount() const { return mInteriorRes ? U32(mInteriorRes->detailLevels.size()) : 0; }
  Interior *getDetailInterior(U32 detail) const { return mInteriorRes->detailLevels[detail].get(); }
  InteriorResource *getResource() const { return mInteriorRes; }
  StringTableEntry getInteriorFile() const { return mInteriorFileName; }
  U32 getFileCrc() const { return mCRC; }
  // Global zone of a surface of a detail level.
  U32 getZoneNumber(const Interior *interior, U32 surface) const;
  // Drops from the list the surfaces outside a zone-bound light's two zones
  // (the last one moved into each gap); the new count.
  U32 filterSurfacesByLight(U32 *surfaces, U32 count, const Interior *interior, const LightInfo &light) const;
  // The surfaces a dynamic light reaches on a detail level, kept per
  // instance and light (the program's run long) and found again only when
  // the body, the light's record or its box in object space changed.
  struct DynamicLightEntry {
    bool valid = false;
    const InteriorInstance *instance = nullptr;
    const LightInfo *light = nullptr;
    const Interior *interior = nullptr;
    U32 lightHash = 0;
    Box3F box{0, 0, 0, 0, 0, 0};
    std::vector<U32> surfaces;
  };
  // The entry of the pair (made on first use), reset when it no longer
  // matches them.
  DynamicLightEntry &getDynamicLightEntry(const Interior *interior, const LightInfo &light, const Box3F &box);
  S32 getZoneRangeStart() const { return mZoneRangeStart; }
  U32 getCurrZone(U32 i) const;
  // How far inside the point lies: 0 outside or at an outside portal, 1 in
  // solid or farther than the falloff from every outside portal.
  bool getPointInsideScale(const Point3F &pos, F32 *factor) const;

  // ---- what the ambient audio reads ----
  AudioProfile *getAmbientProfile() override { return mAudioProfile; }
  bool isAlarmOn() override { return mAlarmState; }
  U32 getSurfaceFlags(S32 surface) override;
  F32 getPointInsideScale(const Point3F &point) override;
  const MatrixF &getAmbientTransform() override { return mObjToWorld; }
  SimObject *getAmbientObject() override { return this; }

  // ---- state scripts change ----
  bool inAlarmState() const { return mAlarmState; }
  void setAlarmMode(bool alarm);
  // The surfaces animated lights reach refresh their light maps when next
  // drawn (after a change of the alarm mode).
  void markLitSurfacesDirty();
  // Fresh per-detail vertex colours, each level's from this instance's own
  // light maps (the body's where it has none); drawn under vertex lighting.
  void freeAlarmLightStates();
  std::vector<ColorI> &getVertexColors(U32 detail, bool alarm)
  {
    return alarm ? mVertexColorsAlarm[detail] : mVertexColorsNormal[detail];
  }
  StringTableEntry getSkinBase() const { return mSkinBase; }
  void setSkinBase(const char *name);
  void applySkin();
  S32 getForcedDetailLevel() const { return mForcedDetailLevel; }
  void setDetailLevel(S32 level);
  bool isGLLightingInUse() const { return mDoGLLighting; }
  const std::vector<std::unique_ptr<MaterialList>> &getSkinMaterials() const { return mMaterialMaps; }
  const std::vector<std::unique_ptr<InteriorSubObject>> &getSubObjects(U32 detail) const
  {
    return mInteriorSubObjects[detail];
  }
  S32 getLightMapHandle() const { return mLMHandle; }
  // The light maps of every detail level, read from the file again.
  bool readLightmaps(std::vector<std::vector<std::unique_ptr<GBitmap>>> &out);

  // ---- entities and doors ----
  // Makes the file's game entities and doors for this instance, after
  // removing those of an earlier call.
  void createEntities();
  void removeEntities();
  const std::vector<SimObjectId> &getEntityIds() const { return mEntityIds; }
  MatrixF getTriggerTransform(const InteriorResource::TriggerRecord &trigger) const;
  // An interior-space point in the world: scaled, then transformed.
  Point3F toWorld(const Point3F &p) const;

  // ---- animated lights ----
  const InstanceLightSet &getLightSet(U32 detail) const { return mLightInfo[detail]; }
  InstanceLightSet &getLightSet(U32 detail) { return mLightInfo[detail]; }
  const LightBitGrouper *getLightBitGrouper() const { return mUpdateGrouper.get(); }
  void activateLightByIndex(U32 detail, U32 light);
  void deactivateLightByIndex(U32 detail, U32 light);
  void activateLightByName(const char *name);
  void deactivateLightByName(const char *name);
  void updateAllLights(U32 ms);
  void updateLightState(U32 detail, U32 light, U32 ms);
  void updateLightSurfaces(U32 detail, U32 light);
  void echoTriggerableLights();
  // Adds one light to an RGB rectangle, each channel saturating at 255.
  static void addLightIntensity(U8 *rgb, U32 width, U32 height, const U8 *intensity, const ColorI &color);
  static const char *lightKindName(U32 flags);

  // Preferences.
  // Filled by the game layer at start-up: gives a trigger object made by
  // magicButton the volume of its record.
  struct EntityHooks {
    void (*setTriggerPolyhedron)(SceneObject *trigger, const Polyhedron &volume) = nullptr;
  };
  static EntityHooks &entityHooks();
  // Set while the editor is awake (every object hears of it): hidden
  // instances draw nothing then.
  void onEditorEnable() override { smEditorActive = true; }
  void onEditorDisable() override { smEditorActive = false; }
  static bool smEditorActive;
  static S32 smLightUpdatePeriod;
  static bool smRenderEnvironmentMaps;
  static bool smDontRestrictOutside;
  static bool smUseVertexLighting;
  static bool smUseTexturedFog;
  static bool smLockArrays;
  static bool smDynamicLights;
  // Mirrors drawn through their portals; off, they show their own surface.
  static bool smRenderMirrors;
  static F32 smDetailModification;

  // The kind steps, on one light's state.
  static void updateRampLight(const Interior *interior, InstanceLightState &state, U32 light, U32 ms);
  static void updateLoopingLight(const Interior *interior, InstanceLightState &state, U32 light, U32 ms);
  static void updateFlickerLight(const Interior *interior, InstanceLightState &state, U32 light, U32 ms);
  static void blendLight(const Interior *interior, const Interior::AnimatedLight &light, InstanceLightState &state,
                         U32 nextTime, U32 nextState);

private:
  void switchLight(U32 detail, U32 light, bool on);
  bool switchLightByName(const char *name, bool on);
  // The point in unscaled object space.
  Point3F toObjectSpace(const Point3F &p) const;
  Point3F renderObjectSpace(const Point3F &p) const;
  // The mirror behind a portal index, or null.
  MirrorSubObject *portalMirror(U32 portalIndex) const;
  // Offers the detail level's mirrors that the camera (object space) faces
  // to the state as portals.
  void prepMirrors(SceneState *state, U32 detail, const Point3F &localCamera, bool modifyBaseZoneState);
  // The global zone a mirror lies in.
  U32 mirrorZone(const MirrorSubObject &mirror) const;
  // Whether a surface of the detail level is a mirror drawn through its portal.
  bool isMirrorSurface(U32 detail, U32 surface) const;
  // The visible surfaces with a texture, less the mirrors (drawn over their
  // reflections by their portals), each with its light map when lightMapped;
  // their count.
  U32 collectDrawSurfaces(const Interior &interior, MaterialList *materials, bool lightMapped,
                          InteriorRenderPaths::DrawSurface *out) const;
  void refreshSurfaceLightMap(const Interior *interior, InstanceLightSet &set, U32 surface);
  // The frame's point lights added over the surfaces they reach.
  void renderDynamicLights(SceneState *state, Interior *interior);
  void writeAudio(BitStream *stream) const;
  void readAudio(BitStream *stream);

  StringTableEntry mInteriorFileName = nullptr;
  AudioProfile *mAudioProfile = nullptr;
  AudioEnvironment *mAudioEnvironment = nullptr;
  bool mUseGLLighting = false;
  bool mShowTerrainInside = false;

  Convex mConvexList;
  U32 mLastLightUpdate = 0;
  bool mDoGLLighting = false;
  U32 mInteriorFileHash = 0;
  Resource<InteriorResource> mInteriorResHandle;
  InteriorResource *mInteriorRes = nullptr;
  std::vector<std::unique_ptr<MaterialList>> mMaterialMaps;
  StringTableEntry mSkinBase = nullptr;
  std::vector<std::vector<std::unique_ptr<InteriorSubObject>>> mInteriorSubObjects;
  S32 mLMHandle = -1;
  S32 mForcedDetailLevel = -1;
  U32 mCRC = 0;
  std::vector<std::vector<ColorI>> mVertexColorsNormal;
  std::vector<std::vector<ColorI>> mVertexColorsAlarm;
  bool mAlarmState = false;
  std::vector<InstanceLightSet> mLightInfo;
  std::unique_ptr<LightBitGrouper> mUpdateGrouper;
  U32 mRenderDetail = 0;
  S32 mRenderStartZone = 0;
  std::vector<U32> mRenderList;
  std::vector<SimObjectId> mEntityIds; // the top objects of the last magicButton

  static AudioProfile *smSavedAudioProfile;
  static AudioEnvironment *smSavedAudioEnvironment;
};
