#include "game/Saving/replacingFile.h"

#include <cstdio>

namespace KVG {

ReplacingFile::ReplacingFile(const KVString &path)
    : mPath(path), mTempPath(path + ".tmp"), mStream(new FileStream(mTempPath, FileStream::Write)),
      mOpened(mStream->IsGood()), mDone(false)
{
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
  bool written = mStream->Close() && (!finish || finish(mTempPath.CStr()));
  if (written && std::rename(mTempPath.CStr(), mPath.CStr()) == 0)
    return true;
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
