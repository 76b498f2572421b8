// The placement check: every footprint cell classified against the detail
// grid (the server's, or the client's own in a game joined to another's),
// the walkable grid, the heights and the characters; the footprint drawn as
// translucent blocks with yellow outlines.
#include <cmath>
#include <map>

#include "console/sim/simBase.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "terrain/clientGrid.h"
#include "terrain/objectSearch.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "terrain/texFootprint.h"

namespace KVG {

namespace {

// Decides whether a game object may stand where it is, and shows the answer on the ground.
// CheckPlacement runs its passes in a fixed order: classifyCells gives the footprint cells these
// states, spreadBlockedMarks moves refusals from cells that show nothing to the nearest that do,
// and drawFootprint groups cells into blocks and settles the result. The passes share the marks in
// mFootprint and the flags mRamp, mDoorUnreachable and mGroundRefused. PreviewPlacement wraps the
// check for an object being placed and switches drawing on through gDrawing. The states rise in
// strength, since SelectFootprintColor takes the highest.
enum { CellNone = 0, CellRoad = 1, CellClear = 2, CellBlocked = 3 };

bool pathConnected(const Point2F &from, const Point2F &to)
{
  // A missing hook counts as connected, so nothing is refused for want of a path when no path test
  // is installed.
  return !gGameObjHooks.pathConnected || gGameObjHooks.pathConnected(from, to);
}

bool landBlocked(S32 x, S32 y)
{
  // A game that joined another's server reads its own grid.
  if (!::getDetailGrid()) {
    detGrid *own = bf2terr::getClientDetailGrid();
    return own && own->contains(x, y) && own->getTile(x, y)->weight <= 0.0f;
  }
  // The hook, when set, decides alone; the weight of the grid is read only without it.
  if (gGameObjHooks.isCellBlocked)
    return gGameObjHooks.isCellBlocked(x, y);
  detGrid *grid = ::getDetailGrid();
  return grid && grid->contains(x, y) && grid->getTile(x, y)->weight <= 0.0f;
}

// A non-player, non-animal client character stands on the cell.
bool characterOn(const Point2I &g)
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  KVGameObjList *characters = database ? database->GetList(KVObjectDatabase::ClientCharacters) : nullptr;
  if (!characters)
    return false;
  // Entry i of the cells belongs to character i of the list, so the loop ends with the shorter of
  // the two.
  const std::vector<Point2I> &cells = database->GetCharacterCells();
  for (U32 i = 0; i < characters->GetSize() && i < cells.size(); ++i) {
    KVGameObj *character = nullptr;
    if (!characters->GetObject(i, &character) || !character)
      continue;
    if (character->GetTeam() != OST_PLAYER && character->GetTeam() != OST_ANIMAL && cells[i] == g)
      return true;
  }
  return false;
}

} // namespace

// The cell's low bits: value mod 4 with the value's sign; 0 for a visible value.
static S32 lowBits(const KVGameObjData *data, S32 value, bool visibleCounts)
{
  if (visibleCounts && data->IsVisibleFootprintValue(value))
    return 0;
  // The sign matters because callers compare with 0, 1 and 3: 7 gives 3, but -5 gives -1, so a
  // negative value that is no multiple of 4 matches none of them.
  return value % 4;
}

