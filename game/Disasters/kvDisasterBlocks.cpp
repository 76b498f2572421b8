/*
 * Takes script-assigned fields into the common block's lists and moves parameter blocks to and
 * from a stream. A field holds one value at a time, so list fields write to an input member and
 * their validator then adds the value to the list or removes it. The common block writes its
 * record by hand; the kind blocks go through BlockWriter and BlockReader, whose calls must come in
 * the same order both ways.
 */
#include "game/Disasters/kvDisasterBlocks.h"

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

KVDisasterBlockOwner *OwnerOf(SimObject *object) { return dynamic_cast<KVDisasterBlockOwner *>(object); }

void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

// Interning gives a pointer that stays valid after the temporary string read from the stream is
// gone.
StringTableEntry ReadName(FileStream &stream) { return StringTable->insert(stream.ReadString().CStr(), false); }

// One class does three jobs by index: 0 adds a requirement, 1 removes one, 2 adds a chance boost.
// It runs after the console has stored the raw value in the input member.
class CommonValidator : public TypeValidator {
public:
  explicit CommonValidator(S32 index) : mIndex(index) {}
  void validateType(SimObject *object, void *) override
  {
    KVDisasterBlockOwner *owner = OwnerOf(object);
    KVDisasterBase *block = owner ? owner->GetCommonBlock() : nullptr;
    if (!block)
      return;
    if (mIndex == 2) {
      F32 boost = 0.0f;
      char function[512] = "";
      // Both parts are needed: "12.5 IsWinter" adds 12.5 with the function IsWinter, while "12.5"
      // alone converts one item and is refused. Boosts are not checked for duplicates, so the same
      // text given twice counts twice.
      if (block->mBoostInput && std::sscanf(block->mBoostInput, "%f %511s", &boost, function) == 2)
        block->mBoosts.push_back({boost, StringTable->insert(function, false)});
      else
        Con::errorf("boostChance in disaster datablock does not contain a boost                     chance and a "
                    "boost check script function");
      return;
    }
    GameBaseData *input = block->mRequirementInput;
    // Emptied before the checks, so a refused datablock does not linger in the input member.
    block->mRequirementInput = nullptr;
    if (!IsGameObjData(input)) {
      Con::errorf(mIndex == 0 ? "%s: the requirement could not be added" : "%s: the requirement could not be removed",
                  object->getName() ? object->getName() : "disaster");
      return;
    }
    auto &set = block->mRequirements;
    for (auto it = set.begin(); it != set.end(); ++it)
      if (static_cast<SimDataBlock *>(*it) == static_cast<SimDataBlock *>(input)) {
        // The return below covers both jobs: adding a datablock already listed changes nothing,
        // and after an erase the loop must not go on with the invalid iterator.
        if (mIndex == 1)
          set.erase(it);
        return;
      }
    if (mIndex == 0)
      set.emplace_back(input);
  }
  S32 mIndex;
};

CommonValidator gAddRequirement(0), gRemoveRequirement(1), gAddBoost(2);

// Folds a failed stream and an out-of-range count into -1, so a damaged count cannot start a huge
// loop.
S32 ReadListCount(FileStream &stream)
{
  const S32 n = stream.ReadInt();
  return stream.IsGood() && n >= 0 && n <= 100000 ? n : -1;
}

} // namespace

void AddBlockFields(dsize_t at, std::initializer_list<BlockField> fields)
{
  // A field's final offset is the block's place plus the member's: a block at 200 with a member at
  // 16 registers 216.
  for (const BlockField &f : fields)
    if (f.validator)
      ConsoleObject::addFieldWithValidator(f.name, f.type, at + f.offset, f.validator, f.help);
    else
      ConsoleObject::addField(f.name, f.type, at + f.offset, 1, nullptr, f.help);
}

void ReadTwoWords(const char *text, char first[256], char second[256])
{
  // sscanf leaves a buffer untouched when its word is missing, so both are emptied first.
  first[0] = second[0] = 0;
  if (text)
    std::sscanf(text, "%255s %255s", first, second);
}

