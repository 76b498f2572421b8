/*
 * Registers the effect data blocks with the console, exposes their fields to script and carries
 * them over a bit stream. Script fills the members through the offsets given in initPersistFields;
 * packData writes them on the sending side and unpackData restores them on the receiving side. The
 * stream holds no field tags, so both halves of a pair must keep the same order, the same widths
 * and the Parent call first. Strings, booleans and colours go through small helpers, which the
 * vfxWire functions at the end also offer to other code.
 */
#include "vfx/choreo/vfxEffectData.h"

#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/projectile.h"
#include "vfx/vfx.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxAnimClipData);
IMPLEMENT_CO_DATABLOCK_V1(vfxAnimLockData);
IMPLEMENT_CO_DATABLOCK_V1(vfxCameraShakeData);
IMPLEMENT_CO_DATABLOCK_V1(vfxDamageData);
IMPLEMENT_CO_DATABLOCK_V1(vfxScriptEventData);
IMPLEMENT_CO_DATABLOCK_V1(vfxMachineGunData);
IMPLEMENT_CO_DATABLOCK_V1(vfxVolumeLightData);

S32 TypevfxAnimClipDataPtr = -1, TypevfxAnimLockDataPtr = -1, TypevfxCameraShakeDataPtr = -1,
    TypevfxDamageDataPtr = -1, TypevfxScriptEventDataPtr = -1, TypevfxMachineGunDataPtr = -1;
// The helpers are given the addresses of the ids above. Those ids are constant-initialised, so
// their -1 is in place before any of these constructors runs and cannot overwrite a value stored
// by one.
static DataBlockPtrType<vfxAnimClipData> gClipPtr(&TypevfxAnimClipDataPtr, "TypevfxAnimClipDataPtr",
                                                  "vfxAnimClipData");
static DataBlockPtrType<vfxAnimLockData> gLockPtr(&TypevfxAnimLockDataPtr, "TypevfxAnimLockDataPtr",
                                                  "vfxAnimLockData");
static DataBlockPtrType<vfxCameraShakeData> gShakePtr(&TypevfxCameraShakeDataPtr, "TypevfxCameraShakeDataPtr",
                                                      "vfxCameraShakeData");
static DataBlockPtrType<vfxDamageData> gDamagePtr(&TypevfxDamageDataPtr, "TypevfxDamageDataPtr", "vfxDamageData");
static DataBlockPtrType<vfxScriptEventData> gEventPtr(&TypevfxScriptEventDataPtr, "TypevfxScriptEventDataPtr",
                                                      "vfxScriptEventData");
static DataBlockPtrType<vfxMachineGunData> gGunPtr(&TypevfxMachineGunDataPtr, "TypevfxMachineGunDataPtr",
                                                   "vfxMachineGunData");

namespace {
// Replaces s with a string table entry. The local buffer dies on return, so the member must point
// at the table's copy and not at buf.
void readName(BitStream *stream, StringTableEntry &s)
{
  char buf[256];
  stream->readString(buf);
  s = StringTable->insert(buf);
}
// Takes a whole byte, unlike writeFlag, which takes one bit. The two are not interchangeable on
// the wire: a reader using the other form would be out of step for everything that follows.
void writeByteBool(BitStream *stream, bool b) { stream->write(U8(b ? 1 : 0)); }
bool readByteBool(BitStream *stream)
{
  // Starts at 0 so that a read which leaves v alone yields false instead of an undefined value.
  U8 v = 0;
  stream->read(&v);
  return v != 0;
}
// Quantises each channel to one byte, so a colour costs 4 bytes instead of 16. The channels must
// lie in 0 to 1, because a value beyond that does not fit the byte.
void writeColour(BitStream *stream, const ColorF &c)
{
  const F32 ch[4] = {c.red, c.green, c.blue, c.alpha};
  // Adding 0.5 turns the truncating cast into rounding: 0.2 gives 51.5 and is stored as 51, which
  // readColour turns back into 51 / 255 = 0.2. A value between two steps returns slightly changed,
  // by at most about 0.002.
  for (F32 v : ch)
    stream->write(U8(v * 255.0f + 0.5f));
}
void readColour(BitStream *stream, ColorF &c)
{
  // Pointers in the same red, green, blue, alpha order as writeColour, so that the loop can assign
  // the members directly.
  F32 *ch[4] = {&c.red, &c.green, &c.blue, &c.alpha};
  for (F32 *v : ch) {
    U8 b = 0;
    stream->read(&b);
    *v = F32(b) / 255.0f;
  }
}
} // namespace

// ---- animation clip and lock --------------------------------------------------------------

vfxAnimClipData::vfxAnimClipData() { clipName = vfx::noName(); }

