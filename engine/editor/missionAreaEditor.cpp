/*
 * Draws a mission from above and lets the user drag the mission area or shift the whole world so
 * that the area sits on the origin. onWake looks up the area and the terrain and builds the grey
 * height image, and onSleep lets them go. onRender first stores a scale and offset through
 * updateMapping; the drawing code and the mouse handlers share them, so mouse input goes by the
 * last render. A press stores hit flags and the mouse position, a drag turns them into new edges
 * in pixels, and setArea snaps the result and tells the scripts. centerWorld moves the objects but
 * turns the terrain's grids in place, by the same distance.
 */
#include "editor/missionAreaEditor.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simSet.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/missionArea.h"
#include "game/shapeBase.h"
#include "gui/core/guiTSControl.h"
#include "gui/core/guiTypes.h"
#include "platform/platformGL.h"
#include "terrain/terrData.h"
#include "terrain/zone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

IMPLEMENT_CONOBJECT(MissionAreaEditor);

namespace {

// The order is fixed: setCursorFor and the mouse handlers pick a cursor by its index here, such as
// 2 for the move cursor during a drag of the inside.
const char *const kCursorNames[MissionAreaEditor::CursorCount] = {
    "DefaultCursor",         "EditorHandCursor",      "EditorMoveCursor",    "EditorUpDownCursor",
    "EditorLeftRightCursor", "EditorDiagRightCursor", "EditorDiagLeftCursor"};

// The object types drawn: static, water, interior and player objects.
constexpr U32 kDrawnTypes = 0x1C1;
// One of the bits in kDrawnTypes; renderObjects tests it to choose the water colour.
constexpr U32 kWaterType = 0x40;

// Passes the area to the script's onUpdate as one string, "x y w h". Four 32-bit numbers with
// signs and spaces need at most 48 characters with the end mark, so 64 are enough.
void callUpdate(MissionAreaEditor *editor, const RectI &area)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%d %d %d %d", area.point.x, area.point.y, area.extent.x, area.extent.y);
  Con::executeMethodV(editor, 2, "onUpdate", text);
}

} // namespace

// The fields are bound straight to the members, so a script can store any mirrorIndex;
// renderMirror wraps it into 0 to 7 when it draws.
void MissionAreaEditor::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Mirror");
  addField("enableMirroring", TypeBool, Offset(mEnableMirroring, MissionAreaEditor));
  addField("mirrorIndex", TypeS32, Offset(mMirrorIndex, MissionAreaEditor));
  addField("mirrorLineColor", TypeColorI, Offset(mMirrorLineColor, MissionAreaEditor));
  addField("mirrorArrowColor", TypeColorI, Offset(mMirrorArrowColor, MissionAreaEditor));
  endGroup("Mirror");
  addGroup("Misc");
  addField("handleFrameColor", TypeColorI, Offset(mHandleFrameColor, MissionAreaEditor));
  addField("handleFillColor", TypeColorI, Offset(mHandleFillColor, MissionAreaEditor));
  addField("defaultObjectColor", TypeColorI, Offset(mDefaultObjectColor, MissionAreaEditor));
  addField("waterObjectColor", TypeColorI, Offset(mWaterObjectColor, MissionAreaEditor));
  addField("missionBoundsColor", TypeColorI, Offset(mMissionBoundsColor, MissionAreaEditor));
  addField("cameraColor", TypeColorI, Offset(mCameraColor, MissionAreaEditor));
  addField("squareBitmap", TypeBool, Offset(mSquareBitmap, MissionAreaEditor));
  addField("enableEditing", TypeBool, Offset(mEnableEditing, MissionAreaEditor));
  addField("renderCamera", TypeBool, Offset(mRenderCamera, MissionAreaEditor));
  endGroup("Misc");
}

// A missing or wrongly typed cursor makes the add fail, so getCursor never has to check for null.
// mCursors holds plain pointers, so the cursor objects must outlive this control.
bool MissionAreaEditor::onAdd()
{
  if (!Parent::onAdd())
    return false;
  for (S32 i = 0; i < CursorCount; ++i) {
    SimObject *obj = Sim::findObject(kCursorNames[i]);
    if (!obj) {
      Con::errorf("MissionAreaEditor::grabCursors: failed to find cursor '%s'.", kCursorNames[i]);
      return false;
    }
    mCursors[i] = dynamic_cast<GuiCursor *>(obj);
    if (!mCursors[i]) {
      Con::errorf("MissionAreaEditor::grabCursors: object is not a cursor '%s'.", kCursorNames[i]);
      return false;
    }
  }
  mCurrentCursor = 0;
  return true;
}

void MissionAreaEditor::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &)
{
  cursor = mCursors[mCurrentCursor];
  showCursor = true;
}

