// NetObject: a sim object that can be copied to clients. A server object
// marks what changed with dirty bits (setDirtyBits); once per network pass
// the bits are handed to every connection that ghosts it (flushDirtyBits),
// and ghosting writes the changed state with packUpdate. On the client the
// copy (a ghost) is made from its class id and filled by unpackUpdate.
//
// Which objects a connection sees is decided by its scope object's
// onScopeQuery; objects flagged scope always are in scope on every ghosting
// connection, objects flagged scope local only on in-process connections.
#pragma once

#include <vector>

#include "console/sim/simBase.h"
#include "math/mPoint.h"

class BitStream;
class NetConnection;
struct GhostRecord;

// Filled by the scope object for each packet and handed on to the priorities.
struct ScopeQuery {
  SimObject *camera = nullptr;
  Point3F pos = Point3F(0.0f, 0.0f, 0.0f);
  Point3F orientation = Point3F(0.0f, 1.0f, 0.0f);
  F32 fov = 0.785375f; // half the field of view
  F32 sinFov = 0.7071f;
  F32 cosFov = 0.7071f;
  F32 visibleDistance = 1.0f;
};

class NetObject : public SimObject {
  typedef SimObject Parent;
  friend class NetConnection;

public:
  enum NetFlags {
    IsGhost = 0x2,        // a client copy
    ScopeAlways = 0x40,   // in scope on every connection
    ScopeLocal = 0x80,    // in scope only on in-process connections
    Ghostable = 0x100,
  };

  NetObject();
  ~NetObject() override;

  DECLARE_CONOBJECT(NetObject);

  bool onAdd() override;
  // Kills every ghost of the object.
  void onRemove() override;

  // Higher goes first; by default the packets waited with pending updates.
  virtual F32 getUpdatePriority(ScopeQuery *focus, U32 updateMask, S32 updateSkips);
  // Writes the state of the mask bits; returns the bits still to send.
  virtual U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream);
  // Reports bad input through NetConnection::setLastError.
  virtual void unpackUpdate(NetConnection *connection, BitStream *stream);
  // Puts the objects the connection should see in scope: by default every
  // ghostable object under the root group that is not scope always.
  virtual void onScopeQuery(NetConnection *connection, ScopeQuery *query);
  virtual void onInScope(NetConnection *connection) {}
  virtual void onOutOfScope(NetConnection *connection) {}

  // The object stays on the dirty list while its mask is not 0.
  void setDirtyBits(U32 bits);
  U32 getDirtyBits() const { return mDirtyMaskBits; }
  // Hands every dirty object's bits to its ghost records.
  static void flushDirtyBits();

  void setScopeAlways();
  void clearScopeAlways();

  U32 getNetFlags() const { return mNetFlags; }
  void setNetFlags(U32 flags) { mNetFlags = flags; }
  void addNetFlags(U32 flags) { mNetFlags |= flags; }
  bool isGhost() const { return (mNetFlags & IsGhost) != 0; }
  bool isServerObject() const { return !isGhost(); }
  bool isClientObject() const { return isGhost(); }
  bool isGhostable() const { return (mNetFlags & Ghostable) != 0; }
  bool isScopeable() const { return isGhostable() && !(mNetFlags & ScopeAlways); }
  S32 getNetIndex() const { return mNetIndex; }
  void setNetIndex(S32 index) { mNetIndex = index; }
  NetObject *getServerObject() const { return mServerObject; }
  void setServerObject(NetObject *object) { mServerObject = object; }
  GhostRecord *getFirstGhostRecord() const { return mFirstObjectRef; }

protected:
  U32 mDirtyMaskBits = 0;
  // Its slot in the dirty list while the mask is not 0.
  U32 mDirtySlot = 0;
  SimObjectPtr<NetObject> mServerObject;
  // The flags read as a U32. A change of whether they make the object
  // scopeable (ghostable and not scope always) moves scopeEpoch() on.
  class FlagBits {
  public:
    operator U32() const { return mBits; }
    FlagBits &operator=(U32 bits) { return set(bits); }
    FlagBits &operator|=(U32 bits) { return set(mBits | bits); }
    FlagBits &operator&=(U32 bits) { return set(mBits & bits); }

  private:
    static bool scopeable(U32 bits) { return (bits & (Ghostable | ScopeAlways)) == Ghostable; }
    FlagBits &set(U32 bits)
    {
      if (scopeable(bits) != scopeable(mBits))
        ++smScopeEpoch;
      mBits = bits;
      return *this;
    }
    U32 mBits = 0;
  };
  FlagBits mNetFlags;
  S32 mNetIndex = -1;
  GhostRecord *mFirstObjectRef = nullptr;

  // The objects with dirty bits, newest last; null where one was deleted.
  // Objects that outlive it at exit forget their slots.
  class DirtyList : public std::vector<NetObject *> {
  public:
    DirtyList() = default;
    DirtyList(const DirtyList &) = delete;
    DirtyList &operator=(const DirtyList &) = delete;
    ~DirtyList();
  };
  static DirtyList smDirtyList;
  static U32 smScopeEpoch;

public:
  // Moves on whenever any object becomes scopeable or stops being so.
  static U32 scopeEpoch() { return smScopeEpoch; }
};
