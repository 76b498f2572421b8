// Fuzz target over the JPEG bitmap reader, fed from memory.
#include "dgl/gBitmap.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzRun run;
  FuzzStream stream(data, size);
  GBitmap bitmap;
  if (bitmap.readJPEG(stream)) {
    // A bitmap that reads must be whole: touch its last byte and a colour.
    volatile U8 last = bitmap.bits[bitmap.byteSize - 1];
    (void)last;
    ColorI c;
    bitmap.getColor(bitmap.width - 1, bitmap.height - 1, c);
  }
  return 0;
}
