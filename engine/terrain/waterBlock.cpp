/*
 * Implements a rectangular water surface that is edited on the server, ghosted to clients and
 * drawn there by the fluid member mFluid. The server packs the settings and placement; the client
 * unpacks them, and updateSurface turns them into a FluidInfo and snaps the block to the fluid's
 * grid. Scene insertion and each render preparation look for a terrain, which supplies the height
 * map, the offset between world and fluid space and the depths behind the two alpha textures.
 * Anything that changes position, scale or terrain has to end in updateSurface, or the fluid and
 * the object disagree.
 */
#include "terrain/waterBlock.h"

#include <cmath>

#include "audio/audioDataBlock.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/dynamicTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "lightingSystem/lightInfo.h"
#include "sim/objectTypes.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "terrain/terrData.h"

IMPLEMENT_CO_NETOBJECT_V1(WaterBlock);

namespace {

const EnumTable::Enums gLiquidEnums[] = {
    {WaterBlock::Water, "Water"},           {WaterBlock::OceanWater, "OceanWater"},
    {WaterBlock::RiverWater, "RiverWater"}, {WaterBlock::StagnantWater, "StagnantWater"},
    {WaterBlock::Lava, "Lava"},             {WaterBlock::HotLava, "HotLava"},
    {WaterBlock::CrustyLava, "CrustyLava"}, {WaterBlock::Quicksand, "Quicksand"},
};
// The count has to match the number of rows above. The liquidType field uses this table to
// translate between names and values.
const EnumTable gLiquidTable(8, gLiquidEnums);

// Packs a clamped alpha into the top byte over white, so 0.5 gives 127 and the texel 0x7fffffff.
U32 alphaTexel(F32 v)
{
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return U32(v * 255.0f) << 24 | 0x00ffffff;
}

} // namespace

WaterBlock::WaterBlock()
{
  mTypeMask = 0x40; // WaterObjectType
  // ScopeAlways ghosts the water to every client, however far away its camera is.
  mNetFlags |= Ghostable | ScopeAlways;
  mObjBox = Box3F(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f); // the scale makes the box
}

// The server derives the surface from its fields before registration, while a client gets it from
// unpackUpdate. Textures are loaded here because unpackUpdate leaves them out until the object is
// properly added.
bool WaterBlock::onAdd()
{
  if (isServerObject())
    updateSurface();
  if (!Parent::onAdd())
    return false;
  watchAudioEnvironment();
  if (isClientObject())
    loadTextures();
  resetWorldBox();
  addToScene();
  return true;
}

// Keeps one delete notification, on the environment the field now points to. The field is written
// directly by the console and by unpackUpdate, so the second pointer remembers which object was
// registered and lets the old notification be dropped. Repeated calls change nothing.
void WaterBlock::watchAudioEnvironment()
{
  if (mWatchedEnvironment == mAudioEnvironment)
    return;
  if (mWatchedEnvironment)
    clearNotify(mWatchedEnvironment);
  mWatchedEnvironment = mAudioEnvironment;
  if (mWatchedEnvironment)
    deleteNotify(mWatchedEnvironment);
}

void WaterBlock::onStaticModified(const char *slotName)
{
  Parent::onStaticModified(slotName);
  // Before registration there is nothing to do, since onAdd sets up the notification itself.
  if (isProperlyAdded())
    watchAudioEnvironment();
}

void WaterBlock::onDeleteNotify(SimObject *object)
{
  if (object == mWatchedEnvironment) {
    mWatchedEnvironment = nullptr;
    // The field may already point to another environment, and is then left alone.
    if (mAudioEnvironment == object)
      mAudioEnvironment = nullptr;
  }
  Parent::onDeleteNotify(object);
}

namespace {
// The block that last loaded a submerge texture. Callers reach its textures without a block at
// hand, through getSubmergeTexture.
const WaterBlock *gSubmergeOwner = nullptr;
}

TextureHandle WaterBlock::getSubmergeTexture(S32 k)
{
  // Without an owner, or with an index other than 0 or 1, the caller gets an empty handle.
  if (!gSubmergeOwner || k < 0 || k > 1)
    return TextureHandle();
  return gSubmergeOwner->getTexture(SubmergeTexture0 + k);
}

