// The object manager's script functions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simSet.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "src/kvg/Random.h"

namespace KVG {

namespace {

ObjectMan *manager() { return ObjectMan::GetSingleton(); }

U32 idOf(const char *text) { return U32(dAtoi(text)); }

// By name, id or path.
KVGameObj *gameObject(const char *text) { return dynamic_cast<KVGameObj *>(Sim::findObject(text)); }

IComponent *componentById(const char *text) { return ToComponent(Sim::findObjectById(SimObjectId(idOf(text)))); }

// A game error under a script call is reported, never thrown into the
// interpreter.
template <class R, class F> R guarded(R fallback, F body)
{
  try {
    return body();
  } catch (Exception *e) {
    Con::errorf("%s: %s", e->GetCallStack().CStr(), e->GetInnermostMessage().CStr());
    delete e;
    return fallback;
  }
}

} // namespace

ConsoleFunction(addCmpToObject, bool, 3, 3, "")
{
  SimObject *owner = Sim::findObjectById(SimObjectId(idOf(argv[1])));
  IComponent *component = componentById(argv[2]);
  return owner && component && guarded(false, [&] { return manager()->AddComponentToObject(owner->getId(), component); });
}

ConsoleFunction(addStrCmpToObject, bool, 3, 3, "")
{
  SimObject *owner = Sim::findObjectById(SimObjectId(idOf(argv[1])));
  return owner && guarded(false, [&] { return manager()->AddComponentByName(owner->getId(), argv[2]); });
}

ConsoleFunction(remCmpFromObject, void, 2, 2, "")
{
  if (IComponent *component = componentById(argv[1]))
    guarded(0, [&] { return manager()->RemoveComponentFromObject(component); });
}

ConsoleFunction(remStrCmpFromObject, void, 3, 3, "")
{
  if (SimObject *owner = Sim::findObjectById(SimObjectId(idOf(argv[1]))))
    guarded(0, [&] {
      manager()->RemoveComponentByName(owner->getId(), argv[2]);
      return 0;
    });
}

ConsoleFunction(remAllCmps, void, 1, 1, "")
{
  guarded(0, [] {
    manager()->DestroyAllComponents();
    return 0;
  });
}

ConsoleFunction(KVGIsBuilding, bool, 2, 2, "")
{
  KVGameObj *object = gameObject(argv[1]);
  return object && manager()->HasBuildingCmp(object->getId());
}

ConsoleFunction(KVGIsTargetBuilding, bool, 2, 2, "")
{
  KVGameObj *object = gameObject(argv[1]);
  return object && manager()->GetDatabase() &&
         manager()->GetDatabase()->GetComponent(object->getId(), CID_TARGETBUILDING);
}

ConsoleFunction(KVGIsCharacter, bool, 2, 2, "")
{
  KVGameObj *object = gameObject(argv[1]);
  return object && manager()->HasCharacterCmp(object->getId());
}

ConsoleFunction(KVGIsCombatCharacter, bool, 2, 2, "")
{
  KVGameObj *object = gameObject(argv[1]);
  return object && manager()->HasInterface(object->getId(), IID_CHARACTER) &&
         manager()->HasInterface(object->getId(), IID_COMBAT);
}

ConsoleFunction(KVGIsSelected, bool, 2, 2, "")
{
  KVGameObj *object = gameObject(argv[1]);
  return object && ObjectMan::IsSelected(object->getId());
}

ConsoleFunction(KVGIsCombatCharacterDataBlock, bool, 2, 2, "")
{
  SimObject *data = Sim::findObject(argv[1]);
  return data && manager()->IsCombatCharacterData(data);
}

ConsoleFunction(kvgGetRandomPlayerCharacterObj, S32, 1, 1, "")
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  KVGameObjList *characters = database ? database->GetList(KVObjectDatabase::ServerCharacters) : nullptr;
  std::vector<U32> players;
  for (U32 i = 0; characters && i < characters->GetSize(); ++i)
    if (KVGameObj *object = nullptr; characters->GetObject(i, &object) && object && object->GetTeam() == 1)
      players.push_back(object->getId());
  return players.empty() ? 0 : S32(players[size_t(StdRandom()) % players.size()]);
}

ConsoleFunction(KVGIsBeingConstructed, bool, 2, 2, "")
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  const U32 key = KVObjectDatabase::KeyOf(argv[1]);
  return database && key &&
         database->CountServerBuildings(1, 0, {key}) + database->CountServerBuildings(1, 1, {key}) > 0;
}

ConsoleFunction(KVGIsProp, bool, 2, 2, "")
{
  KVGameObj *object = gameObject(argv[1]);
  return object && manager()->HasPropCmp(object->getId());
}

ConsoleFunction(KVGIsTerrain, bool, 2, 2, "")
{
  SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObject(argv[1]));
  return object && (object->getTypeMask() & (0x20 | 0x40000)) != 0;
}

