/*
 * Runs the effects a client shows for a selection. start picks a data block by object type and
 * style, registers a selectron and posts an event that calls activate, which builds the
 * constraints and posts a mark. advanceTime turns marks into states, at most one step a frame:
 * Active starts the main and select phrases, Deselecting stops them and starts the deselect
 * phrase, and Done schedules the deletion once no effects remain. The phrases share one constraint
 * manager and the clock mElapsed.
 */
#include "vfx/choreo/vfxSelectron.h"

#include <algorithm>
#include <cstring>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "console/sim/simEvent.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "platform/platform.h"
#include "vfx/choreo/vfxEffectWrapper.h"
#include "vfx/choreo/vfxEffectron.h"
#include "vfx/choreo/vfxZodiacData.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxSelectronData);
IMPLEMENT_CO_NETOBJECT_V1(vfxSelectron);

S32 TypevfxSelectronDataPtr = -1;
static DataBlockPtrType<vfxSelectronData> gSelectronDataPtrType(&TypevfxSelectronDataPtr, "TypevfxSelectronDataPtr",
                                                                "vfxSelectronData");

// ---- data block ------------------------------------------------------------------

namespace {
// Field setter that appends a wrapper to the list given as template argument, so a script can
// assign the same field repeatedly to build the list. Returning false tells the console not to
// store the value itself. A name that finds no wrapper is reported, an empty one is ignored.
template <vfxEffectList vfxSelectronData::*List> bool appendTo(void *obj, const char *data)
{
  vfxEffectWrapperData *w = dynamic_cast<vfxEffectWrapperData *>(Sim::findObject(data));
  if (w)
    (static_cast<vfxSelectronData *>(obj)->*List).push_back(w);
  else if (data && *data)
    Con::printf("Object '%s' is not a member of the '%s' data block class", data, "vfxEffectWrapperData");
  return false;
}
} // namespace

vfxSelectronData::~vfxSelectronData()
{
  // Registration happens in unpackData, so a block that was not unpacked has nothing to undo.
  if (registered)
    vfx::unregisterSelectronData(this);
}

void vfxSelectronData::initPersistFields()
{
  Parent::initPersistFields();
  addField("mainDur", TypeF32, Offset(mainDur, vfxSelectronData));
  addField("selectDur", TypeF32, Offset(selectDur, vfxSelectronData));
  addField("deselectDur", TypeF32, Offset(deselectDur, vfxSelectronData));
  addField("mainRepeats", TypeS32, Offset(mainRepeats, vfxSelectronData));
  addField("selectRepeats", TypeS32, Offset(selectRepeats, vfxSelectronData));
  addField("deselectRepeats", TypeS32, Offset(deselectRepeats, vfxSelectronData));
  addField("selectionTypeMask", TypeS32, Offset(selectionTypeMask, vfxSelectronData));
  addField("selectionTypeStyle", TypeS8, Offset(selectionTypeStyle, vfxSelectronData));
  // The three add fields share the offset of addEffect, which serves only as a place to name; the
  // setters do the work.
  addProtectedField("addMainEffect", TypevfxEffectWrapperDataPtr, Offset(addEffect, vfxSelectronData),
                    &appendTo<&vfxSelectronData::mainEffects>, nullptr);
  addProtectedField("addSelectEffect", TypevfxEffectWrapperDataPtr, Offset(addEffect, vfxSelectronData),
                    &appendTo<&vfxSelectronData::selectEffects>, nullptr);
  addProtectedField("addDeselectEffect", TypevfxEffectWrapperDataPtr, Offset(addEffect, vfxSelectronData),
                    &appendTo<&vfxSelectronData::deselectEffects>, nullptr);
  // Second names for the repeat fields. Both names write the same member, so the later assignment
  // in a script wins.
  addField("numMainLoops", TypeS32, Offset(mainRepeats, vfxSelectronData));
  addField("numSelectLoops", TypeS32, Offset(selectRepeats, vfxSelectronData));
  addField("numDeselectLoops", TypeS32, Offset(deselectRepeats, vfxSelectronData));
}

void vfxSelectronData::packData(BitStream *stream)
{
  // unpackData reads in exactly this order, with the style before the mask.
  Parent::packData(stream);
  stream->write(mainDur);
  stream->write(selectDur);
  stream->write(deselectDur);
  stream->write(mainRepeats);
  stream->write(selectRepeats);
  stream->write(deselectRepeats);
  stream->write(selectionTypeStyle);
  stream->write(selectionTypeMask);
  vfxEffectronData::packList(stream, mainEffects);
  vfxEffectronData::packList(stream, selectEffects);
  vfxEffectronData::packList(stream, deselectEffects);
}

