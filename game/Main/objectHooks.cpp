// The object system's questions to the areas above it: the chains' path
// regions on the AI's grid "land", what upgrades ask of the AI, combat and
// the components, and the game objects' AI actions, path test, combat
// state and animal test.
#include "console/core/console.h"
#include "game/AI/Combat/cCmpCombat.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Components/cCmpProp.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "game/ObjectSystem/objectMan.h"
#include "terrain/gridObject.h"

namespace KVG {

namespace {

AIPathingGrid *land() { return AIMan::Find() ? AIMan::Find()->GetPathingGrid("land") : nullptr; }

ICmpBuilding *buildingOf(KVGameObj *object)
{
  ObjectMan *manager = ObjectMan::Find();
  if (!object || !manager)
    return nullptr;
  for (S32 cid : {CID_BUILDING, CID_TARGETBUILDING})
    if (ICmpBuilding *building = dynamic_cast<ICmpBuilding *>(manager->QueryInterface(object->getId(), cid)))
      return building;
  return nullptr;
}

void setCell(S32 x, S32 y, F32 weight, bool blocked)
{
  if (AIPathingGrid *grid = land()) {
    grid->SetCellWeight(x, y, weight);
    grid->SetCellBlocked(x, y, blocked);
  }
}

void rebuildRegions(const RectI &rect)
{
  if (AIPathingGrid *grid = land())
    grid->RebuildRegions(rect.point.x, rect.point.y, rect.extent.x, rect.extent.y);
}

void scatter(const RectI &rect, const Point2I &door, bool alongX, bool alongY)
{
  if (AIMan *ai = AIMan::Find(); ai && rect.extent.x > 0 && rect.extent.y > 0)
    ai->ScatterFromRect(rect.point.x, rect.point.y, rect.point.x + rect.extent.x - 1,
                        rect.point.y + rect.extent.y - 1, door.x, door.y, alongX, alongY);
}

// A footprint placed on the grids moves the characters off its cells: the
// rectangle runs from the origin to origin + size, toward the entry cell.
void scatterFromFootprint(const RectI &cells, const Point2I &from, S32, S32 alongX, S32 alongY)
{
  if (AIMan *ai = AIMan::Find(); ai && cells.extent.x > 0 && cells.extent.y > 0)
    ai->ScatterFromRect(cells.point.x, cells.point.y, cells.point.x + cells.extent.x, cells.point.y + cells.extent.y,
                        from.x, from.y, alongX != 0, alongY != 0);
}

void swapAI(KVGameObj *object, const char *dataName)
{
  if (AIMan *ai = AIMan::Find(); ai && object)
    ai->QueueComponentSwap(S32(object->getId()), dataName);
}

S32 buildingState(KVGameObj *object)
{
  ICmpBuilding *building = buildingOf(object);
  return building ? building->GetState() : -1;
}

// A building starts in the object's "buildingState", current and requested;
// characters and props take the initialise flag.
void prepareComponent(KVGameObj *object, IComponent *component, bool initialise)
{
  if (ICmpBuilding *building = dynamic_cast<ICmpBuilding *>(component); building && object)
    building->ForceState(object->mBuildingState);
  if (ICmpCharacter *character = dynamic_cast<ICmpCharacter *>(component))
    character->SetInitializePending(initialise);
  if (ICmpProp *prop = dynamic_cast<ICmpProp *>(component))
    prop->SetInitializePending(initialise);
}

// The right- and left-hand weapon names of a combat data block.
bool combatMountNames(SimObject *data, StringTableEntry names[2])
{
  CCmpCombatData *combat = dynamic_cast<CCmpCombatData *>(data);
  if (!combat)
    return false;
  names[0] = combat->mWeaponR;
  names[1] = combat->mWeaponL;
  return true;
}

template <class T> T *componentOf(KVGameObj *object, S32 cid)
{
  ObjectMan *manager = ObjectMan::Find();
  return object && manager ? dynamic_cast<T *>(manager->QueryInterface(object->getId(), cid)) : nullptr;
}

// A game error of the AI under a script call is a console line and the answer false.
template <class F> bool withAI(KVGameObj *object, F body)
{
  ICmpAI *ai = componentOf<ICmpAI>(object, CID_AI);
  if (!ai)
    return false;
  try {
    return body(ai);
  } catch (Exception *e) {
    Con::errorf("%s: %s", e->GetCallStack().CStr(), e->GetInnermostMessage().CStr());
    delete e;
    return false;
  }
}

bool performAction(KVGameObj *object, const char *action)
{
  return withAI(object, [&](ICmpAI *ai) { return ai->PerformAction(action, nullptr); });
}

bool canPerformAction(KVGameObj *object, const char *action)
{
  return withAI(object, [&](ICmpAI *ai) { return ai->CanPerformAction(action); });
}

bool canPathTo(KVGameObj *object, const Point2F &point)
{
  return withAI(object, [&](ICmpAI *ai) { return ai->PathExists(point); });
}

bool isAnimal(KVGameObj *object)
{
  ICmpCharacter *character = componentOf<ICmpCharacter>(object, CID_CHARACTER);
  return character && character->HasAbility(CA_ANIMAL);
}

bool inCombat(KVGameObj *object)
{
  CombatMan *combat = CombatMan::Find();
  return combat && object && (combat->IsAttacker(object->getId()) || combat->IsUnderAttack(object->getId()));
}

bool underAttack(KVGameObj *object)
{
  CombatMan *combat = CombatMan::Find();
  return combat && object && combat->IsUnderAttack(object->getId());
}

void moveActiveProps(KVGameObj *object, const Point3F &delta)
{
  ICmpBuilding *building = buildingOf(object);
  if (!building)
    return;
  for (const auto &[propId, level] : building->GetProps(true))
    if (KVGameObj *prop = ObjectMan::LookupKVGameObj(propId); prop && prop != object)
      prop->setPosition(prop->getPosition() + delta);
}

struct Registration {
  Registration()
  {
    gChainPathHooks.hasLandGrid = [] { return land() != nullptr; };
    gChainPathHooks.setCell = setCell;
    gChainPathHooks.rebuildRegions = rebuildRegions;
    gChainPathHooks.scatter = scatter;
    bf2terr::gGridGameHooks.scatterFromRect = scatterFromFootprint;
    gUpgradeHooks.swapAI = swapAI;
    gUpgradeHooks.buildingState = buildingState;
    gUpgradeHooks.prepareComponent = prepareComponent;
    gUpgradeHooks.moveActiveProps = moveActiveProps;
    gUpgradeHooks.combatMountNames = combatMountNames;
    gGameObjHooks.aiPerformAction = performAction;
    gGameObjHooks.aiCanPerformAction = canPerformAction;
    gGameObjHooks.aiCanPathTo = canPathTo;
    gGameObjHooks.isAnimal = isAnimal;
    gGameObjHooks.inCombat = inCombat;
    gGameObjHooks.underAttack = underAttack;
  }
} gRegistration;

} // namespace

} // namespace KVG
