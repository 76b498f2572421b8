/*
 * Turns a set of face planes into a closed convex solid and then answers queries on it. Faces go
 * in first through addFace; buildWindings then intersects the planes for corners, orders each
 * face's corners into a loop, derives the edges and checks them, each step relying on the one
 * before. The results live in mFaces, where polygons refer to planes and to runs of the index
 * list, and mStatus records the outcome. Plane normals point out of the solid, so a negative
 * distance means inside.
 */
#include "collision/convexBrush.h"

#include "console/core/console.h"
#include "platform/platformGL.h"
#include "platform/glCalls.h"

#include <cmath>
#include <cstdio>

namespace {

// Slack for corners that rounding puts just outside a plane, and also the least depth
// validateEdges asks of a convex edge.
const F32 PointInsideTolerance = 0.005f;
const F32 WindingTolerance = 0.005f;

} // namespace

ConvexBrush::ConvexBrush() : mRotation(EulerF(0.0f, 0.0f, 0.0f)) { mDebugInfo = StringTable->insert(""); }

ConvexBrush::~ConvexBrush() = default;

void ConvexBrush::setStatus(S32 status, const char *message)
{
  mStatus = status;
  mDebugInfo = StringTable->insert(message, true);
}

// Adds a face with no corners yet and pushes its texture record in step, so that
// mFaces.mPolyList[i] and mTexInfos[i] belong together.
void ConvexBrush::addFace(const PlaneF &plane)
{
  mFaces.begin(0, 0);
  OptimizedPolyList::Poly &poly = mFaces.mPolyList.last();
  poly.plane = S32(mFaces.addPlane(plane));
  poly.object = nullptr;
  poly.vertexStart = 0;
  poly.vertexCount = 0;
  TexGen tex;
  tex.texture = StringTable->insert("");
  mTexInfos.push_back(tex);
}

void ConvexBrush::addFace(const PlaneF &plane, const PlaneF &sPlane, const PlaneF &tPlane, F32 texScaleX,
                          F32 texScaleY, const char *texture)
{
  addFace(plane);
  TexGen &tex = mTexInfos.last();
  tex.sPlane[0] = sPlane.x, tex.sPlane[1] = sPlane.y, tex.sPlane[2] = sPlane.z, tex.sPlane[3] = sPlane.d;
  tex.tPlane[0] = tPlane.x, tex.tPlane[1] = tPlane.y, tex.tPlane[2] = tPlane.z, tex.tPlane[3] = tPlane.d;
  tex.texScale[0] = texScaleX;
  tex.texScale[1] = texScaleY;
  tex.texture = StringTable->insert(texture ? texture : "");
}

void ConvexBrush::addFace(const PlaneF &plane, const PlaneF &sPlane, const PlaneF &tPlane, F32 texScaleX,
                          F32 texScaleY, const char *texture, U32 material)
{
  addFace(plane, sPlane, tPlane, texScaleX, texScaleY, texture);
  mFaces.mPolyList.last().material = material;
}

// Solves the three plane equations, normal . x + d = 0, by cross products. For the planes x = 1, y
// = 2, z = 3 the d values are -1, -2, -3, den is 1 and out becomes (1, 2, 3). A den near zero
// means the planes have no single common point, and out is left alone.
bool ConvexBrush::intersectPlanes(const PlaneF &p, const PlaneF &q, const PlaneF &r, Point3F &out) const
{
  const Point3F qr = mCross(q, r), rp = mCross(r, p), pq = mCross(p, q);
  const F32 den = mDot(p, qr);
  if (std::fabs(den) < 1e-7f)
    return false;
  out = -(qr * p.d + rp * q.d + pq * r.d) / den;
  return true;
}