// Marks the cells and reports through the references: ok is only ever lowered here, and flat is
// raised when a cell that failed a terrain test lies on a tile whose blocked is 1. A chain object
// skips both the tile tests and the height test.
void KVGameObj::classifyCells(const Point2F &attachedPos, bool hasAttached, bool &ok, bool &flat)
{
  const bool chain = IsChainObj();
  const Point3F pos = getPosition();
  const Point2F centre = mFootprint.center;
  const S32 cx = S32(centre.x), cy = S32(centre.y); // truncation toward zero
  // The fraction of the centre is taken off before the cell lookup and its whole part after it.
  // With a centre of 1.5 and a position of 10.0, the cell at 9.5 is looked up and the footprint
  // starts one cell before it.
  const Point2I base = ::worldToDetailCell(pos.x - (centre.x - F32(cx)), pos.y - (centre.y - F32(cy)));
  const Point2I o(base.x - cx, base.y - cy);
  const bool changes = mGameData->HasFootprintTextureChanges();
  // Without an attached object there is no path to ask about.
  mRamp = changes && hasAttached && !pathConnected(attachedPos, Point2F(pos.x, pos.y));
  mFootprint.clearMarks();
  detGrid *grid = bf2terr::getPreviewDetailGrid();
  const S32 road = bf2terr::getRoadTextureIndex();
  const F32 tolerance = KVGameObjData::GetHeightTolerance();
  for (S32 x = 0; x < mFootprint.width; ++x)
    for (S32 y = 0; y < mFootprint.height; ++y) {
      bf2terr::footPrintCell *cell = mFootprint.getCell(x, y);
      cell->displayFlag = 0;
      const Point2I g(o.x + x, o.y + y);
      // A cell off the grid is marked without touching ok; the result turns false in
      // drawFootprint, once a block shows the mark. Leaving here also keeps getTile below within
      // the grid.
      if (!grid || !grid->contains(g.x, g.y)) {
        cell->displayState = CellBlocked;
        continue;
      }
      const S32 low = lowBits(mGameData, cell->value, true);
      const bool isRoad = mGameData->GetFootprintTexture(cell->value) == road;
      S32 state = CellNone;
      bool skipTests = false;
      if (isRoad)
        state = CellRoad;
      else if (low == 0 || (low == 1 && !mGameData->clearPlacement))
        state = CellClear;
      else if (changes) {
        // The flag marks a cell that the texture changes let pass untested. spreadBlockedMarks
        // moves no mark from it or to it, and drawFootprint spares a block that starts with it the
        // path test.
        cell->displayFlag = 1;
        state = CellClear;
        skipTests = true;
      }
      if (!chain && !skipTests) {
        const bf2terr::detailTile *tile = grid->getTile(g.x, g.y);
        const S32 S = tile->state, T = tile->groundKind, W = tile->water;
        // 0 pass, 1 failed a terrain test, 2 failed the character test.
        S32 failed = 0;
        // The tests form a chain, Land, Water, RoadTerrain, Character, and the value of the cell
        // picks where to enter it. A low part of 3 skips land and water, a low part of 1 or a road
        // texture runs the whole chain, and the rest begin at Water after a look at the tile's
        // state.
        enum { Land, Water, RoadTerrain, Character, Done } step;
        if (low == 3)
          step = RoadTerrain;
        else if (low == 1 || isRoad)
          step = Land;
        else {
          step = Water;
          if (S == 0)
            failed = 1;
          else if (S == 1 && !changes) {
            // On state 1 this kind of cell needs water: a water value of 0 fails, 1 fails without
            // waterPlace, and 1 with it goes straight to the character test.
            if (W == 0 || (W == 1 && !mGameData->waterPlace))
              failed = 1;
            else if (W == 1)
              step = Character;
          }
        }
        // A failure ends the chain at once, so failed keeps the first reason. The kind matters
        // afterwards: a terrain failure can also set mRamp or flat, while a character in the way
        // only blocks the cell and lowers ok.
        while (!failed && step != Done) {
          switch (step) {
          case Land:
            if (landBlocked(g.x, g.y) && S != 2)
              failed = 1;
            step = Water;
            break;
          case Water:
            if (W == 1 && !mGameData->waterPlace)
              failed = 1;
            step = RoadTerrain;
            break;
          case RoadTerrain:
            if (isRoad && (T == 0 || T == 1) && S != 3)
              failed = 1;
            step = Character;
            break;
          case Character:
            if (characterOn(g))
              failed = 2;
            step = Done;
            break;
          default:
            step = Done;
            break;
          }
        }
        if (failed) {
          state = CellBlocked;
          ok = false;
          if (failed == 1) {
            if (changes)
              mRamp = true;
            if (tile->blocked == 1)
              flat = true;
          }
        }
      }
      // With mRamp set, drawFootprint turns each block it shows red, so the heights of the
      // remaining cells no longer matter. The first steep cell therefore ends this test for the
      // rest of the footprint.
      if (!mRamp && !mGameData->slopePlacement && (state == CellRoad || state == CellClear) && !chain) {
        const Point3F w = ::detailCellToWorld(g.x, g.y);
        const F32 h[4] = {::getTerrainHeightAt(w.x + 0.25f, w.y + 0.25f),
                          ::getTerrainHeightAt(w.x + 0.75f, w.y + 0.25f),
                          ::getTerrainHeightAt(w.x + 0.75f, w.y + 0.75f),
                          ::getTerrainHeightAt(w.x + 0.25f, w.y + 0.75f)};
        bool steep = false;
        // The six pairs of the four sample points are compared, so a slope along the diagonal
        // counts too. A difference equal to the tolerance is already steep: with a tolerance of
        // 0.25, heights of 1.0 and 1.25 refuse the cell.
        for (S32 a = 0; a < 4; ++a)
          for (S32 b = a + 1; b < 4; ++b)
            steep = steep || std::fabs(h[a] - h[b]) >= tolerance;
        if (steep) {
          state = CellBlocked;
          ok = false;
          mRamp = true;
        }
      }
      cell->displayState = state;
    }
}

