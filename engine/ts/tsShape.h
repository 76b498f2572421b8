// TSShape: the shared, read-only description of one 3-D model (node
// hierarchy, objects with one mesh per detail level, detail levels,
// sequences with their key pools, names and materials). A resource made
// from a ".dts" file (tsShapeRead.cpp) and shared by every instance; the
// shape maker builds one in memory and writes it (tsShapeWrite.cpp).
#pragma once

#include <cstring>
#include <vector>

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "ts/tsArray.h"
#include "ts/tsIntegerSet.h"

class TSMesh;
struct TSDecalMesh;
class TSMaterialList;
class TSShapeInstance;
class TSLastDetail;
class TSShapeAlloc;
class Stream;
class ConvexFeature;
class MatrixF;

// The welded vertices of one collision detail in the default pose, with the
// faces around each: per vertex one byte string of nv, nv vertex indices,
// ne, ne pairs of positions in that list, nf, nf groups of (face index,
// three positions). Built by TSShape::getAccelerator on first use.
struct ConvexHullAccelerator {
  S32 numVerts = 0;
  S32 numFaces = 0;
  Point3F *vertexList = nullptr;
  Point3F *normalList = nullptr; // one per face
  U8 **emitStrings = nullptr;

  ConvexHullAccelerator() = default;
  ~ConvexHullAccelerator();
  ConvexHullAccelerator(const ConvexHullAccelerator &) = delete;
  ConvexHullAccelerator &operator=(const ConvexHullAccelerator &) = delete;

  // The vertex with the largest dot product with v (the first of equal ones); -1 when empty.
  S32 findSupport(const Point3F &v) const;
  // The vertices, edges and faces around vertex, transformed by mat, appended to the feature.
  void emitFeatures(S32 vertex, const MatrixF &mat, ConvexFeature *feature) const;
};

class TSShape : public ResourceInstance {
public:
  enum {
    UniformScale = 0x1,
    AlignedScale = 0x2,
    ArbitraryScale = 0x4,
    AnyScale = 0x7,
    IflInit = 0x40,
    HasTranslucency = 0x80,
  };

  struct Node {
    S32 nameIndex, parentIndex, firstObject, firstChild, nextSibling;
  };
  struct Object {
    S32 nameIndex, numMeshes, startMeshIndex, nodeIndex, nextSibling, firstDecal;
  };
  struct Decal {
    S32 nameIndex, numMeshes, startMeshIndex, objectIndex, nextSibling;
  };
  struct IflMaterial {
    S32 nameIndex, materialSlot, firstFrame, firstFrameOffTimeIndex, numFrames;
  };
  struct ObjectState {
    F32 vis;
    S32 frameIndex, matFrameIndex;
  };
  struct DecalState {
    S32 frameIndex;
  };
  struct Detail {
    S32 nameIndex, subShapeNum, objectDetailNum;
    F32 size, averageError, maxError;
    S32 polyCount;
  };
  struct Trigger {
    enum : U32 { StateOn = 0x80000000u, InvertOnReverse = 0x40000000u, StateMask = 0x3FFFFFFFu };
    U32 state;
    F32 pos;
  };

  struct Sequence {
    enum Flags : U32 {
      UniformScale = 0x1,
      AlignedScale = 0x2,
      ArbitraryScale = 0x4,
      Blend = 0x8,
      Cyclic = 0x10,
      MakePath = 0x20,
      AnyScale = 0x7,
    };
    S32 nameIndex = -1;
    S32 numKeyframes = 0;
    F32 duration = 0;
    S32 baseRotation = 0, baseTranslation = 0, baseScale = 0, baseObjectState = 0, baseDecalState = 0;
    S32 firstGroundFrame = 0, numGroundFrames = 0;
    S32 firstTrigger = 0, numTriggers = 0;
    F32 toolBegin = 0;
    TSIntegerSet rotationMatters, translationMatters, scaleMatters;
    TSIntegerSet visMatters, frameMatters, matFrameMatters;
    TSIntegerSet decalMatters, iflMatters;
    S32 priority = 0;
    U32 flags = 0;
    U32 dirtyFlags = 0;

    bool testFlags(U32 f) const { return (flags & f) != 0; }
    bool isBlend() const { return testFlags(Blend); }
    bool isCyclic() const { return testFlags(Cyclic); }
    bool animatesScale() const { return testFlags(AnyScale); }
    U32 getScaleKind() const;
    // The record as stored in shape and sequence files (name index apart).
    bool read(Stream &stream, S32 version, bool readNameIndex = true);
    void write(Stream &stream, bool writeNameIndex = true) const;
    void computeDirtyFlags();
  };

  TSShape();
  ~TSShape() override;

  // ---- lookups ----
  S32 findName(const char *name) const;
  const char *getName(S32 nameIndex) const;
  S32 findNode(S32 nameIndex) const;
  S32 findNode(const char *name) const { return findNode(findName(name)); }
  S32 findObject(S32 nameIndex) const;
  S32 findDetail(S32 nameIndex) const;
  S32 findDetail(const char *name) const { return findDetail(findName(name)); }
  S32 findSequence(S32 nameIndex) const;
  S32 findSequence(const char *name) const { return findSequence(findName(name)); }
  F32 getSequenceDuration(S32 nameIndex) const;
  // Interns the name (without case) and appends it unless present.
  S32 addName(const char *name);

  bool preloadMaterialList();
  void init();
  void initMaterialList();
  void readIflMaterials(const char *shapePath);
  void setupBillboardDetails(TSShapeInstance *instance);
  void computeBounds(S32 dl, Box3F &bounds) const;
  ConvexHullAccelerator *getAccelerator(S32 dl);

