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
KindValidator<KVMagicCurseBase> gCurseValidator(&KVMagicCurseBase::OnAddCurse);
KindValidator<KVCaveInBase> gCaveInValidator(&KVCaveInBase::OnAddCaveIn);
KindValidator<KVPlagueBase> gProduceValidator(&KVPlagueBase::OnAddProduce);
KindValidator<KVScenarioBase> gTrainValidator(&KVScenarioBase::OnAddTrain);

S32 ReadCount(FileStream &stream)
{
  const S32 n = stream.ReadInt();
  return stream.IsGood() && n >= 0 && n <= 100000 ? n : -1;
}

} // namespace

void AddBlockFields(dsize_t at, std::initializer_list<BlockField> fields)
{
  for (const BlockField &f : fields)
    if (f.validator)
      ConsoleObject::addFieldWithValidator(f.name, f.type, at + f.offset, f.validator, f.help);
    else
      ConsoleObject::addField(f.name, f.type, at + f.offset, 1, nullptr, f.help);
}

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
  AddBlockFields(at, {
    {"cost", TypeF32, Offset(mCost, KVDroughtBase), "This sets the rate that water increases at when this disaster is in-effect."},
  });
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
  AddBlockFields(at, {
    {"startStrength", TypeF32, Offset(mStartStrength, KVFireBase), "This is the fire strength of a building that just catches fire."},
    {"spreadCount", TypeS32, Offset(mSpreadCount, KVFireBase), "The maximum number of buildings that a fire can spread to in one spread timer iteration."},
    {"spreadTime", TypeF32, Offset(mSpreadTime, KVFireBase), "The duration of the spread timer (in seconds)."},
    {"spreadChance", TypeF32, Offset(mSpreadChance, KVFireBase), "The percentage (0-100) chance that a fire spreads to another building in one spread timer iteration."},
    {"spreadRadius", TypeF32, Offset(mSpreadRadius, KVFireBase), "The radius of effect a fire has, relating to spreading the fire to other buildings."},
    {"spreadStrength", TypeF32, Offset(mSpreadStrength, KVFireBase), "How much strength a fire gets every time the fire spreads."},
    {"burnTime", TypeF32, Offset(mBurnTime, KVFireBase), "This is how much time should pass before the fire gets harder to put out. (strength of fire)"},
    {"burnStrength", TypeF32, Offset(mBurnStrength, KVFireBase), "This is how much harder the fire gets to put out. (strength of fire)"},
    {"burnMax", TypeF32, Offset(mBurnMax, KVFireBase), "This is the hardest a fire can be to put out. (strength of fire)"},
    {"damageTime", TypeF32, Offset(mDamageTime, KVFireBase), "The duration of the damage timer."},
    {"damageStrength", TypeF32, Offset(mDamageStrength, KVFireBase), "How much damage is physically dealt to a building."},
  });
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
  AddBlockFields(at, {
    {"magicCurseTime", TypeF32, Offset(mCurseTime, KVMagicCurseBase), "This is how much time will pass before a character naturally recovers from a magic curse."},
    {"addMagicCurse", TypeString, Offset(mCurseInput, KVMagicCurseBase), "This sets the string id for the target that will be affected by the magic curse.", &gCurseValidator},
    {"deathChance", TypeF32, Offset(mDeathChance, KVMagicCurseBase), "The chance of a character dying instead of becoming better after the magic curse is complete."},
  });
}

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
  if (n < 0)
    return false;
  mCurses.clear();
  for (S32 i = 0; i < n; i++) {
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
  AddBlockFields(at, {
    {"addCaveIn", TypeString, Offset(mCaveInInput, KVCaveInBase), "Adds cave-in information: the building that will be disabled and the prop create in its place that.  The last two values are the prop's offset.", &gCaveInValidator},
    {"shakeTime", TypeF32, Offset(mShakeTime, KVCaveInBase), "The amount of time in seconds that the camera will shake."},
    {"shakeDistance", TypeF32, Offset(mShakeDistance, KVCaveInBase), "The distance that the camera will move from its true location when shaking."},
  });
}

void KVCaveInBase::OnAddCaveIn()
{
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
    Entry e;
    e.building = ReadName(stream);
    e.prop = ReadName(stream);
    e.x = stream.ReadFloat();
    e.y = stream.ReadFloat();
    mCaveIns.push_back(e);
  }
  return stream.IsGood();
}

// ---- earthquake ----

KVEarthquakeBase &KVEarthquakeBase::operator=(const KVEarthquakeBase &other)
{
  mShakeDistance = other.mShakeDistance;
  mDamageLow = other.mDamageLow;
  mDamageHigh = other.mDamageHigh;
  return *this;
}

void KVEarthquakeBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"shakeDistance", TypeF32, Offset(mShakeDistance, KVEarthquakeBase), "The max distance the camera will move from its true location."},
    {"damageLow", TypeF32, Offset(mDamageLow, KVEarthquakeBase), "The lowest amount of damage a building will take from the earthquake."},
    {"damageHigh", TypeF32, Offset(mDamageHigh, KVEarthquakeBase), "The highest amount of damage a building will take from the earthquake."},
  });
}

