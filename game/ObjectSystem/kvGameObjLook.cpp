// The game object's shadow (a selectron started through the effect
// backend), its opacity, the zones it stands in, the zone queries over the
// server characters, sight and the game camera's view.
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/tVector.h"
#include "game/Utilities/kvgConsoleUtils.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "terrain/gridObject.h"
#include "terrain/terGrid.h"
#include "terrain/zone.h"
#include "ts/tsShape.h"
#include "src/kvg/HookList.h"

namespace KVG {

// A hook that may stay null; IsVisibleToCamera then answers false.
bool (*KVGameObj::sInGameCameraView)(KVGameObj *object) = nullptr;
KV_DECLARE_HOOK(KVGameObj::sInGameCameraView);

// ---- animation ----------------------------------------------------------------------------

void KVGameObj::StartRootThread()
{
  // Puts the "root" sequence on thread 0 and plays it. An object without a shape, or a shape
  // without that sequence (a negative index), is left as it was.
  TSShape *shape = getShape();
  if (!shape)
    return;
  const S32 sequence = shape->findSequence("root");
  if (sequence < 0)
    return;
  setThreadSequence(0, sequence, true);
  setThreadPlaying(0);
}

// ---- opacity and shadow -------------------------------------------------------------------

bool KVGameObj::IsFadingNow() const { return isFading() && getFadeValue() != 0.0f; }

// A fade value of 0 counts as opaque here and as not fading in IsFadingNow, whatever isFading()
// says. A value of 1 counts only once the fade has stopped, and 0.5 never does.
bool KVGameObj::IsOpaque() const { return getFadeValue() == 0.0f || (getFadeValue() == 1.0f && !isFading()); }

// Starts the shadow effect on the client, at most one per object: a shadow already held in mShadow
// ends the call at the first test. mShadow is set only at the end, after the effect has its scale,
// offsets, angles and constraint.
void KVGameObj::AddShadow()
{
  if (!isClientObject() || mShadow || !mShowShadow || !mGameData)
    return;
  ObjectMan *manager = ObjectMan::Find();
  // Outside build mode a building gets a shadow only in state 2. Without the sBuildingState hook
  // the state reads 0, so the building then gets none.
  if (manager && manager->IsBuilding(this)) {
    const bool buildMode = IsBuildMode();
    const S32 state = KVObjectDatabase::sBuildingState ? KVObjectDatabase::sBuildingState(getId()) : 0;
    if (!buildMode && state != 2)
      return;
  }
  const char *decal = mGameData->shadowDecal;
  if (!decal || !decal[0])
    return;
  KVEffectBackend *backend = KVEffectBackend::Get();
  SimObject *selectron = backend->StartSelectron(decal, this);
  if (!selectron)
    return;
  // The effect is passed in because mShadow does not hold it yet.
  UpdateShadowScale(selectron);
  char text[64];
  dSprintf(text, sizeof(text), "%g %g", mGameData->shadowOffsetStatic.x, mGameData->shadowOffsetStatic.y);
  selectron->setDataField(StringTable->insert("zodiacOffsetStatic"), nullptr, text);
  dSprintf(text, sizeof(text), "%g %g", mGameData->shadowOffsetDynamic.x, mGameData->shadowOffsetDynamic.y);
  selectron->setDataField(StringTable->insert("zodiacOffsetDynamic"), nullptr, text);
  dSprintf(text, sizeof(text), "%g", mGameData->shadowAngleStatic);
  selectron->setDataField(StringTable->insert("zodiacAngleStatic"), nullptr, text);
  selectron->setDataField(StringTable->insert("zodiacAngleDynamic"), nullptr, mGameData->shadowAngleDynamic ? "1" : "0");
  // The constraint takes its object as text, so the id is printed first and bound under the name
  // "shadow".
  dSprintf(text, sizeof(text), "%d", S32(getId()));
  backend->AddNamedConstraint(selectron, text, "shadow");
  mShadow = selectron;
}

// A null effect means the current shadow. The scale follows the bounding sphere: a radius of 2
// with a shadowScale of 1.5 writes "3".
void KVGameObj::UpdateShadowScale(SimObject *effect)
{
  SimObject *target = effect ? effect : mShadow.getObject();
  if (!target || !mGameData)
    return;
  char text[32];
  dSprintf(text, sizeof(text), "%g", getWorldSphere().radius * mGameData->shadowScale);
  target->setDataField(StringTable->insert("zodiacScale"), nullptr, text);
}

// Brings the shadow in line with the present state and may be called repeatedly. An existing
// shadow is kept as it is, since AddShadow returns before it reaches the scale; call
// UpdateShadowScale after a change of size. An unset preference reads as false and removes the
// shadow.
void KVGameObj::UpdateShadow()
{
  static Con::CachedVariable shadows("$pref::Shadows::Available");
  const bool available = shadows.getBool(false);
  if (available && mShowShadow && isMeshShown() && IsOpaque()) {
    AddShadow();
    return;
  }
  DeleteShadow();
}

void KVGameObj::DeleteShadow()
{
  SimObject *shadow = mShadow.getObject();
  // Cleared before the effect is ended, so code that runs during EndChoreographer already finds no
  // shadow on this object.
  mShadow = nullptr;
  if (shadow && shadow->isProperlyAdded() && !shadow->isDeleted())
    KVEffectBackend::Get()->EndChoreographer(shadow);
}

// ---- zones --------------------------------------------------------------------------------

namespace {

// A game-object list as the terrain's zone query walks it.
class ListView : public bf2terr::GridObjectList {
public:
  explicit ListView(KVGameObjList *list) : mList(list) {}
  bool containsGridObject(S32 id) override { return mList && mList->Contains(U32(id)); }
  void addGridObject(bf2terr::GridObject *) override {}
  S32 getGridObjectCount() override { return mList ? S32(mList->GetSize()) : 0; }
  bf2terr::GridObject *getGridObjectAt(S32 index) override
  {
    KVGameObj *object = nullptr;
    // An id that no longer resolves still has an index, so the walk can receive null for an index
    // below the count.
    return mList && mList->GetObject(U32(index), &object) ? object : nullptr;
  }

private:
  KVGameObjList *mList;
};

// The ids of the server characters that stand in the zone, in list order.
Vector<S32> charactersInZone(const char *zone)
{
  Vector<S32> ids;
  KVObjectDatabase *database = KVObjectDatabase::Find();
  KVGameObjList *characters = database ? database->GetList(KVObjectDatabase::ServerCharacters) : nullptr;
  if (!characters)
    return ids;
  ListView view(characters);
  getObjectsInZone(&view, zone, ids);
  return ids;
}

KVGameObj *gameObjectOf(S32 id) { return dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))); }

} // namespace

