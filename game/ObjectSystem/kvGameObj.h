// KVG::KVGameObj: the game's world object (building, settler, animal, prop,
// tree, track piece). A StaticShape drawing its KVGameObjData's shape, with
// the state every kind shares: team, health and healing, name, highlight,
// shadow, sort type, attached object, a straight move, footprint, mounts,
// hot spots, effects and lights, damage effects and sounds. Components give
// each kind its behaviour; the object manager files them under the object's
// id when the object gets its data block (server side).
//
// It is the tile grids' bf2terr::GridObject: footprint, texture bindings,
// team, sight and the component kinds the placement and fog ask about.
//
// Update groups after StaticShape's, each behind a flag: move 0x10000000
// (destination, velocity: 4 x F32), footprint turn 0x200000 (F32), attached
// id 0x800000, health 0x2000000 (health, healthMaxMod, isHealing byte),
// portrait 0x4000000 (flag, components-enabled byte), team 0x1000000,
// highlight 0x8000000 (F32, showShadow byte), name 0x20, sortType on the
// first update.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/ObjectSystem/kvGameObjData.h"
#include "game/Utilities/componentIds.h"
#include "game/staticShape.h"
#include "terrain/footPrint.h"
#include "terrain/gridObject.h"

class NetConnection;

namespace KVG {

// Team numbers ($OST_).
enum { OST_NONE = -1, OST_NEUTRAL = 0, OST_PLAYER = 1, OST_BANDIT = 2, OST_ANIMAL = 3 };

// Sets "$OST_NONE" ... "$OST_ANIMAL" (game start-up).
void RegisterTeamConstants();

class KVGameObj : public StaticShape, public bf2terr::GridObject {
public:
  typedef StaticShape Parent;

  // $TypeMasks:: bits of game objects.
  enum {
    GameObjectType = 0x1000,
    BuildingObjectType = 0x8000,
    CharacterObjectType = 0x10000,
    PropObjectType = 0x20000,
    AIObjectType = 0x200000,
    CombatObjectType = 0x800000,
    PortraitObjectType = 0x1000000,
    WalkingObjectType = 0x2000000,
  };
  enum GameMasks : U32 {
    NameMask = 0x20,
    FootprintTurnMask = 0x200000,
    AttachedMask = 0x800000,
    TeamMask = 0x1000000,
    HealthMask = 0x2000000,
    PortraitMask = 0x4000000,
    HighlightMask = 0x8000000,
    MoveMask = 0x10000000,
    PlacedMask = 0x40000000,
  };

  KVGameObj();
  ~KVGameObj() override;
  DECLARE_CONOBJECT(KVGameObj);
  static void initPersistFields();
  // The object as a game object, or null; a plain game object is known by
  // its class without a dynamic cast.
  static KVGameObj *FromObject(SimObject *object)
  {
    if (object && object->getClassRep() == getStaticClassRep())
      return static_cast<KVGameObj *>(object);
    return dynamic_cast<KVGameObj *>(object);
  }

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void processTick(const Move *move) override;
  void prefetchTick() const override;
  void setTransform(const MatrixF &mat) override;
  void setMeshShown(bool shown) override;
  S32 getSortType() const override { return mSortType; }
  // The collision details decide where the shape has them, else the box.
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  // The drag rectangle: live, idle team-1 objects whose box the planes hold.
  bool testSelectionVolume(const PlaneF planes[4], const Point3F corners[4]) override;
  // A character state the drag rectangle leaves out (drunk 2, possessed 16);
  // the character component answers.
  static bool (*sExcludedFromSelection)(KVGameObj *object);

  KVGameObjData *GetData() const { return mGameData; }

  // ---- ids ----
  // An object that is not unsaved takes the next save id when it has none
  // (below 1), or raises the counter to its own.
  S32 GetSaveID() const { return mSaveID; }
  void SetSaveID(S32 id) { mSaveID = id; }
  S32 GetCarryOverID() const { return mCarryOverID; }
  // An id of 1 or more is mapped to the object at once.
  void SetCarryOverID(S32 id);
  bool IsUnsaved() const { return mUnsaved; }
  void SetUnsaved(bool unsaved) { mUnsaved = unsaved; }
  static S32 GetLastSaveID();
  U32 GetDataNameHash() const { return mDataNameHash; }
  S32 GetDestroyerID() const { return mDestroyerID; }

