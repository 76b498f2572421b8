/*
 * Turns the fields a script sets on a game object's data block into lists, a footprint and a sight
 * grid, and passes part of them to clients. Many fields write to a shared holding member,
 * mListText or mFPDummy, and a validator then moves the value to its real place, so setting such a
 * field again adds an entry. Script order counts: the footprint's size must come before its rows,
 * and the sight grid's columns before its rows. Once the fields are set, onAdd computes the track
 * length and the building repair values. packData and unpackData mirror each other and must change
 * together; the remaining methods look up the stored results.
 */
#include "game/ObjectSystem/kvGameObjData.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/bitStream.h"
#include "math/mRandom.h"
#include "console/core/mathTypes.h"
#include "terrain/fogScene.h"
#include "game/Utilities/XMLElement.h"
#include "game/Utilities/XMLSettings.h"
#include "game/ObjectSystem/objectMan.h"

namespace KVG {

namespace {

// Negative means not read yet: onAdd fills it from the console variable, and one value serves the
// whole process.
F32 gHeightTolerance = -1.0f;
// Limits the sides a script may set as well as those unpackData accepts from the stream.
const S32 kMaxFootprintSide = 1024;
// Footprints of more cells or bits go to clients empty: a data block's event
// is one packet.
const S32 kMaxSentFootprintCells = 1024;
// Compared with the cell count times the bits per cell, the active flag included.
const S32 kMaxSentFootprintBits = 2048;
// Each list of footprint values sent holds at most this many entries.
const S32 kMaxSentFootprintList = 64;
// A sight grid wider than this is refused, not allocated.
const S32 kMaxSightColumns = 1024;

// Kinds of list field.
enum ListKind { LK_CMP, LK_DEATH, LK_GAMEEFFECT, LK_DAMAGE, LK_AUDIO, LK_MOUNT, LK_EFFECT, LK_LIGHT, LK_HOTSPOT, LK_IDLE };

// Tells ValidateList which field was set. The list fields share mListText, so the text alone does
// not show where it belongs; mKind does.
class ListValidator : public TypeValidator {
public:
  explicit ListValidator(S32 kind) : mKind(kind) {}
  void validateType(SimObject *object, void *) override
  {
    if (KVGameObjData *data = dynamic_cast<KVGameObjData *>(object))
      data->ValidateList(mKind);
  }
  S32 mKind;
};

// The same idea for footprint fields. The kinds are the plain case numbers of ValidateFootprint,
// so a number changed here must change there too.
class FootprintValidator : public TypeValidator {
public:
  explicit FootprintValidator(S32 kind) : mKind(kind) {}
  void validateType(SimObject *object, void *) override
  {
    KVGameObjData *data = dynamic_cast<KVGameObjData *>(object);
    if (!data) {
      // Unlike the list validator, this one reports an object of another class instead of passing
      // over it.
      Con::errorf("KVGameObjData::footPrintValidator::validateType - error: object data is not of type KVGameObjData.");
      return;
    }
    data->ValidateFootprint(mKind);
  }
  S32 mKind;
};

class MaxHealValidator : public TypeValidator {
public:
  void validateType(SimObject *, void *typePtr) override
  {
    F32 &value = *static_cast<F32 *>(typePtr);
    if (value < 0.0f || value > 1.0f) {
      Con::errorf("KVGameObjData::maxHealPercent() - Value is out of valid range.i.e. 0.0 to 1.0");
      value = value < 0.0f ? 0.0f : 1.0f;
    }
  }
};

class TrackValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *) override
  {
    if (KVGameObjData *data = dynamic_cast<KVGameObjData *>(object))
      data->ValidateTrackInfo();
  }
};

// The field holds a path, not a grid. Setting it reads the rows under that path at once, so the
// settings tree must be loaded by then.
class SightValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *) override
  {
    if (KVGameObjData *data = dynamic_cast<KVGameObjData *>(object))
      data->addSightRow(data->addSightGrid);
  }
};

// Splits at white space. Runs of blanks yield no empty words, and null or blank text yields an
// empty vector, which callers test before they use the first word.
std::vector<std::string> words(const char *text)
{
  std::vector<std::string> out;
  std::istringstream in(text ? text : "");
  std::string word;
  while (in >> word)
    out.push_back(word);
  return out;
}

// Text that does not start with a number gives 0, without a message.
F32 toF32(const std::string &text) { return F32(std::atof(text.c_str())); }

// Gives 0 to n - 1, and 0 when n is not positive. The cast to unsigned keeps the remainder from
// going negative when the random number is.
S32 randomBelow(S32 n) { return n > 0 ? S32(U32(gGlobalRandom.randI()) % U32(n)) : 0; }

// Whether the name names a building component data block.
bool namesBuildingData(StringTableEntry name)
{
  // An unknown name and an object that is not component data both end as null here, so the answer
  // is then no.
  IDataComponentData *data = dynamic_cast<IDataComponentData *>(Sim::findObject(name));
  ObjectMan *manager = ObjectMan::Find();
  if (!data || !manager || !manager->GetDatabase())
    return false;
  // The type is found by the hash of its component name. If no type registered that hash, the
  // database returns CID_INVALID, which does not match either.
  return manager->GetDatabase()->FindTypeByName(_StringTable::hashString(data->GetComponentName())) == CID_BUILDING;
}

} // namespace

IMPLEMENT_CO_DATABLOCK_V1(KVGameObjData);

// Points the string members at one string table entry, so they can be read before a script has set
// them.
KVGameObjData::KVGameObjData()
{
  StringTableEntry empty = StringTable->insert("");
  nameKey = aicmd_tar = aicmd = addSightGrid = portraitAnimations = empty;
  portraitImage = portraitImageMale = portraitImageFemale = portraitImageNeutral = empty;
  boostObject = shadowDecal = mListText = empty;
}

// The sight grid made in addSightRow belongs to this object; deleting null is fine when none was
// made.
KVGameObjData::~KVGameObjData() { delete mSightGrid; }

