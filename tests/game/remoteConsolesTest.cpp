// The game executable with its remote consoles: the entry script opens the
// telnet console and the debugger on ports the test chose. A telnet client
// logs in and types a command, which the main loop evaluates in a frame; the
// debugger client sees its output and ends the game with a command of its
// own. Every wait is on a socket or the game's output, bounded so that a game
// that never answers fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/remoteTestSupport.h"
#include "support/childProcess.h"

namespace {

// The game in a child process, its standard output and error on one pipe.
class GameProcess {
public:
  GameProcess(const std::vector<std::string> &args, const std::string &runtimeDir)
      // A lock folder of its own, apart from the other runs of the game.
      : mProcess(withExe(args), ChildOptions{false, true, {{"XDG_RUNTIME_DIR", runtimeDir}}})
  {
  }

  bool started() const { return mProcess.started(); }
  int outputFd() const { return mProcess.outputFd(); }
  const std::string &output() const { return mOutput; }

  // What the game wrote just before it exited is read once the exit is seen.
  void poll()
  {
    mProcess.readAvailable(mOutput);
    if (!mExited && (mExited = mProcess.exited()))
      mProcess.readAvailable(mOutput);
  }

  bool exited() const { return mExited; }
  // The exit code, or -1 when the game ended by a signal.
  int exitCode() const { return mProcess.exitCode(); }

private:
  static std::vector<std::string> withExe(const std::vector<std::string> &args)
  {
    std::vector<std::string> argv{KV_GAME_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  ChildProcess mProcess;
  std::string mOutput;
  bool mExited = false;
};

class RemoteConsolesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/kvgame-remote-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    runtimeDir = pattern;
    telnetPort = findFreeTcpPort();
    do
      debugPort = findFreeTcpPort();
    while (debugPort == telnetPort);
  }
  void TearDown() override { std::filesystem::remove_all(runtimeDir); }

  // Reads the game and the clients until done holds; false when the game
  // ends first or a minute passes.
  bool waitFor(GameProcess &game, std::vector<LoopbackClient *> clients, const std::function<bool()> &done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      game.poll();
      for (LoopbackClient *client : clients)
        client->poll();
      if (done())
        return true;
      if (game.exited())
        return false;
      std::vector<pollfd> fds{{game.outputFd(), POLLIN, 0}};
      for (LoopbackClient *client : clients)
        fds.push_back({client->fd(), POLLIN, 0});
      ::poll(fds.data(), fds.size(), 100);
    }
    return false;
  }

  static bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

  std::string runtimeDir;
  U16 telnetPort = 0;
  U16 debugPort = 0;
};

} // namespace

TEST_F(RemoteConsolesTest, ATelnetCommandRunsInTheFrameLoopAndTheDebuggerEndsTheGame)
{
  GameProcess game({KV_TEST_DATA_DIR "/remote.cs", std::to_string(telnetPort), std::to_string(debugPort)},
                   runtimeDir);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(waitFor(game, {}, [&] { return has(game.output(), "R: listening"); })) << game.output();

  LoopbackClient debugger(debugPort);
  ASSERT_TRUE(debugger.connected());
  debugger.send("dbg-pw\n");
  ASSERT_TRUE(waitFor(game, {&debugger}, [&] { return has(debugger.received(), "PASS Connected.\r\n"); }))
      << debugger.received();

  LoopbackClient telnet(telnetPort);
  ASSERT_TRUE(telnet.connected());
  ASSERT_TRUE(waitFor(game, {&telnet, &debugger}, [&] { return has(telnet.received(), "Enter Password:"); }));
  telnet.send("full-pw\n");
  ASSERT_TRUE(waitFor(game, {&telnet, &debugger}, [&] { return has(telnet.received(), "\r\nkv> "); }))
      << telnet.received();

  // The line is posted to the game and evaluated at its next sim advance; its
  // output reaches both clients.
  telnet.send("echo(\"R: telnet ran \" @ 6 * 7);\n");
  const std::string line = std::string("R: telnet ran 42") + '\0' + "\r\n";
  ASSERT_TRUE(waitFor(game, {&telnet, &debugger}, [&] {
    return has(telnet.received(), line) && has(debugger.received(), "COUT R: telnet ran 42\r\n");
  })) << telnet.received()
      << debugger.received();

  debugger.send("CEVAL quit();\n");
  ASSERT_TRUE(waitFor(game, {&telnet, &debugger}, [&] { return game.exited(); })) << game.output();
  EXPECT_EQ(game.exitCode(), 0) << game.output();
  EXPECT_TRUE(has(game.output(), "R: exit"));
  // The shutdown closed both connections.
  telnet.poll();
  debugger.poll();
  EXPECT_TRUE(telnet.peerClosed());
  EXPECT_TRUE(debugger.peerClosed());
}