void MissionAreaEditor::parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent)
{
  // The margins to the parent's right and bottom edges, once for the run.
  static bool measured = false;
  static Point2I margin(0, 0);
  if (!measured) {
    measured = true;
    margin.set(oldParentExtent.x - (getPosition().x + getExtent().x),
               oldParentExtent.y - (getPosition().y + getExtent().y));
  }
  // The top left corner stays and the size follows the parent. With an old parent 800 wide and the
  // control at 100 with width 600, the margin is 100; a new parent width of 1000 gives 1000 - 100
  // - 100 = 800.
  resize(getPosition(), Point2I(newParentExtent.x - margin.x - getPosition().x,
                                newParentExtent.y - margin.y - getPosition().y));
}

// ---- the area ----

S32 MissionAreaEditor::nearest(F32 a)
{
  // The remainder after floor decides: 2.5 leaves 0.5 and gives 3, while 2.4 gives 2.
  if (a >= 0.0f) {
    const F32 f = std::floor(a);
    return S32(f) + (a - f >= 0.5f ? 1 : 0);
  }
  // The mirror image for negative numbers: -2.5 has the ceiling -2 and the remainder -0.5, so it
  // gives -3.
  const F32 c = std::ceil(a);
  return S32(c) - (a - c <= -0.5f ? 1 : 0);
}

// Positions snap to one square but extents to two, so half an extent is still a whole number of
// squares and the centre falls on a grid line, which centerWorld needs. With squares of 8, a
// position of 13 becomes 16 and an extent of 100 becomes 96 (6.25 double squares, rounded to 6).
bool MissionAreaEditor::snapArea(RectI &area) const
{
  if (!mTerrain)
    return false;
  const F32 s = mTerrain->getSquareSize();
  // Rounded in floats: a number far past the world stays within what an
  // integer holds.
  auto fit = [](F32 v) { return S32(std::clamp(v, -1.0e9f, 1.0e9f)); };
  area.point.x = fit(s * F32(nearest(F32(area.point.x) / s)));
  area.point.y = fit(s * F32(nearest(F32(area.point.y) / s)));
  area.extent.x = fit(2.0f * s * F32(nearest(F32(area.extent.x) / (2.0f * s))));
  area.extent.y = fit(2.0f * s * F32(nearest(F32(area.extent.y) / (2.0f * s))));
  return true;
}

// Works on a copy, so the caller's rectangle keeps its unsnapped values. The area is stored before
// the callback runs, so a script that asks for it inside onUpdate gets the new one.
bool MissionAreaEditor::setArea(const RectI &area)
{
  RectI snapped = area;
  if (!mMissionArea || !snapArea(snapped))
    return false;
  mMissionArea->setArea(snapped);
  callUpdate(this, snapped);
  return true;
}

// Stretches the heights between the lowest and highest point over 0 to 255. With a low of 1000 and
// a high of 3000, a height of 1500 gives 500 / 2000 * 255 = 63.75, stored as 63. Row y of the map
// becomes row y of the image without a flip, in line with updateMapping, where world y grows down
// the screen.
bool MissionAreaEditor::updateTerrain()
{
  TerrainFile *file = mTerrain ? mTerrain->getFile() : nullptr;
  if (!file) {
    Con::errorf("MissionAreaEditor::cUpdateTerrain: no terrain found!");
    return false;
  }
  const U16 *h = file->heightMap;
  const U16 low = *std::min_element(h, h + TerrainFile::PointCount);
  const U16 high = *std::max_element(h, h + TerrainFile::PointCount);
  GBitmap *image = new GBitmap(256, 256, false, GBitmap::FormatRGB24);
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x) {
      // A flat terrain is black.
      const F32 v = high > low ? F32(h[y * 256 + x] - low) / F32(high - low) * 255.0f : 0.0f;
      U8 *p = image->getAddress(U32(x), U32(y));
      p[0] = p[1] = p[2] = U8(v);
    }
  TextureHandle handle("maTerrain", image, TexKeepBitmap, false);
  setBitmapHandle(handle, false);
  return true;
}

// Without a mission area the wake fails; without a terrain it succeeds, and onRender then draws a
// cross in place of the map. The order matters: updateTerrain needs mTerrain to be set.
bool MissionAreaEditor::onWake()
{
  if (!Parent::onWake())
    return false;
  mMissionArea = MissionArea::getServerObject();
  if (!mMissionArea) {
    Con::errorf("MissionAreaEditor::onWake: no MissionArea object.");
    return false;
  }
  mTerrain = nullptr;
  // The first terrain block in the set is taken and later ones are ignored.
  if (SimSet *set = Sim::getGhostAlwaysSet())
    for (SimObject *member : *set)
      if (TerrainBlock *block = dynamic_cast<TerrainBlock *>(member)) {
        mTerrain = block;
        break;
      }
  if (!mTerrain) {
    Con::errorf("MissionAreaEditor::onWake: no TerrainBlock object.");
    return true;
  }
  updateTerrain();
  // The mission keeps the area it has; the scripts are told it.
  callUpdate(this, mMissionArea->getArea());
  setActive(true);
  return true;
}

