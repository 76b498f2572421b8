/*
 * Runs the images mounted in a ShapeBase's slots, and the datablock that describes them. The
 * datablock takes parallel script arrays, turns them into ImageState records in onAdd, finds nodes
 * and sequences in preload and sends the resolved states to clients. In a ShapeBase, setImage
 * fills or empties a slot and enterImageState moves it between states, driven by
 * updateImageState's timer and the loaded flag. Both sides run this code: the server calls scripts
 * and marks slots dirty, the client plays sequences, sounds, emitters, casings and lights, which
 * updateImageAnimation advances.
 */
#include "console/core/consoleRegistration.h"
#include "game/shapeImage.h"

#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "audio/openal.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "collision/collision.h"
#include "game/fx/debris.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "math/mRandom.h"
#include "math/mathUtils.h"
#include "game/shapeBase.h"
#include "sim/sceneObject.h"
#include "math/mQuat.h"
#include "sim/netConnection.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

IMPLEMENT_CO_DATABLOCK_V1(ShapeBaseImageData);

namespace {
// The text is what scripts write for the field, and the count given to each EnumTable must match
// its array. packData sends lightType in 2 bits, which leaves no room for a fifth type.
const EnumTable::Enums lightTypeEnums[] = {
    {ShapeBaseImageData::NoLight, "NoLight"},
    {ShapeBaseImageData::ConstantLight, "ConstantLight"},
    {ShapeBaseImageData::PulsingLight, "PulsingLight"},
    {ShapeBaseImageData::WeaponFireLight, "WeaponFireLight"},
};
const EnumTable lightTypeTable(4, lightTypeEnums);

// On entering a state, "Loaded" sets the image's loaded flag, "Empty" clears it and "Ignore"
// leaves it as it was.
const EnumTable::Enums loadedEnums[] = {
    {ShapeBaseImageData::IgnoreLoaded, "Ignore"},
    {ShapeBaseImageData::Loaded, "Loaded"},
    {ShapeBaseImageData::NotLoaded, "Empty"},
};
const EnumTable loadedTable(3, loadedEnums);

// "Stop" and "FullSpeed" set the spin thread's speed once, on entering the state. The two ramps
// get a new speed at each update from the time left, and "Ignore" keeps the speed of the state
// before.
const EnumTable::Enums spinEnums[] = {
    {ShapeBaseImageData::IgnoreSpin, "Ignore"}, {ShapeBaseImageData::NoSpin, "Stop"},
    {ShapeBaseImageData::SpinUp, "SpinUp"},     {ShapeBaseImageData::SpinDown, "SpinDown"},
    {ShapeBaseImageData::FullSpin, "FullSpeed"},
};
const EnumTable spinTable(5, spinEnums);

const EnumTable::Enums recoilEnums[] = {
    {ShapeBaseImageData::NoRecoil, "NoRecoil"},
    {ShapeBaseImageData::LightRecoil, "LightRecoil"},
    {ShapeBaseImageData::MediumRecoil, "MediumRecoil"},
    {ShapeBaseImageData::HeavyRecoil, "HeavyRecoil"},
};
const EnumTable recoilTable(4, recoilEnums);

// Sends a datablock as its distance from the first datablock id, in 12 bits, so distances from 0
// to 4095 fit. A null block costs one flag bit.
void writeRef(BitStream *stream, SimDataBlock *block)
{
  if (stream->writeFlag(block != nullptr))
    stream->writeInt(S32(block->getId() - Sim::DataBlockObjectIdFirst), 12);
}

// Returns an id, not an object: the caller looks it up. 0 means that no block was sent.
S32 readRef(BitStream *stream)
{
  return stream->readFlag() ? stream->readInt(12) + S32(Sim::DataBlockObjectIdFirst) : 0;
}

// Compares exactly, without a tolerance. An identity travels as one flag and is set anew on the
// client, so both sides agree on it when preload derives followsEye.
bool isIdentity(const MatrixF &m)
{
  const MatrixF id(true);
  for (U32 i = 0; i < 16; i++)
    if (m.m[i] != id.m[i])
      return false;
  return true;
}
} // namespace

ShapeBaseImageData::ShapeBaseImageData()
{
  shapeFile = StringTable->insert("");
  // Normalised to about (0.707, 0, 0.707), so that shellVelocity alone sets the speed of a casing.
  shellExitDir.set(1.0f, 0.0f, 1.0f);
  shellExitDir.normalize();
  for (U32 i = 0; i < MaxStates; i++) {
    // Null names are what findStateByName turns into -1, so a transition that the script doesn't
    // set leads nowhere.
    stateName[i] = stateTransitionLoaded[i] = stateTransitionNotLoaded[i] = stateTransitionAmmo[i] =
        stateTransitionNoAmmo[i] = stateTransitionTarget[i] = stateTransitionNoTarget[i] = stateTransitionWet[i] =
            stateTransitionNotWet[i] = stateTransitionTriggerUp[i] = stateTransitionTriggerDown[i] =
                stateTransitionTimeout[i] = nullptr;
    stateTimeoutValue[i] = 0.0f;
    stateWaitForTimeout[i] = true;
    stateFire[i] = false;
    stateEjectShell[i] = false;
    stateEnergyDrain[i] = 0.0f;
    stateAllowImageChange[i] = true;
    stateDirection[i] = true;
    stateLoaded[i] = IgnoreLoaded;
    stateSpin[i] = IgnoreSpin;
    stateRecoil[i] = NoRecoil;
    stateSequence[i] = nullptr;
    stateSequenceRandomFlash[i] = false;
    stateIgnoreLoadedForReady[i] = false;
    stateSound[i] = nullptr;
    stateScript[i] = nullptr;
    stateEmitter[i] = nullptr;
    stateEmitterTime[i] = 0.0f;
    stateEmitterNode[i] = nullptr;
  }
}

