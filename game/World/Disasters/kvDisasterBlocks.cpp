/*
 * Holds the settings blocks that disaster datablocks and scenarios share: registers their script
 * fields, copies them, and writes them to and reads them from a stream. An owner passes the offset
 * of its block to AddFields, so one set of field code serves both sorts of owner. Assigning an add
 * or remove field stores the value in an input slot, and the field's validator then turns that
 * slot into a change of a list. SaveToFile and LoadFromFile of a block must keep the same order of
 * values, since the records carry no field names.
 */
#include "game/World/Disasters/kvDisasterBlocks.h"

#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/gameBase.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// A cross-cast from the console object to its block interface; null when the object carries no
// disaster blocks, which the validators test for.
KVDisasterBlockOwner *OwnerOf(SimObject *object) { return dynamic_cast<KVDisasterBlockOwner *>(object); }

// The float goes out as the integer with the same bits, so 1.0 is written as 1065353216
// (0x3F800000) and nothing is rounded. The copy through dMemcpy avoids reading a float through an
// integer pointer.
void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

// The entry belongs to the string table, so the pointer stays usable after the temporary string
// from the stream is gone.
StringTableEntry ReadName(FileStream &stream) { return StringTable->insert(stream.ReadString().CStr(), false); }

// One validator class serves three fields, told apart by mIndex: 0 adds a requirement, 1 removes
// one, 2 adds a chance boost. It works on the input slot of the owner's common block and ignores
// the data pointer it is given.
class CommonValidator : public TypeValidator {
public:
  explicit CommonValidator(S32 index) : mIndex(index) {}
  void validateType(SimObject *object, void *) override
  {
    KVDisasterBlockOwner *owner = OwnerOf(object);
    KVDisasterBase *block = owner ? owner->GetCommonBlock() : nullptr;
    if (!block)
      return;
    // Boosts are handled first and return, because the rest of the method is about the requirement
    // slot only.
    if (mIndex == 2) {
      F32 boost = 0.0f;
      char function[512] = "";
      // Both parts must be present: "15 IsDry" adds a boost of 15 checked by IsDry, while "15"
      // alone converts one item and ends in the error. The width 511 leaves room for the
      // terminator in the 512-byte buffer.
      if (block->mBoostInput && std::sscanf(block->mBoostInput, "%f %511s", &boost, function) == 2)
        block->mBoosts.push_back({boost, StringTable->insert(function, false)});
      else
        Con::errorf("boostChance in disaster datablock does not contain a boost                     chance and a "
                    "boost check script function");
      return;
    }
    // The slot only passes the value on, so it is emptied before any of the returns below and no
    // stale datablock stays in it.
    GameBaseData *input = block->mRequirementInput;
    block->mRequirementInput = nullptr;
    if (!IsGameObjData(input)) {
      Con::errorf(mIndex == 0 ? "%s: the requirement could not be added" : "%s: the requirement could not be removed",
                  object->getName() ? object->getName() : "disaster");
      return;
    }
    auto &set = block->mRequirements;
    // Both sides are compared as SimDataBlock pointers, so the same datablock matches whatever
    // pointer type the list holds. A match while adding leaves the list alone, which keeps it free
    // of duplicates. A match while removing erases the entry and returns at once, since the
    // iterator is no longer valid after the erase.
    for (auto it = set.begin(); it != set.end(); ++it)
      if (static_cast<SimDataBlock *>(*it) == static_cast<SimDataBlock *>(input)) {
        if (mIndex == 1)
          set.erase(it);
        return;
      }
    // Reached only when the datablock is not listed yet; removing one that is not listed changes
    // nothing and reports nothing.
    if (mIndex == 0)
      set.emplace_back(input);
  }
  S32 mIndex;
};

CommonValidator gAddRequirement(0), gRemoveRequirement(1), gAddBoost(2);

