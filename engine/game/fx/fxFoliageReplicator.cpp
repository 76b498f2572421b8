/*
 * Scatters textured quads over an area and draws them as foliage that faces the view, sways and
 * changes in brightness. The server sends its settings and a seed; on the client createFoliage
 * finds places, makes the items and sorts them into a quadtree by their cull boxes. While
 * rendering, fxFoliageCuller walks that tree into a list, which renderItems draws as one batch.
 * Building waits for mClientReplicate, set by StartFoliageReplication or by mission editing; from
 * then on a replication update rebuilds the foliage. Sway and light phases index shared cosine and
 * sine tables.
 */
#include "game/fx/fxFoliageReplicator.h"

#include <cmath>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/missionMarker.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

IMPLEMENT_CO_NETOBJECT_V1(fxFoliageReplicator);

namespace {
constexpr U32 kStaticObjectType = 0x1;
F32 gCosTable[fxFoliageReplicator::TableSize];
F32 gSinTable[fxFoliageReplicator::TableSize];
bool gTablesFilled = false;

void fillTables()
{
  if (gTablesFilled)
    return;
  for (S32 i = 0; i < fxFoliageReplicator::TableSize; i++) {
    // One index step is half a degree, so entry 180 is a quarter turn and 720 steps make a whole
    // one.
    gCosTable[i] = std::cos(F32(i) * M_PI_F / 360.0f);
    gSinTable[i] = std::sin(F32(i) * M_PI_F / 360.0f);
  }
  gTablesFilled = true;
}

// Index into the tables, whatever the phase.
S32 tableIndex(F32 phase)
{
  // The truncated phase is clamped and not wrapped, because advancePhase does the wrapping; the
  // clamp catches a phase that rounding has left at TableSize itself.
  const S32 i = S32(phase);
  return i < 0 ? 0 : (i >= fxFoliageReplicator::TableSize ? fxFoliageReplicator::TableSize - 1 : i);
}

SimSet *foliageSet()
{
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("fxFoliageSet"));
  if (!set) {
    set = new SimSet;
    // A set that did not register has no other owner, so it is deleted here and the caller gets
    // null, which onAdd tests for.
    if (!set->registerObjectWithName("fxFoliageSet")) {
      delete set;
      return nullptr;
    }
    Sim::getRootGroup()->addObject(set);
  }
  return set;
}
} // namespace

const F32 *fxFoliageReplicator::cosTable()
{
  fillTables();
  return gCosTable;
}

const F32 *fxFoliageReplicator::sinTable()
{
  fillTables();
  return gSinTable;
}

F32 fxFoliageReplicator::advancePhase(F32 phase, F32 rate, F32 dt)
{
  phase += rate * dt;
  // One long frame may carry the phase many turns on.
  if (phase >= F32(TableSize) || phase < 0.0f)
    phase = std::fmod(phase, F32(TableSize));
  // fmod keeps the sign of its input, so a phase of -30 is still -30 here and becomes TableSize -
  // 30.
  if (phase < 0.0f)
    phase += F32(TableSize);
  return phase;
}

// ---- culler ---------------------------------------------------------------------------

void fxFoliageCuller::setup(const Point3F &camera, const Point3F corners[4])
{
  // The bounds start as the camera point and grow to take in the four far corners, so they enclose
  // the whole view pyramid. isBoxVisible uses them for a cheap rejection before it tests planes.
  mBounds = Box3F(camera, camera);
  for (S32 i = 0; i < 4; i++) {
    mBounds.min.setMin(corners[i]);
    mBounds.max.setMax(corners[i]);
  }
  SceneState::computeClipPlanes(camera, corners[0], corners[1], corners[2], corners[3], mPlanes);
}

void fxFoliageCuller::setup(SceneState *state, F32 far)
{
  Point3F corners[4];
  state->getFarCorners(state->getBaseZoneState().frustum, corners);
  const Point3F &camera = state->getCameraPosition();
  // Moves the far corners along their rays from the camera, which shortens the pyramid without
  // changing its angles: with the far plane at 1000 and far at 350, the scale is 0.35. A far plane
  // of zero leaves the corners alone and avoids the division.
  const F32 scale = state->getFarPlane() > 0.0 ? far / F32(state->getFarPlane()) : 1.0f;
  for (Point3F &corner : corners)
    corner = camera + (corner - camera) * scale;
  setup(camera, corners);
}

