/*
 * Packs flags, integers, bytes and strings into a bit buffer and unpacks them again. Everything
 * passes through writeBits and readBits, which work at the one shared mBitPosition and advance it
 * only on success; wrappers that must report failure compare the position before and after.
 * Strings are coded with a Huffman tree built once from a fixed table, so the table and the exact
 * way the tree is built are part of the format. Values carry no type or width, so a reader must
 * make the same calls in the same order as the writer.
 */
#include "core/chunkBitStream.h"

#include "platform/platform.h"

// ---- the string Huffman coder ------------------------------------------------------

namespace {

// Character frequencies the code tree is built from (byte value, count); every
// other byte counts 0. Both ends of a stream must use the same table.
constexpr U16 CharFrequencies[][2] = {
    {9, 329},    {10, 21},    {32, 2809},  {33, 68},    {35, 27},   {37, 58},   {38, 3},    {39, 62},
    {40, 4},     {41, 7},     {44, 15},    {45, 65},    {46, 554},  {47, 3},    {48, 394},  {49, 404},
    {50, 189},   {51, 117},   {52, 30},    {53, 51},    {54, 27},   {55, 15},   {56, 34},   {57, 32},
    {58, 80},    {59, 1},     {60, 142},   {61, 3},     {62, 142},  {63, 39},   {65, 144},  {66, 125},
    {67, 44},    {68, 122},   {69, 275},   {70, 70},    {71, 135},  {72, 61},   {73, 127},  {74, 8},
    {75, 12},    {76, 113},   {77, 246},   {78, 122},   {79, 36},   {80, 185},  {81, 1},    {82, 149},
    {83, 309},   {84, 335},   {85, 12},    {86, 11},    {87, 14},   {88, 54},   {89, 151},  {92, 2},
    {95, 211},   {97, 2090},  {98, 344},   {99, 736},   {100, 993}, {101, 2872}, {102, 701}, {103, 605},
    {104, 646},  {105, 1552}, {106, 328},  {107, 305},  {108, 1240}, {109, 735}, {110, 1533}, {111, 1713},
    {112, 562},  {113, 3},    {114, 1775}, {115, 1149}, {116, 1469}, {117, 979}, {118, 407}, {119, 553},
    {120, 59},   {121, 279},  {122, 31},   {126, 68},
};

class HuffmanCoder {
public:
  // The offset of one in leaf numbers keeps byte 0, stored as -1, apart from node 0.
  struct Node {
    U32 weight;
    S16 child0, child1; // >= 0 a node, < 0 the leaf -(i + 1)
  };
  // The path from the root to the leaf: bit 0 of code is the first branch taken, and codeBits is
  // how many branches there are.
  struct Leaf {
    U32 weight;
    U8 codeBits;
    U8 symbol;
    U32 code;
  };

  HuffmanCoder() { build(); }

