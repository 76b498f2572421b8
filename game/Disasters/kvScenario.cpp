/*
 * Stores what scripts state about a map and hands it back through console methods. Many fields
 * share two input members, mStringInput and mObjectInput: assigning such a field fills the input,
 * then its validator calls a handler that moves the value to its real place and empties the input.
 * Resource types are split over three stores, and CapIndex decides which one applies. Disaster
 * kinds come from one macro list that yields the fields, the slot tables and the script methods,
 * so the three stay in step.
 */
#include "game/Disasters/kvScenario.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/Disasters/kvAttackDisaster.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/Disasters/kvDisasterScenario.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVScenario);

namespace {

// The position is the resource type number, and the names become part of the script field names,
// so neither order nor spelling can change freely. "happiness" has to stay at 9 and "dynamite" at
// 22, where HappinessType and ItemFirst point.
const char *const kResourceNames[] = {
  "experience", "gold",     "wood",     "stone",    "traincoal", "food",     "combat",
  "civilian",   "people",   "happiness", "savings", "questcount", "banditcount", "mission1",
  "mission2",   "mission3", "mission4", "mission5", "mission6", "mission7", "mission8",
  "mission9",   "dynamite", "health",   "weapon",   "shield",   "tree",     "irrigation",
};
// The 21 capped resources, happiness and the 6 items: 21 + 1 + 6.
constexpr S32 kResourceTypes = 28;

// The disaster type of each member slot, with the field's kind name.
struct Kind {
  S32 type;
  const char *name;
  const char *help;
};
// Turns one line of the kind list into a Row. A name of Foo gives the rate field
// "disasterFooRate", while the scenario field's name is put together later from slotField.
#define KVG_SCENARIO_KIND(id, name, what, dataField, dataHelp, rateField, rateHelp, slot, slotField) \
  {DT_##id, slotField, "Sets the datablock for the " what " disaster.", "disaster" #name "Rate", slot},
// The braces in the macro fill the base first: type, name and help go to Kind, then rate and slot.
// Reordering members here or in Kind would shift the values.
struct Row : Kind {
  const char *rate;
  S32 slot;
};
constexpr Row kRows[] = {KVG_DISASTER_KINDS(KVG_SCENARIO_KIND)};
#undef KVG_SCENARIO_KIND
static_assert(std::size(kRows) == KVScenario::KindCount, "one member slot per disaster kind");

// The rows in member-slot order (each slot taken once).
struct Slots {
  Kind kinds[KVScenario::KindCount] = {};
  const char *rates[KVScenario::KindCount] = {};
  // Runs at compile time, so a slot outside 0 to KindCount - 1 is a compile error instead of a
  // stray write. Assigning a Row to a Kind copies just the three base members.
  constexpr Slots()
  {
    for (const Row &row : kRows) {
      kinds[row.slot] = row;
      rates[row.slot] = row.rate;
    }
  }
};
constexpr Slots kSlots;
constexpr bool EverySlotTaken()
{
  // A slot nobody filled still has a null name. As there are exactly KindCount rows, no gap also
  // means that no slot was taken twice.
  for (const Kind &kind : kSlots.kinds)
    if (!kind.name)
      return false;
  return true;
}
static_assert(EverySlotTaken(), "the disaster kinds' slots are 0 to KindCount - 1, once each");
const auto &kKinds = kSlots.kinds;
const auto &kRateNames = kSlots.rates;
const char *const kFlagNames[8] = {"mapMain",         "saveMainMap",     "niceLawmen",        "toughLawmen",
                                   "neutralLawmen",   "niceGunslinger",  "toughGunslinger",   "neutralGunslinger"};

// Type ids and member slots are numbered separately, so mDisasters must be indexed with this
// result, not with the type. -1 means the type has no slot.
S32 SlotOf(S32 type)
{
  for (S32 i = 0; i < KVScenario::KindCount; i++)
    if (kKinds[i].type == type)
      return i;
  return -1;
}

// Whether the object is a disaster scenario object of the type's class.
bool IsKindScenario(S32 type, SimObject *object) { return IsScenarioOfType(type, object); }

// Ties a field to a handler of KVScenario. The handler is a template argument, and mArg tells it
// which of the fields sharing that handler was assigned; objects of another class are ignored.
template <void (KVScenario::*Step)(S32)> class ScenarioValidator : public TypeValidator {
public:
  S32 mArg = 0;
  void validateType(SimObject *object, void *) override
  {
    if (KVScenario *scenario = dynamic_cast<KVScenario *>(object))
      (scenario->*Step)(mArg);
  }
};
ScenarioValidator<&KVScenario::OnResourceField> gResourceValidators[kResourceTypes];
// Indexed by disaster type, not by slot. The extra element at DT_COUNT serves addDisasterNode.
ScenarioValidator<&KVScenario::OnDisasterField> gDisasterValidators[DT_COUNT + 1];
ScenarioValidator<&KVScenario::OnMissionField> gMissionValidators[2];

// One set of defaults for the whole program. A scenario copies it when constructed, so later
// changes don't reach scenarios that already exist.
KVScenario::CarryOver gCarryOver;

StringTableEntry Name(const std::string &text) { return StringTable->insert(text.c_str(), false); }

} // namespace

KVScenario::CarryOver &KVScenario::CarryOverDefaults() { return gCarryOver; }

S32 KVScenario::CapIndex(S32 type)
{
  // Happiness lies in the middle of the capped types, so those above it move down by one: 8 stays
  // 8, 10 becomes 9 and 21 becomes 20, the last of the 21 caps. Happiness, the items and numbers
  // out of range give -1.
  if (type < 0 || type >= ItemFirst || type == HappinessType)
    return -1;
  return type < HappinessType ? type : type - 1;
}

KVScenario::KVScenario()
{
  // Max and limit aren't carried over; they keep their -1 until a field sets them.
  for (S32 i = 0; i < CapCount; i++) {
    mCaps[i].forward = gCarryOver.caps[i].forward;
    mCaps[i].backward = gCarryOver.caps[i].backward;
  }
  mHappiness = gCarryOver.happiness;
  for (S32 i = 0; i < ItemCount; i++)
    mItems[i] = gCarryOver.items[i];
}

void KVScenario::initPersistFields()
{
  Parent::initPersistFields();
  addField("stack", TypeBool, Offset(mStack, KVScenario), 1, nullptr, "");
  // Sharing one input among these fields works because each handler empties it before the next
  // field is assigned.
  const dsize_t input = Offset(mStringInput, KVScenario);
  for (S32 type = 0; type < kResourceTypes; type++) {
    gResourceValidators[type].mArg = type;
    const std::string base = std::string("resource") + kResourceNames[type];
    // The name is built in a string that dies with this loop pass; interning gives the field list
    // a pointer that lasts.
    addFieldWithValidator(Name(base), TypeString, input, &gResourceValidators[type],
                          "Sets the scenario resource base information.");
    const S32 cap = CapIndex(type);
    dsize_t forward, backward;
    S32 forwardType = TypeS32;
    if (cap >= 0) {
      // Addresses one member of one array element directly, so these fields need no handler. Type
      // 10, for example, lands in mCaps[9].
      forward = Offset(mCaps, KVScenario) + cap * sizeof(Cap) + offsetof(Cap, forward);
      backward = Offset(mCaps, KVScenario) + cap * sizeof(Cap) + offsetof(Cap, backward);
    } else if (type == HappinessType) {
      forward = Offset(mHappiness, KVScenario) + offsetof(Happiness, forward);
      backward = Offset(mHappiness, KVScenario) + offsetof(Happiness, backward);
      // Happiness is the one resource whose forward value is a float, so the field type has to
      // change with the offset.
      forwardType = TypeF32;
    } else {
      // What remains are types 22 to 27, which map to items 0 to 5.
      forward = Offset(mItems, KVScenario) + (type - ItemFirst) * sizeof(Item) + offsetof(Item, forward);
      backward = Offset(mItems, KVScenario) + (type - ItemFirst) * sizeof(Item) + offsetof(Item, backward);
    }
    addField(Name(base + "Forward"), forwardType, forward, 1, nullptr, "Sets the count that the resource will have.");
    addField(Name(base + "Backward"), TypeBool, backward, 1, nullptr,
             "Used to determine if found resources are carried back.");
    // Only capped resources have a Max and a Limit; for the others there is no member these fields
    // could point to.
    if (cap >= 0) {
      const dsize_t at = Offset(mCaps, KVScenario) + cap * sizeof(Cap);
      addField(Name(base + "Max"), TypeS32, at + offsetof(Cap, max), 1, nullptr, "Sets the scenario resource max value.");
      addField(Name(base + "Limit"), TypeS32, at + offsetof(Cap, limit), 1, nullptr,
               "Sets the scenario resource limit value.");
    }
  }
  for (const Kind &kind : kKinds) {
    // All the disaster fields write to mObjectInput, so the type in mArg is the only thing that
    // tells OnDisasterField which slot is meant.
    gDisasterValidators[kind.type].mArg = kind.type;
    addFieldWithValidator(Name(std::string("disaster") + kind.name + "Scenario"), TypeSimObjectPtr,
                          Offset(mObjectInput, KVScenario), &gDisasterValidators[kind.type], kind.help);
  }
  // DT_COUNT is no disaster type here but the mark by which OnDisasterField knows a node text from
  // an object.
  gDisasterValidators[DT_COUNT].mArg = DT_COUNT;
  addFieldWithValidator("addDisasterNode", TypeString, input, &gDisasterValidators[DT_COUNT], "");
  // Rates are plain strings written straight to their slot, with no handler in between.
  for (S32 i = 0; i < KindCount; i++)
    addField(kRateNames[i], TypeString, Offset(mRates, KVScenario) + i * sizeof(StringTableEntry), 1, nullptr, "");
  addField("mapName", TypeString, Offset(mMapName, KVScenario), 1, nullptr, "");
  for (S32 i = 0; i < 8; i++)
    addField(kFlagNames[i], TypeBool, Offset(mFlags, KVScenario) + i * sizeof(bool), 1, nullptr, "");
  addField("minCitizen", TypeS32, Offset(mMinCitizen, KVScenario), 1, nullptr, "");
  addField("maxCitizen", TypeS32, Offset(mMaxCitizen, KVScenario), 1, nullptr, "");
  addField("partCitizen", TypeF32, Offset(mPartCitizen, KVScenario), 1, nullptr, "");
  gMissionValidators[0].mArg = 0;
  gMissionValidators[1].mArg = 1;
  addFieldWithValidator("missionCounter", TypeString, input, &gMissionValidators[0], "");
  addFieldWithValidator("missionResource", TypeString, input, &gMissionValidators[1], "");
}

void KVScenario::onRemove()
{
  // The scenario owns these objects. A script may have deleted one already, so just those still
  // registered are deleted, and this is done before the parent's own removal.
  for (auto &slot : mDisasters)
    if (KVDisasterScenario *scenario = slot; scenario && scenario->isProperlyAdded() && !scenario->isRemoved())
      scenario->deleteObject();
  Parent::onRemove();
}

void KVScenario::OnResourceField(S32 type)
{
  const char *text = mStringInput ? mStringInput : "";
  mStringInput = nullptr;
  // These start values stand for what the text leaves out: "50 0" gives 50 and false, "50" gives
  // 50 and true, and an empty text gives -1 and true.
  S32 backward = 1;
  if (type == HappinessType) {
    F32 forward = -1.0f;
    std::sscanf(text, "%g %i", &forward, &backward);
    mHappiness.forward = forward;
    mHappiness.backward = backward != 0;
    return;
  }
  S32 forward = -1;
  // %i takes the base from the prefix, so "010" is read as 8 and "0x10" as 16.
  std::sscanf(text, "%i %i", &forward, &backward);
  if (const S32 cap = CapIndex(type); cap >= 0) {
    mCaps[cap].forward = forward;
    mCaps[cap].backward = backward != 0;
  } else if (type >= ItemFirst && type < ItemFirst + ItemCount) {
    mItems[type - ItemFirst].forward = forward;
    mItems[type - ItemFirst].backward = backward != 0;
  }
}

void KVScenario::OnDisasterField(S32 type)
{
  if (type == DT_COUNT) {
    const std::string text = mStringInput ? mStringInput : "";
    mStringInput = nullptr;
    // Splits at the first space: "mgr north gate" gives manager "mgr" and node "north gate".
    // Without a space the whole text is the manager and the node is empty.
    const size_t space = text.find(' ');
    KVDisasterManager *manager =
      dynamic_cast<KVDisasterManager *>(Sim::findObject(text.substr(0, space).c_str()));
    if (!manager)
      return;
    // Nodes are filed under the manager's id, so the manager must exist when the field is
    // assigned; otherwise the node is dropped.
    mNodes[manager->getId()].push_back(Name(space == std::string::npos ? "" : text.substr(space + 1)));
    return;
  }
  const S32 slot = SlotOf(type);
  if (slot < 0)
    return;
  SimObject *input = mObjectInput;
  mObjectInput = nullptr;
  // The class test comes before the static_cast, which checks nothing itself. An object of another
  // class stores null and so clears what the slot held.
  mDisasters[slot] = IsKindScenario(type, input) ? static_cast<KVDisasterScenario *>(input) : nullptr;
}

void KVScenario::OnMissionField(S32 list)
{
  // An empty text still adds an entry, so the counts that scripts read include it.
  StringTableEntry text = StringTable->insert(mStringInput ? mStringInput : "", false);
  mStringInput = nullptr;
  (list == 0 ? mMissionCounters : mMissionResources).push_back(text);
}

KVDisasterScenario *KVScenario::GetDisasterScenario(S32 type) const
{
  const S32 slot = SlotOf(type);
  return slot >= 0 ? static_cast<KVDisasterScenario *>(mDisasters[slot]) : nullptr;
}

F32 KVScenario::GetResourceForward(S32 type) const
{
  // The same three-way split as in the other resource methods: type 5 reads mCaps[5], 9 reads
  // happiness and 24 reads mItems[2]. The result is a float for the sake of happiness.
  if (const S32 cap = CapIndex(type); cap >= 0)
    return F32(mCaps[cap].forward);
  if (type == HappinessType)
    return mHappiness.forward;
  if (type >= ItemFirst && type < ItemFirst + ItemCount)
    return F32(mItems[type - ItemFirst].forward);
  return -1.0f;
}

bool KVScenario::GetResourceBackward(S32 type) const
{
  if (const S32 cap = CapIndex(type); cap >= 0)
    return mCaps[cap].backward;
  if (type == HappinessType)
    return mHappiness.backward;
  if (type >= ItemFirst && type < ItemFirst + ItemCount)
    return mItems[type - ItemFirst].backward;
  // An unknown type gives false, although the stored flags start as true.
  return false;
}

S32 KVScenario::GetResourceMax(S32 type) const
{
  const S32 cap = CapIndex(type);
  // -1 has two meanings: a cap that was not set, and a type that has none.
  return cap >= 0 ? mCaps[cap].max : -1;
}

S32 KVScenario::GetResourceLimit(S32 type) const
{
  const S32 cap = CapIndex(type);
  return cap >= 0 ? mCaps[cap].limit : -1;
}

const std::vector<StringTableEntry> *KVScenario::GetDisasterNodes(const char *name) const
{
  KVDisasterManager *manager = dynamic_cast<KVDisasterManager *>(Sim::findObject(name));
  if (!manager)
    return nullptr;
  auto it = mNodes.find(manager->getId());
  // Points into the map, so it copies nothing and is good only while the scenario and this entry
  // live. Null covers both an unknown manager and one without nodes.
  return it == mNodes.end() ? nullptr : &it->second;
}

void KVScenario::Cleanup()
{
  // A callback may clear slots: each is looked at as it comes.
  for (S32 i = 0; i < KindCount; i++)
    if (KVDisasterScenario *scenario = mDisasters[i])
      Con::executeMethodV(scenario, 1, "RemoveCleanup");
}

} // namespace KVG

