/*
 * Draws controls that follow game objects across the play view, as plain bitmaps or with the
 * object's health added as a bar or a dial. onRender drives each frame: UpdateTarget looks the
 * target up by id and has PositionOnScreen find an anchor in the world, project it and place the
 * control; then the bitmap and RenderTarget are drawn, and RestoreBounds ends the pass. The two
 * health classes supply their own RenderTarget and share HealthShare. The dial is drawn from a
 * vertex table, so radius or tickDistance must have been written once before it shows.
 */
#include "game/UI/kvGuiTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "collision/collision.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "dgl/dgl.h"
#include "game/UI/cCmpGodCam.h"
#include "game/UI/kvCamera.h"
#include "game/UI/kvControl.h"
#include "game/gameConnection.h"
#include "game/UI/mapInfo.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "math/mMathFn.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"
#include "sim/sceneObject.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVGuiTarget);
IMPLEMENT_CONOBJECT(KVHealthBar);
IMPLEMENT_CONOBJECT(KVHealthClock);

KVHealthClock::ClockValidator KVHealthClock::clockValidator;

namespace {

constexpr F32 kTwoPi = 6.2831855f;
constexpr U32 WaterObjectType = 0x40;

// The play view whose saved matrices place every target control.
KVControl *playView() { return dynamic_cast<KVControl *>(Sim::findObject("PlayGui")); }

// Linear in all four channels, alpha included: t = 0 gives a, t = 1 gives b. t is not clamped
// here; the callers keep it within 0..1.
ColorF mix(const ColorF &a, const ColorF &b, F32 t)
{
  return ColorF(a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t,
                a.alpha + (b.alpha - a.alpha) * t);
}

void glColor(const ColorF &c) { glColor4f(c.red, c.green, c.blue, c.alpha); }

// With the view's camera inside an interior, a point outside its bounds is
// behind the walls: what stands there is not marked on the view.
bool behindInsideWalls(const Point3F &anchor)
{
  // Each link may be missing (no connection, another kind of camera, no god camera component). The
  // answer is then false, so the target stays marked.
  GameConnection *connection = GameConnection::getConnectionToServer();
  KVCamera *camera = connection ? dynamic_cast<KVCamera *>(connection->getCameraObject()) : nullptr;
  CCmpGodCam *god = camera ? dynamic_cast<CCmpGodCam *>(camera->GetCameraComponent()) : nullptr;
  if (!god || !god->IsInside())
    return false;
  const Box3F &b = god->GetInsideBounds();
  // The bounds themselves count as inside. Written as a negated "inside" test, so a coordinate
  // that is not a number counts as outside.
  return !(anchor.x >= b.min.x && anchor.x <= b.max.x && anchor.y >= b.min.y && anchor.y <= b.max.y &&
           anchor.z >= b.min.z && anchor.z <= b.max.z);
}

} // namespace

// ---- base -----------------------------------------------------------------------------------

KVGuiTarget::KVGuiTarget() { mForcedExtent = mBounds.extent; }

void KVGuiTarget::initPersistFields()
{
  // Registered before the control's own "extent", so that the name reaches
  // the forced extent.
  addField("extent", TypePoint2I, Offset(mForcedExtent, KVGuiTarget), 1, nullptr, "Sets the forced extent for the object.");
  // A simulation object id; 0 means no target, and a visible control without one is deleted when
  // it is next rendered.
  addField("target", TypeS32, Offset(mTarget, KVGuiTarget));
  addField("renderFront", TypeBool, Offset(mRenderFront, KVGuiTarget));
  addField("worldOffset", TypePoint3F, Offset(mWorldOffset, KVGuiTarget));
  addField("screenOffset", TypePoint2I, Offset(mScreenOffset, KVGuiTarget));
  addField("bboxHeight", TypeBool, Offset(mBBoxHeight, KVGuiTarget));
  addField("alpha", TypeF32, Offset(mAlpha, KVGuiTarget));
  Parent::initPersistFields();
}

KVGameObj *KVGuiTarget::GetTargetObject() const
{
  // Looked up anew on each call instead of keeping a pointer, so a deleted target gives null. An
  // id that names something other than a KVGameObj gives null as well.
  return mTarget ? dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(mTarget))) : nullptr;
}

