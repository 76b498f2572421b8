/*
 * Supplies the connection tests with a NetConnection that writes its notifications to one static
 * log, a fixture that keeps a sim and a net interface around each test, and wrappers for script
 * calls. SetUp empties the log and turns the static switches off, makeLocalPair joins two ends in
 * one process, and tick moves virtual time and lets both ends send. What happens to the
 * connections lands in the log, which a test then reads.
 */
#include "netConnectionTestUtil.h"

#include "console/core/console.h"
#include "platform/platform.h"
#include "sim/netObject.h"

IMPLEMENT_CONOBJECT(TestConnection);

std::vector<std::string> TestConnection::log;

bool TestConnection::logged(const std::string &entry)
{
  for (const std::string &e : log)
    if (e == entry)
      return true;
  return false;
}

bool TestConnection::smDropOnError = false;

namespace {
class DropEvent : public SimEvent {
public:
  // Keeps a copy of the text, since the event runs after the call that passed the pointer has
  // returned.
  explicit DropEvent(const char *reason) : mReason(reason) {}
  void process(SimObject *object) override
  {
    NetConnection *connection = static_cast<NetConnection *>(object);
    if (connection->isNetworkConnection())
      connection->sendDisconnectPacket(mReason.c_str());
    connection->deleteObject();
  }

private:
  std::string mReason;
};
} // namespace

void TestConnection::onConnectionError(const char *errorString)
{
  log.push_back(std::string("error ") + errorString);
  // Posted, not done here: the connection is still reading the packet that failed and must outlive
  // this call.
  if (smDropOnError)
    Sim::postEvent(this, new DropEvent(errorString), Sim::getCurrentTime());
}
bool TestConnection::smDeleteInNotifications = false;

void TestConnection::onConnectionTimedOut()
{
  log.push_back("timed out");
  if (smDeleteInNotifications)
    deleteObject();
}
void TestConnection::onConnectionDropped(const char *reason)
{
  log.push_back(std::string("dropped ") + reason);
  if (smDeleteInNotifications)
    deleteObject();
}
void TestConnection::onConnectRequestRejected(const char *reason)
{
  log.push_back(std::string("rejected ") + reason);
  if (smDeleteInNotifications)
    deleteObject();
}
void TestConnection::onConnectRequestTimedOut()
{
  log.push_back("request timed out");
  if (smDeleteInNotifications)
    deleteObject();
}
void TestConnection::onRemove()
{
  log.push_back("removed");
  Parent::onRemove();
}

void TestConnection::onConnectionEstablished(bool isInitiator)
{
  log.push_back(isInitiator ? "established client" : "established server");
  if (isInitiator) {
    setIsConnectionToServer();
    enableGhostReceive(true);
    setSendingEvents(true);
    setTranslatesStrings(true);
    return;
  }
  enableGhostSend(true);
  setTranslatesStrings(true);
  Sim::getClientGroup()->addObject(this);
  // Only the server end gets here, the client end having returned above. It stays last because the
  // steps before it still use the object.
  if (smDeleteInNotifications)
    deleteObject();
}

U32 TestConnection::notifyQueueLength() const
{
  U32 count = 0;
  for (PacketNotifyRecord *walk = mNotifyQueueHead; walk; walk = walk->nextPacket)
    count++;
  return count;
}

void NetSimTest::SetUp()
{
  Sim::init();
  mNet = new NetInterface;
  TestConnection::log.clear();
  TestConnection::smDropOnError = false;
  TestConnection::smDeleteInNotifications = false;
}

void NetSimTest::TearDown()
{
  // Goes before the delete, so the interface still exists while the sim takes its objects down.
  Sim::shutdown();
  delete mNet;
  mNet = nullptr;
  // Nothing may outlive the sim.
  EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
}

TestConnection *NetSimTest::makeLocalPair()
{
  TestConnection *client = make<TestConnection>();
  EXPECT_STREQ(client->connectLocal(), "");
  return client;
}

void NetSimTest::tick(U32 count)
{
  for (U32 i = 0; i < count; ++i) {
    // The clock moves first, so events due within these 32 ms run before either side sends;
    // tick(3) covers 96 ms.
    Platform::advanceTime(32);
    Sim::advanceToTime(Platform::getVirtualMilliseconds());
    mNet->processServerConnections();
    mNet->processClientConnections();
  }
}

// Tests the condition before each tick and once after the last, so even a limit of 0 checks it.
bool NetSimTest::tickUntil(const std::function<bool()> &done, U32 limit)
{
  for (U32 i = 0; i < limit; ++i) {
    if (done())
      return true;
    tick();
  }
  return done();
}

namespace {
// The pointers borrow from args, which must neither change nor go away while they are in use.
std::vector<const char *> pointers(const std::vector<std::string> &args)
{
  std::vector<const char *> out;
  for (const std::string &a : args)
    out.push_back(a.c_str());
  return out;
}
} // namespace

std::string callMethod(SimObject *object, std::vector<std::string> args)
{
  // Must come before pointers(), whose results an insertion would invalidate. {"setX", "3"}
  // becomes three elements with "3" at index 2; args needs at least the method name.
  args.insert(args.begin() + 1, "");
  std::vector<const char *> argv = pointers(args);
  return Con::execute(object, S32(argv.size()), argv.data());
}

std::string callFunction(std::vector<std::string> args)
{
  std::vector<const char *> argv = pointers(args);
  return Con::executeFunction(S32(argv.size()), argv.data());
}