// The validators are static because the field table is given their addresses and needs them after
// this function returns. Fields registered at the offset of mListText or mFPDummy have no storage
// of their own: reading one back does not show what was set earlier.
void KVGameObjData::initPersistFields()
{
  // One validator of each kind for every class that registers the fields.
  static FootprintValidator sGridValidator(8), sSnapValidator(9);
  static ListValidator sValidator1(LK_CMP);
  static TrackValidator sValidator2;
  static ListValidator sValidator3(LK_GAMEEFFECT);
  static ListValidator sValidator4(LK_DAMAGE);
  static ListValidator sValidator5(LK_IDLE);
  static ListValidator sValidator6(LK_DEATH);
  static SightValidator sValidator7;
  static MaxHealValidator sValidator8;
  // Kind 0 serves both footprintXSize and footprintYSize: whichever is set, the grid is resized to
  // the pair as it stands at that moment.
  static FootprintValidator sValidator9(0);
  static FootprintValidator sValidator10(0);
  static FootprintValidator sValidator11(5);
  static FootprintValidator sValidator12(6);
  static FootprintValidator sValidator13(7);
  static FootprintValidator sValidator14(1);
  static FootprintValidator sValidator15(2);
  static FootprintValidator sValidator16(3);
  static FootprintValidator sValidator17(4);
  static ListValidator sValidator18(LK_HOTSPOT);
  static ListValidator sValidator19(LK_MOUNT);
  static ListValidator sValidator20(LK_EFFECT);
  static ListValidator sValidator21(LK_LIGHT);
  static ListValidator sValidator22(LK_AUDIO);
  addGroup("KVGameObjData General");
  addField("boundingBox", TypePoint3F, Offset(boundingBox, KVGameObjData));
  addField("objTileOffset", TypePoint2F, Offset(objTileOffset, KVGameObjData));
  addFieldWithValidator("snapGrid", TypeS32, Offset(snapGrid, KVGameObjData), &sSnapValidator);
  addFieldWithValidator("addCmpData", TypeString, Offset(mListText, KVGameObjData), &sValidator1);
  addField("nameKey", TypeString, Offset(nameKey, KVGameObjData));
  addField("aicmd_tar", TypeString, Offset(aicmd_tar, KVGameObjData));
  addField("aicmd", TypeString, Offset(aicmd, KVGameObjData));
  addField("staticHotSpots", TypeBool, Offset(staticHotSpots, KVGameObjData));
  addFieldWithValidator("trackInfo", TypeF32Vector, Offset(trackInfo, KVGameObjData), &sValidator2);
  addField("sortType", TypeS32, Offset(sortType, KVGameObjData));
  addField("canSelect", TypeBool, Offset(canSelect, KVGameObjData));
  endGroup("KVGameObjData General");
  addFieldWithValidator("addGameEffect", TypeString, Offset(mListText, KVGameObjData), &sValidator3);
  addFieldWithValidator("addDamageEffect", TypeString, Offset(mListText, KVGameObjData), &sValidator4);
  addField("smallMinimapIcon", TypeBool, Offset(smallMinimapIcon, KVGameObjData));
  addField("clearPlacement", TypeBool, Offset(clearPlacement, KVGameObjData));
  addField("slopePlacement", TypeBool, Offset(slopePlacement, KVGameObjData));
  addField("rewardProp", TypeBool, Offset(rewardProp, KVGameObjData));
  addGroup("KVGameObjData Stat Fields");
  // Goes through a setter in place of a validator, because the text has to be turned into the flag
  // mCanBeDamaged.
  addProtectedField("canDamage", TypeString, Offset(mListText, KVGameObjData), &setCanDamage, nullptr);
  endGroup("KVGameObjData Stat Fields");
  addFieldWithValidator("addIdle", TypeString, Offset(mListText, KVGameObjData), &sValidator5);
  addFieldWithValidator("deathReqProp", TypeCaseString, Offset(mListText, KVGameObjData), &sValidator6);
  addField("sightRange", TypeF32, Offset(sightRange, KVGameObjData));
  addFieldWithValidator("addSightGrid", TypeCaseString, Offset(addSightGrid, KVGameObjData), &sValidator7);
  addGroup("Object's Health");
  addField("healingRate", TypeF32, Offset(healingRate, KVGameObjData));
  addFieldWithValidator("maxHealPercent", TypeF32, Offset(maxHealPercent, KVGameObjData), &sValidator8);
  addField("healthMax", TypeF32, Offset(healthMax, KVGameObjData));
  addField("healthDamage", TypeF32, Offset(healthDamage, KVGameObjData));
  addField("healthExtent", TypePoint2I, Offset(healthExtent, KVGameObjData));
  addField("healthScreenOffset", TypePoint2I, Offset(healthScreenOffset, KVGameObjData));
  addField("healthWorldOffset", TypePoint3F, Offset(healthWorldOffset, KVGameObjData));
  addField("healthBBoxHeight", TypeBool, Offset(healthBBoxHeight, KVGameObjData));
  endGroup("Object's Health");
  addField("levelIconExtent", TypePoint2I, Offset(levelIconExtent, KVGameObjData));
  addField("levelIconScreenOffset", TypePoint2I, Offset(levelIconScreenOffset, KVGameObjData));
  addField("levelIconWorldOffset", TypePoint3F, Offset(levelIconWorldOffset, KVGameObjData));
  addGroup("KVGameObjData Resource Cost");
  addField("goldCost", TypeS32, Offset(goldCost, KVGameObjData));
  addField("woodCost", TypeS32, Offset(woodCost, KVGameObjData));
  addField("stoneCost", TypeS32, Offset(stoneCost, KVGameObjData));
  addField("waterCost", TypeS32, Offset(waterCost, KVGameObjData));
  addField("foodCost", TypeS32, Offset(foodCost, KVGameObjData));
  addField("peopleCost", TypeS32, Offset(peopleCost, KVGameObjData));
  addField("happinessCost", TypeS32, Offset(happinessCost, KVGameObjData));
  endGroup("KVGameObjData Resource Cost");
  addGroup("KVGameObjData Footprint");
  addFieldWithValidator("footprintGrid", TypeS32, Offset(footprintGrid, KVGameObjData), &sGridValidator);
  addFieldWithValidator("footprintXSize", TypeS32, Offset(footprintXSize, KVGameObjData), &sValidator9);
  addFieldWithValidator("footprintYSize", TypeS32, Offset(footprintYSize, KVGameObjData), &sValidator10);
  addFieldWithValidator("footprintSize", TypePoint2I, Offset(footprintSize, KVGameObjData), &sValidator11);
  addFieldWithValidator("footprintCenter", TypePoint2F, Offset(footprintCenter, KVGameObjData), &sValidator12);
  addFieldWithValidator("footprintOffset", TypePoint2F, Offset(footprintOffset, KVGameObjData), &sValidator13);
  addFieldWithValidator("footprintSetRow", TypeS32Vector, Offset(mFPDummy, KVGameObjData), &sValidator14);
  addField("waterPlace", TypeBool, Offset(waterPlace, KVGameObjData));
  endGroup("KVGameObjData Footprint");
  addGroup("KVGameObjData Footprint-Texture Binding");
  addFieldWithValidator("bindFootprintTexture", TypeS32Vector, Offset(mFPDummy, KVGameObjData), &sValidator15);
  addFieldWithValidator("changeFootprintTexture", TypeS32Vector, Offset(mFPDummy, KVGameObjData), &sValidator16);
  addFieldWithValidator("setFootprintVisible", TypeS32Vector, Offset(mFPDummy, KVGameObjData), &sValidator17);
  endGroup("KVGameObjData Footprint-Texture Binding");
  addFieldWithValidator("addHotSpot", TypeString, Offset(mListText, KVGameObjData), &sValidator18);
  addFieldWithValidator("addMount", TypeString, Offset(mListText, KVGameObjData), &sValidator19);
  addFieldWithValidator("addEffect", TypeString, Offset(mListText, KVGameObjData), &sValidator20);
  addFieldWithValidator("addLight", TypeString, Offset(mListText, KVGameObjData), &sValidator21);
  addField("portraitOffset", TypePoint3F, Offset(portraitOffset, KVGameObjData));
  addField("portraitRotation", TypeF32, Offset(portraitRotation, KVGameObjData));
  addField("portraitHeight", TypeF32, Offset(portraitHeight, KVGameObjData));
  addField("portraitZoom", TypeF32, Offset(portraitZoom, KVGameObjData));
  addField("portraitAngle", TypeF32, Offset(portraitAngle, KVGameObjData));
  addField("portraitFOV", TypeF32, Offset(portraitFOV, KVGameObjData));
  addField("portraitTimeLow", TypeF32, Offset(portraitTimeLow, KVGameObjData));
  addField("portraitTimeHigh", TypeF32, Offset(portraitTimeHigh, KVGameObjData));
  addField("portraitAnimations", TypeString, Offset(portraitAnimations, KVGameObjData));
  addField("portraitImage", TypeString, Offset(portraitImage, KVGameObjData));
  addField("portraitImageMale", TypeString, Offset(portraitImageMale, KVGameObjData));
  addField("portraitImageFemale", TypeString, Offset(portraitImageFemale, KVGameObjData));
  addField("portraitImageNeutral", TypeString, Offset(portraitImageNeutral, KVGameObjData));
  addField("portraitWork", TypeBool, Offset(portraitWork, KVGameObjData));
  addField("heroPortraitOffset", TypePoint3F, Offset(heroPortraitOffset, KVGameObjData));
  addField("heroPortraitRotation", TypeF32, Offset(heroPortraitRotation, KVGameObjData));
  addField("heroPortraitHeight", TypeF32, Offset(heroPortraitHeight, KVGameObjData));
  addField("heroPortraitZoom", TypeF32, Offset(heroPortraitZoom, KVGameObjData));
  addField("heroPortraitAngle", TypeF32, Offset(heroPortraitAngle, KVGameObjData));
  addField("heroPortraitFOV", TypeF32, Offset(heroPortraitFOV, KVGameObjData));
  addField("detailLevel", TypeS32, Offset(detailLevel, KVGameObjData));
  addField("buildOver", TypeBool, Offset(buildOver, KVGameObjData));
  addField("selectionIcon", TypeBool, Offset(selectionIcon, KVGameObjData));
  addField("removeHat", TypeBool, Offset(removeHat, KVGameObjData));
  addFieldWithValidator("audioList", TypeString, Offset(mListText, KVGameObjData), &sValidator22);
  addField("targetRadius", TypeF32, Offset(targetRadius, KVGameObjData));
  addField("targetRing", TypeS32, Offset(targetRing, KVGameObjData));
  addField("boostObject", TypeString, Offset(boostObject, KVGameObjData));
  addField("boostValue", TypeF32, Offset(boostValue, KVGameObjData));
  addField("boostRadius", TypeF32, Offset(boostRadius, KVGameObjData));
  addField("shadowDecal", TypeString, Offset(shadowDecal, KVGameObjData));
  addField("shadowScale", TypeF32, Offset(shadowScale, KVGameObjData));
  addField("shadowOffsetStatic", TypePoint2F, Offset(shadowOffsetStatic, KVGameObjData));
  addField("shadowOffsetDynamic", TypePoint2F, Offset(shadowOffsetDynamic, KVGameObjData));
  addField("shadowAngleStatic", TypeF32, Offset(shadowAngleStatic, KVGameObjData));
  addField("shadowAngleDynamic", TypeBool, Offset(shadowAngleDynamic, KVGameObjData));
  addField("perCycleXpReward", TypeF32, Offset(perCycleXpReward, KVGameObjData));
  addField("oneTimeXpReward", TypeF32, Offset(oneTimeXpReward, KVGameObjData));
  initUpgradeFields();
  Parent::initPersistFields();
}

