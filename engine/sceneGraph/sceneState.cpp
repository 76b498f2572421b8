/*
 * Holds one view of a frame: its frustum, fog and zone table, and the images to draw in it. A
 * caller takes an image from the shared pool with allocRenderImage, fills it and passes it to
 * insertRenderImage, which files it by kind. renderImages then drops empty images, sorts the rest
 * and goes through opaque, begin, water, tree-sorted translucent and end images in that order.
 * Deferred draws are flushed before an image that cannot wait behind them. The pool serves all
 * states, so it may be rewound only when no state still needs its images.
 */
#include "sceneGraph/sceneState.h"

#include <algorithm>

#include "dgl/dgl.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/sceneObject.h"
#include "platform/hookList.h"

namespace {

// The pool of render images and the index of the next free one.
Vector<SceneRenderImage *> gPool;
// Images below this index are handed out; those from it on are free to reuse.
U32 gPoolCursor = 0;
constexpr U32 c_poolGrowth = 256;

// The pool holds pointers, so growing it never moves an image that a state already refers to.
void growPool()
{
  for (U32 i = 0; i < c_poolGrowth; i++)
    gPool.push_back(new SceneRenderImage);
}

// Sort type decides first and the texture key second, so images of one type with equal keys end up
// side by side.
bool opaqueBefore(const SceneRenderImage *a, const SceneRenderImage *b)
{
  if (a->sortType != b->sortType)
    return a->sortType < b->sortType;
  return a->textureSortKey < b->textureSortKey;
}

// Orders the points of one leaf back to front. At equal distance an image with tieBreaker set is
// drawn first, and so lies under the other.
bool pointFartherFirst(const SceneRenderImage *a, const SceneRenderImage *b)
{
  if (a->pointDist != b->pointDist)
    return a->pointDist > b->pointDist;
  return a->tieBreaker && !b->tieBreaker;
}

} // namespace

// A static local is built at the first call, so code running during static initialisation in
// another file can already set hooks.
WaterRenderHooks &waterRenderHooks()
{
  static WaterRenderHooks hooks;
  return hooks;
}

DeferredDrawHooks &deferredDrawHooks()
{
  static DeferredDrawHooks hooks;
  return hooks;
}


// ---- construction ---------------------------------------------------------------------

SceneState::SceneState(SceneState *parent, U32 zoneCount, F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane,
                       F64 farPlane, const RectI &viewport, const Point3F &camera, const MatrixF &modelview,
                       F32 fogDistance, F32 visibleDistance, const ColorF &fogColor, U32 fogVolumeCount,
                       FogVolume *fogVolumes, const TextureHandle &environmentMap, F32 visibilityFactor)
    : mCameraPosition(camera), mNearPlane(nearPlane), mFarPlane(farPlane), mVisibilityFactor(visibilityFactor),
      mParent(parent), mFogColor(fogColor), mFogDistance(fogDistance), mVisibleDistance(visibleDistance),
      mFogVolumeCount(fogVolumeCount), mFogVolumes(fogVolumes), mEnvironmentMap(environmentMap),
      mModelview(modelview)
{
  mZoneStates.setSize(zoneCount);
  for (ZoneState &zone : mZoneStates)
    zone = ZoneState();
  // The order left, right, bottom, top holds for every frustum array here.
  mBaseZoneState.frustum[0] = left;
  mBaseZoneState.frustum[1] = right;
  mBaseZoneState.frustum[2] = bottom;
  mBaseZoneState.frustum[3] = top;
  mBaseZoneState.viewport = viewport;

  mTranslucentTree.reserve(64);
  mOpaqueImages.reserve(128);
  mPlaneImages.reserve(128);
  mPointImages.reserve(128);
  for (Vector<SceneRenderImage *> *list :
       {&mBeginImages, &mFreeWaterImages, &mShallowWaterImages, &mDeepWaterImages, &mEndImages})
    list->reserve(32);
  // The root starts as a leaf, which is recognised by front being LeafMark. Node 0 has to exist
  // before anything is inserted or drawn.
  mTranslucentTree.push_back({PlaneF(0, 0, 1, 0), nullptr, LeafMark, LeafMark, nullptr});
  // Reads the camera height, fog distances and volumes set by the initialisers. The bands are
  // worked out once, so a volume changed later does not alter them.
  buildFogBands();
}

