// The world editor's overlay: boxes, gizmo, selection box, plane, handles,
// labels, the pop-up text, the selection rectangle and the paths.
#include "console/core/consoleInternal.h"
#include "console/sim/simSet.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "editor/worldEditor.h"
#include "game/cameraSpline.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/core/guiTypes.h"
#include "lightingSystem/lightInfo.h"
#include "math/mQuat.h"
#include "platform/platformGL.h"
#include "sceneGraph/simPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Corner numbers are bit sets: 4 picks max x, 2 max y and 1 max z, so corner 5 is (max, min, max).
// The faces run min x, max x, min y, max y, min z, max z. Neighbouring entries differ in one bit,
// which keeps each outline on the box's edges. The result of faceOfNormal indexes this table, so
// the order of rows matters too.
const S32 gFaces[6][4] = {{0, 2, 3, 1}, {7, 6, 4, 5}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 4, 6, 2}, {3, 7, 5, 1}};

// A cone along +x: base centre, a ring of twelve points of radius 0.2378,
// the apex at 1.4398.
struct Cone {
  Point3F verts[14];
  S32 tris[48][3];
  Cone()
  {
    verts[0].set(0, 0, 0);
    for (S32 i = 0; i < 12; i++) {
      const F32 a = F32(i) * F32(M_PI) / 6.0f;
      verts[1 + i].set(0, 0.2378f * std::cos(a), 0.2378f * std::sin(a));
    }
    verts[13].set(1.4398f, 0, 0);
    S32 t = 0;
    for (S32 i = 0; i < 12; i++) {
      // The modulo closes the ring: for i = 11, a is 12 and b wraps round to 1. Each edge gives
      // one base triangle around vertex 0 and one side triangle up to the apex, vertex 13.
      const S32 a = 1 + i, b = 1 + (i + 1) % 12;
      tris[t][0] = 0, tris[t][1] = b, tris[t][2] = a, t++;
      tris[t][0] = a, tris[t][1] = b, tris[t][2] = 13, t++;
      // Two degenerate sides per edge keep the table at 48 triangles.
      tris[t][0] = a, tris[t][1] = a, tris[t][2] = 13, t++;
      tris[t][0] = b, tris[t][1] = b, tris[t][2] = 13, t++;
    }
  }
};
const Cone gCone;

void colour(const ColorI &c) { glColor4ub(c.red, c.green, c.blue, c.alpha); }

// Null when there is no local client connection, in which case renderObjectFace excludes no object
// on this ground.
SceneObject *controlObject()
{
  GameConnection *connection = GameConnection::getLocalClientConnection();
  return connection ? connection->getControlObject() : nullptr;
}

} // namespace

// Draws the box as six closed outlines. Each edge belongs to two faces and is therefore drawn
// twice, which makes a translucent colour look denser. The corners from boxCorners have to follow
// the numbering used by gFaces.
void WorldEditor::renderObjectBox(SceneObject *object, const ColorI &color)
{
  Point3F corners[8];
  boxCorners(object, corners);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  colour(color);
  for (const auto &face : gFaces) {
    glBegin(GL_LINE_LOOP);
    for (S32 k : face)
      glVertex3f(corners[k].x, corners[k].y, corners[k].z);
    glEnd();
  }
  dglResetRenderState();
}

void WorldEditor::renderWorldBox(const Box3F &box, const ColorI &color)
{
  Point3F corners[8];
  // Builds the corners in the bit order of gFaces: k = 6 gives max x, max y, min z.
  for (S32 k = 0; k < 8; k++)
    corners[k].set(k & 4 ? box.max.x : box.min.x, k & 2 ? box.max.y : box.min.y, k & 1 ? box.max.z : box.min.z);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  colour(color);
  for (const auto &face : gFaces) {
    glBegin(GL_LINE_LOOP);
    for (S32 k : face)
      glVertex3f(corners[k].x, corners[k].y, corners[k].z);
    glEnd();
  }
  dglResetRenderState();
}

