/*
 * Pins down the conventions and operations of MatrixF, then the box and plane transforms built on
 * them. Matrices are stored row by row, act on column vectors and keep the translation in the
 * fourth column, so the right factor of a product acts first. Most results are checked against a
 * second route: the element formula, point-by-point transforms, a product that must give the
 * identity, or the eight corners of a box. A tolerance of 0 marks places where the values must be
 * equal, not just close.
 */
#include "mathTestUtil.h"

#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mPlaneTransformer.h"

namespace {

MatrixF translation(F32 x, F32 y, F32 z)
{
  MatrixF m(true);
  m.setPosition(Point3F(x, y, z));
  return m;
}

} // namespace

TEST(MathMatrix, ProductAppliesRightFactorFirst)
{
  MatrixF a = translation(1.0f, 2.0f, 3.0f);
  MatrixF b(EulerF(0.0f, 0.0f, M_PI_F / 2.0f)); // turns x onto -y
  Point3F p(1.0f, 0.0f, 0.0f), out;

  MatrixF ab;
  // b turns (1, 0, 0) to (0, -1, 0), then a moves it to (1, 1, 3).
  ab.mul(a, b);
  ab.mulP(p, out);
  expectNear(out, Point3F(1.0f, 1.0f, 3.0f));

  MatrixF ba;
  // Now a moves the point to (2, 2, 3) first, and the turn takes that to (2, -2, 3).
  ba.mul(b, a);
  ba.mulP(p, out);
  expectNear(out, Point3F(2.0f, -2.0f, 3.0f));

  // this = this . m
  MatrixF c = a;
  c.mul(b);
  expectMatrixNear(c, ab, 0.0f);
}

TEST(MathMatrix, ProductMatchesSuccessiveTransformsAndElementFormula)
{
  TestValues v(7);
  for (S32 n = 0; n < 20; n++) {
    MatrixF a = v.matrix(), b = v.matrix();
    MatrixF ab;
    ab.mul(a, b);
    for (S32 r = 0; r < 4; r++)
      for (S32 c = 0; c < 4; c++) {
        // Element (r, c) is row r of a times column c of b.
        F32 sum = 0.0f;
        for (S32 k = 0; k < 4; k++)
          sum += a(r, k) * b(k, c);
        EXPECT_NEAR(ab(r, c), sum, 1e-3f);
      }
    // Both matrices are made affine before points go through them. With another bottom row, b
    // would produce a w other than 1, which a Point3F cannot carry to the second step, and the two
    // routes would differ.
    a.m[12] = a.m[13] = a.m[14] = 0.0f, a.m[15] = 1.0f;
    b.m[12] = b.m[13] = b.m[14] = 0.0f, b.m[15] = 1.0f;
    ab.mul(a, b);
    Point3F p = v.point(), stepwise, viaAB;
    b.mulP(p, stepwise);
    a.mulP(stepwise);
    ab.mulP(p, viaAB);
    expectNear(viaAB, stepwise, 1e-2f);
  }
}

TEST(MathMatrix, MulAcceptsItselfAsAFactor)
{
  MatrixF a = translation(1.0f, 0.0f, 0.0f);
  // Result and both factors are the same object, so elements must not be overwritten while they
  // are still to be read. Two moves by 1 add up to 2.
  a.mul(a, a);
  expectMatrixNear(a, translation(2.0f, 0.0f, 0.0f), 0.0f);
}

