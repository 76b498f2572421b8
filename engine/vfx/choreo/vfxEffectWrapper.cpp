/*
 * Describes how one effect is timed, placed and filtered, and runs it. The data block resolves its
 * references, works out its effect type and parses its constraints in onAdd; packData and
 * unpackData carry it to the client, where references arrive as ids. At run time create picks an
 * adapter for the type and init copies the times into it. applyTimeFactor must then run once
 * before start. Each update advances the clock, checks delay, end and life conditions, computes
 * the fade, reads the constraints, applies the modifiers and hands the result to the adapter's
 * onUpdate.
 */
#include "vfx/choreo/vfxEffectWrapper.h"

#include <algorithm>

#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "audio/audioDataBlock.h"
#include "core/resManager.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/debris.h"
#include "game/fx/fxCommon.h"
#include "game/fx/particleEmitter.h"
#include "game/staticShape.h"
#include "terrain/terGrid.h"
#include "game/fx/explosion.h"
#include "game/fx/projectile.h"
#include "game/lighting/lkLightObject.h"
#include "vfx/choreo/vfxAdapters.h"
#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxEffectData.h"
#include "vfx/choreo/vfxLight.h"
#include "vfx/choreo/vfxModel.h"
#include "vfx/choreo/vfxMooring.h"
#include "vfx/choreo/vfxXfmMod.h"
#include "vfx/choreo/vfxZodiacData.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxEffectWrapperData);

S32 TypevfxEffectWrapperDataPtr = -1;
static DataBlockPtrType<vfxEffectWrapperData> gWrapperDataPtrType(&TypevfxEffectWrapperDataPtr,
                                                                  "TypevfxEffectWrapperDataPtr",
                                                                  "vfxEffectWrapperData");
// The "effect" field: a data block of any class.
static S32 gAnyDataBlockPtr = -1;
static DataBlockPtrType<SimDataBlock> gAnyDataBlockPtrType(&gAnyDataBlockPtr, "TypeSimDataBlockPtr", "SimDataBlock");

vfxEffectWrapperData::vfxEffectWrapperData()
{
  effectName = vfx::noName();
  constraintText = posConstraintText = orientConstraintText = lifeConstraintText = vfx::noName();
  // The second position follows the constraint named camera unless script sets another.
  posConstraint2Text = StringTable->insert("camera");
}

void vfxEffectWrapperData::initPersistFields()
{
  Parent::initPersistFields();
  addField("effect", gAnyDataBlockPtr, Offset(effect, vfxEffectWrapperData));
  addField("effectName", TypeString, Offset(effectName, vfxEffectWrapperData));
  addField("constraint", TypeString, Offset(constraintText, vfxEffectWrapperData));
  addField("posConstraint", TypeString, Offset(posConstraintText, vfxEffectWrapperData));
  addField("posConstraint2", TypeString, Offset(posConstraint2Text, vfxEffectWrapperData));
  addField("orientConstraint", TypeString, Offset(orientConstraintText, vfxEffectWrapperData));
  addField("lifeConstraint", TypeString, Offset(lifeConstraintText, vfxEffectWrapperData));
  addField("isConstraintSrc", TypeBool, Offset(isConstraintSrc, vfxEffectWrapperData));
  addField("ghostIsConstraintSrc", TypeBool, Offset(ghostIsConstraintSrc, vfxEffectWrapperData));
  addField("delay", TypeF32, Offset(delay, vfxEffectWrapperData));
  addField("lifetime", TypeF32, Offset(lifetime, vfxEffectWrapperData));
  addField("fadeInTime", TypeF32, Offset(fadeInTime, vfxEffectWrapperData));
  addField("residueLifetime", TypeF32, Offset(residueLifetime, vfxEffectWrapperData));
  addField("fadeOutTime", TypeF32, Offset(fadeOutTime, vfxEffectWrapperData));
  addField("rateFactor", TypeF32, Offset(rateFactor, vfxEffectWrapperData));
  addField("scaleFactor", TypeF32, Offset(scaleFactor, vfxEffectWrapperData));
  addField("isLooping", TypeBool, Offset(isLooping, vfxEffectWrapperData));
  addField("loopCount", TypeS32, Offset(loopCount, vfxEffectWrapperData));
  addField("loopGapTime", TypeF32, Offset(loopGapTime, vfxEffectWrapperData));
  addField("ignoreTimeFactor", TypeBool, Offset(ignoreTimeFactor, vfxEffectWrapperData));
  addField("propagateTimeFactor", TypeBool, Offset(propagateTimeFactor, vfxEffectWrapperData));
  addField("rankingRange", TypeByteRange, Offset(rankingRange, vfxEffectWrapperData));
  addField("levelOfDetailRange", TypeByteRange, Offset(levelOfDetailRange, vfxEffectWrapperData));
  addField("lifeConditions", TypeS32, Offset(lifeConditions, vfxEffectWrapperData));
  // ConditionSets and MaxXfmModifiers make these fields arrays, so script sets them by index.
  addField("execConditions", TypeS32, Offset(execConditions, vfxEffectWrapperData), ConditionSets);
  addField("execOffConditions", TypeS32, Offset(execOffConditions, vfxEffectWrapperData), ConditionSets);
  addField("forcedBBox", TypeBox3F, Offset(forcedBBox, vfxEffectWrapperData));
  addField("updateForcedBBox", TypeBool, Offset(updateForcedBBox, vfxEffectWrapperData));
  addField("updateTerrain", TypeBool, Offset(updateTerrain, vfxEffectWrapperData));
  addField("xfmModifiers", TypevfxXM_BaseDataPtr, Offset(xfmModifiers, vfxEffectWrapperData), MaxXfmModifiers);

  // Two sets of names for the same three bits: DISABLED and DEAD are 1, ENABLED and ALIVE are 2,
  // FAILING and DYING are 4. Scripts add them up, so 1 and 4 give 5.
  Con::setIntVariable("$vfx::DISABLED", 1);
  Con::setIntVariable("$vfx::ENABLED", 2);
  Con::setIntVariable("$vfx::FAILING", 4);
  Con::setIntVariable("$vfx::DEAD", 1);
  Con::setIntVariable("$vfx::ALIVE", 2);
  Con::setIntVariable("$vfx::DYING", 4);
}

