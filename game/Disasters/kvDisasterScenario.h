// Disaster scenario objects: a second copy of a disaster datablock's blocks,
// applied to a datablock of their kind (ApplyToDatablock,
// "CopyScenarioToDatablock"). The disaster settings keep one per type in
// each frame. A kind object made by default takes the values of the bottom
// frames of the disaster managers.
#pragma once

#include <typeinfo>

#include "console/sim/simObject.h"
#include "game/Disasters/kvDisaster.h"

namespace KVG {

class FileStream;
class KVDisasterData;

class KVDisasterScenario : public SimObject, public KVDisasterBlockOwner {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(KVDisasterScenario);
  static void initPersistFields();

  virtual bool ApplyToDatablock(KVDisasterData *datablock);
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  // The common and kind blocks of an object of the same class.
  virtual void CopyBlocksFrom(KVDisasterScenario *other);

  KVDisasterBase *GetCommonBlock() override { return &mBase; }

  KVDisasterBase mBase;

protected:
  // The values of the managers' bottom frames for the type (see above).
  void TakeManagerDefaults(S32 type);
};

// A kind's scenario class and its datablock class share one block of fields
// (mKind): the scenario's fields, the copies each way and the saved forms of
// both come from these two templates; a kind's classes only name themselves
// (and add what their kind does). Self is the kind's own class.
template <class Self, class Data, class Block> class KVKindScenario : public KVDisasterScenario {
public:
  typedef KVDisasterScenario Parent;

  static void initPersistFields()
  {
    Block::AddFields(Offset(mKind, Self));
    Parent::initPersistFields();
  }
  bool ApplyToDatablock(KVDisasterData *datablock) override
  {
    Data *data = dynamic_cast<Data *>(datablock);
    if (!data)
      return false;
    data->mKind = mKind;
    data->mBase = mBase;
    return true;
  }
  bool SaveToFile(FileStream &stream) override { return mBase.SaveToFile(stream) && mKind.SaveToFile(stream); }
  bool LoadFromFile(FileStream &stream) override { return mBase.LoadFromFile(stream) && mKind.LoadFromFile(stream); }
  void CopyBlocksFrom(KVDisasterScenario *other) override
  {
    Self *same = dynamic_cast<Self *>(other);
    if (same && same != this && typeid(*other) == typeid(*this)) {
      mBase = same->mBase;
      mKind = same->mKind;
    }
  }
  ConsoleObject *GetKindBlock() override { return &mKind; }

  Block mKind;
};

template <class Self, class Scenario, class Block> class KVKindData : public KVDisasterData {
public:
  typedef KVDisasterData Parent;

  static void initPersistFields()
  {
    Parent::initPersistFields();
    Block::AddFields(Offset(mKind, Self));
  }
  bool SaveParams(FileStream &stream) override { return Parent::SaveParams(stream) && mKind.SaveToFile(stream); }
  bool LoadParams(FileStream &stream) override { return Parent::LoadParams(stream) && mKind.LoadFromFile(stream); }
  bool CopyToScenario(KVDisasterScenario *scenario) override
  {
    Scenario *kind = dynamic_cast<Scenario *>(scenario);
    if (!kind)
      return false;
    Parent::CopyToScenario(scenario);
    kind->mKind = mKind;
    return true;
  }
  ConsoleObject *GetKindBlock() override { return &mKind; }

  Block mKind;
};

// A kind's scenario class: made by default it takes the managers' bottom
// frames of its type (here, where the object's class is its own).
#define KVG_KIND_SCENARIO_CLASS(Kind, Type)                                                        \
  class KV##Kind##Data;                                                                            \
  class KV##Kind##Scenario : public KVKindScenario<KV##Kind##Scenario, KV##Kind##Data, KV##Kind##Base> { \
  public:                                                                                          \
    typedef KVKindScenario<KV##Kind##Scenario, KV##Kind##Data, KV##Kind##Base> Parent;             \
    KV##Kind##Scenario() { TakeManagerDefaults(Type); }                                            \
    DECLARE_CONOBJECT(KV##Kind##Scenario);                                                         \
  };
#define KVG_KIND_DATA_PARENT(Kind) KVKindData<KV##Kind##Data, KV##Kind##Scenario, KV##Kind##Base>

KVG_KIND_SCENARIO_CLASS(Drought, DT_DROUGHT)
KVG_KIND_SCENARIO_CLASS(Fire, DT_FIRE)
KVG_KIND_SCENARIO_CLASS(MagicCurse, DT_MAGICCURSE)
KVG_KIND_SCENARIO_CLASS(CaveIn, DT_CAVEIN)
KVG_KIND_SCENARIO_CLASS(Earthquake, DT_EARTHQUAKE)
KVG_KIND_SCENARIO_CLASS(Famine, DT_FAMINE)
KVG_KIND_SCENARIO_CLASS(Illness, DT_ILLNESS)
KVG_KIND_SCENARIO_CLASS(Plague, DT_PLAGUE)
KVG_KIND_SCENARIO_CLASS(Tornado, DT_TORNADO)

// The train heist and repair rail share one class: made by a script it takes
// no defaults; for a type (11, 12) the managers'.
class KVScenarioDisasterData;
class KVScenarioScenario : public KVKindScenario<KVScenarioScenario, KVScenarioDisasterData, KVScenarioBase> {
public:
  typedef KVKindScenario<KVScenarioScenario, KVScenarioDisasterData, KVScenarioBase> Parent;
  explicit KVScenarioScenario(S32 type = -1) { TakeManagerDefaults(type); }
  DECLARE_CONOBJECT(KVScenarioScenario);
};

// The kinds' datablocks: the kinds whose start asks more than the common
// requirements override CanCreate in their own source.
#define KVG_KIND_DATA_CLASS(Kind, ...)                                                             \
  class KV##Kind##Data : public KVG_KIND_DATA_PARENT(Kind) {                                       \
  public:                                                                                          \
    typedef KVG_KIND_DATA_PARENT(Kind) Parent;                                                     \
    DECLARE_CONOBJECT(KV##Kind##Data);                                                             \
    __VA_ARGS__                                                                                    \
  };

KVG_KIND_DATA_CLASS(Drought)
KVG_KIND_DATA_CLASS(Fire, bool CanCreate(KVGameObj *target) override;)
KVG_KIND_DATA_CLASS(MagicCurse, bool CanCreate(KVGameObj *target) override;)
KVG_KIND_DATA_CLASS(Earthquake)
KVG_KIND_DATA_CLASS(Famine)
KVG_KIND_DATA_CLASS(Illness, bool CanCreate(KVGameObj *target) override;)
KVG_KIND_DATA_CLASS(Plague, bool CanCreate(KVGameObj *target) override;)

class KVCaveInData : public KVG_KIND_DATA_PARENT(CaveIn) {
public:
  typedef KVG_KIND_DATA_PARENT(CaveIn) Parent;
  DECLARE_CONOBJECT(KVCaveInData);
  bool CanCreate(KVGameObj *target) override;
  // The building the last CanCreate chose.
  S32 mTarget = 0;
};

class KVTornadoData : public KVG_KIND_DATA_PARENT(Tornado) {
public:
  typedef KVG_KIND_DATA_PARENT(Tornado) Parent;
  DECLARE_CONOBJECT(KVTornadoData);
  static void initPersistFields();
  // The game-object datablock of the body.
  StringTableEntry mObject = nullptr;
};

class KVScenarioDisasterData : public KVKindData<KVScenarioDisasterData, KVScenarioScenario, KVScenarioBase> {
public:
  typedef KVKindData<KVScenarioDisasterData, KVScenarioScenario, KVScenarioBase> Parent;
  DECLARE_CONOBJECT(KVScenarioDisasterData);
  bool CanCreate(KVGameObj *target) override;
};

#undef KVG_KIND_SCENARIO_CLASS
#undef KVG_KIND_DATA_CLASS
#undef KVG_KIND_DATA_PARENT

// A new, unregistered scenario object of the type's class (a plain one for
// the kinds whose class is not built); kind areas add theirs.
KVDisasterScenario *MakeScenarioForType(S32 type);
typedef KVDisasterScenario *(*ScenarioMaker)();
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
