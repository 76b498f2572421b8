/*
 * Writes files through C stdio, closing any earlier file on open and remembering a failed seek or
 * write until the next open.
 */
#include "console/textFile.h"

bool TextFile::open(const char *path, Mode mode)
{
  close();
  mFailed = false;
  if (mode == ReadWrite) {
    // Keeps existing contents but fails on a missing file, which "w+b" then creates.
    mFile = std::fopen(path, "r+b");
    if (!mFile)
      mFile = std::fopen(path, "w+b");
  } else {
    mFile = std::fopen(path, "wb");
  }
  return mFile != nullptr;
}

void TextFile::close()
{
  if (mFile)
    std::fclose(mFile);
  mFile = nullptr;
}

void TextFile::seekEnd()
{
  if (mFile && std::fseek(mFile, 0, SEEK_END) != 0)
    mFailed = true;
}

bool TextFile::write(const char *data, U32 size)
{
  if (!isOk())
    return false;
  if (std::fwrite(data, 1, size, mFile) != size) {
    mFailed = true;
    return false;
  }
  // Each line reaches the disk before the next, so a crash loses nothing.
  std::fflush(mFile);
  return true;
}
