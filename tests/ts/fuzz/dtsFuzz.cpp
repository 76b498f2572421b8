// Fuzz target over the shape reader: the header, the three sections, the
// sequences and the material list, fed from memory; a shape that reads is
// then initialised, its hulls built and cast against, written again and
// read back. Old-version seeds take the converter's path.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "collision/collision.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return true;
  }();
  (void)ready;

  MemStream stream(static_cast<U32>(size), const_cast<uint8_t *>(data), true, false);
  TSShape *shape = new TSShape;
  if (shape->read(stream)) {
    Box3F box;
    for (S32 dl = 0; dl < shape->details.size(); dl++) {
      shape->computeBounds(dl, box);
      shape->getAccelerator(dl);
    }
    RayHit hit;
    for (TSMesh *mesh : shape->meshes)
      if (mesh)
        mesh->castRay(0, Point3F(-100, -100, -100), Point3F(100, 100, 100), &hit);
    std::vector<U8> out(size * 4 + 4096);
    MemStream writer(U32(out.size()), out.data());
    if (shape->write(writer)) {
      MemStream again(writer.getPosition(), out.data(), true, false);
      TSShape copy;
      copy.read(again);
    }
  }
  delete shape;
  return 0;
}
