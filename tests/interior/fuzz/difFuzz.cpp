// Fuzz target over the ".dif" reader: a resource that reads is queried
// (points, rays, boxes, scoping), written again and read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "collision/collision.h"
#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "interior/interiorRes.h"
#include "math/mMatrix.h"

// Checks no results: a run counts as good when nothing crashes or trips a sanitizer, so the
// queries' answers are dropped. Console output goes to an empty consumer, and the input passes
// through reading, queries, writing and a second read in one call.
static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A static initialiser runs once per process, while the fuzzer calls this function for each
  // input.
  static bool ready = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return true;
  }();
  (void)ready;
  MemStream stream(static_cast<U32>(size), const_cast<uint8_t *>(data), true, false);
  InteriorResource res;
  if (!res.read(stream))
    return 0;
  for (auto &body : res.detailLevels) {
    Interior &in = *body;
    Point3F c = in.boundingBox.getCenter();
    in.getZoneForPoint(c);
    RayHit hit;
    in.castRay(in.boundingBox.min, in.boundingBox.max, &hit);
    std::vector<U16> hulls(in.convexHulls.size() + 1);
    U32 count = 0;
    in.getHullsForBox(in.boundingBox, hulls.data(), count);
    std::vector<U16> zones(in.zones.size() + 4096);
    count = 0;
    in.getZonesForBox(in.boundingBox, MatrixF(true), zones.data(), count);
    std::vector<U32> surfaces(4096);
    count = 0;
    in.getSurfacesForBox(in.boundingBox, surfaces.data(), count);
    std::vector<U8> marks(in.zones.size() + 1);
    in.scopeZones(in.getZoneForPoint(c), c, marks.data());
  }
  // The output may outgrow a small input, so 1000 bytes get 69536. A write that fails simply skips
  // the second read.
  std::vector<U8> out(size * 4 + 65536);
  MemStream writer(U32(out.size()), out.data());
  if (res.write(writer)) {
    MemStream again(writer.getPosition(), out.data(), true, false);
    InteriorResource copy;
    copy.read(again);
  }
  return 0;
}
