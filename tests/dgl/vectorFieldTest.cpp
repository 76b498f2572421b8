// GVectorField: the layout of positions, vectors and strip indices, the
// flips and the callback, and the drawing against a recording GL table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dgl/gVectorField.h"
#include "platform/platformGL.h"

namespace {

// Copies n points into a vector, because gtest compares and prints vectors by content, while two
// raw pointers would compare by address. The array must hold at least n points.
std::vector<Point2F> pointsOf(const Point2F *p, S32 n) { return std::vector<Point2F>(p, p + n); }

// One table row: the constructor arguments and the arrays expected from them. Points are listed
// row by row with x running fastest, so point (i, j) sits at j * dimX + i.
struct Layout {
  Point2I dims;
  F32 extentX, extentY;
  U32 flags;
  std::vector<Point2F> positions;
  std::vector<Point2F> vectors;
};

TEST(VectorField, LaysOutTheGridAndFlipsTheVectors)
{
  const std::vector<Point2F> square = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // Spacing is the extent divided by the number of gaps: 3 points over 4 give 4 / (3 - 1) = 2,
  // hence x = 0, 2, 4. A flip mirrors only the vectors within the extent, so under FlipX the
  // vector at position (0, 0) becomes (1, 0), while the positions keep their order.
  const std::vector<Layout> cases = {
      {{2, 2}, 1, 1, GVectorField::FlipNone, square, square},
      {{2, 2}, 1, 1, GVectorField::FlipX, square, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
      {{2, 2}, 1, 1, GVectorField::FlipY, square, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
      {{2, 2}, 1, 1, GVectorField::FlipX | GVectorField::FlipY, square, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
      {{3, 2}, 4, 2, GVectorField::FlipNone, {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}},
       {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}}},
      // Below two points a side is taken as two.
      {{1, 0}, 1, 1, GVectorField::FlipNone, square, square},
  };
  for (const Layout &c : cases) {
    // All cases share the same expectations below, so the trace tells which one failed.
    SCOPED_TRACE(testing::Message() << c.dims.x << "x" << c.dims.y << " flags " << c.flags);
    GVectorField field(c.dims, c.extentX, c.extentY, c.flags);
    // The count comes from the field and not from c.dims, because the field may enlarge the grid:
    // the {1, 0} case would give 1 * 0 = 0 points instead of the expected four.
    const S32 n = field.dimX * field.dimY;
    EXPECT_EQ(pointsOf(field.positions, n), c.positions);
    EXPECT_EQ(pointsOf(field.vectors, n), c.vectors);
    // The initial vectors are taken before the flips.
    EXPECT_EQ(pointsOf(field.initialVectors, n), c.positions);
    EXPECT_EQ(field.extentX, c.extentX);
    EXPECT_EQ(field.extentY, c.extentY);
  }
}

TEST(VectorField, StripIndicesAlternateBetweenTwoRows)
{
  GVectorField square(Point2I(2, 2), 1, 1);
  // Each point of the upper row is followed by the one below it, dimX further on: 0, 0 + 2, 1, 1 +
  // 2. One strip therefore takes 2 * dimX indices.
  EXPECT_EQ(std::vector<U16>(square.indices, square.indices + 4), (std::vector<U16>{0, 2, 1, 3}));
  GVectorField wide(Point2I(4, 3), 1, 1);
  // Three rows, yet only the first 2 * 4 = 8 indices are read: they cover one pair of rows.
  EXPECT_EQ(std::vector<U16>(wide.indices, wide.indices + 8), (std::vector<U16>{0, 4, 1, 5, 2, 6, 3, 7}));
}

// Works on the vector in place and ignores the grid point, so each vector ends up 0.1 to the right
// of its position.
void shiftRight(S32, S32, GVectorField *, Point2F *v) { v->x += 0.1f; }

// A global, since the callback's parameters leave no room for a pointer to a test's own log.
std::vector<std::string> gCalls;
void shiftByPoint(S32 i, S32 j, GVectorField *field, Point2F *v)
{
  gCalls.push_back(std::to_string(i) + "," + std::to_string(j));
  // The callback must receive the address of the field's own element, not of a copy, or its writes
  // would be lost. As it runs during construction, getVector has to work by then.
  EXPECT_EQ(v, &field->getVector(i, j));
}

TEST(VectorField, CallbackMovesTheVectorsOnly)
{
  GVectorField field(Point2I(2, 2), 1, 1, GVectorField::FlipNone, shiftRight);
  const std::vector<Point2F> square = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  EXPECT_EQ(pointsOf(field.positions, 4), square);
  for (S32 k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(field.vectors[k].x, square[k].x + 0.1f);
    EXPECT_FLOAT_EQ(field.vectors[k].y, square[k].y);
    // The initial vectors already include the callback's shift, whereas the layout test shows them
    // without the flips. The order is thus callback, initial copy, flips.
    EXPECT_EQ(field.initialVectors[k], field.vectors[k]);
  }
  // The shifted vectors reach x = 1.1, but the extent stays as it was passed in.
  EXPECT_EQ(field.extentX, 1.0f);

  // Must come before the constructor, which is what runs the callback.
  gCalls.clear();
  GVectorField visited(Point2I(3, 2), 1, 1, GVectorField::FlipNone, shiftByPoint);
  // i is the column and runs fastest; j is the row.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"0,0", "1,0", "2,0", "0,1", "1,1", "2,1"}));
}

TEST(VectorField, NewDimensionsLayOutAfresh)
{
  GVectorField field(Point2I(2, 2), 1, 1);
  field.setDimensions(Point2I(3, 3));
  // Three points over an extent of 2 lie 1 apart, so point (1, 1) is the centre and (2, 2) the far
  // corner. The strip's row offset must follow the new width too, from 2 to 3.
  field.allocVectors(2, 2, GVectorField::FlipNone, nullptr);
  EXPECT_EQ(field.dimX, 3);
  EXPECT_EQ(field.getPosition(1, 1), Point2F(1, 1));
  EXPECT_EQ(field.getVector(2, 2), Point2F(2, 2));
  EXPECT_EQ(std::vector<U16>(field.indices, field.indices + 6), (std::vector<U16>{0, 3, 1, 4, 2, 5}));
}

// ---- drawing ----------------------------------------------------------------

struct Recorded {
  // State-changing calls and draws in the order made, as readable text. The pointer, vertex and
  // query fakes add nothing here, so their place in the sequence is not checked.
  std::vector<std::string> calls;
  // The latest array pointers set, which each draw copies into the lists below.
  const void *vertexPointer = nullptr;
  const void *texCoordPointer = nullptr;
  std::vector<const void *> drawnVertices;
  std::vector<const void *> drawnTexCoords;
  std::vector<Point2F> vertices;
  // What the polygon mode query reports for front and back. The two differ from each other and
  // from GL_LINE, so a restore that mixes up the faces or skips one shows in the log.
  GLint polygonModes[2] = {GL_FILL, GL_POINT};
};
// The fakes are plain functions and reach the running test's record through this pointer. They do
// not check it, so it must be set before any of them is called.
Recorded *gRec = nullptr;

std::string glName(GLenum e)
{
  switch (e) {
  case GL_PROJECTION: return "PROJECTION";
  case GL_MODELVIEW: return "MODELVIEW";
  case GL_VERTEX_ARRAY: return "VERTEX_ARRAY";
  case GL_TEXTURE_COORD_ARRAY: return "TEXCOORD_ARRAY";
  case GL_BLEND: return "BLEND";
  case GL_TEXTURE_2D: return "TEXTURE_2D";
  case GL_POINT_SMOOTH: return "POINT_SMOOTH";
  case GL_QUAD_STRIP: return "QUAD_STRIP";
  case GL_LINES: return "LINES";
  case GL_POINTS: return "POINTS";
  case GL_FRONT: return "FRONT";
  case GL_BACK: return "BACK";
  case GL_FRONT_AND_BACK: return "FRONT_AND_BACK";
  case GL_LINE: return "LINE";
  case GL_FILL: return "FILL";
  case GL_POINT: return "POINT";
  // An unlisted value still appears as a number, so an unexpected call causes a visible mismatch.
  default: return std::to_string(e);
  }
}
std::string num(F64 v)
{
  char buf[32];
  // %g drops trailing zeros and keeps six significant digits, so 1.0 becomes "1" and 0.1f widened
  // to double still prints as "0.1".
  snprintf(buf, sizeof(buf), "%g", v);
  return buf;
}

void GLAPIENTRY fMatrixMode(GLenum m) { gRec->calls.push_back("matrix " + glName(m)); }
void GLAPIENTRY fPushMatrix() { gRec->calls.push_back("push"); }
void GLAPIENTRY fPopMatrix() { gRec->calls.push_back("pop"); }
void GLAPIENTRY fLoadIdentity() { gRec->calls.push_back("identity"); }
// The near and far planes are left out of the log, so the tests do not pin them.
void GLAPIENTRY fOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble, GLdouble)
{
  gRec->calls.push_back("ortho " + num(l) + " " + num(r) + " " + num(b) + " " + num(t));
}
void GLAPIENTRY fEnable(GLenum c) { gRec->calls.push_back("enable " + glName(c)); }
void GLAPIENTRY fDisable(GLenum c) { gRec->calls.push_back("disable " + glName(c)); }
void GLAPIENTRY fEnableClientState(GLenum c) { gRec->calls.push_back("on " + glName(c)); }
void GLAPIENTRY fDisableClientState(GLenum c) { gRec->calls.push_back("off " + glName(c)); }
void GLAPIENTRY fBlendFunc(GLenum s, GLenum d)
{
  gRec->calls.push_back(s == GL_SRC_ALPHA && d == GL_ONE_MINUS_SRC_ALPHA ? "blend alpha" : "blend other");
}
void GLAPIENTRY fColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
  gRec->calls.push_back("color " + num(r) + " " + num(g) + " " + num(b) + " " + num(a));
}
void GLAPIENTRY fVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *p)
{
  EXPECT_EQ(size, 2);
  // Two floats with stride 0 means tightly packed pairs, which lets the field pass its Point2F
  // arrays directly.
  EXPECT_EQ(type, GLenum(GL_FLOAT));
  EXPECT_EQ(stride, 0);
  gRec->vertexPointer = p;
}
void GLAPIENTRY fTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *p)
{
  EXPECT_EQ(size, 2);
  EXPECT_EQ(type, GLenum(GL_FLOAT));
  EXPECT_EQ(stride, 0);
  gRec->texCoordPointer = p;
}
void GLAPIENTRY fDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *idx)
{
  EXPECT_EQ(type, GLenum(GL_UNSIGNED_SHORT));
  // The indices are written out during the call, so the log does not depend on the array living on
  // afterwards.
  const U16 *i = static_cast<const U16 *>(idx);
  std::string s = "draw " + glName(mode) + " " + std::to_string(count) + ":";
  for (GLsizei k = 0; k < count; ++k)
    s += " " + std::to_string(i[k]);
  gRec->calls.push_back(s);
  gRec->drawnVertices.push_back(gRec->vertexPointer);
  gRec->drawnTexCoords.push_back(gRec->texCoordPointer);
}
void GLAPIENTRY fGetIntegerv(GLenum name, GLint *v)
{
  // A failed ASSERT returns from this function, leaving v unwritten for any other query.
  ASSERT_EQ(name, GLenum(GL_POLYGON_MODE));
  v[0] = gRec->polygonModes[0];
  v[1] = gRec->polygonModes[1];
}
void GLAPIENTRY fPolygonMode(GLenum face, GLenum mode) { gRec->calls.push_back("polygon " + glName(face) + " " + glName(mode)); }
void GLAPIENTRY fBegin(GLenum mode) { gRec->calls.push_back("begin " + glName(mode)); }
// Logs the running total of vertices, not the count since the last begin.
void GLAPIENTRY fEnd() { gRec->calls.push_back("end " + std::to_string(gRec->vertices.size())); }
void GLAPIENTRY fVertex2f(GLfloat x, GLfloat y) { gRec->vertices.push_back(Point2F(x, y)); }
void GLAPIENTRY fPointSize(GLfloat s) { gRec->calls.push_back("point size " + num(s)); }

