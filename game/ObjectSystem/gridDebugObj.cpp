// The grid debug object and its two script functions.
#include "game/ObjectSystem/gridDebugObj.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

// Not an owning pointer; null until a grid is constructed.
GridObject *GridObject::smCurrent = nullptr;

IMPLEMENT_CO_NETOBJECT_V1(GridObject);

// The grid becomes current on construction, before it is registered, and takes that place from an
// earlier grid.
GridObject::GridObject()
{
  mTypeMask |= 0x1; // $TypeMasks::StaticObjectType
  mNetFlags |= Ghostable;
  ClearPoints();
  smCurrent = this;
}

// Only the current grid clears the pointer; an older grid that is still alive does not become
// current again.
GridObject::~GridObject()
{
  if (smCurrent == this)
    smCurrent = nullptr;
}

void GridObject::initPersistFields()
{
  Parent::initPersistFields();
  addField("TileSize", TypeF32, Offset(mTileSize, GridObject));
  addField("TilesWide", TypeS32, Offset(mTilesWide, GridObject));
  addField("TilesLong", TypeS32, Offset(mTilesLong, GridObject));
}

bool GridObject::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Sized from the fields as they stand when the object is added: the defaults give 100 * 4 = 400
  // units a side. Later field changes do not resize the box.
  mObjBox = Box3F(Point3F(0.0f, 0.0f, 0.0f), Point3F(F32(mTilesWide) * mTileSize, F32(mTilesLong) * mTileSize, 0.1f));
  resetWorldBox();
  setRenderTransform(getTransform());
  addToScene();
  // Drops marks made between construction and adding.
  ClearPoints();
  return true;
}

void GridObject::onRemove()
{
  removeFromScene();
  Parent::onRemove();
}

// A negative coordinate means an empty slot, since tile (0, 0) is a real tile.
void GridObject::ClearPoints()
{
  for (Point2I &slot : mSlots)
    slot.set(-1, -1);
}

// The tile is not checked against the grid's size; a negative x or y leaves the slot undrawn.
void GridObject::ColorPoint(S32 x, S32 y, U32 slot)
{
  if (slot < SlotCount)
    mSlots[slot].set(x, y);
}

S32 GridObject::GetFilledCount() const
{
  S32 count = 0;
  for (const Point2I &slot : mSlots)
    count += slot.x >= 0 && slot.y >= 0;
  return count;
}

// The same state and key mean this pass has already asked, so the grid is queued once per pass.
bool GridObject::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (mLastState == state && mLastKey == stateKey)
    return false;
  mLastState = state;
  mLastKey = stateKey;
  if (state->isObjectRendered(this)) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = this;
    image->isTranslucent = false;
    image->sortType = SceneRenderImage::Normal;
    state->insertRenderImage(image);
  }
  return true;
}

namespace {
// The quad runs from y down to y - size: tile (2, 3) of size 4 covers x 8 to 12 and y 8 to 12. The
// small z lifts it off the ground plane.
void tileQuad(S32 i, S32 j, F32 size)
{
  const F32 x = F32(i) * size, y = F32(j) * size, z = 0.01f;
  glVertex3f(x, y, z);
  glVertex3f(x, y - size, z);
  glVertex3f(x + size, y - size, z);
  glVertex3f(x + size, y, z);
}
} // namespace

void GridObject::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectProjection(nullptr);
  glPushMatrix();

  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // Without the depth test, later drawing wins: a red slot on the same tile covers the blue of
  // slot 0.
  glDisable(GL_DEPTH_TEST);
  glColor3f(0.0f, 1.0f, 0.0f);
  glBegin(GL_QUADS);
  for (S32 i = 0; i < mTilesWide; ++i)
    for (S32 j = 0; j < mTilesLong; ++j)
      tileQuad(i, j, mTileSize);
  glEnd();

  // Polygon mode is global GL state, so it must return to fill for the marked tiles and for
  // whatever is drawn next.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  for (U32 slot = 0; slot < SlotCount; ++slot) {
    if (mSlots[slot].x < 0 || mSlots[slot].y < 0)
      continue;
    if (slot == 0)
      glColor3f(0.0f, 0.0f, 1.0f);
    else
      glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    tileQuad(mSlots[slot].x, mSlots[slot].y, mTileSize);
    glEnd();
  }

  glEnable(GL_DEPTH_TEST);
  glPopMatrix();
  state->endObjectProjection(viewport);
}

ConsoleFunction(Grid_ClearPoint, S32, 1, 1, "")
{
  if (GridObject *grid = GridObject::GetCurrent())
    grid->ClearPoints();
  return 0;
}

// Coordinates are cut toward zero, so "3.7" marks tile 3. A slot of "-1" wraps to a huge U32,
// which ColorPoint ignores.
ConsoleFunction(Grid_ColorPoint, S32, 4, 4, "")
{
  if (GridObject *grid = GridObject::GetCurrent())
    grid->ColorPoint(S32(dAtof(argv[1])), S32(dAtof(argv[2])), U32(dAtoi(argv[3])));
  return 0;
}
