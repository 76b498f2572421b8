// Mesh collision queries and the convex hull of a mesh; the shape's
// per-detail hull accelerators.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/convex.h"
#include "console/core/console.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

namespace {

// Answers collision queries against a mesh's triangles and builds the byte-coded hull that a shape
// detail collides with. The mesh queries turn a frame number into a vertex range, then walk the
// frame's triangles and hand them to a poly list or a ConvexFeature. Rays are clipped instead
// against the planes that buildConvexHull caches on the mesh. TSShape::getAccelerator makes a
// detail's hull on first demand: it gathers the getFeatures output of the detail's meshes, welds
// it and codes the surroundings of each vertex as a byte string, which emitFeatures later decodes.
bool degenerate(U32 a, U32 b, U32 c) { return a == b || b == c || a == c; }

// The vertex range of a frame, or false when the mesh does not hold it.
bool frameRange(const TSMesh &mesh, S32 frame, S32 &first, S32 &count)
{
  // The product is taken in 64 bits so that a large one cannot wrap and pass. With 8 vertices per
  // frame and 24 in verts, frame 2 passes (24 <= 24) and frame 3 fails (32).
  if (frame < 0 || !mesh.verts.address() || S64(frame + 1) * mesh.vertsPerFrame > mesh.verts.size())
    return false;
  first = frame * mesh.vertsPerFrame;
  count = mesh.vertsPerFrame;
  return true;
}

// The indices arrive with the frame base already added by forEachTriangle, so one too large for
// its frame would reach into the next frame's vertices. With first 8 and count 8, only 8 to 15
// pass.
bool inFrame(U32 a, U32 b, U32 c, S32 first, S32 count)
{
  const U32 end = U32(first + count);
  return a >= U32(first) && b >= U32(first) && c >= U32(first) && a < end && b < end && c < end;
}

} // namespace

// ---- mesh queries ----

bool TSMesh::buildPolyList(S32 frame, AbstractPolyList *list, U32 &surfaceKey)
{
  S32 first, count;
  if (!list || !frameRange(*this, frame, first, count))
    return false;
  U32 base = 0;
  // Only the first point's index is kept, so addPoint has to number the points consecutively. With
  // base 20 and first 8, mesh vertex 10 becomes list point 22.
  for (S32 i = 0; i < count; i++) {
    const U32 index = list->addPoint(verts[first + i]);
    if (i == 0)
      base = index;
  }
  forEachTriangle(frame, [&](U32 a, U32 b, U32 c, const Primitive &prim) {
    if (degenerate(a, b, c) || !inFrame(a, b, c, first, count))
      return;
    const U32 va = base + (a - U32(first)), vb = base + (b - U32(first)), vc = base + (c - U32(first));
    // The key is the caller's own counter and grows by one per emitted triangle, so it runs on
    // across meshes; skipped triangles use up no key.
    list->begin(prim.matIndex & Primitive::MaterialMask, surfaceKey++);
    list->vertex(va);
    list->vertex(vb);
    list->vertex(vc);
    list->setPlaneFromVertices(va, vb, vc);
    list->end();
  });
  return true;
}

bool TSMesh::getFeatures(S32 frame, const MatrixF &mat, const Point3F &, ConvexFeature *feature, U32 &)
{
  S32 first, count;
  if (!feature || !frameRange(*this, frame, first, count))
    return false;
  // The results are appended and their indices shifted by base, which lets several meshes share
  // one feature.
  const S32 base = feature->mVertexList.size();
  feature->mVertexList.setSize(U32(base + count));
  for (S32 i = 0; i < count; i++)
    mat.mulP(verts[first + i], feature->mVertexList[base + i]);
  // Vertices alone count as a result: a frame with points but no usable triangle still answers
  // true.
  bool added = count > 0;
  forEachTriangle(frame, [&](U32 a, U32 b, U32 c, const Primitive &) {
    if (degenerate(a, b, c) || !inFrame(a, b, c, first, count))
      return;
    const S32 ia = base + S32(a) - first, ib = base + S32(b) - first, ic = base + S32(c) - first;
    ConvexFeature::Face face;
    face.normal = PlaneF(feature->mVertexList[ia], feature->mVertexList[ib], feature->mVertexList[ic]);
    face.vertex[0] = ia, face.vertex[1] = ib, face.vertex[2] = ic;
    feature->mFaceList.push_back(face);
    const S32 corners[3] = {ia, ib, ic};
    for (S32 e = 0; e < 3; e++) {
      // Edges are stored with the smaller index first, so two neighbouring triangles that walk
      // their shared edge in opposite directions yield the same pair and it is kept once.
      const S32 v0 = getMin(corners[e], corners[(e + 1) % 3]), v1 = getMax(corners[e], corners[(e + 1) % 3]);
      bool present = false;
      for (const ConvexFeature::Edge &edge : feature->mEdgeList)
        if (edge.vertex[0] == v0 && edge.vertex[1] == v1) {
          present = true;
          break;
        }
      if (!present)
        feature->mEdgeList.push_back(ConvexFeature::Edge{{v0, v1}});
    }
    added = true;
  });
  return added;
}

