// kvnetpeer: one end of a connection over UDP on the loopback address, for
// the two-process network test. Every console line goes to stdout.
//
//   kvnetpeer server <port> [--drop-challenges n] [--exit-after-drops n]
//   kvnetpeer client <server port>
//   common options: [--time-scale n] (virtual ms per real ms) [--deadline ms]
//                   [--dir folder] (works there, with the mod path "data")
//   client option:  [--download name,name...] (fetches the files, then ends)
//
// The server answers handshakes (dropping the first n challenge requests)
// and echoes the command "Hello" back as "Echo"; it ends after n connections
// were dropped by their peers. The client connects, sends "Hello", waits for
// the echo, replaces its connection with a new one without a word, and
// disconnects that one with the reason "client done".
//
// Exit codes: 0 done, 1 bad arguments or start-up, 2 deadline passed.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"
#include "sim/netStringTable.h"
#include "sim/remoteCommand.h"

// Drops a connection once the packet that failed is done with.
class DropEvent : public SimEvent {
public:
  explicit DropEvent(const char *reason) : mReason(reason) {}
  void process(SimObject *object) override
  {
    NetConnection *connection = static_cast<NetConnection *>(object);
    connection->sendDisconnectPacket(mReason.c_str());
    connection->deleteObject();
  }

private:
  std::string mReason;
};

// What a game connection does when established, and a line for each fate.
class PeerConnection : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(PeerConnection);

  bool canBeCreatedRemotely() override { return true; }
  void onConnectionEstablished(bool isInitiator) override
  {
    Con::printf("peer: established %s", isInitiator ? "client" : "server");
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
  }
  void onConnectionDropped(const char *reason) override
  {
    Con::printf("peer: dropped %s", reason);
    smDrops++;
  }
  void onConnectionTimedOut() override { Con::printf("peer: timed out"); }
  void onConnectRequestTimedOut() override { Con::printf("peer: request timed out"); }
  void onConnectRequestRejected(const char *reason) override { Con::printf("peer: rejected %s", reason); }
  void onConnectionError(const char *error) override
  {
    Con::printf("peer: error %s", error);
    Sim::postEvent(this, new DropEvent(error), Sim::getCurrentTime());
  }
  void onRemove() override
  {
    Con::printf("peer: removed");
    Parent::onRemove();
  }
  void resumeAfterDownload() override
  {
    Con::printf("peer: download done %u", getDownloadedFileCount());
    smDownloadDone = true;
  }

  static S32 smDrops;
  static bool smDownloadDone;
};
IMPLEMENT_CONOBJECT(PeerConnection);
S32 PeerConnection::smDrops = 0;
bool PeerConnection::smDownloadDone = false;

