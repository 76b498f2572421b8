#include "platform/platform.h"
#include "scriptTestSupport.h"

// The compiler's rules around the instructions: warnings, constant tables,
// identifier positions for compiled files and line-break entries.
namespace {
class CompilerTest : public ScriptTest {};
} // namespace

TEST_F(CompilerTest, AnEmptyProgramIsOneReturn)
{
  for (const char *text : {"", "// nothing\n", "break;"}) {
    clearLines();
    EXPECT_EQ(listing(text), "0: Return\n") << text;
  }
}

TEST_F(CompilerTest, BreakAndContinueOutsideALoopWarnAndEmitNothing)
{
  EXPECT_EQ(listing("\nbreak;\nif (1) continue;", "w.cs"), R"(0: LoadImmInt 1
2: JumpIfNot @4
4: Return
)");
  EXPECT_EQ(texts(), (std::vector<std::string>{"w.cs (2): break outside of loop... ignoring.",
                                               "w.cs (3): continue outside of loop... ignoring."}));
  clearLines();
  listing("break;");
  EXPECT_EQ(texts(), std::vector<std::string>{"<input> (1): break outside of loop... ignoring."});
}

TEST_F(CompilerTest, StringConstantsUsedAsNumbers)
{
  EXPECT_EQ(listing("%r = \"0\" + \"true\" + \"TRUE\" + \"false\" + \"abc\" + \" 2.5x\";", "n.cs"),
            R"(0: LoadImmFloat 2.5
2: LoadImmFloat 0
4: LoadImmFloat 0
6: LoadImmFloat 1
8: LoadImmFloat 1
10: LoadImmFloat 0
12: Add
13: Add
14: Add
15: Add
16: Add
17: SetCurVarCreate %r
19: SaveVarFloat
20: FloatToNone
21: Return
)");
  // "0" and "abc" read as 0 with a warning; "false" is 0 by intent.
  EXPECT_EQ(texts(), (std::vector<std::string>{"n.cs (1): string always evaluates to 0.",
                                               "n.cs (1): string always evaluates to 0."}));
}

TEST_F(CompilerTest, ASwitchValueIsEvaluatedForEveryComparison)
{
  std::string code = listing("switch (f()) { case 1: a(); case 2 or 3: b(); }");
  size_t calls = 0;
  for (size_t at = code.find("CallFuncResolve f "); at != std::string::npos;
       at = code.find("CallFuncResolve f ", at + 1))
    ++calls;
  EXPECT_EQ(calls, 3u);
}

TEST_F(CompilerTest, ConsoleStringToNumber)
{
  struct {
    const char *text;
    F64 value;
    bool warns;
  } cases[] = {
    {"1.5", 1.5, false},   {"-3e2", -300, false},  {"  12abc", 12, false}, {".5", 0.5, false},
    {"true", 1, false},    {"TrUe", 1, false},     {"false", 0, false},    {"FALSE", 0, false},
    {"0", 0, true},        {"abc", 0, true},       {"", 0, true},          {"0x10", 0, true},
    {"inf", 0, true},      {"1e", 1, false},       {"-0", 0, true},
  };
  for (const auto &c : cases) {
    clearLines();
    EXPECT_EQ(Compiler::consoleStringToNumber(c.text, "f.cs", 7), c.value) << c.text;
    EXPECT_EQ(texts(), c.warns ? std::vector<std::string>{"f.cs (7): string always evaluates to 0."}
                               : std::vector<std::string>{})
      << c.text;
    clearLines();
    Compiler::consoleStringToNumber(c.text);
    EXPECT_TRUE(lines().empty()) << c.text;
  }
}

TEST_F(CompilerTest, FloatsTruncateIntoIntegers)
{
  EXPECT_EQ(Compiler::truncateToS32(2.9), 2);
  EXPECT_EQ(Compiler::truncateToS32(-2.9), -2);
  EXPECT_EQ(Compiler::truncateToS32(2147483647.0), 2147483647);
  EXPECT_EQ(Compiler::truncateToS32(1e20), S32_MIN);
  EXPECT_EQ(Compiler::truncateToS32(-1e20), S32_MIN);
}