  const Leaf &leaf(U8 c) const { return mLeaves[c]; }
  const Node &node(S32 i) const { return mNodes[i]; }

private:
  void build()
  {
    // Each byte starts with weight 1, so bytes missing from the table still take part in the tree
    // and get a code, though a long one. The space ends up with 2809 + 1 = 2810.
    for (U32 i = 0; i < 256; ++i)
      mLeaves[i] = Leaf{1, 0, static_cast<U8>(i), 0};
    for (const auto &f : CharFrequencies)
      mLeaves[f[0]].weight += f[1];

    // Working list of 256 entries, each a leaf (< 0) or a node index.
    S16 work[256];
    for (S32 i = 0; i < 256; ++i)
      work[i] = static_cast<S16>(-(i + 1));
    S32 count = 256;
    mNodeCount = 1; // node 0 is the root, filled last
    auto weight = [this](S16 e) { return e < 0 ? mLeaves[-(e + 1)].weight : mNodes[e].weight; };
    while (count > 1) {
      // Finds the two lightest entries in one pass. The strict comparisons let the earlier entry
      // win a tie; a different tie rule would give other codes and break the format.
      U32 min1 = 0xFFFFFFFEu, min2 = 0xFFFFFFFFu;
      S32 i1 = -1, i2 = -1;
      for (S32 i = 0; i < count; ++i) {
        U32 w = weight(work[i]);
        if (w < min1) {
          min2 = min1, i2 = i1;
          min1 = w, i1 = i;
        } else if (w < min2) {
          min2 = w, i2 = i;
        }
      }
      // 256 leaves take 255 merges, which fill nodes 1 to 255 and so exactly use up the array.
      mNodes[mNodeCount] = Node{weight(work[i1]) + weight(work[i2]), work[i1], work[i2]};
      S16 made = static_cast<S16>(mNodeCount++);
      // The merged node takes the lower of the two slots and the last entry fills the higher one.
      // This order decides later ties, so it is as much part of the format as the weights.
      S32 lo = i1 < i2 ? i1 : i2, hi = i1 < i2 ? i2 : i1;
      work[lo] = made;
      if (hi != count - 1)
        work[hi] = work[count - 1];
      --count;
    }
    // The last merge made the real root; copying it to index 0 lets decoding start at a fixed
    // place.
    mNodes[0] = mNodes[work[0]];
    assignCodes(0, 0, 0);
  }

  // Walks the tree, adding one code bit per level: 0 for child0, 1 for child1. A leaf reached
  // through child1, child0, child1 gets code 5 with 3 bits. The code is a U32, so no leaf may lie
  // deeper than 32 levels.
  void assignCodes(S16 index, U32 code, U8 depth)
  {
    if (index < 0) {
      Leaf &l = mLeaves[-(index + 1)];
      l.code = code;
      l.codeBits = depth;
      return;
    }
    const Node n = mNodes[index];
    assignCodes(n.child0, code, static_cast<U8>(depth + 1));
    assignCodes(n.child1, code | (1u << depth), static_cast<U8>(depth + 1));
  }

  Leaf mLeaves[256];
  Node mNodes[256];
  S32 mNodeCount = 0;
};

// The tree is built on the first call and shared, unchanged, by all streams afterwards.
const HuffmanCoder &huffman()
{
  static const HuffmanCoder coder;
  return coder;
}

} // namespace

// ---- the stream ---------------------------------------------------------------------

ChunkBitStream::ChunkBitStream() : mOwned(true) { setStatus(Ok); }

// The const_cast only lets both modes share one pointer: reserveBits refuses writes to a borrowed
// buffer before a byte is touched.
ChunkBitStream::ChunkBitStream(const void *data, U32 size)
    : mData(static_cast<U8 *>(const_cast<void *>(data))), mByteSize(size), mOwned(false)
{
  setStatus(Ok);
}

ChunkBitStream::~ChunkBitStream()
{
  if (mOwned)
    dFree(mData);
}

// On a borrowed buffer this is a rewind, after which the same bytes can be read again.
void ChunkBitStream::reset()
{
  mBitPosition = 0;
  mError = false;
  setStatus(Ok);
}

bool ChunkBitStream::setPosition(U32 position)
{
  // A growing stream takes its size from the position, so it can move back but not forward past
  // what was written, and moving back shortens it. At bit 13 the position is 2 bytes, and
  // setPosition(2) moves on to bit 16. The error flag is left as it is.
  if (position > (mOwned ? getPosition() : mByteSize))
    return false;
  mBitPosition = static_cast<S32>(position * 8);
  return true;
}

// Room for bitCount more bits to write: a growing buffer grows, a borrowed
// one refuses.
bool ChunkBitStream::reserveBits(S32 bitCount)
{
  if (!mOwned) {
    mError = true;
    return false;
  }
  // Bytes needed, counting a started byte as whole. Growing by half as much again plus 64 keeps
  // reallocations rare for many small writes: a need of 100 bytes allocates 214.
  U32 need = static_cast<U32>((mBitPosition + bitCount + 7) >> 3);
  if (need > mByteSize) {
    U32 size = need + need / 2 + 64;
    mData = static_cast<U8 *>(dRealloc(mData, size));
    // Zeroes the new part, so the unused high bits of a last, partly filled byte there are 0.
    dMemset(mData + mByteSize, 0, size - mByteSize);
    mByteSize = size;
  }
  return true;
}

