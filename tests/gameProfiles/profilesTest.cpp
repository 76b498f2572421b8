/*
 * Drives the profile manager, mostly through its script functions, against real folders and files.
 * Call runs a script function by name and gives its result back as text; Manager reaches the same
 * singleton directly where a record or a path is needed. Most tests put files or settings in place
 * first and then run LoadProfiles, which scans the profile folder; running it again in the same
 * test stands for a new start of the game. Results are checked as returned text, as bytes on disk
 * and as the list of script callbacks that ran.
 */
#include <sys/stat.h>

#include <map>

#include "game/Profiles/profileMan.h"
#include "game/Profiles/profileText.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platformFile.h"
#include "profileTestSupport.h"

using KVG::KVWString;
using KVG::PlayerProfile;
using KVG::ProfileMan;

namespace {

ProfileMan *Manager() { return ProfileMan::GetSingleton(); }
KVWString Wide(const char *text) { return KVG::WideFromUTF8(text); }

// Every file below the folder with its bytes, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path &folder)
{
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    // Relative names let a test drop a single entry, such as "Ann.prf", from a snapshot before
    // comparing it with another.
    std::string name = fs::relative(entry.path(), folder).string();
    // Folders are entered with a fixed text, so an empty folder that appears or vanishes changes
    // the snapshot too.
    files[name] = entry.is_regular_file() ? ReadBytes(entry.path()) : std::string("<folder>");
  }
  return files;
}

class Profiles : public SaveRootTest {
protected:
  void SetUp() override
  {
    SaveRootTest::SetUp();
    // Only this fixture adds the profile settings; tests on SaveRootTest itself start without them
    // and add what they need.
    AddSettings(ProfileSettings());
  }

  // A profile made and saved the way the menus do it.
  void MakeSavedProfile(const char *name)
  {
    // A failed ASSERT returns from this helper only, so the calling test goes on after it.
    ASSERT_EQ(Call({"kvgCreateProfile", name}), "1");
    // Creating a profile makes it current, which is why writing the current one stores the profile
    // just made.
    ASSERT_TRUE(Manager()->WriteProfileFile(Manager()->GetCurrentProfile()));
  }
};

} // namespace

