/*
 * Runs a choreographed effect as a networked object whose data block holds the list of effect
 * wrappers to play. A server instance is registered first and activated by a posted event, then
 * moves through its states once per tick, setting mark bits that are sent to ghosts. A ghost steps
 * the same state machine from those marks in advanceTime, so both sides build and update their own
 * phrase. Constraints have to be built before the phrase starts, and they are sampled ahead of
 * each phrase update. A ghost that gets no constraints in its initial update waits in the Late
 * state until they are resent.
 */
#include "vfx/choreo/vfxEffectron.h"

#include <algorithm>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simEvent.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "game/gameManagers.h"
#include "platform/platform.h"
#include "vfx/choreo/vfxEffectWrapper.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxEffectronData);
IMPLEMENT_CO_NETOBJECT_V1(vfxEffectron);

S32 TypevfxEffectronDataPtr = -1;
static DataBlockPtrType<vfxEffectronData> gEffectronDataPtrType(&TypevfxEffectronDataPtr, "TypevfxEffectronDataPtr",
                                                                "vfxEffectronData");

Point3F vfxListenerPosition()
{
  MatrixF xfm(true);
  GameConnection *conn = GameConnection::getConnectionToServer();
  if (conn && conn->getControlCameraTransform(0, &xfm))
    return xfm.getPosition();
  return Point3F(0, 0, 0);
}

namespace {
// Filled on the first vfxDefineViewConstraints call, which the effectron constructor makes, so the
// names are set before vfxBindViewConstraints uses them.
StringTableEntry gCameraName = nullptr, gListenerName = nullptr;
} // namespace

void vfxDefineViewConstraints(vfxConstraintManager &mgr)
{
  if (!gCameraName) {
    gCameraName = StringTable->insert("camera");
    gListenerName = StringTable->insert("listener");
  }
  mgr.defineConstraint(vfxConstraintManager::PredefObject, gCameraName);
  mgr.defineConstraint(vfxConstraintManager::PredefPoint, gListenerName);
}

// The camera is bound only if the connection has a camera object. The returned listener handle has
// to be kept, because advanceTime moves that point each frame.
vfxConstraintHandle vfxBindViewConstraints(vfxConstraintManager &mgr)
{
  GameConnection *conn = GameConnection::getConnectionToServer();
  if (conn && conn->getCameraObject())
    mgr.setObjectConstraint(gCameraName, conn->getCameraObject(), -1);
  return mgr.setPointConstraint(gListenerName, vfxListenerPosition());
}

// ---- data block ------------------------------------------------------------------

namespace {
// Returning false tells the field system not to store the value itself, so repeated addEffect
// assignments build up the list instead of overwriting one slot.
bool appendEffect(void *obj, const char *data)
{
  vfxEffectWrapperData *w = dynamic_cast<vfxEffectWrapperData *>(Sim::findObject(data));
  if (w)
    static_cast<vfxEffectronData *>(obj)->effects.push_back(w);
  else if (data && *data)
    Con::printf("Object '%s' is not a member of the '%s' data block class", data, "vfxEffectWrapperData");
  return false;
}
} // namespace

void vfxEffectronData::initPersistFields()
{
  Parent::initPersistFields();
  addField("duration", TypeF32, Offset(duration, vfxEffectronData));
  addField("numLoops", TypeS32, Offset(numLoops, vfxEffectronData));
  addProtectedField("addEffect", TypevfxEffectWrapperDataPtr, Offset(addEffect, vfxEffectronData), &appendEffect,
                    nullptr);
}

void vfxEffectronData::packList(BitStream *stream, const vfxEffectList &list)
{
  const U32 count = U32(std::min<size_t>(list.size(), MaxEffects));
  stream->writeInt(S32(count), 10);
  // A null entry costs one clear flag and keeps its place in the list. Ids are sent less 3 in 12
  // bits, so 3 to 4098 fit: id 10 travels as 7 and unpackList adds the 3 back.
  for (U32 i = 0; i < count; ++i)
    if (stream->writeFlag(list[i] != nullptr))
      stream->writeInt(S32(list[i]->getId()) - 3, 12);
}

void vfxEffectronData::unpackList(BitStream *stream, vfxEffectList &list)
{
  list.clear();
  const S32 count = stream->readInt(10);
  for (S32 i = 0; i < count && !stream->getErrorFlag(); ++i) {
    // The id waits in the pointer until preload resolves it.
    const uintptr_t id = stream->readFlag() ? uintptr_t(stream->readInt(12) + 3) : 0;
    list.push_back(reinterpret_cast<vfxEffectWrapperData *>(id));
  }
}

