/*
 * Runs script-driven set pieces tied to a train: a datablock check picks an enabled train whose
 * icon is off, and the disaster then keeps that icon on until it is removed. CanCreate leaves its
 * choice in two file-scope pending names, which onAdd copies on the server, so the choice or a
 * load has to come before registration. Saving writes both names after the base part, and
 * LoadScenarioDisaster reads them back into the same pending pair. One disaster class serves two
 * registered types, told apart by the number in the datablock.
 */
#include "game/Disasters/kvScenarioDisaster.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVScenarioDisaster);
IMPLEMENT_CONOBJECT(KVScenarioScenario);
IMPLEMENT_CO_DATABLOCK_V1(KVScenarioDisasterData);

namespace {
// Ties the addTrain field to OnAddTrain, so mTrainInput is only a staging slot and each accepted
// assignment appends one more pair to mTrains.
KindValidator<KVScenarioBase> gTrainValidator(&KVScenarioBase::OnAddTrain);
} // namespace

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
  // The buffer starts zeroed and at most 511 characters are copied, so it stays terminated. "steam
  // iconA" is cut at the first space into train "steam" and icon "iconA"; text without a space
  // adds nothing.
  dStrncpy(text, mTrainInput ? mTrainInput : "", sizeof(text) - 1);
  char *space = dStrchr(text, ' ');
  if (!space)
    return;
  *space = 0;
  // The pairs keep string table entries because pointers into the local buffer would dangle after
  // the return.
  mTrains.emplace_back(StringTable->insert(text, false), StringTable->insert(space + 1, false));
}

namespace {
template <S32 Type> KVDisasterScenario *MakeScenarioScenario() { return new KVScenarioScenario(Type); }

// The train heist and the repair rail are the same set piece.
struct Registration {
  Registration()
  {
    SetDisasterKind(DT_TRAINHEIST, KVDisasterKind{NewDisaster<KVScenarioDisaster>, LoadScenarioDisaster});
    SetDisasterKind(DT_REPAIRRAIL, KVDisasterKind{NewDisaster<KVScenarioDisaster>, LoadScenarioDisaster});
    SetScenarioMaker(DT_TRAINHEIST, MakeScenarioScenario<DT_TRAINHEIST>, IsScenarioOf<KVScenarioScenario>);
    SetScenarioMaker(DT_REPAIRRAIL, MakeScenarioScenario<DT_REPAIRRAIL>, IsScenarioOf<KVScenarioScenario>);
  }
} gRegistration;

// The pending (train type, icon) of the last choice or load.
StringTableEntry gPendingTrain = nullptr;
StringTableEntry gPendingIcon = nullptr;

bool IconActive(const char *name, bool *active)
{
  return DisasterWorld().iconActive && DisasterWorld().iconActive(name, active);
}

void SetIcon(const char *name, bool active)
{
  // Receives the current state but is not used: what matters is whether the lookup succeeds, so an
  // unknown icon or an unset hook changes nothing.
  bool was;
  if (IconActive(name, &was) && DisasterWorld().setIconActive)
    DisasterWorld().setIconActive(name, active);
}
} // namespace

// ---- scenario disaster ----

namespace {
// The datablock's script "CanCreate" reaches the native method when no
// script defines it: that answer is then "yes".
bool gAskingScript = false;
} // namespace

bool KVScenarioDisasterData::CanCreate(KVGameObj *target)
{
  if (gAskingScript)
    return true;
  if (!KVDisasterData::CanCreate(target))
    return false;
  gAskingScript = true;
  // The script call may delete this datablock, so mKind is read only once the watch shows that it
  // still exists.
  SimCallbackWatch self(this);
  const bool scriptSays = dAtob(Con::executeMethodV(this, 1, "CanCreate"));
  gAskingScript = false;
  if (!scriptSays || self.gone())
    return false;
  // List order decides: the first enabled train with a known icon that is off wins. A train whose
  // icon is already on is passed over.
  for (const auto &[train, icon] : mKind.mTrains) {
    bool active = true;
    if (TrainTypeEnabled(train) && IconActive(icon, &active) &&
        !active) {
      gPendingTrain = train;
      gPendingIcon = icon;
      return true;
    }
  }
  return false;
}

S32 KVScenarioDisaster::GetType() const
{
  KVScenarioDisasterData *data = dynamic_cast<KVScenarioDisasterData *>(getDataBlock());
  return data ? data->mKind.mType : 13;
}

bool KVScenarioDisaster::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Ghosts and objects without this kind of datablock keep null names, switch no icon and run no
  // script callback.
  if (isGhost() || !dynamic_cast<KVScenarioDisasterData *>(getDataBlock()))
    return true;
  mTrainType = gPendingTrain;
  mIcon = gPendingIcon;
  SetIcon(GetIcon(), true);
  Con::executeMethodV(this, 1, "onAdd");
  return true;
}

void KVScenarioDisaster::onRemove()
{
  if (!isGhost()) {
    SetIcon(GetIcon(), false);
    Con::executeMethodV(this, 1, "onRemove");
  }
  Parent::onRemove();
}

bool KVScenarioDisaster::SaveToFile(FileStream &stream)
{
  if (!Parent::SaveToFile(stream))
    return false;
  stream.WriteString(GetTrainType());
  stream.WriteString(GetIcon());
  return stream.IsGood();
}

KVDisaster *LoadScenarioDisaster(FileStream &stream, KVDisasterData *datablock)
{
  if (!dynamic_cast<KVScenarioDisasterData *>(datablock))
    return nullptr;
  // The timer part comes first but is applied once registration has made
  // the duration timer.
  const TimerValues timer = ReadTimer(stream);
  // Both names must be pending before registerObject, because onAdd copies them and turns the icon
  // on during that call.
  gPendingTrain = StringTable->insert(stream.ReadString().CStr(), false);
  gPendingIcon = StringTable->insert(stream.ReadString().CStr(), false);
  if (!stream.IsGood())
    return nullptr;
  KVScenarioDisaster *disaster = new KVScenarioDisaster;
  disaster->setDataBlock(datablock);
  if (!disaster->registerObject()) {
    delete disaster;
    return nullptr;
  }
  // The object is registered by now, so a failure goes through deleteObject and onRemove turns the
  // icon off again; before registration a plain delete is enough.
  if (!ApplyTimer(timer, disaster->GetDurationTimer())) {
    disaster->deleteObject();
    return nullptr;
  }
  return disaster;
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVDisasterManager, GetTrainDisaster, S32, 3, 3, "(train type)")
{
  // The comparison ignores case and the first match wins; 0 means that no such disaster is
  // running.
  for (S32 i = 0; i < object->GetDisasterCount(); i++)
    if (KVScenarioDisaster *d = dynamic_cast<KVScenarioDisaster *>(object->GetDisaster(i));
        d && !dStricmp(d->GetTrainType(), argv[2]))
      return S32(d->getId());
  return 0;
}