// One pair of profiles goes through its whole life here. Each step relies on the list and the
// files left by the step before, so the order of the blocks matters.
TEST_F(Profiles, CreateSelectRenameAndDelete)
{
  ASSERT_TRUE(LoadProfiles());
  EXPECT_EQ(Call({"kvgGetNumProfiles"}), "0");
  // An index of -1 stands for no current profile.
  EXPECT_EQ(Call({"kvgGetCurrentProfileIndex"}), "-1");
  EXPECT_EQ(Call({"kvgGetSaveRootDir"}), root().string());

  MakeSavedProfile("Mara");
  // Ansel is made last but sorts first, so the order of creation and the order of the list give
  // different indexes below.
  MakeSavedProfile("Ansel");
  // Sorted by name; a created profile becomes current.
  EXPECT_EQ(Call({"kvgGetProfileName", "0"}), "Ansel");
  EXPECT_EQ(Call({"kvgGetProfileName", "1"}), "Mara");
  EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), "Ansel");
  // A name that is already in the list is refused.
  EXPECT_EQ(Call({"kvgCreateProfile", "Mara"}), "0");
  EXPECT_TRUE(fs::is_regular_file(profiles() / "Mara.prf"));
  EXPECT_TRUE(fs::is_regular_file(profiles() / "Ansel.prf"));

  EXPECT_EQ(Call({"kvgSetCurrentProfile", "1"}), "1");
  EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), "Mara");
  // With two profiles the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(Call({"kvgSetCurrentProfile", "2"}), "0");
  EXPECT_EQ(Call({"kvgSetCurrentProfile", "-1"}), "0");
  std::string selection = ReadBytes(profiles() / "profiles.dat");
  std::string expected;
  // The selection file holds the current index as a four-byte int, then its own path with a
  // closing zero byte. The index is still 1, so the two refused selections stored nothing.
  PutInt(expected, 1);
  expected += (profiles() / "profiles.dat").string() + '\0';
  EXPECT_EQ(selection, expected);

  // A saved game of Mara's, and a label for its slot.
  WriteBytes(profiles() / "Mara" / "Slot 3" / "game.sav", "saved");
  Manager()->GetCurrentProfile()->SetSlotName(3, "Game: 3/7 - 9:05 PM");
  Manager()->GetCurrentProfile()->SetLastSlot(3);

  // Renaming, as the menus do it: the new name takes over the record and
  // the folder, then the old profile goes.
  PlayerProfile old = *Manager()->GetCurrentProfile();
  // The old record is copied before this call because creating Mira makes it current, and
  // GetCurrentProfile then no longer gives Mara.
  ASSERT_EQ(Call({"kvgCreateProfile", "Mira"}), "1");
  PlayerProfile *renamed = Manager()->GetCurrentProfile();
  *renamed = old;
  // The assignment brought Mara's name along with her slot labels and last slot. The new name has
  // to be set before the folder and the file are derived from the record.
  renamed->SetName(Wide("Mira"));
  // The copy must come before the deletion below, which removes Mara's folder with the saved game
  // in it.
  ASSERT_TRUE(ProfileMan::CopyFolderTree(Manager()->GetProfileFolder(&old), Manager()->GetProfileFolder(renamed)));
  ASSERT_TRUE(Manager()->WriteProfileFile(renamed));
  // The list now reads Ansel, Mara, Mira, so the profile to delete is index 1.
  ASSERT_EQ(Call({"kvgGetProfileIndex", "Mara"}), "1");
  EXPECT_EQ(Call({"kvgDeleteProfile", "1"}), "1");
  // Mira moves down from index 2 to 1 and is still the current one.
  EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), "Mira");
  EXPECT_FALSE(fs::exists(profiles() / "Mara"));
  EXPECT_FALSE(fs::exists(profiles() / "Mara.prf"));
  EXPECT_EQ(ReadBytes(profiles() / "Mira" / "Slot 3" / "game.sav"), "saved");

  // A new run finds the renamed profile as it was left.
  ASSERT_TRUE(LoadProfiles());
  EXPECT_EQ(Call({"kvgGetNumProfiles"}), "2");
  EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), "Mira");
  EXPECT_EQ(Call({"kvgLastLoadedSave"}), "3");
  // With "false" the stored label comes back as it is; no new one is made.
  EXPECT_EQ(Call({"kvgGetSaveGameName", "3", "false"}), "Game: 3/7 - 9:05 PM");

  EXPECT_EQ(Call({"kvgDeleteProfile", "5"}), "0");
  EXPECT_EQ(Call({"kvgDeleteProfile", "0"}), "1");
  // The first deletion moved the remaining profile to index 0, so the same index is used twice.
  EXPECT_EQ(Call({"kvgDeleteProfile", "0"}), "1");
  EXPECT_EQ(Call({"kvgGetNumProfiles"}), "0");
  EXPECT_EQ(Call({"kvgGetCurrentProfileIndex"}), "-1");
  // Four 0xFF bytes are the int -1: the file now says that no profile is selected.
  EXPECT_EQ(ReadBytes(profiles() / "profiles.dat").substr(0, 4), std::string(4, '\xFF'));
  EXPECT_EQ(Snapshot(profiles()).size(), 1u) << "only the selection file is left";
}

TEST_F(Profiles, DeletingKeepsTheCurrentPlayerCurrent)
{
  ASSERT_TRUE(LoadProfiles());
  for (const char *name : {"Ada", "Bea", "Cal", "Dot"})
    MakeSavedProfile(name);
  // The list is Ada, Bea, Cal, Dot, and index 2 makes Cal current.
  ASSERT_EQ(Call({"kvgSetCurrentProfile", "2"}), "1");

  // A profile before the current one: the same player stays current.
  EXPECT_EQ(Call({"kvgDeleteProfile", "0"}), "1");
  EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), "Cal");
  // Losing Ada moves Cal from index 2 to 1, so the stored index has to move with the player.
  EXPECT_EQ(Call({"kvgGetCurrentProfileIndex"}), "1");
  // The current one at the end: the new last one becomes current.
  ASSERT_EQ(Call({"kvgSetCurrentProfile", "2"}), "1");
  // The list is Bea, Cal, Dot here. Dot is current and last, and without it index 2 would be past
  // the end, so the choice falls back to index 1.
  EXPECT_EQ(Call({"kvgDeleteProfile", "2"}), "1");
  EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), "Cal");
  // A profile after the current one changes nothing.
  ASSERT_EQ(Call({"kvgSetCurrentProfile", "0"}), "1");
  // Index 1 is Cal, behind the current Bea, so Bea keeps both her index and her place.
  EXPECT_EQ(Call({"kvgDeleteProfile", "1"}), "1");
  EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), "Bea");
}

