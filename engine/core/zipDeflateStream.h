// ZipSubWStream: deflates (raw, no zlib header) whatever is written through it
// into another stream. Output collects in one 2 MB buffer that goes to the
// inner stream whenever it fills; detaching finishes the deflate data.
#pragma once

#include "core/filterStream.h"

struct z_stream_s;

class ZipSubWStream : public FilterStream {
public:
  static constexpr U32 OutputBufferSize = 0x200000;

  ZipSubWStream() = default;
  ~ZipSubWStream() override;

  bool attachStream(Stream *stream) override;
  // Finishes the deflate data and writes what is left to the inner stream.
  void detachStream() override;
  Stream *getStream() override { return mStream; }

  bool hasCapability(Capability cap) const override { return cap == StreamWrite; }
  // Bytes accepted so far (uncompressed).
  U32 getPosition() const override { return mPosition; }
  bool setPosition(U32) override { return false; }
  U32 getStreamSize() override { return 0; }

protected:
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

private:
  bool flushOutput();

  Stream *mStream = nullptr;
  z_stream_s *mZipStream = nullptr;
  U8 *mOutputBuffer = nullptr;
  U32 mPosition = 0;
};
