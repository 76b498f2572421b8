// Mesh assembly from the shape sections, disassembly back into them,
// bounds, polygon counts and skinning.
#include "ts/tsMesh.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "ts/tsShape.h"
#include "ts/tsShapeAlloc.h"

bool TSMesh::smUseTriangles = false;
bool TSMesh::smUseOneStrip = false;
// Counted in triangles: a strip holding fewer than this plus two indices is turned into a triangle
// list during assembly.
S32 TSMesh::smMinStripSize = 1;
S32 TSMesh::smAssemblyIndex = 0;
const MatrixF *TSSkinMesh::smNodeTransforms = nullptr;

namespace {

// Where the vertex data of each mesh of the shape being assembled lies.
struct AssemblyRecord {
  const void *verts = nullptr, *tverts = nullptr, *norms = nullptr;
  S32 numVerts = 0, numTVerts = 0, numNorms = 0;
  const void *initialVerts = nullptr, *initialNorms = nullptr, *initialTransforms = nullptr;
  const void *vertexIndex = nullptr, *boneIndex = nullptr, *weight = nullptr, *nodeIndex = nullptr;
  S32 numInitialVerts = 0, numInitialNorms = 0, numTransforms = 0, numWeights = 0, numNodeIndices = 0;
  // Tells children whether they may point at this data directly or must copy it into the shape
  // first.
  bool copied = false;
  // Set only by recordAssembly, so a child naming a parent that was not recorded makes the
  // assembly fail.
  bool valid = false;
};

// Indexed by mesh number. resetAssembly must size it before a shape's meshes are read, since
// recordAssembly ignores numbers outside it.
std::vector<AssemblyRecord> gAssembly;

// One shared array: read from the sections for a mesh of its own, taken
// from (or copied out of) the parent's data otherwise.
template <class T>
void sharedArray(TSShapeAlloc &alloc, TSArray<T> &out, S32 n, S32 parent, const void *parentData, S32 parentCount,
                 bool skip)
{
  // Element size in 32-bit words: 100 Point3F elements ask for 300 words.
  constexpr S32 words = S32(sizeof(T) / 4);
  if (alloc.failed())
    return;
  // The cap on n also keeps n * words inside an S32: 2^24 matrices of 16 words give 2^28.
  if (n < 0 || n > (1 << 24) || parent >= S32(gAssembly.size())) {
    alloc.fail();
    return;
  }
  if (parent < 0) {
    // In skip mode the array points straight at the section data and nothing is copied, but the
    // words are still consumed so that the next read starts in the right place.
    void *p = skip ? const_cast<S32 *>(alloc.getPointer32(n * words)) : alloc.copyToShape32(n * words, true);
    out.set(p, n);
    return;
  }
  // A child may use fewer elements than its parent has, but not more.
  if (parentCount < n) {
    alloc.fail();
    return;
  }
  const bool parentCopied = gAssembly[parent].copied;
  if (parentCopied || skip)
    out.set(const_cast<void *>(parentData), n);
  else
    out.set(alloc.copyExternal32(parentData, n * words), n);
}

const AssemblyRecord *parentRecord(TSShapeAlloc &alloc, S32 parent)
{
  // Stands in for "no parent", so callers can read the record's fields without a null test.
  static const AssemblyRecord none;
  if (parent < 0)
    return &none;
  // A parent must come before its child: mesh 4 may name meshes 0 to 3, but not itself or a later
  // one.
  if (parent >= TSMesh::getAssemblyIndex() || parent >= S32(gAssembly.size()) || !gAssembly[parent].valid) {
    alloc.fail();
    return &none;
  }
  return &gAssembly[parent];
}

} // namespace

TSMesh::~TSMesh() = default;

void TSMesh::resetAssembly(S32 meshCount)
{
  gAssembly.assign(size_t(meshCount > 0 ? meshCount : 0), AssemblyRecord());
}

// Must run after the mesh is assembled and before any child of it is. The record keeps raw
// addresses, so the arrays have to stay in place until the last child has been read.
void TSMesh::recordAssembly(S32 meshIndex, TSMesh *mesh, bool copied)
{
  if (meshIndex < 0 || meshIndex >= S32(gAssembly.size()) || !mesh)
    return;
  AssemblyRecord &r = gAssembly[meshIndex];
  r.verts = mesh->verts.address(), r.numVerts = mesh->verts.size();
  r.tverts = mesh->tverts.address(), r.numTVerts = mesh->tverts.size();
  r.norms = mesh->norms.address(), r.numNorms = mesh->norms.size();
  if (mesh->getMeshType() == SkinMeshType) {
    TSSkinMesh *skin = static_cast<TSSkinMesh *>(mesh);
    r.initialVerts = skin->initialVerts.address(), r.numInitialVerts = skin->initialVerts.size();
    r.initialNorms = skin->initialNorms.address(), r.numInitialNorms = skin->initialNorms.size();
    r.initialTransforms = skin->initialTransforms.address(), r.numTransforms = skin->initialTransforms.size();
    r.vertexIndex = skin->vertexIndex.address(), r.boneIndex = skin->boneIndex.address();
    r.weight = skin->weight.address(), r.numWeights = skin->weight.size();
    r.nodeIndex = skin->nodeIndex.address(), r.numNodeIndices = skin->nodeIndex.size();
  }
  r.copied = copied;
  r.valid = true;
}

