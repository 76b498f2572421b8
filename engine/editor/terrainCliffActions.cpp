#include "editor/terrainCliffActions.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "game/tsWater.h"
#include "terrain/terrGameData.h"

namespace {
constexpr U16 FlagEmpty = 0x08;

void cliffName(char (&name)[32], S32 x, S32 y) { std::snprintf(name, sizeof(name), "cliff%.3d%.3d", x, y); }

SimObject *findCliff(S32 x, S32 y)
{
  char name[32];
  cliffName(name, x, y);
  return Sim::findObject(name);
}

void deleteCliffs(S32 x, S32 y)
{
  while (SimObject *piece = findCliff(x, y))
    piece->deleteObject();
}

bool hasWater(S32 x, S32 y)
{
  char name[32];
  std::snprintf(name, sizeof(name), "water%.3d%.3d", x, y);
  return dynamic_cast<TSWater *>(Sim::findObject(name)) != nullptr;
}

class ModifyCliffLevel : public TerrainAction {
public:
  ModifyCliffLevel(TerrainEditor *editor, bool raise) : TerrainAction(editor), mRaise(raise) {}
  const char *getName() const override { return mRaise ? "raiseCliff" : "lowerCliff"; }

  void process(Selection *sel, const Gui3DMouseEvent &, bool, Type type) override
  {
    TerrainBlock *block = mTerrainEditor->getTerrainBlock();
    if (!block)
      return;
    mStep = block->getScaledSquareSize();
    if (type == Begin)
      initLevel(*sel);
    else if (type == Update || type == Process)
      apply(*sel);
  }

private:
  struct Changed {
    S32 level;
    F32 base;
    S32 x, y;
  };

  bool needsChange(const GridInfo &r) const { return mRaise ? r.cliffLevel < mLevel : r.cliffLevel > mLevel; }

  void initLevel(const Selection &sel)
  {
    if (sel.empty())
      return;
    U16 word = sel[0].cliffLevel;
    F32 base = sel[0].height;
    for (S32 i = 1; i < sel.size(); i++) {
      const GridInfo &r = sel[i];
      word = mRaise ? std::min(word, r.cliffLevel) : std::max(word, r.cliffLevel);
      base = mRaise ? std::min(base, r.height) : std::max(base, r.height);
    }
    mLevel = U16(word & 0xF);
    mBase = TerrainCliffs::terrace(base, mStep) - mStep * F32(mLevel);
    if (mRaise && mLevel < 14)
      mLevel++;
    else if (!mRaise && mLevel > 1)
      mLevel--;
    mTerrainEditor->mIsMissionDirty = true;
  }

  void snapNeighbours(Selection &sel)
  {
    const Point2I size = mTerrainEditor->getMapSize();
    Selection points;
    for (S32 i = 0; i < sel.size(); i++) {
      const GridInfo &r = sel[i];
      if (!needsChange(r) && r.cliffLevel <= 15)
        continue;
      for (S32 dx = -1; dx <= 1; dx++)
        for (S32 dy = -1; dy <= 1; dy++) {
          const Point2I p(r.gridPoint.x + dx, r.gridPoint.y + dy);
          if (p.x < 0 || p.y < 0 || p.x > size.x || p.y > size.y)
            continue;
          GridInfo n;
          if (mTerrainEditor->getGridInfo(p, n) && (n.cliffLevel & 0xF) == (r.cliffLevel & 0xF))
            points.add(n);
        }
    }
    for (S32 i = 0; i < points.size(); i++) {
      GridInfo &n = points[i];
      if (Selection *undo = mTerrainEditor->getCurrentUndo())
        undo->add(n);
      n.height = mStep * F32(n.cliffLevel & 0xF) + mBase;
      mTerrainEditor->setGridHeightWithEdge(n);
      sel.setInfo(n);
    }
  }

  Changed *findChanged(S32 x, S32 y)
  {
    for (Changed &c : mChanged)
      if (c.x == x && c.y == y)
        return &c;
    return nullptr;
  }

  // The lower flood stops at water round the point.
  bool stoppedByWater(S32 x, S32 y) const
  {
    for (S32 i = x - 2; i <= x + 1; i++)
      for (S32 j = y - 2; j <= y + 1; j++) {
        if (!hasWater(i, j))
          continue;
        const bool touching = i >= x - 1 && i <= x && j >= y - 1 && j <= y;
        if (touching || !findCliff(i, j))
          return true;
      }
    return false;
  }

  void flood(const Point2I &start)
  {
    std::deque<Changed> queue{{S32(mLevel), mBase, start.x, start.y}};
    while (!queue.empty()) {
      const Changed e = queue.front();
      queue.pop_front();
      GridInfo r;
      if (!mTerrainEditor->getGridInfo(Point2I(e.x, e.y), r))
        continue;
      if (!mRaise && stoppedByWater(e.x, e.y))
        continue;
      const bool changes = mRaise ? S32(r.cliffLevel) < e.level : S32(r.cliffLevel) > e.level;
      if (!changes)
        continue;
      Selection one;
      one.add(r);
      snapNeighbours(one);
      if (Changed *c = findChanged(e.x, e.y)) {
        if (mRaise ? c->level >= e.level : c->level <= e.level)
          continue;
        c->level = e.level;
      } else
        mChanged.push_back({e.level, mBase, e.x, e.y});
      const S32 next = mRaise ? e.level - 1 : e.level + 1;
      for (S32 dx = -1; dx <= 1; dx++)
        for (S32 dy = -1; dy <= 1; dy++)
          if (dx || dy)
            queue.push_back({next, mBase, e.x + dx, e.y + dy});
    }
  }

