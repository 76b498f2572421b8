// Stand-ins for the game's objects, lists and pathing grid that the tile
// grid tests place, search and watch.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "console/sim/simBase.h"
#include "terrain/fogScene.h"
#include "terrain/footPrint.h"
#include "terrain/gridObject.h"
#include "terrain/terGrid.h"

class FakeGameObject : public SimObject, public bf2terr::GridObject {
public:
  SimObject *getGridSimObject() override { return this; }
  Point3F getGridPosition() override { return position; }
  bf2terr::footPrint *getGridFootprint() override { return hasFootprint ? &footprint : nullptr; }
  bool hasGameObjData() override { return gameData; }
  // The footprint value is looked up in bindings, and -1 means unbound: with 3 bound to 7, asking
  // for 3 gives 7 and asking for 4 gives -1.
  S32 getBoundTexture(S32 value) override
  {
    const auto it = bindings.find(value);
    return it == bindings.end() ? -1 : it->second;
  }
  bool bindsTexture(S32 texture) override
  {
    // The map is keyed by footprint value, so finding a texture means walking the entries.
    for (const auto &binding : bindings)
      if (binding.second == texture)
        return true;
    return false;
  }
  bool hasTextureChanges() override { return textureChanges; }
  S32 getRestoreTexture() override { return restoreTexture; }
  bool canBeBuiltOver() override { return builtOver; }
  S32 getTeam() override { return team; }
  F32 getSightRange() override { return sightRange; }
  const SightGrid *getSightGrid() override { return sight; }
  SphereF getGridBoundingSphere() override { return SphereF(position, boundsRadius); }
  void setPlaceFootprint(bool on) override { placed = on; }
  bool isChainObj() override { return chain; }
  bool getChainCanPlace() override { return chainCanPlace; }
  bool isBuilding() override { return building; }
  S32 getSnapPlacementCount() override { return snaps; }
  S32 getBuildingState() override { return buildingState; }
  bool isCharacter() override { return character; }
  bool hasPropComponent() override { return prop; }
  bool isPropReady() override { return prop; }
  bool isTargetBuilding() override { return target; }
  // Shares its flag with isTargetBuilding and ignores the argument, so clearing target turns both
  // answers off.
  bool targetAccepts(GridObject *) override { return target; }

  Point3F position{0.0f, 0.0f, 0.0f};
  bf2terr::footPrint footprint;
  bool hasFootprint = true, gameData = true, textureChanges = false, builtOver = false;
  bool chain = false, chainCanPlace = false, building = false, character = false, prop = false, target = false;
  bool placed = false;
  S32 snaps = 0, team = -1, restoreTexture = -1, buildingState = 0;
  F32 sightRange = 0.0f, boundsRadius = 0.5f;
  const SightGrid *sight = nullptr;
  std::map<S32, S32> bindings; // footprint value -> texture
};

class FakeObjectList : public SimObject, public bf2terr::GridObjectList {
public:
  bool containsGridObject(S32 id) override
  {
    for (S32 k : ids)
      if (k == id)
        return true;
    return false;
  }
  void addGridObject(bf2terr::GridObject *object) override
  {
    // A repeated object is dropped, so ids holds each one once, in the order first added.
    if (!containsGridObject(object->getGridId()))
      ids.push_back(object->getGridId());
  }
  S32 getGridObjectCount() override { return S32(ids.size()); }
  // The index is used unchecked and must lie in 0 to getGridObjectCount() - 1.
  bf2terr::GridObject *getGridObjectAt(S32 index) override { return bf2terr::findGridObject(ids[size_t(index)]); }
  std::vector<S32> ids;
};

// Records what the tile grids tell the AI's pathing grid "land".
class FakePathingGrid : public PathingGridLink {
public:
  // The parameter hides the map of the same name, hence the this->.
  void SetCellBlocked(S32 x, S32 y, bool blocked) override { this->blocked[{x, y}] = blocked; }
  void SetCellWeight(S32 x, S32 y, F32 weight) override { weights[{x, y}] = weight; }
  void RebuildRegions(const RectI &) override { ++rebuilds; }
  std::map<std::pair<S32, S32>, bool> blocked;
  std::map<std::pair<S32, S32>, F32> weights;
  // The weight last told for a cell, fallback when none was.
  F32 weight(S32 x, S32 y, F32 fallback = -1.0f) const
  {
    // Uses find so that asking about a cell adds no entry; tests check whether weights is empty.
    const auto it = weights.find({x, y});
    return it == weights.end() ? fallback : it->second;
  }
  bool isBlocked(S32 x, S32 y) const
  {
    const auto it = blocked.find({x, y});
    // A cell that was never reported counts as open.
    return it != blocked.end() && it->second;
  }
  S32 rebuilds = 0;
};