// ---- assembly ----

namespace {
TSDecalMesh *gAssembledDecal = nullptr;
}

// Hands the decal over once: a second call returns null until another decal has been assembled.
TSDecalMesh *TSMesh::takeAssembledDecal()
{
  TSDecalMesh *decal = gAssembledDecal;
  gAssembledDecal = nullptr;
  return decal;
}

// Reads one mesh section either into a real object placed in the shape's memory or into a reusable
// scratch object. Scratch is used when the mesh is skipped or the allocator is only counting; the
// same parsing code then runs, so both kinds of pass consume the same sections. A returned scratch
// mesh is valid only until the next scratch read of its type.
TSMesh *TSMesh::assembleMesh(TSShapeAlloc &alloc, U32 type, bool skip)
{
  gAssembledDecal = nullptr;
  static TSMesh *scratchStandard = nullptr;
  static TSSkinMesh *scratchSkin = nullptr;
  static TSSortedMesh *scratchSorted = nullptr;
  static TSDecalMesh scratchDecal;

  // The room for the object is kept in every pass, sized by the real object.
  void *room = nullptr;
  switch (type) {
  case StandardMeshType: room = alloc.allocObject(sizeof(TSMesh), alignof(TSMesh)); break;
  case SkinMeshType: room = alloc.allocObject(sizeof(TSSkinMesh), alignof(TSSkinMesh)); break;
  case SortedMeshType: room = alloc.allocObject(sizeof(TSSortedMesh), alignof(TSSortedMesh)); break;
  case DecalMeshType: room = alloc.allocObject(sizeof(TSDecalMesh), alignof(TSDecalMesh)); break;
  // An unknown type takes no room and reads nothing from the sections.
  default: return nullptr;
  }
  if (alloc.failed())
    return nullptr;

  const bool scratch = skip || alloc.counting() || !room;
  alloc.setSkipMode(skip);
  TSMesh *mesh = nullptr;
  if (type == DecalMeshType) {
    TSDecalMesh *decal = scratch ? &scratchDecal : new (room) TSDecalMesh;
    // Wipes what the previous scratch read left behind, since assemble does not reset each member
    // itself.
    if (scratch)
      *decal = TSDecalMesh();
    decal->assemble(alloc, skip);
    // Skip mode belongs to this one mesh; left on, it would carry over into whatever is read next.
    alloc.setSkipMode(false);
    // Decals are not meshes of their own: the shape keeps them apart.
    if (!scratch && !alloc.failed())
      gAssembledDecal = decal;
    return nullptr;
  }
  if (scratch) {
    switch (type) {
    case StandardMeshType:
      if (!scratchStandard)
        scratchStandard = new TSMesh;
      mesh = scratchStandard;
      break;
    case SkinMeshType:
      if (!scratchSkin)
        scratchSkin = new TSSkinMesh;
      mesh = scratchSkin;
      break;
    default:
      if (!scratchSorted)
        scratchSorted = new TSSortedMesh;
      mesh = scratchSorted;
      break;
    }
    // assembleStandard keeps the type bits already in meshType and does not touch the plane data,
    // so a reused object needs both reset here.
    mesh->meshType = type;
    mesh->planeNormals.clear(), mesh->planeConstants.clear(), mesh->planeMaterials.clear();
    mesh->planesPerFrame = 0;
  } else {
    switch (type) {
    case StandardMeshType: mesh = new (room) TSMesh; break;
    case SkinMeshType: mesh = new (room) TSSkinMesh; break;
    default: mesh = new (room) TSSortedMesh; break;
    }
  }
  mesh->assemble(alloc, skip);
  alloc.setSkipMode(false);
  return mesh;
}

// Makes an empty mesh on the ordinary heap, unlike assembleMesh, which builds inside the shape's
// memory. Decal and unknown types give null.
TSMesh *TSMesh::createMesh(U32 type)
{
  switch (type) {
  case StandardMeshType: return new TSMesh;
  case SkinMeshType: return new TSSkinMesh;
  case SortedMeshType: return new TSSortedMesh;
  default: return nullptr;
  }
}

void TSMesh::assemble(TSShapeAlloc &alloc, bool skip)
{
  assembleStandard(alloc, skip);
  // The closing guard pairs with the one disassemble writes. A mismatch here means that the reads
  // above drifted from the file's layout.
  alloc.checkGuard();
  if (!alloc.failed() && TSShape::smReadVersion < 19 && !skip)
    computeMeshBounds();
}

