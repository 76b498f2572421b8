/*
 * Tests the game connection from the connect request to the running game: a client and a server
 * end in one process exchange arguments, data blocks, ghosts and moves, while other tests feed
 * hand-written streams to a single end. Script handlers set up by the fixture record callbacks in
 * global variables, which the tests read after a call or after some frames. The full run goes in
 * order: connect, hand over data blocks, set the control object, start ghosting, then send moves.
 * The hand-written streams repeat the field order of the connection's readers and must change with
 * them.
 */
#include "gameBaseTestEnv.h"

#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/gameConnectionEvents.h"
#include "platform/platform.h"

// A connection class whose scripts answer connect requests; plain
// GameConnection has no handler in this binary.
class ScriptedConnection : public GameConnection {
public:
  typedef GameConnection Parent;
  DECLARE_CONOBJECT(ScriptedConnection);
};
IMPLEMENT_CONOBJECT(ScriptedConnection);

// A data block far larger than a packet, that checks what it gets back.
class BigData : public SimDataBlock {
public:
  typedef SimDataBlock Parent;
  DECLARE_CONOBJECT(BigData);
  void packData(BitStream *stream) override
  {
    for (U32 i = 0; i < kSize; ++i)
      stream->writeInt(S32(i & 0xFF), 8);
  }
  void unpackData(BitStream *stream) override
  {
    // Reset on each read, so intact reaches kSize only when one pass returns every byte in its
    // place with no stream error.
    intact = 0;
    for (U32 i = 0; i < kSize; ++i)
      intact += U32(stream->readInt(8)) == (i & 0xFF) && !stream->getErrorFlag();
  }
  static constexpr U32 kSize = 6000;
  U32 intact = 0;
};
IMPLEMENT_CO_DATABLOCK_V1(BigData);

namespace {

class GameConnectionTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    // The counters add 1 to what they hold, and the empty text they are cleared to below counts as
    // 0 in script arithmetic.
    eval("function GameConnection::onConnect(%c, %a, %b) { $connectArgs = %a @ \",\" @ %b; }"
         "function GameConnection::onConnectionAccepted(%c) { $accepted = %c; }"
         "function GameConnection::onDataBlocksDone(%c, %seq) { $handedOver = $handedOver + 1; $seq = %seq; }"
         "function GameConnection::initialControlSet(%c) { $controlSet = $controlSet + 1; }");
    // name + 1 drops the dollar sign, matching the names the tests use to read the variables.
    for (const char *name : {"$connectArgs", "$accepted", "$handedOver", "$seq", "$controlSet"})
      Con::setVariable(name + 1, "");
  }
  // Frames until the condition holds, at most limit of 32 ms each.
  bool framesUntil(const std::function<bool()> &done, U32 limit = 200)
  {
    // The condition is tested before each frame, so one that already holds costs no time. The
    // default limit is 200 x 32 ms = 6.4 s of game time.
    for (U32 i = 0; i < limit && !done(); ++i)
      frame(32);
    return done();
  }
};

