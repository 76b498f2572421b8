// The town's resource types 0 to 21 (happiness, 9, is the slider; the other
// 21 are caps in cap-index order) and the six tool items 22 to 27, with the
// conversions between names, types, cap indices and item indices.
#pragma once

#include "platform/types.h"

namespace KVG {

enum {
  RESOURCE_EXPERIENCE = 0,
  RESOURCE_GOLD = 1,
  RESOURCE_WOOD = 2,
  RESOURCE_STONE = 3,
  RESOURCE_TRAINCOAL = 4,
  RESOURCE_FOOD = 5,
  RESOURCE_COMBAT = 6,
  RESOURCE_CIVILIAN = 7,
  RESOURCE_PEOPLE = 8,
  RESOURCE_HAPPINESS = 9,
  RESOURCE_SAVINGS = 10,
  RESOURCE_BASE_COUNT = 11,
  RESOURCE_COUNT = 22,
  RESOURCE_CAP_COUNT = 21,
  RESOURCE_SLIDER_COUNT = 1,
  ITEM_FIRST = 22,
  ITEM_COUNT = 6,
  PRODUCTION_INDEX_COUNT = 28,
};

// Null outside 0-21.
const char *ResourceToString(S32 type);
// Case-insensitive; -1 when none.
S32 StringToResource(const char *name);
S32 CapIndexToResource(S32 index);
S32 ResourceToCapIndex(S32 type);
const char *CapIndexToString(S32 index);
bool IsResourceCap(S32 type);
bool IsResourceSlider(S32 type);
S32 SliderIndexToResource(S32 index);
S32 ResourceToSliderIndex(S32 type);
S32 ItemTypeToIndex(S32 number);
bool IsItemType(S32 number);
// Null outside 22-27.
const char *ItemTypeToString(S32 number);

// "$Resource::", "$BuildingResource::" and "$INV_" constants (game start).
void RegisterResourceConstants();

} // namespace KVG
