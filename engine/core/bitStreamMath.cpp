// Quantised floats, normal vectors, rigid transforms and compressed points.
#include <cmath>

#include "core/bitStream.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"

namespace {

// Truncation toward zero, held to the S32 range (NaN gives 0), so that a value
// outside the expected interval only garbles its own field.
S32 truncToS32(F64 v)
{
  // Written as a negated comparison so that NaN, which fails every ordered comparison, enters this
  // branch too; v != v then picks it out. Converting an out-of-range F64 to S32 directly would be
  // undefined.
  if (!(v > -2147483648.0))
    return v != v ? 0 : S32(0x80000000u);
  if (v >= 2147483647.0)
    return 0x7FFFFFFF;
  return S32(v);
}

constexpr F64 Pi = 3.141592653589793;

// The largest value of an n-bit field, for example 255 for n = 8.
F32 fieldScale(S32 n) { return F32((1u << n) - 1); }

// Bit widths of the size classes 0, 1 and 2; class 3 holds full floats.
constexpr S32 CompressedPointBits[4] = {16, 18, 20, 32};

F32 readF32(BitStream &s)
{
  // Starts at 0 because a read past the limit stores nothing.
  F32 v = 0.0f;
  s.read(&v);
  return v;
}

} // namespace

// With n = 8, 0.5 becomes 127.5, is cut to 127 and reads back as 127 / 255, about 0.498; 0 and 1
// come back exactly.
void BitStream::writeFloat(F32 f, S32 n) { writeInt(truncToS32(f * fieldScale(n)), n); }

F32 BitStream::readFloat(S32 n) { return F32(readInt(n)) / fieldScale(n); }

// Zero has no exact code: with n = 8 it becomes 127 and reads back as about -0.004.
void BitStream::writeSignedFloat(F32 f, S32 n) { writeInt(truncToS32(((f + 1.0f) * 0.5f) * fieldScale(n)), n); }

F32 BitStream::readSignedFloat(S32 n) { return F32(readInt(n)) * 2.0f / fieldScale(n) - 1.0f; }

// Both angles are scaled to [-1, 1], the heading by 1/pi and the pitch by 2/pi. The heading spans
// twice the range of the pitch, so its extra bit gives both about the same angular step.
void BitStream::writeNormalVector(const Point3F &v, S32 n)
{
  const F64 phi = std::atan2(F64(v.x), F64(v.y)) * 0.3183098861837907;
  const F32 horizontal = v.x * v.x + v.y * v.y;
  const F64 theta = std::atan2(F64(v.z), std::sqrt(F64(horizontal))) * 0.6366197723675814;
  writeSignedFloat(F32(phi), n + 1);
  writeSignedFloat(F32(theta), n);
}

void BitStream::readNormalVector(Point3F &v, S32 n)
{
  const F32 phi = F32(F64(readSignedFloat(n + 1)) * Pi);
  const F64 theta = F64(readSignedFloat(n)) * (Pi / 2.0);
  const F64 c = std::cos(theta);
  // Rebuilding from sine and cosine gives a vector of unit length, up to rounding, however coarse
  // the angles are.
  v.set(F32(c * std::sin(F64(phi))), F32(c * std::cos(F64(phi))), F32(std::sin(theta)));
}

void BitStream::writeAffineTransform(const MatrixF &m)
{
  write(m.m[3]);
  write(m.m[7]);
  write(m.m[11]);
  QuatF q(m);
  q.normalize();
  write(q.x);
  write(q.y);
  write(q.z);
  // x, y and z fix only the magnitude of w, since the squares of a unit quaternion add up to 1;
  // the reader needs this flag for its sign.
  writeFlag(q.w < 0.0f);
}

void BitStream::readAffineTransform(MatrixF &m)
{
  Point3F pos;
  pos.x = readF32(*this);
  pos.y = readF32(*this);
  pos.z = readF32(*this);
  QuatF q;
  q.x = readF32(*this);
  q.y = readF32(*this);
  q.z = readF32(*this);
  F32 s = q.x * q.x + q.y * q.y + q.z * q.z;
  // Rounding can push the sum slightly above 1, and damaged input can make it huge or NaN. The
  // negated test catches each case, so the square root below never gets a negative argument.
  if (!(s <= 1.0f))
    s = 1.0f;
  q.w = std::sqrt(1.0f - s);
  if (readFlag())
    q.w = -q.w;
  q.setMatrix(m);
  m.setPosition(pos);
}

void BitStream::setCompressionPoint(const Point3F &p)
{
  mCompressionOn = true;
  mCompressionPoint = p;
}

void BitStream::writeCompressedPoint(const Point3F &p, F32 scale)
{
  Point3F d(0.0f, 0.0f, 0.0f);
  S32 sizeClass = 3;
  if (mCompressionOn) {
    d = p - mCompressionPoint;
    // The distance bounds each component, so one class fits all three axes. Class 0 has 16 bits, a
    // sign and 15 bits of magnitude, hence the limit 32768. An offset of length 100 at scale 0.01
    // gives 10000 and class 0, 50 bits in total against 98 for class 3. A NaN distance fails each
    // test and stays in class 3.
    const F32 dist = d.len() / scale;
    if (dist < 32768.0f)
      sizeClass = 0;
    else if (dist < 131072.0f)
      sizeClass = 1;
    else if (dist < 524288.0f)
      sizeClass = 2;
  }
  writeInt(sizeClass, 2);
  if (sizeClass == 3) {
    write(p.x);
    write(p.y);
    write(p.z);
    return;
  }
  const S32 bits = CompressedPointBits[sizeClass];
  writeSignedInt(truncToS32(d.x / scale), bits);
  writeSignedInt(truncToS32(d.y / scale), bits);
  writeSignedInt(truncToS32(d.z / scale), bits);
}

void BitStream::readCompressedPoint(Point3F &p, F32 scale)
{
  const S32 sizeClass = readInt(2);
  if (sizeClass == 3) {
    p.x = readF32(*this);
    p.y = readF32(*this);
    p.z = readF32(*this);
    return;
  }
  const S32 bits = CompressedPointBits[sizeClass];
  const S32 x = readSignedInt(bits);
  const S32 y = readSignedInt(bits);
  const S32 z = readSignedInt(bits);
  // The reader must hold the same compression point and scale as the writer, as neither is in the
  // stream. Truncation when writing costs less than one unit of scale per axis, apart from float
  // rounding.
  p.set(F32(x) * scale + mCompressionPoint.x, F32(y) * scale + mCompressionPoint.y,
        F32(z) * scale + mCompressionPoint.z);
}
