/*
 * Exercises saving and loading of games, the separate progress file, the maps from saved ids to
 * objects, and the hooks around a mission load. Recording handlers take the place of the real
 * sections, so a whole saved game can be predicted byte by byte and a chosen section made to fail.
 * A save is started, filled and stopped, and the file appears under its name only at the stop.
 * Loading reads in the order of writing and checks position markers between the groups. Streams,
 * handlers and flags are shared state, which is why the fixtures put them back after each test.
 */
#include <cstdint>
#include <map>
#include <utility>

#include "console/core/console.h"
#include "game/Profiles/profileMan.h"
#include "game/Profiles/profileText.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "profileTestSupport.h"
#include "src/kvg/FileStream.h"

using KVG::KVSaveManager;

namespace {

// ---- recording section writers --------------------------------------------------

// Every section writes its number and its name; its reader checks them.
struct SectionLog {
  // The calls in the order they happened, as "save " or "load " followed by the section name.
  std::vector<std::string> calls;
  // The section is still written in full; only the writer's result is false.
  bool failSave[KVG::kSaveSectionCount] = {};
  // The writer throws before it has written any of its bytes.
  bool throwOnSave[KVG::kSaveSectionCount] = {};
  // Set when the reader found exactly the number and the name of its own section.
  bool loaded[KVG::kSaveSectionCount] = {};
  // Stays -1 until the task section is read, then holds the flag its reader was given.
  int taskFlag = -1;
};
// The handlers are plain functions with no object behind them, so they report through this global,
// which SetUp resets.
SectionLog gLog;

std::string Name(int section) { return KVG::kSaveSectionNames[section]; }

// Builds the same bytes as SaveRecording, but without the stream under test: the section number
// plus 1000, then the name with a closing zero.
void PutSection(std::string &out, int section)
{
  PutInt(out, 1000 + section);
  out += Name(section) + '\0';
}

template <int N> bool SaveRecording(KVG::FileStream &stream)
{
  gLog.calls.push_back("save " + Name(N));
  // The call has already been logged here, so a writer that throws still shows up in the list.
  if (gLog.throwOnSave[N])
    KVG_THROW("RecordingWriter", "the writer broke", 3);
  stream.WriteInt(1000 + N);
  stream.WriteString(Name(N).c_str());
  return !gLog.failSave[N];
}

template <int N> bool LoadRecording(KVG::FileStream &stream, bool flag)
{
  gLog.calls.push_back("load " + Name(N));
  if (N == KVG::kSectionTasks)
    gLog.taskFlag = flag;
  S32 number = stream.ReadInt();
  KVG::KVString name = stream.ReadString();
  // The stream is checked after both reads, so a section cut off in its name fails as well as one
  // with the wrong number.
  gLog.loaded[N] = stream.IsGood() && number == 1000 + N && name == Name(N).c_str();
  return gLog.loaded[N];
}

// The fold expands to one registration per section number, because each handler is its own
// template instance.
template <size_t... N> void RegisterRecording(std::index_sequence<N...>)
{
  (KVG::SetSaveSectionHandler(KVG::SaveSection(N), KVG::SaveSectionHandler{SaveRecording<N>, LoadRecording<N>, nullptr}),
   ...);
}

void UnregisterSections()
{
  // An empty handler takes the place of the recording one, so later tests do not write into the
  // log.
  for (int i = 0; i < KVG::kSaveSectionCount; i++)
    KVG::SetSaveSectionHandler(KVG::SaveSection(i), KVG::SaveSectionHandler{});
}

// The whole file a recorded save writes: the sandbox flag and every
// section, each group closed by a marker holding its position.
std::string ExpectedGame(bool sandbox)
{
  std::string out;
  // The size is taken before the int is appended, so a marker holds the position where it starts
  // itself: after the one sandbox byte, the first marker reads 1.
  auto marker = [&out] { PutInt(out, static_cast<S32>(out.size())); };
  out += sandbox ? '\1' : '\0';
  marker();
  PutSection(out, KVG::kSectionBuildingData);
  PutSection(out, KVG::kSectionTerrainGrid);
  marker();
  PutSection(out, KVG::kSectionTimers);
  PutSection(out, KVG::kSectionSpawnPoints);
  marker();
  marker(); // the disaster section: the stand-in script writes nothing
  // These five sections have a marker each, while the two grids, the timers with the spawn points
  // and the three kinds of water share one per group.
  for (int s : {KVG::kSectionCombat, KVG::kSectionStimuli, KVG::kSectionAI, KVG::kSectionComponents,
                KVG::kSectionTasks}) {
    PutSection(out, s);
    marker();
  }
  PutSection(out, KVG::kSectionFreeWater);
  PutSection(out, KVG::kSectionShallowWater);
  PutSection(out, KVG::kSectionDeepWater);
  marker();
  return out;
}

// Installs recording handlers for all sections and prepares a path whose folder exists, as saving
// does not make missing folders.
class SavedGames : public SaveRootTest {
protected:
  void SetUp() override
  {
    SaveRootTest::SetUp();
    gLog = SectionLog();
    RegisterRecording(std::make_index_sequence<KVG::kSaveSectionCount>());
    path = (folder() / "Slot 1" / "game.sav").string();
    fs::create_directories(folder() / "Slot 1");
  }
  void TearDown() override
  {
    // A failed assertion can leave a test with a stream still open. Only one save and one load may
    // be open at a time, so a leftover would block the next test.
    KVSaveManager::StopSave();
    KVSaveManager::StopLoad();
    KVSaveManager::SetSandbox(false);
    UnregisterSections();
    SaveRootTest::TearDown();
  }

