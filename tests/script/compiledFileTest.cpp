// Compiled script files: the layout compile writes, loading, and the refusal
// of short or damaged files.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/interpreter/codeBlock.h"
#include "console/compiler/compilerOpcodes.h"
#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "scriptTestSupport.h"
#include "support/consoleRecorder.h"

namespace {
class CompiledFileTest : public ScriptTest {
protected:
  CompiledFileTest() : ScriptTest(false) {}

  // The bytes compile writes for the text.
  std::vector<U8> compiled(const char *text, const char *fileName = "t.cs")
  {
    // Test cases run as parallel processes: one file name each.
    std::string path = ::testing::TempDir() + "compiled_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dso";
    // This block only writes the file. The tests run the code through a second block that load()
    // fills from the bytes.
    CodeBlock block;
    EXPECT_TRUE(block.compile(path.c_str(), StringTable->insert(fileName), text)) << text;
    // The bytes stay empty if the file cannot be opened, and load() then returns null for them.
    std::vector<U8> bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
      U8 buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
      std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
  }

  // Loads bytes (version word included) into a new block; null when refused.
  CodeBlock *load(std::vector<U8> bytes, const char *fileName = "t.cs")
  {
    // There is no version word to read, so the bytes are turned down here and nothing is reported
    // on the console.
    if (bytes.size() < 4)
      return nullptr;
    // The stream reads straight from the vector. That vector is this function's own copy, so it
    // lasts for the whole read, and a test can go on using its bytes.
    MemStream stream(static_cast<U32>(bytes.size()), bytes.data(), true, false);
    U32 version = 0;
    // CodeBlock::read expects the stream to stand behind the version word, so the word is consumed
    // here first.
    EXPECT_TRUE(stream.read(&version));
    // The caller gets the block. Tests that never run it delete it themselves; after exec its
    // lifetime depends on the functions it declared.
    CodeBlock *block = new CodeBlock;
    if (!block->read(StringTable->insert(fileName), stream)) {
      // A refused block must not be left with code that a later user could take for loaded.
      EXPECT_EQ(block->code, nullptr);
      delete block;
      return nullptr;
    }
    return block;
  }

  // Looks through the lines recorded so far, so a test that checks several files has to call
  // clearLines before each one.
  bool damagedReported()
  {
    return mConsole.mentions("is damaged or truncated");
  }
};

// A compiled file built field by field, for files the compiler never writes.
struct FileImage {
  // The tables are kept apart because top-level code and function bodies index different ones:
  // offset 0 in a function body means the first function string, not the first global one.
  std::string globalStrings, functionStrings; // NULs included
  std::vector<F64> globalFloats, functionFloats;
  std::vector<U32> code;
  std::vector<U32> pairs; // line, position, ...
  // The offset points into the global strings and each position is a code word that takes that
  // name. The word itself is stored as 0 in the file.
  struct Ident {
    U32 offset;
    std::vector<U32> positions;
  };
  std::vector<Ident> idents;

  std::vector<U8> bytes() const
  {
    std::vector<U8> out;
    // Writes the low byte first whatever the host's byte order, so 36 becomes 36, 0, 0, 0.
    auto u32 = [&](U32 v) {
      for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<U8>(v >> (8 * i)));
    };
    auto block = [&](const std::string &s) {
      u32(static_cast<U32>(s.size()));
      out.insert(out.end(), s.begin(), s.end());
    };
    // The count is in numbers, not bytes. The values themselves are copied as they lie in memory.
    auto floats = [&](const std::vector<F64> &f) {
      u32(static_cast<U32>(f.size()));
      const U8 *p = reinterpret_cast<const U8 *>(f.data());
      out.insert(out.end(), p, p + f.size() * sizeof(F64));
    };
    u32(CodeBlock::Version);
    block(globalStrings);
    block(functionStrings);
    floats(globalFloats);
    floats(functionFloats);
    // Both counts come before the code. The first counts words, not the bytes they take once
    // encoded; the second counts pairs, and each pair is two entries of the vector.
    u32(static_cast<U32>(code.size()));
    u32(static_cast<U32>(pairs.size() / 2));
    for (U32 w : code) {
      // 255 marks a full word of four bytes behind it, so the value 255 itself needs the long form
      // too. 254 is written as 254, but 255 as 255, 255, 0, 0, 0 and 300 as 255, 44, 1, 0, 0.
      if (w < 255) {
        out.push_back(static_cast<U8>(w));
      } else {
        out.push_back(255);
        u32(w);
      }
    }
    for (U32 p : pairs)
      u32(p);
    u32(static_cast<U32>(idents.size()));
    for (const Ident &id : idents) {
      u32(id.offset);
      u32(static_cast<U32>(id.positions.size()));
      for (U32 p : id.positions)
        u32(p);
    }
    return out;
  }
};

