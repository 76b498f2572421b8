/*
 * Implements set operations on a fixed array of 32-bit words, packing of quaternions to 16 bits,
 * and blending and scaling of node transforms. Member m is bit m & 31 of word m >> 5, and the
 * operations with an upto limit split it through one helper, so they share its clamping. The
 * stored form drops trailing empty words, which is why reading clears the set first. Blended
 * quaternions are only close to unit length, and the packing step clamps what overshoots.
 */
#include "ts/tsIntegerSet.h"

#include <cstring>

#include "core/stream.h"

namespace {
// The members below upto (held to the set's size) as whole words and the
// low bits of the next one.
struct Span {
  S32 words;
  U32 partial; // mask of the next word's members below upto
};
Span spanBelow(S32 upto)
{
  // An upto of 40 gives one whole word and the mask 0xFF for members 32 to 39; 192 gives six words
  // and no mask.
  const S32 n = upto < 0 ? 0 : upto > TSIntegerSet::MaxMembers ? TSIntegerSet::MaxMembers : upto;
  return {n >> 5, (n & 31) ? (1u << (n & 31)) - 1 : 0u};
}
} // namespace

void TSIntegerSet::clearAll(S32 upto)
{
  const Span span = spanBelow(upto);
  for (S32 i = 0; i < span.words; i++)
    bits[i] = 0;
  // This test also guards the index: at the full size span.words is 6, one past the last word.
  if (span.partial)
    bits[span.words] &= ~span.partial;
}

void TSIntegerSet::setAll(S32 upto)
{
  const Span span = spanBelow(upto);
  for (S32 i = 0; i < span.words; i++)
    bits[i] = ~0u;
  if (span.partial)
    bits[span.words] |= span.partial;
}

bool TSIntegerSet::testAll(S32 upto) const
{
  const Span span = spanBelow(upto);
  for (S32 i = 0; i < span.words; i++)
    if (bits[i])
      return true;
  return span.partial && (bits[span.words] & span.partial) != 0;
}

void TSIntegerSet::takeUnion(const TSIntegerSet &other)
{
  for (S32 i = 0; i < MaxWords; i++)
    bits[i] |= other.bits[i];
}

void TSIntegerSet::difference(const TSIntegerSet &other)
{
  for (S32 i = 0; i < MaxWords; i++)
    bits[i] &= ~other.bits[i];
}

void TSIntegerSet::intersect(const TSIntegerSet &other)
{
  for (S32 i = 0; i < MaxWords; i++)
    bits[i] &= other.bits[i];
}

S32 TSIntegerSet::start() const
{
  for (S32 i = 0; i < MaxWords; i++)
    if (bits[i])
      return i * 32 + __builtin_ctz(bits[i]);
  return MaxMembers;
}

S32 TSIntegerSet::end() const
{
  // Zero words are skipped because __builtin_clz is undefined for 0. If word 1 holds only bit 0,
  // the result is 32 + 32 - 31 = 33.
  for (S32 i = MaxWords - 1; i >= 0; i--)
    if (bits[i])
      return i * 32 + 32 - __builtin_clz(bits[i]);
  return 0;
}

void TSIntegerSet::next(S32 &position) const
{
  // Stepping first keeps the current member from being found again; a position of -1 finds the
  // smallest one.
  position++;
  while (position < MaxMembers) {
    const U32 word = bits[position >> 5] >> (position & 31);
    if (word) {
      position += __builtin_ctz(word);
      return;
    }
    position = (position | 31) + 1; // rest of this word is empty
  }
}

S32 TSIntegerSet::count(S32 upto) const
{
  const Span span = spanBelow(upto);
  S32 n = 0;
  for (S32 i = 0; i < span.words; i++)
    n += __builtin_popcount(bits[i]);
  if (span.partial)
    n += __builtin_popcount(bits[span.words] & span.partial);
  return n;
}