TEST(MathMatrix, InverseUndoesGeneralAffineTransforms)
{
  MatrixF scaled = translation(4.0f, -2.0f, 1.0f);
  scaled.scale(Point3F(2.0f, 3.0f, 0.5f));
  // Uneven scales and shear make the upper 3x3 part something other than a rotation, so
  // transposing it would not invert it.
  MatrixF shear = makeMatrix({1, 0.5f, 0, 3, 0, 1, 0.25f, 0, 0.3f, 0, 1, -7, 0, 0, 0, 1});
  MatrixF rotated(EulerF(0.3f, -1.2f, 2.0f), Point3F(5.0f, 6.0f, 7.0f));
  rotated.scale(Point3F(1.5f, 1.5f, 4.0f));
  const MatrixF cases[] = {MatrixF(true), scaled, shear, rotated};
  for (const MatrixF &m : cases) {
    MatrixF inv = m;
    inv.inverse();
    MatrixF product;
    // Checked from both sides, m . inv and inv . m.
    product.mul(m, inv);
    expectMatrixNear(product, MatrixF(true), 1e-5f);
    product.mul(inv, m);
    expectMatrixNear(product, MatrixF(true), 1e-5f);
  }
}

TEST(MathMatrix, InverseLeavesTheBottomRow)
{
  // The upper part is 2 times the identity and the translation is (1, 2, 3). The inverse has 0.5
  // on the diagonal and -0.5 * (1, 2, 3) = (-0.5, -1, -1.5) as translation, while 9 8 7 6 takes no
  // part and stays.
  MatrixF m = makeMatrix({2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 9, 8, 7, 6});
  m.inverse();
  EXPECT_EQ(m.m[12], 9.0f);
  EXPECT_EQ(m.m[15], 6.0f);
  EXPECT_FLOAT_EQ(m.m[0], 0.5f);
  EXPECT_FLOAT_EQ(m.m[3], -0.5f);
  EXPECT_FLOAT_EQ(m.m[11], -1.5f);
}

TEST(MathMatrix, AffineInverseMatchesInverseForRigidTransforms)
{
  TestValues v(11);
  for (S32 n = 0; n < 10; n++) {
    MatrixF m = v.rigid();
    MatrixF affine = m, general = m;
    affine.affineInverse();
    general.inverse();
    expectMatrixNear(affine, general, 1e-4f);
    // Two inverses could agree and both be wrong, so the product with m is checked as well.
    MatrixF product;
    product.mul(m, affine);
    expectMatrixNear(product, MatrixF(true), 1e-5f);
  }
}

