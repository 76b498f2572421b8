/*
 * Checks quaternions and axis-angle pairs against matrices, Euler angles and each other. Two
 * conventions run through the tests: a product of quaternions rotates by its left factor first,
 * while a matrix product applies its right factor first, and a quaternion made from Euler angles
 * turns opposite to the matrix made from the same angles. Since q and -q are one rotation, round
 * trips are compared up to sign. The helper fromMatrixBranch repeats the choice made in the matrix
 * conversion, so the tests can confirm that their inputs reach the branch they are meant for.
 */
#include "mathTestUtil.h"

#include "math/mQuat.h"

namespace {

void expectQuatNear(const QuatF &a, const QuatF &b, F32 tol = 1e-5f)
{
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}

// Both signs of a quaternion give the same rotation.
void expectSameRotation(QuatF a, const QuatF &b)
{
  // A negative dot product means that -a is the representative nearer to b. a is a copy, so the
  // caller's value keeps its sign.
  if (a.dot(b) < 0.0f)
    a.set(-a.x, -a.y, -a.z, -a.w);
  expectQuatNear(a, b);
}

// The branch of QuatF::setFromMatrix that a matrix takes: the trace branch,
// or the diagonal element it starts from.
const S32 kTrace = -1;
S32 fromMatrixBranch(const MatrixF &m)
{
  // The trace of a rotation is 1 + 2 cos(angle), so this holds for turns below 120 degrees. A
  // trace of exactly 0 goes on to the diagonal.
  if (m.m[0] + m.m[5] + m.m[10] > 0.0f)
    return kTrace;
  // Strict comparisons, so on a tie the lower index wins. Diagonal element i lies at m[5 * i] in
  // the row-by-row storage.
  S32 i = m.m[5] > m.m[0] ? 1 : 0;
  return m.m[10] > m.m[5 * i] ? 2 : i;
}

// Normalizes the axis so that callers can pass a rough direction such as (1, 2, 3).
QuatF unitQuat(F32 ax, F32 ay, F32 az, F32 angle)
{
  Point3F axis(ax, ay, az);
  axis.normalize();
  return QuatF(AngAxisF(axis, angle));
}

} // namespace

