// Two RGB24 frames between the video decode thread and the main thread. The
// decode thread converts into the back frame, which nobody else touches, and
// publishes it; the main thread copies the newest published frame out. Both
// exchanges take one mutex, so the main thread never sees a frame that is
// still being written.
#pragma once

#include "platform/types.h"

class GBitmap;

class TheoraFrameBuffer {
public:
  TheoraFrameBuffer();
  ~TheoraFrameBuffer();
  TheoraFrameBuffer(const TheoraFrameBuffer &) = delete;
  TheoraFrameBuffer &operator=(const TheoraFrameBuffer &) = delete;

  // Both frames become black width x height; nothing is published. Only
  // while no decode thread runs.
  void allocate(U32 width, U32 height);
  void free();
  bool isAllocated() const { return mBack != nullptr; }

  // Decode thread: the frame to convert into.
  GBitmap *getBackFrame() { return mBack; }
  // Decode thread: the back frame becomes the newest frame, and the thread
  // gets the other one to write next.
  void publish();

  // Main thread: when a frame was published since the last call, copies it
  // into dst (which must have the frames' size and format) and answers true.
  bool copyNewFrame(GBitmap &dst);

private:
  GBitmap *mBack = nullptr;
  GBitmap *mFront = nullptr;
  bool mFresh = false;
  void *mMutex;
};