// A state owns its children, so deleting the top state ends the whole tree. Render images stay
// with the pool.
SceneState::~SceneState()
{
  for (SceneState *child : mChildren)
    delete child;
}

// With a non-null owner, renderImages clips at this portal's plane and does not hold the terrain
// back.
void SceneState::setPortal(SceneObject *owner, S32 portalIndex)
{
  mPortalOwner = owner;
  mPortalIndex = portalIndex;
}

void SceneState::addPortalTransform(SceneObject *owner, U32 portalIndex, U32 zone, const Point3F &traverseStart,
                                    bool flipCull)
{
  mTransformPortals.push_back({owner, portalIndex, zone, traverseStart, flipCull});
}

// ---- fog ------------------------------------------------------------------------------

void SceneState::buildFogBands()
{
  // Maps the stretch from fog distance to visible distance onto 0 to 1 for computeFogFactor. When
  // both are equal, the fixed 1000 avoids a division by zero.
  mFogScale = mVisibleDistance == mFogDistance ? 1000.0f : 1.0f / (mVisibleDistance - mFogDistance);
  mUpFogBands.clear();
  mDownFogBands.clear();
  if (!mFogVolumes || mFogVolumeCount == 0)
    return;

  // The volumes by height, lowest first.
  U32 order[3] = {0, 1, 2};
  // The order array has room for three volumes, so further ones are ignored.
  const U32 count = mFogVolumeCount < 3 ? mFogVolumeCount : 3;
  std::sort(order, order + count, [this](U32 a, U32 b) { return mFogVolumes[a].minHeight < mFogVolumes[b].minHeight; });
  const F32 z = mCameraPosition.z;
  // Fog gained per unit of path inside the volume. A percentage of 1 over a visible distance of
  // 200, at visibility factor 1, gives 0.005, so 100 units of path add 0.5.
  auto factorOf = [this](const FogVolume &v) { return v.percentage / (v.visibleDistance * mVisibilityFactor); };

  // Upward, volumes that end at or below the camera are passed over. The rest become slabs stacked
  // from the camera, clear gaps included: from height 0, a volume from 20 to 50 gives a clear band
  // of 20 and a fog band of 30.
  U32 first = 0;
  while (first < count && !(mFogVolumes[order[first]].maxHeight > z))
    first++;
  // prev is the height reached so far. A camera at 30 inside a volume from 20 to 50 therefore
  // starts with a fog band of 20, only the part above it.
  F32 prev = z;
  for (U32 i = first; i < count; i++) {
    const FogVolume &v = mFogVolumes[order[i]];
    if (prev < v.minHeight) {
      mUpFogBands.push_back({false, v.minHeight - prev, 0.0f, v.color});
      prev = v.minHeight;
    }
    mUpFogBands.push_back({true, v.maxHeight - prev, factorOf(v), v.color});
    prev = v.maxHeight;
  }

  // Downward the walk starts at the highest volume that begins below the camera. At 30 in the
  // volume from 20 to 50 it gives a fog band of 10.
  S32 last = S32(count) - 1;
  while (last >= 0 && !(mFogVolumes[order[last]].minHeight < z))
    last--;
  prev = z;
  for (S32 i = last; i >= 0; i--) {
    const FogVolume &v = mFogVolumes[order[i]];
    if (prev > v.maxHeight) {
      mDownFogBands.push_back({false, prev - v.maxHeight, 0.0f, v.color});
      prev = v.maxHeight;
    }
    mDownFogBands.push_back({true, prev - v.minHeight, factorOf(v), v.color});
    prev = v.minHeight;
  }
}