bool fxFoliageCuller::isBoxVisible(const Box3F &box, const MatrixF &transform) const
{
  if (!box.isOverlapped(mBounds))
    return false;
  MatrixF inverse(transform);
  inverse.inverse();
  Point3F a = box.min, b = box.max;
  inverse.mulP(a);
  inverse.mulP(b);
  Point3F centre = (a + b) * 0.5f;
  const Point3F half = (b - a) * 0.5f;
  Point3F axes[3] = {Point3F(half.x, 0, 0), Point3F(0, half.y, 0), Point3F(0, 0, half.z)};
  transform.mulP(centre);
  for (Point3F &axis : axes)
    transform.mulVInPlace(axis);
  // One plane with the box behind it is enough to reject; a box that straddles planes is kept, so
  // the result may include some that are just out of view.
  for (const PlaneF &plane : mPlanes)
    if (plane.whichSide(centre, axes[0], axes[1], axes[2]) == PlaneF::Back)
      return false;
  return true;
}

// Appends the items of the visible leaves below node to list, which the caller must have cleared.
// An item that straddles quadrants sits in several leaves and can be appended more than once;
// renderItems sorts that out by its frame stamp. With debug set, rejected and visited boxes are
// drawn in different colours on the way, so it needs a current GL context.
void fxFoliageCuller::cullNode(const fxFoliageQuadNode *node, const MatrixF &transform, bool debug,
                               Vector<fxFoliageItem *> &list) const
{
  if (!isBoxVisible(node->box, transform)) {
    if (debug) {
      glColor4f(0.0f, 0.1f, 1.0f, 0.2f);
      drawBox(node->box);
    }
    return;
  }
  if (debug) {
    glColor4f(0.0f, 0.8f, 0.1f, 0.2f);
    drawBox(node->box);
  }
  if (node->level == 0) {
    for (fxFoliageItem *item : node->items)
      list.push_back(item);
    return;
  }
  for (const fxFoliageQuadNode *child : node->children)
    if (child)
      cullNode(child, transform, debug, list);
}

void fxFoliageCuller::drawBox(const Box3F &box) const
{
  // The drawn box is cut to a fraction of the real height: from z 10 to 20 with debugBoxHeight
  // 0.1, the top is at 11.
  const F32 top = box.min.z + debugBoxHeight * (box.max.z - box.min.z);
  const F32 xs[2] = {box.min.x, box.max.x}, ys[2] = {box.min.y, box.max.y}, zs[2] = {box.min.z, top};
  // Corner numbers are bit sets: bit 0 picks max x, bit 1 max y, bit 2 the top. Corner 5 is thus
  // max x, min y, top. The corners are listed around the edge of each face, as a line loop needs.
  static const U8 faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto &face : faces) {
    glBegin(GL_LINE_LOOP);
    for (U8 c : face)
      glVertex3f(xs[c & 1], ys[(c >> 1) & 1], zs[(c >> 2) & 1]);
    glEnd();
  }
}

// ---- replicator --------------------------------------------------------------------

fxFoliageReplicator::fxFoliageReplicator()
{
  mTypeMask |= kStaticObjectType;
  addNetFlags(Ghostable | ScopeAlways);
  // The modulo bounds the seed to 0 through 1000000000, which fits an S32. The seed is replicated,
  // so clients start from the same random sequence.
  seed = S32(U32(Platform::getRandom() * 1000000000.0f) % 1000000001U);
  foliageFile = StringTable->insert("");
}

// onRemove may have done this already on a client; the lists are empty then, and the second call
// does nothing.
fxFoliageReplicator::~fxFoliageReplicator() { destroyFoliage(); }

