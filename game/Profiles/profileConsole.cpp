// Script functions of the profiles and save slots.
#include <cstdio>

#include "console/builtins/builtinSupport.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/Profiles/profileFolders.h"
#include "game/Profiles/profileMan.h"
#include "game/Profiles/profileText.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Utilities/randomTextGenerator.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"

using KVG::KVSaveManager;
using KVG::KVString;
using KVG::KVWString;
using KVG::PlayerProfile;
using KVG::ProfileMan;

namespace {

const char *const kGameName = "Brookfen Tarrowin";
// Same value as PlayerProfile::kSlotCount but a separate constant: the two must change together,
// or scripts would count slots that the record ignores.
constexpr S32 kMaxSaveFileCount = 10;
// The fixed result buffers of the two name functions.
constexpr dsize_t kNameBufferSize = 256;

ProfileMan *Manager() { return ProfileMan::GetSingleton(); }

// The name as narrow text in a fixed buffer; at most 255 bytes, cut at a
// whole character.
const char *NameInto(char (&buffer)[kNameBufferSize], const PlayerProfile *record)
{
  buffer[0] = 0;
  if (!record)
    return buffer;
  KVString name = KVG::UTF8FromWide(record->GetName());
  dsize_t length = static_cast<dsize_t>(name.Length());
  if (length >= kNameBufferSize) {
    // Leaves room for the terminator, then steps back while the first byte to be cut off is a
    // UTF-8 continuation byte (10xxxxxx). If a two-byte character fills bytes 254 and 255, length
    // starts at 255, where a continuation byte stands, and drops to 254, a lead byte; bytes 0 to
    // 253 are copied and the character is left out whole.
    length = kNameBufferSize - 1;
    while (length && (static_cast<U8>(name.CStr()[length]) & 0xC0) == 0x80)
      length--;
  }
  dMemcpy(buffer, name.CStr(), length);
  buffer[length] = 0;
  return buffer;
}

} // namespace

namespace KVG {

KVString ProfileMan::FormatSlotLabel(const KVString &prefix, const Platform::LocalTime &time)
{
  // Turns the 24-hour clock into 12 hours: 0 and 12 both leave remainder 0 and show as 12, 15
  // shows as 3.
  S32 hour = time.hour % 12 ? time.hour % 12 : 12;
  char clock[64];
  // The month counts from 0, hence the + 1. With the prefix "Game: ", month 2, day 7, hour 15 and
  // minute 5 give "Game: 3/7 - 3:05 PM"; the minute is padded to two digits, the other numbers are
  // not.
  dSprintf(clock, sizeof(clock), "%d/%d - %d:%02d %s", time.month + 1, time.monthday, hour, time.min,
           time.hour < 12 ? "AM" : "PM");
  return prefix + clock;
}

} // namespace KVG

// ---- set-up -------------------------------------------------------------------------

ConsoleFunction(kvgBuildProfileManager, void, 1, 1, "")
{
  Manager()->LoadSettings();
  KVG::RandomTextGenerator::GetSingleton()->LoadFromSettings();
}

ConsoleFunction(kvgInitSaveRootDir, bool, 1, 1, "")
{
  // InitSaveRoot sets the root that GetSaveRoot returns, so it runs first; if it fails, && keeps
  // MakeDirectory from being called with an old or empty path.
  return Manager()->InitSaveRoot() &&
         ProfileMan::MakeDirectory(KVG::WideFromUTF8(Manager()->GetSaveRoot().CStr()), true);
}

ConsoleFunction(kvgGetSaveRootDir, const char *, 1, 1, "")
{
  const KVString &root = Manager()->GetSaveRoot();
  char *result = Con::getReturnBuffer(static_cast<U32>(root.Length() + 1));
  dStrcpy(result, root.CStr());
  return result;
}

// ---- profiles -----------------------------------------------------------------------

ConsoleFunction(kvgCreateProfile, bool, 2, 2, "") { return Manager()->CreateProfile(KVG::WideFromUTF8(argv[1]), true); }
ConsoleFunction(kvgDeleteProfile, bool, 2, 2, "") { return Manager()->DeleteProfile(dAtoi(argv[1])); }
ConsoleFunction(kvgProfileExists, bool, 2, 2, "") { return Manager()->GetProfile(dAtoi(argv[1])) != nullptr; }

