// Cliff levels raised and lowered: terrace heights, the levels of the
// raised point and its neighbours, the square codes and their piece kinds.
#include <algorithm>
#include <cmath>

#include "editor/terrainCliffActions.h"
#include "editorTestUtil.h"
#include "core/resManager.h"
#include "game/tsCliff.h"
#include "terrain/terrFile.h"
#include "terrain/terrGameData.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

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

namespace {
// The top of a placed piece at a world point: the highest upward triangle of
// its shape's most detailed meshes over the point, or -1e9 where there is
// none (a hole).
F32 pieceSurfaceAt(const TSCliff &piece, const Point2F &at)
{
  const TSShape *shape = piece.getShapeInstance()->getShape();
  const MatrixF &toWorld = piece.getTransform();
  const Point3F scale = piece.getScale();
  F32 best = -1e9f;
  for (const TSShape::Object &object : shape->objects) {
    if (object.numMeshes < 1 || !shape->meshes[object.startMeshIndex])
      continue;
    const TSMesh &mesh = *shape->meshes[object.startMeshIndex];
    mesh.forEachTriangle(0, [&](U32 i0, U32 i1, U32 i2, const TSMesh::Primitive &) {
      Point3F p[3] = {mesh.verts[i0], mesh.verts[i1], mesh.verts[i2]};
      for (Point3F &v : p) {
        v.convolve(scale);
        toWorld.mulP(v);
      }
      const F32 d = (p[1].y - p[2].y) * (p[0].x - p[2].x) + (p[2].x - p[1].x) * (p[0].y - p[2].y);
      if (std::fabs(d) < 1e-6f)
        return;
      const F32 a = ((p[1].y - p[2].y) * (at.x - p[2].x) + (p[2].x - p[1].x) * (at.y - p[2].y)) / d;
      const F32 b = ((p[2].y - p[0].y) * (at.x - p[2].x) + (p[0].x - p[2].x) * (at.y - p[2].y)) / d;
      const F32 c = 1.0f - a - b;
      if (a < -1e-4f || b < -1e-4f || c < -1e-4f)
        return;
      best = std::max(best, a * p[0].z + b * p[1].z + c * p[2].z);
    });
  }
  return best;
}
} // namespace

// Every square code's piece, and every ramp piece, placed by the terrain and
// turned by its kind, stands a step high near the high corners and on the
// ground near the low ones; near a ramp point's corners it stands at the
// ramp's height.
TEST_F(CliffTest, PiecesStandHighAtTheHighCornersOfTheirCodes)
{
  ASSERT_NE(makeTerrain([](S32, S32) { return 100.0f; }), nullptr);
  mTerrain->setDataField(StringTable->insert("squareSize"), nullptr, "8");
  ResourceManager->registerExtension(".dts", TSShape::createFromStream);
  Con::setVariable("CliffModelPath", KV_CLIFF_SHAPES_DIR);
  const F32 square = F32(mTerrain->getSquareSizeField()); // 8: the grid is 8 apart, the origin stays at -512
  const Point2I corners[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}}; // the code's corner order
  const Point3F origin = mTerrain->getOrigin();
  auto nearCorner = [&](const Point2I &s, const Point2I &c) {
    const Point2F corner(origin.x + square * F32(s.x + c.x), origin.y + square * F32(s.y + c.y));
    const Point2F centre(origin.x + square * (F32(s.x) + 0.5f), origin.y + square * (F32(s.y) + 0.5f));
    return corner + (centre - corner) * 0.12f;
  };
  S32 serial = 0;
  auto place = [&](const Point2I &s, S32 kind) {
    char name[32];
    dSprintf(name, sizeof(name), "piece%d", serial++);
    return dynamic_cast<TSCliff *>(TerrainGameData::addCliff(mTerrain, s, kind, name));
  };
  for (U16 code = 16; code <= 224; code += 16) {
    const S32 kind = TerrainCliffs::pieceKind(code);
    ASSERT_LT(kind, 30) << code;
    const Point2I s(100, 100);
    for (S32 variant = 0; variant < (kind >= 4 && kind <= 7 ? 6 : 1); variant++) {
      TSCliff *piece = place(s, kind);
      ASSERT_NE(piece, nullptr) << "code " << code << ": " << piece;
      ASSERT_NE(piece->getShapeInstance(), nullptr) << piece->getShapeName();
      const F32 ground = piece->getPosition().z;
      for (S32 k = 0; k < 4; k++) {
        const bool high = (code >> (4 + k)) & 1;
        EXPECT_NEAR(pieceSurfaceAt(*piece, nearCorner(s, corners[k])), ground + (high ? square : 0.0f), 0.05f * square)
            << "code " << code << " kind " << kind << " corner " << k << " " << piece->getShapeName();
      }
      piece->deleteObject();
    }
  }
  // Ramps: a base kind by the direction up the ramp, plus the square's index
  // round the ramp point (x - 1, y - 1), (x, y - 1), (x - 1, y), (x, y).
  const struct {
    S32 base;
    Point2I up;
  } ramps[] = {{14, {0, 1}}, {18, {1, 0}}, {22, {0, -1}}, {26, {-1, 0}}};
  const Point2I at(100, 100);
  const Point2I around[4] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
  for (const auto &r : ramps)
    for (S32 i = 0; i < 4; i++) {
      const Point2I s = at + around[i];
      TSCliff *piece = place(s, r.base + i);
      ASSERT_NE(piece, nullptr);
      ASSERT_NE(piece->getShapeInstance(), nullptr) << piece->getShapeName();
      const F32 ground = piece->getPosition().z;
      S32 checked = 0;
      for (const Point2I &c : corners) {
        const Point2I point = s + c;
        const F32 rise = point == at ? 0.375f : point == at + r.up ? 1.0f : point == at - r.up ? 0.0f : -1.0f;
        if (rise < 0.0f)
          continue; // beside the ramp's line
        checked++;
        EXPECT_NEAR(pieceSurfaceAt(*piece, nearCorner(s, c)), ground + rise * square, 0.1f * square)
            << "ramp kind " << r.base + i << " at corner " << c.x << " " << c.y << " " << piece->getShapeName();
      }
      EXPECT_EQ(checked, 2) << r.base + i;
      piece->deleteObject();
    }
  Con::setVariable("CliffModelPath", "game/data/shapes/cliff");
}