std::vector<std::string> KVGameObj::GetZoneNames()
{
  std::vector<std::string> out;
  const Point3F position = getPosition();
  // Zones are looked up by object cell rather than by exact position, so all points within one
  // cell give the same names.
  const Point2I cell = worldToObjectCell(position.x, position.y);
  Vector<const char *> names;
  getZoneNamesAtObjectCell(cell.x, cell.y, names);
  for (const char *name : names)
    out.emplace_back(name ? name : "");
  return out;
}

bool KVGameObj::IsInZone(const char *zone)
{
  if (!zone)
    return false;
  // Zone names match without regard to case.
  for (const std::string &name : GetZoneNames())
    if (!dStricmp(name.c_str(), zone))
      return true;
  return false;
}

// Joins the zone names with single blanks, as in "north river". The text is cut at kMaxZoneText
// characters, which can shorten the last name.
std::string KVGameObj::GetZoneLocations()
{
  std::string text;
  for (const std::string &name : GetZoneNames()) {
    if (!text.empty())
      text += ' ';
    text += name;
  }
  if (text.size() > kMaxZoneText)
    text.resize(kMaxZoneText);
  return text;
}

// Returns the id of the first match in list order, or 0 when the zone holds none. Only the
// database's server characters are searched, so another kind of object on the team is not found.
S32 KVGameObj::FindTeamInZone(S32 team, const char *zone)
{
  for (S32 id : charactersInZone(zone))
    if (KVGameObj *object = gameObjectOf(id))
      if (object->GetTeam() == team)
        return id;
  return 0;
}

