#include "game/Utilities/DataStream.h"

#include <cstdio>

#include "platform/platform.h"

namespace KVG {

namespace {

class MemoryStream : public DataStream {
public:
  MemoryStream(const void *data, S32 size)
      : mData(static_cast<const U8 *>(data)), mSize(data && size > 0 ? size : 0), mPosition(0)
  {
  }

  S32 Seek(S32 offset, S32 origin) override
  {
    S64 base;
    switch (origin) {
    case Start: base = 0; break;
    case Current: base = mPosition; break;
    case End: base = mSize; break;
    default: return -1;
    }
    S64 position = base + offset;
    if (position < 0 || position > mSize)
      return -1;
    mPosition = static_cast<S32>(position);
    return mPosition;
  }

  S32 Read(void *buffer, S32 unitSize, S32 unitCount) override
  {
    if (unitSize <= 0 || unitCount <= 0)
      return 0;
    S64 units = (static_cast<S64>(mSize) - mPosition) / unitSize;
    if (units > unitCount)
      units = unitCount;
    S64 bytes = units * unitSize;
    if (bytes)
      dMemcpy(buffer, mData + mPosition, static_cast<dsize_t>(bytes));
    mPosition += static_cast<S32>(bytes);
    return static_cast<S32>(units);
  }

  void Close() override { delete this; }

private:
  const U8 *mData;
  S32 mSize;
  S32 mPosition;
};

class LooseFileStream : public DataStream {
public:
  explicit LooseFileStream(std::FILE *file) : mFile(file) {}
  ~LooseFileStream() override { std::fclose(mFile); }

  S32 Seek(S32 offset, S32 origin) override
  {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < Start || origin > End || std::fseek(mFile, offset, kWhence[origin]) != 0)
      return -1;
    long position = std::ftell(mFile);
    return position < 0 || position > S32_MAX ? -1 : static_cast<S32>(position);
  }

  S32 Read(void *buffer, S32 unitSize, S32 unitCount) override
  {
    if (unitSize <= 0 || unitCount <= 0)
      return 0;
    return static_cast<S32>(std::fread(buffer, static_cast<size_t>(unitSize), static_cast<size_t>(unitCount), mFile));
  }

  void Close() override { delete this; }

private:
  std::FILE *mFile;
};

} // namespace

DataStream *OpenMemoryStream(const void *data, S32 size) { return new MemoryStream(data, size); }

DataStream *OpenLooseFileStream(const KVString &path)
{
  std::FILE *file = std::fopen(path.CStr(), "rb");
  return file ? new LooseFileStream(file) : nullptr;
}

} // namespace KVG
