// Server query packets over loopback: the answers of a server (with their
// limits), the master list and heartbeat, and the browser finding this very
// process as a server through a stand-in master.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "game/demoGame.h"
#include "game/mainInternal.h"
#include "game/net/serverQuery.h"
#include "gameTestEnv.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "support/childProcess.h"

namespace {

// Binding with port zero makes the kernel pick an unused port, and getsockname reads the number
// back. The socket is closed before the return so that Net::openPort or the child process can bind
// the same number.
U16 freeUdpPort()
{
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  socklen_t size = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr *>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

// A plain UDP socket on loopback: a client, or a stand-in master server.
class Peer {
public:
  Peer()
  {
    // The socket stays bound for the life of the object, unlike the one in freeUdpPort. Its port
    // can therefore be written into a Pref::Master variable and still belong to this peer when the
    // answer comes.
    mSocket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(mSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(mSocket, reinterpret_cast<sockaddr *>(&address), &size);
    mPort = ntohs(address.sin_port);
  }
  ~Peer() { close(mSocket); }
  U16 port() const { return mPort; }
  // Datagrams leave from the bound socket, so the receiver sees this peer's own port as the
  // sender. The tests rely on that to tell a listed master from a stranger.
  void sendTo(U16 port, const std::vector<U8> &bytes)
  {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(mSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
  }
  // The next datagram, or empty when none comes while the pump runs.
  std::vector<U8> receive(const std::function<void()> &pump, U32 rounds = 50)
  {
    // One round pumps once and then waits up to 2 ms for a datagram. With the fixture's pump, the
    // default 50 rounds pass 500 ms of virtual time but wait at most about 100 ms on the socket.
    for (U32 i = 0; i < rounds; ++i) {
      pump();
      pollfd fd = {mSocket, POLLIN, 0};
      if (poll(&fd, 1, 2) > 0) {
        // No UDP datagram is larger than this buffer, so recv cannot cut one short and the size
        // checks in the tests see the true length.
        std::vector<U8> bytes(65536);
        const ssize_t got = recv(mSocket, bytes.data(), bytes.size(), 0);
        // A failed receive gives an empty vector, which callers treat the same as no datagram.
        bytes.resize(got > 0 ? size_t(got) : 0);
        return bytes;
      }
    }
    return {};
  }

private:
  int mSocket = -1;
  U16 mPort = 0;
};

// Builds the six-byte header that the tests' packets begin with: type, flags, then the key with
// its low byte first. The key 0x00030007 goes out as 07 00 03 00.
std::vector<U8> request(U8 type, U8 flags, U32 key)
{
  std::vector<U8> bytes = {type, flags};
  for (U32 i = 0; i < 4; ++i)
    bytes.push_back(U8(key >> (8 * i)));
  return bytes;
}

// This process is the server under test, listening on mPort, and also the browser that queries
// others. Nothing moves by itself: packets are handled and time passes when a test calls pump,
// directly or through receive and pumpUntil. Script callbacks write what they are told into global
// variables, which the tests then read.
class ServerQueryTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Net::init());
    EngineMain::installEngineServices();
    mPort = freeUdpPort();
    ASSERT_TRUE(Net::openPort(mPort));
    // The answer limits are kept outside the fixture, so a burst sent by one test would otherwise
    // leave the next one without answers.
    ServerQuery::resetAnswerLimits();
    // Clears Pref::Master0 to Pref::Master9, so that a query or heartbeat reaches just the masters
    // a test names itself.
    for (U32 i = 0; i < 10; ++i)
      Con::setVariable(("Pref::Master" + std::to_string(i)).c_str(), "");
    Con::setVariable("Server::ServerType", "MultiPlayer");
    // Longer than the 24 characters a ping answer carries, so that the ping test can see it cut.
    Con::setVariable("Pref::Server::Name", "Valley of the Twelve Houses, east");
    Con::setVariable("Server::GameType", "Town");
    Con::setVariable("Server::MissionType", "Build");
    Con::setVariable("Server::MissionName", "demo.mis");
    Con::setVariable("Server::PlayerCount", "2");
    Con::setVariable("Pref::Server::MaxPlayers", "8");
    Con::setVariable("Server::BotCount", "1");
    Con::setVariable("Pref::Server::Info", "A quiet valley");
    Con::setVariable("Server::Dedicated", "1");
    Con::setVariable("Pref::Server::Password", "");
    // The status callback appends "[status message]" to $queryLog, which is why tests look for
    // "[done" to learn that a query has ended. $types records clears and additions in order, so a
    // second list of types would show up as a second "[clear]".
    Con::evaluate("function onServerInfoQuery() { return $serverState; }"
                  "function onServerQueryStatus(%s, %m, %v) { $queryLog = $queryLog @ \"[\" @ %s @ \" \" @ %m @ \"]\"; }"
                  "function onClearGameTypes() { $types = $types @ \"[clear]\"; }"
                  "function onAddGameType(%t) { $types = $types @ \"[\" @ %t @ \"]\"; }"
                  "function onClearMissionTypes() {} function onAddMissionType(%t) {}");
    Con::setVariable("serverState", "Building");
    Con::setVariable("queryLog", "");
    Con::setVariable("types", "");
  }
  void TearDown() override
  {
    // Queries and the heartbeat are stopped while the network is still up; Net::shutdown comes
    // last.
    Con::evaluate("cancelServerQuery(); stopHeartbeat();");
    Net::shutdown();
  }

  // Socket layer, events and 10 ms of virtual and sim time.
  void pump()
  {
    // Packets are taken from the socket first, then handled as events, and the clock moves last.
    // Sim events that fall due, such as a repeated request, therefore run after the packets
    // already waiting have been dealt with.
    Net::process();
    game.processEvents();
    Platform::advanceTime(mRealTime ? 1 : 10);
    Sim::advanceToTime(Platform::getVirtualMilliseconds());
  }
  std::function<void()> pumper()
  {
    return [this] { pump(); };
  }
  // The condition is tested before each pump and once more after the last, so a result produced by
  // the final round still counts. The default 2000 rounds cover 20 s of virtual time in about a
  // second of sleeping; in real-time mode 20000 rounds take at least 20 s by either clock.
  bool pumpUntil(const std::function<bool()> &done, U32 rounds = 2000)
  {
    for (U32 i = 0; i < rounds; ++i) {
      if (done())
        return true;
      pump();
      usleep(mRealTime ? 1000 : 500);
    }
    return done();
  }

  // Members are built in this order and destroyed in reverse, so the managers exist before the
  // game and the net interface and outlive both.
  StandInManagers managers;
  DemoGame game;
  DemoNetInterface net;
  U16 mPort = 0;
  // Virtual time keeps pace with the clock (another process takes part).
  bool mRealTime = false;

  // A game process serving queries (data/queryServer.cs), which asks this
  // one back; its output so far in out.
  bool startSecondProcess(std::string &out)
  {
    mChildPort = freeUdpPort();
    mChild = std::make_unique<ChildProcess>(
        std::vector<std::string>{KV_GAME_EXE, KV_TEST_DATA_DIR "/queryServer.cs", std::to_string(mChildPort),
                                 std::to_string(mPort)},
        ChildOptions{false, true, {{"SDL_VIDEODRIVER", "offscreen"}}});
    // Set before the first wait, since from here on timeouts must leave the child real time to
    // answer. At 10 ms of virtual time a round, a query could give up long before the other
    // process had run. It stays set for the rest of the test; the next test gets a new fixture.
    mRealTime = true;
    // False when the child cannot be started or when "Q: up" does not appear within 20000 rounds.
    // The output read so far stays in out, for the failure message.
    return mChild->started() && pumpUntil([&] {
             mChild->readAvailable(out);
             return out.find("Q: up") != std::string::npos;
           }, 20000);
  }
  std::unique_ptr<ChildProcess> mChild;
  U16 mChildPort = 0;
};

// Reads an answer's header and leaves the stream at its body.
struct Answer {
  explicit Answer(std::vector<U8> &bytes) : stream(bytes.data(), S32(bytes.size()))
  {
    stream.read(&type);
    stream.read(&flags);
    stream.read(&key);
  }
  // Reads the short form: one length byte, then that many characters with no terminator. Each read
  // moves the stream on, so fields must be taken in the order they were written.
  std::string shortText()
  {
    U8 length = 0;
    stream.read(&length);
    std::string text(length, 0);
    stream.read(length, text.data());
    return text;
  }
  // Reads the stream's own string coding, used in answers to requests without flag 2. The buffer
  // holds 255 characters and the terminator.
  std::string codedText()
  {
    char text[256];
    stream.readString(text);
    return text;
  }
  BitStream stream;
  // These initial values are set before the constructor's body runs, so they do not overwrite what
  // it reads from the header.
  U8 type = 0, flags = 0;
  U32 key = 0;
};

TEST_F(ServerQueryTest, PingAndInfoAnswersCarryTheServersState)
{
  Peer client;
  client.sendTo(mPort, request(ServerQuery::GamePingRequest, 0, 0x00030007));
  std::vector<U8> bytes = client.receive(pumper());
  ASSERT_FALSE(bytes.empty());
  Answer ping(bytes);
  EXPECT_EQ(ping.type, ServerQuery::GamePingResponse);
  // The answer repeats the key of the request, which lets an asker match the two.
  EXPECT_EQ(ping.key, 0x00030007u);
  EXPECT_EQ(ping.codedText(), "VER1");
  U32 current = 0, minimum = 0, version = 0;
  ping.stream.read(&current);
  ping.stream.read(&minimum);
  ping.stream.read(&version);
  EXPECT_EQ(current, 12u);
  EXPECT_EQ(minimum, 12u);
  EXPECT_EQ(version, 1500u);
  EXPECT_EQ(ping.codedText(), "Valley of the Twelve Hou");

  // Flag 2: short texts.
  client.sendTo(mPort, request(ServerQuery::GamePingRequest, 2, 9));
  bytes = client.receive(pumper());
  // Six header bytes, one length byte and the four letters of VER1 make 11, the least the
  // comparison below may touch.
  ASSERT_GE(bytes.size(), 11u);
  EXPECT_EQ(std::vector<U8>(bytes.begin() + 6, bytes.begin() + 11), (std::vector<U8>{4, 'V', 'E', 'R', '1'}));

  client.sendTo(mPort, request(ServerQuery::GameInfoRequest, 2, 10));
  bytes = client.receive(pumper());
  ASSERT_FALSE(bytes.empty());
  Answer info(bytes);
  EXPECT_EQ(info.type, ServerQuery::GameInfoResponse);
  EXPECT_EQ(info.shortText(), "Town");
  EXPECT_EQ(info.shortText(), "Build");
  EXPECT_EQ(info.shortText(), "demo.mis");
  U8 status = 0, players = 0, maxPlayers = 0, bots = 0;
  U16 cpu = 0;
  info.stream.read(&status);
  info.stream.read(&players);
  info.stream.read(&maxPlayers);
  info.stream.read(&bots);
  // Read to bring the stream to the next field; the value depends on the machine and is not
  // checked.
  info.stream.read(&cpu);
  // The fixture sets Server::Dedicated to 1 and leaves the password empty, which gives a status of
  // 1.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(players, 2);
  EXPECT_EQ(maxPlayers, 8);
  EXPECT_EQ(bots, 1);
  EXPECT_EQ(info.shortText(), "A quiet valley");
  // The state text has a 16-bit length where the other short texts have a single byte, so it may
  // run past 255 characters. "Building" gives 8.
  U16 stateLength = 0;
  info.stream.read(&stateLength);
  EXPECT_EQ(stateLength, 8);
}

TEST_F(ServerQueryTest, RequestsThatGetNoAnswer)
{
  struct Case {
    const char *what;
    std::vector<U8> bytes;
    std::function<void()> setup;
  };
  std::vector<U8> padded = request(ServerQuery::GameInfoRequest, 0, 1);
  // The six header bytes are followed by 58 zero bytes, a body that an info request must not have.
  padded.resize(64);
  const Case cases[] = {
      {"flag 1 ping", request(ServerQuery::GamePingRequest, 1, 1), [] {}},
      {"flag 1 info", request(ServerQuery::GameInfoRequest, 1, 1), [] {}},
      {"a single-player server's ping", request(ServerQuery::GamePingRequest, 0, 1),
       [] { Con::setVariable("Server::ServerType", "singleplayer"); }},
      {"connections not allowed", request(ServerQuery::GameInfoRequest, 0, 1),
       [this] { net.setAllowsConnections(false); }},
      {"a request with a body", padded, [] {}},
      {"a cut request", std::vector<U8>{ServerQuery::GamePingRequest, 0, 1}, [] {}},
      {"master info from a machine that is no master", request(ServerQuery::GameMasterInfoRequest, 0, 1), [] {}},
      {"an odd type", request(15, 0, 1), [] {}},
  };
  // Both settings that a setup may change are put back after each case, so one case cannot be the
  // reason for the silence of the next.
  for (const Case &c : cases) {
    c.setup();
    Peer client;
    client.sendTo(mPort, c.bytes);
    EXPECT_TRUE(client.receive(pumper(), 20).empty()) << c.what;
    Con::setVariable("Server::ServerType", "MultiPlayer");
    net.setAllowsConnections(true);
  }
  // A single-player server still answers info requests.
  Con::setVariable("Server::ServerType", "SinglePlayer");
  // This answer also shows that the server was listening all along, so the silence above came from
  // the requests themselves.
  Peer client;
  client.sendTo(mPort, request(ServerQuery::GameInfoRequest, 0, 1));
  EXPECT_FALSE(client.receive(pumper()).empty());
}

TEST_F(ServerQueryTest, AnswersAreLimitedInSizeAndPerAddress)
{
  // Far longer than an answer may be, yet within the 16-bit length of the state text.
  Con::setVariable("serverState", std::string(60000, 's').c_str());
  Peer client;
  // A burst: only the first few are answered.
  for (U32 i = 0; i < 40; ++i)
    client.sendTo(mPort, request(ServerQuery::GameInfoRequest, 0, i));
  for (U32 i = 0; i < 20; ++i)
    pump();
  std::vector<std::vector<U8>> answers;
  for (;;) {
    // Drained with an empty pump: no virtual time passes and no further request is handled while
    // the answers are counted.
    std::vector<U8> bytes = client.receive([] {}, 3);
    if (bytes.empty())
      break;
    answers.push_back(bytes);
  }
  ASSERT_EQ(answers.size(), size_t(ServerQuery::AnswerBurst));
  for (const std::vector<U8> &bytes : answers)
    EXPECT_LE(bytes.size(), size_t(ServerQuery::AnswerSizeLimit));

  // Time earns answers back.
  Platform::advanceTime(ServerQuery::AnswerInterval * 2);
  U32 more = 0;
  for (U32 i = 0; i < 5; ++i) {
    client.sendTo(mPort, request(ServerQuery::GamePingRequest, 0, i));
    if (!client.receive(pumper(), 5).empty())
      more++;
  }
  // The jump of two intervals earns at least two answers, and the pumps add a little more time.
  // Fewer than five shows that the limit still holds.
  EXPECT_GE(more, 2u);
  EXPECT_LE(more, 4u);
}

TEST_F(ServerQueryTest, MasterListMasterInfoAndHeartbeat)
{
  Peer master;
  const std::string masterText = "2:IP:127.0.0.1:" + std::to_string(master.port());
  Con::setVariable("Pref::Master0", "0:IP:127.0.0.1:28002");
  Con::setVariable("Pref::Master1", masterText.c_str());
  Con::setVariable("Pref::Master2", "3");
  Con::setVariable("Pref::Master3", "1:not an address at all");
  LineCapture lines;
  Vector<ServerQuery::MasterServerEntry> list = ServerQuery::getMasterServerList();
  // One entry of four is left: region 0 is refused, "3" has no address, and the text after "1:"
  // does not parse as one.
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].region, 2);
  EXPECT_EQ(list[0].address.port, master.port());
  EXPECT_TRUE(lines.contains("Bad master server address: 0:IP:127.0.0.1:28002"));
  EXPECT_TRUE(lines.contains("Bad master server address: 3"));

  // Master info: two ids listed for four players.
  Con::setVariable("Server::PlayerCount", "4");
  Con::setVariable("Server::GuidList", "101\t202");
  // This peer's port is in Pref::Master1, so its request is answered, while the same request from
  // an unlisted peer gets nothing.
  master.sendTo(mPort, request(ServerQuery::GameMasterInfoRequest, 0, 77));
  std::vector<U8> bytes = master.receive(pumper());
  ASSERT_FALSE(bytes.empty());
  Answer info(bytes);
  EXPECT_EQ(info.type, ServerQuery::GameMasterInfoResponse);
  EXPECT_EQ(info.key, 77u);
  EXPECT_EQ(info.shortText(), "Town");
  EXPECT_EQ(info.shortText(), "Build");
  U8 maxPlayers = 0, status = 0, bots = 0, players = 0;
  U32 region = 0, version = 0, cpu = 0;
  info.stream.read(&maxPlayers);
  info.stream.read(&region);
  info.stream.read(&version);
  info.stream.read(&status);
  info.stream.read(&bots);
  info.stream.read(&cpu);
  info.stream.read(&players);
  // The player count says how many ids follow, so it must be right before they are read.
  ASSERT_EQ(players, 4);
  std::vector<U32> ids(4);
  for (U32 &id : ids)
    info.stream.read(&id);
  // Two ids are known for four players, and the remaining places are filled with zeros.
  EXPECT_EQ(ids, (std::vector<U32>{101, 202, 0, 0}));
  // A clear error flag shows that all four ids were really in the packet and not read past its
  // end.
  EXPECT_FALSE(info.stream.getErrorFlag());

  // Start then stop: one heartbeat, none after two minutes.
  Con::evaluate("startHeartbeat(); stopHeartbeat();");
  bytes = master.receive(pumper());
  ASSERT_EQ(bytes.size(), 6u);
  EXPECT_EQ(bytes[0], ServerQuery::GameHeartbeat);
  // Jumps past the next heartbeat and runs whatever the sim has scheduled by then. A heartbeat
  // that stopHeartbeat had left pending would be sent here.
  Platform::advanceTime(ServerQuery::HeartbeatInterval + 1000);
  Sim::advanceToTime(Platform::getVirtualMilliseconds());
  EXPECT_TRUE(master.receive(pumper(), 20).empty());
}

