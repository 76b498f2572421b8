/*
 * Makes scenario objects by disaster type and moves their parameter block to datablocks, streams
 * and other scenarios. Kinds enter a maker and a class test in two per-type tables, and a type
 * without a maker gets a plain scenario. The script function at the end finds both objects by name
 * or id and applies one to the other.
 */
#include "game/Disasters/kvDisasterScenario.h"

#include <typeinfo>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisaster.h"
#include "game/Disasters/kvDisasterManager.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVDisasterScenario);

namespace {
// Static initialisers in the kinds' sources fill these tables. Constant initialisation makes them
// null before any of those run, so the order of the source files does not matter.
ScenarioMaker gMakers[DT_COUNT] = {};
ScenarioCheck gTests[DT_COUNT] = {};
} // namespace

void SetScenarioMaker(S32 type, ScenarioMaker maker, ScenarioCheck test)
{
  if (IsDisasterType(type)) {
    gMakers[type] = maker;
    gTests[type] = test;
  }
}

bool IsScenarioOfType(S32 type, SimObject *object)
{
  return IsDisasterType(type) && gTests[type] && object && gTests[type](object);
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

// Later managers overwrite earlier ones, and the walk ends at the first manager without a bottom
// scenario of exactly this class. With no managers the object keeps its own defaults.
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

} // namespace KVG

using namespace KVG;

ConsoleFunction(CopyScenarioToDatablock, bool, 3, 3, "(scenario, datablock)")
{
  KVDisasterScenario *scenario = dynamic_cast<KVDisasterScenario *>(Sim::findObject(argv[1]));
  KVDisasterData *datablock = dynamic_cast<KVDisasterData *>(Sim::findObject(argv[2]));
  return scenario && datablock && scenario->ApplyToDatablock(datablock);
}