// Accepts "true" in any letter case or a number other than zero: "1" sets the flag, while "yes"
// reads as 0 and clears it.
bool KVGameObjData::setCanDamage(void *object, const char *data)
{
  KVGameObjData *self = static_cast<KVGameObjData *>(object);
  self->mCanBeDamaged = !dStricmp(data, "true") || dAtoi(data) != 0;
  return true;
}

// Takes the text just assigned to a list field and files it under the given kind. An entry that
// lacks a required word is logged and dropped; the lists keep what they had.
void KVGameObjData::ValidateList(S32 kind)
{
  const char *text = mListText ? mListText : "";
  const std::vector<std::string> w = words(text);
  switch (kind) {
  case LK_CMP:
    // The whole text is one name, blanks included; it is not split into words.
    if (text[0])
      mComponents.push_back(StringTable->insert(text));
    break;
  case LK_DEATH:
    // Kept unsplit, and an empty text is stored too.
    mDeathReqs.push_back(text);
    break;
  case LK_GAMEEFFECT: {
    if (w.empty()) {
      Con::errorf("KVGameObjData %s: addGameEffect needs an effect name", getName() ? getName() : "");
      break;
    }
    // The words are effect, part name, x, y, z and a whole number, and missing ones fall back to
    // an empty name or zero. "burn fire 0 0 2 1" gives the effect burn a part named fire at (0, 0,
    // 2) with the number 1.
    EffectPart part{StringTable->insert(w.size() > 1 ? w[1].c_str() : ""),
                    Point3F(w.size() > 2 ? toF32(w[2]) : 0.0f, w.size() > 3 ? toF32(w[3]) : 0.0f,
                            w.size() > 4 ? toF32(w[4]) : 0.0f),
                    w.size() > 5 ? std::atoi(w[5].c_str()) : 0};
    // Parts set under the same effect name, letter case ignored, gather in one effect, so an
    // effect of several parts is written as several addGameEffect lines.
    GameEffect *effect = nullptr;
    for (GameEffect &e : mGameEffects)
      if (!dStricmp(e.name, w[0].c_str()))
        effect = &e;
    if (!effect) {
      mGameEffects.push_back(GameEffect{StringTable->insert(w[0].c_str()), {}});
      // Taken after the push, since growing the container may move its elements.
      effect = &mGameEffects.back();
    }
    effect->parts.push_back(part);
    break;
  }
  case LK_DAMAGE:
    if (w.empty()) {
      Con::errorf("KVGameObjData %s: addDamageEffect needs a game-effect name", getName() ? getName() : "");
      break;
    }
    // The second word is optional and defaults to 5.
    mDamageEffects.push_back(DamageEffect{StringTable->insert(w[0].c_str()), w.size() > 1 ? toF32(w[1]) : 5.0f});
    break;
  case LK_AUDIO: {
    // "listName [probability] : clip0 clip1 ...", tokenised.
    const char *colon = dStrchr(text, ':');
    if (w.empty())
      break;
    if (!colon) {
      Con::errorf("KVGameObjData %s: audioList \"%s\" has no ':'", getName() ? getName() : "", text);
      break;
    }
    // What stands before the first colon holds the name and the optional probability. "attack 50 :
    // a b" gives the name attack, probability 50 and the clips a and b.
    std::string head(text, colon - text);
    std::vector<std::string> headWords = words(head.c_str());
    std::string name = headWords.empty() ? std::string() : headWords[0];
    // A name written as "name:" leaves the colon out of the name.
    if (name.empty()) {
      Con::errorf("KVGameObjData %s: audioList \"%s\" has no list name", getName() ? getName() : "", text);
      break;
    }
    // 100 stands when no probability is given or when the given one cannot be read.
    SoundList list{100.0f, {}};
    if (headWords.size() > 1) {
      char *end = nullptr;
      const F32 p = std::strtof(headWords[1].c_str(), &end);
      // The word must be a number to its last character: "50%" stops at the percent sign, so it is
      // logged and the list is still stored, with 100.
      if (end && *end == 0)
        list.probability = p;
      else
        Con::errorf("KVGameObjData %s: audioList \"%s\": bad probability", getName() ? getName() : "", text);
    }
    for (const std::string &clip : words(colon + 1))
      list.clips.push_back(StringTable->insert(clip.c_str()));
    // The first list of a name stays. A later one with the same name, letter case ignored, is
    // dropped without a message.
    if (!FindSoundList(name.c_str()))
      mSounds.emplace_back(StringTable->insert(name.c_str()), list);
    break;
  }
  case LK_MOUNT:
    if (w.size() < 2) {
      Con::errorf("KVGameObjData %s: addMount \"%s\" needs an image and a position", getName() ? getName() : "", text);
      break;
    }
    // The text gives the image first and the position second; the entry stores them the other way
    // round.
    mMounts.push_back(MountEntry{std::atoi(w[1].c_str()), StringTable->insert(w[0].c_str())});
    break;
  case LK_EFFECT:
    // Effectron data blocks are looked up when the effect starts.
    if (text[0])
      mEffectrons.push_back(StringTable->insert(text));
    break;
  case LK_LIGHT:
    // The first three words are the position and the fourth names the light; further words are
    // ignored.
    if (w.size() < 4) {
      Con::errorf("KVGameObjData %s: addLight \"%s\" needs x y z and a light", getName() ? getName() : "", text);
      break;
    }
    mLights.push_back(LightEntry{Point3F(toF32(w[0]), toF32(w[1]), toF32(w[2])), StringTable->insert(w[3].c_str())});
    break;
  case LK_HOTSPOT:
    // Missing words become zero or an empty name, so even an empty text adds a hot spot. Order
    // matters: onAdd measures a track piece between the first two.
    mHotSpots.push_back(HotSpot{w.size() > 0 ? toF32(w[0]) : 0.0f, w.size() > 1 ? toF32(w[1]) : 0.0f,
                                w.size() > 2 ? toF32(w[2]) : 0.0f, StringTable->insert(w.size() > 3 ? w[3].c_str() : "")});
    break;
  case LK_IDLE: {
    if (w.empty())
      break;
    // The words are a name, a number that defaults to 0, and then pairs of a prop name and a whole
    // number.
    IdleEntry entry{w.size() > 1 ? toF32(w[1]) : 0.0f, StringTable->insert(w[0].c_str()), {}};
    // Stops before a name without its number: in "wave 2.5 hat 1 cup" the pair hat 1 is stored and
    // cup is dropped.
    for (size_t i = 2; i + 1 < w.size(); i += 2)
      entry.props.emplace_back(StringTable->insert(w[i].c_str()), std::atoi(w[i + 1].c_str()));
    mIdles.push_back(entry);
    break;
  }
  default:
    break;
  }
  // The cases leave by break, not return, so the shared text is reset here whether the entry was
  // taken or refused. A new case should do the same.
  mListText = StringTable->insert("");
}