std::string joined(const LineCapture &lines)
{
  std::string text;
  for (const std::string &line : lines.lines())
    text += line + "\n";
  return text;
}

// A stand-in master's list packet naming servers on loopback.
std::vector<U8> listPacket(U32 key, U8 index, U8 count, const std::vector<U16> &ports)
{
  // After the header come the packet's index, the number of packets and a 16-bit server count
  // whose high byte stays zero, so at most 255 servers fit. Each server adds four address bytes
  // and its port, low byte first: port 28000 is 60 6D in hex. One server makes a packet of 16
  // bytes.
  std::vector<U8> bytes = request(ServerQuery::MasterServerListResponse, 0, key);
  bytes.push_back(index);
  bytes.push_back(count);
  bytes.push_back(U8(ports.size()));
  bytes.push_back(0);
  for (U16 port : ports) {
    for (U8 b : {127, 0, 0, 1})
      bytes.push_back(b);
    bytes.push_back(U8(port));
    bytes.push_back(U8(port >> 8));
  }
  return bytes;
}

TEST_F(ServerQueryTest, TheBrowserListsAServerOfAMastersListWithItsFilters)
{
  std::string out;
  ASSERT_TRUE(startSecondProcess(out)) << out;
  Peer master;
  Con::setVariable("Pref::Master0", ("1:IP:127.0.0.1:" + std::to_string(master.port())).c_str());

  struct Case {
    const char *gameType;
    const char *filterFlags;
    size_t listed;
    const char *line;
  };
  // The second process is a "Town" server that is not dedicated. The last two cases therefore drop
  // it, one by its flags and one by its game type, and each names the console message that must
  // give the reason.
  const Case cases[] = {
      {"Town", "0", 1, ""},
      {"TOWN", "2", 1, ""}, // any case; without a password
      {"any", "1", 0, "filtered out by dedicated flag."},
      {"Battle", "0", 0, "filtered out by rules set. (Battle:Town)"},
  };
  for (const Case &c : cases) {
    Con::setVariable("queryLog", "");
    LineCapture lines;
    // Through locals, as the browser's scripts call it; the status callback
    // makes a text longer than any before, so that the script's string stack
    // grows (and moves) while the query still needs its arguments.
    Con::evaluate("function onServerQueryStatus(%s, %m, %v) {"
                  "  if (%s $= \"start\") { %b = \"x\"; if ($grow < 3) $grow++; for (%i = 0; %i < 18 + $grow; %i++) %b = %b @ %b; }"
                  "  $queryLog = $queryLog @ \"[\" @ %s @ \" \" @ %m @ \"]\"; }");
    Con::evaluate((std::string("function askMaster(%g, %f) { %m = \"any\"; queryMasterServer(0, %g, %m, 0, 255, 16, -1, "
                               "0, 0, %f); } askMaster(\"") +
                   c.gameType + "\", " + c.filterFlags + ");")
                      .c_str());
    std::vector<U8> ask = master.receive(pumper());
    ASSERT_GE(ask.size(), 7u) << c.gameType;
    Answer header(ask);
    EXPECT_EQ(header.type, ServerQuery::MasterServerListRequest);
    // Byte 6 is the packet index. The first request carries 255 there, while a request for a lost
    // packet carries that packet's index.
    EXPECT_EQ(ask[6], 255);
    // The filter as the script gave it, not the status callback's text:
    // game type, mission type, then the player counts.
    const std::string gameType = c.gameType;
    // Eight bytes lead up to the game type's letters, then come a length byte, the three letters
    // of "any" and two player counts. For "Town" that is 18 bytes, with the mission type's length
    // at 12 and the counts at 16 and 17.
    ASSERT_GE(ask.size(), 8 + gameType.size() + 1 + 3 + 2);
    EXPECT_EQ(std::string(ask.begin() + 8, ask.begin() + 8 + ask[7]), gameType);
    const size_t mission = 8 + ask[7];
    EXPECT_EQ(std::string(ask.begin() + S32(mission) + 1, ask.begin() + S32(mission) + 1 + ask[mission]), "any");
    EXPECT_EQ(ask[mission + 4], 0);
    EXPECT_EQ(ask[mission + 5], 255);

    // Game types from the master asked are taken; from another sender not.
    Con::setVariable("types", "");
    std::vector<U8> types = request(ServerQuery::GameTypesResponse, 0, 0);
    // One game type with a four-letter name, followed by a count of zero mission types.
    for (U8 b : {U8(1), U8(4), U8('T'), U8('o'), U8('w'), U8('n'), U8(0)})
      types.push_back(b);
    Peer stranger;
    // The stranger sends first, so its packet would already be in $types if it were accepted. The
    // extra pumps below give a late one time to show as well.
    stranger.sendTo(mPort, types);
    master.sendTo(mPort, types);
    ASSERT_TRUE(pumpUntil([] { return std::string(Con::getVariable("types")).size() > 0; }));
    for (U32 i = 0; i < 10; ++i)
      pump();
    EXPECT_EQ(std::string(Con::getVariable("types")), "[clear][Town]");

    // Answered to the latest request (the master step asks again every 2 s).
    U32 key = header.key;
    for (std::vector<U8> later = master.receive([] {}, 1); !later.empty(); later = master.receive([] {}, 1))
      key = Answer(later).key;
    master.sendTo(mPort, listPacket(key, 0, 1, {mChildPort}));
    // The server named in the list is a real process that has to be asked and has to answer, hence
    // the long limit.
    ASSERT_TRUE(pumpUntil([] { return std::string(Con::getVariable("queryLog")).find("[done") != std::string::npos; },
                          20000))
        << Con::getVariable("queryLog") << "\n" << joined(lines);
    const S32 count = dAtoi(Con::evaluate("return getServerCount();"));
    ASSERT_EQ(size_t(count), c.listed) << c.gameType << "\n" << joined(lines);
    if (c.line[0]) {
      EXPECT_TRUE(lines.mentions(c.line)) << c.gameType;
    }
    // A server that was filtered out leaves no entry to select.
    if (!count)
      continue;
    EXPECT_EQ(std::string(Con::evaluate("return setServerInfo(0);")), "1");
    EXPECT_EQ(std::string(Con::getVariable("ServerInfo::Name")), "Second process");
    EXPECT_EQ(std::string(Con::getVariable("ServerInfo::MissionName")), "valley");
    EXPECT_EQ(std::string(Con::getVariable("ServerInfo::State")), "Ready");
    EXPECT_EQ(std::string(Con::getVariable("ServerInfo::Address")), "IP:127.0.0.1:" + std::to_string(mChildPort));
    EXPECT_EQ(std::string(Con::getVariable("ServerInfo::Dedicated")), "0");
    EXPECT_NE(std::string(Con::getVariable("queryLog")).find("[done One server found.]"), std::string::npos);
  }
  EXPECT_EQ(std::string(Con::evaluate("return setServerInfo(-1);")), "0");
  // The last case listed nothing, so this asks for entry 0 of an empty list; the call above tries
  // an index below the range.
  EXPECT_EQ(std::string(Con::evaluate("return setServerInfo(getServerCount());")), "0");
}