TEST_F(Profiles, FilesThatDoNotReadSurviveTheScanUntouched)
{
  std::string good = ProfileFileBytes(3, u"Ann");
  WriteBytes(profiles() / "Ann.prf", good);
  // Cut off in the slot names, of another version, empty, and names that
  // are no file names.
  WriteBytes(profiles() / "Bob.prf", ProfileFileBytes(3, u"Bob", 4, {"Game: 1/2 - 3:04 PM"}).substr(0, 30));
  WriteBytes(profiles() / "Cy.prf", ProfileFileBytes(4, u"Cy"));
  WriteBytes(profiles() / "Dee.prf", "");
  // The name stored inside the file is what counts: Eve.prf is an ordinary file name, but the
  // stored text would lead to the parent folder.
  WriteBytes(profiles() / "Eve.prf", ProfileFileBytes(3, u"../Eve"));
  WriteBytes(profiles() / "Fay.prf", ProfileFileBytes(3, u""));
  // Gus.prf is well formed but stores the name Ann, which belongs to Ann.prf. Loading both would
  // give two profiles the same file and folder.
  WriteBytes(profiles() / "Gus.prf", ProfileFileBytes(3, u"Ann"));
  // Each rejected profile also gets a saved game, because a scan that tidied up after a profile it
  // cannot read would take the player's games with it.
  for (const char *name : {"Bob", "Cy", "Dee", "Eve", "Fay"})
    WriteBytes(profiles() / name / "Slot 1" / "game.sav", std::string("the saved game of ") + name);
  auto before = Snapshot(profiles());

  // The collector has to exist before the scan, whose messages it is meant to catch.
  ConsoleLines lines;
  ASSERT_TRUE(LoadProfiles());
  EXPECT_EQ(Call({"kvgGetNumProfiles"}), "1");
  EXPECT_EQ(Call({"kvgGetProfileName", "0"}), "Ann");
  // Each file that is turned down is reported in exactly one line with its full path.
  for (const char *name : {"Bob", "Cy", "Dee", "Eve", "Fay", "Gus"})
    EXPECT_EQ(lines.containing((profiles() / (std::string(name) + ".prf")).string()).size(), 1u) << name;

  // Nothing was deleted or changed; deleting the profile that did load
  // touches only its own files.
  EXPECT_EQ(Snapshot(profiles()), before);
  ASSERT_EQ(Call({"kvgDeleteProfile", "0"}), "1");
  // Ann has no slot folder here, so her .prf is the only entry that may disappear.
  before.erase("Ann.prf");
  auto after = Snapshot(profiles());
  // The deletion writes the selection file, which the scan had not made, so it is left out of the
  // comparison.
  after.erase("profiles.dat");
  EXPECT_EQ(after, before);
}

TEST_F(Profiles, NamesThatCouldLeaveTheProfileFolderAreRefused)
{
  ASSERT_TRUE(LoadProfiles());
  // The list covers empty text, both kinds of separator, dot names and control characters. "x..y"
  // has no separator and is refused all the same, while single dots as in "a.b" are accepted
  // further down.
  const char *refused[] = {"", "a/b", "../up", "..", ".", "a\\b", "x..y", "tab\there", "bell\x07", "del\x7f",
                           "/abs"};
  for (const char *name : refused) {
    EXPECT_EQ(Call({"kvgCreateProfile", name}), "0") << name;
    // The same rule holds for a direct call of the manager, not just for the script function.
    EXPECT_FALSE(Manager()->CreateProfile(Wide(name), false)) << name;
  }
  // The profile file name must still fit the file system.
  EXPECT_EQ(Call({"kvgCreateProfile", std::string(252, 'n')}), "0");
  // With ".prf" added, 251 characters make a file name of 255 bytes, the usual limit of a file
  // system; 252 would make 256.
  EXPECT_EQ(Call({"kvgCreateProfile", std::string(251, 'n')}), "1");
  // Only the long name counts, so none of the refused names left an entry in the list.
  EXPECT_EQ(Call({"kvgGetNumProfiles"}), "1");

  // Outer blanks are kept as typed, and the accented letter comes back as the same two UTF-8
  // bytes. With the long name these make five profiles, below the maximum of six.
  for (const char *name : {"Zo\xC3\xAB", " spaced ", "a.b", "St. Ives"}) {
    EXPECT_EQ(Call({"kvgCreateProfile", name}), "1") << name;
    EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), name);
    EXPECT_TRUE(Manager()->WriteProfileFile(Manager()->GetCurrentProfile()));
    EXPECT_TRUE(fs::is_regular_file(profiles() / (std::string(name) + ".prf"))) << name;
  }
  // Nothing appeared outside the profile folder.
  for (const auto &entry : fs::directory_iterator(root()))
    EXPECT_EQ(entry.path().filename(), "Profiles");
}

