// File download between two processes: a client missing files fetches them
// from a server; names that point outside the mod paths, climb with "..",
// or name scripts are neither served nor written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/resManager.h"
#include "netTestUtil.h"
#include "sim/netConnection.h"
#include "support/childProcess.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// a comparison with expected content fails.
std::string readFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of its statement, so the bytes are written out before a
// child process looks for them.
void writeFile(const fs::path &path, const std::string &bytes)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the program to its end (at most 30 s); its output.
std::string runToEnd(ChildProcess &child)
{
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end && child.readAvailable(out))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Past the deadline this returns what came so far and reports nothing itself; the caller's
  // checks on the text have to notice.
  return out;
}

TEST(NetDownload, TransferableNames)
{
  if (!ResourceManager)
    ResManager::create();
  const char *paths[] = {"data"};
  ResourceManager->setModPaths(1, paths);
  struct Case {
    const char *name;
    bool allowed;
  };
  // The refusals include near misses: datax/a.txt shares the letters of the mod path but not the
  // folder, data/x/../../y.png starts inside and climbs out, and menu.GUI has its extension in
  // another letter case.
  const Case cases[] = {
      {"data/shapes/house.dts", true}, {"data/a.txt", true},        {"data/../secret.txt", false},
      {"data/x/../../y.png", false},   {"../data/a.txt", false},     {"/etc/passwd", false},
      {"secret.txt", false},           {"datax/a.txt", false},       {"data\\a.txt", false},
      {"data/main.cs", false},         {"data/main.cs.dso", false},  {"data/ui/menu.GUI", false},
      {"data/missions/demo.mis", false}, {"", false},               {"C:/data/a.txt", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(NetConnection::isTransferableName(c.name), c.allowed) << c.name;
  // The manager outlives this test, so the mod path set above is withdrawn.
  ResourceManager->setModPaths(0, nullptr);
}

TEST(NetDownload, AClientFetchesItsMissingFilesFromAServerProcess)
{
  // The process id keeps simultaneous runs apart, and an absolute path means the same to the
  // children whatever folder they run in.
  const fs::path root = fs::absolute("netDownload" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path server = root / "server";
  const fs::path client = root / "client";
  std::string small;
  for (int i = 0; i < 130; ++i)
    small += char('a' + i % 26);
  // The bytes go 0, 31, 62 up to 248, then 28 and so on, repeating only every 251 bytes. That
  // covers zero bytes and values outside text, and a piece put in the wrong place shows.
  std::string large;
  for (int i = 0; i < 5000; ++i)
    large += char(i * 31 % 251);
  writeFile(server / "data/a.txt", small);
  writeFile(server / "data/sub/b.bin", large);
  writeFile(server / "data/x.cs", "echo(\"server script\");");
  writeFile(server / "secret.txt", "secret");
  writeFile(server / "data/empty.txt", "");
  fs::create_directories(client / "data");

  const U16 port = findFreePort(false);
  ChildProcess serverProcess({KV_NETPEER_PATH, "server", std::to_string(port), "--dir", server.string()});
  ASSERT_TRUE(serverProcess.started());
  std::string serverOut;
  // The client should not start before the server listens, so this waits up to 10 s for the server
  // to say so.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (serverOut.find("peer: listening") == std::string::npos && std::chrono::steady_clock::now() < end) {
    serverProcess.readAvailable(serverOut);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Three of the seven names may be fetched. Refused ones stand between them, so a refusal must
  // not end the download, and the client side has no data/sub folder yet.
  ChildProcess clientProcess({KV_NETPEER_PATH, "client", std::to_string(port), "--dir", client.string(), "--download",
                              "data/a.txt,data/../secret.txt,/etc/hostname,secret.txt,data/x.cs,data/sub/b.bin,"
                              "data/empty.txt"});
  ASSERT_TRUE(clientProcess.started());
  const std::string clientOut = runToEnd(clientProcess);
  serverOut += runToEnd(serverProcess);

  EXPECT_NE(clientOut.find("peer: download done 3"), std::string::npos) << clientOut << serverOut;
  EXPECT_EQ(readFile(client / "data/a.txt"), small);
  EXPECT_EQ(readFile(client / "data/sub/b.bin"), large);
  EXPECT_TRUE(fs::exists(client / "data/empty.txt"));
  EXPECT_EQ(fs::file_size(client / "data/empty.txt"), 0u);
  // secret.txt and data/x.cs do exist on the server, yet the answer is the one for a missing file.
  for (const char *refused : {"data/../secret.txt", "/etc/hostname", "secret.txt", "data/x.cs"})
    EXPECT_NE(serverOut.find(std::string("No such file '") + refused + "'."), std::string::npos) << refused;
  EXPECT_FALSE(fs::exists(client / "secret.txt"));
  EXPECT_FALSE(fs::exists(root / "secret.txt"));
  EXPECT_FALSE(fs::exists(client / "data/x.cs"));
  // The 130 bytes travel as 63, 63 and 4.
  EXPECT_NE(clientOut.find("Saving file data/a.txt."), std::string::npos);
  fs::remove_all(root);
}

} // namespace
