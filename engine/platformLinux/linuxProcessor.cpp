// Processor detection over the identification instruction and the
// time-stamp counter.
#include "platform/platformProcessor.h"

#include "console/core/console.h"
#include "platform/platform.h"

#include <cerrno>
#include <ctime>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define KV_HAVE_CPUID 1
#endif

namespace {

// The defaults describe an unidentified processor, which is also what detect() returns on other
// architectures. The vendor text is 12 characters and a closing zero.
struct Detection {
  bool identified = false;
  char vendor[13] = {};
  U32 signature = 0;
  U32 features = 0;
};

Detection detect()
{
  Detection d;
#ifdef KV_HAVE_CPUID
  unsigned eax, ebx, ecx, edx;
  // Zero when the identification flag cannot be toggled.
  if (__get_cpuid_max(0, nullptr) == 0)
    return d;
  __cpuid(0, eax, ebx, ecx, edx);
  // The vendor text is spread over EBX, EDX and ECX in that order, not in register order.
  dMemcpy(d.vendor + 0, &ebx, 4);
  dMemcpy(d.vendor + 4, &edx, 4);
  dMemcpy(d.vendor + 8, &ecx, 4);
  d.identified = true;
  // Leaf 0 left the highest standard leaf in EAX; it must be tested before the next call
  // overwrites it.
  if (eax >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    // Keeps bits 4 to 11, the base family and model, and drops the stepping: 0x6A9 becomes 0x6A0.
    d.signature = eax & 0xFF0;
    d.features = edx;
  }
  // The query yields 0 where extended leaves do not exist, so the comparison fails and the leaf is
  // not read.
  if (static_cast<unsigned>(__get_cpuid_max(0x80000000, nullptr)) >= 0x80000001u) {
    __cpuid(0x80000001, eax, ebx, ecx, edx);
    // Bit 31 here is the 3DNow flag, merged so that one word carries all the features.
    d.features |= edx & 0x80000000u;
  }
#endif
  return d;
}

// MHz from the counter cycles over a short sleep measured on the monotonic
// clock, scaled to one second: a few milliseconds and no busy wait.
U32 timeSpeed()
{
#ifdef KV_HAVE_CPUID
  constexpr long kWindowNs = 10000000; // 10 ms
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &start);
  const U64 startCycles = __rdtsc();
  timespec wait{0, kWindowNs};
  // nanosleep stores the time left in wait, so an interrupted sleep resumes instead of starting
  // over.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
  const U64 cycles = __rdtsc() - startCycles;
  clock_gettime(CLOCK_MONOTONIC_RAW, &end);
  const S64 ns = S64(end.tv_sec - start.tv_sec) * 1000000000 + (end.tv_nsec - start.tv_nsec);
  if (ns <= 0)
    return 0;
  // Dividing by the measured time makes oversleeping harmless: 30,000,000 cycles in 10,000,000 ns
  // give 3,000,000,000 per second.
  return Processor::timedSpeedFromCycles(U64(static_cast<long double>(cycles) * 1e9L / ns));
#else
  return 0;
#endif
}

} // namespace

void Processor::init()
{
  Con::printf("Processor Init:");
  ProcessorInfo &cpu = PlatformSystemInfo.processor;
  // Reset first, so a repeated call keeps nothing old when detection fails.
  cpu = ProcessorInfo();

  const Detection d = detect();
  if (d.identified) {
    cpu.properties = propertiesFromFeatures(d.vendor, d.features);
    const Identity id = identify(d.vendor, d.signature);
    cpu.type = id.type;
    cpu.name = id.name;
  }

  U32 timed = 0;
  // The counter may only be read where the processor reports it; otherwise describeSpeed receives
  // 0.
  if ((cpu.properties & TimeStampCounter) && (cpu.properties & FPU))
    timed = timeSpeed();
  const SpeedReport report = describeSpeed(cpu.name, timed);
  cpu.mhz = report.mhz;
  Con::printf("%s", report.speedLine);
  if (report.timedLine[0])
    Con::printf("%s", report.timedLine);

  if (cpu.properties & FPU)
    Con::printf("   FPU detected");
  if (cpu.properties & MMX)
    Con::printf("   MMX detected");
  if (cpu.properties & ThreeDNow)
    Con::printf("   3DNow detected");
  if (cpu.properties & SSE)
    Con::printf("   SSE detected");
  Con::printf(" ");

  // The hook is optional, and comes last because it needs the finished properties.
  if (installBitmapDownSamplers)
    installBitmapDownSamplers(cpu.properties);
}