void ShapeBaseImageData::initPersistFields()
{
  Parent::initPersistFields();
  addField("emap", TypeBool, Offset(emap, ShapeBaseImageData));
  addField("shapeFile", TypeFilename, Offset(shapeFile, ShapeBaseImageData));
  addField("projectile", TypeGameBaseDataPtr, Offset(projectile, ShapeBaseImageData));
  addField("cloakable", TypeBool, Offset(cloakable, ShapeBaseImageData));
  addField("mountPoint", TypeS32, Offset(mountPoint, ShapeBaseImageData));
  // offset and rotation share one matrix, the first setting its position and the second its
  // rotation. eyeOffset and eyeRotation share another in the same way.
  addField("offset", TypeMatrixPosition, Offset(offset, ShapeBaseImageData));
  addField("rotation", TypeMatrixRotation, Offset(offset, ShapeBaseImageData));
  addField("eyeOffset", TypeMatrixPosition, Offset(eyeOffset, ShapeBaseImageData));
  addField("eyeRotation", TypeMatrixRotation, Offset(eyeOffset, ShapeBaseImageData));
  addField("correctMuzzleVector", TypeBool, Offset(correctMuzzleVector, ShapeBaseImageData));
  addField("firstPerson", TypeBool, Offset(firstPerson, ShapeBaseImageData));
  addField("mass", TypeF32, Offset(mass, ShapeBaseImageData));
  addField("usesEnergy", TypeBool, Offset(usesEnergy, ShapeBaseImageData));
  addField("minEnergy", TypeF32, Offset(minEnergy, ShapeBaseImageData));
  addField("accuFire", TypeBool, Offset(accuFire, ShapeBaseImageData));
  addField("lightType", TypeEnum, Offset(lightType, ShapeBaseImageData), 1, &lightTypeTable);
  addField("lightColor", TypeColorF, Offset(lightColor, ShapeBaseImageData));
  addField("lightTime", TypeS32, Offset(lightTime, ShapeBaseImageData));
  addField("lightRadius", TypeF32, Offset(lightRadius, ShapeBaseImageData));
  addField("casing", TypeDebrisDataPtr, Offset(casing, ShapeBaseImageData));
  addField("shellExitDir", TypePoint3F, Offset(shellExitDir, ShapeBaseImageData));
  addField("shellExitVariance", TypeF32, Offset(shellExitVariance, ShapeBaseImageData));
  addField("shellVelocity", TypeF32, Offset(shellVelocity, ShapeBaseImageData));
  addField("computeCRC", TypeBool, Offset(computeCRC, ShapeBaseImageData));

  // From here on the fields are parallel arrays: stateName[2], stateFire[2] and stateSound[2] all
  // describe state 2. Transitions name their target as text that onAdd resolves, so a state may
  // name one with a higher index.
  addField("stateName", TypeCaseString, Offset(stateName, ShapeBaseImageData), MaxStates);
  addField("stateTransitionOnLoaded", TypeString, Offset(stateTransitionLoaded, ShapeBaseImageData), MaxStates);
  addField("stateTransitionOnNotLoaded", TypeString, Offset(stateTransitionNotLoaded, ShapeBaseImageData),
           MaxStates);
  addField("stateTransitionOnAmmo", TypeString, Offset(stateTransitionAmmo, ShapeBaseImageData), MaxStates);
  addField("stateTransitionOnNoAmmo", TypeString, Offset(stateTransitionNoAmmo, ShapeBaseImageData), MaxStates);
  addField("stateTransitionOnTarget", TypeString, Offset(stateTransitionTarget, ShapeBaseImageData), MaxStates);
  addField("stateTransitionOnNoTarget", TypeString, Offset(stateTransitionNoTarget, ShapeBaseImageData),
           MaxStates);
  addField("stateTransitionOnWet", TypeString, Offset(stateTransitionWet, ShapeBaseImageData), MaxStates);
  addField("stateTransitionOnNotWet", TypeString, Offset(stateTransitionNotWet, ShapeBaseImageData), MaxStates);
  addField("stateTransitionOnTriggerUp", TypeString, Offset(stateTransitionTriggerUp, ShapeBaseImageData),
           MaxStates);
  addField("stateTransitionOnTriggerDown", TypeString, Offset(stateTransitionTriggerDown, ShapeBaseImageData),
           MaxStates);
  addField("stateTransitionOnTimeout", TypeString, Offset(stateTransitionTimeout, ShapeBaseImageData), MaxStates);
  addField("stateTimeoutValue", TypeF32, Offset(stateTimeoutValue, ShapeBaseImageData), MaxStates);
  addField("stateWaitForTimeout", TypeBool, Offset(stateWaitForTimeout, ShapeBaseImageData), MaxStates);
  addField("stateFire", TypeBool, Offset(stateFire, ShapeBaseImageData), MaxStates);
  addField("stateEjectShell", TypeBool, Offset(stateEjectShell, ShapeBaseImageData), MaxStates);
  addField("stateEnergyDrain", TypeF32, Offset(stateEnergyDrain, ShapeBaseImageData), MaxStates);
  addField("stateAllowImageChange", TypeBool, Offset(stateAllowImageChange, ShapeBaseImageData), MaxStates);
  addField("stateDirection", TypeBool, Offset(stateDirection, ShapeBaseImageData), MaxStates);
  addField("stateLoadedFlag", TypeEnum, Offset(stateLoaded, ShapeBaseImageData), MaxStates, &loadedTable);
  addField("stateSpinThread", TypeEnum, Offset(stateSpin, ShapeBaseImageData), MaxStates, &spinTable);
  addField("stateRecoil", TypeEnum, Offset(stateRecoil, ShapeBaseImageData), MaxStates, &recoilTable);
  addField("stateSequence", TypeString, Offset(stateSequence, ShapeBaseImageData), MaxStates);
  addField("stateSequenceRandomFlash", TypeBool, Offset(stateSequenceRandomFlash, ShapeBaseImageData), MaxStates);
  addField("stateIgnoreLoadedForReady", TypeBool, Offset(stateIgnoreLoadedForReady, ShapeBaseImageData),
           MaxStates);
  addField("stateSound", TypeAudioProfilePtr, Offset(stateSound, ShapeBaseImageData), MaxStates);
  addField("stateScript", TypeCaseString, Offset(stateScript, ShapeBaseImageData), MaxStates);
  addField("stateEmitter", TypeParticleEmitterDataPtr, Offset(stateEmitter, ShapeBaseImageData), MaxStates);
  addField("stateEmitterTime", TypeF32, Offset(stateEmitterTime, ShapeBaseImageData), MaxStates);
  addField("stateEmitterNode", TypeString, Offset(stateEmitterNode, ShapeBaseImageData), MaxStates);
}

// Gives -1 for an empty name, meaning no transition. Case is ignored and the lowest index wins
// among equal names. An unknown name is logged and gives 0, so a misspelt transition leads to the
// first state.
S32 ShapeBaseImageData::findStateByName(const char *name)
{
  if (!name || !name[0])
    return -1;
  for (S32 i = 0; i < MaxStates; i++)
    if (stateName[i] && !dStricmp(name, stateName[i]))
      return i;
  Con::errorf("ShapeBaseImageData:: Could not resolve state \"%s\" for image \"%s\"", name, getName());
  return 0;
}

bool ShapeBaseImageData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // States that came from the network are resolved already. The script arrays aren't sent, so
  // building from them on a client would wipe what unpackData read.
  if (!stateDataFromNetwork) {
    for (U32 i = 0; i < MaxStates; i++) {
      ImageState &s = states[i];
      s.name = stateName[i];
      s.onNotLoaded = findStateByName(stateTransitionNotLoaded[i]);
      s.onLoaded = findStateByName(stateTransitionLoaded[i]);
      s.onTimeout = findStateByName(stateTransitionTimeout[i]);
      s.timeoutValue = stateTimeoutValue[i];
      s.waitForTimeout = stateWaitForTimeout[i];
      s.fire = stateFire[i];
      s.ejectShell = stateEjectShell[i];
      s.energyDrain = stateEnergyDrain[i];
      s.allowImageChange = stateAllowImageChange[i];
      s.scaleToTimeout = true;
      s.direction = stateDirection[i];
      s.loaded = stateLoaded[i];
      s.spin = stateSpin[i];
      s.recoil = stateRecoil[i];
      s.randomFlash = false;
      s.sequence = -1;
      s.visSequence = -1;
      s.sound = stateSound[i];
      s.script = stateScript[i];
      s.emitter = stateEmitter[i];
      s.emitterTime = stateEmitterTime[i];
      s.emitterNode = -1;
    }
  }
  // The lowest state with fire set becomes the firing state. Further states with fire set still
  // count for isImageFiring, but only this one raises fireCounter and is held back on clients.
  firingState = -1;
  for (S32 i = 0; i < MaxStates; i++)
    if (states[i].fire) {
      firingState = i;
      break;
    }
  return true;
}

