// The game connection's events from the server to a client: a data block
// with its packed description (demo start blocks, or a server that sends
// data blocks as events) and the mission CRC.
//
// SimDataBlockEvent: flag, [id - 3 in 12 bits, class id, index 12 bits,
// total 13 bits, the block's packData]. SetMissionCRCEvent: 32 bits.
#pragma once

#include "sim/netEvent.h"

class SimDataBlock;

class SimDataBlockEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  SimDataBlockEvent(SimDataBlock *block = nullptr, U32 index = 0, U32 total = 0, U32 missionSequence = 0);
  ~SimDataBlockEvent() override;
  DECLARE_CONOBJECT(SimDataBlockEvent);

  void write(NetConnection *connection, BitStream *stream) override;
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

  SimDataBlock *getObject() const { return mObj; }
  bool willProcess() const { return mProcess; }

private:
  void packBlock(NetConnection *connection, BitStream *stream, SimDataBlock *block);

  U32 id;
  SimDataBlock *mObj = nullptr;
  U32 mIndex;
  U32 mTotal;
  U32 mMissionSequence;
  bool mProcess = false;
};

class SetMissionCRCEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  explicit SetMissionCRCEvent(U32 crc = 0xFFFFFFFFu) : mCrc(crc) {}
  DECLARE_CONOBJECT(SetMissionCRCEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

  U32 getCrc() const { return mCrc; }

private:
  U32 mCrc;
};
