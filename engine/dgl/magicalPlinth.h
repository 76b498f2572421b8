// MagicalPlinth: the audio clock's record of queued audio buffers. Each
// queued buffer is recorded with its duration; when the audio source moves
// on to another buffer, the clock advances by the durations of that buffer
// and of every buffer queued before it. Every operation takes the record's
// mutex, which also guards the owner's audio time (lock and unlock).
#pragma once

#include "core/dataChunker.h"
#include "platform/types.h"

class MagicalPlinth {
public:
  MagicalPlinth();
  ~MagicalPlinth();
  MagicalPlinth(const MagicalPlinth &) = delete;
  MagicalPlinth &operator=(const MagicalPlinth &) = delete;

  // Records a buffer just queued (newest first).
  void addBuffer(U32 bufferId, F64 duration);
  // The seconds by which the clock advances now that bufferId (-1 for none)
  // is playing: 0 while it is the same buffer as last time; else the summed
  // durations of its oldest record and every older one, which are dropped.
  // A buffer without a record warns and gives 0.
  F64 advancetime(S32 bufferId);
  // Frees every record; no buffer is playing.
  void clear();

  // The mutex, for readers of the clock that the records pace.
  void lock();
  void unlock();

  U32 getCount() const { return mCount; }

private:
  struct Record {
    U32 bufferId;
    F64 duration;
    Record *next;
  };
  Record *newRecord();
  void freeRecord(Record *record);

  DataChunker mChunker;
  Record *mFreeList = nullptr;
  U32 mCount = 0;
  Record *queue = nullptr;
  S32 lastBuffer = -1;
  void *mMutex;
};
