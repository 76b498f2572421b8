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

KVDisasterBlockOwner *OwnerOf(SimObject *object) { return dynamic_cast<KVDisasterBlockOwner *>(object); }

void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

StringTableEntry ReadName(FileStream &stream) { return StringTable->insert(stream.ReadString().CStr(), false); }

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
      if (block->mBoostInput && std::sscanf(block->mBoostInput, "%f %511s", &boost, function) == 2)
        block->mBoosts.push_back({boost, StringTable->insert(function, false)});
      else
        Con::errorf("boostChance in disaster datablock does not contain a boost                     chance and a "
                    "boost check script function");
      return;
    }
    GameBaseData *input = block->mRequirementInput;
    block->mRequirementInput = nullptr;
    if (!IsGameObjData(input)) {
      Con::errorf(mIndex == 0 ? "%s: the requirement could not be added" : "%s: the requirement could not be removed",
                  object->getName() ? object->getName() : "disaster");
      return;
    }
    auto &set = block->mRequirements;
    for (auto it = set.begin(); it != set.end(); ++it)
      if (static_cast<SimDataBlock *>(*it) == static_cast<SimDataBlock *>(input)) {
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

} // namespace

void ReadTwoWords(const char *text, char first[256], char second[256])
{
  first[0] = second[0] = 0;
  if (text)
    std::sscanf(text, "%255s %255s", first, second);
}

// ---- KVDisasterBase ----

KVDisasterBase &KVDisasterBase::operator=(const KVDisasterBase &other)
{
  if (this != &other) {
    mRequirements = other.mRequirements;
    mChance = other.mChance;
    mDuration = other.mDuration;
    mBoosts = other.mBoosts;
  }
  return *this;
}

void KVDisasterBase::AddFields(dsize_t at)
{
  addFieldWithValidator("addRequirement", TypeGameBaseDataPtr, at + Offset(mRequirementInput, KVDisasterBase),
                        &gAddRequirement, "Used to add a required building to the disaster list.");
  addFieldWithValidator("removeRequirement", TypeGameBaseDataPtr, at + Offset(mRequirementInput, KVDisasterBase),
                        &gRemoveRequirement, "Used to remove a required building from the disaster list.");
  addField("chance", TypeF32, at + Offset(mChance, KVDisasterBase), 1, nullptr,
           "This is the percentage chance that when this disaster is chosen, the disaster is created. (0 - 100).");
  addField("duration", TypeF32, at + Offset(mDuration, KVDisasterBase), 1, nullptr,
           "This is the length of time the disaster will last before it is destroyed.  (time in seconds)");
  addFieldWithValidator("addChanceBoost", TypeString, at + Offset(mBoostInput, KVDisasterBase), &gAddBoost,
                        "Used to add a boost to the chance of a disaster occurring");
}

bool KVDisasterBase::SaveToFile(FileStream &stream)
{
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

bool KVDisasterBase::LoadFromFile(FileStream &stream)
{
  mRequirements.clear();
  const S32 n = stream.ReadInt();
  if (n < 0 || !stream.IsGood())
    return false;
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

// ---- kind blocks ----

KVDroughtBase &KVDroughtBase::operator=(const KVDroughtBase &other)
{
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
  stream.WriteInt(mSpreadCount);
  for (F32 value : {mSpreadTime, mSpreadChance, mSpreadRadius, mSpreadStrength, mDamageTime, mDamageStrength,
                    mBurnTime, mBurnStrength, mBurnMax})
    WriteFloat(stream, value);
  return stream.IsGood();
}

bool KVFireBase::LoadFromFile(FileStream &stream)
{
  mSpreadCount = stream.ReadInt();
  for (F32 *value : {&mSpreadTime, &mSpreadChance, &mSpreadRadius, &mSpreadStrength, &mDamageTime,
                     &mDamageStrength, &mBurnTime, &mBurnStrength, &mBurnMax})
    *value = stream.ReadFloat();
  return stream.IsGood();
}

} // namespace KVG