void TSMesh::support(S32 frame, const Point3F &v, F32 *currentMaxDot, Point3F *currentSupport)
{
  S32 first, count;
  if (!currentMaxDot || !currentSupport || !frameRange(*this, frame, first, count))
    return;
  for (S32 i = 0; i < count; i++) {
    const F32 dot = mDot(verts[first + i], v);
    // The maximum is read as well as written, so the caller must set it first and can then chain
    // several meshes. On a tie the earlier vertex stays.
    if (dot > *currentMaxDot) {
      *currentMaxDot = dot;
      *currentSupport = verts[first + i];
    }
  }
}

bool TSMesh::castRay(S32 frame, const Point3F &start, const Point3F &end, RayHit *info)
{
  // The planes are built by the first ray; if that yields none, planesPerFrame stays 0 and the
  // next check turns the ray away.
  if (planeNormals.empty())
    buildConvexHull();
  if (planesPerFrame <= 0 || frame < 0 || S64(frame + 1) * planesPerFrame > S64(planeNormals.size()))
    return false;
  // The crossings computed below lie between 0 and 1. Starting just outside that range lets a
  // crossing at exactly 0 still register as the entry.
  F32 entry = -0.01f, exit = 1.01f;
  S32 entryPlane = -1;
  const S32 first = frame * planesPerFrame;
  for (S32 i = first; i < first + planesPerFrame; i++) {
    const F32 d1 = mDot(planeNormals[i], start) - planeConstants[i];
    const F32 d2 = mDot(planeNormals[i], end) - planeConstants[i];
    if (d1 * d2 > 0.0f) {
      if (d1 > 0.0f)
        return false; // both in front
      continue;       // both behind: no constraint
    }
    if (std::fabs(d1) <= 0.0001f && std::fabs(d2) <= 0.0001f)
      continue; // the ray lies in the plane
    // The distances have opposite signs or one is zero, so this is the fraction of the segment
    // before the plane: d1 = 3 and d2 = -1 give 0.75.
    const F32 t = std::fabs(d1) / std::fabs(d1 - d2);
    if (d1 > 0.0f) {
      if (t > entry) {
        entry = t;
        entryPlane = i;
      }
    } else if (t < exit) {
      exit = t;
    }
    // The segment leaves through one plane before it has entered through another, so it misses the
    // hull.
    if (entry > exit)
      return false;
  }
  if (entryPlane < 0)
    return false; // the start is inside
  if (info) {
    info->t = entry;
    info->normal = planeNormals[entryPlane];
    info->material = 0;
  }
  return true;
}

bool TSMesh::addToHull(U32 a, U32 b, U32 c, S32 firstPlane)
{
  const S32 n = verts.size();
  if (!verts.address() || a >= U32(n) || b >= U32(n) || c >= U32(n))
    return false;
  const Point3F &pa = verts[a], &pb = verts[b], &pc = verts[c];
  Point3F normal = mCross(pc - pa, pb - pa);
  // The squared length is four times the squared area, so triangles below about 0.016 square units
  // are dropped. All three corner forms give a normal facing the same way.
  if (normal.lenSquared() < 0.001f) {
    normal = mCross(pa - pb, pc - pb);
    if (normal.lenSquared() < 0.001f) {
      normal = mCross(pb - pc, pa - pc);
      if (normal.lenSquared() < 0.001f)
        return false;
    }
  }
  normal.normalize();
  const F32 k = mDot(normal, pa);
  // A plane is a repeat when its normal is within about 8 degrees of an older one and its distance
  // within 0.01. Opposite sides of a box stay apart, since their dot product is -1.
  for (S32 i = firstPlane; i < planeNormals.size(); i++)
    if (mDot(normal, planeNormals[i]) > 0.99f && std::fabs(k - planeConstants[i]) < 0.01f)
      return false;
  planeNormals.push_back(normal);
  planeConstants.push_back(k);
  return true;
}

