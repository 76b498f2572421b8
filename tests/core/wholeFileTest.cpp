// Whole-file writes: a kill at any point leaves the old file or the new one,
// the temporary name is never written through a link, and the catalogue
// forgets a removed file at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platformFile.h"
#include "resTestUtil.h"

using namespace restest;

namespace {

struct Note : ResourceInstance {
  static int live;
  Note() { ++live; }
  ~Note() override { --live; }
};
int Note::live = 0;

ResourceInstance *makeNote(Stream &) { return new Note; }

struct WholeFileFixture : ScratchFolder {
  std::string outside;

  void SetUp() override
  {
    ScratchFolder::SetUp();
    ResManager::create();
    ResourceManager->registerExtension(".note", makeNote);
    std::string pattern = (fs::temp_directory_path() / "kvwhole-outside-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    outside = pattern;
  }
  void TearDown() override
  {
    ResManager::destroy();
    EXPECT_EQ(Note::live, 0);
    fs::remove_all(outside);
    ScratchFolder::TearDown();
  }
};

// Round r's file: a header naming r, then bytes that depend on r, so that a
// cut or a mix of two rounds is seen.
std::string roundText(int r)
{
  std::string text = "round " + std::to_string(r) + "\n";
  for (int i = 0; i < 200000; ++i)
    text += char('a' + (i * 7 + r) % 26);
  return text;
}

bool isWholeRound(const std::string &text)
{
  if (text.rfind("round ", 0) != 0)
    return false;
  return text == roundText(std::stoi(text.substr(6)));
}

} // namespace

// A child process saves round after round and reports each 8 KB written
// through a pipe; it is killed after a given number of reports, so the kill
// falls before, inside and between the renames.
TEST_F(WholeFileFixture, AKillAtAnyPointLeavesTheOldFileOrTheNewOneWhole)
{
  const std::string target = path("missions/town.mis");
  writeFile(target, roundText(0));
  for (int reports : {1, 5, 24, 25, 26, 49, 50, 77, 120}) {
    SCOPED_TRACE(reports);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      for (int r = 1;; ++r) {
        FileStream out;
        if (!ResourceManager->openFileForWrite(out, target.c_str()))
          _exit(2);
        const std::string text = roundText(r);
        for (size_t at = 0; at < text.size(); at += 8192) {
          out.write(U32(std::min<size_t>(8192, text.size() - at)), text.data() + at);
          if (write(pipeEnds[1], "w", 1) != 1)
            _exit(3);
        }
        if (!out.finish())
          _exit(4);
      }
    }
    close(pipeEnds[1]);
    char byte;
    for (int i = 0; i < reports; ++i)
      ASSERT_EQ(read(pipeEnds[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(isWholeRound(readFile(target))) << readFile(target).substr(0, 20);
  }
  // A temporary file a kill left behind does not stop the next save.
  FileStream out;
  ASSERT_TRUE(ResourceManager->openFileForWrite(out, target.c_str()));
  const std::string last = roundText(99);
  out.write(U32(last.size()), last.data());
  ASSERT_TRUE(out.finish());
  EXPECT_EQ(readFile(target), last);
  EXPECT_FALSE(fs::exists(target + ".tmp"));
}

TEST_F(WholeFileFixture, AFailedOrDiscardedWriteKeepsTheOldFile)
{
  const std::string target = path("prefs.cs");
  writeFile(target, "old");
  for (bool keep : {false, true}) {
    FileStream out;
    ASSERT_TRUE(ResourceManager->openFileForWrite(out, target.c_str()));
    out.write(3, "new");
    // Before the close the old file is still there whole.
    EXPECT_EQ(readFile(target), "old");
    if (keep)
      EXPECT_TRUE(out.finish());
    else
      out.discard();
    EXPECT_EQ(readFile(target), keep ? "new" : "old");
    EXPECT_FALSE(fs::exists(target + ".tmp"));
  }
  // Appending writes in place.
  FileStream log;
  ASSERT_TRUE(ResourceManager->openFileForWrite(log, target.c_str(), File::WriteAppend));
  log.setPosition(log.getStreamSize());
  log.write(1, "!");
  log.close();
  EXPECT_EQ(readFile(target), "new!");
}

// A link planted at the temporary name, at the file or at its folder never
// leads a write outside: each is refused with a line, and the outside file
// keeps its bytes.
TEST_F(WholeFileFixture, LinksAtTheTemporaryNameOrTheFolderAreRefused)
{
  const std::string victim = outside + "/victim.txt";
  struct Case {
    const char *name;
    std::string link, to, write, line;
  };
  const Case cases[] = {
      {"temporary name", path("gui/mainMenu.gui.tmp"), victim, path("gui/mainMenu.gui"), "is a link or not a plain file"},
      {"dangling temporary name", path("town.sav.tmp"), outside + "/new.txt", path("town.sav"),
       "is a link or not a plain file"},
      {"the file", path("terrain/town.ter"), victim, path("terrain/town.ter"), "is outside the game and user data"},
      {"its folder", path("lighting"), outside, path("lighting/town_1234abcd.ml"), "is outside the game and user data"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(victim, "outside");
    fs::create_directories(fs::path(c.link).parent_path());
    fs::create_symlink(c.to, c.link);
    ConsoleCapture console;
    FileStream out;
    EXPECT_FALSE(ResourceManager->openFileForWrite(out, c.write.c_str()));
    EXPECT_TRUE(console.contains(c.line));
    EXPECT_EQ(readFile(victim), "outside");
    EXPECT_FALSE(fs::exists(outside + "/new.txt"));
    EXPECT_TRUE(fs::is_symlink(c.link));
    fs::remove(c.link);
  }
  // A plain file at the temporary name, left by a kill, is replaced.
  writeFile(path("gui/mainMenu.gui.tmp"), "left over");
  FileStream out;
  ASSERT_TRUE(ResourceManager->openFileForWrite(out, path("gui/mainMenu.gui").c_str()));
  out.write(2, "ok");
  EXPECT_TRUE(out.finish());
  EXPECT_EQ(readFile(path("gui/mainMenu.gui")), "ok");
}

// A file removed from disk leaves the catalogue: the next find looks again.
// One still held is freed when its last holder lets go.
TEST_F(WholeFileFixture, ARemovedFileIsForgottenAtOnce)
{
  const std::string copy = path("missions/town.note");
  writeFile(copy, "copy");
  ASSERT_NE(ResourceManager->find(copy.c_str()), nullptr);
  fs::remove(copy);
  EXPECT_NE(ResourceManager->find(copy.c_str()), nullptr); // still catalogued
  ResourceManager->forgetFile(copy.c_str());
  EXPECT_EQ(ResourceManager->find(copy.c_str()), nullptr);

  writeFile(copy, "copy");
  Resource<Note> held(ResourceManager->load(copy.c_str()));
  ASSERT_TRUE(held.isValid());
  fs::remove(copy);
  ResourceManager->forgetFile(copy.c_str());
  EXPECT_EQ(ResourceManager->find(copy.c_str()), nullptr);
  EXPECT_EQ(Note::live, 1);
  held.unlock();
  EXPECT_EQ(Note::live, 0);

  // An unused entry is freed on request; a held one is not.
  writeFile(copy, "copy");
  Resource<Note> again(ResourceManager->load(copy.c_str()));
  EXPECT_FALSE(ResourceManager->freeUnused(copy.c_str()));
  again.unlock();
  EXPECT_TRUE(ResourceManager->freeUnused(copy.c_str()));
  EXPECT_EQ(Note::live, 0);
}
