/*
 * Gives the remote console tests their client side and their view of the server: loopback sockets
 * and nc processes to talk through, the kernel's table of listening ports, and a game object that
 * records posted console lines. The socket client's poll only gathers what has arrived, so tests
 * call it repeatedly, typically in the step of pumpUntil, which can run the server in the same
 * thread. Recorded lines sit behind one file-level pointer and can be read only while a
 * PostedConsoleLines lives.
 */
#include "remoteTestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/gameInterface.h"

namespace {

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The game object of the tests: keeps the console lines posted to it.
class RecordingGame : public GameInterface {
public:
  void postEvent(const Event &event) override
  {
    if (event.type == EventType::Console)
      lines.push_back(reinterpret_cast<const ConsoleEvent &>(event).data);
  }
  std::vector<std::string> lines;
};

RecordingGame *gGame = nullptr;

} // namespace

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The socket
// is closed before the return so that the caller can listen there.
U16 findFreeTcpPort()
{
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

std::string listeningAddress(U16 port)
{
  // Lines: "sl local_address rem_address st ...", addresses as hex
  // "AABBCCDD:PORT" with the address bytes in host order.
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    unsigned address = 0, localPort = 0;
    if (std::sscanf(local.c_str(), "%8X:%4X", &address, &localPort) != 2 || localPort != port || state != "0A")
      continue;
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                  address >> 24);
    return text;
  }
  return "";
}

// The step runs at least once before done is asked. With an fd each round waits up to 1 ms for
// input, short enough to keep the server polled; with -1 the loop does not pause. False means that
// 30 seconds passed.
bool pumpUntil(const std::function<void()> &step, const std::function<bool()> &done, int fd)
{
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    step();
    if (done())
      return true;
    if (fd != -1) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 1);
    }
  }
  return false;
}

// ---- posted console lines ---------------------------------------------------

PostedConsoleLines::PostedConsoleLines() { gGame = new RecordingGame; }
PostedConsoleLines::~PostedConsoleLines()
{
  delete gGame;
  gGame = nullptr;
}
const std::vector<std::string> &PostedConsoleLines::lines() const { return gGame->lines; }

// ---- the socket client ----------------------------------------------------------

LoopbackClient::LoopbackClient(U16 port)
{
  mFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(mFd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
    ::close(mFd);
    // The -1 marks a failed connect; send, shutdown and the destructor test for it.
    mFd = -1;
    return;
  }
  setNonBlocking(mFd);
}

LoopbackClient::~LoopbackClient()
{
  if (mFd != -1)
    ::close(mFd);
}

void LoopbackClient::send(const std::string &bytes)
{
  size_t sent = 0;
  while (mFd != -1 && sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test program.
    ssize_t n = ::send(mFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      pollfd p{mFd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0)
        return;
      continue;
    }
    sent += size_t(n);
  }
}

bool LoopbackClient::poll()
{
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(mFd, buffer, sizeof(buffer), 0);
    if (n > 0) {
      mReceived.append(buffer, size_t(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      mPeerClosed = true;
    return !mPeerClosed;
  }
}

void LoopbackClient::shutdown()
{
  // The descriptor stays open for the destructor to close; only the connection ends here.
  if (mFd != -1)
    ::shutdown(mFd, SHUT_RDWR);
}

// ---- nc -------------------------------------------------------------------------

NetcatClient::NetcatClient(U16 port)
    : mProcess({"nc", "127.0.0.1", std::to_string(port)}, ChildOptions{true, false, {}})
{
}

// nc quits on SIGTERM; the destructor kills what is left.
void NetcatClient::kill() { mProcess.kill(SIGTERM); }

// ---- watchdog ---------------------------------------------------------------

Watchdog::Watchdog(int seconds, std::function<void()> onTimeout)
{
  mThread = std::thread([this, seconds, onTimeout] {
    std::unique_lock<std::mutex> lock(mMutex);
    // The wait yields false only if mDone is still unset at the timeout. Testing the flag also
    // covers a destructor that ran before the wait began, whose notification would otherwise be
    // missed.
    if (!mCancel.wait_for(lock, std::chrono::seconds(seconds), [this] { return mDone; }))
      onTimeout();
  });
}

Watchdog::~Watchdog()
{
  {
    // The lock must be released before the join: the thread needs the mutex to leave its wait, so
    // joining with it held would hang.
    std::lock_guard<std::mutex> lock(mMutex);
    mDone = true;
  }
  mCancel.notify_all();
  mThread.join();
}