TEST_F(GameConnectionTest, ALocalPairHandsOverDataBlocksAndRunsMoves)
{
  ShapeBaseData *data = makeDataBlock("PlayerData");
  TickObject *player = makeObject("player", data);

  GameConnection *client = new GameConnection;
  ASSERT_TRUE(client->registerObject());
  Sim::getRootGroup()->addObject(client);
  // The arguments are set before connecting because onConnect receives them during connectLocal.
  callMethod(client, {"setConnectArgs", "alice", "blue"});
  ASSERT_STREQ(client->connectLocal(), "");
  GameConnection *server = GameConnection::getLocalClientConnection();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(GameConnection::getConnectionToServer(), client);
  EXPECT_EQ(Con::getVariable("connectArgs"), std::string("alice,blue"));
  EXPECT_EQ(Con::getIntVariable("accepted"), S32(client->getId()));
  EXPECT_EQ(server->getGroup(), Sim::getClientGroup());

  // The local hand-over finishes inside the call: the script's count is read with no frame
  // between.
  callMethod(server, {"transmitDataBlocks", "7"});
  EXPECT_EQ(Con::getIntVariable("handedOver"), 1);
  EXPECT_EQ(Con::getIntVariable("seq"), 7);
  // Nothing changed: the second hand-over prepares nothing but still reports.
  callMethod(server, {"transmitDataBlocks", "8"});
  EXPECT_EQ(Con::getIntVariable("handedOver"), 2);

  ASSERT_EQ(callMethod(server, {"setControlObject", "player"}), "1");
  callMethod(server, {"activateGhosting"});
  // The client can point to its control object only once the player's ghost has arrived, which
  // takes some frames after ghosting starts.
  ASSERT_TRUE(framesUntil([&] { return client->getControlObject() != nullptr; }))
      << server->getGhostIndex(player) << " ghosting " << server->isGhosting() << " ghosts " << client->size()
      << " scope " << (server->getScopeObject() != nullptr);
  TickObject *ghost = dynamic_cast<TickObject *>(client->getControlObject());
  ASSERT_NE(ghost, nullptr);
  EXPECT_TRUE(ghost->isGhost());
  EXPECT_EQ(ghost->getDataBlock(), data);
  EXPECT_EQ(Con::getIntVariable("controlSet"), 1);

  // Each 32 ms frame makes one client move with y = 1, so 20 frames bring y to 20. The 30 idle
  // frames let moves still under way reach the server before the positions are compared.
  Con::setFloatVariable("mvForwardAction", 1.0f);
  for (U32 i = 0; i < 20; ++i)
    frame(32);
  Con::setFloatVariable("mvForwardAction", 0.0f);
  for (U32 i = 0; i < 30; ++i)
    frame(32);
  // Every forward move ran once on each side: 20 client ticks of them.
  EXPECT_FLOAT_EQ(player->position.y, 20.0f);
  EXPECT_GT(player->moveTicks, 40u);
  EXPECT_FLOAT_EQ(ghost->position.y, player->position.y);
  EXPECT_EQ(player->position.x, 0.0f);

  client->deleteObject();
  EXPECT_EQ(GameConnection::getConnectionToServer(), nullptr);
}

// The connect request as a client would write it, with parts replaced.
struct Request {
  // The defaults suit a server with no password, so a case states just the fields it changes.
  const char *game = "Ombrel Game Engine Demo";
  U32 current = 12;
  U32 minimum = 12;
  const char *password = "";
  U32 argc = 0;
};

