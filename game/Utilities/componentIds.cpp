/*
 * Publishes the component ids to scripts and maps camera modes onto them.
 */
#include "game/Utilities/componentIds.h"

#include "console/core/console.h"

namespace KVG {

void RegisterComponentIdConstants()
{
  static const char *const names[] = {
#define KVG_COMPONENT_NAME(name) "$CID_" #name,
      KVG_COMPONENT_IDS(KVG_COMPONENT_NAME)
#undef KVG_COMPONENT_NAME
  };
  // The names and the enum expand the same list, so the index is the id: names[3] is
  // "$CID_MINIMAPCAM" and gets 3.
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; cid++)
    Con::setIntVariable(names[cid], cid);
  Con::setIntVariable("$NUM_COMPONENT_IDS", NUM_COMPONENT_IDS);
  Con::setIntVariable("$CID_INVALID", CID_INVALID);
}

S32 CameraModeToComponentId(S32 mode)
{
  // Modes are not ids: mode 2 yields CID_GODCAM, which is 1.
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