namespace {

U32 gTimeScale = 1;
U32 gLastReal = 0;
U32 gDeadline = 0;
S32 gChallengesToDrop = 0;
bool gEchoed = false;
NetInterface *gNet = nullptr;

void printLine(ConsoleLogEntry::Level, const char *line)
{
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void filteringSink(const void *record)
{
  const DatagramEvent *event = static_cast<const DatagramEvent *>(record);
  if (event->type == Net::DatagramEventType && event->size > DatagramEvent::HeaderSize &&
      event->data[0] == NetInterface::ConnectChallengeRequest && gChallengesToDrop > 0) {
    gChallengesToDrop--;
    Con::printf("peer: dropped a challenge request");
    return;
  }
  NetInterface::datagramSink(record);
}

// One pass of the main loop: the clocks, the socket, the connections.
void step()
{
  const U32 real = Platform::getRealMilliseconds();
  const U32 delta = (real - gLastReal) * gTimeScale;
  gLastReal = real;
  if (delta) {
    Platform::advanceTime(delta);
    Sim::advanceToTime(Platform::getVirtualMilliseconds());
  }
  Net::process();
  gNet->processServerConnections();
  gNet->processClientConnections();
  gNet->checkTimeouts();
  std::this_thread::yield();
}

bool runUntil(const std::function<bool()> &done)
{
  while (!done()) {
    if (Platform::getRealMilliseconds() > gDeadline) {
      Con::printf("peer: deadline");
      return false;
    }
    step();
  }
  return true;
}

std::string tag(const char *text)
{
  const char *argv[] = {"addTaggedString", text};
  return Con::executeFunction(2, argv);
}

PeerConnection *connectTo(const std::string &address)
{
  PeerConnection *connection = new PeerConnection;
  connection->registerObject();
  Sim::getRootGroup()->addObject(connection);
  connection->connect(address.c_str());
  return connection;
}

int runServer(S32 dropsToEnd)
{
  Con::printf("peer: listening");
  if (!runUntil([&] { return PeerConnection::smDrops >= dropsToEnd; }))
    return 2;
  // The last packets of the others may still be in flight; nothing waits.
  Con::printf("peer: server done");
  return 0;
}

int runClient(U16 serverPort, const std::vector<std::string> &downloads)
{
  const std::string address = "127.0.0.1:" + std::to_string(serverPort);
  SimObjectPtr<NetConnection> first = connectTo(address);
  if (!runUntil([&] { return first.isNull() || first->isEstablished(); }) || first.isNull())
    return 2;

  if (!downloads.empty()) {
    for (const std::string &name : downloads)
      first->addMissingFile(name.c_str());
    first->startNextFileDownload();
    if (!runUntil([&] { return first.isNull() || PeerConnection::smDownloadDone; }) || first.isNull())
      return 2;
    first->sendDisconnectPacket("client done");
    first->deleteObject();
    Con::printf("peer: client done");
    return 0;
  }

  const std::string hello = tag("Hello");
  const char *command[] = {"commandToServer", hello.c_str(), "x"};
  Con::executeFunction(3, command);
  if (!runUntil([] { return gEchoed; }))
    return 2;

  // A restarted client: the old connection goes without a word, the new one
  // comes from the same address with a later sequence.
  first->deleteObject();
  const U32 later = Platform::getVirtualMilliseconds() + 1;
  if (!runUntil([&] { return Platform::getVirtualMilliseconds() > later; }))
    return 2;
  SimObjectPtr<NetConnection> second = connectTo(address);
  if (!runUntil([&] { return second.isNull() || second->isEstablished(); }) || second.isNull())
    return 2;

  second->sendDisconnectPacket("client done");
  second->deleteObject();
  Con::printf("peer: client done");
  return 0;
}

} // namespace

// The server's command, echoed back to the calling client.
ConsoleFunction(serverCmdHello, void, 3, 3, "")
{
  Con::printf("peer: serverCmdHello %s", argv[2]);
  const std::string echo = tag("Echo");
  const char *command[] = {"commandToClient", argv[1], echo.c_str(), argv[2]};
  Con::executeFunction(4, command);
}

ConsoleFunction(clientCmdEcho, void, 2, 2, "")
{
  Con::printf("peer: echo %s", argv[1]);
  gEchoed = true;
}

int main(int argc, char **argv)
{
  if (argc < 3 || (std::strcmp(argv[1], "server") && std::strcmp(argv[1], "client"))) {
    std::fprintf(stderr, "usage: kvnetpeer server|client <port> [options]\n");
    return 1;
  }
  const bool server = !std::strcmp(argv[1], "server");
  const U16 port = U16(std::atoi(argv[2]));
  S32 dropsToEnd = 1;
  U32 deadline = 20000;
  std::string folder;
  std::vector<std::string> downloads;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const S32 value = std::atoi(argv[i + 1]);
    if (option == "--dir")
      folder = argv[i + 1];
    else if (option == "--download") {
      std::string list = argv[i + 1];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at)
          downloads.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else if (option == "--drop-challenges")
      gChallengesToDrop = value;
    else if (option == "--exit-after-drops")
      dropsToEnd = value;
    else if (option == "--time-scale")
      gTimeScale = U32(value > 0 ? value : 1);
    else if (option == "--deadline")
      deadline = U32(value);
  }

  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "kvnetpeer: no folder %s\n", folder.c_str());
    return 1;
  }
  Con::init();
  Con::addConsumer(printLine);
  ResManager::create();
  const char *modPaths[] = {"data"};
  ResourceManager->setModPaths(1, modPaths);
  NetConnection::consoleInit();
  RemoteCommandEvent::consoleInit();
  NetStringTable::create();
  Sim::init();
  gNet = new NetInterface;
  Net::setEventSink(filteringSink);
  int result = 1;
  if (Net::init() && Net::openPort(server ? port : 0)) {
    gLastReal = Platform::getRealMilliseconds();
    gDeadline = gLastReal + deadline;
    result = server ? runServer(dropsToEnd) : runClient(port, downloads);
  }
  Net::setEventSink(nullptr);
  Sim::shutdown();
  delete gNet;
  NetStringTable::destroy();
  ResManager::destroy();
  Con::shutdown();
  return result;
}