void fxFoliageReplicator::initPersistFields()
{
  Parent::initPersistFields();
  // The area's fields are registered by helpers, which get the offset of area within this class to
  // build their own offsets on.
  const S32 areaBase = S32(Offset(area, fxFoliageReplicator));
  addGroup("Debugging");
  addField("UseDebugInfo", TypeBool, Offset(useDebugInfo, fxFoliageReplicator));
  addField("DebugBoxHeight", TypeF32, Offset(debugBoxHeight, fxFoliageReplicator));
  addField("HideFoliage", TypeBool, Offset(hideFoliage, fxFoliageReplicator));
  addField("ShowPlacementArea", TypeBool, Offset(showPlacementArea, fxFoliageReplicator));
  addField("PlacementAreaHeight", TypeS32, Offset(placementAreaHeight, fxFoliageReplicator));
  addField("PlacementColour", TypeColorF, Offset(placementColour, fxFoliageReplicator));
  endGroup("Debugging");
  addGroup("Media");
  addField("Seed", TypeS32, Offset(seed, fxFoliageReplicator));
  addField("FoliageFile", TypeFilename, Offset(foliageFile, fxFoliageReplicator));
  addField("FoliageCount", TypeS32, Offset(foliageCount, fxFoliageReplicator));
  addField("FoliageRetries", TypeS32, Offset(foliageRetries, fxFoliageReplicator));
  endGroup("Media");
  addGroup("Area");
  addReplicaRadiusFields(areaBase);
  endGroup("Area");
  addGroup("Dimensions");
  addField("MinWidth", TypeF32, Offset(minWidth, fxFoliageReplicator));
  addField("MaxWidth", TypeF32, Offset(maxWidth, fxFoliageReplicator));
  addField("MinHeight", TypeF32, Offset(minHeight, fxFoliageReplicator));
  addField("MaxHeight", TypeF32, Offset(maxHeight, fxFoliageReplicator));
  addField("FixAspectRatio", TypeBool, Offset(fixAspectRatio, fxFoliageReplicator));
  addField("FixSizeToMax", TypeBool, Offset(fixSizeToMax, fxFoliageReplicator));
  addField("OffsetZ", TypeF32, Offset(offsetZ, fxFoliageReplicator));
  addField("RandomFlip", TypeBool, Offset(randomFlip, fxFoliageReplicator));
  endGroup("Dimensions");
  addGroup("Culling");
  addField("UseCulling", TypeBool, Offset(useCulling, fxFoliageReplicator));
  addField("CullResolution", TypeS32, Offset(cullResolution, fxFoliageReplicator));
  addField("ViewDistance", TypeF32, Offset(viewDistance, fxFoliageReplicator));
  addField("ViewClosest", TypeF32, Offset(viewClosest, fxFoliageReplicator));
  addField("FadeInRegion", TypeF32, Offset(fadeInRegion, fxFoliageReplicator));
  addField("FadeOutRegion", TypeF32, Offset(fadeOutRegion, fxFoliageReplicator));
  addField("AlphaCutoff", TypeF32, Offset(alphaCutoff, fxFoliageReplicator));
  addField("GroundAlpha", TypeF32, Offset(groundAlpha, fxFoliageReplicator));
  endGroup("Culling");
  addGroup("Animation");
  addField("SwayOn", TypeBool, Offset(swayOn, fxFoliageReplicator));
  addField("SwaySync", TypeBool, Offset(swaySync, fxFoliageReplicator));
  addField("SwayMagSide", TypeF32, Offset(swayMagSide, fxFoliageReplicator));
  addField("SwayMagFront", TypeF32, Offset(swayMagFront, fxFoliageReplicator));
  addField("MinSwayTime", TypeF32, Offset(minSwayTime, fxFoliageReplicator));
  addField("MaxSwayTime", TypeF32, Offset(maxSwayTime, fxFoliageReplicator));
  endGroup("Animation");
  addGroup("Lighting");
  addField("LightOn", TypeBool, Offset(lightOn, fxFoliageReplicator));
  addField("LightSync", TypeBool, Offset(lightSync, fxFoliageReplicator));
  addField("MinLuminance", TypeF32, Offset(minLuminance, fxFoliageReplicator));
  addField("MaxLuminance", TypeF32, Offset(maxLuminance, fxFoliageReplicator));
  addField("LightTime", TypeF32, Offset(lightTime, fxFoliageReplicator));
  endGroup("Lighting");
  addGroup("Restrictions");
  addReplicaRestrictionFields(areaBase, true);
  endGroup("Restrictions");
}

void fxFoliageReplicator::loadTexture()
{
  // Textures are for client objects. Without a file name the handle keeps its present texture.
  if (isClientObject() && foliageFile && foliageFile[0])
    mTexture = TextureHandle(foliageFile, TexModel);
}