ConsoleFunction(kvgCanDeleteProfile, bool, 2, 2, "")
{
  PlayerProfile *record = Manager()->GetProfile(dAtoi(argv[1]));
  return !record || Manager()->CanDeleteProfileFile(record);
}

ConsoleFunction(kvgSetCurrentProfile, bool, 2, 2, "") { return Manager()->SelectProfileByIndex(dAtoi(argv[1])); }
ConsoleFunction(kvgGetCurrentProfileIndex, S32, 1, 1, "") { return Manager()->GetCurrentIndex(); }
ConsoleFunction(kvgCurrentProfileValid, bool, 1, 1, "") { return Manager()->GetCurrentProfile() != nullptr; }

ConsoleFunction(kvgGetProfileIndex, S32, 2, 2, "")
{
  KVWString name = KVG::WideFromUTF8(argv[1]);
  ProfileMan *manager = Manager();
  for (S32 i = 0; i < manager->GetMaxProfiles(); i++) {
    PlayerProfile *record = manager->GetProfile(i);
    if (record && record->GetName() == name)
      return i;
  }
  return -1;
}

ConsoleFunction(kvgGetNumProfiles, S32, 1, 1, "") { return Manager()->GetProfileCount(); }
ConsoleFunction(kvgGetMaxProfiles, S32, 1, 1, "") { return Manager()->GetMaxProfiles(); }

ConsoleFunction(kvgGetProfileName, const char *, 2, 2, "")
{
  // Separate from the buffer of kvgGetCurrentProfileName, so a result of one function survives a
  // call of the other; the next call of this function overwrites it.
  static char buffer[kNameBufferSize];
  return NameInto(buffer, Manager()->GetProfile(dAtoi(argv[1])));
}

ConsoleFunction(kvgGetCurrentProfileName, const char *, 1, 1, "")
{
  static char buffer[kNameBufferSize];
  return NameInto(buffer, Manager()->GetCurrentProfile());
}

ConsoleFunction(kvgSaveCurrentProfile, bool, 2, 2, "")
{
  PlayerProfile *record = Manager()->GetCurrentProfile();
  if (!record)
    return false;
  // Both writes are tried even if the first one fails, so their results are kept apart and joined
  // at the end; a single && expression would skip the second.
  bool written = Manager()->WriteProfileFile(record);
  // SaveProfileFile takes no path, so it is set beforehand, in the same order as ReadSelection
  // uses before loading.
  KVSaveManager::SetProfileProgressPath(argv[1]);
  bool progress = KVSaveManager::SaveProfileFile();
  return written && progress;
}

ConsoleFunction(kvgSaveBrookfenProfile, S32, 1, 1, "")
{
  Platform::alertOk("Notice", "Saving Profile!");
  if (PlayerProfile *record = Manager()->GetCurrentProfile())
    Manager()->WriteProfileFile(record);
  return 0;
}

ConsoleFunction(kvgValidateProfileName, S32, 3, 3, "") { return Manager()->ValidateProfileName(argv[1], argv[2]); }

ConsoleFunction(kvgGetInvalidProfileChars, const char *, 1, 1, "")
{
  const KVString &chars = Manager()->GetInvalidChars();
  char *result = Con::getReturnBuffer(static_cast<U32>(chars.Length() + 1));
  dStrcpy(result, chars.CStr());
  return result;
}

// ---- slots --------------------------------------------------------------------------

ConsoleFunction(kvgGetProfileSaveGameLocation, const char *, 1, 1, "")
{
  // Kept until the next call.
  static KVString location;
  PlayerProfile *record = Manager()->GetCurrentProfile();
  if (!record)
    return "";
  // Without a profile folder (no save root yet) there is no place to name.
  if (!Manager()->GetProfileRoot().Length())
    return "";
  KVWString folder = Manager()->GetProfileFolder(record);
  ProfileMan::MakeDirectory(folder, true);
  location = KVG::UTF8FromWide(folder).Replace('\\', '/');
  return location.CStr();
}