// The offset passed in is ignored, because the position comes from the target. When UpdateTarget
// returns false the bounds are already as they should be; when it returns true, RestoreBounds must
// run on the way out, even for a control that is not shown.
void KVGuiTarget::onRender(Point2I, const RectI &)
{
  if (!mVisible || !UpdateTarget())
    return;
  if (mShown) {
    dglSetClipRect(mBounds);
    const bool textured = mTextureObject.getGLTexture() != 0;
    if (mRenderFront && textured) {
      dglSetBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, mAlpha));
      dglDrawBitmapStretch(mTextureObject, mBounds);
    }
    // Cleared before the content is drawn, so that the bitmap's alpha does not carry over into
    // what RenderTarget draws.
    dglClearBitmapModulation();
    RenderTarget(mBounds.point);
    if (!mRenderFront && textured) {
      dglSetBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, mAlpha));
      dglDrawBitmapStretch(mTextureObject, mBounds);
    }
  }
  RestoreBounds();
}

void KVGuiTarget::DeleteAfterPass()
{
  // A control already on its way out, or not registered yet, is left alone, so repeated calls in
  // later frames do no harm.
  if (isDeletePending() || !isProperlyAdded())
    return;
  // Held here, the deletion waits for a sim event: the loops of the canvas
  // and the panels over their children finish first.
  SimDeletionHold hold(this);
  deleteObject();
}

bool KVGuiTarget::UpdateTarget()
{
  // Starts from the forced extent every frame, so the shrink below cannot add up. A forced extent
  // of 64 x 64 is placed and drawn as 62 x 62, and RestoreBounds brings it back to 64 x 64 with
  // its corner one pixel further up and left.
  mBounds.extent = mForcedExtent;
  if (isDeletePending())
    return false;
  KVGameObj *target = GetTargetObject();
  // Leaves before the shrink, so no RestoreBounds is due on this path.
  if (!target) {
    DeleteAfterPass();
    return false;
  }
  mBounds.point.x += 1;
  mBounds.point.y += 1;
  mBounds.extent.x -= 2;
  mBounds.extent.y -= 2;
  if (PositionOnScreen(target))
    return true;
  RestoreBounds();
  return false;
}

void KVGuiTarget::RestoreBounds()
{
  mBounds.point.x -= 1;
  mBounds.point.y -= 1;
  mBounds.extent.x += 2;
  mBounds.extent.y += 2;
}

Point3F KVGuiTarget::AnchorOf(SceneObject *target) const
{
  const Point3F p = target->getPosition();
  // The terrain height only centres the ray, which runs from 1000 above it to 1000 below. If the
  // ray hits nothing, the terrain height itself serves as the ground.
  const F32 h = getTerrainHeightAt(p.x, p.y);
  KVGameObj *object = dynamic_cast<KVGameObj *>(target);
  const char *dataName = object ? object->GetDataBlockName() : nullptr;
  const U32 mask = dataName && !dStricmp(dataName, "FishHut") ? WaterObjectType : U32(KVGameObj::WalkingObjectType);
  RayHit hit;
  F32 z = h;
  if (gClientContainer.castRay(Point3F(p.x, p.y, h + 1000.0f), Point3F(p.x, p.y, h - 1000.0f), mask, &hit))
    z = hit.point.z;
  Point3F anchor = Point3F(p.x, p.y, z) + mWorldOffset;
  if (mBBoxHeight) {
    const Box3F &box = target->getWorldBox();
    // Adds the height of the box, not its top coordinate: a box from z 12 to z 17 lifts the anchor
    // by 5 above the ground found.
    anchor.z += box.max.z - box.min.z;
  }
  return anchor;
}

bool KVGuiTarget::PlaceOnView(const Point2F &window, const Point2I &extent, const Point2I &screenOffset,
                              const S32 viewport[4], Point2I *topLeft)
{
  const S32 width = extent.x, height = extent.y;
  // Centres with whole-pixel halves. Window point (400, 300) and extent 62 x 62 without a screen
  // offset give the corner (369, 269).
  S32 left = S32(window.x) - width / 2 + screenOffset.x;
  S32 top = S32(window.y) - height / 2 + screenOffset.y;
  // The saved width or height may be negative, so the edges are sorted first: y 600 with height
  // -600 gives a top of 0 and a bottom of 600.
  const S32 edgeL = std::min(viewport[0], viewport[0] + viewport[2]);
  const S32 edgeR = std::max(viewport[0], viewport[0] + viewport[2]);
  const S32 edgeT = std::min(viewport[1], viewport[1] + viewport[3]);
  const S32 edgeB = std::max(viewport[1], viewport[1] + viewport[3]);
  bool onView = true;
  // Each side is tested by itself, so a control past a corner is parked on both axes. With the
  // left edge at 0 and a width of 62, a left of -71 ends at -9, which is off the view, and is
  // moved to -62. On the right and bottom, a control that would show just one pixel already counts
  // as off.
  if (edgeL >= left + width) {
    left = edgeL - width;
    onView = false;
  }
  if (edgeT >= top + height) {
    top = edgeT - height;
    onView = false;
  }
  if (left >= edgeR - 1) {
    left = edgeR;
    onView = false;
  }
  if (top >= edgeB - 1) {
    top = edgeB;
    onView = false;
  }
  topLeft->set(left, top);
  return onView;
}

