/*
 * Edits terrain in terraces: raises, lowers and digs ground, lays ramps between levels, and paints
 * or removes water, keeping the cliff and water objects on the grid squares in step. Each grid
 * point carries a level word, with the level in the low four bits and a ramp stage above them. A
 * level stroke fixes its target on Begin; on Update it floods outward to collect the affected
 * points, writes their levels, and then rebuilds pieces from the corner words. The water actions
 * build on the level action. Undo records and noteSquarePieces come before the change they cover.
 */
#include "editor/terrainCliffActions.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "game/tsCliff.h"
#include "game/tsWater.h"
#include "terrain/terrGameData.h"

namespace {
// Bit in a square's materialFlags, set where a cliff piece covers a step between the corners and
// cleared where the square is level or lies inside a ramp.
constexpr U16 FlagEmpty = 0x08;

// Builds the name by which a square's object is found again, so creating and finding must both go
// through here. Prefix "cliff" with x 12 and y 7 gives "cliff012007". With a five-letter prefix
// even the longest S32 values fit the 32 characters.
void objectName(char (&name)[32], const char *prefix, S32 x, S32 y)
{
  std::snprintf(name, sizeof(name), "%s%.3d%.3d", prefix, x, y);
}

// Null when the name is unknown or belongs to an object of another class.
TSCliff *findCliff(S32 x, S32 y)
{
  char name[32];
  objectName(name, "cliff", x, y);
  return dynamic_cast<TSCliff *>(Sim::findObject(name));
}

// Repeats the lookup because several objects may share the square's name; it ends once none is
// found. Unlike findCliff it does not check the class.
void deleteCliffs(TerrainEditor *editor, S32 x, S32 y)
{
  editor->noteSquarePieces(Point2I(x, y));
  char name[32];
  objectName(name, "cliff", x, y);
  while (SimObject *piece = Sim::findObject(name))
    piece->deleteObject();
}

// The water tile of a square; an object of another class under its name is
// not water.
TSWater *findWater(S32 x, S32 y)
{
  char name[32];
  objectName(name, "water", x, y);
  return dynamic_cast<TSWater *>(Sim::findObject(name));
}

bool hasWater(S32 x, S32 y) { return findWater(x, y) != nullptr; }

// Call this with the record as it stands before the edit, since the undo selection is given
// exactly what is passed. Without a current undo selection it does nothing.
void recordUndo(TerrainEditor *editor, const GridInfo &r)
{
  if (Selection *undo = editor->getCurrentUndo())
    undo->add(r);
}

// Raise and fill lift the ground; lower, dig and deep dig sink it.
enum class Mode { Raise, Fill, Lower, Dig, DeepDig };

class ModifyCliffLevel : public TerrainAction {
public:
  ModifyCliffLevel(TerrainEditor *editor, Mode mode) : TerrainAction(editor), mMode(mode) {}
  const char *getName() const override
  {
    switch (mMode) {
    case Mode::Raise: return "raiseCliff";
    case Mode::Fill: return "fillPool";
    case Mode::Lower: return "lowerCliff";
    case Mode::Dig: return "digPool";
    default: return "digDeepPool";
    }
  }

  // Begin must come before Update or Process, because mLevel and mBase are set there and reused
  // for the rest of the stroke. Fill ignores the type and runs its own Begin and Update pairs on
  // each call.
  void process(Selection *sel, const Gui3DMouseEvent &event, bool selChanged, Type type) override
  {
    TerrainBlock *block = mTerrainEditor->getTerrainBlock();
    if (!block)
      return;
    mStep = block->getScaledSquareSize();
    if (mMode == Mode::Fill) {
      fillPool(*sel, event, selChanged);
      return;
    }
    if (type == Begin)
      initLevel(*sel);
    else if (type == Update || type == Process)
      apply(*sel);
  }

