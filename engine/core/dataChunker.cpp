#include "core/dataChunker.h"

#include "platform/platform.h"

DataChunker::DataChunker(S32 size) : mChunkSize(size) { mCurBlock = newBlock(mChunkSize); }

DataChunker::~DataChunker() { freeBlocks(); }

DataChunker::DataBlock *DataChunker::newBlock(S32 size)
{
  // Block record and data area in one allocation; data stays 16-byte aligned.
  const dsize_t header = (sizeof(DataBlock) + 15) & ~dsize_t(15);
  U8 *mem = static_cast<U8 *>(dMalloc(header + static_cast<dsize_t>(size)));
  DataBlock *block = reinterpret_cast<DataBlock *>(mem);
  block->next = nullptr;
  block->data = mem + header;
  block->curIndex = 0;
  block->size = size;
  return block;
}

void *DataChunker::alloc(S32 size)
{
  if (size > mChunkSize) {
    // Oversized: its own block, chained behind the current one so the current
    // block keeps serving small requests.
    DataBlock *big = newBlock(size);
    big->curIndex = size;
    if (mCurBlock) {
      big->next = mCurBlock->next;
      mCurBlock->next = big;
    } else {
      mCurBlock = big;
    }
    return big->data;
  }
  if (!mCurBlock || mCurBlock->curIndex + size > mCurBlock->size) {
    DataBlock *block = mSpare;
    if (block)
      mSpare = block->next;
    else
      block = newBlock(mChunkSize);
    block->next = mCurBlock;
    mCurBlock = block;
  }
  void *ret = mCurBlock->data + mCurBlock->curIndex;
  // 8-byte steps keep pointer-holding records aligned on 64-bit.
  mCurBlock->curIndex += (size + 7) & ~7;
  return ret;
}

void DataChunker::freeBlocks()
{
  rewind();
  while (mSpare) {
    DataBlock *next = mSpare->next;
    dFree(mSpare);
    mSpare = next;
  }
}

void DataChunker::rewind()
{
  while (mCurBlock) {
    DataBlock *next = mCurBlock->next;
    if (mCurBlock->size == mChunkSize) {
      mCurBlock->curIndex = 0;
      mCurBlock->next = mSpare;
      mSpare = mCurBlock;
    } else {
      dFree(mCurBlock);
    }
    mCurBlock = next;
  }
}
