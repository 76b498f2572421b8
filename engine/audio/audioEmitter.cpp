// AudioEmitter: settings, wire form, the client's sound and its loops, and
// the editor drawing.
#include "audio/audioEmitter.h"

#include <cmath>

#include "audio/ambientAudio.h"
#include "audio/audioDataBlock.h"
#include "audio/audioInternal.h"
#include "audio/openal.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "console/core/mathTypes.h"
#include "math/mathUtils.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

using namespace OpenAL;

// Plays a sound from a place in the world, set up on the server and heard on the client. Server
// edits collect as bits in mDirty, which packUpdate writes as optional fields; unpackUpdate stores
// them on the client and raises the same bits, and update then either makes a new source or
// adjusts the playing one. Loops with a count or a gap are driven by simulation events, whose
// processLoopEvent starts the next play. The constructor's copy of smDefaults is part of the wire
// form, as fields equal to it are left out of the first update.
IMPLEMENT_CO_NETOBJECT_V1(AudioEmitter);

// One generator with a fixed seed serves all emitters, so its sequence repeats from run to run.
MRandomLCG AudioEmitter::smRandom(S32(0xDEADBEEF));
bool AudioEmitter::smEditorActive = false;
// Filled in by initPersistFields, which must run before the first emitter is made.
AudioDescriptionValues AudioEmitter::smDefaults;

namespace {
// Data block ids travel as id - first data block id in 12 bits.
constexpr S32 kDataBlockIdBits = 12;
// Polling while a controlled loop's sound still plays.
constexpr U32 kLoopPollMs = 50;

bool isStreamPlaying(AUDIOHANDLE handle) { return handle != NULL_AUDIOHANDLE && alxSourceIsPlaying(handle); }

// The listener's place, as the mixer has it.
Point3F listenerPosition()
{
  // Holds the audio lock while the listener is read. The point starts at zero, which is the answer
  // when OpenAL writes nothing.
  AUDIO_LOCK();
  Point3F p(0.0f, 0.0f, 0.0f);
  alGetListener3f(AL_POSITION, &p.x, &p.y, &p.z);
  return p;
}
} // namespace

void AudioEmitterLoopEvent::process(SimObject *object)
{
  if (AudioEmitter *emitter = dynamic_cast<AudioEmitter *>(object))
    emitter->processLoopEvent();
}

AudioEmitter::AudioEmitter()
{
  // Both sides start from the same defaults, which is what lets packUpdate leave out unchanged
  // values.
  mDescription = smDefaults;
  mNetFlags |= ScopeAlways | Ghostable;
}

void AudioEmitter::initPersistFields()
{
  Parent::initPersistFields();
  // The emitter's own defaults: a looping 3-D sound.
  smDefaults = AudioDescriptionValues();
  smDefaults.isLooping = true;
  smDefaults.is3D = true;

  addGroup("Profile");
  addField("profile", TypeAudioProfilePtr, Offset(mProfile, AudioEmitter));
  addField("useProfileDescription", TypeBool, Offset(mUseProfileDescription, AudioEmitter));
  endGroup("Profile");
  addGroup("Media");
  addField("description", TypeAudioDescriptionPtr, Offset(mDescriptionBlock, AudioEmitter));
  addField("fileName", TypeFilename, Offset(mFilename, AudioEmitter));
  addField("type", TypeS32, Offset(mDescription.type, AudioEmitter));
  endGroup("Media");
  addGroup("Sound");
  addField("volume", TypeF32, Offset(mDescription.volume, AudioEmitter));
  addField("outsideAmbient", TypeBool, Offset(mOutsideAmbient, AudioEmitter));
  addField("ReferenceDistance", TypeF32, Offset(mDescription.referenceDistance, AudioEmitter));
  addField("maxDistance", TypeF32, Offset(mDescription.maxDistance, AudioEmitter));
  endGroup("Sound");
  addGroup("Looping");
  addField("isLooping", TypeBool, Offset(mDescription.isLooping, AudioEmitter));
  addField("loopCount", TypeS32, Offset(mDescription.loopCount, AudioEmitter));
  addField("minLoopGap", TypeS32, Offset(mDescription.minLoopGap, AudioEmitter));
  addField("maxLoopGap", TypeS32, Offset(mDescription.maxLoopGap, AudioEmitter));
  endGroup("Looping");
  addGroup("Advanced");
  addField("enableVisualFeedback", TypeBool, Offset(mEnableVisualFeedback, AudioEmitter));
  addField("is3D", TypeBool, Offset(mDescription.is3D, AudioEmitter));
  addField("coneInsideAngle", TypeS32, Offset(mDescription.coneInsideAngle, AudioEmitter));
  addField("coneOutsideAngle", TypeS32, Offset(mDescription.coneOutsideAngle, AudioEmitter));
  addField("coneOutsideVolume", TypeF32, Offset(mDescription.coneOutsideVolume, AudioEmitter));
  addField("coneVector", TypePoint3F, Offset(mDescription.coneVector, AudioEmitter));
  endGroup("Advanced");
}