TEST_F(GameConnectionTest, ConnectRequestsAreCheckedInOrder)
{
  // The table pins the edges: versions one below and one above 12, a password that differs in case
  // alone, any password where the server has none, and 16 arguments against 17. The text a handler
  // returns is the refusal, and an empty text accepts.
  struct Case {
    Request request;
    const char *serverPassword;
    bool network;
    const char *handler; // null: no onConnectRequest
    const char *reason;  // null: accepted
  } cases[] = {
      {{.game = "Other Game"}, "", false, nullptr, "CHR_GAME"},
      {{.current = 11}, "", false, nullptr, "CHR_PROTOCOL_LESS"},
      {{.minimum = 13}, "", false, nullptr, "CHR_PROTOCOL_GREATER"},
      {{.password = "Secret"}, "secret", false, nullptr, "CHR_PASSWORD"},
      {{.password = "secret"}, "secret", false, nullptr, nullptr},
      {{.password = "anything"}, "", false, nullptr, nullptr},
      {{.argc = 17}, "", false, nullptr, "CR_INVALID_ARGS"},
      {{.argc = 16}, "", false, nullptr, nullptr},
      {{}, "", false, "return \"SERVER_FULL\";", "SERVER_FULL"},
      {{}, "", true, nullptr, "CR_SERVERNOTREADY"}, // remote peers need a handler
      {{}, "", true, "return \"\";", nullptr},
      {{}, "", true, "return %address $= \"IP:0.0.0.0:0\" ? \"\" : %address;", nullptr},
  };
  // One recorder spans all cases, so the closing search for the password covers every line they
  // print.
  Lines lines;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason ? c.reason : "accepted");
    Con::setVariable("Pref::Server::Password", c.serverPassword);
    // The handler is looked up by class, so rows without one need the plain class. Each row with a
    // handler redefines the function before its connection reads the request.
    GameConnection *server = c.handler ? new ScriptedConnection : new GameConnection;
    if (c.handler)
      eval(std::string("function ScriptedConnection::onConnectRequest(%c, %address) { ") + c.handler + " }");
    ASSERT_TRUE(server->registerObject());
    server->setNetworkConnection(c.network);

    std::vector<U8> buffer(8192);
    BitStream out(buffer.data(), S32(buffer.size()));
    // The qualified call writes just the base class's part. The fields after it take the place of
    // GameConnection's own, in the order readConnectRequest takes them.
    server->NetConnection::writeConnectRequest(&out);
    out.writeString(c.request.game);
    out.write(c.request.current);
    out.write(c.request.minimum);
    out.writeString(c.request.password);
    out.write(c.request.argc);
    // For a count of 17 only 16 strings follow, as the count itself must bring the refusal.
    for (U32 i = 0; i < c.request.argc && i < 16; ++i)
      out.writeString("arg");
    BitStream in(buffer.data(), S32(buffer.size()));
    const char *reason = nullptr;
    const bool accepted = server->readConnectRequest(&in, &reason);
    if (c.reason) {
      EXPECT_FALSE(accepted);
      EXPECT_STREQ(reason, c.reason);
    } else {
      EXPECT_TRUE(accepted) << (reason ? reason : "");
    }
    server->setNetworkConnection(false);
    server->deleteObject();
  }
  Con::setVariable("Pref::Server::Password", "");
  // The password never shows in the console.
  EXPECT_FALSE(lines.mentions("secret"));
  EXPECT_FALSE(lines.mentions("Secret"));
}

TEST_F(GameConnectionTest, TheClientAcceptsOnlyItsProtocol)
{
  for (U32 version : {11u, 12u, 13u}) {
    U8 buffer[16] = {};
    BitStream out(buffer, sizeof(buffer));
    out.write(version);
    BitStream in(buffer, sizeof(buffer));
    GameConnection client;
    const char *reason = nullptr;
    EXPECT_EQ(client.readConnectAccept(&in, &reason), version == 12) << version;
    if (version != 12) {
      EXPECT_STREQ(reason, "CHR_PROTOCOL");
    }
  }
}

TEST_F(GameConnectionTest, ABlockLargerThanAPacketIsHandedOverWhole)
{
  BigData *big = new BigData;
  ASSERT_TRUE(big->assignId());
  ASSERT_TRUE(big->registerObject());
  GameConnection *client = connectLocal();
  // The in-process hand-over reads the packed bytes back into this same block, so its own counter
  // tells whether all 6000 arrived.
  GameConnection::getLocalClientConnection()->transmitDataBlocks(1);
  EXPECT_EQ(big->intact, BigData::kSize);
  client->deleteObject();
}

TEST_F(GameConnectionTest, AnUnknownControlGhostIsABadPacketNotACrash)
{
  GameConnection *client = connectLocal();
  // 100 is a slot with no ghost in it, and 4095 is the highest index 12 bits can hold.
  for (S32 index : {100, 4095}) {
    U8 buffer[64] = {};
    BitStream out(buffer, sizeof(buffer));
    out.writeInt(0, 32);         // move ack
    out.writeFlag(false);        // selection
    out.writeFlag(true);         // control
    out.writeFlag(true);         // with its data
    out.writeInt(index, 12);
    BitStream in(buffer, sizeof(buffer));
    clearNetLastError();
    client->readPacket(&in);
    EXPECT_STREQ(getNetLastError(), "Invalid packet.") << index;
    EXPECT_EQ(client->getControlObject(), nullptr);
  }
  clearNetLastError();
  client->deleteObject();
}

