// Matrix operations outside the kernel table.
#include "math/mMatrix.h"

#include "math/mBox.h"
#include "math/mPlane.h"

// Both functions only forward to mMatrix routines; the box hands over its own corners to be
// rewritten.
void MatrixF::mul(Box3F &box) const { mMatrixTransformBox(*this, box.min, box.max); }

void mTransformPlane(const MatrixF &m, const Point3F &scale, const PlaneF &plane, PlaneF &out)
{
  mMatrixTransformPlane(m, scale, plane, out);
}