TEST_F(Profiles, TheScanStopsAtTheMaximum)
{
  // Nine files, A to I, are three more than the maximum.
  for (char c = 'A'; c <= 'I'; c++)
    WriteBytes(profiles() / (std::string(1, c) + ".prf"), ProfileFileBytes(3, std::u16string(1, c)));
  ASSERT_TRUE(LoadProfiles());
  EXPECT_EQ(Call({"kvgGetNumProfiles"}), "6");
  EXPECT_EQ(Call({"kvgGetMaxProfiles"}), "6");
  // A to F are the ones loaded, so F takes the last index, 5, and G is not found although its file
  // is there.
  EXPECT_EQ(Call({"kvgGetProfileIndex", "F"}), "5");
  EXPECT_EQ(Call({"kvgGetProfileIndex", "G"}), "-1");
  EXPECT_EQ(Call({"kvgProfileExists", "6"}), "0");
  // With no selection file the first profile is current, and no script runs.
  EXPECT_EQ(Call({"kvgGetCurrentProfileIndex"}), "0");
  // The next test shows the contrast: there a selection file exists and its load does call
  // scripts.
  EXPECT_TRUE(Scripts().calls.empty());
}

TEST_F(Profiles, TheSelectionFileDecidesTheCurrentProfile)
{
  for (const char *name : {"Ann", "Bob"})
    WriteBytes(profiles() / (std::string(name) + ".prf"), ProfileFileBytes(3, Wide(name).CStr()));
  std::string selection;
  PutInt(selection, 5);
  // The stored path is a foreign one and does not keep the index in front of it from being used.
  selection += std::string("C:/old/path") + '\0';
  WriteBytes(profiles() / "profiles.dat", selection);

  ASSERT_TRUE(LoadProfiles());
  // Taken as stored, so it names no profile.
  EXPECT_EQ(Call({"kvgGetCurrentProfileIndex"}), "5");
  // The index is not clamped to the list of two, so validity is a separate question: the index
  // reads 5, the profile counts as invalid and its name is empty.
  EXPECT_EQ(Call({"kvgCurrentProfileValid"}), "0");
  EXPECT_EQ(Call({"kvgGetCurrentProfileName"}), "");
  EXPECT_EQ(Scripts().calls, (std::vector<std::string>{"kvgGetSaveProfilePath", "initializeProfile"}));

  // A fresh recorder drops the calls of the first load, so the list below holds those of the
  // second alone.
  Scripts() = ScriptCallbacks();
  // With a progress path as the answer, the load goes on to checkForSandbox instead of
  // initializeProfile. The test writes no file at that path.
  Scripts().saveProfilePath = (folder() / "progress.dat").string();
  ASSERT_TRUE(LoadProfiles());
  EXPECT_EQ(Scripts().calls, (std::vector<std::string>{"kvgGetSaveProfilePath", "checkForSandbox"}));
}

// The fixture without the settings of the profile manager.
TEST_F(SaveRootTest, WithoutItsSettingsNothingIsScanned)
{
  // A readable profile is put in place, so the count of zero comes from the missing settings and
  // not from an empty folder.
  WriteBytes(profiles() / "Ann.prf", ProfileFileBytes(3, u"Ann"));
  EXPECT_FALSE(LoadProfiles());
  EXPECT_EQ(Call({"kvgGetNumProfiles"}), "0");
}