TEST(MathQuat, MatrixRoundTripInEveryBranch)
{
  const F32 h = 0.70710678f;
  // An angle of 3 radians gives a trace of about -0.98, and the largest axis component then
  // decides the branch. For (h, h, 0, 0) the diagonal is 0, 0, -1, a tie that goes to x.
  struct Case {
    const char *what;
    QuatF q;
    S32 branch;
  } cases[] = {
    {"trace positive", unitQuat(1, 2, 3, 0.7f), kTrace},
    {"identity", QuatF(0, 0, 0, 1), kTrace},
    {"x largest", unitQuat(1, 0.1f, 0.05f, 3.0f), 0},
    {"y largest", unitQuat(0.1f, 1, 0.05f, 3.0f), 1},
    {"z largest", unitQuat(0.05f, 0.1f, 1, 3.0f), 2},
    {"half turn about x", QuatF(1, 0, 0, 0), 0},
    {"half turn about z", QuatF(0, 0, 1, 0), 2},
    {"x and y tie", QuatF(h, h, 0, 0), 0},
    {"trace 0, all three tie", QuatF(0.5f, 0.5f, 0.5f, 0.5f), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MatrixF m;
    c.q.setMatrix(m);
    // Makes sure the case still reaches the branch it was picked for, since the round trip alone
    // would succeed through another one.
    EXPECT_EQ(fromMatrixBranch(m), c.branch);
    QuatF back;
    back.setFromMatrix(m);
    expectSameRotation(back, c.q);
  }
}

TEST(MathQuat, EulerRoundTripsThroughMatrixAndQuaternionInEveryBranch)
{
  struct Case {
    const char *what;
    EulerF e;
    S32 branch;
  } cases[] = {
    {"trace positive", EulerF(0.3f, -0.7f, 0.9f), kTrace},
    {"x largest", EulerF(3.0f, 0.2f, -0.1f), 0},
    {"y largest", EulerF(0.1f, 3.0f, 0.2f), 1},
    {"z largest", EulerF(0.1f, 0.2f, 3.0f), 2},
    {"half turn about x", EulerF(M_PI_F, 0, 0), 0},
    {"half turn about y", EulerF(0, M_PI_F, 0), 1},
    {"half turn about z", EulerF(0, 0, M_PI_F), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MatrixF m(c.e);
    EXPECT_EQ(fromMatrixBranch(m), c.branch);
    QuatF q(m);
    MatrixF back(false);
    q.setMatrix(back);
    expectMatrixNear(back, m, 2e-6f);
    // The Euler quaternion turns the other way.
    QuatF opposite(c.e);
    opposite.inverse();
    expectSameRotation(q, opposite);
  }
}

TEST(MathQuat, MatrixOfNearZeroVectorPartIsIdentity)
{
  const QuatF cases[] = {QuatF(0, 0, 0, 1), QuatF(1e-10f, 0, 0, 1)};
  for (const QuatF &q : cases) {
    // Filled with 9 beforehand, so an element that setMatrix fails to write is noticed.
    MatrixF m = makeMatrix({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    q.setMatrix(m);
    expectMatrixNear(m, MatrixF(true), 0.0f);
  }
}

TEST(MathQuat, MatrixRotatesAsRotatePoint)
{
  TestValues v(21);
  for (S32 n = 0; n < 10; n++) {
    QuatF q = unitQuat(v.next(), v.next(), v.next(), v.next(3.0f));
    MatrixF m;
    q.setMatrix(m);
    Point3F p = v.point(), byQuat, byMatrix;
    q.rotatePoint(p, byQuat);
    m.mulP(p, byMatrix);
    expectNear(byQuat, byMatrix, 1e-4f);
  }
}

TEST(MathQuat, EulerQuaternionIsTheOppositeOfTheEulerMatrix)
{
  const EulerF cases[] = {EulerF(0, 0, 0), EulerF(M_PI_F / 2, 0, 0), EulerF(0, 0.4f, 0), EulerF(0, 0, -1.1f),
                          EulerF(0.3f, -0.7f, 1.9f)};
  for (const EulerF &e : cases) {
    MatrixF fromQuat, fromEuler, transposed;
    QuatF(e).setMatrix(fromQuat);
    fromEuler.set(e);
    // The transpose of a rotation is its inverse, the turn the other way.
    fromEuler.transposeTo(transposed);
    expectMatrixNear(fromQuat, transposed, 1e-5f);
  }
}

TEST(MathQuat, InterpolateEndsAndNegation)
{
  // a is no rotation and b a quarter turn about z, so halfway lies an eighth of a turn.
  QuatF a = unitQuat(0, 0, 1, 0.0f), b = unitQuat(0, 0, 1, M_PI_F / 2);
  QuatF r;
  expectQuatNear(r.interpolate(a, b, 0.0f), a);
  expectQuatNear(r.interpolate(a, b, 1.0f), b);
  expectQuatNear(r.interpolate(a, b, 0.5f), unitQuat(0, 0, 1, M_PI_F / 4));
  // The shorter way round: b and -b give the same rotation.
  QuatF negB(-b.x, -b.y, -b.z, -b.w);
  expectQuatNear(r.interpolate(a, negB, 0.5f), unitQuat(0, 0, 1, M_PI_F / 4));

  QuatF q = unitQuat(1, 2, 3, 1.0f);
  // Both ends are the same rotation with a dot product of -1, so the result has to stay at q for
  // each t instead of passing through zero.
  QuatF neg(-q.x, -q.y, -q.z, -q.w);
  for (F32 t : {0.0f, 0.25f, 0.5f, 1.0f})
    expectQuatNear(r.interpolate(q, neg, t), q);
  QuatF any = unitQuat(3, -1, 2, 2.5f);
  expectQuatNear(r.interpolate(q, any, 0.0f), q);

  QuatF moving = a;
  moving.interpolateTo(b, 0.5f);
  expectQuatNear(moving, unitQuat(0, 0, 1, M_PI_F / 4));
}

TEST(MathQuat, InverseNormalizeAndProduct)
{
  QuatF unit(0, 0, 0.6f, 0.8f);
  QuatF inv = unit;
  inv.inverse();
  EXPECT_EQ(inv, QuatF(0, 0, -0.6f, 0.8f));

  // The squared length is 1 + 4 + 9 + 16 = 30. Flipping the vector part alone would give a product
  // with w = 30, so the inverse has to divide by it.
  QuatF big(1, 2, 3, 4), bigInv = big, product;
  bigInv.inverse();
  expectQuatNear(product.mul(big, bigInv), QuatF(0, 0, 0, 1));

  // A zero quaternion has no inverse and is left as it is, so normalize() below still gets zero
  // and turns it into the identity.
  QuatF zero(0, 0, 0, 0);
  EXPECT_EQ(zero.inverse(), QuatF(0, 0, 0, 0));
  EXPECT_EQ(zero.normalize(), QuatF(0, 0, 0, 1));
  QuatF n(0, 3, 0, 4);
  expectQuatNear(n.normalize(), QuatF(0, 0.6f, 0, 0.8f));

  // i j = k in Hamilton products.
  EXPECT_EQ(product.mul(QuatF(1, 0, 0, 0), QuatF(0, 1, 0, 0)), QuatF(0, 0, 1, 0));
  // Swapping the factors flips the sign: the product does not commute.
  EXPECT_EQ(product.mul(QuatF(0, 1, 0, 0), QuatF(1, 0, 0, 0)), QuatF(0, 0, -1, 0));
}

TEST(MathQuat, ProductMatrixComposesInReverseOrder)
{
  // rotatePoint is q^-1 p q, so (a b) rotates by a first, then by b.
  QuatF a = unitQuat(1, 0, 0, 0.8f), b = unitQuat(0, 1, 1, -1.3f), ab;
  ab.mul(a, b);
  MatrixF ma, mb, mab, expect;
  a.setMatrix(ma);
  b.setMatrix(mb);
  ab.setMatrix(mab);
  // In a matrix product the right factor acts first, so this too turns by a and then by b.
  expect.mul(mb, ma);
  expectMatrixNear(mab, expect, 1e-5f);
}

TEST(MathQuat, AngAxisRoundTrips)
{
  // Axes have length 1 and angles stay below pi. A matrix cannot tell an axis and angle from the
  // opposite axis with 2 pi minus the angle, so larger angles could come back as the other pair.
  struct Case {
    Point3F axis;
    F32 angle;
  } cases[] = {{Point3F(0, 0, 1), M_PI_F / 2}, {Point3F(0.6f, 0, 0.8f), 2.5f}, {Point3F(1, 0, 0), 0.1f}};
  for (const Case &c : cases) {
    MatrixF m;
    AngAxisF(c.axis, c.angle).setMatrix(m);
    AngAxisF back;
    back.setFromMatrix(m);
    expectNear(back.axis, c.axis, 1e-4f);
    EXPECT_NEAR(back.angle, c.angle, 1e-4f);
  }

  // No rotation leaves the axis open; the x axis is used.
  AngAxisF none(QuatF(0, 0, 0, 1));
  EXPECT_EQ(none.angle, 0.0f);
  EXPECT_EQ(none.axis, Point3F(1, 0, 0));
}

TEST(MathQuat, AngAxisOfRoundedUnitQuaternionIsFinite)
{
  // Rounding can push w just past 1, where an arc cosine is not a number; the angle must still
  // come out as 0.
  AngAxisF aa(QuatF(0, 0, 0, 1.0000001f));
  EXPECT_EQ(aa.angle, 0.0f);
  EXPECT_EQ(aa.axis, Point3F(1, 0, 0));
  // At the other end, w near -1 means a half angle of pi, hence a full turn.
  AngAxisF back(QuatF(0, 0, 0, -1.0000001f));
  EXPECT_NEAR(back.angle, 2.0f * M_PI_F, 1e-5f);
}
