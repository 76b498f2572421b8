// Every built-in function and method is registered with its result kind and
// argument counts, and the documentation dump of the global namespace lists
// each of them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"
#include "console/core/consoleInternal.h"
#include "core/stringTable.h"

namespace {
// Short names for the callback type codes of NamespaceEntry, so that a table row stays short. The
// values are the engine's own, which lets a row's kind be compared directly with an entry's mType
// and used as an index into kKindNames.
enum Kind { Str = NamespaceEntry::StringCallbackType, Int = NamespaceEntry::IntCallbackType,
            Void = NamespaceEntry::VoidCallbackType, Bool = NamespaceEntry::BoolCallbackType };

// One expected registration. The counts include the function name itself, so strlen with its
// single argument has 2 and 2. A method counts its object as well: isEOF takes nothing further and
// still has 2 and 2. A maximum of 0 can't be a real count, as the name alone makes 1; rows such as
// echo use it for an open-ended list.
struct Registration {
  const char *ns; // null: global
  const char *name;
  Kind kind;
  S32 minArgs, maxArgs;
};

// A change to a built-in's result kind or counts must be made here too. A new built-in needs its
// own row: the tests go from this table to the namespaces, and none of them reports an entry that
// the table lacks.
const Registration kBuiltins[] = {
    // texts
    {nullptr, "strcmp", Int, 3, 3}, {nullptr, "stricmp", Int, 3, 3}, {nullptr, "strlen", Int, 2, 2},
    {nullptr, "strstr", Int, 3, 3}, {nullptr, "strpos", Int, 3, 4}, {nullptr, "ltrim", Str, 2, 2},
    {nullptr, "rtrim", Str, 2, 2}, {nullptr, "trim", Str, 2, 2}, {nullptr, "stripChars", Str, 3, 3},
    {nullptr, "stripColorCodes", Str, 2, 2}, {nullptr, "strlwr", Str, 2, 2}, {nullptr, "strupr", Str, 2, 2},
    {nullptr, "strchr", Str, 3, 3}, {nullptr, "strtok", Str, 2, 3}, {nullptr, "strreplace", Str, 4, 4},
    {nullptr, "getSubStr", Str, 4, 4}, {nullptr, "stripTrailingSpaces", Str, 2, 2},
    {nullptr, "expandEscape", Str, 2, 2}, {nullptr, "collapseEscape", Str, 2, 2}, {nullptr, "detag", Str, 2, 2},
    {nullptr, "getTag", Str, 2, 2}, {nullptr, "expandFilename", Str, 2, 2},
    // words, fields, records
    {nullptr, "getWord", Str, 3, 3}, {nullptr, "getWords", Str, 3, 4}, {nullptr, "setWord", Str, 4, 4},
    {nullptr, "removeWord", Str, 3, 3}, {nullptr, "getWordCount", Int, 2, 2},
    {nullptr, "getField", Str, 3, 3}, {nullptr, "getFields", Str, 3, 4}, {nullptr, "setField", Str, 4, 4},
    {nullptr, "removeField", Str, 3, 3}, {nullptr, "getFieldCount", Int, 2, 2},
    {nullptr, "getRecord", Str, 3, 3}, {nullptr, "getRecords", Str, 3, 4}, {nullptr, "setRecord", Str, 4, 4},
    {nullptr, "removeRecord", Str, 3, 3}, {nullptr, "getRecordCount", Int, 2, 2},
    {nullptr, "firstWord", Str, 2, 2}, {nullptr, "restWords", Str, 2, 2}, {nullptr, "NextToken", Str, 4, 4},
    // output, console and logs
    {nullptr, "echo", Void, 2, 0}, {nullptr, "warn", Void, 2, 0}, {nullptr, "error", Void, 2, 0},
    {nullptr, "cls", Void, 1, 1}, {nullptr, "setLogMode", Void, 2, 2}, {nullptr, "setEchoFileLoads", Void, 2, 2},
    {nullptr, "trace", Void, 2, 2}, {nullptr, "KVGRedirectTaskToMap", Void, 2, 2},
    {nullptr, "KVGSetMapOutput", Void, 2, 2}, {nullptr, "KVGTurnOffOutput", Void, 1, 1},
    {nullptr, "KVGLog", Void, 2, 3},
    // execution and variables
    {nullptr, "exec", Bool, 2, 5}, {nullptr, "compile", Bool, 2, 2}, {nullptr, "eval", Str, 2, 2},
    {nullptr, "call", Str, 2, 0}, {nullptr, "getVariable", Str, 2, 2}, {nullptr, "isFunction", Bool, 2, 2},
    {nullptr, "export", Void, 2, 4}, {nullptr, "deleteVariables", Void, 2, 2},
    // files and paths
    {nullptr, "findFirstFile", Str, 2, 3}, {nullptr, "findNextFile", Str, 2, 3},
    {nullptr, "getFileCount", Int, 2, 3}, {nullptr, "findFirstFileMultiExpr", Str, 2, 2},
    {nullptr, "findNextFileMultiExpr", Str, 2, 2}, {nullptr, "getFileCountMultiExpr", Int, 2, 2},
    {nullptr, "getFileCRC", Int, 2, 2}, {nullptr, "isFile", Bool, 2, 2},
    {nullptr, "isWriteableFileName", Bool, 2, 2}, {nullptr, "fileExt", Str, 2, 2},
    {nullptr, "fileBase", Str, 2, 2}, {nullptr, "fileName", Str, 2, 2}, {nullptr, "filePath", Str, 2, 2},
    {nullptr, "pathCopy", Bool, 3, 4}, {nullptr, "fileSize", Int, 2, 2},
    {nullptr, "getWorkingDirectory", Str, 1, 1}, {nullptr, "getExecutableName", Str, 1, 1},
    {nullptr, "getUserDataDirectory", Str, 1, 1}, {nullptr, "deleteUserDataFile", Bool, 2, 2},
    {nullptr, "createPath", Bool, 2, 2}, {nullptr, "fileDelete", Bool, 2, 2},
    {nullptr, "getDirectoryList", Str, 2, 3}, {nullptr, "UpdateResources", Bool, 2, 2},
    // program control
    {nullptr, "quit", Void, 1, 1}, {nullptr, "quitWithErrorMessage", Void, 2, 2},
    {nullptr, "quitWithErrorMessageSimple", Void, 2, 2}, {nullptr, "validateBuild", Void, 2, 2},
    {nullptr, "restartInstance", Void, 1, 1}, {nullptr, "gotoWebPage", Void, 2, 2},
    {nullptr, "deactivateDirectInput", Void, 1, 1}, {nullptr, "activateDirectInput", Void, 1, 1},
    {nullptr, "getClipboard", Str, 1, 1}, {nullptr, "setClipboard", Bool, 2, 2},
    // documentation dumps
    {nullptr, "dumpConsoleFunctions", Void, 1, 1}, {nullptr, "dumpConsoleClasses", Void, 1, 1},
    // methods
    {"ConsoleLogger", "attach", Bool, 2, 2}, {"ConsoleLogger", "detach", Bool, 2, 2},
    {"FileObject", "openForRead", Bool, 3, 3}, {"FileObject", "openForWrite", Bool, 3, 3},
    {"FileObject", "openForAppend", Bool, 3, 3}, {"FileObject", "isEOF", Bool, 2, 2},
    {"FileObject", "readLine", Str, 2, 2}, {"FileObject", "writeLine", Void, 3, 3},
    {"FileObject", "close", Void, 2, 2}, {"FileObject", "writeObject", Void, 3, 4},
};

// The words the dumps print for each result kind, indexed by mType, so their order must follow the
// type codes. "Script" stands for functions defined in script. No row of the table uses "float",
// but the walk over all global entries below may index it.
const char *const kKindNames[] = {"Script", "string", "int", "float", "void", "bool"};

// Finds the entry of a row, or null if the name is not registered; the caller has to check before
// using it.
NamespaceEntry *entryOf(const Registration &r)
{
  // Both names go through the string table first, because the lookups work on interned names.
  Namespace *ns = r.ns ? Namespace::find(StringTable->insert(r.ns)) : Namespace::global();
  return ns->lookup(StringTable->insert(r.name));
}
} // namespace