// Tries each triple of planes once and keeps the points that lie inside all planes. A cube's 6
// planes make 20 triples: 12 contain an opposite pair and have no intersection, the other 8 give
// the corners, and each face collects 4 in no particular winding order.
bool ConvexBrush::buildPoints()
{
  const S32 planeCount = mFaces.mPlaneList.size();
  Vector<Vector<U32>> planePoints;
  planePoints.setSize(planeCount);
  for (S32 i = 0; i < planeCount; i++) {
    for (S32 j = i + 1; j < planeCount; j++) {
      for (S32 k = j + 1; k < planeCount; k++) {
        Point3F point;
        if (!intersectPlanes(mFaces.mPlaneList[i], mFaces.mPlaneList[j], mFaces.mPlaneList[k], point))
          continue;
        bool inside = true;
        for (const PlaneF &plane : mFaces.mPlaneList) {
          if (!(plane.distToPlane(point) < PointInsideTolerance)) {
            inside = false;
            break;
          }
        }
        if (!inside)
          continue;
        const U32 index = mFaces.addPoint(point);
        for (S32 f : {i, j, k}) {
          // Where more than three planes meet, several triples yield the same corner, and a
          // repeated index would spoil the winding.
          if (!planePoints[f].contains(index))
            planePoints[f].push_back(index);
        }
      }
    }
  }
  // Faces take the corner lists by position (welded planes leave later faces
  // without corners).
  for (S32 f = 0; f < mFaces.mPolyList.size(); f++) {
    OptimizedPolyList::Poly &poly = mFaces.mPolyList[f];
    poly.vertexStart = U32(mFaces.mIndexList.size());
    poly.vertexCount = f < planeCount ? U32(planePoints[f].size()) : 0;
    if (f < planeCount) {
      for (U32 index : planePoints[f])
        mFaces.mIndexList.push_back(index);
    }
  }
  return true;
}

// Orders the corners around their average point by walking from one to the next. Each step
// considers the corners on one side of the plane that holds the current corner, the centre and the
// normal, and takes the one at the smallest angle, which has the largest dot. On a square the
// opposite corner lies on that plane and is skipped, one neighbour is on the wrong side, and the
// other wins with a dot of 0.
bool ConvexBrush::createWinding(const Vector<U32> &corners, const Point3F &normal, Vector<U32> &winding)
{
  winding.clear();
  if (corners.size() < 3)
    return false;
  Point3F centre(0.0f, 0.0f, 0.0f);
  for (U32 index : corners)
    centre += mFaces.mVertexList[index];
  centre /= F32(corners.size());

  Vector<U32> remaining(corners);
  winding.push_back(remaining.last());
  remaining.decrement();
  while (!remaining.empty()) {
    const Point3F &w = mFaces.mVertexList[winding.last()];
    Point3F u = w - centre;
    u.normalize();
    const PlaneF edgePlane(w, centre, centre + normal);
    S32 best = -1;
    F32 bestDot = 0.0f;
    for (S32 i = 0; i < remaining.size(); i++) {
      const Point3F &p = mFaces.mVertexList[remaining[i]];
      if (edgePlane.distToPlane(p) < WindingTolerance)
        continue;
      Point3F dir = p - centre;
      dir.normalize();
      const F32 dot = mDot(dir, u);
      if (best < 0 || dot > bestDot) {
        best = i;
        bestDot = dot;
      }
    }
    if (best < 0) {
      // A single leftover corner can only go in the last place, so it needs no side test.
      if (remaining.size() == 1) {
        winding.push_back(remaining[0]);
        return true;
      }
      Con::errorf("ConvexBrush::createWinding(): was unable to find the next winding point");
      for (S32 i = 0; i < winding.size(); i++) {
        const Point3F &p = mFaces.mVertexList[winding[i]];
        Con::printf("   point %d (%g, %g, %g)", winding[i], p.x, p.y, p.z);
      }
      for (S32 i = 0; i < remaining.size(); i++) {
        const Point3F &p = mFaces.mVertexList[remaining[i]];
        Con::printf("   point %d (%g, %g, %g)", remaining[i], p.x, p.y, p.z);
      }
      return false;
    }
    winding.push_back(remaining[best]);
    remaining.erase(U32(best));
  }
  return true;
}

