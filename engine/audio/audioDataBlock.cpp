// The audio data blocks: fields, checks, wire forms and pointer types.
#include "audio/audioDataBlock.h"

#include <cmath>

#include "audio/openal.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "console/core/mathTypes.h"
#include "platform/platform.h"

// Defines the data blocks that describe a sound: their script fields, range checks, and the bit
// layout that takes them from server to client. A packData and its unpackData must handle the same
// fields in the same order and widths, since the stream carries no tags. A profile's links to
// other blocks travel as ids and become pointers only later, in onAdd or preload. Helpers at the
// top squeeze offset integers and ranged floats into few bits and let script fields refer to a
// block by name or id.
IMPLEMENT_CO_DATABLOCK_V1(AudioDescription);
IMPLEMENT_CO_DATABLOCK_V1(AudioProfile);
IMPLEMENT_CO_DATABLOCK_V1(AudioEnvironment);
IMPLEMENT_CO_DATABLOCK_V1(AudioSampleEnvironment);

bool AudioProfile::smCheckMissingFiles = false;

namespace {
bool isDataBlockId(SimObjectId id) { return id >= Sim::DataBlockObjectIdFirst && id <= Sim::DataBlockObjectIdLast; }

// A data block pointer field: the named object of class T, or null.
template <class T> void setBlockPointer(void *dptr, S32 argc, const char **argv, const char *className)
{
  if (argc != 1) {
    Con::printf("Cannot set multiple args to a single pointer.");
    return;
  }
  // Cleared before the lookup, so an empty argument, an unknown name and an object of another
  // class all leave null.
  T **field = static_cast<T **>(dptr);
  *field = nullptr;
  if (!argv[0] || !argv[0][0])
    return;
  T *object = dynamic_cast<T *>(Sim::findObject(argv[0]));
  if (object)
    *field = object;
  else
    Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], className);
}

const char *getBlockPointer(void *dptr)
{
  // The field is declared as a pointer to the block's own class but read as one to SimObject, so a
  // block class must have its SimObject part at its very start.
  SimObject *object = *static_cast<SimObject **>(dptr);
  if (!object)
    return "";
  if (object->getName())
    return object->getName();
  // A block without a name is shown by its id; the longest, 4294967295, takes 11 bytes with its
  // terminator.
  char *ret = Con::getReturnBuffer(16);
  dSprintf(ret, 16, "%u", object->getId());
  return ret;
}

// An integer sent as value + 10000 in n bits.
void writeOffsetInt(BitStream *stream, S32 value, S32 bits)
{
  // With 14 bits the value may run from -10000 to 6383, with 15 bits up to 22767; anything outside
  // wraps through the mask. For example -1000 goes out as 9000, and readOffsetInt brings back
  // -1000.
  stream->writeInt(S32(U32(value + 10000) & ((1u << bits) - 1)), bits);
}
S32 readOffsetInt(BitStream *stream, S32 bits) { return stream->readInt(bits) - 10000; }

// A float clamped to lo..hi, sent as its normalised value in n bits.
void writeRangedFloat(BitStream *stream, F32 value, F32 lo, F32 hi, S32 bits)
{
  const U32 top = (1u << bits) - 1;
  // hi must be above lo, or this divides by zero.
  F32 t = (value - lo) / (hi - lo);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  // The product is cut off, not rounded, so a value may come back slightly lower: 0.5 in the range
  // 0 to 1 with 8 bits is 127.5, sent as 127 and read as about 0.498.
  stream->writeInt(S32(U32(t * F32(top))), bits);
}
F32 readRangedFloat(BitStream *stream, F32 lo, F32 hi, S32 bits)
{
  // Needs the same lo, hi and bits as the writer; code 0 gives lo and code top gives hi.
  const U32 top = (1u << bits) - 1;
  return lo + F32(U32(stream->readInt(bits))) / F32(top) * (hi - lo);
}