F32 SceneState::computeFogFactor(F32 distance, F32 heightDifference) const
{
  F32 haze = 0.0f;
  if (distance > mFogDistance) {
    if (distance > mVisibleDistance)
      return 1.0f;
    // t runs from -1 at the fog distance to 0 at the visible distance, so the haze rises quickly
    // and levels off at 1. With distances 250 and 500, a point at 375 has t = -0.5 and haze 0.75.
    const F32 t = (distance - mFogDistance) * mFogScale - 1.0f;
    haze = 1.0f - t * t;
  }
  const Vector<FogBand> &bands = heightDifference >= 0.0f ? mUpFogBands : mDownFogBands;
  F32 dz = heightDifference >= 0.0f ? heightDifference : -heightDifference;
  F32 d = distance;
  for (const FogBand &band : bands) {
    // The path ends within this band, so all its remaining length counts here. In a band of
    // positive thickness this also catches a level path, whose dz of 0 must not reach the division
    // below.
    if (dz < band.cap) {
      if (band.isFog)
        haze += d * band.factor;
      break;
    }
    // Path length is shared out by height. A path of 100 units that climbs 20 spends 25 units in a
    // band 5 thick; 75 units and a climb of 15 go on to the next band.
    const F32 inside = d * band.cap / dz;
    if (band.isFog)
      haze += inside * band.factor;
    d -= inside;
    dz -= band.cap;
  }
  return haze > 1.0f ? 1.0f : haze;
}

// ---- the pool -------------------------------------------------------------------------

SceneRenderImage *SceneState::allocRenderImage()
{
  if (gPoolCursor >= U32(gPool.size()))
    growPool();
  SceneRenderImage *image = gPool[gPoolCursor++];
  // The images after it are written soon: ask for their lines now.
  constexpr U32 c_poolAhead = 4;
  // The bounds check matters because the pool may end sooner. The second prefetch argument asks
  // for the lines for writing, and the step of 64 bytes walks over the whole image.
  if (gPoolCursor + c_poolAhead < U32(gPool.size())) {
    const char *ahead = reinterpret_cast<const char *>(gPool[gPoolCursor + c_poolAhead]);
    for (size_t at = 0; at < sizeof(SceneRenderImage); at += 64)
      __builtin_prefetch(ahead + at, 1);
  }
  // A reused image keeps its old contents, and only these fields are reset. The caller must set
  // obj, and also poly, plane and polyArea where the image's kind is sorted by them.
  image->isTranslucent = false;
  image->tieBreaker = false;
  image->textureSortKey = 0;
  image->sortType = SceneRenderImage::Normal;
  image->ownerIndex = -1;
  image->ownerZone = -1;
  image->isEmpty = nullptr;
  image->emptyKey = 0;
  image->mayDefer = false;
  image->prepareDeferred = nullptr;
  image->warm = nullptr;
  return image;
}

void SceneState::resetRenderImagePool()
{
  gPoolCursor = 0;
  growPool();
}

// Frees nothing: the same images are handed out again and overwritten, so pointers from before the
// rewind no longer hold their old image.
void SceneState::rewindRenderImagePool() { gPoolCursor = 0; }

// Deletes the images themselves, so no state may draw one afterwards.
void SceneState::freeRenderImagePool()
{
  for (SceneRenderImage *image : gPool)
    delete image;
  gPool.clear();
  gPoolCursor = 0;
}

U32 SceneState::getRenderImagePoolSize() { return U32(gPool.size()); }

void SceneState::insertRenderImage(SceneRenderImage *image)
{
  // Opaque images share one list whatever their sort type; the type only takes effect in
  // opaqueBefore.
  if (!image->isTranslucent) {
    mOpaqueImages.push_back(image);
    return;
  }
  switch (image->sortType) {
  case SceneRenderImage::Point:
    mPointImages.push_back(image);
    break;
  case SceneRenderImage::Plane:
    mPlaneImages.push_back(image);
    break;
  case SceneRenderImage::Begin:
    mBeginImages.push_back(image);
    break;
  case SceneRenderImage::FreeWater:
    mFreeWaterImages.push_back(image);
    break;
  case SceneRenderImage::ShallowWater:
    mShallowWaterImages.push_back(image);
    break;
  case SceneRenderImage::DeepWater:
    mDeepWaterImages.push_back(image);
    break;
  case SceneRenderImage::End:
    mEndImages.push_back(image);
    break;
  default: // translucent Sky, Terrain, Normal or no kind: not drawn
    break;
  }
}