// $v = "s"; jump over nothing; a function with one parameter; Return.
FileImage validImage()
{
  FileImage f;
  // The length is given because the text contains NULs and would otherwise end at the first one.
  // The names start at offsets 0, 2, 5 and 7, and the table is 10 bytes long.
  f.globalStrings = std::string("s\0$v\0f\0%p\0", 10);
  f.functionStrings = std::string("t\0", 2);
  f.globalFloats = {2.5};
  // The damage cases change these words by index, so moving one means adjusting them. Word 7 is
  // the jump target and 17 the function's string offset. Of the FuncDecl at 8, word 9 is the name,
  // 13 the end of the function, 14 the parameter count and 15 the parameter.
  f.code = {
    Op::LoadImmStr, 0,                  // 0
    Op::SetCurVarCreate, 0,             // 2: $v
    Op::SaveVarStr,                     // 4
    Op::StrToNone,                      // 5
    Op::Jump, 8,                        // 6
    Op::FuncDecl, 0, 0, 0, 1, 19, 1, 0, // 8: f(%p), body 16..18
    Op::LoadImmStr, 0,                  // 16 (function string "t")
    Op::Return,                         // 18
    Op::LoadImmFloat, 0,                // 19
    Op::FloatToNone,                    // 21
    Op::Return,                         // 22
  };
  f.pairs = {1, 0, 2, 6, 3, 18, 4, 19};
  // Puts $v (offset 2) into word 3, f (offset 5) into word 9 and %p (offset 7) into word 15.
  f.idents = {{2, {3}}, {5, {9}}, {7, {15}}};
  return f;
}
} // namespace

TEST_F(CompiledFileTest, AnEmptyScriptIsOneReturnWord)
{
  std::vector<U8> bytes = compiled("");
  // Version, four absent tables, code size 1, no pairs, Return, no identifiers.
  const U8 expected[] = {36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0};
  EXPECT_EQ(bytes, std::vector<U8>(expected, expected + sizeof(expected)));
}