bool KVGuiTarget::PositionOnScreen(SceneObject *target)
{
  KVControl *view = playView();
  if (!view || !target)
    return false;
  const Point3F anchor = AnchorOf(target);
  Point3F window;
  // Uses the matrices and viewport that the view saved, so both come from the same 3-D pass.
  view->project(anchor, &window);
  Point2I topLeft;
  const S32 *viewport = view->getSavedViewport();
  bool onView = PlaceOnView(Point2F(window.x, window.y), mBounds.extent, mScreenOffset, viewport, &topLeft);
  if (onView && behindInsideWalls(anchor)) {
    // Parked past the view's left edge, as a target off the view is.
    topLeft.set(std::min(viewport[0], viewport[0] + viewport[2]) - mBounds.extent.x, topLeft.y);
    onView = false;
  }
  // Stored even when the answer is false, so that a target off the view really sits at its parking
  // place instead of where it was last seen.
  mBounds.point = topLeft;
  return onView;
}

// ---- mouse: passed on to the parent --------------------------------------------------------

#define KV_PASS_TO_PARENT(handler)                                                                                     \
  void KVGuiTarget::handler(const GuiEvent &event)                                                                     \
  {                                                                                                                    \
    if (GuiControl *parent = getParent())                                                                              \
      parent->handler(event);                                                                                          \
  }

// Each handler hands the event on unchanged. Without a parent the event is dropped.
KV_PASS_TO_PARENT(onMouseUp)
KV_PASS_TO_PARENT(onMouseDown)
KV_PASS_TO_PARENT(onMouseMove)
KV_PASS_TO_PARENT(onMouseDragged)
KV_PASS_TO_PARENT(onRightMouseUp)
KV_PASS_TO_PARENT(onRightMouseDragged)
KV_PASS_TO_PARENT(onMiddleMouseDown)
KV_PASS_TO_PARENT(onMiddleMouseUp)
KV_PASS_TO_PARENT(onMiddleMouseDragged)
#undef KV_PASS_TO_PARENT

void KVGuiTarget::onMouseEnter(const GuiEvent &event)
{
  // The flag is set before the parent is told, so a parent that asks IsMouseOver in its handler
  // gets the new state.
  mMouseOver = true;
  if (GuiControl *parent = getParent())
    parent->onMouseEnter(event);
}

void KVGuiTarget::onMouseLeave(const GuiEvent &event)
{
  mMouseOver = false;
  if (GuiControl *parent = getParent())
    parent->onMouseLeave(event);
}

bool KVGuiTarget::onMouseWheelUp(const GuiEvent &event)
{
  // The parent's answer is returned, so the wheel counts as handled only if the parent handled it;
  // without a parent the answer is false.
  GuiControl *parent = getParent();
  return parent && parent->onMouseWheelUp(event);
}

bool KVGuiTarget::onMouseWheelDown(const GuiEvent &event)
{
  GuiControl *parent = getParent();
  return parent && parent->onMouseWheelDown(event);
}

void KVGuiTarget::onRightMouseDown(const GuiEvent &event)
{
  if (GuiControl *parent = getParent())
    parent->onMouseDown(event);
}

// ---- health bar -----------------------------------------------------------------------------

F32 HealthShare(KVGameObj *object)
{
  // 30 of 120 gives 0.25. A maximum of 0 is caught before the division, and the clamp keeps health
  // above the maximum or below 0 from drawing outside the bar or past a full turn.
  const F32 max = object->GetMaxHealth();
  if (max == 0.0f)
    return 1.0f;
  return std::clamp(object->GetHealth() / max, 0.0f, 1.0f);
}

