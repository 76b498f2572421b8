// The hook registry: a declared slot left empty is named, a filled one or a
// seam is not, and a seam that names no slot is named as a slip.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/hookList.h"

namespace {

struct ProbeHooks {
  void (*filled)() = nullptr;
  bool (*empty)(int) = nullptr;
  std::function<void()> seam;
};
ProbeHooks gProbe;
KV_DECLARE_HOOK_TABLE(gProbe, filled, empty, seam);
KV_DECLARE_HOOK_SEAMS(gProbe, seam);
// A seam misspelt: no slot of that name exists.
static const bool gSlip = HookList::declareSeams({"gProbe.seem"});

bool has(const std::vector<std::string> &names, const std::string &name)
{
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(HookList, NamesTheEmptySlotsButNotTheFilledOnesOrTheSeams)
{
  gProbe.filled = [] {};
  const std::vector<std::string> unset = HookList::unset();
  EXPECT_TRUE(has(unset, "gProbe.empty"));
  EXPECT_FALSE(has(unset, "gProbe.filled"));
  EXPECT_FALSE(has(unset, "gProbe.seam"));
  EXPECT_TRUE(has(unset, "gProbe.seem(not-a-slot)"));
  EXPECT_TRUE(has(HookList::names(), "gProbe.seam"));
  EXPECT_TRUE(has(HookList::seams(), "gProbe.seam"));

  gProbe.empty = [](int) { return true; };
  EXPECT_FALSE(has(HookList::unset(), "gProbe.empty"));
  gProbe = ProbeHooks();
  EXPECT_TRUE(has(HookList::unset(), "gProbe.filled"));
}

} // namespace