TEST(BuiltinRegistration, EveryFunctionHasItsKindCountsAndEmptyUsage)
{
  for (const Registration &r : kBuiltins) {
    // Names the row in a failure message, as "::strlen" for a global function or
    // "FileObject::close" for a method.
    SCOPED_TRACE(std::string(r.ns ? r.ns : "") + "::" + r.name);
    NamespaceEntry *entry = entryOf(r);
    // A missing entry ends the whole test here, since the checks below read through the pointer.
    // Later rows then stay unchecked until this one is mended.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mType, r.kind);
    EXPECT_EQ(entry->mMinArgs, r.minArgs);
    EXPECT_EQ(entry->mMaxArgs, r.maxArgs);
    // The usage has to be an empty string, not null, which EXPECT_STREQ tells apart. The function
    // dump test relies on it when it expects "() {}" after each built-in's name.
    EXPECT_STREQ(entry->mUsage, "");
  }
}

TEST(BuiltinRegistration, WrongArgumentCountsWarnWithTheUsage)
{
  LineCapture capture;
  // Each call misses its limits by one, counting the name: strlen gets 1 of 2, getSubStr 3 of 4,
  // and cls 2 where 1 is the most. The result of such a call is an empty string.
  EXPECT_EQ(call({"strlen"}), "");
  EXPECT_EQ(call({"getSubStr", "a", "b"}), "");
  EXPECT_EQ(call({"cls", "extra"}), "");
  // The global namespace has no name, so the warning prints "(null)" in its place.
  EXPECT_TRUE(capture.contains("(null)::strlen - wrong number of arguments."));
  EXPECT_TRUE(capture.contains("(null)::getSubStr - wrong number of arguments."));
  EXPECT_TRUE(capture.contains("(null)::cls - wrong number of arguments."));
  EXPECT_TRUE(capture.contains("usage: "));
}

