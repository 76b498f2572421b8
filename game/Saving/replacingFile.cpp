#include "game/Saving/replacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace KVG {

ReplacingFile::ReplacingFile(const KVString &path)
    : mPath(path), mTempPath(path + ".tmp"), mStream(new FileStream(mTempPath, FileStream::Write)),
      mOpened(mStream->IsGood()), mDone(false)
{
  if (!mOpened)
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
  mDone = true;
  if (!mOpened)
    return false;
  const bool closed = mStream->Close();
  if (!closed)
    mFailure = mStream->GetFailureText()[0] ? mStream->GetFailureText() : "the file could not be written";
  const bool written = closed && (!finish || finish(mTempPath.CStr()));
  if (closed && !written)
    mFailure = "the file could not be finished";
  if (written && std::rename(mTempPath.CStr(), mPath.CStr()) == 0)
    return true;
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