// Moves each refusal to the nearest target cells: those with the road texture, and those whose low
// part is 0, or 1 without clearPlacement. Distance is counted in steps along rows and columns, and
// cells at equal distance are all marked. From a blocked (0, 0) with targets at (2, 0) and (1, 1),
// both lie two steps away and both turn blocked.
void KVGameObj::spreadBlockedMarks()
{
  const S32 width = mFootprint.width, height = mFootprint.height;
  const S32 road = bf2terr::getRoadTextureIndex();
  auto cellAt = [&](S32 x, S32 y) { return mFootprint.getCell(x, y); };
  auto isTarget = [&](S32 x, S32 y, bool visibleCounts) {
    const bf2terr::footPrintCell *cell = cellAt(x, y);
    if (cell->displayFlag)
      return false;
    if (mGameData->GetFootprintTexture(cell->value) == road)
      return true;
    const S32 low = lowBits(mGameData, cell->value, visibleCounts);
    return low == 0 || (low == 1 && !mGameData->clearPlacement);
  };
  for (S32 x = 0; x < width; ++x)
    for (S32 y = 0; y < height; ++y) {
      bf2terr::footPrintCell *cell = cellAt(x, y);
      // A cell that is visible by its value keeps its own mark, yet the walk below asks without
      // that rule and hands it no mark of another cell. Whatever receives a mark passes this test
      // as a target, so no mark is moved twice.
      if (cell->displayState != CellBlocked || cell->displayFlag || isTarget(x, y, true))
        continue;
      cell->displayState = CellNone;
      std::map<std::pair<S32, S32>, S32> found; // target cell to distance
      // Goes straight and, from each open cell it passes, sends two side walks at right angles
      // that may not turn again. A target ends the walk, except one already found, which is
      // stepped over and keeps its distance. The lambda is handed itself because it cannot name
      // itself inside its own body.
      auto walk = [&](auto &&self, S32 sx, S32 sy, S32 dx, S32 dy, S32 covered, bool turns) -> void {
        S32 px = sx + dx, py = sy + dy, steps = 1;
        while (px >= 0 && py >= 0 && px < width && py < height) {
          if (!found.count({px, py})) {
            if (isTarget(px, py, false)) {
              found[{px, py}] = steps + covered;
              return;
            }
            if (turns) {
              self(self, px, py, dy, dx, covered + steps, false);
              self(self, px, py, -dy, -dx, covered + steps, false);
            }
          }
          px += dx, py += dy, ++steps;
        }
      };
      walk(walk, x, y, 1, 0, 0, true);
      walk(walk, x, y, -1, 0, 0, true);
      walk(walk, x, y, 0, 1, 0, true);
      walk(walk, x, y, 0, -1, 0, true);
      // Two cells of the footprint are at most width + height - 2 steps apart, so this start lies
      // above any distance found.
      S32 best = width + height;
      for (const auto &entry : found)
        best = entry.second < best ? entry.second : best;
      for (const auto &entry : found)
        if (entry.second == best)
          cellAt(entry.first.first, entry.first.second)->displayState = CellBlocked;
    }
}

// Without game data the object is refused, and without footprint cells there is nothing to refuse.
// attached may be null; neither the door nor any path is asked about then.
bool KVGameObj::CheckPlacement(ShapeBase *attached, bool draw)
{
  if (!mGameData)
    return false;
  if (!mFootprint.hasCells())
    return true;
  bool ok = true;
  const bool chain = IsChainObj();
  Point2F attachedPos(0.0f, 0.0f);
  bool noBuilding = false;
  if (attached) {
    const Point3F p = attached->getPosition();
    attachedPos.set(p.x, p.y);
    // A chain object starts from the answer of its chain. Of the others, a building is judged by
    // the path to its door, and anything else by the path to the middle of each block, which
    // noBuilding switches on in drawFootprint.
    if (chain)
      ok = getChainCanPlace();
    else {
      mDoorUnreachable = false;
      Point3F door;
      if (HasComponentId(CID_BUILDING) && gGameObjHooks.doorPosition && gGameObjHooks.doorPosition(this, door))
        mDoorUnreachable = !pathConnected(attachedPos, Point2F(door.x, door.y));
      else if (!HasComponentId(CID_BUILDING))
        noBuilding = true;
    }
  }
  // A preview the game's ground rule refuses is red wherever it stands.
  mGroundRefused = mAttachedId && !GroundRuleAllows();
  bool flat = false;
  classifyCells(attachedPos, attached != nullptr, ok, flat);
  spreadBlockedMarks();
  (void)draw;
  // The call is needed even when nothing is to be seen, because the blocks are judged there.
  // Whether it draws depends on gDrawing and not on the draw argument.
  return drawFootprint(attachedPos, attached != nullptr, noBuilding, flat, ok);
}

