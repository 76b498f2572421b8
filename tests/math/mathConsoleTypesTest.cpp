/*
 * Checks how script text becomes math values and back, by way of Con::setData and Con::getData. A
 * table runs each type through its accepted forms, its partial or unreadable input and its wrong
 * argument counts, comparing both the resulting text and the console output. Further tests cover
 * the position and rotation types, which edit different parts of one MatrixF, and the names, sizes
 * and array stepping of the registered types.
 */
#include "mathTestUtil.h"

#include "math/mBox.h"
#include "math/mQuat.h"
#include "math/mRect.h"
#include "console/core/mathTypes.h"

namespace {

// The length of argv is the argument count that the type sees; an empty list passes a count of 0.
void set(S32 type, void *dptr, std::vector<const char *> argv, S32 index = 0)
{
  Con::setData(type, dptr, index, S32(argv.size()), argv.data());
}

std::string get(S32 type, void *dptr, S32 index = 0) { return Con::getData(type, dptr, index); }

// Field memory for any of the types: an identity matrix to start with.
struct Field {
  // The matrix is the largest of the tested types, so its memory holds any of them. As an identity
  // it has 1 in its last element, the w of a position, which is why a fresh position reads back as
  // three numbers.
  MatrixF m{true};
};

} // namespace

TEST(MathConsoleTypes, TextToValueToText)
{
  struct Case {
    // A pointer to the type's ID variable, read when the row runs and not when the table is built.
    S32 *type;
    const char *prior; // one-text set before the case, or null
    // The count picks the form. One text is scanned for all components; otherwise each text is one
    // component and the count must fit. Matrix position is looser and takes 0 to 4 texts, while
    // Box3F takes a single text only.
    std::vector<const char *> args;
    const char *text;
    const char *message; // null: nothing printed
  };
  // Compared with the captured line as a whole, so any change of wording in the types has to be
  // made here too.
  const char *p2I = "Point2I must be set as { x, y } or \"x y\"";
  const char *p2F = "Point2F must be set as { x, y } or \"x y\"";
  const char *p3F = "Point3F must be set as { x, y, z } or \"x y z\"";
  const char *p4F = "Point4F must be set as { x, y, z, w } or \"x y z w\"";
  const char *rI = "RectI must be set as { x, y, w, h } or \"x y w h\"";
  const char *rF = "RectF must be set as { x, y, w, h } or \"x y w h\"";
  const char *pos = "Matrix position must be set as { x, y, z, w } or \"x y z w\"";
  const char *rot = "Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\"";
  const char *box = "Box3F must be set as \"xMin yMin zMin xMax yMax zMax\"";
  // Unreadable input depends on the form: in one text the scan stops and the remaining components
  // keep their values, so "x y" over "1 2" stays "1 2", while separate texts "a", "b", "c" each
  // become 0. Integer types cut towards zero, 2.9 to 2 and -3.5 to -3. A negative angle returns
  // with its axis flipped: 0 1 0 -30 reads as 0 -1 0 30.
  const Case cases[] = {
      {&TypePoint2I, nullptr, {"3 -4"}, "3 -4", nullptr},
      {&TypePoint2I, nullptr, {"5", "6"}, "5 6", nullptr},
      {&TypePoint2I, nullptr, {"2.9", "-3.5"}, "2 -3", nullptr},
      {&TypePoint2I, "1 2", {"9"}, "9 2", nullptr},        // a missing component keeps its value
      {&TypePoint2I, "1 2", {"12abc 7"}, "12 2", nullptr}, // the scan stops at the word
      {&TypePoint2I, "1 2", {"x y"}, "1 2", nullptr},
      {&TypePoint2I, "1 2", {"1", "2", "3"}, "1 2", p2I},
      {&TypePoint2I, "1 2", {}, "1 2", p2I},

      {&TypePoint2F, nullptr, {"1.5 -2.25"}, "1.5 -2.25", nullptr},
      {&TypePoint2F, nullptr, {"0.1", "1e10"}, "0.1 1e+10", nullptr},
      {&TypePoint2F, "1 2", {"3"}, "3 2", nullptr},
      {&TypePoint2F, "1 2", {"1", "2", "3"}, "1 2", p2F},

      {&TypePoint3F, nullptr, {"1 2 3"}, "1 2 3", nullptr},
      {&TypePoint3F, nullptr, {"-1", "0.5", "4"}, "-1 0.5 4", nullptr},
      {&TypePoint3F, nullptr, {"a", "b", "c"}, "0 0 0", nullptr},
      {&TypePoint3F, "1 2 3", {"4 5"}, "4 5 3", nullptr},
      {&TypePoint3F, "1 2 3", {"", ""}, "1 2 3", p3F},
      {&TypePoint3F, "1 2 3", {"1", "2", "3", "4"}, "1 2 3", p3F},

      {&TypePoint4F, nullptr, {"1 2 3 4"}, "1 2 3 4", nullptr},
      {&TypePoint4F, nullptr, {"1", "2", "3", "0.25"}, "1 2 3 0.25", nullptr},
      {&TypePoint4F, "1 2 3 4", {""}, "1 2 3 4", nullptr},
      {&TypePoint4F, "1 2 3 4", {"5", "6", "7"}, "1 2 3 4", p4F},

      {&TypeRectI, nullptr, {"10 20 300 400"}, "10 20 300 400", nullptr},
      {&TypeRectI, nullptr, {"-1", "-2", "3", "4"}, "-1 -2 3 4", nullptr},
      {&TypeRectI, "5 6 7 8", {"1 2 3"}, "1 2 3 8", nullptr},
      {&TypeRectI, "5 6 7 8", {"1", "2"}, "5 6 7 8", rI},

      {&TypeRectF, nullptr, {"0.5 1 2 3"}, "0.5 1 2 3", nullptr},
      {&TypeRectF, nullptr, {"0.5", "1", "2", "3"}, "0.5 1 2 3", nullptr},
      {&TypeRectF, "5 6 7 8", {"1", "2"}, "5 6 7 8", rF},

      {&TypeBox3F, nullptr, {"0 0 0 2 4 6"}, "0 0 0 2 4 6", nullptr},
      {&TypeBox3F, "0 0 0 2 4 6", {"1 2 3"}, "1 2 3 2 4 6", nullptr},
      {&TypeBox3F, "0 0 0 2 4 6", {"0", "0", "0", "1", "1", "1"}, "0 0 0 2 4 6", box},

      {&TypeMatrixPosition, nullptr, {"1 2 3"}, "1 2 3", nullptr}, // w stays 1: three numbers back
      {&TypeMatrixPosition, nullptr, {"1 2 3 2"}, "1 2 3 2", nullptr},
      {&TypeMatrixPosition, "10 20 30 2", {"7"}, "7 0 0", nullptr}, // one text starts from 0 0 0 1
      {&TypeMatrixPosition, "10 20 30", {"junk"}, "0 0 0", nullptr},
      {&TypeMatrixPosition, "10 20 30", {"4", "5"}, "4 5 30", nullptr},
      {&TypeMatrixPosition, "10 20 30", {"4", "5", "6", "0.5"}, "4 5 6 0.5", nullptr},
      {&TypeMatrixPosition, "10 20 30", {}, "10 20 30", nullptr},
      {&TypeMatrixPosition, "10 20 30", {"1", "2", "3", "4", "5"}, "10 20 30", pos},

      {&TypeMatrixRotation, nullptr, {"0 0 1 90"}, "0 0 1 90", nullptr},
      {&TypeMatrixRotation, nullptr, {"1", "0", "0", "45"}, "1 0 0 45", nullptr},
      {&TypeMatrixRotation, nullptr, {"0 1 0 -30"}, "0 -1 0 30", nullptr}, // angles come back in [0, 360]
      {&TypeMatrixRotation, nullptr, {"0 0 0 90"}, "1 0 0 0", nullptr},   // no axis: identity
      {&TypeMatrixRotation, "0 0 1 90", {"junk"}, "1 0 0 0", nullptr},
      {&TypeMatrixRotation, "0 0 1 90", {"0", "0"}, "1 0 0 0", rot}, // a wrong count resets the rotation
  };
  for (const Case &c : cases) {
    ConsoleBaseType *type = ConsoleBaseType::getTypeById(*c.type);
    ASSERT_NE(type, nullptr);
    // Names the failing row by its type and first text; the empty check is needed because args[0]
    // does not exist in a row without arguments.
    SCOPED_TRACE(std::string(type->getTypeName()) + " " + (c.args.empty() ? "(none)" : c.args[0]));
    // A new field for each row, so no value carries over from the row before.
    Field f;
    if (c.prior)
      set(*c.type, &f, {c.prior});
    // Starts after the prior value is set, so only output from the set under test is compared.
    ConsoleCapture capture;
    set(*c.type, &f, c.args);
    EXPECT_EQ(get(*c.type, &f), c.text);
    // Exactly one line is expected when the row has a message, and none otherwise.
    if (c.message)
      EXPECT_EQ(capture.get(), std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(capture.get().empty());
  }
}

TEST(MathConsoleTypes, RotationAndPositionShareOneMatrix)
{
  MatrixF m(true);
  // Values in the bottom row that neither set call below may change. Setting three position texts
  // leaves w at 2, so the position later reads back with four numbers.
  m.m[12] = 0.5f, m.m[15] = 2.0f;
  set(TypeMatrixPosition, &m, {"1", "2", "3"});
  set(TypeMatrixRotation, &m, {"0 0 1 90"});

  // A quarter turn about z as the axis-angle matrix builds it; the
  // translation column and the bottom row are untouched.
  MatrixF quarter;
  // The reference takes radians, whereas the text form takes degrees, so 90 corresponds to pi / 2.
  AngAxisF(Point3F(0, 0, 1), M_PI_F / 2).setMatrix(quarter);
  for (S32 r = 0; r < 3; r++)
    for (S32 c = 0; c < 3; c++)
      EXPECT_NEAR(m(r, c), quarter(r, c), 1e-6f) << r << "," << c;
  // Pins the direction of the turn: the x axis goes to -y, which a transposed rotation would get
  // wrong.
  Point3F x;
  m.mulV(Point3F(1, 0, 0), x);
  expectNear(x, Point3F(0, -1, 0), 1e-6f);
  // Elements 3, 7 and 11 are the last column of the first three rows, where the translation lives;
  // setting the rotation afterwards must keep it.
  EXPECT_EQ(m.m[3], 1.0f);
  EXPECT_EQ(m.m[7], 2.0f);
  EXPECT_EQ(m.m[11], 3.0f);
  EXPECT_EQ(m.m[12], 0.5f);
  EXPECT_EQ(m.m[15], 2.0f);
  EXPECT_EQ(get(TypeMatrixPosition, &m), "1 2 3 2");

  // Reading a general rotation back gives the same matrix.
  set(TypeMatrixRotation, &m, {"0.6", "0", "-0.8", "123.5"});
  // Matrices are compared instead of texts, since the same rotation can come back with its axis
  // and angle both negated. The axis 0.6 0 -0.8 already has length 1.
  MatrixF again = m;
  set(TypeMatrixRotation, &again, {get(TypeMatrixRotation, &m).c_str()});
  expectMatrixNear(again, m, 1e-5f);
}

TEST(MathConsoleTypes, RegisteredNamesAndSizes)
{
  struct Case {
    S32 *type;
    const char *name, *className;
    // Both matrix types report the whole MatrixF, though their text covers just a part of it.
    dsize_t size;
  } cases[] = {
      {&TypePoint2I, "TypePoint2I", "Point2I", sizeof(Point2I)},
      {&TypePoint2F, "TypePoint2F", "Point2F", sizeof(Point2F)},
      {&TypePoint3F, "TypePoint3F", "Point3F", sizeof(Point3F)},
      {&TypePoint4F, "TypePoint4F", "Point4F", sizeof(Point4F)},
      {&TypeRectI, "TypeRectI", "RectI", sizeof(RectI)},
      {&TypeRectF, "TypeRectF", "RectF", sizeof(RectF)},
      {&TypeMatrixPosition, "TypeMatrixPosition", "MatrixPosition", sizeof(MatrixF)},
      {&TypeMatrixRotation, "TypeMatrixRotation", "MatrixRotation", sizeof(MatrixF)},
      {&TypeBox3F, "TypeBox3F", "Box3F", sizeof(Box3F)},
  };
  for (const Case &c : cases) {
    ConsoleBaseType *t = ConsoleBaseType::getTypeByName(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    // The lookup by name must lead to the same ID that the type's variable holds.
    EXPECT_EQ(t->getTypeID(), *c.type);
    EXPECT_STREQ(t->getTypeClassName(), c.className);
    EXPECT_EQ(t->getTypeSize(), c.size) << c.name;
  }

  // An indexed field steps by whole matrices.
  MatrixF pair[2] = {MatrixF(true), MatrixF(true)};
  set(TypeMatrixPosition, pair, {"4 5 6"}, 1);
  // Index 1 has to land one full MatrixF further on; a step by the three floats of a position
  // would write into pair[0].
  EXPECT_EQ(pair[1].getPosition(), Point3F(4, 5, 6));
  EXPECT_EQ(pair[0].getPosition(), Point3F(0, 0, 0));
  EXPECT_EQ(get(TypeMatrixPosition, pair, 1), "4 5 6");
}
