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

} // namespace

bool TSShape::readOldShape(Stream &stream, std::vector<S32> &mem32, std::vector<S16> &mem16,
                           std::vector<S8> &mem8)
{
  const S32 v = smReadVersion;
  OldReader in(stream);

  const F32 oldRadius = in.f32(), oldTubeRadius = in.f32();
  const std::vector<F32> centreAndBounds = in.floats(9);

  const S32 numNodes = in.count(v < 17 ? 9 : 8);
  std::vector<S32> nodeWords;
  for (S32 i = 0; i < numNodes && in.ok(); i++) {
    nodeWords.push_back(in.s32());
    nodeWords.push_back(in.s32());
    if (v < 17)
      in.u8();
  }
  const std::vector<S32> objectWords = in.words<S32>(in.count(16) * 4);
  const std::vector<S32> decalWords = in.words<S32>(in.count(16) * 4);
  const std::vector<S32> iflWords = in.words<S32>(in.count(8) * 2);
  const S32 numObjects = S32(objectWords.size() / 4), numDecals = S32(decalWords.size() / 4);
  const S32 numIfls = S32(iflWords.size() / 2);

  const S32 numSubShapes = in.count(4);
  const std::vector<S32> firstNode = in.words<S32>(numSubShapes);
  in.s32();
  const std::vector<S32> firstObject = in.words<S32>(numSubShapes);
  in.s32();
  const std::vector<S32> firstDecal = in.words<S32>(numSubShapes);
  if (v < 16)
    in.countedWords(); // the old mesh index list
  std::vector<S32> keyframes;
  if (v < 17)
    keyframes = in.words<S32>(in.count(12) * 3);

  const S32 numNodeStates = in.count(20);
  std::vector<Quat16> stateRots;
  std::vector<Point3F> stateTrans;
  for (S32 i = 0; i < numNodeStates && in.ok(); i++) {
    Quat16 q;
    q.x = in.s16(), q.y = in.s16(), q.z = in.s16(), q.w = in.s16();
    stateRots.push_back(q);
    const F32 x = in.f32(), y = in.f32(), z = in.f32();
    stateTrans.push_back(Point3F(x, y, z));
  }
  std::vector<S32> objectStateWords = in.words<S32>(in.count(12) * 3);
  std::vector<S32> decalStateWords = in.countedWords();
  const std::vector<S32> triggerWords = in.words<S32>(in.count(8) * 2);
  const std::vector<S32> detailWords = in.words<S32>(in.count(16) * 4);
  const S32 numDetails = S32(detailWords.size() / 4);

  const S32 numSequences = in.count(32);
  if (!in.ok() || numNodeStates < numNodes)
    return false;
  sequences.setSize(U32(numSequences));
  for (S32 i = 0; i < numSequences; i++) {
    sequences[i] = Sequence();
    if (!sequences[i].read(stream, v))
      return false;
  }

  const S32 numMeshes = in.count(4);
  std::vector<OldMesh> oldMeshes(static_cast<size_t>(numMeshes));
  for (S32 i = 0; i < numMeshes && in.ok(); i++)
    if (!readOldMesh(in, v, in.s32(), oldMeshes[size_t(i)]))
      return false;

  const S32 numNames = in.count(4);
  std::vector<std::vector<char>> nameBytes;
  for (S32 i = 0; i < numNames && in.ok(); i++) {
    const S32 length = in.count(1);
    std::vector<char> bytes(size_t(length) + 1, 0);
    if (length && in.ok() && !stream.read(U32(length), bytes.data()))
      in.fail();
    bytes.resize(size_t(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin()) + 1);
    nameBytes.push_back(bytes);
  }

  delete materialList;
  materialList = nullptr;
  if (in.s32() != 0) {
    materialList = new TSMaterialList;
    if (!materialList->read(stream, v))
      return false;
    // Old exporters: translucent materials that do not wrap get a clear border.
    if (exporterVersion < 116)
      for (U32 i = 0; i < materialList->size(); i++) {
        const U32 f = materialList->getFlags(i);
        if ((f & TSMaterialList::Translucent) && !(f & (TSMaterialList::WrapS | TSMaterialList::WrapT)))
          materialList->setFlags(i, f | TSMaterialList::ZeroBorderMipMap);
      }
  } else {
    materialList = new TSMaterialList;
  }

  const S32 numSkins = in.count(4);
  std::vector<OldMesh> skins(static_cast<size_t>(numSkins));
  for (S32 i = 0; i < numSkins && in.ok(); i++)
    if (!readOldMesh(in, v, TSMesh::SkinMeshType, skins[size_t(i)]))
      return false;
  std::vector<S32> detailFirstSkin(size_t(numDetails), 0), detailNumSkins(size_t(numDetails), 0);
  if (numSkins) {
    in.s32();
    detailFirstSkin = in.words<S32>(numDetails);
    for (S32 d = 0; d < numDetails && in.ok(); d++) {
      const S32 next = d + 1 < numDetails ? detailFirstSkin[size_t(d + 1)] : numSkins;
      detailNumSkins[size_t(d)] = next - detailFirstSkin[size_t(d)];
    }
  }
  if (!in.ok())
    return false;

  // Versions below 17: key frames name their first states; the states of
  // each sequence are regrouped from frame order to member order.
  if (v < 17) {
    std::vector<S32> objectFrames(objectStateWords.size() / 3);
    for (Sequence &seq : sequences) {
      const S32 k = seq.baseRotation; // the first key frame, kept there by the record reader
      if (k < 0 || S64(k) * 3 + 2 >= S64(keyframes.size()))
        return false;
      TSIntegerSet objs = seq.visMatters;
      objs.takeUnion(seq.frameMatters);
      objs.takeUnion(seq.matFrameMatters);
      const S32 n = seq.rotationMatters.count(), o = objs.count(), d = seq.decalMatters.count();
      seq.baseRotation = seq.baseTranslation = n ? keyframes[size_t(k) * 3] : 0;
      seq.baseObjectState = o ? keyframes[size_t(k) * 3 + 1] : 0;
      seq.baseDecalState = d ? keyframes[size_t(k) * 3 + 2] : 0;
      // Object states move as records of three words.
      std::vector<std::array<S32, 3>> states(objectStateWords.size() / 3);
      for (size_t i = 0; i < states.size(); i++)
        states[i] = {objectStateWords[i * 3], objectStateWords[i * 3 + 1], objectStateWords[i * 3 + 2]};
      if (!regroup(stateRots, seq.baseRotation, seq.numKeyframes, n) ||
          !regroup(stateTrans, seq.baseRotation, seq.numKeyframes, n) ||
          !regroup(states, seq.baseObjectState, seq.numKeyframes, o) ||
          !regroup(decalStateWords, seq.baseDecalState, seq.numKeyframes, d))
        return false;
      for (size_t i = 0; i < states.size(); i++)
        for (size_t c = 0; c < 3; c++)
          objectStateWords[i * 3 + c] = states[i][c];
    }
  }

  // Smallest visible detail: the last one in file order whose size is not negative.
  S32 smallestSize = 0, smallestDL = -1;
  for (S32 d = 0; d < numDetails; d++) {
    F32 size;
    memcpy(&size, &detailWords[size_t(d) * 4 + 3], 4);
    if (!std::isfinite(size))
      return false;
    const S32 truncated = S32(size);
    if (truncated >= 0)
      smallestSize = truncated, smallestDL = d;
  }

  // ---- the sections, in the order of a version 19-21 file ----
  TSShapeAlloc out;
  out.setWrite();
  out.set32(numNodes);
  out.set32(numObjects);
  out.set32(numDecals);
  out.set32(numSubShapes);
  out.set32(numIfls);
  out.set32(numNodeStates);
  out.set32(S32(objectStateWords.size() / 3));
  out.set32(S32(decalStateWords.size()));
  out.set32(S32(triggerWords.size() / 2));
  out.set32(numDetails);
  out.set32(numMeshes);
  out.set32(numSkins);
  out.set32(S32(nameBytes.size()));
  out.set32(smallestSize);
  out.set32(smallestDL);
  out.setGuard();

  out.setFloat(oldRadius);
  out.setFloat(oldTubeRadius);
  out.copyToBuffer32(centreAndBounds.data(), 9);
  out.setGuard();
  for (S32 i = 0; i < numNodes; i++) {
    const S32 words[5] = {nodeWords[size_t(i) * 2], nodeWords[size_t(i) * 2 + 1], -1, -1, -1};
    out.copyToBuffer32(words, 5);
  }
  out.setGuard();
  for (S32 i = 0; i < numObjects; i++) {
    out.copyToBuffer32(&objectWords[size_t(i) * 4], 4);
    out.set32(-1), out.set32(-1);
  }
  out.setGuard();
  for (S32 i = 0; i < numDecals; i++) {
    out.copyToBuffer32(&decalWords[size_t(i) * 4], 4);
    out.set32(-1);
  }
  out.setGuard();
  for (S32 i = 0; i < numIfls; i++) {
    out.copyToBuffer32(&iflWords[size_t(i) * 2], 2);
    out.set32(0), out.set32(0), out.set32(0);
  }
  out.setGuard();
  out.copyToBuffer32(firstNode.data(), numSubShapes);
  out.copyToBuffer32(firstObject.data(), numSubShapes);
  out.copyToBuffer32(firstDecal.data(), numSubShapes);
  out.setGuard();
  // Each sub-shape's counts run to the next one's first index.
  const std::vector<S32> *firsts[3] = {&firstNode, &firstObject, &firstDecal};
  const S32 totals[3] = {numNodes, numObjects, numDecals};
  for (S32 kind = 0; kind < 3; kind++)
    for (S32 ss = 0; ss < numSubShapes; ss++) {
      const S32 next = ss + 1 < numSubShapes ? (*firsts[kind])[size_t(ss + 1)] : totals[kind];
      out.set32(next - (*firsts[kind])[size_t(ss)]);
    }
  out.setGuard();
  // Default pose, then the animated states (the first numNodes states are the pose).
  for (S32 i = 0; i < numNodes; i++)
    out.copyToBuffer16(&stateRots[size_t(i)], 4);
  for (S32 i = 0; i < numNodes; i++)
    out.copyToBuffer32(&stateTrans[size_t(i)], 3);
  for (S32 i = numNodes; i < numNodeStates; i++)
    out.copyToBuffer32(&stateTrans[size_t(i)], 3);
  for (S32 i = numNodes; i < numNodeStates; i++)
    out.copyToBuffer16(&stateRots[size_t(i)], 4);
  out.setGuard();
  out.copyToBuffer32(objectStateWords.data(), S32(objectStateWords.size()));
  out.setGuard();
  out.copyToBuffer32(decalStateWords.data(), S32(decalStateWords.size()));
  out.setGuard();
  out.copyToBuffer32(triggerWords.data(), S32(triggerWords.size()));
  out.setGuard();
  for (S32 d = 0; d < numDetails; d++) {
    out.copyToBuffer32(&detailWords[size_t(d) * 4], 4);
    out.setFloat(-1.0f), out.setFloat(-1.0f), out.set32(0);
  }
  out.setGuard();
  for (const OldMesh &m : oldMeshes) {
    out.set32(m.type);
    if (!writeMesh(out, m))
      return false;
  }
  out.setGuard();
  for (const std::vector<char> &name : nameBytes)
    out.copyToBuffer8(name.data(), S32(name.size()));
  out.setGuard();
  // Old skins: the detail ranges, then the skin meshes.
  if (numSkins) {
    out.copyToBuffer32(detailFirstSkin.data(), numDetails);
    out.copyToBuffer32(detailNumSkins.data(), numDetails);
    out.setGuard();
    for (const OldMesh &m : skins)
      if (!writeMesh(out, m))
        return false;
  }

  mem32 = out.buffer32();
  mem16 = out.buffer16();
  mem8 = out.buffer8();
  return true;
}
