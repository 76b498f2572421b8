// The component ids of the object manager: 0 to 10 name the component
// kinds, NUM_COMPONENT_IDS is their count and CID_INVALID marks no component.
#pragma once

#include "platform/types.h"

namespace KVG {

// One row per component kind in id order (the row's place is the id, kept in
// saved games): the enum KVG::CID_<NAME> and the script constant "$CID_<NAME>".
#define KVG_COMPONENT_IDS(X)                                                                       \
  X(AI)                                                                                            \
  X(GODCAM)                                                                                        \
  X(PORTCAM)                                                                                       \
  X(MINIMAPCAM)                                                                                    \
  X(BUILDING)                                                                                      \
  X(TARGETBUILDING)                                                                                \
  X(CHARACTER)                                                                                     \
  X(PROP)                                                                                          \
  X(COMBAT)                                                                                        \
  X(COMMAND)                                                                                       \
  X(INVENTORY)

enum ComponentId : S32 {
#define KVG_COMPONENT_ENUM(name) CID_##name,
  KVG_COMPONENT_IDS(KVG_COMPONENT_ENUM)
#undef KVG_COMPONENT_ENUM
  NUM_COMPONENT_IDS,
  CID_INVALID,
};
static_assert(NUM_COMPONENT_IDS == 11 && CID_INVALID == 12, "component ids are saved as numbers");

// Sets "$CID_AI" and the others, "$NUM_COMPONENT_IDS" and "$CID_INVALID" as
// global script variables (once, during game start-up).
void RegisterComponentIdConstants();

// The camera component serving a camera mode: 2 the god camera, 3 the
// portrait camera, 4 the minimap camera; CID_INVALID for any other mode.
S32 CameraModeToComponentId(S32 mode);

} // namespace KVG