// Maps the class of a data block to the number used for dispatch, for the choice of side and on
// the wire. Null and unrecognised classes both give UnknownType, for which create makes no
// wrapper.
S32 vfxEffectWrapperData::effectTypeOf(SimDataBlock *e)
{
  if (!e)
    return UnknownType;
  // The test order of the effect classes; the first match decides.
  if (dynamic_cast<ParticleEmitterData *>(e))
    return ParticleEmitterType;
  if (dynamic_cast<ExplosionData *>(e))
    return ExplosionType;
  if (dynamic_cast<DebrisData *>(e))
    return DebrisType;
  if (dynamic_cast<ProjectileData *>(e))
    return ProjectileType;
  if (dynamic_cast<vfxMachineGunData *>(e))
    return MachineGunType;
  if (dynamic_cast<vfxMooringData *>(e))
    return MooringType;
  if (dynamic_cast<vfxZodiacData *>(e))
    return ZodiacType;
  if (dynamic_cast<vfxModelData *>(e))
    return ModelType;
  if (dynamic_cast<StaticShapeData *>(e))
    return StaticShapeType;
  if (dynamic_cast<vfxLightData *>(e))
    return LightType;
  if (dynamic_cast<vfxAnimClipData *>(e))
    return AnimClipType;
  if (dynamic_cast<vfxAnimLockData *>(e))
    return AnimLockType;
  if (dynamic_cast<vfxDamageData *>(e))
    return DamageType;
  if (dynamic_cast<vfxScriptEventData *>(e))
    return ScriptEventType;
  if (dynamic_cast<vfxCameraShakeData *>(e))
    return CameraShakeType;
  if (dynamic_cast<AudioProfile *>(e))
    return SoundType;
  // Has to come before the lkLightObjectData test: vfxVolumeLightData derives from that class, so
  // the later test would match it too.
  if (dynamic_cast<vfxVolumeLightData *>(e))
    return VolumeLightType;
  if (dynamic_cast<lkLightObjectData *>(e))
    return KitLightType;
  return UnknownType;
}