  // The object manager records the ids of the components filed for the
  // object; each sets its type-mask bit (combat's stays when it goes).
  void AddComponentId(S32 cid);
  void RemoveComponentId(S32 cid);
  bool HasComponentId(S32 cid) const { return cid >= 0 && cid < 32 && (mComponentIds & (1u << cid)); }

  // ---- team ----
  S32 GetTeam() const { return mTeam; }
  // The team alone, without the team change's side effects.
  void SetTeam(S32 team) { mTeam = team; }
  bool IsOnTeam(S32 team) const { return mTeam == team; }
  bool HasTeam() const { return mTeam != OST_NONE; }
  static bool IsHostileTeam(S32 team) { return team != -1 && team != 0 && team != 1 && team != 3; }
  bool IsOnAnEnemyTeam() const { return IsHostileTeam(mTeam); }
  virtual void ChangeTeam(S32 team, bool sendMessage);

  // ---- health ----
  F32 GetHealth() const { return mHealth; }
  F32 GetMaxHealth() const;
  void AddHealth(F32 delta);
  void SetHealth(F32 value);
  bool IsDead() const { return mHealth <= 0.0f; }
  bool IsAlive() const { return mHealth > 0.0f; }
  bool IsFullyHealed() const { return mHealth >= GetMaxHealth(); }
  bool IsDoneHealing() const;
  bool IsHealing() const { return mIsHealing; }
  void StartHealing();
  void StopHealing();
  bool CanBeDamaged() const;
  void SetDamageable(bool on) { mDamageOverride = on ? 1 : -1; }
  bool CanBuildOver() const;
  F32 GetHealthMaxMod() const { return mHealthMaxMod; }
  void SetHealthMaxMod(F32 value);
  F32 GetDamageAccumulator() const { return mDamageAccum; }
  bool IsDestroyed() const { return mDestroyed; }
  // Whether processTick heals the object.
  bool ShouldHeal();

  // ---- name and look ----
  void SetName(const char *text);
  const char *GetName() const { return mName; }
  // How the server names this object (its object name, else its id); a
  // ghost has it from its first update.
  const char *GetServerLabel() const;
  const char *GetFirstName() const { return mFirstName; }
  const char *GetLastName() const { return mLastName; }
  const char *GetDataBlockName() const;
  virtual void SetLightLevel(F32 level);
  F32 GetLightLevel() const { return mLightLevel; }
  bool IsVisible() { return isMeshShown() && !isHidden(); }
  bool GetShowShadow() const { return mShowShadow; }
  // ---- shadow (client objects; kvGameObjLook.cpp) ----
  // A selectron of the data block's shadowDecal, scaled and offset by its
  // shadow fields and bound to the object as the "shadow" constraint.
  bool HasShadow() const { return !mShadow.isNull(); }
  SimObject *GetShadow() const { return mShadow.getObject(); }
  void AddShadow();
  // zodiacScale: the object's radius times the data block's shadowScale.
  void UpdateShadowScale(SimObject *effect = nullptr);
  // Shown while "$pref::Shadows::Available", showShadow, the mesh and full
  // opacity allow; ended otherwise.
  void UpdateShadow();
  void DeleteShadow();
  bool IsOpaque() const;
  // A fade runs and its value is not 0.
  bool IsFadingNow() const;
  // Whether the god camera of "GameCamera" has the object in view (the
  // play view fills it; without it nothing is in view).
  static bool (*sInGameCameraView)(KVGameObj *object);
  void SetPortraitRender(bool on);
  void SetComponentsEnabled(bool on);
  // Hides the mesh when the data block's detail level is above the current one.
  void ApplyDetailCheck();
  bool GetHideState() const { return mHideState; }
  // The canHide field's validator.
  void ApplyCanHide();

