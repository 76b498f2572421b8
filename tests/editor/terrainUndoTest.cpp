// Undo and redo of every changing terrain action give back all it changed:
// the grid, the square records, the zones, the cliff pieces and the water
// tiles.
#include "editorTestUtil.h"
#include "game/tsCliff.h"
#include "game/tsWater.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The squares the cases touch (with a margin), where the pieces are looked
// for.
constexpr S32 Low = 20, High = 80;

// Everything a terrain action can change, in comparable form.
struct TerrainState {
  // Heights are kept as the raw 16-bit words, so undo has to restore them exactly, not just within
  // a tolerance.
  std::vector<U16> heights;
  std::vector<U8> flags, baseMaterials, alphas;
  std::vector<std::string> squares; // detail, cliff word, water word, game words, zones
  std::map<S32, std::vector<std::pair<S32, S32>>> zoneTiles;
  std::map<std::string, std::string> pieces; // name -> description

  // The first difference, or "".
  std::string differenceFrom(const TerrainState &o) const
  {
    // Turns an index into "x y" for rows of 256 points: 12850 is 50 * 256 + 50 and reads "50 50".
    // When the shared part is equal but the lengths differ, it says "size"; equal vectors give an
    // empty text.
    auto firstIndex = [](const auto &a, const auto &b) {
      for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i])
          return std::to_string(i % 256) + " " + std::to_string(i / 256);
      return a.size() == b.size() ? std::string() : std::string("size");
    };
    // Only the first difference is reported, in this fixed order. A stroke that changes heights,
    // squares and pieces therefore reads as "height", and the case table's expected words depend
    // on that.
    if (heights != o.heights)
      return "height at " + firstIndex(heights, o.heights);
    if (flags != o.flags)
      return "flags at " + firstIndex(flags, o.flags);
    if (baseMaterials != o.baseMaterials)
      return "base material at " + firstIndex(baseMaterials, o.baseMaterials);
    if (alphas != o.alphas)
      return "alphas";
    // Both states come from capture(), which stores 256 x 256 squares, so one index serves both
    // vectors.
    for (size_t i = 0; i < squares.size(); i++)
      if (squares[i] != o.squares[i])
        return "square " + std::to_string(i % 256) + " " + std::to_string(i / 256) + ": " + squares[i] + " / " +
               o.squares[i];
    if (zoneTiles != o.zoneTiles)
      return "zone tiles";
    // Two passes are needed: this one finds pieces that are gone or altered, the one after it
    // finds pieces that only the other state has.
    for (const auto &[name, text] : pieces) {
      auto it = o.pieces.find(name);
      if (it == o.pieces.end())
        return name + " is gone";
      if (it->second != text)
        return name + ": " + text + " / " + it->second;
    }
    for (const auto &[name, text] : o.pieces)
      if (!pieces.count(name))
        return name + " is new";
    return "";
  }
};

class TerrainUndoTest : public TerrainEditorTest {
public: // the case table's set-ups reach in
  using TerrainEditorTest::mEditor;
  using TerrainEditorTest::mTerrain;