// The dump prints every global function as a declaration: for the static
// registrations, with their empty usage texts, an empty argument list.
TEST(ConsoleDoc, FunctionDumpListsEveryGlobalFunction)
{
  LineCapture capture;
  call({"dumpConsoleFunctions"});
  const auto &lines = capture.lines();
  // The frame alone takes three lines: the opening, the closing and a blank one. Without this
  // check the index size() - 2 below could wrap around on a short dump.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "namespace Global {");
  EXPECT_EQ(lines[lines.size() - 2], "};");
  EXPECT_EQ(lines.back(), "");

  std::set<std::string> printed;
  for (const std::string &l : lines)
    printed.insert(l);
  for (const Registration &r : kBuiltins) {
    // Methods belong to the class dump, so only global rows are looked for here.
    if (r.ns)
      continue;
    // The row of strlen, for example, gives "   virtual int strlen() {}". The whole line must
    // match, including the empty argument list.
    std::string declaration = std::string("   virtual ") + kKindNames[r.kind] + " " + r.name + "() {}";
    EXPECT_TRUE(printed.count(declaration)) << declaration;
  }
  // Every global entry appears, the builtins and all others alike.
  for (NamespaceEntry *e = Namespace::global()->mEntryList; e; e = e->mNext) {
    // Entries with a type below ScriptFunctionType are not functions, and their type would index
    // before the start of kKindNames.
    if (e->mType < NamespaceEntry::ScriptFunctionType)
      continue;
    // Only the text up to the opening parenthesis is compared, because functions with a usage
    // text, such as the docProbe ones below, print arguments after it.
    std::string start = std::string("   virtual ") + kKindNames[e->mType] + " " + e->mFunctionName + "(";
    bool found = false;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    for (const std::string &l : lines)
      found = found || l.rfind(start, 0) == 0;
    EXPECT_TRUE(found) << start;
  }
}

namespace {
// Never called by the test: only its registration matters. Its void result selects the void kind,
// hence "virtual void" in the expected lines.
void docProbe(SimObject *, S32, const char **) {}
} // namespace

// Usage texts of run-time registrations give argument lists and comments.
TEST(ConsoleDoc, UsageTextsGiveArgumentsAndComments)
{
  // The last expected line is the declaration; a line before it is the comment printed above. Text
  // in parentheses becomes the argument list if it stands alone or follows the function's own name
  // or a method call, and the rest becomes the comment. After the semicolon of docProbeB no
  // comment is expected. A foreign name, as in docProbeF, turns the whole text into a comment, and
  // an unclosed parenthesis yields neither.
  const struct {
    const char *name;
    const char *usage;
    std::vector<std::string> expected;
  } cases[] = {
      {"docProbeA", "(a, b) adds", {"   /*!  adds */", "   virtual void docProbeA(a, b) {}"}},
      {"docProbeB", "obj.method(x); returns nothing", {"   virtual void docProbeB(x) {}"}},
      {"docProbeC", "docProbeC(%n) - counts", {"   /*!  - counts */", "   virtual void docProbeC(%n) {}"}},
      {"docProbeD", "just words", {"   /*! just words */", "   virtual void docProbeD() {}"}},
      {"docProbeE", "(unclosed", {"   virtual void docProbeE() {}"}},
      {"docProbeF", "other(x) here", {"   /*! other(x) here */", "   virtual void docProbeF() {}"}},
  };
  // Nothing here removes these commands again, so a later dump in the same run may list them too.
  // The usage texts are literals and outlive the test.
  for (const auto &c : cases)
    Con::addCommand(nullptr, c.name, docProbe, c.usage, 1, 1);

  LineCapture capture;
  call({"dumpConsoleFunctions"});
  const auto &lines = capture.lines();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string declaration = c.expected.back();
    size_t at = 0;
    while (at < lines.size() && lines[at] != declaration)
      at++;
    // The search stops at lines.size() when the declaration was not printed.
    ASSERT_LT(at, lines.size());
    if (c.expected.size() == 2) {
      ASSERT_GT(at, 0u);
      EXPECT_EQ(lines[at - 1], c.expected[0]);
    } else if (at > 0) {
      // The line above may belong to another function, so it is only required not to open a
      // comment.
      EXPECT_EQ(lines[at - 1].rfind("   /*!", 0), std::string::npos) << lines[at - 1];
    }
  }
}

