// The building data blocks: fields, defaults, the text formats of the list
// fields and what clients get.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Components/cCmpBuilding.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "console/core/mathTypes.h"

namespace KVG {

namespace {

// Position k names production index ITEM_FIRST + k. The words also become part of script field
// names such as "producedynamiteMax", so reordering them redirects fields to other slots and
// renaming one breaks the scripts that set it.
const char *const kItemNames[ITEM_COUNT] = {"dynamite", "health", "weapon", "shield", "tree", "irrigation"};

// Splits on spaces, tabs and line ends; runs of them count as one separator, so no token is empty.
// Null, empty and blank text all give an empty list, which lets callers pass field text unchecked.
std::vector<std::string> tokens(const char *text)
{
  std::vector<std::string> out;
  if (!text)
    return out;
  const std::string all(text);
  size_t at = 0;
  while (at < all.size()) {
    const size_t start = all.find_first_not_of(" \t\n\r", at);
    if (start == std::string::npos)
      break;
    const size_t end = all.find_first_of(" \t\n\r", start);
    out.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? all.size() : end;
  }
  return out;
}

// Gives a string table pointer that outlives the caller's buffer, with null turned into the empty
// string. Text parsed into local arrays has to go through here before it is stored.
StringTableEntry intern(const char *text) { return StringTable->insert(text ? text : ""); }

// Each kind tells ListValidator which parser gets the field's text, and is also the index of its
// slot in gValidators. That array is sized K_TARGET + 1, so K_TARGET has to stay the last entry.
enum FieldKind {
  K_PRODUCE,
  K_CONSUME,
  K_POINT,
  K_TIME,
  K_DATABLOCK,
  K_RATES,
  K_DAMAGE,
  K_CONSTRUCTION,
  K_DESTRUCTION,
  K_PRODUCTION,
  K_ACTIVE,
  K_WORKITEM,
  K_WORKANIM,
  K_EMPLOYEE,
  K_TENANT,
  K_SNAP,
  K_DROP,
  K_BUILDHAPPY,
  K_TARGET,
};

// Turns a plain string field into a command on the building data. The console stores the text
// first and then calls validateType with the field's address, from where the text is handed to the
// parser chosen by mKind. Since this happens on each assignment, script can set the same field
// several times, and kinds that append, such as K_DAMAGE or K_SNAP, collect one or more entries
// per assignment.
class ListValidator : public TypeValidator {
public:
  ListValidator() = default;
  ListValidator(S32 kind, S32 index) : mKind(kind), mIndex(index) {}
  void validateType(SimObject *object, void *typePtr) override
  {
    ICmpBuildingData *data = dynamic_cast<ICmpBuildingData *>(object);
    if (!data)
      return;
    // The address is that of a string table entry, not of characters, hence the extra dereference.
    // For most of these fields it is the shared mScratch, so the text has to be used now, before
    // the next assignment replaces it.
    const char *text = *static_cast<StringTableEntry *>(typePtr);
    switch (mKind) {
    case K_PRODUCE:
      data->SetProduceList(mIndex, text, false);
      break;
    case K_CONSUME:
      data->SetProduceList(mIndex, text, true);
      break;
    case K_POINT:
      data->AddProducePoint(text);
      break;
    case K_TIME:
      data->SetProduceTime(text);
      break;
    case K_DATABLOCK:
      data->SetProduceDatablock(text);
      break;
    case K_RATES:
      data->SetProduceRates(text);
      break;
    case K_DAMAGE:
      data->AddDamage(text);
      break;
    case K_CONSTRUCTION:
      // The three prop kinds share one parser and differ in the target list and in the last
      // argument, which selects the longer production format.
      data->AddProp(data->mConstructionProps, text, false);
      break;
    case K_DESTRUCTION:
      data->AddProp(data->mDestructionProps, text, false);
      break;
    case K_PRODUCTION:
      data->AddProp(data->mProductionProps, text, true);
      break;
    case K_ACTIVE:
      data->AddActiveProp(text);
      break;
    case K_WORKITEM:
      data->AddWorkItem(text);
      break;
    case K_WORKANIM:
      // Empty text is skipped, so clearing the field adds no nameless animation; earlier entries
      // remain.
      if (text && *text)
        data->mWorkAnimations.push_back(intern(text));
      break;
    case K_EMPLOYEE:
      data->AddEmployeeTypes(text);
      break;
    case K_TENANT:
      data->SetTenantType(text);
      break;
    case K_SNAP:
      data->AddSnapPlacement(text);
      break;
    case K_DROP:
      data->AddDropTemplate(text);
      break;
    case K_BUILDHAPPY:
      // Values are appended, so a second assignment extends the list: "5 3" followed by "1" leaves
      // 5, 3, 1.
      for (const std::string &t : tokens(text))
        data->mBuildHappiness.push_back(F32(atof(t.c_str())));
      break;
    case K_TARGET:
      // mTargetData belongs to the derived class, so the block is cast once more and other
      // building data ignores this kind.
      if (CCmpTargetBuildingData *target = dynamic_cast<CCmpTargetBuildingData *>(data))
        target->AddTargetDatablock(text);
      break;
    default:
      break;
    }
  }

private:
  S32 mKind = 0;
  S32 mIndex = 0;
};

// The field tables keep pointers to these objects, so they need static storage. The first two
// arrays are indexed by production index and resource type, the third by FieldKind. Entries are
// default-built here and get their real kind and index in initPersistFields, just before they are
// registered.
ListValidator gProduceValidators[PRODUCTION_INDEX_COUNT];
ListValidator gConsumeValidators[RESOURCE_COUNT];
ListValidator gValidators[K_TARGET + 1];

// Fills the slot of a kind that needs no index and returns its lasting address. Calling it twice
// for one kind yields the same pointer with the same content.
ListValidator *validator(S32 kind)
{
  gValidators[kind] = ListValidator(kind, 0);
  return &gValidators[kind];
}

// The flag word's bits: the text sets or clears one; the field's own bool
// mirrors it.
template <U32 Bit> bool setFlag(void *object, const char *data)
{
  // The console passes the object as a SimObject pointer turned into void, so it must be cast back
  // to SimObject first and only then down to the building class.
  ICmpBuildingData *block = static_cast<ICmpBuildingData *>(static_cast<SimObject *>(object));
  // "true" in any case and any text starting with a nonzero number switch the bit on; null,
  // "false", "0" and other words switch it off.
  const bool on = data && (!dStricmp(data, "true") || dAtoi(data) != 0);
  block->mFlags = on ? block->mFlags | Bit : block->mFlags & ~Bit;
  // Returning true lets the console go on to store the value in the field's own bool as well.
  return true;
}

template <U32 Bit> const char *getFlag(void *object, const char *)
{
  // Reads come from the flag word, not from the mirrored bool, so a bit changed directly in mFlags
  // shows up in script.
  const ICmpBuildingData *block = static_cast<ICmpBuildingData *>(static_cast<SimObject *>(object));
  return block->HasFlag(Bit) ? "1" : "0";
}

// Position of a single set bit, used as an index into mFlagFields: a Bit of 8 is shifted three
// times until 1 is left, giving slot 3. It expects exactly one bit to be set, since with several
// only the highest counts.
template <U32 Bit> constexpr S32 flagSlot()
{
  S32 slot = 0;
  for (U32 b = Bit; b > 1; b >>= 1)
    ++slot;
  return slot;
}

// Resource-cap type of a production index; -1 for none.
S32 capIndexOf(S32 type) { return IsResourceCap(type) ? ResourceToCapIndex(type) : -1; }

} // namespace

IMPLEMENT_CO_DATABLOCK_V1(ICmpBuildingData);
IMPLEMENT_CO_DATABLOCK_V1(CCmpBuildingData);
IMPLEMENT_CO_DATABLOCK_V1(CCmpTargetBuildingData);

ICmpBuildingData::ICmpBuildingData()
{
  for (S32 i = 0; i < ITEM_COUNT; ++i) {
    // Starts at -1 rather than 0, so an item limit that script never set differs from an explicit
    // limit of 0.
    mItemMax[i] = -1;
    mItemReq[i] = intern("");
  }
  for (S32 r = 0; r < RESOURCE_CAP_COUNT; ++r) {
    const S32 type = CapIndexToResource(r);
    // Gold, wood and stone start at -1, so for them an untouched cost can be told from an explicit
    // 0. The other resource caps start at no cost.
    mRepair[r] = (type == RESOURCE_GOLD || type == RESOURCE_WOOD || type == RESOURCE_STONE) ? -1.0f : 0.0f;
  }
  // Read once, when the block is constructed. The variable must be set before that, and changing
  // it later affects only blocks created afterwards; a "repairTime" given in the block's
  // definition replaces it.
  mRepairTime = F32(atof(Con::getVariable("$DEFAULT_BUILDING_REPAIR_TIME")));
  mTenantType = mInterestRate = mScratch = intern("");
}

// Registers the script fields. A field holding a simple value is stored straight into its member.
// A list field points at mScratch, which merely carries the text to its validator, so reading such
// a field back does not give the parsed list. The per-resource and per-item fields are generated
// in loops from name tables.
void ICmpBuildingData::initPersistFields()
{
  Parent::initPersistFields();
  // This buffer is reused for each generated name. Registration keeps the pointer it is given, so
  // each name is interned first; passing the buffer itself would leave the fields sharing the last
  // name written.
  char name[96];
  for (S32 r = 0; r < RESOURCE_CAP_COUNT; ++r) {
    const S32 type = CapIndexToResource(r);
    const char *resource = CapIndexToString(r);
    dSprintf(name, sizeof(name), "repair%s", resource);
    // Each resource gets a field of its own that addresses one element of the array, so the byte
    // offset advances by the element size. The same scheme serves mGlobal, mItemMax and mItemReq.
    addField(intern(name), TypeF32, Offset(mRepair, ICmpBuildingData) + r * sizeof(F32), 1, nullptr,
             "Sets the amount of a resource spent per tick to repair the building.");
    // Validators are indexed by resource type while the arrays use the cap index r, so the two
    // must not be swapped. The validator is filled in before the fields below register its
    // address.
    gProduceValidators[type] = ListValidator(K_PRODUCE, type);
    gConsumeValidators[type] = ListValidator(K_CONSUME, type);
    dSprintf(name, sizeof(name), "produce%s", resource);
    addFieldWithValidator(intern(name), TypeString, Offset(mScratch, ICmpBuildingData), &gProduceValidators[type]);
    dSprintf(name, sizeof(name), "consume%s", resource);
    addFieldWithValidator(intern(name), TypeString, Offset(mScratch, ICmpBuildingData), &gConsumeValidators[type]);
    dSprintf(name, sizeof(name), "global%s", resource);
    addField(intern(name), TypeS32, Offset(mGlobal, ICmpBuildingData) + r * sizeof(S32), 1, nullptr,
             "The global resource production for all buildings of the same type.");
  }
  addFieldWithValidator("snapPlacement", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_SNAP),
                        "This function is used to set the building datablock that the building is required to be "
                        "placed on.");
  addField("snapRadius", TypeF32, Offset(mSnapRadius, ICmpBuildingData), 1, nullptr,
           "Sets the snapping radius for the object to snap to a snap target.");
  addField("snapRotation", TypeBool, Offset(mSnapRotation, ICmpBuildingData), 1, nullptr,
           "Sets the building to forcefully rotate to match the rotation of the object/s that the building snaps "
           "to, only when the building snaps.");
  addField("hiderMax", TypeS32, Offset(mHiderMax, ICmpBuildingData), 1, nullptr,
           "The max number of hiders allowed to enter the building.");
  addField("tenantMax", TypeS32, Offset(mTenantMax, ICmpBuildingData), 1, nullptr,
           "The max number of tenants able to be housed in the building.");
  addField("combatTenants", TypeBool, Offset(mCombatTenants, ICmpBuildingData), 1, nullptr,
           "If set to true then people in this building will be combatants - for Barracks");
  // Unlike the other list fields, this one keeps its text in mTenantType itself, because
  // IsTenantTypeValid searches that text later. The validator additionally splits it into
  // mTenantTokens.
  addFieldWithValidator("tenantType", TypeString, Offset(mTenantType, ICmpBuildingData), validator(K_TENANT),
                        "The type of game object that will be created");
  addField("employeeMax", TypeS32, Offset(mEmployeeMax, ICmpBuildingData), 1, nullptr,
           "The max number of employeed able to work at the building.");
  addField("door", TypePoint3F, Offset(mDoor, ICmpBuildingData), 1, nullptr,
           "Door location offset from the building position");
  addField("repairTime", TypeF32, Offset(mRepairTime, ICmpBuildingData), 1, nullptr, "Repair time slice");
  addField("repairAmount", TypeF32, Offset(mRepairAmount, ICmpBuildingData), 1, nullptr,
           "Amount to repair every time slice");
  addField("workerAI", TypeString, Offset(mWorkerAI, ICmpBuildingData), 1, nullptr,
           "Name of the AI component that workers use.");
  addFieldWithValidator("addActiveProp", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_ACTIVE),
                        "This adds prop information to the building which will be visible when the building is "
                        "fully functional.");
  addField("produceType", TypeS32, Offset(mProduceType, ICmpBuildingData), 1, nullptr,
           "This is the type of production that the building uses when looking at production lists.");
  addFieldWithValidator("addProduceDatablock", TypeString, Offset(mScratch, ICmpBuildingData),
                        validator(K_DATABLOCK),
                        "This sets the produce datablock that is going to be used for the produce id specified "
                        "(used for rendering only).");
  addFieldWithValidator("addProduceTime", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_TIME),
                        "This is a string of times that the production settings use (productionTime growthTime "
                        "fadeTime)");
  addFieldWithValidator("addProducePoint", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_POINT),
                        "This a production point for crops and livestock, which is where the crop and livestock "
                        "will display at.");
  addFieldWithValidator("addProduceRates", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_RATES),
                        "This is the production rates for the building when a particular produce is set. (this is "
                        "only available for food)");
  addFieldWithValidator("addProduceDrop", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_DROP));
  addField("produceTime", TypeF32, Offset(mProduceTime, ICmpBuildingData), 1, nullptr,
           "This is the time it takes for the resource production to update the resources.");
  // Items follow the same pattern as resources but lie at ITEM_FIRST and up in the production
  // index range, and they have no consume list. Item 0 yields the fields "producedynamite",
  // "producedynamiteMax" and "producedynamiteReq".
  for (S32 k = 0; k < ITEM_COUNT; ++k) {
    const S32 index = ITEM_FIRST + k;
    gProduceValidators[index] = ListValidator(K_PRODUCE, index);
    dSprintf(name, sizeof(name), "produce%s", kItemNames[k]);
    addFieldWithValidator(intern(name), TypeString, Offset(mScratch, ICmpBuildingData), &gProduceValidators[index],
                          "Add the item production values.");
    dSprintf(name, sizeof(name), "produce%sMax", kItemNames[k]);
    addField(intern(name), TypeS32, Offset(mItemMax, ICmpBuildingData) + k * sizeof(S32), 1, nullptr,
             "The max item that the building can have in its inventory.");
    dSprintf(name, sizeof(name), "produce%sReq", kItemNames[k]);
    addField(intern(name), TypeString, Offset(mItemReq, ICmpBuildingData) + k * sizeof(StringTableEntry), 1,
             nullptr, "The experience block required to produce the item.");
  }
  addFieldWithValidator("damageData", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_DAMAGE),
                        "This adds a damage level to the building (first value is the upper percentage when the "
                        "texture changes, 0 to 100, and the second value is the skin name.");
  addFieldWithValidator("constructionProp", TypeString, Offset(mScratch, ICmpBuildingData),
                        validator(K_CONSTRUCTION),
                        "Adds a construction prop to the building (first two values indicate the prop offset, and "
                        "the third value is the file to load.");
  addFieldWithValidator("destructionProp", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_DESTRUCTION),
                        "Adds a destruction prop to the building (first two values indicate the prop offset, and the "
                        "third value is the file to load.");
  addFieldWithValidator("productionProp", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_PRODUCTION),
                        "Adds a production prop to the building (first two values indicate the prop offset, and the "
                        "third value is the file to load.");
  addField("workUniform", TypeString, Offset(mWorkUniform, ICmpBuildingData), 1, nullptr,
           "This is the texture to place on the employed unit.");
  addFieldWithValidator("workItem", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_WORKITEM),
                        "Adds a work item to the work item list for characters to use when they work. Format is "
                        "\"itemName mountNumber\"");
  addFieldWithValidator("workAnimation", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_WORKANIM),
                        "Adds a work animation work animation list for characters to use when they work.");
  addFieldWithValidator("employeeType", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_EMPLOYEE),
                        "Specifies the object types that are allowed to work in this building");
  addField("facingDir", TypeS32, Offset(mFacingDir, ICmpBuildingData), 1, nullptr,
           "Can be set to the direction that the building starts out facing in (-1 left, 0 center, 1 right)");
  addFieldWithValidator("buildHappiness", TypeString, Offset(mScratch, ICmpBuildingData), validator(K_BUILDHAPPY),
                        "This sets the list of happiness values that will be set based on the number of buildings "
                        "using this datablock that are already created.");
  // Each flag has a bool of its own in mFlagFields, at the slot matching its bit, so the console's
  // own store after setFlag touches no other flag. The authoritative value is the bit in mFlags,
  // and the setter, getter and slot of one field must all name the same bit.
  addProtectedField("flammable", TypeBool, Offset(mFlagFields, ICmpBuildingData) + flagSlot<BF_FLAMMABLE>(), &setFlag<BF_FLAMMABLE>,
                    &getFlag<BF_FLAMMABLE>, 1, nullptr,
                    "When true, the building can catch fire, and if false, the building cannot catch fire.");
  addProtectedField("vulnerable", TypeBool, Offset(mFlagFields, ICmpBuildingData) + flagSlot<BF_VULNERABLE>(), &setFlag<BF_VULNERABLE>,
                    &getFlag<BF_VULNERABLE>, 1, nullptr,
                    "The building is vulnerable to disasters if this is true; otherwise, fire, earthquakes, and "
                    "tornados will not damage the building.");
  addProtectedField("produceSelect", TypeBool, Offset(mFlagFields, ICmpBuildingData) + flagSlot<BF_PRODUCE_SELECT>(), &setFlag<BF_PRODUCE_SELECT>,
                    &getFlag<BF_PRODUCE_SELECT>, 1, nullptr,
                    "True if this building's resource production should be selected.");
  addProtectedField("canWalkTo", TypeBool, Offset(mFlagFields, ICmpBuildingData) + flagSlot<BF_CAN_WALK_TO>(), &setFlag<BF_CAN_WALK_TO>,
                    &getFlag<BF_CAN_WALK_TO>, 1, nullptr, "True if this building can be walked to");
  addProtectedField("canLocate", TypeBool, Offset(mFlagFields, ICmpBuildingData) + flagSlot<BF_CAN_LOCATE>(), &setFlag<BF_CAN_LOCATE>,
                    &getFlag<BF_CAN_LOCATE>, 1, nullptr,
                    "True if this building can be located with the locator button");
  addProtectedField("canWalkOn", TypeBool, Offset(mFlagFields, ICmpBuildingData) + flagSlot<BF_CAN_WALK_ON>(), &setFlag<BF_CAN_WALK_ON>,
                    &getFlag<BF_CAN_WALK_ON>, 1, nullptr,
                    "True if the building allows characters to walk on the collision data.");
  addField("interestRate", TypeString, Offset(mInterestRate, ICmpBuildingData), 1, nullptr,
           "This is percentage interest rate (special to banks only).");
  addField("housingOffset", TypeF32, Offset(mHousingOffset, ICmpBuildingData), 1, nullptr,
           "This is the offset for time to update house");
  addField("contructionXpReward", TypeF32, Offset(mConstructionXpReward, ICmpBuildingData), 1, nullptr,
           "This is amount of experience reward to award a character after the building is constructed");
  addField("perCycleXpReward", TypeF32, Offset(mPerCycleXpReward, ICmpBuildingData), 1, nullptr,
           "This is amount of experience to be awarded per cycle of successful production");
}