void vfxSelectronData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&mainDur);
  stream->read(&selectDur);
  stream->read(&deselectDur);
  stream->read(&mainRepeats);
  stream->read(&selectRepeats);
  stream->read(&deselectRepeats);
  stream->read(&selectionTypeStyle);
  stream->read(&selectionTypeMask);
  vfxEffectronData::unpackList(stream, mainEffects);
  vfxEffectronData::unpackList(stream, selectEffects);
  vfxEffectronData::unpackList(stream, deselectEffects);
  // A refresh unpacks the same block again, so the flag keeps it from being registered twice. A
  // block that failed to read is not offered to start.
  if (!registered && !stream->getErrorFlag()) {
    vfx::registerSelectronData(this);
    registered = true;
  }
}

bool vfxSelectronData::preload(bool server, char errorBuffer[256])
{
  // Unpacked lists hold ids until here (the base preload forgets the unpack).
  const bool unpacked = wasUnpacked();
  if (!Parent::preload(server, errorBuffer))
    return false;
  // Lists filled by script already hold pointers; only those that came over the network have ids
  // to look up.
  if (!server && unpacked) {
    vfxEffectronData::resolveList(mainEffects);
    vfxEffectronData::resolveList(selectEffects);
    vfxEffectronData::resolveList(deselectEffects);
  }
  return true;
}

void vfxSelectronData::gatherConstraintSpecs(std::vector<vfxConstraintDef> &specs) const
{
  // The three lists feed one set of specs, because their phrases share the selectron's constraint
  // manager.
  for (const vfxEffectList *list : {&mainEffects, &selectEffects, &deselectEffects})
    vfxEffectronData::gatherListSpecs(*list, specs);
}

bool vfxSelectronData::isZodiacInDirectory(const char *directory) const
{
  for (const vfxEffectList *list : {&mainEffects, &selectEffects, &deselectEffects})
    for (const vfxEffectWrapperData *w : *list) {
      // Null wrappers and effects that are not zodiacs are passed over.
      const vfxZodiacData *z = w ? dynamic_cast<const vfxZodiacData *>(w->effect) : nullptr;
      // The match is a case-sensitive substring anywhere in the path, so zodiacs/ring is found in
      // art/zodiacs/ring_a.
      if (z && z->texture && std::strstr(z->texture, directory))
        return true;
    }
  return false;
}

ConsoleMethod(vfxSelectronData, reset, void, 2, 2, "")
{
  // Empties the lists without deleting the wrappers. Durations, repeats and the registration stay
  // as they are.
  object->mainEffects.clear();
  object->selectEffects.clear();
  object->deselectEffects.clear();
}
ConsoleMethod(vfxSelectronData, IsZodiacInDirectory, bool, 3, 3, "") { return object->isZodiacInDirectory(argv[2]); }

// ---- events ------------------------------------------------------------------------

namespace {
class SelectronFinishStartupEvent : public SimEvent {
public:
  void process(SimObject *object) override
  {
    if (vfxSelectron *s = dynamic_cast<vfxSelectron *>(object))
      s->activate();
  }
};
class SelectronDeleteEvent : public SimEvent {
public:
  void process(SimObject *object) override { object->deleteObject(); }
};
} // namespace

// ---- selectron ---------------------------------------------------------------------

vfxSelectron::vfxSelectron()
{
  // Client only: a ghost from the start, never sent anywhere.
  addNetFlags(IsGhost);
  // Defined here so that they exist before setupConstraints builds the constraints and binds the
  // listener.
  vfxDefineViewConstraints(*mConstraintMgr);
}

vfxSelectron::~vfxSelectron()
{
  // The select effects of a selection that never ends go with it.
  for (auto *p : {&mMain, &mSelect, &mDeselect})
    if (*p)
      (*p)->interrupt(mElapsed);
}

void vfxSelectron::initPersistFields()
{
  Parent::initPersistFields();
  addField("zodiacColor", TypeColorF, Offset(zodiacColor, vfxSelectron), 1, nullptr, "Sets the color of the zodiac.");
  addField("zodiacScale", TypeF32, Offset(zodiacScale, vfxSelectron), 1, nullptr,
           "Sets the size that the zodiac will scale by (dynamically combines with the zodiac radius).");
  addField("zodiacOffsetStatic", TypePoint2F, Offset(zodiacOffsetStatic, vfxSelectron), 1, nullptr,
           "Sets the offset that the zodiac will be moved by.");
  addField("zodiacOffsetDynamic", TypePoint2F, Offset(zodiacOffsetDynamic, vfxSelectron), 1, nullptr,
           "Sets the offset that the zodiac will be moved relative to the object's facing direction.");
  addField("zodiacAngleStatic", TypeF32, Offset(zodiacAngleStatic, vfxSelectron), 1, nullptr,
           "Sets the angle that the zodiac will be rotated by.");
  addField("zodiacAngleDynamic", TypeBool, Offset(zodiacAngleDynamic, vfxSelectron), 1, nullptr,
           "If true, updates the angle that the zodiac is rotated by based on the object's rotation.");
}

