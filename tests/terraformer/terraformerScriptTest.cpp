// The terraformer driven from script.
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "editor/terraformer/terraformer.h"
#include "gameBaseTestEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TerraformerScript : public GameSimTest {
protected:
  static std::string run(const std::string &script) { return Con::evaluate(script.c_str()); }
};

} // namespace

// One object carries its registers through the whole script, so the order counts: register 1 from
// fBm feeds the steps after it, until clearRegister empties it.
TEST_F(TerraformerScript, GeneratesFiltersAndRefusesBadInput) {
  run("new Terraformer(TF);");
  Terraformer *tf = dynamic_cast<Terraformer *>(Sim::findObject("TF"));
  ASSERT_NE(tf, nullptr);
  run("TF.setTerrainInfo(300, 8, 100, 300, 0);");
  EXPECT_EQ(tf->blockSize(), 256u);
  run("TF.setTerrainInfo(64, 4, 50, 200, 0.1);");
  EXPECT_EQ(tf->blockSize(), 64u);
  EXPECT_FLOAT_EQ(tf->waterLevel(), 0.1f);

  EXPECT_GE(std::stoi(run("return TF.generateSeed();")), 0);
  run("TF.fBm(1, 4, 0.5, \"very high\", 17);");
  // The same inputs through the C++ call must give exactly equal values, which shows that the
  // numbers reach fBm unchanged from script and that detail names ignore case.
  Terraformer direct;
  direct.setTerrainInfo(64, 4, 50, 200, 0.1f);
  direct.fBm(1, 4, 0.5f, "Very High", 17);
  for (size_t i = 0; i < direct.getRegister(1).count(); ++i)
    ASSERT_EQ(tf->getRegister(1).data()[i], direct.getRegister(1).data()[i]);

  EXPECT_EQ(run("return TF.smooth(1, 2, 0.5, -3);"), "0");
  EXPECT_EQ(tf->findRegister(2), nullptr); // refused before anything is made
  EXPECT_EQ(run("return TF.smooth(1, 2, 0.5, 2);"), "1");
  // Register 1 is subtracted from itself at a factor of 0.5, which leaves about 0.
  EXPECT_EQ(run("return TF.blend(1, 1, 3, 0.5, \"SUBTRACT\");"), "1");
  EXPECT_NEAR(tf->getRegister(3).data()[5], 0.0f, 1e-4f);
  EXPECT_EQ(run("return TF.erodeHydraulic(1, 4, 2, \"0 1\");"), "1");
  EXPECT_EQ(run("return TF.maskWater(1, 5, false, 77);"), "1");
  // The 77 is not a register number in that call and must not create one.
  EXPECT_EQ(tf->findRegister(77), nullptr);
  EXPECT_EQ(run("return TF.mergeMasks(\"5  5\", 6);"), "1");
  EXPECT_EQ(tf->getRegister(6).data()[3], tf->getRegister(5).data()[3]); // 0 or 1 squared
  run("TF.clearRegister(1);");
  EXPECT_EQ(tf->getRegister(1).data()[9], 0.0f);
  run("TF.delete();");
}

// Numbers far past what a method can use (huge, not finite) give a defined
// result and a bounded run: no conversion past an integer, no loop of days.
TEST_F(TerraformerScript, HugeNumbersStayBounded) {
  run("new Terraformer(TF); TF.setTerrainInfo(64, 4, 50, 200, 0.1);");
  Terraformer *tf = dynamic_cast<Terraformer *>(Sim::findObject("TF"));
  ASSERT_NE(tf, nullptr);
  // Such counts are refused with 0 instead of being cut down to a limit, and 1001 shows that
  // refusal starts far below the integer maximum.
  for (const char *call : {"TF.smooth(1, 2, 0.5, 2147483647)", "TF.smoothWater(1, 2, 0.5, 1001)",
                           "TF.smoothRidges(1, 2, 0.5, 2147483647)", "TF.erodeThermal(1, 2, 30, 10, 2147483647)",
                           "TF.erodeHydraulic(1, 2, 2147483647, \"0 1\")"})
    EXPECT_EQ(run(std::string("return ") + call + ";"), "0") << call;
  // 2^32 is one past the largest U32, 1e30 is finite but fits no integer, and the last two are not
  // finite. The results are not checked: the loop passes when each call returns.
  for (const char *arg : {"4294967296", "1e30", "inf", "nan"}) {
    SCOPED_TRACE(arg);
    const std::string a = arg;
    run("TF.canyon(1, " + a + ", " + a + ", " + a + ");");
    run("TF.turbulence(1, 3, " + a + ", " + a + ");");
    run("TF.setMaterials(\"" + a + " -" + a + "\", \"grass rock\");");
  }
  run("TF.delete();");
}