  // A whole save through the script functions; the result of kvgSaveGame.
  std::string Save(bool sandbox)
  {
    Call({"kvgSetSandbox", sandbox ? "1" : "0"});
    EXPECT_EQ(Call({"kvgStartSaveGame", path}), "1");
    // The result is kept while the save is stopped, as both calls report success on their own.
    std::string saved = Call({"kvgSaveGame"});
    stopped = Call({"kvgStopSaveGame"});
    return saved;
  }

  std::string path;
  // What kvgStopSaveGame returned for the latest Save, which itself returns the result of
  // kvgSaveGame.
  std::string stopped;
};

} // namespace

TEST_F(SavedGames, AGameWrittenBySectionWritersLoadsBack)
{
  ASSERT_EQ(Save(true), "1");
  EXPECT_EQ(stopped, "1");
  std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes, ExpectedGame(true));
  // The sandbox byte is 1, and the marker behind it holds position 1 as a little-endian int.
  EXPECT_EQ(bytes.substr(0, 5), std::string("\1\1\0\0\0", 5));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  // The train section is the scripts' to place.
  EXPECT_EQ(gLog.calls.size(), size_t(KVG::kSaveSectionCount - 1));
  // The file ends with the marker that holds its own position.
  std::string last;
  // A marker is four bytes long, so the last one starts at, and holds, the file size minus 4.
  PutInt(last, S32(bytes.size() - 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 4), last);
  EXPECT_EQ(Scripts().calls, std::vector<std::string>{"SaveDisasterManager"});

  gLog.calls.clear();
  Scripts().calls.clear();
  // The flag is switched off first, so the check further down shows that loading took it from the
  // file.
  Call({"kvgSetSandbox", "0"});
  ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
  EXPECT_EQ(Call({"kvgLoadGame", "true"}), "1");
  EXPECT_EQ(Call({"kvgStopLoadGame"}), "1");
  // The first call closed the stream, so there is nothing left to stop.
  EXPECT_EQ(Call({"kvgStopLoadGame"}), "0");
  // The train section was never written, and kvgLoadGame does not try to read it.
  for (int s = 0; s < KVG::kSaveSectionCount; s++)
    EXPECT_EQ(gLog.loaded[s], s != KVG::kSectionTrains) << Name(s);
  // The argument of kvgLoadGame reaches the reader of the task section.
  EXPECT_EQ(gLog.taskFlag, 1);
  EXPECT_EQ(Call({"kvgUseSandbox"}), "1");
  // The map systems start between the grids and the timers.
  EXPECT_EQ(gLog.calls[1], "load terrain grid");
  EXPECT_EQ(gLog.calls[2], "load timer");
  EXPECT_EQ(Scripts().calls, (std::vector<std::string>{"InitializeMapSystems", "LoadDisasterManager"}));
}

TEST_F(SavedGames, TheScriptsAddValuesOfTheirOwn)
{
  // With no stream open, each call reports failure or gives an empty value.
  EXPECT_EQ(Call({"kvgSaveInt", "7"}), "0");
  EXPECT_EQ(Call({"kvgLoadInt"}), "0");
  EXPECT_EQ(Call({"kvgLoadFloat"}), "0");
  EXPECT_EQ(Call({"kvgLoadBool"}), "0");
  EXPECT_EQ(Call({"kvgLoadString"}), "");
  EXPECT_EQ(Call({"kvgSaveGame"}), "0");
  EXPECT_EQ(Call({"kvgLoadGame", "0"}), "0");
  EXPECT_EQ(Call({"kvgStopSaveGame"}), "0");

  ASSERT_EQ(Call({"kvgStartSaveGame", path}), "1");
  EXPECT_EQ(Call({"kvgSaveInt", "-5"}), "1");
  EXPECT_EQ(Call({"kvgSaveFloat", "2.5"}), "1");
  // The word for true is accepted in any mix of case, and a bool takes one byte.
  EXPECT_EQ(Call({"kvgSaveBool", "TRUE"}), "1");
  EXPECT_EQ(Call({"kvgSaveBool", "0"}), "1");
  EXPECT_EQ(Call({"kvgSaveString", "Brookfen"}), "1");
  EXPECT_EQ(Call({"kvgStopSaveGame"}), "1");
  // -5 is FB FF FF FF, 2.5 is 0x40200000 with its low byte first, the two bools take one byte each
  // and the name nine with its zero: 4 + 4 + 2 + 9 = 19. The literal is split before the name
  // because "B" would otherwise be read as part of the hex escape.
  EXPECT_EQ(ReadBytes(path), std::string("\xFB\xFF\xFF\xFF\x00\x00\x20\x40\x01\x00" "Brookfen\0", 19));

  // The values carry no type or name in the file, so they have to be read in the order they were
  // written.
  ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
  EXPECT_EQ(Call({"kvgLoadInt"}), "-5");
  EXPECT_EQ(Call({"kvgLoadFloat"}), "2.5");
  EXPECT_EQ(Call({"kvgLoadBool"}), "1");
  EXPECT_EQ(Call({"kvgLoadBool"}), "0");
  EXPECT_EQ(Call({"kvgLoadString"}), "Brookfen");
  // At the end of the file.
  EXPECT_EQ(Call({"kvgLoadInt"}), "0");
  EXPECT_EQ(Call({"kvgLoadString"}), "");
}

