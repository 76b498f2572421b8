/*
 * Compares the finished text, not the format, so the same message with other arguments counts as a
 * new line.
 */
#include "game/Utilities/repeatedLine.h"

#include <cstdarg>
#include <cstdio>

#include "console/core/console.h"

namespace KVG {

void RepeatedLine::Error(const char *format, ...)
{
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (!mLast.empty() && mLast == line) {
    ++mRepeats;
    return;
  }
  // Must come before mLast changes, because it prints the old line with its count.
  Flush();
  mLast = line;
  Con::errorf("%s", line);
}

void RepeatedLine::Flush()
{
  if (mRepeats)
    Con::errorf("%s (%u more times)", mLast.c_str(), mRepeats);
  mRepeats = 0;
  mLast.clear();
}

} // namespace KVG