// Run this once per unpack, since a second pass would take real pointers for ids. An id that
// doesn't resolve is logged and left null, which gatherListSpecs skips, and preload still
// succeeds.
void vfxEffectronData::resolveList(vfxEffectList &list)
{
  for (size_t i = 0; i < list.size(); ++i) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(list[i]);
    if (id == 0)
      continue;
    list[i] = dynamic_cast<vfxEffectWrapperData *>(Sim::findObjectById(SimObjectId(id)));
    if (!list[i])
      Con::errorf("vfxEffectronData::preload() -- bad datablockId: 0x%x [%s]", unsigned(id), "fx_list[i]");
  }
}

void vfxEffectronData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(duration);
  stream->write(numLoops);
  packList(stream, effects);
}

void vfxEffectronData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&duration);
  stream->read(&numLoops);
  unpackList(stream, effects);
}

bool vfxEffectronData::preload(bool server, char errorBuffer[256])
{
  // Unpacked lists hold ids until here (the base preload forgets the unpack).
  const bool unpacked = wasUnpacked();
  if (!Parent::preload(server, errorBuffer))
    return false;
  // Only an unpacked client list holds ids. A list filled by appendEffect already holds pointers
  // and must not go through resolveList.
  if (!server && unpacked)
    resolveList(effects);
  return true;
}

// Adds up to four specs per wrapper. On a client this needs the list resolved first, because the
// entries are dereferenced here.
void vfxEffectronData::gatherListSpecs(const vfxEffectList &list, std::vector<vfxConstraintDef> &specs)
{
  for (const vfxEffectWrapperData *w : list) {
    if (!w)
      continue;
    for (const vfxConstraintDef *s : {&w->posSpec, &w->orientSpec, &w->pos2Spec, &w->lifeSpec})
      if (s->isDefined())
        specs.push_back(*s);
  }
}

void vfxEffectronData::gatherConstraintSpecs(std::vector<vfxConstraintDef> &specs) const
{
  gatherListSpecs(effects, specs);
}

ConsoleMethod(vfxEffectronData, reset, void, 2, 2, "") { object->effects.clear(); }

// ---- events ------------------------------------------------------------------------

namespace {
class EffectronFinishStartupEvent : public SimEvent {
public:
  void process(SimObject *object) override
  {
    if (vfxEffectron *e = dynamic_cast<vfxEffectron *>(object))
      e->activate();
  }
};
class EffectronDeleteEvent : public SimEvent {
public:
  void process(SimObject *object) override { object->deleteObject(); }
};
} // namespace

// ---- effectron ---------------------------------------------------------------------

vfxEffectron::vfxEffectron()
{
  // ScopeAlways ghosts the effectron to clients wherever they are, so even a distant one can
  // follow its state.
  addNetFlags(Ghostable | ScopeAlways);
  allowBlocklessGhost();
  vfxDefineViewConstraints(*mConstraintMgr);
}

// The phrase goes first, while the constraint manager and the other members still exist.
vfxEffectron::~vfxEffectron() { mPhrase.reset(); }

vfxEffectron *vfxEffectron::start(vfxEffectronData *data)
{
  vfxEffectron *e = new vfxEffectron;
  e->setDataBlock(data);
  if (!e->registerObject()) {
    Con::errorf("vfxEffectron: failed to register effect instance.");
    delete e;
    return nullptr;
  }
  if (SimGroup *cleanup = dynamic_cast<SimGroup *>(Sim::findObject("MissionCleanup")))
    cleanup->addObject(e);
  // Activation is queued rather than called, so the caller can still add named constraints after
  // start returns and before setupConstraints builds them, as startEffectron does.
  Sim::postEvent(e, new EffectronFinishStartupEvent, Sim::getCurrentTime());
  return e;
}

bool vfxEffectron::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (isBlocklessGhost())
    return true;
  // A new ghost unpacks its constraints before it is added, so they are built here. A Late ghost
  // has none yet and builds them on the resend, while the server waits for activate.
  if (isGhost() && mState != Late)
    setupConstraints();
  return true;
}

bool vfxEffectron::onNewDataBlock(GameBaseData *dataBlock)
{
  mData = dynamic_cast<vfxEffectronData *>(dataBlock);
  if (!mData)
    return false;
  return Parent::onNewDataBlock(dataBlock);
}

void vfxEffectron::setupConstraints()
{
  // Several paths lead here, but the build happens once. Without a data block the flag stays
  // clear, so a later call can still do the work.
  if (mConstraintsSetUp || !mData)
    return;
  mConstraintsSetUp = true;
  std::vector<vfxConstraintDef> specs;
  mData->gatherConstraintSpecs(specs);
  mConstraintMgr->buildConstraints(specs, !isGhost());
  if (isGhost())
    mListener = vfxBindViewConstraints(*mConstraintMgr);
}