// ---- life cycle ----

void AudioEmitter::validate()
{
  AudioDescriptionValues &v = mDescription;
  v.volume = AudioLayer::clamp01(v.volume);
  if (v.loopCount < 0)
    v.loopCount = -1;
  v.maxLoopGap = getMax(v.minLoopGap, v.maxLoopGap);
  v.minLoopGap = getMin(v.minLoopGap, v.maxLoopGap);
  if (v.minLoopGap <= 0)
    v.minLoopGap = 0;
  if (v.is3D) {
    v.referenceDistance = getMax(v.referenceDistance, 0.0f);
    if (v.maxDistance <= v.referenceDistance)
      v.maxDistance = v.referenceDistance + 0.01f;
    v.coneInsideAngle = getMax(getMin(v.coneInsideAngle, 360), 0);
    v.coneOutsideAngle = getMax(getMin(v.coneOutsideAngle, 360), v.coneInsideAngle);
    v.coneOutsideVolume = AudioLayer::clamp01(v.coneOutsideVolume);
    v.coneVector.normalize();
  }
}

bool AudioEmitter::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The client's values came through unpackUpdate, so it goes straight to making the sound. A
  // failed start is only reported: the emitter still joins the scene, and a later update can try
  // again.
  if (isClientObject()) {
    if (!update())
      Con::errorf("AudioEmitter::onAdd: client failed initial update!");
    gAmbientAudioManager.addEmitter(this);
  } else {
    // The server plays nothing and only brings its values into range.
    validate();
  }
  mObjBox = Box3F(-mObjScale, mObjScale);
  resetWorldBox();
  addToScene();
  return true;
}

void AudioEmitter::onRemove()
{
  if (isClientObject()) {
    gAmbientAudioManager.removeEmitter(this);
    if (mHandle != NULL_AUDIOHANDLE)
      alxStopSource(mHandle);
    mHandle = NULL_AUDIOHANDLE;
  }
  // A pending loop event has this object as its target, so it must not outlive it.
  if (mLoopEventId)
    Sim::cancelEvent(mLoopEventId);
  mLoopEventId = 0;
  removeFromScene();
  Parent::onRemove();
}

void AudioEmitter::setTransform(const MatrixF &mat)
{
  // The cone follows the object's y axis, column 1 of the matrix.
  mat.getColumn(1, mDescription.coneVector);
  Parent::setTransform(mat);
  setDirtyBits(TransformUpdateMask);
}

// ---- the inspector ----

void AudioEmitter::inspectPreApply()
{
  if (isClientObject())
    return;
  // A snapshot for inspectPostApply, which finds the changed fields by comparing. Without it,
  // values from an earlier edit would be compared and the wrong bits raised.
  mSaved.position = getPosition();
  mSaved.profile = mProfile;
  mSaved.description = mDescriptionBlock;
  mSaved.filename = mFilename;
  mSaved.useProfileDescription = mUseProfileDescription;
  mSaved.values = mDescription;
  mSaved.outsideAmbient = mOutsideAmbient;
}

