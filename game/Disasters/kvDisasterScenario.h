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
  KVKindBlock *GetKindBlock() override { return &mKind; }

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
  KVKindBlock *GetKindBlock() override { return &mKind; }

  Block mKind;
};

// A kind is a row of kvDisasterKinds.h and its own header and source: the
// header declares its block KV<Kind>Base and, with one line, its scenario
// and datablock classes:
//   KVG_DISASTER_KIND_CLASSES(Drought, DT_DROUGHT)
//   KVG_DISASTER_KIND_CLASSES(Fire, DT_FIRE, bool CanCreate(KVGameObj *target) override;)
// (what follows the type are the datablock class's own members); its source
// registers both classes and the type's scenario class with one line:
//   KVG_IMPLEMENT_DISASTER_KIND(Drought, DT_DROUGHT)
// Made by default, a kind's scenario object takes the managers' bottom
// frames of its type (here, where the object's class is its own).
#define KVG_DISASTER_KIND_CLASSES(Kind, Type, ...)                                                 \
  class KV##Kind##Data;                                                                            \
  class KV##Kind##Scenario : public KVKindScenario<KV##Kind##Scenario, KV##Kind##Data, KV##Kind##Base> { \
  public:                                                                                          \
    typedef KVKindScenario<KV##Kind##Scenario, KV##Kind##Data, KV##Kind##Base> Parent;             \
    KV##Kind##Scenario() { TakeManagerDefaults(Type); }                                            \
    DECLARE_CONOBJECT(KV##Kind##Scenario);                                                         \
  };                                                                                               \
  class KV##Kind##Data : public KVKindData<KV##Kind##Data, KV##Kind##Scenario, KV##Kind##Base> {   \
  public:                                                                                          \
    typedef KVKindData<KV##Kind##Data, KV##Kind##Scenario, KV##Kind##Base> Parent;                 \
    DECLARE_CONOBJECT(KV##Kind##Data);                                                             \
    __VA_ARGS__                                                                                    \
  };

#define KVG_IMPLEMENT_DISASTER_KIND(Kind, Type)                                                    \
  IMPLEMENT_CONOBJECT(KV##Kind##Scenario);                                                         \
  IMPLEMENT_CO_DATABLOCK_V1(KV##Kind##Data);                                                       \
  static const bool gKV##Kind##ScenarioClass = (SetScenarioClass<KV##Kind##Scenario>(Type), true);

// A new, unregistered scenario object of the type's class (a plain one for
// the kinds whose class is not built), and whether an object is one; each
// kind sets its class.
KVDisasterScenario *MakeScenarioForType(S32 type);
bool IsScenarioOfType(S32 type, SimObject *object);
typedef KVDisasterScenario *(*ScenarioMaker)();
typedef bool (*ScenarioCheck)(SimObject *object);
void SetScenarioMaker(S32 type, ScenarioMaker maker, ScenarioCheck test);
template <class T> KVDisasterScenario *MakeScenarioOf() { return new T; }
template <class T> bool IsScenarioOf(SimObject *object) { return dynamic_cast<T *>(object) != nullptr; }
template <class T> void SetScenarioClass(S32 type) { SetScenarioMaker(type, MakeScenarioOf<T>, IsScenarioOf<T>); }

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
