// KVG::KVMsg: a game message, a typed, reference-counted net event. The same
// object is queued for the handlers of its type on this side or carried over
// a connection, where the receiving end rebuilds it and routes it locally.
// KVG::KVGameObjMsg adds an ordered list of game objects (an owned,
// registered KVGameObjList).
//
// Wire form (after the class id the connection writes):
//   flag immediate
//   object messages: U32 count N, N x U32 ghost index (-1 for an id that
//   names no live game object); then the class's own fields.
// A count or index out of range ends the connection with "Invalid packet.".
//
// On the server, objects named by a network client that its team may not
// command are dropped from the message with a console line; the in-process
// connection names what it likes.
#pragma once

#include "game/Message/msgTypeList.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "sim/netEvent.h"

class NetConnection;
class NetObject;

namespace KVG {

class CharStream;
class KVGameObj;

enum { MRT_LOCAL = 0, MRT_NETWORK = 1 };

class KVMsg : public NetEvent {
public:
  typedef NetEvent Parent;

  explicit KVMsg(S32 type);
  ~KVMsg() override;

  S32 GetType() const { return mType; }
  bool IsImmediate() const { return mImmediate; }
  void SetImmediate() { mImmediate = true; }
  void SetDelivery(S32 guarantee) { mGuaranteeType = guarantee; }

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  // Routes the message locally on this side: at once when it was sent,
  // else at the next dispatch.
  void process(NetConnection *connection) override;
  // The payload as script argument text.
  virtual void WriteArgs(CharStream &stream) {}

  // The event direction of the class record (0 none).
  S32 GetDirection();

  // Live messages of the process (tests check that none leak).
  static S32 GetLiveCount();

protected:
  S32 mType;
  bool mImmediate = false;
};

class KVGameObjMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  explicit KVGameObjMsg(S32 type);
  ~KVGameObjMsg() override;

  KVGameObjList *GetObjectList() const { return mList.getObject(); }
  KVGameObj *GetObjectAt(U32 index) const;
  void AddObjectIdAt(U32 id, U32 position);
  void AddObjectAt(KVGameObj *object, U32 position);
  void AddObjectId(U32 id);
  void AddObjectsFrom(const KVGameObjList *list);
  void CopyObjects(const KVGameObjList *list);

  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

protected:
  // Cleared should the sim take the list first (at its shutdown).
  SimObjectPtr<KVGameObjList> mList;
};

// ---- object references on the wire ----
// flag "ghosted" and U32 ghost index of a net object on this connection.
void PackObjectRef(NetConnection *connection, BitStream *stream, U32 id);
// The sim id of the object behind the index (0 when it does not resolve);
// a bad index ends the connection.
U32 UnpackObjectRef(NetConnection *connection, BitStream *stream);
// The object behind a ghost index on a receiving connection: the ghosting
// end's own object, or the receiving end's ghost.
NetObject *ResolveGhostIndex(NetConnection *connection, S32 index);
// Reads a U32 count bounded by the bits left (each entry at least minBits);
// false (and the connection's error) when it cannot be.
bool ReadBoundedCount(BitStream *stream, U32 minBits, U32 *count);

// ---- who may command what ----
// A server-side connection of a remote client commands only its team's
// objects; a connection without a team commands none.
void SetConnectionTeam(NetConnection *connection, S32 team);
S32 GetConnectionTeam(NetConnection *connection);
// True on the in-process and client ends and for the team's own objects.
bool MayCommand(NetConnection *connection, KVGameObj *object);

} // namespace KVG
