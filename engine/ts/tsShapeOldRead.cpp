// Shape files of version 18 and below: a plain field-by-field stream,
// converted into the three sections of the current layout (the header of
// versions 19-21) so that the common assembly builds the shape. Every count
// is checked against what the stream still holds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "core/stream.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeAlloc.h"

namespace {

// Reads from the old stream; the first short read or impossible count
// marks it failed and every later read yields zeros.
class OldReader {
public:
  explicit OldReader(Stream &s) : mStream(s) {}
  bool ok() const { return mOk && mStream.getStatus() != Stream::IOError; }
  void fail() { mOk = false; }
  S32 s32()
  {
    S32 v = 0;
    if (mOk && !mStream.read(&v))
      mOk = false;
    return mOk ? v : 0;
  }
  S16 s16()
  {
    S16 v = 0;
    if (mOk && !mStream.read(&v))
      mOk = false;
    return mOk ? v : 0;
  }
  U8 u8()
  {
    U8 v = 0;
    if (mOk && !mStream.read(&v))
      mOk = false;
    return mOk ? v : 0;
  }
  F32 f32()
  {
    S32 v = s32();
    F32 f;
    memcpy(&f, &v, 4);
    return f;
  }
  // A count of records of at least bytesEach bytes that the stream can still hold.
  S32 count(U32 bytesEach)
  {
    const S32 n = s32();
    const U32 left = mStream.getStreamSize() > mStream.getPosition() ? mStream.getStreamSize() - mStream.getPosition() : 0;
    if (n < 0 || (bytesEach && U64(n) * bytesEach > left))
      mOk = false;
    return mOk ? n : 0;
  }
  template <class T> std::vector<T> words(S32 n)
  {
    std::vector<T> out;
    for (S32 i = 0; i < n && mOk; i++)
      out.push_back(T(s32()));
    return out;
  }
  std::vector<S32> countedWords()
  {
    const S32 n = count(4);
    return words<S32>(n);
  }
  std::vector<F32> floats(S32 n)
  {
    std::vector<F32> out;
    for (S32 i = 0; i < n && mOk; i++)
      out.push_back(f32());
    return out;
  }
  Stream &stream() { return mStream; }

private:
  Stream &mStream;
  bool mOk = true;
};

struct OldMesh {
  S32 type = TSMesh::NullMeshType;
  S32 numFrames = 1, numMatFrames = 1, vertsPerFrame = 0;
  U32 flags = 0;
  std::vector<F32> verts, tverts, norms; // 3, 2 and 3 floats each
  std::vector<S32> primStart, primCount, primMat, indices;
  // skin
  std::vector<F32> initialVerts, initialNorms, initialTransforms;
  std::vector<S32> vertexIndex, boneIndex, nodeIndex;
  std::vector<F32> weights;
  // sorted
  std::vector<S32> clusters, startCluster, firstVerts, numVerts, firstTVerts;
  bool alwaysWriteDepth = false;
  // decal
  std::vector<S32> startPrimitive;
  S32 materialIndex = 0;
};

bool readOldMesh(OldReader &in, S32 v, S32 type, OldMesh &m)
{
  m.type = type;
  if (type == TSMesh::NullMeshType)
    return true;
  if (type < S32(TSMesh::StandardMeshType) || type > S32(TSMesh::SortedMeshType))
    return false;
  m.numFrames = in.s32();
  m.numMatFrames = in.s32();
  const S32 numVerts = in.count(12);
  m.verts = in.floats(numVerts * 3);
  m.tverts = in.floats(in.count(8) * 2);
  m.norms = in.floats(in.count(12) * 3);
  const S32 numPrims = in.count(v >= 18 ? 8 : 12);
  for (S32 i = 0; i < numPrims && in.ok(); i++) {
    if (v >= 18) {
      m.primStart.push_back(in.s16());
      m.primCount.push_back(in.s16());
    } else {
      m.primStart.push_back(in.s32());
      m.primCount.push_back(in.s32());
    }
    m.primMat.push_back(in.s32());
  }
  const S32 numIndices = in.count(v >= 18 ? 2 : 4);
  for (S32 i = 0; i < numIndices && in.ok(); i++)
    m.indices.push_back(v >= 18 ? S32(U16(in.s16())) : in.s32());
  m.vertsPerFrame = in.s32();
  m.flags = U32(in.s32());
  switch (type) {
  case TSMesh::SkinMeshType:
    m.initialVerts = in.floats(in.count(12) * 3);
    m.initialNorms = in.floats(in.count(12) * 3);
    m.initialTransforms = in.floats(in.count(64) * 16);
    m.vertexIndex = in.countedWords();
    m.boneIndex = in.countedWords();
    m.nodeIndex = in.countedWords();
    m.weights = in.floats(in.count(4));
    break;
  case TSMesh::SortedMeshType:
    m.clusters = in.words<S32>(in.count(32) * 8);
    m.startCluster = in.countedWords();
    m.firstVerts = in.countedWords();
    m.numVerts = in.countedWords();
    m.firstTVerts = in.countedWords();
    m.alwaysWriteDepth = in.u8() != 0;
    break;
  case TSMesh::DecalMeshType:
    m.startPrimitive = in.countedWords();
    if (v > 16) {
      in.countedWords();
      in.countedWords();
    }
    m.materialIndex = in.s32();
    break;
  default: break;
  }
  return in.ok();
}

// The current mesh stream form of one old mesh (the type word apart).
bool writeMesh(TSShapeAlloc &out, const OldMesh &m)
{
  if (m.type == TSMesh::NullMeshType)
    return true;
  // Primitives and indices are narrowed to 16 bits.
  for (size_t i = 0; i < m.primStart.size(); i++)
    if (m.primStart[i] < 0 || m.primStart[i] > 32767 || m.primCount[i] < 0 || m.primCount[i] > 32767)
      return false;
  for (S32 index : m.indices)
    if (index < 0 || index > 65535)
      return false;
  auto primitivesAndIndices = [&]() {
    out.set32(S32(m.primStart.size()));
    for (size_t i = 0; i < m.primStart.size(); i++) {
      out.set16(S16(m.primStart[i]));
      out.set16(S16(m.primCount[i]));
    }
    for (S32 mat : m.primMat)
      out.set32(mat);
    out.set32(S32(m.indices.size()));
    for (S32 index : m.indices)
      out.set16(S16(U16(index)));
  };
  if (m.type == TSMesh::DecalMeshType) {
    // The form of versions below 20: a guard and 15 words ahead, 3 words and a guard after the indices.
    out.setGuard();
    for (S32 i = 0; i < 15; i++)
      out.set32(0);
    primitivesAndIndices();
    for (S32 i = 0; i < 3; i++)
      out.set32(0);
    out.setGuard();
    out.set32(S32(m.startPrimitive.size()));
    out.copyToBuffer32(m.startPrimitive.data(), S32(m.startPrimitive.size()));
    out.set32(m.materialIndex);
    out.setGuard();
    return true;
  }
  const S32 numVerts = S32(m.verts.size() / 3);
  out.setGuard();
  out.set32(m.numFrames);
  out.set32(m.numMatFrames);
  out.set32(-1); // no parent mesh
  for (S32 i = 0; i < 10; i++)
    out.set32(0); // bounds, centre and radius: recomputed on assembly
  out.set32(numVerts);
  out.copyToBuffer32(m.verts.data(), numVerts * 3);
  out.set32(S32(m.tverts.size() / 2));
  out.copyToBuffer32(m.tverts.data(), S32(m.tverts.size() / 2) * 2);
  // One normal per vertex: missing ones point up.
  for (S32 i = 0; i < numVerts; i++) {
    const bool have = size_t(i) * 3 + 2 < m.norms.size();
    out.setFloat(have ? m.norms[size_t(i) * 3] : 0.0f);
    out.setFloat(have ? m.norms[size_t(i) * 3 + 1] : 0.0f);
    out.setFloat(have ? m.norms[size_t(i) * 3 + 2] : 1.0f);
  }
  primitivesAndIndices();
  out.set32(0); // no merge indices
  out.set32(m.vertsPerFrame);
  out.set32(S32(m.flags));
  if (m.type == TSMesh::StandardMeshType)
    out.setGuard();
  else if (m.type == TSMesh::SkinMeshType) {
    const S32 n = S32(m.initialVerts.size() / 3);
    if (m.vertexIndex.size() != m.boneIndex.size() || m.vertexIndex.size() != m.weights.size())
      return false;
    out.set32(n);
    out.copyToBuffer32(m.initialVerts.data(), n * 3);
    for (S32 i = 0; i < n; i++) {
      const bool have = size_t(i) * 3 + 2 < m.initialNorms.size();
      out.setFloat(have ? m.initialNorms[size_t(i) * 3] : 0.0f);
      out.setFloat(have ? m.initialNorms[size_t(i) * 3 + 1] : 0.0f);
      out.setFloat(have ? m.initialNorms[size_t(i) * 3 + 2] : 1.0f);
    }
    out.set32(S32(m.initialTransforms.size() / 16));
    out.copyToBuffer32(m.initialTransforms.data(), S32(m.initialTransforms.size() / 16) * 16);
    out.set32(S32(m.weights.size()));
    out.copyToBuffer32(m.vertexIndex.data(), S32(m.vertexIndex.size()));
    out.copyToBuffer32(m.boneIndex.data(), S32(m.boneIndex.size()));
    out.copyToBuffer32(m.weights.data(), S32(m.weights.size()));
    out.set32(S32(m.nodeIndex.size()));
    out.copyToBuffer32(m.nodeIndex.data(), S32(m.nodeIndex.size()));
    out.setGuard();
  } else if (m.type == TSMesh::SortedMeshType) {
    out.set32(S32(m.clusters.size() / 8));
    out.copyToBuffer32(m.clusters.data(), S32(m.clusters.size() / 8) * 8);
    for (const std::vector<S32> *a : {&m.startCluster, &m.firstVerts, &m.numVerts, &m.firstTVerts}) {
      out.set32(S32(a->size()));
      out.copyToBuffer32(a->data(), S32(a->size()));
    }
    out.set32(m.alwaysWriteDepth ? 1 : 0);
    out.setGuard();
  }
  return true;
}

// Frame order (all members of frame 0, then frame 1, ...) to member order.
template <class T> bool regroup(std::vector<T> &pool, S64 base, S64 frames, S64 members)
{
  // Counts from the file: none may be negative or reach past the pool.
  if (base < 0 || frames < 0 || members < 0)
    return false;
  if (members == 0 || frames == 0)
    return true;
  if (frames * members > S64(pool.size()) - base)
    return false;
  std::vector<T> copy(pool.begin() + base, pool.begin() + base + frames * members);
  for (S64 f = 0; f < frames; f++)
    for (S64 m = 0; m < members; m++)
      pool[size_t(base + m * frames + f)] = copy[size_t(f * members + m)];
  return true;
}

// What an old file holds, as read, before it is written in the current form.
struct OldShape {
  F32 radius = 0, tubeRadius = 0;
  std::vector<F32> centreAndBounds;
  S32 numNodes = 0, numObjects = 0, numDecals = 0, numIfls = 0, numSubShapes = 0;
  std::vector<S32> nodeWords, objectWords, decalWords, iflWords;
  std::vector<S32> firstNode, firstObject, firstDecal, keyframes;
  S32 numNodeStates = 0;
  std::vector<Quat16> stateRots;
  std::vector<Point3F> stateTrans;
  std::vector<S32> objectStateWords, decalStateWords, triggerWords, detailWords;
  S32 numDetails = 0;
  std::vector<OldMesh> meshes, skins;
  std::vector<std::vector<char>> nameBytes;
  std::vector<S32> detailFirstSkin, detailNumSkins;
};

// Bounds, nodes, objects, decals, ifls, sub-shapes, node and object states,
// triggers and details: everything ahead of the sequences.
void readOldTables(OldReader &in, S32 v, OldShape &s)
{
  s.radius = in.f32(), s.tubeRadius = in.f32();
  s.centreAndBounds = in.floats(9);

  s.numNodes = in.count(v < 17 ? 9 : 8);
  for (S32 i = 0; i < s.numNodes && in.ok(); i++) {
    s.nodeWords.push_back(in.s32());
    s.nodeWords.push_back(in.s32());
    if (v < 17)
      in.u8();
  }
  s.objectWords = in.words<S32>(in.count(16) * 4);
  s.decalWords = in.words<S32>(in.count(16) * 4);
  s.iflWords = in.words<S32>(in.count(8) * 2);
  s.numObjects = S32(s.objectWords.size() / 4), s.numDecals = S32(s.decalWords.size() / 4);
  s.numIfls = S32(s.iflWords.size() / 2);

  s.numSubShapes = in.count(4);
  s.firstNode = in.words<S32>(s.numSubShapes);
  in.s32();
  s.firstObject = in.words<S32>(s.numSubShapes);
  in.s32();
  s.firstDecal = in.words<S32>(s.numSubShapes);
  if (v < 16)
    in.countedWords(); // the old mesh index list
  if (v < 17)
    s.keyframes = in.words<S32>(in.count(12) * 3);

  s.numNodeStates = in.count(20);
  for (S32 i = 0; i < s.numNodeStates && in.ok(); i++) {
    Quat16 q;
    q.x = in.s16(), q.y = in.s16(), q.z = in.s16(), q.w = in.s16();
    s.stateRots.push_back(q);
    const F32 x = in.f32(), y = in.f32(), z = in.f32();
    s.stateTrans.push_back(Point3F(x, y, z));
  }
  s.objectStateWords = in.words<S32>(in.count(12) * 3);
  s.decalStateWords = in.countedWords();
  s.triggerWords = in.words<S32>(in.count(8) * 2);
  s.detailWords = in.words<S32>(in.count(16) * 4);
  s.numDetails = S32(s.detailWords.size() / 4);
}

// The meshes, each behind its type word, then the names.
bool readOldMeshesAndNames(OldReader &in, S32 v, OldShape &s)
{
  const S32 numMeshes = in.count(4);
  s.meshes.resize(static_cast<size_t>(numMeshes));
  for (S32 i = 0; i < numMeshes && in.ok(); i++)
    if (!readOldMesh(in, v, in.s32(), s.meshes[size_t(i)]))
      return false;

  const S32 numNames = in.count(4);
  for (S32 i = 0; i < numNames && in.ok(); i++) {
    const S32 length = in.count(1);
    std::vector<char> bytes(size_t(length) + 1, 0);
    if (length && in.ok() && !in.stream().read(U32(length), bytes.data()))
      in.fail();
    bytes.resize(size_t(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin()) + 1);
    s.nameBytes.push_back(bytes);
  }
  return true;
}

// The material list, or an empty one when the file has none.
bool readOldMaterials(OldReader &in, S32 v, S32 exporterVersion, TSMaterialList *&materialList)
{
  delete materialList;
  materialList = nullptr;
  if (in.s32() == 0) {
    materialList = new TSMaterialList;
    return true;
  }
  materialList = new TSMaterialList;
  if (!materialList->read(in.stream(), v))
    return false;
  // Old exporters: translucent materials that do not wrap get a clear border.
  if (exporterVersion < 116)
    for (U32 i = 0; i < materialList->size(); i++) {
      const U32 f = materialList->getFlags(i);
      if ((f & TSMaterialList::Translucent) && !(f & (TSMaterialList::WrapS | TSMaterialList::WrapT)))
        materialList->setFlags(i, f | TSMaterialList::ZeroBorderMipMap);
    }
  return true;
}

// The old skin meshes and each detail's range of them.
bool readOldSkins(OldReader &in, S32 v, OldShape &s)
{
  const S32 numSkins = in.count(4);
  s.skins.resize(static_cast<size_t>(numSkins));
  for (S32 i = 0; i < numSkins && in.ok(); i++)
    if (!readOldMesh(in, v, TSMesh::SkinMeshType, s.skins[size_t(i)]))
      return false;
  s.detailFirstSkin.assign(size_t(s.numDetails), 0);
  s.detailNumSkins.assign(size_t(s.numDetails), 0);
  if (numSkins) {
    in.s32();
    s.detailFirstSkin = in.words<S32>(s.numDetails);
    for (S32 d = 0; d < s.numDetails && in.ok(); d++) {
      const S32 next = d + 1 < s.numDetails ? s.detailFirstSkin[size_t(d + 1)] : numSkins;
      s.detailNumSkins[size_t(d)] = next - s.detailFirstSkin[size_t(d)];
    }
  }
  return true;
}

// Versions below 17: key frames name their first states; the states of
// each sequence are regrouped from frame order to member order.
bool unpackOldKeyframes(Vector<TSShape::Sequence> &sequences, OldShape &s)
{
  for (TSShape::Sequence &seq : sequences) {
    const S32 k = seq.baseRotation; // the first key frame, kept there by the record reader
    if (k < 0 || S64(k) * 3 + 2 >= S64(s.keyframes.size()))
      return false;
    TSIntegerSet objs = seq.visMatters;
    objs.takeUnion(seq.frameMatters);
    objs.takeUnion(seq.matFrameMatters);
    const S32 n = seq.rotationMatters.count(), o = objs.count(), d = seq.decalMatters.count();
    seq.baseRotation = seq.baseTranslation = n ? s.keyframes[size_t(k) * 3] : 0;
    seq.baseObjectState = o ? s.keyframes[size_t(k) * 3 + 1] : 0;
    seq.baseDecalState = d ? s.keyframes[size_t(k) * 3 + 2] : 0;
    // Object states move as records of three words.
    std::vector<S32> &words = s.objectStateWords;
    std::vector<std::array<S32, 3>> states(words.size() / 3);
    for (size_t i = 0; i < states.size(); i++)
      states[i] = {words[i * 3], words[i * 3 + 1], words[i * 3 + 2]};
    if (!regroup(s.stateRots, seq.baseRotation, seq.numKeyframes, n) ||
        !regroup(s.stateTrans, seq.baseRotation, seq.numKeyframes, n) ||
        !regroup(states, seq.baseObjectState, seq.numKeyframes, o) ||
        !regroup(s.decalStateWords, seq.baseDecalState, seq.numKeyframes, d))
      return false;
    for (size_t i = 0; i < states.size(); i++)
      for (size_t c = 0; c < 3; c++)
        words[i * 3 + c] = states[i][c];
  }
  return true;
}

// Smallest visible detail: the last one in file order whose size is not negative.
bool findSmallestDetail(const OldShape &s, S32 &smallestSize, S32 &smallestDL)
{
  smallestSize = 0, smallestDL = -1;
  for (S32 d = 0; d < s.numDetails; d++) {
    F32 size;
    memcpy(&size, &s.detailWords[size_t(d) * 4 + 3], 4);
    if (!std::isfinite(size))
      return false;
    const S32 truncated = S32(size);
    if (truncated >= 0)
      smallestSize = truncated, smallestDL = d;
  }
  return true;
}

// The header of counts and the bounds.
void writeOldCounts(TSShapeAlloc &out, const OldShape &s, S32 smallestSize, S32 smallestDL)
{
  out.set32(s.numNodes);
  out.set32(s.numObjects);
  out.set32(s.numDecals);
  out.set32(s.numSubShapes);
  out.set32(s.numIfls);
  out.set32(s.numNodeStates);
  out.set32(S32(s.objectStateWords.size() / 3));
  out.set32(S32(s.decalStateWords.size()));
  out.set32(S32(s.triggerWords.size() / 2));
  out.set32(s.numDetails);
  out.set32(S32(s.meshes.size()));
  out.set32(S32(s.skins.size()));
  out.set32(S32(s.nameBytes.size()));
  out.set32(smallestSize);
  out.set32(smallestDL);
  out.setGuard();

  out.setFloat(s.radius);
  out.setFloat(s.tubeRadius);
  out.copyToBuffer32(s.centreAndBounds.data(), 9);
  out.setGuard();
}

// Nodes, objects, decals and ifls widened to their current records; the sub-shapes.
void writeOldParts(TSShapeAlloc &out, const OldShape &s)
{
  for (S32 i = 0; i < s.numNodes; i++) {
    const S32 words[5] = {s.nodeWords[size_t(i) * 2], s.nodeWords[size_t(i) * 2 + 1], -1, -1, -1};
    out.copyToBuffer32(words, 5);
  }
  out.setGuard();
  for (S32 i = 0; i < s.numObjects; i++) {
    out.copyToBuffer32(&s.objectWords[size_t(i) * 4], 4);
    out.set32(-1), out.set32(-1);
  }
  out.setGuard();
  for (S32 i = 0; i < s.numDecals; i++) {
    out.copyToBuffer32(&s.decalWords[size_t(i) * 4], 4);
    out.set32(-1);
  }
  out.setGuard();
  for (S32 i = 0; i < s.numIfls; i++) {
    out.copyToBuffer32(&s.iflWords[size_t(i) * 2], 2);
    out.set32(0), out.set32(0), out.set32(0);
  }
  out.setGuard();
  out.copyToBuffer32(s.firstNode.data(), s.numSubShapes);
  out.copyToBuffer32(s.firstObject.data(), s.numSubShapes);
  out.copyToBuffer32(s.firstDecal.data(), s.numSubShapes);
  out.setGuard();
  // Each sub-shape's counts run to the next one's first index.
  const std::vector<S32> *firsts[3] = {&s.firstNode, &s.firstObject, &s.firstDecal};
  const S32 totals[3] = {s.numNodes, s.numObjects, s.numDecals};
  for (S32 kind = 0; kind < 3; kind++)
    for (S32 ss = 0; ss < s.numSubShapes; ss++) {
      const S32 next = ss + 1 < s.numSubShapes ? (*firsts[kind])[size_t(ss + 1)] : totals[kind];
      out.set32(next - (*firsts[kind])[size_t(ss)]);
    }
  out.setGuard();
}

// The default pose, then the animated states (the first numNodes states are
// the pose), object and decal states, triggers and details.
void writeOldStates(TSShapeAlloc &out, const OldShape &s)
{
  for (S32 i = 0; i < s.numNodes; i++)
    out.copyToBuffer16(&s.stateRots[size_t(i)], 4);
  for (S32 i = 0; i < s.numNodes; i++)
    out.copyToBuffer32(&s.stateTrans[size_t(i)], 3);
  for (S32 i = s.numNodes; i < s.numNodeStates; i++)
    out.copyToBuffer32(&s.stateTrans[size_t(i)], 3);
  for (S32 i = s.numNodes; i < s.numNodeStates; i++)
    out.copyToBuffer16(&s.stateRots[size_t(i)], 4);
  out.setGuard();
  out.copyToBuffer32(s.objectStateWords.data(), S32(s.objectStateWords.size()));
  out.setGuard();
  out.copyToBuffer32(s.decalStateWords.data(), S32(s.decalStateWords.size()));
  out.setGuard();
  out.copyToBuffer32(s.triggerWords.data(), S32(s.triggerWords.size()));
  out.setGuard();
  for (S32 d = 0; d < s.numDetails; d++) {
    out.copyToBuffer32(&s.detailWords[size_t(d) * 4], 4);
    out.setFloat(-1.0f), out.setFloat(-1.0f), out.set32(0);
  }
  out.setGuard();
}

// The meshes, the names, and the old skins: the detail ranges, then the skin meshes.
bool writeOldMeshes(TSShapeAlloc &out, const OldShape &s)
{
  for (const OldMesh &m : s.meshes) {
    out.set32(m.type);
    if (!writeMesh(out, m))
      return false;
  }
  out.setGuard();
  for (const std::vector<char> &name : s.nameBytes)
    out.copyToBuffer8(name.data(), S32(name.size()));
  out.setGuard();
  if (!s.skins.empty()) {
    out.copyToBuffer32(s.detailFirstSkin.data(), s.numDetails);
    out.copyToBuffer32(s.detailNumSkins.data(), s.numDetails);
    out.setGuard();
    for (const OldMesh &m : s.skins)
      if (!writeMesh(out, m))
        return false;
  }
  return true;
}

} // namespace

