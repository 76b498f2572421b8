// The shadow pages and the waiting shadow draws.
#include "game/shadowBatch.h"

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/textureHandle.h"
#include "game/shadow.h"
#include "game/shapeBase.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "ts/tsMesh.h"

namespace ShadowBatch {

bool Packer::place(S32 side, S32 &cellX, S32 &cellY)
{
  if (side > pageSize)
    return false;
  if (x + side > pageSize) {
    x = 0;
    y += shelf;
    shelf = 0;
  }
  if (y + side > pageSize)
    return false;
  cellX = x;
  cellY = y;
  x += side;
  shelf = side > shelf ? side : shelf;
  return true;
}

namespace {

constexpr S32 PageSize = 1024;
// Past this many pages in one frame the first is filled again (the driver
// then waits for the draws that read it).
constexpr S32 MaxPages = 16;
// A run is cut past this many vertices: on llvmpipe runs of thousands cost
// more than the draws they saved (a piece of a draw with one triangle to
// clip goes whole down its slow path).
constexpr U32 MaxRunVertices = 256;

// A bitmap's texels in a page: which version sits in the cell at (x, y).
struct Cell {
  const GBitmap *bitmap;
  U32 version;
  S32 x, y;
  bool operator==(const Cell &other) const
  {
    return bitmap == other.bitmap && version == other.version && x == other.x && y == other.y;
  }
};

struct Page {
  TextureHandle *texture = nullptr;
  GBitmap *bitmap = nullptr; // kept by the texture when there is one
  S32 genericX = -1, genericY = -1;
  bool dirty = false;
  // The cells in the order they were filled since the page was opened: the
  // first `reused` of them are the ones of this filling so far.
  Vector<Cell> cells;
  S32 reused = 0;
};

// A run of shadows drawn with the same projection, modelview and viewport:
// one driver draw. Its vertices are in the modelview's space (each shadow's
// light matrix applied on the processor), its colours per vertex (a faded
// shadow's constant one too) and its indices count from its first vertex.
struct Draw {
  F32 projection[16];
  F32 modelview[16];
  GLint viewport[4];
  U32 vertexBase, vertexCount, indexBase, indexCount;