// With mMissionArea cleared, the press, move, release and drag handlers return at once until the
// next wake finds the objects again.
void MissionAreaEditor::onSleep()
{
  mTextureObject = TextureHandle();
  mMissionArea = nullptr;
  mTerrain = nullptr;
  Parent::onSleep();
}

// ---- mapping and hits ----

void MissionAreaEditor::updateMapping(Point2I offset)
{
  F32 w = F32(getExtent().x), h = F32(getExtent().y);
  if (mSquareBitmap)
    w = h = std::min(w, h);
  // The defaults stand in for a terrain with squares of 8 units at the origin, so the scales are
  // usable without one.
  const F32 squareSize = mTerrain ? mTerrain->getSquareSize() : 8.0f;
  const F32 side = squareSize * 256.0f;
  const Point3F pos = mTerrain ? mTerrain->getPosition() : Point3F(0.0f, 0.0f, 0.0f);
  // The scale is pixels per world unit, and a screen position is world * scale + offset. A map 512
  // pixels wide over 256 squares of 8 units has a scale of 0.25; with the terrain at x = -1024 and
  // the control at 0, the offset is 256, so world x = 0 lands on pixel 256.
  mScaleX = w / side;
  mScaleY = h / side;
  mOffsetX = F32(offset.x) - pos.x * mScaleX;
  mOffsetY = F32(offset.y) - pos.y * mScaleY;
}

// The extents are lengths, so they are scaled without the offset. With a scale of 0.25 and an
// offset of 256, an area at -512 with extent 1024 starts at pixel 128 and is 256 wide.
RectI MissionAreaEditor::areaToControl(const RectI &area) const
{
  return RectI(nearest(F32(area.point.x) * mScaleX + mOffsetX), nearest(F32(area.point.y) * mScaleY + mOffsetY),
               nearest(F32(area.extent.x) * mScaleX), nearest(F32(area.extent.y) * mScaleY));
}

// Returns the sides that a drag at p would move, Inside, or 0 for a miss or when editing is off or
// mirroring is on. Both rectangles and points are in screen pixels.
U32 MissionAreaEditor::hitTest(const Point2I &p, const RectI &r) const
{
  if (!mEnableEditing || mEnableMirroring)
    return 0;
  // The far handles sit on the last pixel of the rectangle, hence the - 1; onRender places its
  // handles by the same sums, and the two must stay in step.
  const S32 x0 = r.point.x, y0 = r.point.y, x1 = x0 + r.extent.x - 1, y1 = y0 + r.extent.y - 1;
  const S32 mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  // A reach of 3 pixels to either side makes a 7 by 7 square, the size of the handle frames drawn
  // in onRender.
  auto near = [&p](S32 x, S32 y) { return std::abs(p.x - x) <= 3 && std::abs(p.y - y) <= 3; };
  const struct {
    S32 x, y;
    U32 flags;
  } handles[] = {{x0, y0, 5}, {mx, y0, 4}, {x1, y0, 6}, {x0, y1, 9}, {mx, y1, 8}, {x1, y1, 10}, {x0, my, 1}, {x1, my, 2}};
  // Handles are tried before the inside because they overlap it. On a tiny area they also overlap
  // each other, and the first in the table wins. The flags are sums of sides: 9 is Left + Bottom.
  for (const auto &h : handles)
    if (near(h.x, h.y))
      return h.flags;
  if (p.x >= x0 && p.x < x0 + r.extent.x && p.y >= y0 && p.y < y0 + r.extent.y)
    return Inside;
  return 0;
}

// Opposite corners share a diagonal cursor: 5 (top left) and 10 (bottom right) use one, 6 and 9
// the other. Inside shows the hand here; onMouseDown swaps it for the move cursor while the button
// is held.
void MissionAreaEditor::setCursorFor(U32 flags)
{
  switch (flags) {
  case 0: mCurrentCursor = 0; break;
  case 1:
  case 2: mCurrentCursor = 4; break;
  case 4:
  case 8: mCurrentCursor = 3; break;
  case 16: mCurrentCursor = 1; break;
  case 5:
  case 10: mCurrentCursor = 6; break;
  case 6:
  case 9: mCurrentCursor = 5; break;
  default: break;
  }
}

// ---- mouse ----

