// Filter streams read through another stream. FilterStream forwards to the
// stream it wraps; ResizeFilterStream presents a fixed window of its inner
// stream [startOffset, startOffset + streamLen) as a stream whose positions
// start at 0 (stored zip entries are served this way).
#pragma once

#include "core/stream.h"

class FilterStream : public Stream {
public:
  ~FilterStream() override = default;

  virtual bool attachStream(Stream *stream) = 0;
  virtual void detachStream() = 0;
  virtual Stream *getStream() = 0;

  bool hasCapability(Capability cap) const override;
  U32 getPosition() const override;
  bool setPosition(U32 position) override;
  U32 getStreamSize() override;

protected:
  // Reads through the inner stream and takes over its status.
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

private:
  Stream *inner() const { return const_cast<FilterStream *>(this)->getStream(); }
};

class ResizeFilterStream : public FilterStream {
public:
  ResizeFilterStream() = default;
  ~ResizeFilterStream() override;

  // The window starts as the whole inner stream, status EOS; setStreamOffset
  // makes it readable.
  bool attachStream(Stream *stream) override;
  void detachStream() override;
  Stream *getStream() override { return mStream; }

  // False without an inner stream or when [start, start + length) does not
  // lie inside it (a start at the inner size fails even for length 0).
  bool setStreamOffset(U32 startOffset, U32 streamLen);

  bool hasCapability(Capability cap) const override;
  U32 getPosition() const override { return mStream ? mCurrOffset : 0; }
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return mStreamLen; }

protected:
  // Leaves the inner stream's position as it found it. A request that runs
  // past the window moves what is left, sets EOS and returns false.
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

private:
  Stream *mStream = nullptr;
  U32 mStartOffset = 0;
  U32 mStreamLen = 0;
  U32 mCurrOffset = 0;
};