bool KVEarthquakeBase::SaveToFile(FileStream &stream)
{
  for (F32 value : {mShakeDistance, mDamageLow, mDamageHigh})
    WriteFloat(stream, value);
  return stream.IsGood();
}

bool KVEarthquakeBase::LoadFromFile(FileStream &stream)
{
  for (F32 *value : {&mShakeDistance, &mDamageLow, &mDamageHigh})
    *value = stream.ReadFloat();
  return stream.IsGood();
}

// ---- famine ----

KVFamineBase &KVFamineBase::operator=(const KVFamineBase &other)
{
  mResource = other.mResource;
  mCost = other.mCost;
  mCarry = other.mCarry;
  return *this;
}

void KVFamineBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"resource", TypeS32, Offset(mResource, KVFamineBase), "This is the resource that will be affected by the famine. (defaults to food)."},
    {"cost", TypeF32, Offset(mCost, KVFamineBase), "This is the percentage of the resource that will be removed when the famine strikes."},
  });
}

bool KVFamineBase::SaveToFile(FileStream &stream)
{
  stream.WriteInt(mResource);
  WriteFloat(stream, mCost);
  WriteFloat(stream, mCarry);
  return stream.IsGood();
}

bool KVFamineBase::LoadFromFile(FileStream &stream)
{
  mResource = stream.ReadInt();
  mCost = stream.ReadFloat();
  mCarry = stream.ReadFloat();
  return stream.IsGood();
}

// ---- tornado ----

KVTornadoBase &KVTornadoBase::operator=(const KVTornadoBase &other)
{
  if (this != &other) {
    mTravelAngle = other.mTravelAngle;
    mTravelRandom = other.mTravelRandom;
    mTravelTimeLow = other.mTravelTimeLow;
    mTravelTimeHigh = other.mTravelTimeHigh;
    mTravelSpeedLow = other.mTravelSpeedLow;
    mTravelSpeedHigh = other.mTravelSpeedHigh;
    mRadius = other.mRadius;
    mDamage = other.mDamage;
  }
  return *this;
}

void KVTornadoBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"travelAngle", TypeF32, Offset(mTravelAngle, KVTornadoBase), "The angle that the tornado will change direction within, making the tornado appear to steer."},
    {"travelRandom", TypeF32, Offset(mTravelRandom, KVTornadoBase), "The chance that the tornado will randomly change its course."},
    {"travelTimeLow", TypeF32, Offset(mTravelTimeLow, KVTornadoBase), "The shortest amount of time that a tornado will travel before changing directions."},
    {"travelTimeHigh", TypeF32, Offset(mTravelTimeHigh, KVTornadoBase), "The longest amont of time that a tornado will travel before changing directions."},
    {"travelSpeedLow", TypeF32, Offset(mTravelSpeedLow, KVTornadoBase), "The slowest speed in units/s that the tornado will travel at."},
    {"travelSpeedHigh", TypeF32, Offset(mTravelSpeedHigh, KVTornadoBase), "The fastest speed in units/s that the tornado will travel at."},
    {"radius", TypeF32, Offset(mRadius, KVTornadoBase), "The radius of destruction for the tornado."},
    {"damage", TypeF32, Offset(mDamage, KVTornadoBase), "How much damage the tornado does to buildings per second."},
  });
}

bool KVTornadoBase::SaveToFile(FileStream &stream)
{
  for (F32 value : {mTravelAngle, mTravelRandom, mTravelTimeLow, mTravelTimeHigh, mTravelSpeedLow, mTravelSpeedHigh,
                    mRadius, mDamage})
    WriteFloat(stream, value);
  return stream.IsGood();
}

bool KVTornadoBase::LoadFromFile(FileStream &stream)
{
  for (F32 *value : {&mTravelAngle, &mTravelRandom, &mTravelTimeLow, &mTravelTimeHigh, &mTravelSpeedLow,
                     &mTravelSpeedHigh, &mRadius, &mDamage})
    *value = stream.ReadFloat();
  return stream.IsGood();
}

// ---- illness ----

KVIllnessBase &KVIllnessBase::operator=(const KVIllnessBase &other)
{
  mSpreadCount = other.mSpreadCount;
  mSpreadTime = other.mSpreadTime;
  mSpreadChance = other.mSpreadChance;
  mSpreadRadius = other.mSpreadRadius;
  mIllnessTime = other.mIllnessTime;
  mDeathChance = other.mDeathChance;
  return *this;
}

void KVIllnessBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"spreadCount", TypeS32, Offset(mSpreadCount, KVIllnessBase), "The maximum number of civilians that an illness can spread to in one spread timer iteration."},
    {"spreadTime", TypeF32, Offset(mSpreadTime, KVIllnessBase), "The duration of the spread timer (in seconds)."},
    {"spreadChance", TypeF32, Offset(mSpreadChance, KVIllnessBase), "The percentage (0-100) chance that an illness spreads to another civilian in one spread timer iteration."},
    {"spreadRadius", TypeF32, Offset(mSpreadRadius, KVIllnessBase), "The radius of effect an illness has, relating to spreading the illness to other civilians."},
    {"illnessTime", TypeF32, Offset(mIllnessTime, KVIllnessBase), "This is how much time will pass before a character naturally recovers from an illness."},
    {"deathChance", TypeF32, Offset(mDeathChance, KVIllnessBase), "The chance of a character dying instead of becoming better after the illness is complete."},
  });
}

