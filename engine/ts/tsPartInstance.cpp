/*
 * Cuts one detail level of a shape instance into grid cells and turns each occupied cell into a
 * part with vertex arrays, bounds and a mesh of its own. breakShape poses the source, gathers its
 * triangles in shape space, bins them by centre and fills the parts; finishMesh then hands the
 * finished arrays to a TSMesh. After that a caller picks a level by distance with
 * selectCurrentDetail, and render draws nothing while that level is negative. Parts go on using
 * the source for projected size and drawing, so each one made here counts as a use of it.
 */
#include "ts/tsPartInstance.h"

#include <algorithm>
#include <cmath>

#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace {
// The box has to start inverted (min at F32_MAX, max at -F32_MAX), so that the first point sets
// both corners.
void extend(Box3F &box, const Point3F &p)
{
  box.min.set(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
  box.max.set(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
}
} // namespace

// Leaves the source's use count alone: the use that breakShape added is for the part's owner to
// give back.
TSPartInstance::~TSPartInstance() = default;

S32 TSPartInstance::getNumDetails() const
{
  if (!mSizeCutoffs.empty())
    return S32(mSizeCutoffs.size());
  // smallestVisibleDL is an index, so 2 means three levels, 0 to 2, and -1 means none.
  return mSource ? mSource->getShape()->smallestVisibleDL + 1 : 0;
}

void TSPartInstance::selectCurrentDetail(F32 distance)
{
  mCurrentDetail = -1;
  mCurrentIntraDetail = 0.0f;
  if (!mSource)
    return;
  const F32 size = mSource->getProjectedPixelSize(distance);
  const S32 count = getNumDetails();
  const TSShape *shape = mSource->getShape();
  for (S32 i = 0; i < count; i++) {
    // A level past the end of the details table gets -1, which the test below passes over like any
    // other negative size.
    const F32 cutoff = mSizeCutoffs.empty() ? (i < shape->details.size() ? shape->details[i].size : -1.0f)
                                            : mSizeCutoffs[U32(i)];
    // With cutoffs 100, 40 and 0 and a projected size of 60, level 0 fails (60 > 100) and level 1
    // is taken (60 > 40).
    if (cutoff >= 0.0f && size > cutoff) {
      mCurrentDetail = i;
      mCurrentIntraDetail = 1.0f;
      return;
    }
  }
}

void TSPartInstance::breakShape(TSShapeInstance *source, S32 dl, const TSPartInstance::Grid &cells,
                                std::vector<TSPartInstance *> &parts)
{
  if (!source || cells.x < 1 || cells.y < 1 || cells.z < 1)
    return;
  TSShape *shape = source->getShape();
  if (dl < 0 || dl >= shape->details.size())
    return;
  const S32 ss = shape->details[dl].subShapeNum, od = shape->details[dl].objectDetailNum;
  if (ss < 0 || ss >= shape->subShapeFirstObject.size())
    return;
  const S32 first = shape->subShapeFirstObject[ss], end = first + shape->subShapeNumObjects[ss];
  if (first < 0 || end > source->mMeshObjects.size())
    return;
  // Must come before the node transforms are read below: the pieces are cut in the pose the
  // instance has now.
  source->animate(dl);

  // Every triangle of the level in shape space, with its corners' normals
  // and texture coordinates.
  struct Corner {
    Point3F p, n;
    Point2F t;
  };
  struct Triangle {
    Corner c[3];
    U32 material;
  };
  std::vector<Triangle> triangles;
  Box3F box(F32_MAX, F32_MAX, F32_MAX, -F32_MAX, -F32_MAX, -F32_MAX);
  for (S32 o = first; o < end; o++) {
    const TSShapeInstance::MeshObjectInstance &object = source->mMeshObjects[o];
    TSMesh *mesh = object.getMesh(od);
    if (!mesh || object.visible <= 0.01f || mesh->getFlags(TSMesh::Billboard) ||
        (mesh->getMeshType() != TSMesh::StandardMeshType && mesh->getMeshType() != TSMesh::SortedMeshType))
      continue;
    const S32 count = mesh->vertsPerFrame;
    if (count < 1 || mesh->verts.size() < count || mesh->tverts.size() < count)
      continue;
    const Point3F *normals = mesh->getNormals(0);
    // An object without a valid node keeps the identity, so its vertices count as shape space
    // already.
    MatrixF place(true);
    if (object.nodeIndex >= 0 && object.nodeIndex < source->mNodeTransforms.size())
      place = source->mNodeTransforms[object.nodeIndex];
    mesh->forEachTriangle(0, [&](S32 a, S32 b, S32 c, const TSMesh::Primitive &prim) {
      if (a >= count || b >= count || c >= count)
        return;
      Triangle tri;
      const S32 corner[3] = {a, b, c};
      for (S32 k = 0; k < 3; k++) {
        place.mulP(mesh->verts[corner[k]], tri.c[k].p);
        Point3F n = normals ? normals[corner[k]] : Point3F(0, 0, 1);
        place.mulVInPlace(n);
        n.normalizeSafe();
        tri.c[k].n = n;
        tri.c[k].t = mesh->tverts[corner[k]];
        extend(box, tri.c[k].p);
      }
      // Keeps the material index and the no-material flag; the primitive type and index bits are
      // set afresh when the part's primitives are built.
      tri.material = prim.matIndex & (TSMesh::Primitive::MaterialMask | TSMesh::Primitive::NoMaterial);
      triangles.push_back(tri);
    });
  }
  if (triangles.empty())
    return;

  // The cell of each triangle's centre.
  const S32 cellCount = cells.x * cells.y * cells.z;
  const Point3F extent = box.max - box.min;
  auto cellOf = [&](const Point3F &p) {
    // Along a box from 0 to 10 with two cells, 5 gives cell 1, and 10 gives 2, which the clamp
    // brings back to 1. A flat axis has no length to divide by and puts everything in cell 0.
    auto axis = [](F32 v, F32 lo, F32 len, S32 n) {
      if (len <= 0.0f)
        return 0;
      return std::clamp(S32(std::floor((v - lo) / len * F32(n))), 0, n - 1);
    };
    // In a 2 x 2 x 2 grid the cell (1, 0, 1) is 1 + 2 * (0 + 2 * 1) = 5.
    return axis(p.x, box.min.x, extent.x, cells.x) +
           cells.x * (axis(p.y, box.min.y, extent.y, cells.y) + cells.y * axis(p.z, box.min.z, extent.z, cells.z));
  };
  std::vector<std::vector<U32>> members(static_cast<size_t>(cellCount));
  for (U32 i = 0; i < triangles.size(); i++) {
    const Triangle &t = triangles[i];
    members[size_t(cellOf((t.c[0].p + t.c[1].p + t.c[2].p) / 3.0f))].push_back(i);
  }

  for (std::vector<U32> &list : members) {
    if (list.empty())
      continue;
    // One primitive per material, in the order met.
    std::stable_sort(list.begin(), list.end(),
                     [&](U32 a, U32 b) { return triangles[a].material < triangles[b].material; });
    auto *part = new TSPartInstance(source);
    // Triangles are binned whole by their centres, so this box can reach past the cell and overlap
    // its neighbours'.
    Box3F bounds(F32_MAX, F32_MAX, F32_MAX, -F32_MAX, -F32_MAX, -F32_MAX);
    for (U32 i : list)
      for (const Corner &c : triangles[i].c)
        extend(bounds, c.p);
    part->mCenter = bounds.getCenter();
    for (U32 i : list) {
      // A primitive's start and length are 16 bits: a piece holds at most
      // that many corners.
      if (part->mIndices.size() + 3 > 0x7FFF)
        break;
      const Triangle &t = triangles[i];
      // The list is sorted by material, so a change of material starts a new primitive. The empty
      // test is needed because mPrimitiveMaterial starts at 0, which may also be the first
      // triangle's material.
      if (part->mPrimitives.empty() || part->mPrimitiveMaterial != t.material) {
        TSMesh::Primitive prim;
        prim.start = S16(part->mIndices.size());
        prim.numElements = 0;
        prim.matIndex = t.material | TSMesh::Primitive::Triangles | TSMesh::Primitive::Indexed;
        part->mPrimitives.push_back(prim);
        part->mPrimitiveMaterial = t.material;
      }
      for (const Corner &c : t.c) {
        // Corners are not shared between triangles: each gets a new vertex, whose index is the
        // vertex count before it is added.
        part->mIndices.push_back(U16(part->mVerts.size()));
        part->mVerts.push_back(c.p - part->mCenter);
        part->mNorms.push_back(c.n);
        part->mTVerts.push_back(c.t);
      }
      part->mPrimitives.back().numElements = S16(part->mPrimitives.back().numElements + 3);
    }
    part->mBounds.min = bounds.min - part->mCenter;
    part->mBounds.max = bounds.max - part->mCenter;
    for (const Point3F &v : part->mVerts)
      part->mRadius = std::max(part->mRadius, v.len());
    // Drawn while the shape covers a pixel at all.
    Vector<F32> cutoffs;
    cutoffs.push_back(0.0f);
    part->setSizeCutoffs(cutoffs);
    // Kept apart from mCurrentDetail, which counts the part's own cutoffs and is no level of the
    // shape.
    part->mSourceDetail = dl;
    // Comes once the arrays are full, since growing a vector afterwards could move the storage the
    // mesh was given.
    part->finishMesh();
    source->incUseCount();
    parts.push_back(part);
  }
}

void TSPartInstance::finishMesh()
{
  mMesh = std::make_unique<TSMesh>();
  const S32 n = S32(mVerts.size());
  mMesh->vertsPerFrame = n;
  mMesh->numFrames = 1;
  mMesh->numMatFrames = 1;
  mMesh->verts.set(mVerts.data(), n);
  mMesh->norms.set(mNorms.data(), n);
  mMesh->tverts.set(mTVerts.data(), n);
  mMesh->indices.set(mIndices.data(), S32(mIndices.size()));
  mMesh->primitives.set(mPrimitives.data(), S32(mPrimitives.size()));
  mMesh->bounds = mBounds;
  mMesh->radius = mRadius;
}

void TSPartInstance::render(const Point3F *objectScale, F32 alpha)
{
  // The current level just decides whether to draw; the geometry is the same at each level, and
  // the source is given the level the piece was cut from.
  if (mCurrentDetail < 0 || !mSource || !mMesh || mIndices.empty())
    return;
  mSource->renderLooseMesh(mMesh.get(), mSourceDetail, alpha, objectScale);
}
