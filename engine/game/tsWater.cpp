/*
 * Draws animated water tiles and marks the detail cells under them. Each of the three kinds has
 * one shared state with its frames, colour and period, which scripts fill in. A frame's drawing
 * runs through the hooks: setupRender binds the kind's texture and blending, renderObject draws
 * bare quads that rely on it, and advanceFrame steps the animation and undoes the setup. onAdd and
 * onRemove keep the grids in step, working together with TSCliff through the cells' state, water
 * and walkOnly fields.
 */
#include "game/tsWater.h"

#include "collision/collision.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/gameManagers.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "terrain/clientGrid.h"
#include "terrain/terGrid.h"
#include "terrain/terrGameData.h"

IMPLEMENT_CONOBJECT(TSWater);
IMPLEMENT_CONOBJECT(TSShallowWater);
IMPLEMENT_CONOBJECT(TSDeepWater);
IMPLEMENT_CONOBJECT(TSFreeWater);

F32 TSWater::smSquareSize = 4.0f;
// One index and one timestamp serve all three kinds, so whichever kind first exceeds its own
// period moves the frame for the others too.
S32 TSWater::smFrameIndex = 0;
U32 TSWater::smLastAdvance = 0;

namespace {

// Index 0 shallow, 1 deep, 2 free. The colours are set here once: making a
// tile keeps whatever scripts or a saved game gave its kind.
TSWater::KindState gKinds[3] = {
    TSWater::KindState(ColorF(1.0f, 1.0f, 1.0f, 0.6f)),
    TSWater::KindState(ColorF(1.0f, 1.0f, 1.0f, 1.0f)),
    TSWater::KindState(ColorF(1.0f, 1.0f, 1.0f, 0.6f)),
};
// There is room for one viewport only, so each setupRender must be followed by the same kind's
// advanceFrame before the next kind is set up.
RectI gSavedViewport;

constexpr const char *kDefaultBaseName = "game/data/water/A_Water";

StringTableEntry baseNameOf(TSWater::KindState &state)
{
  if (!state.baseName)
    state.baseName = StringTable->insert(kDefaultBaseName);
  return state.baseName;
}

} // namespace

TSWater::TSWater()
{
  mTypeMask |= StaticObjectType | WaterObjectType;
  mNetFlags = IsGhost;
}

void TSWater::initPersistFields()
{
  Parent::initPersistFields();
  addField("mark", TypeBool, Offset(mark, TSWater));
  addField("points", TypePoint2IVector, Offset(points, TSWater));
}

void TSWater::consoleInit() {}

StringTableEntry TSWater::kindBaseName(S32 kind)
{
  KindState *state = kindState(kind);
  return state ? baseNameOf(*state) : nullptr;
}

TSWater::KindState *TSWater::kindState(S32 kind)
{
  switch (kind) {
  case Shallow:
    return &gKinds[0];
  case Deep:
    return &gKinds[1];
  case Free:
    return &gKinds[2];
  default:
    return nullptr;
  }
}

S32 TSWater::getRenderSortType() const
{
  switch (getWaterType()) {
  case Shallow:
    return SceneRenderImage::ShallowWater;
  case Deep:
    return SceneRenderImage::DeepWater;
  case Free:
    return SceneRenderImage::FreeWater;
  default:
    return SceneRenderImage::Begin;
  }
}

U32 TSWater::getFramePeriod() const
{
  const KindState *state = kindState(getWaterType());
  return state ? state->framePeriod : 200;
}

ColorF TSWater::getColor() const
{
  const KindState *state = kindState(getWaterType());
  return state ? state->color : ColorF(1.0f, 1.0f, 1.0f, 1.0f);
}

bool TSWater::isSquareMarked(const Point2I &square) const
{
  for (const Point2I &p : points)
    if (p == square)
      return true;
  return false;
}

// ---- the detail cells ------------------------------------------------------------

void TSWater::detailCells(S32 &x0, S32 &y0, S32 &x1, S32 &y1) const
{
  const Point3F position = getPosition();
  const Point2I c = worldToDetailCell(position.x, position.y);
  const RectI rect = getDetailGridRect();
  // A tile covers 4 by 4 cells from its origin's cell, cut to the grid. With a grid starting at 0,
  // an origin at cell -2 leaves cells 0 and 1 on that axis.
  x0 = c.x > rect.point.x ? c.x : rect.point.x;
  y0 = c.y > rect.point.y ? c.y : rect.point.y;
  x1 = c.x + 4 < rect.extent.x ? c.x + 4 : rect.extent.x;
  y1 = c.y + 4 < rect.extent.y ? c.y + 4 : rect.extent.y;
}