TEST_F(SavedGames, ASaveThatFailsKeepsThePreviousGame)
{
  ASSERT_EQ(Save(false), "1");
  const std::string previous = ReadBytes(path);
  ASSERT_EQ(previous, ExpectedGame(false));

  // Each of the sections whose failure counts, and the disaster script.
  std::vector<int> failing = {KVG::kSectionTimers,  KVG::kSectionSpawnPoints, KVG::kSectionCombat,
                              KVG::kSectionStimuli, KVG::kSectionAI,          KVG::kSectionComponents,
                              KVG::kSectionTasks,   -1};
  // The -1 stands for the disaster section, which is saved by a script and so is made to fail
  // through the script's result.
  for (int section : failing) {
    // Clears the failure set for the section before, so that one part fails at a time.
    gLog = SectionLog();
    Scripts().disasterSaveResult = section != -1;
    if (section >= 0)
      gLog.failSave[section] = true;
    ConsoleLines lines;
    // The earlier game was saved without the sandbox flag and this one with it, so the files would
    // differ from the first byte on if the new one had replaced the old.
    EXPECT_EQ(Save(true), "0") << section;
    EXPECT_EQ(stopped, "0") << section;
    EXPECT_EQ(lines.containing("was not written").size(), 1u);
    EXPECT_EQ(ReadBytes(path), previous) << section;
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }

  // A writer that throws: the exception goes on to the caller and the save
  // is not kept either.
  gLog = SectionLog();
  Scripts().disasterSaveResult = true;
  gLog.throwOnSave[KVG::kSectionAI] = true;
  // The save is started and run directly in C++ here, so that the exception can be caught in this
  // function.
  ASSERT_TRUE(KVSaveManager::StartSave(path.c_str(), false, -1));
  KVG::Exception *thrown = nullptr;
  try {
    KVSaveManager::SaveGame();
  } catch (KVG::Exception *e) {
    thrown = e;
  }
  ASSERT_NE(thrown, nullptr);
  EXPECT_STREQ(thrown->GetMessage().CStr(), "the writer broke");
  // The exception is thrown as a pointer, and whoever catches it has to delete it.
  delete thrown;
  // SaveGame never returned, yet the stop still knows that the save was not completed.
  EXPECT_FALSE(KVSaveManager::StopSave());
  EXPECT_EQ(ReadBytes(path), previous);

  // The building and terrain sections have no say.
  gLog = SectionLog();
  gLog.failSave[KVG::kSectionBuildingData] = true;
  gLog.failSave[KVG::kSectionDeepWater] = true;
  EXPECT_EQ(Save(true), "1");
  // Both writers put out their bytes before reporting failure, so the file is whole.
  EXPECT_EQ(ReadBytes(path), ExpectedGame(true));
}

// A save that cannot be made says why, in the system's words where a file
// failed; the script asks kvgGetSaveFailure for the same words.
TEST_F(SavedGames, AFailedSaveNamesItsReason)
{
  const std::string nowhere = (folder() / "no such folder" / "game.sav").string();
  {
    ConsoleLines lines;
    EXPECT_FALSE(KVSaveManager::StartSave(nowhere.c_str(), false, -1));
    // The stream is opened when the save starts, so a missing folder shows at once, with the
    // system's own text.
    EXPECT_EQ(lines.containing("cannot be written: No such file or directory").size(), 1u);
    EXPECT_EQ(Call({"kvgGetSaveFailure"}), "No such file or directory");
  }
  {
    gLog = SectionLog();
    gLog.failSave[KVG::kSectionAI] = true;
    ConsoleLines lines;
    EXPECT_EQ(Save(true), "0");
    // No file operation failed here, so the reason is given in the manager's own words.
    EXPECT_EQ(lines.containing("was not written (a part of the game could not be saved)").size(), 1u);
  }
  gLog = SectionLog();
  EXPECT_EQ(Save(true), "1");
  // A save that succeeds clears the reason left by the one before.
  EXPECT_EQ(Call({"kvgGetSaveFailure"}), "");

  // A full disk shows when the file is flushed.
  KVG::FileStream full(KVG::KVString("/dev/full"), KVG::FileStream::Write);
  // On Linux /dev/full opens normally and refuses every write for lack of space. The int first
  // goes into a buffer, so only Close meets the error and has to report it.
  ASSERT_TRUE(full.IsGood());
  full.WriteInt(7);
  EXPECT_FALSE(full.Close());
  EXPECT_STREQ(full.GetFailureText(), "No space left on device");
}

