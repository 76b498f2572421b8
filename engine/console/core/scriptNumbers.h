// The number texts the interpreter makes and reads all the time: "%d" and
// "%g" texts and the atoi / atof readings. Plain integers take a short path;
// every other text or value goes through the library routines, so results
// are the same as theirs.
#pragma once

#include "platform/types.h"

namespace ScriptNumbers {
// "%d" into at least 12 bytes; returns the length.
U32 formatInt(char *buffer, S32 value);
// "%g" into at least 32 bytes; returns the length.
U32 formatFloat(char *buffer, F64 value);
// dAtoi and dAtof.
S32 textToInt(const char *text);
F32 textToFloat(const char *text);
// Both readings of one text.
void textToNumbers(const char *text, S32 &intValue, F32 &floatValue);
} // namespace ScriptNumbers