void TSMesh::assembleStandard(TSShapeAlloc &alloc, bool skip)
{
  // The reads below must stay in the order in which disassembleStandard writes. The 32, 16 and 8
  // bit values are fetched through separate calls, and one missed read of any width shifts all
  // later reads of that width.
  const S32 v = TSShape::smReadVersion;
  // A scratch mesh still points at the last file read: forget it first.
  verts.set(nullptr, 0), norms.set(nullptr, 0), tverts.set(nullptr, 0);
  primitives.set(nullptr, 0), indices.set(nullptr, 0), mergeIndices.set(nullptr, 0);
  alloc.checkGuard();
  numFrames = alloc.get32();
  numMatFrames = alloc.get32();
  parentMesh = alloc.get32();
  const AssemblyRecord *parent = parentRecord(alloc, parentMesh);

  bounds.min = alloc.getPoint();
  bounds.max = alloc.getPoint();
  center = alloc.getPoint();
  // The radius is stored as a whole number, so its fraction does not survive a write and a read.
  radius = F32(alloc.get32());

  S32 numVerts = alloc.get32();
  sharedArray(alloc, verts, numVerts, parentMesh, parent->verts, parent->numVerts, skip);
  S32 numTVerts = alloc.get32();
  sharedArray(alloc, tverts, numTVerts, parentMesh, parent->tverts, parent->numTVerts, skip);
  // Normals have no count of their own; they use the vertex count, which is why the writer pads
  // missing ones.
  sharedArray(alloc, norms, numVerts, parentMesh, parent->norms, parent->numNorms, skip);
  if (parentMesh < 0 && v >= 22)
    alloc.getPointer8(numVerts); // encoded normals: the float normals are kept
  if (alloc.failed())
    return;

  S32 numPrims = alloc.get32();
  // A primitive takes two 16-bit values, start and count, and one 32-bit material word. The room
  // is checked before the pointers are taken because convertPrimitives reads through them without
  // further tests.
  if (numPrims < 0 || numPrims > (1 << 24) || !alloc.has16(2 * numPrims) || !alloc.has32(numPrims)) {
    alloc.fail();
    return;
  }
  const S16 *prim16 = alloc.getPointer16(2 * numPrims);
  const S32 *prim32 = alloc.getPointer32(numPrims);
  S32 numIndices = alloc.get32();
  if (numIndices < 0 || numIndices > (1 << 24) || !alloc.has16(numIndices)) {
    alloc.fail();
    return;
  }
  const S16 *ind16 = alloc.getPointer16(numIndices);
  convertPrimitives(alloc, prim16, prim32, numPrims, ind16, numIndices);
  if (alloc.failed())
    return;

  S32 numMerge = alloc.get32();
  if (numMerge < 0 || !alloc.has16(numMerge)) {
    alloc.fail();
    return;
  }
  mergeIndices.set(alloc.copyToShape16(numMerge, true), numMerge);

  // Checked below against the arrays: 8 vertices per frame over 3 frames need 24 positions.
  // Products are formed in 64 bits so large counts cannot wrap. Skin meshes are exempt because
  // their positions are produced later by updateSkin.
  vertsPerFrame = alloc.get32();
  U32 flags = U32(alloc.get32());
  // The type comes from the object that was built and only the flag bits from the file, so a file
  // cannot turn one mesh class into another.
  meshType = (meshType & TypeMask) | (flags & FlagMask);
  meshType &= ~UseEncodedNormals;
  encodedNorms.set(nullptr, 0);

  // Every index and frame must lie inside the vertex data.
  if (numFrames < 1 || numMatFrames < 1 || vertsPerFrame < 0 ||
      (getMeshType() != SkinMeshType && S64(vertsPerFrame) * numFrames > numVerts) ||
      (numTVerts > 0 && S64(numTVerts) < S64(vertsPerFrame) * numMatFrames))
    return alloc.fail();
  // Indices count from the start of a frame, so the limit is vertsPerFrame and not the total. Skin
  // meshes are tested against their initial vertices in their own assemble.
  if (getMeshType() != SkinMeshType && indices.address())
    for (S32 i = 0; i < indices.size(); i++)
      if (indices[i] >= vertsPerFrame)
        return alloc.fail();
}

// With 4 frames, -1 gives 0 and 7 gives 3. It needs numFrames to be at least 1, which
// assembleStandard enforces.
S32 TSMesh::clampFrame(S32 frame) const
{
  return frame < 0 ? 0 : frame >= numFrames ? numFrames - 1 : frame;
}

