// The audio layer's sound and listener parameters, the gain conversion and
// the wave length of buffers.
#include "audio/audioInternal.h"
#include "audio/openal.h"
#include "console/core/console.h"
#include "math/mMatrix.h"

using namespace OpenAL;
using namespace Audio;
using namespace AudioLayer;

namespace {
// Entry i: the gain that corresponds to the linear value i / 128.
const F32 kGainTable[128] = {
    0.0f,   0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.01f,  0.011f, 0.012f, 0.013f, 0.014f, 0.015f, 0.016f,
    0.02f,  0.021f, 0.022f, 0.023f, 0.024f, 0.025f, 0.03f,  0.031f, 0.032f, 0.033f, 0.034f, 0.04f,  0.041f,
    0.042f, 0.043f, 0.044f, 0.05f,  0.051f, 0.052f, 0.053f, 0.054f, 0.06f,  0.061f, 0.062f, 0.063f, 0.064f,
    0.07f,  0.071f, 0.072f, 0.073f, 0.08f,  0.081f, 0.082f, 0.083f, 0.084f, 0.09f,  0.091f, 0.092f, 0.093f,
    0.094f, 0.1f,   0.101f, 0.102f, 0.103f, 0.11f,  0.111f, 0.112f, 0.113f, 0.12f,  0.121f, 0.122f, 0.123f,
    0.124f, 0.13f,  0.131f, 0.132f, 0.14f,  0.141f, 0.142f, 0.143f, 0.15f,  0.151f, 0.152f, 0.16f,  0.161f,
    0.162f, 0.17f,  0.171f, 0.172f, 0.18f,  0.181f, 0.19f,  0.191f, 0.192f, 0.2f,   0.201f, 0.21f,  0.211f,
    0.22f,  0.221f, 0.23f,  0.231f, 0.24f,  0.25f,  0.251f, 0.26f,  0.27f,  0.271f, 0.28f,  0.29f,  0.3f,
    0.301f, 0.31f,  0.32f,  0.33f,  0.34f,  0.35f,  0.36f,  0.37f,  0.38f,  0.39f,  0.4f,   0.41f,  0.43f,
    0.5f,   0.6f,   0.65f,  0.7f,   0.75f,  0.8f,   0.85f,  0.9f,   0.95f,  0.97f,  0.99f,
};

// The cached copy a looping record or stream keeps of a float parameter.
F32 *recordFloat(AudioDescriptionValues &v, F32 &pitch, S32 param)
{
  // The returned pointer leads into the record itself, so callers read and write the cached value
  // in place; null means the parameter is not cached. AL_GAIN has no case because
  // alxSourceSetFloat turns it into AL_GAIN_LINEAR first and alxSourceGetFloat answers it from the
  // volume before asking here.
  switch (param) {
  case AL_PITCH:
    return &pitch;
  case AL_GAIN_LINEAR:
    return &v.volume;
  case AL_REFERENCE_DISTANCE:
    return &v.referenceDistance;
  case AL_MAX_DISTANCE:
    return &v.maxDistance;
  case AL_CONE_OUTER_GAIN:
    return &v.coneOutsideVolume;
  default:
    return nullptr;
  }
}

// Same contract as recordFloat for integer parameters: a pointer into the description, or null
// when the record keeps no copy.
S32 *recordInt(AudioDescriptionValues &v, S32 param)
{
  switch (param) {
  case AL_CONE_INNER_ANGLE:
    return &v.coneInsideAngle;
  case AL_CONE_OUTER_ANGLE:
    return &v.coneOutsideAngle;
  default:
    return nullptr;
  }
}

// Picks one of the two vectors by reference, so an assignment through the result lands in the
// record.
Point3F *recordFloat3(Point3F &position, Point3F &direction, S32 param)
{
  if (param == AL_POSITION)
    return &position;
  if (param == AL_DIRECTION)
    return &direction;
  return nullptr;
}

// Calls f(description, pitch, position, direction) for the looping record
// and the stream of the handle.
template <class F> void forEachRecord(AUDIOHANDLE handle, F f)
{
  // The two lookups are independent: a handle found in both lists gets f called twice, and one
  // found in neither is silently ignored.
  if (LoopRecord *record = findLoop(handle))
    f(record->description, record->pitch, record->position, record->direction);
  if (AudioStreamSource *stream = findStream(handle))
    f(stream->mDescription, stream->mPitch, stream->mPosition, stream->mDirection);
}

// The record that answers for a sound without a slot: a looping handle's
// record, else the stream.
template <class F> void withRecord(AUDIOHANDLE handle, F f)
{
  // A handle with the looping bit is answered by its loop record or not at all; the stream list is
  // not tried, and f simply does not run when the record is missing.
  if (handle & AUDIOHANDLE_LOOPING_BIT) {
    if (LoopRecord *record = findLoop(handle))
      f(record->description, record->pitch, record->position, record->direction);
    return;
  }
  if (AudioStreamSource *stream = findStream(handle))
    f(stream->mDescription, stream->mPitch, stream->mPosition, stream->mDirection);
}
} // namespace