bool vfxEffectWrapperData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // On a receiving side, effect is null and only the id has arrived. A failed lookup is reported
  // but does not fail the add.
  if (!effect && pendingEffectId != 0) {
    effect = dynamic_cast<SimDataBlock *>(Sim::findObjectById(pendingEffectId));
    if (!effect)
      Con::errorf("vfxEffectWrapperData::onAdd() -- bad datablockId: 0x%x [%s]", pendingEffectId,
                  "effect_data.simobject");
  }
  // Recomputed from the object, replacing any type that came over the wire. It must precede the
  // sound test and the runsOn calls below, which read it.
  effectType = effectTypeOf(effect);
  if (effect && effectType == UnknownType)
    Con::printf("vfxEffectWrapperData::onAdd() -- unknown effect type.");
  if (effectType == SoundType && lifetime < 0)
    takeSoundLength();

  // The parser is told on which sides the effect runs, so these need the final effect type.
  const bool onServer = runsOnServer(), onClient = runsOnClient();
  vfxConstraintDef consSpec;
  consSpec.parse(constraintText, onServer, onClient);
  posSpec.parse(posConstraintText, onServer, onClient);
  orientSpec.parse(orientConstraintText, onServer, onClient);
  pos2Spec.parse(posConstraint2Text, onServer, onClient);
  lifeSpec.parse(lifeConstraintText, onServer, onClient);
  // The general constraint always replaces the position constraint, but fills in the orientation
  // only when none was given. The second position and the life constraint are untouched.
  if (consSpec.isDefined()) {
    posSpec = consSpec;
    if (!orientSpec.isDefined())
      orientSpec = consSpec;
  }

  // With a residue, the fade belongs to the residue and not to the effect: fadeOutTime 0.5 with
  // residueLifetime 3 gives residueFadeTime 0.5 and an effective fade-out of 0.
  if (residueLifetime > 0) {
    residueFadeTime = fadeOutTime;
    effectiveFadeOutTime = 0;
  } else {
    effectiveFadeOutTime = fadeOutTime;
    residueFadeTime = 0;
  }
  // A fade-in cannot outlast the effect: 2 seconds with a lifetime of 1 becomes 1. A negative
  // lifetime has no end and sets no limit.
  if (lifetime >= 0)
    fadeInTime = std::min(fadeInTime, lifetime);
  for (S32 i = 0; i < ConditionSets; ++i)
    execMasks[i] = U32(execConditions[i]) | U32(execOffConditions[i]);
  return true;
}

// A one-shot sound with no lifetime lasts as long as its file. Without a
// sound device there is no length and the lifetime stays.
void vfxEffectWrapperData::takeSoundLength()
{
  auto *profile = dynamic_cast<AudioProfile *>(effect);
  const AudioDescription *desc = profile ? profile->getDescription() : nullptr;
  // A looping sound has no natural end, so its negative lifetime stays and requiresStop reports
  // true for it.
  if (!desc || desc->getValues().isLooping)
    return;
  // -1 means not asked yet. The first answer is kept for the whole run, even if a loader is
  // registered later.
  static S32 oggLoader = -1;
  if (oggLoader < 0)
    oggLoader = ResourceManager && ResourceManager->getCreateFunction("sound.ogg") ? 1 : 0;
  const char *file = profile->getFilename() ? profile->getFilename() : "";
  if (!oggLoader) {
    // Zero instead of a negative value: the effect then has a finite lifetime and does not count
    // as endless.
    lifetime = 0;
    Con::printf("vfxEffectWrapperData -- cannot get audio length from file, (%s).", file);
    return;
  }
  Resource<AudioBuffer> buffer = AudioBuffer::find(file);
  if (!(AudioBuffer *)buffer)
    return;
  // A length of 0 is taken as no answer and leaves the lifetime alone. Otherwise milliseconds
  // become seconds, so 1500 gives 1.5.
  if (const U32 ms = alxGetWaveLenMs(S32(buffer->getALBuffer())))
    lifetime = F32(ms) * 0.001f;
}

// Completes on the client the references that unpackData left as ids. Failed lookups are only
// logged, so a true result does not mean that every reference was found.
bool vfxEffectWrapperData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // A block unpacked in place (the in-process hand-over) is not added again.
  if (!server && !effect && pendingEffectId != 0) {
    effect = dynamic_cast<SimDataBlock *>(Sim::findObjectById(pendingEffectId));
    if (!effect)
      Con::errorf("vfxEffectWrapperData::onAdd() -- bad datablockId: 0x%x [%s]", pendingEffectId,
                  "effect_data.simobject");
  }
  if (!server)
    for (S32 i = 0; i < MaxXfmModifiers; ++i) {
      // 0 marks an empty slot, and the id is reset after the lookup so that another preload does
      // not repeat it.
      if (pendingXfmIds[i] == 0)
        continue;
      xfmModifiers[i] = dynamic_cast<vfxXM_BaseData *>(Sim::findObjectById(pendingXfmIds[i]));
      if (!xfmModifiers[i])
        Con::errorf("vfxEffectWrapperData::preload() -- bad datablockId: 0x%x [%s]", pendingXfmIds[i],
                    "xfm_modifiers[i]");
      pendingXfmIds[i] = 0;
    }
  return true;
}