bool TSWater::onAdd()
{
  if (!Parent::onAdd())
    return false;
  const F32 s = smSquareSize;
  mObjBox = Box3F(0.0f, 0.0f, -0.5f, s, s, 0.5f);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  if (detGrid *grid = getDetailGrid()) {
    S32 x0, y0, x1, y1;
    detailCells(x0, y0, x1, y1);
    for (S32 y = y0; y < y1; ++y)
      for (S32 x = x0; x < x1; ++x) {
        bf2terr::detailTile *tile = grid->getTile(x, y);
        tile->water = 1;
        // Only a cell in state 3 becomes restricted. One closed by a cliff is in state 0 and stays
        // closed, but its water mark tells TSCliff::onRemove how to reopen it.
        if (tile->state == 3) {
          tile->state = 1;
          tile->walkOnly = 1;
        }
      }
  }
  // The client's copy marks the water on the client's own grid.
  if (isClientObject()) {
    const Point2I c = worldToDetailCell(getPosition().x, getPosition().y);
    bf2terr::markClientCells(S32(getId()), bf2terr::ClientCells::Water, RectI(c.x, c.y, 4, 4));
  }
  return true;
}

void TSWater::onRemove()
{
  bf2terr::clearClientCells(S32(getId()));
  removeFromScene();
  Parent::onRemove();
  if (detGrid *grid = getDetailGrid()) {
    S32 x0, y0, x1, y1;
    detailCells(x0, y0, x1, y1);
    for (S32 y = y0; y < y1; ++y)
      for (S32 x = x0; x < x1; ++x) {
        bf2terr::detailTile *tile = grid->getTile(x, y);
        tile->water = 0;
        // A cliff clears walkOnly on the cells it closes, so this test leaves them shut. An
        // occupied cell loses its water mark but keeps its state.
        if (tile->occupants.empty() && tile->walkOnly) {
          tile->walkOnly = 0;
          tile->state = 3;
        }
      }
  }
}

void TSWater::inspectPostApply()
{
  Parent::inspectPostApply();
  setDirtyBits(UpdateMask);
}

// ---- network form ----------------------------------------------------------------

U32 TSWater::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & UpdateMask)) {
    stream->write(U8(mark ? 1 : 0));
    // The count is sent in one byte and the loop uses the same reduced number, so writer and
    // reader agree. Up to 255 points go out in full.
    const U32 count = U32(points.size()) % 256;
    stream->write(U8(count));
    for (U32 k = 0; k < count; ++k) {
      stream->write(points[k].x);
      stream->write(points[k].y);
    }
    stream->writeAffineTransform(mObjToWorld);
  }
  return retMask;
}

void TSWater::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // A clear flag means nothing more was written here, so reading on would eat into the data that
  // follows.
  if (!stream->readFlag())
    return;
  U8 marked = 0, count = 0;
  stream->read(&marked);
  stream->read(&count);
  mark = marked != 0;
  points.setSize(count);
  for (U32 k = 0; k < count; ++k) {
    stream->read(&points[k].x);
    stream->read(&points[k].y);
  }
  MatrixF transform(true);
  stream->readAffineTransform(transform);
  setTransform(transform);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
}

bool TSWater::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  F32 t;
  Point3F normal;
  // The test is against mObjBox, one unit high around the surface, so start and end must be in
  // object space. On a miss info is left unwritten.
  if (!mObjBox.collideLine(start, end, t, normal) || t < 0.0f || t > 1.0f)
    return false;
  info->object = this;
  info->t = t;
  info->point = start + (end - start) * t;
  info->normal = normal;
  return true;
}

// ---- drawing ---------------------------------------------------------------------

bool TSWater::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = getRenderSortType();
  state->insertRenderImage(image);
  return false;
}

void TSWater::renderObject(SceneState *, SceneRenderImage *)
{
  // The quad lies at z 0, the middle of the box, and sets no texture or colour of its own. Texture
  // v runs against y: the edge at y = s has v 0.
  const F32 s = smSquareSize;
  glPushMatrix();
  dglMultMatrix(&mObjToWorld);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f), glVertex3f(0.0f, s, 0.0f);
  glTexCoord2f(1.0f, 0.0f), glVertex3f(s, s, 0.0f);
  glTexCoord2f(1.0f, 1.0f), glVertex3f(s, 0.0f, 0.0f);
  glTexCoord2f(0.0f, 1.0f), glVertex3f(0.0f, 0.0f, 0.0f);
  glEnd();
  glPopMatrix();
}

void TSWater::setupRender(S32 kind, SceneState *state)
{
  KindState *k = kindState(kind);
  if (!k)
    return;
  // Cleared first, so that if no frame is loaded advanceFrame finds nothing to undo.
  k->renderSetUp = false;
  if (smFrameIndex < 0 || smFrameIndex >= FrameCount || !k->frames[smFrameIndex])
    return;
  gSavedViewport = state->beginObjectProjection(nullptr);
  glBindTexture(GL_TEXTURE_2D, k->frames[smFrameIndex].getGLTexture());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Modulate multiplies the texture by the colour set below; with plain replacement the kind's
  // colour would not show.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glColor4f(k->color.red, k->color.green, k->color.blue, k->color.alpha);
  k->renderSetUp = true;
}