TEST_F(SavedGames, CutOffOrDamagedGamesFailAtTheMarkerTheyBreak)
{
  ASSERT_EQ(Save(false), "1");
  const std::string whole = ReadBytes(path);

  // Every cut fails at the marker or section it reaches, with a line.
  for (size_t length = 0; length < whole.size(); length++) {
    // The loop runs from an empty file to one that lacks just its last byte; the full length is
    // left out because it would load.
    WriteBytes(path, whole.substr(0, length));
    ConsoleLines lines;
    // Even an empty file opens; the damage is found when the game is loaded.
    ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
    EXPECT_EQ(Call({"kvgLoadGame", "0"}), "0") << length;
    EXPECT_FALSE(lines.containing("KVSaveManager::LoadGame - " + path).empty()) << length;
    // The stream must be closed on each round, or the next start would be refused because a load
    // is still open.
    Call({"kvgStopLoadGame"});
  }

  // A marker that does not hold its own position.
  struct Case {
    size_t at;
    const char *error;
  };
  const size_t combat = whole.find("combat");
  // The first marker is 01 00 00 00. With the lowest bit of its first two bytes flipped it becomes
  // 00 01 00 00, which reads as 256. The last case hits the number four bytes before the name
  // "combat", so the section's own reader turns it down before any marker is reached.
  const std::vector<Case> cases = {{1, "the marker after the sandbox flag section reads 256 at byte 1"},
                                   {whole.size() - 4, "the marker after the water section reads"},
                                   {combat - 4, "the combat section did not load"}};
  for (const Case &c : cases) {
    std::string damaged = whole;
    damaged[c.at] ^= 0x01;
    damaged[c.at + 1] ^= 0x01;
    WriteBytes(path, damaged);
    ConsoleLines lines;
    ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
    EXPECT_EQ(Call({"kvgLoadGame", "0"}), "0") << c.at;
    EXPECT_EQ(lines.containing(c.error).size(), 1u) << c.at;
    Call({"kvgStopLoadGame"});
  }

  // The terrain grid one byte short: the marker after it does not match,
  // and the map systems are never started.
  std::string shortGrid = whole;
  size_t grid = shortGrid.find("terrain grid");
  // With one letter gone from the name, the marker behind it starts one byte earlier than the
  // position it holds.
  shortGrid.erase(grid, 1);
  WriteBytes(path, shortGrid);
  // The save above called scripts too, so the list is emptied to show the calls of the load alone.
  Scripts().calls.clear();
  ConsoleLines lines;
  ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
  EXPECT_EQ(Call({"kvgLoadGame", "0"}), "0");
  EXPECT_TRUE(Scripts().calls.empty());
  EXPECT_EQ(lines.containing("the marker after the terrain grid section").size(), 1u);
  Call({"kvgStopLoadGame"});

  // A file that is not there does not open.
  EXPECT_EQ(Call({"kvgStartLoadGame", path + ".missing"}), "0");
}

TEST_F(SavedGames, TheScriptsPlaceTheTrainSection)
{
  // With no save or load open there is no stream to place the section in.
  EXPECT_EQ(Call({"kvgSaveTrains"}), "0");
  EXPECT_EQ(Call({"kvgLoadTrains"}), "0");
  ASSERT_EQ(Call({"kvgStartSaveGame", path}), "1");
  EXPECT_EQ(Call({"kvgSaveGame"}), "1");
  EXPECT_EQ(Call({"kvgSaveTrains"}), "1");
  EXPECT_EQ(Call({"kvgStopSaveGame"}), "1");
  std::string train;
  PutSection(train, KVG::kSectionTrains);
  // The train section lies behind the last marker and has no marker of its own.
  EXPECT_EQ(ReadBytes(path), ExpectedGame(false) + train);

  ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
  EXPECT_EQ(Call({"kvgLoadGame", "0"}), "1");
  // The scripts have to read the trains after the game, in the same order as they wrote them.
  EXPECT_EQ(Call({"kvgLoadTrains"}), "1");
  EXPECT_TRUE(gLog.loaded[KVG::kSectionTrains]);
  Call({"kvgStopLoadGame"});

  // A train section that fails keeps the older file.
  const std::string previous = ReadBytes(path);
  gLog.failSave[KVG::kSectionTrains] = true;
  ASSERT_EQ(Call({"kvgStartSaveGame", path}), "1");
  EXPECT_EQ(Call({"kvgSaveGame"}), "1");
  EXPECT_EQ(Call({"kvgSaveTrains"}), "0");
  // The failure is remembered until the stop, so the older file stays although kvgSaveGame itself
  // had succeeded.
  EXPECT_EQ(Call({"kvgStopSaveGame"}), "0");
  EXPECT_EQ(ReadBytes(path), previous);
}

TEST_F(SavedGames, TheTerrainGridIsAppliedOnlyOnceItsMarkerChecksOut)
{
  // The handler takes a plain function, so the lambda cannot capture and needs a static to report
  // to. The -1 means that it has not been called yet.
  static int accepted = -1;
  // The recording handler is taken over and only finish is added, so the section still reads and
  // writes its usual bytes.
  KVG::SaveSectionHandler grid = KVG::GetSaveSectionHandler(KVG::kSectionTerrainGrid);
  grid.finish = [](bool ok) { accepted = ok ? 1 : 0; };
  KVG::SetSaveSectionHandler(KVG::kSectionTerrainGrid, grid);
  ASSERT_EQ(Save(false), "1");
  const std::string whole = ReadBytes(path);
  ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
  Call({"kvgLoadGame", "0"});
  Call({"kvgStopLoadGame"});
  EXPECT_EQ(accepted, 1);

  std::string shortGrid = whole;
  shortGrid.erase(shortGrid.find("terrain grid"), 1);
  WriteBytes(path, shortGrid);
  ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
  EXPECT_EQ(Call({"kvgLoadGame", "0"}), "0");
  Call({"kvgStopLoadGame"});
  // The value was 1 from the load before, so 0 shows that finish is also called when the marker
  // does not match, and is told so.
  EXPECT_EQ(accepted, 0);
}

