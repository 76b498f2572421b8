// The audio layer: start-up and teardown, slots, handles, creating,
// starting and stopping sounds, culling, scores and the periodic update.
#include "audio/audio.h"

#include <algorithm>
#include <cmath>

#include "audio/audioDataBlock.h"
#include "audio/audioInternal.h"
#include "audio/openal.h"
#include "console/core/console.h"
#include "math/mMatrix.h"
#include "platform/platform.h"

using namespace OpenAL;
using namespace Audio;

namespace AudioLayer {
// Only the first gSourceCount entries have an OpenAL source. An entry is free exactly when its
// handle is NULL_AUDIOHANDLE, which is what firstFreeSlot looks for.
Slot gSlots[MaxSources];
U32 gSourceCount = 0;
F32 gChannelVolume[NumAudioTypes];
// Holds the live looping records, with or without a slot. The waiting lists further down only
// point at the same records, so a record must leave them before it is freed.
std::vector<LoopRecord *> gLoopingList;
std::vector<AudioStreamSource *> gStreamingList;

std::recursive_mutex &lock()
{
  // The mutex is recursive because entry points nest: alxPlayProfile holds the lock while it calls
  // alxPlaySource, which takes it again on the same thread.
  static std::recursive_mutex mutex;
  return mutex;
}

void LoopRecord::clear()
{
  handle = NULL_AUDIOHANDLE;
  // Gives up the buffer reference, so a record resting in the pool does not keep a sound locked.
  buffer.unlock();
  description.clear();
  environment = nullptr;
  position = Point3F(0.0f, 0.0f, 0.0f);
  direction = Point3F(0.0f, 1.0f, 0.0f);
  pitch = 1.0f;
  score = 0.0f;
  cullTime = 0;
}
} // namespace AudioLayer

using namespace AudioLayer;

// This is not the state of a freshly constructed block: the member initialisers give volume 1 and
// loopCount -1, while a cleared block is silent with both at 0.
void AudioDescriptionValues::clear()
{
  volume = 0.0f;
  isLooping = isStreaming = is3D = false;
  referenceDistance = maxDistance = 0.0f;
  coneInsideAngle = coneOutsideAngle = 0;
  coneOutsideVolume = 0.0f;
  coneVector = Point3F(0.0f, 0.0f, 0.0f);
  environmentLevel = 0.0f;
  loopCount = minLoopGap = maxLoopGap = 0;
  type = 0;
}

