// KVG::RepeatedLine: a console error that may come again and again (a
// refusal a client repeats each order, a failure a script retries each
// cycle) is logged once; its repeats are counted, and their number is
// logged when another line comes or the condition clears (Flush).
#pragma once

#include <string>

#include "platform/types.h"

namespace KVG {

class RepeatedLine {
public:
  // Logs the line as a console error unless it is the one logged last.
  void Error(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // Logs how often the last line came again, if it did, and forgets it.
  void Flush();
  U32 GetRepeats() const { return mRepeats; }

private:
  std::string mLast;
  U32 mRepeats = 0;
};

} // namespace KVG
