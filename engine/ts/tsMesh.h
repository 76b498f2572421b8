// TSMesh and its kinds: one piece of geometry of one object at one detail
// level. Meshes are assembled from the shape file's sections into the
// shape's memory block (or built in memory by the shape maker) and written
// back with disassemble. Rendering lives in tsMeshRender.cpp, collision in
// tsMeshCollision.cpp.
#pragma once

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "dgl/textureHandle.h"
#include "math/mColor.h"
#include "ts/tsArray.h"

class TSShapeAlloc;
class TSMaterialList;
class AbstractPolyList;
class ConvexFeature;
struct RayHit;

class TSMesh {
public:
  enum Type : U32 {
    StandardMeshType = 0,
    SkinMeshType = 1,
    DecalMeshType = 2,
    SortedMeshType = 3,
    NullMeshType = 4,
    TypeMask = 7,
    Billboard = 0x80000000u,
    HasDetailTexture = 0x40000000u,
    BillboardZAxis = 0x20000000u,
    UseEncodedNormals = 0x10000000u,
    FlagMask = 0xF0000000u,
  };

  struct Primitive {
    enum : U32 {
      Triangles = 0x00000000u,
      Strip = 0x40000000u,
      Fan = 0x80000000u,
      TypeMask = 0xC0000000u,
      Indexed = 0x20000000u,
      NoMaterial = 0x10000000u,
      MaterialMask = 0x0FFFFFFFu,
    };
    S16 start;
    S16 numElements;
    U32 matIndex;

    // Whether its elements lie inside an index list of that length.
    bool fits(S32 indexCount) const { return start >= 0 && numElements > 0 && start + numElements <= indexCount; }
  };

  TSMesh() = default;
  virtual ~TSMesh();
  TSMesh(const TSMesh &) = delete;
  TSMesh &operator=(const TSMesh &) = delete;

  U32 getMeshType() const { return meshType & TypeMask; }
  U32 getFlags(U32 mask = FlagMask) const { return meshType & mask; }
  void setFlags(U32 mask) { meshType |= mask; }
  void clearFlags(U32 mask) { meshType &= ~mask; }

  // ---- the mesh's virtual operations ----
  virtual void fillVB(S32 vb, S32 frame, S32 matFrame, TSMaterialList *materials);
  virtual void morphVB(S32 vb, S32 count, S32 frame, S32 matFrame, TSMaterialList *materials);
  virtual void renderVB(S32 frame, S32 matFrame, TSMaterialList *materials);
  virtual void render(S32 frame, S32 matFrame, TSMaterialList *materials);
  virtual void renderShadow(S32 frame, const MatrixF &mat, S32 dim, U32 *bits, TSMaterialList *materials);
  virtual bool buildPolyList(S32 frame, AbstractPolyList *list, U32 &surfaceKey);
  virtual bool getFeatures(S32 frame, const MatrixF &mat, const Point3F &n, ConvexFeature *feature,
                           U32 &surfaceKey);
  virtual void support(S32 frame, const Point3F &v, F32 *currentMaxDot, Point3F *currentSupport);
  virtual bool castRay(S32 frame, const Point3F &start, const Point3F &end, RayHit *info);
  virtual bool buildConvexHull();
  virtual void computeBounds(const MatrixF &transform, Box3F &bounds, S32 frame = 0, Point3F *center = nullptr,
                             F32 *radius = nullptr);
  virtual S32 getNumPolys() const;
  virtual void assemble(TSShapeAlloc &alloc, bool skip);
  virtual void disassemble(TSShapeAlloc &alloc) const;

  // ---- drawing passes (tsMeshRender.cpp) ----
  // The state every mesh draw shares; the shape instance writes the inputs
  // before a render. Pass method numbers: environment map 0-3, detail map
  // 4-7, fog 8, 9 and 11.
  struct RenderState {
    S32 detailMapMethod = 4;
    S32 environmentMapMethod = 0;
    S32 fogMethod = 8;
    S32 baseTE = 0, detailMapTE = 0, environmentMapTE = 0, fogTE = 0;
    U32 environmentMapGLName = 0;
    U32 fogMapGLName = 0;
    F32 detailMapStrength = 1.0f;
    F32 environmentMapStrength = 1.0f;
    ColorF fogColor{0, 0, 0, 0}; // alpha: the fog amount
    F32 globalFade = 1.0f;
    F32 overrideFade = 1.0f;
    F32 mergeFactor = 1.0f;
    bool fogTexture = false;           // $pref::TS::fogTexture
    U32 overrideTexture = 0;           // GL name; 0 for none
    bool selfIlluminationOverride = false; // the lighting kit's switch
    ColorF selfIlluminationColor{0.5f, 0.5f, 0.5f, 1.0f};
    // what initRender found
    bool lockArrays = false;
    bool combineAllowed = false;
    // kept between primitives
    U32 materialFlags = 3;
    U32 materialIndex = Primitive::NoMaterial;
    F32 fadeValue = 1.0f, reflectionFactor = 1.0f, globalFadeFactor = 1.0f, fogAlphaFactor = 1.0f;
    F32 currentAlpha = 1.0f;
    F32 currentDetailScale = 1.0f;
    bool lightingWasOn = false;
    bool fading = false;
    bool alwaysAlpha = false;
    bool textureMatrixPushed = false;
  };
  static RenderState smRender;