void WorldEditor::renderSelectionBox()
{
  if (!mRenderSelectionBox || mSelected->empty())
    return;
  // Starts from a copy of the first object's world box and grows it to the union of all selected
  // boxes. The early return above guarantees that element 0 exists.
  Box3F box = (*mSelected)[0]->getWorldBox();
  for (S32 i = 1; i < mSelected->size(); i++)
    {
      const Box3F &other = (*mSelected)[i]->getWorldBox();
      box.min.setMin(other.min);
      box.max.setMax(other.max);
    }
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  colour(mSelectionBoxColor);
  for (const auto &face : gFaces) {
    glBegin(GL_LINE_LOOP);
    for (S32 k : face) {
      // Works out the corner from its bits on the spot, with the same numbering as renderWorldBox.
      const Point3F p((k & 4) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                      (k & 1) ? box.max.z : box.min.z);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  dglResetRenderState();
}

// Draws a horizontal square of side mPlaneDim centred on the origin passed in, as a filled quad,
// as grid lines or as both, depending on the two flags.
void WorldEditor::renderPlane(const Point3F &origin)
{
  if (!mRenderPlane && !mRenderPlaneHashes)
    return;
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  colour(mGridColor);
  const F32 half = mPlaneDim * 0.5f;
  const F32 minX = origin.x - half, minY = origin.y - half;
  if (mRenderPlane) {
    glBegin(GL_QUADS);
    glVertex3f(minX, minY, origin.z);
    glVertex3f(minX + mPlaneDim, minY, origin.z);
    glVertex3f(minX + mPlaneDim, minY + mPlaneDim, origin.z);
    glVertex3f(minX, minY + mPlaneDim, origin.z);
    glEnd();
  }
  if (mRenderPlaneHashes) {
    glBegin(GL_LINES);
    // A grid size of zero or less skips this direction, which also keeps the division below from
    // dividing by zero.
    if (mGridSize.x > 0.0f) {
      // Lines sit on world multiples of the grid size, not on offsets from the origin. With origin
      // x 3, plane 50 and grid 10, minX is -22, start is -20 and count is 5, giving lines at -20,
      // -10, 0, 10 and 20. When minX is itself a multiple, the far edge gets no line.
      const F32 start = std::ceil(minX / mGridSize.x) * mGridSize.x;
      const S32 count = S32(std::floor(mPlaneDim / mGridSize.x));
      for (S32 i = 0; i < count; i++) {
        const F32 x = start + F32(i) * mGridSize.x;
        // The small lift in z keeps the lines from fighting with the filled quad for the same
        // depth.
        glVertex3f(x, minY, origin.z + 0.001f);
        glVertex3f(x, minY + mPlaneDim, origin.z + 0.001f);
      }
    }
    if (mGridSize.y > 0.0f) {
      const F32 start = std::ceil(minY / mGridSize.y) * mGridSize.y;
      const S32 count = S32(std::floor(mPlaneDim / mGridSize.y));
      for (S32 i = 0; i < count; i++) {
        const F32 y = start + F32(i) * mGridSize.y;
        glVertex3f(minX, y, origin.z + 0.001f);
        glVertex3f(minX + mPlaneDim, y, origin.z + 0.001f);
      }
    }
    glEnd();
  }
  dglResetRenderState();
}

void WorldEditor::renderAxisGizmo(S32 axisCount)
{
  if (!mAxisGizmoActive || mSelected->empty())
    return;
  // Has to come before the gizmo's centre, axes and length are read. renderAxisGizmoText reads the
  // same fields without refreshing them, so renderScene calls it after this method.
  updateGizmo();
  glDisable(GL_CULL_FACE);
  // Without the depth test the gizmo stays visible when it lies inside or behind objects.
  glDisable(GL_DEPTH_TEST);
  const ColorI colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  const ColorI yellow(255, 255, 0, 255);
  glBegin(GL_LINES);
  for (S32 i = 0; i < axisCount; i++) {
    colour(i == mGizmoAxis ? yellow : colours[i]);
    const Point3F tip = mGizmoCenter + mGizmoAxes[i] * mGizmoLength;
    glVertex3f(mGizmoCenter.x, mGizmoCenter.y, mGizmoCenter.z);
    glVertex3f(tip.x, tip.y, tip.z);
  }
  glEnd();
  // The absolute value keeps a negative gizmo length from mirroring the cones, which would reverse
  // their winding while culling is on.
  const F32 size = std::fabs(mGizmoLength * 0.15f);
  glEnable(GL_CULL_FACE);
  // A single selected object lends the cones its own rotation, except in Move mode with either of
  // the two low modifier bits set. In that case, and with several objects selected, they keep the
  // world axes.
  const bool own = mSelected->size() == 1 && (!(mLastMouseEvent.modifier & 0x03) || mMode != Move);
  for (S32 i = 0; i < axisCount; i++) {
    colour(i == mGizmoAxis ? yellow : colours[i]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    MatrixF placement(true);
    if (own)
      placement = (*mSelected)[0]->getTransform();
    // Replaces the object's position, so that only its orientation is kept. With a gizmo length of
    // 10 the line ends at 10, while the cone's base sits at 8.5 and, scaled by 1.5, its apex
    // reaches about 10.66, just past the line.
    placement.setPosition(mGizmoCenter + mGizmoAxes[i] * (mGizmoLength * 0.85f));
    dglMultMatrix(&placement);
    // The cone is modelled along +x. A quarter turn about z points it along y, and a negative
    // quarter turn about y points it along z.
    if (i == 1)
      glRotatef(90.0f, 0, 0, 1);
    else if (i == 2)
      glRotatef(-90.0f, 0, 1, 0);
    glBegin(GL_TRIANGLES);
    for (const auto &tri : gCone.tris)
      for (S32 k : tri) {
        const Point3F &v = gCone.verts[k];
        glVertex3f(v.x * size, v.y * size, v.z * size);
      }
    glEnd();
    glPopMatrix();
  }
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
}

void WorldEditor::renderAxisGizmoText()
{
  GuiControlProfile *profile = mProfile;
  if (!profile || !profile->mFont)
    return;
  const char *letters[3] = {"x", "y", "z"};
  for (S32 i = 0; i < 3; i++) {
    Point3F screen;
    // An axis tip that cannot be projected to the screen simply loses its label; the others are
    // still drawn.
    if (!project(mGizmoCenter + mGizmoAxes[i] * mGizmoLength, &screen))
      continue;
    const S32 x = S32(screen.x), y = S32(screen.y);
    const S32 h = S32(profile->mFont->getHeight());
    if (i == mGizmoAxis) {
      dglDrawRectFillPoints(Point2I(x - 3, y + 2), Point2I(x + 8, y + h + 3), profile->mFillColor);
      dglDrawRectPoints(Point2I(x - 3, y + 2), Point2I(x + 8, y + h + 3), profile->fontColorHL());
    }
    dglSetBitmapModulation((i == mGizmoAxis ? profile->fontColorHL() : profile->fontColor()).toColorF());
    dglDrawText(profile->mFont, Point2I(x, y), letters[i]);
  }
}

// Fills the one box face that the normal selects. The depth test is off while it is drawn, so the
// object's own surface cannot hide it, and is switched on again afterwards.
void WorldEditor::renderFaceSelection(SceneObject *object, const Point3F &normal, const ColorI &color)
{
  const S32 face = faceOfNormal(object, normal);
  Point3F corners[8];
  boxCorners(object, corners);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  colour(color);
  glBegin(GL_QUADS);
  for (S32 k : gFaces[face])
    glVertex3f(corners[k].x, corners[k].y, corners[k].z);
  glEnd();
  glEnable(GL_DEPTH_TEST);
  dglResetRenderState();
}

// Draws an object's icon and label at a point already projected to the screen. The player's
// control object and hidden objects get neither.
void WorldEditor::renderObjectFace(SceneObject *object, const Point3F &screenPoint)
{
  if (object == controlObject() || object->isHidden())
    return;
  // Classes without an entry of their own use the default one, so info is valid from here on.
  ClassInfo *info = findClassInfo(object);
  if (!info)
    info = &mDefaultClassInfo;
  const Point2I point(S32(screenPoint.x), S32(screenPoint.y));
  bool drawn = false;
  Point2I centre = point;
  if (mRenderObjHandle) {
    TextureHandle *handle;
    // Locked takes precedence over selected, and selected over the plain icon. Each falls back
    // separately to the default class's icon for the same state, so a class may supply just some
    // of the three.
    if (object->isLocked())
      handle = info->lockedHandle ? &info->lockedHandle : &mDefaultClassInfo.lockedHandle;
    else if (object->isSelected())
      handle = info->selectHandle ? &info->selectHandle : &mDefaultClassInfo.selectHandle;
    else
      handle = info->defaultHandle ? &info->defaultHandle : &mDefaultClassInfo.defaultHandle;
    // Even the default icon may be missing. Then drawn stays false and the label is placed as if
    // icons were switched off.
    if (*handle) {
      const S32 w = S32(handle->getWidth()), h = S32(handle->getHeight());
      dglClearBitmapModulation();
      dglDrawBitmap(*handle, Point2I(point.x - w / 2, point.y - h / 2));
      drawn = true;
    }
  }
  if (mRenderObjText && mProfile && mProfile->mFont) {
    const char *text = expandObjectText(object, mObjTextFormat);
    // Without an icon the label starts at the point itself. With one it is centred: a 40 pixel
    // wide text at x 100 starts at x 80, 3 pixels below the icon's centre.
    Point2I at = point;
    if (drawn)
      at = Point2I(centre.x - S32(mProfile->mFont->getStrWidth(text)) / 2, centre.y + 3);
    dglSetBitmapModulation(mObjectTextColor.toColorF());
    dglDrawText(mProfile->mFont, at, text);
  }
}

void WorldEditor::renderMousePopupInfo()
{
  const std::string text = mousePopupText();
  if (text.empty() || !mProfile || !mProfile->mFont || !mCurrentCursor)
    return;
  GFont *font = mProfile->mFont;
  const S32 w = S32(font->getStrWidth(text.c_str()));
  const S32 x = mLastMouseEvent.mousePoint.x;
  // Puts the text at the cursor image's lower edge: with the mouse at y 200, a cursor 32 high and
  // its hot spot at 4, the text starts at 228.
  const S32 y = mLastMouseEvent.mousePoint.y + mCurrentCursor->getExtent().y - mCurrentCursor->getHotSpot().y;
  // The background goes first so that the text lands on top of it, with a margin of 2 pixels at
  // the sides and 1 above and below.
  if (mRenderPopupBackground)
    dglDrawRectFillPoints(Point2I(x - w / 2 - 2, y - 1), Point2I(x + w / 2 + 2, y + S32(font->getHeight()) + 1),
                          mPopupBackgroundColor);
  dglSetBitmapModulation(mPopupTextColor.toColorF());
  dglDrawText(font, Point2I(x - w / 2, y), text.c_str());
}

namespace {

// Searches depth first and stops at the first hit, so a path counts as selected when any marker
// nested inside it is.
bool anySelected(SimObject *object)
{
  if (object->isSelected())
    return true;
  if (SimSet *set = dynamic_cast<SimSet *>(object))
    for (SimObject *child : *set)
      if (anySelected(child))
        return true;
  return false;
}

// Gathers markers from nested sets too, in the order of the tree. The stable sort in
// renderSplinePath keeps that order between markers with equal sequence numbers.
void collectMarkers(SimSet *set, std::vector<Marker *> &out)
{
  for (SimObject *child : *set) {
    if (Marker *marker = dynamic_cast<Marker *>(child))
      out.push_back(marker);
    if (SimSet *inner = dynamic_cast<SimSet *>(child))
      collectMarkers(inner, out);
  }
}

void renderSplinePath(Path *path)
{
  std::vector<Marker *> markers;
  collectMarkers(path, markers);
  std::stable_sort(markers.begin(), markers.end(), [](Marker *a, Marker *b) { return a->mSeqNum < b->mSeqNum; });
  CameraSpline spline;
  for (Marker *marker : markers) {
    const CameraSpline::Knot::Type type = marker->mKnotType == 1   ? CameraSpline::Knot::POSITION_ONLY
                                          : marker->mKnotType == 2 ? CameraSpline::Knot::KINK
                                                                   : CameraSpline::Knot::NORMAL;
    spline.push_back(new CameraSpline::Knot(marker->getTransform().getPosition(), QuatF(marker->getTransform()), 1.0f,
                                            type,
                                            marker->mSmoothingType ? CameraSpline::Knot::SPLINE
                                                                   : CameraSpline::Knot::LINEAR));
  }
  // Fewer than two knots form no segment to draw.
  if (spline.size() < 2)
    return;
  F32 t = 0.0f;
  // Both copies are made before either is inserted, as pushing one would change what back()
  // returns. Markers A B C become C A B C A. Starting at t = 1 and stopping at 4 draws A to B to C
  // and back to A, and the extra knot in front lets the curve enter A as it does when coming from
  // C.
  if (path->mIsLooping) {
    CameraSpline::Knot *front = new CameraSpline::Knot(*spline.front());
    CameraSpline::Knot *back = new CameraSpline::Knot(*spline.back());
    spline.push_back(front);
    spline.push_front(back);
    t = 1.0f;
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // A flat triangle in the knot's xy plane with its tip towards +y; the knot's rotation then turns
  // it to face along the marker's orientation.
  const Point3F arrow[3] = {{-0.15f, -0.25f, 0}, {0, 0.25f, 0}, {0.15f, -0.25f, 0}};
  while (t < F32(spline.size() - 1)) {
    CameraSpline::Knot knot;
    spline.value(t, &knot);
    // The next arrow lies about 2 units further along the curve, so spacing follows distance and
    // not the number of markers.
    const F32 next = spline.advanceDist(t, 2.0f);
    MatrixF turn;
    knot.mRotation.setMatrix(turn);
    Point3F corners[3];
    for (S32 i = 0; i < 3; i++) {
      turn.mulV(arrow[i], corners[i]);
      corners[i] += knot.mPosition;
    }
    // The first pass draws a solid outline, the second a faint fill at 0.2 alpha.
    for (S32 pass = 0; pass < 2; pass++) {
      glPolygonMode(GL_FRONT_AND_BACK, pass == 0 ? GL_LINE : GL_FILL);
      glLineWidth(1.0f);
      glColor4f(0, 1, 0, pass == 0 ? 1.0f : 0.2f);
      glBegin(GL_TRIANGLES);
      for (const Point3F &c : corners)
        glVertex3f(c.x, c.y, c.z);
      glEnd();
    }
    // If the spline makes no progress, leaving here prevents an endless loop.
    if (next <= t)
      break;
    t = next;
  }
  // The polygon mode is global GL state; everything drawn later expects filled polygons.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_BLEND);
}

} // namespace

// Walks the whole tree below the object, children before the object itself, and draws those paths
// that are selected or contain something selected. A null object is accepted, so a missing
// MissionGroup draws nothing.
void WorldEditor::renderPaths(SimObject *object)
{
  if (!object)
    return;
  if (SimSet *set = dynamic_cast<SimSet *>(object))
    for (SimObject *child : *set)
      renderPaths(child);
  if (Path *path = dynamic_cast<Path *>(object))
    if (anySelected(path))
      renderSplinePath(path);
}

// Draws the 3D overlay first, then switches to screen coordinates for labels, icons and the drag
// rectangle. Besides drawing, it clamps selected objects to the mission area and rebuilds the drag
// selection, so calling it changes editor state.
void WorldEditor::renderScene(const RectI &updateRect)
{
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glMatrixMode(GL_PROJECTION);
  // Both matrices are saved here and restored at the end, so the caller gets its own projection
  // and view back. An early return added in between would have to pop them as well.
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  LightManager::renderEditorLightBoxes(this);
  renderPaths(Sim::findObject("MissionGroup"));

  for (S32 i = 0; i < mSelected->size(); i++) {
    SceneObject *object = (*mSelected)[i];
    // The object under the mouse gets its box further down, in a mouse-over colour. Skipping it
    // here also means it is not clamped during this pass.
    if (object == mHitObject)
      continue;
    object->clampToMissionArea();
    renderObjectBox(object, mObjSelectColor);
  }
  // These are the objects the drag rectangle held at the previous render, because the set is
  // refilled only in the object loop below.
  for (S32 i = 0; i < mDragSelected->size(); i++)
    renderObjectBox((*mDragSelected)[i], mObjSelectColor);
  if (mHitObject) {
    renderObjectBox(mHitObject, mSelected->objInSet(mHitObject) ? mObjMouseOverSelectColor : mObjMouseOverColor);
    // A face is highlighted only while scaling a single selected object with no gizmo axis under
    // the mouse.
    if (mMode == Scale && getGizmoAxis() < 0 && mSelected->size() == 1)
      renderFaceSelection(mHitObject, mHitInfo.normal, mFaceSelectColor);
  }
  if (!mSelected->empty()) {
    if (mAxisGizmoActive)
      renderAxisGizmo(gizmoAxisCount());
    renderSelectionBox();
    // The centroid has to be brought up to date before it positions the plane.
    mSelected->updateCentroid();
    renderPlane(mObjectsUseBoxCenter ? mSelected->getBoxCentroid() : mSelected->getCentroid());
  }
  // From here on drawing uses screen coordinates, and 3D positions have to go through project
  // first.
  dglSetClipRect(updateRect);
  if (!mSelected->empty() && mAxisGizmoActive)
    renderAxisGizmoText();
  // Emptied so the loop below can refill it from the current rectangle; objects that have left the
  // rectangle drop out this way.
  if (isDragSelecting())
    mDragSelected->clear();

  const RectI &rect = dragRect();
  for (SceneObject *object = gServerContainer.getFirstObject(); object;
       object = gServerContainer.getNextObject(object)) {
    if (!object->getTypeMask() || object->isDeleted() || objClassIgnored(object))
      continue;
    Point3F at(0, 0, 0);
    if (mObjectsUseBoxCenter) {
      // The centre is the mean of the eight corners, hence the factor 0.125. It follows the
      // object's rotation, and can differ from the transform position used otherwise.
      Point3F corners[8];
      boxCorners(object, corners);
      for (const Point3F &c : corners)
        at += c;
      at *= 0.125f;
    } else {
      at = object->getTransform().getPosition();
    }
    Point3F screen;
    if (!project(at, &screen))
      continue;
    // Tests the object's projected point, not its whole box. The right and bottom edges are
    // exclusive: a rectangle at x 10 with width 5 takes 10 up to but not including 15. Objects
    // already selected are left out.
    if (isDragSelecting() && screen.x >= rect.point.x && screen.x < rect.point.x + rect.extent.x &&
        screen.y >= rect.point.y && screen.y < rect.point.y + rect.extent.y && !mSelected->objInSet(object))
      mDragSelected->addObject(object);
    renderObjectFace(object, screen);
  }
  if (mShowMousePopupInfo && mMouseDown)
    renderMousePopupInfo();
  // Drawn after the icons and labels so that they cannot cover it.
  if (isDragSelecting())
    dglDrawRect(rect, mDragRectColor);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