template <class T> T clampValue(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The number is what is stored, and it is sent in 5 bits, so the values must stay within 0 to 31.
const EnumTable::Enums kRoomEnums[] = {
    {0, "GENERIC"},     {1, "PADDEDCELL"},     {2, "ROOM"},       {3, "BATHROOM"},       {4, "LIVINGROOM"},
    {5, "STONEROOM"},   {6, "AUDITORIUM"},     {7, "CONCERTHALL"}, {8, "CAVE"},           {9, "ARENA"},
    {10, "HANGAR"},     {11, "CARPETEDHALLWAY"}, {12, "HALLWAY"},  {13, "STONECORRIDOR"}, {14, "ALLEY"},
    {15, "FOREST"},     {16, "CITY"},          {17, "MOUNTAINS"},  {18, "QUARRY"},        {19, "PLAIN"},
    {20, "PARKINGLOT"}, {21, "SEWERPIPE"},     {22, "UNDERWATER"}, {23, "DRUGGED"},       {24, "DIZZY"},
    {25, "PSYCHOTIC"},
};
const EnumTable kRoomTable(26, kRoomEnums);
} // namespace

#define KV_AUDIO_POINTER_TYPE(typeName, className)                                                \
  ConsoleType(className, typeName, sizeof(className *))                                          \
  ConsoleGetType(typeName) { return getBlockPointer(dptr); }                                      \
  ConsoleSetType(typeName) { setBlockPointer<className>(dptr, argc, argv, #className); }

KV_AUDIO_POINTER_TYPE(TypeAudioDescriptionPtr, AudioDescription)
KV_AUDIO_POINTER_TYPE(TypeAudioProfilePtr, AudioProfile)
KV_AUDIO_POINTER_TYPE(TypeAudioEnvironmentPtr, AudioEnvironment)
KV_AUDIO_POINTER_TYPE(TypeAudioSampleEnvironmentPtr, AudioSampleEnvironment)
#undef KV_AUDIO_POINTER_TYPE

// ---- AudioDescription ----

AudioDescription::AudioDescription() { mDescription = AudioDescriptionValues(); }

// The offsets point into the nested mDescription record. Script writes land there unchecked, and
// validate puts them in range when the block is added.
void AudioDescription::initPersistFields()
{
  Parent::initPersistFields();
  addField("volume", TypeF32, Offset(mDescription.volume, AudioDescription));
  addField("isLooping", TypeBool, Offset(mDescription.isLooping, AudioDescription));
  addField("isStreaming", TypeBool, Offset(mDescription.isStreaming, AudioDescription));
  addField("is3D", TypeBool, Offset(mDescription.is3D, AudioDescription));
  addField("referenceDistance", TypeF32, Offset(mDescription.referenceDistance, AudioDescription));
  addField("maxDistance", TypeF32, Offset(mDescription.maxDistance, AudioDescription));
  addField("coneInsideAngle", TypeS32, Offset(mDescription.coneInsideAngle, AudioDescription));
  addField("coneOutsideAngle", TypeS32, Offset(mDescription.coneOutsideAngle, AudioDescription));
  addField("coneOutsideVolume", TypeF32, Offset(mDescription.coneOutsideVolume, AudioDescription));
  addField("coneVector", TypePoint3F, Offset(mDescription.coneVector, AudioDescription));
  addField("environmentLevel", TypeF32, Offset(mDescription.environmentLevel, AudioDescription));
  addField("loopCount", TypeS32, Offset(mDescription.loopCount, AudioDescription));
  addField("minLoopGap", TypeS32, Offset(mDescription.minLoopGap, AudioDescription));
  addField("maxLoopGap", TypeS32, Offset(mDescription.maxLoopGap, AudioDescription));
  addField("type", TypeS32, Offset(mDescription.type, AudioDescription));
}

// Brings a record into range in place and never fails. The order matters where one bound depends
// on another: the reference distance comes before the maximum distance, the inside angle before
// the outside angle.
void AudioDescription::validate(AudioDescriptionValues &v, bool checkType)
{
  v.volume = clampValue(v.volume, 0.0f, 1.0f);
  if (v.loopCount < -1)
    v.loopCount = -1;
  // A maximum below the minimum is lifted to it: gaps of 500 and 200 become 500 and 500.
  v.maxLoopGap = v.maxLoopGap > v.minLoopGap ? v.maxLoopGap : v.minLoopGap;
  v.minLoopGap = v.minLoopGap < v.maxLoopGap ? v.minLoopGap : v.maxLoopGap;
  if (v.minLoopGap <= 0)
    v.minLoopGap = 0;
  // packData sends these values only for a 3-D sound, so for others they stay as they are.
  if (v.is3D) {
    if (v.referenceDistance < 0.0f)
      v.referenceDistance = 0.0f;
    // Written as a negation so that a NaN maximum is replaced too. A reference of 20 with a
    // maximum of 5 gives 20.01, which keeps the two distances apart.
    if (!(v.maxDistance > v.referenceDistance))
      v.maxDistance = v.referenceDistance + 0.01f;
    v.coneInsideAngle = clampValue(v.coneInsideAngle, 0, 360);
    if (v.coneOutsideAngle > 360)
      v.coneOutsideAngle = 360;
    if (v.coneOutsideAngle < v.coneInsideAngle)
      v.coneOutsideAngle = v.coneInsideAngle;
    v.coneOutsideVolume = clampValue(v.coneOutsideVolume, 0.0f, 1.0f);
    const F32 length = sqrtf(v.coneVector.x * v.coneVector.x + v.coneVector.y * v.coneVector.y +
                             v.coneVector.z * v.coneVector.z);
    // A zero vector has no direction and is left alone rather than divided by zero.
    if (length > 0.0f)
      v.coneVector = Point3F(v.coneVector.x / length, v.coneVector.y / length, v.coneVector.z / length);
    v.environmentLevel = clampValue(v.environmentLevel, 0.0f, 1.0f);
  }
  // 32 channels: any other type plays on channel 0.
  if (checkType && (v.type < 0 || v.type >= Audio::NumAudioTypes))
    v.type = 0;
}

bool AudioDescription::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The narrow fields of packData count on these checks: the type fits in 5 bits only after them.
  validate(mDescription, true);
  return true;
}

void AudioDescription::packData(BitStream *stream)
{
  Parent::packData(stream);
  const AudioDescriptionValues &v = mDescription;
  stream->writeFloat(v.volume, 6);
  // writeFlag gives back the flag it wrote, so the loop values follow only for a looping sound.
  if (stream->writeFlag(v.isLooping)) {
    stream->write(v.loopCount);
    stream->write(v.minLoopGap);
    stream->write(v.maxLoopGap);
  }
  stream->writeFlag(v.isStreaming);
  if (stream->writeFlag(v.is3D)) {
    stream->write(v.referenceDistance);
    stream->write(v.maxDistance);
    // 9 bits hold 0 to 511, enough for the 0 to 360 that validate leaves.
    stream->writeInt(v.coneInsideAngle, 9);
    stream->writeInt(v.coneOutsideAngle, 9);
    stream->writeFloat(v.coneOutsideVolume, 6);
    stream->writeNormalVector(v.coneVector, 8);
    stream->write(v.environmentLevel);
  }
  // All 32 channel types travel.
  stream->writeInt(v.type, 5);
}

void AudioDescription::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  AudioDescriptionValues &v = mDescription;
  v.volume = stream->readFloat(6);
  v.isLooping = stream->readFlag();
  // For a sound that does not loop, the loop values were not sent and keep what they held.
  if (v.isLooping) {
    stream->read(&v.loopCount);
    stream->read(&v.minLoopGap);
    stream->read(&v.maxLoopGap);
  }
  v.isStreaming = stream->readFlag();
  v.is3D = stream->readFlag();
  if (v.is3D) {
    stream->read(&v.referenceDistance);
    stream->read(&v.maxDistance);
    v.coneInsideAngle = stream->readInt(9);
    v.coneOutsideAngle = stream->readInt(9);
    v.coneOutsideVolume = stream->readFloat(6);
    stream->readNormalVector(v.coneVector, 8);
    stream->read(&v.environmentLevel);
  }
  v.type = stream->readInt(5);
}

