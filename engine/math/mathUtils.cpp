// Geometric helpers.
#include "math/mathUtils.h"

#include "math/mMatrix.h"
#include "math/mQuat.h"
#include "math/mRandom.h"

// Turns directions into angles and back, builds a frame around a direction, and draws random
// directions in a cone from two successive values of the shared gDirectionRandom.
void mGetAnglesFromVector(const Point3F &v, F32 &yaw, F32 &pitch)
{
  yaw = std::atan2(v.x, v.y);
  if (yaw < 0.0f)
    yaw += M_2PI_F;
  F32 ax = std::fabs(v.x), ay = std::fabs(v.y);
  pitch = std::atan2(std::fabs(v.z), ax > ay ? ax : ay);
  if (v.z < 0.0f)
    pitch = -pitch;
}

void mVectorFromAngles(Point3F &out, F32 yaw, F32 pitch)
{
  MatrixF m;
  Point3F v(0.0f, 1.0f, 0.0f), r;
  mMatrixFromEuler(EulerF(-pitch, 0.0f, 0.0f), m);
  m.mulV(v, r);
  mMatrixFromEuler(EulerF(0.0f, 0.0f, yaw), m);
  m.mulV(r, out);
}

void mOrientationFromDirection(MatrixF &out, const Point3F &d)
{
  Point3F right(d.y, -d.x, 0.0f); // d x (0, 0, 1)
  // A vertical d is parallel to z and gives a zero cross product, so a fixed horizontal vector
  // takes its place.
  if (right.magnitudeSafe() == 0.0f)
    right.set(0.0f, -1.0f, 0.0f);
  right.normalizeSafe();
  Point3F up = mCross(right, d);
  out.identity();
  out.setColumn(0, right);
  out.setColumn(1, d);
  out.setColumn(2, up);
}

void mRandomDirectionInCone(Point3F &out, const Point3F &axis, F32 thetaMin, F32 thetaMax, F32 phiMin,
                            F32 phiMax)
{
  // This is 1 / 2^31: with thetaMin 10 and thetaMax 30, a draw of 2^30 gives 20 degrees.
  const F32 scale = 1.0f / 2147483648.0f;
  MatrixF frame;
  mOrientationFromDirection(frame, axis);
  F32 u1 = F32(U32(gDirectionRandom.randI()));
  F32 u2 = F32(U32(gDirectionRandom.randI()));
  F32 theta = mDegToRad(thetaMin + u1 * (thetaMax - thetaMin) * scale);
  F32 phi = mDegToRad(phiMin + u2 * (phiMax - phiMin) * scale);

  Point3F right;
  frame.getColumn(0, right);
  MatrixF rot;
  out = axis;
  // The tilt must come first: turning the axis about itself would leave it unchanged.
  AngAxisF(right, theta).setMatrix(rot);
  rot.mulP(out);
  AngAxisF(axis, phi).setMatrix(rot);
  rot.mulP(out);
}