  // Removes the whole ramp the point belongs to.
  void removeRamp(const GridInfo &r)
  {
    // Words up to 15 are plain levels. Above that, bits 4 and 5 hold the ramp stage: 1 foot, 2
    // middle, 3 top. So 0x23 is the middle of a ramp at level 3.
    if (r.cliffLevel <= 15)
      return;
    const Point2I p = r.gridPoint;
    const S32 stage = r.cliffLevel >> 4;
    const Point2I around[4] = {{p.x - 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}, {p.x + 1, p.y}};
    // The direction always points uphill: toward a neighbour one stage higher, or away from one a
    // stage lower. It stays zero when no side neighbour has an adjoining stage, and then nothing
    // is removed.
    Point2I dir(0, 0);
    for (const Point2I &n : around) {
      GridInfo ni;
      if (!mTerrainEditor->getGridInfo(n, ni))
        continue;
      const S32 s = ni.cliffLevel >> 4;
      if (s == stage + 1) {
        dir = n - p;
        break;
      }
      if (s == stage - 1) {
        dir = p - n;
        break;
      }
    }
    if (dir.x == 0 && dir.y == 0)
      return;
    // Foot and top are each one point from the middle row, so the walk can start on the middle
    // whichever stage was hit.
    Point2I middle = p;
    if (stage == 1)
      middle = middle + dir;
    else if (stage == 3)
      middle = middle - dir;
    // Swapping the components turns the uphill direction into the one across the ramp: (1, 0)
    // becomes (0, 1).
    const Point2I side(dir.y, dir.x);
    const Point2I size = mTerrainEditor->getMapSize();
    std::vector<Point2I> points;
    // Follows the middle row sideways until the map edge or a point without a ramp stage, taking
    // foot, middle and top at each step. The second call leaves out the middle, which the first
    // has already handled.
    auto walk = [&](const Point2I &step, bool withMiddle) {
      for (Point2I q = withMiddle ? middle : middle + step;; q = q + step) {
        GridInfo qi;
        if (q.x < 0 || q.y < 0 || q.x > size.x || q.y > size.y || !mTerrainEditor->getGridInfo(q, qi) ||
            qi.cliffLevel <= 15)
          break;
        for (const Point2I &c : {q - dir, q, q + dir})
          if (std::find(points.begin(), points.end(), c) == points.end())
            points.push_back(c);
      }
    };
    walk(side, true);
    walk(Point2I(-side.x, -side.y), false);
    const F32 drop = rampDrop();
    for (const Point2I &c : points) {
      GridInfo ci;
      if (!mTerrainEditor->getGridInfo(c, ci))
        continue;
      recordUndo(mTerrainEditor, ci);
      // Place put the middle this much above the foot, so taking it off brings the middle back to
      // foot height. Foot and top keep their heights and lose just their stage.
      if ((ci.cliffLevel & 0x30) == 0x20)
        ci.height -= drop;
      ci.cliffLevel &= 0xF;
      mTerrainEditor->setGridInfo(ci);
    }
    // A separate pass, because a square's piece depends on four corner words and the stages must
    // be cleared from the whole ramp first.
    for (const Point2I &c : points)
      rebuildCliffPieces(c);
  }

  // Replaces the pieces of the squares that touch the point. A square is named after its lowest
  // corner and reaches one point further in x and y, so points run from 0 to the map size but
  // squares stop one short. A point on the far edge returns at once.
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
      // Null marks a corner that could not be read; squareCode leaves such corners out of the
      // comparison.
      const U16 *present[4] = {};
      for (S32 k = 0; k < 4; k++) {
        GridInfo c;
        if (corners[k].x <= size.x && corners[k].y <= size.y && mTerrainEditor->getGridInfo(corners[k], c)) {
          words[k] = c.cliffLevel;
          present[k] = &words[k];
        }
      }
      const U16 code = TerrainCliffs::squareCode(present);
      deleteCliffs(mTerrainEditor, s.x, s.y);
      char name[32];
      objectName(name, "cliff", s.x, s.y);
      TerrainGameData::addCliff(mTerrainEditor->getTerrainBlock(), s, TerrainCliffs::pieceKind(code), name);
      GridInfo r;
      mTerrainEditor->getGridInfo(s, r);
      recordUndo(mTerrainEditor, r);
      if (code == 0 || code == 240 || code == 3840)
        r.materialFlags &= U16(~FlagEmpty);
      else
        r.materialFlags |= FlagEmpty;
      mTerrainEditor->setGridInfo(r);
    }
  }

  // Height of a ramp's middle above its foot, 1.5 for a step of 4. It reads the step from the
  // block, not from mStep, so it also works on an action that has never processed a stroke.
  F32 rampDrop() const { return 0.375f * mTerrainEditor->getTerrainBlock()->getScaledSquareSize(); }