void vfxAnimClipData::initPersistFields()
{
  Parent::initPersistFields();
  addField("clipName", TypeString, Offset(clipName, vfxAnimClipData));
  addField("rate", TypeF32, Offset(rate, vfxAnimClipData));
  addField("transitionTime", TypeF32, Offset(transitionTime, vfxAnimClipData));
  addField("ignoreDisabled", TypeBool, Offset(ignoreDisabled, vfxAnimClipData));
  addField("ignoreEnabled", TypeBool, Offset(ignoreEnabled, vfxAnimClipData));
  addField("treatAsDeathAnim", TypeBool, Offset(treatAsDeathAnim, vfxAnimClipData));
  addField("lockAnimation", TypeBool, Offset(lockAnimation, vfxAnimClipData));
  // The next two names are aliases: they share the offsets of ignoreDisabled and ignoreEnabled, so
  // setting either name changes the same boolean and the later assignment wins.
  addField("ignoreCorpse", TypeBool, Offset(ignoreDisabled, vfxAnimClipData));
  addField("ignoreLiving", TypeBool, Offset(ignoreEnabled, vfxAnimClipData));
}

void vfxAnimClipData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // Starts from the stored word, so bits without a boolean of their own survive being received and
  // sent on.
  U32 word = clipFlags;
  if (ignoreDisabled)
    word |= IgnoreDisabled;
  if (ignoreEnabled)
    word |= IgnoreEnabled;
  if (treatAsDeathAnim)
    word |= TreatAsDeath;
  if (lockAnimation)
    word |= LockAnimation;
  // The clip name leads and the flag word comes last; unpackData relies on exactly this order.
  stream->writeString(clipName);
  stream->write(rate);
  stream->write(transitionTime);
  stream->write(word);
}

void vfxAnimClipData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  readName(stream, clipName);
  stream->read(&rate);
  stream->read(&transitionTime);
  stream->read(&clipFlags);
  // The booleans are derived from the word that was just read. A word of 0x5 gives ignoreDisabled
  // and treatAsDeathAnim true and the other two false.
  ignoreDisabled = (clipFlags & IgnoreDisabled) != 0;
  ignoreEnabled = (clipFlags & IgnoreEnabled) != 0;
  treatAsDeathAnim = (clipFlags & TreatAsDeath) != 0;
  lockAnimation = (clipFlags & LockAnimation) != 0;
}

// ---- camera shake ---------------------------------------------------------------------------

void vfxCameraShakeData::initPersistFields()
{
  Parent::initPersistFields();
  addField("frequency", TypePoint3F, Offset(frequency, vfxCameraShakeData));
  addField("amplitude", TypePoint3F, Offset(amplitude, vfxCameraShakeData));
  addField("radius", TypeF32, Offset(radius, vfxCameraShakeData));
  addField("falloff", TypeF32, Offset(falloff, vfxCameraShakeData));
}

void vfxCameraShakeData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // Sends eight floats at full precision: both vectors component by component, then radius and
  // falloff. The list in unpackData has to name the same members in the same order.
  for (const F32 v : {frequency.x, frequency.y, frequency.z, amplitude.x, amplitude.y, amplitude.z, radius, falloff})
    stream->write(v);
}

void vfxCameraShakeData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  // A list of pointers, since the values themselves would be copies and the reads would never
  // reach the members.
  for (F32 *v : {&frequency.x, &frequency.y, &frequency.z, &amplitude.x, &amplitude.y, &amplitude.z, &radius,
                 &falloff})
    stream->read(v);
}

// ---- damage ---------------------------------------------------------------------------------

vfxDamageData::vfxDamageData() { label = flavor = vfx::noName(); }

void vfxDamageData::initPersistFields()
{
  Parent::initPersistFields();
  addField("label", TypeString, Offset(label, vfxDamageData));
  addField("flavor", TypeString, Offset(flavor, vfxDamageData));
  addField("directDamage", TypeF32, Offset(directDamage, vfxDamageData));
  // The console type must match the width of the member: directDamageRepeats is a single signed
  // byte, and a wider type would write over its neighbours.
  addField("directDamageRepeats", TypeS8, Offset(directDamageRepeats, vfxDamageData));
  addField("areaDamage", TypeF32, Offset(areaDamage, vfxDamageData));
  addField("areaDamageRadius", TypeF32, Offset(areaDamageRadius, vfxDamageData));
  addField("areaDamageImpulse", TypeF32, Offset(areaDamageImpulse, vfxDamageData));
}

// Both strings come first, then the numbers. directDamageRepeats goes out as one byte between
// floats, so its type cannot change on one side alone.
void vfxDamageData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->writeString(label);
  stream->writeString(flavor);
  stream->write(directDamage);
  stream->write(directDamageRepeats);
  stream->write(areaDamage);
  stream->write(areaDamageRadius);
  stream->write(areaDamageImpulse);
}

void vfxDamageData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  // Label before flavor, as written. Swapping the two would raise no error, because both are plain
  // strings.
  readName(stream, label);
  readName(stream, flavor);
  stream->read(&directDamage);
  stream->read(&directDamageRepeats);
  stream->read(&areaDamage);
  stream->read(&areaDamageRadius);
  stream->read(&areaDamageImpulse);
}

// ---- script event ---------------------------------------------------------------------------

vfxScriptEventData::vfxScriptEventData() { methodName = scriptData = vfx::noName(); }