// The strongest state in the block wins, so one blocked cell among clear ones gives 3. A block
// without any state stays 0. For a building with a snap count above 0 and no snap object, or no
// hook to name one, any other block becomes 3.
S32 KVGameObj::SelectFootprintColor(S32 colStart, S32 colEnd, S32 rowStart, S32 rowEnd)
{
  S32 result = 0;
  for (S32 x = colStart; x < colEnd; ++x)
    for (S32 y = rowStart; y < rowEnd; ++y) {
      const S32 state = mFootprint.getCell(x, y)->displayState;
      result = state > result ? state : result;
    }
  if (result != 0 && HasComponentId(CID_BUILDING) && gGameObjHooks.snapPlacementCount &&
      gGameObjHooks.snapPlacementCount(this) > 0 && !(gGameObjHooks.snapObject && gGameObjHooks.snapObject()))
    result = 3;
  return result;
}

void KVGameObj::GetFootprintCorners(bool flat, S32 gx, S32 gy, Point3F *c00, Point3F *c10, Point3F *c01,
                                    Point3F *c11, Point3F *centre)
{
  switch (mFootprintMode) {
  case 0:
    *c00 = ::detailCellToWorld(gx, gy), *c10 = ::detailCellToWorld(gx + 1, gy);
    *c01 = ::detailCellToWorld(gx, gy + 1), *c11 = ::detailCellToWorld(gx + 1, gy + 1);
    break;
  case 1:
    *c00 = ::objectCellToWorld(gx, gy), *c10 = ::objectCellToWorld(gx + 1, gy);
    *c01 = ::objectCellToWorld(gx, gy + 1), *c11 = ::objectCellToWorld(gx + 1, gy + 1);
    break;
  case 2: {
    // The square runs from 2 to 6 past the cell's world position on both axes, so its corners need
    // ground heights of their own.
    const Point3F w = ::terrainCellToWorld(gx, gy);
    *c00 = w + Point3F(2.0f, 2.0f, 0.0f), *c10 = w + Point3F(6.0f, 2.0f, 0.0f);
    *c01 = w + Point3F(2.0f, 6.0f, 0.0f), *c11 = w + Point3F(6.0f, 6.0f, 0.0f);
    for (Point3F *c : {c00, c10, c01, c11})
      c->z = bf2terr::getGroundHeightAt(c->x, c->y);
    break;
  }
  default:
    return;
  }
  *centre = (*c00 + *c10 + *c01 + *c11) * 0.25f;
  centre->z = ::getTerrainHeightAt(centre->x, centre->y);
  // This comes last so that the object's own height replaces the ground heights read above, the
  // middle included.
  if (flat) {
    const F32 z = getPosition().z;
    c00->z = c10->z = c01->z = c11->z = centre->z = z;
  }
}

namespace {
// Lets drawFootprint issue GL calls. PreviewPlacement sets it for the length of one check, so a
// check made without it only computes.
bool gDrawing = false;

void vertex(const Point3F &p) { glVertex3f(p.x, p.y, p.z + 0.02f); }

void tri(const Point3F &a, const Point3F &b, const Point3F &c)
{
  vertex(a), vertex(b), vertex(c);
}

// An edge as a quad 0.1 wide, 0.05 past both ends.
void edge(const Point3F &a, const Point3F &b)
{
  Point3F along = b - a;
  const F32 len = along.len();
  // Corners that coincide give no direction, and the scaling below would divide by zero.
  if (len <= 0.0f)
    return;
  along *= 1.0f / len;
  const Point3F side(-along.y * 0.05f, along.x * 0.05f, 0.0f);
  const Point3F s = a - along * 0.05f, e = b + along * 0.05f;
  tri(s - side, e - side, e + side);
  tri(s - side, e + side, s + side);
}
} // namespace

