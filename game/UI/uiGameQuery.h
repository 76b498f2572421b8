// What the play view and the selection groups ask of the game objects, the
// map and the placement check, answered from the object manager, the game
// objects and their data blocks, chain objects, the object database and the
// terrain's tile grids and placement test. Only the snap targets come from
// an area above: the building data fills GameQuery::gFindSnapTarget.
#pragma once

#include <vector>

#include "math/mPoint.h"
#include "platform/types.h"

class SceneObject;

namespace KVG {

// Snap grids of a game-object data block.
enum SnapGridMode { SnapGridDetail = 0, SnapGridObject = 1, SnapGridTerrain = 2 };

namespace GameQuery {

bool IsGameObject(U32 id);
// Building or target-building component.
bool HasBuilding(U32 id);
bool HasCharacter(U32 id);
bool HasProp(U32 id);
bool HasCombat(U32 id);
// The team; -1 for an id that names no game object.
S32 Team(U32 id);
// The id of the chain's first piece for a chain piece, else the id itself.
U32 FirstChainPiece(U32 id);
// For a chain piece, the offset of the chain's centre from its first piece;
// false for anything else.
bool ChainCentreOffset(SceneObject *object, Point2F *offset);
// A chain preview's own end snapping against the hit point (its snapped flag
// set on every piece): -1 for anything but a chain, 0 when it did not
// attach, 1 when it did (position: the chain's; the first piece's
// path-blocked flag tells whether the selected object can walk to either
// end's door), 2 when it did but an end has no building (position: where the
// preview stands).
S32 ChainEndSnap(SceneObject *object, const Point3F &hit, Point3F *position);
// The ghost of a building being placed or built (states 0 and 1) on the
// detail cell under the point, or null.
SceneObject *BuildingGhostAt(const Point3F &point);
// The world point (x, y, height) of the cell of a grid containing xy.
Point3F GridCellPoint(S32 mode, const Point2F &xy);
F32 TerrainHeightAt(const Point2F &xy);
// The placement verdict of a game object (the terrain's placement test).
bool CanPlace(SceneObject *object);
// A preview's grid mode, water flag, footprint offset and rotation; false
// without a game-object data block.
bool PlacementInfo(SceneObject *object, S32 *snapGrid, bool *waterPlace, Point2F *offset, F32 *rotation);
// The first snap target of a preview whose footprint-turned position lies
// within the snap radius of the hit point, found by a bounded search; null
// when none (or the preview has no snap targets). rotation receives the
// target's footprint rotation, snapRotation the building data's flag.
SceneObject *FindSnapTarget(SceneObject *preview, const Point3F &hit, F32 *rotation, bool *snapRotation);
void SetRotationZ(SceneObject *object, F32 rotation);
// The game object a preview stands for (0 none): KVGameObj::SetAttachedObject.
void SetAttachedObject(SceneObject *preview, U32 attachedId);
// The client-side lists of the same kind as the object (buildings,
// characters or props), for "select all of this kind".
void SameKindCandidates(U32 id, std::vector<U32> &out);
void TargetObjectsInRadius(U32 target, F32 radius, std::vector<U32> &out);

// The snap-target search of the building data (game/Components), set when
// the building component registers.
extern SceneObject *(*gFindSnapTarget)(SceneObject *preview, const Point3F &hit, F32 *rotation, bool *snapRotation);

} // namespace GameQuery

} // namespace KVG
