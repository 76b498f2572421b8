// Fuzz target over the TCP object's line splitting (and, built with
// KV_FUZZ_HTTP, the HTTP object's status line, headers and chunk framing):
// the input is a run of receives (U8 length, that many bytes), each handed
// over as the event handler does until it is all taken, then the peer
// closes. Every delivered line must be shorter than the line cap.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/net/httpObject.h"
#include "game/net/tcpObject.h"

namespace {

void discard(ConsoleLogEntry::Level, const char *) {}

#ifdef KV_FUZZ_HTTP
class FuzzObject : public HTTPObject {
#else
class FuzzObject : public TCPObject {
#endif
public:
  bool onLine(const char *line) override
  {
    if (std::strlen(line) > TCPObject::MaxLineLength)
      __builtin_trap();
#ifdef KV_FUZZ_HTTP
    return HTTPObject::onLine(line);
#else
    return TCPObject::onLine(line);
#endif
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    Sim::init();
    return true;
  }();
  (void)ready;

  FuzzObject *object = new FuzzObject;
  if (!object->registerObject()) {
    delete object;
    return 0;
  }
#ifdef KV_FUZZ_HTTP
  object->onConnected();
#endif
  size_t at = 0;
  while (at < size) {
    U32 length = data[at++];
    if (length > size - at)
      length = U32(size - at);
    const U8 *bytes = data + at;
    U32 left = length;
    while (left) {
      const U32 taken = object->onReceive(bytes, left);
      if (taken == 0 || taken > left)
        break;
      bytes += taken;
      left -= taken;
    }
    at += length;
  }
  object->onDisconnect();
  object->deleteObject();
  return 0;
}
