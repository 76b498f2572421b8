/*
 * Keeps the registered handlers and callbacks in file-level variables, which the setters overwrite
 * and the getters hand out. The owner registers first and the save code asks later; a second
 * registration replaces the first.
 */
#include "game/Saving/saveHooks.h"
#include "src/kvg/HookList.h"

namespace KVG {

// ORDER SECTION
const char *const kSaveSectionNames[kSaveSectionCount] = {
    "building data", "terrain grid", "timer",      "spawn point",   "combat",     "stimulus", "AI",
    "component",     "task",         "free water", "shallow water", "deep water", "train",
};

namespace {

// The null members are constant initialisers, so a handler registered from another file's static
// constructor is not wiped afterwards.
SaveSectionHandler gSections[kSaveSectionCount];
SaveSectionHandler gBadgeDatabase;
MissionLoadHooks gMissionLoadHooks;
ComponentLookup gComponentLookup = nullptr;
KV_DECLARE_HOOK_TABLE(gMissionLoadHooks, beginChains, endChains, resetCliffHeight);
KV_DECLARE_HOOK(gComponentLookup);
SlotNotice gSlotNotice = nullptr;

} // namespace

void SetSaveSectionHandler(SaveSection section, const SaveSectionHandler &handler)
{
  // kSaveSectionCount is itself a value of the enum, so it is turned away here.
  if (section >= 0 && section < kSaveSectionCount)
    gSections[section] = handler;
}

// The section must be below kSaveSectionCount, as it indexes the table directly.
const SaveSectionHandler &GetSaveSectionHandler(SaveSection section) { return gSections[section]; }

void SetBadgeDatabaseHandler(const SaveSectionHandler &handler) { gBadgeDatabase = handler; }
const SaveSectionHandler &GetBadgeDatabaseHandler() { return gBadgeDatabase; }

void SetMissionLoadHooks(const MissionLoadHooks &hooks) { gMissionLoadHooks = hooks; }
const MissionLoadHooks &GetMissionLoadHooks() { return gMissionLoadHooks; }

void SetComponentLookup(ComponentLookup lookup) { gComponentLookup = lookup; }
ComponentLookup GetComponentLookup() { return gComponentLookup; }

void SetSlotNotice(SlotNotice notice) { gSlotNotice = notice; }
SlotNotice GetSlotNotice() { return gSlotNotice; }

} // namespace KVG
