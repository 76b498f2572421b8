/*
 * Brings up the console, the tagged strings and the socket layer for the test binary, and keeps
 * copies of the records that layer posts. A PostedEvents installs captureRecord as the event sink,
 * pumpUntil runs Net::process so that pending records arrive, and the query methods filter the
 * copies by type and, for sockets, by tag. The store is one global, so two PostedEvents alive
 * together would share it, and the first one destroyed would remove the sink for both.
 */
#include "netTestUtil.h"

#include "support/freePort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/core/console.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "sim/remoteCommand.h"

namespace {

std::vector<std::vector<U8>> gRecords;

void captureRecord(const void *record)
{
  // The 16-bit size at byte offset 2, after the type, counts the whole record with its header, so
  // it is the number of bytes to copy.
  U16 size;
  std::memcpy(&size, static_cast<const U8 *>(record) + 2, sizeof(size));
  const U8 *bytes = static_cast<const U8 *>(record);
  gRecords.emplace_back(bytes, bytes + size);
}

// The pointer leads into the record's own heap buffer. Growth of gRecords moves the inner vectors
// but not their buffers, so it stays valid until clear() or the next PostedEvents empties the
// store.
template <class T> const T *as(const std::vector<U8> &record) { return reinterpret_cast<const T *>(record.data()); }
U16 typeOf(const std::vector<U8> &record) { return *reinterpret_cast<const U16 *>(record.data()); }

// The console and the tagged-string table come up once for the whole binary.
class NetEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    NetConnection::consoleInit();
    RemoteCommandEvent::consoleInit();
    NetStringTable::create();
    Net::init();
  }
  void TearDown() override
  {
    NetStringTable::destroy();
    Con::shutdown();
  }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

} // namespace

PostedEvents::PostedEvents()
{
  gRecords.clear();
  Net::setEventSink(captureRecord);
}
PostedEvents::~PostedEvents() { Net::setEventSink(nullptr); }
const std::vector<std::vector<U8>> &PostedEvents::records() const { return gRecords; }
void PostedEvents::clear() { gRecords.clear(); }

bool PostedEvents::pumpUntil(const std::function<bool()> &done)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // Processing comes first and the deadline last, so at least one pass is made and a condition
    // met in a late pass still counts.
    Net::process();
    if (done())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
  }
}

std::vector<const DatagramEvent *> PostedEvents::datagrams() const
{
  std::vector<const DatagramEvent *> out;
  for (const auto &r : gRecords)
    if (typeOf(r) == Net::DatagramEventType)
      out.push_back(as<DatagramEvent>(r));
  return out;
}

std::vector<const SocketStateEvent *> PostedEvents::states(S32 socket) const
{
  std::vector<const SocketStateEvent *> out;
  for (const auto &r : gRecords)
    if (typeOf(r) == Net::SocketStateEventType && as<SocketStateEvent>(r)->tag == U32(socket))
      out.push_back(as<SocketStateEvent>(r));
  return out;
}

std::vector<const SocketAcceptEvent *> PostedEvents::accepts() const
{
  std::vector<const SocketAcceptEvent *> out;
  for (const auto &r : gRecords)
    if (typeOf(r) == Net::SocketAcceptEventType)
      out.push_back(as<SocketAcceptEvent>(r));
  return out;
}

std::vector<U8> PostedEvents::dataOf(S32 socket) const
{
  std::vector<U8> out;
  for (const auto &r : gRecords) {
    if (typeOf(r) != Net::SocketDataEventType)
      continue;
    const SocketDataEvent *e = as<SocketDataEvent>(r);
    if (e->tag == U32(socket))
      out.insert(out.end(), e->data, e->data + (e->size - SocketDataEvent::HeaderSize));
  }
  return out;
}

std::vector<S32> PostedEvents::dataSizesOf(S32 socket) const
{
  std::vector<S32> out;
  for (const auto &r : gRecords) {
    if (typeOf(r) != Net::SocketDataEventType)
      continue;
    const SocketDataEvent *e = as<SocketDataEvent>(r);
    if (e->tag == U32(socket))
      out.push_back(e->size - SocketDataEvent::HeaderSize);
  }
  return out;
}

U16 findFreePort(bool tcp) { return freePort(tcp); }