bool ICmpBuildingData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  return true;
}

// Sends three limits after the base class data; the production, prop and damage lists are not
// written here. unpackData must read the same values with the same types in the same order, or
// whatever follows in the stream is misread.
void ICmpBuildingData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(mHiderMax);
  stream->write(mTenantMax);
  stream->write(mEmployeeMax);
}

void ICmpBuildingData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&mHiderMax);
  stream->read(&mTenantMax);
  stream->read(&mEmployeeMax);
}

// Gives a pointer into the block, valid while the block lives, or null for an index out of range.
// The vector can be empty if script never set that production field.
const std::vector<S32> *ICmpBuildingData::ProduceList(S32 index) const
{
  return index >= 0 && index < PRODUCTION_INDEX_COUNT ? &mProduce[index] : nullptr;
}

// Without a produce name this is the plain list of the index. With a name, only the block's own
// mProduceType has named rates, so another index gives null, as does an unknown name.
const std::vector<S32> *ICmpBuildingData::ProduceList(S32 index, const char *produce) const
{
  if (!produce || !*produce)
    return ProduceList(index);
  if (index != mProduceType)
    return nullptr;
  const NamedProduce *record = FindProduce(produce);
  return record ? &record->rates : nullptr;
}

// mConsume is filled only for resource cap types, so an index that is in range but not such a type
// also gives null.
const std::vector<S32> *ICmpBuildingData::ConsumeList(S32 index) const
{
  return index >= 0 && index < RESOURCE_COUNT && IsResourceCap(index) ? &mConsume[index] : nullptr;
}