  // ---- rotation, placement, motion ----
  virtual void SetRotationZ(F32 angle, bool turnFootprint);
  void RotateToZ(F32 angle);
  F32 ComputeZRotation() const;
  virtual void SetAttachedObject(S32 id);
  S32 GetAttachedObject() const { return mAttachedId; }
  void MoveToDestination(const Point2F &point, F32 speed, S32 mover);
  void ClearDestination();
  void HoldPosition();
  bool IsMoving() const { return mVelocity.x != 0.0f || mVelocity.y != 0.0f; }
  Point2F GetDestination() const { return mDestination; }
  Point2F GetVelocity() const { return mVelocity; }
  // The per-frame step: the straight move, or the stuck-character rescue.
  void StepFrame(F32 dt);
  // Asks what a step reads and its move writes into the cache: the object
  // database calls it a few objects ahead of the one it steps.
  void PrefetchStep() const;
  // The same for the mover's AI component a step calls (its object, then
  // its path following, then the grid entries of its cells: the database
  // calls the three nearer still, the last just before the step).
  void PrefetchMover(S32 stage) const;
  // Gives the objects loaded before their mover's AI component that mover
  // (the component section has loaded).
  static void ResolveSavedMovers();
  bf2terr::footPrint &GetFootprint() { return mFootprint; }
  F32 GetSightRange() const { return mGameData ? mGameData->sightRange : 0.0f; }
  F32 GetFootprintRotation() const { return mFootprintRotation; }
  F32 GetPendingFootprintTurn() const { return mPendingTurn; }
  void SetWalkingType() { setTypeMask(mTypeMask | WalkingObjectType); }

  // ---- placement check ----
  // Classifies every footprint cell (marks 0 none, 1 road, 2 clear, 3
  // blocked) and answers whether the object may stand here; draws the
  // footprint when asked.
  virtual bool CheckPlacement(ShapeBase *attached, bool draw = true);
  // The server sends whether the footprint is placed: its copies mark the
  // client's own grid.
  virtual void SetPlaceFootprint(bool placed)
  {
    if (placed != mPlaced && isServerObject())
      setDirtyBits(PlacedMask);
    mPlaced = placed;
  }
  bool IsFootprintPlaced() const { return mPlaced; }
  // A copy's footprint onto the client's own grid, or off it, as the server
  // last said.
  void UpdateClientGrid();
  virtual S32 SelectFootprintColor(S32 colStart, S32 colEnd, S32 rowStart, S32 rowEnd);
  virtual void GetFootprintCorners(bool flat, S32 gx, S32 gy, Point3F *c00, Point3F *c10, Point3F *c01, Point3F *c11,
                                   Point3F *centre);
  bool IsDoorUnreachable() const { return mDoorUnreachable; }
  virtual void SetDoorBlocked(bool blocked) { mDoorUnreachable = blocked; }
  bool IsOnRamp() const { return mRamp; }
  // A preview's place as the game's own ground rule judges it: the script
  // method "CanPlaceHere" (position) when the object has one, asked again
  // when the preview moves and at most every quarter second.
  bool GroundRuleAllows();
  bool IsGroundRefused() const { return mGroundRefused; }
  // The render pass's placement part: check, publish for the preview, tint.
  bool PreviewPlacement(bool draw);
  void renderShape(SceneState *state, SceneRenderImage *image) override;
  // A preview draws its footprint in every pass, not only its shape.
  bool drawsOnlyInstance() const override { return !mAttachedId; }

  // ---- upgrades (server; the applied ids in order, without repeats) ----
  virtual bool Upgrade(S32 id);
  bool CanUpgrade(S32 id) const;
  bool IsUpgraded(S32 id) const;
  S32 GetUpgradeCount() const { return S32(mUpgrades.size()); }
  S32 GetUpgrade(S32 index) const { return index >= 0 && index < GetUpgradeCount() ? mUpgrades[index] : -1; }
  const std::vector<S32> &GetAppliedUpgrades() const { return mUpgrades; }
  void SetAppliedUpgrades(const std::vector<S32> &ids) { mUpgrades = ids; }
  // A saved id: a server object whose data block has an upgrade of that id
  // replaces its components again; the id joins the applied list.
  void RestoreUpgrade(S32 id);
  bool UpgradeClass();
  bool CanUpgradeClass();
  bool DowngradeClass();
  bool CanDowngradeClass() const { return mGameData && mGameData->GetUpgrades().GetDowngradeId() != 0; }