bool ShapeBaseImageData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  if (!server) {
    // unpackData keeps only the id; the object is looked up here. A failed lookup is logged and
    // preload goes on without the projectile.
    if (!projectile && projectileId != 0 && !Sim::findObject(SimObjectId(projectileId), projectile))
      Con::errorf("Error, unable to load projectile for shapebaseimagedata");
  }
  // Any eye offset other than the identity makes imageTransform hang the image on the eye in first
  // person, in place of the mount point.
  followsEye = !isIdentity(eyeOffset);
  if (!shapeFile || !shapeFile[0]) {
    dSprintf(errorBuffer, 256, "Bad Datablock from server");
    return false;
  }
  shapeResource.assign(ResourceManager->load(shapeFile, computeCRC));
  if (!shapeResource.isValid() || !(TSShape *)shapeResource) {
    dSprintf(errorBuffer, 256, "Unable to load shape: %s", shapeFile);
    return false;
  }
  // The server stores the checksum of its own file and packData sends it; the client compares that
  // with its own file and refuses the datablock on a mismatch. The server's preload therefore has
  // to run before packData.
  if (computeCRC) {
    Con::printf("Validation required for shape: %s", shapeFile);
    const U32 crc = shapeResource.getObject()->crc;
    if (!server && crc != shapeCrc) {
      dSprintf(errorBuffer, 256, "Shape \"%s\" does not match version on server.", shapeFile);
      return false;
    }
    if (server)
      shapeCrc = crc;
  }
  TSShape *shape = shapeResource;
  ejectPointNode = shape->findNode("ejectPoint");
  muzzlePointNode = shape->findNode("muzzlePoint");
  retractionPointNode = shape->findNode("retractionPoint");

  imageMountMatrix = offset;
  const S32 mountNode = shape->findNode("mountPoint");
  if (mountNode != -1) {
    // Cancels the default placement of the image's own mountPoint node. For a node without a
    // parent at (0, 0.2, 0), unrotated, the inverse moves the shape by (0, -0.2, 0), so with an
    // identity offset that node lands exactly on the owner's mount point.
    MatrixF total(true);
    for (S32 node = mountNode; node != -1; node = shape->nodes[node].parentIndex) {
      MatrixF local;
      QuatF q;
      shape->defaultRotations[node].getQuatF(&q);
      q.setMatrix(local);
      local.setPosition(shape->defaultTranslations[node]);
      total.mul(local);
    }
    total.inverse();
    imageMountMatrix.mul(offset, total);
  }

  hasStateSequences = hasFlashSequences = false;
  for (U32 i = 0; i < MaxStates; i++) {
    ImageState &s = states[i];
    // Looks the sequence up only where a name is set. On a client the names are empty and the
    // index sent by the server stays, so both sides need the same shape.
    if (stateSequence[i] && stateSequence[i][0])
      s.sequence = shape->findSequence(stateSequence[i]);
    // A random flash needs a second sequence named after the first: "fire" looks for "fire_vis".
    // Without it randomFlash stays false and the state plays its sequence in the normal way.
    if (stateSequence[i] && stateSequence[i][0] && stateSequenceRandomFlash[i]) {
      char name[256];
      dSprintf(name, sizeof(name), "%s_vis", stateSequence[i]);
      s.visSequence = shape->findSequence(name);
      if (s.visSequence != -1)
        s.randomFlash = true;
    }
    // setImage adds the sequence and flash threads only when these are set, so one state with a
    // sequence is enough to give the image its thread.
    hasStateSequences |= s.sequence != -1;
    hasFlashSequences |= s.visSequence != -1;
    s.ignoreLoadedForReady = stateIgnoreLoadedForReady[i];
    s.emitterNode = stateEmitterNode[i] && stateEmitterNode[i][0] ? shape->findNode(stateEmitterNode[i]) : -1;
    if (s.emitterNode == -1)
      s.emitterNode = muzzlePointNode;
  }
  ambientSequenceIndex = shape->findSequence("ambient");
  spinSequenceIndex = shape->findSequence("spin");
  if (!casing && casingDataId != 0 && !Sim::findObject(SimObjectId(casingDataId), casing))
    Con::errorf("ShapeBaseImageData::preload: Invalid packet, bad datablockId(casing): 0x%x", casingDataId);
  // The instance is dropped at once, so all that this line leaves behind is what constructing one
  // does, with the client flag set when not on the server.
  delete new TSShapeInstance(shapeResource, !server);
  return true;
}

// unpackData reads the same values in the same order and widths, so a change here needs its twin
// there. The states sent are the resolved ones: onAdd must have filled them and preload must have
// found their sequences.
void ShapeBaseImageData::packData(BitStream *stream)
{
  Parent::packData(stream);
  if (stream->writeFlag(computeCRC))
    stream->write(shapeCrc);
  stream->writeFlag(emap);
  stream->writeString(shapeFile);
  stream->write(mountPoint);
  // The flag means "is the identity", so the matrix follows only when the flag is false.
  if (!stream->writeFlag(isIdentity(offset)))
    stream->writeAffineTransform(offset);
  if (!stream->writeFlag(isIdentity(eyeOffset)))
    stream->writeAffineTransform(eyeOffset);
  stream->writeFlag(correctMuzzleVector);
  stream->writeFlag(firstPerson);
  stream->write(mass);
  stream->writeFlag(usesEnergy);
  stream->write(minEnergy);
  stream->writeFlag(hasFlashSequences);
  writeRef(stream, projectile);
  stream->writeFlag(cloakable);
  stream->writeInt(lightType, 2);
  if (lightType != NoLight) {
    stream->write(lightRadius);
    stream->write(lightTime);
    // Seven bits give 128 levels for the range 0 to 1, hence the clamp. The client gets a slightly
    // rounded colour.
    stream->writeFloat(mClampF(lightColor.red, 0.0f, 1.0f), 7);
    stream->writeFloat(mClampF(lightColor.green, 0.0f, 1.0f), 7);
    stream->writeFloat(mClampF(lightColor.blue, 0.0f, 1.0f), 7);
    stream->writeFloat(mClampF(lightColor.alpha, 0.0f, 1.0f), 7);
  }
  stream->write(shellExitDir.x);
  stream->write(shellExitDir.y);
  stream->write(shellExitDir.z);
  stream->write(shellExitVariance);
  stream->write(shellVelocity);
  writeRef(stream, casing);
  for (U32 i = 0; i < MaxStates; i++) {
    const ImageState &s = states[i];
    // A state without a name costs one bit and nothing else of it is sent, so a state must be
    // named to exist on clients.
    if (!stream->writeFlag(s.name && s.name[0]))
      continue;
    stream->writeString(s.name);
    // Shifted by one so that -1, no transition, goes out as 0; state 3 goes out as 4. NumStateBits
    // must therefore hold the value MaxStates, not just the highest index.
    stream->writeInt(s.onNotLoaded + 1, NumStateBits);
    stream->writeInt(s.onLoaded + 1, NumStateBits);
    stream->writeInt(s.onTimeout + 1, NumStateBits);
    if (stream->writeFlag(s.timeoutValue != 0.0f))
      stream->write(s.timeoutValue);
    stream->writeFlag(s.waitForTimeout);
    stream->writeFlag(s.fire);
    stream->writeFlag(s.ejectShell);
    stream->writeFlag(s.scaleToTimeout);
    stream->writeFlag(s.direction);
    if (stream->writeFlag(s.energyDrain != 0.0f))
      stream->write(s.energyDrain);
    stream->writeInt(s.loaded, 3);
    stream->writeInt(s.spin, 3);
    stream->writeInt(s.recoil, 3);
    if (stream->writeFlag(s.sequence != -1))
      stream->writeSignedInt(s.sequence, 16);
    if (stream->writeFlag(s.visSequence != -1))
      stream->writeSignedInt(s.visSequence, 16);
    stream->writeFlag(s.randomFlash);
    stream->writeFlag(s.ignoreLoadedForReady);
    writeRef(stream, s.emitter);
    // Time and node follow only behind an emitter; unpackData makes the same choice from the id it
    // reads.
    if (s.emitter) {
      stream->write(s.emitterTime);
      stream->write(s.emitterNode);
    }
    writeRef(stream, s.sound);
  }
}

