/*
 * Keeps a newest-first linked list of queued buffers and turns a change of playing buffer into
 * elapsed seconds. addBuffer pushes at the head; advancetime finds the oldest record of the
 * buffer, cuts the list there and sums the tail. Records come from a free list or the chunker, and
 * newRecord and freeRecord rely on their caller holding the mutex.
 */
#include "dgl/magicalPlinth.h"

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"

MagicalPlinth::MagicalPlinth() : mChunker(DataChunker::ChunkSize), mMutex(Mutex::create()) {}

MagicalPlinth::~MagicalPlinth()
{
  // clear takes the mutex, so it has to run before the mutex is destroyed.
  clear();
  Mutex::destroy(mMutex);
}

void MagicalPlinth::lock() { Mutex::lock(mMutex); }
void MagicalPlinth::unlock() { Mutex::unlock(mMutex); }

MagicalPlinth::Record *MagicalPlinth::newRecord()
{
  Record *r = mFreeList;
  if (r)
    mFreeList = r->next;
  else
    r = static_cast<Record *>(mChunker.alloc(sizeof(Record)));
  ++mCount;
  return r;
}

void MagicalPlinth::freeRecord(Record *record)
{
  record->next = mFreeList;
  mFreeList = record;
  // The last record gone: the blocks go with it.
  if (--mCount == 0) {
    mChunker.freeBlocks();
    mFreeList = nullptr;
  }
}

void MagicalPlinth::addBuffer(U32 bufferId, F64 duration)
{
  lock();
  Record *r = newRecord();
  r->bufferId = bufferId;
  r->duration = duration;
  r->next = queue;
  queue = r;
  unlock();
}

F64 MagicalPlinth::advancetime(S32 bufferId)
{
  lock();
  if (bufferId == lastBuffer) {
    unlock();
    return 0.0;
  }
  lastBuffer = bufferId;

  // The oldest record of the buffer is the last match in the newest-first list.
  Record **link = nullptr;
  for (Record **walk = &queue; *walk; walk = &(*walk)->next) {
    if (S32((*walk)->bufferId) == bufferId)
      link = walk;
  }
  if (!link) {
    unlock();
    Con::warnf("MagicalPlinth::advancetime - no last occurrence for buffer %d found!", bufferId);
    return 0.0;
  }
  F64 seconds = 0.0;
  Record *r = *link;
  *link = nullptr;
  while (r) {
    // Read first, because freeRecord overwrites the field. With 0.5, 0.25 and 0.5 s queued, a
    // match on the middle record returns 0.75 and keeps the newest.
    Record *next = r->next;
    seconds += r->duration;
    freeRecord(r);
    r = next;
  }
  unlock();
  return seconds;
}

void MagicalPlinth::clear()
{
  lock();
  while (queue) {
    Record *next = queue->next;
    freeRecord(queue);
    queue = next;
  }
  lastBuffer = -1;
  unlock();
}
