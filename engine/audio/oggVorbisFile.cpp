// OggVorbisFile: vorbisfile callbacks over Stream.
#include "audio/oggVorbisFile.h"

#include <stdio.h>

#include "core/stream.h"
#include "platform/platform.h"

namespace {
// Clamps the request to the bytes left, so a read near the end is shortened rather than refused.
// With size 1, count 4096 and 1000 bytes left it reads 1000 and returns 1000; at the end it
// returns 0, which vorbisfile takes as end of data.
size_t readCallback(void *ptr, size_t size, size_t count, void *source)
{
  Stream *stream = static_cast<Stream *>(source);
  if (size == 0 || count == 0)
    return 0;
  const U32 position = stream->getPosition();
  const U32 streamSize = stream->getStreamSize();
  const U64 wanted = U64(size) * count;
  const U64 left = streamSize > position ? streamSize - position : 0;
  const U32 bytes = U32(wanted < left ? wanted : left);
  if (bytes == 0 || !stream->read(bytes, ptr))
    return 0;
  return bytes / size;
}

int seekCallback(void *source, ogg_int64_t offset, int whence)
{
  Stream *stream = static_cast<Stream *>(source);
  S64 target;
  switch (whence) {
  case SEEK_SET:
    target = offset;
    break;
  case SEEK_CUR:
    target = S64(stream->getPosition()) + offset;
    break;
  case SEEK_END:
    target = S64(stream->getStreamSize()) + offset;
    break;
  default:
    return -1;
  }
  // A target equal to the stream size is allowed, because vorbisfile seeks to the very end to
  // learn the length.
  if (target < 0 || target > S64(stream->getStreamSize()))
    return -1;
  return stream->setPosition(U32(target)) ? 0 : -1;
}

long tellCallback(void *source) { return long(static_cast<Stream *>(source)->getPosition()); }
} // namespace

OggVorbisFile::OggVorbisFile() { dMemset(&mFile, 0, sizeof(mFile)); }

OggVorbisFile::~OggVorbisFile() { clear(); }

S32 OggVorbisFile::open(Stream *stream)
{
  clear();
  if (!stream)
    return OV_EREAD;
  ov_callbacks callbacks;
  callbacks.read_func = &readCallback;
  // With a null seek function vorbisfile treats the source as unseekable: it still decodes
  // forward, but seekPcm fails and the totals are unknown.
  callbacks.seek_func = stream->hasCapability(Stream::StreamPosition) ? &seekCallback : nullptr;
  // With no close function, ov_clear leaves the stream open for its owner. The stream must outlive
  // the open reader.
  callbacks.close_func = nullptr;
  callbacks.tell_func = &tellCallback;
  const int result = ov_open_callbacks(stream, &mFile, nullptr, 0, callbacks);
  // Stays false after a failed open, so clear does not call ov_clear on a file that never opened.
  mOpen = result == 0;
  return result;
}

bool OggVorbisFile::getInfo(S32 *rate, S32 *channels)
{
  vorbis_info *info = mOpen ? ov_info(&mFile, -1) : nullptr;
  if (!info)
    return false;
  *rate = S32(info->rate);
  *channels = info->channels;
  return true;
}

S64 OggVorbisFile::pcmTotal() { return mOpen ? S64(ov_pcm_total(&mFile, -1)) : -1; }

S32 OggVorbisFile::read(void *buffer, S32 size, S32 *bitstream)
{
  if (!mOpen)
    return OV_EREAD;
  int current = 0;
  // The constants ask for little-endian, 2-byte, signed samples. One call may return fewer bytes
  // than size, so filling a buffer takes a loop.
  const long got = ov_read(&mFile, static_cast<char *>(buffer), size, 0, 2, 1, &current);
  if (bitstream)
    *bitstream = current;
  return S32(got);
}

bool OggVorbisFile::seekPcm(S64 frame) { return mOpen && ov_pcm_seek(&mFile, frame) == 0; }
F64 OggVorbisFile::timeTell() { return mOpen ? ov_time_tell(&mFile) : 0.0; }
F64 OggVorbisFile::timeTotal() { return mOpen ? ov_time_total(&mFile, -1) : 0.0; }

void OggVorbisFile::clear()
{
  if (mOpen)
    ov_clear(&mFile);
  mOpen = false;
}
