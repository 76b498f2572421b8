/*
 * Holds the numbers a unit brings to a fight and lets the data block, scripts, the network and
 * saved games set them. Values start at kDefaults, onAdd replaces them from the data block when
 * there is one, and GetAttribute multiplies them on demand, so a new modifier counts at the next
 * read. The modifier setters also mark dirty bits, which packUpdate turns into network writes.
 * Sound lists stay in the data block, where PlaySound picks a clip and passes it on to script. A
 * static initialiser ties the component to ObjectMan, which receives createCombat and
 * destroyCombat as its factory pair.
 */
#include "game/AI/Combat/cCmpCombat.h"

#include <cctype>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/AI/Combat/combatLinks.h"
#include "game/ObjectSystem/objectMan.h"
#include "src/kvg/FileStream.h"
#include "src/kvg/HookList.h"

namespace KVG {

namespace {
// Both arrays are indexed by CombatAttribute, so their order must follow the enum: index 4 is
// CA_RateOfFire, with default 5.0 and name "RateOfFire".
const F32 kDefaults[CA_COUNT] = {10.0f, 20.0f, 100.0f, 0.0f, 5.0f};
const char *const kNames[CA_COUNT] = {"WeaponRange", "WeaponStrength", "WeaponAccuracy", "ArmorRating", "RateOfFire"};
} // namespace

CombatLinks &GetCombatLinks()
{
  // A function-local static is built at the first call, so the table is usable even from static
  // initialisers in other source files.
  static CombatLinks links;
  return links;
}
KV_DECLARE_HOOK_TABLE(GetCombatLinks(), awardKillExperience, attributeBonus);

void PlayCombatSfx(const char *clip)
{
  // A null or empty clip is dropped here, so callers can pass on the result of GetRandomClip
  // unchecked. Without a script function AudioPlaySFX the call does nothing.
  if (clip && clip[0] && Con::isFunction("AudioPlaySFX"))
    Con::executeFunctionV(2, "AudioPlaySFX", clip);
}

void RegisterCombatConstants()
{
  Con::setIntVariable("$CA_COUNT", CA_COUNT);
  // Script names are built from kNames, giving $CA_WeaponRange = 0 up to $CA_RateOfFire = 4.
  // Scripts can pass them as the index of SetAttributeMod, and a repeated call only sets the same
  // values again.
  for (S32 i = 0; i < CA_COUNT; ++i)
    Con::setIntVariable((KVString("$CA_") + kNames[i]).CStr(), i);
}

// ---- the data block ---------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(CCmpCombatData);

namespace {
// Makes the audioList field additive: the validator runs once the text has been stored and feeds
// it to AddAudioList, so several audioList lines in one data block each add clips, while
// mAudioInput keeps just the last text.
class AudioListValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *field) override
  {
    CCmpCombatData *data = dynamic_cast<CCmpCombatData *>(object);
    if (!data) {
      Con::errorf("audioList: %s is no CCmpCombatData; ignored", object ? object->getIdString() : "null");
      return;
    }
    data->AddAudioList(*static_cast<StringTableEntry *>(field));
  }
} gAudioListValidator;
} // namespace

CCmpCombatData::CCmpCombatData()
{
  for (S32 i = 0; i < CA_COUNT; ++i) {
    mValues[i] = kDefaults[i];
    // A modifier of 1 is neutral, so a data block that sets no fields leaves the attributes at
    // kDefaults.
    mMods[i] = 1.0f;
  }
}

CCmpCombatData::~CCmpCombatData()
{
  // The clips are interned strings; the lists hold no owned items.
  mAudio.Clear();
}

// Words are split at white space, so no clip or name outgrows its text.
bool CCmpCombatData::AddAudioList(const char *text)
{
  if (!text)
    return false;
  // One pointer walks the text. For "gunshot : a b" the name is "gunshot", the next two characters
  // " :" are skipped, and the loop then adds a and b. A name without clips adds nothing but still
  // returns true.
  const char *p = text;
  // The cast to U8 is needed because isspace is undefined for negative char values, which
  // non-ASCII text can produce.
  while (*p && std::isspace(U8(*p)))
    ++p;
  const char *nameStart = p;
  while (*p && !std::isspace(U8(*p)))
    ++p;
  if (p == nameStart) {
    Con::errorf("audioList: \"%s\" names no list", text);
    return false;
  }
  const KVString name(nameStart, S32(p - nameStart));
  // The clips begin two characters after the name (" :").
  for (S32 skip = 0; skip < 2 && *p; ++skip)
    ++p;
  for (;;) {
    while (*p && std::isspace(U8(*p)))
      ++p;
    const char *clipStart = p;
    while (*p && !std::isspace(U8(*p)))
      ++p;
    // An empty word means the end of the text was reached, since white space was skipped just
    // before.
    if (p == clipStart)
      break;
    // Interning gives the clip a lifetime independent of the text being parsed, so the list can
    // keep a bare pointer. The flag true keeps upper and lower case distinct.
    mAudio.Add(const_cast<char *>(StringTable->insertn(clipStart, S32(p - clipStart), true)), name);
  }
  return true;
}

