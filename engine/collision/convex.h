// Convex: one convex hull of part of a scene object, usable by collision
// queries without the object's full geometry. An object keeps its convexes
// in a list of its own (linked through next/prev) and, when a query box
// overlaps it, links them into the querying convex's working list; each
// link record sits in two lists (the querier's working list and the hull's
// reference list) so that either side can drop the other.
//
// BoxConvex: the box hull (a trigger's box). ConvexFeature: the vertices,
// edges and faces of a hull that face a direction.
#pragma once

#include "collision/collision.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"

class AbstractPolyList;
class Convex;
class SceneObject;

enum ConvexType {
  BoxConvexType = 1,
  TerrainConvexType = 2,
  InteriorConvexType = 3,
  ShapeBaseConvexType = 4,
  TSStaticConvexType = 5,
  InteriorMapConvexType = 6,
};

// Both a list head and a link record. Records come from a process-wide pool
// and are never freed to the heap.
struct CollisionWorkingList {
  CollisionWorkingList *wLink[2]; // working list: next, previous
  CollisionWorkingList *rLink[2]; // reference list: next, previous
  Convex *mConvex = nullptr;

  CollisionWorkingList();
  void wLinkAfter(CollisionWorkingList *head);
  void rLinkAfter(CollisionWorkingList *head);
  void unlink();
  // A record from the pool with all four links on itself.
  static CollisionWorkingList *alloc();
  // Unlinks the record from both lists and gives it back.
  void free();
};

class ConvexFeature {
public:
  struct Edge {
    S32 vertex[2];
  };
  struct Face {
    Point3F normal;
    S32 vertex[3];
  };

  // Inline, so that geometry producers (shapes) use features without the
  // scene-object code of the convexes.
  ConvexFeature()
  {
    mVertexList.reserve(64);
    mEdgeList.reserve(128);
    mFaceList.reserve(64);
  }
  ~ConvexFeature() = default;

  Vector<Point3F> mVertexList;
  Vector<Edge> mEdgeList;
  Vector<Face> mFaceList;
  U32 material = 0;
  SceneObject *object = nullptr;
};

class Convex {
public:
  Convex();
  virtual ~Convex();
  Convex(const Convex &) = delete;
  Convex &operator=(const Convex &) = delete;

  virtual const MatrixF &getTransform() const;
  virtual const Point3F &getScale() const;
  virtual Box3F getTransformedBox(const MatrixF &mat, const Point3F &scale) const;
  virtual Box3F getWorldBox() const;
  virtual Point3F support(const Point3F &direction) const;
  virtual void getFeatures(const MatrixF &mat, const Point3F &direction, ConvexFeature *feature);
  virtual void getPolyList(AbstractPolyList *list);

  // On a list head: inserts the convex right after the head.
  void linkConvex(Convex *convex);
  void unlink();
  // On the querying convex: links a pool record standing for the convex into
  // this one's working list and the convex's reference list (unconditionally).
  void addToWorkingList(Convex *convex);
  // On a list head: deletes every convex no working list refers to any more.
  void collectGarbage();
  // On a list head: deletes every convex of the list.
  void deleteList();

  CollisionWorkingList &getWorkingList() { return mWorking; }
  CollisionWorkingList &getReferenceList() { return mReference; }
  Convex *getNext() const { return mNext; }
  Convex *getPrev() const { return mPrev; }
  SceneObject *getObject() const { return mObject; }
  ConvexType getType() const { return mType; }

  Convex *mNext;
  Convex *mPrev;
  CollisionWorkingList mWorking;
  CollisionWorkingList mReference;
  SceneObject *mObject = nullptr;
  ConvexType mType = ConvexType(0);
};

class BoxConvex : public Convex {
public:
  BoxConvex();

  Point3F support(const Point3F &direction) const override;
  void getFeatures(const MatrixF &mat, const Point3F &direction, ConvexFeature *feature) override;
  void getPolyList(AbstractPolyList *list) override;

  // Unscaled object space; corner i has bit 0 = +x, bit 1 = +y, bit 2 = +z.
  Point3F mCenter{0.0f, 0.0f, 0.0f};
  Point3F mSize{0.0f, 0.0f, 0.0f}; // half size

private:
  Point3F getVertex(S32 corner) const;
  void emitEdge(S32 v1, S32 v2, const MatrixF &mat, ConvexFeature *feature);
  void emitFace(S32 face, const MatrixF &mat, ConvexFeature *feature);
};