TEST_F(CompiledFileTest, AScriptCompilesToTheStoredBytes)
{
  // Names that differ only in case across statements share slots; functions,
  // a package, a switch, an object, tags and large numbers.
  // Names of this test only: the first spelling interned is the one kept.
  const char *text = "$GoldenX = goldenFoo; $goldenx = GOLDENFOO;\n"
                     "function GoldenFoo::bar(%a, %GoldenB) { return %a @ \"GoldenFoo\" @ %goldenb; }\n"
                     "package P { function baz() { while (1) break; } };\n"
                     "switch$ ($s) { case \"A\" or \"b\": $t = 1.5; default: $t = 255; }\n"
                     "new ScriptObject(Obj) { field = \"v\"; arr[1] = 2; };\n"
                     "if ($goldenX) $y = 'tag'; else $y = -3;\n";
  // Read from the start: version 36, then 95 bytes of global strings, 10 bytes of function
  // strings, two global floats (1.5 and 3), no function float, 147 code words and 14 line pairs.
  // The first identifier entry shows the sharing: offset 0, "goldenFoo", is used at words 1, 7 and
  // 14, for both spellings of the value and for the namespace. The 255 assigned to $t appears in
  // the code as 255, 255, 0, 0, 0.
  const std::vector<U8> expected = {
      36, 0, 0, 0, 95, 0, 0, 0, 103, 111, 108, 100, 101, 110, 70, 111, 111, 0, 36, 71, 111, 108,
      100, 101, 110, 88, 0, 98, 97, 114, 0, 37, 97, 0, 37, 71, 111, 108, 100, 101, 110, 66, 0, 98,
      97, 122, 0, 80, 0, 36, 115, 0, 65, 0, 98, 0, 36, 116, 0, 83, 99, 114, 105, 112, 116, 79,
      98, 106, 101, 99, 116, 0, 79, 98, 106, 0, 0, 118, 0, 102, 105, 101, 108, 100, 0, 50, 0, 49,
      0, 97, 114, 114, 0, 116, 97, 103, 0, 0, 0, 0, 36, 121, 0, 10, 0, 0, 0, 71, 111, 108,
      100, 101, 110, 70, 111, 111, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 248, 63, 0, 0, 0,
      0, 0, 0, 8, 64, 0, 0, 0, 0, 147, 0, 0, 0, 14, 0, 0, 0, 67, 0, 35, 0, 43,
      56, 67, 0, 35, 0, 43, 56, 0, 0, 0, 0, 1, 35, 2, 0, 0, 34, 0, 40, 70, 66, 0,
      74, 70, 34, 0, 40, 74, 11, 11, 0, 0, 0, 0, 1, 53, 0, 63, 1, 5, 52, 10, 52, 63,
      1, 7, 46, 11, 34, 0, 40, 73, 66, 44, 76, 9, 69, 34, 0, 40, 73, 66, 46, 76, 5, 79,
      64, 0, 35, 0, 42, 59, 10, 85, 63, 255, 255, 0, 0, 0, 35, 0, 41, 62, 63, 0, 78, 67,
      0, 77, 67, 0, 77, 1, 0, 0, 125, 66, 69, 70, 45, 46, 0, 75, 53, 56, 66, 77, 70, 66,
      79, 70, 45, 46, 0, 75, 47, 75, 53, 56, 2, 1, 3, 1, 62, 34, 0, 39, 4, 139, 65, 85,
      35, 0, 43, 56, 10, 146, 64, 1, 33, 35, 0, 42, 59, 11, 1, 0, 0, 0, 0, 0, 0, 0,
      1, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 21, 0, 0, 0, 2, 0, 0, 0, 34, 0,
      0, 0, 3, 0, 0, 0, 42, 0, 0, 0, 3, 0, 0, 0, 46, 0, 0, 0, 3, 0, 0, 0,
      52, 0, 0, 0, 4, 0, 0, 0, 53, 0, 0, 0, 4, 0, 0, 0, 71, 0, 0, 0, 4, 0,
      0, 0, 79, 0, 0, 0, 5, 0, 0, 0, 85, 0, 0, 0, 6, 0, 0, 0, 126, 0, 0, 0,
      6, 0, 0, 0, 131, 0, 0, 0, 6, 0, 0, 0, 139, 0, 0, 0, 15, 0, 0, 0, 0, 0,
      0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 14, 0, 0, 0, 10, 0, 0, 0,
      3, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0, 127, 0, 0, 0, 19, 0, 0, 0, 1, 0,
      0, 0, 13, 0, 0, 0, 23, 0, 0, 0, 2, 0, 0, 0, 19, 0, 0, 0, 22, 0, 0, 0,
      26, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 35, 0, 0, 0, 1, 0,
      0, 0, 36, 0, 0, 0, 39, 0, 0, 0, 1, 0, 0, 0, 38, 0, 0, 0, 41, 0, 0, 0,
      2, 0, 0, 0, 54, 0, 0, 0, 63, 0, 0, 0, 48, 0, 0, 0, 2, 0, 0, 0, 74, 0,
      0, 0, 82, 0, 0, 0, 51, 0, 0, 0, 1, 0, 0, 0, 89, 0, 0, 0, 64, 0, 0, 0,
      1, 0, 0, 0, 92, 0, 0, 0, 68, 0, 0, 0, 1, 0, 0, 0, 95, 0, 0, 0, 71, 0,
      0, 0, 1, 0, 0, 0, 103, 0, 0, 0, 81, 0, 0, 0, 1, 0, 0, 0, 115, 0, 0, 0,
      92, 0, 0, 0, 2, 0, 0, 0, 134, 0, 0, 0, 143, 0, 0, 0};
  EXPECT_EQ(compiled(text, "golden.cs"), expected);
}