TEST_F(SavedGames, StartingRecordsTheSlotAndOneStreamOfEachKindIsOpen)
{
  // This fixture comes without profile settings, and a current profile is needed for a slot to be
  // recorded in.
  AddSettings(ProfileSettings());
  ASSERT_TRUE(LoadProfiles());
  ASSERT_EQ(Call({"kvgCreateProfile", "Ann"}), "1");
  KVG::PlayerProfile *profile = KVG::ProfileMan::GetSingleton()->GetCurrentProfile();
  Call({"kvgSetSandbox", "true"});
  // Recorded even when the file does not open.
  EXPECT_EQ(Call({"kvgStartSaveGame", (folder() / "no" / "such" / "game.sav").string(), "3"}), "0");
  // The slot was noted before the file was opened, together with the sandbox flag of that moment.
  EXPECT_EQ(profile->GetLastSlot(), 3);
  EXPECT_EQ(profile->GetSandboxFlag(3), 1);

  ASSERT_EQ(Call({"kvgStartSaveGame", path, "4"}), "1");
  EXPECT_EQ(Call({"kvgStartSaveGame", (folder() / "other.sav").string()}), "0");
  // The refused second save must not have begun a temporary file of its own.
  EXPECT_FALSE(fs::exists(folder() / "other.sav.tmp"));
  EXPECT_EQ(Call({"kvgSaveInt", "11"}), "1");
  // The old file stays until the save is stopped.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Call({"kvgStopSaveGame"}), "1");
  // The value 11 is 0x0B, and the file holds nothing else because kvgSaveGame was not called.
  EXPECT_EQ(ReadBytes(path), std::string("\x0B\0\0\0", 4));

  // The flag changes before the load, so slot 6 must get the new value while slot 4 keeps the one
  // it was saved with.
  Call({"kvgSetSandbox", "false"});
  ASSERT_EQ(Call({"kvgStartLoadGame", path, "6"}), "1");
  EXPECT_EQ(profile->GetLastSlot(), 6);
  EXPECT_EQ(profile->GetSandboxFlag(6), 0);
  EXPECT_EQ(profile->GetSandboxFlag(4), 1);
  EXPECT_EQ(Call({"kvgStartLoadGame", path}), "0");
  // The refused second start left the open stream alone, so it still reads from the beginning.
  EXPECT_EQ(Call({"kvgLoadInt"}), "11");
}

// ---- the profile progress file ----------------------------------------------------

namespace {

// Stands in for the badge database. A std::map walks its keys in ascending order, which makes the
// written bytes predictable.
std::map<S32, S32> gBadges;

// Writes the count, the pairs and then a closing marker with its own position. With two badges
// that is 4 + 2 * 8 = 20 bytes, so the marker reads 20.
bool SaveBadges(KVG::FileStream &stream)
{
  stream.WriteInt(static_cast<S32>(gBadges.size()));
  for (const auto &[key, value] : gBadges) {
    stream.WriteInt(key);
    stream.WriteInt(value);
  }
  stream.WriteInt(stream.GetPosition());
  return true;
}

bool LoadBadges(KVG::FileStream &stream, bool)
{
  gBadges.clear();
  S32 count = stream.ReadInt();
  // The stream is checked on each round, so a damaged count cannot keep the loop running past the
  // end of the file.
  for (S32 i = 0; i < count && stream.IsGood(); i++) {
    S32 key = stream.ReadInt();
    gBadges[key] = stream.ReadInt();
  }
  // The position has to be taken before the marker is read, as the read moves it on by four bytes.
  S32 expected = stream.GetPosition();
  return stream.ReadInt() == expected;
}

// The badge handler and the tutorial flag outlive a test, so TearDown takes the one away and
// switches the other back on.
class Progress : public SaveRootTest {
protected:
  void TearDown() override
  {
    KVG::SetBadgeDatabaseHandler(KVG::SaveSectionHandler{});
    KVSaveManager::SetTutorial(true);
    SaveRootTest::TearDown();
  }
  std::string path() const { return (folder() / "progress.dat").string(); }
};

} // namespace

TEST_F(Progress, BadgesAndTheTutorialFlagGoRoundTrip)
{
  KVG::SetBadgeDatabaseHandler(KVG::SaveSectionHandler{SaveBadges, LoadBadges});
  gBadges = {{1, 5}, {2, 9}};
  Call({"kvgSetTutorial", "0"});
  ASSERT_EQ(Call({"kvgSaveProfile", path()}), "1");
  std::string expected;
  // These six ints take 24 bytes. The tutorial flag is the byte at position 24, so the marker
  // after it holds 25.
  for (S32 v : {2, 1, 5, 2, 9, 20})
    PutInt(expected, v);
  expected += '\0';
  PutInt(expected, 25);
  EXPECT_EQ(ReadBytes(path()), expected);

  // Both values are changed, so the checks can pass only if loading brings back what was saved.
  gBadges = {{3, 3}};
  Call({"kvgSetTutorial", "1"});
  EXPECT_EQ(Call({"kvgLoadProfile", path()}), "1");
  EXPECT_EQ(gBadges, (std::map<S32, S32>{{1, 5}, {2, 9}}));
  EXPECT_EQ(Call({"kvgUseTutorial"}), "0");
}