// ---- the translucent tree -------------------------------------------------------------

void SceneState::insertPlaneImage(U32 node, SceneRenderImage *image, bool owns)
{
  // An image that straddles a node's plane goes down both sides, so that its own plane divides
  // each of them. owns stays true along one path only, so the image is drawn once.
  for (;;) {
    if (mTranslucentTree[node].front == LeafMark) {
      const U16 front = U16(mTranslucentTree.size());
      mTranslucentTree.push_back({PlaneF(0, 0, 1, 0), nullptr, LeafMark, LeafMark, nullptr});
      mTranslucentTree.push_back({PlaneF(0, 0, 1, 0), nullptr, LeafMark, LeafMark, nullptr});
      // This reference is taken after both push_backs because they may move the nodes. The plane
      // further down is copied for the same reason, as the recursion adds nodes.
      TranslucentNode &leaf = mTranslucentTree[node];
      leaf.plane = image->plane;
      leaf.front = front;
      leaf.back = U16(front + 1);
      // Without an owned image the node still divides space but draws nothing.
      if (owns)
        leaf.planeImage = image;
      return;
    }
    const PlaneF plane = mTranslucentTree[node].plane;
    U32 inFront = 0;
    F32 sum = 0.0f;
    for (const Point3F &corner : image->poly) {
      const F32 d = plane.distToPlane(corner);
      sum += d;
      // A corner exactly on the plane counts as in front, so a coplanar image goes wholly to the
      // front side.
      inFront += d >= 0.0f;
    }
    if (inFront == 4) {
      node = mTranslucentTree[node].front;
    } else if (inFront == 0) {
      node = mTranslucentTree[node].back;
    } else {
      // The side holding more of the image draws it: corner distances of 3, 3, -1 and -1 sum to 4,
      // so the front owns it.
      const bool frontOwns = sum >= 0.0f;
      insertPlaneImage(mTranslucentTree[node].front, image, owns && frontOwns);
      owns = owns && !frontOwns;
      node = mTranslucentTree[node].back;
    }
  }
}

void SceneState::buildTranslucentTree()
{
  // Planes go in before points, since a leaf split later would become an inner node and the points
  // hung on it would not be drawn. renderImages has sorted the planes by area, so the largest
  // divide space first.
  for (SceneRenderImage *image : mPlaneImages)
    insertPlaneImage(0, image, true);
  for (SceneRenderImage *image : mPointImages) {
    U32 node = 0;
    while (mTranslucentTree[node].front != LeafMark)
      node = mTranslucentTree[node].plane.distToPlane(image->poly[0]) >= 0.0f ? mTranslucentTree[node].front
                                                                               : mTranslucentTree[node].back;
    // The link lies in the image itself, so an image can hang in one leaf only.
    image->next = mTranslucentTree[node].pointImages;
    mTranslucentTree[node].pointImages = image;
  }
}

// Draws back to front as seen from the camera: the far side by recursion, then the node's own
// image, then the near side by going round the loop.
void SceneState::renderTranslucentNode(U32 node)
{
  while (mTranslucentTree[node].front != LeafMark) {
    const TranslucentNode &n = mTranslucentTree[node];
    const bool cameraInFront = n.plane.distToPlane(mCameraPosition) >= 0.0f;
    renderTranslucentNode(cameraInFront ? n.back : n.front);
    if (n.planeImage)
      renderImage(n.planeImage);
    node = cameraInFront ? n.front : n.back;
  }
  Vector<SceneRenderImage *> leafImages;
  for (SceneRenderImage *image = mTranslucentTree[node].pointImages; image; image = image->next) {
    // The squared distance gives the same order without a square root.
    image->pointDist = (image->poly[0] - mCameraPosition).lenSquared();
    leafImages.push_back(image);
  }
  std::sort(leafImages.begin(), leafImages.end(), pointFartherFirst);
  for (SceneRenderImage *image : leafImages)
    renderImage(image);
}