// Together with runsOnClient this decides which wrappers vfxEffectVector::start keeps. Animation
// clips and locks run on both sides.
bool vfxEffectWrapperData::runsOnServer() const
{
  switch (effectType) {
  case AnimClipType:
  case AnimLockType:
  case DamageType:
  case ScriptEventType:
  case StaticShapeType:
  case ProjectileType:
  case MachineGunType:
    return true;
  case MooringType:
    // Bit 0x8 moves a mooring to the client. The two functions test the same bit in opposite ways,
    // so a mooring runs on exactly one side.
    return !(mooringNetworking() & 0x8);
  default:
    return false;
  }
}

bool vfxEffectWrapperData::runsOnClient() const
{
  // A range test on the enum values, which also rejects a bad number from the wire. A new client
  // effect type must be numbered between these two.
  if (effectType < ParticleEmitterType || effectType > VolumeLightType)
    return false;
  switch (effectType) {
  case DamageType:
  case ScriptEventType:
  case StaticShapeType:
  case ProjectileType:
  case MachineGunType:
    return false;
  case MooringType:
    return (mooringNetworking() & 0x8) != 0;
  default:
    return true;
  }
}

U32 vfxEffectWrapperData::mooringNetworking() const
{
  const auto *m = dynamic_cast<const vfxMooringData *>(effect);
  // Without a resolved mooring block the answer is 2, which lacks bit 0x8 and so counts as a
  // server effect.
  return m ? U32(U8(m->networking)) : 2;
}

// Tells whether the effect goes on until stop is called. The vector leaves such effects out of
// phrases that will not stop, and both update and stop below depend on the answer.
bool vfxEffectWrapperData::requiresStop() const
{
  switch (effectType) {
  case ExplosionType:
  case DamageType:
  case ScriptEventType:
  case DebrisType:
  case ProjectileType:
    // These types end by themselves, so even a negative lifetime does not make them endless.
    return false;
  case SoundType: {
    const AudioProfile *profile = dynamic_cast<const AudioProfile *>(effect);
    const AudioDescription *desc = profile ? profile->getDescription() : nullptr;
    // A sound needs a stop only if it loops and no lifetime limits it.
    return desc && desc->getValues().isLooping && lifetime < 0;
  }
  default:
    return lifetime < 0;
  }
}

// True if at least one set matches. With on bits 1 and off bits 2 the mask is 3: conditions 5
// leave 1 and match, conditions 3 leave 3 and fail.
bool vfxEffectWrapperData::testExecConditions(U32 conditions) const
{
  // An empty first set means no conditions at all, so the effect always runs.
  if (execMasks[0] == 0)
    return true;
  if ((conditions & execMasks[0]) == U32(execConditions[0]))
    return true;
  for (S32 i = 1; i < ConditionSets; ++i) {
    // The first empty set ends the list, so sets must be filled from index 0 without gaps.
    if (execMasks[i] == 0)
      return false;
    if ((conditions & execMasks[i]) == U32(execConditions[i]))
      return true;
  }
  return false;
}

