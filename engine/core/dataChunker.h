// DataChunker: bump allocation in fixed-size blocks, for many small pieces
// that are freed all at once (interned strings, dictionary entries, tables).
#pragma once

#include "platform/types.h"

class DataChunker {
public:
  enum { ChunkSize = 16376 };

  explicit DataChunker(S32 size = ChunkSize);
  ~DataChunker();
  DataChunker(const DataChunker &) = delete;
  DataChunker &operator=(const DataChunker &) = delete;

  // Memory of size bytes, 8-byte aligned steps. A request larger than the block
  // size gets a block of its own.
  void *alloc(S32 size);
  void freeBlocks();
  // Forgets everything allocated; blocks of the standard size are kept and
  // serve the next requests (oversized ones are freed).
  void rewind();

private:
  struct DataBlock {
    DataBlock *next;
    U8 *data;
    S32 curIndex;
    S32 size;
  };
  DataBlock *newBlock(S32 size);

  DataBlock *mCurBlock = nullptr;
  DataBlock *mSpare = nullptr; // rewound blocks, reused before new ones
  S32 mChunkSize;
};