TEST(MathMatrix, EulerQuarterTurnAboutX)
{
  MatrixF m(EulerF(M_PI_F / 2.0f, 0.0f, 0.0f));
  Point3F row1, row2, out;
  m.getRow(1, row1);
  m.getRow(2, row2);
  // Rows 1 and 2 say that the new y is the old z and the new z is minus the old y, so the y axis
  // lands on -z.
  expectNear(row1, Point3F(0.0f, 0.0f, 1.0f));
  expectNear(row2, Point3F(0.0f, -1.0f, 0.0f));
  m.mulP(Point3F(0.0f, 1.0f, 0.0f), out);
  expectNear(out, Point3F(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(m.m[3], 0.0f);
  EXPECT_EQ(m.m[15], 1.0f);

  MatrixF placed(EulerF(M_PI_F / 2.0f, 0.0f, 0.0f), Point3F(1.0f, 2.0f, 3.0f));
  expectNear(placed.getPosition(), Point3F(1.0f, 2.0f, 3.0f), 0.0f);
}

TEST(MathMatrix, EulerMatrixIsARotation)
{
  TestValues v(3);
  for (S32 n = 0; n < 10; n++) {
    MatrixF m(v.point(3.0f));
    // A reflection also gives the identity when multiplied by its transpose, but its determinant
    // is -1; it takes both checks to establish a rotation.
    EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f);
    MatrixF t;
    m.transposeTo(t);
    MatrixF product;
    product.mul(m, t);
    expectMatrixNear(product, MatrixF(true), 1e-5f);
  }
}

TEST(MathMatrix, TransposeScaleAndDeterminant)
{
  // Element (r, c) is 4r + c, all different, so an element that ends up in the wrong place shows.
  MatrixF m = makeMatrix({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  MatrixF t = m, to;
  t.transpose();
  m.transposeTo(to);
  for (S32 r = 0; r < 4; r++)
    for (S32 c = 0; c < 4; c++) {
      EXPECT_EQ(t(r, c), m(c, r));
      EXPECT_EQ(to(r, c), m(c, r));
    }

  MatrixF s = m;
  // scale multiplies the first three columns, as a product with the scale on the right would, so
  // points are scaled before the rest of m acts. m(1, 1) = 5 becomes 15; the fourth column stays.
  s.scale(Point3F(2.0f, 3.0f, 4.0f));
  for (S32 r = 0; r < 4; r++) {
    EXPECT_EQ(s(r, 0), m(r, 0) * 2.0f);
    EXPECT_EQ(s(r, 1), m(r, 1) * 3.0f);
    EXPECT_EQ(s(r, 2), m(r, 2) * 4.0f);
    EXPECT_EQ(s(r, 3), m(r, 3));
  }

  MatrixF d(true);
  d.scale(Point3F(2.0f, 3.0f, 4.0f));
  EXPECT_FLOAT_EQ(d.determinant(), 24.0f);
  d.m[3] = 100.0f; // the translation does not count
  EXPECT_FLOAT_EQ(d.determinant(), 24.0f);
}

TEST(MathMatrix, OrthonormalizeKeepsColumnZeroDirection)
{
  MatrixF m = makeMatrix({2, 0.3f, 0.1f, 5, 0, 1.5f, -0.2f, 6, 0.1f, 0.4f, 3, 7, 0, 0, 0, 1});
  Point3F c0;
  // Read before normalize(), which overwrites the matrix.
  m.getColumn(0, c0);
  m.normalize();
  Point3F n0, n1, n2;
  m.getColumn(0, n0);
  m.getColumn(1, n1);
  m.getColumn(2, n2);
  c0.normalize();
  expectNear(n0, c0);
  EXPECT_NEAR(n1.len(), 1.0f, 1e-6f);
  EXPECT_NEAR(n2.len(), 1.0f, 1e-6f);
  EXPECT_NEAR(mDot(n0, n1), 0.0f, 1e-6f);
  EXPECT_NEAR(mDot(n1, n2), 0.0f, 1e-6f);
  EXPECT_NEAR(mDot(n0, n2), 0.0f, 1e-6f);
  // Three orthogonal unit columns could still be left-handed; a determinant of 1 rules that out.
  EXPECT_NEAR(m.determinant(), 1.0f, 1e-6f);
  expectNear(m.getPosition(), Point3F(5.0f, 6.0f, 7.0f), 0.0f);
}

TEST(MathMatrix, MulPoint4FUsesAllRows)
{
  MatrixF m = makeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // With w = 2 the fourth column counts twice: the first row gives 1 + 0 - 3 + 8 = 6. The w result
  // comes from the bottom row, 13 - 15 + 32 = 30.
  Point4F v(1.0f, 0.0f, -1.0f, 2.0f);
  m.mul(v);
  EXPECT_FLOAT_EQ(v.x, 1 - 3 + 8);
  EXPECT_FLOAT_EQ(v.y, 5 - 7 + 16);
  EXPECT_FLOAT_EQ(v.z, 9 - 11 + 24);
  EXPECT_FLOAT_EQ(v.w, 13 - 15 + 32);
}

TEST(MathMatrix, MulVIgnoresTheTranslation)
{
  MatrixF m(EulerF(0.0f, 0.0f, M_PI_F / 2.0f), Point3F(10.0f, 20.0f, 30.0f));
  Point3F v(1.0f, 0.0f, 0.0f), out;
  m.mulV(v, out);
  expectNear(out, Point3F(0.0f, -1.0f, 0.0f));
  m.mulVInPlace(v);
  expectNear(v, out, 0.0f);
  // The same vector taken as a point turns to (0, -1, 0) and then gets (10, 20, 30) added.
  m.mulP(Point3F(1.0f, 0.0f, 0.0f), out);
  expectNear(out, Point3F(10.0f, 19.0f, 30.0f));
}

TEST(MathMatrix, TransformBoxEnclosesTheTransformedCorners)
{
  TestValues v(5);
  for (S32 n = 0; n < 10; n++) {
    MatrixF m = v.rigid();
    m.scale(Point3F(1.0f, 2.0f, 0.5f));
    Box3F box(Point3F(-1.0f, -2.0f, 0.5f), Point3F(2.0f, 1.0f, 3.0f));
    Box3F out = box;
    m.mul(out);
    // Starts inside out, so the first corner replaces both min and max.
    Box3F expect(Point3F(1e9f, 1e9f, 1e9f), Point3F(-1e9f, -1e9f, -1e9f));
    // Each bit of the number picks max or min on one axis: 5 is binary 101, so max x, min y, max
    // z.
    for (S32 corner = 0; corner < 8; corner++) {
      Point3F p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                (corner & 4) ? box.max.z : box.min.z);
      m.mulP(p);
      expect.min.setMin(p);
      expect.max.setMax(p);
    }
    expectNear(out.min, expect.min, 1e-4f);
    expectNear(out.max, expect.max, 1e-4f);
  }
}

TEST(MathMatrix, TransformPlaneMovesPointsOfThePlaneOntoTheResult)
{
  TestValues v(9);
  const Point3F scales[] = {Point3F(1.0f, 1.0f, 1.0f), Point3F(2.0f, 0.5f, 3.0f)};
  for (const Point3F &scale : scales) {
    for (S32 n = 0; n < 5; n++) {
      MatrixF m = v.rigid();
      PlaneF plane(v.point(), v.point());
      PlaneF viaKernel, viaTransformer;
      mTransformPlane(m, scale, plane, viaKernel);
      PlaneTransformer pt;
      pt.set(m, scale);
      pt.transform(plane, viaTransformer);
      // An uneven scale changes the length of a normal, so both routes have to bring it back to 1.
      EXPECT_NEAR(Point3F(viaKernel).len(), 1.0f, 1e-5f);
      EXPECT_NEAR(Point3F(viaTransformer).len(), 1.0f, 1e-5f);

      // Points of the plane and one in front of it, taken to the new space.
      Point3F onPlane[3];
      // Both cross products are perpendicular to the normal, so u and w are directions within the
      // plane.
      Point3F u = mCross(plane, Point3F(0.3f, 0.5f, 0.7f)), w = mCross(plane, u);
      // Points of a plane satisfy n . p + d = 0, and with a unit normal p = -d n does.
      Point3F base = Point3F(plane) * -plane.d;
      onPlane[0] = base, onPlane[1] = base + u * 2.0f, onPlane[2] = base + w * 3.0f;
      for (Point3F p : onPlane) {
        // Scale first, then matrix: the same order in which the two plane transforms take them.
        p.convolve(scale);
        m.mulP(p);
        EXPECT_NEAR(viaKernel.distToPlane(p), 0.0f, 1e-3f);
        EXPECT_NEAR(viaTransformer.distToPlane(p), 0.0f, 1e-3f);
      }
      // One unit along the normal from the plane. A result with its normal flipped would pass the
      // distance checks above but put this point behind it.
      Point3F front = base + Point3F(plane);
      front.convolve(scale);
      m.mulP(front);
      EXPECT_GT(viaKernel.distToPlane(front), 0.0f);
      EXPECT_GT(viaTransformer.distToPlane(front), 0.0f);
    }
  }
}

TEST(MathMatrix, IdentityPlaneTransformerKeepsPlanes)
{
  PlaneTransformer t;
  PlaneTransformer::getIdentity(t);
  expectMatrixNear(t.mTransform, MatrixF(true), 0.0f);
  expectNear(t.mScale, Point3F(1.0f, 1.0f, 1.0f), 0.0f);
  // The normal (0, 0.6, 0.8) already has length 1, so bringing it to unit length changes nothing.
  PlaneF in(0.0f, 0.6f, 0.8f, -2.0f), out;
  t.transform(in, out);
  expectNear(out, in);
  EXPECT_NEAR(out.d, in.d, 1e-5f);
}