namespace {
ALCdevice *gDevice = nullptr;
ALCcontext *gContext = nullptr;
// The last number handed out by alxNextHandle. alxTeardown does not reset it, so handles from
// before a restart are not reissued at once.
U32 gHandleCounter = 0;
U32 gGeneration = 1;
bool gToldNoLibrary = false;
AudioTickSource gTickSource = &Platform::getRealMilliseconds;

// Freed records kept for reuse by alxAllocLoopRecord; alxTeardown deletes them.
std::vector<LoopRecord *> gLoopPool;
// Looping sounds that have no slot and have not been started. alxPlaySource moves a record from
// here to gCulledLoops, and only that list is searched for sounds to restart.
std::vector<LoopRecord *> gInactiveLoops;
// Looping sounds that were started and are now without a source. They come back through
// alxRestartCulledLoops once they are audible and a slot can be had.
std::vector<LoopRecord *> gCulledLoops;
std::vector<AudioStreamSource *> gInactiveStreams;
std::vector<AudioStreamSource *> gCulledStreams;
// Kept between passes and only emptied.
std::vector<LoopRecord *> gLoopCandidates;
std::vector<AudioStreamSource *> gStreamCandidates;

U32 now() { return gTickSource(); }

template <class T> bool listContains(const std::vector<T *> &list, T *item)
{
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Removal moves the last element into the removed place.
template <class T> bool listRemove(std::vector<T *> &list, T *item)
{
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end())
    return false;
  *it = list.back();
  list.pop_back();
  return true;
}

AUDIOHANDLE alxNextHandle()
{
  // The mask keeps the number clear of the flag bits. After 0x0FFFFFFF the sum is 0x10000000,
  // which masks to 0, and the next test turns that into 1 because 0 is the null handle.
  gHandleCounter = (gHandleCounter + 1) & AUDIOHANDLE_MASK;
  if (gHandleCounter == 0)
    gHandleCounter = 1;
  return gHandleCounter;
}

LoopRecord *alxAllocLoopRecord()
{
  // A pooled record was cleared by freeLoopRecord and a new one is cleared below, so callers get
  // the same blank state either way. The caller must add the record to gLoopingList.
  if (!gLoopPool.empty()) {
    LoopRecord *record = gLoopPool.back();
    gLoopPool.pop_back();
    return record;
  }
  LoopRecord *record = new LoopRecord;
  record->clear();
  return record;
}

void freeLoopRecord(LoopRecord *record)
{
  // Clearing resets the handle, so findLoop can no longer match this record. It does not touch
  // gInactiveLoops or gCulledLoops: callers must take the record out of those first, or a reused
  // record would turn up there.
  record->clear();
  gLoopPool.push_back(record);
  listRemove(gLoopingList, record);
}

// The translation sits in elements 3, 7 and 11, the last column of a matrix stored row by row. The
// function below reads the second column the same way, and its result is used as a sound's
// direction.
Point3F matrixPosition(const MatrixF &m) { return Point3F(m.m[3], m.m[7], m.m[11]); }
Point3F matrixColumn1(const MatrixF &m) { return Point3F(m.m[1], m.m[5], m.m[9]); }

Point3F listenerPosition()
{
  ALfloat p[3] = {0.0f, 0.0f, 0.0f};
  alGetListenerfv(AL_POSITION, p);
  return Point3F(p[0], p[1], p[2]);
}

// The distance, 0 when every squared component of the difference is tiny.
F32 distanceBetween(const Point3F &a, const Point3F &b)
{
  const F32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  // 0.0001 is 0.01 squared, so points that differ by no more than about 0.01 on each axis count as
  // the same place.
  if (dx * dx <= 0.0001f && dy * dy <= 0.0001f && dz * dz <= 0.0001f)
    return 0.0f;
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

F32 distanceFactor(F32 d, F32 ref, F32 max)
{
  // Testing the maximum first also protects the division: a distance below max and above ref
  // implies max is greater than ref. With ref 20, max 100 and d 60 the factor is 40 / 80 = 0.5.
  if (d >= max)
    return 0.0f;
  if (d > ref)
    return (max - d) / (max - ref);
  return 1.0f;
}

// Gives the distance part of a new sound's score, before it has a source to query. The fall-off is
// linear as in distanceFactor: reference 20, maximum 100 and distance 60 give 1 - 40 / 80 = 0.5.
F32 alxEstimateVolume(const Point3F &p, const AudioDescriptionValues &v)
{
  const F32 d = distanceBetween(listenerPosition(), p);
  if (d >= v.maxDistance)
    return 0.0f;
  if (d < v.referenceDistance)
    return 1.0f;
  return 1.0f - (d - v.referenceDistance) / (v.maxDistance - v.referenceDistance);
}

void setSourcePosition(ALuint source, const Point3F &p)
{
  const ALfloat v[3] = {p.x, p.y, p.z};
  alSourcefv(source, AL_POSITION, v);
}

// A null position means the sound is not placed in the world. Volumes are combined here as channel
// times own volume, and the product is clamped to the range 0 to 1.
void alxConfigureSource(ALuint source, const AudioDescriptionValues &v, AudioBuffer *buffer, const Point3F *position)
{
  alSourcei(source, AL_BUFFER, buffer ? ALint(buffer->getALBuffer()) : 0);
  alSourcef(source, AL_GAIN, clamp01(channelVolume(v.type) * v.volume));
  alSourcei(source, AL_LOOPING, v.isLooping ? AL_TRUE : AL_FALSE);
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcei(source, AL_CONE_INNER_ANGLE, v.coneInsideAngle);
  alSourcei(source, AL_CONE_OUTER_ANGLE, v.coneOutsideAngle);
  alSourcef(source, AL_CONE_OUTER_GAIN, v.coneOutsideVolume);
  if (position) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    setSourcePosition(source, *position);
    const ALfloat dir[3] = {v.coneVector.x, v.coneVector.y, v.coneVector.z};
    alSourcefv(source, AL_DIRECTION, dir);
  } else {
    // A relative source is positioned with respect to the listener, so it moves along with it. The
    // flag also matters later: alxRefreshScores and alxSilenceBeyondMaxDistance skip the distance
    // work for such sources.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    setSourcePosition(source, Point3F(0.0f, 0.0f, 1.0f));
  }
  alSourcef(source, AL_REFERENCE_DISTANCE, v.referenceDistance);
  alSourcef(source, AL_MAX_DISTANCE, v.maxDistance);
}

void alxConfigureSourceFromLoop(ALuint source, LoopRecord &record)
{
  alxConfigureSource(source, record.description, record.buffer, record.description.is3D ? &record.position : nullptr);
}

// Begins the stream on its source and sets the source up; false when the
// stream could not begin.
bool alxStartStreamOnSource(AudioStreamSource *stream)
{
  // The caller must have set mSource, mDescription and mPosition already. The source is set up
  // even when the stream did not begin, and the result is only reported, so cleaning up is left to
  // the caller.
  const bool begun = stream->beginStream();
  const ALuint source = stream->mSource;
  const AudioDescriptionValues &v = stream->mDescription;
  alSourcef(source, AL_GAIN, clamp01(channelVolume(v.type) * v.volume));
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcei(source, AL_CONE_INNER_ANGLE, v.coneInsideAngle);
  alSourcei(source, AL_CONE_OUTER_ANGLE, v.coneOutsideAngle);
  alSourcef(source, AL_CONE_OUTER_GAIN, v.coneOutsideVolume);
  if (v.is3D) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    setSourcePosition(source, stream->mPosition);
    const ALfloat dir[3] = {v.coneVector.x, v.coneVector.y, v.coneVector.z};
    alSourcefv(source, AL_DIRECTION, dir);
  } else {
    // A stream that is not 3-D loses whatever position it was given, so mPosition agrees with what
    // the source is told.
    stream->mPosition = Point3F(0.0f, 0.0f, 1.0f);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    setSourcePosition(source, stream->mPosition);
  }
  alSourcef(source, AL_REFERENCE_DISTANCE, v.referenceDistance);
  alSourcef(source, AL_MAX_DISTANCE, v.maxDistance);
  return begun;
}

