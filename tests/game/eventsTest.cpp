// The game object's other event handlers and the game managers' shutdown
// guard.
#include <string>
#include <vector>

#include "console/sim/simBase.h"
#include "game/Profiles/profileMan.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/randomTextGenerator.h"
#include "game/demoGame.h"
#include "game/net/tcpObject.h"
#include "gameTestEnv.h"
#include "gui/core/guiCanvas.h"
#include "sim/actionMap.h"

namespace {

class EventsTest : public ::testing::Test {
protected:
  // Dispatches one time event of the given length.
  void frame(U32 elapsed)
  {
    TimeEvent event;
    event.elapsedTime = elapsed;
    game.postEvent(event.header);
    game.processEvents();
  }
  // The size is passed apart from the text so that a record can claim less than the whole line.
  // All of the text goes into the local event, but only the stated bytes reach the queue.
  void postConsoleLine(const char *text, U16 size)
  {
    ConsoleEvent event;
    dMemcpy(event.data, text, dStrlen(text) + 1);
    event.header.size = size;
    game.postEvent(event.header);
  }

  // Declared before the game, so the managers are built first and destroyed last.
  StandInManagers managers;
  DemoGame game;
};

TEST_F(EventsTest, AConsoleLineRunsAtTheNextSimAdvance)
{
  Con::setIntVariable("$consoleLine", 0);
  const char *line = "$consoleLine = 7;";
  postConsoleLine(line, U16(ConsoleEvent::HeaderSize + dStrlen(line) + 1));
  game.processEvents();
  // Dispatching the event only schedules the line; it needs the sim clock to move, and 1 ms is
  // enough.
  EXPECT_EQ(Con::getIntVariable("$consoleLine"), 0);
  frame(1);
  EXPECT_EQ(Con::getIntVariable("$consoleLine"), 7);
}

TEST_F(EventsTest, AConsoleRecordWithoutItsTerminatorIsCutAtItsEnd)
{
  // The queue copies only the record's bytes: the text must not be read
  // past them (the sanitizer build sees any such read).
  Con::setIntVariable("$cutLine", 0);
  const char *line = "$cutLine = 5;$cutLine = 9;";
  // The first statement is 13 characters long, so the record ends right after its semicolon: no
  // terminator and no second statement go into the queue.
  postConsoleLine(line, U16(ConsoleEvent::HeaderSize + 13));
  game.processEvents();
  frame(1);
  EXPECT_EQ(Con::getIntVariable("$cutLine"), 5);
}

TEST_F(EventsTest, AQuitEventStopsTheGameAndNothingAfterItRuns)
{
  QuitEvent quit;
  game.postEvent(quit.header);
  const SimTime before = Sim::getCurrentTime();
  TimeEvent time;
  time.elapsedTime = 30;
  game.postEvent(time.header);
  game.processEvents();
  EXPECT_FALSE(game.isRunning());
  EXPECT_EQ(Sim::getCurrentTime(), before);
}

TEST_F(EventsTest, InputGoesToTheCanvasThenTheActionMapsAndAlwaysToTheGlobalMap)
{
  struct ConsumingCanvas : GuiCanvas {
    bool consume = false;
    S32 seen = 0;
    bool processInputEvent(const InputEvent *) override
    {
      ++seen;
      return consume;
    }
  } canvas;

  // The bottom map and one above it, both bound to the key a.
  ActionMap *global = new ActionMap;
  ActionMap *top = new ActionMap;
  ASSERT_TRUE(global->registerObjectWithName("TestGlobalMap"));
  ASSERT_TRUE(top->registerObjectWithName("TestTopMap"));
  // The first map pushed is the bottom one, which gets each key whatever the canvas or the map
  // above does with it.
  Sim::getActiveActionMapSet()->pushObject(global);
  Sim::getActiveActionMapSet()->pushObject(top);
  Con::evaluate("function globalKey(%v) { $globalSaw++; } function topKey(%v) { $topSaw++; }"
                "TestGlobalMap.bind(keyboard, \"a\", globalKey); TestTopMap.bind(keyboard, \"a\", topKey);"
                "$globalSaw = 0; $topSaw = 0;");

  InputEvent key;
  key.deviceType = InputDevice::Keyboard;
  key.objectType = InputObject::Key;
  key.objectInstance = KeyCode::LetterA;
  key.action = InputAction::Make;
  key.value = 1.0f;
  auto press = [&] {
    game.postEvent(key.header);
    game.processEvents();
  };

  press(); // no canvas: the maps, then the bottom map
  EXPECT_EQ(Con::getIntVariable("$topSaw"), 1);
  EXPECT_EQ(Con::getIntVariable("$globalSaw"), 1);

  Canvas = &canvas;
  press(); // the canvas leaves it
  EXPECT_EQ(canvas.seen, 1);
  EXPECT_TRUE(canvas.getConsumeLastInputEvent());
  EXPECT_EQ(Con::getIntVariable("$topSaw"), 2);
  EXPECT_EQ(Con::getIntVariable("$globalSaw"), 2);

  // Cleared by hand, because the press before left it true; still false afterwards, it shows that
  // a key taken by the canvas does not set it.
  canvas.setConsumeLastInputEvent(false);
  canvas.consume = true;
  press(); // the canvas takes it: only the bottom map still sees it
  EXPECT_EQ(canvas.seen, 2);
  EXPECT_FALSE(canvas.getConsumeLastInputEvent());
  EXPECT_EQ(Con::getIntVariable("$topSaw"), 2);
  EXPECT_EQ(Con::getIntVariable("$globalSaw"), 3);

  // A repaint request reaches the canvas.
  game.refreshWindow();
  EXPECT_TRUE(canvas.isRepaintPending());
  top->deleteObject();
  global->deleteObject();
}

// ---- TCP notifications -------------------------------------------------------------------

struct RecordingTCPObject : TCPObject {
  U32 chunk = 3; // bytes taken per call
  std::vector<std::string> calls;
  // Reports the full chunk even when fewer bytes are left: for the final j it returns 3 for a
  // length of 1, so the dispatch must also end on a count above what remains.
  U32 onReceive(const U8 *bytes, U32 length) override
  {
    const U32 taken = chunk < length ? chunk : length;
    calls.push_back("receive " + std::string(reinterpret_cast<const char *>(bytes), taken));
    return chunk;
  }
  void onDNSResolved() override { calls.push_back("resolved"); }
  void onDNSFailed() override { calls.push_back("dns failed"); }
  void onConnected() override { calls.push_back("connected"); }
  void onConnectFailed() override { calls.push_back("connect failed"); }
  void onDisconnect() override { calls.push_back("disconnected"); }
  void onConnectRequest(const NetAddress *peer, S32 socket) override
  {
    calls.push_back("request " + std::to_string(peer->port) + " " + std::to_string(socket));
  }
};

// The record's size covers the header and the bytes without a terminator, so the receiver has to
// go by the length it is given.
void postReceived(DemoGame &game, U32 tag, const char *bytes)
{
  ConnectedReceiveEvent event;
  event.tag = tag;
  const U32 length = dStrlen(bytes);
  dMemcpy(event.data, bytes, length);
  event.header.size = U16(ConnectedReceiveEvent::HeaderSize + length);
  game.postEvent(event.header);
  game.processEvents();
}

TEST_F(EventsTest, ReceivedBytesGoToTheSocketsObjectInAsManyCallsAsItTakes)
{
  RecordingTCPObject object;
  object.linkSocket(41);
  postReceived(game, 41, "abcdefghij");
  EXPECT_EQ(object.calls, (std::vector<std::string>{"receive abc", "receive def", "receive ghi", "receive j"}));

  // One that takes nothing is not called again and again.
  object.calls.clear();
  object.chunk = 0;
  postReceived(game, 41, "xyz");
  // A return of 0 ends the delivery, or the loop would offer the same three bytes forever.
  EXPECT_EQ(object.calls.size(), 1u);

  {
    LineCapture lines;
    postReceived(game, 42, "lost");
    EXPECT_TRUE(lines.contains("Got bad connected receive event."));
  }
  // Linking to -1 takes the object out of the lookup, so the tag that worked above now finds
  // nobody.
  object.linkSocket(-1);
  LineCapture lines;
  postReceived(game, 41, "gone");
  EXPECT_TRUE(lines.contains("Got bad connected receive event."));
}

TEST_F(EventsTest, SocketStatesAndAcceptsReachTheirObjects)
{
  RecordingTCPObject listener;
  listener.linkSocket(7);
  // Same bucket (7 + 256), another socket.
  RecordingTCPObject other;
  other.linkSocket(263);

  // Six state values go in but five notifications come out: one of them calls nothing.
  for (U32 state = 0; state <= 5; ++state) {
    ConnectedNotifyEvent notify;
    notify.state = state;
    notify.tag = 7;
    game.postEvent(notify.header);
  }
  // The port's tag picks the listener; the new connection's tag is handed over as the socket, here
  // 12.
  ConnectedAcceptEvent accept;
  accept.portTag = 7;
  accept.connectionTag = 12;
  accept.address.port = 28000;
  game.postEvent(accept.header);
  accept.portTag = 99; // nobody's: dropped
  game.postEvent(accept.header);
  game.processEvents();

  EXPECT_EQ(listener.calls, (std::vector<std::string>{"resolved", "dns failed", "connected", "connect failed",
                                                      "disconnected", "request 28000 12"}));
  EXPECT_TRUE(other.calls.empty());
  // Sharing a bucket is not enough for a match: the lookup compares the whole socket number.
  EXPECT_EQ(TCPObject::find(263), &other);
  // Made-up sockets: nothing to close.
  listener.linkSocket(-1);
  other.linkSocket(-1);
}

// ---- the managers' shutdown ---------------------------------------------------------------

std::vector<std::string> gShutdownCalls;

struct ShutdownDatabase : KVG::KVObjectDatabase {
  void ReleaseObjectLists() override { gShutdownCalls.push_back("lists"); }
};
struct ShutdownRouter : KVG::KVMsgRouter {
  void Shutdown() override { gShutdownCalls.push_back("router"); }
};
struct ShutdownAI : KVG::AIMan {
  bool fail = false;
  void Destroy() override
  {
    // Logged before the throw, so the failing step still shows in the list.
    gShutdownCalls.push_back("ai");
    if (fail)
      throw KVG::NewException("KVG::AIMan::Destroy", "aiMan.cpp", 1, "still in use", 17);
  }
};
struct ShutdownCommands : KVG::CmdManager {
  void Shutdown() override { gShutdownCalls.push_back("commands"); }
};
struct ShutdownTasks : KVG::TaskManager {
  void Shutdown() override { gShutdownCalls.push_back("tasks"); }
};
struct ShutdownCombat : KVG::CombatMan {
  void Destroy() override { gShutdownCalls.push_back("combat"); }
};

// The test never hands these to the shutdown; that they exist while it runs is enough for it to
// call them.
struct ShutdownManagers {
  ShutdownDatabase database;
  ShutdownRouter router;
  ShutdownAI ai;
  ShutdownCommands commands;
  ShutdownTasks tasks;
  ShutdownCombat combat;
};

// A profile and a text list that the shutdown's last two steps free.
void fillProfilesAndTexts()
{
  KVG::ProfileMan::GetSingleton()->CreateProfile(KVG::KVWString("Ada"), false);
  KVG::RandomTextGenerator::GetSingleton()->AddTemplate(KVG::KVString("town"), KVG::KVString("Brookfen"));
}

bool profilesAndTextsRemain()
{
  return KVG::ProfileMan::GetSingleton()->GetProfileCount() == 1 &&
         KVG::RandomTextGenerator::GetSingleton()->FindList(KVG::KVString("town"));
}

TEST(ShutdownGameManagers, RunInOrderAndAnExceptionSkipsTheRest)
{
  ShutdownManagers managers;
  gShutdownCalls.clear();
  fillProfilesAndTexts();
  DemoGame::shutdownGameManagers();
  EXPECT_EQ(gShutdownCalls, (std::vector<std::string>{"lists", "router", "ai", "commands", "tasks", "combat"}));
  EXPECT_EQ(KVG::ProfileMan::GetSingleton()->GetProfileCount(), 0);
  EXPECT_FALSE(KVG::RandomTextGenerator::GetSingleton()->FindList(KVG::KVString("town")));

  ShownErrors shown;
  LineCapture lines;
  gShutdownCalls.clear();
  fillProfilesAndTexts();
  managers.ai.fail = true;
  DemoGame::shutdownGameManagers();
  // The commands, tasks and combat steps come after the throw and are skipped, and so is the
  // freeing of profiles and texts.
  EXPECT_EQ(gShutdownCalls, (std::vector<std::string>{"lists", "router", "ai"}));
  EXPECT_TRUE(lines.mentions("Call Stack: shutdownGame->KVG::AIMan::Destroy"));
  EXPECT_TRUE(profilesAndTextsRemain());
  // The skipped steps are made up for here, so that no profile or text list is left for a later
  // test.
  KVG::ProfileMan::GetSingleton()->FreeProfiles();
  KVG::RandomTextGenerator::GetSingleton()->Clear();
}

} // namespace
