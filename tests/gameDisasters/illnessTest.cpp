#include <gtest/gtest.h>

#include "console/sim/simBase.h"
#include "game/AI/cCmpAI.h"
#include "game/Disasters/kvIllness.h"
#include "game/Disasters/kvMagicCurse.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "kindTestEnv.h"

using namespace KVG;

namespace {

class IllnessTest : public KindTest {
protected:
  std::string Id(KVGameObj *o) { return std::to_string(o->getId()); }
  std::string Call(KVDisaster *d, const std::string &call) { return Eval("return " + Id2(d) + "." + call + ";"); }
  std::string Id2(SimObject *o) { return std::to_string(o->getId()); }
  // Its AI component's id, as the scripts name a character's AI.
  std::string AIOf(KVGameObj *o) { return Id2(mTown->AI(o)); }
  // What its AI has queued, front first ("setciv" goes before a running
  // affliction).
  std::string Did(KVGameObj *o) { return mTown->Queue(o); }
};

} // namespace

TEST_F(IllnessTest, SpreadsNearestFirstAndNeverToTheImmune)
{
  KVGameObj *healed = mTown->AddCharacter(0.5f, 0);
  KVGameObj *source = mTown->AddCharacter(0, 0);
  KVGameObj *far3 = mTown->AddCharacter(3, 0), *near1 = mTown->AddCharacter(0, 1), *mid2 = mTown->AddCharacter(-2, 0);
  KVGameObj *outside = mTown->AddCharacter(40, 0);
  KVGameObj *bandit = mTown->AddCharacter(1.5f, 0, 2);
  KVGameObj *mill = mTown->AddBuilding(50, 50);
  mTown->Employ(source, mill);

  auto *illness = dynamic_cast<KVIllness *>(Start(DT_ILLNESS, healed));
  ASSERT_NE(illness, nullptr);
  EXPECT_EQ(Did(healed), "setsick");
  EXPECT_EQ(Call(illness, "applyIllness(" + AIOf(source) + ")"), "1");
  EXPECT_EQ(mTown->C(source).work, 0) << "a sick worker gives up the job";
  // Its AI has not yet entered the illness and may still take "setsick":
  // the illness's own list refuses it.
  ASSERT_TRUE(mTown->AI(source)->CanPerformAction("setsick"));
  EXPECT_EQ(Call(illness, "applyIllness(" + AIOf(source) + ")"), "0") << "already in the illness";
  // Once it has, its AI refuses: the spread steps below pass over it,
  // though it stands nearest.
  mTown->Think(0.25f);
  EXPECT_FALSE(mTown->AI(source)->CanPerformAction("setsick"));
  EXPECT_EQ(Call(illness, "applyIllness(" + AIOf(source) + ")"), "0") << "already sick";
  EXPECT_EQ(Call(illness, "applyIllness(" + AIOf(bandit) + ")"), "0") << "not the player's";

  // The first character gets well: the check moves it to the immune list.
  mTown->Heal(healed);
  Run(0.5f);
  EXPECT_EQ(illness->GetAffected(), std::vector<KVGameObj *>{source});
  EXPECT_EQ(illness->GetImmune(), std::vector<KVGameObj *>{healed});
  EXPECT_EQ(Eval("return $removed;"), " " + Id(healed));

  // A step with chance 100 and a budget of 2: the two nearest that may fall
  // sick, not the immune one nor the bandit standing nearer.
  Eval("$added = \"\";");
  Call(illness, "onIllnessSpread(7)");
  EXPECT_EQ(illness->GetAffected(), (std::vector<KVGameObj *>{source, near1, mid2}));
  EXPECT_EQ(Eval("return $added;"), " " + Id(near1) + " " + Id(mid2));
  // The next step: the two sick ones share the budget again; the one out of
  // the radius stays well.
  Call(illness, "onIllnessSpread()");
  EXPECT_EQ(illness->GetAffected(), (std::vector<KVGameObj *>{source, near1, mid2, far3}));
  EXPECT_EQ(Did(outside), "");
  EXPECT_EQ(Did(healed), "") << "the immune are never infected again";

  // One leaves the team while sick: "setciv" at the next check, then immune.
  mid2->SetTeam(2);
  Run(0.5f);
  EXPECT_EQ(Did(mid2), "setciv setsick");
  EXPECT_EQ(illness->GetImmune(), (std::vector<KVGameObj *>{healed, mid2}));

  // The end gives "setciv" to those still sick only.
  mTown->Heal(far3);
  Manager()->DestroyDisaster(illness);
  EXPECT_EQ(Did(source), "setciv setsick");
  EXPECT_EQ(Did(near1), "setciv setsick");
  EXPECT_EQ(Did(far3), "");
}

