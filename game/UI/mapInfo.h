// What the cameras ask of the map: its world rectangle and border circle
// from the object named "Terrain" (its fields "mapSizeX", "mapSizeY",
// "squareSize" and "borderRadius"), heights and ground rays through the
// scene containers.
#pragma once

#include "math/mPoint.h"
#include "sim/objectTypes.h"

namespace KVG {

// Scene type bits the ground rays stop at.
enum : U32 {
  CliffObjectType = 0x40000,
  GroundRayMask = ::TerrainObjectType | CliffObjectType,
};

struct MapRect {
  F32 minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  Point2F centre() const { return Point2F((minX + maxX) * 0.5f, (minY + maxY) * 0.5f); }
};

// True when an object named "Terrain" exists.
bool hasTerrain();
// The map's rectangle: a terrain block's squares from its origin; an object
// named "Terrain" that is no block, centred on the world origin with a side
// of the map size times the square size; all zero without terrain.
MapRect getWorldRect();
// The terrain's "borderRadius"; 0 without terrain.
F32 getTerrainBorderRadius();
// The terrain's "portraitRadius"; 0 without terrain.
F32 getTerrainPortraitRadius();
// A numeric field of the terrain ("mapSizeX", ...); 0 without terrain.
F32 getTerrainField(const char *name);
// The ground height under the point (a vertical ray in the server's
// container), 0 where there is none.
F32 getTerrainHeightAt(F32 x, F32 y);
// The first terrain or cliff hit on the segment, in the server's container
// or the client's; false when nothing is hit.
bool castGroundRay(bool client, const Point3F &start, const Point3F &end, Point3F *hit);

} // namespace KVG