void KVHealthBar::initPersistFields()
{
  addField("leftHealthColorFull", TypeColorF, Offset(mLeftFull, KVHealthBar));
  addField("leftHealthColorEmpty", TypeColorF, Offset(mLeftEmpty, KVHealthBar));
  addField("rightHealthColorFull", TypeColorF, Offset(mRightFull, KVHealthBar));
  addField("rightHealthColorEmpty", TypeColorF, Offset(mRightEmpty, KVHealthBar));
  addField("healthPosition", TypePoint2I, Offset(mHealthPosition, KVHealthBar));
  addField("healthExtent", TypePoint2I, Offset(mHealthExtent, KVHealthBar));
  Parent::initPersistFields();
}

void KVHealthBar::RenderTarget(Point2I offset)
{
  KVGameObj *target = GetTargetObject();
  if (!target)
    return;
  // The bar may reach beyond the control, so the clip rectangle set by onRender is replaced by one
  // that starts further left or up for a negative healthPosition and is at least as large as
  // healthExtent.
  RectI clip = mBounds;
  if (mHealthPosition.x < 0)
    clip.point.x += mHealthPosition.x;
  if (mHealthPosition.y < 0)
    clip.point.y += mHealthPosition.y;
  clip.extent.x = std::max(clip.extent.x, mHealthExtent.x);
  clip.extent.y = std::max(clip.extent.y, mHealthExtent.y);
  dglSetClipRect(clip);

  const F32 f = HealthShare(target);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const F32 x0 = F32(offset.x + mHealthPosition.x), y0 = F32(offset.y + mHealthPosition.y);
  const F32 x1 = x0 + F32(mHealthExtent.x), y1 = y0 + F32(mHealthExtent.y);
  // The bar splits at the health share: with x0 = 100, a width of 40 and a share of 0.25, xf is
  // 110. The end colours fade from empty to full with the same share, so the default left end is
  // then (0.75, 0.25, 0).
  const F32 xf = x0 + f * (x1 - x0);
  const ColorF left = mix(mLeftEmpty, mLeftFull, f);
  const ColorF right = mix(mRightEmpty, mRightFull, f);
  const ColorF fill = mix(left, right, f);
  // Two quads in one batch: the filled part shaded from left to fill, then the lost health in
  // opaque black from xf to x1.
  glBegin(GL_QUADS);
  glColor(left);
  glVertex2f(x0, y0);
  glVertex2f(x0, y1);
  glColor(fill);
  glVertex2f(xf, y1);
  glVertex2f(xf, y0);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  glVertex2f(xf, y0);
  glVertex2f(xf, y1);
  glVertex2f(x1, y1);
  glVertex2f(x1, y0);
  glEnd();
  glFlush();
}

// ---- health clock ---------------------------------------------------------------------------

void KVHealthClock::initPersistFields()
{
  addField("center", TypePoint2F, Offset(mCenter, KVHealthClock));
  // One validator serves both fields: it needs no field id, since it rebuilds the whole table from
  // the object.
  addFieldWithValidator("radius", TypeF32, Offset(mRadius, KVHealthClock), &clockValidator);
  addFieldWithValidator("tickDistance", TypeF32, Offset(mTickDistance, KVHealthClock), &clockValidator);
  addField("centerColor", TypeColorF, Offset(mCenterColor, KVHealthClock));
  addField("outsideStartColor", TypeColorF, Offset(mOutsideStart, KVHealthClock));
  addField("outsideEndColor", TypeColorF, Offset(mOutsideEnd, KVHealthClock));
  addField("backgroundColor", TypeColorF, Offset(mBackground, KVHealthClock));
  addField("arrowLengthFar", TypeF32, Offset(mArrowFar, KVHealthClock));
  addField("arrowLengthShort", TypeF32, Offset(mArrowShort, KVHealthClock));
  addField("arrowAngle", TypeF32, Offset(mArrowAngle, KVHealthClock));
  addField("arrowColor", TypeColorF, Offset(mArrowColor, KVHealthClock));
  Parent::initPersistFields();
}

void KVHealthClock::ClockValidator::validateType(SimObject *object, void *)
{
  if (KVHealthClock *clock = dynamic_cast<KVHealthClock *>(object))
    clock->BuildTable();
}

