/*
 * Draws a picture that is wiped away clockwise from the top middle as time runs, as triangles from
 * the centre over the part still left. onAdd lays out tick coordinates along the border once; each
 * Render then turns the current time into a border point, snaps it to the ticks and steps from
 * tick to tick up to the end point. The walk compares coordinates exactly, so its points must be
 * values from the tick sets. The last distinct start point is kept between frames for the end of
 * the run.
 */
#include "game/Timer/kvBmpTimer.h"

#include <cmath>
#include <cstdio>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "game/Timer/kvTimerManager.h"
#include "platform/platformGL.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVBmpTimer);

namespace {

const F32 kQuarter = 1.5707964f;
const F32 kFull = 6.2831855f;

// The set's value nearest to v; the smaller on a tie; the ends beyond them.
F32 Snap(const std::set<F32> &set, F32 v)
{
  if (set.empty())
    return v;
  auto above = set.lower_bound(v);
  if (above == set.begin())
    return *above;
  if (above == set.end())
    return *set.rbegin();
  const F32 below = *std::prev(above);
  return (*above - v) < (v - below) ? *above : below;
}

// Returns v itself when nothing larger exists; NextSmaller does the same at the low end.
F32 NextLarger(const std::set<F32> &set, F32 v)
{
  auto it = set.upper_bound(v);
  return it == set.end() ? v : *it;
}

F32 NextSmaller(const std::set<F32> &set, F32 v)
{
  auto it = set.lower_bound(v);
  return it == set.begin() ? v : *std::prev(it);
}

} // namespace

KVBmpTimer::KVBmpTimer() : mTextureName(StringTable->insert("")) {}
KVBmpTimer::~KVBmpTimer() = default;

void KVBmpTimer::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("KVBmpTimer", "Fields for the bitmap timer class");
  addProtectedField("texture", TypeFilename, Offset(mTextureName, KVBmpTimer), SetTexture, nullptr, 1, nullptr,
                    "Sets the texture to use for the bitmap timer");
  addProtectedField("tickDistance", TypeF32, Offset(mTickDistance, KVBmpTimer), SetTickDistanceField, nullptr, 1,
                    nullptr, "Distance to next tick vertex");
  addProtectedField("renderExt", TypePoint2F, Offset(mExtent, KVBmpTimer), SetExtentField, nullptr, 1, nullptr,
                    "Rectangle that is rendered to");
  endGroup("KVBmpTimer");
}

// A picture that can't be loaded or registered leaves the old texture in place. This setter and
// the next two return false even on success, which tells the console not to write the field
// itself.
bool KVBmpTimer::SetTexture(void *object, const char *data)
{
  KVBmpTimer *timer = static_cast<KVBmpTimer *>(object);
  GBitmap *bitmap = data && data[0] ? GBitmap::load(data) : nullptr;
  if (!bitmap)
    return false;
  TextureRecord *record = TextureManager::registerBitmapTexture(data, bitmap, false);
  if (!record)
    return false;
  timer->mTexture = TextureHandle(record);
  timer->mTextureName = StringTable->insert(data);
  return false;
}

// Zero, negative or non-numeric text keeps the old distance. BuildTicks reads the value in onAdd,
// so set it before the object is added.
bool KVBmpTimer::SetTickDistanceField(void *object, const char *data)
{
  const F32 value = F32(dAtof(data));
  if (value > 0.0f)
    static_cast<KVBmpTimer *>(object)->mTickDistance = value;
  return false;
}

bool KVBmpTimer::SetExtentField(void *object, const char *data)
{
  F32 w = 0.0f, h = 0.0f;
  // Both numbers must be there and positive: "200 100" is taken, while "200" alone gives one match
  // and changes nothing.
  if (data && std::sscanf(data, "%g %g", &w, &h) == 2 && w > 0.0f && h > 0.0f)
    static_cast<KVBmpTimer *>(object)->mExtent.set(w, h);
  return false;
}

