// Fuzz target over what remote clients send: built with KV_FUZZ_DEBUGGER the
// bytes go to the script debugger, otherwise to the telnet console, each
// input over a fresh connection from 127.0.0.1 that then closes its side.
// Lines the telnet console accepts are posted to a recording game, never
// run; debugger inputs that name its evaluation commands are passed over
// (they would run any script at all, endless loops included).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/remote/telnetConsole.h"
#include "console/remote/telnetDebugger.h"
#include "core/stringTable.h"
#include "platform/platformNet.h"
#include "remoteTestSupport.h"

namespace {

void discard(ConsoleLogEntry::Level, const char *) {}

U16 gPort = 0;

void step()
{
#ifdef KV_FUZZ_DEBUGGER
  TelDebugger->process();
#else
  TelConsole->process();
#endif
  Net::process();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    Net::init();
    Con::setVariable("Pref::Net::BindAddress", "");
    static PostedConsoleLines posted;
    gPort = findFreeTcpPort();
#ifdef KV_FUZZ_DEBUGGER
    TelnetDebugger::create();
    TelDebugger->setDebugParameters(gPort, "fuzz", false);
#else
    TelnetConsole::create();
    TelConsole->setTelnetParameters(gPort, "fuzz", "watch", true);
#endif
    return true;
  }();
  (void)ready;
#ifdef KV_FUZZ_DEBUGGER
  if (memmem(data, size, "EVAL", 4))
    return 0;
#endif

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(gPort);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return 0;
  }
  size_t sent = 0;
  char discardBuffer[4096];
  // The server is polled while the bytes go out, and until it closes the
  // connection after reading the end (bounded, should it not).
  bool closed = false;
  for (int round = 0; round < 20000 && !closed; ++round) {
    if (sent < size) {
      ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0)
        sent += size_t(n);
      if (sent == size)
        ::shutdown(fd, SHUT_WR);
    } else if (size == 0 && round == 0) {
      ::shutdown(fd, SHUT_WR);
    }
    step();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, sent == size ? 1 : 0) > 0) {
      ssize_t n = ::recv(fd, discardBuffer, sizeof(discardBuffer), MSG_DONTWAIT);
      closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }
  ::close(fd);
  // The server forgets the client.
  for (int round = 0; round < 4; ++round)
    step();
  return 0;
}
