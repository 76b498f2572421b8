// Shadow: the projected bitmap shadow of one shape seen from one light. The
// shape is rasterised from the light into a one-bit mask, the mask becomes
// an intensity bitmap and the bitmap is laid over the terrain and interior
// polygons under the object (render hands it to the ShadowBatch, whose
// texture pages hold the frame's shadows). The per-object shadow set owns one per casting
// light and calls, each frame: setRadius, prepare and, when that is true and
// regenerate is set, clearBits, selectShadowDetail and renderToBits for the
// shape (and each mounted image), finishBitmap; then render. Client side,
// main thread only: all shadows share one polygon list and one bit buffer.
#pragma once

#include "collision/clippedPolyList.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "sim/objectTypes.h"

class GBitmap;
class TSShapeInstance;

class Shadow {
public:
  struct DistanceRow {
    F32 distance, lightBend, length;
  };
  struct DetailRow {
    F32 minPixelSize;
    S32 updateInterval; // ms
    S32 bitmapSize;
    S32 blur;
    U8 generic;
  };
  // What the global shadow detail level sets.
  struct DetailValues {
    S32 minShadowDetail;
    F32 detailScale;
    F32 minPixelSize;
    F32 lightBend;
    F32 lengthShrink;
  };

  static constexpr S32 GenericShadowSize = 32;
  static constexpr F32 GenericRadiusFactor = 0.4f;
  static constexpr U32 ReceiverTypeMask = TerrainObjectType | 0x80; // terrain, interiors
  static constexpr S32 NumQualityLevels = 7;

  static const DistanceRow smDistanceTable[4];
  static const DetailRow smDetailTables[NumQualityLevels][4];

  static DetailValues deriveDetailValues(F32 level);
  static void setGlobalShadowDetailLevel(F32 level);
  static F32 getGlobalShadowDetailLevel() { return smGlobalLevel; }
  static const DetailValues &detailValues() { return smValues; }
  // Light bend and length factors at a camera distance.
  static void lookupDistance(F32 distance, F32 &lightBend, F32 &length);
  // The first row whose minimum size is at most the pixel size.
  static const DetailRow &lookupDetail(const DetailRow *table, F32 pixelSize);
  // The owner's current light strength, read by the vertex colours.
  static F32 smLightStrength;

  Shadow();
  ~Shadow();
  Shadow(const Shadow &) = delete;
  Shadow &operator=(const Shadow &) = delete;

  void setRadius(TSShapeInstance *instance, const Point3F &scale);
  bool prepare(const Point3F &pos, Point3F lightDir, F32 shadowLen, const Point3F &scale, F32 dist, F32 fogAmount,
               TSShapeInstance *instance);
  void clearBits();
  S32 selectShadowDetail(TSShapeInstance *instance, F32 dist, F32 scale, S32 cap = -1);
  void renderToBits(TSShapeInstance *instance, const MatrixF &transform, const Point3F &scale);
  void finishBitmap();
  void render();

  // Makes the lighting kit's shadow sets draw through this class.
  static void installShadowDrawer();

  bool isGeneric() const { return mBitmap == nullptr; }
  // The shared one-bit mask (bitmapSize x bitmapSize bits) and the generic spot's bitmap.
  static const Vector<U32> &bits();
  static GBitmap *genericBitmap();

  GBitmap *mBitmap = nullptr;
  // New whenever the bitmap's texels may have changed (unique among all shadows).
  U32 mBitmapVersion = 0;
  F32 mRadius = 0.0f;
  F32 mInverseLength = 1.0f;
  MatrixF mLightMatrix{true};
  MatrixF mInverseLightMatrix{true};
  Vector<ClippedPolyList::Poly> mPolys;
  Vector<Point3F> mVertices;
  Vector<Point2F> mTexCoords;
  Vector<F32> mColors;
  // The vertices with the light's matrix applied, made with the partition.
  Vector<Point3F> mWorldVertices;
  bool mSimple = false;
  bool mNoAnimate = false;
  bool mNoMove = false;
  S32 mBitmapSize = 0;
  S32 mBlur = 0;
  U32 mLastUpdate = 0;
  bool mRegenerate = false;
  S32 mQualityIndex = -1;
  U32 mLastRender = 0;
  const DistanceRow *mDistanceTable = smDistanceTable;
  const DetailRow *mDetailTable = smDetailTables[0];
  S32 mDistanceRows = 4, mDetailRows = 4;

private:
  void buildPartition(const Point3F &pos, const Point3F &lightDir, F32 radius, F32 length);
  void computeColors(F32 fog);

  // What mColors were last computed for; a new partition voids them.
  bool mColorsValid = false;
  F32 mColorFog = 0.0f, mColorStrength = 0.0f;

  static F32 smGlobalLevel;
  static DetailValues smValues;
};