void AudioEmitter::inspectPostApply()
{
  Parent::inspectPostApply();
  if (isClientObject())
    return;
  const AudioDescriptionValues &o = mSaved.values, &n = mDescription;
  U32 changed = 0;
  auto mark = [&](bool differs, U32 bit) {
    if (differs)
      changed |= bit;
  };
  mark(getPosition() != mSaved.position, DirtyTransform);
  mark(mProfile != mSaved.profile, DirtyProfile);
  mark(mDescriptionBlock != mSaved.description, DirtyDescription);
  // Both names go through the string table so that equal text means equal pointers; null and an
  // empty name count as the same.
  mark(StringTable->insert(mFilename ? mFilename : "") != StringTable->insert(mSaved.filename ? mSaved.filename : ""),
       DirtyFilename);
  mark(mUseProfileDescription != mSaved.useProfileDescription, DirtyUseProfileDescription);
  mark(n.volume != o.volume, DirtyVolume);
  mark(n.isLooping != o.isLooping, DirtyIsLooping);
  mark(n.is3D != o.is3D, DirtyIs3D);
  mark(n.referenceDistance != o.referenceDistance, DirtyReferenceDistance);
  mark(n.maxDistance != o.maxDistance, DirtyMaxDistance);
  mark(n.coneInsideAngle != o.coneInsideAngle, DirtyConeInsideAngle);
  mark(n.coneOutsideAngle != o.coneOutsideAngle, DirtyConeOutsideAngle);
  mark(n.coneOutsideVolume != o.coneOutsideVolume, DirtyConeOutsideVolume);
  mark(n.coneVector != o.coneVector, DirtyConeVector);
  mark(n.loopCount != o.loopCount, DirtyLoopCount);
  mark(n.minLoopGap != o.minLoopGap, DirtyMinLoopGap);
  mark(n.maxLoopGap != o.maxLoopGap, DirtyMaxLoopGap);
  mark(n.type != o.type, DirtyType);
  mark(mOutsideAmbient != mSaved.outsideAmbient, DirtyOutsideAmbient);
  // Added to bits that are still waiting, not put in their place. When nothing changed, no network
  // update is asked for.
  mDirty |= changed;
  if (changed)
    setDirtyBits(DirtyUpdateMask);
}

// ---- the client's sound ----

AudioProfile *AudioEmitter::resolveProfile() const
{
  // The id is looked up anew whenever makeSound finds DirtyProfile set. An unknown id or an object
  // of another class gives null.
  return mProfileId ? dynamic_cast<AudioProfile *>(Sim::findObjectById(mProfileId)) : nullptr;
}

AudioDescription *AudioEmitter::resolveDescription() const
{
  return mDescriptionId ? dynamic_cast<AudioDescription *>(Sim::findObjectById(mDescriptionId)) : nullptr;
}

