/*
 * Prepares the globals and registered types that the game-world tests rely on, then undoes part of
 * that. Set-up runs the base fixture first, adds component types to its object manager and refills
 * the hook tables. The look-ups go from a script name to an object, and from that object's id to a
 * component in the manager's database.
 */
#include "worldTestEnv.h"

#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "game/Components/cCmpCharacter.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "game/ObjectSystem/objectMan.h"
#include "gameObjects/testComponents.h"

using namespace KVG;

IMPLEMENT_CO_DATABLOCK_V1(UpCmpData);
IMPLEMENT_CO_NETOBJECT_V1(UpCmp);

void UpCmpData::initPersistFields()
{
  Parent::initPersistFields();
  addField("kind", TypeString, Offset(kind, UpCmpData));
}

void UpCmp::InheritFrom(IComponent *other)
{
  // Null or a component of another type fails the cast and leaves value and took unchanged.
  if (UpCmp *from = dynamic_cast<UpCmp *>(other)) {
    value = from->value;
    took = "inherit";
  }
}

void UpCmp::CopyFrom(IComponent *other)
{
  if (UpCmp *from = dynamic_cast<UpCmp *>(other)) {
    value = from->value;
    took = "copy";
  }
}

void WorldObjTest::SetUp()
{
  PairTest::SetUp();
  mObjects->RegisterComponentType(CID_BUILDING, CreateTestComponent<UpCmp, CID_BUILDING>, DestroyTestComponent,
                                  _StringTable::hashString("Building"));
  mObjects->RegisterComponentType(CID_INVENTORY, CreateTestComponent<UpCmp, CID_INVENTORY>, DestroyTestComponent,
                                  _StringTable::hashString("Inventory"));
  CCmpCharacter::RegisterComponent(mObjects);
  // Assigning a fresh table after the registration would wipe the hooks it had just put there.
  gUpgradeHooks = UpgradeHooks();
  RegisterCharacterUpgradeHooks();
  gGameObjHooks = GameObjHooks();
  RegisterTeamConstants();
}

void WorldObjTest::TearDown()
{
  gUpgradeHooks = UpgradeHooks();
  PairTest::TearDown();
}

KVGameObj *WorldObjTest::object(const std::string &name)
{
  return dynamic_cast<KVGameObj *>(Sim::findObject(name.c_str()));
}

IComponent *WorldObjTest::component(KVGameObj *object, S32 cid)
{
  return object ? mObjects->GetDatabase()->GetComponent(object->getId(), cid) : nullptr;
}