bool KVBmpTimer::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (!BuildTicks()) {
    // Without ticks there is nothing to draw, so the timer leaves the manager before the add is
    // refused.
    KVTimerManager::GetSingleton()->RemoveTimer(this);
    return false;
  }
  return true;
}

void KVBmpTimer::onRemove()
{
  mTextureName = StringTable->insert("");
  mXTicks.clear();
  mYTicks.clear();
  Parent::onRemove();
}

// Crosses the ray from the centre with one border edge: 0 top, 1 right, 2 bottom, 3 left. Angle 0
// points up and grows clockwise, as y runs downwards. The ray is half a diagonal long, enough to
// reach the corners. The point may be written even when the answer is false.
bool KVBmpTimer::HitEdge(F32 angle, S32 edge, Point2F &hit) const
{
  const F32 w = mExtent.x, h = mExtent.y;
  const Point2F corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const Point2F a = corners[edge], b = corners[(edge + 1) % 4];
  const Point2F d(mRadius * std::sin(angle), -mRadius * std::cos(angle));
  const Point2F e(b.x - a.x, b.y - a.y);
  const F32 denominator = e.x * d.y - e.y * d.x;
  // The ray runs parallel to the edge, and dividing would blow up.
  if (std::fabs(denominator) <= 0.0001f)
    return false;
  const F32 u = (d.x * (a.y - mCentre.y) - d.y * (a.x - mCentre.x)) / denominator;
  if (u < 0.0f || u > 1.0f)
    return false;
  hit.set(a.x + u * e.x, a.y + u * e.y);
  F32 t;
  if (std::fabs(d.x) > 0.0001f)
    t = (hit.x - mCentre.x) / d.x;
  else if (std::fabs(d.y) > 0.0001f)
    t = (hit.y - mCentre.y) / d.y;
  else
    return false;
  // Refuses crossings behind the centre. In a 100 by 100 rectangle, half a turn meets the top
  // edge's line at u 0.5, but t is about -0.71; the bottom edge gives 0.71 and is taken.
  return t >= 0.0f && t <= 1.0f;
}

bool KVBmpTimer::BuildTicks()
{
  const F32 w = mExtent.x, h = mExtent.y;
  if (!(w > 0.0f) || !(h > 0.0f) || !(mTickDistance > 0.0001f))
    return false;
  mCentre.set(w / 2.0f, h / 2.0f);
  mRadius = std::sqrt(mCentre.x * mCentre.x + mCentre.y * mCentre.y);
  mXTicks.clear();
  mYTicks.clear();
  const F32 step = mTickDistance / mRadius;
  for (S32 i = 0;; i++) {
    const F32 angle = F32(i) * step;
    if (angle > kQuarter)
      break;
    Point2F hit;
    if (!HitEdge(angle, 0, hit) && !HitEdge(angle, 1, hit)) {
      mCentre.set(0.0f, 0.0f);
      mRadius = 0.0f;
      mXTicks.clear();
      mYTicks.clear();
      return false;
    }
    mXTicks.insert(hit.x);
    mYTicks.insert(hit.y);
  }
  // Copies, because a mirrored y is larger than its source and a loop over the set itself would
  // visit it again.
  const std::set<F32> xs = mXTicks, ys = mYTicks;
  for (F32 v : xs)
    mXTicks.insert(2.0f * mCentre.x - v);
  for (F32 v : ys)
    mYTicks.insert(2.0f * mCentre.y - v);
  return true;
}

Point2F KVBmpTimer::PointAt(F32 time) const
{
  const F32 span = mEnd - mStart;
  // An empty or negative span counts as finished. With start 0 and end 60, time 15 gives 0.25, a
  // quarter turn, which is the middle of the right edge before snapping.
  F32 fraction = span > 0.0f ? (time - mStart) / span : 1.0f;
  fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
  const F32 angle = fraction * kFull;
  Point2F hit(mCentre);
  for (S32 edge = 0; edge < 4; edge++)
    if (HitEdge(angle, edge, hit))
      break;
  return Point2F(Snap(mXTicks, hit.x), Snap(mYTicks, hit.y));
}