TEST_F(CompiledFileTest, CompileWarningsComeOnlyWithTheFile)
{
  // One flag gives the expected outcome of all three checks: a written file comes with the warning
  // and without a parse error, a refused one the other way round.
  struct Case {
    const char *text;
    bool written;
  } cases[] = {
      {"break;\n$x = 1;\n", true},
      {"break;\n$x = (1 + ;\n", false}, // a syntax error: no code, so no warning
  };
  for (const Case &c : cases) {
    std::string path = ::testing::TempDir() + "warnings_" + std::to_string(getpid()) + ".dso";
    // A new recorder for each case keeps the warning of the first from being found in the second.
    ConsoleRecorder lines;
    CodeBlock block;
    EXPECT_EQ(block.compile(path.c_str(), StringTable->insert("w.cs"), c.text), c.written) << c.text;
    EXPECT_EQ(lines.has("w.cs (1): break outside of loop... ignoring."), c.written) << c.text;
    EXPECT_EQ(lines.mentions("parse error"), !c.written) << c.text;
    std::remove(path.c_str());
  }
}

TEST_F(CompiledFileTest, AWriteThatFailsAtTheFlushIsAFailure)
{
  // The device takes the open and fails the first write that reaches it, as a full disk does.
  std::FILE *probe = std::fopen("/dev/full", "wb");
  if (!probe)
    GTEST_SKIP() << "no /dev/full";
  std::fclose(probe);
  ConsoleRecorder lines;
  CodeBlock block;
  // The compiled bytes are few enough to sit in a write buffer, so the error may not appear before
  // the flush. compile has to check that as well and return false.
  EXPECT_FALSE(block.compile("/dev/full", StringTable->insert("t.cs"), "echo(1);"));
  EXPECT_TRUE(lines.mentions("could not write /dev/full"));
}