private:
  // A point the flood has reached, with its target level and the height of level 0 that the target
  // counts from.
  struct Changed {
    S32 level;
    F32 base;
    S32 x, y;
  };

  bool raises() const { return mMode == Mode::Raise || mMode == Mode::Fill; }
  bool digs() const { return mMode == Mode::Dig || mMode == Mode::DeepDig; }
  // Compares the whole word, so a ramp point, at 16 or more, counts as higher than any plain
  // level.
  bool needsChange(const GridInfo &r) const { return raises() ? r.cliffLevel < mLevel : r.cliffLevel > mLevel; }

  // Derives the target from the lowest selected point when raising and from the highest when
  // sinking. With step 4, raising a point of level 1 at height 5 gives mBase 5 - 4 = 1 and target
  // level 2, which is height 2 * 4 + 1 = 9.
  void initLevel(const Selection &sel)
  {
    if (sel.empty()) {
      if (mMode == Mode::DeepDig)
        mLevel = U16(mLevel - 2);
      return;
    }
    U16 word = sel[0].cliffLevel;
    F32 base = sel[0].height;
    for (S32 i = 1; i < sel.size(); i++) {
      const GridInfo &r = sel[i];
      word = raises() ? std::min(word, r.cliffLevel) : std::max(word, r.cliffLevel);
      base = raises() ? std::min(base, r.height) : std::max(base, r.height);
    }
    mLevel = U16(word & 0xF);
    mBase = TerrainCliffs::terrace(base, mStep) - mStep * F32(mLevel);
    switch (mMode) {
    case Mode::Raise:
    case Mode::Fill:
      // Raising stops at level 14: place treats words from 15 up as no plain level to build a ramp
      // against.
      if (mLevel < 14)
        mLevel++;
      break;
    case Mode::Lower:
      // Lowering does not go under level 1; a selection already there keeps its level as the
      // target.
      if (mLevel > 1)
        mLevel--;
      break;
    case Mode::Dig: {
      mLevel = U16(mLevel - 1);
      // On the bottom of a pool the target stays the pool's own level.
      bool pool = true;
      S32 largest = 0;
      for (S32 i = 0; i < sel.size(); i++) {
        const GridInfo &r = sel[i];
        // Points of waterType 3 have no say here. If the selection holds nothing else, largest
        // stays 0 and the target is one level down.
        if (r.waterType == 3)
          continue;
        if (r.waterType < 1 || findCliff(r.gridPoint.x, r.gridPoint.y))
          pool = false;
        largest = std::max(largest, r.waterType);
      }
      // Makes up for the level taken off above: on a bottom of level 3 with waterType 1 the target
      // is 3 - 1 + 1 = 3. At level 0 the U16 wraps on the subtraction and wraps back here.
      if (pool)
        mLevel = U16(mLevel + largest);
      break;
    }
    case Mode::DeepDig: {
      S32 largest = 0;
      for (S32 i = 0; i < sel.size(); i++)
        largest = std::max(largest, sel[i].waterType);
      mLevel = U16(mLevel + largest - 2);
      break;
    }
    }
    if (mMode == Mode::Raise || mMode == Mode::Lower)
      mTerrainEditor->mIsMissionDirty = true;
  }

  void removeRamps(Selection &sel)
  {
    for (S32 i = 0; i < sel.size(); i++) {
      if (sel[i].cliffLevel <= 15)
        continue;
      // Reads the grid again, since removing one ramp can clear other selected points of the same
      // ramp whose copies in the selection still show a stage.
      GridInfo r;
      if (!mTerrainEditor->getGridInfo(sel[i].gridPoint, r) || r.cliffLevel <= 15)
        continue;
      removeRamp(r);
      if (mTerrainEditor->getGridInfo(r.gridPoint, r))
        sel.setInfo(r);
    }
  }

  // Brings points next to the selection that share its level to that level's exact height, so
  // uneven ground lines up with the terrace before levels change. With step 4 and mBase 1,
  // neighbours of level 2 go to 9. The points are collected first and written afterwards, and the
  // selection's copies are updated along with the grid.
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
      recordUndo(mTerrainEditor, n);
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
        // The four squares touching the point stop the flood with any water. In the ring outside
        // them, water counts only where no cliff piece stands on the same square.
        const bool touching = i >= x - 1 && i <= x && j >= y - 1 && j <= y;
        if (touching || !findCliff(i, j))
          return true;
      }
    return false;
  }

  // The dig stops at pool bottoms, cliffs, slopes and other terraces.
  bool digStops(const GridInfo &r, S32 level) const
  {
    const S32 x = r.gridPoint.x, y = r.gridPoint.y;
    S32 watered = 0;
    bool bareWater = false;
    for (S32 i = x - 1; i <= x; i++)
      for (S32 j = y - 1; j <= y; j++) {
        const bool water = hasWater(i, j);
        const bool cliff = findCliff(i, j) != nullptr;
        if (water) {
          watered++;
          bareWater = bareWater || !cliff;
        } else if (cliff)
          return true;
      }
    if (watered == 4 && bareWater)
      return true;
    // Height of the level just above the target. Digging to level 2 with step 4 and mBase 1 asks
    // for ground on terrace 13, so a point two levels up, on terrace 17, is refused.
    const F32 target = mStep * F32(level + 1) + mBase;
    if (target <= 1.0f)
      return true;
    if (target != TerrainCliffs::waterTerrace(r.height))
      return true;
    if (TSCliff *piece = findCliff(x, y))
      if (piece->getPosition().z != mBase + mStep * F32(level))
        return true;
    return false;
  }

  // Works outward breadth first, letting the target move one level back toward the old ground with
  // each ring, so neighbouring points differ by at most a step. Raising flat ground of level 1 to
  // 3 gives the start 3, the ring round it 2, and the next ring would be 1, which changes nothing
  // and ends the flood.
  void flood(const Point2I &start)
  {
    std::deque<Changed> queue{{S32(mLevel), mBase, start.x, start.y}};
    while (!queue.empty()) {
      const Changed e = queue.front();
      queue.pop_front();
      GridInfo r;
      if (!mTerrainEditor->getGridInfo(Point2I(e.x, e.y), r))
        continue;
      // Ramps are taken out before the stop tests, so a ramp the flood touches goes even where the
      // flood itself ends.
      Selection one;
      one.add(r);
      removeRamps(one);
      if (digs()) {
        if (digStops(r, e.level))
          continue;
      } else {
        if (!raises() && stoppedByWater(e.x, e.y))
          continue;
        const bool changes = raises() ? S32(r.cliffLevel) < e.level : S32(r.cliffLevel) > e.level;
        if (!changes)
          continue;
      }
      snapNeighbours(one);
      // Levels are not written to the grid during the flood, so mChanged also serves as the record
      // of visits. A point reached again is handled only if the new target goes further than the
      // stored one; otherwise its neighbours would be queued again for nothing.
      if (Changed *c = findChanged(e.x, e.y)) {
        if (raises() ? c->level >= e.level : c->level <= e.level)
          continue;
        c->level = e.level;
      } else
        mChanged.push_back({e.level, mBase, e.x, e.y});
      const S32 next = raises() ? e.level - 1 : e.level + 1;
      for (S32 dx = -1; dx <= 1; dx++)
        for (S32 dy = -1; dy <= 1; dy++)
          if (dx || dy)
            queue.push_back({next, mBase, e.x + dx, e.y + dy});
    }
  }

  // Plans with flood first, then writes. New levels must be on the grid for every changed point
  // before any piece is rebuilt, and pieces must stand before cleanUpWater, which judges water by
  // the cliffs round it.
  void apply(Selection &sel)
  {
    mChanged.clear();
    for (S32 i = 0; i < sel.size(); i++) {
      GridInfo r;
      if (!mTerrainEditor->getGridInfo(sel[i].gridPoint, r))
        continue;
      // Skips points whose own level 0 lies a step or more above the stroke's. With step 4 and
      // mBase 1, level 2 at height 9 has base 1 and passes; level 2 at height 13 has base 5 and
      // does not.
      if (r.height - F32(r.cliffLevel) * mStep < mBase + mStep)
        flood(r.gridPoint);
    }
    for (const Changed &c : mChanged) {
      deleteCliffs(mTerrainEditor, c.x, c.y);
      if (digs())
        continue;
      GridInfo r;
      mTerrainEditor->getGridInfo(Point2I(c.x, c.y), r);
      Selection one;
      one.add(r);
      removeRamps(one);
      snapNeighbours(one);
    }
    for (const Changed &c : mChanged) {
      GridInfo r;
      mTerrainEditor->getGridInfo(Point2I(c.x, c.y), r);
      recordUndo(mTerrainEditor, r);
      const F32 h = F32(c.level) * mStep + c.base;
      // The height is held within 0 to 2047, while the level is stored as planned.
      r.height = h < 0.0f ? 0.0f : (h > 2047.0f ? 2047.0f : h);
      r.cliffLevel = U16(c.level);
      mTerrainEditor->setGridInfo(r);
    }
    mTerrainEditor->rebuildDirtyRegion();
    for (const Changed &c : mChanged)
      rebuildCliffPieces(Point2I(c.x, c.y));
    if (raises())
      cleanUpWater();
    mTerrainEditor->rebuildDirtyRegion();
    // The caller gets the dug points, with their new heights, in place of what it selected;
    // PaintPoolWater lays its water on exactly these.
    if (digs()) {
      sel.reset();
      for (const Changed &c : mChanged) {
        GridInfo r;
        if (mTerrainEditor->getGridInfo(Point2I(c.x, c.y), r))
          sel.add(r);
      }
    }
  }

  // Water the raised ground no longer holds goes.
  void cleanUpWater()
  {
    // By pieceKind, these are the pieces with a single raised corner or with two raised corners
    // diagonally opposite.
    static const S32 edgeKinds[] = {0, 1, 2, 3, 12, 13};
    for (const Changed &c : mChanged)
      for (S32 o = c.x - 1; o <= c.x; o++)
        for (S32 v = c.y - 1; v <= c.y; v++) {
          TSWater *water = findWater(o, v);
          if (!water)
            continue;
          const F32 w = TerrainCliffs::waterTerrace(water->getPosition().z);
          // Height of the level below the raised point: level 2 with step 4 and mBase 1 gives 5.
          const F32 l = F32(c.level - 1) * mStep + c.base;
          bool stays = false;
          for (S32 i = o - 1; i <= o + 1 && !stays; i++)
            for (S32 j = v - 1; j <= v + 1 && !stays; j++) {
              TSCliff *piece = findCliff(i, j);
              if (!piece)
                continue;
              // Water stays if a cliff on its own square has its lower level at the water's
              // terrace, or if a square sharing a side holds one of the edge kinds and the ground
              // at the tile lies on that terrace. Diagonal squares are not considered.
              if (i == o && j == v)
                stays = l == w;
              else if (i == o || j == v) {
                const S32 kind = piece->getCliffKind();
                stays = mTerrainEditor->getTerrainBlock()->getHeightAtGridPoint(Point2I(o, v)) == w &&
                        std::find(std::begin(edgeKinds), std::end(edgeKinds), kind) != std::end(edgeKinds);
              }
            }
          if (!stays) {
            mTerrainEditor->noteSquarePieces(Point2I(o, v));
            water->deleteObject();
          }
        }
  }

  // Raises shallow pool bottoms a level and deep ones two.
  void fillPool(const Selection &sel, const Gui3DMouseEvent &event, bool selChanged)
  {
    Selection shallow, deep;
    for (S32 i = 0; i < sel.size(); i++) {
      const GridInfo &r = sel[i];
      TSWater *water = findWater(r.gridPoint.x, r.gridPoint.y);
      // Both heights are reduced to their terrace, so water standing a little above its bottom
      // still matches: bottom 5 and water 6.5 both give 5.
      if (!water ||
          TerrainCliffs::waterTerrace(water->getPosition().z) != TerrainCliffs::waterTerrace(r.height))
        continue;
      if (r.waterType == 1)
        shallow.add(r);
      else if (r.waterType == 2)
        deep.add(r);
    }
    // Switches the mode so that the nested process calls take the Begin and Update path; in Fill
    // they would come straight back here. It must be set back before leaving, or the next call
    // would raise ordinary ground.
    mMode = Mode::Raise;
    for (S32 round = 0; round < 2 && !deep.empty(); round++) {
      process(&deep, event, selChanged, Begin);
      process(&deep, event, selChanged, Update);
    }
    if (!shallow.empty()) {
      process(&shallow, event, selChanged, Begin);
      process(&shallow, event, selChanged, Update);
    }
    mMode = Mode::Fill;
  }

  Mode mMode;
  // Target level of the stroke, set on Begin.
  U16 mLevel = 0;
  // Height that level 0 has in this stroke, so a level lies at mBase + mStep * level.
  F32 mBase = 0.0f;
  F32 mStep = 1.0f;
  std::vector<Changed> mChanged;

  friend class PaintRampAction;
};