void ConvexBrush::addEdge(U16 a, U16 b, U32 face)
{
  // Two faces may run along their shared edge in opposite directions; sorting the ends lets both
  // find the same record. The first face fills slot 0, the second slot 1.
  const S32 lo = a < b ? a : b, hi = a < b ? b : a;
  OptimizedPolyList::Edge *edge = nullptr;
  for (OptimizedPolyList::Edge &e : mFaces.mEdgeList) {
    if (e.vertex[0] == lo && e.vertex[1] == hi) {
      edge = &e;
      break;
    }
  }
  if (!edge) {
    edge = &mFaces.mEdgeList.push_back(OptimizedPolyList::Edge());
    edge->vertex[0] = lo;
    edge->vertex[1] = hi;
  }
  if (edge->face[0] < 0)
    edge->face[0] = S32(face);
  else if (edge->face[1] < 0)
    edge->face[1] = S32(face);
}

// Walks each wound loop and closes it between last corner and first. This needs faces with
// corners, which buildWindings has checked beforehand.
bool ConvexBrush::buildEdges()
{
  for (S32 f = 0; f < mFaces.mPolyList.size(); f++) {
    const OptimizedPolyList::Poly &poly = mFaces.mPolyList[f];
    const U32 *corners = &mFaces.mIndexList[poly.vertexStart];
    for (U32 i = 0; i + 1 < poly.vertexCount; i++)
      addEdge(U16(corners[i]), U16(corners[i + 1]), U32(f));
    addEdge(U16(corners[0]), U16(corners[poly.vertexCount - 1]), U32(f));
  }
  return true;
}

bool ConvexBrush::validateEdges()
{
  // An edge with one face means the surface is open. This pass comes first because the next one
  // uses face[1] as an index.
  for (const OptimizedPolyList::Edge &edge : mFaces.mEdgeList) {
    if (edge.face[1] < 0) {
      setStatus(Concave, "There are missing faces on this brush. This is caused by having concave edges in the brush.");
      return false;
    }
  }
  for (OptimizedPolyList::Edge &edge : mFaces.mEdgeList) {
    const OptimizedPolyList::Poly &first = mFaces.mPolyList[edge.face[0]];
    const PlaneF &second = mFaces.mPlaneList[mFaces.mPolyList[edge.face[1]].plane];
    edge.state = OptimizedPolyList::EdgeConvex;
    for (U32 i = 0; i < first.vertexCount; i++) {
      const S32 corner = S32(mFaces.mIndexList[first.vertexStart + i]);
      if (corner == edge.vertex[0] || corner == edge.vertex[1])
        continue;
      // A face is flat, so one corner off the edge is enough to test: it has to lie at least 0.005
      // behind the second face's plane. On a unit cube it is at -1; a coplanar neighbour gives 0
      // and counts as concave. The loop over edges goes on, so each gets its state.
      if (!(second.distToPlane(mFaces.mVertexList[corner]) <= -PointInsideTolerance)) {
        edge.state = OptimizedPolyList::EdgeConcave;
        setStatus(Concave, "Found some concave edges on this brush.");
      }
      break;
    }
  }
  return mStatus != Concave;
}

// A failure leaves a status other than Unprocessed, so calling again returns false at once.
bool ConvexBrush::buildWindings()
{
  if (mStatus != Unprocessed)
    return false;
  const S32 planeCount = mFaces.mPlaneList.size();
  if (planeCount <= 3) {
    char message[512];
    snprintf(message, sizeof(message),
             "This brush only has %d planes which is insufficent to create a convex volume. Possibly a badly "
             "formatted .map?",
             planeCount);
    setStatus(ShortPlanes, message);
    return false;
  }
  buildPoints();
  // Also catches two faces that share a welded plane, since the last face then has no corner list.
  for (const OptimizedPolyList::Poly &poly : mFaces.mPolyList) {
    if (poly.vertexCount < 3) {
      setStatus(BadFaces, "There are bad faces on this brush. This is most likely caused by a flat or "
                          "non-volumetric brush.");
      return false;
    }
  }
  for (OptimizedPolyList::Poly &poly : mFaces.mPolyList) {
    Vector<U32> corners, winding;
    for (U32 i = 0; i < poly.vertexCount; i++)
      corners.push_back(mFaces.mIndexList[poly.vertexStart + i]);
    if (!createWinding(corners, mFaces.mPlaneList[poly.plane], winding)) {
      setStatus(BadWindings,
                "Unable to generate windings for some of the faces. This is often caused by having brushes that "
                "are too thin.");
      return false;
    }
    for (U32 i = 0; i < poly.vertexCount; i++)
      mFaces.mIndexList[poly.vertexStart + i] = winding[i];
  }
  buildEdges();
  if (!validateEdges())
    return false;
  calcBounds();
  if (mStatus != Unprocessed)
    return false;
  mStatus = Good;
  return true;
}

