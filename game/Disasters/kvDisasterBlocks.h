// The parameter blocks of the disasters. One block class is embedded both in
// a disaster's datablock and in a disaster scenario object; both owners
// register the block's fields bound to their own copy (AddFields with the
// block's offset inside the owner). Blocks write and read their records on
// a FileStream and are assigned from blocks of their class.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "console/core/consoleObject.h"
#include "console/sim/simObject.h"
#include "game/Spawn/spawnLinks.h"

class GameBaseData;
class SimDataBlock;

namespace KVG {

class FileStream;
class KVDisasterBase;
class KVAttackDisasterBase;

// What the validators ask of a datablock or scenario object: its blocks.
class KVDisasterBlockOwner {
public:
  virtual ~KVDisasterBlockOwner() = default;
  virtual KVDisasterBase *GetCommonBlock() = 0;
  // The kind block (a KVDroughtBase, a KVFireBase ...), null without one.
  virtual ConsoleObject *GetKindBlock() { return nullptr; }
  virtual KVAttackDisasterBase *GetAttackBlock() { return nullptr; }
};

// The common block: requirements, chance, duration and chance boosts.
class KVDisasterBase : public ConsoleObject {
public:
  struct Boost {
    F32 boost;
    StringTableEntry function;
  };

  KVDisasterBase() = default;
  KVDisasterBase &operator=(const KVDisasterBase &other);

  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);

  // The chance plus the boosts whose script function answers true.
  F32 GetChance() const;

  static void AddFields(dsize_t blockOffset);

  // The required datablocks (game object datablocks), in the order added.
  std::vector<SimObjectPtr<SimDataBlock>> mRequirements;
  F32 mChance = 100.0f;
  F32 mDuration = 0.0f;
  GameBaseData *mRequirementInput = nullptr;
  StringTableEntry mBoostInput = nullptr;
  std::vector<Boost> mBoosts;
};

class KVDroughtBase : public ConsoleObject {
public:
  KVDroughtBase() = default;
  KVDroughtBase &operator=(const KVDroughtBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);

  F32 mCost = 1.0f;
};

class KVFireBase : public ConsoleObject {
public:
  KVFireBase() = default;
  KVFireBase &operator=(const KVFireBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);

  F32 mStartStrength = 1.0f;
  S32 mSpreadCount = 1;
  F32 mSpreadTime = 15.0f;
  F32 mSpreadChance = 20.0f;
  F32 mSpreadRadius = 30.0f;
  F32 mSpreadStrength = 4.0f;
  F32 mBurnTime = 15.0f;
  F32 mBurnStrength = 1.0f;
  F32 mBurnMax = 4.0f;
  F32 mDamageTime = 15.0f;
  F32 mDamageStrength = 10.0f;
};

// The magic curse's block: pairs of words (their meaning is the curse's).
class KVMagicCurseBase : public ConsoleObject {
public:
  KVMagicCurseBase() = default;
  KVMagicCurseBase &operator=(const KVMagicCurseBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);
  void OnAddCurse();

  F32 mCurseTime = 60.0f;
  std::vector<std::pair<StringTableEntry, StringTableEntry>> mCurses;
  F32 mDeathChance = 50.0f;
  StringTableEntry mCurseInput = nullptr;
};

class KVCaveInBase : public ConsoleObject {
public:
  struct Entry {
    StringTableEntry building;
    StringTableEntry prop;
    F32 x, y;
  };
  KVCaveInBase() = default;
  KVCaveInBase &operator=(const KVCaveInBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);
  void OnAddCaveIn();

  F32 mShakeTime = 1.5f;
  F32 mShakeDistance = 0.25f;
  std::vector<Entry> mCaveIns;
  StringTableEntry mCaveInInput = nullptr;
};

class KVEarthquakeBase : public ConsoleObject {
public:
  KVEarthquakeBase() = default;
  KVEarthquakeBase &operator=(const KVEarthquakeBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);

  F32 mShakeDistance = 1.0f;
  F32 mDamageLow = 20.0f;
  F32 mDamageHigh = 30.0f;
};

// The carry keeps the fractions that earlier famines of the datablock left.
class KVFamineBase : public ConsoleObject {
public:
  KVFamineBase() = default;
  KVFamineBase &operator=(const KVFamineBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);

  S32 mResource = 5;
  F32 mCost = 1.0f;
  F32 mCarry = 0.0f;
};

class KVTornadoBase : public ConsoleObject {
public:
  KVTornadoBase() = default;
  KVTornadoBase &operator=(const KVTornadoBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);

  F32 mTravelAngle = 10.0f;
  F32 mTravelRandom = 20.0f;
  F32 mTravelTimeLow = 0.5f;
  F32 mTravelTimeHigh = 2.0f;
  F32 mTravelSpeedLow = 5.0f;
  F32 mTravelSpeedHigh = 10.0f;
  F32 mRadius = 10.0f;
  F32 mDamage = 1.0f;
};

class KVIllnessBase : public ConsoleObject {
public:
  KVIllnessBase() = default;
  KVIllnessBase &operator=(const KVIllnessBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);

  S32 mSpreadCount = 1;
  F32 mSpreadTime = 15.0f;
  F32 mSpreadChance = 20.0f;
  F32 mSpreadRadius = 30.0f;
  F32 mIllnessTime = 60.0f;
  F32 mDeathChance = 50.0f;
};

// The chosen produce is set by the plague datablock's CanCreate.
class KVPlagueBase : public ConsoleObject {
public:
  KVPlagueBase() = default;
  KVPlagueBase &operator=(const KVPlagueBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);
  void OnAddProduce();

  F32 mProduceRate = 0.5f;
  std::vector<StringTableEntry> mProduce;
  StringTableEntry mChosen = nullptr;
  StringTableEntry mPests = nullptr;
  S32 mPestCount = 0;
  S32 mMinPestCount = 0;
  StringTableEntry mProduceInput = nullptr;
};

// The train heist and repair rail block: the reported type and the trains.
class KVScenarioBase : public ConsoleObject {
public:
  KVScenarioBase() = default;
  KVScenarioBase &operator=(const KVScenarioBase &other);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  static void AddFields(dsize_t blockOffset);
  void OnAddTrain();

  S32 mType = 13;
  StringTableEntry mCallback = nullptr;
  std::vector<std::pair<StringTableEntry, StringTableEntry>> mTrains;
  StringTableEntry mTrainInput = nullptr;
};

// One field of a block: its name, console type, offset inside the block,
// help text and, for an input field, the validator that takes the value in.
struct BlockField {
  const char *name;
  S32 type;
  dsize_t offset;
  const char *help;
  TypeValidator *validator = nullptr;
};
// Registers a block's fields, in the order given, at the block's offset
// inside its owner.
void AddBlockFields(dsize_t blockOffset, std::initializer_list<BlockField> fields);

// Reads two words of at most 255 characters each; a missing word is "".
void ReadTwoWords(const char *text, char first[256], char second[256]);

} // namespace KVG
