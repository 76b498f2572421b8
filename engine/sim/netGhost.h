// Ghosting: the records through which a server end copies objects to its
// client and keeps the copies current.
//
// Ghost section of a data packet (after the events):
//   flag ghosting; when 0 the section ends
//   4 bits  index width - 3
//   per ghost: flag 1, index (width bits), flag kill;
//              not a kill: [class id when the ghost is new], the update
//   flag 0
//
// Each ghost written into a packet leaves a GhostPacketRef in the packet's
// notify record: when the packet is lost, the bits it carried and nothing
// sent since are owed again; a lost creation or kill is redone.
#pragma once

#include "sim/netConnection.h"
#include "sim/netEvent.h"

class NetObject;

struct GhostRecord {
  enum Flags {
    InScope = 0x2,
    ScopeAlways = 0x4,
    NotYetGhosted = 0x8,  // the creation must be sent
    Ghosting = 0x10,      // the creation is in flight
    KillGhost = 0x20,     // the kill must be sent
    KillingGhost = 0x40,  // the kill is in flight
    ScopedEvent = 0x80,   // sent as a ghost-always event, not yet confirmed
    ScopeLocalAlways = 0x100, // kept in scope by scopeToClient
  };

  NetObject *obj = nullptr;
  U32 updateMask = 0;
  S32 updateSkipCount = 0;
  U32 flags = 0;
  F32 priority = 0.0f;
  GhostPacketRef *lastUpdateChain = nullptr; // newest first
  GhostRecord *nextObjectRef = nullptr;
  GhostRecord *prevObjectRef = nullptr;
  NetConnection *connection = nullptr;
  GhostRecord *nextLookupInfo = nullptr;
  U32 index = 0;
  U32 arrayIndex = 0;
};

struct GhostPacketRef {
  U32 mask = 0;
  U32 ghostInfoFlags = 0; // Ghosting or KillingGhost when the packet carries them
  GhostRecord *ghost = nullptr;
  GhostPacketRef *nextRef = nullptr;     // same packet
  GhostPacketRef *updateChain = nullptr; // same record, older
};

// A scope-always object sent ahead of normal ghosting, guaranteed ordered.
class GhostAlwaysObjectEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  GhostAlwaysObjectEvent() = default;
  GhostAlwaysObjectEvent(NetObject *object, U32 ghostIndex);
  ~GhostAlwaysObjectEvent() override;
  DECLARE_CONOBJECT(GhostAlwaysObjectEvent);

  void write(NetConnection *connection, BitStream *stream) override;
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

private:
  SimObjectId mObjectId = 0;
  U32 mIndex = 0;
  NetObject *mObject = nullptr;
  bool mValidObject = false;
};
