// GameConnection: the game's connection between a client and the server.
// On top of NetConnection it adds the connect handshake (game string,
// protocol version, join password, connect arguments handed to scripts),
// the server's bookkeeping of client connections, the in-process hand-over
// of data blocks, the control and camera objects with the first-person
// blend and camera FOV, the move queue, sound and mission-CRC events, demo
// recording and playback, the black-out fade, the lag icon and the game's
// object selection.
//
// Connect request after the NetConnection part: string game, U32 current
// and minimum protocol version, string join password, U32 argument count,
// that many strings. The accept carries the U32 protocol version.
//
// Main thread only.
#pragma once

#include <vector>

#include "core/tVector.h"
#include "game/moveManager.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "sim/netConnection.h"

class GameBase;
class GameBaseData;
class SceneObject;
class ShapeBase;
class SimDataBlock;

class GameConnection : public NetConnection {
  typedef NetConnection Parent;

public:
  enum {
    CurrentProtocolVersion = 12,
    MinRequiredProtocolVersion = 12,
    MaxConnectArgs = 16,
    // Connection messages of the data-block hand-over.
    DataBlocksDone = 6,
    DataBlocksDownloadDone = 7,
  };
  enum {
    MaxMoveQueueSize = 45,
    MaxBacklog = 30,
    MaxMovesPerPacket = 30,
    MaxMoveSendCount = 4,
    MaxMoveCredit = 30,
    DemoMoveBlock = 2,
  };

  struct GamePacketNotify : PacketNotifyRecord {
    S32 cameraFov = 0;
  };

  GameConnection();
  ~GameConnection() override;
  DECLARE_CONOBJECT(GameConnection);
  // Binds Pref::Net::LagThreshold and specialFog.
  static void consoleInit();

  // ---- the client's connection to the server ----
  static GameConnection *getConnectionToServer();
  static void setConnectionToServer(GameConnection *connection);
  // The server's connection to the in-process client, or null.
  static GameConnection *getLocalClientConnection();

  // ---- protocol ----
  bool canBeCreatedRemotely() override { return true; }
  void writeState(BitStream *stream) override;
  bool readState(BitStream *stream) override;
  void onConnectionTimedOut() override;
  void onConnectRequestTimedOut() override;
  void onConnectionDropped(const char *reason) override;
  void onConnectRequestRejected(const char *reason) override;
  void onConnectionEstablished(bool isInitiator) override;
  void onConnectRejected(const char *reason) override;
  void writeConnectRequest(BitStream *stream) override;
  bool readConnectRequest(BitStream *stream, const char **errorString) override;
  void writeConnectAccept(BitStream *stream) override;
  bool readConnectAccept(BitStream *stream, const char **errorString) override;
  PacketNotifyRecord *allocNotify() override { return new GamePacketNotify; }
  void readPacket(BitStream *stream) override;
  void writePacket(BitStream *stream, PacketNotifyRecord *note) override;
  void onPacketDelivered(PacketNotifyRecord *note) override;
  void onPacketDropped(PacketNotifyRecord *note) override;
  void onConnectionError(const char *errorString) override;
  void handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount) override;
  // The control and camera objects, the mission area, the terrain and the
  // sky, and what the game's hook names.
  bool isVitalGhostAlways(NetObject *object) override;
  // Script: %connection.onGhostLimit(wanted, ghosted), when defined.
  void onGhostAlwaysLeftOut(U32 wanted, const std::vector<NetObject *> &leftOut) override;
  // After a download pass: the data blocks go on loading, then the
  // ghost-always objects.
  void resumeAfterDownload() override;
  void handleDemoBlock(U32 type, U32 size, const void *data) override;
  void onDemoPlaybackComplete() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;

  // ---- handshake data ----
  void setJoinPassword(const char *password);
  // Copies of up to 16 arguments.
  void setConnectArgs(U32 argc, const char **argv);
  U32 getConnectArgCount() const { return mConnectArgc; }
  const char *getConnectArg(U32 index) const { return index < mConnectArgc ? mConnectArgv[index] : ""; }
  void setDisconnectReason(const char *reason);
  const char *getDisconnectReason() const { return mDisconnectReason; }

  // ---- data blocks ----
  void transmitDataBlocks(S32 sequence);
  // A data block that arrived as an event (client side).
  void addDataBlockToLoad(SimDataBlock *block);
  // Works through the load list; a block that misses files asks the server
  // for them and loading goes on after the download. False when loading
  // stopped with an error.
  bool loadNextDataBlock(bool hadNewFiles);
  U32 getDataBlockSequence() const { return mDataBlockSequence; }
  S32 getDataBlockModifiedKey() const { return mDataBlockModifiedKey; }
  S32 getMaxDataBlockModifiedKey() const { return mMaxDataBlockModifiedKey; }
  void setMaxDataBlockModifiedKey(S32 key) { mMaxDataBlockModifiedKey = key; }
  U32 getMissionCRC() const { return mMissionCRC; }
  void setMissionCRC(U32 crc) { mMissionCRC = crc; }
  // Set once by the effects framework: on the client's connection, the
  // zone-in event was sent; on the server's, this client has zoned in.
  bool zonedIn = false;

  // ---- control and camera (gameConnectionControl.cpp) ----
  virtual ShapeBase *getControlObject();
  void setControlObject(ShapeBase *object);
  void setCameraObject(ShapeBase *object);
  ShapeBase *getCameraObject();
  virtual bool getControlCameraTransform(F32 dt, MatrixF *transform);
  virtual bool getControlCameraVelocity(Point3F *velocity);
  virtual bool getControlCameraFov(F32 *fov);
  virtual bool setControlCameraFov(F32 fov);
  virtual bool isValidControlCameraFov(F32 fov);
  bool isFirstPerson() const { return mCameraPos == 0.0f; }
  void setFirstPerson(bool firstPerson);
  F32 getCameraPosition() const { return mCameraPos; }
  // False when the size did not change, is 0 or is above MaxChaseQueueSize
  // (refused with a console line).
  enum { MaxChaseQueueSize = 4096 };
  static bool setChaseQueueSize(S32 size);

  // ---- selection ----
  void setSelectedObject(SceneObject *object);
  SceneObject *getSelectedObject() const;
  void setRolloverObject(SceneObject *object);
  void setPreSelectedObjFromRollover();
  void clearPreSelectedObj();
  void setSelectedObjFromPreSelected();

  // ---- moves (gameConnectionMoves.cpp) ----
  bool getNextMove(Move *move);
  void collectMove(U32 tickTime);
  void pushMove(const Move &move);
  void writeMoves(BitStream *stream);
  void readMoves(BitStream *stream);
  void incMoveCredit(U32 ticks);
  bool isMoveListFull();
  virtual void getMoveList(Move **moves, U32 *count);
  virtual void clearMoves(U32 count);
  virtual bool areMovesPending();
  // The acknowledgement of a server packet (client side).
  void ackMoves(U32 ack);
  U32 getMoveCount() const { return U32(mMoveList.size()); }
  const Move &getMove(U32 index) const { return mMoveList[index]; }
  U32 getLastMoveAck() const { return mLastMoveAck; }
  U32 getLastClientMove() const { return mLastClientMove; }
  U32 getFirstMoveIndex() const { return mFirstMoveIndex; }
  U32 getMoveCredit() const { return mMoveCredit; }
  // Whether the last demo block played was a move.
  bool lastBlockWasMove() const { return getLastDemoBlockType() == DemoMoveBlock; }

  // ---- sounds and the mission CRC (gameConnectionEvents.cpp) ----
  void play2D(SimDataBlock *profile);
  void play3D(SimDataBlock *profile, const MatrixF *transform);

  // ---- demos ----
  bool playDemo(const char *fileName);

  // ---- screen effects ----
  void setBlackOut(bool fadeToBlack, S32 timeMs);
  virtual F32 getBlackOut();
  virtual F32 getDamageFlash() const { return mDamageFlash; }
  virtual F32 getWhiteOut() const { return mWhiteOut; }
  virtual void updateLagIcon();

  static S32 smLagThreshold;
  // Whether a new control object may be announced ("initialControlSet"): the
  // play view's cameras wait for their camera component. Null: always.
  static bool (*smControlReady)(ShapeBase *control);
  // More ghost-always objects a view cannot do without (the game's cameras
  // and their parts). Null: none.
  static bool (*smVitalGhost)(NetObject *object);

