// What the tile grids ask of the game's objects and systems. The game's
// objects implement bf2terr::GridObject (and their script lists
// bf2terr::GridObjectList); the game fills bf2terr::gGridGameHooks when it
// starts. Every answer has the default of an object that is none of the
// kinds asked about.
#pragma once

#include <vector>

#include "math/mPoint.h"
#include "math/mRect.h"
#include "math/mSphere.h"
#include "platform/types.h"

class SimObject;
class SightGrid;

namespace bf2terr {

class footPrint;

class GridObject {
public:
  virtual ~GridObject() = default;

  virtual SimObject *getGridSimObject() = 0;
  S32 getGridId();
  virtual Point3F getGridPosition() = 0;
  // Null when the object has none.
  virtual footPrint *getGridFootprint() = 0;
  // Whether the data block is a game-object data block (with footprints).
  virtual bool hasGameObjData() { return false; }

  // ---- the data block's texture bindings ----
  // The texture bound to a footprint value, -1 for none.
  virtual S32 getBoundTexture(S32 footprintValue) { return -1; }
  virtual bool bindsTexture(S32 texture) { return false; }
  virtual bool hasTextureChanges() { return false; }
  // The texture-change pair of a ground kind, (-1, -1) when there is none.
  virtual void getTextureChange(S32 kind, S32 &first, S32 &second)
  {
    first = -1;
    second = -1;
  }
  virtual S32 getRestoreTexture() { return -1; }
  virtual bool getKeepTexture() { return false; }

  // The object's own build-over answer, else its data block's.
  virtual bool canBeBuiltOver() { return false; }
  virtual S32 getTeam() { return -1; }
  virtual F32 getSightRange() { return 0.0f; }
  virtual const SightGrid *getSightGrid() { return nullptr; }
  virtual SphereF getGridBoundingSphere() { return SphereF(getGridPosition(), 0.0f); }
  // The object's own placement verdict where it stands, computed when
  // asked (-1: it has none and the grids' test decides).
  virtual S32 computeGridPlacement() { return -1; }
  // Told when the object's footprint goes onto or off the grids.
  virtual void setPlaceFootprint(bool placed) {}

  // ---- chain pieces ----
  virtual bool isChainObj() { return false; }
  virtual bool getChainCanPlace() { return false; }
  // The chain's first piece, or one without a next piece.
  virtual bool isChainEnd() { return true; }
  virtual S32 getChainDirection() { return 0; }
  virtual GridObject *getNextChainPiece() { return nullptr; }
  virtual void extendPathRegion(const RectI &cells) {}

  // ---- link objects (a group placed and removed as one) ----
  virtual bool isLinkObj() { return false; }
  virtual S32 getLinkCount() { return 0; }
  virtual GridObject *getLinkObj(S32 index) { return nullptr; }
  virtual bool isLinkPlaced() { return false; }
  virtual void setLinkPlaced(bool placed) {}

  // ---- components ----
  virtual bool isBuilding() { return false; }
  virtual S32 getSnapPlacementCount() { return 0; }
  virtual Point3F getDoorPosition() { return getGridPosition(); }
  virtual S32 getBuildingState() { return -1; }
  virtual bool isCharacter() { return false; }
  virtual bool hasPropComponent() { return false; }
  virtual bool hasPropText() { return false; }
  // Not changing and holding at least one of its slots.
  virtual bool isPropReady() { return false; }
  // A target building: whether its data block accepts the object.
  virtual bool isTargetBuilding() { return false; }
  virtual bool targetAccepts(GridObject *object) { return false; }
};

// A script list of game objects.
class GridObjectList {
public:
  virtual ~GridObjectList() = default;
  virtual bool containsGridObject(S32 id) = 0;
  // Adds the object unless the list holds it.
  virtual void addGridObject(GridObject *object) = 0;
  // The list's objects in order (a list that cannot be walked has none).
  virtual S32 getGridObjectCount() { return 0; }
  virtual GridObject *getGridObjectAt(S32 index) { return nullptr; }
};

// The object of a sim id or name, when it is a game object.
GridObject *findGridObject(const char *idOrName);
GridObject *findGridObject(S32 id);
GridObjectList *findGridObjectList(const char *idOrName);

struct GridGameHooks {
  // Moves characters off newly blocked cells: the cell rectangle as
  // (min, max), the cell the object is entered from.
  void (*scatterFromRect)(const RectI &cells, const Point2I &from, S32 a, S32 b, S32 c) = nullptr;
  // Whether a mission is loading (objects are not built over then).
  bool (*missionLoading)() = nullptr;
  // The object the placement preview last snapped to.
  SimObject *(*snapObject)() = nullptr;
  // The detail cells where characters stand, null when there is no list.
  const std::vector<Point2I> *(*characterCells)() = nullptr;
};
extern GridGameHooks gGridGameHooks;

} // namespace bf2terr