void clearSlot(Slot &slot)
{
  // Only the layer's own bookkeeping is reset. The OpenAL source is not stopped here, so callers
  // must stop a playing one themselves.
  slot.environment = nullptr;
  slot.handle = NULL_AUDIOHANDLE;
  slot.buffer.unlock();
}

S32 firstFreeSlot()
{
  for (U32 i = 0; i < gSourceCount; ++i)
    if (gSlots[i].handle == NULL_AUDIOHANDLE)
      return S32(i);
  return -1;
}

bool sourceIsRelative(ALuint source)
{
  ALint relative = AL_FALSE;
  alGetSourcei(source, AL_SOURCE_RELATIVE, &relative);
  return relative == AL_TRUE;
}

Point3F sourcePosition(ALuint source)
{
  ALfloat p[3] = {0.0f, 0.0f, 0.0f};
  alGetSourcefv(source, AL_POSITION, p);
  return Point3F(p[0], p[1], p[2]);
}

// Frees the slot with the lowest score strictly below the given one and returns its index, or -1
// when there is none. Equal scores do not displace each other. For a new score of 0.4 against
// slots at 0.3, 0.2 and 0.5, the choice moves from the first to the second.
S32 alxCullQuietestSource(F32 score)
{
  alGetError();
  S32 victim = -1;
  F32 minimum = score;
  for (U32 i = 0; i < gSourceCount; ++i) {
    Slot &slot = gSlots[i];
    if (slot.handle == NULL_AUDIOHANDLE || !(slot.score < minimum))
      continue;
    // Looping sounds of type 1 are passed over, and so are streams of type 1 below. A plain sound
    // of that type has neither flag and can still be chosen.
    if (slot.handle & AUDIOHANDLE_LOOPING_BIT) {
      LoopRecord *record = findLoop(slot.handle);
      if (record && record->description.type == 1)
        continue;
    }
    if (slot.handle & AUDIOHANDLE_STREAMING_BIT) {
      AudioStreamSource *stream = findStream(slot.handle);
      if (stream && stream->mDescription.type == 1)
        continue;
    }
    victim = S32(i);
    minimum = slot.score;
  }
  if (victim < 0)
    return -1;

  Slot &slot = gSlots[victim];
  // Must be read before the handle is reset below. It tells a sound that was created but not
  // started, which goes to an inactive list, from a playing one, which goes to a culled list and
  // may restart by itself.
  const bool wasInactive = (slot.handle & AUDIOHANDLE_INACTIVE_BIT) != 0;
  // Only looping and streamed sounds have a record that outlives the slot. A plain sound matches
  // neither branch, and its handle stops resolving once the slot is emptied.
  if (LoopRecord *record = (slot.handle & AUDIOHANDLE_LOOPING_BIT) ? findLoop(slot.handle) : nullptr) {
    if (wasInactive) {
      gInactiveLoops.push_back(record);
    } else {
      record->handle |= AUDIOHANDLE_INACTIVE_BIT;
      // Starts the half-second wait checked by collectRestartable, which keeps two sounds of
      // similar loudness from taking a source from each other on every update.
      record->cullTime = now();
      gCulledLoops.push_back(record);
    }
  }
  if (AudioStreamSource *stream = (slot.handle & AUDIOHANDLE_STREAMING_BIT) ? findStream(slot.handle) : nullptr) {
    // The stream is ended while mSource still names its source; the name is dropped only
    // afterwards.
    stream->endStream();
    if (wasInactive) {
      gInactiveStreams.push_back(stream);
    } else {
      stream->mHandle |= AUDIOHANDLE_INACTIVE_BIT;
      stream->mCullTime = now();
      gCulledStreams.push_back(stream);
    }
    stream->mSource = 0;
  }
  alSourceStop(slot.source);
  slot.handle = NULL_AUDIOHANDLE;
  slot.buffer.unlock();
  return victim;
}

// Recomputes how loud each sound is. With sourcesOnly it stops after the slots, which is all that
// alxCreateSourceFromDescription needs before it looks for a sound to displace.
void alxRefreshScores(bool sourcesOnly)
{
  const Point3F listener = listenerPosition();
  for (U32 i = 0; i < gSourceCount; ++i) {
    Slot &slot = gSlots[i];
    if (slot.handle == NULL_AUDIOHANDLE) {
      slot.score = 0.0f;
      continue;
    }
    // A score is channel volume times own volume times distance factor: 0.5 * 0.8 * 0.5 gives 0.2.
    // The distances and position are read back from the source itself.
    F32 score = channelVolume(slot.channel) * slot.sourceVolume;
    if (!sourceIsRelative(slot.source)) {
      ALfloat ref = 0.0f, max = 1.0f;
      alGetSourcef(slot.source, AL_REFERENCE_DISTANCE, &ref);
      alGetSourcef(slot.source, AL_MAX_DISTANCE, &max);
      score *= distanceFactor(distanceBetween(sourcePosition(slot.source), listener), ref, max);
    }
    slot.score = score;
  }
  if (sourcesOnly)
    return;

  const U32 t = now();
  // Rescores sounds that are without a source, using their stored description and position. Active
  // ones are skipped, since their slot carries the score. The unsigned subtraction stays right
  // when the clock wraps: 100 minus 4294967196 gives 200.
  auto refresh = [&](AUDIOHANDLE handle, U32 cullTime, const AudioDescriptionValues &v, const Point3F &p, F32 &score) {
    if (!(handle & AUDIOHANDLE_INACTIVE_BIT) || !(t - cullTime > 499))
      return;
    F32 s = v.volume;
    if (v.is3D)
      s *= distanceFactor(distanceBetween(p, listener), v.referenceDistance, v.maxDistance);
    score = s * channelVolume(v.type);
  };
  for (LoopRecord *record : gLoopingList)
    refresh(record->handle, record->cullTime, record->description, record->position, record->score);
  for (AudioStreamSource *stream : gStreamingList)
    refresh(stream->mHandle, stream->mCullTime, stream->mDescription, stream->mPosition, stream->mScore);
}