protected:
  void clearConnectArgs();
  void takeFromOtherClient(ShapeBase *object);
  void loadDataBlocks(bool hadNewFiles);
  void writeClientPacket(BitStream *stream);
  void writeServerPacket(BitStream *stream, GamePacketNotify *note);
  void readClientPacket(BitStream *stream);
  void readServerPacket(BitStream *stream);
  ShapeBase *innermostCameraObject();

  SimObjectPtr<ShapeBase> mControlObject;
  SimObjectPtr<ShapeBase> mCameraObject;
  U32 mDataBlockSequence = 0;
  char mDisconnectReason[256] = {};
  U32 mMissionCRC = 0xFFFFFFFFu;
  U32 mLastControlRequestTime = 0;
  S32 mDataBlockModifiedKey = 0;
  S32 mMaxDataBlockModifiedKey = 0;
  bool mFirstPerson = true;
  bool mUpdateFirstPerson = false;
  bool mUpdateCameraFov = false;
  F32 mCameraFov = 90.0f;
  F32 mCameraPos = 0.0f;
  F32 mCameraSpeed = 10.0f;
  U32 mConnectArgc = 0;
  char *mConnectArgv[MaxConnectArgs] = {};
  char *mJoinPassword = nullptr;

  U32 mLastMoveAck = 0;
  U32 mLastClientMove = 0;
  U32 mFirstMoveIndex = 0;
  U32 mMoveCredit = MaxMoveCredit;
  U32 mLastControlObjectChecksum = 0;
  Vector<Move> mMoveList;

  // Blocks waiting to load, in arrival order, and the end of each sequence.
  // A block deleted while it waits (replaced by a later one, or by a
  // script) is skipped.
  struct PendingDataBlock {
    SimObjectPtr<SimDataBlock> block;
    bool sequenceEnd = false;
  };
  std::vector<PendingDataBlock> mDataBlockLoadList;
  bool mAIControlled = false;
  U32 mLastPacketTime = 0;
  bool mLagging = false;
  F32 mDamageFlash = 0.0f;
  F32 mWhiteOut = 0.0f;
  F32 mBlackOut = 0.0f;
  S32 mBlackOutTimeMS = 0;
  S32 mBlackOutStartTimeMS = 0;
  bool mFadeToBlack = false;
  bool mInitialControlSet = false;
  SimObjectPtr<SceneObject> mRolloverObject;
  SimObjectPtr<SceneObject> mPreSelectedObject;
  SimObjectPtr<SceneObject> mSelectedObject;
  bool mSelectionChanged = false;
  U32 mPreSelectTime = 0;
  bool mZonedIn = false;

  friend class ConnectionTestAccess;

public:
  bool isAIControlled() const { return mAIControlled; }
  bool isZonedIn() const { return mZonedIn; }
  void setZonedIn(bool on) { mZonedIn = on; }
};