// Runs one parsing method of a kind block after its field was assigned. The block is found through
// the owner's GetKindBlock and must be of type Block; for another kind, or an object without
// blocks, nothing happens.
template <class Block> class KindValidator : public TypeValidator {
public:
  explicit KindValidator(void (Block::*step)()) : mStep(step) {}
  void validateType(SimObject *object, void *) override
  {
    KVDisasterBlockOwner *owner = OwnerOf(object);
    if (Block *block = owner ? dynamic_cast<Block *>(owner->GetKindBlock()) : nullptr)
      (block->*mStep)();
  }
  void (Block::*mStep)();
};
// The field tables are given the addresses of these validators, so they live at namespace scope
// and not inside AddFields.
KindValidator<KVMagicCurseBase> gCurseValidator(&KVMagicCurseBase::OnAddCurse);
KindValidator<KVCaveInBase> gCaveInValidator(&KVCaveInBase::OnAddCaveIn);

// Folds a failed read, a negative count and a count above 100000 into -1, so callers need a single
// test. 100000 itself still passes. The limit keeps a damaged record from driving a huge loop.
S32 ReadCount(FileStream &stream)
{
  const S32 n = stream.ReadInt();
  return stream.IsGood() && n >= 0 && n <= 100000 ? n : -1;
}

} // namespace

void ReadTwoWords(const char *text, char first[256], char second[256])
{
  // Both buffers are ended first, as sscanf leaves untouched what it does not reach: null text
  // gives two empty words and a single word leaves the second empty.
  first[0] = second[0] = 0;
  if (text)
    std::sscanf(text, "%255s %255s", first, second);
}

// ---- KVDisasterBase ----

KVDisasterBase &KVDisasterBase::operator=(const KVDisasterBase &other)
{
  // Only the settings are copied. The input slots stay as they are, since they matter only while a
  // field is being assigned.
  if (this != &other) {
    mRequirements = other.mRequirements;
    mChance = other.mChance;
    mDuration = other.mDuration;
    mBoosts = other.mBoosts;
  }
  return *this;
}

// The argument is the offset of this block inside the owning object. Adding a member's offset
// within the block gives its place in the owner, which is what the field table needs.
void KVDisasterBase::AddFields(dsize_t at)
{
  // This field and removeRequirement share one slot; only the validator passed along decides
  // whether the datablock is added or removed.
  addFieldWithValidator("addRequirement", TypeGameBaseDataPtr, at + Offset(mRequirementInput, KVDisasterBase),
                        &gAddRequirement, "Used to add a required building to the disaster list.");
  addFieldWithValidator("removeRequirement", TypeGameBaseDataPtr, at + Offset(mRequirementInput, KVDisasterBase),
                        &gRemoveRequirement, "Used to remove a required building from the disaster list.");
  addField("chance", TypeF32, at + Offset(mChance, KVDisasterBase), 1, nullptr,
           "This is the percentage chance that when this disaster is chosen, the disaster is created. (0 - 100).");
  addField("duration", TypeF32, at + Offset(mDuration, KVDisasterBase), 1, nullptr,
           "This is the length of time the disaster will last before it is destroyed.  (time in seconds)");
  // Assigning this several times adds several boosts, because the validator appends and does not
  // replace.
  addFieldWithValidator("addChanceBoost", TypeString, at + Offset(mBoostInput, KVDisasterBase), &gAddBoost,
                        "Used to add a boost to the chance of a disaster occurring");
}

bool KVDisasterBase::SaveToFile(FileStream &stream)
{
  // Requirements are saved by name. Those that are gone or have no name are dropped before the
  // count is written, so the count matches the strings that follow: three entries with one unnamed
  // give a count of 2.
  std::vector<const char *> names;
  for (const auto &required : mRequirements)
    if (SimDataBlock *data = required; data && data->getName())
      names.push_back(data->getName());
  stream.WriteInt(S32(names.size()));
  for (const char *name : names)
    stream.WriteString(name);
  WriteFloat(stream, mChance);
  WriteFloat(stream, mDuration);
  stream.WriteInt(S32(mBoosts.size()));
  for (const Boost &boost : mBoosts) {
    WriteFloat(stream, boost.boost);
    // A missing function is still written as a string, which keeps two values per boost for the
    // reader.
    stream.WriteString(boost.function ? boost.function : "");
  }
  return stream.IsGood();
}