bool AudioEmitter::makeSound()
{
  if (mHandle != NULL_AUDIOHANDLE)
    alxStopSource(mHandle);
  mHandle = NULL_AUDIOHANDLE;
  if (mDirty & DirtyProfile)
    mProfile = resolveProfile();
  if (mDirty & DirtyDescription)
    mDescriptionBlock = resolveDescription();

  const MatrixF &transform = getTransform();
  // With the profile in charge, the source is made from it alone and the emitter's own file and
  // values are passed over.
  if (mUseProfileDescription && mProfileId) {
    mHandle = alxCreateSourceFromProfile(mProfile, &transform);
  } else {
    // The emitter's own file name wins; the profile lends its file only when that is empty.
    const char *file = mFilename && *mFilename ? mFilename : (mProfile ? mProfile->getFilename() : nullptr);
    if (!file || !*file) {
      Con::errorf("AudioEmitter::update: invalid audio filename!");
      return false;
    }
    // A description block comes before the emitter's own values, and a sound made from it gets no
    // loop event.
    if (mDescriptionBlock) {
      mHandle = alxCreateSourceFromDataBlock(mDescriptionBlock, file, &transform, nullptr);
    } else if (mDescription.isLooping && (mDescription.loopCount != -1 || mDescription.maxLoopGap > 0)) {
      // A controlled loop: one play at a time, the next posted as an event.
      const S32 lower = getMax(getMin(mDescription.minLoopGap, mDescription.maxLoopGap), 0);
      const S32 upper = getMax(mDescription.minLoopGap, mDescription.maxLoopGap);
      // The source plays once and the event brings the repeats; a looping source would never fall
      // silent to leave a gap.
      AudioDescriptionValues once = mDescription;
      once.isLooping = false;
      mHandle = alxCreateSourceFromDescription(&once, file, &transform, nullptr);
      bool posted = false;
      Resource<AudioBuffer> buffer = AudioBuffer::find(file);
      if (bool(buffer)) {
        // The buffer is needed here for its length, because the next play can only be timed once
        // that is known. If the file cannot be decoded, no event is posted.
        const U32 buffered = buffer->getALBuffer();
        const U32 length = buffered ? alxGetWaveLenMs(S32(buffered)) : 0;
        if (length) {
          // An emitter has one pending loop event at most, so the earlier one is dropped first.
          if (mLoopEventId)
            Sim::cancelEvent(mLoopEventId);
          // Both ends count: gaps of 200 and 500 make a span of 301, so the remainder below is 0
          // to 300. unpackUpdate keeps both gaps at 0 or more, so upper is not below lower and the
          // remainder is never taken by zero.
          const U32 span = U32(upper - lower + 1);
          const S32 gap = lower + S32(U32(smRandom.randI()) % span);
          mLoopEventId = Sim::postEvent(this, new AudioEmitterLoopEvent,
                                        Sim::getCurrentTime() + length + U32(lower) + U32(gap));
          posted = true;
        }
      }
      if (posted && mHandle == NULL_AUDIOHANDLE)
        return true; // the loop event tries again
    } else {
      mHandle = alxCreateSourceFromDescription(&mDescription, file, &transform, nullptr);
    }
  }
  if (mHandle == NULL_AUDIOHANDLE) {
    Con::errorf("AudioEmitter::update: failed to create source!");
    return false;
  }
  alxPlaySource(mHandle);
  // Cleared once a source exists; after a failure the bits stay, so the next update tries again.
  mDirty = 0;
  return true;
}

void AudioEmitter::adjustSound()
{
  if (mDirty & DirtyTransform) {
    const Point3F position = getPosition();
    Point3F direction;
    getTransform().getColumn(1, direction);
    alxSourceSetFloat3(mHandle, AL_POSITION, position.x, position.y, position.z);
    alxSourceSetFloat3(mHandle, AL_DIRECTION, direction.x, direction.y, direction.z);
  }
  const AudioDescriptionValues *values = &mDescription;
  // The same precedence as in makeSound: profile, then description block, then the emitter's own
  // values.
  if (mUseProfileDescription && mProfile) {
    if (!mProfile->getDescription()) {
      mDirty = 0;
      return;
    }
    values = &mProfile->getDescription()->getValues();
  } else if (mDescriptionBlock) {
    values = &mDescriptionBlock->getValues();
  }
  if (mDirty & DirtyVolume)
    alxSourceSetFloat(mHandle, Audio::AL_GAIN_LINEAR, values->volume);
  if (mDirty & (DirtyReferenceDistance | DirtyMaxDistance)) {
    alxSourceSetFloat(mHandle, AL_REFERENCE_DISTANCE, values->referenceDistance);
    alxSourceSetFloat(mHandle, AL_MAX_DISTANCE, values->maxDistance);
  }
  if (mDirty & DirtyConeInsideAngle)
    alxSourceSetFloat(mHandle, AL_CONE_INNER_ANGLE, F32(values->coneInsideAngle));
  if (mDirty & DirtyConeOutsideAngle)
    alxSourceSetFloat(mHandle, AL_CONE_OUTER_ANGLE, F32(values->coneOutsideAngle));
  if (mDirty & DirtyConeOutsideVolume)
    alxSourceSetFloat(mHandle, AL_CONE_OUTER_GAIN, values->coneOutsideVolume);
  mDirty = 0;
}

