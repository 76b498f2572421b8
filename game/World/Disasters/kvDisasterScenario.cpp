/*
 * Carries disaster settings between scenario objects, datablocks and streams, and picks the
 * scenario class for a disaster type. A new kind object first takes defaults from the disaster
 * managers; script fields or a saved record can then change it, and ApplyToDatablock copies the
 * result to a datablock of the matching kind. CopyToScenario goes the other way. The four kinds
 * built here differ only in their block, so one macro generates their bodies. The makers sit in a
 * table indexed by type, filled during static initialisation and open to other sources through
 * SetScenarioMaker.
 */
#include "game/World/Disasters/kvDisasterScenario.h"

#include <typeinfo>

#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/World/Disasters/kvDisaster.h"
#include "game/World/Disasters/kvDisasterManager.h"

namespace KVG {

// These make the classes known to the console, so that scripts can create them by name.
IMPLEMENT_CONOBJECT(KVDisasterScenario);
IMPLEMENT_CONOBJECT(KVDroughtScenario);
IMPLEMENT_CONOBJECT(KVFireScenario);
IMPLEMENT_CO_DATABLOCK_V1(KVDroughtData);
IMPLEMENT_CO_DATABLOCK_V1(KVFireData);
IMPLEMENT_CONOBJECT(KVMagicCurseScenario);
IMPLEMENT_CONOBJECT(KVCaveInScenario);
IMPLEMENT_CO_DATABLOCK_V1(KVMagicCurseData);
IMPLEMENT_CO_DATABLOCK_V1(KVCaveInData);

namespace {
// Indexed by type, 0 to 12; a null slot means the type has no class of its own. The table is
// zeroed before any constructor runs, so makers set by other sources during static initialisation
// are not wiped, whichever source starts first.
ScenarioMaker gMakers[DT_COUNT] = {};

// Gives the classes one common function type, returning the base pointer, so that they fit in the
// table.
template <class T> KVDisasterScenario *Make() { return new T; }

// Its single object exists for its constructor, which fills four slots before main starts.
struct Registration {
  Registration()
  {
    SetScenarioMaker(DT_DROUGHT, Make<KVDroughtScenario>);
    SetScenarioMaker(DT_FIRE, Make<KVFireScenario>);
    SetScenarioMaker(DT_MAGICCURSE, Make<KVMagicCurseScenario>);
    SetScenarioMaker(DT_CAVEIN, Make<KVCaveInScenario>);
  }
} gRegistration;
} // namespace

// A later call for the same type replaces the earlier maker, and a null maker brings back the
// plain scenario. Types outside the table are ignored.
void SetScenarioMaker(S32 type, ScenarioMaker maker)
{
  if (IsDisasterType(type))
    gMakers[type] = maker;
}

KVDisasterScenario *MakeScenarioForType(S32 type)
{
  // Values such as DT_NONE (14) would index past the 13 slots, so they give null and the caller
  // must test for it.
  if (!IsDisasterType(type))
    return nullptr;
  // The caller receives a fresh object and has to register or delete it. Without a maker the plain
  // class is used, which holds the common block only.
  return gMakers[type] ? gMakers[type]() : new KVDisasterScenario;
}

// ---- KVDisasterScenario ----

void KVDisasterScenario::initPersistFields()
{
  KVDisasterBase::AddFields(Offset(mBase, KVDisasterScenario));
  Parent::initPersistFields();
}

// Overwrites the whole common block of the datablock, lists included. The kinds override this to
// demand their own datablock class and to copy their block as well.
bool KVDisasterScenario::ApplyToDatablock(KVDisasterData *datablock)
{
  if (!datablock)
    return false;
  datablock->mBase = mBase;
  return true;
}

bool KVDisasterScenario::SaveToFile(FileStream &stream) { return mBase.SaveToFile(stream); }
bool KVDisasterScenario::LoadFromFile(FileStream &stream) { return mBase.LoadFromFile(stream); }

void KVDisasterScenario::CopyBlocksFrom(KVDisasterScenario *other)
{
  // Null is tested first because typeid on a null object throws. The classes must match exactly,
  // so a plain scenario does not take the common block of a fire scenario.
  if (other && other != this && typeid(*other) == typeid(*this))
    mBase = other->mBase;
}

// Meant for constructors of the kinds. There both typeid and the virtual CopyBlocksFrom go by the
// class being constructed, so the call belongs in the body of the kind's own constructor.
void KVDisasterScenario::TakeManagerDefaults(S32 type)
{
  KVDisasterGlobal *global = KVDisasterGlobal::GetSingleton();
  // Later managers overwrite what earlier ones gave, so the last match wins. The first manager
  // without a scenario of this exact class ends the search: if the second of three has none, the
  // first one's values stay and the third is not asked.
  for (S32 i = 0; i < global->GetManagerCount(); i++) {
    KVDisasterManager *manager = global->GetManager(i);
    KVDisasterScenario *bottom = manager ? manager->GetBottomScenario(type) : nullptr;
    if (!bottom || typeid(*bottom) != typeid(*this))
      return;
    CopyBlocksFrom(bottom);
  }
}

// ---- kinds ----

#define KV_SCENARIO_KIND(Scenario, Data, Type)                                                     \
  Scenario::Scenario() { TakeManagerDefaults(Type); }                                              \
  void Scenario::initPersistFields()                                                               \
  {                                                                                                \
    decltype(mKind)::AddFields(Offset(mKind, Scenario));                                           \
    Parent::initPersistFields();                                                                   \
  }                                                                                                \
  bool Scenario::ApplyToDatablock(KVDisasterData *datablock)                                       \
  {                                                                                                \
    Data *data = dynamic_cast<Data *>(datablock);                                                  \
    if (!data)                                                                                     \
      return false;                                                                                \
    data->mKind = mKind;                                                                           \
    data->mBase = mBase;                                                                           \
    return true;                                                                                   \
  }                                                                                                \
  bool Scenario::SaveToFile(FileStream &stream) { return mBase.SaveToFile(stream) && mKind.SaveToFile(stream); } \
  bool Scenario::LoadFromFile(FileStream &stream)                                                  \
  {                                                                                                \
    return mBase.LoadFromFile(stream) && mKind.LoadFromFile(stream);                               \
  }                                                                                                \
  void Scenario::CopyBlocksFrom(KVDisasterScenario *other)                                         \
  {                                                                                                \
    Scenario *same = dynamic_cast<Scenario *>(other);                                              \
    if (same && same != this && typeid(*other) == typeid(*this)) {                                 \
      mBase = same->mBase;                                                                         \
      mKind = same->mKind;                                                                         \
    }                                                                                              \
  }                                                                                                \
  void Data::initPersistFields()                                                                   \
  {                                                                                                \
    Parent::initPersistFields();                                                                   \
    decltype(mKind)::AddFields(Offset(mKind, Data));                                               \
  }                                                                                                \
  bool Data::SaveParams(FileStream &stream) { return Parent::SaveParams(stream) && mKind.SaveToFile(stream); } \
  bool Data::LoadParams(FileStream &stream) { return Parent::LoadParams(stream) && mKind.LoadFromFile(stream); } \
  bool Data::CopyToScenario(KVDisasterScenario *scenario)                                          \
  {                                                                                                \
    Scenario *kind = dynamic_cast<Scenario *>(scenario);                                           \
    if (!kind)                                                                                     \
      return false;                                                                                \
    Parent::CopyToScenario(scenario);                                                              \
    kind->mKind = mKind;                                                                           \
    return true;                                                                                   \
  }

// Each line generates the constructor, fields, copies and records of one kind. Applying refuses a
// datablock of another kind before anything is written. A record holds the common block and then
// the kind block, and the && stops at the first failure, so a failed load may leave the common
// block already replaced. In CopyToScenario the kind is checked before the parent copies, so a
// wrong scenario stays untouched.
KV_SCENARIO_KIND(KVDroughtScenario, KVDroughtData, DT_DROUGHT)
KV_SCENARIO_KIND(KVFireScenario, KVFireData, DT_FIRE)
KV_SCENARIO_KIND(KVMagicCurseScenario, KVMagicCurseData, DT_MAGICCURSE)
KV_SCENARIO_KIND(KVCaveInScenario, KVCaveInData, DT_CAVEIN)

} // namespace KVG

using namespace KVG;

// The argument count includes the function's own name, hence 3 for two arguments. The result is
// false when either object is not found or has the wrong type, and also when the kinds differ, as
// with a fire scenario and a cave-in datablock.
ConsoleFunction(CopyScenarioToDatablock, bool, 3, 3, "(scenario, datablock)")
{
  KVDisasterScenario *scenario = dynamic_cast<KVDisasterScenario *>(Sim::findObject(argv[1]));
  KVDisasterData *datablock = dynamic_cast<KVDisasterData *>(Sim::findObject(argv[2]));
  return scenario && datablock && scenario->ApplyToDatablock(datablock);
}
