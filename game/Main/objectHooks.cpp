// The object system's questions to the areas above it: the chains' path
// regions on the AI's grid "land", and what upgrades ask of the AI and the
// building component.
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/Components/cCmpBuilding.h"
#include "game/World/ObjectSystem/kvChainObj.h"
#include "game/World/ObjectSystem/kvUpgrade.h"
#include "game/World/ObjectSystem/objectMan.h"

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

// A replacing building starts in the object's "buildingState", current and requested.
void prepareComponent(KVGameObj *object, IComponent *component)
{
  if (ICmpBuilding *building = dynamic_cast<ICmpBuilding *>(component); building && object)
    building->ForceState(object->mBuildingState);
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
    gUpgradeHooks.swapAI = swapAI;
    gUpgradeHooks.buildingState = buildingState;
    gUpgradeHooks.prepareComponent = prepareComponent;
    gUpgradeHooks.moveActiveProps = moveActiveProps;
  }
} gRegistration;

} // namespace

} // namespace KVG
