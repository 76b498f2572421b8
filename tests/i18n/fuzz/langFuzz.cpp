// Fuzz target over the language file reader: length-prefixed strings until
// the stream ends; every string read can be asked for by number.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "i18n/lang.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return true;
  }();
  (void)ready;
  MemStream stream(U32(size), const_cast<uint8_t *>(data), true, false);
  LangFile file("fuzz");
  file.load(stream);
  for (U32 i = 0; i < file.getStringCount(); i++) {
    const char *text = file.getString(i);
    if (!text)
      __builtin_trap();
    volatile size_t length = std::strlen(text);
    (void)length;
  }
  return 0;
}