TEST_F(SaveRootTest, MissingSettingsAreReported)
{
  // The extension and the folder are given, while the version and the data file name are left out.
  AddSettings("<application><profileman><profile_file_extension>prf</profile_file_extension>"
              "<profile_dir_vista>/Profiles</profile_dir_vista></profileman></application>");
  // Missing entries do not stop the load; each of the two raises one alert, in this order.
  ASSERT_TRUE(LoadProfiles());
  ASSERT_EQ(app->alerts.size(), 2u);
  EXPECT_NE(app->alerts[0].find("profileman/profile_version not found!"), std::string::npos) << app->alerts[0];
  EXPECT_NE(app->alerts[1].find("profileman/profile_data_file not found!"), std::string::npos) << app->alerts[1];
  // These settings name no maximum, so the manager falls back to 6 by itself.
  EXPECT_EQ(Call({"kvgGetMaxProfiles"}), "6");
}

TEST_F(Profiles, TheProfileFileFormat)
{
  ASSERT_TRUE(LoadProfiles());
  ASSERT_EQ(Call({"kvgCreateProfile", "Zo\xC3\xAB"}), "1");
  PlayerProfile *record = Manager()->GetCurrentProfile();
  record->SetLastSlot(4);
  record->SetSandboxFlag(4, 1);
  record->SetSlotName(4, "Sandbox: 1/1 - 12:05 AM");
  record->SetSlotName(0, "Game: 2/2 - 2:02 PM");
  Call({"KVGSetSecretTownGoodsUnlock", "2"});
  ASSERT_TRUE(Manager()->WriteProfileFile(record));

  // The expected layout is the version, the wide name, the last slot, ten pairs of a sandbox byte
  // and a zero-ended label, and four unlock bytes.
  std::string expected;
  PutInt(expected, 3);
  PutWide(expected, u"Zo\u00EB");
  PutInt(expected, 4);
  const char *names[10] = {"Game: 2/2 - 2:02 PM", "", "", "", "Sandbox: 1/1 - 12:05 AM", "", "", "", "", ""};
  for (int slot = 0; slot < 10; slot++) {
    expected += slot == 4 ? '\1' : '\0';
    expected += names[slot];
    expected += '\0';
  }
  // The length is passed because the text begins with a zero byte, at which a plain literal would
  // end. Flag 2 is the third byte.
  expected += std::string("\0\0\1\0", 4);
  EXPECT_EQ(ReadBytes(profiles() / "Zo\xC3\xAB.prf"), expected);
  // Nothing may be left behind under the temporary name once the write has succeeded.
  EXPECT_FALSE(fs::exists(profiles() / "Zo\xC3\xAB.prf.tmp"));

  // The record starts out with an empty name, so what is compared below must have come from the
  // file.
  PlayerProfile read(KVWString{});
  ASSERT_TRUE(Manager()->ReadProfileFile(&read, Manager()->GetProfileFilePath(record)));
  EXPECT_TRUE(read.GetName() == record->GetName());
  EXPECT_EQ(read.GetLastSlot(), 4);
  EXPECT_EQ(read.GetSandboxFlag(4), 1);
  EXPECT_STREQ(read.GetSlotName(0).CStr(), "Game: 2/2 - 2:02 PM");
  EXPECT_EQ(read.GetUnlockFlag(2), 1);
  EXPECT_EQ(Call({"KVGGetSecretTownGoodsUnlock", "2"}), "1");
  EXPECT_EQ(Call({"KVGGetSecretTownGoodsUnlock", "1"}), "0");
  // Reading with -1 gives 1 here, while setting with -1 below changes nothing.
  EXPECT_EQ(Call({"KVGGetSecretTownGoodsUnlock", "-1"}), "1");
  // Numbers that are no flag or slot change nothing.
  Call({"KVGSetSecretTownGoodsUnlock", "-1"});
  Call({"KVGSetSecretTownGoodsUnlock", "9"});
  record->SetSandboxFlag(-1, 1);
  record->SetSlotName(12, "nowhere");
  // The last slot is 9, so the label for slot 12 was dropped, and reading that slot gives an empty
  // text.
  EXPECT_STREQ(record->GetSlotName(12).CStr(), "");
  ASSERT_TRUE(Manager()->WriteProfileFile(record));
  // The same bytes after the second write show that no out-of-range setter spilled into a
  // neighbouring field.
  EXPECT_EQ(ReadBytes(profiles() / "Zo\xC3\xAB.prf"), expected);
}

