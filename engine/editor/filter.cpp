/*
 * Parses a curve's control values, or makes an even ramp of them, and interpolates between them.
 */
#include "editor/filter.h"

#include <cstdlib>
#include <cstring>
#include <string>

void Filter::set(S32 argc, const char **argv)
{
  values.clear();
  if (argc == 1) {
    const char *p = argv[0];
    while (*p) {
      while (*p == ' ')
        p++;
      const char *start = p;
      while (*p && *p != ' ')
        p++;
      if (p > start)
        values.push_back(F32(std::atof(std::string(start, size_t(p - start)).c_str())));
    }
    return;
  }
  for (S32 i = 0; i < argc; i++)
    values.push_back(F32(std::atof(argv[i])));
}

void Filter::identity(S32 n)
{
  values.clear();
  for (S32 i = 0; i < n; i++)
    values.push_back(n > 1 ? F32(i) / F32(n - 1) : 0.0f);
}

F32 Filter::getValue(F32 x) const
{
  const S32 n = S32(values.size());
  if (n < 2)
    return 0.0f;
  // Written so that NaN also becomes 0.
  if (!(x > 0.0f))
    x = 0.0f;
  if (x > 1.0f)
    x = 1.0f;
  const F32 t = x * F32(n - 1);
  // Keeps a value to the right at x = 1: with 5 values t is 4, so c drops to 3 and u is 1.
  S32 c = S32(t);
  if (c > n - 2)
    c = n - 2;
  const F32 p1 = values[size_t(c)], p2 = values[size_t(c + 1)];
  // Beyond either end the missing neighbour continues the end segment in a straight line.
  const F32 p0 = c > 0 ? values[size_t(c - 1)] : 2 * p1 - p2;
  const F32 p3 = c + 2 < n ? values[size_t(c + 2)] : 2 * p2 - p1;
  const F32 u = t - F32(c);
  F32 v = 0.5f * (2 * p1 + (p2 - p0) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                  (3 * p1 - 3 * p2 + p3 - p0) * u * u * u);
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