// ---- AudioProfile ----

void AudioProfile::initPersistFields()
{
  Parent::initPersistFields();
  addField("filename", TypeFilename, Offset(mFilename, AudioProfile));
  addField("description", TypeAudioDescriptionPtr, Offset(mDescriptionObject, AudioProfile));
  addField("environment", TypeAudioSampleEnvironmentPtr, Offset(mSampleEnvironment, AudioProfile));
  addField("preload", TypeBool, Offset(mPreload, AudioProfile));
}

bool AudioProfile::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A block that came over the wire has only ids so far; one whose fields were set from script
  // already has its pointers and skips the lookup.
  if (!mDescriptionObject && mDescriptionId != 0)
    Sim::findObject(SimObjectId(mDescriptionId), mDescriptionObject);
  if (!mSampleEnvironment && mEnvironmentId != 0)
    Sim::findObject(SimObjectId(mEnvironmentId), mSampleEnvironment);
  // A profile is sent with its description's id as a 12-bit offset from the first data block id. A
  // description outside the data block range could not be sent that way, so the profile is
  // refused.
  if (isDataBlockId(getId()) && mDescriptionObject && !isDataBlockId(mDescriptionObject->getId())) {
    Con::errorf("AudioProfile: data dataBlock not networkable (use datablock to create).");
    return false;
  }
  // Decodes the file now, so that its buffer is ready before the first play. Without an OpenAL
  // context there is nothing to fill, and mBuffer stays empty.
  if (mPreload && mFilename && mFilename[0] && OpenAL::alcGetCurrentContext()) {
    mBuffer = AudioBuffer::find(mFilename);
    if (mBuffer.isValid())
      mBuffer->getALBuffer();
  }
  return true;
}