  bool sameView(const Draw &other) const
  {
    return dMemcmp(projection, other.projection, sizeof(projection)) == 0 &&
           dMemcmp(modelview, other.modelview, sizeof(modelview)) == 0 &&
           dMemcmp(viewport, other.viewport, sizeof(viewport)) == 0;
  }
};

Vector<Page *> gPages;
S32 gPage = -1;
Packer gPacker;
U32 gFrame = 0;
S32 gDeferring = 0;
Vector<Draw> gDraws;
U32 gShadows = 0; // waiting in gDraws
Vector<Point3F> gVertices;
Vector<Point2F> gTexCoords;
Vector<F32> gColors;
Vector<U32> gIndices;

Page *makePage()
{
  Page *page = new Page;
  page->bitmap = new GBitmap(PageSize, PageSize, false, GBitmap::FormatIntensity8);
  dMemset(page->bitmap->getWritableBits(), 0, size_t(PageSize) * size_t(PageSize));
  if (TextureManager::isCreated()) {
    page->texture = new TextureHandle(nullptr, page->bitmap, TexKeepBitmap, true);
    if (!page->texture->isValid()) {
      delete page->texture;
      page->texture = nullptr;
    }
  }
  return page;
}

void freePage(Page *page)
{
  if (page->texture)
    delete page->texture; // and the bitmap it keeps
  else
    delete page->bitmap;
  delete page;
}

// The next page to fill: a new one while there may be more, else the first.
void openNextPage()
{
  gPage = gPage + 1 < MaxPages ? gPage + 1 : 0;
  if (gPage >= gPages.size())
    gPages.push_back(makePage());
  gPages[gPage]->genericX = gPages[gPage]->genericY = -1;
  gPages[gPage]->reused = 0;
  gPacker.pageSize = PageSize;
  gPacker.reset();
}

// The bitmap into its cell at (x, y) with a one-texel rim repeating its edge.
void copyIntoCell(const GBitmap *bitmap, Page &page, S32 x, S32 y)
{
  const S32 side = S32(bitmap->getWidth());
  const U8 *src = bitmap->getBits();
  U8 *dst = page.bitmap->getWritableBits();
  for (S32 row = -1; row <= side; row++) {
    const S32 from = row < 0 ? 0 : row >= side ? side - 1 : row;
    const U8 *in = src + from * side;
    U8 *out = dst + (y + 1 + row) * PageSize + x;
    out[0] = in[0];
    dMemcpy(out + 1, in, side);
    out[side + 1] = in[side - 1];
  }
  page.dirty = true;
}

// The bitmap's version into the cell, unless the page holds it there from
// the last time it was filled in the same order.
void fillCell(const GBitmap *bitmap, U32 version, Page &page, S32 x, S32 y)
{
  const Cell cell{bitmap, version, x, y};
  if (page.reused < page.cells.size() && page.cells[page.reused] == cell) {
    page.reused++;
    return;
  }
  // Cells after this one were packed behind it: their texels no longer count.
  page.cells.setSize(U32(page.reused));
  page.cells.push_back(cell);
  page.reused++;
  copyIntoCell(bitmap, page, x, y);
}

// Where the bitmap sits in the open page; a new page when it has no room
// (the draws waiting on the full one are made first).
void placeBitmap(const GBitmap *bitmap, U32 version, S32 &cellX, S32 &cellY)
{
  if (gFrame != renderFrameNumber || gPage < 0) {
    flush();
    gFrame = renderFrameNumber;
    gPage = -1;
    openNextPage();
  }
  const bool generic = bitmap == Shadow::genericBitmap();
  Page *page = gPages[gPage];
  if (generic && page->genericX >= 0) {
    cellX = page->genericX;
    cellY = page->genericY;
    return;
  }
  const S32 side = S32(bitmap->getWidth()) + 2;
  if (!gPacker.place(side, cellX, cellY)) {
    flush();
    openNextPage();
    page = gPages[gPage];
    gPacker.place(side, cellX, cellY);
  }
  fillCell(bitmap, version, *page, cellX, cellY);
  if (generic) {
    page->genericX = cellX;
    page->genericY = cellY;
  }
}

void beginDeferring() { gDeferring++; }
void endDeferring()
{
  flush();
  if (gDeferring > 0)
    gDeferring--;
}

} // namespace

void add(const Item &item)
{
  const GBitmap *bitmap = item.bitmap ? item.bitmap : Shadow::genericBitmap();
  const Vector<Point3F> &vertices = *item.vertices;
  if (!bitmap || bitmap->getWidth() != bitmap->getHeight() || item.polys->empty() || vertices.empty() ||
      item.texCoords->size() != vertices.size())
    return;
  S32 cellX = 0, cellY = 0;
  placeBitmap(bitmap, item.bitmap ? item.bitmapVersion : 0, cellX, cellY);

  Draw draw;
  glGetFloatv(GL_PROJECTION_MATRIX, draw.projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, draw.modelview);
  glGetIntegerv(GL_VIEWPORT, draw.viewport);
  const U32 base = U32(gVertices.size());
  const U32 count = U32(vertices.size());
  const bool joins =
      !gDraws.empty() && gDraws.last().vertexCount + count <= MaxRunVertices && gDraws.last().sameView(draw);
  if (!joins) {
    draw.vertexBase = base;
    draw.vertexCount = 0;
    draw.indexBase = U32(gIndices.size());
    draw.indexCount = 0;
    gDraws.push_back(draw);
  }
  Draw &run = gDraws.last();
  gShadows++;
  const U32 rebase = base - run.vertexBase;

  gVertices.setSize(base + count);
  gTexCoords.setSize(base + count);
  gColors.setSize((base + count) * 4);
  Point3F *position = gVertices.address() + base;
  Point2F *texCoord = gTexCoords.address() + base;
  F32 *color = gColors.address() + base * 4;
  const MatrixF &light = *item.lightMatrix;
  // The texture coordinates in the cell; a clamped texture repeats its edge
  // past half a texel out, as the rim does.
  const F32 side = F32(bitmap->getWidth());
  const F32 inv = 1.0f / F32(PageSize);
  const F32 lo = -0.5f / side, hi = 1.0f + 0.5f / side;
  const bool kept = item.worldVertices && U32(item.worldVertices->size()) == count;
  if (kept)
    dMemcpy(position, item.worldVertices->address(), count * sizeof(Point3F));
  for (U32 i = 0; i < count; i++) {
    if (!kept)
      light.mulP(vertices[i], position[i]);
    const Point2F &t = (*item.texCoords)[i];
    const F32 s = t.x < lo ? lo : t.x > hi ? hi : t.x;
    const F32 u = t.y < lo ? lo : t.y > hi ? hi : t.y;
    texCoord[i].set((F32(cellX + 1) + s * side) * inv, (F32(cellY + 1) + u * side) * inv);
  }
  const F32 alpha = TSMesh::smRender.overrideFade;
  if (alpha >= 1.0f) {
    const U32 given = U32(item.colors->size()) < count * 4 ? U32(item.colors->size()) : count * 4;
    dMemcpy(color, item.colors->address(), given * sizeof(F32));
    dMemset(color + given, 0, (count * 4 - given) * sizeof(F32));
  } else {
    for (U32 i = 0; i < count * 4; i++)
      color[i] = alpha;
  }
  // Each convex polygon as a fan of triangles from its first vertex.
  const U32 indexStart = U32(gIndices.size());
  for (const ClippedPolyList::Poly &poly : *item.polys) {
    if (poly.vertexCount < 3 || poly.vertexStart + poly.vertexCount > count)
      continue;
    const U32 first = poly.vertexStart + rebase;
    for (U32 v = 2; v < poly.vertexCount; v++) {
      gIndices.push_back(first);
      gIndices.push_back(first + v - 1);
      gIndices.push_back(first + v);
    }
  }
  run.vertexCount += count;
  run.indexCount += U32(gIndices.size()) - indexStart;
  if (gDeferring == 0)
    flush();
}

void flush()
{
  if (gDraws.empty())
    return;
  Page *page = gPage >= 0 && gPage < gPages.size() ? gPages[gPage] : nullptr;
  if (page && page->dirty && page->texture) {
    page->texture->refresh();
    page->dirty = false;
  }
  F32 projection[16], modelview[16];
  GLint viewport[4];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;

  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, page && page->texture ? page->texture->getGLTexture() : 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2, -2);
  glEnableClientState(GL_COLOR_ARRAY);
  const bool lock = dglGLPrefs().compiledVertexArray;
  for (const Draw &d : gDraws) {
    if (d.indexCount == 0)
      continue;
    glViewport(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(d.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(d.modelview);
    glVertexPointer(3, GL_FLOAT, 0, gVertices.address() + d.vertexBase);
    glTexCoordPointer(2, GL_FLOAT, 0, gTexCoords.address() + d.vertexBase);
    glColorPointer(4, GL_FLOAT, 0, gColors.address() + d.vertexBase * 4);
    if (lock)
      glLockArraysEXT(0, GLsizei(d.vertexCount));
    glDrawElements(GL_TRIANGLES, GLsizei(d.indexCount), GL_UNSIGNED_INT, gIndices.address() + d.indexBase);
    if (lock)
      glUnlockArraysEXT();
  }
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview);

  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (lighting)
    glEnable(GL_LIGHTING);
  // Many shadows at once go to the driver now, so that a renderer that
  // draws in a later step starts on them while the next page fills.
  if (gShadows >= 64)
    glFlush();

  gShadows = 0;
  gDraws.clear();
  gVertices.clear();
  gTexCoords.clear();
  gColors.clear();
  gIndices.clear();
}

void install()
{
  // Once: later hooks chain onto these.
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  DeferredDrawHooks &h = deferredDrawHooks();
  h.begin = beginDeferring;
  h.flush = flush;
  h.end = endDeferring;
}

void release()
{
  gShadows = 0;
  gDraws.clear();
  gVertices.clear();
  gTexCoords.clear();
  gColors.clear();
  gIndices.clear();
  for (Page *page : gPages)
    freePage(page);
  gPages.clear();
  gPage = -1;
}

} // namespace ShadowBatch
