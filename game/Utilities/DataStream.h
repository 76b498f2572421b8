// KVG::DataStream: the read-only stream through which data files are read.
// Seek origins: 0 the start, 1 the current position, 2 the end. Close closes
// the file and frees the stream.
#pragma once

#include "src/kvg/KVString.h"

namespace KVG {

class DataStream {
public:
  enum Origin { Start = 0, Current = 1, End = 2 };

  // The new position, or -1 (nothing changes) for a bad origin or offset.
  virtual S32 Seek(S32 offset, S32 origin) = 0;
  // The number of whole units read; 0 at the end.
  virtual S32 Read(void *buffer, S32 unitSize, S32 unitCount) = 0;
  virtual void Close() = 0;

protected:
  virtual ~DataStream() = default;
};

// A stream over size bytes of memory that outlive it; never null.
DataStream *OpenMemoryStream(const void *data, S32 size);
// A stream over a disk file, or null when it cannot be opened.
DataStream *OpenLooseFileStream(const KVString &path);

} // namespace KVG
