// TSIntegerSet: the fixed 192-member set that names the nodes, objects,
// decals and IFL materials a sequence animates; Quat16: the packed rotation
// of shape and sequence files; TSTransform: rotation blending and the three
// kinds of node scale.
#pragma once

#include "math/mMatrix.h"
#include "math/mQuat.h"
#include "platform/types.h"

class Stream;

class TSIntegerSet {
public:
  static constexpr S32 MaxWords = 6;
  static constexpr S32 MaxMembers = MaxWords * 32;

  TSIntegerSet() : bits{} {}

  void clearAll(S32 upto = MaxMembers);
  void setAll(S32 upto = MaxMembers);
  // True when any member below upto is present.
  bool testAll(S32 upto = MaxMembers) const;
  void set(S32 m) { bits[m >> 5] |= 1u << (m & 31); }
  void clear(S32 m) { bits[m >> 5] &= ~(1u << (m & 31)); }
  bool test(S32 m) const { return m >= 0 && m < MaxMembers && (bits[m >> 5] & (1u << (m & 31))) != 0; }
  void takeUnion(const TSIntegerSet &other);
  void difference(const TSIntegerSet &other);
  void intersect(const TSIntegerSet &other);
  // Smallest member (MaxMembers when empty); one past the largest (0 when empty).
  S32 start() const;
  S32 end() const;
  // Moves to the next larger member, or to MaxMembers or beyond.
  void next(S32 &position) const;
  S32 count(S32 upto = MaxMembers) const;
  bool operator==(const TSIntegerSet &o) const;

  // The stored form: an ignored S32, a word count n, n words. False for a
  // count the set cannot hold or a short stream (the set is then empty).
  bool read(Stream &stream);
  void write(Stream &stream) const;

  U32 bits[MaxWords];
};

struct Quat16 {
  S16 x = 0, y = 0, z = 0, w = 0;

  QuatF getQuatF() const;
  QuatF &getQuatF(QuatF *out) const;
  Quat16 &set(const QuatF &q);
  bool operator==(const Quat16 &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

struct TSScale {
  QuatF rotate;
  Point3F scale;
  void identity() { rotate.identity(), scale.set(1, 1, 1); }
};

namespace TSTransform {
QuatF &interpolate(const QuatF &q1, const QuatF &q2, F32 t, QuatF *out);
void setMatrix(const QuatF &q, MatrixF *out);
void setMatrix(const QuatF &q, const Point3F &p, MatrixF *out);
void applyScale(F32 scale, MatrixF *mat);
void applyScale(const Point3F &scale, MatrixF *mat);
void applyScale(const TSScale &scale, MatrixF *mat);
} // namespace TSTransform