  // ---- queries (kvGameObjQueries.cpp) ----
  // The other object's world bounding sphere is within sightRange.
  bool IsWithinSight(S32 otherId);
  // The names of the terrain zones holding the object cell under the
  // object; whether one is the name (ignoring case); them joined by blanks,
  // cut at 511 characters.
  std::vector<std::string> GetZoneNames();
  bool IsInZone(const char *zone);
  std::string GetZoneLocations();
  static constexpr size_t kMaxZoneText = 511;
  // The first server character in the zone of the team, of the data block,
  // or the named object itself when it is one; 0 when none.
  static S32 FindTeamInZone(S32 team, const char *zone);
  static S32 FindTypeInZone(const char *dataName, const char *zone);
  static S32 FindNameInZone(const char *objectName, const char *zone);
  // Free ground under the object, or water or cliff without a chain on it.
  bool CanDropObject();
  // The object is destroyed: one attacker at random destroyed it, and the
  // characters among them share the data block's oneTimeXpReward.
  void AwardKillExperience(const std::vector<S32> &attackers);

  virtual bool IsLinkObj() const { return false; }
  virtual bool IsRootLinkObj() const { return false; }
  virtual bool IsChainObj() const { return false; }
  // A chain object's first piece; every other object heads itself.
  virtual bool IsChainHead() const { return true; }

  // ---- task dialogs (client objects; kvGameObjTasks.cpp) ----
  // A client object keeps its task dialogs in push order from its add to
  // its removal; a server object has no list and each operation does
  // nothing. Only task dialogs join (gGameObjHooks.isTaskDialog); the list
  // holds them, the scripts own them, and a deleted one drops out.
  bool HasTaskDialogList() const { return mTaskDialogs != nullptr; }
  void PushTaskDialog(SimObject *dialog);
  void PopTaskDialog(S32 index);
  void PopTaskDialogObject(SimObject *dialog);
  S32 NumTaskDialog();
  // Those of the alert type.
  S32 NumTaskDialog(S32 alertType);
  SimObject *GetTaskDialog(S32 index);
  // The alert type of the first dialog, -1 without one.
  S32 GetFirstTaskDialogAlertType();

  // ---- debug drawing of hot spots and doors (KVGRenderHotspots, KVGRenderDoors) ----
  struct DebugQuad {
    Point3F corners[4];
    F32 colour[4];
  };
  static bool sRenderHotSpots;
  static bool sRenderDoors;
  // The quads the switched-on displays draw after the shape: one red quad
  // per hot spot, a cyan one round a building's door.
  std::vector<DebugQuad> GetDebugQuads();

  // ---- saved record (kvGameObjSave.h) ----
  // The base part, then between two position markers the applied upgrade
  // ids and the server's game state or the client's task dialogs and
  // footprint turn. Load answers false for a record that does not match.
  bool saveState(Stream &stream) override;
  bool loadState(Stream &stream) override;

  // ---- mounts and hot spots ----
  bool SetMountName(S32 slot, const char *name);
  const char *GetDefaultMount(S32 slot) const { return slot >= 0 && slot < 8 ? mMountNames[slot] : ""; }
  const char *GetTempMount(S32 slot) const;
  bool HasTempMount(S32 slot, const char *name, bool priority) const;
  bool PushTempMount(S32 slot, const char *name, bool priority);
  bool PopTempMount(S32 slot, const char *name);
  bool ClearTempMount(S32 slot);
  void RestoreTempMounts();
  bool RestoreDefaultMounts();
  S32 NumHotSpots() const;
  S32 NumAvailableHotSpots();
  S32 GetAvailableHotSpot();
  bool OccupyHotSpot(S32 occupant, S32 index);
  void UnoccupyHotSpot(S32 occupant);
  S32 GetObjectHotSpot(S32 occupant) const;
  Point3F GetHotSpotPosition(S32 index) const;
  F32 GetHotSpotAngle(S32 index) const;
  const char *GetHotSpotAnimation(S32 index) const;
  const char *GetIdleAnimationProp(S32 idle, S32 prop) const;
  S32 GetOccupiedHotSpotCount() const { return S32(mOccupied.size()); }