void vfxEffectWrapperData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(effectType);
  // The id is sent as an offset from 3 in 12 bits, so it must lie between 3 and 4098.
  if (stream->writeFlag(effect != nullptr))
    stream->writeInt(S32(effect->getId()) - 3, 12);
  stream->writeString(effectName);
  stream->writeString(constraintText);
  stream->writeString(posConstraintText);
  stream->writeString(orientConstraintText);
  stream->writeString(posConstraint2Text);
  stream->writeString(lifeConstraintText);
  stream->write(U8(isConstraintSrc));
  stream->write(rankingRange.low);
  stream->write(rankingRange.high);
  stream->write(levelOfDetailRange.low);
  stream->write(levelOfDetailRange.high);
  for (S32 i = 0; i < ConditionSets; ++i) {
    stream->write(execConditions[i]);
    stream->write(execOffConditions[i]);
  }
  stream->write(lifeConditions);
  stream->write(delay);
  // Lifetime and fade-in go out as onAdd left them, including a length taken from a sound file.
  stream->write(lifetime);
  stream->write(fadeInTime);
  stream->write(fadeOutTime);
  stream->write(U8(isLooping));
  stream->write(loopCount);
  stream->write(loopGapTime);
  stream->write(U8(ignoreTimeFactor));
  stream->write(U8(propagateTimeFactor));
  stream->write(residueLifetime);
  stream->write(rateFactor);
  stream->write(scaleFactor);
  // The non-null modifiers move to the front, their order kept.
  S32 count = 0;
  // This changes the block itself and not just the stream: slots A, null, B become A, B, null with
  // a count of 2.
  for (S32 i = 0; i < MaxXfmModifiers; ++i)
    if (xfmModifiers[i])
      xfmModifiers[count++] = xfmModifiers[i];
  for (S32 i = count; i < MaxXfmModifiers; ++i)
    xfmModifiers[i] = nullptr;
  // Six bits hold at most 63, which bounds MaxXfmModifiers. unpackData must read the same width.
  stream->writeInt(count, 6);
  for (S32 i = 0; i < count; ++i)
    writeFxDataBlockRef(stream, xfmModifiers[i]);
  stream->write(forcedBBox.min.x);
  stream->write(forcedBBox.min.y);
  stream->write(forcedBBox.min.z);
  stream->write(forcedBBox.max.x);
  stream->write(forcedBBox.max.y);
  stream->write(forcedBBox.max.z);
  stream->write(U8(updateForcedBBox));
}

void vfxEffectWrapperData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  auto readBool = [stream](bool &b) {
    U8 v = 0;
    stream->read(&v);
    b = v != 0;
  };
  auto readName = [stream](StringTableEntry &s) {
    char buf[256];
    stream->readString(buf);
    s = StringTable->insert(buf);
  };
  stream->read(&effectType);
  // Restores the id by adding 3. Real ids therefore never come out as 0, which is free to mean no
  // effect.
  pendingEffectId = stream->readFlag() ? U32(stream->readInt(12)) + 3 : 0;
  // The referenced block may not be registered yet, so only the id is kept; onAdd or preload looks
  // it up.
  effect = nullptr;
  readName(effectName);
  readName(constraintText);
  readName(posConstraintText);
  readName(orientConstraintText);
  readName(posConstraint2Text);
  readName(lifeConstraintText);
  readBool(isConstraintSrc);
  stream->read(&rankingRange.low);
  stream->read(&rankingRange.high);
  stream->read(&levelOfDetailRange.low);
  stream->read(&levelOfDetailRange.high);
  for (S32 i = 0; i < ConditionSets; ++i) {
    stream->read(&execConditions[i]);
    stream->read(&execOffConditions[i]);
  }
  stream->read(&lifeConditions);
  stream->read(&delay);
  stream->read(&lifetime);
  stream->read(&fadeInTime);
  stream->read(&fadeOutTime);
  readBool(isLooping);
  stream->read(&loopCount);
  stream->read(&loopGapTime);
  readBool(ignoreTimeFactor);
  readBool(propagateTimeFactor);
  stream->read(&residueLifetime);
  stream->read(&rateFactor);
  stream->read(&scaleFactor);
  // Keeps a count from the stream within the arrays below.
  const S32 modifiers = std::min<S32>(stream->readInt(6), MaxXfmModifiers);
  // Clears all slots first, so that unpacking again does not leave old modifiers behind the new
  // ones.
  for (S32 i = 0; i < MaxXfmModifiers; ++i) {
    xfmModifiers[i] = nullptr;
    pendingXfmIds[i] = 0;
  }
  // Stops at the first stream error instead of storing further ids from a failed read.
  for (S32 i = 0; i < modifiers && !stream->getErrorFlag(); ++i)
    pendingXfmIds[i] = U32(readFxDataBlockRef(stream));
  stream->read(&forcedBBox.min.x);
  stream->read(&forcedBBox.min.y);
  stream->read(&forcedBBox.min.z);
  stream->read(&forcedBBox.max.x);
  stream->read(&forcedBBox.max.y);
  stream->read(&forcedBBox.max.z);
  readBool(updateForcedBBox);
}

// ---- run time -------------------------------------------------------------------------