TEST_F(GameConnectionTest, ConnectArgumentsBeyondSixteenAreDropped)
{
  GameConnection *connection = new GameConnection;
  ASSERT_TRUE(connection->registerObject());
  // The first entry is the method name, so a15 is the sixteenth argument and a16 to a19 are
  // dropped.
  std::vector<std::string> args = {"setConnectArgs"};
  for (U32 i = 0; i < 20; ++i)
    args.push_back("a" + std::to_string(i));
  callMethod(connection, args);
  EXPECT_EQ(connection->getConnectArgCount(), 16u);
  EXPECT_STREQ(connection->getConnectArg(15), "a15");
  connection->deleteObject();
}

TEST_F(GameConnectionTest, BlackOutFadesOverItsTime)
{
  GameConnection *connection = new GameConnection;
  ASSERT_TRUE(connection->registerObject());
  callMethod(connection, {"setBlackOut", "true", "0"});
  EXPECT_FLOAT_EQ(connection->getBlackOut(), 1.0f);
  // After the first step the fade is at 500 / 1000 = 0.5; at 1100 ms it is past its end and held
  // at 1.
  callMethod(connection, {"setBlackOut", "1", "1000"});
  Sim::advanceToTime(Sim::getCurrentTime() + 500);
  EXPECT_FLOAT_EQ(connection->getBlackOut(), 0.5f);
  Sim::advanceToTime(Sim::getCurrentTime() + 600);
  EXPECT_FLOAT_EQ(connection->getBlackOut(), 1.0f);
  connection->deleteObject();
}

TEST_F(GameConnectionTest, FovAndServerConnectionQueries)
{
  Lines lines;
  EXPECT_EQ(eval("return GameConnection::getServerConnection();"), "-1");
  EXPECT_TRUE(lines.contains("GameConnection::getServerConnection - no connection available."));

  GameConnection *connection = new GameConnection;
  ASSERT_TRUE(connection->registerObject());
  F32 fov = 0.0f;
  // With no control object there is no camera to ask: both calls return false and the script
  // method gives 0.
  EXPECT_FALSE(connection->getControlCameraFov(&fov));
  EXPECT_FALSE(connection->setControlCameraFov(60.0f));
  EXPECT_EQ(callMethod(connection, {"getControlCameraFov"}), "0");
  connection->deleteObject();
}

} // namespace

TEST_F(GameConnectionTest, AServersFileNamesThatLeaveTheGameFoldersAreClearedBeforeLoading)
{
  ShapeBaseData *data = makeDataBlock("NamedData");
  // shapes/../../x.dts goes one folder down and two up, so it ends outside although it starts
  // inside. An empty name is kept without an error.
  struct Case {
    const char *name;
    bool kept;
  } cases[] = {
      {"shapes/house.dts", true}, {"", true},           {"../outside/house.dts", false},
      {"/etc/passwd", false},     {"shapes/../../x.dts", false},
  };
  for (const Case &c : cases) {
    data->shapeFile = StringTable->insert(c.name);
    // A fresh recorder per case keeps an earlier case's error out of hasError.
    Lines lines;
    SimDataBlockEvent::confineFileNames(data);
    EXPECT_STREQ(data->shapeFile, c.kept ? c.name : "") << c.name;
    EXPECT_EQ(lines.hasError(), !c.kept) << c.name;
    if (!c.kept) {
      EXPECT_TRUE(lines.mentions(c.name)) << c.name;
    }
  }
}

// A remote server's block takes its name only where the name is a script
// identifier that names nothing yet: a server cannot shadow the client's
// own objects or make names scripts cannot write.
TEST_F(GameConnectionTest, AServersBlockNameMustBeAFreeScriptName)
{
  makeDataBlock("TakenData");
  // takendata is refused along with TakenData because names are matched without regard to case.
  // The other refused names start with a digit, hold a space or punctuation, or are empty.
  struct Case {
    const char *name;
    bool free;
  } cases[] = {
      {"HouseData", true}, {"_kind2", true},   {"TakenData", false}, {"takendata", false},
      {"2House", false},   {"a b", false},     {"x;quit();", false}, {"", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SimDataBlockEvent::isFreeBlockName(c.name), c.free) << c.name;
}
