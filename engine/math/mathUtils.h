// Geometric helpers: angles of a direction, orientations and random
// directions in a cone.
#pragma once

#include "math/mPoint.h"

class MatrixF;

// yaw in [0, 2 pi) measured from +y toward +x; pitch up from the horizontal.
void mGetAnglesFromVector(const Point3F &v, F32 &yaw, F32 &pitch);
// The unit direction of yaw and pitch: (sin yaw cos pitch, cos yaw cos pitch, sin pitch).
void mVectorFromAngles(Point3F &out, F32 yaw, F32 pitch);
// Column 1 = d (as given), column 0 = the horizontal right vector, column 2 =
// right x d; zero translation.
void mOrientationFromDirection(MatrixF &out, const Point3F &d);
// The axis turned away from itself by theta in [thetaMin, thetaMax] and then
// about itself by phi in [phiMin, phiMax] (degrees), drawn from the math
// library's own generator.
void mRandomDirectionInCone(Point3F &out, const Point3F &axis, F32 thetaMin, F32 thetaMax, F32 phiMin,
                            F32 phiMax);