// ---- drawing --------------------------------------------------------------------------

namespace {
bool gTerrainAfterDeferred = true;
} // namespace

void SceneState::setTerrainAfterDeferred(bool enabled) { gTerrainAfterDeferred = enabled; }

// Asks OpenGL, so a context must be current.
bool SceneState::hasStencil()
{
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  return bits > 0;
}

void SceneState::flushDeferredDraws()
{
  // The queued batch goes out first, because the images held back in mAfterDeferred are meant to
  // be depth-tested against it.
  if (deferredDrawHooks().flush)
    deferredDrawHooks().flush();
  if (mAfterDeferred.empty())
    return;
  // What is drawn so far (the sky, the batched shapes) goes to the driver
  // before the terrain, so that a renderer that draws in a later step
  // works on it while the terrain and the rest are made.
  if (!mOpaqueSent) {
    glFlush();
    mOpaqueSent = true;
  }
  mTerrainAfterDeferred = true;
  // renderObject is called directly. Going through renderImage would lead back here while the list
  // is still filled.
  for (SceneRenderImage *image : mAfterDeferred)
    image->obj->renderObject(this, image);
  mTerrainAfterDeferred = false;
  mAfterDeferred.clear();
}

// An image that may not defer has to find everything queued before it already drawn. One that may
// defer leaves the queue waiting, so that batches can grow.
void SceneState::renderImage(SceneRenderImage *image)
{
  if (!image->mayDefer)
    flushDeferredDraws();
  image->obj->renderObject(this, image);
}

namespace {
U64 gEmptyPass = 0;
} // namespace

U64 SceneState::emptyPass() { return gEmptyPass; }

void SceneState::dropEmptyImages()
{
  // The count moves on before the tests run, so a test that remembers emptyPass() can tell this
  // pass from an earlier one.
  gEmptyPass++;
  Vector<SceneRenderImage *> *lists[] = {&mOpaqueImages,     &mPlaneImages,        &mPointImages,
                                         &mBeginImages,      &mFreeWaterImages,    &mShallowWaterImages,
                                         &mDeepWaterImages,  &mEndImages};
  for (Vector<SceneRenderImage *> *list : lists) {
    S32 kept = 0;
    // Compacts the list in place and keeps its order. An image without a test counts as not empty.
    for (SceneRenderImage *image : *list)
      if (!image->isEmpty || !image->isEmpty(*image))
        (*list)[kept++] = image;
    list->setSize(U32(kept));
  }
}