  // Level-2 ground on its terrace at 97, square size 4 (the cliff step).
  void makeTerraced()
  {
    ASSERT_NE(makeTerrain([](S32, S32) { return 97.0f; }), nullptr);
    mTerrain->setDataField(StringTable->insert("squareSize"), nullptr, "4");
    // The level is stored per square, apart from the heights, so it has to be set to match the
    // ground. One level is one square size: level 2 lies at 97 and level 3 at 97 + 4 = 101.
    for (S32 x = 0; x < 256; x++)
      for (S32 y = 0; y < 256; y++)
        mTerrain->getFile()->findSquare(0, x, y)->cliffLevel = 2;
  }
  void strokeOn(const char *action, S32 x, S32 y, S32 size)
  {
    // The action, size and position are set before the stroke begins. The mouse event stays at its
    // defaults, so the place of the stroke comes from the brush, which is rebuilt between the
    // start and the update.
    ASSERT_TRUE(mEditor->setAction(action)) << action;
    ASSERT_TRUE(mEditor->setBrushSize(size, size));
    mEditor->getBrush()->setPosition(Point2I(x, y));
    Gui3DMouseEvent event;
    mEditor->beginStroke(event);
    mEditor->getBrush()->rebuild();
    mEditor->updateStroke(event, true);
    mEditor->endStroke(event);
  }
  static std::string describe(SimObject *obj)
  {
    // The text holds the kind's own data, then transform, scale and lock state, so a piece that is
    // deleted and made again compares equal when these match. The object's id is left out.
    std::ostringstream out;
    auto *scene = dynamic_cast<SceneObject *>(obj);
    if (auto *cliff = dynamic_cast<TSCliff *>(obj))
      out << "cliff " << cliff->getCliffKind() << " " << (cliff->getShapeName() ? cliff->getShapeName() : "");
    else if (auto *water = dynamic_cast<TSWater *>(obj)) {
      out << "water " << water->getWaterType() << " mark " << water->mark << " points";
      for (const Point2I &p : water->points)
        out << " " << p.x << "," << p.y;
    } else
      out << "other";
    // An object that is not a scene object has no transform, and its text goes straight on to the
    // lock state.
    if (scene) {
      const MatrixF &m = scene->getTransform();
      out << " at";
      for (S32 i = 0; i < 16; i++)
        out << " " << m.m[i];
      out << " scale " << scene->getScale().x << " " << scene->getScale().y << " " << scene->getScale().z;
    }
    out << " locked " << obj->isLocked();
    return out.str();
  }
  TerrainState capture() const
  {
    TerrainState s;
    TerrainFile *file = mTerrain->getFile();
    // The maps are copied, so later strokes cannot alter a state already captured.
    s.heights.assign(file->heightMap, file->heightMap + TerrainFile::PointCount);
    s.baseMaterials.assign(file->baseMaterialMap, file->baseMaterialMap + TerrainFile::PointCount);
    for (S32 i = 0; i < TerrainFile::PointCount; i++)
      s.flags.push_back(file->materialMap[i].flags);
    // A slot without an alpha map is recorded as zeros. A map that a paint stroke added and undo
    // left at zero therefore equals no map.
    for (S32 k = 0; k < TerrainFile::MaterialSlots; k++)
      for (S32 i = 0; i < TerrainFile::PointCount; i++)
        s.alphas.push_back(file->materialAlphaMaps[k] ? file->materialAlphaMaps[k][i] : 0);
    for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++) {
        const TerrainSquare *sq = file->findSquare(0, x, y);
        std::vector<S32> ids;
        for (S32 i = 0; i < sq->zoneList.size(); i++)
          ids.push_back(sq->zoneList[i]->id);
        // Zone ids are sorted because undo may put them back in another order, which should not
        // count as a difference.
        std::sort(ids.begin(), ids.end());
        std::string text = std::to_string(sq->tileVariant) + " " + std::to_string(sq->cliffLevel) + " " +
                           std::to_string(sq->waterKind) + " " + std::to_string(sq->editorWord) + " " +
                           std::to_string(sq->editorByte) + " zones";
        for (S32 id : ids)
          text += " " + std::to_string(id);
        s.squares.push_back(text);
      }
    for (S32 i = 0; i < file->zones->size(); i++) {
      const Zone *zone = (*file->zones)[i];
      // Indexing the map adds an entry even for a zone without tiles, so a zone that appears or
      // vanishes is noticed too.
      auto &tiles = s.zoneTiles[zone->id];
      for (const Point2I &t : zone->tiles)
        tiles.emplace_back(t.x, t.y);
      std::sort(tiles.begin(), tiles.end());
    }
    for (S32 x = Low; x < High; x++)
      for (S32 y = Low; y < High; y++)
        for (const char *prefix : {"cliff", "water"}) {
          // Pieces are found by name, built from the prefix and the square in three digits each:
          // the cliff at (50, 50) is cliff050050.
          char name[32];
          std::snprintf(name, sizeof(name), "%s%.3d%.3d", prefix, x, y);
          if (SimObject *obj = Sim::findObject(name))
            s.pieces[name] = describe(obj);
        }
    return s;
  }
  static void deletePieces()
  {
    // The range is two squares wider on each side than the one capture() searches: 18 to 81
    // instead of 20 to 79.
    for (S32 x = Low - 2; x < High + 2; x++)
      for (S32 y = Low - 2; y < High + 2; y++)
        for (const char *prefix : {"cliff", "water"}) {
          char name[32];
          std::snprintf(name, sizeof(name), "%s%.3d%.3d", prefix, x, y);
          // Several objects may share a name, so the lookup repeats until none is left. This
          // relies on a deleted object no longer being found.
          while (SimObject *obj = Sim::findObject(name))
            obj->deleteObject();
        }
  }
  void TearDown() override
  {
    // A failed ASSERT leaves a test before its own clean-up, so pieces are also removed here,
    // before the base class takes down its part.
    deletePieces();
    TerrainEditorTest::TearDown();
  }
  // A zone made active, painted over the 5 x 5 square round (50, 50).
  void paintedZone()
  {
    // The id is held in a string because the next call takes a pointer into its text.
    const std::string id = callMethod(mEditor, {"newZone", "meadow"});
    callMethod(mEditor, {"setActiveZone", id.c_str()});
    strokeOn("paintZone", 50, 50, 5);
  }
};