bool AudioEmitter::update()
{
  // A new count starts the counting over; a remake without this bit leaves mLoopsLeft alone.
  if (mDirty & DirtyLoopCount)
    mLoopsLeft = mDescription.loopCount;
  const bool controlledLoop = mDescription.isLooping && (mDirty & DirtyLoopFields);
  // These changes need a new source, while the rest can be set on a playing one. Type, looping and
  // 3-D count only when the profile's description is not in use.
  const bool remake = (mDirty & (DirtyProfile | DirtyDescription | DirtyFilename | DirtyUseProfileDescription)) ||
                      (!mUseProfileDescription && (mDirty & (DirtyType | DirtyIsLooping | DirtyIs3D))) ||
                      controlledLoop;
  if (remake)
    return makeSound();
  if (mHandle != NULL_AUDIOHANDLE)
    adjustSound();
  return true;
}

void AudioEmitter::processLoopEvent()
{
  // A count at 0 ends the series. With loopCount 3 the first play comes from makeSound and three
  // more from here, taking the count from 3 to 2, 1 and 0; the next event stops here. At -1 it
  // never reaches 0, so the loop goes on.
  if (mLoopsLeft == 0)
    return;
  // The settings may have changed since the event was posted, so a stale event ends here without
  // playing.
  if ((mUseProfileDescription && mProfileId) || !mDescription.isLooping ||
      (mDescription.loopCount <= 0 && mDescription.maxLoopGap == 0))
    return;
  if (isStreamPlaying(mHandle)) {
    // The event time only estimates when the source falls silent, so a sound that is still playing
    // is looked at again 50 ms later.
    mLoopEventId = Sim::postEvent(this, new AudioEmitterLoopEvent, Sim::getCurrentTime() + kLoopPollMs);
    return;
  }
  // Only a repeat uses up a loop; polls while the sound plays do not.
  if (mLoopsLeft > 0)
    mLoopsLeft--;
  mLoopEventId = 0;
  // These bits force the remake branch of update. DirtyLoopCount is left out so that mLoopsLeft is
  // not reset.
  mDirty |= DirtyProfile | DirtyDescription | DirtyFilename;
  update();
}

// ---- wire form ----