void ShapeBaseImageData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  char buffer[256];
  computeCRC = stream->readFlag();
  if (computeCRC)
    stream->read(&shapeCrc);
  emap = stream->readFlag();
  stream->readString(buffer);
  shapeFile = StringTable->insert(buffer);
  stream->read(&mountPoint);
  if (stream->readFlag())
    offset.identity();
  else
    stream->readAffineTransform(offset);
  if (stream->readFlag())
    eyeOffset.identity();
  else
    stream->readAffineTransform(eyeOffset);
  correctMuzzleVector = stream->readFlag();
  firstPerson = stream->readFlag();
  stream->read(&mass);
  usesEnergy = stream->readFlag();
  stream->read(&minEnergy);
  hasFlashSequences = stream->readFlag();
  projectileId = readRef(stream);
  cloakable = stream->readFlag();
  lightType = stream->readInt(2);
  if (lightType != NoLight) {
    stream->read(&lightRadius);
    stream->read(&lightTime);
    lightColor.red = stream->readFloat(7);
    lightColor.green = stream->readFloat(7);
    lightColor.blue = stream->readFloat(7);
    lightColor.alpha = stream->readFloat(7);
  }
  stream->read(&shellExitDir.x);
  stream->read(&shellExitDir.y);
  stream->read(&shellExitDir.z);
  stream->read(&shellExitVariance);
  stream->read(&shellVelocity);
  casingDataId = readRef(stream);
  for (U32 i = 0; i < MaxStates; i++) {
    ImageState &s = states[i];
    // Starts from a fresh record, so a state that isn't sent, or a value whose flag is false,
    // holds its default and nothing from an earlier unpack.
    s = ImageState();
    if (!stream->readFlag())
      continue;
    stream->readString(buffer);
    // The second argument keeps the case of the name as sent.
    s.name = StringTable->insert(buffer, true);
    s.onNotLoaded = stream->readInt(NumStateBits) - 1;
    s.onLoaded = stream->readInt(NumStateBits) - 1;
    s.onTimeout = stream->readInt(NumStateBits) - 1;
    if (stream->readFlag())
      stream->read(&s.timeoutValue);
    s.waitForTimeout = stream->readFlag();
    s.fire = stream->readFlag();
    s.ejectShell = stream->readFlag();
    s.scaleToTimeout = stream->readFlag();
    s.direction = stream->readFlag();
    if (stream->readFlag())
      stream->read(&s.energyDrain);
    s.loaded = stream->readInt(3);
    s.spin = stream->readInt(3);
    s.recoil = stream->readInt(3);
    if (stream->readFlag())
      s.sequence = stream->readSignedInt(16);
    if (stream->readFlag())
      s.visSequence = stream->readSignedInt(16);
    s.randomFlash = stream->readFlag();
    s.ignoreLoadedForReady = stream->readFlag();
    const S32 emitterId = readRef(stream);
    if (emitterId) {
      // Read before the lookup and whatever its result, because the bits are in the stream either
      // way and the reads after them must stay in step.
      stream->read(&s.emitterTime);
      stream->read(&s.emitterNode);
      if (!Sim::findObject(SimObjectId(emitterId), s.emitter))
        Con::errorf("Error, unable to load emitter for image datablock");
    }
    const S32 soundId = readRef(stream);
    if (soundId && !Sim::findObject(SimObjectId(soundId), s.sound))
      Con::errorf("Error, unable to load sound profile for image datablock");
  }
  // Tells onAdd to leave the states alone, so this must have run before the datablock is added.
  stateDataFromNetwork = true;
}

// ---------------------------------------------------------------------------
// ShapeBase's image slots

ShapeBaseImageData *ShapeBase::getMountedImageData(U32 slot) const
{
  return slot < MaxMountedImages ? mMountedImageList[slot].dataBlock : nullptr;
}

ShapeBaseImageData *ShapeBase::getPendingImage(U32 slot) const
{
  if (slot >= MaxMountedImages)
    return nullptr;
  // An empty queue is marked by a special pointer, not by null. It is turned into null here so
  // that callers never see or follow it.
  ShapeBaseImageData *pending = mMountedImageList[slot].pendingImage;
  return pending == MountedImage::noPending() ? nullptr : pending;
}

bool ShapeBase::isImageFiring(U32 slot) const
{
  // The slot isn't checked here, so callers pass one below MaxMountedImages; the script method
  // goes through imageSlot first.
  const MountedImage &image = mMountedImageList[slot];
  return image.dataBlock && image.state && image.state->fire;
}

bool ShapeBase::isImageMounted(ShapeBaseImageData *data) const { return getMountSlot(data) != -1; }

S32 ShapeBase::getMountSlot(ShapeBaseImageData *data) const
{
  // The test of data belongs to the loop: without it a null image would match the first empty
  // slot.
  for (U32 i = 0; data && i < MaxMountedImages; i++)
    if (mMountedImageList[i].dataBlock == data)
      return S32(i);
  return -1;
}

S32 ShapeBase::getImageSkinTag(U32 slot) const
{
  return slot < MaxMountedImages ? S32(mMountedImageList[slot].skinNameHandle.getIndex()) : -1;
}

const char *ShapeBase::getImageState(U32 slot) const
{
  if (slot >= MaxMountedImages)
    return "Error";
  const MountedImage &image = mMountedImageList[slot];
  // A slot out of range gives "Error", while an empty slot or a state without a name gives an
  // empty string.
  return image.dataBlock && image.state && image.state->name ? image.state->name : "";
}

bool ShapeBase::getImageLoaded(U32 slot) const { return slot < MaxMountedImages && mMountedImageList[slot].loaded; }

void ShapeBase::setImageLoaded(U32 slot, bool loaded)
{
  if (slot >= MaxMountedImages)
    return;
  MountedImage &image = mMountedImageList[slot];
  // Only a real change marks the slot dirty, so setting the same value again sends nothing. The
  // new flag takes effect when updateImageState next looks at the transitions.
  if (image.dataBlock && image.loaded != loaded) {
    image.loaded = loaded;
    setDirtyBits(ImageMaskN << slot);
  }
}

// Falls back to state 0 when the slot is empty or no state has fire set, so the result doesn't
// tell those cases from a firing state that is state 0.
U32 ShapeBase::fireStateOf(U32 slot) const
{
  const MountedImage &image = mMountedImageList[slot];
  return image.dataBlock && image.dataBlock->firingState >= 0 ? U32(image.dataBlock->firingState) : 0;
}

// Calls a method of the image datablock with the object's id and the slot as text. The datablock
// must still be in the slot, which is why setImage calls onUnmount before it clears the slot.
void ShapeBase::imageScript(U32 slot, const char *name)
{
  MountedImage &image = mMountedImageList[slot];
  if (!image.dataBlock || !name || !name[0])
    return;
  char slotText[16];
  dSprintf(slotText, sizeof(slotText), "%d", slot);
  Con::executeMethodV(image.dataBlock, 3, name, getIdString(), slotText);
}

bool ShapeBase::mountImage(ShapeBaseImageData *data, U32 slot, bool loaded, const NetStringHandle &skin)
{
  if (slot >= MaxMountedImages)
    return false;
  MountedImage &image = mMountedImageList[slot];
  // Mounting what is already there only cancels a queued change, and the loaded argument is then
  // ignored. In a valid slot the result is true even when setImage merely queued the image.
  if (image.dataBlock == data && image.skinNameHandle == skin)
    image.pendingImage = MountedImage::noPending();
  else
    setImage(slot, data, skin, loaded);
  return true;
}

bool ShapeBase::unmountImage(U32 slot)
{
  if (slot >= MaxMountedImages)
    return false;
  bool unmounted = false;
  if (mMountedImageList[slot].dataBlock) {
    // A null image is never queued: setImage empties the slot at once, even in a state that
    // forbids image changes.
    setImage(slot, nullptr, NetStringHandle(), true);
    unmounted = true;
  }
  // The recorded name is cleared even if the slot was empty, though the result is then false.
  mFileMount[slot] = StringTable->insert("");
  return unmounted;
}

// Puts the slot back to empty without telling scripts or marking it dirty; setImage does both
// around it. fireCounter is left as it is, so the count carries on across image changes.
void ShapeBase::resetImageSlot(U32 slot)
{
  MountedImage &image = mMountedImageList[slot];
  delete image.shapeInstance;
  image.shapeInstance = nullptr;
  for (MountedImage::ImageEmitter &e : image.emitters) {
    // The emitter outlives the slot until its last particles are gone; only the slot's pointer to
    // it is dropped.
    if (e.emitter)
      e.emitter->deleteWhenEmpty();
    e = MountedImage::ImageEmitter();
  }
  image.dataBlock = nullptr;
  // One bit per slot: for slot 2 the mask clears bit 2 and keeps the others. setImage sets the bit
  // again when an image goes in.
  mImageSlotsInUse &= U8(~(1u << slot));
  image.state = nullptr;
  image.pendingImage = MountedImage::noPending();
  image.skinNameHandle = NetStringHandle();
  image.pendingSkinHandle = NetStringHandle();
  image.loaded = image.pendingLoaded = false;
  image.stateTimeLeft = 0.0f;
  // The threads belonged to the shape instance deleted above, so these pointers must not survive
  // it.
  image.ambientAnimThread = image.sequenceThread = image.flashVisThread = image.spinAnimThread = nullptr;
  stopImageSound(image);
}