// Compares the text of the keys without regard to case, walking all entries; a direct lookup by
// key would not give that match.
const NamedProduce *ICmpBuildingData::FindProduce(const char *name) const
{
  if (!name || !*name)
    return nullptr;
  for (const auto &entry : mNamedProduce)
    if (!dStricmp(entry.first, name))
      return &entry.second;
  return nullptr;
}

// Finds the record for a produce name or creates it with an empty datablock name. As the point,
// time, datablock and rates parsers all come through here, script may set those fields in any
// order and still fill one record. "Corn" and "corn" share it.
NamedProduce &ICmpBuildingData::ProduceRecord(const char *name)
{
  for (auto &entry : mNamedProduce)
    if (!dStricmp(entry.first, name))
      return entry.second;
  NamedProduce &record = mNamedProduce[intern(name)];
  record.name = intern(name);
  record.dataBlock = intern("");
  return record;
}

namespace {

// Picks the entry with the smallest upper bound that still covers p, so the table need not be
// sorted. With bounds 30, 60 and 100, a p of 45 selects 60 and a p of 30 selects 30. Bounds of 101
// or more are ignored, the first of two equal bounds wins, and null means that nothing covers p.
const DamageEntry *damageFor(const std::vector<DamageEntry> &table, F32 p)
{
  const DamageEntry *best = nullptr;
  for (const DamageEntry &e : table)
    if (e.upper >= p && e.upper < 101.0f && (!best || e.upper < best->upper))
      best = &e;
  return best;
}

} // namespace

