/*
 * Sends remote commands across a local pair of connections and checks what the console functions
 * on the receiving end were called with. The fixture connects the pair and makes a tag for "Foo";
 * a test then sends from one end, ticks until gCalls holds something, and compares the recorded
 * words. Because gCalls is shared by the whole file and waiting ends as soon as it is non-empty,
 * it has to be cleared before a second send within one test. The wire limits are tested with an
 * event that packs its own body and so goes round the script functions.
 */
#include <gtest/gtest.h>

#include "console/core/consoleRegistration.h"
#include "sim/connectionStringTable.h"
#include "core/bitStream.h"
#include "netConnectionTestUtil.h"
#include "netTestUtil.h"
#include "sim/netTest.h"
#include "sim/remoteCommand.h"

namespace {

// Every call of the commands below: the name, then the arguments.
std::vector<std::vector<std::string>> gCalls;

void record(S32 argc, const char **argv)
{
  // Copies the words, as argv need not outlive the call while the tests read them later.
  std::vector<std::string> call;
  for (S32 i = 0; i < argc; ++i)
    call.push_back(argv[i]);
  gCalls.push_back(call);
}

} // namespace

// Stand-ins for script functions of the game.
ConsoleFunction(serverCmdFoo, void, 1, 22, "") { record(argc, argv); }
// The limit of 22 leaves room for the largest accepted command: 20 strings make a server call of
// 21 words, since the tag turns into the function name and the connection is put in after it.
ConsoleFunction(clientCmdFoo, void, 1, 22, "") { record(argc, argv); }

// A remote command body as a peer might write it.
class ForgedRemoteCommand : public RemoteCommandEvent {
public:
  ForgedRemoteCommand(S32 argc, std::string first) : mCount(argc), mFirst(first) {}
  void pack(NetConnection *connection, BitStream *stream) override
  {
    // Five bits carry 0 to 31, so this event can state counts above the 20 that the receiver
    // accepts.
    stream->writeInt(mCount, 5);
    for (S32 i = 0; i < mCount; ++i)
      connection->packString(stream, i == 0 ? mFirst.c_str() : "x");
  }

private:
  S32 mCount;
  std::string mFirst;
};

namespace {

class RemoteCommandTest : public NetSimTest {
protected:
  void SetUp() override
  {
    NetSimTest::SetUp();
    gCalls.clear();
    mClient = makeLocalPair();
    mServer = mClient->getRemoteConnection();
    mFoo = callFunction({"addTaggedString", "Foo"});
  }
  void TearDown() override
  {
    callFunction({"removeTaggedString", mFoo});
    NetSimTest::TearDown();
  }
  // The bound turns a lost command into a failed assertion instead of an endless wait.
  bool waitForCall() { return tickUntil([] { return !gCalls.empty(); }, 200); }

  TestConnection *mClient = nullptr;
  NetConnection *mServer = nullptr;
  // The tag for "Foo" as script sees it: the byte 1, then the string's id in decimal. SetUp takes
  // the reference and TearDown gives it back.
  std::string mFoo;
};

} // namespace

TEST_F(RemoteCommandTest, ACommandToTheServerArrivesWithTheCallingConnectionFirst)
{
  callFunction({"commandToServer", mFoo, "x", "3"});
  ASSERT_TRUE(waitForCall());
  EXPECT_EQ(gCalls[0], (std::vector<std::string>{"serverCmdFoo", mServer->getIdText(), "x", "3"}));
}

TEST_F(RemoteCommandTest, ACommandToAClientArrivesWithoutAConnection)
{
  // A client is addressed by the server's own connection object, hence the id of mServer.
  callFunction({"commandToClient", mServer->getIdText(), mFoo, "x", "3"});
  ASSERT_TRUE(waitForCall());
  EXPECT_EQ(gCalls[0], (std::vector<std::string>{"clientCmdFoo", "x", "3"}));
}

