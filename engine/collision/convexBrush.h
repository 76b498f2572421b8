// ConvexBrush: one convex solid of a brush-map interior, given as face
// planes with texture projections. buildWindings computes the corner points,
// winds each face and finds the edges, and checks the result is a closed
// convex volume; a valid brush feeds poly lists, answers ray casts and draws
// a face for debugging.
#pragma once

#include "collision/collision.h"
#include "collision/optimizedPolyList.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"

class ConvexBrush {
public:
  enum Status {
    Unprocessed = 0,
    Good = 1,
    BadWindings = 2,
    ShortPlanes = 3,
    BadFaces = 4,
    Malformed = 5,
    Concave = 6,
    Deleted = 7, // ray casts skip the brush
  };

  struct TexGen {
    StringTableEntry texture = nullptr;
    F32 sPlane[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    F32 tPlane[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    F32 texScale[2] = {1.0f, 1.0f};
    F32 rot = 0.0f;
    F32 scaleX = 1.0f;
    F32 scaleY = 1.0f;
  };

  ConvexBrush();
  ~ConvexBrush();
  ConvexBrush(const ConvexBrush &) = delete;
  ConvexBrush &operator=(const ConvexBrush &) = delete;

  void addFace(const PlaneF &plane);
  void addFace(const PlaneF &plane, const PlaneF &sPlane, const PlaneF &tPlane, F32 texScaleX, F32 texScaleY,
               const char *texture);
  void addFace(const PlaneF &plane, const PlaneF &sPlane, const PlaneF &tPlane, F32 texScaleX, F32 texScaleY,
               const char *texture, U32 material);

  // Only a brush of status Unprocessed is processed; on success the status
  // becomes Good, on failure it and mDebugInfo tell what went wrong.
  bool buildWindings();
  void setBrushScale(F32 scale);
  void calcBounds();
  bool getPolyList(AbstractPolyList *list);
  // The hit record may be null.
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info);
  bool debugRenderFace(U32 face, bool withLightMap);

  Box3F mBounds{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  MatrixF mTransform{true};
  Point3F mScale{1.0f, 1.0f, 1.0f};
  QuatF mRotation;
  MatrixF mLightMapTransform{true};
  F32 mBrushScale = 1.0f;
  S32 mID = -1;
  S32 mStatus = Unprocessed;
  StringTableEntry mDebugInfo = nullptr;
  OptimizedPolyList mFaces;
  Vector<TexGen> mTexInfos;

  // Set and read by the brush-map loader.
  S32 mType = 0;
  StringTableEntry mOwnerEntity = nullptr;
  Vector<Point3F> mPlanePoints; // three points per face as the .map file gave them

private:
  bool buildPoints();
  bool buildEdges();
  void addEdge(U16 a, U16 b, U32 face);
  bool validateEdges();
  bool createWinding(const Vector<U32> &corners, const Point3F &normal, Vector<U32> &winding);
  bool intersectPlanes(const PlaneF &p, const PlaneF &q, const PlaneF &r, Point3F &out) const;
  void setStatus(S32 status, const char *message);
};
