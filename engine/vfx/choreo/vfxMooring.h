// Moorings: invisible objects that carry a transform for other effects of
// their choreographer to follow, on the server, the clients or both as the
// data's networking bits say; a ghost binds itself to its client
// choreographer under its ghost name. vfxProjectile is the projectile the
// projectile and machine-gun adapters launch.
#pragma once

#include "game/fx/projectile.h"
#include "game/gameBase.h"

class vfxMooringData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(vfxMooringData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  bool displayAxisMarker = false;
  bool trackPosOnly = false;
  S8 networking = 2;

  // The trackPosOnly of the mooring block that had this id here, deleted
  // since or not; false when none had it.
  static bool layoutOf(SimObjectId id, bool &positionOnly);
};
DefineConsoleType(TypevfxMooringDataPtr)

class vfxMooring : public GameBase {
  typedef GameBase Parent;

public:
  enum : U32 { InitialUpdateMask = 0x4, TransformMask = 0x20 };

  vfxMooring();
  vfxMooring(U32 networking, U32 choreographerId, StringTableEntry ghostName);
  DECLARE_CONOBJECT(vfxMooring);

  // The net flags of the networking bits: 0x2 ghosted to all, 0x4 ghosted,
  // 0x1 a server object, else a client object.
  static U32 netFlagsFor(U32 networking);

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void advanceTime(F32 dt) override;
  void setTransform(const MatrixF &mat) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  U32 getChoreographerId() const { return mChoreoId; }
  StringTableEntry getGhostName() const { return mGhostName; }
  bool isGhostPending() const { return mGhostPending; }

private:
  vfxMooringData *mMooringData = nullptr;
  // A ghost's: the block the server last named, whose trackPosOnly lays out
  // the transforms it sends (known here or not).
  SimObjectId mServerBlockId = 0;
  U32 mChoreoId = 0;
  bool mGhostPending = false;
  StringTableEntry mGhostName;
};

class vfxProjectile : public Projectile {
  typedef Projectile Parent;

public:
  DECLARE_CONOBJECT(vfxProjectile);
  // The launch state; a source (watched through a safe pointer) replaces
  // the old one, none keeps it.
  void init(const Point3F &position, const Point3F &velocity, ShapeBase *source);
};