void vfxEffectron::activate()
{
  if (mData) {
    // The script callback may delete this object, so nothing of it may be touched until the watch
    // has been checked.
    SimCallbackWatch watch(this);
    Con::executeMethodV(mData, 2, "onActivate", Con::getIntArg(S32(getId())));
    if (watch.gone())
      return;
  }
  setupConstraints();
  postMark(1);
}

void vfxEffectron::postMark(U32 kind)
{
  // Indexed by kind, from 1 for activate to 4 for interrupt. Marks are only added to the set, and
  // stepState acts on them at its next call.
  static const U8 marks[] = {0, MarkActivate, MarkCleanup, MarkDeactivate, MarkInterrupt};
  if (kind < 1 || kind > 4)
    return;
  mMarks |= marks[kind];
  setDirtyBits(MarksMask);
}

// Outside the initial update, StateMask also makes packUpdate resend the constraints, which is
// what lets a Late ghost join.
void vfxEffectron::markStateDirty() { setDirtyBits(StateMask); }

void vfxEffectron::setEffectOffset(const Point3F &offset)
{
  mEffectOffset = offset;
  if (!isGhost())
    setDirtyBits(OffsetMask);
}

void vfxEffectron::startEffect(F32 t, bool late)
{
  const U32 now = Platform::getVirtualMilliseconds();
  // Backdates the start by the time already played: with t = 2.5 and a clock of 10000 ms, the
  // start time is 7500.
  mConstraintMgr->setStartTimeMs(now - U32(t * 1000.0f));
  if (!isGhost())
    mElapsed = 0;
  setupDynamicConstraints();
  mPhrase = std::make_unique<vfxPhrase>(!isGhost(), true);
  mPhrase->init(mData ? &mData->effects : nullptr, mData ? mData->duration : 0, this, mTimeFactor,
                mData ? mData->numLoops : 1, 0);
  if (late)
    mPhrase->start(0, t);
  else
    mPhrase->start(t, t);
}

void vfxEffectron::deactivate()
{
  postMark(3);
  F32 end = mElapsed;
  if (mPhrase) {
    // With a negative duration there is no fixed done time, so the after-life is counted from now.
    const F32 candidate =
      mPhrase->getDuration() < 0 ? mPhrase->calcAfterLife() + mElapsed : mPhrase->calcDoneTime();
    end = std::max(end, candidate);
  }
  // Leaves time for what remains plus half a second. At 4 s elapsed with an end at 6 s the delay
  // is 2500 ms; if the end has already passed it is 500 ms.
  const SimTime delay = SimTime(std::max(0.0f, end - mElapsed) * 1000.0f) + 500;
  Sim::postEvent(this, new EffectronDeleteEvent, Sim::getCurrentTime() + delay);
  if (mData)
    Con::executeMethodV(mData, 2, "onDeactivate", Con::getIntArg(S32(getId())));
}

// Makes at most one transition per call, so an effect marked for both activation and interruption
// still starts and is cleaned up on the next call. Only the server posts the cleanup mark and
// schedules deletion; Late and Done have no way out here.
void vfxEffectron::stepState(bool onServer)
{
  U8 next = mState;
  switch (mState) {
  case Inactive:
    if (mMarks & MarkActivate)
      next = Active;
    break;
  case Active:
    // The order of the tests matters: recycle is tried only when no mark ends the effect and the
    // phrase has expired, and if it succeeds the effect stays Active.
    if ((mMarks & (MarkInterrupt | MarkCleanup)) ||
        (mPhrase && mPhrase->expired(mElapsed) && !mPhrase->recycle(mElapsed)))
      next = CleaningUp;
    break;
  case CleaningUp:
    // Waits until the stopped phrase has no effects left, so fades and residues can finish.
    if (!mPhrase || mPhrase->getCurrent()->count() == 0)
      next = Done;
    break;
  default:
    break;
  }
  if (next == mState)
    return;
  if (mState == Active && mPhrase)
    mPhrase->stop(mElapsed);
  mState = next;
  if (next == Active)
    startEffect(onServer ? 0 : mElapsed, false);
  else if (onServer && next == CleaningUp)
    postMark(2);
  else if (onServer && next == Done)
    deactivate();
}

void vfxEffectron::processTick(const Move *move)
{
  Parent::processTick(move);
  // Ghosts are driven by advanceTime instead, so counting ticks here as well would run their clock
  // twice.
  if (isGhost() || move || isDeletePending())
    return;
  // A script event or callback that deletes the effectron ends this tick.
  SimDeletionHold hold(this);
  mElapsed += 0.032f;
  stepState(true);
  // Reaching Done runs the onDeactivate script, which may delete the effectron. The hold keeps the
  // memory valid until this check.
  if (isDeletePending())
    return;
  if (mState != Inactive) {
    mConstraintMgr->sample(0.032f, Platform::getVirtualMilliseconds());
    if (mPhrase)
      mPhrase->update(0.032f, mElapsed);
  }
}