  // ---- effects and lights ----
  struct EffectEntry {
    // Cleared when the instance goes first (its connection or group deleted it).
    SimObjectPtr<SimObject> instance;
    SimObject *data;
    Point3F offset;
    StringTableEntry name;
    S32 detail;
  };
  bool HasEffectron(SimObject *data) const;
  void AddEffectEntry(SimObject *instance, SimObject *data, const Point3F &offset, S32 detail, const char *name);
  SimObject *RemoveEffectEntryByData(SimObject *data);
  SimObject *RemoveEffectEntriesByName(const char *name);
  bool IsEffectRunning(const char *name) const;
  bool HasGameEffect(const char *name) const;
  bool StartGameEffect(const char *name);
  void RefreshEffectsForDetail();
  const std::vector<EffectEntry> &GetEffects() const { return mEffects; }
  bool HasLight(SimObject *lightData) const;
  void EnableLights(SimObject *lightData);
  void DisableLights(SimObject *lightData);
  void PlaceLights();
  void CreateDataEffectsAndLights();
  // Plays the shape's "root" sequence on thread 0 when it has one.
  void StartRootThread();
  const std::vector<SimObject *> &GetLights() const { return mLightObjects; }

  // ---- damage effects and sounds ----
  bool StartDamageEffect();
  bool StopDamageEffect(S32 index);
  const std::vector<S32> &GetRunningDamageEffects() const { return mRunningDamage; }
  const char *GetSound(const char *listName) const;
  S32 PlayVocal(const char *listName) const;
  S32 PlaySFX(const char *listName) const;

  // The current detail level (0-2, initially 2).
  static S32 GetDetailLevel();
  // Clamps into 0-2 and shows, hides and refreshes the server objects.
  static void SetDetailLevel(S32 level);

  // ---- bf2terr::GridObject ----
  SimObject *getGridSimObject() override { return this; }
  Point3F getGridPosition() override { return getPosition(); }
  bf2terr::footPrint *getGridFootprint() override { return mGameData ? &mFootprint : nullptr; }
  bool hasGameObjData() override { return mGameData != nullptr; }
  S32 getBoundTexture(S32 value) override { return mGameData ? mGameData->GetFootprintTexture(value) : -1; }
  bool bindsTexture(S32 texture) override { return mGameData && mGameData->IsBoundFootprintTexture(texture); }
  bool hasTextureChanges() override { return mGameData && mGameData->HasFootprintTextureChanges(); }
  void getTextureChange(S32 kind, S32 &first, S32 &second) override;
  S32 getRestoreTexture() override { return mGameData ? mGameData->GetReplacementTexture() : -1; }
  bool getKeepTexture() override { return mGameData && mGameData->GetReplacementFlag(); }
  bool canBeBuiltOver() override { return CanBuildOver(); }
  S32 getTeam() override { return mTeam; }
  F32 getSightRange() override { return GetSightRange(); }
  const SightGrid *getSightGrid() override { return mGameData ? mGameData->GetSightGrid() : nullptr; }
  void setPlaceFootprint(bool placed) override { SetPlaceFootprint(placed); }
  // The placement check where the object stands, without drawing.
  S32 computeGridPlacement() override;
  bool isChainObj() override { return IsChainObj(); }
  bool isLinkObj() override { return IsLinkObj(); }
  bool isBuilding() override { return HasComponentId(CID_BUILDING) || HasComponentId(CID_TARGETBUILDING); }
  bool isCharacter() override { return HasComponentId(CID_CHARACTER); }
  bool hasPropComponent() override { return HasComponentId(CID_PROP); }
  bool isPropReady() override { return sIsPropReady && sIsPropReady(this); }
  // The prop component answers: not growing and not empty.
  static bool (*sIsPropReady)(KVGameObj *object);
  S32 getBuildingState() override { return sBuildingState ? sBuildingState(this) : -1; }
  // The building component answers with its state (-1 without one).
  static S32 (*sBuildingState)(KVGameObj *object);

  // Called on every component filed.
  bool IsComponentsEnabled() const { return mComponentsEnabled; }