void MissionAreaEditor::onMouseUp(const GuiEvent &event)
{
  // Tests afresh where the pointer is, so after a drag both the flags and the cursor match the
  // area's new place. Plain mouse moves share this code.
  if (!mMissionArea)
    return;
  mHitFlags = hitTest(event.mousePoint, areaToControl(mMissionArea->getArea()));
  setCursorFor(mHitFlags);
}

void MissionAreaEditor::onMouseMove(const GuiEvent &event) { onMouseUp(event); }

// Clears the flags as well as the cursor, so a later drag event does nothing until a press or move
// finds a hit again.
void MissionAreaEditor::onMouseEnter(const GuiEvent &)
{
  mHitFlags = 0;
  mCurrentCursor = 0;
}

void MissionAreaEditor::onMouseLeave(const GuiEvent &event) { onMouseEnter(event); }

void MissionAreaEditor::onMouseDown(const GuiEvent &event)
{
  if (!mMissionArea)
    return;
  if (!mEnableEditing || mEnableMirroring) {
    // The inverse of the render mapping, (pixel - offset) / scale, gives the world point under the
    // mouse.
    setControlObjPos((F32(event.mousePoint.x) - mOffsetX) / mScaleX, (F32(event.mousePoint.y) - mOffsetY) / mScaleY);
    return;
  }
  mHitFlags = hitTest(event.mousePoint, areaToControl(mMissionArea->getArea()));
  if (mHitFlags == Inside)
    mCurrentCursor = 2;
  // The starting point for the first drag step; onMouseDragged measures its movement from here and
  // then moves it along.
  mLastMouse = event.mousePoint;
}

void MissionAreaEditor::onMouseDragged(const GuiEvent &event)
{
  if (!mMissionArea || !mHitFlags)
    return;
  // Each step starts from the area as it is now stored, already snapped, and adds the movement
  // since the last event. The sums are in pixels and go back to world units at the end.
  const RectI c = areaToControl(mMissionArea->getArea());
  F32 x = F32(c.point.x), y = F32(c.point.y), w = F32(c.extent.x), h = F32(c.extent.y);
  F32 dx = F32(event.mousePoint.x - mLastMouse.x), dy = F32(event.mousePoint.y - mLastMouse.y);
  if (mHitFlags & Inside) {
    x += dx;
    y += dy;
  } else {
    if (mHitFlags & Left) {
      // The limit keeps the area at least one pixel wide and its right edge in place. With w = 20
      // and dx = 30, dx becomes 19, so w is 1 and x moves by 19. The top edge works in the same
      // way.
      dx = std::min(dx, w - 1.0f);
      w -= dx;
      x += dx;
    }
    if (mHitFlags & Right)
      w = w + dx <= 0.0f ? 1.0f : w + dx;
    if (mHitFlags & Top) {
      dy = std::min(dy, h - 1.0f);
      h -= dy;
      y += dy;
    }
    if (mHitFlags & Bottom)
      h = h + dy <= 0.0f ? 1.0f : h + dy;
  }
  const F32 left = (x - mOffsetX) / mScaleX, top = (y - mOffsetY) / mScaleY;
  // The size is the distance between the two edges in world units, taken before left is rounded,
  // so that rounding does not add to the error in the width.
  const S32 width = nearest((x + w - mOffsetX) / mScaleX - left);
  const S32 height = nearest((y + h - mOffsetY) / mScaleY - top);
  setArea(RectI(nearest(left), nearest(top), width, height));
  mLastMouse = event.mousePoint;
}

// Moves the local player's control object to a world point, keeping its rotation and, where it
// can, its height.
void MissionAreaEditor::setControlObjPos(F32 x, F32 y)
{
  GameConnection *connection = GameConnection::getLocalClientConnection();
  ShapeBase *obj = connection ? connection->getControlObject() : nullptr;
  if (!obj) {
    Con::errorf("MissionAreaEditor::setControlObjPos: could not get a control object!");
    return;
  }
  MatrixF mat = obj->getTransform();
  Point3F pos;
  mat.getColumn(3, pos);
  if (mTerrain && mTerrain->getFile()) {
    // getHeight is given a point relative to the terrain's origin. An object that would end up
    // under the ground is lifted to 10 units above it: with z = 50, ground at 80 gives 90, while
    // ground at 40 leaves 50.
    const Point3F origin = mTerrain->getOrigin();
    const F32 ground = mTerrain->getHeight(x - origin.x, y - origin.y);
    if (pos.z < ground)
      pos.z = ground + 10.0f;
  }
  mat.setColumn(3, Point3F(x, y, pos.z));
  obj->setTransform(mat);
}

// ---- drawing ----

namespace {

// Alpha is passed apart from the colour so that renderMirror can draw a solid outline in the
// colour of its translucent arrow.
void color(const ColorI &c, U8 alpha) { glColor4ub(c.red, c.green, c.blue, alpha); }

// Collects the results of a container query through a plain callback; key carries the Gather back
// to it. The pointers are borrowed, and are used within the same render.
struct Gather {
  std::vector<SceneObject *> objects;
  static void add(SceneObject *obj, void *key) { static_cast<Gather *>(key)->objects.push_back(obj); }
};

} // namespace

