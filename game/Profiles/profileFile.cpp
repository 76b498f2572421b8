// The profile file and the selection file.

#include "console/core/console.h"
#include "game/Profiles/profileFolders.h"
#include "game/Profiles/profileMan.h"
#include "game/Profiles/profileText.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/replacingFile.h"
#include "platform/platformFile.h"
#include "src/kvg/FileStream.h"

namespace KVG {

bool ProfileMan::ReadProfileFile(PlayerProfile *record, const KVWString &path)
{
  FileStream stream(UTF8FromWide(path), FileStream::Read);
  if (!stream.IsGood())
    return false;
  // The reads below must keep the order in which WriteProfileFile writes: version, name, last
  // slot, a flag and a label for each of ten slots, then four unlock flags.
  S32 version = stream.ReadInt();
  KVWString name = stream.ReadWString();
  // An empty or cut-off file changes nothing.
  if (!stream.IsGood())
    return false;
  record->SetName(name);
  if (version != GetProfileVersion())
    return false;

  // The rest goes into a second record that replaces the first after the last check, so a file cut
  // off halfway leaves no half-filled profile. The setters also limit the numbers: a stored last
  // slot of 12 becomes -1.
  PlayerProfile read(name);
  read.SetLastSlot(stream.ReadInt());
  for (S32 slot = 0; slot < PlayerProfile::kSlotCount; slot++) {
    read.SetSandboxFlag(slot, stream.ReadByte());
    read.SetSlotName(slot, stream.ReadString());
  }
  for (S32 flag = 0; flag < PlayerProfile::kUnlockCount; flag++)
    read.SetUnlockFlag(flag, stream.ReadByte());
  if (!stream.IsGood())
    return false;
  *record = read;
  return true;
}

bool ProfileMan::WriteProfileFile(const PlayerProfile *record)
{
  // The name becomes part of the path, so an unusable one is refused before any folder is made.
  if (!record || !mProfileFolder.Length() || !IsUsableName(record->GetName()))
    return false;
  MakeDirectory(GetProfileFolder(record), true);
  // Written through ReplacingFile, so the earlier file stays in place until Commit succeeds; a
  // failed open and a failed Commit both end in the error below.
  ReplacingFile file(UTF8FromWide(GetProfileFilePath(record)));
  if (file.IsOpen()) {
    FileStream &stream = file.GetStream();
    stream.WriteInt(GetProfileVersion());
    stream.WriteWString(record->GetName());
    stream.WriteInt(record->GetLastSlot());
    for (S32 slot = 0; slot < PlayerProfile::kSlotCount; slot++) {
      stream.WriteByte(record->GetSandboxFlag(slot));
      stream.WriteString(record->GetSlotName(slot));
    }
    for (S32 flag = 0; flag < PlayerProfile::kUnlockCount; flag++)
      stream.WriteByte(record->GetUnlockFlag(flag));
    if (file.Commit())
      return true;
  }
  Con::errorf("ProfileMan: the profile file %s could not be written; the file saved before is kept.",
              file.GetPath().CStr());
  return false;
}

void ProfileMan::ReadSelection()
{
  FileStream *stream = nullptr;
  if (mProfileFolder.Length() && mSelectionFileName.Length()) {
    KVString path = UTF8FromWide(GetSelectionFilePath());
    if (IsPlainFileAt(path))
      stream = new FileStream(path, FileStream::Read);
  }
  if (!stream || !stream->IsGood()) {
    delete stream;
    // Without a readable selection file the first profile is current, or none (-1) if the list is
    // empty, and the script functions below are not run.
    mCurrentIndex = mProfiles.GetCount() ? 0 : -1;
    return;
  }
  // Taken as it is: an index beyond the list names no profile.
  mCurrentIndex = stream->ReadInt();
  // WriteSelection stores the file's own path after the index; it is read and dropped.
  stream->ReadString();
  delete stream;

  // A script names the progress file. With a path, it is loaded before checkForSandbox runs; with
  // null or "" initializeProfile runs instead.
  const char *progressPath = Con::executeFunctionV(1, "kvgGetSaveProfilePath");
  if (progressPath && progressPath[0]) {
    KVSaveManager::SetProfileProgressPath(progressPath);
    KVSaveManager::LoadProfileFile();
    Con::executeFunctionV(1, "checkForSandbox");
  } else {
    Con::executeFunctionV(1, "initializeProfile");
  }
}

bool ProfileMan::WriteSelection()
{
  if (!mProfileFolder.Length() || !mSelectionFileName.Length())
    return false;
  KVString path = UTF8FromWide(GetSelectionFilePath());
  ReplacingFile file(path);
  if (!file.IsOpen())
    return false;
  file.GetStream().WriteInt(mCurrentIndex);
  file.GetStream().WriteString(path);
  return file.Commit();
}

bool ProfileMan::CanDeleteProfileFile(const PlayerProfile *record) const
{
  if (!record || !mProfileFolder.Length())
    return false;
  // A profile that was never written has no file and so answers false.
  if (!IsPlainFileAt(UTF8FromWide(GetProfileFilePath(record))))
    return false;
  // Removing a name takes write and search permission on its folder.
  return Platform::canChangeDirectory(UTF8FromWide(mProfileFolder).CStr());
}

} // namespace KVG
