// Two processes of the engine connect over UDP on the loopback address: the
// peer program runs once as the server and once as the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "netTestUtil.h"
#include "support/childProcess.h"

namespace {

typedef std::chrono::steady_clock Clock;

// A running peer program whose output is read line by line.
class PeerProcess {
public:
  explicit PeerProcess(const std::vector<std::string> &args) : mProcess(withPath(args)) {}

  bool started() const { return mProcess.started(); }
  int fd() const { return mProcess.outputFd(); }
  const std::vector<std::string> &lines() const { return mLines; }
  bool exited() const { return mExited; }
  int exitCode() const { return mExitCode; }

  bool hasLine(const std::string &line) const { return std::find(mLines.begin(), mLines.end(), line) != mLines.end(); }
  S32 count(const std::string &line) const { return S32(std::count(mLines.begin(), mLines.end(), line)); }
  // Position of the first such line at or after from, -1 when none.
  S32 find(const std::string &line, S32 from = 0) const
  {
    for (S32 i = from; i < S32(mLines.size()); ++i)
      if (mLines[size_t(i)] == line)
        return i;
    return -1;
  }

  // Takes whatever output is there and notes an exit; what the program wrote
  // just before it exited is read once the exit is seen.
  void drain()
  {
    mProcess.readAvailable(mPartial);
    if (!mExited && mProcess.exited()) {
      mExited = true;
      mExitCode = mProcess.exitCode();
      mProcess.readAvailable(mPartial);
    }
    size_t end;
    while ((end = mPartial.find('\n')) != std::string::npos) {
      mLines.push_back(mPartial.substr(0, end));
      mPartial.erase(0, end + 1);
    }
  }

private:
  static std::vector<std::string> withPath(const std::vector<std::string> &args)
  {
    std::vector<std::string> argv{KV_NETPEER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  ChildProcess mProcess;
  std::string mPartial;
  std::vector<std::string> mLines;
  bool mExited = false;
  int mExitCode = -1;
};

// Reads both programs' output until the condition holds or the deadline
// passes.
bool pumpUntil(std::vector<PeerProcess *> peers, Clock::time_point deadline, const std::function<bool()> &done)
{
  for (;;) {
    for (PeerProcess *p : peers)
      p->drain();
    if (done())
      return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    std::vector<pollfd> fds;
    for (PeerProcess *p : peers)
      fds.push_back(pollfd{p->fd(), POLLIN, 0});
    // Output, or at the latest a look at the exit states every 50 ms.
    ::poll(fds.data(), nfds_t(fds.size()), int(std::min<long long>(left, 50)));
  }
}

std::string dump(const PeerProcess &p)
{
  std::string out;
  for (const std::string &line : p.lines())
    out += "  " + line + "\n";
  return out;
}

} // namespace

TEST(NetPeers, TwoProcessesHandshakeReplaceAConnectionAndDisconnect)
{
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  const std::string port = std::to_string(findFreePort(false));
  PeerProcess server({"server", port, "--drop-challenges", "1", "--exit-after-drops", "1", "--time-scale", "20"});
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(pumpUntil({&server}, deadline, [&] { return server.hasLine("peer: listening") || server.exited(); }))
      << dump(server);
  ASSERT_FALSE(server.exited()) << dump(server);

  PeerProcess client({"client", port, "--time-scale", "20"});
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(pumpUntil({&server, &client}, deadline, [&] { return server.exited() && client.exited(); }))
      << "server:\n" << dump(server) << "client:\n" << dump(client);
  EXPECT_EQ(client.exitCode(), 0) << dump(client);
  EXPECT_EQ(server.exitCode(), 0) << dump(server);

  // Handshake, with the first challenge request lost and sent again.
  EXPECT_TRUE(server.hasLine("peer: dropped a challenge request"));
  const S32 firstEstablished = client.find("peer: established client");
  ASSERT_GE(firstEstablished, 0) << dump(client);
  S32 requests = 0;
  for (S32 i = 0; i < firstEstablished; ++i)
    requests += client.lines()[size_t(i)] == "Sending Connect challenge Request";
  EXPECT_EQ(requests, 2) << dump(client);
  EXPECT_TRUE(client.hasLine("Got Connect challenge Response"));

  // A command there and its echo back.
  EXPECT_TRUE(server.hasLine("peer: serverCmdHello x")) << dump(server);
  EXPECT_TRUE(client.hasLine("peer: echo x")) << dump(client);

  // The second connection from the same address replaced the first.
  const S32 established = server.find("peer: established server");
  const S32 replaced = server.find("peer: removed", established + 1);
  const S32 again = server.find("peer: established server", established + 1);
  ASSERT_GE(established, 0) << dump(server);
  EXPECT_GT(replaced, established) << dump(server);
  EXPECT_GT(again, replaced) << dump(server);
  EXPECT_EQ(client.count("peer: established client"), 2);

  // The disconnect arrived with its reason.
  EXPECT_GT(server.find("peer: dropped client done"), again) << dump(server);
  EXPECT_TRUE(client.hasLine("Issuing Disconnect packet."));
}
