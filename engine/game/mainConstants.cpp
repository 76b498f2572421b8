// The script constants the game's start-up defines, in their order.
#include <initializer_list>

#include "console/core/console.h"
#include "game/mainInternal.h"
#include "platform/platform.h"

namespace {

// Publishes fixed numbers to scripts as console variables. Two constant tables feed one function:
// the first holds complete variable names, the second holds families whose names are joined from a
// prefix and a member during registration. Both are walked front to back, type masks first, and
// every entry ends in one Con::setIntVariable call.
struct Constant {
  const char *name;
  // Signed because $INV_INVALID is -1; the largest mask, 33554432, is bit 25 and still fits.
  S32 value;
};

// Scene-object type bits; 2097152 is no type's.
const Constant kTypeMasks[] = {
    {"$TypeMasks::DefaultObjectType", 0},
    {"$TypeMasks::StaticObjectType", 1},
    {"$TypeMasks::GameBaseObjectType", 2},
    {"$TypeMasks::ShapeBaseObjectType", 4},
    {"$TypeMasks::DecalManagerObjectType", 8},
    {"$TypeMasks::EnvironmentObjectType", 16},
    {"$TypeMasks::TerrainObjectType", 32},
    {"$TypeMasks::WaterObjectType", 64},
    {"$TypeMasks::InteriorObjectType", 128},
    {"$TypeMasks::PlayerObjectType", 256},
    {"$TypeMasks::PhysicalZoneObjectType", 512},
    {"$TypeMasks::ShadowCasterObjectType", 1024},
    {"$TypeMasks::ComponentObjectType", 2048},
    {"$TypeMasks::GameObjectType", 4096},
    {"$TypeMasks::ResourceObjectType", 8192},
    {"$TypeMasks::CameraObjectType", 16384},
    {"$TypeMasks::BuildingObjectType", 32768},
    {"$TypeMasks::CharacterObjectType", 65536},
    {"$TypeMasks::PropObjectType", 131072},
    {"$TypeMasks::TaskObjectType", 524288},
    {"$TypeMasks::CommandObjectType", 1048576},
    {"$TypeMasks::CliffObjectType", 262144},
    {"$TypeMasks::SpawnPointObjectType", 4194304},
    {"$TypeMasks::CombatObjectType", 8388608},
    {"$TypeMasks::PortraitObjectType", 16777216},
    {"$TypeMasks::WalkingObjectType", 33554432},
    {"$Audio:TypeMax", 32},
};

// One family: the prefix, then its members in the order defined.
struct Family {
  // Carries its own separator, since the join adds none: "$Detail::" ends in colons, "$INV_" in an
  // underscore.
  const char *prefix;
  // A list only refers to its backing array. The arrays here live as long as kFamilies because its
  // braces initialize them in place; a list assigned from braces later would be left dangling.
  std::initializer_list<Constant> members;
};

// Numbers may repeat within a family but names may not, as the later value would replace the
// earlier: $Resource::QuestCount and $Resource::BaseCount are both 11. $Resource::Count is 22, one
// past Mission9 at 21. $BuildingResource:: reuses the resource numbers for Gold, Wood, Stone and
// Food, then takes 22 to 27 for its other members, so a new resource numbered 22 would collide
// with Dynamite.
const Family kFamilies[] = {
    {"$LogMessage::", {{"None", 0}, {"System", 1}, {"Update", 2}, {"Scenario", 3}, {"Standard", 4}}},
    {"$BuildingState::",
     {{"NoState", 0}, {"Construction", 1}, {"Production", 2}, {"Destruction", 3}, {"Any", 4}}},
    {"$SnapGrid::", {{"Detail", 0}, {"Object", 1}, {"Terrain", 2}}},
    {"$Resource::",
     {{"Experience", 0},  {"Gold", 1},        {"Wood", 2},         {"Stone", 3},     {"TrainCoal", 4},
      {"Food", 5},        {"Combat", 6},      {"Civilian", 7},     {"People", 8},    {"Happiness", 9},
      {"Savings", 10},    {"QuestCount", 11}, {"BanditCount", 12}, {"Mission1", 13}, {"Mission2", 14},
      {"Mission3", 15},   {"Mission4", 16},   {"Mission5", 17},    {"Mission6", 18}, {"Mission7", 19},
      {"Mission8", 20},   {"Mission9", 21},   {"BaseCount", 11},   {"Count", 22}}},
    {"$BuildingResource::",
     {{"Gold", 1},
      {"Wood", 2},
      {"Stone", 3},
      {"Food", 5},
      {"Dynamite", 22},
      {"Health", 23},
      {"Weapon", 24},
      {"Shield", 25},
      {"Tree", 26},
      {"Irrigation", 27}}},
    {"$INV_",
     {{"INVALID", -1},
      {"DYNAMITE", 0},
      {"HEALING", 1},
      {"WEAPON", 2},
      {"SHIELD", 3},
      {"PLANTING", 4},
      {"IRRIGATION", 5},
      {"SLOTCOUNT", 6}}},
    {"$Detail::", {{"Low", 0}, {"Medium", 1}, {"High", 2}}},
    {"$Track::", {{"None", 0}, {"Track", 1}, {"Start", 2}, {"Merge", 3}, {"Stop", 4}}},
    {"$Train::", {{"Mixed", 0}, {"Money", 1}, {"Wood", 2}, {"Food", 3}, {"Tool", 4}, {"Count", 5}}},
    {"$Texture::", {{"Construction", 4}, {"Road", 2}}},
    {"$Water::", {{"Free", 3}, {"Shallow", 1}, {"Deep", 2}}},
    {"$Sort::",
     {{"Sky", 0},
      {"Terrain", 1},
      {"Normal", 2},
      {"Point", 3},
      {"Plane", 4},
      {"Begin", 5},
      {"FreeWater", 6},
      {"ShallowWater", 7},
      {"DeepWater", 8},
      {"End", 9}}},
    {"$Experience::", {{"MaxRequirements", 5}}},
    {"$Point::", {{"Spawn", 0}, {"Hero", 1}, {"Scenario", 2}, {"Animal", 3}, {"Bandit", 4}, {"Count", 5}}},
    {"$TextureManager::", {{"High", 0}, {"Low", 1}}},
    {"$BitmapPos::",
     {{"UL", 0}, {"TOP", 1}, {"UR", 2}, {"RIGHT", 3}, {"LR", 4}, {"BOTTOM", 5}, {"LL", 6}, {"LEFT", 7}}},
    {"$TaskButton::", {{"Okay", 0}, {"Accept", 1}, {"More", 2}, {"MissionComplete", 3}}},
    {"$ProfileText::", {{"Okay", 0}, {"Empty", 1}, {"Invalid", 2}, {"Duplicate", 3}, {"Extended", 4}}},
    {"$DisasterStack::", {{"Push", 1}, {"Pop", 2}, {"None", 0}}},
};

} // namespace

void EngineMain::registerScriptConstants()
{
  // Row order is not bit order: CliffObjectType, bit 18, comes after CommandObjectType, bit 20.
  for (const Constant &constant : kTypeMasks)
    Con::setIntVariable(constant.name, constant.value);
  for (const Family &family : kFamilies) {
    for (const Constant &member : family.members) {
      // The longest joined name, $BuildingResource::Irrigation, has 29 characters and needs 30
      // bytes with its terminator.
      char name[128];
      // For example, "$INV_" and "DYNAMITE" give "$INV_DYNAMITE", which is then set to 0.
      dSprintf(name, sizeof(name), "%s%s", family.prefix, member.name);
      Con::setIntVariable(name, member.value);
    }
  }
}