TEST_F(ServerQueryTest, TwoProcessesAnswerEachOthersQueries)
{
  std::string out;
  ASSERT_TRUE(startSecondProcess(out)) << out;
  // The filter of an earlier master query would apply: one that takes all.
  Con::evaluate("queryMasterServer(0, \"any\", \"any\", 0, 255, 16, -1, 0, 0, 0);");
  // Cleared after the query above, so that its own status messages cannot be taken for the end of
  // the one that follows.
  Con::setVariable("queryLog", "");
  Con::setVariable("Pref::Server::Name", "First process");
  Con::setVariable("serverState", "Running");
  LineCapture lines;
  Con::evaluate(("querySingleServer(\"IP:127.0.0.1:" + std::to_string(mChildPort) + "\", 0);").c_str());
  // Either process may finish first, so the wait needs both this side's "[done" and the child's
  // "Q: found" line. Pumping also answers the child's requests, which makes one loop serve both
  // directions.
  ASSERT_TRUE(pumpUntil([&] {
    mChild->readAvailable(out);
    return std::string(Con::getVariable("queryLog")).find("[done") != std::string::npos &&
           out.find("Q: found") != std::string::npos;
  }, 20000)) << joined(lines) << out;
  EXPECT_NE(out.find("Q: found First process / Running"), std::string::npos) << out;
  ASSERT_EQ(std::string(Con::evaluate("return getServerCount();")), "1") << joined(lines);
  EXPECT_EQ(std::string(Con::evaluate("return setServerInfo(0);")), "1");
  EXPECT_EQ(std::string(Con::getVariable("ServerInfo::Name")), "Second process");
  EXPECT_EQ(std::string(Con::getVariable("ServerInfo::State")), "Ready");
  EXPECT_EQ(std::string(Con::getVariable("ServerInfo::MissionName")), "valley");
  EXPECT_EQ(std::string(Con::getVariable("ServerInfo::PlayerCount")), "1");
}

TEST_F(ServerQueryTest, AServerListPacketThatGoesMissingIsAskedForAgain)
{
  // A list in three packets, the second lost: asked for again 1 s apart.
  Peer master;
  Con::setVariable("Pref::Master0", ("1:IP:127.0.0.1:" + std::to_string(master.port())).c_str());
  Con::evaluate("queryMasterServer(0, \"any\", \"any\", 0, 255, 16, -1, 0, 0, 0);");
  std::vector<U8> ask = master.receive(pumper());
  ASSERT_FALSE(ask.empty());
  Answer header(ask);
  LineCapture lines;
  master.sendTo(mPort, listPacket(header.key, 0, 3, {}));
  master.sendTo(mPort, listPacket(header.key, 2, 3, {}));
  // 400 rounds are 4 s of virtual time, enough for the one-second wait before a lost packet is
  // asked for again.
  std::vector<U8> again = master.receive(pumper(), 400);
  ASSERT_GE(again.size(), 7u);
  // The packet carries an index counted from zero, while the console message counts from one, so
  // index 1 is reported as #2.
  EXPECT_EQ(again[6], 1); // packet index 1
  EXPECT_TRUE(lines.contains("Rerequesting server list packet #2..."));
}

} // namespace