// Works in two stages. Kinds 0 and 5 to 9 have fields of their own and return from the first
// switch; kinds 1 to 4 read mFPDummy in the second, after the check that it holds something.
void KVGameObjData::ValidateFootprint(S32 kind)
{
  const char *name = getName() ? getName() : "";
  // A footprint larger than any map is a mistake in the file, not a size to allocate.
  auto checkSize = [&](S32 &value, const char *field) {
    // Corrects the member itself through the reference, so the resize that follows uses the
    // limited value: 2000 becomes 1024 and -3 becomes 0.
    if (value < 0 || value > kMaxFootprintSide) {
      Con::errorf("KVGameObjData %s: %s %d is outside 0 to %d", name, field, value, kMaxFootprintSide);
      value = value < 0 ? 0 : kMaxFootprintSide;
    }
  };
  switch (kind) {
  case 0:
    checkSize(footprintXSize, "footprintXSize");
    checkSize(footprintYSize, "footprintYSize");
    mFootprint.resize(footprintXSize, footprintYSize);
    return;
  case 5:
    // The sides are copied out, limited and written back, so the three size fields agree
    // afterwards: (2000, 4) ends as 1024 and 4 in each form.
    footprintXSize = footprintSize.x, footprintYSize = footprintSize.y;
    checkSize(footprintXSize, "footprintSize");
    checkSize(footprintYSize, "footprintSize");
    footprintSize.set(footprintXSize, footprintYSize);
    mFootprint.resize(footprintXSize, footprintYSize);
    return;
  case 8:
    // PackFootprint sends this value in two bits, so it has to stay within 0 to 2.
    if (footprintGrid < 0 || footprintGrid > 2) {
      Con::errorf("KVGameObjData %s: footprintGrid %d is none of 0, 1, 2", name, footprintGrid);
      footprintGrid = 0;
    }
    return;
  case 9:
    if (snapGrid < 0 || snapGrid > 2) {
      Con::errorf("KVGameObjData %s: snapGrid %d is none of 0, 1, 2", name, snapGrid);
      snapGrid = 0;
    }
    return;
  case 6:
    // The grid keeps its own copy, and that copy is what PackFootprint sends.
    mFootprint.center = footprintCenter;
    return;
  case 7:
    mFootprint.offset = footprintOffset;
    return;
  default:
    break;
  }
  if (mFPDummy.size() == 0) {
    Con::errorf("KVGameObjData::footPrintValidator::validateType - error: m_fpDummy is not valid.");
    return;
  }
  switch (kind) {
  case 4:
    // Values add up over several assignments, and one that is already listed is not stored twice.
    for (S32 value : mFPDummy)
      if (!IsVisibleFootprintValue(value))
        mVisibleValues.push_back(value);
    break;
  case 2:
    if (mFPDummy.size() != 2) {
      Con::errorf("KVGameObjData::footPrintValidator::validateType - error: mFPDummy must be of size 2 to bind a texture.");
      break;
    }
    // The first binding of a value stays: emplace does nothing when the key is already there.
    mBindTexture.emplace(mFPDummy[0], mFPDummy[1]);
    break;
  case 3:
    // Three numbers file a pair of textures under a footprint value, where the first entry stays.
    // Two numbers set the single replacement texture and its flag, where the last one stays.
    if (mFPDummy.size() == 3)
      mChangeTexture.emplace(mFPDummy[0], std::make_pair(mFPDummy[1], mFPDummy[2]));
    else if (mFPDummy.size() == 2)
      mReplaceTexture = mFPDummy[0], mReplaceFlag = mFPDummy[1] != 0;
    else
      Con::errorf("KVGameObjData::footPrintValidator::validateType - error: mFPDummy must be of size 3 to update the "
                  "material swap or 1 to set the replacement texture when the terrain is swapped.");
    break;
  case 1: {
    // mRowCounter is the next row to fill, so rows are taken in script order from 0. Without a
    // size set first there is no row to fill and the data is refused.
    if (mRowCounter >= footprintYSize || mRowCounter >= mFootprint.height) {
      Con::errorf("Invalid row supplied to footprint_setrow (%s, row %d)", name, mRowCounter);
      break;
    }
    // A short row is refused whole: a partly written row would mix old and new values.
    if (mFPDummy.size() < mFootprint.width) {
      Con::errorf("KVGameObjData %s: footprintSetRow row %d has %d of %d values", name, mRowCounter, mFPDummy.size(),
                  mFootprint.width);
      break;
    }
    // The row is stored mirrored: with a width of 4, the first value goes to column 3 and the last
    // to column 0. Values beyond the width are ignored.
    for (S32 i = 0; i < mFootprint.width; ++i)
      mFootprint.getCell(mFootprint.width - 1 - i, mRowCounter)->value = mFPDummy[i];
    // Reached only by an accepted row, so the next row after a refused one takes its place.
    ++mRowCounter;
    break;
  }
  default:
    break;
  }
  // Refused values are cleared as well, so they cannot be taken for the next field's.
  mFPDummy.clear();
}

