/*
 * Checks what the exception handler does with a thrown record: show it as an error or warning box,
 * write it to error_log.txt, keep it for shutdown, or drop it. A test loads the flags through
 * Configure, passes records to InterpretException, then reads the result back from the captured
 * console lines or from the log file. The record's code, the hide flag and the three settings keys
 * decide between these outcomes. Restart stands in for the end of the process, so the shutdown log
 * can be read within the same test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>

#include "game/Utilities/exceptionHandler.h"
#include "gameTestSupport.h"

using KVG::Exception;
using KVG::ExceptionHandler;

namespace {

// A null argument leaves its key out, which is not the same as "0": Settings("0", nullptr,
// nullptr) gives a final node with reportwarnings alone, so the other two flags are not touched by
// loading it.
std::string Settings(const char *warnings, const char *runtime, const char *onClose)
{
  std::string keys;
  if (warnings)
    keys += std::string("<reportwarnings>") + warnings + "</reportwarnings>";
  if (runtime)
    keys += std::string("<logduringruntime>") + runtime + "</logduringruntime>";
  if (onClose)
    keys += std::string("<logonclose>") + onClose + "</logonclose>";
  return "<application><exceptionhandler><final>" + keys + "</final></exceptionhandler></application>";
}

// F raised the record, G and then H wrapped it.
Exception *ThreeLevels(S32 code = 15)
{
  Exception *f = KVG::NewException("F", "game/f.cpp", 12, "it broke", code);
  Exception *g = KVG::NewWrappedException("G", "game/g.cpp", f);
  return KVG::NewWrappedException("H", "game/h.cpp", g);
}

// Function, file, line and message come from F, the innermost record, while the call stack starts
// at the outermost one. The tests compare the whole text, so tabs and blank lines count.
const char *const kThreeLevelsText = "{\n\tF\n\tgame/f.cpp, Line 12\n\n\tit broke\n\n\tCall Stack: H->G->F\n}\n";

// Each test runs in its own folder with a handler as it is at start-up; the
// handler is the one static object, so it is restarted in place (which runs
// its shutdown, as at the end of the process).
class ExceptionHandlerTest : public ::testing::Test {
protected:
  void SetUp() override { Restart(); }
  // TearDown runs before the fixture's members are destroyed, so anything the handler writes as it
  // shuts down still lands in the temporary folder and not in the working folder.
  void TearDown() override { Restart(); }

  static ExceptionHandler *Handler() { return ExceptionHandler::GetSingleton(); }
  static void Restart()
  {
    ExceptionHandler *h = Handler();
    h->~ExceptionHandler();
    // The new handler is built at the same address, so the pointer that GetSingleton gives stays
    // good.
    new (h) ExceptionHandler;
  }
  // Loads the flags from a settings tree holding the text.
  static void Configure(const std::string &text, bool hideErrors = false)
  {
    // LoadSettings is not handed the tree and looks it up itself, so the tree must be alive during
    // that call. The flags stay set in the handler after the tree is gone.
    TextSettings tree({text});
    Handler()->LoadSettings(hideErrors);
  }
  std::vector<std::string> Boxes() const
  {
    // The brace picks out boxes that hold a record's text and leaves out other error lines. Errors
    // come before warnings in the result, whatever order they were printed in.
    std::vector<std::string> boxes = lines.startingWith("Error: {");
    for (const std::string &w : lines.startingWith("Warning: {"))
      boxes.push_back(w);
    return boxes;
  }

  TempFolder folder;
  ConsoleLines lines;
};

} // namespace

TEST_F(ExceptionHandlerTest, ErrorLogOfAWrappedRecordFollowsTheLayout)
{
  folder.write("error_log.txt", "an older log of another run\n");
  // With only logduringruntime on, the record reaches the file within InterpretException, without
  // waiting for shutdown.
  Configure(Settings("0", "1", "0"));
  Handler()->InterpretException(ThreeLevels());
  // The first append of the run empties the file, leaving one space.
  EXPECT_EQ(folder.read("error_log.txt"), std::string(" \n") + kThreeLevelsText + "\n");

  Handler()->InterpretException(KVG::NewException("KVG::X::Y", "x.cpp", 7, "second", 3));
  // Each record adds a newline, its text and another newline. The single space at the start is
  // left from emptying the file, and it does not come again with the second record.
  EXPECT_EQ(folder.read("error_log.txt"), std::string(" \n") + kThreeLevelsText + "\n" +
                                              "\n{\n\tKVG::X::Y\n\tx.cpp, Line 7\n\n\tsecond\n\n\tCall Stack: "
                                              "KVG::X::Y\n}\n\n");
}

TEST_F(ExceptionHandlerTest, ErrorStringTakesTheInnermostRecordAndTheWholeStack)
{
  Exception *e = ThreeLevels();
  EXPECT_EQ(Handler()->GetErrorString(e).CStr(), std::string(kThreeLevelsText));
  // GetErrorString only reads the record, so the caller still has to delete it, and that frees the
  // wrapped ones too. Records passed to InterpretException are not deleted by these tests.
  delete e;

  try {
    Handler()->GetErrorString(nullptr);
    FAIL() << "nothing thrown";
  } catch (Exception *thrown) {
    EXPECT_STREQ(thrown->GetFunction().CStr(), "KVG::ExceptionHandler::GetErrorString");
    EXPECT_STREQ(thrown->GetMessage().CStr(), "The exception was NULL. Cannot create an error string.");
    EXPECT_EQ(thrown->GetCode(), 1);
    delete thrown;
  }
}

// The codes sit at the edges of the ranges: 1 and 17 give an error, 19 and 20 a warning, and 18, 0
// and -4 no box. The hide flag removes errors only and reportwarnings governs warnings only, so
// {20, true, "1"} still shows a warning and {17, false, "0"} still shows an error.
TEST_F(ExceptionHandlerTest, CodesPickErrorWarningOrNothing)
{
  struct Case {
    S32 code;
    bool hideErrors;
    const char *reportWarnings;
    const char *caption; // null: no box
  } cases[] = {
      {1, false, "1", "Error"},  {17, false, "0", "Error"},  {5, false, "0", "Error"},
      {18, false, "1", nullptr}, {0, false, "1", nullptr},   {-4, false, "1", nullptr},
      {19, false, "1", "Warning"}, {20, true, "1", "Warning"}, {5, true, "1", nullptr},
      {20, false, "0", nullptr}, {1, true, "0", nullptr},
  };
  for (const Case &c : cases) {
    Restart();
    Configure(Settings(c.reportWarnings, "0", "0"), c.hideErrors);
    // Drops what the restart and the earlier cases printed, so that the boxes counted below belong
    // to this case alone.
    lines.clear();
    Handler()->InterpretException(KVG::NewException("F", "f.cpp", 1, "m", c.code));
    std::vector<std::string> boxes = Boxes();
    if (!c.caption) {
      EXPECT_TRUE(boxes.empty()) << "code " << c.code;
      continue;
    }
    // Must be an ASSERT, because the next check reads boxes[0].
    ASSERT_EQ(boxes.size(), 1u) << "code " << c.code;
    EXPECT_EQ(boxes[0], std::string(c.caption) + ": {\n\tF\n\tf.cpp, Line 1\n\n\tm\n\n\tCall Stack: F\n}\n")
        << "code " << c.code;
  }
}

TEST_F(ExceptionHandlerTest, RecordsVanishUntilTheSettingsAreLoaded)
{
  EXPECT_FALSE(Handler()->GetShowErrors());
  Handler()->InterpretException(ThreeLevels(1));
  EXPECT_TRUE(Boxes().empty());
  // The record is not queued either, so it cannot turn up in a log written after the settings
  // arrive.
  EXPECT_EQ(Handler()->GetQueuedCount(), 0);
  EXPECT_FALSE(folder.exists("error_log.txt"));

  // Without the tree or the node nothing changes.
  Handler()->LoadSettings(false);
  Configure("<application><exceptionhandler/></application>");
  // Both loads passed false for the hide flag, so finding a final node would have turned errors
  // on.
  EXPECT_FALSE(Handler()->GetShowErrors());
}

TEST_F(ExceptionHandlerTest, SettingsKeysSetOnlyTheFlagsPresent)
{
  // The hide flag is the opposite of GetShowErrors. The logonclose value also shows that "true" is
  // read like "1".
  Configure(Settings("1", nullptr, "true"), true);
  EXPECT_FALSE(Handler()->GetShowErrors());
  EXPECT_TRUE(Handler()->GetReportWarnings());
  EXPECT_FALSE(Handler()->GetLogDuringRunTime());
  EXPECT_TRUE(Handler()->GetLogOnClose());

  // Absent keys keep their values; the script function takes the hide flag.
  TextSettings tree({Settings(nullptr, "1", nullptr)});
  CallFunction({"kvgBuildExceptionHandler", "false"});
  EXPECT_TRUE(Handler()->GetShowErrors());
  EXPECT_TRUE(Handler()->GetReportWarnings());
  EXPECT_TRUE(Handler()->GetLogDuringRunTime());
  EXPECT_TRUE(Handler()->GetLogOnClose());
  // The argument arrives as text: upper case "TRUE" hides errors, and both "false" and "0" show
  // them.
  CallFunction({"kvgBuildExceptionHandler", "TRUE"});
  EXPECT_FALSE(Handler()->GetShowErrors());
  CallFunction({"kvgBuildExceptionHandler", "0"});
  EXPECT_TRUE(Handler()->GetShowErrors());
}

TEST_F(ExceptionHandlerTest, LogOnCloseWritesTheQueueAtShutdown)
{
  Configure(Settings("0", "0", "1"));
  Handler()->InterpretException(ThreeLevels());
  // Code 20 is a warning and reportwarnings is off, yet the record is still queued: the log does
  // not depend on whether a box is shown.
  Handler()->InterpretException(KVG::NewException("K", "k.cpp", 3, "later", 20));
  EXPECT_EQ(Handler()->GetQueuedCount(), 2);
  EXPECT_FALSE(folder.exists("error_log.txt"));

  Restart();
  // The queue is written in the order the records came in, and the file is emptied once, before
  // the first of them.
  EXPECT_EQ(folder.read("error_log.txt"), std::string(" \n") + kThreeLevelsText + "\n" +
                                              "\n{\n\tK\n\tk.cpp, Line 3\n\n\tlater\n\n\tCall Stack: K\n}\n\n");
}

TEST_F(ExceptionHandlerTest, LogThatCannotBeWrittenIsReportedOnceAtRunTime)
{
  // A folder in the way of the log file.
  std::filesystem::create_directory(folder.path() / "error_log.txt");
  Configure(Settings("0", "1", "0"));
  Handler()->InterpretException(ThreeLevels(3));

  std::vector<std::string> boxes = Boxes();
  // One box is for the record itself and one for the failed log. The failure report does not lead
  // to another failure report.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], std::string("Error: ") + kThreeLevelsText);
  EXPECT_NE(boxes[1].find("Cannot open error_log.txt to log exceptions."), std::string::npos);
  EXPECT_NE(boxes[1].find("Call Stack: KVG::ExceptionHandler::AppendToLog->KVG::ExceptionHandler::ClearLog"),
            std::string::npos);
  EXPECT_EQ(lines.startingWith("Cannot open error_log.txt to log exceptions.").size(), 1u);

  // The next record tries again and is reported once again.
  lines.clear();
  Handler()->InterpretException(KVG::NewException("F", "f.cpp", 1, "m", 2));
  EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(ExceptionHandlerTest, LogThatCannotBeWrittenAtShutdownStopsAfterOneReport)
{
  std::filesystem::create_directory(folder.path() / "error_log.txt");
  Configure(Settings("0", "0", "1"));
  for (int i = 0; i < 3; i++)
    Handler()->InterpretException(KVG::NewException("F", "f.cpp", i, "m", 2));
  // The three records have code 2 and showed their boxes on arrival. Clearing them leaves only
  // what the shutdown prints.
  lines.clear();
  Restart();

  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The destructor is the outermost name in the stack: it wraps what AppendToLog threw and reports
  // it instead of letting it escape. Three records were queued, but the first failure ends the
  // writing.
  EXPECT_NE(boxes[0].find("Call Stack: KVG::ExceptionHandler::~ExceptionHandler->KVG::ExceptionHandler::"
                          "AppendToLog->KVG::ExceptionHandler::ClearLog"),
            std::string::npos);
  EXPECT_EQ(lines.startingWith("Cannot open error_log.txt").size(), 1u);
}

TEST_F(ExceptionHandlerTest, NullRecordsAreRefused)
{
  Configure(Settings("0", "1", "0"));
  Handler()->InterpretException(nullptr);
  // A null record is replaced by a new one that describes the mistake, and that one is logged and
  // shown like any other.
  EXPECT_NE(folder.read("error_log.txt").find("A thrown exception was NULL. Cannot be interpreted."),
            std::string::npos);
  ASSERT_EQ(Boxes().size(), 1u);

  try {
    // Called directly, AppendToLog throws instead of reporting, and the catcher must delete the
    // record.
    Handler()->AppendToLog(nullptr);
    FAIL() << "nothing thrown";
  } catch (Exception *thrown) {
    EXPECT_STREQ(thrown->GetMessage().CStr(), "The supplied exception was NULL. Cannot append to the log file.");
    EXPECT_EQ(thrown->GetCode(), 1);
    delete thrown;
  }
}