void WaterBlock::onRemove()
{
  // Ownership is given up first so that getSubmergeTexture cannot follow a pointer to a removed
  // block. Until some block loads submerge textures again, it returns empty handles.
  if (gSubmergeOwner == this)
    gSubmergeOwner = nullptr;
  removeFromScene();
  for (TextureHandle &handle : mTextures)
    handle = TextureHandle();
  mDepthTextures[0] = mDepthTextures[1] = TextureHandle();
  mTerrain = nullptr;
  Parent::onRemove();
}

// Fills each slot from its file name. A null or empty name, or one isConfinedFileName turns down,
// leaves an empty handle, which also drops the texture loaded there before.
void WaterBlock::loadTextures()
{
  // The order is that of the texture slots, since the index goes straight into mTextures. It
  // differs from the order in packUpdate.
  const StringTableEntry names[TextureCount] = {mSurfaceName,    mShoreName,       mEnvMapOverName, mEnvMapUnderName,
                                                mSubmergeName[0], mSubmergeName[1], mSpecMaskName};
  for (S32 i = 0; i < TextureCount; ++i)
    mTextures[i] = names[i] && names[i][0] && ResManager::isConfinedFileName(names[i], "WaterBlock")
                       ? TextureHandle(names[i], TexModel, false)
                       : TextureHandle();
  if (mTextures[SubmergeTexture0] || mTextures[SubmergeTexture1])
    gSubmergeOwner = this;
}

// Turns the alpha values of buildDepthTextures into two textures. It needs a terrain, a client
// object and a running texture manager, and otherwise leaves the old textures in place. It has to
// run again whenever the surface height or the depth settings change.
void WaterBlock::rebuildDepthTextures()
{
  if (!mTerrain || !isClientObject() || !TextureManager::isCreated())
    return;
  U32 *texels[2] = {new U32[DepthTextureSize * DepthTextureSize], new U32[DepthTextureSize * DepthTextureSize]};
  buildDepthTextures(texels[0], texels[1]);
  for (S32 k = 0; k < 2; ++k) {
    GBitmap *bitmap = new GBitmap(DepthTextureSize, DepthTextureSize, false, GBitmap::FormatRGBA32);
    for (S32 j = 0; j < DepthTextureSize; ++j)
      for (S32 i = 0; i < DepthTextureSize; ++i) {
        const U32 t = texels[k][j * DepthTextureSize + i];
        U8 *p = bitmap->getAddress(U32(i), U32(j));
        // The texel holds alpha in its top byte, then red, green and blue, while the bitmap wants
        // the bytes as red, green, blue, alpha. 0x7fffffff is stored as ff ff ff 7f.
        p[0] = U8(t >> 16), p[1] = U8(t >> 8), p[2] = U8(t), p[3] = U8(t >> 24);
      }
    mDepthTextures[k] = TextureHandle(nullptr, bitmap, TexKeepBitmap, true);
    delete[] texels[k];
  }
}

bool WaterBlock::onSceneAdd(SceneGraph *graph)
{
  if (!Parent::onSceneAdd(graph))
    return false;
  // The parent goes first, so the terrain is looked up only for a block that really entered the
  // scene.
  bindTerrain();
  return true;
}

// Does nothing once a terrain is bound, which makes it cheap enough for prepRenderImage to call
// each time. That repeat picks up a terrain that appears after the water.
void WaterBlock::bindTerrain()
{
  if (mTerrain)
    return;
  TerrainBlock *found = nullptr;
  // Client and server objects can live in one process, so the search stays on the block's own
  // side.
  Container &container = isClientObject() ? gClientContainer : gServerContainer;
  // A lambda without captures converts to a plain function pointer, so the result travels through
  // the data argument. The first terrain found wins.
  container.findAllObjects(TerrainObjectType, [](SceneObject *object, void *data) {
    TerrainBlock **out = static_cast<TerrainBlock **>(data);
    if (!*out)
      *out = dynamic_cast<TerrainBlock *>(object);
  }, &found);
  if (found) {
    // setTerrain must come first: the depth textures need the terrain pointer and the updated
    // surface height.
    setTerrain(found);
    rebuildDepthTextures();
  }
}

