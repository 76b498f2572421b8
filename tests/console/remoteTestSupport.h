// Helpers of the telnet console and debugger tests: real clients over
// 127.0.0.1 (a socket of the test, and Debian's nc in a child process), a
// bounded pump loop, the console lines posted to the game, and a watchdog
// that ends a session that would otherwise hang.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"
#include "support/childProcess.h"

// A port that was free a moment ago.
U16 findFreeTcpPort();
// The address a TCP socket listens on at that port ("127.0.0.1", "0.0.0.0"),
// read from /proc/net/tcp; empty when nothing listens there.
std::string listeningAddress(U16 port);

// Runs step until done holds or about five seconds pass; waits on fd (when
// not -1) for up to a millisecond between rounds instead of spinning.
bool pumpUntil(const std::function<void()> &step, const std::function<bool()> &done, int fd = -1);

// Command lines the telnet console or the debugger posted to the game.
class PostedConsoleLines {
public:
  PostedConsoleLines();
  ~PostedConsoleLines();
  const std::vector<std::string> &lines() const;
};

// A non-blocking client socket of the test.
class LoopbackClient {
public:
  explicit LoopbackClient(U16 port);
  ~LoopbackClient();
  bool connected() const { return mFd != -1; }
  int fd() const { return mFd; }
  void send(const std::string &bytes);
  // Reads what has arrived; false once the peer has closed.
  bool poll();
  const std::string &received() const { return mReceived; }
  bool peerClosed() const { return mPeerClosed; }
  void clear() { mReceived.clear(); }
  // Shuts the connection down from any thread.
  void shutdown();

private:
  int mFd = -1;
  std::string mReceived;
  bool mPeerClosed = false;
};

// "nc 127.0.0.1 <port>" with its standard input and output on pipes.
class NetcatClient {
public:
  explicit NetcatClient(U16 port);
  bool started() const { return mProcess.started(); }
  int outputFd() const { return mProcess.outputFd(); }
  void write(const std::string &bytes) { mProcess.write(bytes); }
  // Ends nc's input; nc then quits when the server closes the connection.
  void closeInput() { mProcess.closeInput(); }
  // Reads what nc printed so far.
  void poll() { mProcess.readAvailable(mOutput); }
  const std::string &output() const { return mOutput; }
  // True once nc has ended (the connection is over).
  bool exited() { return mProcess.exited(); }
  // Ends nc from any thread.
  void kill();

private:
  ChildProcess mProcess;
  std::string mOutput;
};

// Calls onTimeout from its own thread unless destroyed within the limit.
class Watchdog {
public:
  Watchdog(int seconds, std::function<void()> onTimeout);
  ~Watchdog();

private:
  std::mutex mMutex;
  std::condition_variable mCancel;
  bool mDone = false;
  std::thread mThread;
};