// Copies primitives and indices unchanged when nothing needs converting. Otherwise it rebuilds
// both in temporary vectors, turning short strips, or all strips when smUseTriangles is set, into
// triangle lists and merging neighbours of the same material.
void TSMesh::convertPrimitives(TSShapeAlloc &alloc, const S16 *prim16, const S32 *prim32, S32 numPrims,
                               const S16 *ind16, S32 numIndices)
{
  std::vector<Primitive> prims;
  std::vector<U16> inds;
  // Sorted meshes are left alone because their clusters refer to primitives by number, and merging
  // would shift those numbers.
  const bool toTriangles = smUseTriangles && getMeshType() != SortedMeshType;
  bool change = toTriangles;
  for (S32 i = 0; i < numPrims; i++) {
    S32 start = prim16[2 * i], n = prim16[2 * i + 1];
    if (start < 0 || n < 0 || start + n > numIndices) {
      alloc.fail();
      return;
    }
    // A strip of n indices makes n - 2 triangles. With a minimum of 4, a strip of 5 indices holds
    // 3 triangles and triggers the conversion, while one of 6 does not.
    if ((U32(prim32[i]) & Primitive::TypeMask) != Primitive::Triangles && n < smMinStripSize + 2 &&
        getMeshType() != SortedMeshType)
      change = true;
  }
  if (!change) {
    // Two words per primitive: the two S16 fields share one and the material word fills the other.
    primitives.set(alloc.allocShape32(numPrims * 2), numPrims);
    if (primitives.address())
      for (S32 i = 0; i < numPrims; i++)
        primitives[i] = Primitive{prim16[2 * i], prim16[2 * i + 1], U32(prim32[i])};
    void *dst = alloc.copyExternal16(ind16, numIndices);
    indices.set(dst, numIndices);
    return;
  }
  // Cannot equal a masked material, whose top two bits are clear, so the first triangle run opens
  // a new primitive.
  U32 currentMat = 0xFFFFFFFFu;
  for (S32 i = 0; i < numPrims; i++) {
    S32 start = prim16[2 * i], n = prim16[2 * i + 1];
    U32 mat = U32(prim32[i]);
    const U16 *idx = reinterpret_cast<const U16 *>(ind16) + start;
    bool isList = (mat & Primitive::TypeMask) == Primitive::Triangles;
    if (!toTriangles && !isList && n >= smMinStripSize + 2) {
      prims.push_back(Primitive{S16(inds.size()), S16(n), mat});
      inds.insert(inds.end(), idx, idx + n);
      // Forget the material, or the next short strip would be appended to the strip just kept.
      currentMat = 0xFFFFFFFFu;
      continue;
    }
    if ((mat & 0x3FFFFFFFu) != currentMat || prims.empty()) {
      prims.push_back(Primitive{S16(inds.size()), 0, mat & 0x3FFFFFFFu});
      currentMat = mat & 0x3FFFFFFFu;
    }
    Primitive &out = prims.back();
    if (isList) {
      // A trailing incomplete triangle is dropped: 7 indices give 2 triangles.
      for (S32 k = 0; k + 2 < n; k += 3)
        inds.insert(inds.end(), {idx[k], idx[k + 1], idx[k + 2]});
    } else {
      for (S32 k = 0; k + 2 < n; k++) {
        U16 a = idx[k], b = idx[k + 1], c = idx[k + 2];
        // Every second strip triangle has its first two corners swapped to keep the winding: strip
        // 0 1 2 3 becomes (0, 1, 2) and (2, 1, 3).
        if (k & 1)
          std::swap(a, b);
        // Triangles with a repeated corner have no area; strips use them to join separate pieces.
        if (a == b || b == c || a == c)
          continue;
        inds.insert(inds.end(), {a, b, c});
      }
    }
    // Recomputed after each source primitive, since several may have been merged into this one.
    out.numElements = S16(S32(inds.size()) - out.start);
  }
  // Start and count are S16, so an index list longer than 32767 could not be addressed.
  if (inds.size() > 32767) {
    alloc.fail();
    return;
  }
  primitives.set(alloc.allocShape32(S32(prims.size()) * 2), S32(prims.size()));
  // The address can be null when no real memory was handed out; the allocation calls are still
  // made so the size is accounted for.
  if (primitives.address() && !prims.empty())
    std::memcpy(primitives.address(), prims.data(), prims.size() * sizeof(Primitive));
  indices.set(alloc.copyExternal16(inds.data(), S32(inds.size())), S32(inds.size()));
}

// ---- disassembly ----

void TSMesh::disassemble(TSShapeAlloc &alloc) const
{
  disassembleStandard(alloc);
  alloc.setGuard();
}

