// Disaster scenario objects: a second copy of a disaster datablock's blocks,
// applied to a datablock of their kind (ApplyToDatablock,
// "CopyScenarioToDatablock"). The disaster settings keep one per type in
// each frame. A kind object made by default takes the values of the bottom
// frames of the disaster managers.
#pragma once

#include "console/sim/simObject.h"
#include "game/World/Disasters/kvDisaster.h"

namespace KVG {

class FileStream;
class KVDisasterData;

// The second base is what lets the field validators work on scenarios: they get a SimObject, cast
// it across to KVDisasterBlockOwner and ask for the block there. Used on its own, this class
// serves the types that have no kind block.
class KVDisasterScenario : public SimObject, public KVDisasterBlockOwner {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(KVDisasterScenario);
  // Static, so it is not dispatched: a derived class must call its parent's version or the common
  // fields are missing from it.
  static void initPersistFields();

  // False means nothing was copied. This version accepts any disaster datablock, the kinds only
  // their own.
  virtual bool ApplyToDatablock(KVDisasterData *datablock);
  // Writes the blocks alone, without the type or class, so the reader must already have made an
  // object of the right class, for instance with MakeScenarioForType.
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  // The common and kind blocks of an object of the same class.
  virtual void CopyBlocksFrom(KVDisasterScenario *other);

  // Points into this object, so it must not be deleted or kept longer than the scenario.
  KVDisasterBase *GetCommonBlock() override { return &mBase; }

  // Copied as a whole in both directions, so a setting added to the block needs no change in the
  // scenario classes, only in the block's own assignment and record.
  KVDisasterBase mBase;

protected:
  // The values of the managers' bottom frames for the type (see above).
  void TakeManagerDefaults(S32 type);
};

// The pattern for the kinds below: the common block is inherited, one kind block is added as
// mKind, and the overrides treat the two together.
class KVDroughtScenario : public KVDisasterScenario {
  // The generated bodies call Parent::, so this must name the direct base.
  typedef KVDisasterScenario Parent;

public:
  // Takes the managers' defaults, so a new object may already differ from the block's own initial
  // values.
  KVDroughtScenario();
  DECLARE_CONOBJECT(KVDroughtScenario);
  static void initPersistFields();
  // Uses a dynamic cast, so a datablock class derived from KVDroughtData would be accepted too.
  // CopyBlocksFrom is stricter and wants the very same class.
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  // Returned as a plain console object; whoever needs the block casts it to the type expected and
  // gets null for another kind.
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVDroughtBase mKind;
};

// The spread, burn and damage settings are all in the one block, so the class itself has no fire
// logic.
class KVFireScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  // Runs after the base constructor, which takes no defaults itself, so the managers are asked
  // once per object.
  KVFireScenario();
  DECLARE_CONOBJECT(KVFireScenario);
  static void initPersistFields();
  // Copies the fire block before the common one, but only after the datablock proved to be a
  // KVFireData; a refusal leaves both as they were.
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  // Does nothing, and says nothing, when the other object is null, this object itself or of
  // another class.
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVFireBase mKind;
};

// The drought and fire datablocks (their disasters are the kind areas').
class KVDroughtData : public KVDisasterData {
  // KVDisasterData brings the common block, so only the drought part is added here.
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVDroughtData);
  static void initPersistFields();
  // The parent's part is written first and the drought value after it. LoadParams reads in the
  // same order and stops if the parent's part fails.
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  // The reverse of ApplyToDatablock; false when the scenario is not a drought one, with nothing
  // copied.
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  // The same block type as in KVDroughtScenario, which is what allows a plain assignment between
  // the two.
  KVDroughtBase mKind;
};

// Unlike the drought datablock, which keeps the inherited start test, this one has its own
// CanCreate.
class KVFireData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVFireData);
  static void initPersistFields();
  // Not generated by the macro that supplies the other bodies, so it needs a definition written by
  // hand.
  bool CanCreate(KVGameObj *target) override;
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVFireBase mKind;
};

