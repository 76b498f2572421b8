// The console types of the math value types: script-visible fields of these
// types are read and written as texts of numbers.
//
// Stored forms: TypePoint2I a Point2I; TypePoint2F a Point2F; TypePoint3F a
// Point3F; TypePoint4F a Point4F; TypeRectI a RectI; TypeRectF a RectF;
// TypeBox3F a Box3F. TypeMatrixPosition and TypeMatrixRotation both sit on a
// whole MatrixF: the first reads and writes its translation column (and
// m[15]), the second its rotation block as "axis x, y, z, angle in degrees".
#pragma once

#include "console/core/dynamicTypes.h"

DefineConsoleType(TypePoint2I)
DefineConsoleType(TypePoint2F)
DefineConsoleType(TypePoint3F)
DefineConsoleType(TypePoint4F)
DefineConsoleType(TypeRectI)
DefineConsoleType(TypeRectF)
DefineConsoleType(TypeMatrixPosition)
DefineConsoleType(TypeMatrixRotation)
DefineConsoleType(TypeBox3F)