void SceneState::renderImages()
{
  // Comes before sorting and tree building, so that an empty image neither divides the tree nor
  // costs a draw.
  dropEmptyImages();
  std::sort(mOpaqueImages.begin(), mOpaqueImages.end(), opaqueBefore);
  std::sort(mPointImages.begin(), mPointImages.end(),
            [](const SceneRenderImage *a, const SceneRenderImage *b) { return a->textureSortKey < b->textureSortKey; });
  std::sort(mPlaneImages.begin(), mPlaneImages.end(),
            [](const SceneRenderImage *a, const SceneRenderImage *b) { return a->polyArea > b->polyArea; });
  buildTranslucentTree();

  bool clipPlane = false;
  if (mPortalOwner) {
    PlaneF plane;
    mPortalOwner->getPortalPlane(U32(mPortalIndex), &plane);
    if (mFlipCull) {
      plane.neg();
      plane.d = -plane.d;
    }
    const GLdouble equation[4] = {plane.x, plane.y, plane.z, plane.d};
    // OpenGL transforms the equation by the model-view current at this call, which is the
    // caller's. Loading mModelview earlier could move the plane.
    glClipPlane(GL_CLIP_PLANE0, equation);
    glEnable(GL_CLIP_PLANE0);
    clipPlane = true;
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  dglLoadMatrix(&mModelview);
  const DeferredDrawHooks &deferred = deferredDrawHooks();
  if (deferred.begin)
    deferred.begin();

  // The top state draws the terrain after the batched shapes queued
  // behind it, so that the depth test spares the terrain they hide; the
  // terrain's stencil keeps the picture as it was.
  mOpaqueSent = false;
  // hasStencil comes last, so the driver is asked only when all else holds. Child states and
  // portal views draw their opaque images in plain sorted order.
  const bool terrainAfter = gTerrainAfterDeferred && !mParent && !mPortalOwner && deferred.flush && hasStencil();
  const S32 opaqueCount = mOpaqueImages.size();
  for (S32 i = 0; i < opaqueCount; i++) {
    // Each step looks one image less far ahead, so a given image gets its steps in rising order as
    // the loop nears it, the last one just before its turn. Images at the start of the list miss
    // the early steps, and the first gets none.
    for (U32 step = 0; step < SceneRenderImage::c_warmSteps; step++) {
      const S32 ahead = i + S32(SceneRenderImage::c_warmSteps - step);
      if (ahead < opaqueCount && mOpaqueImages[ahead]->warm)
        mOpaqueImages[ahead]->warm(*mOpaqueImages[ahead], step);
    }
    SceneRenderImage *image = mOpaqueImages[i];
    if (terrainAfter && image->prepareDeferred) {
      // The preparation happens now, at the image's sorted place; its renderObject call waits for
      // the next flush.
      image->prepareDeferred(*image, this);
      mAfterDeferred.push_back(image);
      continue;
    }
    renderImage(image);
  }
  for (SceneRenderImage *image : mBeginImages)
    renderImage(image);
  // The driver gets the opaque images while the rest are made, so that a
  // renderer that draws in a later step can start on them, unless it got
  // them before the terrain.
  flushDeferredDraws();
  if (!mOpaqueSent)
    glFlush();
  mOpaqueSent = true;
  Vector<SceneRenderImage *> *water[3] = {&mFreeWaterImages, &mShallowWaterImages, &mDeepWaterImages};
  for (U32 kind = 0; kind < 3; kind++) {
    // A kind without images skips its hooks too, so its frame advances only when it is drawn.
    if (water[kind]->empty())
      continue;
    // Pending draws go out before the setup hook, so that no state it sets can affect them.
    flushDeferredDraws();
    if (waterRenderHooks().setupRender[kind])
      waterRenderHooks().setupRender[kind](this);
    for (SceneRenderImage *image : *water[kind])
      renderImage(image);
    if (waterRenderHooks().advanceFrame[kind])
      waterRenderHooks().advanceFrame[kind]();
  }
  // Points and planes are drawn after all water, so they blend over it whatever their depth order.
  renderTranslucentNode(0);
  for (SceneRenderImage *image : mEndImages)
    renderImage(image);
  // Images that may defer can still be queued here, and they need the model-view and clip plane
  // that are undone below.
  flushDeferredDraws();
  if (deferred.end)
    deferred.end();

  // Pops whichever matrix stack is current, so every renderObject and hook has to leave the mode
  // at GL_MODELVIEW.
  glPopMatrix();
  if (clipPlane)
    glDisable(GL_CLIP_PLANE0);
}

// ---- zones and projections ------------------------------------------------------------

void SceneState::computeClipPlanes(const Point3F &camera, const Point3F &leftTop, const Point3F &leftBottom,
                                   const Point3F &rightTop, const Point3F &rightBottom, PlaneF planes[5])
{
  // Planes 0 to 3 pass through the camera and the left, top, right and bottom edge of the far
  // rectangle; plane 4 is that rectangle itself.
  planes[0].set(camera, leftTop, leftBottom);
  planes[1].set(camera, rightTop, leftTop);
  planes[2].set(camera, rightBottom, rightTop);
  planes[3].set(camera, leftBottom, rightBottom);
  planes[4].set(leftTop, rightTop, rightBottom);
  // The winding of the corners decides which way the planes face, and the camera's side of the far
  // plane shows which winding was given. The small tolerance keeps rounding from deciding it.
  if (planes[4].distToPlane(camera) <= -0.005f) {
    for (S32 i = 0; i < 5; i++) {
      planes[i].neg();
      planes[i].d = -planes[i].d;
    }
  }
}

void SceneState::getFarCorners(const F64 frustum[4], Point3F corners[4]) const
{
  // The frustum is measured at the near plane, so its edges grow by far / near: with planes at 0.5
  // and 500, a left edge of -0.25 becomes -250. The near distance must not be zero.
  const F64 c = mFarPlane / mNearPlane;
  const F32 farY = F32(mFarPlane);
  corners[0].set(F32(c * frustum[0]), farY, F32(c * frustum[3]));
  corners[1].set(F32(c * frustum[0]), farY, F32(c * frustum[2]));
  corners[2].set(F32(c * frustum[1]), farY, F32(c * frustum[3]));
  corners[3].set(F32(c * frustum[1]), farY, F32(c * frustum[2]));
  // The corners are in camera space, with y as depth and z up; the inverse model-view takes them
  // to the world.
  MatrixF inverse(mModelview);
  inverse.inverse();
  for (S32 i = 0; i < 4; i++)
    inverse.mulP(corners[i]);
}

void SceneState::setupZoneClipPlanes(ZoneState &zone)
{
  Point3F corners[4];
  getFarCorners(zone.frustum, corners);
  computeClipPlanes(mCameraPosition, corners[0], corners[1], corners[2], corners[3], zone.clipPlanes);
  // isObjectRendered does not compute the planes again once this is set, so the zone's frustum
  // should be final by then.
  zone.clipPlanesValid = true;
}

bool SceneState::isObjectRendered(const SceneObject *object)
{
  for (const ZoneRef *ref = object->mZoneRefHead; ref; ref = ref->nextOfObject) {
    // A zone number may lie past the count this state was made with; such a zone is not part of
    // this view.
    if (ref->zone >= U32(mZoneStates.size()))
      continue;
    ZoneState &zone = mZoneStates[ref->zone];
    if (zone.render) {
      // Clip planes are made on demand, and only for the first rendered zone found, since the
      // search stops there.
      if (!zone.clipPlanesValid)
        setupZoneClipPlanes(zone);
      return true;
    }
  }
  return false;
}

void SceneState::setupProjection(const F64 frustum[4], const RectI &viewport)
{
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Passing dglIsOrtho() back in keeps the projection kind that is in force, perspective or
  // orthographic.
  dglSetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], mNearPlane, mFarPlane, dglIsOrtho());
  glMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