TEST_F(Profiles, TheDeleteProbeTouchesNothing)
{
  ASSERT_TRUE(LoadProfiles());
  MakeSavedProfile("Ann");
  fs::path file = profiles() / "Ann.prf";
  struct stat before {};
  // The inode is noted because a file that is removed and made again can hold the same bytes,
  // which the snapshot alone would not notice.
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  auto files = Snapshot(root());

  EXPECT_EQ(Call({"kvgCanDeleteProfile", "0"}), "1");
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Snapshot(root()), files);

  // No profile there: nothing stands in the way.
  EXPECT_EQ(Call({"kvgCanDeleteProfile", "7"}), "1");
  fs::remove(file);
  // The profile is still in the list but its file is gone, which gives 0, unlike an index that has
  // no profile.
  EXPECT_EQ(Call({"kvgCanDeleteProfile", "0"}), "0");
}

TEST_F(Profiles, DeletionNeverFollowsLinksOutOfTheProfile)
{
  ASSERT_TRUE(LoadProfiles());
  fs::path outside = folder() / "elsewhere";
  WriteBytes(outside / "keep.txt", "not the player's");
  MakeSavedProfile("Real");
  WriteBytes(profiles() / "Real" / "Slot 0" / "game.sav", "saved");
  // One link lies deep inside a real profile; further down the whole folder of the other profile
  // is replaced by a link to the same place.
  fs::create_directory_symlink(outside, profiles() / "Real" / "Slot 0" / "escape");
  MakeSavedProfile("Linked");
  // fs::remove takes away a folder only when it is empty, and the link needs the name to be free.
  fs::remove(profiles() / "Linked");
  fs::create_directory_symlink(outside, profiles() / "Linked");

  // Linked sorts before Real, so the first deletion meets the linked folder and the second the
  // real one.
  ASSERT_EQ(Call({"kvgGetProfileIndex", "Linked"}), "0");
  EXPECT_EQ(Call({"kvgDeleteProfile", "0"}), "1");
  EXPECT_EQ(Call({"kvgDeleteProfile", "0"}), "1");
  EXPECT_EQ(ReadBytes(outside / "keep.txt"), "not the player's");
  // symlink_status looks at the link itself, so a link left behind would be seen even if its
  // target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(profiles() / "Linked")));
  EXPECT_FALSE(fs::exists(profiles() / "Real"));
}

TEST_F(Profiles, SlotsAreCopiedAndLabelled)
{
  ASSERT_TRUE(LoadProfiles());
  MakeSavedProfile("Ann");
  fs::path slots = profiles() / "Ann";
  WriteBytes(slots / "Slot 2" / "game.sav", "slot two");
  WriteBytes(slots / "Slot 2" / "maps" / "minimap.png", "picture");
  WriteBytes(slots / "Slot 5" / "game.sav", "older game in five");
  // The last slot is the source of the copy; the script passes only the target.
  Manager()->GetCurrentProfile()->SetLastSlot(2);

  EXPECT_EQ(Call({"kvgSaveGameToSlot", "5"}), "1");
  EXPECT_EQ(ReadBytes(slots / "Slot 5" / "game.sav"), "slot two");
  EXPECT_EQ(ReadBytes(slots / "Slot 5" / "maps" / "minimap.png"), "picture");
  // Copying to slot 5 does not move the player there: the last slot remains 2.
  EXPECT_EQ(Call({"kvgLastLoadedSave"}), "2");
  // The same slot copies nothing.
  WriteBytes(slots / "Slot 2" / "extra.sav", "x");
  // Copying a slot onto itself counts as success. The extra file, added after the first copy,
  // shows that slot 5 was not filled again.
  EXPECT_EQ(Call({"kvgSaveGameToSlot", "2"}), "1");
  EXPECT_FALSE(fs::exists(slots / "Slot 5" / "extra.sav"));
  // A slot that holds nothing cannot be copied.
  Manager()->GetCurrentProfile()->SetLastSlot(7);
  EXPECT_EQ(Call({"kvgSaveGameToSlot", "1"}), "0");

  // Labels: a new one is stored and written with the profile.
  std::string label = Call({"kvgGetSaveGameName", "5", "true", "Harvest"});
  // The rest of the label is the current time, so only its start can be compared.
  EXPECT_EQ(label.rfind("Harvest: ", 0), 0u) << label;
  EXPECT_EQ(Call({"kvgGetSaveGameName", "5", "false"}), label);
  // The label is already in the profile file although the test has not written the profile again.
  EXPECT_NE(ReadBytes(profiles() / "Ann.prf").find(label), std::string::npos);
  Manager()->GetCurrentProfile()->SetSandboxFlag(6, 1);
  // With no word passed in, the slot's sandbox flag chooses between "Sandbox" and "Game".
  EXPECT_EQ(Call({"kvgGetSaveGameName", "6", "true"}).rfind("Sandbox: ", 0), 0u);
  // Slot -1 can be given a label, but it is not stored, as the empty answer below shows.
  EXPECT_EQ(Call({"kvgGetSaveGameName", "-1", "true"}).rfind("Game: ", 0), 0u);
  EXPECT_EQ(Call({"kvgGetSaveGameName", "-1", "false"}), "");
  EXPECT_EQ(Call({"kvgGetProfileSaveGameLocation"}), slots.string());
}

