// ShadowVolumeTree: which surfaces are shadowed by which occluders under a
// directional light, and how much of a polygon is lit. Each occluder that is
// not already wholly in shadow extends the tree with its shadow volume, a
// chain of planes linked through front: one per polygon edge, then the
// polygon's own plane. A polygon clipped by the tree keeps its pieces
// outside every volume. Nodes and polygons live in chunkers with free lists.
#pragma once

#include "core/dataChunker.h"
#include "core/tVector.h"
#include "math/mPlane.h"

class LightInfo;

class ShadowVolumeTree {
public:
  static constexpr U32 MaxPolyPoints = 32;
  enum PolySide { Front = 0, Back = 1, On = 2, Split = 3 };

  struct SurfaceInfo {
    Vector<U32> mShadowed; // volume indices that shadow the surface
  };

  struct Node {
    Node *mFront = nullptr;
    Node *mBack = nullptr;
    U32 mPlaneIndex = 0;
    U32 mShadowVolume = 0;
    SurfaceInfo *mSurfaceInfo = nullptr;
  };

  struct Poly {
    U32 mWindingCount = 0;
    Point3F mWinding[MaxPolyPoints];
    PlaneF mPlane;
    Node *mTarget = nullptr;
    U32 mShadowVolume = 0;
    Poly *mNext = nullptr;
    SurfaceInfo *mSurfaceInfo = nullptr;
  };

  ShadowVolumeTree();
  ~ShadowVolumeTree();
  ShadowVolumeTree(const ShadowVolumeTree &) = delete;
  ShadowVolumeTree &operator=(const ShadowVolumeTree &) = delete;

  Poly *createPoly();
  Poly *copyPoly(Poly *src);
  void recyclePoly(Poly *poly);
  U32 addPlane(const PlaneF &plane);
  const PlaneF &getPlane(U32 index) const;
  Node *getShadowVolume(U32 index) const;

  // Only a directional light makes a volume.
  void buildPolyVolume(Poly *poly, LightInfo *light);
  // The polygon (and its list) is consumed.
  void insertPoly(Node **root, Poly *poly);
  F32 getLitArea(Node *root, Poly *poly);
  void clipPoly(Node *root, Poly **store, Poly *poly);
  F32 getPolyListArea(Poly *list) const;

  Vector<SurfaceInfo *> mSurfaces; // filled by the caller, deleted here
  Node *mRoot = nullptr;
  Vector<Node *> mShadowVolumes;
  Vector<PlaneF> mPlanes;
  Vector<Node *> mParentNodes;
  Node *mFirstInteriorNode = nullptr;

private:
  Node *createNode();
  S32 whichSide(const Poly *poly, const PlaneF &plane) const;
  void splitPoly(Poly *poly, const PlaneF &plane, Poly **front, Poly **back);
  void insertPolyFront(Node *node, Poly *poly);
  void insertPolyBack(Node *node, Poly *poly);
  void hangVolume(Node **slot, Poly *poly);
  void addUniqueVolume(SurfaceInfo *surface, U32 volume);
  void addPoint(Poly *poly, const Point3F &point);

  DataChunker mNodeChunker;
  DataChunker mPolyChunker;
  Node *mNodeStore = nullptr;
  Poly *mPolyStore = nullptr;
};