// Draws each object's bounding box as seen from straight above, turned and scaled as the object
// is. Just the faces that look up are filled: on a box they cover its outline once without
// overlap, so the translucent colour comes out even.
void MissionAreaEditor::renderObjects()
{
  Gather gather;
  const F32 big = 1.0e7f;
  gServerContainer.findObjects(Box3F(Point3F(-big, -big, -big), Point3F(big, big, big)), kDrawnTypes, Gather::add,
                               &gather);
  const F32 mapSize = mTerrain ? mTerrain->getSquareSize() * F32(TerrainFile::BlockSize) : big;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (SceneObject *obj : gather.objects) {
    // A box wider than the map (the terrain's endless one, the sun's) would
    // cover all of it.
    const Box3F &world = obj->getWorldBox();
    if (obj->isGlobalBounds() || world.max.x - world.min.x > mapSize || world.max.y - world.min.y > mapSize)
      continue;
    const ColorI &c = (obj->getTypeMask() & kWaterType) ? mWaterObjectColor : mDefaultObjectColor;
    color(c, c.alpha);
    const Box3F &box = obj->getObjBox();
    const Point3F &scale = obj->getScale();
    const MatrixF &mat = obj->getTransform();
    // Bits 0, 1 and 2 of the number choose the maximum on x, y and z, so corner 5 is max x, min y,
    // max z. Scale is applied before the object's transform.
    auto corner = [&](S32 bits) {
      Point3F p((bits & 1) ? box.max.x : box.min.x, (bits & 2) ? box.max.y : box.min.y,
                (bits & 4) ? box.max.z : box.min.z);
      p.set(p.x * scale.x, p.y * scale.y, p.z * scale.z);
      Point3F w;
      mat.mulP(p, w);
      return w;
    };
    // The faces by axis and side: their corners and outward normal.
    static const S32 faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (S32 f = 0; f < 6; ++f) {
      // f / 2 is the axis and the lowest bit the side, so face 5 has the normal (0, 0, 1) and face
      // 0 has (-1, 0, 0).
      Point3F normal(0.0f, 0.0f, 0.0f);
      (&normal.x)[f / 2] = (f & 1) ? 1.0f : -1.0f;
      // The normal lies along one axis, so scaling changes its length but not its line; a negative
      // scale flips it together with the corners, and it still points outward.
      normal.set(normal.x * scale.x, normal.y * scale.y, normal.z * scale.z);
      Point3F worldNormal;
      mat.mulV(normal, worldNormal);
      // Also skips faces seen edge on, whose z is 0, and a normal that is not a number.
      if (!(worldNormal.z > 0.0f))
        continue;
      glBegin(GL_QUADS);
      for (S32 k = 0; k < 4; ++k) {
        const Point3F w = corner(faces[f][k]);
        glVertex2f(w.x * mScaleX + mOffsetX, w.y * mScaleY + mOffsetY);
      }
      glEnd();
    }
  }
  glDisable(GL_BLEND);
}

void MissionAreaEditor::renderMirror(const RectI &image)
{
  // Points around the edge in fractions of the image, clockwise on screen from the top centre;
  // point i and point i + 4 lie opposite each other.
  static const F32 rim[8][2] = {{0.5f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 1.0f},
                                {0.5f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.5f}, {0.0f, 0.0f}};
  const F32 x = F32(image.point.x), y = F32(image.point.y), w = F32(image.extent.x), h = F32(image.extent.y);
  // The second remainder brings negatives into range: -1 becomes 7.
  const S32 index = ((mMirrorIndex % 8) + 8) % 8;
  // The line's ends lie two steps to either side of index. Index 0 joins points 6 and 2, a level
  // line through the middle; index 1 joins 7 and 3, a diagonal.
  const S32 from = (index + 6) % 8, to = (index + 2) % 8;
  color(mMirrorLineColor, mMirrorLineColor.alpha);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_LINES);
  glVertex2f(x + rim[from][0] * w, y + rim[from][1] * h);
  glVertex2f(x + rim[to][0] * w, y + rim[to][1] * h);
  glEnd();

  // The arrow's outline around its centre, with the tip at point 1, facing up. The last point
  // repeats the first so that the line strip below closes.
  static const F32 arrow[8][2] = {{-0.375f, 0.0f}, {0.0f, -0.375f}, {0.375f, 0.0f},   {0.125f, 0.0f},
                                  {0.125f, 0.375f}, {-0.125f, 0.375f}, {-0.125f, 0.0f}, {-0.375f, 0.0f}};
  // The angle turns the tip towards rim point index. For index 0, from is 6 and the angle -270
  // degrees, so sine is 1, cosine 0 and the arrow stays upright; for index 2 the angle is 0 and
  // the tip turns to the right.
  const F32 a = -(F32(from) * F32(M_PI) / 4.0f), sa = std::sin(a), ca = std::cos(a);
  F32 pts[8][2];
  for (S32 i = 0; i < 8; ++i) {
    const F32 ax = arrow[i][0], ay = arrow[i][1];
    pts[i][0] = x + w / 2.0f + (ax * sa - ay * ca) * w;
    pts[i][1] = y + h / 2.0f + (ax * ca + ay * sa) * h;
  }
  // The outline is not convex, so it is filled as triangles: three for the head and two for the
  // shaft.
  static const S32 tris[5][3] = {{0, 1, 6}, {6, 1, 3}, {3, 1, 2}, {6, 3, 5}, {3, 4, 5}};
  color(mMirrorArrowColor, mMirrorArrowColor.alpha);
  glBegin(GL_TRIANGLES);
  for (const auto &t : tris)
    for (S32 k : t)
      glVertex2f(pts[k][0], pts[k][1]);
  glEnd();
  color(mMirrorArrowColor, 255);
  glBegin(GL_LINE_STRIP);
  for (const auto &p : pts)
    glVertex2f(p[0], p[1]);
  glEnd();
  glDisable(GL_BLEND);
}