vfxEffectWrapper *vfxEffectWrapper::create(vfxChoreographer *choreo, vfxEffectWrapperData *data,
                                           vfxConstraintManager *mgr, F32 timeFactor)
{
  // Returns a wrapper that the caller owns, or null when there is no data or no adapter for its
  // type. choreo and mgr may be null. Nothing is started here.
  if (!data)
    return nullptr;
  vfxEffectWrapper *w = nullptr;
  switch (data->effectType) {
  case vfxEffectWrapperData::UnknownType:
    return nullptr;
  case vfxEffectWrapperData::ParticleEmitterType:
    w = new vfxEA_ParticleEmitter;
    break;
  case vfxEffectWrapperData::ExplosionType:
    w = new vfxEA_Explosion;
    break;
  case vfxEffectWrapperData::ZodiacType:
    w = new vfxEA_Zodiac;
    break;
  case vfxEffectWrapperData::ModelType:
    w = new vfxEA_Model;
    break;
  case vfxEffectWrapperData::AnimClipType:
    w = new vfxEA_AnimClip;
    break;
  case vfxEffectWrapperData::AnimLockType:
    w = new vfxEA_AnimLock;
    break;
  case vfxEffectWrapperData::DamageType:
    w = new vfxEA_Damage;
    break;
  case vfxEffectWrapperData::SoundType:
    w = new vfxEA_Sound;
    break;
  case vfxEffectWrapperData::LightType:
    w = new vfxEA_Light;
    break;
  case vfxEffectWrapperData::ScriptEventType:
    w = new vfxEA_ScriptEvent;
    break;
  case vfxEffectWrapperData::CameraShakeType:
    w = new vfxEA_CameraShake;
    break;
  case vfxEffectWrapperData::DebrisType:
    w = new vfxEA_Debris;
    break;
  case vfxEffectWrapperData::StaticShapeType:
    w = new vfxEA_StaticShape;
    break;
  case vfxEffectWrapperData::ProjectileType:
    w = new vfxEA_Projectile;
    break;
  case vfxEffectWrapperData::MachineGunType:
    w = new vfxEA_MachineGun;
    break;
  case vfxEffectWrapperData::MooringType:
    w = new vfxEA_Mooring;
    break;
  case vfxEffectWrapperData::KitLightType:
    w = new vfxEA_KitLight;
    break;
  case vfxEffectWrapperData::VolumeLightType:
    w = new vfxEA_VolumeLight;
    break;
  default:
    return nullptr;
  }
  // Called after construction because a base constructor could not yet use the derived adapter.
  w->init(choreo, data, mgr, timeFactor);
  return w;
}

vfxEffectWrapper::~vfxEffectWrapper()
{
  // Only named effects were added to the choreographer in init, so only they are removed.
  if (mChoreo && mData && mData->effectName && *mData->effectName)
    mChoreo->removeNamedEffect(this);
  // Covers wrappers deleted without cleanup, such as those of the other side. After cleanup the
  // handle is -1 and this is skipped.
  if (mData && mData->isConstraintSrc && mEffectConsHandle >= 0 && mMgr)
    mMgr->setEffectAt({mEffectConsHandle, 0}, nullptr);
}

void vfxEffectWrapper::init(vfxChoreographer *choreo, vfxEffectWrapperData *data, vfxConstraintManager *mgr,
                            F32 timeFactor)
{
  if (choreo)
    mEffectOffset = choreo->getEffectOffset();
  mChoreo = choreo;
  mData = data;
  mMgr = mgr;
  // The times are copied because applyTimeFactor and stop change them for this run, while the data
  // block is shared by other wrappers.
  mDelay = data->delay;
  mLifetime = data->lifetime;
  mFadeInTime = data->fadeInTime;
  mFadeOutTime = data->effectiveFadeOutTime;
  mResidueLifetime = data->residueLifetime;
  mResidueFadeTime = data->residueFadeTime;
  if (mgr) {
    mPosHandle = mgr->getHandle(data->posSpec);
    mOrientHandle = mgr->getHandle(data->orientSpec);
    mPos2Handle = mgr->getHandle(data->pos2Spec);
    mLifeHandle = mgr->getHandle(data->lifeSpec);
  }
  // ignoreTimeFactor affects only this effect's own times; the factor to propagate below is still
  // the one passed in.
  mTimeFactor = data->ignoreTimeFactor ? 1.0f : timeFactor;
  if (data->propagateTimeFactor)
    mPropTimeFactor = timeFactor;
  mModifiers.clear();
  // Ends at the first null slot, so modifiers must sit at the front of the array without gaps.
  for (S32 i = 0; i < vfxEffectWrapperData::MaxXfmModifiers && data->xfmModifiers[i]; ++i)
    if (vfxXM_Base *m = data->xfmModifiers[i]->createModifier(this))
      mModifiers.emplace_back(m);
  if (data->effectName && *data->effectName) {
    assignName(data->effectName);
    if (choreo)
      choreo->addNamedEffect(this);
    // Only a named effect can be a constraint source, since other effects refer to it by that
    // name.
    if (data->isConstraintSrc && mgr)
      mEffectConsHandle = mgr->setEffectConstraint(data->effectName, this).list;
  }
}