void ChunkBitStream::writeBits(S32 bitCount, const void *bits)
{
  if (bitCount <= 0 || !reserveBits(bitCount))
    return;
  const U8 *src = static_cast<const U8 *>(bits);
  for (S32 i = 0; i < bitCount; ++i) {
    U32 at = static_cast<U32>(mBitPosition + i);
    U8 mask = static_cast<U8>(1u << (at & 7));
    // Both cases store, so writing again after moving back replaces the old bits instead of mixing
    // with them.
    if (src[i >> 3] & (1u << (i & 7)))
      mData[at >> 3] |= mask;
    else
      mData[at >> 3] &= static_cast<U8>(~mask);
  }
  mBitPosition += bitCount;
}

void ChunkBitStream::readBits(S32 bitCount, void *bits)
{
  if (bitCount <= 0)
    return;
  // Added in 64 bits, because the sum of two large S32 values could overflow and slip under the
  // limit.
  if (static_cast<U64>(mBitPosition) + static_cast<U64>(bitCount) > static_cast<U64>(mByteSize) * 8) {
    mError = true;
    return;
  }
  U8 *dst = static_cast<U8 *>(bits);
  // Clears the target first, as the loop only sets bits. The spare high bits of the last byte
  // therefore come out as 0.
  dMemset(dst, 0, static_cast<dsize_t>((bitCount + 7) >> 3));
  for (S32 i = 0; i < bitCount; ++i) {
    U32 at = static_cast<U32>(mBitPosition + i);
    if (mData[at >> 3] & (1u << (at & 7)))
      dst[i >> 3] |= static_cast<U8>(1u << (i & 7));
  }
  mBitPosition += bitCount;
}

bool ChunkBitStream::writeFlag(bool value)
{
  U8 bit = value ? 1 : 0;
  writeBits(1, &bit);
  // Returns the value even if the write was refused, so a caller's branch follows the value and
  // isError tells about the failure.
  return value;
}

bool ChunkBitStream::readFlag()
{
  U8 bit = 0;
  S32 before = mBitPosition;
  readBits(1, &bit);
  // An unmoved position means nothing was read, which gives false.
  return mBitPosition != before && bit;
}

// Split by shifts, so the stream order does not depend on the byte order of the machine. bitCount
// must not exceed 32, the size of the array.
void ChunkBitStream::writeInt(U32 value, S32 bitCount)
{
  U8 bytes[4] = {U8(value), U8(value >> 8), U8(value >> 16), U8(value >> 24)};
  writeBits(bitCount, bytes);
}

U32 ChunkBitStream::readInt(S32 bitCount)
{
  U8 bytes[4] = {0, 0, 0, 0};
  readBits(bitCount, bytes);
  U32 value = U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
  // The shift is skipped at 32 bits, where it would be undefined.
  return bitCount >= 32 ? value : value & ((1u << bitCount) - 1);
}

// Bit positions are signed 32-bit: byte transfers stay below 256 MB.
static constexpr U32 MaxTransfer = 0x0FFFFFFFu;

bool ChunkBitStream::_read(U32 size, void *buffer)
{
  // The largest size allowed, 0x0FFFFFFF bytes, makes 2147483640 bits, which still fits an S32.
  if (size > MaxTransfer) {
    mError = true;
    setStatus(EOS);
    return false;
  }
  S32 before = mBitPosition;
  readBits(static_cast<S32>(size * 8), buffer);
  // readBits returns nothing, so an unchanged position is the sign of failure. A size of 0 moves
  // nothing either and counts as success.
  if (size && mBitPosition == before) {
    setStatus(EOS);
    return false;
  }
  return true;
}