// Divides the geometry by scale, which must not be zero. With 32, a point at x = 64 moves to 2 and
// a plane's d of -64 becomes -2, while normals stay as they are. The change is made in place, so
// repeated calls compound.
void ConvexBrush::setBrushScale(F32 scale)
{
  mBrushScale = scale;
  const F32 inv = 1.0f / scale;
  for (Point3F &p : mFaces.mVertexList)
    p *= inv;
  for (PlaneF &plane : mFaces.mPlaneList)
    plane.d *= inv;
  calcBounds();
}

void ConvexBrush::calcBounds()
{
  if (mFaces.mVertexList.empty())
    return;
  mBounds.min.set(1e10f, 1e10f, 1e10f);
  mBounds.max.set(-1e10f, -1e10f, -1e10f);
  for (const Point3F &p : mFaces.mVertexList) {
    mBounds.min.setMin(p);
    mBounds.max.setMax(p);
  }
}

bool ConvexBrush::getPolyList(AbstractPolyList *list)
{
  if (mFaces.mVertexList.empty() || mFaces.mPolyList.empty()) {
    Con::errorf("ConvexBrush::getPolyList(): no verts or faces");
    return false;
  }
  PlaneTransformer transformer;
  transformer.set(mTransform, Point3F(1.0f, 1.0f, 1.0f));
  for (S32 i = 0; i < mFaces.mPolyList.size(); i++) {
    const OptimizedPolyList::Poly &poly = mFaces.mPolyList[i];
    if (poly.vertexCount < 3) {
      Con::errorf("ConvexBrush::getPolyList(): ran into a face with less than 3 verts");
      continue;
    }
    list->begin(0, U32(i));
    for (U32 j = 0; j < poly.vertexCount; j++) {
      Point3F p;
      mTransform.mulP(mFaces.mVertexList[mFaces.mIndexList[poly.vertexStart + j]], p);
      list->vertex(list->addPoint(p));
    }
    PlaneF plane;
    transformer.transform(mFaces.mPlaneList[poly.plane], plane);
    list->setPlane(list->addPlane(plane));
    list->end();
  }
  return true;
}

