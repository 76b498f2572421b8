/*
 * Converts the town's resource and tool numbers to names and indices and back, and publishes the
 * same numbers to scripts. The type number is the key: it indexes the name tables directly, and
 * the cap conversions only close the gap that happiness leaves at 9. Input out of range gives -1
 * or null, so one conversion can feed the next without a check between. RegisterResourceConstants
 * must run before scripts read the $ constants it sets.
 */
#include "game/Economy/resourceTypes.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"

namespace KVG {

namespace {

// Indexed by resource type, so the order must follow the RESOURCE_ enum. StringToResource searches
// these same names.
const char *const kNames[RESOURCE_COUNT] = {
  "experience", "gold",     "wood",     "stone",    "traincoal", "food",     "combat",   "civilian",
  "people",     "happiness", "savings", "questcount", "banditcount", "mission1", "mission2", "mission3",
  "mission4",   "mission5", "mission6", "mission7", "mission8",  "mission9",
};

const char *const kConstants[RESOURCE_COUNT] = {
  "Experience", "Gold",     "Wood",     "Stone",    "TrainCoal", "Food",     "Combat",   "Civilian",
  "People",     "Happiness", "Savings", "QuestCount", "BanditCount", "Mission1", "Mission2", "Mission3",
  "Mission4",   "Mission5", "Mission6", "Mission7", "Mission8",  "Mission9",
};

const char *const kItems[ITEM_COUNT] = {"dynamite", "health", "weapon", "shield", "tree", "irrigation"};

} // namespace

const char *ResourceToString(S32 type) { return type >= 0 && type < RESOURCE_COUNT ? kNames[type] : nullptr; }

S32 StringToResource(const char *name)
{
  if (!name)
    return -1;
  for (S32 i = 0; i < RESOURCE_COUNT; ++i)
    if (!dStricmp(kNames[i], name))
      return i;
  return -1;
}

S32 CapIndexToResource(S32 index)
{
  if (index < 0 || index >= RESOURCE_CAP_COUNT)
    return -1;
  // Index 8 stays type 8, while index 9 becomes type 10 and index 20 becomes type 21.
  return index < RESOURCE_HAPPINESS ? index : index + 1;
}

S32 ResourceToCapIndex(S32 type)
{
  if (type < 0 || type >= RESOURCE_COUNT || type == RESOURCE_HAPPINESS)
    return -1;
  return type < RESOURCE_HAPPINESS ? type : type - 1;
}

// A bad index becomes -1, which ResourceToString turns into null.
const char *CapIndexToString(S32 index) { return ResourceToString(CapIndexToResource(index)); }

bool IsResourceCap(S32 type) { return ResourceToCapIndex(type) >= 0; }

bool IsResourceSlider(S32 type) { return type == RESOURCE_HAPPINESS; }

S32 SliderIndexToResource(S32 index) { return index == 0 ? RESOURCE_HAPPINESS : -1; }

S32 ResourceToSliderIndex(S32 type) { return type == RESOURCE_HAPPINESS ? 0 : -1; }

S32 ItemTypeToIndex(S32 number) { return IsItemType(number) ? number - ITEM_FIRST : -1; }

bool IsItemType(S32 number) { return number >= ITEM_FIRST && number < ITEM_FIRST + ITEM_COUNT; }

const char *ItemTypeToString(S32 number) { return IsItemType(number) ? kItems[number - ITEM_FIRST] : nullptr; }

void RegisterResourceConstants()
{
  char name[64];
  // The loop index is the value stored, so $Resource::Gold becomes 1 and $Resource::Mission9
  // becomes 21.
  for (S32 i = 0; i < RESOURCE_COUNT; ++i) {
    dSprintf(name, sizeof(name), "$Resource::%s", kConstants[i]);
    Con::setIntVariable(name, i);
  }
  Con::setIntVariable("$Resource::BaseCount", RESOURCE_BASE_COUNT);
  Con::setIntVariable("$Resource::Count", RESOURCE_COUNT);
  const char *const building[] = {"Gold", "Wood", "Stone"};
  for (S32 i = 0; i < 3; ++i) {
    dSprintf(name, sizeof(name), "$BuildingResource::%s", building[i]);
    // Gold, wood and stone are types 1 to 3, hence i + 1. Food is type 5 and is set on its own
    // below.
    Con::setIntVariable(name, i + 1);
  }
  Con::setIntVariable("$BuildingResource::Food", RESOURCE_FOOD);
  const char *const items[ITEM_COUNT] = {"Dynamite", "Health", "Weapon", "Shield", "Tree", "Irrigation"};
  const char *const slots[ITEM_COUNT] = {"DYNAMITE", "HEALING", "WEAPON", "SHIELD", "PLANTING", "IRRIGATION"};
  for (S32 i = 0; i < ITEM_COUNT; ++i) {
    dSprintf(name, sizeof(name), "$BuildingResource::%s", items[i]);
    // One tool gets two numbers: $BuildingResource::Dynamite is the item type 22, while
    // $INV_DYNAMITE is the slot index 0. The two name arrays must keep the same order.
    Con::setIntVariable(name, ITEM_FIRST + i);
    dSprintf(name, sizeof(name), "$INV_%s", slots[i]);
    Con::setIntVariable(name, i);
  }
  Con::setIntVariable("$INV_SLOTCOUNT", ITEM_COUNT);
  Con::setIntVariable("$INV_INVALID", -1);
}

ConsoleFunction(KVGResourceToString, const char *, 2, 2, "")
{
  const char *name = ResourceToString(dAtoi(argv[1]));
  // Scripts get an empty string where the C++ call gives null.
  return name ? name : "";
}

ConsoleFunction(KVGStringToResource, S32, 2, 2, "") { return StringToResource(argv[1]); }

ConsoleFunction(KVGIsResourceCap, bool, 2, 2, "") { return IsResourceCap(dAtoi(argv[1])); }

} // namespace KVG
