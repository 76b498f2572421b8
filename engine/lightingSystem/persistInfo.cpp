/*
 * Reads and writes the light-map cache: a version, a chunk count, then each chunk's type followed
 * by its own data. PersistInfo drives the chunks through their virtual read and write and hands
 * each the same options; the bitmap form is not recorded in the file, so a reader must use the one
 * the writer had. Interior data sits in two sections with their sizes in front, light maps first
 * and deflated vertex colours second, which lets the first be skipped unparsed. Reading appends to
 * the containers and stops at the first fault with what it has so far, so it needs a fresh object.
 */
#include "lightingSystem/persistInfo.h"

#include "core/memStream.h"
#include "core/stream.h"
#include "core/zipDeflateStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The bytes left from the stream's position to its end.
U32 bytesLeft(Stream &stream)
{
  const U32 size = stream.getStreamSize(), pos = stream.getPosition();
  // A position at or past the end gives 0; the plain unsigned difference would wrap to a huge
  // limit.
  return size > pos ? size - pos : 0;
}

// The value is stored even when it exceeds the limit, so a caller may use it only after a true
// result.
bool readCount(Stream &stream, U32 *value, U32 limit)
{
  return stream.read(value) && *value <= limit;
}

// Writes a placeholder for a section size; endSection fills it in.
bool beginSection(Stream &stream, U32 *sizePos)
{
  *sizePos = stream.getPosition();
  return stream.write(U32(0));
}

// The stored size leaves out its own four bytes: with the size at 100 and the section ending at
// 160, 56 is written at 100. The position then returns to 160 so that the next write goes on after
// the section. The stream must be able to seek back.
bool endSection(Stream &stream, U32 sizePos)
{
  const U32 end = stream.getPosition();
  return end >= sizePos + 4 && stream.setPosition(sizePos) && stream.write(U32(end - sizePos - 4)) &&
         stream.setPosition(end);
}

bool writeColors(Stream &stream, const ColorI *colors, U32 count)
{
  return count == 0 || stream.write(count * 4, colors);
}

// Raw deflate data of at most inSize bytes inflated into out; a damaged
// stream, or one that grows past maxOut bytes, fails.
bool inflateRaw(const U8 *in, U32 inSize, std::vector<U8> &out, size_t maxOut)
{
  z_stream zs{};
  // Negative window bits select raw deflate, with no zlib header or checksum, so damage may
  // inflate without an error and the caller still has to check the contents.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
    return false;
  zs.next_in = const_cast<U8 *>(in);
  zs.avail_in = inSize;
  U8 chunk[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = chunk;
    zs.avail_out = sizeof(chunk);
    rc = inflate(&zs, Z_NO_FLUSH);
    // Also ends the loop on Z_BUF_ERROR, which inflate returns when it can make no progress, as
    // with empty input.
    if (rc != Z_OK && rc != Z_STREAM_END)
      break;
    const size_t produced = sizeof(chunk) - zs.avail_out;
    // Checked before the chunk is appended, so out never grows past maxOut.
    if (out.size() + produced > maxOut) {
      rc = Z_DATA_ERROR;
      break;
    }
    out.insert(out.end(), chunk, chunk + produced);
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
      rc = Z_DATA_ERROR; // cut short
      break;
    }
  }
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// Deflate's best case is a little over 1000:1.
constexpr size_t MaxInflateRatio = 1100;
// The smaller of this and the ratio limit applies: 1000 packed bytes may inflate to 1,100,000 at
// most, while from about 244,000 packed bytes on the limit is these 256 MiB.
constexpr size_t MaxVertexSection = 256u << 20;

} // namespace

bool PersistInfo::PersistChunk::read(Stream &stream, const Options &)
{
  return stream.read(&mChunkCRC);
}

bool PersistInfo::PersistChunk::write(Stream &stream, const Options &) const
{
  return stream.write(mChunkCRC);
}