F32 ICmpBuildingData::GetDamageHappiness(F32 percentage) const
{
  const DamageEntry *e = damageFor(mDamage, percentage);
  return e ? e->happiness : 0.0f;
}

const char *ICmpBuildingData::GetDamageTexture(F32 percentage) const
{
  const DamageEntry *e = damageFor(mDamage, percentage);
  return e && e->skin ? e->skin : "";
}

// Types without a resource cap slot cost 0 here, and SetRepairCost ignores them. A negative result
// is the constructor's initial value for gold, wood or stone.
F32 ICmpBuildingData::GetRepairCost(S32 type) const
{
  const S32 r = capIndexOf(type);
  return r < 0 ? 0.0f : mRepair[r];
}

// Hands out pointers to the block's own values in the fixed order gold, wood, stone. Writing
// through them changes the shared data block, and they must not outlive it. The three types need a
// cap index, since the result is used unchecked.
bool ICmpBuildingData::GetRepairSlots(F32 *&amount, F32 *costs[3])
{
  amount = &mRepairAmount;
  const S32 types[3] = {RESOURCE_GOLD, RESOURCE_WOOD, RESOURCE_STONE};
  for (S32 i = 0; i < 3; ++i)
    costs[i] = &mRepair[capIndexOf(types[i])];
  return true;
}

