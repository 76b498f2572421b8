/*
 * Takes a share of one resource when the famine object is removed on the server: Strike reads the
 * stock, works out a whole amount and keeps the lost fraction in the datablock for the next
 * famine.
 */
#include "game/Disasters/kvFamine.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVFamine);
KVG_IMPLEMENT_DISASTER_KIND(Famine, DT_FAMINE)

void KVFamineBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"resource", TypeS32, Offset(mResource, KVFamineBase), "This is the resource that will be affected by the famine. (defaults to food)."},
    {"cost", TypeF32, Offset(mCost, KVFamineBase), "This is the percentage of the resource that will be removed when the famine strikes."},
  });
}

namespace {
struct Registration {
  Registration() { SetDisasterKind(DT_FAMINE, KVDisasterKind{NewDisaster<KVFamine>, LoadFamine}); }
} gRegistration;
} // namespace

// ---- famine ----

S64 KVFamine::Strike()
{
  KVFamineData *data = dynamic_cast<KVFamineData *>(getDataBlock());
  DisasterWorldHooks &world = DisasterWorld();
  S64 count = 0;
  if (!data || !world.resourceCount || !data->KVDisasterData::CanCreate(nullptr) ||
      !world.resourceCount(data->mKind.mResource, &count))
    return 0;
  const F64 x = F64(count) * F64(data->mKind.mCost);
  S64 amount = S64(x);
  // With 5 in stock and a cost of 0.5, x is 2.5: 2 are taken and 0.5 is carried. The next such
  // famine brings the carry to 1, so it takes 3.
  data->mKind.mCarry += F32(x - F64(amount));
  // The small tolerance lets a carry that rounding left just under 1 count as a whole unit.
  if (data->mKind.mCarry + 0.0001f >= 1.0f) {
    data->mKind.mCarry -= 1.0f;
    amount++;
  }
  if (amount > 0 && world.removeResource)
    world.removeResource(data->mKind.mResource, amount);
  return amount;
}

void KVFamine::onRemove()
{
  if (!isGhost())
    Strike();
  Parent::onRemove();
}

KVDisaster *LoadFamine(FileStream &stream, KVDisasterData *datablock)
{
  return LoadTimerRecord<KVFamine, KVFamineData>(stream, datablock);
}

} // namespace KVG