// Clips the segment against the planes in brush space, keeping the latest entry and the earliest
// exit. Across a cube from -1 to 1, a ray from x = 3 to x = -3 has distances 2 and -4 at the +x
// plane, an entry at 2/6, and -4 and 2 at the -x plane, an exit at 4/6; the hit is at t = 1/3. A
// ray that starts inside has no entry and returns false.
bool ConvexBrush::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  if (mStatus == Deleted)
    return false;
  MatrixF inverse(mTransform);
  inverse.inverse();
  Point3F s, e;
  inverse.mulP(start, s);
  inverse.mulP(end, e);
  s.convolveInverse(mScale);
  e.convolveInverse(mScale);

  // Fractions kept as numerator / denominator and compared crosswise.
  F32 enterNum = -0.01f, enterDen = 1.0f, exitNum = 1.01f, exitDen = 1.0f;
  S32 entryPlane = -1;
  bool lastWasEntry = false, anyCrossing = false;
  for (S32 i = 0; i < mFaces.mPlaneList.size(); i++) {
    const PlaneF &plane = mFaces.mPlaneList[i];
    const F32 ds = plane.distToPlane(s), de = plane.distToPlane(e);
    if (ds * de > 0.0f) {
      // Wholly outside one plane is enough for a miss; wholly inside, the plane sets no limit.
      if (ds > 0.0f)
        return false;
      continue;
    }
    const F32 num = std::fabs(ds), den = std::fabs(ds - de);
    if (den == 0.0f)
      continue; // both ends on the plane
    bool entry;
    if (ds > 0.0f)
      entry = true;
    else if (ds < 0.0f)
      entry = false;
    else
      entry = anyCrossing ? !lastWasEntry : false;
    anyCrossing = true;
    lastWasEntry = entry;
    if (entry) {
      // Entering after the nearest exit means the ray passes the solid by.
      if (num * exitDen > exitNum * den)
        return false;
      if (num * enterDen > enterNum * den) {
        enterNum = num, enterDen = den;
        entryPlane = i;
      }
    } else {
      if (num * enterDen < enterNum * den)
        return false;
      if (num * exitDen < exitNum * den)
        exitNum = num, exitDen = den;
    }
  }
  if (entryPlane < 0)
    return false;
  if (info) {
    info->t = enterNum / enterDen;
    const PlaneF &plane = mFaces.mPlaneList[entryPlane];
    info->normal.set(plane.x, plane.y, plane.z);
    for (const OptimizedPolyList::Poly &poly : mFaces.mPolyList) {
      if (poly.plane == entryPlane) {
        info->material = poly.material;
        break;
      }
    }
  }
  return true;
}

bool ConvexBrush::debugRenderFace(U32 face, bool withLightMap)
{
  if (face >= U32(mFaces.mPolyList.size())) {
    Con::errorf("ConvexBrush::debugRenderFace(): face is outside range");
    return false;
  }
  const OptimizedPolyList::Poly &poly = mFaces.mPolyList[face];
  if (poly.vertexCount < 3)
    return false;
  const TexGen &tex = mTexInfos[face];
  const PlaneF &plane = mFaces.mPlaneList[poly.plane];
  if (withLightMap)
    glActiveTextureARB(GL_TEXTURE1_ARB);
  // Draws the face as a fan from corner 0: 5 corners give the triangles (0, 1, 2), (0, 2, 3) and
  // (0, 3, 4), each with its own lighting index.
  for (U32 i = 1; i + 1 < poly.vertexCount; i++) {
    const U32 lightIndex = poly.triangleLightingStart + i - 1;
    const bool lit = withLightMap && lightIndex < U32(mFaces.mTriangleLightingList.size());
    if (lit)
      glBindTexture(GL_TEXTURE_2D, mFaces.mTriangleLightingList[lightIndex].texture);
    // One begin/end pair per triangle, because OpenGL does not allow a texture bind between the
    // two.
    glBegin(GL_TRIANGLES);
    glNormal3f(plane.x, plane.y, plane.z);
    const U32 corners[3] = {0, i, i + 1};
    for (U32 c : corners) {
      const Point3F &p = mFaces.mVertexList[mFaces.mIndexList[poly.vertexStart + c]];
      const F32 s = tex.sPlane[0] * p.x + tex.sPlane[1] * p.y + tex.sPlane[2] * p.z + tex.sPlane[3];
      const F32 t = tex.tPlane[0] * p.x + tex.tPlane[1] * p.y + tex.tPlane[2] * p.z + tex.tPlane[3];
      glMultiTexCoord2fARB(GL_TEXTURE0_ARB, s, t);
      if (lit) {
        const OptimizedPolyList::TriangleLighting &light = mFaces.mTriangleLightingList[lightIndex];
        Point3F q;
        mLightMapTransform.mulP(p, q);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB,
                             light.sPlane[0] * q.x + light.sPlane[1] * q.y + light.sPlane[2] * q.z + light.sPlane[3],
                             light.tPlane[0] * q.x + light.tPlane[1] * q.y + light.tPlane[2] * q.z + light.tPlane[3]);
      }
      glVertex3fv(&p.x);
    }
    glEnd();
  }
  if (withLightMap)
    glActiveTextureARB(GL_TEXTURE0_ARB);
  return true;
}
