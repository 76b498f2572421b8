// The fixed string Huffman code and the string forms of BitStream.
#include "core/stringHuffman.h"

#include "core/bitStream.h"
#include "platform/platform.h"

StringHuffmanCoder gStringHuffmanCoder;

namespace {

// How often each byte value occurs in typical game text; the fixed input of
// the tree. Every leaf weighs its count + 1, so unlisted bytes still get codes.
const U32 CharFrequencies[256] = {
  0, 0, 0, 0, 0, 0, 0, 0, 0, 329, 21, 0, 0, 0, 0, 0, // 0-15
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 16-31
  2809, 68, 0, 27, 0, 58, 3, 62, 4, 7, 0, 0, 15, 65, 554, 3, // 32-47
  394, 404, 189, 117, 30, 51, 27, 15, 34, 32, 80, 1, 142, 3, 142, 39, // 48-63
  0, 144, 125, 44, 122, 275, 70, 135, 61, 127, 8, 12, 113, 246, 122, 36, // 64-79
  185, 1, 149, 309, 335, 12, 11, 14, 54, 151, 0, 0, 2, 0, 0, 211, // 80-95
  0, 2090, 344, 736, 993, 2872, 701, 605, 646, 1552, 328, 305, 1240, 735, 1533, 1713, // 96-111
  562, 3, 1775, 1149, 1469, 979, 407, 553, 59, 279, 31, 0, 0, 0, 68, 0, // 112-127
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 128-143
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 144-159
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 160-175
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 176-191
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 192-207
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 208-223
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 224-239
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 240-255
};

// The length travels in 8 bits, so 300 becomes 255 and a negative length 0.
S32 clampLength(S32 maxLen) { return maxLen < 0 ? 0 : (maxLen > 255 ? 255 : maxLen); }

} // namespace

// Merges the two lightest entries until one tree is left, then derives the codes from it. Reader
// and writer each build their own copy, so the frequencies, the tie rule and the order of the
// working list are all part of the stream format: changing one changes the codes.
void StringHuffmanCoder::buildTables()
{
  if (mBuilt)
    return;
  mBuilt = true;

  for (S32 i = 0; i < 256; i++) {
    mLeaves[i].weight = CharFrequencies[i] + 1;
    mLeaves[i].symbol = U8(i);
    mLeaves[i].code = 0;
    mLeaves[i].codeBits = 0;
  }
  mNodeCount = 1; // node 0: the root, filled in last

  // The working list: node indices, or -(leaf + 1) for leaves.
  S16 entries[256];
  // The offset by one keeps leaf 0 apart from node 0: leaf 0 is stored as -1, leaf 255 as -256.
  for (S32 i = 0; i < 256; i++)
    entries[i] = S16(-(i + 1));
  auto weightOf = [this](S16 e) { return e >= 0 ? mNodes[e].weight : mLeaves[-(e + 1)].weight; };

  S32 count = 256;
  while (count > 1) {
    // The two smallest weights; on equal weights the earliest entry wins.
    U32 min1 = 0xFFFFFFFE, min2 = 0xFFFFFFFF;
    // The first pass picks bytes 0 and 1, both of weight 1, and makes them children of node 1 with
    // weight 2.
    S32 i1 = -1, i2 = -1;
    for (S32 i = 0; i < count; i++) {
      const U32 w = weightOf(entries[i]);
      if (w < min1) {
        // The former smallest becomes the second smallest, so weights 5, 3, 4 end with 3 and 4.
        min2 = min1, i2 = i1;
        min1 = w, i1 = i;
      } else if (w < min2) {
        min2 = w, i2 = i;
      }
    }
    HuffmanNode &node = mNodes[mNodeCount];
    node.weight = weightOf(entries[i1]) + weightOf(entries[i2]);
    node.child0 = entries[i1];
    node.child1 = entries[i2];

    // The merged node takes the lower slot and the last entry fills the higher one, which keeps
    // the list dense. This reordering decides later ties.
    const S32 lo = i1 < i2 ? i1 : i2, hi = i1 < i2 ? i2 : i1;
    entries[lo] = S16(mNodeCount++);
    if (hi != count - 1)
      entries[hi] = entries[count - 1];
    count--;
  }
  // Decoding starts at index 0, so the last merged node is copied there; its child indices stay
  // valid.
  mNodes[0] = mNodes[entries[0]];
  generateCodes(0, 0, 0);
}