// The first number a script gives is the track type. It is rounded and taken out of the vector, so
// "2 5 7" leaves type 2 and the numbers 5 and 7; onAdd later puts the length in the freed first
// place.
void KVGameObjData::ValidateTrackInfo()
{
  if (trackInfo.size() == 0) {
    mTrackType = 0;
    return;
  }
  mTrackType = S32(trackInfo[0] + 0.5f);
  trackInfo.erase(0U);
}

// Finishes what depends on several fields together, so it has to run after the script's values are
// in.
bool KVGameObjData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Read by the first data block added; once a value of zero or more is stored, later changes of
  // the variable have no effect. An unset variable gives 0.1.
  if (gHeightTolerance < 0.0f) {
    const char *value = Con::getVariable("$MaxBuildHeightDifference");
    gHeightTolerance = value && value[0] ? F32(dAtof(value)) : 0.1f;
  }
  F32 length = 0.0f;
  // The length is the distance on the ground plane between the first two hot spots: (0, 0) and (3,
  // 4) give 5. Their third coordinate plays no part.
  if (IsTrackPiece() && mHotSpots.size() >= 2) {
    const F32 dx = mHotSpots[1].x - mHotSpots[0].x, dy = mHotSpots[1].y - mHotSpots[0].y;
    length = std::sqrt(dx * dx + dy * dy);
  }
  // Inserted for other objects too, as 0, so that index 0 means the length whatever the object is.
  trackInfo.insert(0U, length);
  for (StringTableEntry name : mComponents)
    if (namesBuildingData(name)) {
      // The block is looked up again because namesBuildingData answers only yes or no. The first
      // building component is handled and the search ends.
      InitBuildingRepair(this, dynamic_cast<IDataComponentData *>(Sim::findObject(name)));
      break;
    }
  return true;
}