bool fxFoliageReplicator::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Server and client objects both join the set, which is why StartFoliageReplication has to pick
  // out the client ones.
  if (SimSet *set = foliageSet())
    set->addObject(this);
  // A unit box stands in until createFoliage knows the extent of the items.
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  if (isClientObject()) {
    loadTexture();
    // In the mission editor the foliage follows edits without waiting for StartFoliageReplication:
    // the next update that unpackUpdate reads will build it.
    if (gEditingMission)
      mClientReplicate = true;
  }
  return true;
}

void fxFoliageReplicator::onRemove()
{
  // Looks the set up directly, since foliageSet() would create a new one if it were gone.
  if (SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("fxFoliageSet")))
    set->removeObject(this);
  removeFromScene();
  if (isClientObject()) {
    destroyFoliage();
    mTexture = TextureHandle();
  }
  Parent::onRemove();
}

void fxFoliageReplicator::inspectPostApply()
{
  Parent::inspectPostApply();
  // An edit resends the whole block of settings, and a client with mClientReplicate set then
  // rebuilds its foliage.
  setDirtyBits(ReplicationMask);
}

void fxFoliageReplicator::destroyFoliage()
{
  // mItems owns the items and mNodes the nodes. The item lists in the nodes, the child links and
  // mRenderList merely borrow those pointers, so no tree walk is needed, but all three vectors
  // must be emptied together or they would dangle.
  for (fxFoliageItem *item : mItems)
    delete item;
  for (fxFoliageQuadNode *node : mNodes)
    delete node;
  mItems.clear();
  mNodes.clear();
  mRenderList.clear();
}

