/*
 * Answers map queries in two ways. Size and radius questions look up the "Terrain" object by name
 * on each call and read its fields as text, so nothing is cached here and a missing terrain gives
 * zeros. Height and ground questions cast rays through a scene container instead.
 */
#include "game/UI/mapInfo.h"

#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "sim/sceneObject.h"
#include "terrain/terGrid.h"

namespace KVG {

namespace {

SimObject *terrain() { return Sim::findObject("Terrain"); }

F32 field(SimObject *object, const char *name)
{
  // Fields arrive as text; an absent or empty one counts as 0.
  const char *value = object->getDataField(StringTable->insert(name), nullptr);
  return value && value[0] ? F32(dAtof(value)) : 0.0f;
}

} // namespace

bool hasTerrain() { return terrain() != nullptr; }

MapRect getWorldRect()
{
  MapRect rect;
  SimObject *block = terrain();
  if (!block)
    return rect;
  // A terrain block covers its squares from its origin, which need not be
  // round the world's centre.
  if (getTerrainBlock()) {
    const TerrainWorldRect covered = ::getWorldRect();
    rect.minX = covered.minX;
    rect.minY = covered.minY;
    rect.maxX = covered.maxX;
    rect.maxY = covered.maxY;
    return rect;
  }
  F32 square = field(block, "squareSize");
  // A square size that is missing or not positive counts as 1: a mapSizeX of 64 then spans x from
  // -32 to 32, while a squareSize of 2 gives -64 to 64.
  if (square <= 0.0f)
    square = 1.0f;
  const F32 halfX = field(block, "mapSizeX") * square * 0.5f;
  const F32 halfY = field(block, "mapSizeY") * square * 0.5f;
  rect.minX = -halfX;
  rect.minY = -halfY;
  rect.maxX = halfX;
  rect.maxY = halfY;
  return rect;
}

F32 getTerrainBorderRadius()
{
  SimObject *block = terrain();
  return block ? field(block, "borderRadius") : 0.0f;
}

F32 getTerrainPortraitRadius() { return getTerrainField("portraitRadius"); }

F32 getTerrainField(const char *name)
{
  SimObject *block = terrain();
  return block ? field(block, name) : 0.0f;
}

bool castGroundRay(bool client, const Point3F &start, const Point3F &end, Point3F *hit)
{
  RayHit info;
  Container &container = client ? gClientContainer : gServerContainer;
  // On a miss the caller's hit point is left unwritten.
  if (!container.castRay(start, end, GroundRayMask, &info))
    return false;
  *hit = info.point;
  return true;
}

F32 getTerrainHeightAt(F32 x, F32 y)
{
  Point3F hit;
  // Ground above z 10000 or below -10000 is out of the ray's reach.
  if (castGroundRay(false, Point3F(x, y, 10000.0f), Point3F(x, y, -10000.0f), &hit))
    return hit.z;
  return 0.0f;
}

} // namespace KVG
