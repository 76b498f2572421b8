// SimDataBlock: the base of every data block class, the shared read-mostly
// definitions that many objects point to. Data blocks take ids 3 to 4098
// from a counter of their own and live in "DataBlockGroup"; the modified key
// tells which ones changed since they were last handed to the client side.
#pragma once

#include "console/sim/simBase.h"

class BitStream;

class SimDataBlock : public SimObject {
  typedef SimObject Parent;

public:
  SimDataBlock() = default;
  DECLARE_CONOBJECT(SimDataBlock);

  // Gives a block without an id in the range the next data block id. False
  // (with an error, the id left alone) once the range is used up; such a
  // block then refuses to register.
  bool assignId();

  bool onAdd() override;
  void onStaticModified(const char *slotName) override;

  // ---- virtual operations added to those of SimObject, in slot order ----
  virtual void packData(BitStream *stream) {}
  virtual void unpackData(BitStream *stream) {}
  // Prepares the block for use; false with a message in errorBuffer (256
  // characters) when it cannot be used.
  virtual bool preload(bool server, char errorBuffer[256]) { return true; }

  U32 getModifiedKey() const { return modifiedKey; }

  static U32 getNextModifiedKey() { return sNextModifiedKey; }
  // The id the next block will take.
  static SimObjectId getNextObjectId() { return sNextObjectId; }
  // What deleteDataBlocks does: every block deleted, both counters reset.
  static void deleteAll();

protected:
  U32 modifiedKey = 0;
  bool mIdRefused = false;

  static SimObjectId sNextObjectId;
  static U32 sNextModifiedKey;
};