// Besides plain numbers its block keeps a list of name pairs, which is copied and not shared:
// later changes to a scenario do not reach a datablock until it is applied again.
class KVMagicCurseScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  KVMagicCurseScenario();
  DECLARE_CONOBJECT(KVMagicCurseScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  // The validator of addMagicCurse reaches the block through this. If it returned anything but the
  // curse block, the assigned text would be dropped without a message.
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVMagicCurseBase mKind;
};

// Scripts can add curses to the datablock directly with the same field as on the scenario, since
// both register the block's fields.
class KVMagicCurseData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVMagicCurseData);
  static void initPersistFields();
  bool CanCreate(KVGameObj *target) override;
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  // Replaces the scenario's curse list; entries it had before are not merged.
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVMagicCurseBase mKind;
};

// Holds the shake settings and the list of buildings with their props and offsets, taken over from
// the managers when it is made.
class KVCaveInScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  KVCaveInScenario();
  DECLARE_CONOBJECT(KVCaveInScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  // False can come after the common block was read, so an object that failed to load should not be
  // applied.
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVCaveInBase mKind;
};

// mTarget lies outside mKind, so it is neither saved with the parameters nor copied to a scenario.
// It belongs to the datablock and not to one disaster, so another CanCreate replaces it; read it
// before the next test.
class KVCaveInData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVCaveInData);
  static void initPersistFields();
  bool CanCreate(KVGameObj *target) override;
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVCaveInBase mKind;
  // The building the last CanCreate chose.
  S32 mTarget = 0;
};

// The static registration in this module covers drought, fire, curse and cave-in only. For this
// and the later kinds MakeScenarioForType gives a plain scenario until SetScenarioMaker has been
// called for their type.
class KVEarthquakeScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  // KV_SCENARIO_BLOCK_BODY does not provide the constructor, so a source using that macro writes
  // it itself, with the call to TakeManagerDefaults if defaults are wanted.
  KVEarthquakeScenario();
  DECLARE_CONOBJECT(KVEarthquakeScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVEarthquakeBase mKind;
};

// Keeps the inherited CanCreate, so the requirements alone decide whether it may start.
class KVEarthquakeData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVEarthquakeData);
  // Also left out of KV_SCENARIO_BLOCK_BODY, which defines initPersistFields for the scenario
  // only; the datablock's version has to be written separately.
  static void initPersistFields();
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVEarthquakeBase mKind;
};

// Shares the block type KVFamineBase with KVFamineData; changing the type in one class without the
// other breaks the assignments between them.
class KVFamineScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  KVFamineScenario();
  DECLARE_CONOBJECT(KVFamineScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVFamineBase mKind;
};

// Has no start test of its own, like the drought, earthquake and tornado datablocks.
class KVFamineData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVFamineData);
  static void initPersistFields();
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVFamineBase mKind;
};

// Illness is type 8, and that number, not the class, selects the maker and the managers' bottom
// scenario.
class KVIllnessScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  KVIllnessScenario();
  DECLARE_CONOBJECT(KVIllnessScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVIllnessBase mKind;
};

// Overrides the start test, so its rule for starting can differ from the common check of
// requirements.
class KVIllnessData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVIllnessData);
  static void initPersistFields();
  bool CanCreate(KVGameObj *target) override;
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVIllnessBase mKind;
};

// Plague is type 0, a valid type, so tests for a type must go through IsDisasterType and not
// compare with zero.
class KVPlagueScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  KVPlagueScenario();
  DECLARE_CONOBJECT(KVPlagueScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVPlagueBase mKind;
};

// The block goes to and from KVPlagueScenario; a scenario of another kind is refused by the cast.
class KVPlagueData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVPlagueData);
  static void initPersistFields();
  bool CanCreate(KVGameObj *target) override;
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVPlagueBase mKind;
};

// Carries only the tornado settings; the object name kept in the datablock has no counterpart
// here.
class KVTornadoScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  KVTornadoScenario();
  DECLARE_CONOBJECT(KVTornadoScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVTornadoBase mKind;
};

// mObject is separate from mKind, so applying a scenario changes the settings but leaves the
// chosen object alone.
class KVTornadoData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVTornadoData);
  static void initPersistFields();
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVTornadoBase mKind;
  // The game-object datablock of the body.
  StringTableEntry mObject = nullptr;
};

