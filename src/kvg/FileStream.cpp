/*
 * Reads or writes little-endian binary data through a C stdio file, one direction per stream. The
 * typed operations move their bytes through Put and Get, which advance the position and set
 * mFailed on a short transfer; ReadWString fetches its characters itself in one block. Nothing
 * resets mFailed, so a caller can run a series of operations and test IsGood once at the end. A
 * writer should call Close itself, because the destructor drops the result of the final flush.
 */
#include "src/kvg/FileStream.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "platform/platform.h"
#include "platform/platformFile.h"

namespace KVG {

FileStream::FileStream(const KVString &path, S32 mode, bool makeNew)
    : mMode(mode), mPosition(0), mFile(nullptr), mFailed(false)
{
  if (mode == Read) {
    mFile = std::fopen(path.CStr(), "rb");
    // The size is measured up front because ReadWString checks its counts against it; if the seek
    // fails it stays 0 and wide strings are refused.
    if (mFile && std::fseek(mFile, 0, SEEK_END) == 0) {
      long size = std::ftell(mFile);
      mSize = size > 0 ? static_cast<S64>(size) : 0;
      std::rewind(mFile);
    }
  }
  else if (mode == Write && !makeNew)
    mFile = std::fopen(path.CStr(), "wb");
  else if (mode == Write) {
    const int fd = Platform::openNewFile(path.CStr());
    mFile = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !mFile) {
      // close may overwrite errno, which is still needed below for mError.
      const int error = errno;
      ::close(fd);
      errno = error;
    }
  }
  if (!mFile)
    mError = errno;
}

bool FileStream::Sync()
{
  if (!mFile || mFailed)
    return false;
  // fflush only empties the stdio buffer into the system, so the descriptor must be synced after
  // it, in this order.
  if (std::fflush(mFile) != 0 || !Platform::syncDescriptor(fileno(mFile))) {
    mFailed = true;
    if (!mError)
      mError = errno;
    return false;
  }
  return true;
}

const char *FileStream::GetFailureText() const { return mError ? std::strerror(mError) : ""; }

FileStream::~FileStream() { Close(); }

void FileStream::LimitReadSize(S64 size)
{
  if (mMode == Read && size >= 0) {
    mLimit = size;
    // ReadWString reads without Get and checks only mSize, so the limit must lower that too.
    if (size < mSize)
      mSize = size;
  }
}

bool FileStream::Close()
{
  if (!mFile)
    return false;
  bool flushed = std::fclose(mFile) == 0;
  if (!flushed && !mError)
    mError = errno;
  // fclose ends the FILE even when it fails, so the pointer is dropped either way and a second
  // Close returns false.
  mFile = nullptr;
  return flushed && !mFailed;
}

void FileStream::Advance(S64 count)
{
  // Wraps rather than overflows on files past 2 GB.
  mPosition = static_cast<S32>(static_cast<U32>(mPosition) + static_cast<U32>(count));
}

void FileStream::Put(const void *bytes, S32 count)
{
  if (!CanWrite() || count <= 0)
    return;
  if (std::fwrite(bytes, 1, static_cast<size_t>(count), mFile) != static_cast<size_t>(count)) {
    mFailed = true;
    if (!mError)
      mError = errno;
  }
  Advance(count);
}

bool FileStream::Get(void *bytes, S32 count)
{
  if (count <= 0)
    return true;
  // Bytes past the read limit are not there.
  size_t wanted = static_cast<size_t>(count);
  if (mLimit >= 0) {
    // Reading the position as unsigned undoes its sign past 2 GB: -2147483648 counts as
    // 2147483648.
    const S64 left = mLimit - static_cast<S64>(static_cast<U32>(mPosition));
    // With a limit of 10 and the position at 8, a 4-byte request reads at most 2 bytes and marks
    // the stream failed.
    wanted = static_cast<size_t>(left < count ? (left > 0 ? left : 0) : count);
  }
  bool whole = std::fread(bytes, 1, wanted, mFile) == wanted && wanted == static_cast<size_t>(count);
  if (!whole)
    mFailed = true;
  Advance(count);
  return whole;
}

void FileStream::WriteByte(U8 value) { Put(&value, 1); }