TEST_F(Progress, AMissingFileIsAFailureThatChangesNothing)
{
  KVG::SetBadgeDatabaseHandler(KVG::SaveSectionHandler{SaveBadges, LoadBadges});
  gBadges = {{7, 7}};
  EXPECT_EQ(Call({"kvgLoadProfile", path()}), "0");
  // The badges survive because the reader, which clears the map first, is not reached when the
  // file is missing.
  EXPECT_EQ(gBadges, (std::map<S32, S32>{{7, 7}}));
  EXPECT_EQ(Call({"kvgUseTutorial"}), "1");

  // Cut off before the tutorial flag: a failure, and the flag stays.
  ASSERT_EQ(Call({"kvgSaveProfile", path()}), "1");
  std::string whole = ReadBytes(path());
  Call({"kvgSetTutorial", "1"});
  // The last five bytes are the flag and the marker after it, so the badge part remains whole.
  WriteBytes(path(), whole.substr(0, whole.size() - 5));
  EXPECT_EQ(Call({"kvgLoadProfile", path()}), "0");
  EXPECT_EQ(Call({"kvgUseTutorial"}), "1");
}

TEST_F(Progress, WithoutABadgeDatabaseTheFileIsLeftAlone)
{
  WriteBytes(path(), "the player's progress");
  // The refusal has to come before the file is opened for writing, or the progress in it would be
  // lost.
  EXPECT_EQ(Call({"kvgSaveProfile", path()}), "0");
  EXPECT_EQ(Call({"kvgLoadProfile", path()}), "0");
  EXPECT_EQ(ReadBytes(path()), "the player's progress");
  EXPECT_FALSE(fs::exists(path() + ".tmp"));

  // Saving the current profile writes its file; without a badge database
  // the progress part fails, and so does the call.
  AddSettings(ProfileSettings());
  ASSERT_TRUE(LoadProfiles());
  EXPECT_EQ(Call({"kvgSaveCurrentProfile", path()}), "0");
  ASSERT_EQ(Call({"kvgCreateProfile", "Ann"}), "1");
  EXPECT_EQ(Call({"kvgSaveCurrentProfile", path()}), "0");
  // The profile itself is stored although the call reported 0, because only the progress part
  // failed.
  EXPECT_TRUE(fs::is_regular_file(profiles() / "Ann.prf"));
  KVG::SetBadgeDatabaseHandler(KVG::SaveSectionHandler{SaveBadges, LoadBadges});
  EXPECT_EQ(Call({"kvgSaveCurrentProfile", path()}), "1");
  // The path of the progress file is remembered by the manager.
  EXPECT_STREQ(KVSaveManager::GetProfileProgressPath(), path().c_str());
}

// ---- id maps and mission loads -------------------------------------------------------

namespace {

// Starts a simulation for each test and clears the id maps on both sides of it. The maps are
// static, so ids of objects from an earlier simulation could otherwise be found again.
class IdMaps : public ::testing::Test {
protected:
  void SetUp() override
  {
    Sim::init();
    KVSaveManager::ClearIdMaps();
  }
  void TearDown() override
  {
    KVSaveManager::ClearIdMaps();
    KVG::SetComponentLookup(nullptr);
    Sim::shutdown();
  }

  KVG::KVGameObj *Make(S32 saveId, S32 carryId = 0, bool unsaved = false)
  {
    // The data block is shared by the objects of one simulation and looked up by name, so only the
    // first call of a test makes it.
    auto *data = dynamic_cast<KVG::KVGameObjData *>(Sim::findObject("IdMapsData"));
    if (!data) {
      data = new KVG::KVGameObjData;
      data->assignId();
      EXPECT_TRUE(data->registerObjectWithName("IdMapsData"));
    }
    auto *object = new KVG::KVGameObj;
    object->setDataBlock(data);
    // The ids and the unsaved mark are set before registering, so the object enters the simulation
    // with them.
    object->SetSaveID(saveId);
    object->SetCarryOverID(carryId);
    object->SetUnsaved(unsaved);
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }
};

std::vector<std::pair<U32, S32>> gLookups;
KVG::IComponent *RecordLookup(U32 objectId, S32 componentId)
{
  gLookups.emplace_back(objectId, componentId);
  // A made-up address that is only compared with null. Nothing may be read through it.
  return reinterpret_cast<KVG::IComponent *>(uintptr_t(0x1000) + componentId);
}

std::string Id(SimObject *object) { return std::to_string(object->getId()); }

} // namespace