// Gives false on a client whose file is missing, but only while smCheckMissingFiles is set; on the
// server the file is not looked for.
bool AudioProfile::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // A block unpacked over itself (the local connection's hand-over) keeps
  // only the ids of its description and environment: look them up again.
  if (!mDescriptionObject && mDescriptionId != 0)
    Sim::findObject(SimObjectId(mDescriptionId), mDescriptionObject);
  if (!mSampleEnvironment && mEnvironmentId != 0)
    Sim::findObject(SimObjectId(mEnvironmentId), mSampleEnvironment);
  if (server || !smCheckMissingFiles)
    return true;
  // The lookup also accepts an .ogg in place of a missing .wav.
  Resource<AudioBuffer> check = AudioBuffer::find(mFilename);
  return check.isValid();
}

void AudioProfile::packData(BitStream *stream)
{
  Parent::packData(stream);
  // The flag says whether an id follows, so a missing description costs one bit. 12 bits cover
  // 4096 blocks: the sixth data block id goes out as 5.
  if (stream->writeFlag(mDescriptionObject))
    stream->writeInt(S32(mDescriptionObject->getId()) - Sim::DataBlockObjectIdFirst, 12);
  if (stream->writeFlag(mSampleEnvironment))
    stream->writeInt(S32(mSampleEnvironment->getId()) - Sim::DataBlockObjectIdFirst, 12);
  stream->writeString(mFilename ? mFilename : "");
}

void AudioProfile::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  // The old pointers are dropped because they may not match the new ids. The lookup waits until
  // onAdd or preload, so the blocks referred to need not exist yet.
  mDescriptionObject = nullptr;
  mSampleEnvironment = nullptr;
  // 0 is kept for no block; the lookups in onAdd and preload test for it.
  mDescriptionId = stream->readFlag() ? stream->readInt(12) + Sim::DataBlockObjectIdFirst : 0;
  mEnvironmentId = stream->readFlag() ? stream->readInt(12) + Sim::DataBlockObjectIdFirst : 0;
  char name[256];
  stream->readString(name);
  mFilename = StringTable->insert(name);
  // The preload setting is not sent: a received profile is set to load its file ahead, whatever
  // the sender had.
  mPreload = true;
}

// ---- AudioEnvironment ----

AudioEnvironment::AudioEnvironment() = default;

