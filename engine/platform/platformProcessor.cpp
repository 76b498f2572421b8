// The rules of processor detection: identification table, property bits and
// speed rounding. The hardware reads are in the platform's init.
#include "platform/platformProcessor.h"

#include "platform/platform.h"

// Turns identification values and a measured cycle count into a processor type, name, property
// bits and speed text, without reading the hardware. identify splits the signature and hands it to
// one helper per known vendor. A measured speed goes from timedSpeedFromCycles to describeSpeed,
// which rounds it with nominalSpeed. These functions keep no state between calls; the two globals
// are defined here but not written by them.
Platform::SystemInfo PlatformSystemInfo;

namespace Processor {

DownSamplerInstaller installBitmapDownSamplers = nullptr;

static Identity identifyIntel(U32 family, U32 model)
{
  switch (family) {
  case 4:
    return {Intel486, "Intel 486 class"};
  case 5:
    if (model >= 1 && model <= 3)
      return {IntelPentium, "Intel Pentium"};
    if (model == 4)
      return {IntelPentiumMMX, "Intel Pentium MMX"};
    return {IntelPentium, "Intel (unknown, Pentium family)"};
  case 6:
    switch (model) {
    case 1:
      return {IntelPentiumPro, "Intel Pentium Pro"};
    case 3:
    case 5:
      return {IntelPentiumII, "Intel Pentium II"};
    case 6:
      return {IntelPentiumCeleron, "Intel Pentium Celeron"};
    case 7:
    case 8:
    case 10:
    case 11:
      return {IntelPentiumIII, "Intel Pentium III"};
    default:
      return {IntelPentiumPro, "Intel (unknown, Pentium Pro/II/III family)"};
    }
  case 15:
    return {IntelPentium4, "Intel Pentium 4"};
  default:
    return {IntelUnknown, "Intel (unknown)"};
  }
}

static Identity identifyAMD(U32 family, U32 model)
{
  // The limits are tested in ascending order, so each test relies on the lower models being gone:
  // model 6 fails the first and gives K6, model 9 falls through to K6-3.
  if (family == 5) {
    if (model <= 3)
      return {AMDK6_3, "AMD K5"};
    if (model <= 7)
      return {AMDK6, "AMD K6"};
    if (model == 8)
      return {AMDK6_2, "AMD K6-2"};
    return {AMDK6_3, "AMD K6-3"};
  }
  if (family == 6)
    return {AMDAthlon, "AMD Athlon"};
  return {AMDUnknown, "AMD (unknown)"};
}

static Identity identifyCyrix(U32 familyAndModel)
{
  switch (familyAndModel) {
  case 0x440:
    return {CyrixMediaGX, "Cyrix Media GX"};
  case 0x520:
    return {Cyrix6x86, "Cyrix 6x86"};
  case 0x540:
    return {CyrixGXm, "Cyrix GXm"};
  case 0x600:
    return {Cyrix6x86MX, "Cyrix 6x86mx/MII"};
  default:
    return {CyrixUnknown, "Cyrix (unknown)"};
  }
}

Identity identify(const char *vendor, U32 signature)
{
  // Drops the low four bits and keeps family and model together, the form the Cyrix table is keyed
  // by: family 5, model 4 is 0x540.
  const U32 familyAndModel = signature & 0xFF0;
  const U32 family = (signature >> 8) & 0xF;
  const U32 model = (signature >> 4) & 0xF;
  if (!dStrcmp(vendor, "GenuineIntel"))
    return identifyIntel(family, model);
  if (!dStrcmp(vendor, "AuthenticAMD"))
    return identifyAMD(family, model);
  if (!dStrcmp(vendor, "CyrixInstead"))
    return identifyCyrix(familyAndModel);
  return {X86Compatible, "Unknown x86 Compatible"};
}

U32 propertiesFromFeatures(const char *vendor, U32 features)
{
  const bool intel = !dStrcmp(vendor, "GenuineIntel");
  const bool amd = !dStrcmp(vendor, "AuthenticAMD");
  U32 properties = PortableCode;
  if (features & (1u << 0))
    properties |= FPU;
  if (features & (1u << 4))
    properties |= TimeStampCounter;
  if (features & (1u << 23))
    properties |= MMX;
  // Bits 25 and 31 count only for the vendors named; for another vendor they are ignored even when
  // set.
  if ((intel || amd) && (features & (1u << 25)))
    properties |= SSE;
  if (amd && (features & (1u << 31)))
    properties |= ThreeDNow;
  return properties;
}

U32 timedSpeedFromCycles(U64 cycles)
{
  // Adding 0.5 makes the later truncation round to nearest: 733000000 cycles give 733.733, then
  // 734.233, so 734.
  const F64 mhz = F64(cycles) * 1001.0 * 0.001 * 0.000001 + 0.5;
  return U16(U64(mhz));
}

U32 nominalSpeed(U32 timedMhz)
{
  const S32 timed = S32(timedMhz);
  // Nearest multiple of 200/3, kept in integers: 734 gives 2302 / 200 = 11, then 2200 / 3 = 733.
  // The multiple of 50 is 750, so 733 is closer and wins; a tie also goes to the thirds.
  const S32 thirds = ((3 * timed + 100) / 200) * 200 / 3;
  const S32 halves = ((timed + 25) / 50) * 50;
  const S32 dThirds = thirds > timed ? thirds - timed : timed - thirds;
  const S32 dHalves = halves > timed ? halves - timed : timed - halves;
  if (dHalves < dThirds)
    return U32(halves);
  // 2000 / 3 truncates; the part is sold as 667.
  return thirds == 666 ? 667 : U32(thirds);
}

SpeedReport describeSpeed(const char *name, U32 timedMhz)
{
  // Zeroing the report leaves timedLine empty unless a differing timed value fills it below.
  SpeedReport report{};
  if (timedMhz == 0) {
    report.mhz = 200;
    dSprintf(report.speedLine, sizeof(report.speedLine), "   %s, (Unknown) Mhz", name);
    return report;
  }
  report.mhz = nominalSpeed(timedMhz);
  if (report.mhz >= 1000)
    dSprintf(report.speedLine, sizeof(report.speedLine), "   %s, ~%.2f Ghz", name, report.mhz * 0.001);
  else
    dSprintf(report.speedLine, sizeof(report.speedLine), "   %s, ~%d Mhz", name, S32(report.mhz));
  if (report.mhz != timedMhz) {
    // The unit is chosen separately for each line: a timed 996 is reported as ~1.00 Ghz, but timed
    // at roughly 996 Mhz.
    if (timedMhz >= 1000)
      dSprintf(report.timedLine, sizeof(report.timedLine), "     (timed at roughly %.2f Ghz)", timedMhz * 0.001);
    else
      dSprintf(report.timedLine, sizeof(report.timedLine), "     (timed at roughly %d Mhz)", S32(timedMhz));
  }
  return report;
}

} // namespace Processor
