// The component ids of the object manager: 0 to 10 name the component
// kinds, NUM_COMPONENT_IDS is their count and CID_INVALID marks no component.
#pragma once

#include "platform/types.h"

namespace KVG {

enum ComponentId : S32 {
  CID_AI = 0,
  CID_GODCAM = 1,
  CID_PORTCAM = 2,
  CID_MINIMAPCAM = 3,
  CID_BUILDING = 4,
  CID_TARGETBUILDING = 5,
  CID_CHARACTER = 6,
  CID_PROP = 7,
  CID_COMBAT = 8,
  CID_COMMAND = 9,
  CID_INVENTORY = 10,
  NUM_COMPONENT_IDS = 11,
  CID_INVALID = 12,
};

// Sets "$CID_AI" and the others, "$NUM_COMPONENT_IDS" and "$CID_INVALID" as
// global script variables (once, during game start-up).
void RegisterComponentIdConstants();

// The camera component serving a camera mode: 2 the god camera, 3 the
// portrait camera, 4 the minimap camera; CID_INVALID for any other mode.
S32 CameraModeToComponentId(S32 mode);

} // namespace KVG