// Fills in repair values the building's data left open. GetRepairSlots hands out pointers, and the
// results are written through them, so the building's data block changes, not this object. Chain
// objects and blocks without slots are left alone.
void KVGameObjData::InitBuildingRepair(KVGameObjData *data, IDataComponentData *buildingData)
{
  F32 *amount = nullptr;
  F32 *costs[3] = {};
  if (!data || !buildingData || data->IsChainObjData() || !buildingData->GetRepairSlots(amount, costs))
    return;
  // An unset or empty console variable counts as 0.
  auto global = [](const char *name) {
    const char *value = Con::getVariable(name);
    return value && value[0] ? F32(dAtof(value)) : 0.0f;
  };
  auto zero = [](F32 value) { return value > -1e-8f && value < 1e-8f; };
  // An amount already set is kept. Otherwise it is the health divided by the global value, rounded
  // up: 250 health and a global of 40 give 6.25, so 7. A global of zero is replaced by 1 to avoid
  // dividing by it.
  if (zero(*amount)) {
    F32 r = global("$GLOBAL_BUILDING_REPAIR_AMOUNT");
    if (zero(r))
      r = 1.0f;
    *amount = std::ceil(data->healthMax / r);
  }
  const F32 offset = global("$GLOBAL_BUILDING_RESOURCE_OFFSET");
  const S32 cost[3] = {data->goldCost, data->woodCost, data->stoneCost};
  for (S32 i = 0; i < 3; ++i) {
    // A slot of -1, give or take 0.0001, asks for a computed cost; another value was chosen on
    // purpose and stays.
    if (*costs[i] <= -1.0001f || *costs[i] >= -0.9999f)
      continue;
    // No cost to build means no cost to repair. The amount can still be zero when the health is,
    // and 1 then avoids the division. Otherwise a cost of 100 with an amount of 7 and no offset
    // gives 14.29, rounded up to 15.
    if (zero(F32(cost[i])))
      *costs[i] = 0.0f;
    else if (zero(*amount))
      *costs[i] = 1.0f;
    else
      *costs[i] = std::ceil(F32(cost[i]) / *amount + offset);
  }
}

// Gives the same 0.1 that onAdd falls back to, so callers before the first data block see a usable
// value.
F32 KVGameObjData::GetHeightTolerance() { return gHeightTolerance < 0.0f ? 0.1f : gHeightTolerance; }

// The stream carries no field names, so unpackData must read the same items in the same order and
// widths. Optional parts are preceded by a flag.
void KVGameObjData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->writeFlag(smallMinimapIcon);
  // writeFlag returns the flag it wrote, so one expression both tells the reader and decides
  // whether the path follows.
  if (stream->writeFlag(addSightGrid && addSightGrid[0]))
    stream->writeString(addSightGrid);
  const std::map<S32, UpgradeEntry> &upgrades = mUpgrades.GetEntries();
  if (stream->writeFlag(!upgrades.empty())) {
    stream->write(S32(upgrades.size()));
    // Each list is sent with its own count in front, and null strings go as empty ones.
    auto writePairs = [stream](const std::vector<std::pair<StringTableEntry, StringTableEntry>> &pairs) {
      stream->write(S32(pairs.size()));
      for (const auto &[first, second] : pairs) {
        stream->writeString(first ? first : "");
        stream->writeString(second ? second : "");
      }
    };
    for (const auto &[id, entry] : upgrades) {
      stream->write(id);
      writePairs(entry.renames);
      writePairs(entry.pairs);
    }
  }
  stream->write(targetRadius);
  stream->write(targetRing);
  stream->writeFlag(clearPlacement);
  stream->writeFlag(slopePlacement);
  PackFootprint(stream);
}