// Copies mCenter and the two outside colours into the vertices, so a later write to those fields
// reaches the rim at the next radius or tickDistance write. With radius 20 and tickDistance 5 the
// step is 0.25 radians, which gives 26 rim vertices (0 to 6.25) and the closing one.
void KVHealthClock::BuildTable()
{
  mClockVertices.clear();
  // Also catches a value that is not a number. The corrected 1 is written back into the field.
  if (!(mTickDistance > 0.0f))
    mTickDistance = 1.0f;
  // A radius of 0 or below (or not a number) would step by no angle or
  // backwards: one rim vertex, then the closing one.
  mTickAngle = mRadius > 0.0f ? mTickDistance / mRadius : std::numeric_limits<F32>::infinity();
  for (F32 a = 0.0f; a < kTwoPi; a += mTickAngle) {
    const F32 t = a / kTwoPi;
    const ColorF c = mix(mOutsideStart, mOutsideEnd, t);
    const F32 radius = mRadius > 0.0f ? mRadius : 0.0f;
    mClockVertices.push_back(
        {mCenter.x + std::sin(a) * radius, mCenter.y - std::cos(a) * radius, c.red, c.green, c.blue, c.alpha});
    // A step too small to move a on would never end.
    if (a + mTickAngle == a)
      break;
  }
  // The closing vertex shares its place with the first but carries the end colour. Reusing the
  // first vertex would shade the last slice back to the start colour.
  const Vertex &first = mClockVertices.front();
  mClockVertices.push_back({first.x, first.y, mOutsideEnd.red, mOutsideEnd.green, mOutsideEnd.blue, mOutsideEnd.alpha});
}

void KVHealthClock::RenderTarget(Point2I offset)
{
  KVGameObj *target = GetTargetObject();
  // The table stays empty, and the step 0, until a validated field is first written; nothing is
  // drawn until then.
  if (!target || mClockVertices.empty() || mTickAngle == 0.0f)
    return;
  dglSetClipRect(mBounds);
  const F32 filled = HealthShare(target) * kTwoPi;
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor(mCenterColor);
  const F32 ox = F32(offset.x), oy = F32(offset.y);
  const Point2F c(ox + mCenter.x, oy + mCenter.y);
  // Starting at the centre makes the first triangle empty, so the loops need no special case for
  // the first vertex.
  Point2F previous = c;
  const U32 count = mClockVertices.size();
  U32 i = 0;
  F32 a = 0.0f;
  glBegin(GL_TRIANGLES);
  // Walks the rim until the angle reaches the health share. With 0.25 radian steps and half health
  // (about 3.14), vertices 0 to 12 are drawn in their own colours and i ends at 13.
  if (filled > 0.0f) {
    while (i < count) {
      const Vertex &v = mClockVertices[i];
      glColor4f(v.r, v.g, v.b, v.a);
      const Point2F point(ox + v.x, oy + v.y);
      glVertex2f(c.x, c.y);
      glVertex2f(point.x, point.y);
      glVertex2f(previous.x, previous.y);
      previous = point;
      ++i;
      if (a >= filled)
        break;
      a += mTickAngle;
      if (a >= filled)
        break;
    }
  }
  glColor(mBackground);
  // Goes on from where the coloured part stopped: previous still holds its last rim point, so the
  // two parts meet without a gap.
  for (U32 j = i; j < count; ++j) {
    const Point2F point(ox + mClockVertices[j].x, oy + mClockVertices[j].y);
    glVertex2f(c.x, c.y);
    glVertex2f(point.x, point.y);
    glVertex2f(previous.x, previous.y);
    previous = point;
  }
  glEnd();

  // The hand points at the last coloured rim vertex, or at 12 o'clock when no health is left.
  const Vertex &last = mClockVertices[i > 0 ? i - 1 : 0];
  Point2F d(last.x - mCenter.x, last.y - mCenter.y);
  const F32 length = std::sqrt(d.x * d.x + d.y * d.y);
  // With a radius of 0 the rim lies on the centre and there is no direction; d then stays 0 and
  // the hand has no length.
  if (length > 0.0f)
    d = Point2F(d.x / length, d.y / length);
  const Point2F tip(ox + mCenter.x + d.x * mArrowFar, oy + mCenter.y + d.y * mArrowFar);
  glColor(mArrowColor);
  glBegin(GL_LINES);
  glVertex2f(c.x, c.y);
  glVertex2f(tip.x, tip.y);
  glEnd();
  // arrowAngle is in degrees and is applied to either side: 30 gives about 0.52 radians each way.
  const F32 b = mArrowAngle * M_PI_F / 180.0f;
  glBegin(GL_TRIANGLES);
  glVertex2f(tip.x, tip.y);
  glVertex2f(ox + mCenter.x + std::sin(a - b) * mArrowShort, oy + mCenter.y - std::cos(a - b) * mArrowShort);
  glVertex2f(ox + mCenter.x + std::sin(a + b) * mArrowShort, oy + mCenter.y - std::cos(a + b) * mArrowShort);
  glEnd();
  glFlush();
}

} // namespace KVG
