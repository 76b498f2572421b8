// KVG::DataStream: the read-only stream through which data files are read.
// Seek origins: 0 the start, 1 the current position, 2 the end. Close closes
// the file and frees the stream.
//
// Kinds: memory, a loose disk file, a byte range of another stream (an
// archive entry), and a keyed stream that descrambles what another stream
// gives (see DataKey.h).
#pragma once

#include "src/kvg/KVString.h"

namespace KVG {

class DataStream {
public:
  enum Origin { Start = 0, Current = 1, End = 2 };

  // The new position, or -1 (nothing changes) for a bad origin or a
  // position before the start.
  virtual S32 Seek(S32 offset, S32 origin) = 0;
  // The number of whole units read. The bytes of a last partial unit are
  // read too and the position moves past them. 0 at the end of a memory or
  // loose-file stream; -1 at or past the end of a range.
  virtual S32 Read(void *buffer, S32 unitSize, S32 unitCount) = 0;
  virtual void Close() = 0;

protected:
  virtual ~DataStream() = default;
};

// A stream over size bytes of memory that outlive it; never null.
DataStream *OpenMemoryStream(const void *data, S32 size);
// A buffered stream over a disk file, or null when it cannot be opened. A
// name that does not exist as written is looked up without regard to case.
DataStream *OpenLooseFileStream(const KVString &path);
// The bytes [offset, offset + size) of the source, which the range owns and
// closes; positions run from 0 to size.
DataStream *OpenRangeStream(DataStream *source, U32 offset, U32 size);
// Descrambles what the source (owned) gives with the key; the key index is
// the source's position. An empty key gives the source itself.
DataStream *OpenKeyedStream(DataStream *source, const KVString &key);

} // namespace KVG
