// Fuzz target over the legacy ".gft" font reader.
#include "dgl/gOldFont.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzRun run;
  FuzzStream stream(data, size);
  delete GOldFont::loadFile(stream);
  return 0;
}