TEST_F(IdMaps, SavedIdsFindTheirObjects)
{
  KVG::KVGameObj *first = Make(50, 9);
  // Both objects claim saved id 50; the first one registered keeps it.
  KVG::KVGameObj *second = Make(50);
  EXPECT_EQ(Call({"kvgGetGameObject", "50"}), Id(first));
  EXPECT_EQ(Call({"kvgGetCarryObject", "9"}), Id(first));
  // Zero means that an object has no id, so it never finds one.
  EXPECT_EQ(Call({"kvgGetGameObject", "0"}), "0");
  EXPECT_EQ(Call({"kvgGetCarryObject", "0"}), "0");

  // An object without a save id takes the next one; unsaved ones stay out.
  KVG::KVGameObj *fresh = Make(0);
  // The new id comes from a running counter that has already passed 50, the highest id seen so
  // far.
  EXPECT_EQ(fresh->GetSaveID(), KVG::KVGameObj::GetLastSaveID());
  EXPECT_GT(fresh->GetSaveID(), 50);
  EXPECT_EQ(Call({"kvgGetGameObject", std::to_string(fresh->GetSaveID())}), Id(fresh));
  KVG::KVGameObj *unsaved = Make(77, 0, true);
  EXPECT_EQ(Call({"kvgGetGameObject", "77"}), "0");

  // A saved id that is mapped keeps its first object, and the carry-over
  // map is not touched.
  EXPECT_FALSE(KVSaveManager::MapSavedIds(50, 9, second->getId()));
  EXPECT_EQ(Call({"kvgGetCarryObject", "9"}), Id(first));
  // Setting a carry-over id maps it at once.
  second->SetCarryOverID(9);
  // Unlike a saved id, a carry-over id goes to the object that set it last.
  EXPECT_EQ(Call({"kvgGetCarryObject", "9"}), Id(second));

  // A deleted object is found no more, and its saved id goes to the next
  // object loaded under it (a town loaded over the running one).
  first->deleteObject();
  EXPECT_EQ(Call({"kvgGetGameObject", "50"}), "0");
  KVG::KVGameObj *loaded = Make(50);
  EXPECT_EQ(Call({"kvgGetGameObject", "50"}), Id(loaded));
  // Id 50 belongs to the newly loaded object by now, so a further claim is refused once more.
  EXPECT_FALSE(KVSaveManager::MapSavedIds(50, 0, second->getId()));
  (void)unsaved;
}

TEST_F(IdMaps, ComponentsAreLookedUpForMappedIdsOnly)
{
  KVG::SetComponentLookup(RecordLookup);
  gLookups.clear();
  KVG::KVGameObj *object = Make(60);
  // Three calls stop before the lookup: component 11 on a mapped object, saved id 0, and id 61,
  // which is not mapped.
  EXPECT_EQ(KVSaveManager::FindSavedComponent(11, 60), nullptr);
  EXPECT_EQ(KVSaveManager::FindSavedComponent(3, 0), nullptr);
  EXPECT_EQ(KVSaveManager::FindSavedComponent(3, 61), nullptr);
  EXPECT_TRUE(gLookups.empty());
  EXPECT_NE(KVSaveManager::FindSavedComponent(3, 60), nullptr);
  // The lookup receives the object's id in the simulation, not the saved id 60.
  EXPECT_EQ(gLookups, (std::vector<std::pair<U32, S32>>{{object->getId(), 3}}));
}

TEST_F(IdMaps, TheMapsLastWhileASaveManagerLives)
{
  KVG::KVGameObj *object = Make(70);
  // The count is compared with its value before, as other managers may already exist.
  S32 before = KVSaveManager::GetInstanceCount();
  {
    KVSaveManager local;
    EXPECT_EQ(KVSaveManager::GetInstanceCount(), before + 1);
  }
  EXPECT_EQ(KVSaveManager::GetInstanceCount(), before);
  // The local manager has come and gone, and object 70 is still mapped.
  EXPECT_EQ(Call({"kvgGetGameObject", "70"}), Id(object));

  // The script method clears them.
  auto *manager = new KVSaveManager;
  ASSERT_TRUE(manager->registerObject());
  Sim::getRootGroup()->addObject(manager);
  // The empty second entry keeps the place that the object itself takes in the arguments of a
  // method call.
  const char *argv[] = {"clear", ""};
  Con::execute(manager, 2, argv);
  EXPECT_EQ(Call({"kvgGetGameObject", "70"}), "0");
}

namespace {
std::vector<std::string> gMissionCalls;
// Each chain hook notes whether the loading flag is set at that moment, so the recorded text also
// shows on which side of the flag's change it ran.
void BeginChains() { gMissionCalls.push_back(KVSaveManager::IsMissionLoading() ? "begin while loading" : "begin"); }
void EndChains() { gMissionCalls.push_back(KVSaveManager::IsMissionLoading() ? "end while loading" : "end"); }
void ResetCliff() { gMissionCalls.push_back("cliff"); }
} // namespace

TEST(MissionLoad, TheChainsAndTheCliffsAreTold)
{
  KVG::SetMissionLoadHooks(KVG::MissionLoadHooks{BeginChains, EndChains, ResetCliff});
  Call({"KVGStartMissionLoad"});
  EXPECT_TRUE(KVSaveManager::IsMissionLoading());
  Call({"KVGStopMissionLoad"});
  EXPECT_FALSE(KVSaveManager::IsMissionLoading());
  // The plain "begin" and "end" mean that the first hook runs before the flag is set and the last
  // one after it is cleared.
  EXPECT_EQ(gMissionCalls, (std::vector<std::string>{"begin", "cliff", "end"}));
  // The hooks are global, so they are taken out again for later tests.
  KVG::SetMissionLoadHooks(KVG::MissionLoadHooks{});
}

