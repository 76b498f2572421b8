#include "scriptTestSupport.h"

#include <vector>

#include "console/core/console.h"
#include "console/compiler/parser.h"
#include "console/compiler/consoleParser.h"
#include "core/stringTable.h"
#include "script/disassembler.h"
#include "script/treeDump.h"

namespace {
// A test's fresh string table outlives the test: globals its scripts made
// (a syntax error's variables, say) keep names from it until the console
// goes.
std::vector<_StringTable *> gRetiredTables;

// The console (and with it the string table) comes up once for the binary;
// names keep the spelling they were first interned with across tests.
class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override
  {
    Con::shutdown();
    for (_StringTable *table : gRetiredTables)
      delete table;
    gRetiredTables.clear();
  }
};
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);
} // namespace

void ScriptTest::SetUp()
{
  if (mFreshNames) {
    mSavedTable = StringTable;
    StringTable = new _StringTable;
  }
  addConsoleParser("cs", CmdParser::getCurrentFile, CmdParser::getCurrentLine, CmdParser::parse,
                   CmdParser::restart, CmdParser::setScanBuffer, true);
  mConsole.clear();
  Compiler::consoleAllocReset();
  Compiler::clearStatementList();
  Compiler::setNameMode(Compiler::NamesInline);
  Compiler::gSyntaxError = false;
}

void ScriptTest::TearDown()
{
  Compiler::clearStatementList();
  Compiler::resetTables();
  Compiler::consoleAllocReset();
  freeConsoleParserList();
  if (mFreshNames) {
    gRetiredTables.push_back(StringTable);
    StringTable = mSavedTable;
  }
}

S32 ScriptTest::parse(const char *text, const char *fileName)
{
  Compiler::consoleAllocReset();
  Compiler::clearStatementList();
  Compiler::gSyntaxError = false;
  ConsoleParser *parser = getParserForFile(fileName);
  parser->setScanBuffer(text, fileName);
  parser->restart(nullptr);
  return parser->parse();
}

std::string ScriptTest::tree(const char *text)
{
  S32 result = parse(text);
  EXPECT_EQ(result, 0) << text;
  return dumpTree(Compiler::getStatementList());
}

std::string ScriptTest::listing(const char *text, const char *fileName)
{
  S32 result = parse(text, fileName);
  EXPECT_EQ(result, 0) << text;
  Compiler::GeneratedCode code;
  Compiler::generateCode(Compiler::getStatementList(), code);
  EXPECT_FALSE(code.sizeMismatch) << text;
  std::string out = disassemble(code);
  code.release();
  return out;
}

std::string ScriptTest::dumpTreeOfProgram() const { return dumpTree(Compiler::getStatementList()); }
