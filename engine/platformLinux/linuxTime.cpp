// Clocks over clock_gettime; the virtual clock advances only by advanceTime.
#include "platform/platform.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace Platform {

static U32 gVirtualMs = 0;

void sleep(U32 ms)
{
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal cuts the sleep short; sleep on for what is left.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void getLocalTime(LocalTime &out)
{
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  out.sec = static_cast<U8>(t.tm_sec);
  out.min = static_cast<U8>(t.tm_min);
  out.hour = static_cast<U8>(t.tm_hour);
  out.month = static_cast<U8>(t.tm_mon);
  out.monthday = static_cast<U8>(t.tm_mday);
  out.year = static_cast<U8>(t.tm_year);
  out.weekday = static_cast<U8>(t.tm_wday);
  out.yearday = static_cast<U16>(t.tm_yday);
  out.isdst = t.tm_isdst > 0;
}

U32 getTime() { return static_cast<U32>(time(nullptr)); }

U32 getRealMilliseconds()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<U32>(static_cast<U64>(ts.tv_sec) * 1000u + static_cast<U64>(ts.tv_nsec) / 1000000u);
}

U32 getVirtualMilliseconds() { return gVirtualMs; }
void advanceTime(U32 delta) { gVirtualMs += delta; }

} // namespace Platform