void vfxEffectron::advanceTime(F32 dt)
{
  if (EngineMain::isGamePaused())
    return;
  Parent::advanceTime(dt);
  if (!isGhost() || mState == Late || isDeletePending())
    return;
  SimDeletionHold hold(this);
  mElapsed += dt;
  stepState(false);
  if (isDeletePending())
    return;
  if (mState != Inactive) {
    // The listener point has to move before sampling, or the phrase would work with the previous
    // frame's position.
    if (!mListener.isNone())
      mConstraintMgr->setPointAt(mListener, vfxListenerPosition());
    mConstraintMgr->sample(dt, Platform::getVirtualMilliseconds());
    if (mPhrase)
      mPhrase->update(dt, mElapsed);
  }
}

// The order of flags and values must match unpackUpdate exactly. A client that hasn't zoned in
// gets a clear flag in place of constraints, which makes its ghost Late.
U32 vfxEffectron::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  GameConnection *conn = dynamic_cast<GameConnection *>(connection);
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->write(mTimeFactor);
    if (stream->writeFlag(conn && conn->zonedIn))
      packConstraints(connection, stream);
  }
  if (stream->writeFlag(mask & (MarksMask | StateMask))) {
    stream->write(mMarks);
    stream->write(mState);
    stream->write(mElapsed);
  }
  if (stream->writeFlag(mask & OffsetMask)) {
    stream->write(mEffectOffset.x);
    stream->write(mEffectOffset.y);
    stream->write(mEffectOffset.z);
  }
  // The initial block has already dealt with constraints, so they are left out here to avoid
  // sending them twice.
  if (stream->writeFlag((mask & StateMask) && !(mask & InitialUpdateMask)))
    packConstraints(connection, stream);
  return retMask;
}

void vfxEffectron::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  bool initial = false, late = false;
  if (stream->readFlag()) {
    initial = true;
    F32 factor = 1;
    stream->read(&factor);
    mTimeFactor = factor > 0 ? factor : 1.0f;
    if (stream->readFlag()) {
      if (!unpackConstraints(connection, stream))
        return;
      // During the first unpack the ghost isn't added yet, and onAdd does this instead.
      if (isProperlyAdded())
        setupConstraints();
    } else {
      late = true;
    }
  }
  U8 marks = 0, state = 0;
  F32 elapsed = 0;
  if (stream->readFlag()) {
    stream->read(&marks);
    stream->read(&state);
    stream->read(&elapsed);
    if (stream->getErrorFlag())
      return;
    // The state that was read is not applied; the ghost reaches its own state from the marks
    // through stepState.
    mMarks = marks;
  }
  if (stream->readFlag()) {
    stream->read(&mEffectOffset.x);
    stream->read(&mEffectOffset.y);
    stream->read(&mEffectOffset.z);
  }
  const bool resend = stream->readFlag();
  if (stream->getErrorFlag())
    return;
  if (resend) {
    if (!unpackConstraints(connection, stream))
      return;
    setupConstraints();
  }
  if (late)
    mState = Late;
  // A late ghost joins only if the data block allows it and the effect hasn't begun to end. The
  // resend flag implies StateMask, which also sends marks and elapsed time, so an effect 3.2 s old
  // starts here with 3.2. Without the activate mark the ghost stays Late for another resend.
  if (resend && !initial && mState == Late) {
    if (!mData || !mData->execOnNewClients || (mMarks & (MarkCleanup | MarkDeactivate | MarkInterrupt))) {
      mState = Done;
    } else if (mMarks & MarkActivate) {
      mElapsed = elapsed;
      mState = Active;
      startEffect(mElapsed, true);
    }
  }
}

// ---- script ------------------------------------------------------------------------

ConsoleFunction(startEffectron, S32, 2, 4, "")
{
  vfxEffectronData *data = dynamic_cast<vfxEffectronData *>(Sim::findObject(argv[1]));
  if (!data) {
    Con::errorf("startEffectron() -- failed to find datablock [%s].", argv[1]);
    return 0;
  }
  vfxEffectron *e = vfxEffectron::start(data);
  if (!e)
    return 0;
  // The constraint needs both arguments. If it can't be added, the error is logged but the effect
  // still runs and its id is returned.
  if (argc == 4 && !e->addNamedConstraint(argv[2], argv[3]))
    Con::errorf("startEffectron() -- failed to find constraint object [%s].", argv[2]);
  return S32(e->getId());
}

ConsoleMethod(vfxEffectron, setTimeFactor, void, 3, 3, "") { object->setTimeFactor(F32(dAtof(argv[2]))); }
// Takes effect at the next stepState call, which stops the phrase and lets it clean up rather than
// deleting the object at once.
ConsoleMethod(vfxEffectron, interrupt, void, 2, 2, "") { object->postMark(4); }