// ---- constant tables -------------------------------------------------------------

namespace {
struct TableEntry {
  std::string text;
  U32 start;
  U32 len;
  bool tag;
  bool operator==(const TableEntry &o) const
  {
    return text == o.text && start == o.start && len == o.len && tag == o.tag;
  }
};

std::ostream &operator<<(std::ostream &os, const TableEntry &e)
{
  return os << "{" << e.text << " " << e.start << " " << e.len << (e.tag ? " tag" : "") << "}";
}

std::vector<TableEntry> entries(const Compiler::CompilerStringTable &table)
{
  std::vector<TableEntry> out;
  for (auto *e = table.list; e; e = e->next)
    out.push_back({e->string, e->start, e->len, e->tag});
  return out;
}

std::vector<F64> floats(const Compiler::CompilerFloatTable &table)
{
  EXPECT_EQ(table.values.size(), table.count);
  return table.values;
}
} // namespace

TEST_F(CompilerTest, FunctionsShareOneFunctionStringTable)
{
  listing("function a() { return \"hi\" @ 1.5; } function b() { return \"hi\" @ 'hi' @ 'longer tag'; } "
          "$x = \"hi\" @ 2;");
  EXPECT_EQ(entries(Compiler::getFunctionStringTable()),
            (std::vector<TableEntry>{{"hi", 0, 3, false}, {"1.5", 3, 4, false}, {"hi", 7, 7, true},
                                     {"longer tag", 14, 11, true}}));
  EXPECT_EQ(Compiler::getFunctionStringTable().totalLen, 25u);
  // Names used as operands land in the global table, whatever table was current.
  EXPECT_EQ(entries(Compiler::getGlobalStringTable()),
            (std::vector<TableEntry>{{"a", 0, 2, false}, {"b", 2, 2, false}, {"hi", 4, 3, false},
                                     {"2", 7, 2, false}, {"$x", 9, 3, false}}));
}

TEST_F(CompilerTest, StringConstantsMatchCaseSensitively)
{
  listing("$x = \"Hi\" @ \"hi\" @ \"Hi\";");
  EXPECT_EQ(entries(Compiler::getGlobalStringTable()),
            (std::vector<TableEntry>{{"Hi", 0, 3, false}, {"hi", 3, 3, false}, {"$x", 6, 3, false}}));
  Compiler::CompilerStringTable table;
  EXPECT_EQ(table.add("Abc", false), 0u);
  EXPECT_EQ(table.add("aBC", false), 0u);
  EXPECT_EQ(table.add("aBC", true), 4u);
}

TEST_F(CompilerTest, BuiltStringBlockHoldsEachTextAtItsOffset)
{
  listing("$x = 'a' @ \"bc\";");
  char *block = Compiler::getGlobalStringTable().build();
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "a");
  EXPECT_STREQ(block + 7, "bc");
  dFree(block);
  Compiler::resetTables();
  EXPECT_EQ(Compiler::getGlobalStringTable().build(), nullptr);
  EXPECT_EQ(Compiler::getGlobalFloatTable().build(), nullptr);
}

TEST_F(CompilerTest, FloatTableKeepsOneEntryPerValue)
{
  listing("$x = 1.5 + 1.5 + 2 + \"2\" + 3; function f() { return 1.5 * 4; }");
  EXPECT_EQ(floats(Compiler::getGlobalFloatTable()), (std::vector<F64>{3, 2, 1.5}));
  EXPECT_EQ(floats(Compiler::getFunctionFloatTable()), (std::vector<F64>{4, 1.5}));
  Compiler::CompilerFloatTable table;
  EXPECT_EQ(table.add(0.0), 0u);
  EXPECT_EQ(table.add(-0.0), 1u);
  EXPECT_EQ(table.add(0.0), 0u);
}