ConsoleFunction(KVGQueryInterface, S32, 3, 3, "")
{
  KVGameObj *object = gameObject(argv[1]);
  if (!object)
    return 0;
  IComponent *component = manager()->QueryInterface(object->getId(), dAtoi(argv[2]));
  SimObject *simObject = component ? component->GetSimObject() : nullptr;
  return simObject && (component->IsDataComponent() || component->IsNetComponent()) ? S32(simObject->getId()) : 0;
}

// The first index from `from` on whose object KVGQueryInterface(object, cid)
// names an object, else the set's count (0 for no set): a script loop over a
// big set that works only on the few objects with a component skips the rest
// here, with the same visits as testing each one.
ConsoleFunction(KVGNextWithComponent, S32, 4, 4, "(set, from, cid)")
{
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject(argv[1]));
  ObjectMan *objects = manager();
  if (!set)
    return 0;
  const S32 cid = dAtoi(argv[3]);
  const U32 count = set->size();
  for (U32 i = U32(std::max(dAtoi(argv[2]), 0)); objects && i < count; i++) {
    KVGameObj *object = dynamic_cast<KVGameObj *>(set->at(i));
    IComponent *component = object ? objects->QueryInterface(object->getId(), cid) : nullptr;
    SimObject *simObject = component ? component->GetSimObject() : nullptr;
    if (!simObject || !(component->IsDataComponent() || component->IsNetComponent()) || !simObject->getId())
      continue;
    char id[16];
    dSprintf(id, sizeof(id), "%d", S32(simObject->getId()));
    if (Sim::findObject(id))
      return S32(i);
  }
  return S32(count);
}

// The first index from `from` on that the town's pings tick must look at,
// else the set's count: the rest surely have nothing to ping (not fighting,
// not cursed, no ping held or asked for by a disaster, not among the
// bandits, a text " id id ... " or ""). The tick itself still decides for
// the index given.
ConsoleFunction(townNextToPing, S32, 4, 4, "(set, from, bandits)")
{
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject(argv[1]));
  if (!set)
    return 0;
  static StringTableEntry fighting = StringTable->insert("fighting");
  static StringTableEntry cursed = StringTable->insert("cursedSince");
  const char *bandits = argv[3];
  const U32 count = set->size();
  for (U32 i = U32(std::max(dAtoi(argv[2]), 0)); i < count; i++) {
    // Each object is a few cache misses: the one 8 on is asked in meanwhile.
    if (i + 8 < count)
      __builtin_prefetch(set->at(i + 8));
    SimObject *object = set->at(i);
    const char *fights = object->getDataField(fighting, nullptr);
    if (!(fights[0] == 0 || (fights[0] == '0' && fights[1] == 0)) || object->getDataField(cursed, nullptr)[0])
      return S32(i);
    // The array elements by their names' text, as the script finds them,
    // without interning a name for each object.
    char id[16], name[64];
    dSprintf(id, sizeof(id), "%d", S32(object->getId()));
    for (const char *array : {"$Town::pinged", "$Town::disasterPing"}) {
      const S32 length = dSprintf(name, sizeof(name), "%s%s", array, id);
      VariableDictionary &globals = gEvalState.globalVars;
      const char *value = "";
      if (globals.hashTable && globals.hashTable->isHashed()) {
        if (VariableEntry *element = globals.findText(name, U32(length), false))
          value = element->getStringValue();
      } else {
        value = Con::getVariable(name);
      }
      if (value[0])
        return S32(i);
    }
    char word[20];
    dSprintf(word, sizeof(word), " %s ", id);
    if (bandits[0] && std::strstr(bandits, word))
      return S32(i);
  }
  return S32(count);
}

ConsoleFunction(KVGGetAttachedObjId, S32, 2, 2, "")
{
  IComponent *component = componentById(argv[1]);
  return component && (component->IsDataComponent() || component->IsNetComponent()) ? S32(component->GetOwnerId())
                                                                                     : 0;
}

ConsoleFunction(kvgRegisterObjectMsgs, void, 1, 1, "")
{
  guarded(false, [] { return manager()->RegisterForMsgs(); });
}

ConsoleFunction(kvgBuildObjectSystem, void, 1, 1, "")
{
  guarded(0, [] {
    manager()->Init();
    return 0;
  });
}

ConsoleFunction(kvgDestroyObjectSystem, void, 1, 1, "")
{
  guarded(0, [] {
    manager()->DestroyAllComponents();
    return 0;
  });
}

ConsoleFunction(kvgLoadObjectStrings, void, 1, 1, "") { manager()->LoadObjectStrings(); }

ConsoleFunction(kvgGetObjectString, const char *, 2, 2, "")
{
  const char *text = nullptr;
  return manager()->GetObjectString(argv[1], text) && text ? text : "";
}

// The value goes in textually: no text of scripts or data reaches a printf.
ConsoleFunction(kvgFormatObjectString, const char *, 3, 3, "")
{
  char *buffer = Con::getReturnBuffer(256);
  FormatObjectString(argv[1], argv[2], buffer, 256);
  return buffer;
}

} // namespace KVG