void CCmpCombatData::initPersistFields()
{
  Parent::initPersistFields();
  // The fields write straight into mValues and mMods by attribute index, so onAdd can copy them in
  // a loop without knowing the field names.
  addScalarField("weaponRange", TypeF32, Offset(mValues[CA_WeaponRange], CCmpCombatData), "Range of the unit's attack.");
  addScalarField("weaponStrength", TypeF32, Offset(mValues[CA_WeaponStrength], CCmpCombatData),
                 "How much damage the unit inflicts per successful attack.");
  addScalarField("weaponAccuracy", TypeF32, Offset(mValues[CA_WeaponAccuracy], CCmpCombatData),
                 "How often the weapon strikes its target. (0.0f - MAX_WEAPON_ACCURACY)");
  addScalarField("armorRating", TypeF32, Offset(mValues[CA_ArmorRating], CCmpCombatData),
                 "How tough the unit is. (0.0f - MAX_ARMOR_RATING)");
  addScalarField("rateOfFire", TypeF32, Offset(mValues[CA_RateOfFire], CCmpCombatData),
                 "How often the unit attempts to hit with its weapon, in seconds.");
  addScalarField("weaponStrengthMod", TypeF32, Offset(mMods[CA_WeaponStrength], CCmpCombatData),
                 "Scalar for the weapon strength.");
  addScalarField("weaponRangeMod", TypeF32, Offset(mMods[CA_WeaponRange], CCmpCombatData),
                 "Scalar for the weapon range.");
  addScalarField("weaponAccuracyMod", TypeF32, Offset(mMods[CA_WeaponAccuracy], CCmpCombatData),
                 "Scalar for the weapon accuracy.");
  addScalarField("armorMod", TypeF32, Offset(mMods[CA_ArmorRating], CCmpCombatData), "Scalar for the object's armor.");
  addScalarField("rofMod", TypeF32, Offset(mMods[CA_RateOfFire], CCmpCombatData),
                 "Scalar for the object's Rate of Fire.");
  addScalarField("threatRadius", TypeF32, Offset(mThreatRadius, CCmpCombatData),
                 "The threat radius of the object using this component.");
  addScalarField("threatScalar", TypeF32, Offset(mThreatScalar, CCmpCombatData),
                 "The adjustment to the size of the threat.");
  addScalarField("weaponR", TypeString, Offset(mWeaponR, CCmpCombatData),
                 "The name of the weapon to use in the right hand.");
  addScalarField("weaponL", TypeString, Offset(mWeaponL, CCmpCombatData),
                 "The name of the weapon to use in the left hand.");
  addFieldWithValidator("audioList", TypeString, Offset(mAudioInput, CCmpCombatData), &gAudioListValidator,
                        "Adds sounds to an audio list in the form of: 'listName: clip0 clip1 ... clipN");
}

// ---- the interface ----------------------------------------------------------------------------

ICmpCombat::ICmpCombat()
{
  for (S32 i = 0; i < CA_COUNT; ++i) {
    mBase[i] = kDefaults[i];
    mMod[i] = 1.0f;
    mMod2[i] = 1.0f;
  }
}

F32 ICmpCombat::GetAttribute(S32 index) const
{
  if (index < 0 || index >= CA_COUNT)
    return 0.0f;
  // The bonus is added after the multiplication, so modifiers don't scale it: strength 20 with
  // modifiers 1.5 and 2 gives 60, and a bonus of 5 makes 65.
  F32 value = mBase[index] * mMod[index] * mMod2[index];
  // The hook is optional and needs an owner id, so an unattached component returns just the
  // product.
  if (GetCombatLinks().attributeBonus && mOwnerId)
    value += GetCombatLinks().attributeBonus(mOwnerId, index);
  return value;
}

void ICmpCombat::SetAttributeMod(S32 index, F32 value)
{
  if (index < 0 || index >= CA_COUNT)
    return;
  mMod[index] = value;
  // Each attribute has its own bit: index 3 marks bit 9 here and bit 14 in SetAttributeMod2. Five
  // attributes exactly fill bits 6 to 10, so a sixth would run into SecondModMask.
  setDirtyBits(FirstModMask << index);
}

void ICmpCombat::SetAttributeMod2(S32 index, F32 value)
{
  if (index < 0 || index >= CA_COUNT)
    return;
  mMod2[index] = value;
  setDirtyBits(SecondModMask << index);
}

const char *ICmpCombat::GetAttributeName(S32 index) { return index >= 0 && index < CA_COUNT ? kNames[index] : ""; }

