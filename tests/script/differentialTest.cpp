// Generated scripts give the same console transcript on the plain
// instruction form as on the translated one (the fuzz target plainFuzz runs
// the same check on inputs it finds).
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/interpreter/codeBlock.h"
#include "console/interpreter/compiledEval.h"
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

namespace {
// The scripts the differential runs compare: generated ones, and the script
// suite's cases (each also run on the plain form by its script_plain test).
std::vector<std::string> generatedScripts()
{
  std::mt19937 random(47);
  std::vector<std::string> scripts;
  for (U32 seed = 0; seed < 300; ++seed) {
    std::vector<uint8_t> bytes(64 + random() % 512);
    for (uint8_t &byte : bytes)
      byte = static_cast<uint8_t>(random());
    scripts.push_back(generateScript(bytes.data(), bytes.size()));
  }
  return scripts;
}
std::vector<std::string> caseScripts()
{
  std::vector<std::string> scripts;
  for (const auto &entry : std::filesystem::directory_iterator(KV_SCRIPT_CASES_DIR))
    if (entry.path().extension() == ".cs") {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      scripts.push_back(text.str());
    }
  return scripts;
}
} // namespace

TEST_F(DifferentialTest, GeneratedScriptsPrintTheSameOnBothForms)
{
  U32 printed = 0;
  for (const std::string &script : generatedScripts()) {
    const std::string plain = scriptTranscript(script, true);
    ASSERT_EQ(plain, scriptTranscript(script, false)) << script;
    printed += !plain.empty();
  }
  // The scripts do print what they compute.
  EXPECT_GT(printed, 250u);
}

// Every joined form runs in the scripts the differential runs compare, so a
// fault in any of them shows as a difference between the forms.
TEST_F(DifferentialTest, EveryJoinedFormIsReached)
{
  using namespace ScriptEval;
  std::vector<U32> counts(static_cast<U32>(XOp::End) - Op::Count, 0);
  CodeBlock::countJoinedForms(counts.data());
  for (const std::string &script : generatedScripts())
    scriptTranscript(script, false);
  for (const std::string &script : caseScripts())
    scriptTranscript(script, false);
  CodeBlock::countJoinedForms(nullptr);
  for (U32 op = Op::Count; op < XOp::End; ++op)
    EXPECT_GT(counts[op - Op::Count], 0u) << instructionName(op) << " is never run";
}
