// The basic console types. Each name is the variable that holds the type's id.
//
// Stored forms: TypeString, TypeCaseString and TypeFilename an interned text
// pointer; TypeS8 a byte; TypeS32 an S32; TypeS64 an S64; TypeF32 an F32;
// TypeBool a bool; TypeEnum and TypeFlag an S32; TypeColorF four F32 (red,
// green, blue, alpha: ColorF); TypeColorI four bytes (ColorI); TypeP2I a
// Point2I; the vector types a Vector of S32, Point2I, F32 and bool;
// TypeSimObjectPtr and TypeSimObjectName a SimObject pointer.
#pragma once

#include "console/core/dynamicTypes.h"

DefineConsoleType(TypeString)
DefineConsoleType(TypeCaseString)
DefineConsoleType(TypeFilename)
DefineConsoleType(TypeS8)
DefineConsoleType(TypeS32)
DefineConsoleType(TypeS64)
DefineConsoleType(TypeF32)
DefineConsoleType(TypeBool)
DefineConsoleType(TypeEnum)
DefineConsoleType(TypeFlag)
DefineConsoleType(TypeColorF)
DefineConsoleType(TypeColorI)
DefineConsoleType(TypeP2I)
DefineConsoleType(TypeS32Vector)
DefineConsoleType(TypePoint2IVector)
DefineConsoleType(TypeF32Vector)
DefineConsoleType(TypeBoolVector)
DefineConsoleType(TypeSimObjectPtr)
DefineConsoleType(TypeSimObjectName)