  static void initRender();
  static void resetRender();
  static void setMaterial(U32 matIndex, TSMaterialList *materials);
  static void setFade(F32 fade);
  static void clearFade();
  static void initEnvironmentMapMaterials();
  static void resetEnvironmentMapMaterials();
  static void initDetailMapMaterials();
  static void resetDetailMapMaterials();
  static void initFog();
  static void resetFog();
  void renderEnvironmentMap(S32 frame, TSMaterialList *materials);
  void renderDetailMap(S32 frame, S32 matFrame, TSMaterialList *materials);
  void renderFog(S32 frame, TSMaterialList *materials);
  // Merge blend of the last numMergeIndices vertices toward their targets
  // by the merge factor; the saved copies go to (and come back from) buf.
  void saveMergeVerts(Point3F *vertBuf, Point2F *tvertBuf);
  void restoreMergeVerts(const Point3F *vertBuf, const Point2F *tvertBuf);
  // The normals of the frame.
  const Point3F *getNormals(S32 frame);
  // The model-view matrix turned to face the viewer (billboards).
  void forceFaceCamera();
  static F32 *smObjectScale; // instance scale of the draw, or null

  void computeMeshBounds();
  // Adds the plane of the triangle unless degenerate or already among the
  // planes from firstPlane on; true when it was added.
  bool addToHull(U32 i0, U32 i1, U32 i2, S32 firstPlane = 0);

  // Reads one mesh of the kind (null for the null kind or an unknown one).
  static TSMesh *assembleMesh(TSShapeAlloc &alloc, U32 meshType, bool skip);
  // The decal mesh the last assembleMesh built in the shape's block (a decal
  // is no TSMesh: assembleMesh answers null for it); null after the call.
  static struct TSDecalMesh *takeAssembledDecal();
  // A new mesh of the kind on the heap, for shapes built in memory.
  static TSMesh *createMesh(U32 meshType);
  // Per-mesh vertex data locations of the shape being assembled, so that a
  // later mesh can share the data of an earlier one.
  static void resetAssembly(S32 meshCount);
  static void recordAssembly(S32 meshIndex, TSMesh *mesh, bool copied);
  static void setAssemblyIndex(S32 meshIndex) { smAssemblyIndex = meshIndex; }
  static S32 getAssemblyIndex() { return smAssemblyIndex; }
  // A frame number kept inside the mesh's frames.
  S32 clampFrame(S32 frame) const;

  // Each triangle of frame 0's index list (lists and strips unrolled,
  // degenerate ones dropped), with the primitive it came from.
  template <class F> void forEachTriangle(S32 frame, F f) const;

  U32 meshType = StandardMeshType;
  Box3F bounds = Box3F(0, 0, 0, 0, 0, 0);
  Point3F center = Point3F(0, 0, 0);
  F32 radius = 0.0f;
  S32 parentMesh = -1;
  S32 numFrames = 1;
  S32 numMatFrames = 1;
  S32 vertsPerFrame = 0;

  TSArray<Point3F> verts;
  TSArray<Point3F> norms;
  TSArray<Point2F> tverts;
  TSArray<Primitive> primitives;
  TSArray<U8> encodedNorms;
  TSArray<U16> indices;
  TSArray<U16> mergeIndices;

  Vector<Point3F> planeNormals;
  Vector<F32> planeConstants;
  Vector<U32> planeMaterials;
  S32 planesPerFrame = 0;

  S32 vbOffset = 0;
  S32 mergeBufferStart = 0;

  static bool smUseTriangles;    // $pref::TS::UseTriangles
  static bool smUseOneStrip;     // merge strips of one material (off)
  static S32 smMinStripSize;     // strips shorter than this plus 2 become lists
  // The 256 directions of encoded normals: the byte of the closest one, and
  // the direction of a byte.
  static U8 encodeNormal(const Point3F &n);
  static const Point3F &decodeNormal(U8 code);

protected:
  void assembleStandard(TSShapeAlloc &alloc, bool skip);
  void disassembleStandard(TSShapeAlloc &alloc) const;
  void convertPrimitives(TSShapeAlloc &alloc, const S16 *prim16, const S32 *prim32, S32 numPrims,
                         const S16 *ind16, S32 numIndices);