void vfxScriptEventData::initPersistFields()
{
  Parent::initPersistFields();
  addField("methodName", TypeString, Offset(methodName, vfxScriptEventData));
  addField("scriptData", TypeString, Offset(scriptData, vfxScriptEventData));
}

// Only the two names travel; nothing here checks that a method called methodName exists.
void vfxScriptEventData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->writeString(methodName);
  stream->writeString(scriptData);
}

void vfxScriptEventData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  readName(stream, methodName);
  readName(stream, scriptData);
}

// ---- machine gun ----------------------------------------------------------------------------

void vfxMachineGunData::initPersistFields()
{
  Parent::initPersistFields();
  addField("projectile", TypeProjectileDataPtr, Offset(projectile, vfxMachineGunData));
  addField("roundsPerMinute", TypeS32, Offset(roundsPerMinute, vfxMachineGunData));
}

// Rejects a gun whose projectile could not be named in the 12-bit reference that packData writes.
// The test applies only when the gun's own id is inside the range, and a gun with no projectile
// passes.
bool vfxMachineGunData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The range holds 4096 ids, exactly what 12 bits can count once 3 is subtracted: id 3 is sent as
  // 0 and id 4098 as 4095.
  const auto inRange = [](SimObjectId id) { return id >= 3 && id <= 4098; };
  if (projectile && inRange(getId()) && !inRange(projectile->getId())) {
    Con::errorf("vfxMachineGunData: bad ProjectileData datablock.");
    return false;
  }
  return true;
}

void vfxMachineGunData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // The flag tells the reader whether an id follows, so a null projectile costs one bit. An id
  // outside 3 to 4098 would not survive the 12 bits.
  if (stream->writeFlag(projectile != nullptr))
    stream->writeInt(S32(projectile->getId()) - 3, 12);
  stream->write(roundsPerMinute);
}

void vfxMachineGunData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  // Cleared first, so that a block unpacked a second time does not keep its old projectile when
  // the flag is off.
  projectile = nullptr;
  // Undoes the subtraction of 3 and looks the object up at once, so the projectile block has to be
  // registered before this one is unpacked. An object of another class also yields null, through
  // the cast.
  if (stream->readFlag())
    projectile = dynamic_cast<ProjectileData *>(Sim::findObjectById(SimObjectId(stream->readInt(12) + 3)));
  stream->read(&roundsPerMinute);
}

// ---- volume light ---------------------------------------------------------------------------

vfxVolumeLightData::vfxVolumeLightData() { texture = vfx::noName(); }

void vfxVolumeLightData::initPersistFields()
{
  Parent::initPersistFields();
  // The script names differ from the member names in places, such as Xextent for xExtent. Scripts
  // depend on the quoted form, so renaming a member must leave it alone.
  addField("Texture", TypeFilename, Offset(texture, vfxVolumeLightData));
  addField("lpDistance", TypeF32, Offset(lpDistance, vfxVolumeLightData));
  addField("ShootDistance", TypeF32, Offset(shootDistance, vfxVolumeLightData));
  addField("Xextent", TypeF32, Offset(xExtent, vfxVolumeLightData));
  addField("Yextent", TypeF32, Offset(yExtent, vfxVolumeLightData));
  addField("SubdivideU", TypeS32, Offset(subdivideU, vfxVolumeLightData));
  addField("SubdivideV", TypeS32, Offset(subdivideV, vfxVolumeLightData));
  addField("FootColour", TypeColorF, Offset(footColour, vfxVolumeLightData));
  addField("TailColour", TypeColorF, Offset(tailColour, vfxVolumeLightData));
}

void vfxVolumeLightData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // Distances and extents keep full float precision and the subdivisions go as whole 32-bit
  // integers; only the colours are reduced to bytes.
  stream->writeString(texture);
  stream->write(lpDistance);
  stream->write(shootDistance);
  stream->write(xExtent);
  stream->write(yExtent);
  stream->write(subdivideU);
  stream->write(subdivideV);
  writeColour(stream, footColour);
  writeColour(stream, tailColour);
}

void vfxVolumeLightData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  readName(stream, texture);
  stream->read(&lpDistance);
  stream->read(&shootDistance);
  stream->read(&xExtent);
  stream->read(&yExtent);
  stream->read(&subdivideU);
  stream->read(&subdivideV);
  // The colours come back as multiples of 1/255, so a receiving block may not compare exactly
  // equal to the sender's.
  readColour(stream, footColour);
  readColour(stream, tailColour);
}

// Shared with the light data blocks of vfxLight.cpp.
namespace vfxWire {
// These forward to the file-local helpers, so code outside this file uses the same byte layout.
// Changing a helper changes the stream of its outside callers too.
void writeBool(BitStream *stream, bool b) { writeByteBool(stream, b); }
bool readBool(BitStream *stream) { return readByteBool(stream); }
void readString(BitStream *stream, StringTableEntry &s) { readName(stream, s); }
void writeColourBytes(BitStream *stream, const ColorF &c) { writeColour(stream, c); }
void readColourBytes(BitStream *stream, ColorF &c) { readColour(stream, c); }
} // namespace vfxWire