// Multiplies in place, so a second call would scale twice. With factor 2, delay 1, lifetime 3 and
// fade-out 0.5 become 2, 6 and 1: the life ends at 8, the full lifetime is 7 and the fade ends at
// 9.
void vfxEffectWrapper::applyTimeFactor()
{
  const F32 f = mTimeFactor;
  if (mLifetime > 0)
    mLifetime *= f;
  mDelay *= f;
  mFadeInTime *= f;
  mFadeOutTime *= f;
  // A negative lifetime is only a marker, so it becomes the Endless value that stop later looks
  // for.
  if (mLifetime < 0) {
    mFullLifetime = Endless;
    mLifeEnd = Endless;
  } else {
    mFullLifetime = mFadeOutTime + mLifetime;
    mLifeEnd = mDelay + mLifetime;
  }
  // Without any fade time the fade code in update is skipped entirely.
  if (mFadeInTime + mFadeOutTime > 0) {
    mFadeInEnd = mDelay + mFadeInTime;
    mFading = true;
    mFadeOutStart = mFullLifetime == Endless ? Endless : mDelay + mLifetime;
  }
}

vfxConstraint *vfxEffectWrapper::getPosConstraint() const { return mMgr ? mMgr->getConstraint(mPosHandle) : nullptr; }
vfxConstraint *vfxEffectWrapper::getPos2Constraint() const { return mMgr ? mMgr->getConstraint(mPos2Handle) : nullptr; }
vfxConstraint *vfxEffectWrapper::getOrientConstraint() const
{
  return mMgr ? mMgr->getConstraint(mOrientHandle) : nullptr;
}

void vfxEffectWrapper::start(F32 timestamp)
{
  // Remembers whether the life object was living at the start; the Dying condition needs that to
  // recognise a death that happens later.
  if (vfxConstraint *life = mMgr ? mMgr->getConstraint(mLifeHandle) : nullptr)
    mConditionAlive = life->getLivingState();
  // Not necessarily 0: a phrase joined late passes the time already gone.
  mElapsed = timestamp;
  for (auto &m : mModifiers)
    m->start(timestamp);
  onStart();
  update(0);
}

void vfxEffectWrapper::setScopeStatus(bool inScope)
{
  // Tells the adapter only about changes, so update may call this several times per pass.
  if (mInScope == inScope)
    return;
  mInScope = inScope;
  setInScope(inScope);
}

// Conditions are alternatives, and any one that matches is enough. Without a life constraint or
// condition bits the test passes.
bool vfxEffectWrapper::testLifeConditions()
{
  vfxConstraint *life = mMgr ? mMgr->getConstraint(mLifeHandle) : nullptr;
  const S32 conds = mData ? mData->lifeConditions : 0;
  if (!life || conds == 0)
    return true;
  const S32 s = life->getDamageState();
  if (((conds & vfxEffectWrapperData::Dead) && s == 1) || ((conds & vfxEffectWrapperData::Alive) && s == 0))
    return true;
  if (conds & vfxEffectWrapperData::Dying)
    return mConditionAlive && s == 1;
  return false;
}

// With the life ending at 8 and a fade-out of 1, this turns true at 9. A looping effect never
// reports done here.
bool vfxEffectWrapper::isDone() { return !mData || (!mData->isLooping && mLifeEnd + mFadeOutTime <= mElapsed); }

