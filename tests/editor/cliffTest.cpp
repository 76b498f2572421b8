// Cliff levels raised and lowered: terrace heights, the levels of the
// raised point and its neighbours, the square codes and their piece kinds.
#include "editor/terrainCliffActions.h"
#include "editorTestUtil.h"
#include "terrain/terrFile.h"

namespace {

TEST(Cliffs, SquareCodesAndPieceKinds)
{
  struct Case {
    U16 c0, c1, c2, c3;
    bool missing3;
    U16 code;
    S32 kind;
  };
  const Case cases[] = {
      {1, 0, 0, 0, false, 16, 3},    {0, 1, 0, 0, false, 32, 0},  {0, 0, 1, 0, false, 64, 2},
      {0, 0, 0, 1, false, 128, 1},   {1, 1, 0, 0, false, 48, 7},  {1, 0, 0, 1, false, 144, 13},
      {1, 1, 1, 0, false, 112, 11},  {0, 0, 0, 0, false, 0, 30},  {2, 0, 0, 0, false, 256, 30}, // two levels
      {9, 8, 8, 8, false, 16, 3},    {8, 0, 0, 0, false, 0, 30},  {1, 0, 0, 0, true, 16, 3},
  };
  for (const Case &c : cases) {
    const U16 words[4] = {c.c0, c.c1, c.c2, c.c3};
    const U16 *corners[4] = {&words[0], &words[1], &words[2], c.missing3 ? nullptr : &words[3]};
    const U16 code = TerrainCliffs::squareCode(corners);
    EXPECT_EQ(code, c.code) << c.c0 << c.c1 << c.c2 << c.c3;
    EXPECT_EQ(TerrainCliffs::pieceKind(code), c.kind) << code;
  }
  EXPECT_EQ(TerrainCliffs::terrace(100.0f, 8.0f), 93.0f);
  EXPECT_EQ(TerrainCliffs::terrace(93.0f, 8.0f), 93.0f);
  EXPECT_EQ(TerrainCliffs::terrace(92.9f, 8.0f), 85.0f);
}

class CliffTest : public TerrainEditorTest {
protected:
  void strokeOn(const char *action, S32 x, S32 y, S32 repeats)
  {
    ASSERT_TRUE(mEditor->setAction(action));
    mEditor->setBrushSize(1, 1);
    mEditor->getBrush()->setPosition(Point2I(x, y));
    Gui3DMouseEvent event;
    mEditor->beginStroke(event);
    for (S32 i = 0; i < repeats; i++) {
      mEditor->getBrush()->rebuild();
      mEditor->updateStroke(event, true);
    }
    mEditor->endStroke(event);
  }
  U16 level(S32 x, S32 y) const { return mTerrain->getFile()->findSquare(0, x, y)->cliffLevel; }
  bool empty(S32 x, S32 y) const
  {
    return (mTerrain->getFile()->materialMap[TerrainFile::pointIndex(x, y)].flags & 0x08) != 0;
  }
};

// One point raised on flat level-0 ground at 100 with a step of 8.
TEST_F(CliffTest, RaiseCliffOnOnePoint)
{
  ASSERT_NE(makeTerrain([](S32, S32) { return 100.0f; }), nullptr);
  mTerrain->setDataField(StringTable->insert("squareSize"), nullptr, "8");
  ASSERT_EQ(mTerrain->getScaledSquareSize(), 8.0f);
  strokeOn("raiseCliff", 50, 50, 1);
  EXPECT_EQ(level(50, 50), 1);
  EXPECT_EQ(heightAt(50, 50), 101.0f);
  for (S32 dx = -1; dx <= 1; dx++)
    for (S32 dy = -1; dy <= 1; dy++)
      if (dx || dy) {
        EXPECT_EQ(level(50 + dx, 50 + dy), 0);
        EXPECT_EQ(heightAt(50 + dx, 50 + dy), 93.0f) << "the level-0 terrace";
      }
  EXPECT_EQ(heightAt(52, 50), 100.0f) << "beyond the neighbours";
  // The four squares round the point are holes for their pieces.
  EXPECT_TRUE(empty(50, 50));
  EXPECT_TRUE(empty(50, 49));
  EXPECT_TRUE(empty(49, 49));
  EXPECT_TRUE(empty(49, 50));
  EXPECT_FALSE(empty(51, 50));
  EXPECT_TRUE(mEditor->mIsMissionDirty);

  // The repeats of one stroke keep the level fixed at the press.
  strokeOn("raiseCliff", 50, 50, 0);
  ASSERT_TRUE(mEditor->setAction("raiseCliff"));
  mEditor->getBrush()->setPosition(Point2I(50, 50));
  Gui3DMouseEvent event;
  mEditor->beginStroke(event);
  for (S32 i = 0; i < 3; i++)
    mEditor->updateStroke(event, false);
  mEditor->endStroke(event);
  EXPECT_EQ(level(50, 50), 2) << "one level per stroke";
  EXPECT_EQ(level(52, 50), 0);
  EXPECT_EQ(level(51, 50), 1) << "the flood falls off by one level a point";

  // Undo gives the ground back.
  while (mEditor->processUndo(false)) {
  }
  EXPECT_EQ(level(50, 50), 0);
  EXPECT_EQ(heightAt(50, 50), 100.0f);
}

TEST_F(CliffTest, LevelFourteenStaysAndLoweringStopsAtWater)
{
  ASSERT_NE(makeTerrain([](S32, S32) { return 0.0f; }), nullptr);
  mTerrain->getFile()->findSquare(0, 20, 20)->cliffLevel = 14;
  strokeOn("raiseCliff", 20, 20, 2);
  EXPECT_EQ(level(20, 20), 14);

  // Lowering a level-3 plateau: a point next to water keeps its level.
  for (S32 x = 30; x < 40; x++)
    for (S32 y = 30; y < 40; y++)
      mTerrain->getFile()->findSquare(0, x, y)->cliffLevel = 3;
  eval("new TSShallowWater(water034034);");
  strokeOn("lowerCliff", 38, 38, 1);
  EXPECT_EQ(level(38, 38), 2);
  strokeOn("lowerCliff", 34, 34, 1);
  EXPECT_EQ(level(34, 34), 3) << "water on a touching square stops the point";
  strokeOn("lowerCliff", 36, 36, 1);
  EXPECT_EQ(level(36, 36), 3) << "water two squares off without a cliff piece stops it too";
  eval("water034034.delete();");
}

} // namespace
