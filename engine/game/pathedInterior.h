// PathedInterior: a moving part of an interior (a door), one sub-interior of
// an interior file shown as a game object of its own. magicButton of the
// placed interior makes it with its group, path, markers and triggers;
// scripts drive it with setPathPosition and setTargetPosition. The server
// steps the path time toward the target every tick; clients draw the
// sub-interior under the GL lights and run toward a received target by frame
// time. The geometry stands at the base transform moved by the path's travel
// from its start (P(t) - P(0)).
//
// PathedInteriorData form: per sound (start, sustain, stop) a flag and the
//   data block id - 3 in 12 bits; then GameBaseData's part.
// PathedInterior form after GameBase's part:
//   flag (4): resource name (<= 255), interior index (32), base transform
//     (affine), base scale 3 x F32, path key (32)
//   flag (0x40, key set): path time in the path's time bits
//   flag (0x20, key set): flag negative, [flag -1 (else -2)] or the target in
//     the path's time bits
#pragma once

#include "core/resManager.h"
#include "game/gameBase.h"

class AudioProfile;
class Interior;
class InteriorResource;
struct PathEntry;

class PathedInteriorData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum Sounds { StartSound, SustainSound, StopSound, SoundCount };

  DECLARE_CONOBJECT(PathedInteriorData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  bool preload(bool server, char errorBuffer[256]) override;

  AudioProfile *sound[SoundCount] = {};
  // Ids received from the network until preload resolves them.
  S32 soundId[SoundCount] = {};
};

class PathedInterior : public GameBase {
  typedef GameBase Parent;

public:
  enum MaskBits : U32 {
    InitialStateMask = 0x4,
    TargetMask = 0x20,
    PositionMask = 0x40,
  };
  enum { TickMs = 32, ForwardForever = -1, BackwardForever = -2 };
  static constexpr U32 InteriorObjectType = 128;

  PathedInterior();
  ~PathedInterior() override;
  DECLARE_CONOBJECT(PathedInterior);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &sphere) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  // A door stands in its doorway over ground that neither room's light
  // reaches: it takes the brighter ground on either side of its thinner
  // horizontal extent (the room it closes, or the outside).
  bool sampleGroundTarget(ColorF &out) override;

  void setPathPosition(S32 position);
  void setTargetPosition(S32 position);
  // The group's first Path gives the key while it is unset (server only).
  void resolvePathKey();

  F64 getPathPosition() const { return mCurrentPosition; }
  S32 getTargetPosition() const { return mTargetPosition; }
  S32 getPathKey() const { return mPathKey; }
  Interior *getInterior() const { return mInterior; }
  const MatrixF &getBaseTransform() const { return mBaseTransform; }

  // The path's position at a time (linear between nodes, the last node
  // running back to the first); false for an empty path.
  static bool pathPositionAt(const PathEntry &path, F64 time, Point3F *out);

private:
  const PathEntry *getPathEntry() const;
  U32 getTotalTime() const;
  // Places the geometry for the current path time.
  void placeOnPath();

  PathedInteriorData *mPathedData = nullptr;
  StringTableEntry mInteriorResName = nullptr;
  S32 mInteriorIndex = 0;
  MatrixF mBaseTransform = MatrixF(true);
  Point3F mBaseScale = Point3F(1, 1, 1);
  Resource<InteriorResource> mResource;
  Interior *mInterior = nullptr;
  S32 mPathKey = -1;
  F64 mCurrentPosition = 0.0;
  S32 mTargetPosition = 0;
  SceneState *mLastState = nullptr;
  U32 mLastStateKey = 0;
};