// ---- ramps ----

class PaintRampAction : public TerrainAction {
public:
  explicit PaintRampAction(TerrainEditor *editor) : TerrainAction(editor), mPieces(editor, Mode::Raise) {}
  const char *getName() const override { return "paintRamp"; }

  // Acts whenever the selection changes, whatever the stroke's type. mPieces never runs its own
  // process here, so its step has to be set by hand.
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    TerrainBlock *block = mTerrainEditor->getTerrainBlock();
    if (!selChanged || !block)
      return;
    mPieces.mStep = block->getScaledSquareSize();
    mTerrainEditor->mIsMissionDirty = true;
    for (S32 i = 0; i < sel->size(); i++) {
      GridInfo p;
      // Each point is read afresh, because a ramp placed earlier in the loop changes the words its
      // neighbours are tested against.
      if (mTerrainEditor->getGridInfo((*sel)[i].gridPoint, p) && canPlace(p))
        place(p);
    }
    mTerrainEditor->rebuildDirtyRegion();
  }

private:
  // Points that cannot be read, such as those off the map, count as level 0.
  U16 word(const Point2I &q) const
  {
    GridInfo r;
    return mTerrainEditor->getGridInfo(q, r) ? r.cliffLevel : U16(0);
  }

  // The direction toward the top of the ramp a point belongs to.
  Point2I rampDirection(const Point2I &q) const
  {
    const S32 stage = word(q) >> 4;
    for (const Point2I &n : {Point2I(q.x - 1, q.y), Point2I(q.x, q.y - 1), Point2I(q.x, q.y + 1), Point2I(q.x + 1, q.y)})
      if ((word(n) >> 4) == stage + 1)
        return n - q;
    return Point2I(0, 0);
  }

  // A ramp foot is accepted only if its ramp runs along the same axis, in either direction. Beyond
  // that the point must be no higher than w, or have a word above 14, as ramp points do.
  bool pointFits(const Point2I &q, const Point2I &dir, U16 w) const
  {
    const U16 qw = word(q);
    if ((qw & 0xFFF0) == 0x10) {
      const Point2I own = rampDirection(q);
      if (!(own == dir) && !(own == Point2I(-dir.x, -dir.y)))
        return false;
    }
    return qw <= w || qw > 14;
  }

  // Needs a straight edge: three points in a row on one side, each one level higher or already a
  // ramp top. The row through the point and the row behind it must then fit. For level 2 with 3s
  // at x - 1, columns x and x + 1 are checked. The first side with such an edge decides, even if
  // its check fails.
  bool canPlace(const GridInfo &p) const
  {
    const U16 w = p.cliffLevel;
    const S32 x = p.gridPoint.x, y = p.gridPoint.y;
    auto qualifies = [&](S32 qx, S32 qy) {
      const U16 q = word(Point2I(qx, qy));
      return q == w + 1 || (q & 0x30) == 0x30;
    };
    auto alongX = [&](S32 a) {
      for (S32 dx : {0, -a})
        for (S32 j = -1; j <= 1; j++)
          if (!pointFits(Point2I(x + dx, y + j), Point2I(a, 0), w))
            return false;
      return true;
    };
    auto alongY = [&](S32 a) {
      for (S32 dy : {0, -a})
        for (S32 j = -1; j <= 1; j++)
          if (!pointFits(Point2I(x + j, y + dy), Point2I(0, a), w))
            return false;
      return true;
    };
    for (S32 a : {-1, 1})
      if (qualifies(x + a, y - 1) && qualifies(x + a, y) && qualifies(x + a, y + 1))
        return alongX(a);
    for (S32 a : {-1, 1})
      if (qualifies(x - 1, y + a) && qualifies(x, y + a) && qualifies(x + 1, y + a))
        return alongY(a);
    return false;
  }

  void write(GridInfo &r)
  {
    GridInfo before;
    if (mTerrainEditor->getGridInfo(r.gridPoint, before))
      recordUndo(mTerrainEditor, before);
    mTerrainEditor->setGridInfo(r);
  }

  // Turns the higher neighbour into the top, the point into the middle and the point opposite into
  // the foot. With step 4 and a top at 13, the foot goes to 9 and the middle to 10.5. If the
  // opposite point cannot be read, it returns before writing anything.
  void place(GridInfo p)
  {
    const U16 w = p.cliffLevel;
    const Point2I at = p.gridPoint;
    for (const Point2I &dir : {Point2I(0, -1), Point2I(-1, 0), Point2I(1, 0), Point2I(0, 1)}) {
      GridInfo n;
      if (!mTerrainEditor->getGridInfo(at + dir, n) || n.cliffLevel <= w || n.cliffLevel >= 15)
        continue;
      GridInfo o;
      if (!mTerrainEditor->getGridInfo(at - dir, o))
        return;
      const U16 level = U16(w & 0xF);
      p.cliffLevel = U16(level | 0x20);
      n.cliffLevel = U16((n.cliffLevel & 0xF) | 0x30);
      write(n);
      const F32 h = n.height - mPieces.mStep;
      o.cliffLevel = U16((o.cliffLevel & 0xF) | 0x10);
      o.height = h;
      write(o);
      p.height = mPieces.rampDrop() + h;
      write(p);
      for (S32 dx : {-1, 1})
        for (S32 dy : {-1, 1}) {
          GridInfo d;
          // Plain points of the same level beside the ramp are set to foot height, so its sides
          // meet even ground. Points that belong to another ramp keep theirs.
          if (mTerrainEditor->getGridInfo(at + Point2I(dx, dy), d) && d.cliffLevel == level) {
            recordUndo(mTerrainEditor, d);
            mTerrainEditor->setGridHeight(d.gridPoint, h);
          }
        }
      const S32 x = at.x, y = at.y;
      const Point2I squares[4] = {{x - 1, y - 1}, {x, y - 1}, {x - 1, y}, {x, y}};
      const bool alongY = dir.x == 0;
      // For each square, the corner lying to the side of the ramp's middle line. Its stage tells
      // whether the ramp goes on across that square.
      const Point2I outer[4] = {alongY ? Point2I(x - 1, y - 1) : Point2I(x - 1, y - 1),
                                alongY ? Point2I(x + 1, y - 1) : Point2I(x, y - 1),
                                alongY ? Point2I(x - 1, y) : Point2I(x - 1, y + 1),
                                alongY ? Point2I(x + 1, y) : Point2I(x, y + 1)};
      // Each direction has four consecutive kinds, one per square in the order of squares: uphill
      // toward +y uses 14 to 17, toward +x 18 to 21.
      const S32 base = dir.y == 1 ? 14 : dir.x == 1 ? 18 : dir.y == -1 ? 22 : 26;
      // This also removes the side piece of a ramp next to this one; the loop below adds none
      // where both ramps meet, so they join into a wider ramp.
      for (const Point2I &s : squares)
        deleteCliffs(mTerrainEditor, s.x, s.y);
      for (S32 i = 0; i < 4; i++) {
        GridInfo sq;
        if (!mTerrainEditor->getGridInfo(squares[i], sq))
          continue;
        recordUndo(mTerrainEditor, sq);
        const U16 stage = U16(word(outer[i]) & 0xFFF0);
        if (stage == 0 || stage > 0x30) {
          char name[32];
          objectName(name, "cliff", squares[i].x, squares[i].y);
          TerrainGameData::addCliff(mTerrainEditor->getTerrainBlock(), squares[i], base + i, name);
          sq.materialFlags |= FlagEmpty;
        } else
          sq.materialFlags &= U16(~FlagEmpty);
        mTerrainEditor->setGridInfo(sq);
      }
      return;
    }
  }

  ModifyCliffLevel mPieces; // its step, ramp drop
};

