// The game connection's events from the server to a client: a data block
// with its packed description (demo start blocks, or a server that sends
// data blocks as events), a 2-D and a 3-D sound, and the mission CRC.
//
// SimDataBlockEvent: flag, [id - 3 in 12 bits, class id, index 12 bits,
// total 13 bits, the block's packData, flag [its name as a string]]. Sim2DAudioEvent: profile id - 3 in
// 12 bits. Sim3DAudioEvent: the same, flag [orientation x, y, z as signed
// 8-bit floats, flag w < 0], the position compressed to 0.5.
// SetMissionCRCEvent: 32 bits.
#pragma once

#include "sim/netEvent.h"

#include "math/mMatrix.h"

class AudioProfile;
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
  // Clears (with a console line) every file-name field of a remote server's
  // block that leads outside the game and user data folders.
  static void confineFileNames(SimDataBlock *block);
  // Whether a name from a remote server may name a new block here: a script
  // identifier that names no object yet.
  static bool isFreeBlockName(const char *name);

private:
  void packBlock(NetConnection *connection, BitStream *stream, SimDataBlock *block);

  U32 id;
  SimDataBlock *mObj = nullptr;
  U32 mIndex;
  U32 mTotal;
  [[maybe_unused]] U32 mMissionSequence;
  bool mProcess = false;
  char mName[256] = {};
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

class Sim2DAudioEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  explicit Sim2DAudioEvent(AudioProfile *profile = nullptr) : mProfile(profile) {}
  DECLARE_CONOBJECT(Sim2DAudioEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

  AudioProfile *getProfile() const { return mProfile; }

private:
  AudioProfile *mProfile;
};

class Sim3DAudioEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  explicit Sim3DAudioEvent(AudioProfile *profile = nullptr, const MatrixF *transform = nullptr);
  DECLARE_CONOBJECT(Sim3DAudioEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

  AudioProfile *getProfile() const { return mProfile; }
  const MatrixF &getTransform() const { return mTransform; }

private:
  AudioProfile *mProfile;
  MatrixF mTransform;
};
