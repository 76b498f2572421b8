// KVG::ProfileMan: the player profiles. Each profile has, below the profile
// folder, a binary profile file "<name>.<extension>" and a folder "<name>"
// holding up to ten slot folders "Slot 0" to "Slot 9" in which the scripts
// write saved games. The manager keeps the profiles sorted by name, knows
// which one is current, and remembers it in the selection file.
//
// The profile folder is the save root followed by a folder text of the
// settings ("application/profileman"). The save root is the user data folder
// (Platform::getUserDataDirectory) followed by "/Saved Games", unless a root
// was set with SetSaveRootOverride.
//
// Profile file (little-endian, KVG::FileStream encodings):
//   version (4, signed)          the "profile_version" setting; others are refused
//   name (wide string)           4-byte count of UTF-16 units with the 0, then the units
//   last slot (4, signed)        -1 for none
//   10 x (sandbox flag (1), slot name (bytes ended by 0))
//   4 unlock flags (1 each)
// Selection file: the current index (4, signed), then the file's own path
// (bytes ended by 0), read and dropped.
//
// Player data is never deleted by accident: a profile file that does not
// read is left alone and its profile skipped; only DeleteProfile removes a
// profile's files, and only below the profile folder. Names that could
// reach outside it are refused when a profile is made or read. The profile
// and selection files are replaced whole (ReplacingFile).
#pragma once

#include "game/Profiles/playerProfile.h"
#include "game/Utilities/singleton.h"
#include "platform/platform.h"
#include "src/kvg/List.h"

namespace KVG {

class ProfileMan : public Singleton<ProfileMan> {
public:
  ProfileMan();
  // Frees the profiles and writes the selection file.
  ~ProfileMan() override;

  // ---- set-up ----
  // Reads the settings, builds the profile folder, scans the profiles and
  // reads the selection file; false only without "application/profileman".
  bool LoadSettings();
  // The save root (forward slashes); false when there is none.
  bool InitSaveRoot();
  // Makes sure the save root is known and the profile folder (the save root
  // and the folder text of the settings) exists; without it there is no
  // profile folder.
  bool BuildProfileFolder();
  // The profiles of the profile files in the profile folder, at most the
  // maximum; files that do not read are reported and skipped, never deleted.
  bool ScanProfiles();
  // Frees every profile once and leaves the list empty.
  void FreeProfiles();
  // Used in place of the user's save root from the next InitSaveRoot on (an
  // empty root goes back to the user's).
  void SetSaveRootOverride(const KVString &root);

  // ---- profiles ----
  // False for an empty name, a name that is there already (exactly) and a
  // name that is no usable file name (separators, "..", control characters,
  // too long). The profile file is not written.
  bool CreateProfile(const KVWString &name, bool select);
  // Deletes the profile's folder and file and forgets it.
  bool DeleteProfile(S32 index);
  bool SelectProfileByIndex(S32 index);
  bool SelectProfileByName(const KVWString &name);
  // The first profile of that name without regard to letter case.
  PlayerProfile *FindProfile(const KVWString &name) const;
  PlayerProfile *GetProfile(S32 index) const;
  PlayerProfile *GetCurrentProfile() const { return GetProfile(mCurrentIndex); }
  S32 GetProfileCount() const { return mProfiles.GetCount(); }
  S32 GetCurrentIndex() const { return mCurrentIndex; }
  S32 GetMaxProfiles() const { return mMaxProfiles; }
  // Position of the profile, or -1.
  S32 IndexOf(const PlayerProfile *record) const;

  // ---- files ----
  bool ReadProfileFile(PlayerProfile *record, const KVWString &path);
  // Makes the profile's folder and replaces its profile file; false (with a
  // console error) when the file could not be written.
  bool WriteProfileFile(const PlayerProfile *record);
  void ReadSelection();
  bool WriteSelection();
  // Whether the profile file could be deleted; nothing is touched.
  bool CanDeleteProfileFile(const PlayerProfile *record) const;

  // ---- paths (forward slashes) ----
  const KVString &GetSaveRoot() const { return mSaveRoot; }
  const KVWString &GetProfileRoot() const { return mProfileFolder; }
  KVWString GetProfileFolder(const PlayerProfile *record) const;
  KVWString GetProfileFilePath(const PlayerProfile *record) const;
  KVWString GetSlotFolder(const PlayerProfile *record, S32 slot) const;
  KVWString GetSelectionFilePath() const;
  static const KVWString &GetProfileExtension();
  static S32 GetProfileVersion();

  // ---- folders and files ----
  // Wide paths with "/" separators. Symbolic links are removed or passed
  // over, never followed into; "." and ".." are skipped by name.
  static bool MakeDirectory(const KVWString &path, bool createParents);
  // The folder, everything below it, and itself; false at the first failure.
  static bool DeleteFolderTree(const KVWString &folder);
  // Copies the plain files and folders below source into target (made
  // without parents), replacing files there; false at the first failure.
  static bool CopyFolderTree(const KVWString &source, const KVWString &target);
  // "folder/pattern" with "*" and "?" (without regard to case): deletes the
  // plain files that match; false when none does or a deletion fails.
  static bool DeleteMatchingFiles(const KVWString &pattern);
  // Copies the plain files that match into the folder, replacing files
  // there; false when none matches or a copy fails.
  static bool CopyMatchingFiles(const KVWString &pattern, const KVWString &targetFolder);

  // ---- slot labels ----
  // The prefix, then "month/day - hour:minutes" on a 12-hour clock and
  // " AM" or " PM": "Game: 3/7 - 9:05 PM".
  static KVString FormatSlotLabel(const KVString &prefix, const Platform::LocalTime &time);

  // ---- name validation for the menus ----
  // 0 valid, 1 empty, 2 forbidden characters (those of the user-interface
  // string named by listName, else listName itself, and "<"), 3 taken
  // without regard to case, 4 bytes of 128 or more.
  S32 ValidateProfileName(const char *name, const char *listName);
  // The forbidden characters of the last validation, each followed by a blank.
  const KVString &GetInvalidChars() const { return mInvalidChars; }

private:
  // The profile's folder and file, only when the folder lies below the
  // profile folder.
  void DeleteProfileFolder(const PlayerProfile *record);
  void SortProfiles();
  // Position of the first profile of exactly that name, or -1.
  S32 FindExact(const KVWString &name) const;
  bool IsUsableName(const KVWString &name) const;

  KVString mSaveRoot;
  // The folder text of the settings, below the save root.
  KVWString mProfileFolderText;
  // Empty until the folder stands.
  KVWString mProfileFolder;
  KVWString mSelectionFileName;
  KVString mInvalidChars;
  List mProfiles;
  S32 mCurrentIndex;
  S32 mMaxProfiles;
  bool mReleased;
  KVString mSaveRootOverride;
};

} // namespace KVG