bool ChunkBitStream::_write(U32 size, const void *buffer)
{
  if (size > MaxTransfer) {
    mError = true;
    setStatus(IllegalCall);
    return false;
  }
  S32 before = mBitPosition;
  writeBits(static_cast<S32>(size * 8), buffer);
  if (size && mBitPosition == before) {
    setStatus(IllegalCall);
    return false;
  }
  return true;
}

void ChunkBitStream::writeString(const char *text, S32 maxLen)
{
  if (maxLen > 255)
    maxLen = 255;
  if (!text)
    text = "";
  U32 len = dStrlen(text);
  if (len > static_cast<U32>(maxLen))
    len = static_cast<U32>(maxLen);
  const HuffmanCoder &coder = huffman();
  U32 bits = 0;
  for (U32 i = 0; i < len; ++i)
    bits += coder.leaf(static_cast<U8>(text[i])).codeBits;
  // Huffman coding is used only when it saves bits: four characters go raw at 32 code bits or more
  // and coded at 31 or fewer. The empty string takes the raw form, 9 bits in total.
  if (bits >= len * 8) {
    writeFlag(false);
    writeInt(len, 8);
    writeBits(static_cast<S32>(len * 8), text);
    return;
  }
  writeFlag(true);
  writeInt(len, 8);
  for (U32 i = 0; i < len; ++i) {
    const HuffmanCoder::Leaf &l = coder.leaf(static_cast<U8>(text[i]));
    // The low bit goes out first, so the reader meets the branches in order from the root.
    writeInt(l.code, l.codeBits);
  }
}

void ChunkBitStream::readString(char buffer[256])
{
  bool coded = readFlag();
  U32 len = readInt(8);
  // The error flag persists, so a failure before this call also yields the empty string.
  if (mError) {
    buffer[0] = 0;
    return;
  }
  if (!coded) {
    // The length has 8 bits, so it is at most 255 and leaves room for the terminator.
    readBits(static_cast<S32>(len * 8), buffer);
    buffer[mError ? 0 : len] = 0;
    return;
  }
  const HuffmanCoder &coder = huffman();
  for (U32 i = 0; i < len; ++i) {
    S32 index = 0;
    // Follows one flag per level until a negative index marks a leaf: -66 stands for byte 65. Past
    // the end readFlag sets the error flag, which ends the walk.
    while (index >= 0 && !mError) {
      const HuffmanCoder::Node &n = coder.node(index);
      index = readFlag() ? n.child1 : n.child0;
    }
    if (mError) {
      buffer[0] = 0;
      return;
    }
    buffer[i] = static_cast<char>(coder.leaf(static_cast<U8>(-(index + 1))).symbol);
  }
  buffer[len] = 0;
}

// ---- compressed values --------------------------------------------------------------

namespace {
// Value ranges 0–15, 0–255, 0–65535, 0–16777215 and the rest.
constexpr struct {
  U32 max;
  S32 bits;
} CompressedWidths[] = {{15, 4}, {255, 8}, {65535, 16}, {16777215, 24}};
} // namespace

void writeCompressedU32(ChunkBitStream &stream, U32 value)
{
  if (stream.writeFlag(value == 0))
    return;
  // Tries the widths from narrow to wide, one flag each. Zero costs 1 bit, 15 costs 2 flags and 4
  // bits, and 200 costs 3 flags and 8 bits.
  for (const auto &w : CompressedWidths) {
    if (stream.writeFlag(value <= w.max)) {
      stream.writeInt(value, w.bits);
      return;
    }
  }
  stream.writeInt(value, 31);
}

U32 readCompressedU32(ChunkBitStream &stream)
{
  if (stream.readFlag())
    return 0;
  for (const auto &w : CompressedWidths)
    if (stream.readFlag())
      return stream.readInt(w.bits);
  // Reached when no flag was set, which also happens at the end of the data; the result is then 0,
  // and only isError tells the two apart.
  return stream.readInt(31);
}
