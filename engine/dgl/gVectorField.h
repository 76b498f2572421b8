// GVectorField: a regular grid over a rectangle whose points each carry a
// second, movable point. Drawn as a mesh with the regular points as vertices
// and the movable ones as texture coordinates, it warps whatever texture is
// bound; a debug view shows the grid, the displacements and the points.
#pragma once

#include "math/mPoint.h"
#include "platform/types.h"

class GVectorField;

// Called for every point (i, j) while the field is laid out; may move the
// point's vector.
typedef void (*VectorFieldCallback)(S32 i, S32 j, GVectorField *field, Point2F *vector);

class GVectorField {
public:
  enum FlipFlags {
    FlipNone = 0,
    FlipX = 1, // mirrors the texture horizontally
    FlipY = 2, // mirrors the texture vertically
  };

  // A field needs two points each way; smaller dimensions are taken as 2.
  GVectorField(const Point2I &dimensions, F32 extentX, F32 extentY, U32 flipFlags = FlipNone,
               VectorFieldCallback callback = nullptr);
  ~GVectorField();
  GVectorField(const GVectorField &) = delete;
  GVectorField &operator=(const GVectorField &) = delete;

  // Frees everything and allocates the vectors, the strip indices and the
  // initial vectors for the new dimensions; allocVectors lays them out.
  void setDimensions(const Point2I &dimensions);
  // Lays out the regular grid over the extent, lets the callback move each
  // vector, keeps a copy as the initial vectors, then applies the flips.
  void allocVectors(F32 extentX, F32 extentY, U32 flipFlags, VectorFieldCallback callback);

  // Draws the warped mesh over the bound texture, in an orthographic
  // projection of the extent; both matrices are restored.
  void renderWarp(bool withTexCoords = true);
  // Draws the grid lines, the displacements and the points.
  void renderVectors(F32 alpha);

  Point2F &getVector(S32 i, S32 j) { return vectors[i + j * dimX]; }
  const Point2F &getPosition(S32 i, S32 j) const { return positions[i + j * dimX]; }

  // Point (i, j) is element i + j * dimX of each array.
  S32 dimX = 0;
  S32 dimY = 0;
  Point2F *vectors = nullptr;
  Point2F *positions = nullptr;
  // Strip order between two rows: 0, dimX, 1, dimX + 1, ...
  U16 *indices = nullptr;
  F32 extentX = 0.0f;
  F32 extentY = 0.0f;
  Point2F *initialVectors = nullptr;

private:
  void freeArrays();
  void beginOrtho();
  void endOrtho();
};
