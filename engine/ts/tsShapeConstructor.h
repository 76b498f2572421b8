// TSShapeConstructor: a data block naming a base shape and up to 127
// sequence files. Preloading it loads the shape and imports the sequences
// once per shape resource, so every later user of the same file sees them.
#pragma once

#include "console/sim/simDatablock.h"
#include "core/resManager.h"
#include "ts/tsShape.h"

class TSShapeConstructor : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  enum { MaxSequences = 127 };

  TSShapeConstructor();
  ~TSShapeConstructor() override;
  DECLARE_CONOBJECT(TSShapeConstructor);
  static void initPersistFields();

  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  const Resource<TSShape> &getShape() const { return mShape; }

  StringTableEntry mBaseShape = nullptr;
  StringTableEntry mSequence[MaxSequences];

private:
  Resource<TSShape> mShape;
  // Entries already imported into that shape: a retry after a missing
  // file imports only the others.
  const TSShape *mImportedInto = nullptr;
  bool mImported[MaxSequences] = {};
};