TEST_F(RemoteCommandTest, ATagArgumentIsExpandedWithTheArgumentsAfterIt)
{
  const std::string wins = callFunction({"addTaggedString", "%1 wins"});
  callFunction({"commandToServer", mFoo, wins, "Bob"});
  ASSERT_TRUE(waitForCall());
  // The tag stays in front, followed by a space and the expanded text. "%1" counts from the
  // argument after the tag, so it becomes "Bob", and "Bob" still arrives as an argument of its
  // own.
  const std::string expected = wins + " Bob wins";
  EXPECT_EQ(gCalls[0], (std::vector<std::string>{"serverCmdFoo", mServer->getIdText(), expected, "Bob"}));
  callFunction({"removeTaggedString", wins});

  // Used again once known, the tags travel as slots and expand the same way.
  gCalls.clear();
  callFunction({"commandToServer", mFoo, "plain"});
  ASSERT_TRUE(waitForCall());
  EXPECT_EQ(gCalls[0], (std::vector<std::string>{"serverCmdFoo", mServer->getIdText(), "plain"}));
}

TEST_F(RemoteCommandTest, TrailingEmptyArgumentsAreDropped)
{
  callFunction({"commandToServer", mFoo, "a", "", ""});
  ASSERT_TRUE(waitForCall());
  EXPECT_EQ(gCalls[0], (std::vector<std::string>{"serverCmdFoo", mServer->getIdText(), "a"}));
  gCalls.clear();
  // An empty argument with a filled one after it must stay, or "a" would move to the wrong
  // position.
  callFunction({"commandToServer", mFoo, "", "a"});
  ASSERT_TRUE(waitForCall());
  EXPECT_EQ(gCalls[0], (std::vector<std::string>{"serverCmdFoo", mServer->getIdText(), "", "a"}));
}

TEST_F(RemoteCommandTest, ACommandThatIsNoTagIsRefused)
{
  LineCapture lines;
  callFunction({"commandToServer", "Foo", "x"});
  EXPECT_TRUE(lines.contains("Remote Command Error - command must be a tag."));
  // Gives a command sent by mistake the time to arrive; without the ticks an empty gCalls would
  // prove nothing.
  tick(20);
  EXPECT_TRUE(gCalls.empty());
  callFunction({"commandToClient", "NoSuchClient", mFoo});
  tick(20);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(RemoteCommandTest, AWireCountAboveTwentyOrAFirstArgumentThatIsNoTagIsAnInvalidPacket)
{
  struct Case {
    S32 argc;
    bool tagFirst;
    bool valid;
  };
  // The count includes the command itself. 20 is the last good value, 21 the first bad one, 31 the
  // largest that five bits can state, and 0 leaves no command at all. The last row has a good
  // count but plain text where the tag belongs.
  const Case cases[] = {{20, true, true}, {21, true, false}, {31, true, false}, {0, true, false}, {1, false, false}};
  // The server learns what the client's slot of "Foo" stands for.
  mClient->validateSendString(mFoo.c_str());
  tick(10);
  // The forged event hands its strings straight to packString, which takes the number after the
  // byte 1 as a slot. So the id is read from mFoo past its first byte, looked up in the client's
  // table, and the slot is put behind a new byte 1.
  const std::string fooSlot = "\x01" + std::to_string(mClient->getStringTable()->getSlot(U32(dAtoi(mFoo.c_str() + 1))));
  for (const Case &c : cases) {
    TestConnection::log.clear();
    gCalls.clear();
    mClient->postNetEvent(new ForgedRemoteCommand(c.argc, c.tagFirst ? fooSlot : "Foo"));
    mClient->sendNow();
    EXPECT_EQ(TestConnection::logged("error Invalid packet."), !c.valid) << c.argc << " " << c.tagFirst;
    if (c.valid) {
      ASSERT_EQ(gCalls.size(), 1u);
      // 20 strings give 21 words: function name, connection and the 19 strings after the command.
      EXPECT_EQ(gCalls[0].size(), size_t(c.argc) + 1);
    }
    tick(10);
  }
}

// ---- the test classes ----------------------------------------------------------------------

TEST_F(RemoteCommandTest, MessagesReachAConnectionOnly)
{
  LineCapture lines;
  callFunction({"msg", mClient->getIdText(), "hello there"});
  // The root group is an object but no connection, and the next name belongs to no object; neither
  // text may show up in a console line.
  callFunction({"msg", Sim::getRootGroup()->getIdText(), "to no one"});
  callFunction({"msg", "NoSuchObject", "to no one"});
  tick(10);
  const std::string expected = std::string("RMSG ") + mServer->getIdText() + "  hello there";
  EXPECT_TRUE(lines.contains(expected));
  for (const std::string &line : lines.lines())
    EXPECT_EQ(line.find("to no one"), std::string::npos);
}
