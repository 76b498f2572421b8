// ConsoleLogger: lines of at least the logger's level, CR LF after each,
// attaching and detaching, appending after old content, and refusals.
#include <gtest/gtest.h>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"
#include "console/builtins/consoleLogger.h"

namespace {
// The sim is a member, so it runs before a logger is registered and stops only after TearDown has
// deleted the loggers. The list holds those still to be deleted; a test that deletes one itself
// has to take it out first.
struct ConsoleLoggers : ::testing::Test {
  SimScope sim;
  std::vector<ConsoleLogger *> made;

  // This leaves no logs folder at all. A test has to write some file below it before it makes a
  // logger, since a logger does not create missing folders.
  void SetUp() override { removeAll("logs"); }
  void TearDown() override
  {
    // Deleting a logger also detaches it, so none goes on receiving the console lines of the next
    // test.
    for (ConsoleLogger *logger : made)
      logger->deleteObject();
    removeAll("logs");
  }

  // As script "new ConsoleLogger(name, args...)" makes it; null when refused.
  ConsoleLogger *make(const std::vector<std::string> &args, const char *level = nullptr)
  {
    std::vector<const char *> argv;
    for (const std::string &a : args)
      argv.push_back(a.c_str());
    ConsoleLogger *logger = new ConsoleLogger;
    // A refused logger was never registered with the sim, so it is freed with a plain delete,
    // while registered ones go through deleteObject.
    if (!logger->processArguments(static_cast<S32>(argv.size()), argv.data())) {
      delete logger;
      return nullptr;
    }
    // The level is set by its text, as a script would set the field, and before registration.
    if (level)
      logger->setDataField(StringTable->insert("level"), nullptr, level);
    EXPECT_TRUE(logger->registerObject());
    made.push_back(logger);
    return logger;
  }

  std::string method(ConsoleLogger *logger, const char *name)
  {
    // The second slot is the place of the object, which is why the count is 2 although attach and
    // detach take no arguments.
    const char *argv[] = {name, ""};
    return Con::execute(logger, 2, argv);
  }

  static void printAllLevels()
  {
    Con::printf("normal line");
    Con::warnf("warning line");
    Con::errorf("error line");
  }
};
} // namespace

TEST_F(ConsoleLoggers, LevelsChooseTheLinesCopied)
{
  const struct {
    const char *level;
    std::string expected;
  } cases[] = {
      {"normal", "normal line\r\nwarning line\r\nerror line\r\n"},
      {"warning", "warning line\r\nerror line\r\n"},
      {"error", "error line\r\n"},
  };
  for (const auto &c : cases) {
    std::string file = std::string("logs/") + c.level + ".log";
    // The empty file is written for the sake of its folder, which the logger needs.
    writeFile(file, "");
    ConsoleLogger *logger = make({file}, c.level);
    ASSERT_NE(logger, nullptr);
    EXPECT_STREQ(logger->getDataField(StringTable->insert("level"), nullptr), c.level);
    printAllLevels();
    EXPECT_EQ(method(logger, "detach"), "1");
    // An error line passes every level, so only the detaching can keep it out of the file.
    Con::errorf("after detach");
    EXPECT_EQ(readFile(file), c.expected) << c.level;
  }
}

TEST_F(ConsoleLoggers, AttachAndDetachAnswerOnce)
{
  // Serves only to create the logs folder; the file itself is not used.
  writeFile("logs/keep", "");
  EXPECT_EQ(make({}), nullptr); // no file name: not made
  ConsoleLogger *logger = make({"logs/once.log"});
  ASSERT_NE(logger, nullptr);
  EXPECT_TRUE(logger->isLogging()); // attached when made
  EXPECT_EQ(method(logger, "attach"), "0");
  EXPECT_EQ(method(logger, "detach"), "1");
  EXPECT_EQ(method(logger, "detach"), "0");
  EXPECT_EQ(method(logger, "attach"), "1");
  Con::printf("again");
  EXPECT_EQ(method(logger, "detach"), "1");
  EXPECT_EQ(readFile("logs/once.log"), "again\r\n"); // reattaching without append empties it
}