bool TSMesh::buildConvexHull()
{
  // Existing planes are kept as they are, so a change to verts shows up here only once
  // planeNormals has been emptied.
  if (!planeNormals.empty())
    return true;
  planeMaterials.clear();
  planesPerFrame = 0;
  if (vertsPerFrame <= 0 || !verts.address())
    return false;
  struct Plane {
    Point3F normal;
    F32 k;
  };
  // Each frame's planes apart first; a plane repeats only within its frame,
  // so a frame equal to an earlier one still gets a whole hull.
  std::vector<std::vector<Plane>> frames;
  for (S32 f = 0; f < numFrames; f++) {
    S32 first, count;
    // The first frame without vertices ends the gathering; castRay then refuses that frame and the
    // later ones.
    if (!frameRange(*this, f, first, count))
      break;
    const S32 start = planeNormals.size();
    forEachTriangle(f, [&](U32 a, U32 b, U32 c, const Primitive &prim) {
      // The order of the tests matters: a material is recorded only for a plane that was really
      // added, which keeps planeMaterials parallel to frame 0's planes.
      if (inFrame(a, b, c, first, count) && addToHull(a, b, c, start) && f == 0)
        planeMaterials.push_back(prim.matIndex & Primitive::MaterialMask);
    });
    std::vector<Plane> planes;
    for (S32 i = start; i < planeNormals.size(); i++)
      planes.push_back(Plane{planeNormals[i], planeConstants[i]});
    frames.push_back(planes);
  }
  // Until here the arrays were scratch space for addToHull; they are refilled below with an equal
  // number of planes per frame, so that castRay finds a frame at frame * planesPerFrame.
  planeNormals.clear();
  planeConstants.clear();
  if (frames.empty() || frames[0].empty()) {
    planeMaterials.clear();
    return false;
  }
  // Equalise: a frame short of planes repeats its last one; a frame with
  // more grows every earlier frame by copies of that frame's last plane.
  size_t perFrame = frames[0].size();
  // With 6 planes in frame 0 and 8 in frame 1, frame 0 gets two copies of its last plane and a
  // frame 2 with 5 gets three. A repeated plane does not alter the ray test.
  for (size_t f = 1; f < frames.size(); f++) {
    std::vector<Plane> &planes = frames[f];
    // The previous frame is never empty here, because frame 0 was checked above and each later one
    // is filled in its turn.
    if (planes.empty())
      planes.push_back(frames[f - 1].back());
    while (planes.size() < perFrame)
      planes.push_back(planes.back());
    while (planes.size() > perFrame) {
      perFrame++;
      for (size_t g = 0; g < f; g++)
        frames[g].push_back(frames[g].back());
      planeMaterials.push_back(planeMaterials.last());
    }
  }
  planesPerFrame = S32(perFrame);
  for (const std::vector<Plane> &planes : frames)
    for (const Plane &p : planes) {
      planeNormals.push_back(p.normal);
      planeConstants.push_back(p.k);
    }
  return true;
}

bool TSSkinMesh::buildPolyList(S32 frame, AbstractPolyList *list, U32 &surfaceKey)
{
  // The triangles are read from verts, so the pose has to be computed first; smNodeTransforms must
  // already point at the instance's nodes.
  updateSkin(smNodeTransforms);
  return TSMesh::buildPolyList(frame, list, surfaceKey);
}

// ---- the hull accelerator ----

ConvexHullAccelerator::~ConvexHullAccelerator()
{
  if (emitStrings)
    for (S32 i = 0; i < numVerts; i++)
      delete[] emitStrings[i];
  delete[] emitStrings;
  delete[] vertexList;
  delete[] normalList;
}

// The delete stands where the full type is known, so the destructor runs and frees the byte
// strings.
void deleteConvexHullAccelerator(ConvexHullAccelerator *accel) { delete accel; }

S32 ConvexHullAccelerator::findSupport(const Point3F &v) const
{
  S32 best = -1;
  F32 bestDot = 0.0f;
  for (S32 i = 0; i < numVerts; i++) {
    const F32 dot = mDot(vertexList[i], v);
    // The first vertex is taken whatever its dot product, so a hull lying wholly behind the
    // direction still gives an answer; -1 is left for a hull without vertices.
    if (best < 0 || dot > bestDot)
      best = i, bestDot = dot;
  }
  return best;
}