// ---- water ----

void addPoint(TSWater *water, const Point2I &p)
{
  for (const Point2I &q : water->points)
    if (q == p)
      return;
  water->points.push_front(p);
}

// Marks the point's tile (or makes it), makes the missing tiles round it
// unmarked, and lists the point in the four tiles round it.
void paintWater(TerrainEditor *editor, const Point2I &p, F32 height, S32 kind, bool replace)
{
  TerrainBlock *block = editor->getTerrainBlock();
  for (S32 i = p.x - 1; i <= p.x; i++)
    for (S32 j = p.y - 1; j <= p.y; j++)
      editor->noteSquarePieces(Point2I(i, j));
  char name[32];
  objectName(name, "water", p.x, p.y);
  TSWater *own = findWater(p.x, p.y);
  if (own && replace) {
    // A copy, because the list goes with the tile that is deleted on the next line.
    const Vector<Point2I> points = own->points;
    own->deleteObject();
    own = dynamic_cast<TSWater *>(TerrainGameData::addWater(block, p, height, kind, name, true));
    if (own)
      own->points = points;
  } else if (own)
    own->mark = true;
  else
    TerrainGameData::addWater(block, p, height, kind, name, true);
  for (const Point2I &s : {Point2I(p.x - 1, p.y), Point2I(p.x - 1, p.y - 1), Point2I(p.x, p.y - 1)}) {
    objectName(name, "water", s.x, s.y);
    // Any object under the name keeps a new tile from being made, even one that is not water.
    if (!Sim::findObject(name))
      TerrainGameData::addWater(block, s, height, kind, name, false);
  }
  // Runs last so that tiles created just above receive the point too.
  for (S32 i = p.x - 1; i <= p.x; i++)
    for (S32 j = p.y - 1; j <= p.y; j++)
      if (TSWater *water = findWater(i, j))
        addPoint(water, p);
}