TEST(ConsoleDoc, ActivePackagePrintsItsFunctionsBeforeTheOverriddenOnes)
{
  // The same name is defined globally and in the package, so that activating the package overrides
  // the first definition. docPkgOnly exists in the package alone.
  evalScript("function docPkgFn() {}"
             "package DocPkg { function docPkgFn() {} function docPkgOnly() {} };");
  call({"activatePackage", "DocPkg"});
  LineCapture capture;
  call({"dumpConsoleFunctions"});
  // Deactivated before the first assertion, so that a failing one can't leave the package active
  // for later tests.
  call({"deactivatePackage", "DocPkg"});

  std::vector<size_t> fn;
  // 0 can stand for "not found", as the first line of the dump is the namespace opening.
  size_t only = 0;
  for (size_t i = 0; i < capture.lines().size(); ++i) {
    if (capture.lines()[i] == "   virtual Script docPkgFn() {}")
      fn.push_back(i);
    if (capture.lines()[i] == "   virtual Script docPkgOnly() {}")
      only = i;
  }
  ASSERT_EQ(fn.size(), 2u);
  ASSERT_NE(only, 0u);
  // The two docPkgFn lines read alike and don't show which is which. docPkgOnly marks where the
  // package's functions stand, and it has to come before the second, overridden docPkgFn.
  EXPECT_LT(only, fn[1]);
}

TEST(ConsoleDoc, ClassDumpPutsParentsFirstWithFieldsAndStubs)
{
  // This makes a namespace that has a parent but no class behind it, which the dump has to print
  // as a stub. It is unlinked right after the dump, before any assertion can leave the test.
  ASSERT_TRUE(Con::linkNamespaces("SimObject", "DocStubClass"));
  LineCapture capture;
  call({"dumpConsoleClasses"});
  Con::unlinkNamespaces("SimObject", "DocStubClass");

  const auto &lines = capture.lines();
  // Gives the index of the first line equal to the text, or lines.size() if there is none, so
  // ASSERT_LT against the size means "was found".
  auto find = [&](const std::string &text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text)
        return i;
    return lines.size();
  };
  size_t simObject = find("class  SimObject {");
  size_t logger = find("class  ConsoleLogger : public SimObject {");
  size_t fileObject = find("class  FileObject : public SimObject {");
  ASSERT_LT(simObject, lines.size());
  ASSERT_LT(logger, lines.size());
  ASSERT_LT(fileObject, lines.size());
  EXPECT_LT(simObject, logger);
  EXPECT_LT(simObject, fileObject);
  EXPECT_EQ(lines[logger + 1], "  public:");

  // The logger's level field in its group, typed by the console type's class.
  size_t group = find("   /*! @name Logging");
  ASSERT_LT(group, lines.size());
  EXPECT_GT(group, logger);
  // The offsets fix the exact layout around the group: a blank line, the group heading, an empty
  // documentation comment for the field, the field itself and the closing mark.
  EXPECT_EQ(lines[group - 1], "");
  EXPECT_EQ(lines[group + 1], "   @{ */");
  EXPECT_EQ(lines[group + 2], "   /*!");
  EXPECT_EQ(lines[group + 3], "    */");
  EXPECT_EQ(lines[group + 4], "   enumval level;");
  EXPECT_EQ(lines[group + 5], "   /// @}");

  size_t stub = find("class  DocStubClass : public SimObject {");
  ASSERT_LT(stub, lines.size());
  // The stub's own comment starts four lines above its class line. Below that line only "public:"
  // and the closing brace follow, as a stub has no members.
  EXPECT_EQ(lines[stub - 4], "/// Stub class");
  EXPECT_EQ(lines[stub - 3], "/// ");
  EXPECT_EQ(lines[stub + 1], "  public:");
  EXPECT_EQ(lines[stub + 2], "};");
  // The global namespace has no name and must not show up as a class; here the size as result
  // means "absent".
  EXPECT_EQ(find("class  (null) {"), lines.size());
}
