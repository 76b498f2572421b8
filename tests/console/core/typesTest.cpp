/*
 * Checks how the console's field types convert between script text and native memory. The set and
 * get helpers wrap Con::setData and Con::getData, and most tests write a field from one or more
 * texts, then compare the text read back or the memory itself. Tables of cases cover the scalar
 * types and the messages for wrong argument counts, while enums, flags, vectors, object pointers
 * and filenames have tests of their own. The object tests need a live FakeSim for lookups, and the
 * filename test temporarily replaces the current code block. The last test compares the type
 * registry's answers by id and by name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/interpreter/codeBlock.h"
#include "console/core/consoleTypes.h"
#include "consoleTestUtil.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mColor.h"
#include "math/mPoint.h"

namespace {
struct ConsoleTypes : ::testing::Test {
  ConsoleStateGuard guard;
};

// Field memory big enough for every basic type.
struct Storage {
  // The alignment lets the same bytes serve as an integer, a pointer or a colour. Starting from
  // zero makes an unset string field read as a null pointer.
  alignas(16) U8 bytes[32];
  Storage() { std::memset(bytes, 0, sizeof(bytes)); }
};

// Always writes element 0. The vector's size becomes the argument count, so an empty list tests a
// call with no arguments.
void set(S32 type, void *dptr, std::vector<const char *> argv, const EnumTable *tbl = nullptr, U32 flag = 0)
{
  Con::setData(type, dptr, 0, static_cast<S32>(argv.size()), argv.data(), tbl, flag);
}
std::string get(S32 type, void *dptr, const EnumTable *tbl = nullptr, U32 flag = 0)
{
  const char *text = Con::getData(type, dptr, 0, tbl, flag);
  // A std::string cannot be built from a null pointer. The marker also keeps a null result
  // distinct from empty text.
  return text ? text : "<null>";
}

// Two labels share the value 3 so that a test can show which one is given back. The count passed
// to gColourTable must match the number of entries here.
const EnumTable::Enums gColours[] = {{3, "Red"}, {5, "Green"}, {3, "Crimson"}};
const EnumTable gColourTable(3, gColours);
} // namespace

TEST_F(ConsoleTypes, ScalarSetThenGetTable)
{
  struct Case {
    S32 *type;
    std::vector<const char *> args;
    const char *text;
  };
  // TypeS8 and the parts of TypeColorI keep the low eight bits and read back unsigned: 300 - 256 =
  // 44, and -1 becomes 255. A missing alpha is filled in as 255 for TypeColorI and as 1 for
  // TypeColorF. Colours accept one text or separate arguments.
  const Case cases[] = {
      {&TypeS8, {"-1"}, "255"},
      {&TypeS8, {"300"}, "44"},
      {&TypeS32, {"-123"}, "-123"},
      {&TypeS32, {"12abc"}, "12"},
      {&TypeS64, {"-5"}, "-5"},
      {&TypeF32, {"0.5"}, "0.5"},
      {&TypeF32, {"1e10"}, "1e+10"},
      {&TypeBool, {"TRUE"}, "1"},
      {&TypeBool, {"tRuE"}, "1"},
      {&TypeBool, {"2"}, "1"},
      {&TypeBool, {"false"}, "0"},
      {&TypeBool, {"word"}, "0"},
      {&TypeString, {"Hello"}, "Hello"},
      {&TypeCaseString, {"MiXeD"}, "MiXeD"},
      {&TypeColorI, {"255 128 0"}, "255 128 0 255"},
      {&TypeColorI, {"10 20 30 40"}, "10 20 30 40"},
      {&TypeColorI, {"1", "2", "3"}, "1 2 3 255"},
      {&TypeColorI, {"1", "2", "3", "4"}, "1 2 3 4"},
      {&TypeColorI, {"256 -1 0 0"}, "0 255 0 0"},
      {&TypeColorF, {"1", "0.5", "0"}, "1 0.5 0 1"},
      {&TypeColorF, {"0.1 0.2 0.3"}, "0.1 0.2 0.3 1"},
      {&TypeColorF, {"0.1 0.2 0.3 0.4"}, "0.1 0.2 0.3 0.4"},
      {&TypeColorF, {"1", "2", "3", "4"}, "1 2 3 4"},
      {&TypeP2I, {"(3,-4)"}, "(3,-4)"},
  };
  for (const Case &c : cases) {
    // Fresh zeroed memory for each case, so that no value can carry over from the one before.
    Storage s;
    set(*c.type, s.bytes, c.args);
    EXPECT_EQ(get(*c.type, s.bytes), c.text) << ConsoleBaseType::getTypeById(*c.type)->getTypeName() << " "
                                             << c.args[0];
  }
}

TEST_F(ConsoleTypes, IndexStepsByTheTypeSize)
{
  S32 ints[3] = {0, 0, 0};
  const char *argv[] = {"42"};
  // The index counts elements, not bytes: index 2 of an S32 array lies 8 bytes in.
  Con::setData(TypeS32, ints, 2, 1, argv);
  EXPECT_EQ(ints[2], 42);
  EXPECT_STREQ(Con::getData(TypeS32, ints, 2), "42");
  ColorI colours[2] = {};
  const char *rgb[] = {"1 2 3"};
  Con::setData(TypeColorI, colours, 1, 1, rgb);
  EXPECT_EQ(colours[1].blue, 3);
  // The neighbouring element must stay zero, which a wrong step size would break.
  EXPECT_EQ(colours[0].blue, 0);
}

TEST_F(ConsoleTypes, StringsAreInternedWithOrWithoutCase)
{
  Storage a, b;
  set(TypeString, a.bytes, {"TypeCaseCheck"});
  set(TypeString, b.bytes, {"typecasecheck"});
  // Compares the stored pointers, not the characters. Two spellings that differ only in case share
  // one string table entry.
  EXPECT_EQ(*reinterpret_cast<const char **>(a.bytes), *reinterpret_cast<const char **>(b.bytes));
  set(TypeCaseString, a.bytes, {"TypeCaseCheck2"});
  set(TypeCaseString, b.bytes, {"typecasecheck2"});
  // Compares the characters this time. A new word is used so that the entries made by the first
  // pair have no part in the result.
  EXPECT_STRNE(*reinterpret_cast<const char **>(a.bytes), *reinterpret_cast<const char **>(b.bytes));
  Storage empty;
  EXPECT_EQ(get(TypeString, empty.bytes), "<null>");
}

TEST_F(ConsoleTypes, S64KeepsValuesBeyondThirtyTwoBits)
{
  // The value needs 33 bits. Cut to 32 bits it would read 591751049 instead of 4886718345.
  S64 v = 0x123456789LL;
  EXPECT_EQ(get(TypeS64, &v), "4886718345");
  v = -0x123456789LL;
  EXPECT_EQ(get(TypeS64, &v), "-4886718345");
}

TEST_F(ConsoleTypes, WrongArgumentCountsLeaveFieldsAndSayWhy)
{
  struct Case {
    S32 *type;
    std::vector<const char *> args;
    const char *message;
  };
  const Case cases[] = {
      {&TypeString, {"a", "b"}, "(TypeString) Cannot set multiple args to a single string."},
      {&TypeCaseString, {"a", "b"}, "(TypeCaseString) Cannot set multiple args to a single string."},
      {&TypeFilename, {"a", "b"}, "(TypeFilename) Cannot set multiple args to a single filename."},
      {&TypeS8, {"1", "2"}, "(TypeU8) Cannot set multiple args to a single S32."},
      {&TypeS32, {"1", "2"}, "(TypeS32) Cannot set multiple args to a single S32."},
      {&TypeS64, {"1", "2"}, "(TypeS64) Cannot set multiple args to a single S32."},
      {&TypeF32, {"1", "2"}, "(TypeF32) Cannot set multiple args to a single F32."},
      {&TypeBool, {"1", "2"}, "(TypeBool) Cannot set multiple args to a single bool."},
      {&TypeColorF, {"1", "2"}, "Color must be set as { r, g, b [,a] }"},
      {&TypeColorI, {"1", "2", "3", "4", "5"}, "Color must be set as { r, g, b [,a] }"},
      {&TypeP2I, {"1", "2"}, "Point2I must be set as (x, y)"},
      {&TypeSimObjectPtr, {"1", "2"}, "(TypeSimObjectPtr) Cannot set multiple args to a single S32."},
      {&TypeSimObjectName, {"1", "2"}, "(TypeSimObjectName) Cannot set multiple args to a single S32."},
  };
  for (const Case &c : cases) {
    Storage s;
    // A pattern other than zero reveals a setter that clears the field before it refuses the
    // arguments.
    std::memset(s.bytes, 0x5A, sizeof(s.bytes));
    LineCapture capture;
    set(*c.type, s.bytes, c.args);
    ASSERT_EQ(capture.lines().size(), 1u) << c.message;
    EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Normal);
    EXPECT_EQ(capture.lines()[0], c.message);
    // Looks at the whole block, so a write beyond the field's own size would be noticed too.
    for (U8 b : s.bytes)
      ASSERT_EQ(b, 0x5A) << c.message;
  }
}

TEST_F(ConsoleTypes, EnumsMatchLabelsIgnoringCase)
{
  S32 v = 99;
  set(TypeEnum, &v, {"green"}, &gColourTable);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(get(TypeEnum, &v, &gColourTable), "Green");
  set(TypeEnum, &v, {"nothing"}, &gColourTable);
  // An unknown label stores 0 instead of keeping the old 5. No entry has the value 0, so reading
  // it back gives empty text.
  EXPECT_EQ(v, 0);
  EXPECT_EQ(get(TypeEnum, &v, &gColourTable), "");
  v = 3;
  EXPECT_EQ(get(TypeEnum, &v, &gColourTable), "Red") << "the first entry of a value";
  LineCapture capture;
  set(TypeEnum, &v, {"Red", "Green"}, &gColourTable);
  // Two arguments leave the value alone, and unlike the scalar types no message is printed.
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(ConsoleTypes, FlagsSetAndClearTheirBits)
{
  // The last argument of set is the bit mask. Setting mask 0x3 turns 0x10 into 0x13, and clearing
  // 0x1 then gives 0x12, with the bits outside the mask kept.
  U32 word = 0x10;
  set(TypeFlag, &word, {"true"}, nullptr, 0x3);
  EXPECT_EQ(word, 0x13u);
  EXPECT_EQ(get(TypeFlag, &word, nullptr, 0x2), "true");
  set(TypeFlag, &word, {"0"}, nullptr, 0x1);
  EXPECT_EQ(word, 0x12u);
  EXPECT_EQ(get(TypeFlag, &word, nullptr, 0x1), "false");
  LineCapture capture;
  set(TypeFlag, &word, {}, nullptr, 0x1);
  EXPECT_TRUE(capture.contains("flag must be true or false"));
  EXPECT_EQ(word, 0x13u);
}

TEST_F(ConsoleTypes, VectorsSetFromOneTextOrManyAndGetSpaceSeparated)
{
  // The same vector is set again and again, so each result also shows that the old elements are
  // replaced, not added to.
  Vector<S32> ints;
  set(TypeS32Vector, &ints, {"1 2 3"});
  EXPECT_EQ(ints.size(), 3);
  EXPECT_EQ(get(TypeS32Vector, &ints), "1 2 3");
  set(TypeS32Vector, &ints, {"4", "5"});
  EXPECT_EQ(get(TypeS32Vector, &ints), "4 5");
  set(TypeS32Vector, &ints, {""});
  // One empty text is a valid empty list, whereas passing no arguments at all is refused further
  // down.
  EXPECT_EQ(ints.size(), 0);
  EXPECT_EQ(get(TypeS32Vector, &ints), "");
  set(TypeS32Vector, &ints, {"7  8 x 9"});
  // Repeated spaces are skipped, but reading stops at the first piece that is not a number, so the
  // 9 after "x" is lost.
  EXPECT_EQ(get(TypeS32Vector, &ints), "7 8");

  Vector<F32> floats;
  set(TypeF32Vector, &floats, {"0.5 -2 3e2"});
  EXPECT_EQ(get(TypeF32Vector, &floats), "0.5 -2 300");
  set(TypeF32Vector, &floats, {"1.5", "2"});
  EXPECT_EQ(get(TypeF32Vector, &floats), "1.5 2");

  Vector<bool> bools;
  set(TypeBoolVector, &bools, {"1 0 5"});
  // Each number other than zero counts as true, so the 5 reads back as 1.
  EXPECT_EQ(get(TypeBoolVector, &bools), "1 0 1");
  set(TypeBoolVector, &bools, {"true", "false"});
  EXPECT_EQ(get(TypeBoolVector, &bools), "1 0");

  Vector<Point2I> points;
  set(TypePoint2IVector, &points, {"(1,2) (-3,4)"});
  ASSERT_EQ(points.size(), 2);
  EXPECT_EQ(points[1].x, -3);
  EXPECT_EQ(get(TypePoint2IVector, &points), "(1,2) (-3,4)");

  struct Message {
    S32 *type;
    void *vec;
    std::vector<const char *> args;
    const char *text;
  };
  // The point vector is refused when given two arguments, as it takes its points from a single
  // text. The other three are refused for having none.
  const Message messages[] = {
      {&TypeS32Vector, &ints, {}, "Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\""},
      {&TypeF32Vector, &floats, {}, "Vector<F32> must be set as { a, b, c, ... } or \"a b c ...\""},
      {&TypeBoolVector, &bools, {}, "Vector<bool> must be set as { a, b, c, ... } or \"a b c ...\""},
      {&TypePoint2IVector, &points, {"(1,2)", "(3,4)"}, "Vector<Point2I> must be set as { (x1,y1), (x2,y2), ... } "},
  };
  for (const Message &m : messages) {
    LineCapture capture;
    set(*m.type, m.vec, m.args);
    EXPECT_TRUE(capture.contains(m.text)) << m.text;
    // All four vectors still hold elements from the steps above, so empty text here means that a
    // refused set clears the vector.
    EXPECT_EQ(get(*m.type, m.vec), "") << m.text;
  }
}

TEST_F(ConsoleTypes, LongBoolVectorTextStopsAtItsBuffer)
{
  Vector<bool> bools;
  // Each element takes a digit and a space, so 600 of them need about 1200 characters, more than
  // the 1024 allowed.
  for (int i = 0; i < 600; ++i)
    bools.push_back(true);
  std::string text = get(TypeBoolVector, &bools);
  EXPECT_LT(text.size(), 1024u);
  // The lower bound makes sure that the text is cut near the end of the buffer and not much
  // earlier.
  EXPECT_GT(text.size(), 1000u);
}

TEST_F(ConsoleTypes, ObjectPointersShowNameOrIdAndFindBySetText)
{
  FakeSim sim;
  FakeObject &named = sim.add(4600, "typeNamed");
  // Has no name, which separates the two types: TypeSimObjectPtr falls back to the id "4601",
  // while TypeSimObjectName gives empty text.
  FakeObject &unnamed = sim.add(4601, nullptr);
  SimObject *ptr = nullptr;

  EXPECT_EQ(get(TypeSimObjectPtr, &ptr), "");
  EXPECT_EQ(get(TypeSimObjectName, &ptr), "");
  set(TypeSimObjectPtr, &ptr, {"typeNamed"});
  EXPECT_EQ(ptr, FakeSim::asSim(named));
  EXPECT_EQ(get(TypeSimObjectPtr, &ptr), "typeNamed");
  EXPECT_EQ(get(TypeSimObjectName, &ptr), "typeNamed");
  set(TypeSimObjectName, &ptr, {"4601"});
  EXPECT_EQ(ptr, FakeSim::asSim(unnamed));
  EXPECT_EQ(get(TypeSimObjectPtr, &ptr), "4601");
  EXPECT_EQ(get(TypeSimObjectName, &ptr), "");
  LineCapture capture;
  set(TypeSimObjectPtr, &ptr, {"typeNobody"});
  // A name that matches no object replaces the old pointer with null, and does so without a
  // message.
  EXPECT_EQ(ptr, nullptr);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(ConsoleTypes, FilenamesExpandAgainstTheRunningScript)
{
  CodeBlock block;
  block.name = StringTable->insert("game/scripts/main.cs");
  // Kept for the last line of the test. The static pointer must not go on pointing at block, which
  // is destroyed when the test returns.
  CodeBlock *saved = CodeBlock::smCurrentCodeBlock;
  CodeBlock::smCurrentCodeBlock = &block;

  const char *file = nullptr;
  set(TypeFilename, &file, {"~/data/x.png"});
  // "~/" stands for the first directory of the running script's path, here "game".
  EXPECT_STREQ(file, "game/data/x.png");
  ConsoleBaseType *type = ConsoleBaseType::getTypeById(TypeFilename);
  char buffer[1024];
  // "./" stands for the script's own directory, so "game/scripts" is put in front.
  EXPECT_STREQ(type->prepData("./gui/y.gui", buffer, sizeof(buffer)), "game/scripts/gui/y.gui");

  // Without a slash the script name offers no directory to expand to. Setting the field is then
  // refused, while prepData hands back its input unchanged.
  block.name = StringTable->insert("noslash.cs");
  LineCapture capture;
  set(TypeFilename, &file, {"~/z.png"});
  EXPECT_STREQ(file, "game/data/x.png") << "an illegal name keeps the old value";
  EXPECT_TRUE(capture.contains("(TypeFilename) illegal filename detected: ~/z.png"));
  EXPECT_STREQ(type->prepData("./q", buffer, sizeof(buffer)), "./q");

  CodeBlock::smCurrentCodeBlock = saved;
}

TEST_F(ConsoleTypes, TypeTableAnswersEveryTypeByIdAndName)
{
  // Each type on the list must be found again under its own id, so the list and the id table
  // cannot drift apart.
  for (ConsoleBaseType *walk = ConsoleBaseType::getListHead(); walk; walk = walk->getListNext()) {
    EXPECT_EQ(ConsoleBaseType::getTypeById(walk->getTypeID()), walk);
    EXPECT_FALSE(walk->isDatablockType());
    EXPECT_EQ(walk->getInspectorFieldType(), nullptr);
  }
  struct Case {
    S32 *type;
    const char *name;
    const char *className;
  };
  const Case cases[] = {
      {&TypeString, "TypeString", "string"},       {&TypeS8, "TypeS8", "char"},
      {&TypeS64, "TypeS64", "int"},                {&TypeEnum, "TypeEnum", "enumval"},
      {&TypeP2I, "TypeP2I", "point2I"},            {&TypePoint2IVector, "TypePoint2IVector", "point2iList"},
      {&TypeSimObjectName, "TypeSimObjectName", "SimObjectPtr"},
  };
  for (const Case &c : cases) {
    ConsoleBaseType *t = ConsoleBaseType::getTypeById(*c.type);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_STREQ(t->getTypeName(), c.name);
    EXPECT_STREQ(t->getTypeClassName(), c.className);
    EXPECT_EQ(ConsoleBaseType::getTypeByName(c.name), t);
  }
  // The number of types is itself one past the last valid id, and such an id yields null.
  EXPECT_EQ(ConsoleBaseType::getTypeById(ConsoleBaseType::getTypeCount()), nullptr);
}
