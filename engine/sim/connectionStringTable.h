// ConnectionStringTable: the tagged strings of one connection. 32 send slots
// are handed out least recently used first; a string taking a slot is
// announced to the peer with a NetStringEvent, and once the peer has
// confirmed the event the string travels as its 5-bit slot. The 32 receive
// slots say what the peer's slots stand for, as ids of this side's global
// table.
//
// Script argument texts (NetConnection::packString), 2 bits of kind first:
//   0  empty text
//   1  any other text, through the string writer (at most 255 characters)
//   2  a tag: byte 1 and the sender's slot number, in 5 bits
//   3  a decimal integer that prints back the same: sign flag, then 7, 15 or
//      31 bits of magnitude chosen by two flags
#pragma once

#include "sim/netEvent.h"
#include "sim/netStringTable.h"

class NetConnection;

class ConnectionStringTable {
public:
  enum {
    EntryCount = 32,
    EntryBitSize = 5,
  };

  explicit ConnectionStringTable(NetConnection *owner);
  ConnectionStringTable(const ConnectionStringTable &) = delete;
  ConnectionStringTable &operator=(const ConnectionStringTable &) = delete;

  // The send slot of the string, announcing it when it has none; received
  // tells whether the peer has confirmed the slot's text.
  U32 checkString(const NetStringHandle &string, bool *received = nullptr);
  // The send slot of the id, 0 when it has none.
  U32 getSlot(U32 id) const;
  // The receive slot's string, with a reference.
  NetStringHandle getRemoteString(U32 slot) const;
  void mapString(U32 slot, const NetStringHandle &string);
  // The event that announced the slot's current string arrived.
  void confirmString(U32 slot, const NetStringHandle &string);

  // Least recently used first.
  U32 getLeastRecentlyUsedSlot() const { return mLRUHead.nextLink->slot; }
  const NetStringHandle &getSendString(U32 slot) const { return mEntryTable[slot].string; }

private:
  struct Entry {
    NetStringHandle string;
    U32 slot = 0;
    Entry *nextHash = nullptr;
    Entry *nextLink = nullptr;
    Entry *prevLink = nullptr;
    bool receiveConfirmed = false;
  };

  void unlinkFromUseList(Entry *entry);
  void appendToUseList(Entry *entry);
  void unlinkFromHash(Entry *entry);

  Entry mEntryTable[EntryCount];
  Entry *mHashTable[EntryCount] = {};
  NetStringHandle mRemoteStringTable[EntryCount];
  Entry mLRUHead;
  Entry mLRUTail;
  NetConnection *mParent;
};

// Announces the string of a send slot.
class NetStringEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  NetStringEvent() = default;
  NetStringEvent(U32 slot, const NetStringHandle &string) : mString(string), mSlot(slot) {}
  DECLARE_CONOBJECT(NetStringEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;
  void notifyDelivered(NetConnection *connection, bool delivered) override;

private:
  NetStringHandle mString;
  U32 mSlot = 0;
};
