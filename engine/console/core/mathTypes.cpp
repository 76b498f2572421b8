// The console types of the math value types.
//
// A one-text set scans the text with the type's pattern, and components the
// text does not supply keep their values; a set from separate texts converts
// one text per component. Any other argument count prints the type's message
// and leaves the field unchanged (the rotation type resets its rotation).
#include "console/core/mathTypes.h"

#include <initializer_list>

#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"
#include "math/mRect.h"
#include "platform/platform.h"

namespace {
const U32 kTextBuffer = 256;

// The numbers printed with format, separated by single spaces. Six numbers
// at most: the text always fits.
template <class T> const char *numberText(std::initializer_list<T> values, const char *format)
{
  char *ret = Con::getReturnBuffer(kTextBuffer);
  ret[0] = 0;
  U32 used = 0;
  for (T v : values) {
    if (used)
      ret[used++] = ' ';
    used += static_cast<U32>(dSprintf(ret + used, kTextBuffer - used, format, v));
  }
  return ret;
}

const char *intText(std::initializer_list<S32> values) { return numberText(values, "%d"); }
const char *floatText(std::initializer_list<F64> values) { return numberText(values, "%g"); }
} // namespace

// ---- points --------------------------------------------------------------------

ConsoleType(Point2I, TypePoint2I, sizeof(Point2I))

ConsoleGetType(TypePoint2I)
{
  const Point2I *p = static_cast<Point2I *>(dptr);
  return intText({p->x, p->y});
}

ConsoleSetType(TypePoint2I)
{
  Point2I *p = static_cast<Point2I *>(dptr);
  if (argc == 1)
    dSscanf(argv[0], "%d %d", &p->x, &p->y);
  else if (argc == 2)
    p->set(dAtoi(argv[0]), dAtoi(argv[1]));
  else
    Con::printf("Point2I must be set as { x, y } or \"x y\"");
}

ConsoleType(Point2F, TypePoint2F, sizeof(Point2F))

ConsoleGetType(TypePoint2F)
{
  const Point2F *p = static_cast<Point2F *>(dptr);
  return floatText({p->x, p->y});
}

ConsoleSetType(TypePoint2F)
{
  Point2F *p = static_cast<Point2F *>(dptr);
  if (argc == 1)
    dSscanf(argv[0], "%g %g", &p->x, &p->y);
  else if (argc == 2)
    p->set(dAtof(argv[0]), dAtof(argv[1]));
  else
    Con::printf("Point2F must be set as { x, y } or \"x y\"");
}

ConsoleType(Point3F, TypePoint3F, sizeof(Point3F))

ConsoleGetType(TypePoint3F)
{
  const Point3F *p = static_cast<Point3F *>(dptr);
  return floatText({p->x, p->y, p->z});
}

ConsoleSetType(TypePoint3F)
{
  Point3F *p = static_cast<Point3F *>(dptr);
  if (argc == 1)
    dSscanf(argv[0], "%g %g %g", &p->x, &p->y, &p->z);
  else if (argc == 3)
    p->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]));
  else
    Con::printf("Point3F must be set as { x, y, z } or \"x y z\"");
}

ConsoleType(Point4F, TypePoint4F, sizeof(Point4F))

ConsoleGetType(TypePoint4F)
{
  const Point4F *p = static_cast<Point4F *>(dptr);
  return floatText({p->x, p->y, p->z, p->w});
}

ConsoleSetType(TypePoint4F)
{
  Point4F *p = static_cast<Point4F *>(dptr);
  if (argc == 1)
    dSscanf(argv[0], "%g %g %g %g", &p->x, &p->y, &p->z, &p->w);
  else if (argc == 4)
    p->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]));
  else
    Con::printf("Point4F must be set as { x, y, z, w } or \"x y z w\"");
}

// ---- rectangles ----------------------------------------------------------------

ConsoleType(RectI, TypeRectI, sizeof(RectI))

ConsoleGetType(TypeRectI)
{
  const RectI *r = static_cast<RectI *>(dptr);
  return intText({r->point.x, r->point.y, r->extent.x, r->extent.y});
}

