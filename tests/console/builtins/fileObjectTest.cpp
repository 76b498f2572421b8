// FileObject: lines read from CR LF, LF and CR files (loose or in a zip
// volume), lines written with CR LF, appending, and object definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"
#include "console/builtins/fileObject.h"
#include "console/sim/scriptObject.h"
#include "core/resManager.h"

namespace {
struct FileObjects : ::testing::Test {
  // Cases run as parallel processes: each keeps its files in its own folder.
  const std::string dir = "fo" + std::to_string(getpid());
  ResourceScope resources;
  SimScope sim;
  FileObject *file = nullptr;

  void SetUp() override
  {
    removeAll(dir);
    file = new FileObject;
    ASSERT_TRUE(file->registerObject());
  }
  void TearDown() override
  {
    file->deleteObject();
    removeAll(dir);
  }

  std::string method(std::vector<std::string> args)
  {
    // [method, object id, arguments...]
    args.insert(args.begin() + 1, "");
    std::vector<const char *> argv;
    for (const std::string &a : args)
      argv.push_back(a.c_str());
    return Con::execute(file, static_cast<S32>(argv.size()), argv.data());
  }

  // Every line until isEOF, and whether a read after it gives "".
  std::vector<std::string> readAll(const std::string &name)
  {
    std::vector<std::string> lines;
    EXPECT_EQ(method({"openForRead", name}), "1") << name;
    while (method({"isEOF"}) == "0" && lines.size() < 100)
      lines.push_back(method({"readLine"}));
    EXPECT_EQ(method({"readLine"}), "");
    return lines;
  }
};

using Lines = std::vector<std::string>;
} // namespace

TEST_F(FileObjects, LineEndsOfEveryKind)
{
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\r\nb\r\n", {"a", "b"}}, // a final line end adds no empty line
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"", {}},
      {"no end", {"no end"}},
  };
  int n = 0;
  for (const auto &c : cases) {
    std::string name = dir + "/lines" + std::to_string(n++) + ".txt";
    writeFile(name, c.bytes);
    EXPECT_EQ(readAll(name), c.lines) << name;
  }
}

TEST_F(FileObjects, NothingLoadedReadsAsTheEnd)
{
  EXPECT_EQ(method({"isEOF"}), "1");
  EXPECT_EQ(method({"readLine"}), "");
  LineCapture capture;
  EXPECT_EQ(method({"openForRead", dir + "/missing.txt"}), "0");
  EXPECT_TRUE(capture.lines().empty()); // opens report only through the result
  EXPECT_EQ(method({"isEOF"}), "1");
}

TEST_F(FileObjects, WritesCrLfLinesAndAppendsAfterOldContent)
{
  EXPECT_EQ(method({"openForWrite", dir + "/out/w.txt"}), "1"); // folders are made
  method({"writeLine", "one"});
  method({"writeLine", ""});
  method({"writeLine", "two"});
  method({"close"});
  EXPECT_EQ(readFile(dir + "/out/w.txt"), "one\r\n\r\ntwo\r\n");
  EXPECT_EQ(readAll(dir + "/out/w.txt"), (Lines{"one", "", "two"}));

  EXPECT_EQ(method({"openForAppend", dir + "/out/w.txt"}), "1");
  method({"writeLine", "three"});
  method({"close"});
  EXPECT_EQ(readFile(dir + "/out/w.txt"), "one\r\n\r\ntwo\r\nthree\r\n");

  // An LF file gains CR LF lines after its own.
  writeFile(dir + "/lf.txt", "x\ny\n");
  EXPECT_EQ(method({"openForAppend", dir + "/lf.txt"}), "1");
  method({"writeLine", "z"});
  method({"close"});
  EXPECT_EQ(readFile(dir + "/lf.txt"), "x\ny\nz\r\n");
  EXPECT_EQ(readAll(dir + "/lf.txt"), (Lines{"x", "y", "z"}));

  EXPECT_EQ(method({"openForAppend", dir + "/new/created.txt"}), "1");
  method({"writeLine", "first"});
  method({"close"});
  EXPECT_EQ(readFile(dir + "/new/created.txt"), "first\r\n");

  // Truncates what was there.
  EXPECT_EQ(method({"openForWrite", dir + "/out/w.txt"}), "1");
  method({"close"});
  EXPECT_EQ(readFile(dir + "/out/w.txt"), "");
}

TEST_F(FileObjects, WritesStayInsideTheGameFolder)
{
  LineCapture capture;
  EXPECT_EQ(method({"openForWrite", "../fo-escape.txt"}), "0");
  EXPECT_EQ(method({"openForAppend", dir + "/../../fo-escape.txt"}), "0");
  EXPECT_EQ(method({"openForWrite", "/tmp/kvbuiltins-fo-escape.txt"}), "0");
  EXPECT_EQ(capture.lines().size(), 3u);
  for (const std::string &l : capture.lines())
    EXPECT_NE(l.find("is outside the game and user data folders."), std::string::npos) << l;
  EXPECT_FALSE(fileExists("../fo-escape.txt"));
  EXPECT_FALSE(fileExists("/tmp/kvbuiltins-fo-escape.txt"));
  // Writing after a failed open goes nowhere.
  method({"writeLine", "lost"});
}