bool PersistInfo::InteriorChunk::write(Stream &stream, const Options &options) const
{
  // The size checks come before the first write, so inconsistent vectors fail without leaving part
  // of a chunk in the stream.
  if (mLightmaps.size() != mDetailLightmapIndices.size())
    return false;
  if (mHasAlarmState && mVertexColorsAlarm.size() != mVertexColorsNormal.size())
    return false;
  // Summed in 64 bits so that large counts cannot wrap round to a matching total. The colour loop
  // below relies on the match, since it walks the colour vectors by these counts alone.
  U64 vertexTotal = 0;
  for (U32 count : mDetailVertexCount)
    vertexTotal += count;
  if (vertexTotal != mVertexColorsNormal.size())
    return false;

  if (!stream.write(mChunkCRC))
    return false;
  U32 sizePos = 0;
  if (!beginSection(stream, &sizePos) || !stream.write(U32(mDetailLightmapCount.size())))
    return false;
  for (U32 count : mDetailLightmapCount)
    if (!stream.write(count))
      return false;
  if (!stream.write(U32(mDetailLightmapIndices.size())))
    return false;
  for (U32 index : mDetailLightmapIndices)
    if (!stream.write(index))
      return false;
  if (!stream.write(U32(mLightmaps.size())))
    return false;
  for (const auto &bitmap : mLightmaps)
    if (!bitmap || !(options.rawBitmaps ? bitmap->write(stream) : bitmap->writePNG(stream)))
      return false;
  if (!endSection(stream, sizePos))
    return false;

  if (!beginSection(stream, &sizePos))
    return false;
  {
    ZipSubWStream zip;
    if (!zip.attachStream(&stream))
      return false;
    bool ok = zip.write(U32(mHasAlarmState ? 1 : 0)) && zip.write(U32(mDetailVertexCount.size()));
    for (U32 count : mDetailVertexCount)
      ok = ok && zip.write(count);
    size_t first = 0;
    for (U32 count : mDetailVertexCount) {
      if (!ok)
        break;
      ok = writeColors(zip, mVertexColorsNormal.data() + first, count);
      if (ok && mHasAlarmState) {
        // A level whose alarm colours equal its normal ones stores only the flag 1; otherwise the
        // flag 0 and the alarm colours follow.
        const bool same = std::memcmp(mVertexColorsNormal.data() + first, mVertexColorsAlarm.data() + first,
                                      size_t(count) * sizeof(ColorI)) == 0;
        ok = zip.write(U32(same ? 1 : 0)) && (same || writeColors(zip, mVertexColorsAlarm.data() + first, count));
      }
      first += count;
    }
    // Detached before endSection measures the section, and on failure too, so the zip stream is
    // done with the outer stream first. The status test then catches an error of the outer stream
    // that ok does not show.
    zip.detachStream();
    if (!ok || stream.getStatus() == Stream::IOError)
      return false;
  }
  return endSection(stream, sizePos);
}

bool PersistInfo::InteriorChunk::read(Stream &stream, const Options &options)
{
  U32 sectionSize = 0;
  if (!stream.read(&mChunkCRC) || !readCount(stream, &sectionSize, bytesLeft(stream)))
    return false;
  // Cannot overflow: the size was just bounded by the bytes the stream still holds.
  const U32 sectionEnd = stream.getPosition() + sectionSize;
  // Skipping leaves the light-map vectors empty; only the vertex section below is filled.
  if (options.skipLightMaps) {
    if (!stream.setPosition(sectionEnd))
      return false;
  } else {
    auto sectionLeft = [&] {
      const U32 pos = stream.getPosition();
      return sectionEnd > pos ? sectionEnd - pos : 0;
    };
    U32 count = 0;
    if (!readCount(stream, &count, sectionLeft() / 4))
      return false;
    mDetailLightmapCount.resize(count);
    // The per-level counts must add up to the number of indices: levels of 3 and 2 light maps need
    // exactly 5. The 64-bit sum keeps damaged counts from wrapping to a match.
    U64 total = 0;
    for (U32 &value : mDetailLightmapCount) {
      if (!stream.read(&value))
        return false;
      total += value;
    }
    if (!readCount(stream, &count, sectionLeft() / 4) || count != total)
      return false;
    mDetailLightmapIndices.resize(count);
    for (U32 &value : mDetailLightmapIndices)
      if (!stream.read(&value))
        return false;
    // Every bitmap takes more than 8 bytes in either form.
    if (!readCount(stream, &count, sectionLeft() / 8) || count != mDetailLightmapIndices.size())
      return false;
    for (U32 i = 0; i < count; ++i) {
      auto bitmap = std::make_unique<GBitmap>();
      if (!(options.rawBitmaps ? bitmap->read(stream) : bitmap->readPNG(stream)))
        return false;
      if (stream.getPosition() > sectionEnd || bitmap->getFormat() != GBitmap::FormatRGB24)
        return false;
      mLightmaps.push_back(std::move(bitmap));
    }
    // The bitmaps must end exactly at the section's end, or the vertex section's size would be
    // read from the wrong place.
    if (stream.getPosition() != sectionEnd)
      return false;
  }

  U32 vertexSize = 0;
  if (!readCount(stream, &vertexSize, bytesLeft(stream)))
    return false;
  std::vector<U8> packed(vertexSize), data;
  if (!stream.read(vertexSize, packed.data()))
    return false;
  if (!inflateRaw(packed.data(), vertexSize, data, std::min(MaxVertexSection, size_t(vertexSize) * MaxInflateRatio)))
    return false;
  MemStream in(U32(data.size()), data.data(), true, false);
  U32 alarm = 0, levels = 0;
  if (!in.read(&alarm) || !readCount(in, &levels, bytesLeft(in) / 4))
    return false;
  mHasAlarmState = alarm != 0;
  mDetailVertexCount.resize(levels);
  for (U32 &value : mDetailVertexCount)
    if (!in.read(&value))
      return false;
  for (U32 count : mDetailVertexCount) {
    // Tested before the resize, so a damaged count cannot ask for more memory than the inflated
    // data could fill.
    if (count > bytesLeft(in) / 4)
      return false;
    // Each level starts where the last one ended: with counts 3 and 2, the second level fills
    // entries 3 and 4. The alarm colours use the same offset, which keeps both vectors parallel.
    const size_t first = mVertexColorsNormal.size();
    mVertexColorsNormal.resize(first + count);
    if (count && !in.read(count * 4, mVertexColorsNormal.data() + first))
      return false;
    if (mHasAlarmState) {
      U32 same = 0;
      if (!in.read(&same))
        return false;
      mVertexColorsAlarm.resize(first + count);
      if (same)
        std::memcpy(mVertexColorsAlarm.data() + first, mVertexColorsNormal.data() + first, size_t(count) * 4);
      else if (count > bytesLeft(in) / 4 || (count && !in.read(count * 4, mVertexColorsAlarm.data() + first)))
        return false;
    }
  }
  return true;
}

