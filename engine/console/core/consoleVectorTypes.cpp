// The vector console types: lists of integers, points, floats and bools.
//
// A one-text set scans elements left to right, each starting after the next
// run of spaces; several texts give one element each.
#include "console/core/consoleTypes.h"
#include "core/tVector.h"
#include "math/mPoint.h"
#include "platform/platform.h"

namespace {
// Calls scan(position) for each element of a one-text set until it reads
// nothing or no further space-separated element follows.
template <class Scan> void scanElements(const char *text, Scan scan)
{
  const char *end = text + dStrlen(text);
  const char *values = text;
  while (values < end && scan(values)) {
    const char *space = dStrchr(values, ' ');
    if (!space)
      break;
    // A run of spaces separates two elements like one space does.
    while (*space == ' ')
      ++space;
    if (space >= end)
      break;
    values = space;
  }
}

// Removes the trailing separator of a list text.
const char *finishList(char *ret)
{
  dsize_t len = dStrlen(ret);
  if (len)
    ret[len - 1] = 0;
  return ret;
}
} // namespace

// ---- S32 ---------------------------------------------------------------------

ConsoleType(intList, TypeS32Vector, sizeof(Vector<S32>))

ConsoleGetType(TypeS32Vector)
{
  Vector<S32> *vec = static_cast<Vector<S32> *>(dptr);
  U32 size = static_cast<U32>(vec->size()) * 15 + 16;
  char *ret = Con::getReturnBuffer(size);
  ret[0] = 0;
  U32 used = 0;
  for (S32 v : *vec)
    used += static_cast<U32>(dSprintf(ret + used, size - used, "%d ", v));
  return finishList(ret);
}

ConsoleSetType(TypeS32Vector)
{
  Vector<S32> *vec = static_cast<Vector<S32> *>(dptr);
  vec->clear();
  if (argc == 1) {
    scanElements(argv[0], [vec](const char *at) {
      S32 value;
      if (dSscanf(at, "%d", &value) != 1)
        return false;
      vec->push_back(value);
      return true;
    });
  } else if (argc > 1) {
    for (S32 i = 0; i < argc; ++i)
      vec->push_back(dAtoi(argv[i]));
  } else {
    Con::printf("Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\"");
  }
}

// ---- Point2I ---------------------------------------------------------------------

ConsoleType(point2iList, TypePoint2IVector, sizeof(Vector<Point2I>))

ConsoleGetType(TypePoint2IVector)
{
  Vector<Point2I> *vec = static_cast<Vector<Point2I> *>(dptr);
  U32 size = static_cast<U32>(vec->size()) * 120 + 16;
  char *ret = Con::getReturnBuffer(size);
  ret[0] = 0;
  U32 used = 0;
  for (const Point2I &p : *vec)
    used += static_cast<U32>(dSprintf(ret + used, size - used, "(%d,%d) ", p.x, p.y));
  return finishList(ret);
}

ConsoleSetType(TypePoint2IVector)
{
  Vector<Point2I> *vec = static_cast<Vector<Point2I> *>(dptr);
  vec->clear();
  if (argc != 1) {
    Con::printf("Vector<Point2I> must be set as { (x1,y1), (x2,y2), ... } ");
    return;
  }
  scanElements(argv[0], [vec](const char *at) {
    Point2I p;
    if (dSscanf(at, "(%d,%d)", &p.x, &p.y) != 2)
      return false;
    vec->push_back(p);
    return true;
  });
}

// ---- F32 ---------------------------------------------------------------------

ConsoleType(floatList, TypeF32Vector, sizeof(Vector<F32>))

ConsoleGetType(TypeF32Vector)
{
  Vector<F32> *vec = static_cast<Vector<F32> *>(dptr);
  U32 size = static_cast<U32>(vec->size()) * 15 + 16;
  char *ret = Con::getReturnBuffer(size);
  ret[0] = 0;
  U32 used = 0;
  for (F32 v : *vec) {
    S32 n = dSprintf(ret + used, size - used, "%g ", static_cast<F64>(v));
    // A float text can be longer than its share of the buffer.
    used += static_cast<U32>(n) < size - used ? static_cast<U32>(n) : size - used - 1;
  }
  return finishList(ret);
}

ConsoleSetType(TypeF32Vector)
{
  Vector<F32> *vec = static_cast<Vector<F32> *>(dptr);
  vec->clear();
  if (argc == 1) {
    scanElements(argv[0], [vec](const char *at) {
      F32 value;
      if (dSscanf(at, "%g", &value) != 1)
        return false;
      vec->push_back(value);
      return true;
    });
  } else if (argc > 1) {
    for (S32 i = 0; i < argc; ++i)
      vec->push_back(dAtof(argv[i]));
  } else {
    Con::printf("Vector<F32> must be set as { a, b, c, ... } or \"a b c ...\"");
  }
}

// ---- bool ---------------------------------------------------------------------

ConsoleType(boolList, TypeBoolVector, sizeof(Vector<bool>))

ConsoleGetType(TypeBoolVector)
{
  Vector<bool> *vec = static_cast<Vector<bool> *>(dptr);
  const U32 size = 1024;
  char *ret = Con::getReturnBuffer(size);
  ret[0] = 0;
  U32 used = 0;
  for (bool v : *vec) {
    // The text stops when the buffer is full.
    if (used + 2 >= size)
      break;
    used += static_cast<U32>(dSprintf(ret + used, size - used, "%d ", v ? 1 : 0));
  }
  return finishList(ret);
}

ConsoleSetType(TypeBoolVector)
{
  Vector<bool> *vec = static_cast<Vector<bool> *>(dptr);
  vec->clear();
  if (argc == 1) {
    scanElements(argv[0], [vec](const char *at) {
      S32 value;
      if (dSscanf(at, "%d", &value) != 1)
        return false;
      vec->push_back(value != 0);
      return true;
    });
  } else if (argc > 1) {
    for (S32 i = 0; i < argc; ++i)
      vec->push_back(dAtob(argv[i]));
  } else {
    Con::printf("Vector<bool> must be set as { a, b, c, ... } or \"a b c ...\"");
  }
}