struct VectorFieldDraw : ::testing::Test {
  Recorded rec;
  void SetUp() override
  {
    OpenGL::resetFunctionTable();
    // gtest builds a new fixture for each test, so rec starts empty every time.
    gRec = &rec;
    gGL.glMatrixMode_.active = fMatrixMode;
    gGL.glPushMatrix_.active = fPushMatrix;
    gGL.glPopMatrix_.active = fPopMatrix;
    gGL.glLoadIdentity_.active = fLoadIdentity;
    gGL.glOrtho_.active = fOrtho;
    gGL.glEnable_.active = fEnable;
    gGL.glDisable_.active = fDisable;
    gGL.glEnableClientState_.active = fEnableClientState;
    gGL.glDisableClientState_.active = fDisableClientState;
    gGL.glBlendFunc_.active = fBlendFunc;
    gGL.glColor4f_.active = fColor4f;
    gGL.glVertexPointer_.active = fVertexPointer;
    gGL.glTexCoordPointer_.active = fTexCoordPointer;
    gGL.glDrawElements_.active = fDrawElements;
    gGL.glGetIntegerv_.active = fGetIntegerv;
    gGL.glPolygonMode_.active = fPolygonMode;
    gGL.glBegin_.active = fBegin;
    gGL.glEnd_.active = fEnd;
    gGL.glVertex2f_.active = fVertex2f;
    gGL.glPointSize_.active = fPointSize;
  }
  void TearDown() override
  {
    // The table is reset before gRec becomes null, because the fakes use gRec unchecked.
    OpenGL::resetFunctionTable();
    gRec = nullptr;
  }
};