bool TSShape::readOldShape(Stream &stream, std::vector<S32> &mem32, std::vector<S16> &mem16,
                           std::vector<S8> &mem8)
{
  const S32 v = smReadVersion;
  OldReader in(stream);
  OldShape s;
  readOldTables(in, v, s);

  const S32 numSequences = in.count(32);
  if (!in.ok() || s.numNodeStates < s.numNodes)
    return false;
  sequences.setSize(U32(numSequences));
  for (S32 i = 0; i < numSequences; i++) {
    sequences[i] = Sequence();
    if (!sequences[i].read(stream, v))
      return false;
  }

  if (!readOldMeshesAndNames(in, v, s) || !readOldMaterials(in, v, exporterVersion, materialList) ||
      !readOldSkins(in, v, s) || !in.ok())
    return false;
  if (v < 17 && !unpackOldKeyframes(sequences, s))
    return false;
  S32 smallestSize, smallestDL;
  if (!findSmallestDetail(s, smallestSize, smallestDL))
    return false;

  // The sections, in the order of a version 19-21 file.
  TSShapeAlloc out;
  out.setWrite();
  writeOldCounts(out, s, smallestSize, smallestDL);
  writeOldParts(out, s);
  writeOldStates(out, s);
  if (!writeOldMeshes(out, s))
    return false;

  mem32 = out.buffer32();
  mem16 = out.buffer16();
  mem8 = out.buffer8();
  return true;
}