// Cuts the sound off, looping or not. Clearing the handle also stops updateImageAnimation from
// moving the source.
void ShapeBase::stopImageSound(MountedImage &image)
{
  if (image.soundHandle != NULL_AUDIOHANDLE)
    alxStopSource(image.soundHandle);
  image.soundHandle = NULL_AUDIOHANDLE;
  image.soundLooping = false;
}

void ShapeBase::startImageSound(MountedImage &image, const ImageState &state)
{
  const AudioProfile *profile = state.sound;
  if (!profile)
    return;
  // A one-shot sound of the last state plays on; only its handle is let go.
  if (image.soundLooping)
    stopImageSound(image);
  // The new handle replaces the old one, so a one-shot sound still playing is no longer moved with
  // the object.
  image.soundHandle = alxPlayProfile(profile, &getRenderTransform());
  image.soundLooping = profile->getDescription() && profile->getDescription()->getValues().isLooping;
  if (image.soundHandle != NULL_AUDIOHANDLE) {
    const Point3F velocity = getVelocity();
    // OpenAL uses the source's velocity for the Doppler shift. It is set once here, while
    // updateImageAnimation keeps the position up to date.
    alxSourceSetFloat3(image.soundHandle, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
  }
}

// Does one of three things. The same image again cancels a queued change and at most swaps the
// skin. A change that is allowed now empties the slot, fills it and enters state 0. Otherwise the
// image waits in the pending fields until enterImageState reaches a state that allows it.
void ShapeBase::setImage(U32 slot, ShapeBaseImageData *data, const NetStringHandle &skin, bool loaded)
{
  if (slot >= MaxMountedImages)
    return;
  MountedImage &image = mMountedImageList[slot];
  if (image.dataBlock && image.dataBlock == data) {
    image.pendingImage = MountedImage::noPending();
    if (image.skinNameHandle != skin) {
      image.skinNameHandle = skin;
      // The client changes the skin on its own instance, while the server only marks the slot
      // dirty so that the change is sent.
      if (isClientObject()) {
        if (image.shapeInstance && skin.getString())
          image.shapeInstance->reSkin(skin.getString());
      } else {
        setDirtyBits(ImageMaskN << slot);
      }
    }
    return;
  }
  // Only a server can be made to wait, and only when it swaps one image for another: clients,
  // unmounting and empty slots go straight through.
  if (isClientObject() || !data || !image.dataBlock || !image.state || image.state->allowImageChange) {
    setDirtyBits(ImageMaskN << slot);
    // Runs while the old image is still in the slot, because imageScript calls the method on that
    // datablock.
    if (isServerObject() && image.dataBlock)
      imageScript(slot, "onUnmount");
    resetImageSlot(slot);
    if (!data) {
      // Called after each change of a slot's datablock, since the light set depends on which
      // images are mounted.
      mImageLights.update();
      return;
    }
    image.dataBlock = data;
    mImageSlotsInUse |= U8(1u << slot);
    image.state = &data->states[0];
    image.skinNameHandle = skin;
    if (data->shapeResource.isValid() && (TSShape *)data->shapeResource) {
      image.shapeInstance = new TSShapeInstance(data->shapeResource, isClientObject());
      if (isClientObject()) {
        // Gives the instance a material list of its own, so that reSkin changes this image and not
        // others that share the shape.
        image.shapeInstance->cloneMaterialList();
        if (skin.getString())
          image.shapeInstance->reSkin(skin.getString());
      }
    }
    image.loaded = loaded;
    if (isClientObject() && image.shapeInstance) {
      TSShapeInstance *si = image.shapeInstance;
      if (data->hasStateSequences) {
        // Added with speed 0: the thread stands still until a state with a sequence sets it going.
        // On the server all four threads stay null, and the code that uses them tests for that.
        image.sequenceThread = si->addThread();
        si->setTimeScale(image.sequenceThread, 0.0f);
      }
      if (data->hasFlashSequences) {
        image.flashVisThread = si->addThread();
        si->setTimeScale(image.flashVisThread, 0.0f);
      }
      if (data->ambientSequenceIndex != -1) {
        image.ambientAnimThread = si->addThread();
        si->setSequence(image.ambientAnimThread, data->ambientSequenceIndex, 0.0f);
        si->setTimeScale(image.ambientAnimThread, 1.0f);
      }
      if (data->spinSequenceIndex != -1) {
        image.spinAnimThread = si->addThread();
        si->setSequence(image.spinAnimThread, data->spinSequenceIndex, 0.0f);
        si->setTimeScale(image.spinAnimThread, 1.0f);
      }
    }
    // Forced, because image.state already points at state 0 and an unforced call would take it for
    // a repeat and skip the sequence, sound and emitter.
    enterImageState(slot, 0, true);
    if (isServerObject())
      imageScript(slot, "onMount");
    mImageLights.update();
    return;
  }
  // Only the newest request is kept: queueing a second image overwrites the first.
  image.pendingImage = data;
  image.pendingSkinHandle = skin;
  image.pendingLoaded = loaded;
}

// A flash state's pose jumps to a random place and stays; its visibility
// sequence starts over.
void ShapeBase::restartFlash(MountedImage &image)
{
  // Callers make sure that the instance and both threads exist; nothing is tested here.
  TSShapeInstance *si = image.shapeInstance;
  si->setPos(image.sequenceThread, gGlobalRandom.randF());
  si->setTimeScale(image.sequenceThread, 0.0f);
  si->setPos(image.flashVisThread, 0.0f);
}

// Enters a state and follows on through states that are left at once, one per pass of the loop.
// force is set when an image is mounted: it enters state 0 even though the slot points there
// already, and lets a client into the firing state. Later passes are never forced.
void ShapeBase::enterImageState(U32 slot, S32 newState, bool force)
{
  MountedImage &image = mMountedImageList[slot];
  // Caps the chain at 64 states, so that states with no timeout that lead to each other in a
  // circle can't hang the game.
  for (U32 guard = 0; guard < 64; guard++) {
    // Tested again on each pass, since a script called in the last one may have unmounted the
    // image.
    if (!image.dataBlock || newState < 0 || newState >= ShapeBaseImageData::MaxStates)
      return;
    ShapeBaseImageData *data = image.dataBlock;
    ImageState &stateData = data->states[newState];
    const bool isFireState = newState == data->firingState;
    // A client doesn't start firing by its own timer or loaded flag; it stays in the state it has
    // until a forced call. A repeat of the firing state it is in passes.
    if (isClientObject() && !force && isFireState && image.state != &stateData)
      return;
    // Comes before the test for a repeated state, so each repeat throws out a casing as well.
    if (isClientObject() && stateData.ejectShell)
      ejectShellCasing(slot);
    // The server's nodes are posed for the shot (mount and muzzle points).
    if (isServerObject() && isFireState && mShapeInstance)
      mShapeInstance->animate();
    // Entering the state the slot is already in restarts the timer, the script and the flash, but
    // not the sound, the sequence, the emitter or fireCounter.
    if (!force && image.state == &stateData) {
      image.stateTimeLeft = stateData.timeoutValue;
      if (isServerObject())
        imageScript(slot, stateData.script);
      if (stateData.randomFlash && image.shapeInstance && image.sequenceThread && image.flashVisThread)
        restartFlash(image);
      return;
    }
    // Kept for the spin ramps below, since both values are about to be overwritten.
    const ImageState *lastState = image.state;
    const F32 lastDelay = image.stateTimeLeft;
    // Must be set before the pending image is tried: setImage looks at image.state, and with the
    // old state it could queue the image again instead of mounting it.
    image.state = &stateData;
    if (image.soundLooping)
      stopImageSound(image);
    if (image.pendingImage != MountedImage::noPending() && stateData.allowImageChange) {
      ShapeBaseImageData *pending = image.pendingImage;
      // A copy, not a reference: setImage takes the skin by reference and clears pendingSkinHandle
      // on its way, which would empty the skin before it is used.
      const NetStringHandle skin = image.pendingSkinHandle;
      const bool loaded = image.pendingLoaded;
      setImage(slot, pending, skin, loaded);
      return;
    }
    TSShapeInstance *si = image.shapeInstance;
    if (si && image.sequenceThread) {
      if (const TSShape::Sequence *seq = image.sequenceThread->getSequence())
        if (seq->isCyclic()) {
          si->setPos(image.sequenceThread, 0.0f);
          si->setTimeScale(image.sequenceThread, 0.0f);
          if (image.flashVisThread) {
            si->setPos(image.flashVisThread, 0.0f);
            si->setTimeScale(image.flashVisThread, 0.0f);
          }
        }
    }
    // A transition that fits the loaded flag is taken at once, whatever waitForTimeout says. The
    // state passed through runs no script, sound, recoil or sequence of its own.
    const S32 immediate = image.loaded ? stateData.onLoaded : stateData.onNotLoaded;
    if (immediate != -1) {
      newState = immediate;
      force = false;
      continue;
    }
    image.stateTimeLeft = stateData.timeoutValue;
    // Changed after the transition test above, so a state that clears the flag isn't left by
    // onNotLoaded in the same pass; updateImageState sees the new value later.
    if (stateData.loaded == ShapeBaseImageData::Loaded)
      image.loaded = true;
    else if (stateData.loaded == ShapeBaseImageData::NotLoaded)
      image.loaded = false;
    if (isServerObject() && isFireState) {
      setDirtyBits(ImageMaskN << slot);
      // Counts from 0 to 7 and starts again, so it fits three bits. It changes with each new entry
      // into the firing state.
      image.fireCounter = (image.fireCounter + 1) & 7;
    }
    if (stateData.recoil != ShapeBaseImageData::NoRecoil)
      onImageRecoil(slot, stateData.recoil);
    if (isClientObject() && stateData.sound)
      startImageSound(image, stateData);
    if (si && image.sequenceThread && stateData.sequence != -1) {
      // A backward state starts at the end of the sequence, 1, and gets a negative speed below.
      si->setSequence(image.sequenceThread, stateData.sequence, stateData.direction ? 0.0f : 1.0f);
      if (stateData.randomFlash && image.flashVisThread) {
        // The flash shows a random pose of the sequence, still, while its
        // visibility sequence plays.
        si->setSequence(image.flashVisThread, stateData.visSequence, 0.0f);
        restartFlash(image);
        F32 timeScale = 1.0f;
        if (stateData.scaleToTimeout && stateData.timeoutValue != 0.0f)
          timeScale = si->getDuration(image.flashVisThread) / stateData.timeoutValue;
        si->setTimeScale(image.flashVisThread, timeScale);
      } else {
        F32 timeScale = 1.0f;
        if (stateData.scaleToTimeout && stateData.timeoutValue != 0.0f)
          timeScale = si->getDuration(image.sequenceThread) / stateData.timeoutValue;
        si->setTimeScale(image.sequenceThread, stateData.direction ? timeScale : -timeScale);
      }
    }
    if (isClientObject() && stateData.emitter)
      startImageEmitter(image, stateData);
    if (si && image.spinAnimThread) {
      switch (stateData.spin) {
      case ShapeBaseImageData::NoSpin:
        si->setTimeScale(image.spinAnimThread, 0.0f);
        break;
      case ShapeBaseImageData::FullSpin:
        si->setTimeScale(image.spinAnimThread, 1.0f);
        break;
      case ShapeBaseImageData::SpinUp:
        // Takes over the speed of an interrupted spin-down. With both timeouts 2 s and 0.5 s left,
        // the speed was 0.5 / 2 = 0.25; the time left becomes 2 * (1 - 0.25) = 1.5 s, and
        // updateImageState starts the ramp at 1 - 1.5 / 2 = 0.25.
        if (lastState && lastState->spin == ShapeBaseImageData::SpinDown && stateData.timeoutValue != 0.0f)
          image.stateTimeLeft *= 1.0f - lastDelay / stateData.timeoutValue;
        break;
      case ShapeBaseImageData::SpinDown:
        // The mirror case: with 2 s each and 1.5 s of spin-up left the speed was 0.25, so 0.5 s of
        // spin-down remain and the ramp goes on from 0.5 / 2 = 0.25.
        if (lastState && lastState->spin == ShapeBaseImageData::SpinUp && stateData.timeoutValue != 0.0f)
          image.stateTimeLeft *= 1.0f - lastDelay / stateData.timeoutValue;
        break;
      default:
        break;
      }
    }
    // Comes after all use of si, since the script may unmount the image and so delete the shape
    // instance.
    if (isServerObject())
      imageScript(slot, stateData.script);
    // A state with no time of its own goes straight on to its onTimeout state. With a time, or
    // without such a state, it stays until updateImageState moves it.
    if (image.stateTimeLeft != 0.0f || stateData.onTimeout == -1)
      return;
    newState = stateData.onTimeout;
    force = false;
  }
}

void ShapeBase::updateImageState(U32 slot, F32 dt)
{
  MountedImage &image = mMountedImageList[slot];
  if (!image.dataBlock || !image.state)
    return;
  const ImageState &stateData = *image.state;
  // The timer runs on the object's animation time scale, as the threads do, so at a scale of 0.5 a
  // state lasts twice as long.
  image.stateTimeLeft -= mAnimationTimeScale * dt;
  // Transitions on the loaded flag come before the timeout. A state that doesn't wait may leave by
  // the loaded flag at any update, but by onTimeout only when the time is up.
  if (image.stateTimeLeft <= 0.0f || !stateData.waitForTimeout) {
    const S32 loadedTransition = image.loaded ? stateData.onLoaded : stateData.onNotLoaded;
    if (loadedTransition != -1)
      enterImageState(slot, loadedTransition);
    else if (image.stateTimeLeft <= 0.0f && stateData.onTimeout != -1)
      enterImageState(slot, stateData.onTimeout);
    return;
  }
  // Spin-up grows from 0 to 1 and spin-down falls from 1 to 0 as the time runs out: with 0.5 s
  // left of 2 s they give 0.75 and 0.25.
  if (image.spinAnimThread && image.shapeInstance && stateData.timeoutValue != 0.0f) {
    if (stateData.spin == ShapeBaseImageData::SpinUp)
      image.shapeInstance->setTimeScale(image.spinAnimThread, 1.0f - image.stateTimeLeft / stateData.timeoutValue);
    else if (stateData.spin == ShapeBaseImageData::SpinDown)
      image.shapeInstance->setTimeScale(image.spinAnimThread, image.stateTimeLeft / stateData.timeoutValue);
  }
}

// Advances what the states started: the sound's place, the four threads and the running emitters.
// It changes no state, so it can run at another rate than updateImageState.
void ShapeBase::updateImageAnimation(U32 slot, F32 dt)
{
  MountedImage &image = mMountedImageList[slot];
  if (image.soundHandle != NULL_AUDIOHANDLE)
    alxSetSourceTransform(image.soundHandle, getRenderTransform());
  const F32 step = mAnimationTimeScale * dt;
  if (image.shapeInstance)
    for (TSThread *thread :
         {image.ambientAnimThread, image.sequenceThread, image.spinAnimThread, image.flashVisThread})
      if (thread)
        image.shapeInstance->advanceTime(step, thread);
  for (MountedImage::ImageEmitter &e : image.emitters) {
    if (!e.emitter || e.time <= 0.0f)
      continue;
    e.time -= step;
    MatrixF at;
    getRenderImageNodeTransform(slot, e.node, &at);
    Point3F point, axis;
    at.getColumn(3, point);
    at.getColumn(1, axis);
    // Emits from the node's position along its y axis. The emitter takes milliseconds, so a step
    // of 0.032 s is passed as 32.
    e.emitter->emitParticles(point, true, axis, getVelocity(), U32(step * 1000.0f));
    if (e.time <= 0.0f) {
      // Frees the record for startImageEmitter while the particles already out live on.
      e.emitter->deleteWhenEmpty();
      e.emitter = nullptr;
    }
  }
}

// An emitter of the same kind at the same node is kept running, for the longer of the two times,
// instead of starting a second. Otherwise a free record is taken, or the busy one with the least
// time left: of 0.4, 0.1 and 0.3 s the one with 0.1 gives way.
void ShapeBase::startImageEmitter(MountedImage &image, const ImageState &state)
{
  MountedImage::ImageEmitter *record = nullptr;
  for (MountedImage::ImageEmitter &e : image.emitters) {
    if (e.emitter && e.emitter->getDataBlock() == state.emitter && e.node == state.emitterNode) {
      if (state.emitterTime > e.time)
        e.time = state.emitterTime;
      return;
    }
    // The loop goes on after finding a free record, since a later one may still hold the matching
    // emitter. A busy record never displaces a free one.
    if (!e.emitter)
      record = &e;
    else if (!record || (record->emitter && e.time < record->time))
      record = &e;
  }
  if (record->emitter)
    record->emitter->deleteWhenEmpty();
  record->time = state.emitterTime;
  record->node = state.emitterNode;
  ParticleEmitter *emitter = new ParticleEmitter;
  emitter->setDataBlock(state.emitter);
  // An emitter that fails to register still belongs to this function, so it is deleted here and
  // the record is left free.
  if (!emitter->registerObject()) {
    delete emitter;
    record->emitter = nullptr;
    return;
  }
  record->emitter = emitter;
}

void ShapeBase::ejectShellCasing(U32 slot)
{
  const MountedImage &image = mMountedImageList[slot];
  ShapeBaseImageData *data = image.dataBlock;
  if (!data || !data->casing)
    return;
  MatrixF eject;
  getImageNodeTransform(slot, data->ejectPointNode, &eject);
  const Point3F position = eject.getPosition();
  const F32 variance = mDegToRad(data->shellExitVariance);
  // Two random angles within the variance tilt the throw sideways and up or down. With 20 degrees
  // each offset is at most sin 20 = 0.34 against 1 forward; with 0 the direction is exactly (0, 1,
  // 0).
  const F32 a = (gGlobalRandom.randF() * 2.0f - 1.0f) * variance;
  const F32 b = (gGlobalRandom.randF() * 2.0f - 1.0f) * variance;
  Point3F local(std::sin(a), 1.0f, std::sin(b));
  local.normalize();
  MatrixF frame;
  // Turns the spread in two steps: from the frame built round shellExitDir into the object's
  // space, then by the object's rotation into the world.
  mOrientationFromDirection(frame, data->shellExitDir);
  Point3F dir;
  frame.mulV(local, dir);
  getTransform().mulVInPlace(dir);
  Debris *casing = new Debris;
  casing->setDataBlock(data->casing);
  casing->setTransform(getTransform());
  if (!casing->registerObject()) {
    delete casing;
    return;
  }
  // Given after registering, so the casing leaves the eject node rather than the object's origin,
  // where setTransform had put it.
  casing->setPositionAndVelocity(position, dir * data->shellVelocity);
}

// Gives the object's own transform for an empty slot, the eye with its offset in first person if
// the image follows the eye, and otherwise the mount point with imageMountMatrix. render picks the
// drawn transforms over the simulated ones, and the two shouldn't be mixed in one calculation.
void ShapeBase::imageTransform(U32 slot, bool render, MatrixF *mat)
{
  const MountedImage &image = mMountedImageList[slot];
  if (!image.dataBlock) {
    *mat = render ? getRenderTransform() : getTransform();
    return;
  }
  if (image.dataBlock->followsEye && isFirstPerson()) {
    MatrixF eye;
    render ? getRenderEyeTransform(&eye) : getEyeTransform(&eye);
    mat->mul(eye, image.dataBlock->eyeOffset);
    return;
  }
  MatrixF mount;
  const U32 mountPoint = U32(image.dataBlock->mountPoint);
  render ? getRenderMountTransform(mountPoint, &mount) : getMountTransform(mountPoint, &mount);
  mat->mul(mount, image.dataBlock->imageMountMatrix);
}

void ShapeBase::imageNodeTransform(U32 slot, S32 node, bool render, MatrixF *mat)
{
  const MountedImage &image = mMountedImageList[slot];
  MatrixF transform;
  imageTransform(slot, render, &transform);
  // A node of -1 or out of range gives the image's own transform, so callers can pass an index
  // that preload didn't find.
  if (!image.dataBlock || !image.shapeInstance || node < 0 ||
      node >= S32(image.shapeInstance->mNodeTransforms.size())) {
    *mat = transform;
    return;
  }
  mat->mul(transform, image.shapeInstance->mNodeTransforms[node]);
}

void ShapeBase::getImageTransform(U32 slot, MatrixF *mat) { imageTransform(slot, false, mat); }
void ShapeBase::getRenderImageTransform(U32 slot, MatrixF *mat) { imageTransform(slot, true, mat); }
void ShapeBase::getImageNodeTransform(U32 slot, S32 node, MatrixF *mat) { imageNodeTransform(slot, node, false, mat); }
void ShapeBase::getRenderImageNodeTransform(U32 slot, S32 node, MatrixF *mat)
{
  imageNodeTransform(slot, node, true, mat);
}

void ShapeBase::getImageNamedNodeTransform(U32 slot, const char *nodeName, MatrixF *mat)
{
  const MountedImage &image = mMountedImageList[slot];
  // An unknown name becomes -1 and so ends as the transform of the whole image.
  const S32 node = image.dataBlock && image.shapeInstance && nodeName
                       ? image.shapeInstance->getShape()->findNode(nodeName)
                       : -1;
  getImageNodeTransform(slot, node, mat);
}

void ShapeBase::getMuzzleTransform(U32 slot, MatrixF *mat)
{
  const MountedImage &image = mMountedImageList[slot];
  if (!image.dataBlock) {
    *mat = getTransform();
    return;
  }
  getImageNodeTransform(slot, image.dataBlock->muzzlePointNode, mat);
}

void ShapeBase::getRetractionTransform(U32 slot, MatrixF *mat)
{
  const MountedImage &image = mMountedImageList[slot];
  if (!image.dataBlock) {
    *mat = getTransform();
    return;
  }
  // A shape without a retraction node uses its muzzle node; if that is missing too, the image's
  // transform is the result.
  const S32 node = image.dataBlock->retractionPointNode != -1 ? image.dataBlock->retractionPointNode
                                                              : image.dataBlock->muzzlePointNode;
  getImageNodeTransform(slot, node, mat);
}

void ShapeBase::getMuzzlePoint(U32 slot, Point3F *point)
{
  MatrixF muzzle;
  getMuzzleTransform(slot, &muzzle);
  muzzle.getColumn(3, *point);
}

// Starts with the muzzle's y axis. Only for a first-person controlling client, and an image with
// correctMuzzleVector, is it bent so that the shot meets what the eye looks at.
void ShapeBase::getMuzzleVector(U32 slot, Point3F *vec)
{
  MatrixF muzzle;
  getMuzzleTransform(slot, &muzzle);
  muzzle.getColumn(1, *vec);

  const MountedImage &image = mMountedImageList[slot];
  GameConnection *client = getControllingClient();
  if (!image.dataBlock || !image.dataBlock->correctMuzzleVector || !client || !client->isFirstPerson() ||
      !getContainer())
    return;
  // Aim where the eye looks: what a 500-unit ray from it hits, no nearer
  // than 6 units.
  MatrixF eye;
  getEyeTransform(&eye);
  Point3F eyePoint, eyeForward;
  eye.getColumn(3, eyePoint);
  eye.getColumn(1, eyeForward);
  const Point3F rayEnd = eyePoint + eyeForward * 500.0f;
  RayHit hit;
  // Keeps the ray from hitting this object itself. Each disableCollision needs its
  // enableCollision, so no return may come between the two.
  disableCollision();
  const bool struck = getContainer()->castRay(eyePoint, rayEnd, 0xFFFFFFFF, &hit);
  enableCollision();
  Point3F aim = struck ? hit.point : rayEnd;
  const F32 distance = (aim - eyePoint).len();
  // A close target would bend the shot sharply: from a muzzle 0.5 to the side and level with the
  // eye, aiming 1 unit ahead turns it by about 27 degrees, 6 units ahead by about 5. A hit at 3
  // units is moved to 6; one at 40 stays.
  if (distance > 0.2f && distance < 6.0f)
    aim = eyePoint + eyeForward * 6.0f;
  Point3F muzzlePoint;
  muzzle.getColumn(3, muzzlePoint);
  Point3F direction = aim - muzzlePoint;
  // When the aim lies within 0.2 units of the muzzle its direction means little, so the muzzle's
  // own axis stays.
  if (direction.lenSquared() <= 0.04f)
    return;
  direction.normalize();
  *vec = direction;
}

// ---- image lights ------------------------------------------------------------------------

ShapeBase::ImageLights::~ImageLights()
{
  // The light manager would otherwise keep a pointer to a destroyed object.
  if (mInLightSet)
    gClientLightManager().removeFromLightSet(this);
}

void ShapeBase::ImageLights::registerLights(LightManager *manager, bool lightingPass)
{
  mOwner->registerImageLights(manager, lightingPass);
}

// Client objects join the light set while one of their images is lit.
void ShapeBase::ImageLights::update()
{
  bool lit = false;
  if (mOwner->isClientObject())
    for (const MountedImage &image : mOwner->mMountedImageList)
      lit = lit || (image.dataBlock && image.dataBlock->lightType != ShapeBaseImageData::NoLight);
  // Acts only when the answer changes, so the object is added once and removed once however often
  // slots change.
  if (lit == mInLightSet)
    return;
  if (lit)
    gClientLightManager().addToLightSet(this);
  else
    gClientLightManager().removeFromLightSet(this);
  mInLightSet = lit;
}

void ShapeBase::registerImageLights(LightManager *manager, bool lightingPass)
{
  if (lightingPass)
    return;
  for (U32 slot = 0; slot < MaxMountedImages; slot++) {
    MountedImage &image = mMountedImageList[slot];
    const ShapeBaseImageData *data = image.dataBlock;
    if (!data || data->lightType == ShapeBaseImageData::NoLight)
      continue;
    const F32 elapsed = F32(Sim::getCurrentTime() - mImageLightStart);
    // Keeps the divisions below from dividing by zero when no time is set.
    const F32 period = data->lightTime > 0 ? F32(data->lightTime) : 1.0f;
    F32 intensity = 1.0f;
    // Swings between 0.15 and 1, so the light never goes out. At 0 the sine is 0 and the result
    // 0.575; after half a period it is 1, after one and a half 0.15. A full swing takes two
    // periods.
    if (data->lightType == ShapeBaseImageData::PulsingLight)
      intensity = (std::sin(elapsed * F32(M_PI) / period) + 1.0f) * 0.5f * 0.85f + 0.15f;
    else if (data->lightType == ShapeBaseImageData::WeaponFireLight) {
      // Fades in a straight line and then adds no light: with a period of 200, 50 after the start
      // gives 0.75. All slots count from the same mImageLightStart.
      if (elapsed > period)
        continue;
      intensity = 1.0f - elapsed / period;
    }
    MatrixF mount;
    getRenderMountTransform(U32(data->mountPoint), &mount);
    Point3F position, offset;
    mount.getColumn(3, position);
    data->imageMountMatrix.getColumn(3, offset);
    image.light.mType = LightInfo::Point;
    image.light.mPos = position + offset;
    const ColorF &c = data->lightColor;
    auto unit = [intensity](F32 v) { return mClampF(v * intensity, 0.0f, 1.0f); };
    image.light.mColor.set(unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha));
    image.light.mRadius = data->lightRadius;
    // Hands over a pointer, so the light lives in the slot and not in a local variable.
    manager->addLight(&image.light);
  }
}

