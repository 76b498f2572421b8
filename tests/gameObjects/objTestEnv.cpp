/*
 * Brings up the console and string tables once for the test binary, puts a new sim, router and
 * object manager around each test, and drives a client and a server connection that live in one
 * process. A test makes its objects, connects the pair in-process or over UDP, then pumps: each
 * pump advances time, the sim, both connections and any posted messages. Over UDP the server end
 * is found through a static that the connection callback writes, so that static is cleared before
 * each test. Teardown runs from the connections down to the sim and ends by checking that no
 * message is still alive.
 */
#include "objTestEnv.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/core/console.h"
#include "console/sim/simDatablock.h"
#include "core/resManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObjSave.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "sim/netStringTable.h"

IMPLEMENT_CO_NETOBJECT_V1(TestObj);
IMPLEMENT_CONOBJECT(MsgConnection);
IMPLEMENT_CO_NETOBJECT_V1(CountingCmp);

std::vector<std::string> MsgConnection::errors;
MsgConnection *MsgConnection::lastServerEnd = nullptr;
std::vector<U32> CountingCmp::order;

namespace {
class Environment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    NetStringTable::create();
    ResManager::create();
    NetConnection::consoleInit();
  }
  // Undoes SetUp in reverse order, so the console is still there while the resource manager and
  // the string table go.
  void TearDown() override
  {
    ResManager::destroy();
    NetStringTable::destroy();
    Con::shutdown();
  }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the pointer and deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Takes the port in host byte order. Port 0 leaves the choice to the system when the address is
// bound.
sockaddr_in loopback(U16 port)
{
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A bound, non-blocking UDP socket on loopback and its port.
int openSocket(U16 *port)
{
  // Non-blocking, so that recv fails once the socket is empty. UdpRelay::forward relies on that to
  // end its loop.
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a = loopback(0);
  ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a));
  // The address still holds port 0 here; getsockname overwrites it with the port that bind picked.
  socklen_t len = sizeof(a);
  ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

// Opens a socket only to learn a port number and closes it again, so that Net::openPort can bind
// that number itself.
U16 freeUdpPort()
{
  U16 port = 0;
  ::close(openSocket(&port));
  return port;
}
} // namespace

// The game socket drops datagrams from its own port, so the two ends of a
// pair in one process talk through two relay sockets: what reaches one is
// sent on from the other, and each end sees its peer at a port of its own.
struct UdpRelay {
  explicit UdpRelay(U16 gamePort) : game(gamePort)
  {
    a = openSocket(&portA);
    b = openSocket(&portB);
  }
  ~UdpRelay()
  {
    ::close(a);
    ::close(b);
  }
  // What the client sends to portA arrives on one socket and goes to the game port from the other,
  // so the server sees its peer at portB. Replies to portB take the opposite way and reach the
  // client from portA.
  void pass()
  {
    forward(a, b);
    forward(b, a);
  }
  void forward(int from, int to)
  {
    char buffer[4096];
    const sockaddr_in target = loopback(game);
    for (;;) {
      const ssize_t n = ::recv(from, buffer, sizeof(buffer), 0);
      // An empty datagram gives 0 and is still passed on; only a negative result, such as from a
      // drained socket, ends the loop.
      if (n < 0)
        return;
      ::sendto(to, buffer, size_t(n), 0, reinterpret_cast<const sockaddr *>(&target), sizeof(target));
    }
  }
  U16 game;
  int a = -1, b = -1;
  U16 portA = 0, portB = 0;
};


TestObj::TestObj()
{
  mNetFlags |= Ghostable | ScopeAlways;
  SetUnsaved(true);
}

// Runs for both ends of a pair. The initiator is the client and only receives ghosts; the other
// end records itself for connectUdp and starts ghosting after ghost sending is on.
void MsgConnection::onConnectionEstablished(bool isInitiator)
{
  if (isInitiator) {
    setIsConnectionToServer();
    enableGhostReceive(true);
    setSendingEvents(true);
    setTranslatesStrings(true);
    return;
  }
  lastServerEnd = this;
  enableGhostSend(true);
  setTranslatesStrings(true);
  Sim::getClientGroup()->addObject(this);
  activateGhosting();
}

void MsgConnection::onConnectionError(const char *errorString) { errors.push_back(errorString); }

void CountingCmp::Update(F32 dt, S32)
{
  ++updates;
  lastDt = dt;
  // Records the owner's id, not the component's, so a test can compare the sequence in which
  // owners were updated.
  order.push_back(GetOwnerId());
  // Called last, so the callback already sees this update counted.
  if (onUpdate)
    onUpdate(this);
}

S32 CountingCmp::HandleMsg(KVG::KVMsg *)
{
  ++messages;
  return 0;
}

namespace {
void destroyCounting(KVG::IComponent *component) { component->GetSimObject()->deleteObject(); }
} // namespace

namespace {
// The game objects' hooks as the areas filled them; each case starts with
// them and gets them back, whatever it set.
KVG::GameObjHooks gFilledHooks;
KVG::GameObjSaveHooks gFilledSaveHooks;
} // namespace

void ObjTest::SetUp()
{
  gFilledHooks = KVG::gGameObjHooks;
  gFilledSaveHooks = KVG::gGameObjSaveHooks;
  Sim::init();
  mNet = new NetInterface;
  mRouter = new KVG::KVMsgRouter;
  mObjects = new KVG::ObjectMan;
  mObjects->Init();
  // Every type can destroy the test's components.
  for (S32 cid = 0; cid < KVG::NUM_COMPONENT_IDS; ++cid)
    mObjects->RegisterComponentType(cid, nullptr, destroyCounting, U32(cid + 1));
  CountingCmp::order.clear();
  MsgConnection::errors.clear();
  // A server end left from an earlier test would satisfy the wait in connectUdp too early.
  MsgConnection::lastServerEnd = nullptr;
}