bool vfxEffectWrapper::update(F32 dt)
{
  if (!mData)
    return false;
  mElapsed += dt;
  mLifeElapsed = std::min(mElapsed - mDelay, mFullLifetime);

  if (mElapsed < mDelay) {
    setScopeStatus(false);
    return false;
  }
  // Time since the end. An effect with a negative lifetime that ends by itself has no end to
  // measure from, so its time counts from the delay.
  const F32 afterlife = (!mData->requiresStop() && mLifetime < 0) ? mElapsed - mDelay
                                                                   : mElapsed - (mFullLifetime + mDelay);
  // A short effect still gets one update when a long step jumps past its end by no more than a
  // second; beyond that it is skipped. A residue keeps the effect in scope.
  if (afterlife > 1.0f || (afterlife > 0 && mUpdateCount != 0)) {
    setScopeStatus(mResidueLifetime > 0);
    return false;
  }
  // Tested only before the first real update. On failure the clock jumps to the end so that isDone
  // can remove the wrapper, and the raised count prevents another test.
  if (mUpdateCount == 0 && !testLifeConditions()) {
    mElapsed = mFullLifetime + mDelay;
    setScopeStatus(false);
    ++mUpdateCount;
    return false;
  }
  setScopeStatus(true);
  ++mUpdateCount;

  if (mFading) {
    // Fade-in goes first if both ranges overlap. With delay 2 and fade-in 1, time 2.25 gives 0.25;
    // the test for a positive time also keeps the division away from zero.
    if (mFadeInTime > 0 && mElapsed <= mFadeInEnd)
      mFadeValue = std::clamp((mElapsed - mDelay) / mFadeInTime, 0.0f, 1.0f);
    else if (mElapsed > mFadeOutStart)
      mFadeValue = mFadeOutTime == 0 ? 0.0f
                                     : std::clamp(1 - (mElapsed - mFadeOutStart) / mFadeOutTime, 0.0f, 1.0f);
    else
      mFadeValue = 1;
  }

  // The history time of the position constraint is used for all three constraints, so they are
  // sampled at the same moment.
  const F32 lag = mData->posSpec.historyTime;
  Point3F pos(0, 0, 0), pos2(0, 0, 0);
  MatrixF xfm(true);
  vfxConstraint *posCons = getPosConstraint();
  vfxConstraint *orientCons = getOrientConstraint();
  if (posCons)
    setScopeStatus(posCons->getPosition(pos, lag));
  if (orientCons)
    orientCons->getTransform(xfm, lag);
  if (vfxConstraint *pos2Cons = mMgr ? mMgr->getConstraint(mPos2Handle) : nullptr)
    pos2Cons->getPosition(pos2, lag);
  const F32 s = mData->scaleFactor;
  Point3F scale(s, s, s);
  // Modifiers run in slot order and each sees the values left by the one before, so their order
  // matters.
  for (auto &m : mModifiers)
    m->apply(dt, mLifeElapsed, pos, xfm, pos2, scale);

  // The height goes into whichever value the offset step starts from. Doing this before the offset
  // lets an offset lift the effect above the ground.
  if (mFollowTerrain) {
    if (orientCons) {
      Point3F t = xfm.getPosition();
      t.z = getTerrainHeightAt(t.x, t.y);
      xfm.setPosition(t);
    } else {
      pos.z = getTerrainHeightAt(pos.x, pos.y);
    }
  }
  // With an orientation constraint the offset is a point in that transform's space; otherwise it
  // is added along the world axes.
  if (orientCons)
    xfm.mulP(mEffectOffset, pos);
  else
    pos += mEffectOffset;

  mUpdatedXfm = xfm;
  mUpdatedXfm.setPosition(pos);
  mUpdatedPos = pos;
  mUpdatedPos2 = pos2;
  mUpdatedScale = scale;
  return onUpdate(dt);
}

// Gives an endless effect an end. Stopped at 10 with delay 2 and fade-out 1, its full lifetime
// becomes 9, its life ends at 10 and it is done at 11. Effects that need no stop ignore the call.
void vfxEffectWrapper::stop()
{
  if (!mData || !mData->requiresStop())
    return;
  mStopped = true;
  // True only for the first stop, so repeated calls do not push the end further back.
  if (mFullLifetime == Endless) {
    mFullLifetime = mElapsed - mDelay + mFadeOutTime;
    mLifeEnd = mElapsed;
    if (mFadeOutTime > 0)
      mFadeOutStart = mElapsed;
  }
}

// onFinish runs while the constraint slot is still filled. The slot is then emptied so that the
// manager keeps no pointer to a wrapper about to be deleted.
void vfxEffectWrapper::cleanup(bool wasStopped)
{
  onFinish(wasStopped);
  if (mEffectConsHandle >= 0) {
    if (mMgr)
      mMgr->setEffectAt({mEffectConsHandle, 0}, nullptr);
    mEffectConsHandle = -1;
  }
}