// ---------------------------------------------------------------------------
// Script methods

static bool imageSlot(const char *text, U32 &slot)
{
  return ShapeBase::parseSlot(text, ShapeBase::MaxMountedImages, slot);
}

static const char *pointText(const Point3F &p)
{
  // The text sits in a console return buffer, as a local array would be gone once the function
  // returns.
  char *buffer = Con::getReturnBuffer(100);
  dSprintf(buffer, 100, "%g %g %g", p.x, p.y, p.z);
  return buffer;
}

ConsoleMethod(ShapeBase, mountImage, bool, 4, 6, "(image, slot, [loaded], [skinTag])")
{
  ShapeBaseImageData *image = nullptr;
  if (!Sim::findObject(argv[2], image) || !image)
    return false;
  U32 slot;
  if (!imageSlot(argv[3], slot))
    return false;
  const bool loaded = argc > 4 ? dAtob(argv[4]) : true;
  NetStringHandle skin;
  // A tagged string starts with the character 1, followed by its id in digits. Plain text, or an
  // id the string table doesn't know, mounts the image without a skin.
  if (argc > 5 && argv[5][0] == 1) {
    const U32 id = U32(dAtoi(argv[5] + 1));
    if (id && gNetStringTable->lookupString(id))
      skin = NetStringHandle(id);
  }
  // Records the name as the script gave it; unmountImage clears it again.
  object->setFileMount(slot, argv[2]);
  return object->mountImage(image, slot, loaded, skin);
}