// ---- KVDisasterBase ----

void KVDisasterBase::AddFields(dsize_t at)
{
  // Adding and removing share one input member; only the validator tells them apart.
  AddBlockFields(at, {
    {"addRequirement", TypeGameBaseDataPtr, Offset(mRequirementInput, KVDisasterBase), "Used to add a required building to the disaster list.", &gAddRequirement},
    {"removeRequirement", TypeGameBaseDataPtr, Offset(mRequirementInput, KVDisasterBase), "Used to remove a required building from the disaster list.", &gRemoveRequirement},
    {"chance", TypeF32, Offset(mChance, KVDisasterBase), "This is the percentage chance that when this disaster is chosen, the disaster is created. (0 - 100)."},
    {"duration", TypeF32, Offset(mDuration, KVDisasterBase), "This is the length of time the disaster will last before it is destroyed.  (time in seconds)"},
    {"addChanceBoost", TypeString, Offset(mBoostInput, KVDisasterBase), "Used to add a boost to the chance of a disaster occurring", &gAddBoost},
  });
}

bool KVDisasterBase::SaveToFile(FileStream &stream)
{
  // Requirements are saved by name, so deleted and unnamed ones are left out. Collecting the names
  // first keeps the written count equal to the strings that follow.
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
    stream.WriteString(boost.function ? boost.function : "");
  }
  return stream.IsGood();
}

// Replaces the block's values as it reads, so a failed load leaves it partly changed.
bool KVDisasterBase::LoadFromFile(FileStream &stream)
{
  mRequirements.clear();
  const S32 n = stream.ReadInt();
  if (n < 0 || !stream.IsGood())
    return false;
  // The name is read even if no datablock answers to it; that requirement is dropped and the
  // stream stays in step.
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
    const F32 boost = stream.ReadFloat();
    mBoosts.push_back({boost, ReadName(stream)});
  }
  return stream.IsGood();
}

// The sum is not clamped: a chance of 90 with a boost of 20 that applies gives 110, and a boost
// whose function answers false adds nothing.
F32 KVDisasterBase::GetChance() const
{
  F32 chance = mChance;
  // A boost's function may change the list: the entries are copied first.
  const std::vector<Boost> boosts = mBoosts;
  for (const Boost &boost : boosts)
    if (boost.function && dAtob(Con::executeFunctionV(1, boost.function)))
      chance += boost.boost;
  return chance;
}

// ---- the saved members of a kind block ----

BlockWriter &BlockWriter::operator()(S32 &value)
{
  mStream.WriteInt(value);
  return *this;
}

BlockWriter &BlockWriter::operator()(F32 &value)
{
  WriteFloat(mStream, value);
  return *this;
}

// A null name is written as an empty string, since the reader expects a string in its place.
BlockWriter &BlockWriter::operator()(StringTableEntry &name)
{
  mStream.WriteString(name ? name : "");
  return *this;
}

void BlockWriter::WriteCount(S32 count) { mStream.WriteInt(count); }
bool BlockWriter::Good() const { return mStream.IsGood(); }

// After a failed list count the value keeps what it held. A stream that fails here is noticed only
// in Good.
BlockReader &BlockReader::operator()(S32 &value)
{
  if (!mFailed)
    value = mStream.ReadInt();
  return *this;
}

BlockReader &BlockReader::operator()(F32 &value)
{
  if (!mFailed)
    value = mStream.ReadFloat();
  return *this;
}

BlockReader &BlockReader::operator()(StringTableEntry &name)
{
  if (!mFailed)
    name = ReadName(mStream);
  return *this;
}

S32 BlockReader::ReadCount()
{
  const S32 count = mFailed ? -1 : ReadListCount(mStream);
  // The failure sticks, because a reader that has failed gets -1 again for each later count.
  mFailed = count < 0;
  return count;
}

bool BlockReader::Good() const { return !mFailed && mStream.IsGood(); }

} // namespace KVG