// Made by a script it takes no defaults; for a type (11, 12) the managers'.
class KVScenarioScenario : public KVDisasterScenario {
  typedef KVDisasterScenario Parent;

public:
  // The default -1 is no disaster type and lets the console make the object without arguments.
  // Makers take no parameters, so types 11 and 12 need a maker each that passes its own number.
  // The explicit keeps a bare number from turning into a scenario.
  explicit KVScenarioScenario(S32 type = -1);
  DECLARE_CONOBJECT(KVScenarioScenario);
  static void initPersistFields();
  bool ApplyToDatablock(KVDisasterData *datablock) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  void CopyBlocksFrom(KVDisasterScenario *other) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }

  KVScenarioBase mKind;
};

// One datablock class for both types that use KVScenarioScenario, so the class alone does not tell
// which of the two it is for.
class KVScenarioDisasterData : public KVDisasterData {
  typedef KVDisasterData Parent;

public:
  DECLARE_CONOBJECT(KVScenarioDisasterData);
  static void initPersistFields();
  bool CanCreate(KVGameObj *target) override;
  bool SaveParams(FileStream &stream) override;
  bool LoadParams(FileStream &stream) override;
  bool CopyToScenario(KVDisasterScenario *scenario) override;
  ConsoleObject *GetKindBlock() override { return &mKind; }
  KVScenarioBase mKind;
};

// A new, unregistered scenario object of the type's class (a plain one for
// the kinds whose class is not built); kind areas add theirs.
KVDisasterScenario *MakeScenarioForType(S32 type);
// A plain function pointer without state. It must return a new object on each call, because the
// result passes to the caller.
typedef KVDisasterScenario *(*ScenarioMaker)();
// Affects only scenarios made afterwards, so set the maker before the first MakeScenarioForType
// for that type; setting it during static initialisation works.
void SetScenarioMaker(S32 type, ScenarioMaker maker);

// What a scenario kind and its data block do with the one block of fields
// they share (member, in both): the scenario's fields, the copies each way,
// and the saved forms of both. The kinds' sources instantiate it.
#define KV_SCENARIO_BLOCK_BODY(Scenario, Data, member)                                             \
  void Scenario::initPersistFields()                                                               \
  {                                                                                                \
    decltype(member)::AddFields(Offset(member, Scenario));                                         \
    Parent::initPersistFields();                                                                   \
  }                                                                                                \
  bool Scenario::ApplyToDatablock(KVDisasterData *datablock)                                       \
  {                                                                                                \
    Data *data = dynamic_cast<Data *>(datablock);                                                  \
    if (!data)                                                                                     \
      return false;                                                                                \
    data->member = member;                                                                         \
    data->mBase = mBase;                                                                           \
    return true;                                                                                   \
  }                                                                                                \
  bool Scenario::SaveToFile(FileStream &stream) { return mBase.SaveToFile(stream) && member.SaveToFile(stream); } \
  bool Scenario::LoadFromFile(FileStream &stream)                                                  \
  {                                                                                                \
    return mBase.LoadFromFile(stream) && member.LoadFromFile(stream);                              \
  }                                                                                                \
  void Scenario::CopyBlocksFrom(KVDisasterScenario *other)                                         \
  {                                                                                                \
    Scenario *same = dynamic_cast<Scenario *>(other);                                              \
    if (same && same != this && typeid(*other) == typeid(*this)) {                                 \
      mBase = same->mBase;                                                                         \
      member = same->member;                                                                       \
    }                                                                                              \
  }                                                                                                \
  bool Data::SaveParams(FileStream &stream) { return Parent::SaveParams(stream) && member.SaveToFile(stream); } \
  bool Data::LoadParams(FileStream &stream) { return Parent::LoadParams(stream) && member.LoadFromFile(stream); } \
  bool Data::CopyToScenario(KVDisasterScenario *scenario)                                          \
  {                                                                                                \
    Scenario *kind = dynamic_cast<Scenario *>(scenario);                                           \
    if (!kind)                                                                                     \
      return false;                                                                                \
    Parent::CopyToScenario(scenario);                                                              \
    kind->member = member;                                                                         \
    return true;                                                                                   \
  }

} // namespace KVG
