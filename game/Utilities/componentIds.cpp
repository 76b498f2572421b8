#include "game/Utilities/componentIds.h"

#include "console/core/console.h"

namespace KVG {

void RegisterComponentIdConstants()
{
  static const struct {
    const char *name;
    S32 value;
  } constants[] = {
      {"$CID_AI", CID_AI},
      {"$CID_GODCAM", CID_GODCAM},
      {"$CID_PORTCAM", CID_PORTCAM},
      {"$CID_MINIMAPCAM", CID_MINIMAPCAM},
      {"$CID_BUILDING", CID_BUILDING},
      {"$CID_TARGETBUILDING", CID_TARGETBUILDING},
      {"$CID_CHARACTER", CID_CHARACTER},
      {"$CID_PROP", CID_PROP},
      {"$CID_COMBAT", CID_COMBAT},
      {"$CID_COMMAND", CID_COMMAND},
      {"$CID_INVENTORY", CID_INVENTORY},
      {"$NUM_COMPONENT_IDS", NUM_COMPONENT_IDS},
      {"$CID_INVALID", CID_INVALID},
  };
  for (const auto &c : constants)
    Con::setIntVariable(c.name, c.value);
}

S32 CameraModeToComponentId(S32 mode)
{
  switch (mode) {
  case 2:
    return CID_GODCAM;
  case 3:
    return CID_PORTCAM;
  case 4:
    return CID_MINIMAPCAM;
  default:
    return CID_INVALID;
  }
}

} // namespace KVG