TEST_F(IllnessTest, TheIllnessEndsWhenNobodyIsSickAndItsTimerGoes)
{
  KVGameObj *one = mTown->AddCharacter(0, 0);
  auto *illness = dynamic_cast<KVIllness *>(Start(DT_ILLNESS));
  ASSERT_NE(illness, nullptr);
  EXPECT_EQ(illness->GetAffected(), std::vector<KVGameObj *>{one});
  const SimObjectId timer = illness->GetSpreadTimer()->getId();
  Run(6.0f);
  EXPECT_EQ(Manager()->GetDisasterCount(), 1);
  mTown->Heal(one);
  Run(0.5f);
  EXPECT_EQ(Manager()->GetDisasterCount(), 0);
  EXPECT_EQ(Sim::findObjectById(timer), nullptr);
  mTown->AI(one)->DisableAction("setsick");
  EXPECT_EQ(Start(DT_ILLNESS), nullptr) << "nobody can fall sick now";
}

TEST_F(IllnessTest, TheCursePassesOverNamedCharactersButScriptsMayCurseThem)
{
  KVGameObj *hero = mTown->AddCharacter(0, 0, 1, "Hero");
  EXPECT_EQ(Start(DT_MAGICCURSE), nullptr);
  KVGameObj *plain = mTown->AddCharacter(5, 0);
  auto *curse = dynamic_cast<KVMagicCurse *>(Start(DT_MAGICCURSE));
  ASSERT_NE(curse, nullptr);
  EXPECT_EQ(curse->GetAffected(), std::vector<KVGameObj *>{plain});
  EXPECT_EQ(curse->GetSpreadTimer(), nullptr);
  EXPECT_EQ(Call(curse, "applyMagicCurse(" + AIOf(hero) + ")"), "1");
  EXPECT_EQ(Eval("return KM.getMagicCurse(" + Id(hero) + ");"), Id2(curse));
  // A cursed state keeps a character in the curse once its action is over,
  // whatever other state bits it has (512: no work).
  mTown->Heal(hero);
  mTown->C(hero).state = 8 | 512;
  Run(0.5f);
  EXPECT_EQ(curse->GetAffected(), (std::vector<KVGameObj *>{plain, hero}));
  mTown->C(hero).state = 0;
  Run(0.5f);
  EXPECT_EQ(curse->GetAffected(), std::vector<KVGameObj *>{plain});
  EXPECT_EQ(Eval("return KM.getMagicCurse(" + Id(hero) + ");"), "0");
}

TEST_F(IllnessTest, SavedMidRunContinuesUnbroken)
{
  Eval("KIll.spreadChance = 50; KIll.spreadCount = 1; KIll.spreadRadius = 12;");
  KVGameObj *first = mTown->AddCharacter(0, 0);
  std::vector<KVGameObj *> town;
  for (int i = 0; i < 9; i++)
    town.push_back(mTown->AddCharacter(F32(4 * (i % 3)), F32(4 * (i / 3)) + 4));
  KVGameObj *cursed = mTown->AddCharacter(300, 300);
  auto *illness = dynamic_cast<KVIllness *>(Start(DT_ILLNESS, first));
  ASSERT_NE(illness, nullptr);
  ASSERT_TRUE(illness->Apply(town[0]));
  ASSERT_NE(Start(DT_MAGICCURSE, cursed), nullptr);
  // The first one is immune before the save.
  mTown->Heal(first);
  Run(0.5f);
  ASSERT_EQ(illness->GetImmune(), std::vector<KVGameObj *>{first});
  ExpectUnbrokenRun(6.0f, 12.0f);
  EXPECT_EQ(Manager()->GetDisasterCount(), 2);
}