void ICmpBuildingData::SetRepairCost(S32 type, F32 value)
{
  const S32 r = capIndexOf(type);
  if (r >= 0)
    mRepair[r] = value;
}

S32 ICmpBuildingData::GetGlobal(S32 type) const
{
  const S32 r = capIndexOf(type);
  return r < 0 ? 0 : mGlobal[r];
}

void ICmpBuildingData::SetGlobal(S32 type, S32 value)
{
  const S32 r = capIndexOf(type);
  if (r >= 0)
    mGlobal[r] = value;
}

// A block without tenant text accepts every name, even a null one; once there is text, an empty
// name is refused. The match is case-sensitive.
bool ICmpBuildingData::IsTenantTypeValid(const char *name) const
{
  if (!mTenantType || !*mTenantType)
    return true;
  if (!name || !*name)
    return false;
  // Whole tokens only: "Hut" is no tenant type of "BigHut 1".
  for (const std::string &t : tokens(mTenantType))
    if (t == name)
      return true;
  return false;
}

// An empty list places no restriction. With entries present, a null name matches none of them and
// is refused.
bool ICmpBuildingData::IsEmployeeTypeValid(const char *name) const
{
  if (mEmployeeTypes.empty())
    return true;
  for (StringTableEntry entry : mEmployeeTypes)
    if (name && !strcmp(entry, name))
      return true;
  return false;
}

