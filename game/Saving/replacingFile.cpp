/*
 * Writes a file under a temporary name beside the target and moves it into place only on Commit,
 * so the old file survives a failure. A Commit or Discard settles the object once; later calls do
 * nothing, and the destructor discards what was not settled.
 */
#include "game/Saving/replacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/resManager.h"
#include "platform/platformFile.h"

namespace KVG {

namespace {
// The folder rule of every write: a save never leaves the game and user data
// folders, whatever links lead there.
FileStream *openTemp(const KVString &path, const KVString &temp, bool &allowed)
{
  allowed = ResManager::isValidWriteFileName(path.CStr());
  // A refused path still gets a stream object, opened for reading so that no file is created.
  return new FileStream(allowed ? temp : KVString(), allowed ? FileStream::Write : FileStream::Read, true);
}
} // namespace

ReplacingFile::ReplacingFile(const KVString &path)
    : mPath(path), mTempPath(path + ".tmp"), mStream(nullptr), mOpened(false), mDone(false)
{
  bool allowed = false;
  mStream = openTemp(mPath, mTempPath, allowed);
  mOpened = allowed && mStream->IsGood();
  if (!allowed)
    mFailure = "it is outside the game and user data folders";
  else if (!mOpened && errno == ELOOP)
    mFailure = mTempPath + " is a link or not a plain file";
  else if (!mOpened)
    mFailure = mStream->GetFailureText();
}

ReplacingFile::~ReplacingFile()
{
  if (!mDone)
    Discard();
  delete mStream;
}

bool ReplacingFile::Commit(bool (*finish)(const char *tempPath))
{
  if (mDone)
    return false;
  // Set first, so even a failed Commit is final.
  mDone = true;
  if (!mOpened)
    return false;
  // The data is synced before the move, so the new name does not stand for unwritten content.
  const bool synced = mStream->Sync();
  // Close comes first in the condition so that it runs even when the sync failed.
  const bool closed = mStream->Close() && synced;
  if (!closed)
    mFailure = mStream->GetFailureText()[0] ? mStream->GetFailureText() : "the file could not be written";
  const bool written = closed && (!finish || finish(mTempPath.CStr()));
  if (closed && !written)
    mFailure = "the file could not be finished";
  if (written && Platform::commitNewFile(mTempPath.CStr(), mPath.CStr()))
    return true;
  // Read before the remove below, which can change errno.
  if (written)
    mFailure = std::strerror(errno);
  std::remove(mTempPath.CStr());
  return false;
}

void ReplacingFile::Discard()
{
  if (mDone)
    return;
  mDone = true;
  if (!mOpened)
    return;
  mStream->Close();
  std::remove(mTempPath.CStr());
}

} // namespace KVG
