/*
 * Writes and checks the trailer that marks a saved game as complete. SealSavedGame reads the
 * closed file through once for its CRC and appends the trailer; CheckSavedGame finds the trailer
 * from the file's end and recomputes the CRC over what precedes it. Both use the same helpers for
 * byte order and CRC, so a change to either helper alters the format.
 */
#include "game/Saving/savedGameSeal.h"

#include <cstdio>
#include <vector>

#include "core/crc.h"
#include "platform/platform.h"

namespace KVG {

namespace {

const U8 kMagic[4] = {'K', 'V', 'S', 'G'};

// Lowest byte first on every machine: 0x01020304 is stored as 04 03 02 01, and getInt reverses it.
void putInt(U8 *out, U32 value)
{
  for (int i = 0; i < 4; i++)
    out[i] = U8(value >> (8 * i));
}

U32 getInt(const U8 *in) { return U32(in[0]) | U32(in[1]) << 8 | U32(in[2]) << 16 | U32(in[3]) << 24; }

// The standard CRC-32 of a file's first size bytes; false when they could
// not be read.
bool fileCrc(std::FILE *file, long size, U32 &crc)
{
  std::vector<U8> buffer(65536);
  // The register runs on from piece to piece and is inverted once, after the last; inverting each
  // piece would give another value.
  U32 reg = InitialCRC;
  long left = size;
  while (left > 0) {
    // A file of 70000 bytes is read as 65536 and then 4464.
    const size_t piece = size_t(left < long(buffer.size()) ? left : long(buffer.size()));
    if (std::fread(buffer.data(), 1, piece, file) != piece)
      return false;
    reg = calculateCrc(buffer.data(), S32(piece), reg);
    left -= long(piece);
  }
  crc = ~reg;
  return true;
}

} // namespace

void MakeSavedGameTrailer(const void *bytes, U32 size, U8 trailer[kSavedGameTrailerSize])
{
  dMemcpy(trailer, kMagic, 4);
  putInt(trailer + 4, kSavedGameVersion);
  putInt(trailer + 8, size);
  putInt(trailer + 12, ~calculateCrc(bytes, S32(size)));
}

bool SealSavedGame(const char *path)
{
  std::FILE *file = std::fopen(path, "r+b");
  if (!file)
    return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  U32 crc = 0;
  // The upper limit keeps body plus trailer within a signed 32-bit length. A failed ftell gives -1
  // and stops here too.
  ok = size >= 0 && size <= 0x7FFFFFFFL - kSavedGameTrailerSize && std::fseek(file, 0, SEEK_SET) == 0 &&
       fileCrc(file, size, crc);
  if (ok) {
    U8 trailer[kSavedGameTrailerSize];
    dMemcpy(trailer, kMagic, 4);
    putInt(trailer + 4, kSavedGameVersion);
    putInt(trailer + 8, U32(size));
    putInt(trailer + 12, crc);
    // Switching from reading to writing needs a seek in between.
    ok = std::fseek(file, 0, SEEK_END) == 0 && std::fwrite(trailer, 1, sizeof(trailer), file) == sizeof(trailer);
  }
  // fclose stands first so that the file is closed even after a failure, and an error while
  // flushing the trailer counts.
  return std::fclose(file) == 0 && ok;
}

SealCheck CheckSavedGame(const char *path, S32 &length, S32 &version)
{
  length = 0;
  version = 0;
  std::FILE *file = path ? std::fopen(path, "rb") : nullptr;
  if (!file)
    return SealCheck::NoFile;
  // Stays the answer when a seek or read fails, the file is under 16 bytes or the magic is
  // missing.
  SealCheck result = SealCheck::CutOff;
  U8 trailer[kSavedGameTrailerSize];
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0)
    size = std::ftell(file);
  if (size >= long(kSavedGameTrailerSize) && std::fseek(file, size - kSavedGameTrailerSize, SEEK_SET) == 0 &&
      std::fread(trailer, 1, sizeof(trailer), file) == sizeof(trailer) && !dMemcmp(trailer, kMagic, 4)) {
    const long body = size - kSavedGameTrailerSize;
    version = S32(getInt(trailer + 4));
    U32 crc = 0;
    // The cheap tests come first: a file of 1016 bytes must state a length of 1000 before its body
    // is read for the CRC.
    if (version != kSavedGameVersion)
      result = SealCheck::OtherVersion;
    else if (getInt(trailer + 8) != U32(body))
      result = SealCheck::CutOff;
    else if (std::fseek(file, 0, SEEK_SET) != 0 || !fileCrc(file, body, crc) || crc != getInt(trailer + 12))
      result = SealCheck::Damaged;
    else {
      result = SealCheck::Whole;
      length = S32(body);
    }
  }
  std::fclose(file);
  return result;
}

} // namespace KVG