// Writes the layout that assembleStandard reads for version 22 and later, encoded normals
// included. The field order must change in both places together.
void TSMesh::disassembleStandard(TSShapeAlloc &alloc) const
{
  alloc.setGuard();
  alloc.set32(numFrames);
  alloc.set32(numMatFrames);
  alloc.set32(parentMesh);
  // Six words cover min and max, which relies on the two points lying next to each other in the
  // box.
  alloc.copyToBuffer32(&bounds, 6);
  alloc.copyToBuffer32(&center, 3);
  // Truncates: a radius of 2.75 is written as 2.
  alloc.set32(S32(radius));
  alloc.set32(verts.size());
  // A child writes only its counts; on reading, the data comes from the parent's arrays.
  if (parentMesh < 0)
    alloc.copyToBuffer32(verts.address(), verts.size() * 3);
  alloc.set32(tverts.size());
  if (parentMesh < 0)
    alloc.copyToBuffer32(tverts.address(), tverts.size() * 2);
  if (parentMesh < 0) {
    // Normals as floats, then one encoded byte per normal.
    for (S32 i = 0; i < verts.size(); i++) {
      // The reader expects one normal per vertex, so a missing one is written as straight up along
      // z.
      Point3F n = i < norms.size() ? norms[i] : Point3F(0, 0, 1);
      alloc.copyToBuffer32(&n, 3);
    }
    for (S32 i = 0; i < verts.size(); i++) {
      U8 b = i < encodedNorms.size() ? encodedNorms[i] : encodeNormal(i < norms.size() ? norms[i] : Point3F(0, 0, 1));
      alloc.set8(S8(b));
    }
  }
  alloc.set32(primitives.size());
  for (const Primitive &p : primitives) {
    alloc.set16(p.start);
    alloc.set16(p.numElements);
  }
  for (const Primitive &p : primitives)
    alloc.set32(S32(p.matIndex));
  alloc.set32(indices.size());
  alloc.copyToBuffer16(indices.address(), indices.size());
  alloc.set32(mergeIndices.size());
  alloc.copyToBuffer16(mergeIndices.address(), mergeIndices.size());
  alloc.set32(vertsPerFrame);
  alloc.set32(S32(getFlags()));
}

// ---- queries ----

S32 TSMesh::getNumPolys() const
{
  // A list of 12 indices counts as 4 triangles, a strip of 12 as 10. Triangles without area inside
  // a strip are counted too.
  S32 count = 0;
  for (const Primitive &p : primitives) {
    if ((p.matIndex & Primitive::TypeMask) == Primitive::Triangles)
      count += p.numElements / 3;
    else
      count += p.numElements - 2;
  }
  return count;
}

// A negative frame covers all vertices, otherwise just the vertices of that frame. The radius is
// measured from the centre of the transformed box, so the sphere holds every point but is not
// necessarily the smallest one.
void TSMesh::computeBounds(const MatrixF &transform, Box3F &box, S32 frame, Point3F *outCenter, F32 *outRadius)
{
  const Point3F *v = verts.address();
  S32 n = verts.size();
  if (frame >= 0) {
    // Frame 2 with 10 vertices per frame needs 30 vertices; a frame that runs past the end is
    // treated as empty.
    if (S64(frame + 1) * vertsPerFrame > verts.size())
      n = 0;
    else
      v += frame * vertsPerFrame, n = vertsPerFrame;
  }
  // Without this exit an empty mesh would keep the inverted start values below as its box.
  if (n <= 0 || !v) {
    box = Box3F(0, 0, 0, 0, 0, 0);
    if (outCenter)
      outCenter->set(0, 0, 0);
    if (outRadius)
      *outRadius = 0;
    return;
  }
  // Starts inside out, so the first point sets both corners.
  box.min.set(1e31f, 1e31f, 1e31f);
  box.max.set(-1e31f, -1e31f, -1e31f);
  for (S32 i = 0; i < n; i++) {
    Point3F p;
    transform.mulP(v[i], p);
    box.min.setMin(p);
    box.max.setMax(p);
  }
  Point3F c = box.getCenter();
  if (outCenter)
    *outCenter = c;
  // Needs a second pass because the centre is known only once the box is complete. Squared
  // distances are compared so that one square root is enough.
  if (outRadius) {
    F32 r2 = 0;
    for (S32 i = 0; i < n; i++) {
      Point3F p;
      transform.mulP(v[i], p);
      F32 d = (p - c).lenSquared();
      if (d > r2)
        r2 = d;
    }
    *outRadius = std::sqrt(r2);
  }
}

void TSMesh::computeMeshBounds()
{
  MatrixF identity(true);
  computeBounds(identity, bounds, -1, &center, &radius);
}

// A spread of 256 directions: rings of a sphere, poles included.
static const Point3F *encodedNormalTable()
{
  static Point3F table[256];
  static bool ready = false;
  if (!ready) {
    for (S32 i = 0; i < 256; i++) {
      // The half step keeps z inside the poles, from about 0.996 at i = 0 to -0.996 at i = 255, in
      // equal steps of 1/128.
      F32 z = 1.0f - 2.0f * (F32(i) + 0.5f) / 256.0f;
      F32 r = std::sqrt(1.0f - z * z);
      F32 a = F32(i) * 2.39996323f; // golden angle
      table[i].set(r * std::cos(a), r * std::sin(a), z);
    }
    ready = true;
  }
  return table;
}

// A U8 cannot exceed 255, so each code hits a table entry.
const Point3F &TSMesh::decodeNormal(U8 code) { return encodedNormalTable()[code]; }

// Picks the table direction with the largest dot product. The length of n does not affect the
// choice, so it need not be normalized; a zero vector yields code 0.
U8 TSMesh::encodeNormal(const Point3F &n)
{
  const Point3F *table = encodedNormalTable();
  S32 best = 0;
  F32 bestDot = -1e30f;
  for (S32 i = 0; i < 256; i++) {
    F32 d = mDot(n, table[i]);
    if (d > bestDot)
      bestDot = d, best = i;
  }
  return U8(best);
}