void fxFoliageReplicator::createFoliage(Container *container)
{
  if (!foliageFile || !foliageFile[0])
    return;
  if (!area.anyAllowed()) {
    Con::warnf("fxFoliageReplicator - Could not place Foliage, All alloweds are off!");
    return;
  }
  // The two checks above leave existing foliage standing; from here on it is gone, even if the
  // culling resolution below is refused.
  destroyFoliage();
  if (!useCulling)
    Con::printf("fxFoliageReplicator - Culling has been disabled!");
  const U32 radius = area.outerRadius();
  if (cullResolution < 8 || U32(cullResolution) > radius) {
    Con::warnf("fxFoliageReplicator - Could create Foliage, invalid Culling Resolution!");
    Con::warnf("fxFoliageReplicator - Culling Resolution *must* be >=8 or <= %0.2f!", F32(radius));
    return;
  }
  // Halvings needed to bring the area's full width down to cullResolution: radius 128 and
  // resolution 32 give 256 / 32 = 8, so a depth of 3. As the resolution is at most the radius, the
  // ratio is at least 2 and the root is not a leaf.
  mDepth = U32(std::ceil(std::log2(2.0 * F64(radius) / F64(cullResolution))));
  // The size of a full tree, 1 + 4 + 16 + 64 = 85 for depth 3. The real tree may be smaller,
  // because buildNode makes no node for an empty quadrant.
  mExpectedNodes = 0;
  for (U32 i = 0, p = 1; i <= mDepth; i++, p *= 4)
    mExpectedNodes += p;
  // The layout follows from the seed and from the order of the draws in the loop below. Adding,
  // removing or moving one draw changes the foliage that an existing seed gives.
  mRandom.setSeed(seed);
  fillTables();
  Container &where = container ? *container : gClientContainer;

  for (S32 n = 0; n < foliageCount; n++) {
    RayHit hit;
    // An item without a place is skipped after the warning, so mItems may end up shorter than
    // foliageCount.
    if (!area.findPlace(mRandom, mObjToWorld, where, foliageRetries, hit)) {
      Con::warnf("fxFoliageReplicator - Could not find satisfactory position for Foliage!");
      continue;
    }
    fxFoliageItem *item = new fxFoliageItem;
    const Point3F at(hit.point.x, hit.point.y, hit.point.z + offsetZ);
    item->transform.identity();
    item->transform.setColumn(3, at);
    if (fixSizeToMax) {
      item->height = maxHeight;
      item->width = fixAspectRatio ? maxHeight : maxWidth;
    } else {
      // The height is drawn before the width, and a fixed aspect ratio reuses the height without a
      // second draw.
      item->height = minHeight + mRandom.randF() * (maxHeight - minHeight);
      item->width = fixAspectRatio ? item->height : minWidth + mRandom.randF() * (maxWidth - minWidth);
    }
    // With randomFlip off the right side is not evaluated and takes no number from the sequence;
    // with it on, about half the items are mirrored.
    item->flipped = randomFlip && mRandom.randF() * 1000.0f >= 500.0f;
    // World-space box standing on the item's base: at (10, 20, 5) with width 2 and height 3 it
    // runs from (9, 19.5, 5) to (11, 20.5, 8).
    item->cullBox = Box3F(Point3F(at.x - item->width / 2, at.y - 0.5f, at.z),
                          Point3F(at.x + item->width / 2, at.y + 0.5f, at.z + item->height));
    if (swayOn) {
      // The top corners swing by up to these amounts, so the box is widened to match.
      item->cullBox.min -= Point3F(swayMagSide, swayMagFront, 0);
      item->cullBox.max += Point3F(swayMagSide, swayMagFront, 0);
    }
    if (lightOn) {
      if (lightSync) {
        mGlobalLightPhase = 0.0f;
        // Table steps per second, such that one cycle takes lightTime seconds: 5 s gives 143.8. It
        // needs a lightTime above zero, which unpackUpdate sees to.
        mGlobalLightRate = 719.0f / lightTime;
      } else {
        item->lightPhase = mRandom.randF() * 719.0f;
        item->lightRate = 719.0f / lightTime;
      }
    }
    if (swayOn) {
      // The cycle time is drawn per item even when swaySync is on, where the last item placed
      // decides the shared rate. A time of 6.5 s gives about 110.6 steps per second.
      const F32 rate = 719.0f / (minSwayTime + mRandom.randF() * (maxSwayTime - minSwayTime));
      if (swaySync) {
        mGlobalSwayPhase = 0.0f;
        mGlobalSwayRate = rate;
      } else {
        item->swayPhase = mRandom.randF() * 719.0f;
        item->swayRate = rate;
      }
    }
    mItems.push_back(item);
  }

  // The object box holds every item; the world box follows.
  Box3F box(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
  // Cull boxes are in world space, so the object's position is taken off to make them relative to
  // it.
  const Point3F origin = getRenderPosition();
  for (const fxFoliageItem *item : mItems) {
    box.min.setMin(item->cullBox.min - origin);
    box.max.setMax(item->cullBox.max - origin);
  }
  mObjBox = box;
  // This has to come before the root node is made, because the root takes its box from
  // getWorldBox().
  setTransform(getRenderTransform());

  fxFoliageQuadNode *root = new fxFoliageQuadNode;
  root->level = mDepth;
  root->box = getWorldBox();
  root->items = mItems;
  mNodes.push_back(root);
  if (mDepth > 0)
    for (U32 q = 0; q < 4; q++)
      buildNode(root, q);
  // Starts the animation clock now, so the first frame does not see the time spent before or
  // during the build as one long step.
  mLastRenderTime = Platform::getVirtualMilliseconds();
}

void fxFoliageReplicator::buildNode(fxFoliageQuadNode *parent, U32 quadrant)
{
  const Box3F &pb = parent->box;
  const F32 midX = (pb.min.x + pb.max.x) / 2, midY = (pb.min.y + pb.max.y) / 2;
  Box3F box = pb;
  // 0 low x high y, 1 high x high y, 2 low x low y, 3 high x low y.
  if (quadrant & 1)
    box.min.x = midX;
  else
    box.max.x = midX;
  if (quadrant & 2)
    box.max.y = midY;
  else
    box.min.y = midY;
  Vector<fxFoliageItem *> items;
  // The test is for overlap, not containment: an item on a dividing line goes into each quadrant
  // it touches, so it is not lost when one of them is culled.
  for (fxFoliageItem *item : parent->items)
    if (item->cullBox.isOverlapped(box))
      items.push_back(item);
  // An empty quadrant gets no node; the parent's child link stays null, which cullNode checks for.
  if (items.empty())
    return;
  fxFoliageQuadNode *node = new fxFoliageQuadNode;
  node->level = parent->level - 1;
  node->box = box;
  node->items = items;
  mNodes.push_back(node);
  parent->children[quadrant] = node;
  if (node->level > 0) {
    for (U32 q = 0; q < 4; q++)
      buildNode(node, q);
    // Inner lists are dropped once the children exist, since cullNode reads items at level 0.
    // Clearing earlier would leave the children nothing to pick from.
    node->items.clear();
  }
}

void fxFoliageReplicator::buildRenderList(const fxFoliageCuller *culler, Vector<fxFoliageItem *> &list) const
{
  list.clear();
  // Without culling, a culler or a tree, the list is simply all items. The culled list may hold
  // duplicates.
  if (useCulling && culler && !mNodes.empty())
    culler->cullNode(mNodes[0], getRenderTransform(), false, list);
  else
    list = mItems;
}

F32 fxFoliageReplicator::fadeAlpha(F32 d) const
{
  // Both fade bands lie outside the viewClosest to viewDistance range. With viewClosest 10 and
  // fadeOutRegion 5, a distance of 8 gives 1 - 2 / 5 = 0.6; with viewDistance 100 and fadeInRegion
  // 50, a distance of 120 gives 0.6 as well.
  if (d < viewClosest - fadeOutRegion || d > viewDistance + fadeInRegion)
    return 0.0f;
  if (d < viewClosest)
    return fadeOutRegion > 0.0f ? 1.0f - (viewClosest - d) / fadeOutRegion : 1.0f;
  if (d > viewDistance)
    return fadeInRegion > 0.0f ? 1.0f - (d - viewDistance) / fadeInRegion : 1.0f;
  return 1.0f;
}

bool fxFoliageReplicator::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey) || !state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Point;
  state->setImageSortPoint(this, image);
  image->poly[0] = getPosition();
  state->insertRenderImage(image);
  return false;
}