vfxSelectron *vfxSelectron::start(SceneObject *obj, U8 style)
{
  // The object serves only to choose the data block; it is neither stored nor bound here.
  vfxSelectronData *data = obj ? vfx::findSelectronData(obj->getTypeMask(), style) : nullptr;
  if (!data)
    return nullptr;
  vfxSelectron *s = new vfxSelectron;
  s->setDataBlock(data);
  if (!s->registerObject()) {
    Con::errorf("vfxSelectron: failed to register effect instance.");
    delete s;
    return nullptr;
  }
  // Posted rather than called, so the caller has the selectron in hand before activate runs its
  // script callback.
  Sim::postEvent(s, new SelectronFinishStartupEvent, Sim::getCurrentTime());
  return s;
}

bool vfxSelectron::onAdd()
{
  // Checked before the parent's onAdd, so without a server connection registration fails with
  // nothing to undo, and start deletes the instance.
  GameConnection *conn = GameConnection::getConnectionToServer();
  if (!conn)
    return false;
  if (!Parent::onAdd())
    return false;
  conn->addObject(this);
  return true;
}

void vfxSelectron::onRemove()
{
  if (getContainer())
    getContainer()->removeObject(this);
  Parent::onRemove();
}

bool vfxSelectron::onNewDataBlock(GameBaseData *dataBlock)
{
  mData = dynamic_cast<vfxSelectronData *>(dataBlock);
  if (!mData || !Parent::onNewDataBlock(dataBlock))
    return false;
  // Each accepted block resets the colour, so a script has to set its own after the block is in
  // place.
  zodiacColor.set(-1, -1, -1, -1);
  return true;
}

void vfxSelectron::setupConstraints()
{
  // The work is done once. Without data the flag stays down, so a later call can still do it.
  if (mConstraintsSetUp || !mData)
    return;
  mConstraintsSetUp = true;
  std::vector<vfxConstraintDef> specs;
  mData->gatherConstraintSpecs(specs);
  mConstraintMgr->buildConstraints(specs, false);
  // Comes after the build. The result may be none, which advanceTime tests before it moves the
  // listener.
  mListener = vfxBindViewConstraints(*mConstraintMgr);
}

void vfxSelectron::activate()
{
  if (mData) {
    // The callback may delete the selectron, and after that no member may be touched.
    SimCallbackWatch watch(this);
    Con::executeMethodV(mData, 2, "onActivate", Con::getIntArg(S32(getId())));
    if (watch.gone())
      return;
  }
  setupConstraints();
  // Takes effect in the next advanceTime, which starts the phrases.
  postMark(1);
}

void vfxSelectron::postMark(U32 kind)
{
  // Kinds 1 to 4 index this table and others are ignored. Marks add up and are not cleared by a
  // change of state, so an interrupt posted before activation waits: the selectron turns Active,
  // then Deselecting on the following frame.
  static const U8 marks[] = {0, MarkActivate, MarkDeselect, MarkDeactivate, MarkInterrupt};
  if (kind >= 1 && kind <= 4)
    mMarks |= marks[kind];
}

void vfxSelectron::startPhrases(F32 t)
{
  // Dates the start back by t, so the constraint clock agrees with the phrases: at 10000 ms with t
  // = 0.25 the start is 9750.
  mConstraintMgr->setStartTimeMs(Platform::getVirtualMilliseconds() - U32(t * 1000.0f));
  setupDynamicConstraints();
  mMain = std::make_unique<vfxPhrase>(false, true);
  mMain->init(&mData->mainEffects, mData->mainDur, this, mTimeFactor, mData->mainRepeats, 0);
  mMain->start(t, t);
  mSelect = std::make_unique<vfxPhrase>(false, true);
  mSelect->init(&mData->selectEffects, -1, this, mTimeFactor, 1, 0);
  mSelect->start(t, t);
}

void vfxSelectron::deselect()
{
  // Made only now and started at the present clock value, so its effects count from the moment of
  // deselection.
  mDeselect = std::make_unique<vfxPhrase>(false, true);
  mDeselect->init(&mData->deselectEffects, -1, this, mTimeFactor, 1, 0);
  mDeselect->start(mElapsed, mElapsed);
  postMark(2);
  // Deselecting stops the select phrase too: select effects that never end
  // would otherwise keep the selectron (and its zodiac) alive for ever.
  if (mSelect)
    mSelect->stop(mElapsed);
}