  // Script field storage (public for the field table's offsets).
  S32 mSortType = 3;
  F32 mFootprintRotation = 0.0f;
  bool mPlaceFootprint = false;
  bool mIsHealing = false;
  StringTableEntry mName;
  F32 mHealth = 50.0f;
  F32 mHealthMaxMod = 0.0f;
  S32 mTeam = OST_NEUTRAL;
  bool mCanDamageField = true;
  bool mBuildOverField = false;
  bool mCanHide = true;
  bool mShowShadow = true;
  bool mRewardProp = true;
  StringTableEntry mPortraitImage;
  S32 mBuildingState = 0;
  bool mCompInit = true;
  bool mPortraitRender = false;
  bool mRemoveHat = true;
  S32 mSaveID = -1;
  S32 mCarryOverID = 0;
  S32 mDamageOverride = 0;
  S32 mBuildOverOverride = 0;

private:
  bool loadTaskDialogs(Stream &stream);
  void applyEntryUpgrades(const UpgradeEntry &entry);
  void applyMountRenames(const UpgradeEntry &entry);
  // Every mount name and stack entry equal to the old name becomes the new.
  bool renameMount(StringTableEntry oldName, StringTableEntry newName);
  void noteAppliedUpgrade(S32 id);
  void noteDamage(F32 amount);
  F32 healCap() const;
  SimObject *createEffectInstance(SimObject *data, const Point3F &offset);
  void rescueIfStuck();
  // One straight leg of the step; the step's time left when it arrived
  // short of it.
  F32 stepLeg(F32 dt);
  // The AI component of the mover's id (the hooks' pointer), kept while its
  // object is still the one registered under that id.
  void *moverComponent();
  // Sets the loaded object's mover from its saved id; false while that
  // object's AI component is not there yet.
  static bool resolveSavedMover(KVGameObj *object, S32 savedId);
  void classifyCells(const Point2F &attachedPos, bool hasAttached, bool &ok, bool &flat);
  void spreadBlockedMarks();
  bool drawFootprint(const Point2F &attachedPos, bool hasAttached, bool noBuilding, bool flat, bool ok);

  static bool setNameField(void *object, const char *data);
  static bool setTeamField(void *object, const char *data);
  static bool setHealthMaxModField(void *object, const char *data);

  bool mUnsaved = false;
  U32 mComponentIds = 0;
  U32 mDataNameHash = 0;
  S32 mDestroyerID = -1;

  bf2terr::footPrint mFootprint;
  S32 mFootprintMode = 0;
  F32 mPendingTurn = 0.0f;
  // The total footprint turn; each connection is sent what it has not had.
  std::map<U32, F32> mTurnSent; // connection id to the total turn it was sent
  StringTableEntry mServerLabel = nullptr; // a ghost's server label
  bool mDoorUnreachable = false;
  bool mRamp = false;
  bool mGroundRefused = false;
  bool mGroundAllowed = true;
  bool mGroundAsked = false;
  Point3F mGroundAskedAt;
  U32 mGroundAskedTime = 0;
  bool mPlaced = false;
  // A copy: the server's object has its footprint placed.
  bool mServerPlaced = false;
  F32 mDamageAccum = 0.0f;
  bool mComponentsEnabled = true;
  bool mHideState = true;
  F32 mLightLevel = 0.0f;
  StringTableEntry mFirstName;
  StringTableEntry mLastName;
  bool mAutoDestroy = true;
  bool mDestroyed = false;

  // What a walking step reads and its move touches, side by side (two
  // cache lines rather than five).
  F32 mSpeed = 0.0f;
  Point2F mDestination{0.0f, 0.0f};
  Point2F mVelocity{0.0f, 0.0f};
  S32 mMover = 0;
  SimObjectPtr<SimObject> mMoverObject;
  void *mMoverComponent = nullptr;
  S32 mAttachedId = 0;
  KVGameObjData *mGameData = nullptr;
  std::vector<SimObject *> mLightObjects;
  std::vector<std::pair<S32, S32>> mOccupied; // (hot spot, occupant)

  StringTableEntry mMountNames[8];
  std::vector<StringTableEntry> mTempPriority[8];
  std::vector<StringTableEntry> mTempPlain[8];

  std::vector<EffectEntry> mEffects;
  std::vector<S32> mRunningDamage;
  std::vector<S32> mUpgrades;
  SimObjectPtr<SimObject> mShadow;
  std::unique_ptr<std::vector<SimObjectPtr<SimObject>>> mTaskDialogs;
};

// The death-props text of a unit for a death-requirement text.
std::string DeathPropsForUnit(const char *unit, const char *requirement);

} // namespace KVG
