/*
 * Builds one vertex per grid cell, lifts the vertices near an object by its sight strengths, and
 * draws the result as lines. The scene passes an object's position, range and strengths to its
 * layer, and does nothing while no layer exists. The layer keeps each vertex's ground height
 * beside its drawn height, because reveals and later height changes are worked out from the
 * ground. Building starts from nothing, so a rebuild loses what was revealed. The script functions
 * work on the single scene, which must have been constructed first.
 */
#include "terrain/fogScene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "terrain/gridObject.h"
#include "terrain/terGrid.h"

const F64 *(*FogScene::smPlayViewMatrix)() = nullptr;

namespace {
struct FogGrid {
  RectI bounds;
  Point3F (*cellToWorld)(S32, S32);
  Point2I (*worldToCell)(F32, F32);
};

// Fails for NotBuilt, which is how reveal on a layer without a grid ends before touching a vertex.
bool selectGrid(S32 resolution, FogGrid &grid)
{
  if (resolution == FogLayer::ObjectResolution) {
    grid = {getObjectGridRect(), objectCellToWorld, worldToObjectCell};
    return true;
  }
  if (resolution == FogLayer::DetailResolution) {
    grid = {getDetailGridRect(), detailCellToWorld, worldToDetailCell};
    return true;
  }
  return false;
}
} // namespace

// ---- sight grid --------------------------------------------------------------------

void SightGrid::parseRow(const char *text)
{
  // Null text adds no row at all, while empty text adds a row of zeros and so still takes up a j
  // position.
  if (!text)
    return;
  std::vector<F32> row(size_t(width), 0.0f);
  const char *p = text;
  for (S32 column = 0; column < width;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
      ++p;
    if (!*p)
      break;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
      ++p;
    char word[64];
    // A word longer than 63 characters is cut in the copy, but p already stands past all of it, so
    // the rest is not read as another column.
    const size_t length = size_t(p - start) < sizeof(word) - 1 ? size_t(p - start) : sizeof(word) - 1;
    dMemcpy(word, start, length);
    word[length] = 0;
    F32 value;
    // A word that is no number leaves its 0 and still uses up a column: "1 x 0.5" with width 4
    // gives 1, 0, 0.5, 0.
    if (std::sscanf(word, "%f", &value) == 1)
      row[size_t(column)] = value;
    ++column;
  }
  rows.push_back(std::move(row));
}

// ---- layer -------------------------------------------------------------------------

bool FogLayer::build(S32 which)
{
  // Cleared before the grid is chosen, so a failed build leaves an empty layer with row width 0,
  // for which getVertex returns null and render draws nothing.
  vertices.clear();
  resolution = NotBuilt;
  rowWidth = 0;
  FogGrid grid;
  if (!selectGrid(which, grid))
    return false;
  resolution = which;
  // The grid rectangle's extent is its exclusive high corner, not a size, hence the subtraction
  // here and the loop ends below.
  rowWidth = grid.bounds.extent.x - grid.bounds.point.x;
  for (S32 y = grid.bounds.point.y; y < grid.bounds.extent.y; ++y)
    for (S32 x = grid.bounds.point.x; x < grid.bounds.extent.x; ++x) {
      const Point3F w = grid.cellToWorld(x, y);
      vertices.push_back({Point3F(w.x, w.y, w.z + foggedHeight), w.z});
    }
  return true;
}

const FogLayer::Vertex *FogLayer::getVertex(S32 x, S32 y) const
{
  // x needs its own check against the row: with rowWidth 10, (10, 0) would otherwise give index
  // 10, which is the vertex of (0, 1). The 64-bit product cannot overflow.
  const S64 index = S64(x) + S64(y) * rowWidth;
  return x >= 0 && x < rowWidth && index >= 0 && index < S64(vertices.size()) ? &vertices[size_t(index)] : nullptr;
}

void FogLayer::reveal(const Point3F &point, F32 radius, const SightGrid &sight)
{
  FogGrid grid;
  if (!selectGrid(resolution, grid))
    return;
  bf2terr::GridRectangle rect;
  rect.setFromCircle(Point2F(point.x, point.y), radius, grid.worldToCell, grid.bounds);
  rect.reset();
  const F32 d = revealedHeight - foggedHeight;
  Point2I cell;
  while (rect.next(cell)) {
    // A cell below the low corner wraps to a huge unsigned offset, fails the range test and gets
    // strength 0, as do cells past the sight grid's rows or columns.
    const U32 i = U32(cell.x - rect.minX), j = U32(cell.y - rect.minY);
    const F32 m = j < sight.rows.size() && i < U32(sight.width) ? sight.rows[j][i] : 0.0f;
    const S64 index = S64(cell.x) + S64(cell.y) * rowWidth;
    if (index < 0 || index >= S64(vertices.size()))
      continue;
    Vertex &vertex = vertices[size_t(index)];
    // Strength runs linearly from fogged to revealed height: with heights 0 and 50, ground 10 and
    // strength 0.5, z is 35.
    const F32 z = m * d + vertex.ground + foggedHeight;
    if (z > vertex.point.z)
      vertex.point.z = z;
    // Just full strength marks the object grid. Two detail cells span one object cell each way, so
    // detail cell (6, 5) marks object cell (3, 2), and odd columns are skipped because they halve
    // to the same column.
    if (std::fabs(m - 1.0f) < 0.0001f) {
      if (resolution == ObjectResolution)
        setObjectCellFogMark(cell.x, cell.y, 2);
      else if (!(cell.x & 1))
        setObjectCellFogMark(cell.x >> 1, cell.y >> 1, 2);
    }
  }
}