void MissionAreaEditor::onRender(Point2I offset, const RectI &updateRect)
{
  // Asks for another redraw on each render, so that moving objects and the camera stay current.
  setUpdate();
  const Point2I ext = getExtent();
  if (!mMissionArea || !mTerrain) {
    dglDrawLine(offset.x, offset.y, offset.x + ext.x, offset.y + ext.y, ColorI(0, 0, 0, 255));
    dglDrawLine(offset.x + ext.x, offset.y, offset.x, offset.y + ext.y, ColorI(0, 0, 0, 255));
    return;
  }
  // Must come before the drawing below, which reads the stored scale and offset. The square image
  // chosen next follows the same smaller-side rule as the mapping, or the picture and the marks
  // would drift apart.
  updateMapping(offset);
  RectI image(offset, ext);
  if (mSquareBitmap)
    image.extent.x = image.extent.y = std::min(ext.x, ext.y);
  dglSetClipRect(image);
  if (mTextureObject.getGLTexture()) {
    // A colour left by an earlier draw would tint the grey image.
    dglClearBitmapModulation();
    dglDrawBitmapStretch(mTextureObject, image);
  }
  renderObjects();

  const RectI area = areaToControl(mMissionArea->getArea());
  const S32 x0 = area.point.x, y0 = area.point.y, x1 = x0 + area.extent.x - 1, y1 = y0 + area.extent.y - 1;
  dglDrawRect(RectI(x0, y0, area.extent.x, area.extent.y), mMissionBoundsColor);
  if (mEnableEditing && !mEnableMirroring) {
    const S32 mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    const Point2I points[8] = {{x0, y0}, {mx, y0}, {x1, y0}, {x0, my}, {x1, my}, {x0, y1}, {mx, y1}, {x1, y1}};
    for (const Point2I &p : points) {
      dglDrawRect(RectI(p.x - 3, p.y - 3, 7, 7), mHandleFrameColor);
      dglDrawRectFill(RectI(p.x - 2, p.y - 2, 6, 6), mHandleFillColor);
    }
  }
  if (mRenderCamera) {
    CameraQuery query;
    if (processCameraQuery(&query)) {
      Point3F pos, right, forward;
      query.cameraMatrix.getColumn(3, pos);
      query.cameraMatrix.getColumn(0, right);
      query.cameraMatrix.getColumn(1, forward);
      const F32 s = std::sin(F32(M_PI) / 6.0f) * 500.0f, c = std::cos(F32(M_PI) / 6.0f) * 500.0f;
      const Point3F ends[2] = {pos + forward * c - right * s, pos + forward * c + right * s};
      color(mCameraColor, mCameraColor.alpha);
      glBegin(GL_LINES);
      for (const Point3F &e : ends) {
        glVertex2f(pos.x * mScaleX + mOffsetX, pos.y * mScaleY + mOffsetY);
        glVertex2f(e.x * mScaleX + mOffsetX, e.y * mScaleY + mOffsetY);
      }
      glEnd();
    }
  }
  if (mEnableMirroring)
    renderMirror(image);
  // The clip was narrowed to the image; the children may lie outside it, so the full update
  // rectangle is put back first.
  dglSetClipRect(updateRect);
  renderChildControls(offset, updateRect);
}

// ---- centring ----