// Each case: what comes first, then the stroke that is undone and redone.
// The state after undo equals the one before the stroke, and after redo the
// one after it.
TEST_F(TerrainUndoTest, EveryActionUndoneAndRedone)
{
  struct Case {
    const char *action;
    S32 size;
    std::function<void(TerrainUndoTest &)> before;
    const char *changes; // what the stroke must change, as a check of the case
  };
  // Set-up strokes cover at least the square that the tested stroke works on: the 3 x 3 deleteZone
  // lies inside a painted 5 x 5 and leaves a rim of 16 squares. The word "water" can only come
  // from a piece's name or description, so those cases expect no earlier difference in heights or
  // squares.
  const Case cases[] = {
      {"raiseHeight", 3, nullptr, "height"},
      {"setHeight", 3, nullptr, "height"},
      {"paintMaterial", 3, [](TerrainUndoTest &t) { t.mEditor->setPaintMaterialIndex(1); }, "alphas"},
      {"setEmpty", 3, nullptr, "flags"},
      {"setMaterialGroup", 3,
       [](TerrainUndoTest &t) { t.mEditor->setDataField(StringTable->insert("materialGroup"), nullptr, "3"); },
       "flags"},
      {"setModified", 3, nullptr, "flags"},
      {"paintZone", 3,
       [](TerrainUndoTest &t) {
         const std::string id = callMethod(t.mEditor, {"newZone", "meadow"});
         callMethod(t.mEditor, {"setActiveZone", id.c_str()});
       },
       "square"},
      {"deleteZone", 3, [](TerrainUndoTest &t) { t.paintedZone(); }, "square"},
      {"raiseCliff", 3, nullptr, "height"},
      {"lowerCliff", 1, [](TerrainUndoTest &t) { t.strokeOn("raiseCliff", 50, 50, 5); }, "height"},
      {"paintRamp", 1,
       [](TerrainUndoTest &t) {
         // A terrace one level higher west of x = 50.
         for (S32 x = 0; x < 50; x++)
           for (S32 y = 0; y < 256; y++) {
             t.mTerrain->getFile()->findSquare(0, x, y)->cliffLevel = 3;
             t.mEditor->setGridHeight(Point2I(x, y), 101.0f);
           }
         // The heights just written leave a dirty region; it is rebuilt now so that it does not
         // remain pending when the stroke starts.
         t.mEditor->rebuildDirtyRegion();
       },
       "height"},
      {"paintShallowWater", 3, nullptr, "height"},
      {"paintFreeWater", 3, nullptr, "water"},
      {"deleteWater", 3, [](TerrainUndoTest &t) { t.strokeOn("paintShallowWater", 50, 50, 3); }, "height"},
      {"deleteWater", 1, [](TerrainUndoTest &t) { t.strokeOn("paintFreeWater", 50, 50, 1); }, "water"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " " << c.size);
    makeTerraced();
    if (c.before)
      c.before(*this);
    // Captured after the set-up, so undoing the stroke must lead back to here and not to the bare
    // terrace.
    const TerrainState before = capture();
    // Set-up strokes add records of their own, so the count is compared with this value and not
    // with zero.
    const S32 undos = mEditor->getUndoCount();
    strokeOn(c.action, 50, 50, c.size);
    const TerrainState after = capture();
    const std::string change = before.differenceFrom(after);
    // Guards against an empty case: if the stroke changed nothing, undo and redo would pass
    // without testing anything.
    ASSERT_NE(change.find(c.changes), std::string::npos) << "the stroke changed: " << change;
    ASSERT_EQ(mEditor->getUndoCount(), undos + 1);

    ASSERT_TRUE(mEditor->processUndo(false));
    EXPECT_EQ(capture().differenceFrom(before), "") << "after undo";
    ASSERT_TRUE(mEditor->processUndo(true));
    EXPECT_EQ(capture().differenceFrom(after), "") << "after redo";
    // The second undo shows that the redo left a record that can be undone again.
    ASSERT_TRUE(mEditor->processUndo(false));
    EXPECT_EQ(capture().differenceFrom(before), "") << "after undo again";

    // Every case works round (50, 50), so pieces left behind would show up in the next case's
    // captures.
    deletePieces();
    mTerrain->deleteObject();
  }
}

// A stroke that touches pieces but leaves them as they were adds no record.
TEST_F(TerrainUndoTest, AStrokeThatChangesNothingAddsNoRecord)
{
  makeTerraced();
  strokeOn("paintFreeWater", 50, 50, 1);
  ASSERT_EQ(mEditor->getUndoCount(), 1);
  strokeOn("paintFreeWater", 50, 50, 1);
  EXPECT_EQ(mEditor->getUndoCount(), 1) << "the same water again";
  // Undo of a zone that was deleted since leaves the squares out of it.
  paintedZone();
  // Exactly one more record: making the zone and setting it active add none, only the paint stroke
  // does.
  ASSERT_EQ(mEditor->getUndoCount(), 2);
  strokeOn("deleteZone", 50, 50, 1);
  // The record of the last stroke still refers to the zone deleted here. Undo has to succeed all
  // the same and leave square (50, 50) without a zone.
  callMethod(mEditor, {"deleteActiveZone"});
  ASSERT_TRUE(mEditor->processUndo(false));
  EXPECT_EQ(mTerrain->getFile()->findSquare(0, 50, 50)->zoneList.size(), 0);
}

} // namespace