// Writes the block's complete state each time, whatever the mask says. unpackUpdate reads without
// any tags, so the order and type of each write must match its reads exactly.
U32 WaterBlock::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 rest = Parent::packUpdate(connection, mask, stream);
  stream->writeFlag(mTile);
  stream->writeAffineTransform(mObjToWorld);
  stream->write(mObjScale.x);
  stream->write(mObjScale.y);
  stream->write(mObjScale.z);
  const StringTableEntry names[7] = {mSurfaceName,    mSpecMaskName,    mEnvMapOverName, mEnvMapUnderName,
                                     mShoreName,      mSubmergeName[0], mSubmergeName[1]};
  for (StringTableEntry name : names)
    stream->writeString(name ? name : "");
  stream->write(mLiquidType);
  stream->write(mDensity);
  stream->write(mViscosity);
  stream->write(mWaveMagnitude);
  stream->write(mSurfaceOpacity);
  stream->write(mEnvMapIntensity);
  stream->writeFlag(mRemoveWetEdges);
  // The id is sent less 3 in 12 bits, so ids 3 to 4098 fit: id 10 travels as 7, and the reader
  // adds 3 again. The flag tells the reader whether an id follows.
  if (stream->writeFlag(mAudioEnvironment != nullptr))
    stream->writeInt(S32(mAudioEnvironment->getId()) - 3, 12);
  stream->writeFlag(mUseDepthMask);
  const F32 values[12] = {mShoreDepth, mMinAlpha,  mMaxAlpha, mDepthGradient,    mTessSurface, mTessShore,
                          mSurfaceParallax, mFlowAngle, mFlowRate, mDistortGridScale, mDistortMag, mDistortTime};
  for (F32 v : values)
    stream->write(v);
  // Clamps and rounds a colour component to a byte: 0.5 becomes 128, which the client reads back
  // as about 0.502.
  auto byte = [](F32 v) { return U8(mClampF(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  const ColorI shine(byte(mSpecColor.red), byte(mSpecColor.green), byte(mSpecColor.blue), byte(mSpecColor.alpha));
  stream->write(shine.red);
  stream->write(shine.green);
  stream->write(shine.blue);
  stream->write(shine.alpha);
  stream->write(mSpecPower);
  stream->writeFlag(mEdited);
  mEdited = false;
  return rest;
}

// Mirrors packUpdate read for read. Position and scale are held in locals and applied only after
// the whole stream was read without error, though the other fields are overwritten as they arrive.
void WaterBlock::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  mTile = stream->readFlag();
  MatrixF transform;
  stream->readAffineTransform(transform);
  Point3F scale;
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
  StringTableEntry *names[7] = {&mSurfaceName,    &mSpecMaskName,    &mEnvMapOverName, &mEnvMapUnderName,
                                &mShoreName,      &mSubmergeName[0], &mSubmergeName[1]};
  char text[256];
  for (StringTableEntry *name : names) {
    stream->readString(text);
    *name = text[0] ? StringTable->insert(text, true) : nullptr;
  }
  stream->read(&mLiquidType);
  // The value arrives as a raw number, so it is checked against the enum's first and last entries,
  // and the rest of the packet is not read when it falls outside.
  if (mLiquidType < Water || mLiquidType > Quicksand) {
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  stream->read(&mDensity);
  stream->read(&mViscosity);
  stream->read(&mWaveMagnitude);
  stream->read(&mSurfaceOpacity);
  stream->read(&mEnvMapIntensity);
  mRemoveWetEdges = stream->readFlag();
  mAudioEnvironment = nullptr;
  if (stream->readFlag()) {
    const S32 id = stream->readInt(12) + 3;
    // Stays null when no object has the id or when the object is of another class.
    mAudioEnvironment = dynamic_cast<AudioEnvironment *>(Sim::findObjectById(SimObjectId(id)));
  }
  if (isProperlyAdded())
    watchAudioEnvironment();
  mUseDepthMask = stream->readFlag();
  F32 *values[12] = {&mShoreDepth,      &mMinAlpha,  &mMaxAlpha, &mDepthGradient,    &mTessSurface, &mTessShore,
                     &mSurfaceParallax, &mFlowAngle, &mFlowRate, &mDistortGridScale, &mDistortMag,  &mDistortTime};
  for (F32 *v : values)
    stream->read(v);
  ColorI shine;
  stream->read(&shine.red);
  stream->read(&shine.green);
  stream->read(&shine.blue);
  stream->read(&shine.alpha);
  mSpecColor = ColorF(shine.red / 255.0f, shine.green / 255.0f, shine.blue / 255.0f, shine.alpha / 255.0f);
  stream->read(&mSpecPower);
  mEdited = stream->readFlag();
  if (stream->getErrorFlag()) {
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  mObjScale = scale;
  // The parent's version is called because the block's own setTransform would run updateSurface as
  // well, and that follows once here with scale and position both in place.
  Parent::setTransform(transform);
  updateSurface();
  // On the first update the object is not yet added; onAdd then loads the textures, and binding a
  // terrain builds the depth textures.
  if (isProperlyAdded()) {
    loadTextures();
    rebuildDepthTextures(); // over the new surface height
  }
}

// Reports a hit in object space, where the surface is the plane z = 1. The normal points up even
// for a ray that comes from below.
bool WaterBlock::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  F32 t;
  Point3F point;
  if (!castRayLocal(start, end, t, point))
    return false;
  info->object = this;
  info->t = t;
  info->point = point;
  info->normal.set(0, 0, 1);
  info->material = 0;
  return true;
}

// Queues the surface as one translucent image. The terrain is looked up before the early returns,
// so the lookup does not depend on whether the block is visible.
bool WaterBlock::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  bindTerrain();
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Plane;
  // Points on the surface satisfy z - height = 0, so the plane's constant is the negated height.
  // The four corners below run around the rectangle in order and lie on this plane.
  image->plane = PlaneF(0.0f, 0.0f, 1.0f, -mSurfaceHeight);
  const Box3F &box = getWorldBox();
  image->poly[0].set(box.min.x, box.min.y, mSurfaceHeight);
  image->poly[1].set(box.min.x, box.max.y, mSurfaceHeight);
  image->poly[2].set(box.max.x, box.max.y, mSurfaceHeight);
  image->poly[3].set(box.max.x, box.min.y, mSurfaceHeight);
  image->polyArea = (box.max.x - box.min.x) * (box.max.y - box.min.y);
  state->insertRenderImage(image);
  return false;
}

namespace {
// Adapts the scene state's member function to the plain callback of Fluid::View. The data pointer
// is the state that renderObject stores in fogData.
F32 stateFog(void *data, F32 distance, F32 heightDifference)
{
  return static_cast<SceneState *>(data)->computeFogFactor(distance, heightDifference);
}

// The four side planes of the stored frustum, facing inward, moved into
// fluid space (world plus the offset).
void sidePlanes(Fluid::View &view, const Point3F &offset)
{
  F64 l, r, b, t, n, farPlane;
  dglGetFrustum(&l, &r, &b, &t, &n, &farPlane);
  MatrixF camera;
  dglGetModelview(&camera);
  // The inverse of the modelview matrix leads from camera to world space, and its fourth column is
  // the eye position.
  camera.inverse();
  Point3F eye;
  camera.getColumn(3, eye);
  // Camera space looks along y, so each normal is perpendicular to one edge of the near rectangle.
  // With n = 1 and l = -1 the left normal is (1, 1, 0): the edge direction (-1, 1, 0) gives 0, and
  // straight ahead (0, 1, 0) gives 1, which is inside.
  const Point3F normals[4] = {Point3F(F32(n), F32(-l), 0), Point3F(F32(-n), F32(r), 0), Point3F(0, F32(-b), F32(n)),
                              Point3F(0, F32(t), F32(-n))};
  for (S32 i = 0; i < 4; ++i) {
    Point3F world;
    camera.mulV(normals[i], world);
    // A normal of almost no length cannot be normalized. Leaving here skips the assignment of
    // planeCount, so a partly filled set of planes is not announced.
    if (world.lenSquared() < 1e-12f)
      return;
    world.normalize();
    PlaneF &p = view.planes[i];
    p.x = world.x, p.y = world.y, p.z = world.z;
    // Puts the plane through the eye, moved by the same offset as the fluid's coordinates.
    p.d = -mDot(world, eye + offset);
  }
  view.planeCount = 4;
}
} // namespace

// renderObject only ever raises this. A block the camera is not under leaves it alone, so it
// cannot undo the result of a block drawn earlier.
bool WaterBlock::smCameraSubmerged = false;
S32 WaterBlock::smSubmergedType = 0;

// Fills a view in fluid space and lets the fluid draw it. The projection set up at the start has
// to be undone with the returned viewport at the end, so an early return in between would leave it
// in place.
void WaterBlock::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectProjection(this);

  Fluid::View view;
  const F32 h = F32(mTerrainHalfSize);
  // Fluid space is world space moved by half the terrain's size, so its origin is the terrain's
  // corner: with a half size of 1024, world x = -1024 becomes 0.
  view.eye = state->getCameraPosition() + Point3F(h, h, 0.0f);
  view.offsetX = view.offsetY = h;
  // The simulation clock counts milliseconds; the fluid is given seconds.
  view.time = F32(Sim::getCurrentTime()) * 0.001f;
  view.fogAmount = stateFog;
  view.fogData = state;
  view.fogColor = state->getFogColor();
  gClientLightManager().registerLights(false);
  LightInfo *sun = gClientLightManager().getSpecialLight(0);
  // Without a real sun the view keeps its own default direction.
  if (sun != &LightManager::smDefaultLight)
    view.sunDirection = sun->mDirection;
  view.surfaceTexture = mTextures[SurfaceTexture].getGLTexture();
  view.specularMask = mTextures[SpecularMaskTexture].getGLTexture();
  view.envMapOver = mTextures[EnvMapOverTexture].getGLTexture();
  view.envMapUnder = mTextures[EnvMapUnderTexture].getGLTexture();
  view.shoreTexture = mTextures[ShoreTexture].getGLTexture();
  for (S32 k = 0; k < 2; ++k)
    view.depthTexture[k] = mDepthTextures[k].getGLTexture();
  const Point3F corner = getPosition();
  // The depth textures span the block's rectangle, so their corner gets the same offset and their
  // size is the block's scale.
  view.depthX = corner.x + h;
  view.depthY = corner.y + h;
  view.depthTexels = DepthTextureSize;
  view.depthWidth = mObjScale.x;
  view.depthHeight = mObjScale.y;
  sidePlanes(view, Point3F(h, h, 0.0f));
  const bool submerged = mFluid.render(view);
  if (submerged) {
    smCameraSubmerged = true;
    smSubmergedType = mLiquidType;
  }
  state->endObjectProjection(viewport);
}

