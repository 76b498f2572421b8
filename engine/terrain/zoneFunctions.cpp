// The zone queries of the game and its scripts.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "platform/platform.h"
#include "core/stringTable.h"
#include "terrain/gridObject.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/zone.h"

namespace {

// Looks the terrain up by name on each call and keeps nothing between calls. A missing name,
// terrain, file, zone list or zone gives null, so callers need just one check.
Zone *findZone(const char *name)
{
  TerrainBlock *terrain = nullptr;
  if (!name || !Sim::findObject("Terrain", terrain) || !terrain || !terrain->getFile() || !terrain->getFile()->zones)
    return nullptr;
  return terrain->getFile()->zones->findByName(name);
}

} // namespace

ConsoleFunction(KVGGetZonePointCount, S32, 2, 2, "(zoneName)")
{
  const Zone *zone = findZone(argv[1]);
  return zone ? zone->tiles.size() : 0;
}

ConsoleFunction(KVGGetZonePoint, const char *, 3, 3, "(zoneName, index)")
{
  const Zone *zone = findZone(argv[1]);
  S32 x, y;
  if (!zone || !zone->getTile(dAtoi(argv[2]), x, y))
    return "";
  // This lookup goes unchecked because findZone has already found the same terrain. The result is
  // the middle of the square in x and y, with the height of its low corner rather than an average.
  TerrainBlock *terrain = nullptr;
  Sim::findObject("Terrain", terrain);
  Point3F low, high;
  terrain->gridToWorld(Point2I(x, y), low);
  terrain->gridToWorld(Point2I(x + 1, y + 1), high);
  char *buffer = Con::getReturnBuffer(96);
  dSprintf(buffer, 96, "%f %f %f", (low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, low.z);
  return buffer;
}

// ---- the game's object queries ----

void getObjectsInZone(bf2terr::GridObjectList *list, const char *zoneName, Vector<S32> &ids)
{
  ids.clear();
  const Zone *zone = list ? findZone(zoneName) : nullptr;
  if (!zone)
    return;
  // Each object costs a linear scan of the zone's tiles, so the work grows with objects times
  // tiles.
  for (S32 i = 0, n = list->getGridObjectCount(); i < n; ++i) {
    bf2terr::GridObject *object = list->getGridObjectAt(i);
    if (!object)
      continue;
    const Point3F at = object->getGridPosition();
    const Point2I cell = worldToTerrainCell(at.x, at.y);
    if (zone->contains(cell.x, cell.y))
      ids.push_back(object->getGridId());
  }
}

namespace {

// The zones of the terrain square under an object cell, or null off the grid.
const Vector<Zone *> *zonesAtObjectCell(S32 x, S32 y)
{
  TerrainBlock *terrain = getTerrainBlock();
  objGrid *grid = getObjectGrid();
  if (!terrain || !terrain->getFile() || !grid || !grid->contains(x, y))
    return nullptr;
  // The object cell is converted in two steps to the grid point of a level 0 square. The pointer
  // returned refers to that square's live list, not to a copy.
  const Point2I even = evenObjectCell(x, y);
  const Point2I point = objectCellToGridPoint(even.x, even.y);
  return &terrain->getFile()->findSquare(0, point.x, point.y)->zoneList;
}

} // namespace

void getZoneNamesAtObjectCell(S32 x, S32 y, Vector<const char *> &names)
{
  names.clear();
  // push_front reverses the order: held zones A, B, C come out as C, B, A. The names point into
  // the zones themselves and must not outlive them.
  if (const Vector<Zone *> *held = zonesAtObjectCell(x, y))
    for (const Zone *zone : *held)
      names.push_front(zone->name);
}

void getZoneIdsAtObjectCell(S32 x, S32 y, Vector<S32> &ids)
{
  ids.clear();
  if (const Vector<Zone *> *held = zonesAtObjectCell(x, y))
    for (const Zone *zone : *held)
      ids.push_front(zone->id);
}

void prefetchZonesAtObjectCell(S32 x, S32 y)
{
  // The lookup runs in full; the hint covers just the list object, not the zones it points to.
  if (const Vector<Zone *> *held = zonesAtObjectCell(x, y))
    __builtin_prefetch(held);
}

ConsoleFunction(TSGetObjectCountInZone, S32, 3, 3, "(objectList, zoneName)")
{
  bf2terr::GridObjectList *list = bf2terr::findGridObjectList(argv[1]);
  Vector<S32> ids;
  // A null list or an unknown zone leaves ids empty, so the script gets 0.
  getObjectsInZone(list, StringTable->insert(argv[2]), ids);
  return ids.size();
}
