/*
 * Checks how processor data is turned into a type, a name, property flags and a speed. All inputs
 * are made-up numbers passed straight to the functions, so the results do not depend on the
 * machine that runs the tests. Each test walks a table or a few values chosen at the edges:
 * unknown models, missing feature bits, ties between two speeds and a count too large for its
 * result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/platformProcessor.h"

using namespace Processor;

TEST(Processor, IdentifiesVendorFamilyAndModel)
{
  // In the signature the lowest hex digit is the stepping, the next the model and the third the
  // family: 0x543 is family 5, model 4, stepping 3. In 0x906EA the same digits give family 6,
  // model 14; the 9 above them is not used, and the row falls to the family's unknown entry.
  struct Case {
    const char *vendor;
    U32 signature;
    S32 type;
    const char *name;
  } cases[] = {
      {"GenuineIntel", 0x480, Intel486, "Intel 486 class"},
      {"GenuineIntel", 0x510, IntelPentium, "Intel Pentium"},
      {"GenuineIntel", 0x530, IntelPentium, "Intel Pentium"},
      {"GenuineIntel", 0x543, IntelPentiumMMX, "Intel Pentium MMX"}, // stepping ignored
      {"GenuineIntel", 0x500, IntelPentium, "Intel (unknown, Pentium family)"},
      {"GenuineIntel", 0x580, IntelPentium, "Intel (unknown, Pentium family)"},
      {"GenuineIntel", 0x610, IntelPentiumPro, "Intel Pentium Pro"},
      {"GenuineIntel", 0x630, IntelPentiumII, "Intel Pentium II"},
      {"GenuineIntel", 0x650, IntelPentiumII, "Intel Pentium II"},
      {"GenuineIntel", 0x660, IntelPentiumCeleron, "Intel Pentium Celeron"},
      {"GenuineIntel", 0x670, IntelPentiumIII, "Intel Pentium III"},
      {"GenuineIntel", 0x680, IntelPentiumIII, "Intel Pentium III"},
      {"GenuineIntel", 0x6A0, IntelPentiumIII, "Intel Pentium III"},
      {"GenuineIntel", 0x6B0, IntelPentiumIII, "Intel Pentium III"},
      {"GenuineIntel", 0x690, IntelPentiumPro, "Intel (unknown, Pentium Pro/II/III family)"},
      {"GenuineIntel", 0x906EA, IntelPentiumPro, "Intel (unknown, Pentium Pro/II/III family)"}, // extended bits ignored
      {"GenuineIntel", 0xF20, IntelPentium4, "Intel Pentium 4"},
      {"GenuineIntel", 0x300, IntelUnknown, "Intel (unknown)"},
      {"AuthenticAMD", 0x500, AMDK6_3, "AMD K5"},
      {"AuthenticAMD", 0x530, AMDK6_3, "AMD K5"},
      {"AuthenticAMD", 0x540, AMDK6, "AMD K6"},
      {"AuthenticAMD", 0x570, AMDK6, "AMD K6"},
      {"AuthenticAMD", 0x580, AMDK6_2, "AMD K6-2"},
      {"AuthenticAMD", 0x590, AMDK6_3, "AMD K6-3"},
      {"AuthenticAMD", 0x5F0, AMDK6_3, "AMD K6-3"},
      {"AuthenticAMD", 0x640, AMDAthlon, "AMD Athlon"},
      {"AuthenticAMD", 0xF10, AMDUnknown, "AMD (unknown)"},
      {"CyrixInstead", 0x440, CyrixMediaGX, "Cyrix Media GX"},
      {"CyrixInstead", 0x522, Cyrix6x86, "Cyrix 6x86"},
      {"CyrixInstead", 0x540, CyrixGXm, "Cyrix GXm"},
      {"CyrixInstead", 0x600, Cyrix6x86MX, "Cyrix 6x86mx/MII"},
      {"CyrixInstead", 0x530, CyrixUnknown, "Cyrix (unknown)"},
      {"CentaurHauls", 0x690, X86Compatible, "Unknown x86 Compatible"},
  };
  for (const Case &c : cases) {
    Identity id = identify(c.vendor, c.signature);
    // Type and name are checked apart because neither follows from the other: an unknown Pentium
    // model keeps the type IntelPentium, and the K5 rows carry the type AMDK6_3.
    EXPECT_EQ(id.type, c.type) << c.vendor << " " << std::hex << c.signature;
    EXPECT_STREQ(id.name, c.name) << c.vendor << " " << std::hex << c.signature;
  }
}

TEST(Processor, PropertiesDependOnFeatureBitsAndVendor)
{
  // Unsigned ones, because the last shift reaches bit 31, the sign bit of an int.
  const U32 fpu = 1u << 0, tsc = 1u << 4, mmx = 1u << 23, sse = 1u << 25, now3d = 1u << 31;
  const U32 all = fpu | tsc | mmx | sse | now3d;
  // PortableCode is expected even with no feature bit set. With all bits set, the vendor decides
  // the rest: SSE appears for Intel and AMD, ThreeDNow for AMD alone.
  struct Case {
    const char *vendor;
    U32 features;
    U32 properties;
  } cases[] = {
      {"GenuineIntel", 0, PortableCode},
      {"GenuineIntel", fpu | tsc, PortableCode | FPU | TimeStampCounter},
      {"GenuineIntel", all, PortableCode | FPU | TimeStampCounter | MMX | SSE},
      {"AuthenticAMD", all, PortableCode | FPU | TimeStampCounter | MMX | SSE | ThreeDNow},
      {"AuthenticAMD", now3d, PortableCode | ThreeDNow},
      {"CyrixInstead", all, PortableCode | FPU | TimeStampCounter | MMX},
      {"CentaurHauls", all, PortableCode | FPU | TimeStampCounter | MMX},
  };
  for (const Case &c : cases)
    EXPECT_EQ(propertiesFromFeatures(c.vendor, c.features), c.properties) << c.vendor << " " << std::hex << c.features;
}

TEST(Processor, SpeedRoundsToTheNearerNominalValue)
{
  // The second line appears when the timed value differs from the nominal one, even if both print
  // alike: 1998 and 2000 both show 2.00 Ghz. From 1000 the text changes from Mhz to Ghz with two
  // decimals. A timed speed of 0 reads as unknown in the text, yet mhz is 200.
  struct Case {
    U32 timed;
    U32 mhz;
    const char *speedLine;
    const char *timedLine;
  } cases[] = {
      {1998, 2000, "   CPU, ~2.00 Ghz", "     (timed at roughly 2.00 Ghz)"},
      {667, 667, "   CPU, ~667 Mhz", ""},
      {664, 667, "   CPU, ~667 Mhz", "     (timed at roughly 664 Mhz)"},
      {733, 733, "   CPU, ~733 Mhz", ""},
      {749, 750, "   CPU, ~750 Mhz", "     (timed at roughly 749 Mhz)"},
      {1000, 1000, "   CPU, ~1.00 Ghz", ""},
      {996, 1000, "   CPU, ~1.00 Ghz", "     (timed at roughly 996 Mhz)"},
      {1010, 1000, "   CPU, ~1.00 Ghz", "     (timed at roughly 1.01 Ghz)"},
      {3192, 3200, "   CPU, ~3.20 Ghz", "     (timed at roughly 3.19 Ghz)"},
      {0, 200, "   CPU, (Unknown) Mhz", ""},
  };
  for (const Case &c : cases) {
    SpeedReport report = describeSpeed("CPU", c.timed);
    EXPECT_EQ(report.mhz, c.mhz) << c.timed;
    EXPECT_STREQ(report.speedLine, c.speedLine) << c.timed;
    EXPECT_STREQ(report.timedLine, c.timedLine) << c.timed;
  }
}

TEST(Processor, NominalSpeedPrefersThirdsOnATie)
{
  // 683 lies 17 from both 666 and 700: the thirds step wins, sold as 667.
  EXPECT_EQ(nominalSpeed(683), 667u);
  // One further, 684 lies 18 from 666 but 16 from 700, so the tie is gone and 700 wins.
  EXPECT_EQ(nominalSpeed(684), 700u);
  EXPECT_EQ(nominalSpeed(1333), 1333u);
  EXPECT_EQ(nominalSpeed(1350), 1350u);
}

// The result lies about a thousandth above the plain count of millions: 1000 million cycles give
// 1001, not 1000. By the same measure 70000 million give 70070, of which 4534 is left in 16 bits.
TEST(Processor, TimedSpeedComesFromOneSecondOfCycles)
{
  EXPECT_EQ(timedSpeedFromCycles(0), 0u);
  EXPECT_EQ(timedSpeedFromCycles(1000000000ull), 1001u);
  EXPECT_EQ(timedSpeedFromCycles(1997002997ull), 1999u);
  // Kept to 16 bits.
  EXPECT_EQ(timedSpeedFromCycles(70000000000ull), U32(70070 - 65536));
}