TEST_F(CompiledFileTest, ARecompileReplacesTheFileWholeUnderAReaderOfTheOldOne)
{
  // Programs started side by side compile the same scripts: one that has the
  // older file open reads it to its end, and no part file is left behind.
  const std::string dir = ::testing::TempDir() + "recompile_" + std::to_string(getpid());
  const std::string path = dir + "/t.cs.dso";
  std::filesystem::create_directories(dir);
  CodeBlock first;
  ASSERT_TRUE(first.compile(path.c_str(), StringTable->insert("t.cs"), "echo(1);"));
  const auto oldSize = std::filesystem::file_size(path);
  // Opened before the second compile but read after it, so the read shows whether the old contents
  // survived under the open handle.
  std::FILE *reader = std::fopen(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  CodeBlock second;
  ASSERT_TRUE(second.compile(path.c_str(), StringTable->insert("t.cs"), "echo(1); echo(2); echo(3); echo(4);"));
  // The buffer has 16 bytes to spare. Had the longer file been written over the old one in place,
  // the read could return more than oldSize.
  std::vector<U8> old(oldSize + 16);
  EXPECT_EQ(std::fread(old.data(), 1, old.size(), reader), oldSize);
  std::fclose(reader);
  EXPECT_GT(std::filesystem::file_size(path), oldSize);
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // The directory was made for this test, so a temporary file left over from writing would show up
  // as a second name.
  EXPECT_EQ(names, std::vector<std::string>{"t.cs.dso"});
  std::filesystem::remove_all(dir);
}

TEST_F(CompiledFileTest, CodeWordsBelow255TakeOneByteLargerOnesFive)
{
  std::vector<U8> small = compiled("%x = 254;");
  std::vector<U8> large = compiled("%x = 255;");
  std::vector<U8> larger = compiled("%x = 256;");
  // The only difference is the immediate's encoding (and the text of the value
  // in the string table, which the integer request does not use).
  EXPECT_EQ(large.size(), small.size() + 4);
  EXPECT_EQ(larger.size(), large.size());
}

TEST_F(CompiledFileTest, ALoadedFileRunsLikeItsSource)
{
  const char *text = "function twice(%v) { return %v @ %v; } $cfResult = twice(\"ab\") @ 'x' @ 1.5;";
  CodeBlock *block = load(compiled(text, "game/cf.cs"), "game/cf.cs");
  ASSERT_NE(block, nullptr);
  // Reading a block also enters it in the list under its file name, before it has run.
  EXPECT_EQ(CodeBlock::find(StringTable->insert("game/cf.cs")), block);
  // The mod path is the leading directory of the script's name.
  EXPECT_STREQ(block->modPath, "game");
  block->exec(0, block->name, nullptr, 0, nullptr, false, nullptr, -1);
  // The tagged string joins as its plain text and 1.5 as its digits, which gives "ababx1.5".
  EXPECT_EQ(Con::getVariable("$cfResult"), std::string("abab") + "x1.5");
  // The function keeps the block alive; the top-level tables are gone.
  EXPECT_EQ(CodeBlock::find(StringTable->insert("game/cf.cs")), block);
  EXPECT_EQ(block->globalStrings, nullptr);
  // Redefining twice from other code drops the last reference to the block. That frees it and
  // takes it out of the list, so the pointer must not be used after this.
  Con::evaluate("function twice() {}");
  EXPECT_EQ(CodeBlock::find(StringTable->insert("game/cf.cs")), nullptr);
}

TEST_F(CompiledFileTest, AHandBuiltFileLoadsAndRuns)
{
  CodeBlock *block = load(validImage().bytes(), "hand.cs");
  // On a refusal the last console line is added to the failure message, as it names the reason.
  ASSERT_NE(block, nullptr) << (lines().empty() ? "" : lines().back());
  block->exec(0, block->name, nullptr, 0, nullptr, false, nullptr, -1);
  EXPECT_EQ(Con::getVariable("$v"), std::string("s"));
  // Reaches the function declared by the file and returns "t" from the separate function string
  // table.
  EXPECT_EQ(Con::evaluate("return f(1);"), std::string("t"));
}

TEST_F(CompiledFileTest, EveryTruncatedFileIsRefused)
{
  std::vector<U8> full = compiled("function f(%a) { if (%a) return \"yes\" @ %a; return 2.5; } $t = f(3) @ f(0);");
  // The whole file has to load first; otherwise the refusals below would prove nothing about
  // truncation.
  CodeBlock *whole = load(full, "trunc.cs");
  ASSERT_NE(whole, nullptr);
  delete whole;
  // Starts at 4 because load() turns down shorter input itself without a report, and stops one
  // byte short of the full file.
  for (size_t len = 4; len < full.size(); ++len) {
    clearLines();
    std::vector<U8> cut(full.begin(), full.begin() + static_cast<long>(len));
    EXPECT_EQ(load(cut, "trunc.cs"), nullptr) << len;
    EXPECT_TRUE(damagedReported()) << len;
  }
}

TEST_F(CompiledFileTest, DamagedFilesAreRefused)
{
  // Each entry breaks one rule of the valid image. Some are close misses: jump target 9 is an
  // operand of the FuncDecl at 8, while 16 does start an instruction but lies inside the body of
  // f. Offset 10 is the first one past the 10-byte string table, and float index 1 the first past
  // a table of one.
  struct Case {
    const char *what;
    void (*damage)(FileImage &);
  } cases[] = {
    {"identifier position past the code", [](FileImage &f) { f.idents[0].positions[0] = 99; }},
    {"identifier position on an opcode", [](FileImage &f) { f.idents[0].positions[0] = 2; }},
    {"identifier position on a string offset", [](FileImage &f) { f.idents[0].positions[0] = 1; }},
    {"name missing for a variable", [](FileImage &f) { f.idents[0].positions.clear(); }},
    {"jump past the code", [](FileImage &f) { f.code[7] = 40; }},
    {"jump into an operand", [](FileImage &f) { f.code[7] = 9; }},
    {"jump into a function body", [](FileImage &f) { f.code[7] = 16; }},
    {"string offset past the table", [](FileImage &f) { f.code[1] = 10; }},
    {"function string offset past its table", [](FileImage &f) { f.code[17] = 2; }},
    {"float index past the table", [](FileImage &f) { f.code[20] = 1; }},
    {"unknown opcode", [](FileImage &f) { f.code[5] = 81; }},
    {"breakpoint in the file", [](FileImage &f) { f.code[5] = Op::Break; }},
    {"code not ending with Return", [](FileImage &f) { f.code[22] = Op::StrToNone; }},
    {"instruction cut off at the end", [](FileImage &f) { f.code.resize(20); }},
    {"function end past the code", [](FileImage &f) { f.code[13] = 30; }},
    {"function body without its Return", [](FileImage &f) { f.code[18] = Op::StrToNone; }},
    {"parameter count past the code", [](FileImage &f) { f.code[14] = 1000; }},
    {"string block not terminated", [](FileImage &f) { f.globalStrings.back() = 'x'; }},
    {"call type out of range",
     [](FileImage &f) {
       // Word 4 holds the call type, set to 7. The name at word 2 is still supplied by the
       // identifier table, so the call is otherwise complete.
       f.code = {Op::PushFrame, Op::CallFunc, 0, 0, 7, Op::StrToNone, Op::Return};
       // The old pairs point as far as word 19 and this code has seven words, so keeping them
       // would cause a refusal for another reason.
       f.pairs.clear();
       f.idents = {{5, {2}}};
     }},
    {"line-break position on an operand", [](FileImage &f) { f.pairs[3] = 7; }},
    {"line number too large", [](FileImage &f) { f.pairs[0] = 0x7FFFFFFF; }},
    {"no code", [](FileImage &f) {
       // Pairs and identifiers are emptied too, since their positions would be out of range
       // without any code and would hide the case being tested.
       f.code.clear();
       f.pairs.clear();
       f.idents.clear();
     }},
  };
  for (const Case &c : cases) {
    clearLines();
    // A new image for each case, so that damage does not add up.
    FileImage image = validImage();
    c.damage(image);
    EXPECT_EQ(load(image.bytes(), "bad.cs"), nullptr) << c.what;
    EXPECT_TRUE(damagedReported()) << c.what;
    // A refused file must not stay findable by its name.
    EXPECT_EQ(CodeBlock::find(StringTable->insert("bad.cs")), nullptr) << c.what;
  }
}

TEST_F(CompiledFileTest, HugeCountsAreRefusedBeforeAnyAllocation)
{
  FileImage image = validImage();
  std::vector<U8> bytes = image.bytes();
  // The global string block size, then the code size, set far beyond the file.
  for (size_t at : {size_t(4), size_t(4 + 4 + 10 + 4 + 2 + 4 + 8 + 4)}) {
    clearLines();
    std::vector<U8> bad = bytes;
    // Together with the next line this writes 0x7FFFFFFF, low byte first: the largest count that
    // is still positive as a signed number.
    bad[at] = bad[at + 1] = bad[at + 2] = 0xFF;
    bad[at + 3] = 0x7F;
    EXPECT_EQ(load(bad, "huge.cs"), nullptr) << at;
    EXPECT_TRUE(damagedReported()) << at;
  }
}

TEST_F(CompiledFileTest, ASecondBlockOfTheSameNameReplacesTheFirstInTheList)
{
  CodeBlock *first = load(compiled("function keepOne() {}"), "same.cs");
  ASSERT_NE(first, nullptr);
  // Running the block declares keepOne, and that function then holds a reference to it. The block
  // needs this to outlast its replacement in the list.
  first->exec(0, first->name, nullptr, 0, nullptr, false, nullptr, -1);
  CodeBlock *second = load(compiled("function keepTwo() {}"), "same.cs");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CodeBlock::find(StringTable->insert("same.cs")), second);
  second->exec(0, second->name, nullptr, 0, nullptr, false, nullptr, -1);
  // The first lives on while its function refers to it.
  EXPECT_EQ(first->refCount, 1u);
  // Both functions get new bodies, which releases the last references to the two blocks.
  Con::evaluate("function keepOne() {} function keepTwo() {}");
}