void FileStream::WriteInt(S32 value)
{
  U32 v = static_cast<U32>(value);
  // Shifting fixes the byte order on any machine: 0x12345678 is written as 78 56 34 12.
  U8 bytes[4] = {U8(v), U8(v >> 8), U8(v >> 16), U8(v >> 24)};
  Put(bytes, 4);
}

void FileStream::WriteString(const KVString &text) { Put(text.CStr(), text.Length() + 1); }

void FileStream::WriteWString(const KVWString &text)
{
  if (!CanWrite())
    return;
  // The count includes the terminator, so a two-character text writes 3 and then 6 bytes.
  S32 n = text.Length() + 1;
  WriteInt(n);
  const char16_t *chars = text.CStr();
  for (S32 i = 0; i < n; i++) {
    U8 bytes[2] = {U8(chars[i]), U8(chars[i] >> 8)};
    Put(bytes, 2);
  }
}

void FileStream::WriteRaw(const void *bytes, S32 count) { Put(bytes, count); }

U8 FileStream::ReadByte()
{
  U8 value = 0;
  if (CanRead() && !Get(&value, 1))
    value = 0;
  return value;
}

S32 FileStream::ReadInt()
{
  U8 b[4] = {0, 0, 0, 0};
  if (!CanRead() || !Get(b, 4))
    return 0;
  // Each byte is widened to U32 first, so a high byte of 0x80 or more is not shifted into the sign
  // of an int.
  return static_cast<S32>(U32(b[0]) | U32(b[1]) << 8 | U32(b[2]) << 16 | U32(b[3]) << 24);
}

F32 FileStream::ReadFloat()
{
  U32 bits = static_cast<U32>(ReadInt());
  F32 value;
  dMemcpy(&value, &bits, sizeof(value));
  return value;
}

KVString FileStream::ReadString()
{
  if (!CanRead())
    return KVString();
  // Gathered in a growing buffer: the text ends at a 0 or 0xFF byte or at
  // the end of the file (which leaves the stream at its end).
  S32 size = 64;
  S32 length = 0;
  char *buffer = static_cast<char *>(dMalloc(size));
  for (;;) {
    U8 c = 0;
    // A failed read keeps the bytes gathered so far; only IsGood tells a cut-off text from a
    // terminated one.
    if (!Get(&c, 1))
      break;
    if (c == 0 || c == 0xFF)
      break;
    if (length == size) {
      size *= 2;
      buffer = static_cast<char *>(dRealloc(buffer, size));
    }
    buffer[length++] = static_cast<char>(c);
  }
  KVString text(buffer, length);
  dFree(buffer);
  return text;
}

KVWString FileStream::ReadWString()
{
  if (!CanRead())
    return KVWString();
  S32 n = ReadInt();
  if (!IsGood())
    return KVWString();
  if (n < 1) {
    // The count comes from the file: a bad one marks the stream bad.
    mFailed = true;
    return KVWString();
  }
  // The count comes from the file: one that needs more bytes than the file
  // has left is refused before anything is allocated.
  S64 total = static_cast<S64>(n) * 2;
  // The 64-bit total cannot overflow, and a count of 1000 with 50 bytes left is refused because
  // 2000 exceeds 50.
  S64 left = mSize - static_cast<S64>(static_cast<U32>(mPosition));
  char16_t *chars = nullptr;
  bool whole = total <= left;
  if (whole) {
    chars = static_cast<char16_t *>(dMalloc(static_cast<dsize_t>(total)));
    whole = std::fread(chars, 1, static_cast<size_t>(total), mFile) == static_cast<size_t>(total);
  }
  Advance(total);
  if (!whole) {
    mFailed = true;
    dFree(chars);
    return KVWString();
  }
  S32 length = -1;
  for (S32 i = 0; i < n; i++) {
    const U8 *b = reinterpret_cast<const U8 *>(chars) + 2 * i;
    // Decoding in place works because both bytes of an element are read before that element is
    // overwritten.
    chars[i] = static_cast<char16_t>(b[0] | b[1] << 8);
    if (!chars[i] && length < 0)
      length = i;
  }
  // The text ends at the first zero character and anything read after it is dropped; without a
  // zero all n characters are kept.
  KVWString text(chars, length < 0 ? n : length);
  dFree(chars);
  return text;
}

void FileStream::ReadRaw(void *buffer, S32 count)
{
  if (CanRead())
    Get(buffer, count);
}

} // namespace KVG
