// Filter: a curve over 0..1 given by equally spaced control values, read
// through a uniform Catmull-Rom spline and clamped to 0..1.
#pragma once

#include "platform/types.h"

#include <vector>

class Filter {
public:
  // One string is split at blanks; several strings are one value each.
  void set(S32 argc, const char **argv);
  // Identity ramp of n values: i / (n - 1).
  void identity(S32 n);
  // 0 with fewer than two values.
  F32 getValue(F32 x) const;

  std::vector<F32> values;
};