U32 AudioEmitter::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  Parent::packUpdate(connection, mask, stream);
  U32 d = mDirty;
  const AudioDescriptionValues &v = mDescription;
  const bool initial = stream->writeFlag(mask & InitialUpdateMask);
  if (initial) {
    // The first update ignores mDirty: it starts from all bits, and the tests below strike out
    // what need not be sent to a newly made emitter.
    d = DirtyAll;
    if (!mProfile)
      d &= ~DirtyProfile;
    if (!mDescriptionBlock)
      d &= ~DirtyDescription;
    if (!mFilename || !*mFilename)
      d &= ~DirtyFilename;
    if (!mUseProfileDescription)
      d &= ~DirtyUseProfileDescription;
    if (mOutsideAmbient)
      d &= ~DirtyOutsideAmbient;
  }
  if (stream->writeFlag(initial || (mask & TransformUpdateMask)))
    stream->writeAffineTransform(getTransform());

  // Two flags: the first says that the profile is part of this update, the second whether there is
  // one. So a cleared profile reaches the client as id 0.
  if (stream->writeFlag(d & DirtyProfile))
    if (stream->writeFlag(mProfile))
      stream->writeInt(S32(mProfile->getId()) - Sim::DataBlockObjectIdFirst, kDataBlockIdBits);
  if (stream->writeFlag(d & DirtyDescription))
    if (stream->writeFlag(mDescriptionBlock))
      stream->writeInt(S32(mDescriptionBlock->getId()) - Sim::DataBlockObjectIdFirst, kDataBlockIdBits);
  if (stream->writeFlag(d & DirtyFilename))
    stream->writeString(mFilename ? mFilename : "");
  if (stream->writeFlag(d & DirtyUseProfileDescription)) {
    // The setting counts only together with a profile. When it is switched off, the client needs
    // the emitter's own values, which it may never have received, so their bits are raised.
    const bool use = mUseProfileDescription && mProfile;
    stream->writeFlag(use);
    if (use)
      d &= ~U32(DirtyPlayingFields);
    else
      d |= DirtyPlayingFields;
  }
  // A description supplies the playing values: the emitter's own stay home.
  if ((mDescriptionBlock && !mUseProfileDescription) || (mUseProfileDescription && mProfile))
    d &= ~U32(DirtyPlayingFields);

  // smDefaults must be the same on both ends, or a value left out here would differ on the client.
  // A volume at its default costs just one 0 bit.
  if (initial && !mUseProfileDescription) {
    const AudioDescriptionValues &z = smDefaults;
    auto drop = [&](bool same, U32 bit) {
      if (same)
        d &= ~bit;
    };
    drop(v.volume == z.volume, DirtyVolume);
    // The default is a looping sound, so when the flags are equal the loop values matter and are
    // compared one by one. Otherwise the sound does not loop and needs none of them.
    if (v.isLooping == z.isLooping) {
      d &= ~U32(DirtyIsLooping);
      drop(v.loopCount == z.loopCount, DirtyLoopCount);
      drop(v.minLoopGap == z.minLoopGap, DirtyMinLoopGap);
      drop(v.maxLoopGap == z.maxLoopGap, DirtyMaxLoopGap);
    } else {
      d &= ~U32(DirtyLoopFields);
    }
    if (v.is3D == z.is3D) {
      d &= ~U32(DirtyIs3D);
      drop(v.referenceDistance == z.referenceDistance, DirtyReferenceDistance);
      drop(v.maxDistance == z.maxDistance, DirtyMaxDistance);
      drop(v.coneInsideAngle == z.coneInsideAngle, DirtyConeInsideAngle);
      drop(v.coneOutsideAngle == z.coneOutsideAngle, DirtyConeOutsideAngle);
      drop(v.coneOutsideVolume == z.coneOutsideVolume, DirtyConeOutsideVolume);
      drop(v.coneVector == z.coneVector, DirtyConeVector);
    } else {
      d &= ~U32(Dirty3DFields);
    }
    drop(v.type == 0, DirtyType);
  }

  if (stream->writeFlag(d & DirtyVolume))
    stream->write(v.volume);
  // Switching looping on sends the loop values with it, changed or not; switching it off holds
  // them back. The bits changed here steer the flags written further down, so this must come
  // before them.
  if (stream->writeFlag(d & DirtyIsLooping)) {
    if (stream->writeFlag(v.isLooping))
      d |= DirtyLoopFields;
    else
      d &= ~U32(DirtyLoopFields);
  }
  if (stream->writeFlag(d & DirtyIs3D)) {
    if (stream->writeFlag(v.is3D))
      d |= Dirty3DFields;
    else
      d &= ~U32(Dirty3DFields);
  }
  if (stream->writeFlag(d & DirtyReferenceDistance))
    stream->write(v.referenceDistance);
  if (stream->writeFlag(d & DirtyMaxDistance))
    stream->write(v.maxDistance);
  if (stream->writeFlag(d & DirtyConeInsideAngle))
    stream->write(v.coneInsideAngle);
  if (stream->writeFlag(d & DirtyConeOutsideAngle))
    stream->write(v.coneOutsideAngle);
  if (stream->writeFlag(d & DirtyConeOutsideVolume))
    stream->write(v.coneOutsideVolume);
  if (stream->writeFlag(d & DirtyConeVector)) {
    stream->write(v.coneVector.x);
    stream->write(v.coneVector.y);
    stream->write(v.coneVector.z);
  }
  if (stream->writeFlag(d & DirtyLoopCount))
    stream->write(v.loopCount);
  if (stream->writeFlag(d & DirtyMinLoopGap))
    stream->write(v.minLoopGap);
  if (stream->writeFlag(d & DirtyMaxLoopGap))
    stream->write(v.maxLoopGap);
  if (stream->writeFlag(d & DirtyType))
    stream->write(v.type);
  if (stream->writeFlag(d & DirtyOutsideAmbient))
    stream->writeFlag(mOutsideAmbient);
  stream->write(U8(mEnableVisualFeedback ? 1 : 0));
  mDirty = 0;
  return 0;
}