// ---- skin meshes ----

void TSSkinMesh::assemble(TSShapeAlloc &alloc, bool skip)
{
  const S32 v = TSShape::smReadVersion;
  weight.set(nullptr, 0), boneIndex.set(nullptr, 0), vertexIndex.set(nullptr, 0), nodeIndex.set(nullptr, 0);
  initialTransforms.set(nullptr, 0), initialVerts.set(nullptr, 0), initialNorms.set(nullptr, 0);
  // Calls assembleStandard and not TSMesh::assemble, because the skin data lies between the
  // standard part and the closing guard.
  assembleStandard(alloc, skip);
  if (alloc.failed())
    return;
  const AssemblyRecord *parent = parentRecord(alloc, parentMesh);
  S32 n = alloc.get32();
  sharedArray(alloc, initialVerts, n, parentMesh, parent->initialVerts, parent->numInitialVerts, skip);
  sharedArray(alloc, initialNorms, n, parentMesh, parent->initialNorms, parent->numInitialNorms, skip);
  if (parentMesh < 0 && v >= 22)
    alloc.getPointer8(n);
  S32 numTransforms = alloc.get32();
  sharedArray(alloc, initialTransforms, numTransforms, parentMesh, parent->initialTransforms,
              parent->numTransforms, skip);
  // One count serves three parallel arrays: entry i says that vertexIndex[i] follows boneIndex[i]
  // with strength weight[i].
  S32 numWeights = alloc.get32();
  sharedArray(alloc, vertexIndex, numWeights, parentMesh, parent->vertexIndex, parent->numWeights, skip);
  sharedArray(alloc, boneIndex, numWeights, parentMesh, parent->boneIndex, parent->numWeights, skip);
  sharedArray(alloc, weight, numWeights, parentMesh, parent->weight, parent->numWeights, skip);
  // Must equal the number of initial transforms, since updateSkin uses one bone number to index
  // both arrays.
  S32 numNodes = alloc.get32();
  sharedArray(alloc, nodeIndex, numNodes, parentMesh, parent->nodeIndex, parent->numNodeIndices, skip);
  alloc.checkGuard();
  if (alloc.failed())
    return;
  // Bones, vertices and indices must stay inside the skin's arrays.
  if (numNodes != numTransforms)
    return alloc.fail();
  // updateSkin uses these values as indices without testing them, so they have to be checked here.
  // Passes that leave the arrays without memory have nothing to check.
  if (vertexIndex.address() && boneIndex.address())
    for (S32 i = 0; i < numWeights; i++)
      if (vertexIndex[i] < 0 || vertexIndex[i] >= n || boneIndex[i] < 0 || boneIndex[i] >= numNodes)
        return alloc.fail();
  // The skinned vertices number exactly n, so neither a frame nor a drawn index may reach beyond
  // that.
  if (vertsPerFrame > n)
    return alloc.fail();
  if (indices.address())
    for (S32 i = 0; i < indices.size(); i++)
      if (indices[i] >= n)
        return alloc.fail();
  if (v < 19 && !skip) {
    // Old files get bounds from the initial vertices, as the skinned ones do not exist until
    // updateSkin has run.
    MatrixF identity(true);
    TSArray<Point3F> saved = verts;
    verts = initialVerts;
    computeBounds(identity, bounds, -1, &center, &radius);
    verts = saved;
  }
}

void TSSkinMesh::disassemble(TSShapeAlloc &alloc) const
{
  disassembleStandard(alloc);
  // The initial normals share this count and are padded to match it, as in the standard part.
  alloc.set32(initialVerts.size());
  if (parentMesh < 0) {
    alloc.copyToBuffer32(initialVerts.address(), initialVerts.size() * 3);
    for (S32 i = 0; i < initialVerts.size(); i++) {
      Point3F n = i < initialNorms.size() ? initialNorms[i] : Point3F(0, 0, 1);
      alloc.copyToBuffer32(&n, 3);
    }
    for (S32 i = 0; i < initialVerts.size(); i++)
      alloc.set8(S8(encodeNormal(i < initialNorms.size() ? initialNorms[i] : Point3F(0, 0, 1))));
  }
  alloc.set32(initialTransforms.size());
  if (parentMesh < 0)
    alloc.copyToBuffer32(initialTransforms.address(), initialTransforms.size() * 16);
  alloc.set32(weight.size());
  if (parentMesh < 0) {
    alloc.copyToBuffer32(vertexIndex.address(), vertexIndex.size());
    alloc.copyToBuffer32(boneIndex.address(), boneIndex.size());
    alloc.copyToBuffer32(weight.address(), weight.size());
  }
  alloc.set32(nodeIndex.size());
  if (parentMesh < 0)
    alloc.copyToBuffer32(nodeIndex.address(), nodeIndex.size());
  alloc.setGuard();
}