// The fields are bound to members by offset, so setting one does not touch the fluid. On clients a
// new value takes effect when unpackUpdate runs updateSurface.
void WaterBlock::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Debugging");
  addField("UseDepthMask", TypeBool, Offset(mUseDepthMask, WaterBlock));
  endGroup("Debugging");
  addGroup("Media");
  addField("surfaceTexture", TypeFilename, Offset(mSurfaceName, WaterBlock));
  addField("ShoreTexture", TypeFilename, Offset(mShoreName, WaterBlock));
  addField("envMapOverTexture", TypeFilename, Offset(mEnvMapOverName, WaterBlock));
  addField("envMapUnderTexture", TypeFilename, Offset(mEnvMapUnderName, WaterBlock));
  // One field with two elements, matching the two names in mSubmergeName.
  addField("submergeTexture", TypeFilename, Offset(mSubmergeName, WaterBlock), 2);
  addField("specularMaskTex", TypeFilename, Offset(mSpecMaskName, WaterBlock));
  endGroup("Media");
  addGroup("Fluid");
  addField("liquidType", TypeEnum, Offset(mLiquidType, WaterBlock), 1, &gLiquidTable);
  addField("density", TypeF32, Offset(mDensity, WaterBlock));
  addField("viscosity", TypeF32, Offset(mViscosity, WaterBlock));
  endGroup("Fluid");
  addGroup("Surface");
  addField("waveMagnitude", TypeF32, Offset(mWaveMagnitude, WaterBlock));
  addField("surfaceOpacity", TypeF32, Offset(mSurfaceOpacity, WaterBlock));
  addField("envMapIntensity", TypeF32, Offset(mEnvMapIntensity, WaterBlock));
  addField("TessSurface", TypeF32, Offset(mTessSurface, WaterBlock));
  addField("TessShore", TypeF32, Offset(mTessShore, WaterBlock));
  addField("SurfaceParallax", TypeF32, Offset(mSurfaceParallax, WaterBlock));
  endGroup("Surface");
  addGroup("Movement");
  addField("FlowAngle", TypeF32, Offset(mFlowAngle, WaterBlock));
  addField("FlowRate", TypeF32, Offset(mFlowRate, WaterBlock));
  addField("DistortGridScale", TypeF32, Offset(mDistortGridScale, WaterBlock));
  addField("DistortMag", TypeF32, Offset(mDistortMag, WaterBlock));
  addField("DistortTime", TypeF32, Offset(mDistortTime, WaterBlock));
  endGroup("Movement");
  addGroup("Depth Fx");
  addField("ShoreDepth", TypeF32, Offset(mShoreDepth, WaterBlock));
  addField("DepthGradient", TypeF32, Offset(mDepthGradient, WaterBlock));
  addField("MinAlpha", TypeF32, Offset(mMinAlpha, WaterBlock));
  addField("MaxAlpha", TypeF32, Offset(mMaxAlpha, WaterBlock));
  endGroup("Depth Fx");
  addGroup("Misc");
  addField("tile", TypeBool, Offset(mTile, WaterBlock));
  addField("audioEnvironment", TypeAudioEnvironmentPtr, Offset(mAudioEnvironment, WaterBlock));
  addField("removeWetEdges", TypeBool, Offset(mRemoveWetEdges, WaterBlock));
  addField("specularColor", TypeColorF, Offset(mSpecColor, WaterBlock));
  addField("specularPower", TypeF32, Offset(mSpecPower, WaterBlock));
  endGroup("Misc");
}