// Replaces the present settings while reading, so a false result can leave the block half loaded;
// the caller must not go on using it as if it were unchanged.
bool KVDisasterBase::LoadFromFile(FileStream &stream)
{
  mRequirements.clear();
  const S32 n = stream.ReadInt();
  if (n < 0 || !stream.IsGood())
    return false;
  // The name is read even when no datablock answers to it, so an unknown requirement is skipped
  // without putting the following values out of step.
  for (S32 i = 0; i < n && stream.IsGood(); i++)
    if (SimDataBlock *data = dynamic_cast<SimDataBlock *>(Sim::findObject(stream.ReadString().CStr())))
      mRequirements.emplace_back(data);
  mChance = stream.ReadFloat();
  mDuration = stream.ReadFloat();
  mBoosts.clear();
  const S32 m = stream.ReadInt();
  if (m < 0 || !stream.IsGood())
    return false;
  for (S32 i = 0; i < m && stream.IsGood(); i++) {
    // The number precedes the name in the record, so it is read in its own statement first.
    const F32 boost = stream.ReadFloat();
    mBoosts.push_back({boost, ReadName(stream)});
  }
  return stream.IsGood();
}

// Starts from the base chance and adds the boosts whose script function answers true. With a
// chance of 20 and boosts of 15 and 10, of which only the first applies, the result is 35. The sum
// is not clamped here, and each call runs the scripts again.
F32 KVDisasterBase::GetChance() const
{
  F32 chance = mChance;
  // A boost's function may change the list: the entries are copied first.
  const std::vector<Boost> boosts = mBoosts;
  // The function is called with no arguments beyond its own name, and its text result is turned
  // into a boolean.
  for (const Boost &boost : boosts)
    if (boost.function && dAtob(Con::executeFunctionV(1, boost.function)))
      chance += boost.boost;
  return chance;
}

// ---- kind blocks ----

KVDroughtBase &KVDroughtBase::operator=(const KVDroughtBase &other)
{
  // With a single plain value, assigning the block to itself does no harm, so there is no test for
  // it.
  mCost = other.mCost;
  return *this;
}

void KVDroughtBase::AddFields(dsize_t at)
{
  addField("cost", TypeF32, at + Offset(mCost, KVDroughtBase), 1, nullptr,
           "This sets the rate that water increases at when this disaster is in-effect.");
}

bool KVDroughtBase::SaveToFile(FileStream &stream)
{
  WriteFloat(stream, mCost);
  return stream.IsGood();
}

bool KVDroughtBase::LoadFromFile(FileStream &stream)
{
  mCost = stream.ReadFloat();
  return stream.IsGood();
}

// A setting added to the block must be copied here too, or applying a scenario to a datablock and
// copying back would leave it behind.
KVFireBase &KVFireBase::operator=(const KVFireBase &other)
{
  if (this != &other) {
    mStartStrength = other.mStartStrength;
    mSpreadCount = other.mSpreadCount;
    mSpreadTime = other.mSpreadTime;
    mSpreadChance = other.mSpreadChance;
    mSpreadRadius = other.mSpreadRadius;
    mSpreadStrength = other.mSpreadStrength;
    mBurnTime = other.mBurnTime;
    mBurnStrength = other.mBurnStrength;
    mBurnMax = other.mBurnMax;
    mDamageTime = other.mDamageTime;
    mDamageStrength = other.mDamageStrength;
  }
  return *this;
}