  static S32 smAssemblyIndex;
};

class TSSkinMesh : public TSMesh {
  typedef TSMesh Parent;

public:
  TSSkinMesh() { meshType = SkinMeshType; }

  void render(S32 frame, S32 matFrame, TSMaterialList *materials) override;
  void renderShadow(S32 frame, const MatrixF &mat, S32 dim, U32 *bits, TSMaterialList *materials) override;
  bool buildPolyList(S32 frame, AbstractPolyList *list, U32 &surfaceKey) override;
  bool castRay(S32, const Point3F &, const Point3F &, RayHit *) override { return false; }
  bool buildConvexHull() override { return false; }
  void computeBounds(const MatrixF &transform, Box3F &bounds, S32 frame = 0, Point3F *center = nullptr,
                     F32 *radius = nullptr) override;
  void assemble(TSShapeAlloc &alloc, bool skip) override;
  void disassemble(TSShapeAlloc &alloc) const override;

  // Poses verts and norms from the bones; the node transforms come from
  // the instance being drawn or queried.
  void updateSkin(const MatrixF *nodeTransforms);
  static const MatrixF *smNodeTransforms; // set by the instance around a draw or query

  TSArray<F32> weight;
  TSArray<S32> boneIndex;
  TSArray<S32> vertexIndex;
  TSArray<S32> nodeIndex;
  TSArray<MatrixF> initialTransforms;
  TSArray<Point3F> initialVerts;
  TSArray<Point3F> initialNorms;

private:
  Vector<Point3F> mSkinVerts, mSkinNorms;
};

class TSSortedMesh : public TSMesh {
  typedef TSMesh Parent;

public:
  struct Cluster {
    S32 startPrimitive;
    S32 endPrimitive;
    Point3F normal;
    F32 k;
    S32 frontCluster;
    S32 backCluster;
  };

  TSSortedMesh() { meshType = SortedMeshType; }

  void render(S32 frame, S32 matFrame, TSMaterialList *materials) override;
  bool buildPolyList(S32, AbstractPolyList *, U32 &) override { return false; }
  bool castRay(S32, const Point3F &, const Point3F &, RayHit *) override { return false; }
  bool buildConvexHull() override { return false; }
  S32 getNumPolys() const override;
  void assemble(TSShapeAlloc &alloc, bool skip) override;
  void disassemble(TSShapeAlloc &alloc) const override;

  TSArray<Cluster> clusters;
  TSArray<S32> startCluster;
  TSArray<S32> firstVerts;
  TSArray<S32> numVerts;
  TSArray<S32> firstTVerts;
  bool alwaysWriteDepth = false;
};

// Decal meshes come from old files only: a plain record.
struct TSDecalMesh {
  TSMesh *targetMesh = nullptr;
  TSArray<TSMesh::Primitive> primitives;
  TSArray<U16> indices;
  TSArray<S32> startPrimitive;
  TSArray<Point4F> texgenS;
  TSArray<Point4F> texgenT;
  S32 materialIndex = 0;

  // Draws decal frame decalFrame over frame of the target mesh.
  void render(S32 frame, S32 decalFrame, TSMaterialList *materials);
  static void initDecalMaterials();
  static void resetDecalMaterials();

  void assemble(TSShapeAlloc &alloc, bool skip);
  void disassemble(TSShapeAlloc &alloc) const;
};

template <class F> void TSMesh::forEachTriangle(S32 frame, F f) const
{
  const S32 base = frame * vertsPerFrame;
  for (S32 p = 0; p < primitives.size(); p++) {
    const Primitive &prim = primitives[p];
    const S32 start = prim.start, n = prim.numElements;
    if (start < 0 || n < 0 || start + n > indices.size())
      continue;
    const U16 *idx = indices.address() + start;
    if ((prim.matIndex & Primitive::TypeMask) == Primitive::Triangles) {
      for (S32 i = 0; i + 2 < n; i += 3)
        f(base + idx[i], base + idx[i + 1], base + idx[i + 2], prim);
    } else {
      for (S32 i = 0; i + 2 < n; i++) {
        U32 a = idx[i], b = idx[i + 1], c = idx[i + 2];
        if (i & 1)
          a = idx[i + 1], b = idx[i];
        if (a == b || b == c || a == c)
          continue;
        f(base + a, base + b, base + c, prim);
      }
    }
  }
}