// The projection spans the field's extents, so these lists fit only fields built with 4 by 2, as
// all the drawing tests do.
const std::vector<std::string> kOrthoBegin = {"matrix PROJECTION", "push", "identity", "ortho 0 4 0 2",
                                              "matrix MODELVIEW", "push", "identity"};
// Each pop needs its own matrix mode selected first, and the sequence leaves MODELVIEW current.
const std::vector<std::string> kOrthoEnd = {"matrix PROJECTION", "pop", "matrix MODELVIEW", "pop"};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts)
{
  std::vector<std::string> out;
  for (auto &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(VectorFieldDraw, WarpDrawsOneStripPerRowPair)
{
  GVectorField field(Point2I(3, 3), 4, 2, GVectorField::FlipNone, shiftRight);
  field.renderWarp(true);
  // Three rows make two strips. Both use the same indices, and the array pointers move down a row
  // instead: index 3 of the second strip, counted from positions + 3, is point 6.
  EXPECT_EQ(rec.calls, joined({kOrthoBegin,
                               {"on VERTEX_ARRAY", "enable BLEND", "blend alpha", "on TEXCOORD_ARRAY", "color 1 1 1 1",
                                "draw QUAD_STRIP 6: 0 3 1 4 2 5", "draw QUAD_STRIP 6: 0 3 1 4 2 5",
                                "off TEXCOORD_ARRAY", "off VERTEX_ARRAY", "disable BLEND"},
                               kOrthoEnd}));
  // Row j of the positions as vertices, row j of the vectors as texture coordinates.
  EXPECT_EQ(rec.drawnVertices, (std::vector<const void *>{field.positions, field.positions + 3}));
  EXPECT_EQ(rec.drawnTexCoords, (std::vector<const void *>{field.vectors, field.vectors + 3}));
}

TEST_F(VectorFieldDraw, WarpWithoutTextureCoordinatesLeavesTheirArrayOff)
{
  GVectorField field(Point2I(2, 2), 4, 2);
  field.renderWarp(false);
  // Without texture coordinates, neither the "on" nor the "off" for their array may appear; the
  // rest matches the textured sequence.
  EXPECT_EQ(rec.calls, joined({kOrthoBegin,
                               {"on VERTEX_ARRAY", "enable BLEND", "blend alpha", "color 1 1 1 1",
                                "draw QUAD_STRIP 4: 0 2 1 3", "off VERTEX_ARRAY", "disable BLEND"},
                               kOrthoEnd}));
}

TEST_F(VectorFieldDraw, DebugViewRestoresThePolygonModes)
{
  GVectorField field(Point2I(2, 2), 4, 2, GVectorField::FlipNone, shiftRight);
  field.renderVectors(0.5f);
  // The polygon modes come back per face, as FILL and POINT from the query. The argument 0.5 is
  // the alpha of the grid and the points, while the lines stay opaque. Four points give 4 * 2 = 8
  // line ends, then 4 more vertices bring the total to 12.
  EXPECT_EQ(rec.calls, joined({kOrthoBegin,
                               {"disable TEXTURE_2D", "enable BLEND", "blend alpha", "polygon FRONT_AND_BACK LINE",
                                "color 1 1 1 0.5", "on VERTEX_ARRAY", "draw QUAD_STRIP 4: 0 2 1 3", "off VERTEX_ARRAY",
                                "polygon FRONT FILL", "polygon BACK POINT", "color 0 1 0 1", "begin LINES", "end 8",
                                "point size 3", "enable POINT_SMOOTH", "color 1 0 0 0.5", "begin POINTS", "end 12",
                                "disable POINT_SMOOTH", "point size 1", "disable BLEND"},
                               kOrthoEnd}));
  // Displacement lines from each position to its initial vector, then the points.
  const std::vector<Point2F> expected = {
      {0, 0}, {0.1f, 0}, {4, 0}, {4.1f, 0}, {0, 2}, {0.1f, 2}, {4, 2}, {4.1f, 2}, {0, 0}, {4, 0}, {0, 2}, {4, 2}};
  // An ASSERT, because the loop indexes rec.vertices by the expected size and would run past the
  // end of a shorter list.
  ASSERT_EQ(rec.vertices.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_FLOAT_EQ(rec.vertices[k].x, expected[k].x) << k;
    EXPECT_FLOAT_EQ(rec.vertices[k].y, expected[k].y) << k;
  }
}

} // namespace