// Only the position of the given matrix survives: updateSurface replaces it with an unrotated
// matrix on the fluid's grid.
void WaterBlock::setTransform(const MatrixF &transform)
{
  Parent::setTransform(transform);
  updateSurface();
}

void WaterBlock::setScale(const Point3F &scale)
{
  mObjScale = scale;
  updateSurface();
}

void WaterBlock::inspectPostApply()
{
  Parent::inspectPostApply();
  // Travels to the client as the last flag of the next packUpdate, which clears it again.
  mEdited = true;
  resetWorldBox();
  if (isServerObject())
    setDirtyBits(1);
}

// Takes the offset, square size and height map from the terrain, or falls back to a half size of
// 1024 and squares of 8, which describe the same 2048-unit world as 256 such squares. The surface
// is recomputed last because its fluid coordinates depend on these values.
void WaterBlock::setTerrain(TerrainBlock *terrain)
{
  mTerrain = terrain;
  // The fluid's grid starts at the block's origin, which stays at -128 of the
  // block's float squares whatever the square size of its grid.
  mTerrainHalfSize = terrain ? S32(-terrain->getOrigin().x) : 1024;
  mTerrainSquareSize = terrain ? terrain->getSquareSizeField() : 8;
  mFluid.setHeightMap(terrain && terrain->getFile() ? terrain->getFile()->heightMap : nullptr);
  updateSurface();
}