// Sets the gain anew on every pass, so a sound that comes back within its maximum distance is
// heard again. The source goes on playing while silenced and keeps its slot.
void alxSilenceBeyondMaxDistance()
{
  const Point3F listener = listenerPosition();
  for (U32 i = 0; i < gSourceCount; ++i) {
    Slot &slot = gSlots[i];
    if (slot.handle == NULL_AUDIOHANDLE || sourceIsRelative(slot.source))
      continue;
    ALfloat max = 0.0f;
    alGetSourcef(slot.source, AL_MAX_DISTANCE, &max);
    const F32 d = distanceBetween(sourcePosition(slot.source), listener);
    alSourcef(slot.source, AL_GAIN, d > max ? 0.0f : clamp01(channelVolume(slot.channel) * slot.sourceVolume));
  }
}

void alxReleaseFinishedSources()
{
  for (U32 i = 0; i < gSourceCount; ++i) {
    Slot &slot = gSlots[i];
    // The loading bit is set on a stream at creation and removed by alxPlaySource, so a stream not
    // yet started is not taken for a finished one.
    if (slot.handle == NULL_AUDIOHANDLE || (slot.handle & AUDIOHANDLE_LOADING_BIT))
      continue;
    // A sound created and not yet started keeps its slot until it is
    // started or stopped.
    if (slot.handle & AUDIOHANDLE_INACTIVE_BIT)
      continue;
    ALint state = 0;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
      continue;
    // A looping sound whose source is no longer playing is not over: it gives up the slot and
    // joins the culled loops, from where it can be started again.
    if (slot.handle & AUDIOHANDLE_LOOPING_BIT) {
      LoopRecord *record = findLoop(slot.handle);
      if (record && !(record->handle & AUDIOHANDLE_INACTIVE_BIT)) {
        record->handle |= AUDIOHANDLE_INACTIVE_BIT;
        gCulledLoops.push_back(record);
        clearSlot(slot);
        continue;
      }
    }
    // An active stream keeps its slot even when its source is not playing at this moment;
    // alxServiceStreams goes on pumping its buffers.
    if (slot.handle & AUDIOHANDLE_STREAMING_BIT) {
      AudioStreamSource *stream = findStream(slot.handle);
      if (stream && !(stream->mHandle & AUDIOHANDLE_INACTIVE_BIT))
        continue;
    }
    clearSlot(slot);
  }
}

// The culled sounds that may come back: heard (score above 0) and culled at
// least half a second ago, loudest first.
template <class T>
void collectRestartable(const std::vector<T *> &culled, std::vector<T *> &out, F32 T::*score, U32 T::*cullTime)
{
  // The score and cull time are passed as member pointers, so loops and streams share this code
  // although their fields have different names. The result is a separate list because callers
  // change the culled list while walking it.
  const U32 t = now();
  out.clear();
  for (T *sound : culled)
    if (sound->*score > 0.0f && t - sound->*cullTime > 499)
      out.push_back(sound);
  std::stable_sort(out.begin(), out.end(), [score](T *a, T *b) { return a->*score > b->*score; });
}

void alxRestartCulledLoops()
{
  if (gCulledLoops.empty())
    return;
  collectRestartable(gCulledLoops, gLoopCandidates, &LoopRecord::score, &LoopRecord::cullTime);

  for (LoopRecord *record : gLoopCandidates) {
    S32 index = firstFreeSlot();
    bool culled = false;
    if (index < 0) {
      index = alxCullQuietestSource(record->score);
      culled = true;
    }
    // Candidates come loudest first. If this one can displace nothing, no later one can, as their
    // scores are equal or lower.
    if (index < 0)
      break;
    if (culled && !record->buffer.isValid()) {
      listRemove(gCulledLoops, record);
      freeLoopRecord(record);
      continue;
    }
    // From here to the play call the order matters. The slot must carry the record's handle before
    // alxPlaySource runs, so that it finds the slot and starts the source instead of calling this
    // function again.
    listRemove(gCulledLoops, record);
    Slot &slot = gSlots[index];
    slot.handle = record->handle;
    slot.buffer = record->buffer;
    slot.score = record->score;
    slot.sourceVolume = record->description.volume;
    slot.channel = record->description.type;
    slot.environment = record->environment;
    alGetError();
    alxConfigureSourceFromLoop(slot.source, *record);
    alxPlaySource(record->handle);
  }
  gLoopCandidates.clear();
}