void SceneState::setupBaseProjection() { setupProjection(mBaseZoneState.frustum, mBaseZoneState.viewport); }

// Does not check the zone number, which must be below the zone count; beginZoneProjection tests it
// first.
void SceneState::setupZoneProjection(U32 zone)
{
  setupProjection(mZoneStates[zone].frustum, mZoneStates[zone].viewport);
}

void SceneState::getObjectProjection(const SceneObject *object, F64 frustum[4], RectI &viewport) const
{
  // The bounds start inside out, so the first rendered zone replaces them all and later ones only
  // widen them. Viewports spanning 0 to 320 and 300 to 640 in x join to 0 to 640.
  frustum[0] = 1e10, frustum[1] = -1e10, frustum[2] = 1e10, frustum[3] = -1e10;
  S32 x0 = S32(1 << 30), y0 = S32(1 << 30), x1 = -S32(1 << 30), y1 = -S32(1 << 30);
  for (const ZoneRef *ref = object->mZoneRefHead; ref; ref = ref->nextOfObject) {
    if (ref->zone >= U32(mZoneStates.size()) || !mZoneStates[ref->zone].render)
      continue;
    const ZoneState &zone = mZoneStates[ref->zone];
    frustum[0] = std::min(frustum[0], zone.frustum[0]);
    frustum[1] = std::max(frustum[1], zone.frustum[1]);
    frustum[2] = std::min(frustum[2], zone.frustum[2]);
    frustum[3] = std::max(frustum[3], zone.frustum[3]);
    x0 = std::min(x0, zone.viewport.point.x);
    y0 = std::min(y0, zone.viewport.point.y);
    x1 = std::max(x1, zone.viewport.point.x + zone.viewport.extent.x);
    y1 = std::max(y1, zone.viewport.point.y + zone.viewport.extent.y);
  }
  if (x1 < x0) { // in no rendered zone: the state's own view
    for (U32 i = 0; i < 4; i++)
      frustum[i] = mBaseZoneState.frustum[i];
    viewport = mBaseZoneState.viewport;
    return;
  }
  viewport = RectI(x0, y0, x1 - x0, y1 - y0);
}

