// Shared set-up of the script compiler tests: a string table, the main
// syntax registered as the default parser, console lines recorded, and
// helpers that parse and compile a text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/compiler/ast.h"
#include "console/compiler/compiler.h"
#include "core/stringTable.h"
#include "support/consoleRecorder.h"

class ScriptTest : public ::testing::Test {
protected:
  // With fresh names a test interns into a string table of its own, so each
  // test sees the first spellings of its own texts. Tests that touch console
  // variables keep the console's table (it holds their names).
  explicit ScriptTest(bool freshNames = true) : mFreshNames(freshNames) {}
  void SetUp() override;
  void TearDown() override;

  // Parses text as a file named fileName (null: console input); returns the
  // parse result. The statement list stays in Compiler::getStatementList().
  S32 parse(const char *text, const char *fileName = nullptr);
  // The tree of text (which must parse) as one line of S-expressions.
  std::string tree(const char *text);
  // The listing of the code text compiles to, names written into the words.
  std::string listing(const char *text, const char *fileName = nullptr);

  // Console lines printed since SetUp, oldest first, and their levels.
  const std::vector<std::string> &lines() const { return mConsole.lines(); }
  const std::vector<ConsoleLogEntry::Level> &levels() const { return mConsole.levels(); }
  std::vector<std::string> texts() const { return mConsole.lines(); }
  // The tree of the statement list of the last parse.
  std::string dumpTreeOfProgram() const;
  void clearLines() { mConsole.clear(); }
  ConsoleRecorder mConsole;

private:
  bool mFreshNames;
  _StringTable *mSavedTable = nullptr;
};