// Brings fluid and object into line with the current fields. It is the common end of the moving,
// scaling, unpacking and terrain-binding paths.
void WaterBlock::updateSurface()
{
  const Point3F position = getPosition();
  const Point3F &scale = mObjScale;
  // The object box is a unit cube, so its top lies one z scale above the position: z = 40 with a
  // scale of 10 gives a surface at 50.
  mSurfaceHeight = position.z + scale.z;
  FluidInfo info;
  info.x = position.x + F32(mTerrainHalfSize);
  info.y = position.y + F32(mTerrainHalfSize);
  info.width = scale.x;
  info.height = scale.y;
  info.surfaceHeight = mSurfaceHeight;
  info.waveMagnitude = mWaveMagnitude;
  info.opacity = mSurfaceOpacity;
  info.envMapIntensity = mEnvMapIntensity;
  info.removeWetEdges = mRemoveWetEdges;
  info.useDepthMask = mUseDepthMask;
  info.tessSurface = mTessSurface;
  info.tessShore = mTessShore;
  info.parallax = mSurfaceParallax;
  info.flowAngle = mFlowAngle;
  info.flowRate = mFlowRate;
  info.distortGridScale = mDistortGridScale;
  info.distortMag = mDistortMag;
  info.distortTime = mDistortTime;
  info.specularColor = mSpecColor;
  info.specularPower = mSpecPower;
  // With a terrain the world is 256 squares wide, for example 2048 units for squares of 8. Without
  // one it is twice the half size.
  info.worldSize = mTerrain ? 256 * mTerrainSquareSize : 2 * mTerrainHalfSize;
  info.squareSize = mTerrainSquareSize;
  mFluid.setInfo(info);
  mFluid.setTiling(mTile);
  // The block sits on the fluid's grid.
  MatrixF snapped(true);
  // The corner is read back from the fluid after setInfo and converted to world units: corner 100
  // with squares of 8 and a half size of 1024 gives 800 - 1024 = -224. The height is not snapped.
  snapped.setColumn(3, Point3F(F32(mFluid.getCornerX() * mTerrainSquareSize - mTerrainHalfSize),
                               F32(mFluid.getCornerY() * mTerrainSquareSize - mTerrainHalfSize), position.z));
  // Must be the parent's version, since the block's own setTransform calls this method and would
  // recurse without end.
  Parent::setTransform(snapped);
  // During onAdd the object is not yet registered, so only later changes are marked for sending.
  if (isServerObject() && isProperlyAdded())
    setDirtyBits(1);
}