TEST(SlotLabels, TwelveHourClock)
{
  // Months count from 0 and days from 1: {2, 7, 21, 5} becomes 3/7, and hour 21 becomes 21 - 12 =
  // 9 PM. Hours 0 and 12 both show as 12, with AM and PM. Only the minutes are padded to two
  // digits.
  struct Case {
    U8 month, day, hour, min;
    const char *label;
  } cases[] = {
      {2, 7, 21, 5, "Game: 3/7 - 9:05 PM"},   {0, 1, 0, 5, "Game: 1/1 - 12:05 AM"},
      {0, 1, 12, 30, "Game: 1/1 - 12:30 PM"}, {11, 31, 11, 59, "Game: 12/31 - 11:59 AM"},
      {5, 15, 13, 10, "Game: 6/15 - 1:10 PM"},
  };
  for (const Case &c : cases) {
    Platform::LocalTime time{};
    time.month = c.month;
    time.monthday = c.day;
    time.hour = c.hour;
    time.min = c.min;
    EXPECT_STREQ(ProfileMan::FormatSlotLabel("Game: ", time).CStr(), c.label);
  }
}

TEST_F(Profiles, NameValidationCodes)
{
  ASSERT_TRUE(LoadProfiles());
  MakeSavedProfile("Mara");
  // The script passes the name of a string table entry, and the text of that entry lists the
  // characters to refuse.
  KVG::GetUIStringTable().InsertKey("badchars", "/\\:*?|");
  // Code 0 accepts a name, 1 is a blank one, 2 a refused character and 3 a name already taken,
  // compared without case and outer blanks. "Zo\xC3\xAB" gives 4, though kvgCreateProfile takes
  // it. The invalid text names each bad character once with a blank after it: "a/b:c/" gives "/ :
  // ". A key that is not in the table serves as the list itself, hence "#", and "<" is refused
  // although neither list has it.
  struct Case {
    const char *name;
    const char *list;
    int code;
    const char *invalid;
  } cases[] = {
      {"  \t ", "badchars", 1, nullptr},  {"Brook", "badchars", 0, ""},     {"a/b:c/", "badchars", 2, "/ : "},
      {"a<b", "badchars", 2, "< "},       {"a<b", "nosuchlist#", 2, "< "}, {"a#b", "nosuchlist#", 2, "# "},
      {" MARA ", "badchars", 3, ""},      {"Zo\xC3\xAB", "badchars", 4, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Call({"kvgValidateProfileName", c.name, c.list}), std::to_string(c.code)) << c.name;
    // The blank name sets no expectation for the character list, so its null pointer skips the
    // check.
    if (c.invalid) {
      EXPECT_EQ(Call({"kvgGetInvalidProfileChars"}), c.invalid) << c.name;
    }
  }
  // The string table is not part of the fixture, so the key is taken out again for the tests that
  // follow.
  KVG::GetUIStringTable().RemoveByName("badchars");
}

