// Real cube root and the polynomial solvers.
//
// Each solver writes the real roots in ascending order and returns their
// count; slots beyond the count are not written. The solvers are reached
// through routine slots; the higher ones call the lower ones through them.
#pragma once

#include "platform/types.h"

// pow(|x|, 1/3) with the sign of x.
F32 mCbrt(F32 x);

// a x^2 + b x + c = 0
extern U32 (*mQuadraticRoots)(F32 a, F32 b, F32 c, F32 *x);
// a x^3 + b x^2 + c x + d = 0
extern U32 (*mCubicRoots)(F32 a, F32 b, F32 c, F32 d, F32 *x);
// a x^4 + b x^3 + c x^2 + d x + e = 0
extern U32 (*mQuarticRoots)(F32 a, F32 b, F32 c, F32 d, F32 e, F32 *x);