// Replaces the list for one production index, with one value per possible number of employees from
// 0 to mEmployeeMax. The index is not checked here; the validators pass only the indices they were
// registered with.
void ICmpBuildingData::SetProduceList(S32 index, const char *text, bool consume)
{
  std::vector<S32> &list = consume ? mConsume[index] : mProduce[index];
  list.clear();
  for (const std::string &t : tokens(text))
    list.push_back(dAtoi(t.c_str()));
  // A short list is padded with its last value and a long one is cut. With mEmployeeMax 3, "0 5
  // 10" becomes 0, 5, 10, 10; with 1 it becomes 0, 5. Empty text gives all zeros. The size is
  // taken at this moment, so "employeeMax" has to be set before the produce and consume fields.
  const size_t size = size_t(mEmployeeMax < 0 ? 0 : mEmployeeMax) + 1;
  const S32 last = list.empty() ? 0 : list.back();
  list.resize(size, last);
}

// The text is "name x y z [rotation]". Each call adds one more point to the record of that name.
void ICmpBuildingData::AddProducePoint(const char *text)
{
  char name[256] = {};
  ProducePoint p;
  F32 rotation = -1.0f;
  // The width of 255 leaves room for the terminator in the 256-byte buffer. Fewer than four
  // converted values, which includes the negative result for empty text, drops the whole entry.
  if (!text || sscanf(text, "%255s %g %g %g %g", name, &p.x, &p.y, &p.z, &rotation) < 4)
    return;
  p.rotation = rotation;
  // A missing rotation keeps the -1 set above, so it is treated like a negative one in the text:
  // the point is marked random.
  p.random = rotation < 0.0f;
  ProduceRecord(name).points.push_back(p);
}