TEST_F(FileObjects, ReadsMembersOfZipVolumes)
{
  // The zip fixtures of the core tests, made by Info-ZIP.
  std::filesystem::path zip =
      std::filesystem::path(KV_TEST_DATA_DIR).parent_path() / "../core/data/zip/infozip.zip";
  ASSERT_TRUE(std::filesystem::exists(zip));
  std::filesystem::create_directories(dir + "/mod");
  std::filesystem::copy_file(zip, dir + "/mod/infozip.zip");
  const std::string mod = dir + "/mod";
  const char *paths[] = {mod.c_str()};
  ResourceManager->setModPaths(1, paths);
  EXPECT_FALSE(fileExists(dir + "/mod/infozip/dir/mixed case.txt"));
  EXPECT_EQ(readAll(dir + "/mod/infozip/dir/mixed case.txt"), (Lines{"Mixed case name"}));
}

// A member whose read fails (its CRC-32 does not match, its deflated data is
// damaged) does not open, and nothing of it is delivered.
TEST_F(FileObjects, ZipMembersThatFailToReadDoNotOpen)
{
  const std::filesystem::path data = std::filesystem::path(KV_TEST_DATA_DIR).parent_path() / "../core/data/zip";
  struct Case {
    const char *volume;
    void (*damage)(std::string &bytes, size_t data);
  };
  const Case cases[] = {
      // Stored: one changed byte, so only the CRC-32 tells.
      {"stored.zip", [](std::string &bytes, size_t at) { bytes[at + 5] ^= 0x01; }},
      // Deflated: the middle of the compressed data overwritten.
      {"infozip.zip", [](std::string &bytes, size_t at) {
         for (size_t i = at + 40; i < at + 120; i++)
           bytes[i] = static_cast<char>(0xA5);
       }},
  };
  std::filesystem::create_directories(dir + "/bad");
  const std::string bad = dir + "/bad";
  const char *paths[] = {bad.c_str()};
  for (const Case &c : cases) {
    std::string bytes = readFile((data / c.volume).string());
    ASSERT_FALSE(bytes.empty()) << c.volume;
    // The data of the local header naming "top.txt".
    size_t header = bytes.find(std::string("PK\x03\x04", 4));
    while (header != std::string::npos && bytes.compare(header + 30, 7, "top.txt") != 0)
      header = bytes.find(std::string("PK\x03\x04", 4), header + 4);
    ASSERT_NE(header, std::string::npos) << c.volume;
    auto u16 = [&](size_t at) { return size_t(U8(bytes[at])) | size_t(U8(bytes[at + 1])) << 8; };
    c.damage(bytes, header + 30 + u16(header + 26) + u16(header + 28));
    writeFile(dir + "/bad/v.zip", bytes);
    ResourceManager->setModPaths(1, paths);

    EXPECT_EQ(method({"openForRead", dir + "/bad/v/top.txt"}), "0") << c.volume;
    EXPECT_EQ(method({"isEOF"}), "1") << c.volume;
    EXPECT_EQ(method({"readLine"}), "") << c.volume;
  }
}

TEST_F(FileObjects, WriteObjectWritesTheDefinitionAfterThePrefix)
{
  ScriptObject *obj = new ScriptObject;
  obj->assignName("FoSample");
  ASSERT_TRUE(obj->registerObject());
  obj->setDataField(StringTable->insert("colour"), nullptr, "green");

  ASSERT_EQ(method({"openForWrite", dir + "/obj.cs"}), "1");
  method({"writeObject", "FoSample"});
  method({"writeObject", "FoSample", "// saved\r\n"});
  LineCapture capture;
  method({"writeObject", "NoSuchObject"});
  EXPECT_TRUE(capture.contains("FileObject::writeObject - Invalid Object!"));
  method({"close"});

  std::string text = readFile(dir + "/obj.cs");
  size_t second = text.find("// saved\r\n");
  ASSERT_NE(second, std::string::npos);
  std::string first = text.substr(0, second);
  EXPECT_EQ(first.substr(0, 2), "\r\n");
  EXPECT_NE(first.find("new ScriptObject(FoSample)"), std::string::npos) << first;
  EXPECT_NE(first.find("colour = \"green\";"), std::string::npos) << first;
  EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
  // The prefix takes the place of the leading line end.
  EXPECT_EQ(text.substr(second + 10, first.size() - 2), first.substr(2));
  obj->deleteObject();
}
