// Shared set-up of the dgl fuzz targets: the string table and a console that
// swallows the readers' error lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/platformFont.h"

inline void fuzzDiscardLine(ConsoleLogEntry::Level, const char *) {}

// Made at the top of each input: sets up once, and drops the console's
// buffered lines when the input is done so that they do not pile up.
class FuzzRun {
public:
  FuzzRun()
  {
    static bool ready = [] {
      _StringTable::create();
      Con::addConsumer(fuzzDiscardLine);
      atexit(createFontShutdown);
      return true;
    }();
    (void)ready;
  }
  ~FuzzRun() { Con::clearLogBuffer(); }
  FuzzRun(const FuzzRun &) = delete;
  FuzzRun &operator=(const FuzzRun &) = delete;
};

// A read-only stream over the fuzzer's bytes.
class FuzzStream : public MemStream {
public:
  FuzzStream(const uint8_t *data, size_t size) : MemStream(U32(size), const_cast<uint8_t *>(data), true, false) {}
};