void fxFoliageReplicator::renderObject(SceneState *state, SceneRenderImage *)
{
  const U32 now = Platform::getVirtualMilliseconds();
  // The unsigned difference stays right when the millisecond counter wraps.
  const F32 dt = F32(now - mLastRenderTime) * 0.001f;
  mLastRenderTime = now;
  const RectI viewport = state->beginObjectProjection(this);
  if (gEditingMission && showPlacementArea) {
    glPushMatrix();
    dglMultMatrix(&getRenderTransform());
    drawPlacementRings(area, placementColour, placementAreaHeight, mStartAngle);
    glPopMatrix();
    // One degree per millisecond, so a 16 ms frame turns the rings by 16 degrees; the remainder
    // keeps the angle below 360.
    mStartAngle = S32(U32(mStartAngle) + U32(dt * 1000.0f)) % 360;
  }
  if (!hideFoliage && !mItems.empty()) {
    if (useCulling) {
      mCuller.debugBoxHeight = debugBoxHeight;
      // Nothing is drawn past viewDistance + fadeInRegion, so the culling pyramid ends there, or
      // at the scene's far plane if that is nearer.
      mCuller.setup(state, getMin(viewDistance + fadeInRegion, F32(state->getFarPlane())));
      mRenderList.clear();
      // The debug boxes are drawn during the tree walk with an alpha of 0.2, so blending must be
      // on before it starts.
      if (useDebugInfo) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      if (!mNodes.empty())
        mCuller.cullNode(mNodes[0], getRenderTransform(), useDebugInfo, mRenderList);
    } else {
      mRenderList = mItems;
    }
    renderItems(state, mRenderList, dt);
  }
  state->endObjectProjection(viewport);
}

