// Generated scripts give the same console transcript on the plain
// instruction form as on the translated one (the fuzz target plainFuzz runs
// the same check on inputs it finds).
#include <random>
#include <string>
#include <vector>

#include "console/sim/simBase.h"
#include "fuzz/scriptGenerator.h"
#include "scriptTestSupport.h"

namespace {
class DifferentialTest : public ScriptTest {
protected:
  DifferentialTest() : ScriptTest(false) {}
  void SetUp() override
  {
    ScriptTest::SetUp();
    Sim::init();
  }
  void TearDown() override
  {
    Sim::shutdown();
    ScriptTest::TearDown();
  }
};
} // namespace

TEST_F(DifferentialTest, GeneratedScriptsPrintTheSameOnBothForms)
{
  std::mt19937 random(47);
  U32 printed = 0;
  for (U32 seed = 0; seed < 300; ++seed) {
    std::vector<uint8_t> bytes(64 + random() % 512);
    for (uint8_t &byte : bytes)
      byte = static_cast<uint8_t>(random());
    const std::string script = generateScript(bytes.data(), bytes.size());
    const std::string plain = scriptTranscript(script, true);
    ASSERT_EQ(plain, scriptTranscript(script, false)) << script;
    printed += !plain.empty();
  }
  // The scripts do print what they compute.
  EXPECT_GT(printed, 250u);
}
