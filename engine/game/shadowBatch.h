// ShadowBatch: the frame's shadow draws, made from pages of one texture.
// Each shadow's bitmap goes into a cell of the open page (with a one-texel
// edge copied round it, so the cell filters as a clamped texture would) and
// its draw waits with the matrices and viewport of the moment; a flush
// uploads the page once and makes the waiting draws in order, each run of
// them with the same matrices and viewport (up to a few hundred vertices) as
// one driver draw, the light matrices applied on the processor. A page filled
// with the same bitmaps as when it was last filled keeps its texels and is
// not uploaded again. Switching
// textures between draws cost the rasteriser more than the draws did.
// The scene's deferred-draw hooks say when draws may wait; outside them a
// shadow is drawn at once. Client side, main thread only.
#pragma once

#include "collision/clippedPolyList.h"
#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class GBitmap;

namespace ShadowBatch {

// One shadow: its bitmap (size x size, intensity; the generic spot when
// null) and the version of its texels (a new one whenever they change, 0 for
// the spot), its polygons and vertices in the light's space, their texture
// coordinates in the bitmap (0..1) and colours, the light's matrix.
struct Item {
  const GBitmap *bitmap = nullptr;
  U32 bitmapVersion = 0;
  const MatrixF *lightMatrix = nullptr;
  const Vector<ClippedPolyList::Poly> *polys = nullptr;
  const Vector<Point3F> *vertices = nullptr;
  // The same vertices with the light's matrix applied, when the caller
  // keeps them (else the batch applies it).
  const Vector<Point3F> *worldVertices = nullptr;
  const Vector<Point2F> *texCoords = nullptr;
  const Vector<F32> *colors = nullptr;
};

// Queues the shadow (drawn at once while no scene defers draws).
void add(const Item &item);
// Makes the waiting draws.
void flush();
// Makes the scene's deferred-draw hooks drive the batch.
void install();
// Frees the pages (when the last shadow goes).
void release();

// Page layout, for tests: where a cell of the given side lands.
struct Packer {
  S32 pageSize = 0;
  S32 x = 0, y = 0, shelf = 0;
  // The cell's corner, or false when the page has no room left.
  bool place(S32 side, S32 &cellX, S32 &cellY);
  void reset() { x = y = shelf = 0; }
};

} // namespace ShadowBatch