// The result is the input limited to the range 0 to 1: -0.2 gives 0, 0.3 stays 0.3 and 1.5 gives
// 1.
F32 alxGainFromLinear(F32 linear) { return clamp01(linear); }

// Binary search for the last table entry that is not above the gain, returned as its index over
// 128. It relies on kGainTable being in ascending order. For 0.5 the index runs 64, 96, 112, 120,
// 116, 118, 117 and the result is 117 / 128 = 0.9140625; 0.45 lies between entries 116 and 117 and
// gives 116 / 128.
F32 alxLinearFromGain(F32 gain)
{
  if (gain <= 0.0f)
    return 0.0f;
  if (gain >= 1.0f)
    return 1.0f;
  // high starts one past the table but is never read: mid is rounded down, so it stays below high
  // and at most 127.
  S32 low = 0, high = 128, i = 64;
  for (;;) {
    if (gain == kGainTable[i])
      break;
    if (gain > kGainTable[i])
      low = i;
    else
      high = i;
    const S32 mid = low + (high - low) / 2;
    // The midpoint no longer moves once low and high are neighbours and i is low, which ends the
    // search for gains that match no entry exactly.
    if (mid == i)
      break;
    i = mid;
  }
  return F32(i) / 128.0f;
}

void alxSourceSetFloat(AUDIOHANDLE handle, S32 param, F32 value)
{
  AUDIO_LOCK();
  // A gain is converted to its linear value up front, so the code below stores and scales a single
  // kind of volume.
  if (param == AL_GAIN) {
    param = AL_GAIN_LINEAR;
    value = alxLinearFromGain(value);
  }
  const S32 index = findSlot(handle);
  if (index >= 0) {
    Slot &slot = gSlots[index];
    if (param == AL_GAIN_LINEAR) {
      // The slot keeps the sound's own volume without the channel factor or the clamp, so
      // alxApplyChannelVolume can recompute the gain later. With a value of 0.8 on a channel at
      // 0.5, the source gets 0.4 and the slot still holds 0.8.
      slot.sourceVolume = value;
      alSourcef(slot.source, AL_GAIN, clamp01(value * channelVolume(slot.channel)));
    } else {
      alSourcef(slot.source, param, value);
    }
  }
  // The record is updated even when a slot was found, so the cached copy keeps up with the playing
  // source.
  forEachRecord(handle, [&](AudioDescriptionValues &v, F32 &pitch, Point3F &, Point3F &) {
    if (F32 *field = recordFloat(v, pitch, param))
      *field = value;
  });
}

void alxSourceGetFloat(AUDIOHANDLE handle, S32 param, F32 *value)
{
  AUDIO_LOCK();
  // A slot takes precedence over the records. Volumes come from the slot rather than from OpenAL,
  // because the source's gain already includes the channel volume. If neither a slot nor a record
  // answers, *value keeps what the caller put there.
  const S32 index = findSlot(handle);
  if (index >= 0) {
    const Slot &slot = gSlots[index];
    if (param == AL_GAIN)
      *value = clamp01(slot.sourceVolume);
    else if (param == AL_GAIN_LINEAR)
      *value = slot.sourceVolume;
    else
      alGetSourcef(slot.source, param, value);
    return;
  }
  withRecord(handle, [&](AudioDescriptionValues &v, F32 &pitch, Point3F &, Point3F &) {
    if (param == AL_GAIN)
      *value = clamp01(v.volume);
    else if (F32 *field = recordFloat(v, pitch, param))
      *value = *field;
  });
}

void alxSourceSetFloat3(AUDIOHANDLE handle, S32 param, F32 x, F32 y, F32 z)
{
  AUDIO_LOCK();
  const S32 index = findSlot(handle);
  if (index >= 0) {
    const ALfloat v[3] = {x, y, z};
    alSourcefv(gSlots[index].source, param, v);
  }
  forEachRecord(handle, [&](AudioDescriptionValues &, F32 &, Point3F &position, Point3F &direction) {
    if (Point3F *field = recordFloat3(position, direction, param))
      *field = Point3F(x, y, z);
  });
}

void alxSourceGetFloat3(AUDIOHANDLE handle, S32 param, F32 *x, F32 *y, F32 *z)
{
  AUDIO_LOCK();
  const S32 index = findSlot(handle);
  if (index >= 0) {
    // Seeded with the caller's values so that they come back unchanged if OpenAL rejects the query
    // and writes nothing.
    ALfloat v[3] = {*x, *y, *z};
    alGetSourcefv(gSlots[index].source, param, v);
    *x = v[0];
    *y = v[1];
    *z = v[2];
    return;
  }
  withRecord(handle, [&](AudioDescriptionValues &, F32 &, Point3F &position, Point3F &direction) {
    if (Point3F *field = recordFloat3(position, direction, param)) {
      *x = field->x;
      *y = field->y;
      *z = field->z;
    }
  });
}

void alxSourceSetInt(AUDIOHANDLE handle, S32 param, S32 value)
{
  AUDIO_LOCK();
  const S32 index = findSlot(handle);
  if (index >= 0)
    alSourcei(gSlots[index].source, param, value);
  forEachRecord(handle, [&](AudioDescriptionValues &v, F32 &, Point3F &, Point3F &) {
    if (S32 *field = recordInt(v, param))
      *field = value;
  });
}