TEST_F(ConsoleLoggers, AppendWritesAfterTheOldContent)
{
  writeFile("logs/append.log", "older line\r\n");
  ConsoleLogger *logger = make({"logs/append.log", "true"});
  ASSERT_NE(logger, nullptr);
  Con::printf("newer line");
  method(logger, "detach");
  EXPECT_EQ(readFile("logs/append.log"), "older line\r\nnewer line\r\n");

  // Only two arguments ask for appending.
  ConsoleLogger *plain = make({"logs/append.log", "true", "extra"});
  ASSERT_NE(plain, nullptr);
  // Nothing was printed while this logger was attached, so the empty file shows that attaching
  // without append had already dropped both older lines.
  method(plain, "detach");
  EXPECT_EQ(readFile("logs/append.log"), "");

  // Appending to a file that does not exist creates it, and "1" asks for it as well as "true"
  // does.
  ConsoleLogger *created = make({"logs/fresh-append.log", "1"});
  Con::printf("first");
  method(created, "detach");
  EXPECT_EQ(readFile("logs/fresh-append.log"), "first\r\n");
}

TEST_F(ConsoleLoggers, LoggersReceiveLinesInAttachOrderAsTheyAre)
{
  writeFile("logs/keep", "");
  ConsoleLogger *a = make({"logs/a.log"});
  ConsoleLogger *b = make({"logs/b.log"}, "warning");
  // The line break inside the text stays a bare LF and the tab stays a tab; CR LF is added only at
  // the end of the whole message. The second logger skips this line because of its warning level.
  Con::printf("two\nlines\tand a tab");
  Con::warnf("both");
  method(a, "detach");
  // Detaching the first logger leaves the second attached.
  Con::warnf("only b");
  method(b, "detach");
  EXPECT_EQ(readFile("logs/a.log"), "two\nlines\tand a tab\r\nboth\r\n");
  EXPECT_EQ(readFile("logs/b.log"), "both\r\nonly b\r\n");
}

TEST_F(ConsoleLoggers, DeletingALoggerDetachesIt)
{
  writeFile("logs/keep", "");
  ConsoleLogger *logger = make({"logs/deleted.log"});
  Con::printf("kept");
  // Cleared first, or TearDown would delete the same logger a second time.
  made.clear();
  logger->deleteObject();
  Con::printf("not kept");
  EXPECT_EQ(readFile("logs/deleted.log"), "kept\r\n");
}

TEST_F(ConsoleLoggers, FailedAndRefusedOpensAreReported)
{
  LineCapture capture;
  // The parent folders are missing, so the open fails. The object is still made and registered,
  // but it is not logging.
  ConsoleLogger *missingFolder = make({"logs/no/such/folder.log"});
  ASSERT_NE(missingFolder, nullptr); // made all the same
  EXPECT_FALSE(missingFolder->isLogging());
  EXPECT_TRUE(capture.contains("ConsoleLogger failed to attach: could not open logs/no/such/folder.log."));

  // This path is refused for where it lies, with a message of its own, and no file may appear
  // there.
  ConsoleLogger *outside = make({"../outside.log"});
  EXPECT_FALSE(outside->isLogging());
  EXPECT_TRUE(capture.contains("ConsoleLogger: '../outside.log' is outside the game and user data folders."));
  EXPECT_FALSE(fileExists("../outside.log"));

  // Made without processArguments, so it has no file name. It is neither registered nor in the
  // list, hence the plain delete at the end.
  ConsoleLogger *unnamed = new ConsoleLogger;
  EXPECT_FALSE(unnamed->attach());
  EXPECT_TRUE(capture.contains("ConsoleLogger failed to attach: no filename supplied."));
  delete unnamed;
}
