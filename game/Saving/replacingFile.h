// KVG::ReplacingFile: a file of the player's data written so that a failure
// never costs the copy already on disk. The stream writes to the path with
// ".tmp" appended; Commit moves that file over the path in one rename, and
// only when every write succeeded. A file that is not committed is removed
// and the old one stays as it was.
#pragma once

#include "src/kvg/FileStream.h"
#include "src/kvg/KVString.h"

namespace KVG {

class ReplacingFile {
public:
  explicit ReplacingFile(const KVString &path);
  // Discards the file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile &) = delete;
  ReplacingFile &operator=(const ReplacingFile &) = delete;

  // The temporary file could be created.
  bool IsOpen() const { return mOpened; }
  FileStream &GetStream() { return *mStream; }
  const KVString &GetPath() const { return mPath; }
  const KVString &GetTempPath() const { return mTempPath; }

  // Closes the stream and renames the written file over the path; false, and
  // the old file kept, when a write, the close, the finish step (given the
  // closed temporary file's path) or the rename failed.
  bool Commit(bool (*finish)(const char *tempPath) = nullptr);
  // Closes the stream and removes the written file.
  void Discard();
  // Why the file could not be opened or committed; empty when it could.
  const KVString &GetFailure() const { return mFailure; }

private:
  KVString mPath;
  KVString mTempPath;
  FileStream *mStream;
  bool mOpened;
  bool mDone;
  KVString mFailure;
};

} // namespace KVG