void vfxSelectron::deactivate()
{
  postMark(3);
  // Looks for the latest end among the phrases, starting from now so that the result cannot lie in
  // the past.
  F32 end = mElapsed;
  for (auto *p : {&mMain, &mSelect, &mDeselect}) {
    vfxPhrase *ph = p->get();
    if (!ph)
      continue;
    // A phrase with a negative duration that will stop has its after-life counted from now; the
    // others give their own done time.
    const F32 candidate =
      ph->willStop() && ph->getDuration() < 0 ? ph->calcAfterLife() + mElapsed : ph->calcDoneTime();
    end = std::max(end, candidate);
  }
  // With the clock at 4 and the latest end at 5.5, the delay is 1500 + 500 = 2000 ms. If all
  // phrases are already done, the 500 ms remain.
  const SimTime delay = SimTime(std::max(0.0f, end - mElapsed) * 1000.0f) + 500;
  Sim::postEvent(this, new SelectronDeleteEvent, Sim::getCurrentTime() + delay);
  // Comes last because the script may delete the selectron; advanceTime holds the object and
  // checks for this on return.
  if (mData)
    Con::executeMethodV(mData, 2, "onDeactivate", Con::getIntArg(S32(getId())));
}

bool vfxSelectron::anyWrappers() const
{
  // Phrases that were not made count as empty, and one wrapper in any of them is enough.
  for (const auto *p : {&mMain, &mSelect, &mDeselect})
    if (*p && (*p)->getCurrent()->count() > 0)
      return true;
  return false;
}

void vfxSelectron::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  if (isDeletePending())
    return;
  // A script event or callback that deletes the selectron ends this frame.
  SimDeletionHold hold(this);
  mElapsed += dt;
  U8 next = mState;
  switch (mState) {
  case Inactive:
    if (mMarks & MarkActivate)
      next = Active;
    break;
  case Active:
    // recycle is asked only when the main phrase has expired and no mark has ended it. A true
    // result keeps the selectron Active.
    if ((mMarks & (MarkInterrupt | MarkDeselect)) ||
        (mMain && mMain->expired(mElapsed) && !mMain->recycle(mElapsed)))
      next = Deselecting;
    break;
  case Deselecting:
    // Effects of the stopped main and select phrases count too, so they can finish before Done.
    // That state has no way out and lasts until the posted deletion.
    if (!anyWrappers())
      next = Done;
    break;
  default:
    break;
  }
  if (next != mState) {
    // The main phrase is stopped before deselect starts the closing one; the select phrase is
    // stopped inside deselect.
    if (mState == Active && mMain)
      mMain->stop(mElapsed);
    mState = next;
    if (next == Active)
      startPhrases(mElapsed);
    else if (next == Deselecting)
      deselect();
    else if (next == Done)
      deactivate();
  }
  // A script callback during the change of state may have asked for deletion.
  if (isDeletePending())
    return;
  if (mState != Inactive) {
    // The listener moves first, then the constraints are sampled, then the phrases update, so the
    // effects work from this frame's points. Done is included, so the phrases still advance until
    // the object goes.
    if (!mListener.isNone())
      mConstraintMgr->setPointAt(mListener, vfxListenerPosition());
    mConstraintMgr->sample(dt, Platform::getVirtualMilliseconds());
    // Tested again before each phrase, since updating one may lead to the selectron's deletion.
    for (auto *p : {&mMain, &mSelect, &mDeselect})
      if (*p && !isDeletePending())
        (*p)->update(dt, mElapsed);
  }
}

// ---- script ------------------------------------------------------------------------

ConsoleFunction(startSelectron, S32, 2, 3, "")
{
  SceneObject *obj = dynamic_cast<SceneObject *>(Sim::findObject(argv[1]));
  if (!obj) {
    Con::errorf("startSelectron() -- failed to find selected object [%s].", argv[1]);
    return 0;
  }
  // The style is cut to eight bits, so 256 counts as 0, the same as leaving the argument out.
  const U8 style = argc == 3 ? U8(dAtoi(argv[2])) : 0;
  vfxSelectron *s = vfxSelectron::start(obj, style);
  return s ? S32(s->getId()) : 0;
}

ConsoleMethod(vfxSelectron, setTimeFactor, void, 3, 3, "") { object->setTimeFactor(F32(dAtof(argv[2]))); }
// Only sets a mark, so the effects wind down through Deselecting instead of being cut off here.
// stopSelectron does the same.
ConsoleMethod(vfxSelectron, interrupt, void, 2, 2, "") { object->postMark(4); }
ConsoleMethod(vfxSelectron, stopSelectron, void, 2, 2, "") { object->postMark(4); }