S32 KVGameObj::FindTypeInZone(const char *dataName, const char *zone)
{
  SimDataBlock *data = dynamic_cast<SimDataBlock *>(Sim::findObject(dataName));
  if (!data)
    return 0;
  for (S32 id : charactersInZone(zone))
    if (KVGameObj *object = gameObjectOf(id))
      if (object->GetData() == data)
        return id;
  return 0;
}

// Resolves the name once and then looks for that one id among the zone's characters; an object
// outside the server character list gives 0.
S32 KVGameObj::FindNameInZone(const char *objectName, const char *zone)
{
  KVGameObj *named = dynamic_cast<KVGameObj *>(Sim::findObject(objectName));
  if (!named)
    return 0;
  for (S32 id : charactersInZone(zone))
    if (id == S32(named->getId()))
      return id;
  return 0;
}

// ---- script interface ---------------------------------------------------------------------

ConsoleMethod(KVGameObj, IsWithinSight, bool, 3, 3, "")
{
  KVGameObj *other = dynamic_cast<KVGameObj *>(Sim::findObject(argv[2]));
  return other && object->IsWithinSight(S32(other->getId()));
}
ConsoleMethod(KVGameObj, IsFading, bool, 2, 2, "") { return object->IsFadingNow(); }
ConsoleMethod(KVGameObj, IsOpaque, bool, 2, 2, "") { return object->IsOpaque(); }
ConsoleMethod(KVGameObj, IsVisibleToCamera, bool, 2, 2, "")
{
  return KVGameObj::sInGameCameraView && KVGameObj::sInGameCameraView(object);
}
ConsoleMethod(KVGameObj, AddShadowSub, void, 2, 2, "") { object->AddShadow(); }
ConsoleMethod(KVGameObj, UpdateShadowSub, void, 2, 2, "") { object->UpdateShadow(); }
namespace {
// Whether the text holds the word with a blank on either side.
bool holdsBlankedWord(const char *text, const char *word)
{
  const size_t n = dStrlen(word);
  for (const char *at = text; (at = dStrchr(at, ' ')) != nullptr; at++)
    if (!dStrncmp(at + 1, word, n) && at[1 + n] == ' ')
      return true;
  return false;
}
} // namespace

// UpdateShadow for each game object in the set whose data block's category
// is one of the blank-separated words; the count is read again after each.
ConsoleFunction(updateGameObjShadows, void, 3, 3, "(set, categories)")
{
  // The guarded pointer turns null if an update deletes the set, and the loop test then ends the
  // walk.
  SimObjectPtr<SimSet> set = dynamic_cast<SimSet *>(Sim::findObject(argv[1]));
  for (U32 i = 0; set && i < set->size(); i++) {
    KVGameObj *object = KVGameObj::FromObject(set->at(i));
    if (!object)
      continue;
    const GameBaseData *data = object->getDataBlock();
    if (holdsBlankedWord(argv[2], data && data->category ? data->category : ""))
      object->UpdateShadow();
  }
}
ConsoleMethod(KVGameObj, RemoveShadowSub, void, 2, 2, "") { object->DeleteShadow(); }
ConsoleMethod(KVGameObj, hasShadow, bool, 2, 2, "") { return object->HasShadow(); }
ConsoleMethod(KVGameObj, isInZone, bool, 3, 3, "") { return object->IsInZone(argv[2]); }
ConsoleMethod(KVGameObj, GetZoneLocations, const char *, 2, 2, "")
{
  const std::string text = object->GetZoneLocations();
  // The local string dies on return, so the text is copied to the console's buffer, with one byte
  // more for the terminator.
  char *buffer = Con::getReturnBuffer(U32(text.size() + 1));
  dStrcpy(buffer, text.c_str());
  return buffer;
}
// This and the two functions below return the id of the character found, not a flag; 0 means none.
ConsoleFunction(KVGIsTeamInZone, S32, 3, 3, "") { return KVGameObj::FindTeamInZone(dAtoi(argv[1]), argv[2]); }
ConsoleFunction(KVGIsTypeInZone, S32, 3, 3, "") { return KVGameObj::FindTypeInZone(argv[1], argv[2]); }
ConsoleFunction(KVGIsNameInZone, S32, 3, 3, "") { return KVGameObj::FindNameInZone(argv[1], argv[2]); }

} // namespace KVG
