// TSLastDetail: the pictures of one billboard detail level, taken of the
// shape itself from many directions when its first instance with materials
// is built, and the camera-facing quad that shows the picture nearest to
// the view direction.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class TSShapeInstance;
class GBitmap;

class TSLastDetail {
public:
  // The billboard parameters packed into a detail's object-detail field.
  struct Params {
    U32 equatorSteps, polarSteps;
    F32 polarAngle;
    S32 detailLevel;
    U32 size;
    bool includePoles;
  };
  static Params unpack(U32 objectDetail);

  TSLastDetail(TSShapeInstance *instance, U32 numEquatorSteps, U32 numPolarSteps, F32 polarAngle,
               bool includePoles, S32 detailLevel, S32 size);
  ~TSLastDetail();
  TSLastDetail(const TSLastDetail &) = delete;
  TSLastDetail &operator=(const TSLastDetail &) = delete;

  void render(F32 alpha, bool fogged);

  // The picture for a model-view matrix (with its rotation angle about the
  // view's y axis); the index is kept within 0 .. pictureCount - 1.
  static S32 chooseView(const MatrixF &modelView, U32 equatorSteps, U32 polarSteps, F32 polarAngle,
                        bool includePoles, S32 pictureCount, F32 *rotationAngle);
  // One snapshot pixel row set from the two read-backs (RGB bytes, rows of
  // srcWidth pixels, m x m samples a result pixel) into RGBA: coverage from
  // the difference of the black- and white-background colours.
  static void composeSnapshot(const U8 *black, const U8 *white, U32 srcWidth, U32 m, U8 *rgba, U32 width,
                              U32 height, bool highQuality);
  static U32 pictureCount(U32 equatorSteps, U32 polarSteps, bool includePoles)
  {
    return equatorSteps * (2 * polarSteps + 1) + (includePoles ? 2 : 0);
  }

  U32 mNumEquatorSteps;
  U32 mNumPolarSteps;
  F32 mPolarAngle;
  bool mIncludePoles;
  Point3F mCenter;
  S32 mCurrentViewIndex = 0;
  F32 mRotationAngle = 0.0f;
  Vector<GBitmap *> mBitmaps;
  Vector<TextureHandle *> mTextures;
  Point3F mPoints[4];

  static const Point2F smTVerts[4];
  static const Point3F smNorms[4];
};