void fxFoliageReplicator::renderItems(SceneState *state, const Vector<fxFoliageItem *> &list, F32 dt)
{
  F32 side = 0.0f, front = 0.0f, luminance = 1.0f;
  // The cosine swings the brightness around the middle: limits 0.7 and 1.0 give 0.85 plus or minus
  // 0.15.
  const F32 middle = (minLuminance + maxLuminance) / 2.0f, amplitude = maxLuminance - middle;
  // In sync mode the offsets are worked out and the phase advanced once per frame, ahead of the
  // empty-list return, so the motion runs on while no item is in view.
  if (swayOn && swaySync) {
    side = gCosTable[tableIndex(mGlobalSwayPhase)] * swayMagSide;
    front = gSinTable[tableIndex(mGlobalSwayPhase)] * swayMagFront;
    mGlobalSwayPhase = advancePhase(mGlobalSwayPhase, mGlobalSwayRate, dt);
  }
  if (lightOn && lightSync) {
    luminance = middle + gCosTable[tableIndex(mGlobalLightPhase)] * amplitude;
    mGlobalLightPhase = advancePhase(mGlobalLightPhase, mGlobalLightRate, dt);
  }
  mFrame++;
  mLastDrawn = 0;
  if (list.empty())
    return;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mTexture.getGLTexture());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, alphaCutoff);
  glEnable(GL_CULL_FACE);
  F32 view[16];
  // Must be read before glLoadIdentity replaces it: the matrix places the quads by hand below and
  // is loaded back at the end.
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  const Point3F &camera = state->getCameraPosition();
  const F32 visible = state->getVisibleDistance();
  const F32 nearLimit = viewClosest - fadeOutRegion, farLimit = viewDistance + fadeInRegion;
  // Each quad turns about its up axis to face the view: its corners go to
  // eye space here, so that the frame's quads are one draw.
  glLoadIdentity();
  glBegin(GL_QUADS);
  for (fxFoliageItem *item : list) {
    // The stamp is set before the distance tests, so a duplicate neither draws twice nor advances
    // the item's phases twice in a frame.
    if (item->frameStamp == mFrame)
      continue;
    item->frameStamp = mFrame;
    F32 itemSide = side, itemFront = front, lum = luminance;
    // Separate phases move on while their item is in the list, so a culled item resumes where it
    // stopped.
    if (swayOn && !swaySync) {
      itemSide = gCosTable[tableIndex(item->swayPhase)] * swayMagSide;
      itemFront = gSinTable[tableIndex(item->swayPhase)] * swayMagFront;
      item->swayPhase = advancePhase(item->swayPhase, item->swayRate, dt);
    }
    if (lightOn && !lightSync) {
      lum = middle + gCosTable[tableIndex(item->lightPhase)] * amplitude;
      item->lightPhase = advancePhase(item->lightPhase, item->lightRate, dt);
    }
    Point3F at;
    item->transform.getColumn(3, at);
    const F32 d = (at - camera).len();
    if (d > visible)
      continue;
    const F32 fog = state->computeFogFactor(d, at.z - camera.z);
    if (1.0f - fog < 0.0001f || d < nearLimit || d > farLimit)
      continue;
    // The stronger of the two effects wins and they are not multiplied: a fade of 0.6 with fog 0.2
    // gives min(0.6, 0.8) = 0.6.
    const F32 alpha = getMin(fadeAlpha(d), 1.0f - fog);
    F32 base[3];
    // Takes the item's base point to eye space; the matrix is column-major, so its translation is
    // in elements 12 to 14.
    for (S32 r = 0; r < 3; r++)
      base[r] = view[r] * at.x + view[4 + r] * at.y + view[8 + r] * at.z + view[12 + r];
    const F32 u0 = item->flipped ? 1.0f : 0.0f, u1 = 1.0f - u0, w = item->width / 2.0f, h = item->height;
    // The quad's frame: x and y of the view, the world's up for z.
    const auto corner = [&](F32 x, F32 y, F32 z) {
      // Elements 8 to 10 are the world's z axis in eye space, which keeps the quad upright while
      // its width runs along the screen.
      glVertex3f(x + view[8] * z + base[0], y + view[9] * z + base[1], view[10] * z + base[2]);
    };
    glColor4f(lum, lum, lum, alpha);
    glTexCoord2f(u0, 0);
    // Sway is added to the two top corners; the bottom ones get none, so the plant stays rooted.
    corner(itemSide - w, itemFront, h);
    glTexCoord2f(u1, 0);
    corner(itemSide + w, itemFront, h);
    // The lower alpha applies to the bottom corners, and GL blends it up the quad so that the foot
    // melts into the ground.
    if (groundAlpha < 1.0f)
      glColor4f(lum, lum, lum, getMin(alpha, groundAlpha));
    glTexCoord2f(u1, 1);
    corner(w, 0, 0);
    glTexCoord2f(u0, 1);
    corner(-w, 0, 0);
    mLastDrawn++;
  }
  glEnd();
  glLoadMatrixf(view);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

