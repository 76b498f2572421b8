/*
 * Writes an axis-aligned box as the brush text that readMap and compile take, one plane line for
 * each of its six sides.
 */
#include "interiorTestUtil.h"

#include <cstdio>

namespace interiortest {

std::string boxBrush(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1, const char *texture)
{
  std::string out = "{\n";
  // The middle point is the corner a, and the order of u and v sets the normal as u cross v: y
  // cross z gives +x for the first face.
  auto face = [&](F32 ax, F32 ay, F32 az, F32 ux, F32 uy, F32 uz, F32 vx, F32 vy, F32 vz) {
    char line[256];
    std::snprintf(line, sizeof(line), "( %g %g %g ) ( %g %g %g ) ( %g %g %g ) %s 0 0 0 1 1\n", ax + ux * 64,
                  ay + uy * 64, az + uz * 64, ax, ay, az, ax + vx * 64, ay + vy * 64, az + vz * 64, texture);
    out += line;
  };
  face(x1, y0, z0, 0, 1, 0, 0, 0, 1);
  face(x0, y0, z0, 0, 0, 1, 0, 1, 0);
  face(x0, y1, z0, 0, 0, 1, 1, 0, 0);
  face(x0, y0, z0, 1, 0, 0, 0, 0, 1);
  face(x0, y0, z1, 1, 0, 0, 0, 1, 0);
  face(x0, y0, z0, 0, 1, 0, 1, 0, 0);
  return out + "}\n";
}

} // namespace interiortest