void MissionAreaEditor::rotateTerrain(S32 sx, S32 sy)
{
  // The caller must have checked that mTerrain is set and has a file, as centerWorld does.
  TerrainFile &f = *mTerrain->getFile();
  auto turn = [sx, sy](auto *grid) {
    using T = std::remove_reference_t<decltype(*grid)>;
    // Reads come from a copy because source and target are the same grid. The sums can reach 510,
    // so the lookup goes through pointIndex rather than a plain index.
    std::vector<T> old(grid, grid + TerrainFile::PointCount);
    for (S32 y = 0; y < 256; ++y)
      for (S32 x = 0; x < 256; ++x)
        grid[y * 256 + x] = old[TerrainFile::pointIndex(x + sx, y + sy)];
  };
  turn(f.heightMap);
  turn(f.baseMaterialMap);
  turn(f.materialMap);
  for (U8 *alpha : f.materialAlphaMaps)
    if (alpha)
      turn(alpha);
  // The level-0 square records: detail, cliff, water, zones and the game word.
  std::vector<U8> variants(TerrainFile::PointCount);
  // i runs row by row: the low 8 bits are x and the rest y, so 515 is x = 3, y = 2. The values are
  // read in full before the first is written back.
  for (S32 i = 0; i < TerrainFile::PointCount; ++i)
    variants[size_t(i)] = mTerrain->getTileVariant(i & 255, i >> 8);
  turn(variants.data());
  for (S32 i = 0; i < TerrainFile::PointCount; ++i)
    mTerrain->setTileVariant(i & 255, i >> 8, variants[size_t(i)]);
  // Holds the square's fields that are carried along to the new place; its other fields are not
  // touched here.
  struct Record {
    Vector<Zone *> zones;
    U16 cliff;
    S32 water;
    U16 word;
    U8 byte;
  };
  std::vector<Record> records(TerrainFile::PointCount);
  for (S32 i = 0; i < TerrainFile::PointCount; ++i) {
    const TerrainSquare &sq = *f.findSquare(0, i & 255, i >> 8);
    records[size_t(i)] = {sq.zoneList, sq.cliffLevel, sq.waterKind, sq.editorWord, sq.editorByte};
  }
  turn(records.data());
  for (S32 i = 0; i < TerrainFile::PointCount; ++i) {
    TerrainSquare &sq = *f.findSquare(0, i & 255, i >> 8);
    const Record &r = records[size_t(i)];
    sq.zoneList = r.zones;
    sq.cliffLevel = r.cliff;
    sq.waterKind = r.water;
    sq.editorWord = r.word;
    sq.editorByte = r.byte;
  }
  // Zone tiles store positions, so they move by -sx where the grids read from +sx. The mask wraps
  // them: tile 5 with sx = 10 gives -5, which becomes 251.
  if (f.zones)
    for (S32 z = 0; z < f.zones->size(); ++z)
      for (Point2I &tile : (*f.zones)[z]->tiles)
        tile.set((tile.x - sx) & 255, (tile.y - sy) & 255);

  // Cliff pieces and water squares are named by their square.
  std::vector<std::pair<SimObject *, std::string>> renamed;
  for (const char *group : {"CliffGroup", "WaterGroup"}) {
    SimSet *set = dynamic_cast<SimSet *>(Sim::findObject(group));
    if (!set)
      continue;
    for (SimObject *obj : *set) {
      const char *name = obj->getName();
      S32 x = 0, y = 0;
      char kind[8] = {};
      // Names are a kind and two numbers of three digits. With sx = 20 and sy = 0, "cliff012200"
      // reads as 12 and 200 and becomes "cliff248200". Objects with other names are left alone.
      if (!name || std::sscanf(name, "%5[a-z]%3d%3d", kind, &x, &y) != 3 ||
          (std::strcmp(kind, "cliff") != 0 && std::strcmp(kind, "water") != 0))
        continue;
      char next[32];
      std::snprintf(next, sizeof(next), "%s%.3d%.3d", kind, (x - sx) & 255, (y - sy) & 255);
      renamed.emplace_back(obj, next);
    }
  }
  // The names are cleared in a pass of their own, because a new name may be the old name of
  // another object in the list, and the two would clash.
  for (auto &r : renamed)
    r.first->assignName("");
  for (auto &r : renamed)
    r.first->assignName(r.second.c_str());
}