ConsoleSetType(TypeRectI)
{
  RectI *r = static_cast<RectI *>(dptr);
  if (argc == 1)
    dSscanf(argv[0], "%d %d %d %d", &r->point.x, &r->point.y, &r->extent.x, &r->extent.y);
  else if (argc == 4)
    r->set(dAtoi(argv[0]), dAtoi(argv[1]), dAtoi(argv[2]), dAtoi(argv[3]));
  else
    Con::printf("RectI must be set as { x, y, w, h } or \"x y w h\"");
}

ConsoleType(RectF, TypeRectF, sizeof(RectF))

ConsoleGetType(TypeRectF)
{
  const RectF *r = static_cast<RectF *>(dptr);
  return floatText({r->point.x, r->point.y, r->extent.x, r->extent.y});
}

ConsoleSetType(TypeRectF)
{
  RectF *r = static_cast<RectF *>(dptr);
  if (argc == 1)
    dSscanf(argv[0], "%g %g %g %g", &r->point.x, &r->point.y, &r->extent.x, &r->extent.y);
  else if (argc == 4)
    r->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]));
  else
    Con::printf("RectF must be set as { x, y, w, h } or \"x y w h\"");
}

// ---- matrices ------------------------------------------------------------------

// The translation column m[3], m[7], m[11] and m[15]; the w only when it is not 1.
ConsoleType(MatrixPosition, TypeMatrixPosition, sizeof(MatrixF))

ConsoleGetType(TypeMatrixPosition)
{
  const F32 *m = static_cast<MatrixF *>(dptr)->m;
  if (m[15] == 1.0f)
    return floatText({m[3], m[7], m[11]});
  return floatText({m[3], m[7], m[11], m[15]});
}

ConsoleSetType(TypeMatrixPosition)
{
  F32 *m = static_cast<MatrixF *>(dptr)->m;
  if (argc == 1) {
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    dSscanf(argv[0], "%g %g %g %g", &m[3], &m[7], &m[11], &m[15]);
  } else if (argc <= 4) {
    // x, y, z, w in order; no argument changes nothing.
    for (S32 i = 0; i < argc; i++)
      m[4 * i + 3] = dAtof(argv[i]);
  } else {
    Con::printf("Matrix position must be set as { x, y, z, w } or \"x y z w\"");
  }
}

// The rotation block as axis and angle in degrees; the translation column and
// the bottom row are not touched.
ConsoleType(MatrixRotation, TypeMatrixRotation, sizeof(MatrixF))

ConsoleGetType(TypeMatrixRotation)
{
  AngAxisF aa;
  aa.setFromMatrix(*static_cast<MatrixF *>(dptr));
  aa.axis.normalize(); // a zero axis becomes (0, 0, 1)
  return floatText({aa.axis.x, aa.axis.y, aa.axis.z, mRadToDeg(aa.angle)});
}

ConsoleSetType(TypeMatrixRotation)
{
  AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
  if (argc == 1) {
    dSscanf(argv[0], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
    aa.angle = mDegToRad(aa.angle);
  } else if (argc == 4) {
    aa.set(Point3F(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2])), mDegToRad(dAtof(argv[3])));
  } else {
    // The zero rotation below leaves the identity.
    Con::printf("Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\"");
  }
  MatrixF rotation;
  aa.setMatrix(rotation);
  MatrixF *field = static_cast<MatrixF *>(dptr);
  for (S32 r = 0; r < 3; r++)
    for (S32 c = 0; c < 3; c++)
      (*field)(r, c) = rotation(r, c);
}

// ---- boxes ---------------------------------------------------------------------

ConsoleType(Box3F, TypeBox3F, sizeof(Box3F))

ConsoleGetType(TypeBox3F)
{
  const Box3F *b = static_cast<Box3F *>(dptr);
  return floatText({b->min.x, b->min.y, b->min.z, b->max.x, b->max.y, b->max.z});
}

ConsoleSetType(TypeBox3F)
{
  Box3F *b = static_cast<Box3F *>(dptr);
  if (argc == 1)
    dSscanf(argv[0], "%g %g %g %g %g %g", &b->min.x, &b->min.y, &b->min.z, &b->max.x, &b->max.y, &b->max.z);
  else
    Con::printf("Box3F must be set as \"xMin yMin zMin xMax yMax zMax\"");
}
