// Processor detection: vendor, model, speed and features, which later choose
// the math kernels and the bitmap down-samplers.
#pragma once

#include "platform/types.h"

namespace Processor {

// ORDER: the values are the engine's processor type numbers.
enum Type : S32 {
  X86Compatible = 0,
  IntelUnknown = 1,
  Intel486 = 2,
  IntelPentium = 3,
  IntelPentiumMMX = 4,
  IntelPentiumPro = 5,
  IntelPentiumII = 6,
  IntelPentiumCeleron = 7,
  IntelPentiumIII = 8,
  IntelPentium4 = 9,
  AMDK6 = 10,
  AMDK6_2 = 11,
  AMDK6_3 = 12, // NOTE: the K5 is reported with this number too
  AMDAthlon = 13,
  AMDUnknown = 14,
  Cyrix6x86 = 15,
  CyrixMediaGX = 16,
  Cyrix6x86MX = 17,
  CyrixGXm = 18,
  CyrixUnknown = 19,
};

enum Property : U32 {
  PortableCode = 1, // always set
  FPU = 2,
  MMX = 4,
  ThreeDNow = 8,
  SSE = 16,
  TimeStampCounter = 32,
};

// Detects the processor into PlatformSystemInfo.processor and prints the
// "Processor Init:" report. Times the counter over a short sleep.
void init();

// ---- the rules of detection, free of the hardware -------------------------

struct Identity {
  S32 type;
  const char *name;
};
// Type and name from the 12-character vendor text and the identification
// signature (family in bits 8 to 11, model in bits 4 to 7).
Identity identify(const char *vendor, U32 signature);
// Property bits from the vendor and the feature bits of leaf 1 (with bit 31
// taken from the extended leaf).
U32 propertiesFromFeatures(const char *vendor, U32 features);
// Timed MHz from the counter cycles of one second.
U32 timedSpeedFromCycles(U64 cycles);
// The nominal speed nearest a timed one (the 1/3 and 1/2 steps of 100 MHz).
U32 nominalSpeed(U32 timedMhz);

struct SpeedReport {
  U32 mhz;            // the recorded speed: 200 when none was timed
  char speedLine[256];
  char timedLine[64]; // empty when the speed equals the timed value
};
// The speed and its report lines for a timed value (0 = not timed).
SpeedReport describeSpeed(const char *name, U32 timedMhz);

// Installs the bitmap down-sampling routines for the given properties. Set
// by the bitmap layer; init calls it last when set.
typedef void (*DownSamplerInstaller)(U32 properties);
extern DownSamplerInstaller installBitmapDownSamplers;

} // namespace Processor

struct ProcessorInfo {
  S32 type = Processor::X86Compatible;
  StringTableEntry name = "Unknown x86 Compatible";
  U32 mhz = 0;
  U32 properties = Processor::PortableCode;
};

namespace Platform {
struct SystemInfo {
  ProcessorInfo processor;
};
} // namespace Platform

extern Platform::SystemInfo PlatformSystemInfo;
