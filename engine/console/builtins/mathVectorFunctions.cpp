// Script functions of vector, matrix and box math on texts. Vectors are
// "x y z"; a transform is "px py pz ax ay az angle" (angle in radians).
// Missing numbers read as 0.
#include "console/core/consoleRegistration.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"
#include "platform/platform.h"

namespace {

char *returnBuffer()
{
  // Shared by every text result in this file, so a returned text lasts only until the next one is
  // printed. The functions scan all their arguments before they print.
  static char buffer[256];
  return buffer;
}

Point3F scanPoint(const char *text)
{
  // Scanning stops at the first number it cannot read and leaves the later fields alone, so these
  // zeros are what a short text yields: "4 5" becomes (4, 5, 0).
  Point3F p(0.0f, 0.0f, 0.0f);
  dSscanf(text, "%g %g %g", &p.x, &p.y, &p.z);
  return p;
}

const char *returnPoint(const Point3F &p)
{
  char *ret = returnBuffer();
  dSprintf(ret, 256, "%g %g %g", p.x, p.y, p.z);
  return ret;
}

MatrixF scanTransform(const char *text)
{
  Point3F pos(0.0f, 0.0f, 0.0f);
  AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
  dSscanf(text, "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
  MatrixF m;
  aa.setMatrix(m);
  // Set after the rotation, so that whatever setMatrix leaves in the translation part is replaced.
  m.setPosition(pos);
  return m;
}

} // namespace

ConsoleFunction(VectorAdd, const char *, 3, 3, "")
{
  return returnPoint(scanPoint(argv[1]) + scanPoint(argv[2]));
}

ConsoleFunction(VectorSub, const char *, 3, 3, "")
{
  return returnPoint(scanPoint(argv[1]) - scanPoint(argv[2]));
}

ConsoleFunction(VectorScale, const char *, 3, 3, "")
{
  return returnPoint(scanPoint(argv[1]) * dAtof(argv[2]));
}

// A zero vector comes back unchanged.
ConsoleFunction(VectorNormalize, const char *, 2, 2, "")
{
  Point3F v = scanPoint(argv[1]);
  // The exact comparison with zero guards the division. "3 0 4" has length 5 and gives "0.6 0
  // 0.8".
  F32 len = v.len();
  if (len != 0.0f)
    v /= len;
  return returnPoint(v);
}

ConsoleFunction(VectorDot, F32, 3, 3, "") { return mDot(scanPoint(argv[1]), scanPoint(argv[2])); }

// The order of the arguments matters: swapping them negates the result.
ConsoleFunction(VectorCross, const char *, 3, 3, "")
{
  return returnPoint(mCross(scanPoint(argv[1]), scanPoint(argv[2])));
}

ConsoleFunction(VectorDist, F32, 3, 3, "") { return (scanPoint(argv[1]) - scanPoint(argv[2])).len(); }

// Without the square root, for comparing against a squared limit: "0 0 0" and "3 4 0" give 25,
// where VectorDist gives 5.
ConsoleFunction(VectorDistSquare, F32, 3, 3, "") { return (scanPoint(argv[1]) - scanPoint(argv[2])).lenSquared(); }

ConsoleFunction(VectorLen, F32, 2, 2, "") { return scanPoint(argv[1]).len(); }

ConsoleFunction(VectorLenSquare, F32, 2, 2, "") { return scanPoint(argv[1]).lenSquared(); }

// "ax ay az angle" (radians) -> the three columns of its rotation.
ConsoleFunction(VectorOrthoBasis, const char *, 2, 2, "")
{
  AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
  dSscanf(argv[1], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
  MatrixF m;
  aa.setMatrix(m);
  char *ret = returnBuffer();
  // The matrix is stored in rows of four, so a column is read in steps of 4: elements 0, 4 and 8
  // are the first column. The fourth column and the fourth row are left out.
  dSprintf(ret, 256, "%g %g %g %g %g %g %g %g %g", m.m[0], m.m[4], m.m[8], m.m[1], m.m[5], m.m[9], m.m[2], m.m[6],
           m.m[10]);
  return ret;
}

// (position, "ax ay az degrees") -> transform text.
ConsoleFunction(MatrixCreate, const char *, 3, 3, "")
{
  Point3F pos = scanPoint(argv[1]);
  AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
  dSscanf(argv[2], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
  // Degrees come in and radians go out, as scanTransform expects. No matrix is built and the axis
  // is printed as given: "1 2 3" with "0 0 1 90" gives "1 2 3 0 0 1 1.5708".
  aa.angle = mDegToRad(aa.angle);
  char *ret = returnBuffer();
  dSprintf(ret, 256, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
  return ret;
}

// Euler angles (radians) -> transform text at the origin, through the quaternion.
ConsoleFunction(MatrixCreateFromEuler, const char *, 2, 2, "")
{
  QuatF q(scanPoint(argv[1]));
  AngAxisF aa(q);
  char *ret = returnBuffer();
  dSprintf(ret, 256, "0 0 0 %g %g %g %g", aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
  return ret;
}

// A . B as a transform text (B applies first).
ConsoleFunction(MatrixMultiply, const char *, 3, 3, "")
{
  MatrixF a = scanTransform(argv[1]);
  MatrixF b = scanTransform(argv[2]);
  MatrixF product;
  product.mul(a, b);
  AngAxisF aa;
  // The text form holds no matrix, so the axis and angle are recovered from the product, and the
  // position is read from it separately.
  aa.setFromMatrix(product);
  aa.axis.normalize();
  Point3F pos = product.getPosition();
  char *ret = returnBuffer();
  dSprintf(ret, 256, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
  return ret;
}

ConsoleFunction(MatrixMulVector, const char *, 3, 3, "")
{
  MatrixF m = scanTransform(argv[1]);
  Point3F v;
  // The result goes to a separate output here, unlike mulP in MatrixMulPoint.
  m.mulV(scanPoint(argv[2]), v);
  return returnPoint(v);
}

ConsoleFunction(MatrixMulPoint, const char *, 3, 3, "")
{
  MatrixF m = scanTransform(argv[1]);
  Point3F p = scanPoint(argv[2]);
  // mulP works in place: p is both the input and the result.
  m.mulP(p);
  return returnPoint(p);
}

ConsoleFunction(getBoxCenter, const char *, 2, 2, "")
{
  Box3F box(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  // The smaller corner comes first, then the larger: "0 0 0 2 4 6" gives "1 2 3".
  dSscanf(argv[1], "%g %g %g %g %g %g", &box.min.x, &box.min.y, &box.min.z, &box.max.x, &box.max.y, &box.max.z);
  return returnPoint(box.getCenter());
}