bool TSIntegerSet::operator==(const TSIntegerSet &o) const { return std::memcmp(bits, o.bits, sizeof(bits)) == 0; }

bool TSIntegerSet::read(Stream &stream)
{
  clearAll();
  S32 ignored = 0, words = 0;
  stream.read(&ignored);
  // The count is checked before the loop because it bounds the writes into bits.
  if (!stream.read(&words) || words < 0 || words > MaxWords)
    return false;
  for (S32 i = 0; i < words; i++)
    if (!stream.read(&bits[i])) {
      clearAll();
      return false;
    }
  return true;
}

void TSIntegerSet::write(Stream &stream) const
{
  // A largest member of 32 makes end() 33 and stores two words; an empty set stores none.
  S32 words = (end() + 31) / 32;
  stream.write(S32(0));
  stream.write(words);
  for (S32 i = 0; i < words; i++)
    stream.write(bits[i]);
}

QuatF Quat16::getQuatF() const
{
  QuatF q;
  return getQuatF(&q);
}

QuatF &Quat16::getQuatF(QuatF *out) const
{
  const F32 k = 1.0f / 32767.0f;
  out->set(F32(x) * k, F32(y) * k, F32(z) * k, F32(w) * k);
  return *out;
}

// Truncated toward zero; values just past unit length (the blend's fast
// normaliser overshoots slightly) are held at the end of the range.
static S16 packComponent(F32 v)
{
  F32 s = v * 32767.0f;
  // The range is held before the cast, since converting an out-of-range float is undefined. NaN
  // fails both comparisons and becomes 0.
  return S16(s >= 32767.0f ? 32767.0f : s <= -32767.0f ? -32767.0f : s != s ? 0.0f : s);
}

Quat16 &Quat16::set(const QuatF &q)
{
  x = packComponent(q.x);
  y = packComponent(q.y);
  z = packComponent(q.z);
  w = packComponent(q.w);
  return *this;
}

namespace TSTransform {

QuatF &interpolate(const QuatF &q1In, const QuatF &q2, F32 t, QuatF *out)
{
  QuatF q1 = q1In;
  // A quaternion and its negation are the same rotation, so flipping one on a negative dot product
  // blends along the shorter arc.
  if (q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w < 0.0f)
    q1.set(-q1.x, -q1.y, -q1.z, -q1.w);
  F32 x = q1.x + t * (q2.x - q1.x), y = q1.y + t * (q2.y - q1.y);
  F32 z = q1.z + t * (q2.z - q1.z), w = q1.w + t * (q2.w - q1.w);
  // With unit inputs and t in 0..1 the flip above keeps this squared length between 0.5 and 1.
  F32 m = x * x + y * y + z * z + w * w;
  // Fast 1/sqrt(m) near 1: the blend of two unit quaternions stays close.
  F32 f = m < 0.857f ? m * (0.699368f * m - 1.819985f) + 2.126369f : m * (0.454012f * m - 1.403517f) + 1.949542f;
  out->set(x * f, y * f, z * f, w * f);
  return *out;
}

void setMatrix(const QuatF &q, MatrixF *out) { q.setMatrix(*out); }

void setMatrix(const QuatF &q, const Point3F &p, MatrixF *out)
{
  q.setMatrix(*out);
  out->setPosition(p);
}

void applyScale(F32 scale, MatrixF *mat) { mat->scale(Point3F(scale, scale, scale)); }

void applyScale(const Point3F &scale, MatrixF *mat) { mat->scale(scale); }

void applyScale(const TSScale &scale, MatrixF *mat)
{
  MatrixF rot, inv;
  scale.rotate.setMatrix(rot);
  // The inverse is taken from the pure rotation, before rot is scaled, so the scale acts along the
  // axes that rotate gives.
  inv = rot;
  inv.inverse();
  rot.scale(scale.scale);
  rot.mul(inv);
  mat->mul(rot);
}

} // namespace TSTransform
