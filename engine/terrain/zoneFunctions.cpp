// The zone queries of the game's scripts that need only the terrain.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "platform/platform.h"
#include "terrain/terrData.h"
#include "terrain/zone.h"

namespace {

Zone *findZone(const char *name)
{
  TerrainBlock *terrain = nullptr;
  if (!Sim::findObject("Terrain", terrain) || !terrain || !terrain->getFile() || !terrain->getFile()->zones)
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
  TerrainBlock *terrain = nullptr;
  Sim::findObject("Terrain", terrain);
  Point3F low, high;
  terrain->gridToWorld(Point2I(x, y), low);
  terrain->gridToWorld(Point2I(x + 1, y + 1), high);
  char *buffer = Con::getReturnBuffer(96);
  dSprintf(buffer, 96, "%f %f %f", (low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, low.z);
  return buffer;
}
