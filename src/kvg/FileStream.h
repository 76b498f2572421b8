// KVG::FileStream: the binary file stream of the game's saved data (string
// tables, profiles, progress, saved games). Little-endian:
//   byte         1 byte
//   integer      4 bytes, signed
//   float        4 bytes, the bits of a single-precision float (written as an integer)
//   string       the bytes of the text, then one 0 byte (the text holds no 0 and no 0xFF)
//   wide string  n as an integer (characters with the terminator), then n 2-byte characters
//   raw block    the bytes unchanged
// The position counts the bytes the operations wrote or read. Once a read has
// met the end of the file or a write has failed, every operation does nothing
// and IsGood is false.
#pragma once

#include <cstdio>

#include "src/kvg/KVString.h"
#include "src/kvg/KVWString.h"

namespace KVG {

class FileStream {
public:
  enum Mode { Write = 0, Read = 1 };

  // With makeNew a Write stream makes its file new, never writing an
  // existing file or through a link (Platform::openNewFile).
  FileStream(const KVString &path, S32 mode, bool makeNew = false);
  ~FileStream();
  FileStream(const FileStream &) = delete;
  FileStream &operator=(const FileStream &) = delete;

  // A file opened for reading ends after size bytes (a trailer after them
  // is not read).
  void LimitReadSize(S64 size);

  bool IsGood() const { return mFile && !mFailed; }
  S32 GetPosition() const { return mPosition; }
  S32 GetMode() const { return mMode; }

  void WriteByte(U8 value);
  void WriteInt(S32 value);
  void WriteString(const KVString &text);
  void WriteWString(const KVWString &text);
  void WriteRaw(const void *bytes, S32 count);

  U8 ReadByte();
  S32 ReadInt();
  F32 ReadFloat();
  KVString ReadString();
  KVWString ReadWString();
  // Up to count bytes; the rest of the buffer is left as it was.
  void ReadRaw(void *buffer, S32 count);

  // Puts what was written on the disk; false when a write or that failed.
  bool Sync();
  // False when a write failed or the file could not be flushed.
  bool Close();
  // Why the file could not be opened, written or flushed (the system's
  // words); empty while nothing failed.
  const char *GetFailureText() const;

private:
  bool CanWrite() const { return mFile && !mFailed && mMode == Write; }
  bool CanRead() const { return mFile && !mFailed && mMode == Read; }
  void Put(const void *bytes, S32 count);
  // True when all count bytes were read; else the stream has met the end.
  bool Get(void *bytes, S32 count);
  void Advance(S64 count);

  S32 mMode;
  S32 mPosition;
  S64 mSize = 0; // of a file opened for reading
  S64 mLimit = -1; // none
  std::FILE *mFile;
  bool mFailed;
  int mError = 0; // errno of the first failed open, write or flush
};

} // namespace KVG