// Shallow (kind 1) and deep (kind 2) water dig their pool first.
class PaintPoolWater : public TerrainAction {
public:
  PaintPoolWater(TerrainEditor *editor, S32 kind) : TerrainAction(editor), mKind(kind) {}
  const char *getName() const override { return mKind == 1 ? "paintShallowWater" : "paintDeepWater"; }

  void process(Selection *sel, const Gui3DMouseEvent &event, bool selChanged, Type type) override
  {
    TerrainBlock *block = mTerrainEditor->getTerrainBlock();
    if (!block)
      return;
    // The dig action lives from Begin to End in a static slot for its kind, which carries the
    // target level fixed on Begin over to the updates. End frees it.
    std::unique_ptr<ModifyCliffLevel> &pool = mKind == 1 ? smShallowPool : smDeepPool;
    if (type == Begin) {
      mTerrainEditor->mIsMissionDirty = true;
      pool = std::make_unique<ModifyCliffLevel>(mTerrainEditor, mKind == 1 ? Mode::Dig : Mode::DeepDig);
    }
    if (!sel->empty() && pool)
      pool->process(sel, event, selChanged, type);
    if (type == End)
      pool.reset();
    if (type != Update)
      return;
    // Taken after the dig, which has replaced the selection with the dug points. 2048 lies above
    // the 2047 limit for dug heights, so the first point lowers it.
    F32 h = 2048.0f;
    for (S32 i = 0; i < sel->size(); i++)
      h = std::min(h, (*sel)[i].height);
    if (mKind == 1)
      h = TerrainCliffs::terrace(h, block->getScaledSquareSize());
    // Deep water replaces a tile already on the square, so shallow water there becomes deep;
    // shallow water just marks an existing tile.
    for (S32 i = 0; i < sel->size(); i++)
      paintWater(mTerrainEditor, (*sel)[i].gridPoint, h, mKind, mKind == 2);
  }

private:
  S32 mKind;
  static std::unique_ptr<ModifyCliffLevel> smShallowPool, smDeepPool;
};
std::unique_ptr<ModifyCliffLevel> PaintPoolWater::smShallowPool;
std::unique_ptr<ModifyCliffLevel> PaintPoolWater::smDeepPool;