void ObjTest::TearDown()
{
  // Done while the manager and the sim still exist, since destroyCounting deletes each component
  // through its sim object.
  mObjects->DestroyAllComponents();
  delete mObjects;
  mObjects = nullptr;
  delete mRouter;
  mRouter = nullptr;
  Sim::shutdown();
  SimDataBlock::deleteAll();
  // Deleted after Sim::shutdown, so the interface outlives whatever the sim still holds.
  delete mNet;
  mNet = nullptr;
  KVG::KVGameObjDB::SetCounter(nullptr, 0);
  KVG::gGameObjHooks = gFilledHooks;
  KVG::gGameObjSaveHooks = gFilledSaveHooks;
  // Every message is gone with its last holder.
  EXPECT_EQ(KVG::KVMsg::GetLiveCount(), 0);
}

// Looked up by name first, so the objects of one test share a block. TearDown deletes the data
// blocks, so the next test makes its own.
KVG::KVGameObjData *testObjData()
{
  if (auto *data = dynamic_cast<KVG::KVGameObjData *>(Sim::findObject("TestObjData")))
    return data;
  auto *data = new KVG::KVGameObjData;
  data->assignId();
  if (!data->registerObjectWithName("TestObjData")) {
    delete data;
    return nullptr;
  }
  return data;
}

TestObj *ObjTest::makeObject(S32 team)
{
  TestObj *object = new TestObj;
  // Data block and team are set before registration, so they are in place when the object is added
  // to the sim.
  object->setDataBlock(testObjData());
  object->SetTeam(team);
  EXPECT_TRUE(object->registerObject());
  Sim::getRootGroup()->addObject(object);
  return object;
}

CountingCmp *ObjTest::makeComponent(S32 cid)
{
  CountingCmp *component = new CountingCmp;
  component->mId = cid;
  EXPECT_TRUE(component->registerObject());
  Sim::getRootGroup()->addObject(component);
  return component;
}

void PairTest::TearDown()
{
  // Messages still queued on a connection go with it.
  if (mServer && mUdp)
    mServer->deleteObject();
  if (mClient)
    mClient->deleteObject();
  mClient = nullptr;
  mServer = nullptr;
  if (mUdp) {
    Net::setEventSink(nullptr);
    Net::shutdown();
  }
  delete mRelay;
  mRelay = nullptr;
  // Comes last because the connections are sim objects and have to be gone before the base class
  // shuts the sim down.
  ObjTest::TearDown();
}

void PairTest::connectLocal()
{
  mClient = new MsgConnection;
  ASSERT_TRUE(mClient->registerObject());
  Sim::getRootGroup()->addObject(mClient);
  ASSERT_STREQ(mClient->connectLocal(), "");
  mServer = static_cast<MsgConnection *>(mClient->getRemoteConnection());
}

void PairTest::connectUdp()
{
  // Set before the first step that can fail, so TearDown shuts the network down even after a
  // partial connect.
  mUdp = true;
  ASSERT_TRUE(Net::init());
  const U16 port = freeUdpPort();
  ASSERT_TRUE(Net::openPort(port));
  Net::setEventSink(NetInterface::datagramSink);
  mNet->setAllowsConnections(true);
  mClient = new MsgConnection;
  ASSERT_TRUE(mClient->registerObject());
  Sim::getRootGroup()->addObject(mClient);
  mRelay = new UdpRelay(port);
  mClient->connect(("127.0.0.1:" + std::to_string(mRelay->portA)).c_str());
  // The two ends are established at different moments, so the wait covers both. Ghosting may still
  // be unconfirmed when this returns.
  ASSERT_TRUE(pumpUntil([&] { return mClient->isEstablished() && MsgConnection::lastServerEnd; }));
  mServer = MsgConnection::lastServerEnd;
}

void PairTest::pump()
{
  Platform::advanceTime(32);
  Sim::advanceToTime(Platform::getVirtualMilliseconds());
  if (mUdp)
    Net::process();
  mNet->processServerConnections();
  mNet->processClientConnections();
  if (mServer)
    mServer->sendNow();
  if (mClient)
    mClient->sendNow();
  // Sits between the sends and the second Net::process, so a packet sent in this round can also
  // arrive in it.
  if (mRelay)
    mRelay->pass();
  if (mUdp)
    Net::process();
  if (mRouter->IsStarted())
    mRouter->DispatchPostedMsgs();
}

// Checks before each pump and once more after the last: a limit of 2 means at most two pumps and
// three checks. The default 500 pumps of 32 ms cover 16000 ms of virtual time.
bool PairTest::pumpUntil(const std::function<bool()> &done, U32 limit)
{
  for (U32 i = 0; i < limit; ++i) {
    if (done())
      return true;
    pump();
  }
  return done();
}

// The object must be a NetObject, as the cast is unchecked. The result is null while the server
// has no ghost index for it, and also while the client cannot resolve that index yet.
KVG::KVGameObj *PairTest::ghostOf(SimObject *object)
{
  const S32 index = mServer->getGhostIndex(static_cast<NetObject *>(object));
  return index < 0 ? nullptr : dynamic_cast<KVG::KVGameObj *>(mClient->resolveGhost(index));
}

std::string callFunction(std::vector<std::string> args)
{
  // The pointers refer to the strings in args, which is a copy that lives until the call returns.
  // The first one is the function's name.
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(S32(argv.size()), argv.data());
}

std::string evalScript(const std::string &script) { return Con::evaluate(script.c_str(), false, nullptr); }