// Blends each vertex from its weighted bones into mSkinVerts and mSkinNorms, then points verts and
// norms at the result. Without node transforms the initial transforms are used alone.
void TSSkinMesh::updateSkin(const MatrixF *nodeTransforms)
{
  const S32 numBones = nodeIndex.size();
  // Shared by all skin meshes and reused to save allocations, so two skins must not be updated at
  // the same time.
  static std::vector<MatrixF> boneMats;
  boneMats.resize(size_t(numBones));
  for (S32 b = 0; b < numBones; b++) {
    if (nodeTransforms)
      boneMats[b].mul(nodeTransforms[nodeIndex[b]], initialTransforms[b]);
    else
      boneMats[b] = initialTransforms[b];
  }
  mSkinVerts.setSize(initialVerts.size());
  mSkinNorms.setSize(initialNorms.size());
  // Set again on every update, because resizing may have moved the storage.
  verts.set(mSkinVerts.address(), mSkinVerts.size());
  norms.set(mSkinNorms.address(), mSkinNorms.size());

  S32 previous = -1;
  for (S32 i = 0; i < weight.size(); i++) {
    const S32 vi = vertexIndex[i];
    // A vertex is cleared when its run of weights begins, so its entries must be adjacent. For
    // indices 0 0 1, vertex 0 sums two bones; in the order 0 1 0 the last entry would wipe the
    // first.
    if (vi != previous) {
      mSkinVerts[vi].set(0, 0, 0);
      if (vi < mSkinNorms.size())
        mSkinNorms[vi].set(0, 0, 0);
      previous = vi;
    }
    const MatrixF &m = boneMats[boneIndex[i]];
    Point3F p;
    m.mulP(initialVerts[vi], p);
    mSkinVerts[vi] += p * weight[i];
    if (vi < mSkinNorms.size()) {
      Point3F n;
      // Normals are directions, so they are rotated without the translation.
      m.mulV(initialNorms[vi], n);
      mSkinNorms[vi] += n * weight[i];
    }
  }
  for (S32 i = 0; i < mSkinNorms.size(); i++) {
    Point3F &n = mSkinNorms[i];
    F32 l2 = n.lenSquared();
    // Blended normals shrink when bones disagree and need rescaling. Those of length 0.1 or less
    // are left as they are, because their direction means little.
    if (l2 > 0.01f) {
      // Fast inverse square root with one Newton step.
      S32 bits;
      std::memcpy(&bits, &l2, 4);
      bits = 0x5f375a84 - (bits >> 1);
      F32 y;
      std::memcpy(&y, &bits, 4);
      // With l2 = 4 the exact answer is 0.5; a guess of 0.49 becomes 0.49 * (1.5 - 2 * 0.2401),
      // about 0.4997.
      y = y * (1.5f - 0.5f * l2 * y * y);
      n = n * y;
    }
  }
}

void TSSkinMesh::computeBounds(const MatrixF &transform, Box3F &box, S32 frame, Point3F *outCenter,
                               F32 *outRadius)
{
  // Measures the initial vertices by putting them in place of verts for the base class call. Both
  // members must be restored afterwards, or drawing would use the unskinned data.
  TSArray<Point3F> saved = verts;
  S32 savedPerFrame = vertsPerFrame;
  verts = initialVerts;
  // If vertsPerFrame were 12 with 10 initial vertices, the base class would find the frame out of
  // range and return an empty box.
  if (frame >= 0 && vertsPerFrame > initialVerts.size())
    vertsPerFrame = initialVerts.size();
  // There is a single set of initial vertices, so any requested frame becomes frame 0.
  TSMesh::computeBounds(transform, box, frame < 0 ? -1 : 0, outCenter, outRadius);
  verts = saved;
  vertsPerFrame = savedPerFrame;
}

// ---- sorted meshes ----

void TSSortedMesh::assemble(TSShapeAlloc &alloc, bool skip)
{
  clusters.set(nullptr, 0), startCluster.set(nullptr, 0), firstVerts.set(nullptr, 0);
  numVerts.set(nullptr, 0), firstTVerts.set(nullptr, 0);
  bool savedTriangles = smUseTriangles;
  smUseTriangles = false;
  assembleStandard(alloc, skip);
  // Restored before the failure test, so an early return cannot leave the shared setting changed.
  smUseTriangles = savedTriangles;
  if (alloc.failed())
    return;
  S32 n = alloc.get32();
  // A cluster is copied as 8 raw words, so its struct has to match the file's layout.
  if (n < 0 || n > (1 << 24) || !alloc.has32(n * 8))
    return alloc.fail();
  clusters.set(alloc.copyToShape32(n * 8, true), n);
  // File order; disassemble lists the same arrays in the same order.
  TSArray<S32> *arrays[4] = {&startCluster, &firstVerts, &numVerts, &firstTVerts};
  for (TSArray<S32> *a : arrays) {
    S32 c = alloc.get32();
    if (c < 0 || !alloc.has32(c))
      return alloc.fail();
    a->set(alloc.copyToShape32(c, true), c);
  }
  alwaysWriteDepth = alloc.get32() != 0;
  alloc.checkGuard();
  // An empty primitive range is accepted, and so is a negative front or back cluster, which ends
  // the chain in getNumPolys.
  if (clusters.address())
    for (const Cluster &c : clusters)
      if (c.startPrimitive < 0 || c.endPrimitive > primitives.size() || c.startPrimitive > c.endPrimitive ||
          c.frontCluster >= n || c.backCluster >= n)
        return alloc.fail();
  if (TSShape::smReadVersion < 19 && !skip)
    computeMeshBounds();
}

