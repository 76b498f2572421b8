/*
 * Records events and handler values to a journal file through GameInterface, plays the file back
 * and compares the two byte for byte. Events are handled as byte strings, so one session can be
 * posted, looked for in the file and matched against what the game object kept. Recording runs by
 * postEvent and drain; playback runs by journalProcess, which takes a record from the file instead
 * of the queue. The journal stream is reached through a static call and shared by the game
 * objects, so a recording is closed before its file is played. The later tests feed damaged, cut
 * and hand-written files to the same playback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "recordingGame.h"
#include "support/consoleRecorder.h"

namespace fs = std::filesystem;

namespace {

// Raised by countBreak in place of a real debugger break; SetUp sets it back to 0, so a test can
// check exact counts.
int gBreaks = 0;
void countBreak() { ++gBreaks; }

struct Journal : ::testing::Test {
  std::string dir;
  Platform::DebugBreakRoutine previousBreak = nullptr;
  ConsoleRecorder console;

  void SetUp() override
  {
    std::string pattern = (fs::temp_directory_path() / "kvjournal-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, which is why the pattern is a mutable
    // string that becomes dir afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    gBreaks = 0;
    previousBreak = Platform::setDebugBreakRoutine(countBreak);
  }
  void TearDown() override
  {
    // The stream outlives the test's game object, so it is closed here, before its file is removed
    // and the next test opens its own.
    GameInterface::getJournalStream().close();
    Platform::setDebugBreakRoutine(previousBreak);
    fs::remove_all(dir);
  }

  std::string path(const char *name) const { return dir + "/" + name; }
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::string read(const char *name) const
  {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void write(const char *name, const std::string &bytes) const
  {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // playback opens it.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
};

TimeEvent timeEvent(U32 ms)
{
  TimeEvent e;
  e.elapsedTime = ms;
  return e;
}

// The value follows the action: 0 for a break, 1 for anything else. The character is 'q' whatever
// the key, which the hand-written key record further down relies on.
InputEvent keyEvent(U16 key, U8 action)
{
  InputEvent e;
  e.deviceType = InputDevice::Keyboard;
  e.objectType = InputObject::Key;
  e.objectInstance = key;
  e.action = action;
  e.value = action == InputAction::Break ? 0.0f : 1.0f;
  e.character = 'q';
  return e;
}

// The size covers the header, the text and its terminator, not the whole buffer: "echo(1);" gives
// 4 + 8 + 1 = 13. The text must fit the event's data with its terminator, as strcpy does not
// check.
ConsoleEvent consoleEvent(const char *text)
{
  ConsoleEvent e;
  std::strcpy(e.data, text);
  e.header.size = static_cast<U16>(ConsoleEvent::HeaderSize + std::strlen(text) + 1);
  return e;
}

// A session: time, a key, a typed line, time, quit.
std::vector<std::string> session()
{
  return {bytesOf(timeEvent(16)), bytesOf(keyEvent(KeyCode::LetterA, InputAction::Make)),
          bytesOf(consoleEvent("echo(1);")), bytesOf(timeEvent(33)), bytesOf(QuitEvent())};
}

// Each string must hold a whole event, header first; postEvent gets only the header and has to
// find the length in its size field.
void postAll(GameInterface &game, const std::vector<std::string> &records)
{
  for (const std::string &r : records)
    game.postEvent(*reinterpret_cast<const Event *>(r.data()));
}

// Makes only the four header bytes, so a test can state a size that does not match what follows.
// The size counts the header itself.
std::string header(U16 type, U16 size)
{
  const Event e{type, size};
  return std::string(reinterpret_cast<const char *>(&e), sizeof(e));
}

} // namespace

namespace {

// Each console line's handler journals a value, as the game's handlers do
// (a seed, a socket number): recorded, the next number; played back, the
// value the journal gives. Both keep the values they saw.
struct ValueGame : RecordingGame {
  U32 next = 1000;
  std::vector<U32> values;
  // The counter moves on in both modes, but in playback the journal's number replaces it before it
  // is kept. A player whose counter starts elsewhere therefore ends with the recorder's values
  // only if they really came from the file.
  void journalValue()
  {
    U32 value = next++;
    if (getJournalMode() == JournalPlay)
      EXPECT_TRUE(journalReadU32(&value));
    else
      journalWriteU32(value);
    values.push_back(value);
  }
  void processConsoleEvent(ConsoleEvent *e) override
  {
    keep(e);
    journalValue();
  }
};

std::string u32Bytes(U32 value) { return std::string(reinterpret_cast<const char *>(&value), sizeof(value)); }

} // namespace

// Pins down the byte order of the file: a record is written when it is dispatched, not when it is
// posted, and a value when it is journaled. The number 1000 so lands between the console line that
// caused it and the next time event.
TEST_F(Journal, RecordsEachEventAsItIsDispatchedAheadOfTheValuesItsHandlersJournal)
{
  ValueGame game;
  ASSERT_TRUE(game.saveJournal(path("j").c_str()));
  EXPECT_EQ(game.getJournalMode(), GameInterface::JournalSave);
  const std::vector<std::string> records = session();
  postAll(game, {records[0], records[1], records[2]});
  // A record of a socket closed before its turn is never dispatched.
  ConnectedReceiveEvent stale;
  // The tag is what dropSocketEvents matches; the size leaves one byte of data behind the header.
  stale.tag = 7;
  stale.header.size = ConnectedReceiveEvent::HeaderSize + 1;
  game.postEvent(stale.header);
  game.dropSocketEvents(7);
  EXPECT_EQ(read("j"), "") << "posting journals nothing";
  // A value read between rounds goes in at once, ahead of the waiting events.
  ASSERT_TRUE(game.journalWriteU32(0xCAFEBABE));
  postAll(game, {records[3]});

  EXPECT_EQ(game.drain(), std::vector<std::string>(records.begin(), records.begin() + 4));
  postAll(game, {records[4]});
  game.drain();
  // The stream is still open here, so the writes must reach the file without waiting for a close.
  EXPECT_EQ(read("j"), u32Bytes(0xCAFEBABE) + records[0] + records[1] + records[2] + u32Bytes(1000) + records[3] +
                           records[4])
      << "each record as it is dispatched, the value of the console line's handler behind it";
}

TEST_F(Journal, PlaybackReplaysOneRecordPerRoundThenGoesLive)
{
  const std::vector<std::string> records = session();
  {
    ValueGame recorder;
    // The player's counter keeps its default of 1000, so finding 1234567 there proves the value
    // was read from the journal.
    recorder.next = 1234567;
    ASSERT_TRUE(recorder.saveJournal(path("j").c_str()));
    postAll(recorder, records);
    recorder.drain();
    // Closing finishes the file and frees the shared stream for playJournal.
    GameInterface::getJournalStream().close();
  }

  ValueGame player;
  ASSERT_TRUE(player.playJournal(path("j").c_str()));
  // The console line's handler reads its value within the same round. If it did not, the next
  // round would take those four bytes for a record header.
  for (size_t i = 0; i < records.size(); ++i) {
    player.journalProcess();
    ASSERT_EQ(player.records.size(), i + 1) << "one record per round";
    EXPECT_EQ(player.records[i], records[i]) << "record " << i;
  }
  EXPECT_EQ(player.values, std::vector<U32>{1234567}) << "values come back where they were written";
  // Takes away the records kept so far, so that the drain below shows only what came through the
  // queue.
  player.take();
  EXPECT_TRUE(player.drain().empty()) << "played records bypass the queue";
  EXPECT_EQ(player.getJournalMode(), GameInterface::JournalPlay);

  // The last record leaves the mode at JournalPlay; it takes one more round, which finds nothing
  // to read, to end playback.
  player.journalProcess();
  EXPECT_EQ(player.getJournalMode(), GameInterface::JournalOff) << "the end of the journal ends playback";
  EXPECT_TRUE(player.isRunning());
  EXPECT_EQ(gBreaks, 0);
  player.postEvent(timeEvent(5).header);
  EXPECT_EQ(player.drain().size(), 1u) << "live input flows again";
}

// A line typed while a frame runs (the console window's thread posts it)
// goes in behind the values the frame's handler reads after it came.
TEST_F(Journal, AnEventPostedWhileAHandlerRunsFollowsTheHandlersValues)
{
  // Posts the typed line from inside the time handler, before that handler journals its value. The
  // player leaves typed empty, so there the line can come only from the file.
  struct FrameGame : ValueGame {
    std::string typed;
    void processTimeEvent(TimeEvent *e) override
    {
      keep(e);
      if (!typed.empty()) {
        const ConsoleEvent line = consoleEvent(typed.c_str());
        postEvent(line.header);
        typed.clear();
      }
      journalValue();
    }
  };
  const std::string frame = bytesOf(timeEvent(32)), line = bytesOf(consoleEvent("echo(2);"));
  FrameGame recorder;
  ASSERT_TRUE(recorder.saveJournal(path("j").c_str()));
  recorder.postEvent(timeEvent(32).header);
  recorder.typed = "echo(2);";
  // The line is posted during the first drain; the second makes sure it has been dispatched too.
  recorder.drain();
  recorder.drain();
  GameInterface::getJournalStream().close();
  EXPECT_EQ(read("j"), frame + u32Bytes(1000) + line + u32Bytes(1001));

  FrameGame player;
  ASSERT_TRUE(player.playJournal(path("j").c_str()));
  player.journalProcess();
  player.journalProcess();
  EXPECT_EQ(player.records, (std::vector<std::string>{frame, line}));
  EXPECT_EQ(player.values, recorder.values);
  EXPECT_TRUE(console.atLeast(ConsoleLogEntry::Error).empty());
}

// Events come from other threads (the console window's, the sockets') while
// the main loop dispatches and its handlers journal values: the playback
// meets every record and every value where the recording had them.
TEST_F(Journal, EventsPostedFromAnotherThreadPlayBackInOrderWithTheirValues)
{
  constexpr int kEvents = 400;
  ValueGame recorder;
  ASSERT_TRUE(recorder.saveJournal(path("j").c_str()));
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    for (int i = 0; i < kEvents; ++i) {
      const ConsoleEvent line = consoleEvent(("echo(" + std::to_string(i) + ");").c_str());
      const TimeEvent time = timeEvent(U32(i));
      // Multiples of three go out as time events, the others as console lines. Only the lines
      // journal a value, so records with and without one alternate unevenly in the file.
      recorder.postEvent(i % 3 ? line.header : time.header);
    }
    posted = true;
  });
  // Rounds of the main loop as they come, however the posts fall into them.
  std::vector<std::string> dispatched;
  for (bool last = false; !last;) {
    // The flag is read before the drain: once it is seen set, all posts are already made and this
    // drain gets the rest. Read after the drain, it could end the loop with events still waiting.
    last = posted;
    for (std::string &r : recorder.drain())
      dispatched.push_back(std::move(r));
  }
  // Joined ahead of the ASSERT, which may leave the function: destroying a thread that is still
  // joinable terminates the program.
  poster.join();
  ASSERT_EQ(dispatched.size(), size_t(kEvents));
  GameInterface::getJournalStream().close();

  ValueGame player;
  // The recorder counted from 1000, so equal values cannot come from the player's own counter.
  player.next = 0;
  ASSERT_TRUE(player.playJournal(path("j").c_str()));
  while (player.getJournalMode() == GameInterface::JournalPlay)
    player.journalProcess();
  // A damaged record would also end the loop above, but with an error; this tells the two endings
  // apart.
  EXPECT_TRUE(console.atLeast(ConsoleLogEntry::Error).empty());
  EXPECT_EQ(player.records, dispatched);
  EXPECT_EQ(player.values, recorder.values);
}

// No round of the journal runs here; drain shows only what postEvent let into the queue while the
// mode was JournalPlay.
TEST_F(Journal, PlaybackAcceptsOnlyQuitEventsFromLiveInput)
{
  write("j", bytesOf(timeEvent(1)));
  RecordingGame game;
  ASSERT_TRUE(game.playJournal(path("j").c_str()));
  game.postEvent(keyEvent(KeyCode::Space, InputAction::Make).header);
  game.postEvent(timeEvent(40).header);
  game.postEvent(QuitEvent().header);
  const std::vector<std::string> got = game.drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], bytesOf(QuitEvent()));
}

// With the flag set, two records take three rounds: the first plays without a break, the second
// plays and breaks, and the third finds the end and stops the game instead of going live.
TEST_F(Journal, WithTheBreakFlagTheLastRecordBreaksAndTheEndStopsTheGame)
{
  write("j", bytesOf(timeEvent(1)) + bytesOf(timeEvent(2)));
  RecordingGame game;
  ASSERT_TRUE(game.playJournal(path("j").c_str(), true));
  game.journalProcess();
  EXPECT_EQ(gBreaks, 0);
  game.journalProcess();
  EXPECT_EQ(gBreaks, 1) << "the break comes with the last record";
  EXPECT_EQ(game.records.size(), 2u);
  EXPECT_TRUE(game.isRunning());
  game.journalProcess();
  EXPECT_FALSE(game.isRunning());
  EXPECT_EQ(gBreaks, 1);
}

TEST_F(Journal, DamagedRecordSizesStopPlaybackWithAnError)
{
  // Two sizes below the four-byte header, one just above the largest event, and the largest a U16
  // can hold.
  const U16 sizes[] = {0, 3, MaxEventSize + 1, 0xFFFF};
  for (U16 size : sizes) {
    for (bool breakAtEnd : {false, true}) {
      SCOPED_TRACE(testing::Message() << "size " << size << (breakAtEnd ? " with break" : ""));
      console.clear();
      // A good record, then the damaged header with enough bytes after it
      // that a read of the stated size would succeed.
      write("j", bytesOf(timeEvent(8)) + header(EventType::Input, size) + std::string(70000, 'x'));
      RecordingGame game;
      ASSERT_TRUE(game.playJournal(path("j").c_str(), breakAtEnd));
      game.journalProcess();
      game.journalProcess();
      ASSERT_EQ(game.records.size(), 1u) << "the damaged record is not dispatched";
      // The time record fills bytes 0 to 7, so the damaged header starts at byte 8. The whole list
      // is compared, hence the console.clear() in each pass.
      EXPECT_EQ(console.atLeast(ConsoleLogEntry::Error),
                std::vector<std::string>{"Journal: damaged record at byte 8 (type 0, size " + std::to_string(size) +
                                         "); playback stopped."});
      if (breakAtEnd) {
        EXPECT_FALSE(game.isRunning());
      } else {
        EXPECT_EQ(game.getJournalMode(), GameInterface::JournalOff);
        EXPECT_TRUE(game.isRunning());
      }
      // The next pass rewrites the same file and opens it again.
      GameInterface::getJournalStream().close();
    }
  }
}

// The header promises 24 bytes and only 14 are there. The size itself is valid, so this counts as
// the end of the journal and logs no error, unlike a damaged size.
TEST_F(Journal, ATruncatedRecordEndsPlaybackLikeTheEnd)
{
  write("j", header(EventType::Input, 24) + std::string(10, '\1'));
  RecordingGame game;
  ASSERT_TRUE(game.playJournal(path("j").c_str()));
  game.journalProcess();
  EXPECT_TRUE(game.records.empty());
  EXPECT_TRUE(console.atLeast(ConsoleLogEntry::Error).empty());
  EXPECT_EQ(game.getJournalMode(), GameInterface::JournalOff);
}

TEST_F(Journal, HandlersSeeOnlyTheBytesOfTheRecordTheyAreGiven)
{
  struct Checking : RecordingGame {
    std::vector<size_t> consoleLengths;
    std::vector<InputEvent> inputs;
    void processConsoleEvent(ConsoleEvent *e) override { consoleLengths.push_back(std::strlen(e->data)); }
    // Copies the whole structure, beyond the bytes the record had, so that fields the record did
    // not fill can be checked.
    void processInputEvent(InputEvent *e) override { inputs.push_back(*e); }
  } game;
  // A full-size line with no terminator, then an input event cut to its
  // header after one with every field set.
  const std::string unterminated = header(EventType::Console, MaxEventSize) + std::string(MaxEventSize - 4, 'z');
  InputEvent full = keyEvent(KeyCode::Tab, InputAction::Make);
  full.deviceInstance = 9;
  full.modifier = 0x3F;
  // The full event goes just before the cut one: if its bytes stayed in the buffer, the cut event
  // would show instance 9, modifier 0x3F and the Tab key instead of zeros.
  write("j", unterminated + bytesOf(full) + header(EventType::Input, 4));
  ASSERT_TRUE(game.playJournal(path("j").c_str()));
  for (int i = 0; i < 3; ++i)
    game.journalProcess();
  ASSERT_EQ(game.consoleLengths.size(), 1u);
  EXPECT_EQ(game.consoleLengths[0], MaxEventSize - 4u) << "the text ends inside the buffer";
  ASSERT_EQ(game.inputs.size(), 2u);
  const InputEvent &cut = game.inputs[1];
  EXPECT_EQ(cut.deviceInstance, 0u);
  EXPECT_EQ(cut.objectInstance, 0u);
  EXPECT_EQ(cut.modifier, 0u);
}

// The mode is set even though the call returns false. A failed playback ends in the next round, as
// at the end of a file; a failed recording stays in JournalSave and still dispatches.
TEST_F(Journal, AJournalThatDoesNotOpenKeepsItsMode)
{
  RecordingGame game;
  EXPECT_FALSE(game.playJournal(path("missing").c_str()));
  EXPECT_EQ(game.getJournalMode(), GameInterface::JournalPlay);
  game.journalProcess();
  EXPECT_EQ(game.getJournalMode(), GameInterface::JournalOff);

  EXPECT_FALSE(game.saveJournal(path("no/such/dir/j").c_str()));
  EXPECT_EQ(game.getJournalMode(), GameInterface::JournalSave);
  game.postEvent(timeEvent(3).header);
  EXPECT_EQ(game.drain().size(), 1u) << "events still reach the game";
}

TEST(JournalPrefs, RegisterGivesTheDefaultsAndTheScriptsCanChangeThem)
{
  GameInterface::registerPrefs();
  EXPECT_EQ(GameInterface::getBackgroundSleepTime(), 3000);
  EXPECT_EQ(GameInterface::getTimeManagerProcessInterval(), 0);
  Con::setVariable("$pref::timeManagerProcessInterval", "10");
  EXPECT_EQ(GameInterface::getTimeManagerProcessInterval(), 10);
  // Registers again to put the defaults back, so the interval of 10 does not carry over to later
  // tests.
  GameInterface::registerPrefs();
}

namespace {

// A little-endian writer of the journal's records, from the record tables
// alone (no engine structure involved).
struct JournalBytes {
  std::string out;
  JournalBytes &u8(U8 v)
  {
    out += char(v);
    return *this;
  }
  // Low byte first, whatever the machine's own order: 0x0102 becomes 02 01. u32 does the same with
  // its halves.
  JournalBytes &u16(U16 v) { return u8(U8(v)).u8(U8(v >> 8)); }
  JournalBytes &u32(U32 v) { return u16(U16(v)).u16(U16(v >> 16)); }
  // Takes the float's bit pattern, not its numeric value: 1.0f is 0x3F800000 and comes out as 00
  // 00 80 3F.
  JournalBytes &f32(F32 v)
  {
    U32 bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
};

} // namespace

// A journal written by a separate writer from the record tables plays back
// record for record, each handed over with exactly those bytes.
TEST_F(Journal, AJournalWrittenFromTheRecordTablesPlaysBack)
{
  struct Row {
    const char *what;
    std::string bytes;
  };
  // Each row starts with the type and the full size, header included: the key's fields add up to
  // 24, and quit is a bare header of 4. The console text is built with an explicit length of 9, to
  // keep its terminator.
  const std::vector<Row> rows = {
      {"time", JournalBytes().u16(3).u16(8).u32(16).out},
      {"key", JournalBytes()
                  .u16(0)
                  .u16(24)
                  .u32(0)
                  .f32(1.0f)
                  .u16(2)
                  .u16(10)
                  .u16('q')
                  .u16(KeyCode::LetterA)
                  .u8(1)
                  .u8(4)
                  .u16(0)
                  .out},
      {"mouse move", JournalBytes().u16(1).u16(16).u32(U32(-3)).u32(40).u8(1).u8(0).u8(0).u8(0).out},
      {"console", JournalBytes().u16(5).u16(4 + 9).out + std::string("echo(1);\0", 9)},
      {"quit", JournalBytes().u16(4).u16(4).out},
  };
  std::string all;
  for (const Row &r : rows)
    all += r.bytes;
  write("j", all);

  // RecordingGame journals no values of its own, so the rows can stand directly behind one another
  // in the file.
  RecordingGame player;
  ASSERT_TRUE(player.playJournal(path("j").c_str()));
  for (size_t i = 0; i < rows.size(); ++i) {
    player.journalProcess();
    ASSERT_EQ(player.records.size(), i + 1) << rows[i].what;
    EXPECT_EQ(player.records[i], rows[i].bytes) << rows[i].what;
  }
  // The engine's own records are the same bytes.
  InputEvent key = keyEvent(KeyCode::LetterA, InputAction::Make);
  // Matches the 4 in the key row, which keyEvent does not set. The mouse row has no counterpart
  // here and is checked by playback alone.
  key.modifier = 4;
  EXPECT_EQ(bytesOf(timeEvent(16)), rows[0].bytes);
  EXPECT_EQ(bytesOf(key), rows[1].bytes);
  EXPECT_EQ(bytesOf(consoleEvent("echo(1);")), rows[3].bytes);
  EXPECT_EQ(bytesOf(QuitEvent()), rows[4].bytes);
}