ConsoleMethod(ShapeBase, unmountImage, bool, 3, 3, "(slot)")
{
  U32 slot;
  return imageSlot(argv[2], slot) && object->unmountImage(slot);
}

ConsoleMethod(ShapeBase, getMountedImage, S32, 3, 3, "(slot)")
{
  U32 slot;
  ShapeBaseImageData *data = imageSlot(argv[2], slot) ? object->getMountedImageData(slot) : nullptr;
  return data ? S32(data->getId()) : 0;
}

ConsoleMethod(ShapeBase, getPendingImage, S32, 3, 3, "(slot)")
{
  U32 slot;
  ShapeBaseImageData *data = imageSlot(argv[2], slot) ? object->getPendingImage(slot) : nullptr;
  return data ? S32(data->getId()) : 0;
}

ConsoleMethod(ShapeBase, isImageFiring, bool, 3, 3, "(slot)")
{
  U32 slot;
  return imageSlot(argv[2], slot) && object->isImageFiring(slot);
}

ConsoleMethod(ShapeBase, isImageMounted, bool, 3, 3, "(image)")
{
  ShapeBaseImageData *image = nullptr;
  return Sim::findObject(argv[2], image) && image && object->isImageMounted(image);
}

ConsoleMethod(ShapeBase, getMountSlot, S32, 3, 3, "(image)")
{
  ShapeBaseImageData *image = nullptr;
  return Sim::findObject(argv[2], image) && image ? object->getMountSlot(image) : -1;
}

