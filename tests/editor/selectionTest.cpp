// The hashed selection, the brushes' point sets, the filter curve and the
// editor's grid access at and beyond the map's edge.
#include <algorithm>
#include <set>
#include <utility>

#include "editor/filter.h"
#include "editorTestUtil.h"
#include "terrain/terrFile.h"

namespace {

// Tests the terrain editor's parts, from the hashed point selection up to writes through the
// editor. The first tests drive a bare Selection and Filter, with records from at(), which sets
// the grid point and height and leaves the other fields at their defaults. The later ones use the
// fixture's editor and terrain: a brush is read as a selection once its type, size and position
// are set, and grid points go through getGridInfo, a change and setGridInfo. Terrain has to be
// made first, so those tests stop at once when makeTerrain gives null.
GridInfo at(S32 x, S32 y, F32 height = 0.0f)
{
  GridInfo info;
  info.gridPoint.set(x, y);
  info.height = height;
  return info;
}

// Three points of one bucket.
std::vector<Point2I> sameBucket(S32 count)
{
  // The scan runs row by row from (0, 0), whose own bucket is the one wanted, so the first point
  // found is (0, 0) itself. The result is shorter than count if the 256 x 256 points run out.
  std::vector<Point2I> found;
  const S32 want = Selection::bucketOf(Point2I(0, 0));
  for (S32 y = 0; y < 256 && S32(found.size()) < count; y++)
    for (S32 x = 0; x < 256 && S32(found.size()) < count; x++)
      if (Selection::bucketOf(Point2I(x, y)) == want)
        found.push_back(Point2I(x, y));
  return found;
}

TEST(Selection, AddRemoveAndLookupKeepEveryOtherPointFindable)
{
  const std::vector<Point2I> chain = sameBucket(3);
  // The case table reads chain[0] to chain[2], so a short result has to end the test here.
  ASSERT_EQ(chain.size(), 3u);
  struct Case {
    const char *what;
    std::vector<Point2I> added;
    Point2I removed;
    bool removes;
  };
  // The labels take the last added point as the head of its chain: chain[2] is the head, chain[0]
  // the tail.
  const Case cases[] = {
      {"middle of a three-record chain", chain, chain[1], true},
      {"head of the chain", chain, chain[2], true},
      {"tail of the chain", chain, chain[0], true},
      {"not last: the last record moves in", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {1, 1}, true},
      {"the last record", {{1, 1}, {2, 2}}, {2, 2}, true},
      {"absent point", {{1, 1}, {2, 2}}, {9, 9}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Selection sel;
    // The height carries the point's x, so a record that turns up under the wrong point is noticed
    // below.
    for (const Point2I &p : c.added)
      EXPECT_TRUE(sel.add(at(p.x, p.y, F32(p.x))));
    // The repeated add brings height 0. The height check below shows that it did not overwrite the
    // held record: (1, 1) must keep 1 in the case that removes (2, 2).
    EXPECT_FALSE(sel.add(at(c.added[0].x, c.added[0].y))) << "a point is held once";
    EXPECT_EQ(sel.remove(at(c.removed.x, c.removed.y)), c.removes);
    EXPECT_EQ(sel.size(), S32(c.added.size()) - (c.removes ? 1 : 0));
    EXPECT_EQ(sel.lookup(c.removed), c.removes ? -1 : sel.lookup(c.removed));
    for (const Point2I &p : c.added) {
      if (c.removes && p == c.removed)
        continue;
      // Indices are looked up again because a removal may move a record: once (1, 1) is gone, (4,
      // 4) can sit at another index and must still be found.
      const S32 i = sel.lookup(p);
      ASSERT_NE(i, -1) << p.x << ", " << p.y;
      EXPECT_TRUE(sel[i].gridPoint == p);
      EXPECT_EQ(sel[i].height, F32(p.x));
    }
  }
}

TEST(Selection, SetInfoKeepsTheChainAndResetEmpties)
{
  Selection sel;
  for (const Point2I &p : sameBucket(3))
    sel.add(at(p.x, p.y, 1.0f));
  // A copy is altered, not the held record. Its hashNext of 77 is no valid link among three
  // records; setInfo has to keep the stored link, or the loop below could lose points of the
  // chain.
  GridInfo changed = sel[1];
  changed.height = 5.0f;
  changed.hashNext = 77;
  EXPECT_TRUE(sel.setInfo(changed));
  EXPECT_FALSE(sel.setInfo(at(200, 200)));
  GridInfo out;
  for (S32 i = 0; i < 3; i++)
    EXPECT_TRUE(sel.getInfo(sel[i].gridPoint, out));
  // The heights are now 1, 5 and 1, hence 7 / 3.
  EXPECT_FLOAT_EQ(sel.getAvgHeight(), 7.0f / 3.0f);
  sel.reset();
  EXPECT_EQ(sel.size(), 0);
  EXPECT_EQ(sel.getAvgHeight(), 0.0f);
  EXPECT_FALSE(sel.getInfo(changed.gridPoint, out));
}

TEST(Filter, ValuesAlongTheCurve)
{
  struct Case {
    std::vector<const char *> args;
    F32 x, value;
  };
  // Numbers come in one string or as one argument each, and double spaces are accepted. The curve
  // is not straight between values: 0 1 0 gives 0.625 at 0.25, where a line would give 0.5.
  // Positions outside 0 .. 1 take the end values, so on 1 0 the position -3 gives 1 and 7 gives 0.
  const Case cases[] = {
      {{"1 0.5 0"}, 0.0f, 1.0f},    {{"1 0.5 0"}, 1.0f, 0.0f},     {{"1 0.5 0"}, 0.5f, 0.5f},
      {{"1", "0.5", "0"}, 0.5f, 0.5f}, {{"0 1 0"}, 0.25f, 0.625f}, {{"0  0.25  0.5 0.75 1"}, 0.3f, 0.3f},
      {{"1"}, 0.5f, 0.0f},          {{""}, 0.5f, 0.0f},           {{"1 0"}, -3.0f, 1.0f},
      {{"1 0"}, 7.0f, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.args[0] << " at " << c.x);
    Filter f;
    // The count is that of the arguments, not of the numbers in them: 1 for a whole curve in one
    // string.
    f.set(S32(c.args.size()), const_cast<const char **>(c.args.data()));
    EXPECT_NEAR(f.getValue(c.x), c.value, 1e-5f);
  }
  Filter bump;
  const char *text = "0 1 0";
  bump.set(1, &text);
  // A curved path through 0, 1 and 0 could overshoot its peak, hence the range check on 101
  // samples.
  for (S32 i = 0; i <= 100; i++) {
    const F32 v = bump.getValue(F32(i) / 100.0f);
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i;
  }
  Filter ramp;
  ramp.identity(7);
  for (S32 i = 0; i <= 20; i++)
    EXPECT_NEAR(ramp.getValue(F32(i) / 20.0f), F32(i) / 20.0f, 1e-5f);
}

using PointSet = std::set<std::pair<S32, S32>>;

// A set makes the comparison independent of the order in which a brush adds its points.
PointSet pointsOf(const Selection &sel)
{
  PointSet out;
  for (S32 i = 0; i < sel.size(); i++)
    out.insert({sel[i].gridPoint.x, sel[i].gridPoint.y});
  return out;
}

TEST_F(TerrainEditorTest, BrushesHoldTheirPointSets)
{
  ASSERT_NE(makeTerrain(nullptr, 128), nullptr);
  struct Case {
    const char *type;
    S32 w, h, x, y;
    PointSet points;
  };
  // Even sizes lean to different sides: a box 2 wide at 10 covers 10 and 11, an ellipse 4 wide
  // covers 8 to 11. Points off the map are dropped, so a 3 x 3 box at (0, 0) keeps four of nine.
  const Case cases[] = {
      {"box", 1, 1, 10, 10, {{10, 10}}},
      {"box", 2, 2, 10, 10, {{10, 10}, {11, 10}, {10, 11}, {11, 11}}},
      {"box", 3, 1, 10, 10, {{9, 10}, {10, 10}, {11, 10}}},
      {"box", 3, 3, 0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},                     // over the map's edge
      {"box", 3, 3, 128, 5, {{127, 4}, {127, 5}, {127, 6}}},                      // past a 128-wide map
      {"ellipse", 1, 1, 10, 10, {{10, 10}}},
      {"ellipse", 3, 3, 10, 10, {{9, 9}, {10, 9}, {11, 9}, {9, 10}, {10, 10}, {11, 10}, {9, 11}, {10, 11}, {11, 11}}},
      {"ellipse", 4, 1, 10, 10, {{8, 10}, {9, 10}, {10, 10}, {11, 10}}},
      {"ellipse", 4, 1, 1, 10, {{0, 10}, {1, 10}, {2, 10}}}, // -0.5 and 0.5 both truncate to 0
      // 5 x 5: all but the four corners.
      {"ellipse", 5, 5, 10, 10, {{8, 9}, {8, 10}, {8, 11}, {9, 8}, {9, 9}, {9, 10}, {9, 11}, {9, 12}, {10, 8}, {10, 9},
                                 {10, 10}, {10, 11}, {10, 12}, {11, 8}, {11, 9}, {11, 10}, {11, 11}, {11, 12}, {12, 9},
                                 {12, 10}, {12, 11}}},
      {"selection", 5, 5, 10, 10, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.w << " x " << c.h << " at " << c.x << ", " << c.y);
    ASSERT_TRUE(mEditor->setBrushType(c.type));
    mEditor->setBrushSize(c.w, c.h);
    mEditor->getBrush()->setPosition(Point2I(c.x, c.y));
    EXPECT_EQ(pointsOf(*mEditor->getBrush()), c.points);
    for (S32 i = 0; i < mEditor->getBrush()->size(); i++)
      EXPECT_EQ((*mEditor->getBrush())[i].weight, 1.0f);
  }
  EXPECT_FALSE(mEditor->setBrushType("triangle"));
}

TEST_F(TerrainEditorTest, SoftBoxBrushWeighsByTheFilter)
{
  ASSERT_NE(makeTerrain(), nullptr);
  // With soft brushes on, the weight falls with the larger axis offset over half the size, 2.5
  // here: the corner is at 2 / 2.5 = 0.8 and weighs 0.2, the side point is at 1 / 2.5 = 0.4 and
  // weighs 0.6.
  mEditor->mEnableSoftBrushes = true;
  mEditor->setBrushSize(5, 5);
  mEditor->getBrush()->setPosition(Point2I(50, 50));
  Brush &brush = *mEditor->getBrush();
  ASSERT_EQ(brush.size(), 25);
  GridInfo centre, corner, side;
  ASSERT_TRUE(brush.getInfo(Point2I(50, 50), centre));
  ASSERT_TRUE(brush.getInfo(Point2I(48, 48), corner));
  ASSERT_TRUE(brush.getInfo(Point2I(49, 50), side));
  EXPECT_NEAR(centre.weight, 1.0f, 1e-5f);
  EXPECT_NEAR(corner.weight, 0.2f, 1e-4f); // the filter at 0.8
  EXPECT_NEAR(side.weight, 0.6f, 1e-4f);   // at 0.4
}

// Points outside the block read nothing and write nothing; a point's water
// and game words come back unchanged through a write.
TEST_F(TerrainEditorTest, GridPointsInsideAndOutsideTheBlock)
{
  ASSERT_NE(makeTerrain([](S32 x, S32) { return F32(x); }), nullptr);
  TerrainSquare *sq = mTerrain->getFile()->findSquare(0, 3, 4);
  sq->waterKind = 2;
  sq->editorWord = 0xBEEF;
  sq->editorByte = 9;
  sq->cliffLevel = 5;
  const Point2I outside[] = {{-1, 0}, {0, -1}, {256, 3}, {3, 256}, {-300, -300}};
  for (const Point2I &p : outside) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    GridInfo info;
    info.height = 42.0f;
    EXPECT_FALSE(mEditor->getGridInfo(p, info));
    EXPECT_EQ(info.height, 42.0f) << "nothing was read";
    info.height = 99.0f;
    mEditor->setGridInfo(info);
    EXPECT_FALSE(mEditor->hasDirtyRegion()) << "nothing was written";
  }
  // Column -1 wrapped to eight bits would be column 255, so a stray write of 99 would show here.
  EXPECT_EQ(heightAt(255, 0), 255.0f);

  GridInfo info;
  ASSERT_TRUE(mEditor->getGridInfo(Point2I(3, 4), info));
  EXPECT_EQ(info.height, 3.0f);
  EXPECT_EQ(info.waterType, 2);
  EXPECT_EQ(info.extraWord, 0xBEEF);
  EXPECT_EQ(info.cliffLevel, 5);
  // The record is changed after a read, so the write carries the square's own words back with the
  // new height.
  info.height = 7.5f;
  mEditor->setGridInfo(info);
  EXPECT_EQ(heightAt(3, 4), 7.5f);
  EXPECT_EQ(sq->waterKind, 2);
  EXPECT_EQ(sq->editorWord, 0xBEEF);
  EXPECT_EQ(sq->editorByte, 9);
  ASSERT_TRUE(mEditor->hasDirtyRegion());
  mEditor->rebuildDirtyRegion();
  EXPECT_FALSE(mEditor->hasDirtyRegion());

  // Heights are clamped to what 16 bits of 1/32 hold.
  const std::pair<F32, F32> clamps[] = {{-5.0f, 0.0f}, {3000.0f, 65535.0f / 32.0f}, {2047.0f, 2047.0f}};
  // The largest 16-bit value, 65535, stands for 2047.96875, which is what 3000 becomes. 2047 is
  // 65504 steps and fits unchanged.
  for (const auto &c : clamps) {
    info.height = c.first;
    mEditor->setGridInfo(info);
    EXPECT_EQ(heightAt(3, 4), c.second) << c.first;
  }
}

// The far edge point follows the last column: its height, flags, detail
// index and square words, never the base material, which stays its own.
TEST_F(TerrainEditorTest, TheLastColumnOfASmallerMapWritesTheOneBeyond)
{
  ASSERT_NE(makeTerrain(nullptr, 128), nullptr);
  TerrainFile *file = mTerrain->getFile();
  // The two points hold 2 and 5 and the record will carry 6, so a write to either one would be
  // seen.
  file->baseMaterialMap[TerrainFile::pointIndex(127, 10)] = 2;
  file->baseMaterialMap[TerrainFile::pointIndex(128, 10)] = 5;
  GridInfo info;
  ASSERT_TRUE(mEditor->getGridInfo(Point2I(127, 10), info));
  info.height = 12.0f;
  info.materialFlags |= 0x80;
  info.detailIndex = 3;
  info.cliffLevel = 7;
  info.waterType = 2;
  info.extraWord = 0xCAFE;
  info.extraByte = 4;
  info.baseMaterial = 6;
  mEditor->setGridInfo(info);
  EXPECT_EQ(heightAt(127, 10), 12.0f);
  EXPECT_EQ(heightAt(128, 10), 12.0f);
  EXPECT_EQ(heightAt(129, 10), 0.0f);
  const TerrainSquare *beyond = file->findSquare(0, 128, 10);
  EXPECT_EQ(file->materialMap[TerrainFile::pointIndex(128, 10)].flags & 0x80, 0x80);
  EXPECT_EQ(beyond->tileVariant, 3);
  EXPECT_EQ(beyond->cliffLevel, 7);
  EXPECT_EQ(beyond->waterKind, 2);
  EXPECT_EQ(beyond->editorWord, 0xCAFE);
  EXPECT_EQ(beyond->editorByte, 4);
  EXPECT_EQ(file->baseMaterialMap[TerrainFile::pointIndex(127, 10)], 2) << "the base material is not written";
  EXPECT_EQ(file->baseMaterialMap[TerrainFile::pointIndex(128, 10)], 5) << "the edge point keeps its own";
  // The corner lies on the last column and the last row, so its height also has to reach (128,
  // 128) and (127, 128).
  ASSERT_TRUE(mEditor->getGridInfo(Point2I(127, 127), info));
  info.height = 4.0f;
  mEditor->setGridInfo(info);
  EXPECT_EQ(heightAt(128, 128), 4.0f);
  EXPECT_EQ(heightAt(127, 128), 4.0f);
}

TEST_F(TerrainEditorTest, ResetSelWeights)
{
  ASSERT_NE(makeTerrain(), nullptr);
  Selection &sel = mEditor->getSelection();
  GridInfo a = at(1, 1), b = at(2, 2);
  a.weight = 0.3f;
  b.primarySelect = false;
  b.weight = 0.4f;
  sel.add(a);
  sel.add(b);
  mEditor->resetSelWeights(true);
  ASSERT_EQ(sel.size(), 1);
  EXPECT_EQ(sel[0].weight, 1.0f);
  // Without the primary filter the point stays but loses its primary mark, so the next call with
  // true finds nothing to keep.
  mEditor->resetSelWeights(false);
  EXPECT_FALSE(sel[0].primarySelect);
  mEditor->resetSelWeights(true);
  EXPECT_EQ(sel.size(), 0) << "no primary points: the selection empties";
}

} // namespace