void KVFireBase::AddFields(dsize_t at)
{
  addField("startStrength", TypeF32, at + Offset(mStartStrength, KVFireBase), 1, nullptr,
           "This is the fire strength of a building that just catches fire.");
  addField("spreadCount", TypeS32, at + Offset(mSpreadCount, KVFireBase), 1, nullptr,
           "The maximum number of buildings that a fire can spread to in one spread timer iteration.");
  addField("spreadTime", TypeF32, at + Offset(mSpreadTime, KVFireBase), 1, nullptr,
           "The duration of the spread timer (in seconds).");
  addField("spreadChance", TypeF32, at + Offset(mSpreadChance, KVFireBase), 1, nullptr,
           "The percentage (0-100) chance that a fire spreads to another building in one spread timer iteration.");
  addField("spreadRadius", TypeF32, at + Offset(mSpreadRadius, KVFireBase), 1, nullptr,
           "The radius of effect a fire has, relating to spreading the fire to other buildings.");
  addField("spreadStrength", TypeF32, at + Offset(mSpreadStrength, KVFireBase), 1, nullptr,
           "How much strength a fire gets every time the fire spreads.");
  addField("burnTime", TypeF32, at + Offset(mBurnTime, KVFireBase), 1, nullptr,
           "This is how much time should pass before the fire gets harder to put out. (strength of fire)");
  addField("burnStrength", TypeF32, at + Offset(mBurnStrength, KVFireBase), 1, nullptr,
           "This is how much harder the fire gets to put out. (strength of fire)");
  addField("burnMax", TypeF32, at + Offset(mBurnMax, KVFireBase), 1, nullptr,
           "This is the hardest a fire can be to put out. (strength of fire)");
  addField("damageTime", TypeF32, at + Offset(mDamageTime, KVFireBase), 1, nullptr,
           "The duration of the damage timer.");
  addField("damageStrength", TypeF32, at + Offset(mDamageStrength, KVFireBase), 1, nullptr,
           "How much damage is physically dealt to a building.");
}

bool KVFireBase::SaveToFile(FileStream &stream)
{
  // The integer count comes first, then nine floats in the order spread, damage, burn. That
  // differs from the order of the script fields, so take the order from here when changing the
  // reader.
  stream.WriteInt(mSpreadCount);
  for (F32 value : {mSpreadTime, mSpreadChance, mSpreadRadius, mSpreadStrength, mDamageTime, mDamageStrength,
                    mBurnTime, mBurnStrength, mBurnMax})
    WriteFloat(stream, value);
  return stream.IsGood();
}

bool KVFireBase::LoadFromFile(FileStream &stream)
{
  mSpreadCount = stream.ReadInt();
  // The pointers are listed in the order SaveToFile wrote the values. Errors are looked at only
  // after the last read, so a short stream gives false with some settings already overwritten.
  for (F32 *value : {&mSpreadTime, &mSpreadChance, &mSpreadRadius, &mSpreadStrength, &mDamageTime,
                     &mDamageStrength, &mBurnTime, &mBurnStrength, &mBurnMax})
    *value = stream.ReadFloat();
  return stream.IsGood();
}

// ---- magic curse ----

KVMagicCurseBase &KVMagicCurseBase::operator=(const KVMagicCurseBase &other)
{
  if (this != &other) {
    mCurseTime = other.mCurseTime;
    mCurses = other.mCurses;
    mDeathChance = other.mDeathChance;
  }
  return *this;
}

void KVMagicCurseBase::AddFields(dsize_t at)
{
  addField("magicCurseTime", TypeF32, at + Offset(mCurseTime, KVMagicCurseBase), 1, nullptr,
           "This is how much time will pass before a character naturally recovers from a magic curse.");
  // The text lands in an input slot and gCurseValidator calls OnAddCurse, so each assignment adds
  // one curse.
  addFieldWithValidator("addMagicCurse", TypeString, at + Offset(mCurseInput, KVMagicCurseBase), &gCurseValidator,
                        "This sets the string id for the target that will be affected by the magic curse.");
  addField("deathChance", TypeF32, at + Offset(mDeathChance, KVMagicCurseBase), 1, nullptr,
           "The chance of a character dying instead of becoming better after the magic curse is complete.");
}

// Splits the input at white space into a pair of names: "red blue" gives (red, blue). Nothing is
// checked for duplicates, and a missing word is stored as an empty name, so the list grows by one
// on every call.
void KVMagicCurseBase::OnAddCurse()
{
  char first[256], second[256];
  ReadTwoWords(mCurseInput, first, second);
  mCurses.emplace_back(StringTable->insert(first, false), StringTable->insert(second, false));
}

