// What game/Main fills in for the HUD: a character's level progress and a
// building's repair needs, asked of the object's components.
#include <gtest/gtest.h>

#include "game/HUD/kvCursorHighlight.h"
#include "game/HUD/kvHudStates.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"

using namespace KVG;

TEST(HudHooks, TheHudAsksTheComponentsAndAnObjectWithoutThemHasNone)
{
  ASSERT_NE(KVExperienceBarState::GetProgressHook(), nullptr);
  ASSERT_NE(KVCursorHighlight::smRepairHook, nullptr);
  F32 progress = -1.0f, amount = -1.0f, costs[RESOURCE_COUNT] = {};
  bool top = true;
  KVGameObj object;
  EXPECT_FALSE(KVExperienceBarState::GetProgressHook()(nullptr, &progress, &top));
  EXPECT_FALSE(KVCursorHighlight::smRepairHook(nullptr, &amount, costs));
  // With and without the object manager: no character, no building.
  EXPECT_FALSE(KVExperienceBarState::GetProgressHook()(&object, &progress, &top));
  EXPECT_FALSE(KVCursorHighlight::smRepairHook(&object, &amount, costs));
  ObjectMan objects;
  EXPECT_FALSE(KVExperienceBarState::GetProgressHook()(&object, &progress, &top));
  EXPECT_FALSE(KVCursorHighlight::smRepairHook(&object, &amount, costs));
  EXPECT_EQ(progress, -1.0f);
  EXPECT_EQ(amount, -1.0f);
}