void AudioEnvironment::initPersistFields()
{
  Parent::initPersistFields();
  addField("useRoom", TypeBool, Offset(mUseRoom, AudioEnvironment));
  addField("room", TypeEnum, Offset(mRoom, AudioEnvironment), 1, &kRoomTable);
  addField("roomHF", TypeS32, Offset(mRoomHF, AudioEnvironment));
  addField("reflections", TypeS32, Offset(mReflections, AudioEnvironment));
  addField("reverb", TypeS32, Offset(mReverb, AudioEnvironment));
  addField("roomRolloffFactor", TypeF32, Offset(mRoomRolloffFactor, AudioEnvironment));
  addField("decayTime", TypeF32, Offset(mDecayTime, AudioEnvironment));
  addField("decayHFRatio", TypeF32, Offset(mDecayHFRatio, AudioEnvironment));
  addField("reflectionsDelay", TypeF32, Offset(mReflectionsDelay, AudioEnvironment));
  addField("reverbDelay", TypeF32, Offset(mReverbDelay, AudioEnvironment));
  addField("roomVolume", TypeS32, Offset(mRoomVolume, AudioEnvironment));
  addField("effectVolume", TypeF32, Offset(mEffectVolume, AudioEnvironment));
  addField("damping", TypeF32, Offset(mDamping, AudioEnvironment));
  addField("environmentSize", TypeF32, Offset(mEnvironmentSize, AudioEnvironment));
  addField("environmentDiffusion", TypeF32, Offset(mEnvironmentDiffusion, AudioEnvironment));
  addField("airAbsorption", TypeF32, Offset(mAirAbsorption, AudioEnvironment));
  addField("flags", TypeS32, Offset(mFlags, AudioEnvironment));
}

void AudioEnvironment::packData(BitStream *stream)
{
  Parent::packData(stream);
  // A preset room takes 6 bits in all and ends the block here; the full set of values takes 149
  // with its flag, both beside what the parent writes.
  if (stream->writeFlag(mUseRoom)) {
    stream->writeInt(mRoom & 31, 5);
    return;
  }
  writeOffsetInt(stream, mRoomHF, 14);
  writeOffsetInt(stream, mReflections, 15);
  writeOffsetInt(stream, mReverb, 14);
  // The bounds and widths from here on are repeated in unpackData. Changing a width on one side
  // alone would shift the fields after it, and changing a bound would scale the value wrongly.
  writeRangedFloat(stream, mRoomRolloffFactor, 0.1f, 10.0f, 8);
  writeRangedFloat(stream, mDecayTime, 0.1f, 20.0f, 8);
  writeRangedFloat(stream, mDecayHFRatio, 0.1f, 20.0f, 8);
  writeRangedFloat(stream, mReflectionsDelay, 0.0f, 0.3f, 9);
  writeRangedFloat(stream, mReverbDelay, 0.0f, 0.1f, 7);
  writeOffsetInt(stream, mRoomVolume, 14);
  writeRangedFloat(stream, mEffectVolume, 0.0f, 1.0f, 8);
  writeRangedFloat(stream, mDamping, 0.0f, 2.0f, 9);
  writeRangedFloat(stream, mEnvironmentSize, 1.0f, 100.0f, 10);
  writeRangedFloat(stream, mEnvironmentDiffusion, 0.0f, 1.0f, 8);
  // The steps are 100/1023, about 0.1: -5 goes out as 971 and comes back as about -5.08.
  writeRangedFloat(stream, mAirAbsorption, -100.0f, 0.0f, 10);
  stream->writeInt(mFlags & 63, 6);
}

void AudioEnvironment::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  mUseRoom = stream->readFlag();
  // With a preset the other values are not on the stream and keep their present contents.
  if (mUseRoom) {
    mRoom = stream->readInt(5);
    return;
  }
  mRoomHF = readOffsetInt(stream, 14);
  mReflections = readOffsetInt(stream, 15);
  mReverb = readOffsetInt(stream, 14);
  mRoomRolloffFactor = readRangedFloat(stream, 0.1f, 10.0f, 8);
  mDecayTime = readRangedFloat(stream, 0.1f, 20.0f, 8);
  mDecayHFRatio = readRangedFloat(stream, 0.1f, 20.0f, 8);
  mReflectionsDelay = readRangedFloat(stream, 0.0f, 0.3f, 9);
  mReverbDelay = readRangedFloat(stream, 0.0f, 0.1f, 7);
  mRoomVolume = readOffsetInt(stream, 14);
  mEffectVolume = readRangedFloat(stream, 0.0f, 1.0f, 8);
  mDamping = readRangedFloat(stream, 0.0f, 2.0f, 9);
  mEnvironmentSize = readRangedFloat(stream, 1.0f, 100.0f, 10);
  mEnvironmentDiffusion = readRangedFloat(stream, 0.0f, 1.0f, 8);
  mAirAbsorption = readRangedFloat(stream, -100.0f, 0.0f, 10);
  mFlags = stream->readInt(6);
}

