// OggVorbisFile: libvorbisfile reading through one of the engine's streams.
#pragma once

#include <vorbis/vorbisfile.h>

#include "platform/types.h"

class Stream;

class OggVorbisFile {
public:
  OggVorbisFile();
  ~OggVorbisFile();
  OggVorbisFile(const OggVorbisFile &) = delete;
  OggVorbisFile &operator=(const OggVorbisFile &) = delete;

  // Opens the reader on the stream (which stays the caller's); 0 on
  // success, a negative vorbisfile code otherwise.
  S32 open(Stream *stream);
  bool isOpen() const { return mOpen; }
  // Rate and channels of the current logical stream; false when none.
  bool getInfo(S32 *rate, S32 *channels);
  // Total PCM sample frames of all logical streams; negative when unknown.
  S64 pcmTotal();
  // Decodes up to size bytes of 16-bit little-endian signed PCM; the bytes
  // read, 0 at the end, a negative vorbisfile code on an error (OV_HOLE -3 is
  // a gap after which reading goes on).
  S32 read(void *buffer, S32 size, S32 *bitstream);
  bool seekPcm(S64 frame);
  F64 timeTell();
  F64 timeTotal();
  void clear();

private:
  OggVorbis_File mFile;
  bool mOpen = false;
};