// Needs a name and three times. They are parsed into locals first, so incomplete text neither
// creates a record nor changes an existing one.
void ICmpBuildingData::SetProduceTime(const char *text)
{
  char name[256] = {};
  F32 production = 0.0f, growth = 0.0f, fade = 0.0f;
  if (!text || sscanf(text, "%255s %g %g %g", name, &production, &growth, &fade) < 4)
    return;
  NamedProduce &record = ProduceRecord(name);
  record.productionTime = production;
  record.growthTime = growth;
  record.fadeTime = fade;
}

void ICmpBuildingData::SetProduceDatablock(const char *text)
{
  char name[256] = {}, block[256] = {};
  if (!text || sscanf(text, "%255s %255s", name, block) < 2)
    return;
  ProduceRecord(name).dataBlock = intern(block);
}

// The first token is the name, the rest replace the earlier rates: "corn 1 2 3" leaves 1, 2, 3. A
// name alone creates the record with no rates. Unlike SetProduceList, nothing is padded to the
// number of employees.
void ICmpBuildingData::SetProduceRates(const char *text)
{
  std::vector<std::string> t = tokens(text);
  if (t.empty())
    return;
  NamedProduce &record = ProduceRecord(t[0].c_str());
  record.rates.clear();
  for (size_t i = 1; i < t.size(); ++i)
    record.rates.push_back(dAtoi(t[i].c_str()));
}

// The text is "upper happiness skin" and all three are required. Entries are kept in the order
// given, as damageFor does not depend on sorting.
void ICmpBuildingData::AddDamage(const char *text)
{
  DamageEntry e;
  char skin[256] = {};
  if (!text || sscanf(text, "%g %g %255s", &e.upper, &e.happiness, skin) < 3)
    return;
  e.skin = intern(skin);
  mDamage.push_back(e);
}

// Reads "x y rotation scale file level", or for production "x y z rotation scale chance file level
// [type]". Only the type may be missing, in which case it is stored as empty. In the short form z
// and chance keep the entry's defaults.
void ICmpBuildingData::AddProp(std::vector<BuildingPropEntry> &list, const char *text, bool production)
{
  BuildingPropEntry e;
  char file[256] = {}, type[256] = {};
  if (!text)
    return;
  if (production) {
    if (sscanf(text, "%g %g %g %g %g %g %255s %i %255s", &e.x, &e.y, &e.z, &e.rotation, &e.scale, &e.chance, file,
               &e.level, type) < 8)
      return;
  } else if (sscanf(text, "%g %g %g %g %255s %i", &e.x, &e.y, &e.rotation, &e.scale, file, &e.level) < 6) {
    return;
  }
  // Reverses the direction of rotation: 90 in the text is stored as 270, and 0 as 360. Code that
  // reads the list gets the converted angle.
  e.rotation = 360.0f - e.rotation;
  e.file = intern(file);
  e.type = intern(type);
  list.push_back(e);
}

// The text is "x y z rotation datablock level", all six required. The rotation is stored as
// written, without the reversal AddProp applies. The datablock is kept by name and not looked up
// here.
void ICmpBuildingData::AddActiveProp(const char *text)
{
  ActivePropEntry e;
  char block[256] = {};
  if (!text || sscanf(text, "%g %g %g %g %255s %i", &e.x, &e.y, &e.z, &e.rotation, block, &e.level) < 6)
    return;
  e.data = intern(block);
  mActiveProps.push_back(e);
}

void ICmpBuildingData::AddWorkItem(const char *text)
{
  char name[256] = {}, gender[256] = {};
  WorkItem item;
  if (!text || sscanf(text, "%255s %i %255s", name, &item.mount, gender) < 2)
    return;
  // The third word is optional: "female" gives 2, "male" gives 1, and a missing or different word
  // gives 0. The comparison is case-sensitive.
  item.gender = !strcmp(gender, "female") ? 2 : !strcmp(gender, "male") ? 1 : 0;
  dStrncpy(item.name, name, sizeof(item.name) - 1);
  mWorkItems.push_back(item);
}