U32 ICmpCombat::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // A flag is written for every attribute, changed or not, because the reader relies on position
  // alone. If just the first armor modifier changed, the stream holds ten flags and one F32 after
  // the fourth flag. Base values and the threat radius are not sent here.
  for (S32 i = 0; i < CA_COUNT; ++i)
    if (stream->writeFlag(mask & (FirstModMask << i)))
      stream->write(mMod[i]);
  for (S32 i = 0; i < CA_COUNT; ++i)
    if (stream->writeFlag(mask & (SecondModMask << i)))
      stream->write(mMod2[i]);
  return retMask;
}

void ICmpCombat::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // Must mirror the order of packUpdate exactly. An attribute whose flag is clear keeps its
  // present value.
  for (S32 i = 0; i < CA_COUNT; ++i)
    if (stream->readFlag())
      stream->read(&mMod[i]);
  for (S32 i = 0; i < CA_COUNT; ++i)
    if (stream->readFlag())
      stream->read(&mMod2[i]);
}

bool ICmpCombat::SaveToFile(FileStream &stream)
{
  for (S32 i = 0; i < CA_COUNT; ++i)
    for (F32 value : {mBase[i], mMod[i], mMod2[i]})
      stream.WriteRaw(&value, 4);
  stream.WriteRaw(&mThreatRadius, 4);
  return stream.IsGood();
}

bool ICmpCombat::LoadFromFile(FileStream &stream)
{
  // Everything is read into a local array first, so a short or failed read leaves the component
  // unchanged. Its size is 5 x 3 + 1 = 16 floats.
  F32 values[CA_COUNT * 3 + 1];
  for (F32 &value : values)
    value = stream.ReadFloat();
  if (!stream.IsGood())
    return false;
  for (S32 i = 0; i < CA_COUNT; ++i) {
    // Values lie in threes per attribute: armor, index 3, has its base at 9 and its modifiers at
    // 10 and 11. The threat radius is last, at 15.
    mBase[i] = values[i * 3];
    mMod[i] = values[i * 3 + 1];
    mMod2[i] = values[i * 3 + 2];
  }
  mThreatRadius = values[CA_COUNT * 3];
  return true;
}

// ---- the component ----------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(CCmpCombat);

void CCmpCombat::initPersistFields()
{
  Parent::initPersistFields();
  RegisterCombatConstants();
}

bool CCmpCombat::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Without a data block of this type the constructor's defaults stay. The second modifier has no
  // field in the data block and remains at 1.
  if (const CCmpCombatData *data = dynamic_cast<const CCmpCombatData *>(getDataBlock())) {
    for (S32 i = 0; i < CA_COUNT; ++i) {
      mBase[i] = data->mValues[i];
      mMod[i] = data->mMods[i];
    }
    mThreatRadius = data->mThreatRadius;
  }
  return true;
}

void CCmpCombat::OnAttach()
{
  // A radius of zero or less registers no threat, and the owner id must already be set, as the
  // threat is filed under it.
  if (mThreatRadius > 0.0f && mOwnerId)
    AddCombatThreat(mOwnerId, mThreatRadius);
}

void CCmpCombat::PlaySound(const char *list)
{
  const CCmpCombatData *data = dynamic_cast<const CCmpCombatData *>(getDataBlock());
  if (!data || !list || !list[0])
    return;
  PlayCombatSfx(data->GetRandomClip(list));
}

namespace {
IComponent *createCombat(IDataComponentData *dataBlock)
{
  CCmpCombat *component = new CCmpCombat;
  // The data block must be set before registerObject, because registration calls onAdd, which
  // copies the values from it.
  if (dataBlock)
    component->setDataBlock(dataBlock);
  if (!component->registerObject()) {
    delete component;
    return nullptr;
  }
  return component;
}

void destroyCombat(IComponent *component)
{
  if (!component || component->GetComponentId() != CID_COMBAT)
    return;
  // The stimuli are removed first, since the owner id is read from the component and is gone once
  // the object is deleted.
  if (component->GetOwnerId())
    RemoveCombatStimuli(component->GetOwnerId());
  if (SimObject *object = component->GetSimObject())
    object->deleteObject();
}

// The comma expression exists for its side effect: it hands RegisterComponent to ObjectMan during
// static initialisation, and the bool is merely something to initialise.
const bool gCombatRegistration = (ObjectMan::SetTypeRegistration(CID_COMBAT, &CCmpCombat::RegisterComponent), true);
} // namespace

void CCmpCombat::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(IID_COMBAT, CID_COMBAT);
  manager->RegisterComponentType(CID_COMBAT, createCombat, destroyCombat, _StringTable::hashString("Combat"));
}

ConsoleMethod(CCmpCombat, SetAttributeMod, void, 4, 4, "(index, value)")
{
  // Script arguments start at argv[2], after the method name and the object. An index out of range
  // is ignored by the setter.
  object->SetAttributeMod(dAtoi(argv[2]), F32(dAtof(argv[3])));
}

ConsoleMethod(CCmpCombat, SetAttributeMod2, void, 4, 4, "(index, value)")
{
  object->SetAttributeMod2(dAtoi(argv[2]), F32(dAtof(argv[3])));
}

} // namespace KVG