using namespace KVG;

namespace {
const char *ReturnText(const char *text)
{
  // The buffer belongs to the console, so the text stays readable after the method returns; the
  // extra byte is for the terminating zero.
  char *buffer = Con::getReturnBuffer(dStrlen(text) + 1);
  dStrcpy(buffer, text);
  return buffer;
}
} // namespace

// Makes a has and a get method per kind. The get method answers 0 for an unset slot, so scripts
// can test the id directly.
#define KV_SCENARIO_KIND_METHODS(Name, Type)                                                        \
  ConsoleMethod(KVScenario, has##Name##Scenario, bool, 2, 2, "")                                    \
  {                                                                                                 \
    return object->GetDisasterScenario(Type) != nullptr;                                            \
  }                                                                                                 \
  ConsoleMethod(KVScenario, get##Name##Scenario, S32, 2, 2, "")                                     \
  {                                                                                                 \
    KVDisasterScenario *scenario = object->GetDisasterScenario(Type);                               \
    return scenario ? S32(scenario->getId()) : 0;                                                   \
  }
// Expands the same list as kRows, so a kind added there gets its fields and its script methods
// together.
#define KVG_SCENARIO_METHODS(id, name, what, dataField, dataHelp, rateField, rateHelp, slot, slotField) \
  KV_SCENARIO_KIND_METHODS(name, DT_##id)
KVG_DISASTER_KINDS(KVG_SCENARIO_METHODS)
#undef KVG_SCENARIO_METHODS

ConsoleMethod(KVScenario, cleanup, void, 2, 2, "") { object->Cleanup(); }
ConsoleMethod(KVScenario, GetResourceForward, F32, 3, 3, "(type)") { return object->GetResourceForward(dAtoi(argv[2])); }
ConsoleMethod(KVScenario, GetResourceBackward, bool, 3, 3, "(type)")
{
  return object->GetResourceBackward(dAtoi(argv[2]));
}
ConsoleMethod(KVScenario, GetResourceMax, S32, 3, 3, "(type)") { return object->GetResourceMax(dAtoi(argv[2])); }
ConsoleMethod(KVScenario, GetResourceLimit, S32, 3, 3, "(type)") { return object->GetResourceLimit(dAtoi(argv[2])); }
ConsoleMethod(KVScenario, GetMissionCounterCount, S32, 2, 2, "") { return S32(object->mMissionCounters.size()); }
ConsoleMethod(KVScenario, GetMissionResourceCount, S32, 2, 2, "") { return S32(object->mMissionResources.size()); }
ConsoleMethod(KVScenario, GetMissionCounter, const char *, 3, 3, "(index)")
{
  const S32 i = dAtoi(argv[2]);
  // A bad index gives an empty string, the same answer as an entry that is itself empty; scripts
  // tell them apart by the count.
  return i >= 0 && i < S32(object->mMissionCounters.size()) ? object->mMissionCounters[i] : "";
}
ConsoleMethod(KVScenario, GetMissionresource, const char *, 3, 3, "(index)")
{
  const S32 i = dAtoi(argv[2]);
  return i >= 0 && i < S32(object->mMissionResources.size()) ? object->mMissionResources[i] : "";
}
ConsoleMethod(KVScenario, hasDisasterNode, bool, 3, 3, "(manager)")
{
  const std::vector<StringTableEntry> *nodes = object->GetDisasterNodes(argv[2]);
  return nodes && !nodes->empty();
}
ConsoleMethod(KVScenario, getDisasterNodeCount, S32, 3, 3, "(manager)")
{
  const std::vector<StringTableEntry> *nodes = object->GetDisasterNodes(argv[2]);
  return nodes ? S32(nodes->size()) : 0;
}
ConsoleMethod(KVScenario, getDisasterNode, const char *, 4, 4, "(manager, index)")
{
  const std::vector<StringTableEntry> *nodes = object->GetDisasterNodes(argv[2]);
  const S32 i = dAtoi(argv[3]);
  // The null test has to come first, as an unknown manager has no list to measure.
  return nodes && i >= 0 && i < S32(nodes->size()) ? ReturnText((*nodes)[i]) : "";
}
// A function's arguments start at argv[1], while in the methods above they start at argv[2]. A
// call with 10, 100, 0 sets caps[9] to 100 and not carried back; a type outside 0 to 27 changes
// nothing.
ConsoleFunction(SetScenarioCarryOverDefault, void, 4, 4, "(resource type, forward, backward)")
{
  const S32 type = dAtoi(argv[1]);
  const bool backward = dAtob(argv[3]);
  KVScenario::CarryOver &defaults = KVScenario::CarryOverDefaults();
  if (const S32 cap = KVScenario::CapIndex(type); cap >= 0) {
    defaults.caps[cap].forward = dAtoi(argv[2]);
    defaults.caps[cap].backward = backward;
  } else if (type == KVScenario::HappinessType) {
    defaults.happiness.forward = F32(dAtof(argv[2]));
    defaults.happiness.backward = backward;
  } else if (type >= KVScenario::ItemFirst && type < KVScenario::ItemFirst + KVScenario::ItemCount) {
    defaults.items[type - KVScenario::ItemFirst].forward = dAtoi(argv[2]);
    defaults.items[type - KVScenario::ItemFirst].backward = backward;
  }
}