void ICmpBuildingData::AddEmployeeTypes(const char *text)
{
  // The second argument makes the string table keep case. Without it, an earlier entry that
  // differs only in case could be returned, and the case-sensitive test in IsEmployeeTypeValid
  // would then miss.
  for (const std::string &t : tokens(text))
    mEmployeeTypes.push_back(StringTable->insert(t.c_str(), true));
}

// Tokens alternate between a name and a number, and the first negative number ends the list. "A 2
// B -1 C 3" stores A, 2 and B. Numbers are kept as text alongside the names.
void ICmpBuildingData::SetTenantType(const char *text)
{
  const std::vector<std::string> t = tokens(text);
  for (size_t i = 0; i < t.size(); ++i) {
    if ((i % 2) == 1 && dAtoi(t[i].c_str()) < 0)
      break;
    mTenantTokens.push_back(intern(t[i].c_str()));
  }
}

// Names are resolved to object ids at once, so the blocks named must already exist when this field
// is set. A name that is not found, or is no game object data, is skipped without a message.
void ICmpBuildingData::AddSnapPlacement(const char *text)
{
  for (const std::string &t : tokens(text))
    if (KVGameObjData *block = dynamic_cast<KVGameObjData *>(Sim::findObject(t.c_str())))
      mSnapPlacement.push_back(block->getId());
}

// The text is "datablock v0 v1 v2 v3 minimum maximum reset [produce]". With fewer than eight
// tokens nothing is added; a missing ninth is stored as an empty name. The reset token counts as
// set when it is a nonzero number or "true" in any case.
void ICmpBuildingData::AddDropTemplate(const char *text)
{
  const std::vector<std::string> t = tokens(text);
  if (t.size() < 8)
    return;
  DropTemplate d;
  d.data = intern(t[0].c_str());
  for (S32 i = 0; i < 4; ++i)
    d.values[i] = F32(atof(t[1 + i].c_str()));
  d.minimum = dAtoi(t[5].c_str());
  d.maximum = dAtoi(t[6].c_str());
  d.reset = dAtoi(t[7].c_str()) != 0 || !dStricmp(t[7].c_str(), "true");
  d.produce = intern(t.size() > 8 ? t[8].c_str() : "");
  mDrops.push_back(d);
}

// ---- target-building data ------------------------------------------------------------------

namespace {

bool setProviderDependent(void *object, const char *data)
{
  CCmpTargetBuildingData *block = static_cast<CCmpTargetBuildingData *>(static_cast<SimObject *>(object));
  block->mProviderDependent = data && dAtob(data);
  // Returning false tells the console that the value is already stored, so it does not write the
  // field a second time. setFlag answers true because its field has a separate bool to fill.
  return false;
}

const char *getProviderDependent(void *object, const char *)
{
  return static_cast<CCmpTargetBuildingData *>(static_cast<SimObject *>(object))->mProviderDependent ? "1" : "0";
}

} // namespace

void CCmpTargetBuildingData::initPersistFields()
{
  Parent::initPersistFields();
  addFieldWithValidator("addTargetDatablock", TypeString, Offset(mScratch, CCmpTargetBuildingData),
                        validator(K_TARGET),
                        "This adds a tree datablock to the woodcutter's hut, telling the hut what trees can be "
                        "chopped.");
  addField("targetRadius", TypeF32, Offset(mTargetRadius, CCmpTargetBuildingData), 1, nullptr,
           "This is the radius that the building will look in when searching for walkable datablock objects.");
  addProtectedField("providerDependent", TypeBool, Offset(mProviderDependent, CCmpTargetBuildingData),
                    &setProviderDependent, &getProviderDependent, 1, nullptr,
                    "This is the flag that determines whether this target building is dependent on existence of "
                    "its' targets to continue production.");
}

bool CCmpTargetBuildingData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Runs once the fields from script are in place, so this keeps the radius as configured even if
  // mTargetRadius is changed afterwards.
  mConfiguredRadius = mTargetRadius;
  return true;
}

// Resolves the name to an id right away, so the target block has to be defined before this one. A
// null or unknown name, or one of another class, is reported and adds nothing.
void CCmpTargetBuildingData::AddTargetDatablock(const char *name)
{
  KVGameObjData *block = name ? dynamic_cast<KVGameObjData *>(Sim::findObject(name)) : nullptr;
  if (!block) {
    Con::errorf("Could not load a tree datablock-- datablock not found");
    return;
  }
  mTargetData.push_back(block->getId());
}

} // namespace KVG