void ConvexHullAccelerator::emitFeatures(S32 vertex, const MatrixF &mat, ConvexFeature *feature) const
{
  if (!feature || vertex < 0 || vertex >= numVerts)
    return;
  // The string holds a vertex count and hull vertex indices, an edge count and index pairs, then a
  // face count and four bytes per face: the normal's index and three corners. Edges and corners
  // count within the string's own vertex list, hence the added base.
  const U8 *emit = emitStrings[vertex];
  const S32 base = feature->mVertexList.size();
  const S32 nv = *emit++;
  feature->mVertexList.setSize(U32(base + nv));
  for (S32 i = 0; i < nv; i++)
    mat.mulP(vertexList[*emit++], feature->mVertexList[base + i]);
  const S32 ne = *emit++;
  for (S32 i = 0; i < ne; i++, emit += 2)
    feature->mEdgeList.push_back(ConvexFeature::Edge{{base + emit[0], base + emit[1]}});
  const S32 nf = *emit++;
  for (S32 i = 0; i < nf; i++, emit += 4) {
    ConvexFeature::Face face;
    mat.mulV(normalList[emit[0]], face.normal);
    face.vertex[0] = base + emit[1], face.vertex[1] = base + emit[2], face.vertex[2] = base + emit[3];
    feature->mFaceList.push_back(face);
  }
}

ConvexHullAccelerator *TSShape::getAccelerator(S32 dl)
{
  if (dl < 0 || dl >= details.size())
    return nullptr;
  if (S32(detailCollisionAccelerators.size()) != details.size()) {
    // A shape assembled in memory and never initialised.
    for (ConvexHullAccelerator *a : detailCollisionAccelerators)
      delete a;
    detailCollisionAccelerators.setSize(U32(details.size()));
    for (ConvexHullAccelerator *&a : detailCollisionAccelerators)
      a = nullptr;
    // An empty list no longer matches the detail count, which makes computeAccelerator size and
    // zero it again.
    mAcceleratorRefused.clear();
  }
  if (!detailCollisionAccelerators[dl])
    computeAccelerator(dl);
  // The shape keeps ownership; the answer is null for a detail that was refused or has no valid
  // subshape.
  return detailCollisionAccelerators[dl];
}

