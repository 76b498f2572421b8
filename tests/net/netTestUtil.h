// Helpers of the network tests: the console for the whole binary, captured
// console lines, and the records the socket layer posts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platformNet.h"
#include "support/consoleRecorder.h"

// Records every console line while it lives (the shared recorder).
class LineCapture : public ConsoleRecorder {
public:
  bool contains(const std::string &line) const { return has(line); }
};

// Collects the records posted through the socket layer's event sink while it
// lives.
class PostedEvents {
public:
  PostedEvents();
  ~PostedEvents();
  const std::vector<std::vector<U8>> &records() const;
  void clear();
  // Calls Net::process until the condition holds or about five seconds pass.
  bool pumpUntil(const std::function<bool()> &done);

  std::vector<const DatagramEvent *> datagrams() const;
  std::vector<const SocketStateEvent *> states(S32 socket) const;
  std::vector<const SocketAcceptEvent *> accepts() const;
  // The bytes of every SocketDataEvent of the socket, in order.
  std::vector<U8> dataOf(S32 socket) const;
  // The data sizes of the socket's SocketDataEvents.
  std::vector<S32> dataSizesOf(S32 socket) const;
};

// A port that was free a moment ago (bound to 0 and released).
U16 findFreePort(bool tcp);
