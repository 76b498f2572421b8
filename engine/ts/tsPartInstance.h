// TSPartInstance: a piece of a shape instance (what a broken-up shape gives
// one debris fragment). breakShape cuts one detail level of an instance
// into pieces: every triangle goes to the cell of a grid over the level's
// bounds that holds its centre, and each cell with triangles becomes a part
// with a mesh of its own in part space (shape space moved so that the
// part's box is centred on the origin). Parts share their source instance
// and count as its uses; the last part's owner deletes it. Its detail
// levels are its own size cutoffs (pixel sizes, largest first) when it has
// them, else the shape's visible levels. The detail manager keeps the level
// chosen for a frame through the record pointer, as for shape instances.
#pragma once

#include <memory>
#include <vector>

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "ts/tsMesh.h"

class TSShapeInstance;
struct DetailData;

class TSPartInstance {
public:
  explicit TSPartInstance(TSShapeInstance *source) : mSource(source) {}
  ~TSPartInstance();
  // The cells a shape is cut into along x, y and z.
  struct Grid {
    S32 x = 2, y = 2, z = 2;
  };
  TSPartInstance(const TSPartInstance &) = delete;
  TSPartInstance &operator=(const TSPartInstance &) = delete;

  // Detail dl of the source cut by a cells.x x cells.y x cells.z grid; the
  // parts come in cell order (x fastest) and each adds a use to the source.
  // Skinned and billboard meshes give no parts. Nothing for a bad level.
  static void breakShape(TSShapeInstance *source, S32 dl, const Grid &cells,
                         std::vector<TSPartInstance *> &parts);

  TSShapeInstance *getSourceShapeInstance() const { return mSource; }
  void setSizeCutoffs(const Vector<F32> &cutoffs) { mSizeCutoffs = cutoffs; }
  const Vector<F32> &getSizeCutoffs() const { return mSizeCutoffs; }

  // The cutoffs' count, else the shape's smallest visible level + 1.
  S32 getNumDetails() const;
  // The level for the shape's projected size at the distance: the first
  // whose size the projected size exceeds; -1 (nothing drawn) when none.
  void selectCurrentDetail(F32 distance);

  S32 getCurrentObjectDetail() const { return mCurrentDetail; }
  F32 getCurrentIntraDetail() const { return mCurrentIntraDetail; }
  void setCurrentObjectDetail(S32 detail) { mCurrentDetail = detail; }
  void setCurrentIntraDetail(F32 intra) { mCurrentIntraDetail = intra; }

  // The piece in part space, where it stood in shape space, its radius
  // about the origin and its triangles.
  const Box3F &getBounds() const { return mBounds; }
  const Point3F &getCenter() const { return mCenter; }
  F32 getRadius() const { return mRadius; }
  U32 getTriangleCount() const { return U32(mIndices.size() / 3); }
  const std::vector<Point3F> &getVerts() const { return mVerts; }

  // Draws the piece with the source's materials at the current level
  // (nothing at -1); below 0.99 alpha it is drawn translucent.
  void render(const Point3F *objectScale = nullptr, F32 alpha = 1.0f);

  // The detail manager's record and which manager made it.
  DetailData *mDetailData = nullptr;
  U32 mDetailSerial = 0;

private:
  // Points the mesh's arrays at the part's own.
  void finishMesh();

  TSShapeInstance *mSource;
  Vector<F32> mSizeCutoffs;
  S32 mCurrentDetail = 0;
  F32 mCurrentIntraDetail = 1.0f;

  Box3F mBounds{0, 0, 0, 0, 0, 0};
  Point3F mCenter{0, 0, 0};
  F32 mRadius = 0.0f;
  std::vector<Point3F> mVerts, mNorms;
  std::vector<Point2F> mTVerts;
  std::vector<U16> mIndices;
  std::vector<TSMesh::Primitive> mPrimitives;
  std::unique_ptr<TSMesh> mMesh;
  S32 mSourceDetail = 0;
  U32 mPrimitiveMaterial = 0;
};