// One step clockwise: right along the top, down the right side, left along the bottom, up the left
// side. The sides are tested first, so a corner turns into the next edge; the top right corner,
// for example, goes down. The equality tests work because Snap returns set members.
Point2F KVBmpTimer::StepTick(const Point2F &p) const
{
  if (mXTicks.empty() || mYTicks.empty())
    return p;
  const F32 minX = *mXTicks.begin(), maxX = *mXTicks.rbegin();
  const F32 minY = *mYTicks.begin(), maxY = *mYTicks.rbegin();
  Point2F next(p);
  if (p.x == maxX) {
    if (p.y == maxY)
      next.x = NextSmaller(mXTicks, p.x);
    else
      next.y = NextLarger(mYTicks, p.y);
  } else if (p.x == minX) {
    if (p.y == minY)
      next.x = NextLarger(mXTicks, p.x);
    else
      next.y = NextSmaller(mYTicks, p.y);
  } else if (p.y == minY) {
    next.x = NextLarger(mXTicks, p.x);
  } else {
    next.x = NextSmaller(mXTicks, p.x);
  }
  return next;
}

Point2F KVBmpTimer::ToTexCoord(const Point2F &p) const
{
  const F32 texW = F32(mTexture.getTexWidth()), texH = F32(mTexture.getTexHeight());
  F32 u = 0.0f, v = 0.0f;
  if (texW > 0.0f && texH > 0.0f) {
    // Scales from the rectangle to the image, then to the texture, which may be larger. With an
    // extent of 96, getWidth 48 and getTexWidth 64, x 96 gives 0.75.
    u = p.x * (F32(mTexture.getWidth()) / mExtent.x) / texW;
    v = p.y * (F32(mTexture.getHeight()) / mExtent.y) / texH;
  }
  return Point2F(u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u), v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
}

void KVBmpTimer::BuildWipe(std::vector<Vertex> &triangles)
{
  triangles.clear();
  if (mXTicks.empty() || mYTicks.empty())
    return;
  Point2F p = PointAt(mCurrent);
  const Point2F q = PointAt(mEnd - mStart);
  const F32 elapsed = GetElapsedTime();
  const F32 total = GetTotalTime();
  // Start and end snap to the same point, and a walk from there goes the whole round. With mStart
  // 0 and total 60, that is right at 0.1 elapsed, but at 59.9 it would bring the full picture
  // back, so the second half keeps the last distinct point.
  if (p.x == q.x && p.y == q.y && (elapsed - mStart) > (total - elapsed))
    p = mLastPoint;
  else
    mLastPoint = p;
  // A walk that never meets the end point (too few ticks) stops after one round.
  const size_t limit = 2 * (mXTicks.size() + mYTicks.size()) + 4;
  Point2F current = p;
  for (size_t i = 0; i < limit; i++) {
    const Point2F next = StepTick(current);
    triangles.push_back({current, ToTexCoord(current)});
    triangles.push_back({mCentre, ToTexCoord(mCentre)});
    triangles.push_back({next, ToTexCoord(next)});
    // Tested after the triangle is added, so the piece touching the end point is drawn and a walk
    // starting at the end point still goes round.
    if (next.x == q.x && next.y == q.y)
      break;
    current = next;
  }
}

void KVBmpTimer::Render(const Point2I &offset)
{
  std::vector<Vertex> triangles;
  BuildWipe(triangles);
  glPushMatrix();
  glTranslatef(F32(offset.x), F32(offset.y), 0.0f);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mTexture.getGLTexture());
  // White leaves the texture's own colours unchanged under the default modulation.
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GL_TRIANGLES);
  for (const Vertex &v : triangles) {
    glTexCoord2f(v.uv.x, v.uv.y);
    glVertex2f(v.point.x, v.point.y);
  }
  glEnd();
  // Leaves texturing and blending off and lighting on, whatever they were before the call.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glPopMatrix();
}

} // namespace KVG