// The offset flag is for world coordinates; without it the point must already be in fluid space. A
// point exactly at the surface counts as under water, and this test sets no lower limit on z.
bool WaterBlock::isUnderwater(const Point3F &point, bool offset) const
{
  if (point.z > mSurfaceHeight)
    return false;
  const F32 h = offset ? F32(mTerrainHalfSize) : 0.0f;
  return mFluid.isInWater(point.x + h, point.y + h);
}

// Intersects a segment, given in the unit-box space of the block, with the top plane z = 1. The
// fluid then decides whether there is water at that place, so the x and y range is not tested
// here.
bool WaterBlock::castRayLocal(const Point3F &start, const Point3F &end, F32 &t, Point3F &point) const
{
  if ((start.z > 1.0f && end.z > 1.0f) || (start.z < 1.0f && end.z < 1.0f))
    return false;
  // From z = 3 to z = 0 the plane is met at t = 2/3. Equal heights get this far only when both are
  // exactly 1, and then the start itself is the hit.
  t = start.z != end.z ? (start.z - 1.0f) / (start.z - end.z) : 0.0f;
  const F32 x = start.x + (end.x - start.x) * t, y = start.y + (end.y - start.y) * t;
  const Point3F position = getPosition();
  // The hit is scaled and moved into fluid space for the lookup, but it is returned in object
  // space.
  if (!mFluid.isInWater(position.x + F32(mTerrainHalfSize) + x * mObjScale.x,
                        position.y + F32(mTerrainHalfSize) + y * mObjScale.y))
    return false;
  point.set(x, y, 1.0f);
  return true;
}

void WaterBlock::buildDepthTextures(U32 *first, U32 *second) const
{
  const Point3F position = getPosition();
  const F32 span = mMaxAlpha - mMinAlpha;
  // The gradient acts as an inverse power, so values above 1 make the alpha rise faster near the
  // shore. Zero would divide by zero and counts as linear.
  const F32 exponent = mDepthGradient != 0.0f ? 1.0f / mDepthGradient : 1.0f;
  for (S32 j = 0; j < DepthTextureSize; ++j)
    for (S32 i = 0; i < DepthTextureSize; ++i) {
      U32 &a = first[j * DepthTextureSize + i], &b = second[j * DepthTextureSize + i];
      if (!mTerrain || !mTerrain->getFile()) {
        // Without terrain data the depth is unknown, and both texels become white with zero alpha.
        a = b = 0x00ffffff;
        continue;
      }
      const F32 h = mTerrain->getHeight(position.x + F32(mTerrainHalfSize) + F32(i) * mObjScale.x / 512.0f,
                                        position.y + F32(mTerrainHalfSize) + F32(j) * mObjScale.y / 512.0f);
      const F32 d = mSurfaceHeight - h;
      // Ground at or above the surface takes the minimum alpha. This also keeps a negative base
      // out of pow.
      if (d <= 0.0f) {
        a = b = alphaTexel(mMinAlpha);
      } else if (d < mShoreDepth) {
        a = b = alphaTexel(mMinAlpha + span * std::pow(d / mShoreDepth, exponent));
      } else {
        a = alphaTexel(mMaxAlpha);
        // Measures the depth beyond the shore zone in units of the shore depth, capped at 1, so
        // the second map has finished fading at twice the shore depth.
        const F32 e = std::min((d - mShoreDepth) / mShoreDepth, 1.0f);
        b = alphaTexel(mMaxAlpha - (mMinAlpha + span * std::pow(e, exponent)));
      }
    }
}

void WaterBlock::toggleWireFrame()
{
  // The fluid returns its new state, which picks the message.
  Con::printf(mFluid.toggleWireFrame() ? "WaterBlock wire frame ENABLED" : "WaterBlock wire frame DISABLED");
}

ConsoleMethod(WaterBlock, toggleWireFrame, void, 2, 2, "") { object->toggleWireFrame(); }
