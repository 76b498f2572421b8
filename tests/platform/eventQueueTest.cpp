/*
 * Checks the byte layout of event records and the queue that carries them from postEvent to the
 * game's handlers. Posting only stores a record; drain runs one round of dispatch and returns the
 * bytes of the events handled, which the tests compare with what they posted. One test posts from
 * several threads while the main thread dispatches.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformThread.h"
#include "recordingGame.h"

namespace {

std::string hex(const std::string &bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a negative char would give a negative index into digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TimeEvent timeEvent(U32 ms)
{
  TimeEvent e;
  e.elapsedTime = ms;
  return e;
}

} // namespace

TEST(EventRecord, LayoutsAreLittleEndianRecordsWithTheirSizes)
{
  InputEvent input;
  input.deviceInstance = 0x01020304;
  input.value = 1.0f; // 0x3f800000
  input.deviceType = InputDevice::Keyboard;
  input.objectType = InputObject::Key;
  input.character = 0x00e9;
  input.objectInstance = KeyCode::LetterA;
  input.action = InputAction::Repeat;
  input.modifier = InputModifier::RShift | InputModifier::LCtrl;

  MouseMoveEvent move;
  move.x = -2;
  move.y = 0x10000;
  move.modifier = InputModifier::RAlt;

  ConnectedNotifyEvent notify;
  notify.state = 4;
  notify.tag = 0xAABBCCDD;

  ConsoleEvent console;
  std::strcpy(console.data, "ab");
  // The size counts the bytes in use and not the whole buffer: 4 for the header, 2 for "ab" and 1
  // for the terminator give 7.
  console.header.size = ConsoleEvent::HeaderSize + 3;

  // A record opens with type and size, 16 bits each, low byte first: "0000" "1800" is type 0 with
  // 24 bytes. Zeros at the end of the input and mouse records fill them up to 24 and 16 bytes, and
  // as they are compared too, they must be zero.
  struct Case {
    const char *name;
    std::string bytes;
    const char *expected;
  } cases[] = {
      {"input", bytesOf(input), "0000" "1800" "04030201" "0000803f" "0200" "0a00" "e900" "2100" "04" "06" "0000"},
      {"mouse move", bytesOf(move), "0100" "1000" "feffffff" "00000100" "20" "000000"},
      {"time", bytesOf(timeEvent(0x1234)), "0300" "0800" "34120000"},
      {"quit", bytesOf(QuitEvent()), "0400" "0400"},
      {"console", bytesOf(console), "0500" "0700" "616200"},
      {"connected notify", bytesOf(notify), "0800" "0c00" "04000000" "ddccbbaa"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hex(c.bytes), c.expected) << c.name;

  EXPECT_EQ(ConnectedAcceptEvent().header.size, 28);
  EXPECT_EQ(PacketReceiveEvent().header.size, 20);
  EXPECT_EQ(ConnectedReceiveEvent().header.size, 8);
}

TEST(EventQueue, DispatchesInPostingOrderWithTheSameBytes)
{
  RecordingGame game;
  InputEvent key;
  key.objectInstance = KeyCode::Escape;
  MouseMoveEvent move;
  move.x = 5;
  const std::vector<std::string> posted = {bytesOf(timeEvent(7)), bytesOf(key), bytesOf(move), bytesOf(timeEvent(9))};
  game.postEvent(*reinterpret_cast<const Event *>(posted[0].data()));
  game.postEvent(key.header);
  game.postEvent(move.header);
  // The event is a temporary that is gone after this statement, so the queue has to hold a copy.
  game.postEvent(timeEvent(9).header);
  EXPECT_TRUE(game.records.empty()) << "posting only queues";
  EXPECT_EQ(game.drain(), posted);
  EXPECT_TRUE(game.drain().empty()) << "each event is dispatched once";
}

TEST(EventQueue, EventsPostedByAHandlerWaitForTheNextRound)
{
  struct Reposting : RecordingGame {
    void processTimeEvent(TimeEvent *e) override
    {
      keep(e);
      // Handling 1 posts 2, and handling 2 posts 3, where the chain stops. A dispatch that also
      // took new events would return all three in the first round.
      if (e->elapsedTime < 3)
        postEvent(timeEvent(e->elapsedTime + 1).header);
    }
  } game;
  game.postEvent(timeEvent(1).header);
  for (U32 round = 1; round <= 3; ++round) {
    const std::vector<std::string> got = game.drain();
    ASSERT_EQ(got.size(), 1u) << "round " << round;
    EXPECT_EQ(got[0], bytesOf(timeEvent(round)));
  }
  EXPECT_TRUE(game.drain().empty());
}

TEST(EventQueue, DispatchIgnoresUnknownTypesAndAStoppedGame)
{
  RecordingGame game;
  // Count is the first number past the known types and 200 lies well beyond. Both records are bare
  // 4-byte headers, and skipping them must not keep the quit event from being handled.
  Event unknown{EventType::Count, 4};
  Event later{200, 4};
  game.postEvent(unknown);
  game.postEvent(later);
  game.postEvent(QuitEvent().header);
  const std::vector<std::string> got = game.drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], bytesOf(QuitEvent()));

  game.setRunning(false);
  game.postEvent(timeEvent(1).header);
  EXPECT_TRUE(game.drain().empty());
}

TEST(EventQueue, TheGameObjectIsTheProcessWideInterface)
{
  {
    // The inner scope ends the object's life before the last check: construction sets the global
    // pointer, destruction clears it.
    RecordingGame game;
    EXPECT_EQ(Game, &game);
    EXPECT_TRUE(game.isRunning());
    EXPECT_EQ(game.getJournalMode(), GameInterface::JournalOff);
  }
  EXPECT_EQ(Game, nullptr);
}

TEST(EventQueue, PostsFromManyThreadsAllArriveInEachThreadsOrder)
{
  RecordingGame game;
  static constexpr U32 Threads = 4;
  static constexpr U32 PerThread = 500;
  // Static because the member function of a local struct cannot use the test's automatic
  // variables. It keeps its value if the test is repeated in one process, hence the reset below.
  static std::atomic<U32> finished;
  finished = 0;
  struct Poster {
    GameInterface *game;
    U32 index;
    static U32 run(void *arg)
    {
      Poster *p = static_cast<Poster *>(arg);
      // Thread and sequence number share one value: event 17 of thread 2 is 200017. With 500
      // events per thread the ranges cannot overlap.
      for (U32 i = 0; i < PerThread; ++i)
        p->game->postEvent(timeEvent(p->index * 100000 + i).header);
      // Raised after the thread's last post, so once the count reaches 4 the queue has received
      // everything.
      ++finished;
      return 0;
    }
  } posters[Threads];

  std::vector<Thread *> threads;
  for (U32 t = 0; t < Threads; ++t) {
    posters[t] = {&game, t};
    threads.push_back(new Thread(Poster::run, &posters[t], true));
  }
  // The main thread dispatches while the others post.
  std::vector<std::string> got;
  while (finished.load() < Threads) {
    std::vector<std::string> part = game.drain();
    got.insert(got.end(), part.begin(), part.end());
  }
  for (Thread *t : threads)
    delete t;
  // Picks up what was posted between the loop's last drain and the end of the last thread.
  std::vector<std::string> rest = game.drain();
  got.insert(got.end(), rest.begin(), rest.end());

  ASSERT_EQ(got.size(), Threads * PerThread);
  // The next sequence number expected from each thread. Threads may interleave freely, but within
  // one thread no event may be lost, doubled or out of order.
  U32 next[Threads] = {};
  for (const std::string &bytes : got) {
    const TimeEvent e = recordAs<TimeEvent>(bytes);
    const U32 thread = e.elapsedTime / 100000;
    ASSERT_LT(thread, Threads);
    EXPECT_EQ(e.elapsedTime % 100000, next[thread]);
    ++next[thread];
  }
}