void TSShape::computeAccelerator(S32 dl)
{
  if (S32(mAcceleratorRefused.size()) != details.size()) {
    mAcceleratorRefused.setSize(U32(details.size()));
    for (U8 &r : mAcceleratorRefused)
      r = 0;
  }
  if (mAcceleratorRefused[dl])
    return;
  const Detail &detail = details[dl];
  const S32 ss = detail.subShapeNum, od = detail.objectDetailNum;
  if (ss < 0 || ss >= subShapeFirstObject.size())
    return;

  // Every mesh of the detail in its default pose.
  ConvexFeature feature;
  const MatrixF identity(true);
  const Point3F up(0, 0, 1);
  U32 surfaceKey = 0;
  const S32 start = subShapeFirstObject[ss], end = start + subShapeNumObjects[ss];
  for (S32 o = start; o < end && o < objects.size(); o++) {
    const Object &obj = objects[o];
    // An object with fewer detail levels than this one contributes nothing.
    if (od >= obj.numMeshes)
      continue;
    const S32 m = obj.startMeshIndex + od;
    if (m >= 0 && m < meshes.size() && meshes[m])
      meshes[m]->getFeatures(0, identity, up, &feature, surfaceKey);
  }

  // Weld exactly equal vertices that some face uses; unused ones go.
  const S32 numFeatureVerts = feature.mVertexList.size();
  std::vector<bool> used(size_t(numFeatureVerts), false);
  for (const ConvexFeature::Face &f : feature.mFaceList)
    for (S32 c : f.vertex)
      used[size_t(c)] = true;
  // Maps each feature vertex to its welded slot, or -1 if no face uses it. If used vertices 0 and
  // 3 coincide, both get slot 0.
  std::vector<S32> remap(size_t(numFeatureVerts), -1);
  std::vector<Point3F> welded;
  for (S32 i = 0; i < numFeatureVerts; i++) {
    if (!used[size_t(i)])
      continue;
    const Point3F &p = feature.mVertexList[i];
    for (size_t w = 0; w < welded.size(); w++)
      if (welded[w] == p) {
        remap[size_t(i)] = S32(w);
        break;
      }
    if (remap[size_t(i)] < 0) {
      remap[size_t(i)] = S32(welded.size());
      welded.push_back(p);
    }
  }
  const S32 nf = feature.mFaceList.size();
  std::vector<std::array<S32, 3>> faces(static_cast<size_t>(nf));
  for (S32 f = 0; f < nf; f++)
    for (S32 c = 0; c < 3; c++)
      faces[size_t(f)][size_t(c)] = remap[size_t(feature.mFaceList[f].vertex[c])];

  // Every index and count of the byte strings must fit a byte.
  auto refuse = [&]() {
    Con::warnf("TSShape: collision detail %s has more than 256 vertices or faces (or too many around one "
               "vertex); it gets no hull.",
               getName(detail.nameIndex) ? getName(detail.nameIndex) : "(unnamed)");
    mAcceleratorRefused[dl] = 1;
  };
  // 256 entries still fit, as the largest index is then 255.
  if (welded.size() > 256 || nf > 256)
    return refuse();

  std::vector<std::vector<U8>> strings(welded.size());
  for (size_t t = 0; t < welded.size(); t++) {
    std::vector<S32> F;
    std::vector<bool> inF(size_t(nf), false);
    for (S32 f = 0; f < nf; f++)
      if (faces[size_t(f)][0] == S32(t) || faces[size_t(f)][1] == S32(t) || faces[size_t(f)][2] == S32(t))
        F.push_back(f), inF[size_t(f)] = true;
    // Faces whose normals lie within about 2.6 degrees join too, so the second triangle of a box
    // side comes along even if it does not touch the vertex. F grows during the scan, so the break
    // must directly follow push_back, which can move the storage the inner loop walks.
    for (S32 j = 0; j < nf; j++) {
      if (inF[size_t(j)])
        continue;
      for (S32 f : F)
        if (mDot(feature.mFaceList[j].normal, feature.mFaceList[f].normal) > 0.999f) {
          F.push_back(j), inF[size_t(j)] = true;
          break;
        }
    }
    std::vector<S32> V;
    auto position = [&](S32 v) {
      for (size_t i = 0; i < V.size(); i++)
        if (V[i] == v)
          return S32(i);
      return -1;
    };
    for (S32 f : F)
      for (S32 c : faces[size_t(f)])
        if (position(c) < 0)
          V.push_back(c);
    std::vector<std::pair<S32, S32>> E;
    for (S32 f : F)
      for (S32 c = 0; c < 3; c++) {
        const S32 a = faces[size_t(f)][size_t(c)], b = faces[size_t(f)][size_t((c + 1) % 3)];
        const std::pair<S32, S32> edge(getMin(a, b), getMax(a, b));
        bool present = false;
        for (const auto &e : E)
          present = present || e == edge;
        if (!present)
          E.push_back(edge);
      }
    // The limit is 255 here, not 256, because the count itself is written as one byte.
    if (V.size() > 255 || E.size() > 255 || F.size() > 255)
      return refuse();
    std::vector<U8> &s = strings[t];
    s.push_back(U8(V.size()));
    for (S32 v : V)
      s.push_back(U8(v));
    s.push_back(U8(E.size()));
    for (const auto &e : E)
      s.push_back(U8(position(e.first))), s.push_back(U8(position(e.second)));
    s.push_back(U8(F.size()));
    for (S32 f : F) {
      s.push_back(U8(f));
      for (S32 c : faces[size_t(f)])
        s.push_back(U8(position(c)));
    }
  }

  ConvexHullAccelerator *accel = new ConvexHullAccelerator;
  // An empty detail gets an accelerator with no vertices, so findSupport answers -1 and the detail
  // is not computed again.
  accel->numVerts = S32(welded.size());
  accel->numFaces = nf;
  accel->vertexList = new Point3F[welded.size() ? welded.size() : 1];
  for (size_t i = 0; i < welded.size(); i++)
    accel->vertexList[i] = welded[i];
  accel->normalList = new Point3F[nf ? size_t(nf) : 1];
  for (S32 f = 0; f < nf; f++)
    accel->normalList[f] = feature.mFaceList[f].normal;
  accel->emitStrings = new U8 *[welded.size() ? welded.size() : 1];
  for (size_t t = 0; t < welded.size(); t++) {
    accel->emitStrings[t] = new U8[strings[t].size()];
    std::copy(strings[t].begin(), strings[t].end(), accel->emitStrings[t]);
  }
  detailCollisionAccelerators[dl] = accel;
}