TEST_F(CompiledFileTest, BreakListAndBreakpoints)
{
  CodeBlock *block = load(compiled("$a = 1;\n$b = 2;\n$c = 3;\n\n$e = 5;\n"), "breaks.cs");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<U32>(block->breakList, block->breakList + block->breakListSize),
            (std::vector<U32>{0, 3, 1, 1}));
  EXPECT_EQ(block->findFirstBreakLine(4), 5u);
  EXPECT_EQ(block->findFirstBreakLine(6), 0u);
  U32 line, op;
  block->findBreakLine(block->lineBreakPairs[3], line, op);
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(op, static_cast<U32>(block->code[block->lineBreakPairs[3]]));
  block->findBreakLine(block->codeSize - 1, line, op);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(op, static_cast<U32>(Op::Invalid));

  U32 pos = block->lineBreakPairs[5];
  CodeWord saved = block->code[pos];
  EXPECT_TRUE(block->setBreakpoint(3));
  EXPECT_EQ(block->code[pos], static_cast<CodeWord>(Op::Break));
  EXPECT_FALSE(block->setBreakpoint(4));
  // A breakpoint runs the instruction it stands for.
  block->exec(0, block->name, nullptr, 0, nullptr, false, nullptr, -1);
  EXPECT_EQ(Con::getVariable("$c"), std::string("3"));
  EXPECT_EQ(Con::getVariable("$e"), std::string("5"));
  // The script declares no function that would keep the first block after its run, so a new one is
  // loaded. pos still fits because the same text compiles to the same positions.
  block = load(compiled("$a = 1;\n$b = 2;\n$c = 3;\n\n$e = 5;\n"), "breaks.cs");
  ASSERT_NE(block, nullptr);
  block->setAllBreaks();
  block->clearBreakpoint(3);
  EXPECT_EQ(block->code[pos], saved);
  block->clearAllBreaks();
  for (U32 i = 0; i < block->lineBreakPairCount; ++i)
    EXPECT_NE(block->code[block->lineBreakPairs[i * 2 + 1]], static_cast<CodeWord>(Op::Break));
  delete block;
}

TEST_F(CompiledFileTest, FunctionArgsAndPositionsForMessages)
{
  CodeBlock *block = load(compiled("\nfunction f(%first, $second, %t) {\n}\n", "args.cs"), "args.cs");
  ASSERT_NE(block, nullptr);
  char buffer[1024];
  // Position 1 is the word behind the FuncDecl opcode, since the function is the first thing in
  // the code. The names come out without their % or $, each with "var" in front.
  block->getFunctionArgs(buffer, 1);
  EXPECT_STREQ(buffer, "var first, var second, var t");
  EXPECT_STREQ(block->getFileLine(0), "args.cs (0)");
  EXPECT_STREQ(block->getFileLine(block->codeSize - 1), "args.cs (3)");
  delete block;
}