void AudioEmitter::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  AudioDescriptionValues &v = mDescription;
  const bool initial = stream->readFlag();
  if (stream->readFlag()) {
    MatrixF transform;
    stream->readAffineTransform(transform);
    // Calls the parent's version, since the emitter's own would overwrite coneVector and mark the
    // object for sending.
    Parent::setTransform(transform);
    mDirty |= DirtyTransform;
  }
  if (stream->readFlag()) {
    // Only the id is stored, with 0 for no profile; makeSound looks the block up.
    mProfileId = stream->readFlag() ? SimObjectId(stream->readInt(kDataBlockIdBits) + Sim::DataBlockObjectIdFirst) : 0;
    mDirty |= DirtyProfile;
  }
  if (stream->readFlag()) {
    mDescriptionId =
        stream->readFlag() ? SimObjectId(stream->readInt(kDataBlockIdBits) + Sim::DataBlockObjectIdFirst) : 0;
    mDirty |= DirtyDescription;
  }
  if (stream->readFlag()) {
    mFilename = stream->readSTString();
    mDirty |= DirtyFilename;
  }
  if (stream->readFlag()) {
    mUseProfileDescription = stream->readFlag();
    mDirty |= DirtyUseProfileDescription;
  }
  auto readField = [&](auto &field, U32 bit) {
    // One flag for each field, in packUpdate's order; a 0 bit leaves both the value and its dirty
    // bit alone.
    if (stream->readFlag()) {
      stream->read(&field);
      mDirty |= bit;
    }
  };
  readField(v.volume, DirtyVolume);
  if (stream->readFlag()) {
    v.isLooping = stream->readFlag();
    mDirty |= DirtyIsLooping;
  }
  if (stream->readFlag()) {
    v.is3D = stream->readFlag();
    mDirty |= DirtyIs3D;
  }
  readField(v.referenceDistance, DirtyReferenceDistance);
  readField(v.maxDistance, DirtyMaxDistance);
  readField(v.coneInsideAngle, DirtyConeInsideAngle);
  readField(v.coneOutsideAngle, DirtyConeOutsideAngle);
  readField(v.coneOutsideVolume, DirtyConeOutsideVolume);
  if (stream->readFlag()) {
    stream->read(&v.coneVector.x);
    stream->read(&v.coneVector.y);
    stream->read(&v.coneVector.z);
    mDirty |= DirtyConeVector;
  }
  readField(v.loopCount, DirtyLoopCount);
  readField(v.minLoopGap, DirtyMinLoopGap);
  readField(v.maxLoopGap, DirtyMaxLoopGap);
  readField(v.type, DirtyType);
  if (stream->readFlag()) {
    mOutsideAmbient = stream->readFlag();
    mDirty |= DirtyOutsideAmbient;
  }
  U8 feedback = 0;
  stream->read(&feedback);
  mEnableVisualFeedback = feedback != 0;

  // The span that makeSound computes relies on gaps that are not negative.
  v.minLoopGap = getMax(v.minLoopGap, 0);
  v.maxLoopGap = getMax(v.maxLoopGap, 0);
  if (v.type < 0 || v.type > 31)
    v.type = 0;
  // The first update is left to onAdd, which makes the sound when the object is registered.
  if (!initial)
    update();
}