TEST_F(Profiles, MatchingFilesAreCopiedAndDeleted)
{
  fs::path from = folder() / "from";
  fs::path to = folder() / "to";
  WriteBytes(from / "a.sav", "a");
  // The upper-case name checks that patterns match without regard to case.
  WriteBytes(from / "B.SAV", "b");
  WriteBytes(from / "c.txt", "c");
  // This folder matches the pattern by name but must not be copied, as only files count.
  fs::create_directories(from / "d.sav");
  fs::create_directories(to);

  EXPECT_EQ(Call({"kvgCopyFile", (from / "*.sav").string(), to.string()}), "1");
  EXPECT_EQ(ReadBytes(to / "a.sav"), "a");
  EXPECT_EQ(ReadBytes(to / "B.SAV"), "b");
  EXPECT_FALSE(fs::exists(to / "c.txt"));
  EXPECT_FALSE(fs::exists(to / "d.sav"));
  // A copy that fails is reported.
  EXPECT_EQ(Call({"kvgCopyFile", (from / "*.sav").string(), (folder() / "missing").string()}), "0");

  // "?" stands for one character, so this pattern matches both a.sav and B.SAV.
  EXPECT_EQ(Call({"kvgDeleteFile", (to / "?.sav").string()}), "1");
  EXPECT_FALSE(fs::exists(to / "a.sav"));
  EXPECT_FALSE(fs::exists(to / "B.SAV"));
  // The call above emptied the folder, and a pattern that matches nothing reports 0.
  EXPECT_EQ(Call({"kvgDeleteFile", (to / "*.sav").string()}), "0");
  EXPECT_EQ(Call({"kvgDeleteFile", "no-separator"}), "0");
  EXPECT_EQ(Call({"kvgFileExists", (from / "c.txt").string()}), "1");
  EXPECT_EQ(Call({"kvgFileExists", (from / "d.sav").string()}), "0");
  EXPECT_EQ(Call({"KVGGetGameName"}), "Brookfen Tarrowin");
  EXPECT_EQ(Call({"KVGGetMaxSaveFileCount"}), "10");
}

TEST_F(SaveRootTest, TheSaveRootIsTheUserDataFolderUnlessSetElsewhere)
{
  fs::path nested = folder() / "a" / "b" / "Saved Games";
  Manager()->SetSaveRootOverride(nested.c_str());
  // Folders "a" and "b" do not exist either, so the whole chain has to be made.
  EXPECT_EQ(Call({"kvgInitSaveRootDir"}), "1");
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(Call({"kvgGetSaveRootDir"}), nested.string());

  // An empty override brings back the default place under the user data folder.
  Manager()->SetSaveRootOverride("");
  ASSERT_TRUE(Manager()->InitSaveRoot());
  EXPECT_EQ(std::string(Manager()->GetSaveRoot().CStr()),
            std::string(Platform::getUserDataDirectory()) + "/Saved Games");
  EXPECT_NE(std::string(Platform::getUserDataDirectory()).find(Platform::getExecutableName()), std::string::npos);
}

// Built before the save root stands: there is no profile folder, and nothing
// is made from the empty folder text (that would be the filesystem root).
TEST_F(Profiles, WithoutASaveRootNoFolderIsMade)
{
  // The root goes before the scan, so the manager has no profile folder to work from.
  fs::remove_all(root());
  ASSERT_TRUE(LoadProfiles());
  const char *name = "KvNoRootProbe";
  // The result is ignored: whether the profile is accepted does not matter here, only where files
  // might appear.
  Call({"kvgCreateProfile", name});
  EXPECT_EQ(Call({"kvgGetProfileSaveGameLocation"}), "");
  Call({"kvgGetSaveGameName", "0", "1"});
  EXPECT_FALSE(fs::exists(fs::path("/") / name));
  EXPECT_FALSE(fs::exists(fs::path("/") / (std::string(name) + ".prf")));
  EXPECT_FALSE(fs::exists(root()));
  // This cleanup matters only when a check above has failed. The error code keeps the removal from
  // throwing where the user may not write to the filesystem root.
  std::error_code ignored;
  fs::remove_all(fs::path("/") / name, ignored);
  fs::remove(fs::path("/") / (std::string(name) + ".prf"), ignored);
}