// ---- AudioSampleEnvironment ----

void AudioSampleEnvironment::initPersistFields()
{
  Parent::initPersistFields();
  addField("direct", TypeS32, Offset(mDirect, AudioSampleEnvironment));
  addField("directHF", TypeS32, Offset(mDirectHF, AudioSampleEnvironment));
  addField("room", TypeS32, Offset(mRoom, AudioSampleEnvironment));
  addField("obstruction", TypeF32, Offset(mObstruction, AudioSampleEnvironment));
  addField("obstructionLFRatio", TypeF32, Offset(mObstructionLFRatio, AudioSampleEnvironment));
  addField("occlusion", TypeF32, Offset(mOcclusion, AudioSampleEnvironment));
  addField("occlusionLFRatio", TypeF32, Offset(mOcclusionLFRatio, AudioSampleEnvironment));
  addField("occlusionRoomRatio", TypeF32, Offset(mOcclusionRoomRatio, AudioSampleEnvironment));
  addField("roomRolloff", TypeF32, Offset(mRoomRolloff, AudioSampleEnvironment));
  addField("airAbsorption", TypeF32, Offset(mAirAbsorption, AudioSampleEnvironment));
  addField("outsideVolumeHF", TypeS32, Offset(mOutsideVolumeHF, AudioSampleEnvironment));
  addField("flags", TypeS32, Offset(mFlags, AudioSampleEnvironment));
}

void AudioSampleEnvironment::packData(BitStream *stream)
{
  Parent::packData(stream);
  // This block has no short form; its fields take 134 bits after what the parent writes.
  writeOffsetInt(stream, mDirect, 14);
  writeOffsetInt(stream, mDirectHF, 14);
  writeOffsetInt(stream, mRoom, 14);
  writeOffsetInt(stream, mRoomHF, 14);
  writeRangedFloat(stream, mObstruction, 0.0f, 1.0f, 9);
  writeRangedFloat(stream, mObstructionLFRatio, 0.0f, 1.0f, 8);
  writeRangedFloat(stream, mOcclusion, 0.0f, 1.0f, 9);
  writeRangedFloat(stream, mOcclusionLFRatio, 0.0f, 1.0f, 8);
  // A range of 10 in 9 bits has steps of about 0.02: 1.0 is sent as 51 and read as about 0.998.
  writeRangedFloat(stream, mOcclusionRoomRatio, 0.0f, 10.0f, 9);
  writeRangedFloat(stream, mRoomRolloff, 0.0f, 10.0f, 9);
  writeRangedFloat(stream, mAirAbsorption, 0.0f, 10.0f, 9);
  writeOffsetInt(stream, mOutsideVolumeHF, 14);
  // Only the low three flag bits travel; higher ones are lost.
  stream->writeInt(mFlags & 7, 3);
}

void AudioSampleEnvironment::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  mDirect = readOffsetInt(stream, 14);
  mDirectHF = readOffsetInt(stream, 14);
  mRoom = readOffsetInt(stream, 14);
  mRoomHF = readOffsetInt(stream, 14);
  mObstruction = readRangedFloat(stream, 0.0f, 1.0f, 9);
  mObstructionLFRatio = readRangedFloat(stream, 0.0f, 1.0f, 8);
  mOcclusion = readRangedFloat(stream, 0.0f, 1.0f, 9);
  mOcclusionLFRatio = readRangedFloat(stream, 0.0f, 1.0f, 8);
  mOcclusionRoomRatio = readRangedFloat(stream, 0.0f, 10.0f, 9);
  mRoomRolloff = readRangedFloat(stream, 0.0f, 10.0f, 9);
  mAirAbsorption = readRangedFloat(stream, 0.0f, 10.0f, 9);
  mOutsideVolumeHF = readOffsetInt(stream, 14);
  mFlags = stream->readInt(3);
}