// ---- where the scripts may write ----------------------------------------------------

TEST_F(Progress, ScriptPathsOutsideTheGameAndUserFoldersAreRefused)
{
  // The badge handler is needed so that a refused progress file is refused for its path and not
  // for a missing database.
  KVG::SetBadgeDatabaseHandler(KVG::SaveSectionHandler{SaveBadges, LoadBadges});
  // A folder outside the game folder, reached by ".." and by its absolute path.
  fs::path outside = fs::path(::testing::TempDir()) / (folder().filename().string() + "_outside");
  fs::create_directories(outside);
  WriteBytes(outside / "victim.sav", "keep");
  WriteBytes(folder() / "mine.sav", "mine");
  // The same outside folder as a relative path, so both ways of naming it are tried.
  const std::string up = fs::relative(outside, folder()).string();
  struct Case {
    std::vector<std::string> call;
    const char *result;
    // The file the call would have made; left empty for calls that could only delete or read.
    fs::path mustNotExist;
  };
  const Case cases[] = {
      {{"kvgStartSaveGame", up + "/evil.sav"}, "0", outside / "evil.sav"},
      {{"kvgStartSaveGame", (outside / "abs.sav").string()}, "0", outside / "abs.sav"},
      {{"kvgDeleteFile", (outside / "*.sav").string()}, "0", {}},
      {{"kvgDeleteFile", up + "/victim.?av"}, "0", {}},
      {{"kvgCopyFile", (folder() / "*.sav").string(), outside.string()}, "0", outside / "mine.sav"},
      {{"kvgSaveProfile", (outside / "progress.dat").string()}, "0", outside / "progress.dat"},
      {{"kvgLoadProfile", (outside / "victim.sav").string()}, "0", {}},
      {{"SaveBackupFile", (outside / "victim.sav").string()}, "", outside / "victim.sav.backup"},
  };
  for (const Case &c : cases) {
    ConsoleLines console;
    EXPECT_EQ(Call(c.call), c.result) << c.call[0] << " " << c.call[1];
    // The console line shows that the path was the reason, as some of these calls could also fail
    // for others.
    EXPECT_EQ(console.containing("is outside the game and user data folders").size(), 1u)
        << c.call[0] << " " << c.call[1];
    if (!c.mustNotExist.empty()) {
      EXPECT_FALSE(fs::exists(c.mustNotExist)) << c.mustNotExist;
    }
    // Checked after each case, because two of them try to delete this very file.
    EXPECT_EQ(ReadBytes(outside / "victim.sav"), "keep");
    // Closes a save that was opened against expectation, so the next start is not refused merely
    // because one is still open.
    Call({"kvgStopSaveGame"});
  }
  fs::remove_all(outside);

  // Inside the game folder they still work.
  EXPECT_EQ(Call({"kvgSaveProfile", "progress.dat"}), "1");
  // The file was saved under a bare name and is loaded by its absolute path: relative names are
  // taken from the game folder.
  EXPECT_EQ(Call({"kvgLoadProfile", (folder() / "progress.dat").string()}), "1");
  EXPECT_EQ(Call({"kvgStartSaveGame", "inside.sav"}), "1");
  EXPECT_EQ(Call({"kvgStopSaveGame"}), "1");
  EXPECT_TRUE(fs::exists(folder() / "inside.sav"));
}

// The saved game as its table lays it out, written by a separate writer:
// the sandbox byte and ten position markers around sections that are empty
// here (no subsystem writes one in this test), nothing after the last
// marker. It loads, and the game writes the same bytes.
TEST_F(SavedGames, AGameWrittenFromItsTableLoadsAndIsWrittenAlike)
{
  // SetUp has installed the recording handlers, and without them the sections put out no bytes.
  UnregisterSections();
  std::string table;
  table += '\1';
  // After the sandbox flag, the grids, timers and spawn points, disasters,
  // combat, stimuli, AI, components, tasks and water.
  for (int marker = 0; marker < 10; marker++)
    PutInt(table, S32(table.size()));
  // One sandbox byte and ten markers of four bytes make 41. The markers read 1, 5, 9 and so on up
  // to 37.
  ASSERT_EQ(table.size(), 41u);
  // An int of 7 goes behind the last marker, as if a script had saved a value of its own.
  WriteBytes(path, table + std::string("\x07\0\0\0", 4));

  // The flag is off before loading, so the 1 read further down comes from the file.
  Call({"kvgSetSandbox", "0"});
  ASSERT_EQ(Call({"kvgStartLoadGame", path}), "1");
  EXPECT_EQ(Call({"kvgLoadGame", "0"}), "1");
  EXPECT_EQ(Call({"kvgUseSandbox"}), "1");
  // The scripts' own value behind it.
  EXPECT_EQ(Call({"kvgLoadInt"}), "7");
  Call({"kvgStopLoadGame"});

  ASSERT_EQ(Save(true), "1");
  // The new file has no extra int at its end, because no script adds one this time.
  EXPECT_EQ(ReadBytes(path), table);
}