ConsoleMethod(ShapeBase, getImageSkinTag, S32, 3, 3, "(slot)")
{
  U32 slot;
  return imageSlot(argv[2], slot) ? object->getImageSkinTag(slot) : -1;
}

ConsoleMethod(ShapeBase, getImageState, const char *, 3, 3, "(slot)")
{
  U32 slot;
  return imageSlot(argv[2], slot) ? object->getImageState(slot) : "Error";
}

ConsoleMethod(ShapeBase, getImageLoaded, bool, 3, 3, "(slot)")
{
  U32 slot;
  return imageSlot(argv[2], slot) && object->getImageLoaded(slot);
}

ConsoleMethod(ShapeBase, setImageLoaded, bool, 4, 4, "(slot, loaded)")
{
  U32 slot;
  const bool loaded = dAtob(argv[3]);
  if (imageSlot(argv[2], slot))
    object->setImageLoaded(slot, loaded);
  // Returns the value asked for, even when the slot is invalid and nothing was set.
  return loaded;
}

ConsoleMethod(ShapeBase, getMuzzleVector, const char *, 3, 3, "(slot)")
{
  U32 slot;
  // The answer for an invalid slot: straight ahead along y. getMuzzlePoint gives the origin in
  // that case.
  Point3F vec(0.0f, 1.0f, 0.0f);
  if (imageSlot(argv[2], slot))
    object->getMuzzleVector(slot, &vec);
  return pointText(vec);
}

ConsoleMethod(ShapeBase, getMuzzlePoint, const char *, 3, 3, "(slot)")
{
  U32 slot;
  Point3F point(0.0f, 0.0f, 0.0f);
  if (imageSlot(argv[2], slot))
    object->getMuzzlePoint(slot, &point);
  return pointText(point);
}