// Going to child1 sets the bit at the current depth and child0 leaves it clear: child1, child0,
// child1 gives code 5 in 3 bits. Paths must stay within the 32 bits of code.
void StringHuffmanCoder::generateCodes(S16 index, U32 code, U32 depth)
{
  if (index < 0) {
    HuffmanLeaf &leaf = mLeaves[-(index + 1)];
    leaf.code = code;
    leaf.codeBits = U8(depth);
    return;
  }
  const HuffmanNode &node = mNodes[index];
  generateCodes(node.child0, code, depth + 1);
  generateCodes(node.child1, code | (1u << depth), depth + 1);
}

void StringHuffmanCoder::writeHuffBuffer(BitStream *stream, const char *s, S32 maxLen)
{
  if (!s) {
    stream->writeFlag(false);
    stream->writeInt(0, 8);
    return;
  }
  buildTables();
  const S32 len = S32(dStrlen(s)) < clampLength(maxLen) ? S32(dStrlen(s)) : clampLength(maxLen);
  S32 bits = 0;
  for (S32 i = 0; i < len; i++)
    bits += mLeaves[U8(s[i])].codeBits;

  // A tie goes to the raw form: four characters whose codes total 32 bits are sent as bytes. An
  // empty string also ends here, giving the same 9 bits as null.
  if (bits >= len * 8) {
    stream->writeFlag(false);
    stream->writeInt(len, 8);
    stream->write(U32(len), s);
    return;
  }
  stream->writeFlag(true);
  stream->writeInt(len, 8);
  for (S32 i = 0; i < len; i++) {
    const HuffmanLeaf &leaf = mLeaves[U8(s[i])];
    // The reader takes one bit per tree step, so bit 0, the first decision, has to leave first.
    stream->writeInt(S32(leaf.code), leaf.codeBits);
  }
}

bool StringHuffmanCoder::readHuffBuffer(BitStream *stream, char *out, S32 maxLen)
{
  buildTables();
  out[0] = 0;
  const S32 limit = stream->mReadLimitBits;
  // Nine bits are the flag and the 8-bit length.
  if (!stream->fits(9, limit)) {
    stream->setError();
    return false;
  }
  const bool coded = stream->readFlag();
  const S32 len = stream->readInt(8);
  if (len > maxLen) {
    stream->setError();
    return false;
  }
  if (!coded) {
    if (!stream->read(U32(len), out))
      return false; // nothing moved; out is still empty
    out[len] = 0;
    return true;
  }

  for (S32 i = 0; i < len; i++) {
    S16 index = 0;
    while (index >= 0) {
      // Checked for each bit, because a code's length is known only once its leaf is reached.
      if (!stream->fits(1, limit)) {
        stream->setError();
        out[0] = 0;
        return false;
      }
      index = stream->readFlag() ? mNodes[index].child1 : mNodes[index].child0;
    }
    out[i] = char(mLeaves[-(index + 1)].symbol);
  }
  out[len] = 0;
  return true;
}

// ---- BitStream strings -----------------------------------------------------------

void BitStream::writeString(const char *text, S32 maxLen)
{
  if (!text)
    text = "";
  maxLen = clampLength(maxLen);
  if (mPreviousString) {
    // The shared prefix is measured before mPreviousString is overwritten. After "player1",
    // "player2" gives k = 6, and only the count and "2" follow. One or two shared characters are
    // simply sent again.
    S32 k = 0;
    while (k < maxLen && text[k] && text[k] == mPreviousString[k])
      k++;
    dStrncpy(mPreviousString, text, maxLen);
    mPreviousString[maxLen] = 0;
    if (writeFlag(k > 2)) {
      writeInt(k, 8);
      text += k;
      maxLen -= k;
    }
  }
  gStringHuffmanCoder.writeHuffBuffer(this, text, maxLen);
}

void BitStream::readString(char buffer[256])
{
  buffer[0] = 0;
  // The prefix flag exists only when a previous string is kept, so both ends must keep one or
  // neither.
  if (mPreviousString && readFlag()) {
    // The peer's prefix must lie within the string both ends hold, and the
    // whole must fit the 256-character buffers.
    const S32 k = readInt(8);
    if (k > S32(dStrlen(mPreviousString))) {
      setError();
      return;
    }
    char rest[256];
    if (!gStringHuffmanCoder.readHuffBuffer(this, rest, 255 - k))
      return;
    // The new tail replaces the old one in place only after it was read in full, so a failed read
    // leaves the previous string unchanged.
    dStrcpy(mPreviousString + k, rest);
    dStrcpy(buffer, mPreviousString);
    return;
  }
  if (!gStringHuffmanCoder.readHuffBuffer(this, buffer))
    return;
  // The writer also remembers strings sent without a prefix; the next prefix count relies on both
  // copies matching.
  if (mPreviousString)
    dStrcpy(mPreviousString, buffer);
}