bool KVGameObj::drawFootprint(const Point2F &attachedPos, bool hasAttached, bool noBuilding, bool flat, bool ok)
{
  const Point3F pos = getPosition();
  const Point2F centre = mFootprint.center;
  // The side of a block in detail cells: 1, 2 or 4 by mode.
  S32 step = 1;
  Point2I gridCell(0, 0);
  switch (mFootprintMode) {
  case 0:
    gridCell = ::worldToDetailCell(pos.x - 1.0f, pos.y - 1.0f);
    break;
  case 1:
    gridCell = ::worldToObjectCell(pos.x - 1.0f, pos.y - 1.0f), step = 2;
    break;
  case 2:
    gridCell = ::worldToTerrainCell(pos.x - 1.0f, pos.y - 1.0f), step = 4;
    break;
  default:
    break;
  }
  const S32 tx = S32(centre.x - 0.5f), ty = S32(centre.y - 0.5f);
  const Point2I gOrigin(gridCell.x - tx / step, gridCell.y - ty / step);
  S32 fw = 1, fh = 1;
  if (mFootprintMode == 1 || mFootprintMode == 2) {
    Point2I first = gOrigin;
    if (mFootprintMode == 1) {
      Point2I cells[4];
      ::childCells(gOrigin.x, gOrigin.y, cells);
      first = cells[0];
    } else {
      Point2I cells[16];
      ::detailCellsAroundGridPoint(gOrigin.x, gOrigin.y, cells);
      first = cells[0];
    }
    // The footprint can begin partway into a coarse grid cell. The first block is sized from the
    // distance to that cell's first detail cell, so that the blocks after it follow the coarse
    // grid.
    const Point2I d = ::worldToDetailCell(pos.x - 0.5f - F32(S32(centre.x)), pos.y - 0.5f - F32(S32(centre.y)));
    fw = d.x - first.x + 1, fh = d.y - first.y + 1;
    if (mFootprintMode == 1) {
      if (fw <= 0)
        fw += 2;
      if (fh <= 0)
        fh += 2;
    }
  }
  // Cuts a side into blocks, the first of its own size when that is positive. With step 2, a first
  // size of 1 and a total of 4, the blocks are 0 to 1, 1 to 3 and 3 to 5. The last end may pass
  // the total, so the loop below clamps it before reading cells.
  auto cut = [&](S32 total, S32 firstSize) {
    std::vector<std::pair<S32, S32>> blocks;
    S32 start = 0;
    bool firstBlock = true;
    while (start < total) {
      S32 size = firstBlock && firstSize > 0 ? firstSize : step;
      blocks.emplace_back(start, start + size);
      start += size;
      firstBlock = false;
    }
    return blocks;
  };
  const bool render = gDrawing;
  // A refused preview's cells show through what stands on them (a preview
  // inside a building).
  const bool throughAll = mGroundRefused;
  const bool depthWas = render && glIsEnabled(GL_DEPTH_TEST);
  if (render) {
    glDisable(GL_LIGHTING);
    if (throughAll)
      glDisable(GL_DEPTH_TEST);
    // Without depth writes the translucent blocks do not hide what is drawn after them, and the
    // negative offset pulls them toward the viewer so they do not flicker against the ground.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.9f, -1.9f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_TRIANGLES);
  }
  for (const auto &cols : cut(mFootprint.width, fw))
    for (const auto &rows : cut(mFootprint.height, fh)) {
      const S32 x1 = cols.second < mFootprint.width ? cols.second : mFootprint.width;
      const S32 y1 = rows.second < mFootprint.height ? rows.second : mFootprint.height;
      const S32 s = SelectFootprintColor(cols.first, x1, rows.first, y1);
      // A block without a state is neither drawn nor judged, so even the flags below cannot refuse
      // the object through it.
      if (s == 0)
        continue;
      if (s == 3)
        ok = false;
      F32 colour[4] = {s == 3 ? 1.0f : 0.0f, s == 2 ? 1.0f : 0.0f, s == 1 ? 1.0f : 0.0f, 0.2f};
      Point3F c00, c10, c01, c11, mid;
      // The unclamped end picks the grid cell. With step 2 the ends 1, 3 and 5 give offsets 0, 1
      // and 2, while an end clamped to 4 would give 1 a second time.
      GetFootprintCorners(flat, gOrigin.x + (cols.second - 1) / step, gOrigin.y + (rows.second - 1) / step, &c00,
                          &c10, &c01, &c11, &mid);
      bool red = false;
      // The three flags refuse whatever block is shown. The path test refuses block by block, and
      // a chain object that has already failed is only coloured, since its ok is false by then.
      if (mDoorUnreachable || mRamp || mGroundRefused)
        red = true, ok = false;
      else if (noBuilding && hasAttached && !pathConnected(attachedPos, Point2F(mid.x, mid.y)) &&
               !mFootprint.getCell(cols.first, rows.first)->displayFlag)
        red = true, ok = false;
      else if (IsChainObj() && !ok)
        red = true;
      if (red)
        colour[0] = 1.0f, colour[1] = 0.0f, colour[2] = 0.0f;
      if (render) {
        glColor4fv(colour);
        tri(mid, c00, c10), tri(mid, c10, c11), tri(mid, c11, c01), tri(mid, c01, c00);
        glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
        edge(c00, c10), edge(c10, c11), edge(c11, c01), edge(c01, c00);
      }
    }
  if (render) {
    glEnd();
    glFlush();
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    if (throughAll && depthWas)
      glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  return ok;
}

bool KVGameObj::GroundRuleAllows()
{
  const Point3F at = getPosition();
  const U32 now = U32(Sim::getCurrentTime());
  // The script is asked again only after a move or 250 ms: asked at 1000, the answer still serves
  // at 1249 but not at 1250. The unsigned difference stays right when the clock wraps.
  if (mGroundAsked && at == mGroundAskedAt && now - mGroundAskedTime < 250)
    return mGroundAllowed;
  mGroundAsked = true;
  mGroundAskedAt = at;
  mGroundAskedTime = now;
  char text[96];
  // %g keeps six significant digits, so the script sees 1234.567 as 1234.57.
  dSprintf(text, sizeof(text), "%g %g %g", at.x, at.y, at.z);
  const std::string answer = CallMethodIfDefined(this, "CanPlaceHere", {text});
  // An empty answer counts as consent; a refusal needs a script that answers with a false value.
  mGroundAllowed = answer.empty() || dAtob(answer.c_str());
  return mGroundAllowed;
}

bool KVGameObj::PreviewPlacement(bool draw)
{
  if (!mAttachedId)
    return true;
  // The attached object may be gone. Its id is then cleared, and this check still runs, but
  // without path tests or the ground rule.
  ShapeBase *attached = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(mAttachedId)));
  if (!attached)
    mAttachedId = 0;
  const bool before = bf2terr::getLastPlacementResult();
  gDrawing = draw;
  bool result = CheckPlacement(attached, draw);
  gDrawing = false;
  // A link that is not the root may lower the shared result but not raise it. When it passes, it
  // takes over the stored result, so a refusal found by another link of the chain stands.
  if (IsLinkObj() && !IsRootLinkObj() && result)
    result = bf2terr::getLastPlacementResult();
  else
    bf2terr::setLastPlacementResult(result);
  // Scripts are told of a change only, not of every check made while rendering.
  if (result != before)
    CallMethodIfDefined(this, "UpdateAttachedRing", {result ? "1" : "0"});
  return result;
}