void KVGameObjData::PackFootprint(BitStream *stream) const
{
  // Two bits hold 0 to 3, enough for the values ValidateFootprint lets through.
  stream->writeInt(footprintGrid, 2);
  stream->writeFlag(waterPlace);
  // Each value in as few signed bits as the widest needs (a sign and its size).
  S32 bits = 2;
  // Starts at two bits and widens until the largest size fits beside the sign: a cell of 5 needs
  // three bits for the size, so 4 in total.
  for (const bf2terr::footPrintCell &cell : mFootprint.cells) {
    // Negated as unsigned, because the lowest S32 has no positive counterpart and negating it as
    // signed would overflow.
    const U32 size = cell.value < 0 ? 0u - U32(cell.value) : U32(cell.value);
    while (bits < 32 && size >= (U32(1) << (bits - 1)))
      ++bits;
  }
  const S32 cells = mFootprint.width * mFootprint.height;
  // The extra bit per cell is its active flag. With 4-bit values, 20 x 20 cells take 400 * 5 =
  // 2000 bits and are sent; 21 x 20 take 2100 and are not.
  const bool sent = cells <= kMaxSentFootprintCells && cells * (bits + 1) <= kMaxSentFootprintBits;
  if (!sent)
    Con::warnf("KVGameObjData %s: a footprint of %d x %d goes to clients empty", getName() ? getName() : "",
               mFootprint.width, mFootprint.height);
  // A footprint that is too large goes as 0 x 0, which makes the reader expect no cells; the
  // centre, offset and lists are still sent.
  stream->write(sent ? mFootprint.width : 0);
  stream->write(sent ? mFootprint.height : 0);
  stream->write(mFootprint.center.x);
  stream->write(mFootprint.center.y);
  stream->write(mFootprint.offset.x);
  stream->write(mFootprint.offset.y);
  // The width runs from 2 to 32, so one less fits in five bits; the reader adds it back.
  stream->writeInt(bits - 1, 5);
  if (sent)
    for (const bf2terr::footPrintCell &cell : mFootprint.cells) {
      stream->writeFlag(cell.active != 0);
      stream->writeSignedInt(cell.value, bits);
    }
  // Returns the limited count so that the loop after it writes exactly as many entries as
  // announced. Seven bits are needed because 64 itself does not fit in six.
  auto writeCount = [stream](size_t size) {
    const S32 n = size < size_t(kMaxSentFootprintList) ? S32(size) : kMaxSentFootprintList;
    stream->writeInt(n, 7);
    return n;
  };
  S32 n = writeCount(mVisibleValues.size());
  for (S32 i = 0; i < n; ++i)
    stream->write(mVisibleValues[size_t(i)]);
  n = writeCount(mBindTexture.size());
  for (auto it = mBindTexture.begin(); n-- > 0; ++it)
    stream->write(it->first), stream->write(it->second);
  n = writeCount(mChangeTexture.size());
  for (auto it = mChangeTexture.begin(); n-- > 0; ++it)
    stream->write(it->first), stream->write(it->second.first), stream->write(it->second.second);
}

// Reads what PackFootprint wrote, but checks the numbers before they size or fill anything.
void KVGameObjData::UnpackFootprint(BitStream *stream)
{
  footprintGrid = stream->readInt(2);
  // Two bits can also carry 3, which is no valid grid value.
  if (footprintGrid > 2)
    footprintGrid = 0;
  waterPlace = stream->readFlag();
  S32 w = 0, h = 0;
  stream->read(&w);
  stream->read(&h);
  Point2F centre, offset;
  stream->read(&centre.x);
  stream->read(&centre.y);
  stream->read(&offset.x);
  stream->read(&offset.y);
  const S32 bits = stream->readInt(5) + 1;
  // The sides are checked before they are multiplied, so the product cannot overflow. A width of
  // one bit is refused because the writer starts at two.
  if (w < 0 || h < 0 || w > kMaxFootprintSide || h > kMaxFootprintSide || w * h > kMaxSentFootprintCells ||
      bits < 2 || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
    Con::errorf("KVGameObjData %s: the server's footprint of %d x %d is refused", getName() ? getName() : "", w, h);
    // Nothing after it can be read: the stream ends in an error.
    stream->setPosition(U32(stream->getReadLimitBits() >> 3) + 1);
    // The position is now past the read limit, so this read is what raises the stream's error; its
    // result is not needed.
    stream->readFlag();
    return;
  }
  // Must come before the loop, which reads one flag and one value for each cell the new size has.
  mFootprint.resize(w, h);
  mFootprint.center = centre;
  mFootprint.offset = offset;
  for (bf2terr::footPrintCell &cell : mFootprint.cells) {
    cell.active = stream->readFlag() ? 1 : 0;
    cell.value = stream->readSignedInt(bits);
  }
  // Seven bits can carry up to 127, but the writer stops at 64, so a larger count is treated as
  // none.
  auto readCount = [stream]() {
    const S32 n = stream->readInt(7);
    return n <= kMaxSentFootprintList ? n : 0;
  };
  // Received lists replace the old ones; without the clearing, a block received twice would hold
  // its values twice.
  mVisibleValues.clear();
  for (S32 i = readCount(); i > 0; --i) {
    S32 v = 0;
    stream->read(&v);
    mVisibleValues.push_back(v);
  }
  mBindTexture.clear();
  for (S32 i = readCount(); i > 0; --i) {
    S32 value = 0, texture = 0;
    stream->read(&value);
    stream->read(&texture);
    mBindTexture[value] = texture;
  }
  mChangeTexture.clear();
  for (S32 i = readCount(); i > 0; --i) {
    S32 value = 0, first = 0, second = 0;
    stream->read(&value);
    stream->read(&first);
    stream->read(&second);
    mChangeTexture[value] = std::make_pair(first, second);
  }
}