U32 fxFoliageReplicator::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Either the flag alone or the full block of settings is sent. unpackUpdate must read the same
  // fields in the same order, since the stream carries no names.
  if (!stream->writeFlag(mask & ReplicationMask))
    return retMask;
  stream->writeAffineTransform(mObjToWorld);
  stream->writeFlag(useDebugInfo);
  stream->write(debugBoxHeight);
  stream->write(seed);
  stream->write(foliageCount);
  stream->write(foliageRetries);
  stream->writeString(foliageFile ? foliageFile : "");
  area.writeRadii(stream);
  for (F32 v : {minWidth, maxWidth, minHeight, maxHeight})
    stream->write(v);
  // These bools go through write where others use writeFlag, and the reader uses read for them;
  // the two ends must change together.
  stream->write(fixAspectRatio);
  stream->write(fixSizeToMax);
  stream->write(offsetZ);
  stream->write(randomFlip);
  stream->write(useCulling);
  stream->write(cullResolution);
  for (F32 v : {viewDistance, viewClosest, fadeInRegion, fadeOutRegion, alphaCutoff, groundAlpha})
    stream->write(v);
  stream->writeFlag(swayOn);
  stream->writeFlag(swaySync);
  for (F32 v : {swayMagSide, swayMagFront, minSwayTime, maxSwayTime})
    stream->write(v);
  stream->writeFlag(lightOn);
  stream->writeFlag(lightSync);
  for (F32 v : {minLuminance, maxLuminance, lightTime})
    stream->write(v);
  area.writeRestrictions(stream);
  stream->writeFlag(hideFoliage);
  stream->writeFlag(showPlacementArea);
  stream->write(placementAreaHeight);
  writeReplicaColour(stream, placementColour);
  return retMask;
}

void fxFoliageReplicator::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  // The transform is held back until all settings are read and is applied just before the rebuild.
  MatrixF transform;
  stream->readAffineTransform(transform);
  useDebugInfo = stream->readFlag();
  stream->read(&debugBoxHeight);
  stream->read(&seed);
  stream->read(&foliageCount);
  stream->read(&foliageRetries);
  foliageFile = stream->readSTString();
  area.readRadii(stream);
  for (F32 *v : {&minWidth, &maxWidth, &minHeight, &maxHeight})
    stream->read(v);
  stream->read(&fixAspectRatio);
  stream->read(&fixSizeToMax);
  stream->read(&offsetZ);
  stream->read(&randomFlip);
  stream->read(&useCulling);
  stream->read(&cullResolution);
  for (F32 *v : {&viewDistance, &viewClosest, &fadeInRegion, &fadeOutRegion, &alphaCutoff, &groundAlpha})
    stream->read(v);
  swayOn = stream->readFlag();
  swaySync = stream->readFlag();
  for (F32 *v : {&swayMagSide, &swayMagFront, &minSwayTime, &maxSwayTime})
    stream->read(v);
  lightOn = stream->readFlag();
  lightSync = stream->readFlag();
  for (F32 *v : {&minLuminance, &maxLuminance, &lightTime})
    stream->read(v);
  area.readRestrictions(stream);
  hideFoliage = stream->readFlag();
  showPlacementArea = stream->readFlag();
  stream->read(&placementAreaHeight);
  readReplicaColour(stream, placementColour);
  // What the peer sent stays within what placement can use.
  foliageCount = foliageCount < 0 ? 0 : getMin(foliageCount, 1000000);
  foliageRetries = getMin(foliageRetries, 10000);
  // createFoliage divides by this time; the negated test replaces NaN as well as zero and negative
  // values.
  if (!(lightTime > 0.0f))
    lightTime = 5.0f;
  if (!(minSwayTime > 0.0f))
    minSwayTime = 3.0f;
  // With the maximum no lower than the positive minimum, a drawn cycle time cannot reach zero.
  if (!(maxSwayTime >= minSwayTime))
    maxSwayTime = minSwayTime;
  // Placement starts from mObjToWorld, so the new transform has to be in place before
  // createFoliage runs.
  setTransform(transform);
  loadTexture();
  mCuller.debugBoxHeight = debugBoxHeight;
  // Before replication is started the settings are just stored; StartFoliageReplication builds
  // from them later.
  if (mClientReplicate)
    createFoliage();
}

ConsoleFunction(StartFoliageReplication, void, 1, 1, "")
{
  (void)argc;
  (void)argv;
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("fxFoliageSet"));
  if (!set) {
    Con::warnf("fxFoliageReplicator - Cannot locate the 'fxFoliageSet', this is bad!");
    return;
  }
  for (SimObject *member : *set)
    if (fxFoliageReplicator *replicator = dynamic_cast<fxFoliageReplicator *>(member))
      if (replicator->isClientObject()) {
        // The flag stays set, so later updates from the server rebuild this object's foliage
        // without another call.
        replicator->setClientReplicate(true);
        replicator->createFoliage();
      }
  Con::printf("fxFoliageReplicator - Client Foliage Replication Startup is complete.");
}
