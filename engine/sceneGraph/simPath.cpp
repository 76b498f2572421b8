/*
 * Turns the markers grouped under a path into parallel waypoint arrays for the server path
 * manager, and shows the markers themselves while the editor is active. A path has no id until its
 * first updatePath, normally started by pathOnMissionLoadDone; from then on, adding or removing a
 * marker publishes the path again. Markers start out unghosted, and onEditorEnable and
 * onEditorDisable switch both their ghosting and their place in the scene. On the drawing side,
 * prepRenderImage queues an image that leads back to renderObject.
 */
#include "sceneGraph/simPath.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "math/mQuat.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/pathManager.h"

IMPLEMENT_CONOBJECT(Path);
IMPLEMENT_CO_NETOBJECT_V1(Marker);

bool Marker::smEditorActive = false;

namespace {

const EnumTable::Enums c_smoothingEnums[] = {{Marker::SmoothingTypeSpline, "Spline"},
                                              {Marker::SmoothingTypeLinear, "Linear"}};
// The count must match the number of entries in the array above.
const EnumTable c_smoothingTable(2, c_smoothingEnums);
const EnumTable::Enums c_knotEnums[] = {
    {Marker::KnotTypeNormal, "Normal"}, {Marker::KnotTypePositionOnly, "Position Only"}, {Marker::KnotTypeKink, "Kink"}};
const EnumTable c_knotTable(3, c_knotEnums);

// Non-markers first; markers by ascending seqNum.
bool markerBefore(SimObject *a, SimObject *b)
{
  Marker *ma = dynamic_cast<Marker *>(a);
  Marker *mb = dynamic_cast<Marker *>(b);
  if (!ma || !mb)
    return !ma && mb;
  return ma->mSeqNum < mb->mSeqNum;
}

} // namespace

// ---- paths ----------------------------------------------------------------------------

void Path::initPersistFields()
{
  Parent::initPersistFields();
  addField("isLooping", TypeBool, Offset(mIsLooping, Path));
}

void Path::onRemove() { Parent::onRemove(); }

void Path::addObject(SimObject *object)
{
  Parent::addObject(object);
  // Without an id the path has not been published yet, so filling a group during loading does not
  // trigger an update for each marker.
  if (mPathId != -1 && dynamic_cast<Marker *>(object))
    updatePath();
}

void Path::removeObject(SimObject *object)
{
  // The type is asked for first, so the object is not touched once it has left the group.
  const bool wasMarker = dynamic_cast<Marker *>(object) != nullptr;
  Parent::removeObject(object);
  if (mPathId != -1 && wasMarker)
    updatePath();
}

void Path::sortMarkers() { std::stable_sort(objectList.begin(), objectList.end(), markerBefore); }

void Path::updatePath()
{
  if (!gServerPathManager)
    return;
  // The id is allocated once and reused, so later calls update the same path.
  if (mPathId == -1)
    mPathId = S32(gServerPathManager->allocatePathId());
  sortMarkers();
  // Index i in all four arrays describes the same marker, so they must be filled together and
  // after the sort.
  Vector<Point3F> positions;
  Vector<QuatF> rotations;
  Vector<U32> times, smoothing;
  for (SimObject *object : objectList) {
    Marker *marker = dynamic_cast<Marker *>(object);
    if (!marker)
      continue;
    positions.push_back(marker->getPosition());
    rotations.push_back(QuatF(marker->getTransform()));
    times.push_back(U32(marker->mMSToNext));
    smoothing.push_back(U32(marker->mSmoothingType));
  }
  gServerPathManager->updatePath(U32(mPathId), positions, rotations, times, smoothing, getName());
}

ConsoleMethod(Path, getPathId, S32, 2, 2, "") { return object->getPathId(); }