void alxSourceGetInt(AUDIOHANDLE handle, S32 param, S32 *value)
{
  AUDIO_LOCK();
  const S32 index = findSlot(handle);
  if (index >= 0) {
    // Starts from the caller's value, which therefore survives a query that OpenAL rejects.
    ALint v = *value;
    alGetSourcei(gSlots[index].source, param, &v);
    *value = v;
    return;
  }
  withRecord(handle, [&](AudioDescriptionValues &v, F32 &, Point3F &, Point3F &) {
    if (param == AL_LOOPING)
      *value = 1;
    else if (S32 *field = recordInt(v, param))
      *value = *field;
  });
}

void alxSetSourceTransform(AUDIOHANDLE handle, const MatrixF &m)
{
  AUDIO_LOCK();
  // Elements 3, 7 and 11 form the fourth column of the matrix stored row by row, which is its
  // translation.
  const Point3F position(m.m[3], m.m[7], m.m[11]);
  const Point3F column1(m.m[1], m.m[5], m.m[9]);
  const S32 index = findSlot(handle);
  if (index >= 0) {
    const ALfloat p[3] = {position.x, position.y, position.z};
    const ALfloat d[3] = {-column1.x, -column1.y, -column1.z};
    alSourcefv(gSlots[index].source, AL_POSITION, p);
    alSourcefv(gSlots[index].source, AL_DIRECTION, d);
  }
  forEachRecord(handle, [&](AudioDescriptionValues &, F32 &, Point3F &p, Point3F &d) {
    p = position;
    d = column1;
  });
}

void alxListenerSetFloat(S32 param, F32 value)
{
  AUDIO_LOCK();
  // Only AL_GAIN_LINEAR is translated and clamped; every other parameter, plain AL_GAIN included,
  // reaches OpenAL as given.
  if (param == AL_GAIN_LINEAR)
    alListenerf(AL_GAIN, clamp01(value));
  else
    alListenerf(param, value);
}

void alxListenerGetFloat(S32 param, F32 *value)
{
  AUDIO_LOCK();
  if (param == AL_GAIN_LINEAR) {
    // While the layer is closed, *value is left as the caller set it.
    if (!alxIsOpen())
      return;
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    *value = alxLinearFromGain(gain);
  } else {
    alGetListenerf(param, value);
  }
}

void alxSetListenerTransform(const MatrixF &m)
{
  AUDIO_LOCK();
  const ALfloat position[3] = {m.m[3], m.m[7], m.m[11]};
  // OpenAL expects the "at" vector first and the "up" vector second. They are the negated third
  // column and the second column: an identity matrix gives at (0, 0, -1) and up (0, 1, 0).
  const ALfloat orientation[6] = {-m.m[2], -m.m[6], -m.m[10], m.m[1], m.m[5], m.m[9]};
  alListenerfv(AL_POSITION, position);
  alListenerfv(AL_ORIENTATION, orientation);
}

void alxGetListenerPosition(F32 *x, F32 *y, F32 *z)
{
  // The outputs are zeroed before the check, so a closed layer reports the origin.
  AUDIO_LOCK();
  *x = *y = *z = 0.0f;
  if (alxIsOpen())
    alGetListener3f(AL_POSITION, x, y, z);
}

void alxApplyChannelVolume(S32 channel)
{
  AUDIO_LOCK();
  for (U32 i = 0; i < gSourceCount; ++i) {
    Slot &slot = gSlots[i];
    if (slot.handle == NULL_AUDIOHANDLE || slot.channel != channel)
      continue;
    // Preset to stopped, so a source whose state cannot be read is passed over.
    ALint state = AL_STOPPED;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
      alSourcef(slot.source, AL_GAIN, clamp01(channelVolume(channel) * slot.sourceVolume));
  }
}

U32 alxGetWaveLenMs(S32 buffer)
{
  AUDIO_LOCK();
  if (buffer == -1)
    return 0;
  // The zeros matter: a query that fails leaves its variable alone, and the check below then
  // catches a missing frequency, bit depth or channel count before it becomes a division by zero.
  ALint frequency = 0, bits = 0, channels = 0, size = 0;
  alGetBufferi(ALuint(buffer), AL_FREQUENCY, &frequency);
  alGetBufferi(ALuint(buffer), AL_BITS, &bits);
  alGetBufferi(ALuint(buffer), AL_CHANNELS, &channels);
  alGetBufferi(ALuint(buffer), AL_SIZE, &size);
  if (frequency <= 0 || bits <= 0 || channels <= 0) {
    Con::errorf("alxGetWaveLen: invalid buffer");
    return 0;
  }
  const U64 bytes = U64(U32(size));
  // Bytes times 8 bits times 1000 ms, over bits per second: 176400 bytes at 44100 Hz, 16 bit,
  // stereo give 1000 ms. The product needs 64 bits, since 32 would overflow beyond 536870 bytes.
  return U32(bytes * 8000u / (U64(frequency) * U64(bits) * U64(channels)));
}
