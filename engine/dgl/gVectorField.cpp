/*
 * Keeps a grid of points spread evenly over a rectangle, with a 2D vector for each point that a
 * callback can change, and draws it either as a mesh whose texture coordinates are those vectors
 * or as a wireframe with lines and dots. The dimensions are set first, which allocates the vectors
 * and the strip indices; filling the positions and vectors comes second. Both drawing methods go
 * row by row through the same index list, inside a projection that matches the rectangle.
 */
#include "dgl/gVectorField.h"

#include "core/frameAllocator.h"
#include "platform/platform.h"
#include "platform/platformGL.h"

GVectorField::GVectorField(const Point2I &dimensions, F32 inExtentX, F32 inExtentY, U32 flipFlags,
                           VectorFieldCallback callback)
{
  setDimensions(dimensions);
  allocVectors(inExtentX, inExtentY, flipFlags, callback);
}

GVectorField::~GVectorField() { freeArrays(); }

// The pointers are cleared after the deletes, so a second call, such as the destructor's after
// setDimensions, deletes nothing twice.
void GVectorField::freeArrays()
{
  delete[] vectors;
  delete[] positions;
  delete[] indices;
  delete[] initialVectors;
  vectors = positions = initialVectors = nullptr;
  indices = nullptr;
}

// Drops the old contents and leaves positions null, so allocVectors must follow before anything is
// drawn. At least two points each way are needed: one cell to draw, and no division by zero in the
// spacing.
void GVectorField::setDimensions(const Point2I &dimensions)
{
  freeArrays();
  dimX = dimensions.x < 2 ? 2 : dimensions.x;
  dimY = dimensions.y < 2 ? 2 : dimensions.y;
  // Strip indices are 16-bit: the last one is 2 * dimX - 1.
  AssertFatal(dimX <= 32768, "GVectorField::setDimensions - too many points across");

  const S32 count = dimX * dimY;
  vectors = new Point2F[count];
  initialVectors = new Point2F[count];
  indices = new U16[2 * dimX];
  // Each strip zigzags between a row and the next. With dimX 3 the indices are 0, 3, 1, 4, 2, 5.
  for (S32 i = 0; i < dimX; ++i) {
    indices[2 * i] = U16(i);
    indices[2 * i + 1] = U16(dimX + i);
  }
}

void GVectorField::allocVectors(F32 inExtentX, F32 inExtentY, U32 flipFlags, VectorFieldCallback callback)
{
  extentX = inExtentX;
  extentY = inExtentY;
  const S32 count = dimX * dimY;
  delete[] positions;
  positions = new Point2F[count];

  for (S32 j = 0; j < dimY; ++j) {
    for (S32 i = 0; i < dimX; ++i) {
      const S32 k = i + j * dimX;
      // The first and last points lie exactly on the edges: 5 points over an extent of 100 stand
      // at 0, 25, 50, 75 and 100.
      positions[k].set(extentX * F32(i) / F32(dimX - 1), extentY * F32(j) / F32(dimY - 1));
      // Without a callback the vector equals the position, so the field does not distort.
      vectors[k] = positions[k];
      if (callback)
        callback(i, j, this, &vectors[k]);
    }
  }
  // Saved before the flips, so renderVectors shows the field as the callback left it.
  dMemcpy(initialVectors, vectors, sizeof(Point2F) * count);

  if (flipFlags & (FlipX | FlipY)) {
    FrameAllocatorMarker marker;
    Point2F *copy = static_cast<Point2F *>(FrameAllocator::alloc(sizeof(Point2F) * count));
    // The flips read from a copy, because in place the second half would read values already
    // replaced. Index count - 1 - k reverses rows and columns together; in a 3 x 2 grid, point 0
    // takes its component from point 5. The marker gives the memory back at the end of the block.
    dMemcpy(copy, vectors, sizeof(Point2F) * count);
    for (S32 k = 0; k < count; ++k) {
      if (flipFlags & FlipX)
        vectors[k].x = copy[count - 1 - k].x;
      if (flipFlags & FlipY)
        vectors[k].y = copy[count - 1 - k].y;
    }
  }
}

// Saves both matrices and maps the rectangle to the viewport with y growing upwards. Each call
// needs a matching endOrtho, or the matrix stacks keep growing.
void GVectorField::beginOrtho()
{
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, extentX, 0.0, extentY, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void GVectorField::endOrtho()
{
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void GVectorField::renderWarp(bool withTexCoords)
{
  beginOrtho();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (withTexCoords)
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

  for (S32 j = 0; j < dimY - 1; ++j) {
    // Moving the array start to row j lets the same indices serve each strip; dimY rows make dimY
    // - 1 strips.
    glVertexPointer(2, GL_FLOAT, 0, positions + j * dimX);
    glTexCoordPointer(2, GL_FLOAT, 0, vectors + j * dimX);
    glDrawElements(GL_QUAD_STRIP, 2 * dimX, GL_UNSIGNED_SHORT, indices);
  }

  if (withTexCoords)
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
  endOrtho();
}

void GVectorField::renderVectors(F32 alpha)
{
  beginOrtho();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  GLint polygonModes[2] = {GL_FILL, GL_FILL};
  // Returns the front and back modes separately, and both are put back after the wireframe.
  glGetIntegerv(GL_POLYGON_MODE, polygonModes);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (S32 j = 0; j < dimY - 1; ++j) {
    glVertexPointer(2, GL_FLOAT, 0, positions + j * dimX);
    glDrawElements(GL_QUAD_STRIP, 2 * dimX, GL_UNSIGNED_SHORT, indices);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glPolygonMode(GL_FRONT, GLenum(polygonModes[0]));
  glPolygonMode(GL_BACK, GLenum(polygonModes[1]));

  const S32 count = dimX * dimY;
  glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
  glBegin(GL_LINES);
  for (S32 k = 0; k < count; ++k) {
    // A green line runs from each grid point to its unflipped vector; where the callback changed
    // nothing it has no length.
    glVertex2f(positions[k].x, positions[k].y);
    glVertex2f(initialVectors[k].x, initialVectors[k].y);
  }
  glEnd();

  glPointSize(3.0f);
  glEnable(GL_POINT_SMOOTH);
  glColor4f(1.0f, 0.0f, 0.0f, alpha);
  glBegin(GL_POINTS);
  for (S32 k = 0; k < count; ++k)
    glVertex2f(positions[k].x, positions[k].y);
  glEnd();
  glDisable(GL_POINT_SMOOTH);
  glPointSize(1.0f);
  glDisable(GL_BLEND);
  endOrtho();
}