void SceneState::setupObjectProjection(const SceneObject *object)
{
  F64 frustum[4];
  RectI viewport;
  getObjectProjection(object, frustum, viewport);
  setupProjection(frustum, viewport);
}

// Returns the viewport in force, which the caller must hand to endObjectProjection. OpenGL
// guarantees only two entries on the projection stack, so these pairs should not be nested.
RectI SceneState::beginObjectProjection(const SceneObject *object)
{
  RectI viewport;
  dglGetViewport(&viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  if (object)
    setupObjectProjection(object);
  else
    setupBaseProjection();
  glMatrixMode(GL_MODELVIEW);
  return viewport;
}

RectI SceneState::beginZoneProjection(U32 zone)
{
  RectI viewport;
  dglGetViewport(&viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // A zone this state does not know falls back to the base view instead of reading past the table.
  if (zone < U32(mZoneStates.size()))
    setupZoneProjection(zone);
  else
    setupBaseProjection();
  glMatrixMode(GL_MODELVIEW);
  return viewport;
}

void SceneState::endObjectProjection(const RectI &viewport)
{
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

RectI SceneState::beginObjectRender(const SceneObject *object, const MatrixF &transform, const Point3F &scale)
{
  const RectI viewport = beginObjectProjection(object);
  // beginObjectProjection has left the mode at GL_MODELVIEW, so this saves the model-view. The
  // scale is multiplied in last and so acts on the vertices first, before the transform.
  glPushMatrix();
  dglMultMatrix(&transform);
  glScalef(scale.x, scale.y, scale.z);
  return viewport;
}

// Undoes beginObjectRender in reverse. The mode is set first because drawing in between may have
// changed it.
void SceneState::endObjectRender(const RectI &viewport)
{
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  endObjectProjection(viewport);
}

void SceneState::setImageSortPoint(const SceneObject *object, SceneRenderImage *image)
{
  // Finds the point of the object's box nearest the camera by working in unscaled object space.
  // For an unrotated object at the origin with scale 2 and a box reaching 1, a camera at 10 on an
  // axis becomes 5, is held to 1 and scales back to 2.
  Point3F p = mCameraPosition;
  object->getWorldTransform().mulP(p);
  p.convolveInverse(object->getScale());
  p = object->getObjBox().getClosestPoint(p);
  p.convolve(object->getScale());
  object->getTransform().mulP(p);
  image->poly[0] = p;
}

// The index is the water kind as renderImages counts it: 0 free, 1 shallow, 2 deep.
KV_DECLARE_HOOK(waterRenderHooks().setupRender[0]);
KV_DECLARE_HOOK(waterRenderHooks().setupRender[1]);
KV_DECLARE_HOOK(waterRenderHooks().setupRender[2]);
KV_DECLARE_HOOK(waterRenderHooks().advanceFrame[0]);
KV_DECLARE_HOOK(waterRenderHooks().advanceFrame[1]);
KV_DECLARE_HOOK(waterRenderHooks().advanceFrame[2]);
KV_DECLARE_HOOK_TABLE(deferredDrawHooks(), begin, flush, end);