// ---- editor drawing ----

bool AudioEmitter::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!smEditorActive || !isClientObject())
    return false;
  if (!takeRenderPass(state, stateKey))
    return false;
  if (state->isObjectRendered(this)) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = this;
    state->insertRenderImage(image);
  }
  return false;
}

void AudioEmitter::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectRender(this, getTransform(), mObjScale);

  // The box is green only while the sound plays and the listener is within maxDistance, and black
  // otherwise.
  const bool audible = isStreamPlaying(mHandle) &&
                       (listenerPosition() - getPosition()).len() <= mDescription.maxDistance;
  if (audible)
    glColor3f(0.2f, 1.0f, 0.2f);
  else
    glColor3f(0.0f, 0.0f, 0.0f);
  static const F32 corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  static const U8 faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  glBegin(GL_QUADS);
  for (const U8 *face : faces)
    for (S32 i = 0; i < 4; i++)
      glVertex3fv(corners[face[i]]);
  glEnd();
  if (mDescription.is3D && (mEnableVisualFeedback || isSelected()))
    renderDistanceCloud();
  state->endObjectRender(viewport);
}

void AudioEmitter::renderDistanceCloud()
{
  GLfloat pointSize = 1.0f, lineWidth = 1.0f, colour[4] = {1, 1, 1, 1};
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  glGetFloatv(GL_CURRENT_COLOR, colour);

  mSpin += 1.0f;
  if (mSpin >= 360.0f)
    mSpin -= 360.0f;
  const AudioDescriptionValues &v = mDescription;
  const F32 degrees = F32(M_PI) / 180.0f;
  // Points along every longitude at each tenth of the distance, dimmed past
  // the reference distance.
  auto band = [&](F32 fromLatitude, F32 toLatitude, F32 step, F32 size, F32 r, F32 g, F32 b) {
    glPointSize(size);
    glBegin(GL_POINTS);
    for (S32 longitude = 0; longitude <= 330; longitude += 30) {
      const F32 lon = (F32(longitude) + mSpin) * degrees;
      for (F32 latitude = fromLatitude; latitude >= toLatitude; latitude -= step) {
        const F32 lat = latitude * degrees;
        const Point3F dir(std::sin(lat) * std::cos(lon), std::sin(lat) * std::sin(lon), std::cos(lat));
        for (S32 tenth = 1; tenth <= 10; tenth++) {
          const F32 distance = v.maxDistance * F32(tenth) / 10.0f;
          // Beyond the reference distance the points fade as reference over distance: with a
          // reference of 10, one at 50 keeps a fifth of its colour. The second test rules out
          // dividing by a distance of zero.
          const F32 dim = distance > v.referenceDistance && distance > 0.0f ? v.referenceDistance / distance : 1.0f;
          glColor3f(r * dim, g * dim, b * dim);
          const Point3F p = dir * distance;
          glVertex3f(p.x, p.y, p.z);
        }
      }
    }
    glEnd();
  };
  // Cone angles are full widths, so half of each is the reach from the axis: an inside angle of 90
  // gives latitudes 45, 35, 25, 15 and 5.
  band(F32(v.coneInsideAngle) / 2.0f, 0.0f, 10.0f, 6.0f, 1.0f, 0.0f, 0.0f);
  if (v.coneOutsideVolume != 0.0f) {
    // With an outside volume of zero neither outer band is drawn. Otherwise magenta fills the zone
    // between the two cones and blue the rest, starting at 180 degrees.
    band(F32(v.coneOutsideAngle) / 2.0f, F32(v.coneInsideAngle) / 2.0f, 20.0f, 5.0f, 1.0f, 0.0f, 1.0f);
    band(180.0f, F32(v.coneOutsideAngle) / 2.0f, 20.0f, 4.0f, 0.0f, 0.0f, 1.0f);
  }

  glPointSize(pointSize);
  glLineWidth(lineWidth);
  glColor4fv(colour);
}