// Keeps to the order of packData. The footprint comes last, and when it is refused the stream is
// left in error.
void KVGameObjData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  smallMinimapIcon = stream->readFlag();
  if (stream->readFlag()) {
    // 256 characters hold the longest string the stream sends, 255 characters and the closing
    // zero.
    char buffer[256];
    stream->readString(buffer);
    // Only the path travels. The client builds the grid from its own settings tree, and the path
    // keeps its letter case through the second argument.
    addSightGrid = StringTable->insert(buffer, true);
    addSightRow(addSightGrid);
  }
  if (stream->readFlag()) {
    S32 count = 0;
    stream->read(&count);
    auto readPairs = [stream](std::vector<std::pair<StringTableEntry, StringTableEntry>> &pairs) {
      S32 n = 0;
      stream->read(&n);
      // The count comes from the stream, so the error flag ends the loop when the data runs out
      // before the count does.
      for (S32 i = 0; i < n && !stream->getErrorFlag(); ++i) {
        char first[256], second[256];
        stream->readString(first);
        stream->readString(second);
        pairs.emplace_back(StringTable->insert(first), StringTable->insert(second));
      }
    };
    for (S32 i = 0; i < count && !stream->getErrorFlag(); ++i) {
      S32 id = 0;
      stream->read(&id);
      UpgradeEntry entry;
      readPairs(entry.renames);
      readPairs(entry.pairs);
      mUpgrades.InsertEntry(id, std::move(entry));
    }
  }
  stream->read(&targetRadius);
  stream->read(&targetRing);
  clearPlacement = stream->readFlag();
  slopePlacement = stream->readFlag();
  UnpackFootprint(stream);
}

// The sight grid from the settings tree: a "columns" child makes it (once),
// every other child is one row. A missing tree or element is silent.
void KVGameObjData::addSightRow(const char *path)
{
  if (!path || !path[0] || !gXMLSettings)
    return;
  const XMLElement *element = gXMLSettings->FindElement(KVString(path));
  if (!element)
    return;
  XMLElement::ChildIterator children(element);
  while (children.HasMore()) {
    const XMLElement *child = children.Next();
    if (!child)
      continue;
    // Has to come before the rows among the children, because a row needs a grid to go into. A
    // grid that already exists is kept, whatever columns a later path names.
    if (!dStrcmp(child->GetName().CStr(), "columns")) {
      const S32 columns = child->GetInt();
      if (columns < 0 || columns > kMaxSightColumns)
        Con::errorf("KVGameObjData %s: addSightGrid %s: columns %d outside 0 to %d", getName() ? getName() : "", path,
                    columns, kMaxSightColumns);
      else if (!mSightGrid)
        mSightGrid = new SightGrid(columns);
      continue;
    }
    // Rows met before a valid columns element are logged one by one and skipped.
    if (!mSightGrid) {
      Con::errorf("KVGameObjData::addSightRow() - Sight range has not been specified yet");
      continue;
    }
    mSightGrid->parseRow(child->GetText().CStr());
  }
}

// Both building types get the first component that names building data; other types get an empty
// name. The names are resolved anew on each call, so the answer depends on the component blocks
// and the object manager being there.
const char *KVGameObjData::GetComponentDataName(S32 cid) const
{
  if (cid != CID_BUILDING && cid != CID_TARGETBUILDING)
    return "";
  for (StringTableEntry name : mComponents)
    if (namesBuildingData(name))
      return name;
  return "";
}

const char *KVGameObjData::GetPortraitImage(S32 index) const
{
  switch (index) {
  case 0:
    return portraitImage;
  case 1:
    return portraitImageMale;
  case 2:
    return portraitImageFemale;
  case 3:
    return portraitImageNeutral;
  default:
    return "";
  }
}

// Picks a time evenly between the two limits: 4 and 10 with a random 0.5 give 7.
F32 KVGameObjData::GetPortraitIdleTime() const
{
  return portraitTimeLow + (portraitTimeHigh - portraitTimeLow) * gGlobalRandom.randF();
}

// Picks one word of the list. It is returned through the string table because the local vector,
// and the word in it, are gone after the return.
const char *KVGameObjData::GetRandomPortraitAnimation() const
{
  const std::vector<std::string> w = words(portraitAnimations);
  if (w.empty())
    return "";
  return StringTable->insert(w[size_t(randomBelow(S32(w.size())))].c_str());
}

// Null for an unknown or null name. The result points into this object's own list, so it must not
// outlive the object.
const KVGameObjData::GameEffect *KVGameObjData::FindGameEffect(const char *name) const
{
  for (const GameEffect &e : mGameEffects)
    if (name && !dStricmp(e.name, name))
      return &e;
  return nullptr;
}

// Ignores letter case as FindGameEffect does; ValidateList relies on this to spot a list name that
// is already taken.
const KVGameObjData::SoundList *KVGameObjData::FindSoundList(const char *name) const
{
  for (const auto &entry : mSounds)
    if (name && !dStricmp(entry.first, name))
      return &entry.second;
  return nullptr;
}

// Returns -1 for a value with no texture bound to it.
S32 KVGameObjData::GetFootprintTexture(S32 value) const
{
  auto it = mBindTexture.find(value);
  return it == mBindTexture.end() ? -1 : it->second;
}

// A pair of -1 marks a value that has no change.
std::pair<S32, S32> KVGameObjData::GetFootprintTextureChange(S32 value) const
{
  auto it = mChangeTexture.find(value);
  return it == mChangeTexture.end() ? std::make_pair(-1, -1) : it->second;
}

// Searches the bindings by texture, the reverse of GetFootprintTexture, and so has to go through
// the entries one by one.
bool KVGameObjData::IsBoundFootprintTexture(S32 texture) const
{
  for (const auto &entry : mBindTexture)
    if (entry.second == texture)
      return true;
  return false;
}

// ValidateFootprint also calls this before adding a value, which keeps the script's list free of
// duplicates.
bool KVGameObjData::IsVisibleFootprintValue(S32 value) const
{
  for (S32 v : mVisibleValues)
    if (v == value)
      return true;
  return false;
}

} // namespace KVG
