/*
 * Converts text between UTF-8 and UTF-16 one character at a time. Each convert function loops over
 * a decoder, which reports how far to move on, and stores or encodes the value it gets. Both
 * decoders and the encoder apply the same outsidePlane test, so a character fits one UTF-16 unit
 * or three UTF-8 bytes.
 */
#include "core/unicode.h"

namespace {
// Sequence length by lead byte; 0 for continuation bytes and 0xFE, 0xFF.
U32 sequenceLength(U8 lead)
{
  if (lead < 0x80)
    return 1;
  if (lead < 0xC0)
    return 0;
  if (lead < 0xE0)
    return 2;
  if (lead < 0xF0)
    return 3;
  if (lead < 0xF8)
    return 4;
  if (lead < 0xFC)
    return 5;
  if (lead < 0xFE)
    return 6;
  return 0;
}

// Indexed by sequence length, this keeps the payload bits of the lead byte. Entry 0 is not
// reached, because decodeUTF8Char returns first for a length of 0.
const U8 kLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

bool outsidePlane(UTF32 c) { return (c >= 0xD800 && c <= 0xDFFF) || c > 0xFFFF; }

void setWalked(U32 *walked, U32 n)
{
  if (walked)
    *walked = n;
}
} // namespace

UTF32 decodeUTF8Char(const UTF8 *text, U32 *walked)
{
  const U8 *bytes = reinterpret_cast<const U8 *>(text);
  U32 length = sequenceLength(bytes[0]);
  if (length == 0) {
    setWalked(walked, 1);
    return kReplacementChar;
  }
  // Each continuation byte shifts in six more bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  UTF32 value = bytes[0] & kLeadMask[length];
  for (U32 i = 1; i < length; ++i) {
    // The terminator is not a continuation byte, so this never reads past it.
    if ((bytes[i] & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh and
      // may start a character itself.
      setWalked(walked, 1);
      return kReplacementChar;
    }
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  setWalked(walked, length);
  return outsidePlane(value) ? kReplacementChar : value;
}

UTF32 decodeUTF16Char(const UTF16 *units, U32 *walked)
{
  UTF16 first = units[0];
  if (first >= 0xDC00 && first <= 0xDFFF) {
    setWalked(walked, 1);
    return kReplacementChar;
  }
  if (first >= 0xD800 && first <= 0xDBFF) {
    UTF16 second = units[1];
    // A high surrogate at the end of the text meets the terminator here and is consumed alone,
    // which leaves the terminator for the caller's loop to find.
    if (second < 0xDC00 || second > 0xDFFF) {
      setWalked(walked, 1);
      return kReplacementChar;
    }
    // A whole pair lies above the plane.
    UTF32 value = 0x10000 + ((first & 0x3FF) << 10) + (second & 0x3FF);
    setWalked(walked, 2);
    return outsidePlane(value) ? kReplacementChar : value;
  }
  setWalked(walked, 1);
  return first;
}

U32 encodeUTF8Char(UTF32 codePoint, UTF8 *out)
{
  U8 *bytes = reinterpret_cast<U8 *>(out);
  if (outsidePlane(codePoint))
    codePoint = kReplacementChar;
  if (codePoint <= 0x7F) {
    bytes[0] = static_cast<U8>(codePoint);
    return 1;
  }
  if (codePoint <= 0x7FF) {
    bytes[0] = static_cast<U8>(0xC0 | (codePoint >> 6));
    bytes[1] = static_cast<U8>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  bytes[0] = static_cast<U8>(0xE0 | (codePoint >> 12));
  bytes[1] = static_cast<U8>(0x80 | ((codePoint >> 6) & 0x3F));
  bytes[2] = static_cast<U8>(0x80 | (codePoint & 0x3F));
  return 3;
}

U32 convertUTF8toUTF16(const UTF8 *text, UTF16 *out, U32 len)
{
  if (!text || !*text) {
    out[0] = 0;
    return 0;
  }
  U32 count = 0;
  while (*text && count < len) {
    U32 walked = 1;
    out[count++] = static_cast<UTF16>(decodeUTF8Char(text, &walked));
    text += walked;
  }
  out[count < len ? count : len] = 0;
  return count;
}

U32 convertUTF16toUTF8(const UTF16 *units, UTF8 *out, U32 len)
{
  if (len == 0)
    return 0;
  U32 count = 0;
  // Room for a whole three-byte character and the terminator stays in front.
  while (units && *units && count + 3 < len) {
    U32 walked = 1;
    UTF32 c = decodeUTF16Char(units, &walked);
    units += walked;
    count += encodeUTF8Char(c, out + count);
  }
  out[count < len - 1 ? count : len - 1] = 0;
  return count;
}

U32 dStrlen16(const UTF16 *units)
{
  U32 n = 0;
  if (units)
    while (units[n])
      ++n;
  return n;
}