bool PersistInfo::TerrainChunk::write(Stream &stream, const Options &) const
{
  if (!stream.write(mChunkCRC) || !mLightmap)
    return false;
  // The 5-bit fields go into the 8-bit channels unscaled, as 0 to 31, so the PNG loses nothing of
  // them. Texel 0xF83F becomes 31, 0, 31, and read makes 31 * 2048 + 0 + 31 * 2 + 1 = 0xF83F of it
  // again. Bit 0 is not stored; read sets it.
  GBitmap bitmap(TerrainLightMapSize, TerrainLightMapSize, false, GBitmap::FormatRGB24);
  U8 *bits = bitmap.getWritableBits();
  for (U32 i = 0; i < TerrainTexelCount; ++i) {
    const U16 texel = mLightmap[i];
    bits[i * 3 + 0] = U8((texel >> 11) & 31);
    bits[i * 3 + 1] = U8((texel >> 6) & 31);
    bits[i * 3 + 2] = U8((texel >> 1) & 31);
  }
  return bitmap.writePNG(stream);
}

bool PersistInfo::TerrainChunk::read(Stream &stream, const Options &)
{
  GBitmap bitmap;
  if (!stream.read(&mChunkCRC) || !bitmap.readPNG(stream))
    return false;
  // The loop below reads a fixed number of three-byte texels, so any other size or format has to
  // fail first.
  if (bitmap.getWidth() != TerrainLightMapSize || bitmap.getHeight() != TerrainLightMapSize ||
      bitmap.getFormat() != GBitmap::FormatRGB24)
    return false;
  mLightmap = std::make_unique<U16[]>(TerrainTexelCount);
  const U8 *bits = bitmap.getBits();
  // Each channel holds a 5-bit field; higher bits of a damaged file would
  // spill into the neighbouring fields.
  for (U32 i = 0; i < TerrainTexelCount; ++i)
    mLightmap[i] = U16((bits[i * 3] & 31) * 2048 + (bits[i * 3 + 1] & 31) * 64 + (bits[i * 3 + 2] & 31) * 2 + 1);
  return true;
}

bool PersistInfo::write(Stream &stream) const
{
  if (!stream.write(smFileVersion) || !stream.write(U32(mChunks.size())))
    return false;
  for (const auto &chunk : mChunks)
    if (!stream.write(chunk->mChunkType) || !chunk->write(stream, mOptions))
      return false;
  return true;
}

bool PersistInfo::read(Stream &stream)
{
  U32 version = 0, count = 0;
  // A chunk takes at least its type and CRC.
  if (!stream.read(&version) || version != smFileVersion || !readCount(stream, &count, bytesLeft(stream) / 8) ||
      count == 0)
    return false;
  for (U32 i = 0; i < count; ++i) {
    U32 type = 0;
    if (!stream.read(&type))
      return false;
    // The mission chunk must come first and only there; a mission chunk further on or an unknown
    // type fails the whole read.
    std::unique_ptr<PersistChunk> chunk;
    if (i == 0 && type == PersistChunk::MissionChunkType)
      chunk = std::make_unique<MissionChunk>();
    else if (i > 0 && type == PersistChunk::InteriorChunkType)
      chunk = std::make_unique<InteriorChunk>();
    else if (i > 0 && type == PersistChunk::TerrainChunkType)
      chunk = std::make_unique<TerrainChunk>();
    else
      return false;
    // The chunk joins the list before it is read, so one that fails stays there, partly filled.
    // The raw pointer remains valid because the list owns the chunk.
    PersistChunk *raw = chunk.get();
    mChunks.push_back(std::move(chunk));
    if (!raw->read(stream, mOptions))
      return false;
  }
  return true;
}