void TSSortedMesh::disassemble(TSShapeAlloc &alloc) const
{
  disassembleStandard(alloc);
  alloc.set32(clusters.size());
  alloc.copyToBuffer32(clusters.address(), clusters.size() * 8);
  const TSArray<S32> *arrays[4] = {&startCluster, &firstVerts, &numVerts, &firstTVerts};
  for (const TSArray<S32> *a : arrays) {
    alloc.set32(a->size());
    alloc.copyToBuffer32(a->address(), a->size());
  }
  alloc.set32(alwaysWriteDepth ? 1 : 0);
  alloc.setGuard();
}

S32 TSSortedMesh::getNumPolys() const
{
  S32 count = 0;
  // Starts at cluster 0 and follows only the front links. The step limit ends the walk if the
  // links form a loop. Each primitive is counted as a strip, so 6 indices add 4.
  S32 c = clusters.size() ? 0 : -1;
  for (S32 steps = 0; c >= 0 && c < clusters.size() && steps <= clusters.size(); steps++) {
    const Cluster &cl = clusters[c];
    for (S32 p = cl.startPrimitive; p < cl.endPrimitive && p < primitives.size(); p++)
      count += primitives[p].numElements - 2;
    c = cl.frontCluster;
  }
  return count;
}

// ---- decal meshes (old files) ----

void TSDecalMesh::assemble(TSShapeAlloc &alloc, bool skip)
{
  const S32 v = TSShape::smReadVersion;
  // Older files carry an extra guard and words here that are not kept, but must be stepped over to
  // stay in line with the sections.
  if (v < 20) {
    alloc.checkGuard();
    alloc.getPointer32(15);
  }
  S32 n = alloc.get32();
  if (n < 0 || n > (1 << 24) || !alloc.has16(2 * n) || !alloc.has32(n))
    return alloc.fail();
  const S16 *p16 = alloc.getPointer16(2 * n);
  const S32 *p32 = alloc.getPointer32(n);
  primitives.set(alloc.allocShape32(2 * n), n);
  if (primitives.address())
    for (S32 i = 0; i < n; i++)
      primitives[i] = TSMesh::Primitive{p16[2 * i], p16[2 * i + 1], U32(p32[i])};
  S32 ni = alloc.get32();
  indices.set(alloc.copyToShape16(ni, true), ni);
  if (v < 20) {
    alloc.getPointer32(3);
    alloc.checkGuard();
  }
  S32 ns = alloc.get32();
  if (ns < 0 || ns > (1 << 24))
    return alloc.fail();
  startPrimitive.set(alloc.copyToShape32(ns, true), ns);
  // One S and one T plane of four floats per start primitive. Before version 19 both arrays stay
  // empty.
  if (v >= 19) {
    texgenS.set(alloc.copyToShape32(ns * 4, true), ns);
    texgenT.set(alloc.copyToShape32(ns * 4, true), ns);
  }
  materialIndex = alloc.get32();
  alloc.checkGuard();
}

void TSDecalMesh::disassemble(TSShapeAlloc &alloc) const
{
  // Writes the form read from version 20 on, without the extra guards and skipped words of older
  // files.
  alloc.set32(primitives.size());
  for (const TSMesh::Primitive &p : primitives) {
    alloc.set16(p.start);
    alloc.set16(p.numElements);
  }
  for (const TSMesh::Primitive &p : primitives)
    alloc.set32(S32(p.matIndex));
  alloc.set32(indices.size());
  alloc.copyToBuffer16(indices.address(), indices.size());
  alloc.set32(startPrimitive.size());
  alloc.copyToBuffer32(startPrimitive.address(), startPrimitive.size());
  // One plane pair per frame in the current form (none in files before 19).
  for (const TSArray<Point4F> *planes : {&texgenS, &texgenT}) {
    for (S32 i = 0; i < startPrimitive.size(); i++) {
      // A decal from a file without planes gets zero planes, because the reader takes as many
      // planes as there are start primitives.
      const Point4F p = i < planes->size() ? (*planes)[i] : Point4F(0, 0, 0, 0);
      const F32 words[4] = {p.x, p.y, p.z, p.w};
      alloc.copyToBuffer32(words, 4);
    }
  }
  alloc.set32(materialIndex);
  alloc.setGuard();
}
