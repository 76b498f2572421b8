// KVG::KVGameObjData: the shared definition of a kind of game object: its
// box, components, health, costs, footprint with texture bindings, hot spots,
// mounts, idle animations, effects, lights, game and damage effects, sound
// lists, track information and portrait, shadow and boost settings. List
// fields append one entry per assignment; their validators parse the text at
// once and report bad text as console errors naming the block and the field.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/ObjectSystem/kvUpgrade.h"
#include "game/staticShape.h"
#include "terrain/footPrint.h"

class SightGrid;

namespace KVG {

class IDataComponentData;

class KVGameObjData : public StaticShapeData {
  typedef StaticShapeData Parent;

public:
  KVGameObjData();
  ~KVGameObjData() override;
  DECLARE_CONOBJECT(KVGameObjData);
  static void initPersistFields();

  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  virtual bool IsLinkObjData() const { return false; }
  virtual bool IsChainObjData() const { return false; }

  struct MountEntry {
    S32 position;
    StringTableEntry image;
  };
  struct LightEntry {
    Point3F offset;
    StringTableEntry data;
  };
  struct HotSpot {
    F32 x, y, angle; // angle in degrees
    StringTableEntry animation;
  };
  struct IdleEntry {
    F32 time;
    StringTableEntry tag;
    std::vector<std::pair<StringTableEntry, S32>> props;
  };
  struct EffectPart {
    StringTableEntry data;
    Point3F offset;
    S32 detail;
  };
  struct GameEffect {
    StringTableEntry name;
    std::vector<EffectPart> parts;
  };
  struct DamageEffect {
    StringTableEntry name;
    F32 value;
  };
  struct SoundList {
    F32 probability;
    std::vector<StringTableEntry> clips;
  };

  // ---- read access ----
  F32 GetHealthMax() const { return healthMax; }
  bool CanBeDamaged() const { return mCanBeDamaged; }
  const std::vector<StringTableEntry> &GetComponentList() const { return mComponents; }
  // The building data name for ids 4 and 5, else empty.
  const char *GetComponentDataName(S32 cid) const;
  const char *GetPortraitImage(S32 index) const;
  F32 GetPortraitIdleTime() const;
  const char *GetRandomPortraitAnimation() const;
  S32 GetTrackType() const { return mTrackType; }
  bool IsTrackPiece() const { return mTrackType >= 1 && mTrackType <= 3; }
  F32 GetTrackLength() const { return trackInfo.empty() ? 0.0f : trackInfo[0]; }

  S32 GetMountCount() const { return S32(mMounts.size()); }
  S32 GetMountPosition(S32 i) const { return i >= 0 && i < GetMountCount() ? mMounts[i].position : 0; }
  const char *GetMountObject(S32 i) const { return i >= 0 && i < GetMountCount() ? mMounts[i].image : ""; }
  const std::vector<MountEntry> &GetMounts() const { return mMounts; }
  const std::vector<HotSpot> &GetHotSpots() const { return mHotSpots; }
  const std::vector<IdleEntry> &GetIdles() const { return mIdles; }
  const IdleEntry *GetIdle(S32 i) const { return i >= 0 && i < S32(mIdles.size()) ? &mIdles[i] : nullptr; }
  const std::vector<StringTableEntry> &GetEffectrons() const { return mEffectrons; }
  const std::vector<LightEntry> &GetLights() const { return mLights; }
  const GameEffect *FindGameEffect(const char *name) const;
  const std::vector<DamageEffect> &GetDamageEffects() const { return mDamageEffects; }
  const SoundList *FindSoundList(const char *name) const;
  const std::vector<std::string> &GetDeathRequirements() const { return mDeathReqs; }
  SightGrid *GetSightGrid() const { return mSightGrid; }
  const UpgradeTable &GetUpgrades() const { return mUpgrades; }
  // The first object target of the id's upgrade pairs, or null.
  KVGameObjData *GetUpgradeObjectData(S32 id) const;

  // ---- footprint ----
  const bf2terr::footPrint &GetFootprint() const { return mFootprint; }
  S32 GetFootprintTexture(S32 value) const;
  std::pair<S32, S32> GetFootprintTextureChange(S32 value) const;
  bool HasFootprintTextureChanges() const { return !mChangeTexture.empty(); }
  bool IsBoundFootprintTexture(S32 texture) const;
  bool IsVisibleFootprintValue(S32 value) const;
  S32 GetReplacementTexture() const { return mReplaceTexture; }
  bool GetReplacementFlag() const { return mReplaceFlag; }
  // "$MaxBuildHeightDifference", read by the first data block added.
  static F32 GetHeightTolerance();
  // Fills the repair amount and the gold, wood and stone repair costs that
  // the building data block leaves open, from this block's health and costs.
  static void InitBuildingRepair(KVGameObjData *data, IDataComponentData *buildingData);

  // Reads a sight grid from the settings tree at the path.
  void addSightRow(const char *path);