// ---- compiling to a file --------------------------------------------------------

TEST_F(CompilerTest, CompilingToAFileRecordsNamePositionsInsteadOfNames)
{
  ASSERT_EQ(parse("%x = \"foo\"; %y = foo; bar(%x);"), 0);
  Compiler::setNameMode(Compiler::NamesRecorded);
  Compiler::GeneratedCode code;
  Compiler::generateCode(Compiler::getStatementList(), code);
  Compiler::setNameMode(Compiler::NamesInline);

  // Ident operands hold 0; the table lists each name's positions.
  struct Ident {
    std::string name;
    U32 offset;
    std::vector<U32> positions;
  };
  std::vector<Ident> idents;
  for (const auto &e : Compiler::getIdentTable().entries) {
    Ident id{e.name, e.offset, e.positions};
    for (U32 ip : e.positions)
      EXPECT_EQ(code.code[ip], 0u);
    idents.push_back(id);
  }
  ASSERT_EQ(idents.size(), 4u);
  // The string constant "foo" and the bare word foo share one slot.
  char *strings = Compiler::getGlobalStringTable().build();
  for (const Ident &id : idents)
    EXPECT_STREQ(strings + id.offset, id.name.c_str());
  dFree(strings);
  EXPECT_EQ(idents[0].name, "%x");
  EXPECT_EQ(idents[0].positions, (std::vector<U32>{3, 14}));
  EXPECT_EQ(idents[1].name, "foo");
  EXPECT_EQ(idents[1].offset, 0u);
  EXPECT_EQ(idents[1].positions, (std::vector<U32>{7}));
  EXPECT_EQ(idents[2].name, "%y");
  EXPECT_EQ(idents[3].name, "bar");
  EXPECT_EQ(idents[3].positions, (std::vector<U32>{18}));
  EXPECT_EQ(code.code[19], 0u); // no namespace: null, not recorded
  code.release();
}

TEST_F(CompilerTest, IdentifierOffsetsMatchIgnoringCase)
{
  ASSERT_EQ(parse("%x = \"FOO\"; %y = foo;"), 0);
  Compiler::setNameMode(Compiler::NamesRecorded);
  Compiler::GeneratedCode code;
  Compiler::generateCode(Compiler::getStatementList(), code);
  Compiler::setNameMode(Compiler::NamesInline);
  ASSERT_GE(Compiler::getIdentTable().entries.size(), 2u);
  const Compiler::CompilerIdentTable::Entry *foo = &Compiler::getIdentTable().entries[1];
  ASSERT_STREQ(foo->name, "foo");
  EXPECT_EQ(foo->offset, 0u); // the slot of "FOO"
  code.release();
}

// ---- line-break entries --------------------------------------------------------

TEST_F(CompilerTest, EachStatementAddsALineBreakEntry)
{
  ASSERT_EQ(parse("f();\n\nif (1)\n  g();\nfunction h()\n{\n  return;\n}\nwhile (0) break;\n"), 0);
  Compiler::GeneratedCode code;
  Compiler::generateCode(Compiler::getStatementList(), code);
  ASSERT_FALSE(code.sizeMismatch);
  std::vector<std::pair<U32, U32>> pairs;
  for (U32 i = 0; i < code.lineBreakPairCount; ++i)
    pairs.push_back({code.lineBreakPairs[2 * i], code.lineBreakPairs[2 * i + 1]});
  // f() at 0; if at 6, g() at 10; h's return at 23, h itself (its closing
  // Return) at 24; the loop at 25 and its break at 29.
  EXPECT_EQ(pairs, (std::vector<std::pair<U32, U32>>{{1, 0}, {3, 6}, {4, 10}, {7, 23}, {8, 24}, {9, 25}, {9, 29}}));
  EXPECT_EQ(code.code[24], Op::Return);
  code.release();
}
