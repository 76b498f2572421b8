// GameBase: the base of every object that lives in the game world and takes
// part in the fixed-step simulation: a scene object with a data block
// (GameBaseData), a place in the server or client process list (32 ms
// ticks), an optional controlling connection and two constant-rate
// animations of its own (a growing scale, a rising height).
//
// Update form after the scene object's part (mask bits):
//   flag (1):  scale rate F32, scale 3 x F32
//   flag (8, with a data block): data block id - 3 in 12 bits
//   flag (16): flag vertical-rate changed, [vertical rate F32]
#pragma once

#include "console/sim/simDatablock.h"
#include "console/core/dynamicTypes.h"
#include "game/processList.h"
#include "sim/sceneObject.h"

class GameConnection;
struct Move;

class GameBaseData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  GameBaseData();
  DECLARE_CONOBJECT(GameBaseData);
  static void initPersistFields();

  bool onAdd() override;
  void unpackData(BitStream *stream) override;
  bool preload(bool server, char errorBuffer[256]) override;

  bool wasUnpacked() const { return mUnpacked; }

  StringTableEntry category;
  StringTableEntry className;
  bool receiveLMLighting = false;

protected:
  bool mUnpacked = false;
};

DefineConsoleType(TypeGameBaseDataPtr)

class GameBase : public SceneObject, public ProcessObject {
  typedef SceneObject Parent;
  friend class ProcessList;

public:
  enum {
    GameBaseObjectType = 0x2,
    PlayerObjectType = 0x100,
  };
  enum MaskBits {
    ScaleMask = 0x1,
    DataBlockMask = 0x8,
    ExtendedInfoMask = 0x10,
  };

  GameBase();
  ~GameBase() override;
  DECLARE_CONOBJECT(GameBase);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  F32 getUpdatePriority(ScopeQuery *focus, U32 updateMask, S32 updateSkips) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  // ---- virtual operations added to those of the scene object ----
  virtual bool onNewDataBlock(GameBaseData *dataBlock);
  // One 32 ms tick; the move of the controlling connection, or null.
  virtual void processTick(const Move *move);
  // Asks what the process list's walk and processTick read first into the
  // cache (the list calls it a few members ahead); changes nothing.
  virtual void prefetchTick() const;
  // Delta in ticks from the last full tick (client control object only).
  virtual void interpolateTick(F32 delta);
  // Once per client frame, dt in seconds.
  virtual void advanceTime(F32 dt);
  virtual void unusedHook(S32) {}
  // Control-object state for the controlling connection.
  virtual void writePacketData(GameConnection *connection, BitStream *stream) {}
  virtual void readPacketData(GameConnection *connection, BitStream *stream) {}
  virtual U32 getPacketDataChecksum(GameConnection *connection) { return 0; }
  virtual void setControllingClient(GameConnection *connection);
  virtual void setScaleRate(F32 rate);
  virtual void setVerticalRate(F32 rate);

  bool setDataBlock(GameBaseData *dataBlock);
  // By name, id or path; reports a missing block.
  bool setDataBlockByName(const char *name);
  GameBaseData *getDataBlock() const { return mDataBlock; }
  // A client object of a class that allows it (below), without a block.
  bool isBlocklessGhost() const { return mBlocklessGhost && isClientObject() && !mDataBlock; }
  GameConnection *getControllingClient() const { return mControllingClient; }
  F32 getScaleRate() const { return mScaleRate; }
  F32 getVerticalRate() const { return mVerticalRate; }
  F32 getLastDelta() const { return mLastDelta; }
  bool getProcessTick() const { return mProcessTick; }
  void setProcessTick(bool on) { mProcessTick = on; }
  StringTableEntry getNameTag() const { return mNameTag; }
  bool getReceiveLMLighting() const { return mReceiveLMLighting; }

  // Ticks after the other object (never two objects after each other).
  void processAfter(GameBase *object);
  void clearProcessAfter();
  GameBase *getProcessAfter() const { return mAfterObject; }

  // Call the data block's script method of that name with the object's id
  // (server objects only).
  void scriptOnAdd();
  void scriptOnNewDataBlock();
  void scriptOnRemove();

  // The list this object belongs on.
  ProcessList &getProcessList() { return isGhost() ? gClientProcessList : gServerProcessList; }

protected:
  // Scale and position changes of the constant-rate animations.
  void applyScale(const Point3F &scale);
  void applyPosition(const Point3F &position);

  // A ghost that may be without its block: a ghost update naming a bad or
  // no block is a console line (the ghost keeps the block it has, and one
  // that never had a block stays out of the world) rather than a broken
  // connection. Set by the effect classes.
  void allowBlocklessGhost() { mBlocklessGhost = true; }
  // The block id the last ghost update named, taken or not (0: none).
  SimObjectId getBlockIdRead() const { return mBlockIdRead; }

  GameBaseData *mDataBlock = nullptr;
  StringTableEntry mNameTag;
  U32 mProcessTag = 0;
  SimObjectPtr<GameBase> mAfterObject;
  GameConnection *mControllingClient = nullptr;
  bool mVerticalRateChanged = true;
  bool mProcessTick = true;
  F32 mLastDelta = 0.0f;
  F32 mScaleRate = 0.0f;
  F32 mVerticalRate = 0.0f;
  bool mBlocklessGhost = false;
  SimObjectId mBlockIdRead = 0;
  // Copied from the data block on server objects.
  bool mReceiveLMLighting = false;
};