class PaintFreeWater : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "paintFreeWater"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool, Type type) override
  {
    TerrainBlock *block = mTerrainEditor->getTerrainBlock();
    if (!block)
      return;
    if (type == Begin)
      mTerrainEditor->mIsMissionDirty = true;
    if (type != Update)
      return;
    // Kind 3 is laid at height 0 without digging, and a tile already there is marked and kept.
    for (S32 i = 0; i < sel->size(); i++)
      paintWater(mTerrainEditor, (*sel)[i].gridPoint, 0.0f, 3, false);
  }
};

class DeleteWater : public TerrainAction {
public:
  explicit DeleteWater(TerrainEditor *editor) : TerrainAction(editor), mFill(editor, Mode::Fill) {}
  const char *getName() const override { return "deleteWater"; }
  void process(Selection *sel, const Gui3DMouseEvent &event, bool selChanged, Type type) override
  {
    if (type == Update)
      mTerrainEditor->mIsMissionDirty = true;
    if (type != Begin && !selChanged)
      return;
    // Filling must come first, as fillPool finds pools by the water tiles still standing on them.
    mFill.process(sel, event, selChanged, type);
    for (S32 i = 0; i < sel->size(); i++) {
      const Point2I p = (*sel)[i].gridPoint;
      for (S32 x = p.x - 1; x <= p.x; x++)
        for (S32 y = p.y - 1; y <= p.y; y++) {
          char name[32];
          objectName(name, "water", x, y);
          mTerrainEditor->noteSquarePieces(Point2I(x, y));
          // Removes free water only. Pool water ends the loop and is left to the fill, which drops
          // it once the raised ground no longer holds it.
          while (TSWater *water = dynamic_cast<TSWater *>(Sim::findObject(name))) {
            if (water->getWaterType() != TSWater::Free)
              break;
            water->deleteObject();
          }
        }
    }
  }

private:
  ModifyCliffLevel mFill;
};
} // namespace