ConsoleFunction(pathOnMissionLoadDone, void, 1, 1, "")
{
  SimGroup *mission = dynamic_cast<SimGroup *>(Sim::findObject("MissionGroup"));
  if (!mission)
    return;
  Vector<SimGroup *> groups;
  groups.push_back(mission);
  // The list grows while it is walked, hence the index and the size read anew on each pass; this
  // reaches nested groups at any depth.
  for (U32 i = 0; i < U32(groups.size()); i++) {
    SimGroup *group = groups[i];
    for (SimObject *member : *group) {
      if (SimGroup *child = dynamic_cast<SimGroup *>(member))
        groups.push_back(child);
    }
  }
  // Publishing waits until the search is done, because updatePath reorders a group's members and
  // would disturb the iteration above.
  for (SimGroup *group : groups) {
    if (Path *path = dynamic_cast<Path *>(group))
      path->updatePath();
  }
}

// ---- markers --------------------------------------------------------------------------

Marker::Marker() { mNetFlags &= ~U32(Ghostable); }

void Marker::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("seqNum", TypeS32, Offset(mSeqNum, Marker));
  addField("type", TypeEnum, Offset(mKnotType, Marker), 1, &c_knotTable);
  addField("msToNext", TypeS32, Offset(mMSToNext, Marker));
  addField("smoothingType", TypeEnum, Offset(mSmoothingType, Marker), 1, &c_smoothingTable);
  endGroup("Misc");
}

bool Marker::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mObjBox = Box3F(-0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f);
  resetWorldBox();
  // A marker created while the editor is already open missed the general switch, so it is enabled
  // here.
  if (smEditorActive)
    onEditorEnable();
  return true;
}

void Marker::onRemove()
{
  if (smEditorActive)
    onEditorDisable();
  Parent::onRemove();
}

// The group's size counts non-markers too, so numbers may have gaps; just their order matters to
// the path.
void Marker::onGroupAdd()
{
  if (getGroup())
    mSeqNum = S32(getGroup()->size());
}

// Edited fields such as seqNum or msToNext are part of what was published. There is no id check
// here, so an edit can also give the path its first id.
void Marker::inspectPostApply()
{
  if (Path *path = dynamic_cast<Path *>(getGroup()))
    path->updatePath();
}

void Marker::onEditorEnable()
{
  mNetFlags |= Ghostable;
  setScopeAlways();
  addToScene();
}

void Marker::onEditorDisable()
{
  removeFromScene();
  mNetFlags &= ~U32(Ghostable);
  clearScopeAlways();
}

U32 Marker::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 result = Parent::packUpdate(connection, mask, stream);
  // Written whatever the mask says, after the parent's data; unpackUpdate must read in exactly
  // this order or the stream goes out of step.
  stream->writeAffineTransform(mObjToWorld);
  return result;
}

void Marker::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  MatrixF transform;
  stream->readAffineTransform(transform);
  setTransform(transform);
}

bool Marker::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  // The result is false in either case; the image is what requests drawing.
  if (state->isObjectRendered(this)) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = this;
    state->insertRenderImage(image);
  }
  return false;
}

void Marker::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectRender(this, mObjToWorld, mObjScale);
  renderMarkerGlyph(0.25f, 0.0f, 0.0f, 0.0f);
  state->endObjectRender(viewport);
}

// Draws the outline of a tetrahedron, each edge twice. With size 0.25 at the origin, the last
// vertex lands at (0, -0.1875, 0.125), inside the box set in onAdd. Face culling is left disabled
// on return.
void renderMarkerGlyph(F32 size, F32 x, F32 y, F32 z)
{
  static const F32 vertices[4][3] = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}, {0, -0.75f, 0.5f}};
  static const U32 triangles[4][3] = {{0, 3, 1}, {3, 1, 2}, {0, 3, 2}, {0, 2, 1}};
  glDisable(GL_CULL_FACE);
  for (const U32 *triangle : triangles) {
    glBegin(GL_LINE_LOOP);
    for (S32 i = 0; i < 3; i++) {
      const F32 *v = vertices[triangle[i]];
      glColor3f(0.0f, 1.0f, 0.0f);
      glVertex3f(x + size * v[0], y + size * v[1], z + size * v[2]);
    }
    glEnd();
  }
}