bool KVMagicCurseBase::SaveToFile(FileStream &stream)
{
  WriteFloat(stream, mCurseTime);
  WriteFloat(stream, mDeathChance);
  // The count tells the reader how many pairs of strings follow.
  stream.WriteInt(S32(mCurses.size()));
  for (const auto &[first, second] : mCurses) {
    stream.WriteString(first);
    stream.WriteString(second);
  }
  return stream.IsGood();
}

bool KVMagicCurseBase::LoadFromFile(FileStream &stream)
{
  mCurseTime = stream.ReadFloat();
  mDeathChance = stream.ReadFloat();
  const S32 n = ReadCount(stream);
  // The old list survives a bad count, as it is cleared only below, but the time and the death
  // chance have already been replaced.
  if (n < 0)
    return false;
  mCurses.clear();
  for (S32 i = 0; i < n; i++) {
    // The order in which function arguments are evaluated is not fixed, so reading both names
    // inside the call could swap them. The first is therefore read in a statement of its own.
    StringTableEntry first = ReadName(stream);
    mCurses.emplace_back(first, ReadName(stream));
  }
  return stream.IsGood();
}

// ---- cave-in ----

KVCaveInBase &KVCaveInBase::operator=(const KVCaveInBase &other)
{
  if (this != &other) {
    mShakeTime = other.mShakeTime;
    mShakeDistance = other.mShakeDistance;
    mCaveIns = other.mCaveIns;
  }
  return *this;
}

void KVCaveInBase::AddFields(dsize_t at)
{
  // Building, prop and both offsets come in one string, which OnAddCaveIn takes apart.
  addFieldWithValidator("addCaveIn", TypeString, at + Offset(mCaveInInput, KVCaveInBase), &gCaveInValidator,
                        "Adds cave-in information: the building that will be disabled and the prop create in its "
                        "place that.  The last two values are the prop's offset.");
  addField("shakeTime", TypeF32, at + Offset(mShakeTime, KVCaveInBase), 1, nullptr,
           "The amount of time in seconds that the camera will shake.");
  addField("shakeDistance", TypeF32, at + Offset(mShakeDistance, KVCaveInBase), 1, nullptr,
           "The distance that the camera will move from its true location when shaking.");
}

void KVCaveInBase::OnAddCaveIn()
{
  // These starting values are what remains when the text is short: "mine rubble 2.5" gives x = 2.5
  // and y = 0, and a null input adds an entry with empty names and no offset.
  char building[256] = "", prop[256] = "";
  F32 x = 0.0f, y = 0.0f;
  if (mCaveInInput)
    std::sscanf(mCaveInInput, "%255s %255s %g %g", building, prop, &x, &y);
  mCaveIns.push_back({StringTable->insert(building, false), StringTable->insert(prop, false), x, y});
}

bool KVCaveInBase::SaveToFile(FileStream &stream)
{
  WriteFloat(stream, mShakeTime);
  WriteFloat(stream, mShakeDistance);
  stream.WriteInt(S32(mCaveIns.size()));
  // Four values per entry, the two names before the two offsets; the reader relies on this
  // grouping.
  for (const Entry &e : mCaveIns) {
    stream.WriteString(e.building);
    stream.WriteString(e.prop);
    WriteFloat(stream, e.x);
    WriteFloat(stream, e.y);
  }
  return stream.IsGood();
}

bool KVCaveInBase::LoadFromFile(FileStream &stream)
{
  mShakeTime = stream.ReadFloat();
  mShakeDistance = stream.ReadFloat();
  const S32 n = ReadCount(stream);
  if (n < 0)
    return false;
  mCaveIns.clear();
  for (S32 i = 0; i < n; i++) {
    // Filled one statement at a time so that the reads follow the saved order.
    Entry e;
    e.building = ReadName(stream);
    e.prop = ReadName(stream);
    e.x = stream.ReadFloat();
    e.y = stream.ReadFloat();
    mCaveIns.push_back(e);
  }
  return stream.IsGood();
}

} // namespace KVG