// Describes how a square's corners step, relative to the lowest one: a corner d levels higher, for
// d from 1 to 3, sets bit 4 * d + k. Words 3, 3, 2, 2 give bits 4 and 5, so 48. Missing corners
// are skipped.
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
    // Ramp stages are multiples of 16 and drop out modulo 8: 0x23 against 0x02 differs by 33,
    // which leaves a step of 1.
    const S32 d = (S32(*corners[k]) - S32(m)) % 8;
    if (d >= 1 && d <= 3)
      code = U16(code | (1u << (4 * d + k)));
  }
  return code;
}

// Maps the patterns of one-level steps to their piece; 48, with both corners on the low x side
// raised, gives 7. Level squares and larger steps fall to 30.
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

// Like terrace with a fixed step of 4, but in whole-number division: 6.9 becomes 9, then 9 / 4 =
// 2, giving 5.
F32 TerrainCliffs::waterTerrace(F32 z) { return 4.0f * F32(S32(z + 3.0f) / 4) - 3.0f; }

// Appends in a fixed order that callers see as positions in out, with deep water ahead of shallow.
// The dig and fill modes are not listed; they come from makePoolAction.
void TerrainCliffs::createAll(TerrainEditor *editor, std::vector<std::unique_ptr<TerrainAction>> &out)
{
  out.push_back(std::make_unique<ModifyCliffLevel>(editor, Mode::Raise));
  out.push_back(std::make_unique<ModifyCliffLevel>(editor, Mode::Lower));
  out.push_back(std::make_unique<PaintRampAction>(editor));
  out.push_back(std::make_unique<PaintPoolWater>(editor, 2));
  out.push_back(std::make_unique<PaintPoolWater>(editor, 1));
  out.push_back(std::make_unique<PaintFreeWater>(editor));
  out.push_back(std::make_unique<DeleteWater>(editor));
}

void TerrainCliffs::removeRamp(TerrainEditor *editor, const Point2I &point)
{
  GridInfo r;
  if (!editor->getTerrainBlock() || !editor->getGridInfo(point, r))
    return;
  // The mode has no effect here, since removing a ramp does not consult it. The block was checked
  // above because the ramp drop is read from it.
  ModifyCliffLevel(editor, Mode::Lower).removeRamp(r);
  editor->rebuildDirtyRegion();
}

std::unique_ptr<TerrainAction> TerrainCliffs::makePoolAction(TerrainEditor *editor, const char *name)
{
  // Raise stands for a name that matched none of the three, and becomes null below, so callers
  // must check the result.
  const Mode mode = !dStricmp(name, "digPool")       ? Mode::Dig
                    : !dStricmp(name, "digDeepPool") ? Mode::DeepDig
                    : !dStricmp(name, "fillPool")    ? Mode::Fill
                                                     : Mode::Raise;
  if (mode == Mode::Raise)
    return nullptr;
  return std::make_unique<ModifyCliffLevel>(editor, mode);
}