void MissionAreaEditor::centerWorld()
{
  if (!mMissionArea) {
    Con::errorf("MissionAreaEditor::cCenterWorld: no MissionArea obj!");
    return;
  }
  SimSet *group = dynamic_cast<SimSet *>(Sim::findObject("missionGroup"));
  if (!group) {
    Con::errorf("MissionAreaEditor::cCenterWorld: no mission group found!");
    return;
  }
  // Snapping first puts the centre on a grid line, so that the terrain can turn by whole squares
  // and the objects move by exactly the same distance. With squares of 8, an area at 16 with
  // extent 96 has its centre at 64, or 8 squares.
  setArea(mMissionArea->getArea());
  const RectI area = mMissionArea->getArea();
  const S32 cx = area.point.x + area.extent.x / 2, cy = area.point.y + area.extent.y / 2;
  // Already centred only when both offsets are 0.
  if (cx == 0 && cy == 0)
    return;

  // Scene objects are gathered during the walk and moved after it. The stack of sets reaches
  // groups nested at any depth.
  std::vector<SceneObject *> moved;
  std::vector<SimSet *> pending{group};
  while (!pending.empty()) {
    SimSet *set = pending.back();
    pending.pop_back();
    for (SimObject *obj : *set) {
      if (TerrainBlock *block = dynamic_cast<TerrainBlock *>(obj)) {
        const S32 sq = std::max(S32(block->getSquareSize()), 1);
        // Wrapped into 0 to 255: a centre at -64 with squares of 8 is -8 squares, which becomes
        // 248. A centre exactly one map width away gives 0, and the grids need no turn.
        const S32 sx = (((cx / sq) % 256) + 256) % 256, sy = (((cy / sq) % 256) + 256) % 256;
        if ((sx || sy) && block == mTerrain && block->getFile()) {
          rotateTerrain(sx, sy);
          // rotateTerrain writes the file's grids directly, so the block's own data has to be
          // brought up to date with them afterwards.
          block->rebuildRegion(0, 0, 255, 255);
          block->updateGridMaterials(0, 0, 255, 255);
          block->buildEmptyMasks();
          block->packEmptySquares();
          block->refreshMaterials();
        }
        // The block itself is not moved, since its contents were turned instead; the height image
        // is made again from the turned map.
        if (block == mTerrain)
          updateTerrain();
      } else if (SceneObject *scene = dynamic_cast<SceneObject *>(obj)) {
        moved.push_back(scene);
      }
      if (SimSet *inner = dynamic_cast<SimSet *>(obj))
        pending.push_back(inner);
    }
  }
  for (SceneObject *obj : moved) {
    MatrixF mat = obj->getTransform();
    Point3F pos;
    mat.getColumn(3, pos);
    mat.setColumn(3, Point3F(pos.x - F32(cx), pos.y - F32(cy), pos.z));
    obj->setTransform(mat);
  }
  char offset[64];
  // Negated as integers, so a zero offset prints as 0 and not as -0.
  std::snprintf(offset, sizeof(offset), "%g %g %g", F32(-cx), F32(-cy), 0.0f);
  Con::executeMethodV(this, 2, "onWorldOffset", offset);
  // Uses the copy taken before the shift. Position 16 less the centre 64 gives -48, half the
  // extent of 96 below 0, so the area is centred and already snapped. This sends onUpdate after
  // onWorldOffset.
  setArea(RectI(area.point.x - cx, area.point.y - cy, area.extent.x, area.extent.y));
}

// ---- script methods ----

ConsoleMethod(MissionAreaEditor, centerWorld, void, 2, 2, "") { object->centerWorld(); }

ConsoleMethod(MissionAreaEditor, getArea, const char *, 2, 2, "")
{
  if (!object->missionArea()) {
    Con::errorf("MissionAreaEditor::cGetArea: no MissionArea obj!");
    return "";
  }
  const RectI &a = object->missionArea()->getArea();
  // The text goes into the console's return buffer because a local array would be gone once the
  // method returns.
  char *buffer = Con::getReturnBuffer(64);
  std::snprintf(buffer, 64, "%d %d %d %d", a.point.x, a.point.y, a.extent.x, a.extent.y);
  return buffer;
}

ConsoleMethod(MissionAreaEditor, setArea, void, 3, 6, "(\"x y w h\") or (x, y, w, h)")
{
  if (!object->missionArea()) {
    Con::errorf("MissionAreaEditor::cSetArea: no MissionArea obj!");
    return;
  }
  RectI area;
  // The count includes the method name and the object, so one string makes 3 and four numbers make
  // 6. Counts of 4 and 5 pass the registered range and end in the error below.
  if (argc == 3) {
    std::sscanf(argv[2], "%d %d %d %d", &area.point.x, &area.point.y, &area.extent.x, &area.extent.y);
  } else if (argc == 6) {
    area = RectI(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]));
  } else {
    Con::errorf("MissionAreaEditor::cSetArea: invalid number of arguments!");
    return;
  }
  object->setArea(area);
}

// The image is a snapshot of the heights, so a script calls this to show changes made to the
// terrain since the last wake.
ConsoleMethod(MissionAreaEditor, updateTerrain, void, 2, 2, "") { object->updateTerrain(); }