bool KVIllnessBase::SaveToFile(FileStream &stream)
{
  stream.WriteInt(mSpreadCount);
  for (F32 value : {mSpreadTime, mSpreadChance, mSpreadRadius, mIllnessTime, mDeathChance})
    WriteFloat(stream, value);
  return stream.IsGood();
}

bool KVIllnessBase::LoadFromFile(FileStream &stream)
{
  mSpreadCount = stream.ReadInt();
  for (F32 *value : {&mSpreadTime, &mSpreadChance, &mSpreadRadius, &mIllnessTime, &mDeathChance})
    *value = stream.ReadFloat();
  return stream.IsGood();
}

// ---- plague ----

KVPlagueBase &KVPlagueBase::operator=(const KVPlagueBase &other)
{
  if (this != &other) {
    mProduceRate = other.mProduceRate;
    mProduce = other.mProduce;
    mChosen = other.mChosen;
    mPests = other.mPests;
    mPestCount = other.mPestCount;
    mMinPestCount = other.mMinPestCount;
  }
  return *this;
}

void KVPlagueBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"addProduce", TypeString, Offset(mProduceInput, KVPlagueBase), "This sets the string id for the produce that will be affected by the plague.", &gProduceValidator},
    {"produceRate", TypeF32, Offset(mProduceRate, KVPlagueBase), "This will set the production rate for the plague produce."},
    {"pests", TypeString, Offset(mPests, KVPlagueBase), ""},
    {"pestCount", TypeS32, Offset(mPestCount, KVPlagueBase), "This will set the count of pests created."},
    {"minPestCount", TypeS32, Offset(mMinPestCount, KVPlagueBase), "This refers to the minimum number of pest that is will set the count of pests created."},
  });
}

void KVPlagueBase::OnAddProduce() { mProduce.push_back(StringTable->insert(mProduceInput ? mProduceInput : "", false)); }

bool KVPlagueBase::SaveToFile(FileStream &stream)
{
  WriteFloat(stream, mProduceRate);
  stream.WriteInt(S32(mProduce.size()));
  for (StringTableEntry name : mProduce)
    stream.WriteString(name ? name : "");
  stream.WriteInt(mPestCount);
  stream.WriteInt(mMinPestCount);
  stream.WriteString(mPests ? mPests : "");
  return stream.IsGood();
}

bool KVPlagueBase::LoadFromFile(FileStream &stream)
{
  mProduceRate = stream.ReadFloat();
  const S32 n = ReadCount(stream);
  if (n < 0)
    return false;
  mProduce.clear();
  for (S32 i = 0; i < n; i++)
    mProduce.push_back(ReadName(stream));
  mPestCount = stream.ReadInt();
  mMinPestCount = stream.ReadInt();
  mPests = ReadName(stream);
  return stream.IsGood();
}

// ---- scenario disaster ----

KVScenarioBase &KVScenarioBase::operator=(const KVScenarioBase &other)
{
  if (this != &other) {
    mType = other.mType;
    mCallback = other.mCallback;
    mTrains = other.mTrains;
  }
  return *this;
}

void KVScenarioBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"callback", TypeString, Offset(mCallback, KVScenarioBase), "This is the function that is called when the icon is selected that is linked to the scenario disaster."},
    {"addTrain", TypeString, Offset(mTrainInput, KVScenarioBase), "Adds a train type (texture) along with the icon associated with the train that will be disabled when the scenario disaster is created.", &gTrainValidator},
    {"type", TypeS32, Offset(mType, KVScenarioBase), "This is the type of the disaster that is created."},
  });
}

void KVScenarioBase::OnAddTrain()
{
  char text[512] = "";
  dStrncpy(text, mTrainInput ? mTrainInput : "", sizeof(text) - 1);
  char *space = dStrchr(text, ' ');
  if (!space)
    return;
  *space = 0;
  mTrains.emplace_back(StringTable->insert(text, false), StringTable->insert(space + 1, false));
}

bool KVScenarioBase::SaveToFile(FileStream &stream)
{
  stream.WriteInt(mType);
  stream.WriteString(mCallback ? mCallback : "");
  stream.WriteInt(S32(mTrains.size()));
  for (const auto &[train, icon] : mTrains) {
    stream.WriteString(train);
    stream.WriteString(icon);
  }
  return stream.IsGood();
}

bool KVScenarioBase::LoadFromFile(FileStream &stream)
{
  mType = stream.ReadInt();
  mCallback = ReadName(stream);
  const S32 n = ReadCount(stream);
  if (n < 0)
    return false;
  mTrains.clear();
  for (S32 i = 0; i < n; i++) {
    StringTableEntry train = ReadName(stream);
    mTrains.emplace_back(train, ReadName(stream));
  }
  return stream.IsGood();
}

} // namespace KVG