void TSWater::advanceFrame(S32 kind, U32 now)
{
  KindState *k = kindState(kind);
  if (!k)
    return;
  // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps: last
  // 0xFFFFFFF0 and now 0x10 give 32.
  if (!EngineMain::isGamePaused() && now - smLastAdvance > k->framePeriod) {
    ++smFrameIndex;
    // An empty slot ends the cycle, so with frames 0 to 4 loaded, index 5 goes back to 0.
    if (smFrameIndex >= FrameCount || !k->frames[smFrameIndex])
      smFrameIndex = 0;
    smLastAdvance = now;
  }
  // Outside the pause test, so the GL state is undone even when the animation stands still.
  if (k->renderSetUp) {
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    SceneState::endObjectProjection(gSavedViewport);
    k->renderSetUp = false;
  }
}

void TSWater::setFrameIndex(S32 index, U32 lastAdvance)
{
  smFrameIndex = index;
  smLastAdvance = lastAdvance;
}

// ---- frames ----------------------------------------------------------------------

void TSWater::releaseFrames(S32 kind)
{
  if (KindState *k = kindState(kind))
    for (TextureHandle &frame : k->frames)
      frame = TextureHandle();
}

void TSWater::loadFrames(S32 kind)
{
  KindState *k = kindState(kind);
  if (!k)
    return;
  // Old frames go first; otherwise a shorter new set would leave some of them behind its last
  // frame.
  releaseFrames(kind);
  const char *base = baseNameOf(*k);
  for (S32 n = 0; n < FrameCount; ++n) {
    char name[1024], stem[1024];
    dSprintf(stem, sizeof(stem), "%s%.2d", base, n);
    dSprintf(name, sizeof(name), "%s.JPG", stem);
    GBitmap *bitmap = TextureManager::loadBitmapFile(stem, false);
    // The first missing number ends the set. Numbers have two digits, so n = 3 looks for the base
    // name followed by 03.
    if (!bitmap)
      break;
    k->frames[n] = TextureHandle(name, bitmap, TexKeepBitmap, false);
  }
}

// ---- scene hooks -------------------------------------------------

namespace {

template <S32 Kind> void setupKind(SceneState *state) { TSWater::setupRender(Kind, state); }
template <S32 Kind> void advanceKind() { TSWater::advanceFrame(Kind, Platform::getRealMilliseconds()); }

SceneObject *makeWater(S32 kind, F32 squareSize)
{
  // Set before the tile exists because onAdd sizes its box from it. The value is shared, so the
  // last call counts for all tiles drawn.
  TSWater::smSquareSize = squareSize;
  switch (kind) {
  case TSWater::Shallow:
    return new TSShallowWater;
  case TSWater::Deep:
    return new TSDeepWater;
  case TSWater::Free:
    return new TSFreeWater;
  default:
    return nullptr;
  }
}

struct Registration {
  Registration()
  {
    TerrainGameData::smWaterFactory = makeWater;
    // The hook slots run free, shallow, deep, whereas gKinds runs shallow, deep, free; the two
    // indexes must not be mixed.
    WaterRenderHooks &hooks = waterRenderHooks();
    hooks.setupRender[0] = setupKind<TSWater::Free>;
    hooks.setupRender[1] = setupKind<TSWater::Shallow>;
    hooks.setupRender[2] = setupKind<TSWater::Deep>;
    hooks.advanceFrame[0] = advanceKind<TSWater::Free>;
    hooks.advanceFrame[1] = advanceKind<TSWater::Shallow>;
    hooks.advanceFrame[2] = advanceKind<TSWater::Deep>;
  }
} gRegistration;

} // namespace

// ---- script functions ------------------------------------------------------------

ConsoleFunction(KVGInitWaterTextures, void, 4, 4, "")
{
  TSWater::KindState *k = TSWater::kindState(dAtoi(argv[1]));
  if (!k)
    return;
  k->framePeriod = U32(dAtoi(argv[2]));
  k->baseName = StringTable->insert(argv[3]);
  // Must come last: loadFrames builds the file names from the baseName just set.
  TSWater::loadFrames(dAtoi(argv[1]));
}

ConsoleFunction(KVGUninitWaterTextures, void, 1, 1, "")
{
  // Only the textures go; base name, period and colour stay for a later load.
  for (S32 kind = TSWater::Shallow; kind <= TSWater::Free; ++kind)
    TSWater::releaseFrames(kind);
}

ConsoleFunction(KVGSetWaterAlpha, void, 3, 3, "")
{
  if (TSWater::KindState *k = TSWater::kindState(dAtoi(argv[1])))
    k->color.alpha = F32(dAtof(argv[2]));
}

ConsoleFunction(KVGGetWaterAlpha, F32, 2, 2, "")
{
  const TSWater::KindState *k = TSWater::kindState(dAtoi(argv[1]));
  return k ? k->color.alpha : 0.0f;
}

ConsoleFunction(KVGSetWaterColor, void, 5, 6, "")
{
  TSWater::KindState *k = TSWater::kindState(dAtoi(argv[1]));
  if (!k)
    return;
  k->color.red = F32(dAtof(argv[2]));
  k->color.green = F32(dAtof(argv[3]));
  k->color.blue = F32(dAtof(argv[4]));
  // argc counts the function name, so 5 means kind and three colours, and the alpha is kept.
  if (argc > 5)
    k->color.alpha = F32(dAtof(argv[5]));
}