void alxServiceStreams()
{
  // Active streams are topped up before any culled one is considered, and also when there is
  // nothing to restart.
  for (AudioStreamSource *stream : gStreamingList)
    if (!(stream->mHandle & AUDIOHANDLE_INACTIVE_BIT))
      stream->pumpBuffers();
  if (gCulledStreams.empty())
    return;
  collectRestartable(gCulledStreams, gStreamCandidates, &AudioStreamSource::mScore, &AudioStreamSource::mCullTime);

  for (AudioStreamSource *stream : gStreamCandidates) {
    S32 index = firstFreeSlot();
    if (index < 0)
      index = alxCullQuietestSource(stream->mScore);
    if (index < 0)
      break;
    listRemove(gCulledStreams, stream);
    Slot &slot = gSlots[index];
    // The source must be assigned first, because alxStartStreamOnSource reads it from the stream.
    stream->mSource = slot.source;
    alxStartStreamOnSource(stream);
    slot.handle = stream->mHandle;
    slot.score = stream->mScore;
    slot.sourceVolume = stream->mDescription.volume;
    slot.channel = stream->mDescription.type;
    slot.environment = stream->mEnvironment;
    alGetError();
    alxPlaySource(stream->mHandle);
  }
  gStreamCandidates.clear();
}
} // namespace

namespace AudioLayer {
// Compares with sameHandle, so the inactive and loading bits do not matter: the handle a caller
// was given still finds a slot whose state bits have changed since.
S32 findSlot(AUDIOHANDLE handle)
{
  if (handle == NULL_AUDIOHANDLE)
    return -1;
  for (U32 i = 0; i < gSourceCount; ++i)
    if (gSlots[i].handle != NULL_AUDIOHANDLE && sameHandle(gSlots[i].handle, handle))
      return S32(i);
  return -1;
}

LoopRecord *findLoop(AUDIOHANDLE handle)
{
  // A handle without the looping bit cannot name a looping record, so plain sounds skip the
  // search. This works for callers because the public mask keeps the looping and streaming bits.
  if (!(handle & AUDIOHANDLE_LOOPING_BIT))
    return nullptr;
  for (LoopRecord *record : gLoopingList)
    if (sameHandle(record->handle, handle))
      return record;
  return nullptr;
}

AudioStreamSource *findStream(AUDIOHANDLE handle)
{
  if (!(handle & AUDIOHANDLE_STREAMING_BIT))
    return nullptr;
  for (AudioStreamSource *stream : gStreamingList)
    if (sameHandle(stream->mHandle, handle))
      return stream;
  return nullptr;
}

// An unknown channel counts as volume 0, so a sound with such a type is silent rather than read
// past the table.
F32 channelVolume(S32 channel) { return channel >= 0 && channel < NumAudioTypes ? gChannelVolume[channel] : 0.0f; }
} // namespace AudioLayer

U32 alxGetContextGeneration() { return gGeneration; }

void alxSetTickSource(AudioTickSource source)
{
  AUDIO_LOCK();
  // Passing null puts the platform clock back, so gTickSource can be called without a test.
  gTickSource = source ? source : &Platform::getRealMilliseconds;
}

bool alxIsOpen() { return gContext != nullptr; }
U32 alxGetSourceCount() { return gSourceCount; }

bool alxStartup()
{
  AUDIO_LOCK();
  // Starting from the closed state makes a repeated call a full restart: sounds and handles of the
  // earlier session are gone.
  alxTeardown();
  if (!loadOpenALLibrary()) {
    // The warning appears once per run, however often start-up is tried.
    if (!gToldNoLibrary)
      Con::warnf("OpenAL library '%s' could not be loaded: the game runs without sound.", getOpenALLibraryName());
    gToldNoLibrary = true;
    return false;
  }
  gDevice = alcOpenDevice(nullptr);
  if (!gDevice) {
    alxTeardown();
    return false;
  }
  gContext = alcCreateContext(gDevice, nullptr);
  if (!gContext) {
    alxTeardown();
    return false;
  }
  alcMakeContextCurrent(gContext);
  // Drops any earlier error, which the loop below would otherwise take for a failure of its first
  // request.
  alGetError();

  ALuint sources[MaxSources];
  U32 count = MaxSources;
  alGenSources(ALsizei(count), sources);
  // A failed alGenSources creates nothing, so the request is repeated with one source fewer. A
  // device that allows 12 fails at 16, 15, 14 and 13 and then succeeds. Reaching 0 counts as a
  // failed start-up.
  while (alGetError() != AL_NO_ERROR) {
    if (--count == 0) {
      alxTeardown();
      return false;
    }
    alGenSources(ALsizei(count), sources);
  }
  gSourceCount = count;
  for (U32 i = 0; i < MaxSources; ++i) {
    gSlots[i].source = i < count ? sources[i] : 0;
    gSlots[i].handle = NULL_AUDIOHANDLE;
  }
  // Each start-up puts the channel volumes back to full, so volumes set earlier have to be set
  // again afterwards.
  for (S32 i = 0; i < NumAudioTypes; ++i)
    gChannelVolume[i] = 1.0f;
  alGetError();
  // OpenAL then applies no attenuation of its own. The reference and maximum distances are still
  // stored on the sources, where the scoring and silencing passes read them.
  alDistanceModel(AL_NONE);
  alListenerf(AL_GAIN, 1.0f);
  return true;
}