ConsoleFunction(kvgGetSaveGameName, const char *, 3, 4, "")
{
  PlayerProfile *record = Manager()->GetCurrentProfile();
  if (!record)
    return "";
  S32 slot = dAtoi(argv[1]);
  // argv[2] picks the mode: false looks up the stored label and changes nothing, true makes a new
  // label from the clock, stores it and writes the profile file.
  if (!dAtob(argv[2]))
    return StringTable->insert(record->GetSlotName(slot).CStr());

  KVString prefix;
  // argc counts the function name too, so 4 means that a third argument is given: "Quick" makes
  // the prefix "Quick: ". Otherwise the slot's sandbox flag decides, and slot -1 gets "Game: ".
  if (argc == 4)
    prefix = KVString(argv[3]) + ": ";
  else if (slot != PlayerProfile::kNoSlot && record->GetSandboxFlag(slot))
    prefix = "Sandbox: ";
  else
    prefix = "Game: ";
  Platform::LocalTime now;
  Platform::getLocalTime(now);
  KVString label = ProfileMan::FormatSlotLabel(prefix, now);
  if (slot != PlayerProfile::kNoSlot)
    record->SetSlotName(slot, label);
  Manager()->WriteProfileFile(record);
  return StringTable->insert(label.CStr());
}

ConsoleFunction(kvgSaveGameToSlot, bool, 2, 2, "")
{
  PlayerProfile *record = Manager()->GetCurrentProfile();
  if (!record || !Manager()->GetProfileRoot().Length())
    return false;
  S32 slot = dAtoi(argv[1]);
  if (slot == record->GetLastSlot())
    return true;
  // Saves by copying the folder of the last slot. Files of the same name in the target are
  // overwritten, other files there stay, and the last slot itself is not changed.
  return ProfileMan::CopyFolderTree(Manager()->GetSlotFolder(record, record->GetLastSlot()),
                                    Manager()->GetSlotFolder(record, slot));
}

ConsoleFunction(kvgLastLoadedSave, S32, 1, 1, "")
{
  PlayerProfile *record = Manager()->GetCurrentProfile();
  return record ? record->GetLastSlot() : PlayerProfile::kNoSlot;
}

ConsoleFunction(KVGGetMaxSaveFileCount, S32, 1, 1, "") { return kMaxSaveFileCount; }

// ---- files --------------------------------------------------------------------------

ConsoleFunction(kvgDeleteFile, bool, 2, 2, "")
{
  return Con::checkScriptWritePath("kvgDeleteFile", argv[1]) &&
         ProfileMan::DeleteMatchingFiles(KVG::WideFromUTF8(argv[1]));
}

ConsoleFunction(kvgCopyFile, bool, 3, 3, "")
{
  if (!Con::checkScriptWritePath("kvgCopyFile", argv[2]))
    return false;
  return ProfileMan::CopyMatchingFiles(KVG::WideFromUTF8(argv[1]), KVG::WideFromUTF8(argv[2]));
}

ConsoleFunction(kvgFileExists, bool, 2, 2, "")
{
  // Rules out folders first, since fopen can succeed on a folder on some platforms. Opening then
  // proves that the file can be read, so an unreadable file counts as absent.
  if (!KVG::IsPlainFileAt(argv[1]))
    return false;
  std::FILE *file = std::fopen(argv[1], "rb");
  if (file)
    std::fclose(file);
  return file != nullptr;
}

// ---- the game and its unlocks ---------------------------------------------------------

ConsoleFunction(KVGGetGameName, const char *, 1, 1, "") { return StringTable->insert(kGameName); }

ConsoleFunction(KVGSetSecretTownGoodsUnlock, void, 2, 2, "")
{
  // Changes the record in memory; the flag reaches the disk with the next WriteProfileFile.
  if (PlayerProfile *record = Manager()->GetCurrentProfile())
    record->SetUnlockFlag(dAtoi(argv[1]), 1);
}

ConsoleFunction(KVGGetSecretTownGoodsUnlock, bool, 2, 2, "")
{
  S32 flag = dAtoi(argv[1]);
  // -1 counts as unlocked, even without a current profile.
  if (flag == -1)
    return true;
  PlayerProfile *record = Manager()->GetCurrentProfile();
  return record && record->GetUnlockFlag(flag) != 0;
}