  // ---- reading and writing ----
  static ResourceInstance *createFromStream(Stream &stream);
  bool read(Stream &stream);
  // The current version (24) form.
  bool write(Stream &stream) const;
  // Adds the sequences of a sequence file; on failure the shape is left as
  // it was before the call.
  bool importSequences(Stream &stream);
  // Writes every sequence of the shape as a sequence file.
  bool exportSequences(Stream &stream) const;
  S32 readName(Stream &stream, bool addName);
  // Versions 18 and below: the stream after the version word into the three
  // sections of the current layout; also reads the sequences and materials.
  bool readOldShape(Stream &stream, std::vector<S32> &mem32, std::vector<S16> &mem16, std::vector<S8> &mem8);

  // ---- shapes built in memory (the shape maker and tests) ----
  // Memory the shape frees with itself.
  void *adopt(size_t bytes);
  template <class T> void adoptArray(TSArray<T> &out, const T *src, S32 n)
  {
    void *p = n > 0 ? adopt(sizeof(T) * size_t(n)) : nullptr;
    if (p)
      memcpy(p, src, sizeof(T) * size_t(n));
    out.set(p, n);
  }
  // Meshes added by the maker are deleted, not destroyed in place.
  void setMeshesOnHeap(bool onHeap) { mMeshesOnHeap = onHeap; }

  // ---- data ----
  TSArray<Node> nodes;
  TSArray<Object> objects;
  TSArray<Decal> decals;
  // The decal meshes of the mesh list's slots (null for the others; empty
  // for a shape without decals); each targets its object's mesh of the same
  // detail. They live in the shape's block.
  std::vector<TSDecalMesh *> decalMeshes;
  TSArray<IflMaterial> iflMaterials;
  TSArray<ObjectState> objectStates;
  TSArray<DecalState> decalStates;
  TSArray<S32> subShapeFirstNode, subShapeFirstObject, subShapeFirstDecal;
  TSArray<S32> subShapeNumNodes, subShapeNumObjects, subShapeNumDecals;
  TSArray<Detail> details;
  TSArray<Quat16> defaultRotations;
  TSArray<Point3F> defaultTranslations;
  TSArray<S32> subShapeFirstTranslucentObject;
  TSArray<TSMesh *> meshes;
  TSArray<F32> alphaIn, alphaOut;

  Vector<Sequence> sequences;
  Vector<Quat16> nodeRotations;
  Vector<Point3F> nodeTranslations;
  Vector<F32> nodeUniformScales;
  Vector<Point3F> nodeAlignedScales;
  Vector<Quat16> nodeArbitraryScaleRots;
  Vector<Point3F> nodeArbitraryScaleFactors;
  Vector<Quat16> groundRotations;
  Vector<Point3F> groundTranslations;
  Vector<Trigger> triggers;
  Vector<F32> iflFrameOffTimes;
  Vector<TSLastDetail *> billboardDetails;
  Vector<ConvexHullAccelerator *> detailCollisionAccelerators;
  Vector<StringTableEntry> names;

  void *memoryBlock = nullptr;
  TSMaterialList *materialList = nullptr;
  F32 radius = 0, tubeRadius = 0;
  Point3F center = Point3F(0, 0, 0);
  Box3F bounds = Box3F(0, 0, 0, 0, 0, 0);
  S32 exporterVersion = 0;
  F32 smallestVisibleSize = 0;
  S32 smallestVisibleDL = 0;
  S32 readVersion = -1;
  U32 flags = 0;
  bool sequencesConstructed = false;
  S32 vertexBuffer = -1;
  S32 callbackKey = -1;
  bool exportMerge = false;
  bool vertexBufferHasMerge = false;
  Vector<S32> previousMerge;
  S32 mergeBufferSize = 0;

  static constexpr S32 smVersion = 24;
  static constexpr S32 smMostRecentExporterVersion = 24;
  static S32 smReadVersion;     // version of the file being read; -1 otherwise
  static bool smInitOnRead;
  static S32 smNumSkipLoadDetails; // $pref::TS::skipLoadDLs

private:
  bool assembleShape(TSShapeAlloc &alloc);
  // The steps of one assembly pass, in file order.
  struct AssemblyCounts;
  bool assembleCounts(TSShapeAlloc &alloc, AssemblyCounts &counts);
  bool assembleParts(TSShapeAlloc &alloc, const AssemblyCounts &counts);
  bool assembleNodeStates(TSShapeAlloc &alloc, const AssemblyCounts &counts);
  bool assembleStatesAndDetails(TSShapeAlloc &alloc, const AssemblyCounts &counts);
  bool moveGroundFrames(S32 numNodes);
  bool assembleMeshes(TSShapeAlloc &alloc, S32 numMeshes, S32 skipDL);
  bool assembleNames(TSShapeAlloc &alloc, S32 numNames);
  bool checkSkip(S32 meshIndex, S32 &curObject, S32 skipDL) const;
  // The skins of files below version 23, turned into objects of their own.
  bool assembleOldSkins(TSShapeAlloc &alloc, S32 numSkins, S32 skipDL);
  // Sequence files below version 17: bases from the key-frame table and
  // the file's node states regrouped to member order.
  bool rebuildKeyframes(Sequence &seq, const std::vector<S32> &keyframes, S32 rotOffset, S32 transOffset,
                        S32 objectStateOffset);
  bool validate() const;
  bool validateSequences(U32 first) const;
  void destroyMeshes();
  void computeAccelerator(S32 dl);
  // Details whose accelerator could not be built (so it is not tried again).
  Vector<U8> mAcceleratorRefused;

  Vector<void *> mAdopted;
  bool mMeshesOnHeap = false;
};
