/*
 * Keeps the list of player profiles, sorted by name, with the index of the current one, and
 * mirrors both on disk. LoadSettings sets this up: it reads the limit, file extension, version and
 * folder names, builds the profile folder, scans it and then reads the selection. The current
 * profile is a position in the list, so CreateProfile and DeleteProfile adjust it when positions
 * move. Selecting or deleting a profile writes the selection file at once. Paths are formed from
 * the profile's name, which therefore has to be usable as a file name.
 */
#include "game/Profiles/profileMan.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "game/Profiles/profileFolders.h"
#include "game/Profiles/profileText.h"
#include "game/Saving/saveHooks.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLElement.h"
#include "game/Utilities/XMLSettings.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"
#include "platform/platformFile.h"
#include "platform/platformWindow.h"

namespace KVG {

namespace {

const char *const kProductTitle = "Brookfen Tarrowin";
constexpr S32 kDefaultMaxProfiles = 6;
// The source line the error log names for a failed profile allocation.
constexpr S32 kCreateProfileFailureLine = 990;

KVWString gProfileExtension("xxx");
S32 gProfileVersion = 0;

// The one manager, alive for the whole process.
ProfileMan gProfileMan;

S32 CompareRecords(const void *a, const void *b)
{
  // The sort passes the addresses of the stored values, which are themselves pointers, hence the
  // double indirection.
  const PlayerProfile *pa = *static_cast<PlayerProfile *const *>(a);
  const PlayerProfile *pb = *static_cast<PlayerProfile *const *>(b);
  return CompareWide(pa->GetName(), pb->GetName());
}

// The reporting look-up of a setting; null (after the alert) when missing.
XMLElement *GetSetting(XMLElement *node, const char *key) { return node->FindByPathOrReport(key); }

bool EndsWithIgnoringCase(const std::string &name, const std::string &suffix)
{
  // The length test guards the pointer arithmetic: for "Anna.XXX" and ".xxx" the comparison starts
  // at 8 - 4 = 4, while a name shorter than the suffix would start before its own text.
  return name.size() >= suffix.size() &&
         dStricmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0;
}

} // namespace

const KVWString &ProfileMan::GetProfileExtension() { return gProfileExtension; }
S32 ProfileMan::GetProfileVersion() { return gProfileVersion; }

namespace {

// The slot a save or a load starts from is the current profile's last slot.
void NoteSlot(S32 slot, bool saving, bool sandbox)
{
  PlayerProfile *profile = ProfileMan::GetSingleton()->GetCurrentProfile();
  if (!profile)
    return;
  // A slot outside the range becomes -1 here. The sandbox flag changes on saving; a load leaves
  // the stored one as it is.
  profile->SetLastSlot(slot);
  if (saving)
    profile->SetSandboxFlag(slot, sandbox ? 1 : 0);
}

} // namespace

ProfileMan::ProfileMan() : mCurrentIndex(-1), mMaxProfiles(kDefaultMaxProfiles), mReleased(false)
{
  SetSlotNotice(NoteSlot);
}

ProfileMan::~ProfileMan()
{
  // Unhooked first, so a save or load can no longer reach a manager that is being taken down.
  SetSlotNotice(nullptr);
  // Neither throws: a destructor could not pass an exception on.
  FreeProfiles();
  // Still writes the right index: FreeProfiles empties the list but leaves mCurrentIndex alone.
  WriteSelection();
}

// ---- set-up -------------------------------------------------------------------------

bool ProfileMan::LoadSettings()
{
  XMLElement *node = gXMLSettings ? gXMLSettings->FindElement("application/profileman") : nullptr;
  if (!node)
    return false;

  XMLElement *maxProfiles = node->FindChild("maxprofiles");
  mMaxProfiles = maxProfiles ? maxProfiles->GetInt() : kDefaultMaxProfiles;
  if (XMLElement *e = GetSetting(node, "profile_file_extension"))
    gProfileExtension = e->GetValueRef();
  if (XMLElement *e = GetSetting(node, "profile_version"))
    gProfileVersion = e->GetInt();

  if (gGameApp) {
    // Major version 6 is Windows Vista, so Vista and later take the first folder and older systems
    // the second.
    XMLElement *folder = GetSetting(node, GetWindowsMajorVersion() > 5 ? "profile_dir_vista" : "profile_dir_xp");
    KVString text = folder ? folder->GetText().Replace('\\', '/') : KVString();
    mProfileFolderText = WideFromUTF8(text.CStr());
    BuildProfileFolder();
  }

  XMLElement *dataFile = GetSetting(node, "profile_data_file");
  mSelectionFileName = dataFile ? dataFile->GetValueRef() : KVWString();

  // Needs the folder and the extension set above. ReadSelection follows, because its fallback
  // depends on whether profiles were found.
  ScanProfiles();
  ReadSelection();
  mReleased = false;
  return true;
}

void ProfileMan::SetSaveRootOverride(const KVString &root)
{
  mSaveRootOverride = root;
  // Cleared so that BuildProfileFolder calls InitSaveRoot again and the override takes effect.
  mSaveRoot.Clear();
}

bool ProfileMan::InitSaveRoot()
{
  KVString root;
  if (mSaveRootOverride.Length()) {
    root = mSaveRootOverride;
  } else {
    const char *userData = Platform::getUserDataDirectory();
    if (!userData[0])
      return false;
    root = KVString(userData) + "/Saved Games";
  }
  mSaveRoot = root.Replace('\\', '/');
  return true;
}

bool ProfileMan::BuildProfileFolder()
{
  // Until it stands there is no profile folder: the folder text alone names
  // no place to use.
  mProfileFolder = KVWString();
  if (!mSaveRoot.Length() && !InitSaveRoot())
    return false;
  if (!Platform::isDirectory(mSaveRoot.CStr()))
    return false;
  // Joined without a separator, so the folder text has to begin with one: "/data/Saved Games" and
  // "/Profiles" give "/data/Saved Games/Profiles".
  KVWString folder = WideFromUTF8(mSaveRoot.CStr()) + mProfileFolderText;
  if (!Platform::isDirectory(UTF8FromWide(folder).CStr()) && !MakeDirectory(folder, true))
    return false;
  mProfileFolder = folder;
  return true;
}

bool ProfileMan::ScanProfiles()
{
  FreeProfiles();
  // FreeProfiles left this true; it is reset, or the records added below would not be freed later.
  mReleased = false;
  KVString folder = UTF8FromWide(mProfileFolder);
  if (!mProfileFolder.Length() || !Platform::isDirectory(folder.CStr()))
    return false;

  std::vector<std::string> names;
  if (!ListProfileFiles(folder, names))
    return false;
  const std::string suffix = std::string(".") + UTF8FromWide(gProfileExtension).CStr();
  for (const std::string &name : names) {
    // Counts loaded profiles, so damaged or duplicate files use up no place.
    if (mProfiles.GetCount() >= mMaxProfiles)
      break;
    // A file whose whole name is the suffix has no profile name before it and is skipped.
    if (!EndsWithIgnoringCase(name, suffix) || name.size() == suffix.size())
      continue;
    KVWString path = mProfileFolder + '/' + WideFromUTF8(name.c_str());
    KVString shown = UTF8FromWide(path);
    PlayerProfile *record = new PlayerProfile(KVWString());
    if (!ReadProfileFile(record, path)) {
      Con::warnf("ProfileMan: the profile file %s does not read (damaged, locked or of another version); it is "
                 "left as it is and the profile is not loaded.",
                 shown.CStr());
    } else if (!IsUsableName(record->GetName())) {
      Con::warnf("ProfileMan: the profile file %s holds a name that is no file name; the profile is not loaded.",
                 shown.CStr());
    } else if (FindExact(record->GetName()) >= 0) {
      Con::warnf("ProfileMan: the profile file %s names a profile that is loaded already; it is not loaded again.",
                 shown.CStr());
    } else {
      mProfiles.PushBack(record);
      continue;
    }
    delete record;
  }
  // A fresh list: the selection file says which profile is current.
  mProfiles.Sort(CompareRecords);
  return true;
}

void ProfileMan::FreeProfiles()
{
  // Set once the list is emptied, so a second call does nothing until the flag is reset for new
  // records.
  if (mReleased)
    return;
  ListIterator it(&mProfiles);
  while (it.HasCurrent())
    delete static_cast<PlayerProfile *>(it.Next());
  mProfiles.Clear();
  mReleased = true;
}

// ---- profiles -----------------------------------------------------------------------

PlayerProfile *ProfileMan::GetProfile(S32 index) const
{
  return static_cast<PlayerProfile *>(mProfiles.GetAt(index));
}

S32 ProfileMan::IndexOf(const PlayerProfile *record) const
{
  S32 index = 0;
  for (ListNode *node = mProfiles.GetFirst(); node; node = node->next, index++)
    if (node->value == record)
      return index;
  return -1;
}

void ProfileMan::SortProfiles()
{
  // Positions change; the current profile stays current.
  PlayerProfile *current = GetCurrentProfile();
  mProfiles.Sort(CompareRecords);
  if (current)
    mCurrentIndex = IndexOf(current);
}

bool ProfileMan::CreateProfile(const KVWString &name, bool select)
{
  if (!name.Length() || !IsUsableName(name) || FindExact(name) >= 0)
    return false;
  PlayerProfile *record = new (std::nothrow) PlayerProfile(name);
  if (!record)
    throw NewException("KVG::ProfileMan::CreateProfile", __FILE__, kCreateProfileFailureLine,
                       "Cannot allocate memory for new profile.", 6);
  mProfiles.PushBack(record);
  // The list holds a record again; if this stayed true, FreeProfiles would return early and the
  // record would leak.
  mReleased = false;
  // Sorting comes before selecting, since the selection is a position and the new record moves
  // from the end to its sorted place.
  SortProfiles();
  if (select)
    SelectProfileByName(name);
  return true;
}

bool ProfileMan::DeleteProfile(S32 index)
{
  PlayerProfile *record = GetProfile(index);
  if (!record)
    return false;
  // Runs while the record exists, because the paths on disk are made from its name.
  DeleteProfileFolder(record);
  mProfiles.Remove(record);
  delete record;
  // A profile before the current one moves the current one down a place, so
  // the same player stays current.
  if (index < mCurrentIndex)
    mCurrentIndex--;
  // Catches the removal of the current profile at the end: with three profiles and index 2,
  // deleting 2 leaves a count of 2 and the index drops to 1. Deleting the sole profile gives -1.
  if (mCurrentIndex >= mProfiles.GetCount())
    mCurrentIndex = mProfiles.GetCount() - 1;
  WriteSelection();
  return true;
}

void ProfileMan::DeleteProfileFolder(const PlayerProfile *record)
{
  KVWString folder = GetProfileFolder(record);
  KVString folderPath = UTF8FromWide(folder);
  // Only a single, usable name below the profile folder: never the folder
  // itself or anything outside it.
  if (!mProfileFolder.Length() || !IsUsableName(record->GetName())) {
    Con::errorf("ProfileMan: the profile \"%s\" is not deleted from disk: its name is no file name.",
                UTF8FromWide(record->GetName()).CStr());
    return;
  }
  // A profile that never saved has no folder; there is nothing to delete.
  bool gone = !PathExists(folderPath) || DeleteFolderTree(folder);
  if (gone) {
    // The profile file goes after the folder: if the folder resists, the file stays and the
    // profile can be loaded again at the next start.
    RemoveFile(UTF8FromWide(GetProfileFilePath(record)));
    return;
  }
  KVString title = KVString(kProductTitle) + ": Error";
  KVString text = KVString(kProductTitle) + " needs to delete the \"" + folderPath +
                  "\" directory and all files and folders in this directory.  Please close any files and exit any "
                  "programs that may be accessing the files and directories that need to be removed and restart " +
                  kProductTitle + ".";
  Platform::alertOk(title.CStr(), text.CStr());
  Platform::postQuitMessage(0);
}

bool ProfileMan::SelectProfileByIndex(S32 index)
{
  // -1 means no profile and is accepted just when the list is empty.
  bool valid = GetProfile(index) || (index == -1 && !mProfiles.GetCount());
  if (!valid)
    return false;
  mCurrentIndex = index;
  WriteSelection();
  return true;
}

bool ProfileMan::SelectProfileByName(const KVWString &name)
{
  S32 index = name.Length() ? FindExact(name) : -1;
  if (index < 0)
    return false;
  mCurrentIndex = index;
  WriteSelection();
  return true;
}

S32 ProfileMan::FindExact(const KVWString &name) const
{
  S32 index = 0;
  for (ListNode *node = mProfiles.GetFirst(); node; node = node->next, index++)
    if (static_cast<PlayerProfile *>(node->value)->GetName() == name)
      return index;
  return -1;
}

PlayerProfile *ProfileMan::FindProfile(const KVWString &name) const
{
  if (!name.Length())
    return nullptr;
  KVString narrow = UTF8FromWide(name);
  for (ListNode *node = mProfiles.GetFirst(); node; node = node->next) {
    PlayerProfile *record = static_cast<PlayerProfile *>(node->value);
    // Compared without regard to letter case, so "anna" finds "Anna"; the first match in list
    // order wins.
    if (dStricmp(UTF8FromWide(record->GetName()).CStr(), narrow.CStr()) == 0)
      return record;
  }
  return nullptr;
}

// ---- paths --------------------------------------------------------------------------

KVWString ProfileMan::GetProfileFolder(const PlayerProfile *record) const
{
  return mProfileFolder + '/' + record->GetName();
}

KVWString ProfileMan::GetProfileFilePath(const PlayerProfile *record) const
{
  // The file lies beside the profile's folder, not in it: "/s/Anna" is the folder and
  // "/s/Anna.xxx" the file with the extension "xxx", so DeleteProfileFolder has to remove both.
  return GetProfileFolder(record) + '.' + gProfileExtension;
}

KVWString ProfileMan::GetSlotFolder(const PlayerProfile *record, S32 slot) const
{
  // Inside the profile's folder, so deleting that folder takes the slots with it; slot 3 of Anna
  // is "/s/Anna/Slot 3".
  return GetProfileFolder(record) + KVWString("/Slot ") + slot;
}

KVWString ProfileMan::GetSelectionFilePath() const { return mProfileFolder + '/' + mSelectionFileName; }

} // namespace KVG