namespace {
// Releases a buffer reference, purging the resource when no lock is left.
void releaseBuffer(Resource<AudioBuffer> &buffer)
{
  // The object is fetched before the unlock, so that its lock count can be checked once this
  // reference is gone.
  ResourceObject *obj = buffer.getObject();
  buffer.unlock();
  if (obj && obj->lockCount == 0 && obj->mInstance)
    obj->purge();
}
} // namespace

void alxTeardown()
{
  AUDIO_LOCK();
  // Runs first, while the context and the source names still exist. It also deletes the streams,
  // which is why no loop over gStreamingList follows.
  alxStopAllSources();
  for (LoopRecord *record : gLoopingList) {
    releaseBuffer(record->buffer);
    delete record;
  }
  gLoopingList.clear();
  for (LoopRecord *record : gLoopPool) {
    releaseBuffer(record->buffer);
    delete record;
  }
  gLoopPool.clear();
  gInactiveLoops.clear();
  gCulledLoops.clear();
  gInactiveStreams.clear();
  gCulledStreams.clear();
  for (U32 i = 0; i < MaxSources; ++i) {
    releaseBuffer(gSlots[i].buffer);
    gSlots[i].handle = NULL_AUDIOHANDLE;
    gSlots[i].environment = nullptr;
  }
  if (gSourceCount > 0) {
    ALuint sources[MaxSources];
    for (U32 i = 0; i < gSourceCount; ++i)
      sources[i] = gSlots[i].source;
    alDeleteSources(ALsizei(gSourceCount), sources);
  }
  for (U32 i = 0; i < MaxSources; ++i)
    gSlots[i].source = 0;
  gSourceCount = 0;
  if (gContext) {
    // The context is detached before it is destroyed, and destroyed before its device is closed.
    // The library comes last because these calls are made through it.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(gContext);
  }
  if (gDevice)
    alcCloseDevice(gDevice);
  // Must come before the pointers are cleared. Closing an already closed layer, as the first
  // alxStartup does, leaves the generation unchanged.
  if (gContext || gDevice)
    ++gGeneration;
  gContext = nullptr;
  gDevice = nullptr;
  unloadOpenALLibrary();
}

