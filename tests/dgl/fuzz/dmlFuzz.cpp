// Fuzz target over the material list reader (both stream forms) and the
// ".dml" loader, fed from memory.
#include "dgl/materialList.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzRun run;
  {
    FuzzStream stream(data, size);
    MaterialList list;
    list.read(stream);
    // Every name read is a whole string.
    for (U32 i = 0; i < list.size(); i++)
      if (list.getMaterialName(i))
        (void)dStrlen(list.getMaterialName(i));
  }
  FuzzStream stream(data, size);
  delete materialListLoader(stream);
  return 0;
}