void FogLayer::setFoggedHeight(F32 h)
{
  if (std::fabs(h - foggedHeight) < 0.0001f)
    return;
  // Vertices still in full fog are recognised by their height, so the old value must stay in
  // foggedHeight until the loop is done. Going from 0 to 5 over ground 10, a vertex at 10 moves to
  // 15 and one at 35 stays.
  for (Vertex &vertex : vertices)
    if (std::fabs(vertex.point.z - (vertex.ground + foggedHeight)) < 0.0001f)
      vertex.point.z = vertex.ground + h;
  foggedHeight = h;
}

void FogLayer::setRevealedHeight(F32 h)
{
  if (std::fabs(h - revealedHeight) < 0.0001f)
    return;
  // Fully revealed vertices are found the same way; partly raised ones keep their height until a
  // stronger reveal lifts them.
  for (Vertex &vertex : vertices)
    if (std::fabs(vertex.point.z - (vertex.ground + revealedHeight)) < 0.0001f)
      vertex.point.z = vertex.ground + h;
  revealedHeight = h;
}

void FogLayer::render()
{
  const F64 *view = FogScene::smPlayViewMatrix ? FogScene::smPlayViewMatrix() : nullptr;
  if (!view || rowWidth <= 0)
    return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixd(view);
  glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
  glBegin(GL_LINES);
  auto point = [&](S32 k) { glVertex3fv(&vertices[size_t(k)].point.x); };
  // Starts at the first vertex that has both a left neighbour and a row before it. Column 0 is
  // skipped since i - 1 would be the end of the previous row. With rowWidth 4, i = 5 draws 0-1,
  // 4-1 and 5-4.
  for (S32 i = rowWidth + 1; i < S32(vertices.size()); ++i) {
    if (i % rowWidth == 0)
      continue;
    const S32 a = i - rowWidth;
    point(a - 1), point(a);
    point(i - 1), point(a);
    point(i), point(i - 1);
  }
  glEnd();
  glPopMatrix();
}

// ---- scene -------------------------------------------------------------------------

FogScene::FogScene()
{
  AssertFatal(!smInstance, "FogScene: a second scene");
  if (!smInstance)
    smInstance = this;
}

FogScene::~FogScene()
{
  destroyLayer();
  if (smInstance == this)
    smInstance = nullptr;
}

FogScene *FogScene::GetSingleton()
{
  AssertFatal(smInstance, "FogScene: no scene");
  return smInstance;
}

bool FogScene::createLayer()
{
  // The new layer starts with the default heights, so values set by script on the old one do not
  // carry over.
  destroyLayer();
  layer = new FogLayer;
  layer->build(useObjGrid ? FogLayer::ObjectResolution : FogLayer::DetailResolution);
  return true;
}

void FogScene::destroyLayer()
{
  delete layer;
  layer = nullptr;
}

void FogScene::unfogObject(bf2terr::GridObject *object)
{
  if (!object || !layer)
    return;
  const F32 range = object->getSightRange();
  const SightGrid *sight = object->getSightGrid();
  if (range > 0.0f && sight)
    layer->reveal(object->getGridPosition(), range, *sight);
}

void FogScene::render()
{
  if (layer)
    layer->render();
}

// ---- script functions --------------------------------------------------------------

namespace {
FogScene *scene() { return FogScene::GetSingleton(); }
bool scriptBool(const char *text) { return !dStricmp(text, "true") || dAtoi(text) != 0; }
} // namespace

ConsoleFunction(fogUseObjGrid, void, 2, 2, "(bool) - builds the fog over the object grid (else the detail grid)")
{
  const bool useObjGrid = scriptBool(argv[1]);
  if (useObjGrid == scene()->useObjGrid)
    return;
  // Rebuilds the same layer, keeping its heights but dropping its reveals; the equality test above
  // spares them when the setting does not change.
  if (scene()->layer)
    scene()->layer->build(useObjGrid ? FogLayer::ObjectResolution : FogLayer::DetailResolution);
  scene()->useObjGrid = useObjGrid;
}

ConsoleFunction(fogSetVertexMin, void, 2, 2, "(height) - the fogged height")
{
  if (scene()->layer)
    scene()->layer->setFoggedHeight(F32(dAtof(argv[1])));
}

ConsoleFunction(fogSetVertexMax, void, 2, 2, "(height) - the revealed height")
{
  if (scene()->layer)
    scene()->layer->setRevealedHeight(F32(dAtof(argv[1])));
}

ConsoleFunction(fogSetFunction, void, 2, 2, "(function)") { scene()->function = dAtoi(argv[1]); }
ConsoleFunction(fogSetStartDistance, void, 2, 2, "(distance)") { scene()->startDistance = F32(dAtof(argv[1])); }
ConsoleFunction(fogSetEndDistance, void, 2, 2, "(distance)") { scene()->endDistance = F32(dAtof(argv[1])); }
ConsoleFunction(fogCreate, void, 1, 1, "() - a new fog layer over the map") { scene()->createLayer(); }
ConsoleFunction(fogDestroy, void, 1, 1, "() - removes the fog layer") { scene()->destroyLayer(); }