// Creates a sound without starting it. The returned handle has its state bits removed and is meant
// for alxPlaySource. The score decides whether the sound gets a slot now; the later branches let
// looping or streamed sounds exist without one.
AUDIOHANDLE alxCreateSourceFromDescription(const AudioDescriptionValues *desc, const char *filename,
                                           const MatrixF *transform, AudioSampleEnvironment *environment)
{
  AUDIO_LOCK();
  if (!gContext || !desc || !filename || !filename[0])
    return NULL_AUDIOHANDLE;
  const AudioDescriptionValues &v = *desc;
  // The channel table has 32 entries: other types are refused.
  if (v.type < 0 || v.type >= NumAudioTypes)
    return NULL_AUDIOHANDLE;
  Point3F position(0.0f, 0.0f, 0.0f);
  if (transform)
    position = matrixPosition(*transform);
  F32 score = v.volume;
  if (transform && v.is3D)
    score = alxEstimateVolume(position, v) * v.volume;
  // A sound that neither loops nor streams is refused when it would be inaudible, since it has no
  // record in which it could wait.
  const bool plain = !v.isLooping && !v.isStreaming;
  if (plain && gChannelVolume[v.type] == 0.0f)
    return NULL_AUDIOHANDLE;
  score *= gChannelVolume[v.type];
  if (plain && score <= 0.0f)
    return NULL_AUDIOHANDLE;

  S32 index = -1;
  // A looping or streamed sound with score 0 takes no source from anyone and goes on to the
  // branches without a slot.
  if (score > 0.0f) {
    index = firstFreeSlot();
    if (index < 0) {
      // The stored scores may date from the last update, so they are renewed before being compared
      // with the new sound's score.
      alxRefreshScores(true);
      index = alxCullQuietestSource(score);
    }
  }

  const Point3F *position3D = transform && v.is3D ? &position : nullptr;
  if (index >= 0) {
    Slot &slot = gSlots[index];
    alGetError();
    Resource<AudioBuffer> buffer;
    if (!v.isStreaming) {
      buffer = AudioBuffer::find(filename);
      // A sound that does not load gets no handle.
      if (!buffer.isValid() || !buffer->getALBuffer())
        return NULL_AUDIOHANDLE;
    }
    // The handle is set only after the buffer has loaded, so the failure return above leaves the
    // slot free.
    slot.handle = alxNextHandle() | AUDIOHANDLE_INACTIVE_BIT;
    slot.channel = v.type;
    slot.buffer = buffer;
    slot.score = score;
    slot.sourceVolume = v.volume;
    slot.environment = environment;
    if (!v.isStreaming)
      alxConfigureSource(slot.source, v, buffer, position3D);
    if (plain)
      return slot.handle & AUDIOHANDLE_PUBLIC_MASK;
    if (!v.isStreaming) {
      // The bit is added before the handle is copied to the record, so slot and record carry the
      // same value and findLoop can match them.
      slot.handle |= AUDIOHANDLE_LOOPING_BIT;
      LoopRecord *record = alxAllocLoopRecord();
      record->handle = slot.handle;
      record->buffer = buffer;
      record->description = v;
      record->score = score;
      record->environment = environment;
      if (transform) {
        record->position = position;
        record->direction = matrixColumn1(*transform);
      }
      gLoopingList.push_back(record);
      return slot.handle & AUDIOHANDLE_PUBLIC_MASK;
    }
    slot.handle |= AUDIOHANDLE_STREAMING_BIT | AUDIOHANDLE_LOADING_BIT;
    AudioStreamSource *stream = createAudioStreamSource(filename);
    if (!stream) {
      clearSlot(slot);
      return NULL_AUDIOHANDLE;
    }
    // These fields have to be filled before alxStartStreamOnSource, which works from the stream
    // alone.
    stream->mHandle = slot.handle;
    stream->mSource = slot.source;
    stream->mDescription = v;
    stream->mScore = score;
    stream->mEnvironment = environment;
    if (transform) {
      stream->mPosition = position;
      stream->mDirection = matrixColumn1(*transform);
    }
    // A stream that cannot begin (its file missing or not usable) gets no handle.
    if (!alxStartStreamOnSource(stream)) {
      stream->endStream();
      alSourceStop(slot.source);
      alSourcei(slot.source, AL_BUFFER, 0);
      delete stream;
      clearSlot(slot);
      return NULL_AUDIOHANDLE;
    }
    // The stream is listed only once it has begun, so the failure path above can delete it without
    // touching any list.
    gStreamingList.push_back(stream);
    return slot.handle & AUDIOHANDLE_PUBLIC_MASK;
  }

  // Applies only when no slot was found; with a slot, a sound having both flags is handled as a
  // stream above.
  if (v.isLooping && v.isStreaming)
    return NULL_AUDIOHANDLE;
  if (v.isLooping) {
    Resource<AudioBuffer> buffer = AudioBuffer::find(filename);
    if (!buffer.isValid() || !buffer->getALBuffer())
      return NULL_AUDIOHANDLE;
    LoopRecord *record = alxAllocLoopRecord();
    // With no slot, the record is the only place that holds this handle. It waits in
    // gInactiveLoops until alxPlaySource is called.
    record->handle = alxNextHandle() | AUDIOHANDLE_LOOPING_BIT | AUDIOHANDLE_INACTIVE_BIT;
    record->buffer = buffer;
    record->description = v;
    record->score = score;
    record->environment = environment;
    if (transform) {
      record->position = position;
      record->direction = matrixColumn1(*transform);
    }
    gLoopingList.push_back(record);
    gInactiveLoops.push_back(record);
    return record->handle & AUDIOHANDLE_PUBLIC_MASK;
  }
  if (v.isStreaming) {
    AudioStreamSource *stream = createAudioStreamSource(filename);
    if (!stream)
      return NULL_AUDIOHANDLE;
    stream->mHandle = alxNextHandle() | AUDIOHANDLE_STREAMING_BIT | AUDIOHANDLE_INACTIVE_BIT;
    stream->mSource = 0;
    stream->mDescription = v;
    stream->mScore = score;
    stream->mEnvironment = environment;
    if (transform) {
      stream->mPosition = position;
      stream->mDirection = matrixColumn1(*transform);
    }
    gStreamingList.push_back(stream);
    gInactiveStreams.push_back(stream);
    return stream->mHandle & AUDIOHANDLE_PUBLIC_MASK;
  }
  return NULL_AUDIOHANDLE;
}

AUDIOHANDLE alxCreateSourceFromDataBlock(const AudioDescription *desc, const char *filename, const MatrixF *transform,
                                         AudioSampleEnvironment *environment)
{
  if (!desc)
    return NULL_AUDIOHANDLE;
  return alxCreateSourceFromDescription(&desc->getValues(), filename, transform, environment);
}

AUDIOHANDLE alxCreateSourceFromProfile(const AudioProfile *profile, const MatrixF *transform)
{
  if (!profile || !profile->getDescription())
    return NULL_AUDIOHANDLE;
  return alxCreateSourceFromDataBlock(profile->getDescription(), profile->getFilename(), transform,
                                      profile->getSampleEnvironment());
}

// Returns the handle when the sound was started, was already active, or is a looping sound now
// waiting for a source. A returned handle therefore does not prove that the sound can be heard;
// alxSourceIsPlaying tells that.
AUDIOHANDLE alxPlaySource(AUDIOHANDLE handle)
{
  AUDIO_LOCK();
  const S32 index = findSlot(handle);
  if (index >= 0) {
    Slot &slot = gSlots[index];
    if (slot.handle & AUDIOHANDLE_INACTIVE_BIT) {
      // The bits are removed from the record or stream as well as from the slot, because other
      // code tests each copy by itself.
      const U32 clearBits = ~(AUDIOHANDLE_INACTIVE_BIT | AUDIOHANDLE_LOADING_BIT);
      if (LoopRecord *record = findLoop(slot.handle))
        record->handle &= clearBits;
      if (AudioStreamSource *stream = findStream(slot.handle))
        stream->mHandle &= clearBits;
      slot.handle &= clearBits;
      alSourcePlay(slot.source);
    }
    return handle;
  }
  if (LoopRecord *record = findLoop(handle)) {
    if (listRemove(gInactiveLoops, record)) {
      // Moving the record to the culled list marks it as wanted. If it cannot start at once, for
      // want of a slot or with a score of 0, later updates try again.
      gCulledLoops.push_back(record);
      alxRestartCulledLoops();
      return handle;
    }
    if (listContains(gCulledLoops, record)) {
      alxRestartCulledLoops();
      return handle;
    }
  }
  return NULL_AUDIOHANDLE;
}

