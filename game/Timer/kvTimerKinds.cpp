/*
 * Makes a timer repeat and keeps a building prop's idle animation going. An endless timer answers
 * the end of a period by moving its start and end on, so the manager keeps it. A prop timer hands
 * over instead: IdleAnimateProp registers a second timer for the same prop and owner, whose update
 * listener calls UpdatePropIdle, and then deletes itself. Both steps first ask the hooks in
 * PropOwners whether the owner still lists the prop.
 */
#include "game/Timer/kvTimerKinds.h"

#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/staticShape.h"
#include "ts/tsShape.h"
#include "src/kvg/HookList.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVEndlessTimer);
IMPLEMENT_CONOBJECT(KVConstantTimer);

bool KVEndlessTimer::Tick(F32 step)
{
  if (mEnded)
    return false;
  SimObjectPtr<SimObject> self(this);
  if (!Parent::Tick(step)) {
    // A false result can also mean that a listener deleted or ended the timer. Only a period that
    // simply ran out is renewed.
    if (self.isNull() || !IsLive() || mEnded)
      return false;
    const F32 length = mEnd - mStart;
    // The clock is not reset, so the overshoot counts: a period from 0 to 5 reached at 5.2 becomes
    // 5 to 10 with 0.2 already run.
    mStart = mEnd;
    mEnd += length;
  }
  return !mEnded;
}

} // namespace KVG

using KVG::KVEndlessTimer;

ConsoleMethod(KVEndlessTimer, EndTimer, void, 2, 2, "") { object->EndTimer(); }

namespace KVG {

IMPLEMENT_CONOBJECT(KVPropTimer);

namespace {
PropOwnerHooks gPropOwners;
KV_DECLARE_HOOK_TABLE(gPropOwners, propCount, propId);

S32 IdleSequence(ShapeBase *prop)
{
  TSShape *shape = prop ? prop->getShape() : nullptr;
  return shape ? shape->findSequence("idle") : -1;
}
} // namespace

PropOwnerHooks &PropOwners() { return gPropOwners; }

bool KVPropTimer::IsPropOfOwner()
{
  ShapeBase *prop = mProp;
  SimObject *owner = mOwner;
  // Without both hooks no prop counts as owned, and the prop timers then do nothing or go.
  if (!prop || !owner || !gPropOwners.propCount || !gPropOwners.propId)
    return false;
  const S32 count = gPropOwners.propCount(owner);
  for (S32 i = 0; i < count; i++)
    if (Sim::findObjectById(SimObjectId(gPropOwners.propId(owner, i))) == prop)
      return true;
  return false;
}

void KVPropTimer::IdleAnimateProp()
{
  if (!IsPropOfOwner())
    return;
  ShapeBase *prop = mProp;
  prop->setThreadStopped(0);
  if (const S32 sequence = IdleSequence(prop); sequence >= 0)
    prop->setThreadSequence(0, sequence, true);
  StaticShapeData *data = dynamic_cast<StaticShapeData *>(prop->getDataBlock());
  KVPropTimer *idle = new KVPropTimer;
  idle->SetTotalTime(data ? data->idleTime : 0.0f);
  idle->SetProp(prop);
  idle->SetOwner(mOwner);
  if (idle->registerObject()) {
    // The idle timer is its own listener object, so each of its updates calls UpdatePropIdle on
    // itself.
    idle->AddNotify(kUpdateList, "UpdatePropIdle", idle);
    if (StaticShape *shape = dynamic_cast<StaticShape *>(prop))
      shape->setPropTimerId(S32(idle->getId()));
  } else {
    delete idle;
  }
  // Comes last because prop and owner are read above. Tick notices the deletion through its safe
  // reference.
  deleteObject();
}

void KVPropTimer::UpdatePropIdle()
{
  if (!IsPropOfOwner()) {
    deleteObject();
    return;
  }
  if (const S32 sequence = IdleSequence(mProp); sequence >= 0)
    static_cast<ShapeBase *>(mProp)->setThreadSequence(0, sequence, true);
}

} // namespace KVG

using KVG::KVPropTimer;

// The third argument is the time that Notify passes to a listener; it is not used.
ConsoleMethod(KVPropTimer, IdleAnimateProp, void, 3, 3, "") { object->IdleAnimateProp(); }
ConsoleMethod(KVPropTimer, UpdatePropIdle, void, 3, 3, "") { object->UpdatePropIdle(); }