void KVGameObj::renderShape(SceneState *state, SceneRenderImage *image)
{
  F32 tint = 0.0f;
  // A refusal adds 1 to the red ambient part alone: a light level of 0.5 gives 1.5, 0.5, 0.5. The
  // old ambient is put back after the parent has drawn, so objects rendered later keep their
  // colour.
  if (mAttachedId && !PreviewPlacement(true))
    tint = 1.0f;
  GLfloat previous[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, previous);
  const GLfloat ambient[4] = {mLightLevel + tint, mLightLevel, mLightLevel, 1.0f};
  glEnable(GL_LIGHTING);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  Parent::renderShape(state, image);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, previous);
  if ((sRenderHotSpots || sRenderDoors) && !image->isTranslucent) {
    glDisable(GL_LIGHTING);
    glBegin(GL_QUADS);
    for (const DebugQuad &quad : GetDebugQuads()) {
      glColor4fv(quad.colour);
      for (const Point3F &corner : quad.corners)
        glVertex3f(corner.x, corner.y, corner.z);
    }
    glEnd();
    glEnable(GL_LIGHTING);
  }
}

// Computes the verdict with no attached object, so paths are left out of it.
S32 KVGameObj::computeGridPlacement() { return CheckPlacement(nullptr, false) ? 1 : 0; }

} // namespace KVG