AUDIOHANDLE alxPlayProfile(const AudioProfile *profile, const MatrixF *transform)
{
  AUDIO_LOCK();
  const AUDIOHANDLE handle = alxCreateSourceFromProfile(profile, transform);
  return handle != NULL_AUDIOHANDLE ? alxPlaySource(handle) : NULL_AUDIOHANDLE;
}

void alxStopSource(AUDIOHANDLE handle)
{
  AUDIO_LOCK();
  if (handle == NULL_AUDIOHANDLE)
    return;
  const S32 index = findSlot(handle);
  if (index >= 0) {
    Slot &slot = gSlots[index];
    if (!(slot.handle & AUDIOHANDLE_INACTIVE_BIT))
      alSourceStop(slot.source);
    clearSlot(slot);
  }
  if (LoopRecord *record = findLoop(handle)) {
    // An inactive record may be on one waiting list or, when created with a slot and not yet
    // started, on neither. It must be off both before it goes back to the pool.
    if (record->handle & AUDIOHANDLE_INACTIVE_BIT) {
      if (!listRemove(gInactiveLoops, record))
        listRemove(gCulledLoops, record);
    }
    freeLoopRecord(record);
  }
  if (AudioStreamSource *stream = findStream(handle)) {
    if (stream->mHandle & AUDIOHANDLE_INACTIVE_BIT) {
      if (!listRemove(gInactiveStreams, stream))
        listRemove(gCulledStreams, stream);
    }
    // The stream is ended and unlisted before it is deleted, so no list is left with a pointer to
    // it.
    stream->endStream();
    listRemove(gStreamingList, stream);
    delete stream;
  }
}

void alxStopAllSources()
{
  AUDIO_LOCK();
  for (S32 i = S32(gSourceCount) - 1; i >= 0; --i)
    if (gSlots[i].handle != NULL_AUDIOHANDLE)
      alxStopSource(gSlots[i].handle);
  // Sounds without a slot are not reached by the loop above. Each call removes the record it is
  // given from the list, which is what ends this loop and the next.
  while (!gLoopingList.empty())
    alxStopSource(gLoopingList.back()->handle);
  while (!gStreamingList.empty())
    alxStopSource(gStreamingList.back()->mHandle);
}

bool alxSourceIsPlaying(AUDIOHANDLE handle)
{
  AUDIO_LOCK();
  const S32 index = findSlot(handle);
  if (index < 0)
    return false;
  // Asks OpenAL for the actual state. A sound without a slot counts as not playing, even if it is
  // a loop waiting to restart.
  ALint state = 0;
  alGetSourcei(gSlots[index].source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

AudioStreamSource *alxFindStreamSource(AUDIOHANDLE handle)
{
  AUDIO_LOCK();
  return findStream(handle);
}

F32 alxStreamElapsed(AUDIOHANDLE handle)
{
  AUDIO_LOCK();
  AudioStreamSource *stream = findStream(handle);
  // -1 marks a handle that names no stream, which keeps it apart from a stream at time 0.
  return stream ? stream->GetElapsedTime() : -1.0f;
}

F32 alxStreamTotal(AUDIOHANDLE handle)
{
  AUDIO_LOCK();
  AudioStreamSource *stream = findStream(handle);
  return stream ? stream->GetTotalTime() : -1.0f;
}

U32 alxGetALSource(AUDIOHANDLE handle)
{
  AUDIO_LOCK();
  const S32 index = findSlot(handle);
  return index >= 0 ? gSlots[index].source : 0;
}

void alxUpdate()
{
  AUDIO_LOCK();
  if (!gContext)
    return;
  // The order matters: finished sources are released before the restarts so that their slots can
  // be reused in the same pass, and scores are refreshed before the restarts because those choose
  // by score.
  alxSilenceBeyondMaxDistance();
  alxReleaseFinishedSources();
  alxRefreshScores(false);
  alxRestartCulledLoops();
  alxServiceStreams();
}

F32 alxGetChannelVolume(S32 channel)
{
  AUDIO_LOCK();
  return channelVolume(channel);
}

bool alxSetChannelVolume(S32 channel, F32 volume)
{
  AUDIO_LOCK();
  if (channel < 0 || channel >= NumAudioTypes)
    return false;
  gChannelVolume[channel] = clamp01(volume);
  alxApplyChannelVolume(channel);
  return true;
}

namespace {
// Its constructor fills the table during static initialisation. The array would otherwise start at
// zero, and channel volumes can be read before alxStartup has run.
struct ChannelVolumeInit {
  ChannelVolumeInit()
  {
    for (S32 i = 0; i < NumAudioTypes; ++i)
      gChannelVolume[i] = 1.0f;
  }
} gChannelVolumeInit;
} // namespace
