#include "game/Disasters/kvDisasterScenario.h"

#include <typeinfo>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisaster.h"
#include "game/Disasters/kvDisasterManager.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVDisasterScenario);
IMPLEMENT_CONOBJECT(KVDroughtScenario);
IMPLEMENT_CONOBJECT(KVFireScenario);
IMPLEMENT_CO_DATABLOCK_V1(KVDroughtData);
IMPLEMENT_CO_DATABLOCK_V1(KVFireData);
IMPLEMENT_CONOBJECT(KVMagicCurseScenario);
IMPLEMENT_CONOBJECT(KVCaveInScenario);
IMPLEMENT_CO_DATABLOCK_V1(KVMagicCurseData);
IMPLEMENT_CO_DATABLOCK_V1(KVCaveInData);
IMPLEMENT_CONOBJECT(KVEarthquakeScenario);
IMPLEMENT_CONOBJECT(KVFamineScenario);
IMPLEMENT_CONOBJECT(KVIllnessScenario);
IMPLEMENT_CONOBJECT(KVPlagueScenario);
IMPLEMENT_CONOBJECT(KVTornadoScenario);
IMPLEMENT_CONOBJECT(KVScenarioScenario);
IMPLEMENT_CO_DATABLOCK_V1(KVEarthquakeData);
IMPLEMENT_CO_DATABLOCK_V1(KVFamineData);
IMPLEMENT_CO_DATABLOCK_V1(KVIllnessData);
IMPLEMENT_CO_DATABLOCK_V1(KVPlagueData);
IMPLEMENT_CO_DATABLOCK_V1(KVTornadoData);
IMPLEMENT_CO_DATABLOCK_V1(KVScenarioDisasterData);

namespace {
ScenarioMaker gMakers[DT_COUNT] = {};

template <class T> KVDisasterScenario *Make() { return new T; }
template <S32 Type> KVDisasterScenario *MakeScenarioScenario() { return new KVScenarioScenario(Type); }

struct Registration {
  Registration()
  {
    SetScenarioMaker(DT_DROUGHT, Make<KVDroughtScenario>);
    SetScenarioMaker(DT_FIRE, Make<KVFireScenario>);
    SetScenarioMaker(DT_MAGICCURSE, Make<KVMagicCurseScenario>);
    SetScenarioMaker(DT_CAVEIN, Make<KVCaveInScenario>);
    SetScenarioMaker(DT_EARTHQUAKE, Make<KVEarthquakeScenario>);
    SetScenarioMaker(DT_FAMINE, Make<KVFamineScenario>);
    SetScenarioMaker(DT_ILLNESS, Make<KVIllnessScenario>);
    SetScenarioMaker(DT_PLAGUE, Make<KVPlagueScenario>);
    SetScenarioMaker(DT_TORNADO, Make<KVTornadoScenario>);
    SetScenarioMaker(DT_TRAINHEIST, MakeScenarioScenario<DT_TRAINHEIST>);
    SetScenarioMaker(DT_REPAIRRAIL, MakeScenarioScenario<DT_REPAIRRAIL>);
  }
} gRegistration;
} // namespace

void SetScenarioMaker(S32 type, ScenarioMaker maker)
{
  if (IsDisasterType(type))
    gMakers[type] = maker;
}

KVDisasterScenario *MakeScenarioForType(S32 type)
{
  if (!IsDisasterType(type))
    return nullptr;
  return gMakers[type] ? gMakers[type]() : new KVDisasterScenario;
}

// ---- KVDisasterScenario ----

void KVDisasterScenario::initPersistFields()
{
  KVDisasterBase::AddFields(Offset(mBase, KVDisasterScenario));
  Parent::initPersistFields();
}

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
  if (other && other != this && typeid(*other) == typeid(*this))
    mBase = other->mBase;
}

void KVDisasterScenario::TakeManagerDefaults(S32 type)
{
  KVDisasterGlobal *global = KVDisasterGlobal::GetSingleton();
  for (S32 i = 0; i < global->GetManagerCount(); i++) {
    KVDisasterManager *manager = global->GetManager(i);
    KVDisasterScenario *bottom = manager ? manager->GetBottomScenario(type) : nullptr;
    if (!bottom || typeid(*bottom) != typeid(*this))
      return;
    CopyBlocksFrom(bottom);
  }
}

// ---- kinds ----

void KVTornadoData::initPersistFields()
{
  Parent::initPersistFields();
  addField("object", TypeString, Offset(mObject, KVTornadoData), 1, nullptr,
           "This is the KVGameObjData name to use when creating a tornado.");
}

} // namespace KVG

using namespace KVG;

ConsoleFunction(CopyScenarioToDatablock, bool, 3, 3, "(scenario, datablock)")
{
  KVDisasterScenario *scenario = dynamic_cast<KVDisasterScenario *>(Sim::findObject(argv[1]));
  KVDisasterData *datablock = dynamic_cast<KVDisasterData *>(Sim::findObject(argv[2]));
  return scenario && datablock && scenario->ApplyToDatablock(datablock);
}