  // ---- script fields ----
  Point3F boundingBox{5.0f, 5.0f, 5.0f};
  Point2F objTileOffset{0.0f, 0.0f};
  S32 snapGrid = 0;
  StringTableEntry nameKey;
  StringTableEntry aicmd_tar;
  StringTableEntry aicmd;
  bool staticHotSpots = false;
  Vector<F32> trackInfo;
  S32 sortType = 3;
  bool canSelect = true;
  bool smallMinimapIcon = false;
  bool clearPlacement = true;
  bool slopePlacement = false;
  bool rewardProp = true;
  F32 sightRange = 0.0f;
  StringTableEntry addSightGrid;
  F32 healingRate = 0.0f;
  F32 maxHealPercent = 1.0f;
  F32 healthMax = 100.0f;
  F32 healthDamage = 20.0f;
  Point2I healthExtent{0, 0};
  Point2I healthScreenOffset{0, 0};
  Point3F healthWorldOffset{0.0f, 0.0f, 0.0f};
  bool healthBBoxHeight = false;
  Point2I levelIconExtent{0, 0};
  Point2I levelIconScreenOffset{0, 0};
  Point3F levelIconWorldOffset{0.0f, 0.0f, 0.0f};
  S32 goldCost = 0, woodCost = 0, stoneCost = 0, waterCost = 0, foodCost = 0, peopleCost = 0, happinessCost = 0;
  S32 footprintGrid = 0;
  S32 footprintXSize = 0;
  S32 footprintYSize = 0;
  Point2I footprintSize{0, 0};
  Point2F footprintCenter{0.0f, 0.0f};
  Point2F footprintOffset{0.0f, 0.0f};
  bool waterPlace = false;
  Point3F portraitOffset{0.0f, 0.0f, 0.0f};
  F32 portraitRotation = 0.0f, portraitHeight = 5.0f, portraitZoom = 150.0f, portraitAngle = 15.0f,
      portraitFOV = 5.0f;
  F32 portraitTimeLow = 10.0f, portraitTimeHigh = 10.0f;
  StringTableEntry portraitAnimations;
  StringTableEntry portraitImage, portraitImageMale, portraitImageFemale, portraitImageNeutral;
  bool portraitWork = true;
  Point3F heroPortraitOffset{0.0f, 0.0f, 0.0f};
  F32 heroPortraitRotation = 0.0f, heroPortraitHeight = 5.0f, heroPortraitZoom = 150.0f, heroPortraitAngle = 15.0f,
      heroPortraitFOV = 5.0f;
  S32 detailLevel = 0;
  bool buildOver = false;
  bool selectionIcon = false;
  bool removeHat = true;
  F32 targetRadius = 0.0f;
  S32 targetRing = -1;
  StringTableEntry boostObject;
  F32 boostValue = 0.0f, boostRadius = 0.0f;
  StringTableEntry shadowDecal;
  F32 shadowScale = 1.0f;
  Point2F shadowOffsetStatic{0.0f, 0.0f};
  Point2F shadowOffsetDynamic{0.0f, 0.0f};
  F32 shadowAngleStatic = 0.0f;
  bool shadowAngleDynamic = false;
  F32 perCycleXpReward = 0.0f, oneTimeXpReward = 0.0f;

  // The text slot every list field writes.
  StringTableEntry mListText;
  // The parsed values of the footprint list fields.
  Vector<S32> mFPDummy;

  // ---- validator bodies (public for the validator objects) ----
  void ValidateList(S32 kind);
  void ValidateFootprint(S32 kind);
  void ValidateTrackInfo();
  void ValidateUpgrade(S32 kind);

private:
  // The footprint and what the placement preview reads of it, for a client
  // that joined over the network.
  void PackFootprint(BitStream *stream) const;
  void UnpackFootprint(BitStream *stream);
  std::vector<StringTableEntry> mComponents;
  std::vector<std::string> mDeathReqs;
  UpgradeTable mUpgrades;
  std::vector<MountEntry> mMounts;
  std::vector<StringTableEntry> mEffectrons;
  std::vector<LightEntry> mLights;
  std::vector<HotSpot> mHotSpots;
  std::vector<IdleEntry> mIdles;
  std::vector<GameEffect> mGameEffects;
  std::vector<DamageEffect> mDamageEffects;
  std::vector<std::pair<StringTableEntry, SoundList>> mSounds;
  S32 mTrackType = 0;
  bool mCanBeDamaged = true;
  SightGrid *mSightGrid = nullptr;

  bf2terr::footPrint mFootprint;
  S32 mRowCounter = 0;
  std::map<S32, S32> mBindTexture;
  std::map<S32, std::pair<S32, S32>> mChangeTexture;
  S32 mReplaceTexture = -1;
  bool mReplaceFlag = false;
  std::vector<S32> mVisibleValues;

  static bool setCanDamage(void *object, const char *data);
  // The upgrade fields (kvUpgrade.cpp).
  static void initUpgradeFields();
};

} // namespace KVG