  void apply(Selection &sel)
  {
    mChanged.clear();
    for (S32 i = 0; i < sel.size(); i++) {
      GridInfo r;
      if (!mTerrainEditor->getGridInfo(sel[i].gridPoint, r))
        continue;
      if (r.height - F32(r.cliffLevel) * mStep < mBase + mStep)
        flood(r.gridPoint);
    }
    for (const Changed &c : mChanged) {
      deleteCliffs(c.x, c.y);
      GridInfo r;
      mTerrainEditor->getGridInfo(Point2I(c.x, c.y), r);
      Selection one;
      one.add(r);
      snapNeighbours(one);
    }
    for (const Changed &c : mChanged) {
      GridInfo r;
      mTerrainEditor->getGridInfo(Point2I(c.x, c.y), r);
      if (Selection *undo = mTerrainEditor->getCurrentUndo())
        undo->add(r);
      const F32 h = F32(c.level) * mStep + c.base;
      r.height = h < 0.0f ? 0.0f : (h > 2047.0f ? 2047.0f : h);
      r.cliffLevel = U16(c.level);
      mTerrainEditor->setGridInfo(r);
    }
    mTerrainEditor->rebuildDirtyRegion();
    for (const Changed &c : mChanged)
      rebuildCliffPieces(Point2I(c.x, c.y));
    mTerrainEditor->rebuildDirtyRegion();
  }

  void rebuildCliffPieces(const Point2I &p)
  {
    const Point2I size = mTerrainEditor->getMapSize();
    if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y)
      return;
    const Point2I squares[4] = {{p.x, p.y}, {p.x, p.y - 1}, {p.x - 1, p.y - 1}, {p.x - 1, p.y}};
    for (const Point2I &s : squares) {
      if (s.x < 0 || s.y < 0)
        continue;
      const Point2I corners[4] = {{s.x, s.y}, {s.x, s.y + 1}, {s.x + 1, s.y}, {s.x + 1, s.y + 1}};
      U16 words[4];
      const U16 *present[4] = {};
      for (S32 k = 0; k < 4; k++) {
        GridInfo c;
        if (corners[k].x <= size.x && corners[k].y <= size.y && mTerrainEditor->getGridInfo(corners[k], c)) {
          words[k] = c.cliffLevel;
          present[k] = &words[k];
        }
      }
      const U16 code = TerrainCliffs::squareCode(present);
      deleteCliffs(s.x, s.y);
      char name[32];
      cliffName(name, s.x, s.y);
      TerrainGameData::addCliff(mTerrainEditor->getTerrainBlock(), s, TerrainCliffs::pieceKind(code), name);
      GridInfo r;
      mTerrainEditor->getGridInfo(s, r);
      if (Selection *undo = mTerrainEditor->getCurrentUndo())
        undo->add(r);
      if (code == 0 || code == 240 || code == 3840)
        r.materialFlags &= U16(~FlagEmpty);
      else
        r.materialFlags |= FlagEmpty;
      mTerrainEditor->setGridInfo(r);
    }
  }

  bool mRaise;
  U16 mLevel = 0;
  F32 mBase = 0.0f;
  F32 mStep = 1.0f;
  std::vector<Changed> mChanged;
};
} // namespace

U16 TerrainCliffs::squareCode(const U16 *const corners[4])
{
  U16 m = 0x8000;
  for (S32 k = 0; k < 4; k++)
    if (corners[k] && *corners[k] < m)
      m = *corners[k];
  U16 code = 0;
  for (S32 k = 0; k < 4; k++) {
    if (!corners[k])
      continue;
    const S32 d = (S32(*corners[k]) - S32(m)) % 8;
    if (d >= 1 && d <= 3)
      code = U16(code | (1u << (4 * d + k)));
  }
  return code;
}

S32 TerrainCliffs::pieceKind(U16 code)
{
  switch (code) {
  case 16: return 3;
  case 32: return 0;
  case 48: return 7;
  case 64: return 2;
  case 80: return 6;
  case 96: return 12;
  case 112: return 11;
  case 128: return 1;
  case 144: return 13;
  case 160: return 4;
  case 176: return 8;
  case 192: return 5;
  case 208: return 10;
  case 224: return 9;
  default: return 30;
  }
}

F32 TerrainCliffs::terrace(F32 height, F32 step) { return step * F32(S32((height + 3.0f) / step)) - 3.0f; }

void TerrainCliffs::createAll(TerrainEditor *editor, std::vector<std::unique_ptr<TerrainAction>> &out)
{
  out.push_back(std::make_unique<ModifyCliffLevel>(editor, true));
  out.push_back(std::make_unique<ModifyCliffLevel>(editor, false));
}
