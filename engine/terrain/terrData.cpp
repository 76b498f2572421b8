/*
 * Implements the terrain block, a networked scene object over a TerrainFile of heights, materials,
 * squares and hole flags. The server loads the file and sends its settings, name and checksum; a
 * client unpacks those first, and onAdd then loads its own file, compares checksums and builds
 * textures and the blender. Queries and edits work straight on the shared mFile, so setFile must
 * have run before them. Point edits leave derived data stale until rebuildRegion (heights) or
 * updateGridMaterials (materials) is run over the changed area. Hole runs are the compact form of
 * the per-point empty flags, converted by packEmptySquares and unpackEmpties.
 */
#include "terrain/terrData.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "sim/netConnection.h"
#include "platform/platform.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "terrain/blender.h"
#include "terrain/clientGrid.h"
#include "terrain/terGrid.h"
#include "terrain/terrGameData.h"
#include "terrain/terrLightingProxy.h"
#include "terrain/terrRender.h"
#include "dgl/dgl.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/objectTypes.h"
#include "terrain/zone.h"

IMPLEMENT_CO_NETOBJECT_V1(TerrainBlock);

TerrainBlock::TerrainBlock()
{
  mTypeMask = 0x01 | TerrainObjectType | 0x400; // Static | Terrain | ShadowCaster
  // ScopeAlways ghosts the block to every client wherever its camera is, since the ground is
  // needed everywhere.
  mNetFlags |= Ghostable | ScopeAlways;
  // Both names are interned strings, so the fields hold string table pointers and are not freed by
  // the destructor.
  mBorderDatablock = StringTable->insert("DefaultBorder");
  mCliffSkin = StringTable->insert("rock");
}

// The block owns the blender and both light maps. onRemove nulls mBlender after deleting it, so
// the delete here does nothing for a block that was removed normally.
TerrainBlock::~TerrainBlock()
{
  delete mBlender;
  delete[] mLightMap;
  delete[] mGreyLightMap;
  TerrainGameData::release(this);
}

void TerrainBlock::initPersistFields()
{
  Parent::initPersistFields();
  // Takes the inherited position field away; onAdd sets the transform from getOrigin() instead.
  removeField("position");
  addGroup("Map");
  addField("mapSizeX", TypeS32, Offset(mapSizeX, TerrainBlock));
  addField("mapSizeY", TypeS32, Offset(mapSizeY, TerrainBlock));
  addField("portraitRadius", TypeF32, Offset(mPortraitRadius, TerrainBlock));
  endGroup("Map");
  addGroup("Border");
  // The number passed to borderValidator tells the four border fields apart, so it has to stay
  // matched with its field.
  addFieldWithValidator("borderRadius", TypeF32, Offset(mBorderRadius, TerrainBlock),
                        TerrainGameData::borderValidator(0));
  addFieldWithValidator("borderDiff", TypeF32, Offset(mBorderDiff, TerrainBlock), TerrainGameData::borderValidator(1));
  addFieldWithValidator("borderDatablock", TypeString, Offset(mBorderDatablock, TerrainBlock),
                        TerrainGameData::borderValidator(2));
  addFieldWithValidator("borderRandomRotate", TypeBool, Offset(mBorderRandomRotate, TerrainBlock),
                        TerrainGameData::borderValidator(3));
  endGroup("Border");
  addGroup("Big Grid");
  addField("BigGridcolor", TypeColorF, Offset(mBigGridColor, TerrainBlock));
  addField("BigVisible", TypeBool, Offset(mBigVisible, TerrainBlock));
  addField("BigMaxRenderDistance", TypeF32, Offset(mBigMaxRenderDistance, TerrainBlock));
  endGroup("Big Grid");
  addGroup("Terrain Grid");
  addField("TerrGridcolor", TypeColorF, Offset(mTerrGridColor, TerrainBlock));
  addField("TerrVisible", TypeBool, Offset(mTerrVisible, TerrainBlock));
  addField("TerrMaxRenderDistance", TypeF32, Offset(mTerrMaxRenderDistance, TerrainBlock));
  endGroup("Terrain Grid");
  addGroup("Object Grid");
  addField("ObjGridcolor", TypeColorF, Offset(mObjGridColor, TerrainBlock));
  addField("ObjVisible", TypeBool, Offset(mObjVisible, TerrainBlock));
  addField("ObjMaxRenderDistance", TypeF32, Offset(mObjMaxRenderDistance, TerrainBlock));
  endGroup("Object Grid");
  addGroup("Footprint Grid");
  addField("FootGridcolor", TypeColorF, Offset(mFootGridColor, TerrainBlock));
  addField("FootVisible", TypeBool, Offset(mFootVisible, TerrainBlock));
  addField("FootMaxRenderDistance", TypeF32, Offset(mFootMaxRenderDistance, TerrainBlock));
  addField("FootRender", TypeBool, Offset(mFootRender, TerrainBlock));
  endGroup("Footprint Grid");
  addGroup("Media");
  addField("detailTexture", TypeFilename, Offset(mDetailTextureName, TerrainBlock));
  addField("terrainFile", TypeFilename, Offset(mTerrFileName, TerrainBlock));
  addField("bumpTexture", TypeFilename, Offset(mBumpTextureName, TerrainBlock));
  addField("ambientMusic", TypeString, Offset(mAmbientMusic, TerrainBlock));
  endGroup("Media");
  addGroup("Misc");
  addField("squareSize", TypeS32, Offset(mSquareSize, TerrainBlock));
  addField("emptySquares", TypeS32Vector, Offset(mEmptySquareRuns, TerrainBlock));
  addField("bumpScale", TypeF32, Offset(mBumpScale, TerrainBlock));
  addField("bumpOffset", TypeF32, Offset(mBumpOffset, TerrainBlock));
  addField("zeroBumpScale", TypeS32, Offset(mZeroBumpScale, TerrainBlock));
  addField("tile", TypeBool, Offset(mTile, TerrainBlock));
  addField("waterDepth", TypeF32, Offset(mWaterDepth, TerrainBlock));
  addField("waterHeight", TypeF32, Offset(mWaterHeight, TerrainBlock));
  addField("cliffSkin", TypeString, Offset(mCliffSkin, TerrainBlock));
  // Writes to this field go through setNativeTreeData rather than straight into the member.
  addProtectedField("nativeTreeData", TypeString, Offset(mNativeTreeData, TerrainBlock),
                    &TerrainGameData::setNativeTreeData, nullptr, 1, nullptr,
                    "List of trees native to this terrain. Each tree must be preceded by a percentage chance");
  addFieldWithValidator("nativePropSkin", TypeString, Offset(mNativePropSkin, TerrainBlock),
                        TerrainGameData::propSkinValidator(),
                        "List of prop skins associated by their prop type. i.e. type skin chance");
  endGroup("Misc");
}

// Brings the block into the world. The order matters: setFile supplies mFile, which buildMaterials
// and unpackEmpties both read, and on a client the fields compared and loaded here were filled by
// the first unpackUpdate. A false return means the object is not added.
bool TerrainBlock::onAdd()
{
  if (!Parent::onAdd())
    return false;
  MatrixF transform(true);
  transform.setColumn(3, getOrigin());
  setTransform(transform);

  // A null name, or one that isConfinedFileName turns down, takes the same failure path as a file
  // that cannot be loaded. On a client this name came from the server's packet.
  ResourceObject *loaded = mTerrFileName && ResManager::isConfinedFileName(mTerrFileName, "TerrainBlock")
                               ? ResourceManager->load(mTerrFileName, true)
                               : nullptr;
  if (!loaded || !loaded->mInstance) {
    // A resource can be found yet have no instance; its lock is given back here because no
    // Resource handle has been made to do so.
    if (loaded)
      ResourceManager->unlock(loaded);
    if (isClientObject())
      NetConnection::setLastError("You are missing a file needed to play this mission: %s",
                                  mTerrFileName ? mTerrFileName : "");
    Con::errorf("TerrainBlock::onAdd: cannot load the terrain file '%s'.", mTerrFileName ? mTerrFileName : "");
    return false;
  }
  const U32 loadedCrc = loaded->crc;
  // From here the handle holds the lock, so the later early returns need no unlock. It is invalid
  // when the resource is of another type.
  Resource<TerrainFile> file(loaded);
  if (!file.isValid()) {
    Con::errorf("TerrainBlock::onAdd: '%s' is no terrain file.", mTerrFileName);
    return false;
  }
  setFile(file);

  // The terrain repeats without end, so its box is made practically unbounded and bounds tests
  // against it do not cull the block.
  mObjBox = Box3F(-1e10f, -1e10f, -1e10f, 1e10f, 1e10f, 1e10f);
  resetWorldBox();
  setRenderTransform(mObjToWorld);

  if (isClientObject()) {
    // mCRC holds the server's checksum at this point. A client with different heights would
    // disagree with the server about where the ground is, so joining fails.
    if (mCRC != loadedCrc) {
      NetConnection::setLastError("Your terrain file doesn't match the version that is running on the server.");
      return false;
    }
    loadSurfaceTextures();
    createLightMap();
    mMaterialDirty = true;
    initTerrainRender();
    // On a client a missing material texture is fatal here, whereas unpackUpdate and
    // refreshMaterials ignore the result of the same call.
    if (!buildMaterials())
      return false;
    mTextureCallbackKey = TextureManager::registerEventCallback(textureEvent, this);
    allocateVertexBuffer();
  } else {
    // The server records the checksum that packUpdate later sends for clients to compare.
    mCRC = loadedCrc;
  }
  // A game that joined another's server names its copy as the server names
  // the block: the terrain queries find it by that name.
  if (isClientObject() && !Sim::findObject("Terrain"))
    assignName("Terrain");
  // The client's own grid, once the terrain queries find a terrain.
  if (isClientObject())
    bf2terr::createClientGrid(this);
  addToScene();
  // Applies the hole runs, from the mission or the packet, to the material map that setFile made
  // available. A run reaching past the map makes the whole add fail.
  if (!unpackEmpties())
    return false;
  TerrainGameData::onBlockAdd(this);
  return true;
}

// Runs from onAdd and again after a full update on a live client, so it has to cope with textures
// that are already loaded.
void TerrainBlock::loadSurfaceTextures()
{
  // The handles are emptied first so that a name that has become blank or unusable leaves no old
  // texture behind.
  mDetailTexture = TextureHandle();
  mBumpTexture = TextureHandle();
  mInvertedBumpTexture = TextureHandle();
  if (mDetailTextureName && mDetailTextureName[0] && ResManager::isConfinedFileName(mDetailTextureName, "TerrainBlock"))
    mDetailTexture = TextureHandle(mDetailTextureName, TexDetail, false);
  if (mBumpTextureName && mBumpTextureName[0] && ResManager::isConfinedFileName(mBumpTextureName, "TerrainBlock")) {
    mBumpTexture = TextureHandle(mBumpTextureName, TexBump, false);
    // The inverted copy comes from the same file, so it is tried only once the plain bump map has
    // loaded.
    if (mBumpTexture)
      mInvertedBumpTexture = TextureHandle(mBumpTextureName, TexInvertedBump, false);
    else
      Con::errorf("Error: missing bump map texture\n%s", mBumpTextureName);
  }
  mFalloffTexture = TextureHandle("common/lighting/lightFalloffMono", TexPlain, true);
}

// Dirty bits drive updates from server to clients, so a client ignores the call. Code running on
// both sides can therefore call this without checking.
void TerrainBlock::markDirty(U32 bits)
{
  if (isServerObject())
    setDirtyBits(bits);
}

bool TerrainBlock::isClientCopy() const { return isClientObject(); }

// Queues one render image per accepted pass; the drawing happens later in renderObject. The result
// is false whether or not an image was inserted.
bool TerrainBlock::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->sortType = SceneRenderImage::Terrain;
  // The footprint overlay blends over what it finds, so it must find the
  // terrain before the shapes.
  if (!mFootRender)
    image->prepareDeferred = [](SceneRenderImage &self, SceneState *) {
      gClientLightManager().registerLights(false);
      TerrainDraw::prepareBlock(static_cast<TerrainBlock *>(self.obj));
    };
  state->insertRenderImage(image);
  return false;
}

// Draws the ground in object space, then the footprint overlay and border in world space. The
// projection set up at the start is handed back through viewport at the end.
void TerrainBlock::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectProjection(this);
  glPushMatrix();
  dglMultMatrix(&mObjToWorld);
  gClientLightManager().registerLights(false);
  TerrainDraw::drawBlock(this, state);
  // glPopMatrix acts on the current matrix mode, so modelview is selected again in case the
  // drawing left another mode active.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // The overlay and the border pieces stand in world coordinates.
  if (mFootRender) {
    TerrainDraw::drawFootprintOverlay();
    dglResetRenderState();
  }
  TerrainGameData::renderBorder(this, state);
  state->endObjectProjection(viewport);
}

// Editor changes can touch any field, so the full InitMask block is sent again.
void TerrainBlock::inspectPostApply()
{
  Parent::inspectPostApply();
  markDirty(InitMask);
}

// Writes the state that unpackUpdate reads, in the same order and with the same types; a change in
// one must be mirrored in the other or everything after it is misread. Returning 0 says that no
// mask bits are left to resend.
U32 TerrainBlock::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  Parent::packUpdate(connection, mask, stream);
  // The material flag asks a client to rebuild its textures. It is held back on the very first
  // update, when the client has no file yet and onAdd will build the materials anyway.
  stream->writeFlag((mask & MaterialMask) && mask != U32(FullInitialMask));
  if (stream->writeFlag(mask & InitMask)) {
    stream->write(mapSizeX);
    stream->write(mapSizeY);
    stream->write(mPortraitRadius);
    stream->write(mWaterDepth);
    stream->write(mWaterHeight);
    stream->write(mBorderRadius);
    stream->write(mBorderDiff);
    stream->writeString(mBorderDatablock ? mBorderDatablock : "");
    stream->write(U8(mBorderRandomRotate));
    // Sends a grid as four colour bytes, a visibility byte and a distance, as readGrid expects.
    // Channels are truncated: 0.5 becomes 127 and arrives as about 0.498. Channels are expected to
    // lie within 0 to 1, since the cast to U8 does no clamping.
    auto grid = [&](const ColorF &color, bool visible, F32 distance) {
      const ColorI bytes(U8(color.red * 255.0f), U8(color.green * 255.0f), U8(color.blue * 255.0f),
                         U8(color.alpha * 255.0f));
      stream->write(bytes.red);
      stream->write(bytes.green);
      stream->write(bytes.blue);
      stream->write(bytes.alpha);
      stream->write(U8(visible));
      stream->write(distance);
    };
    grid(mTerrGridColor, mTerrVisible, mTerrMaxRenderDistance);
    grid(mObjGridColor, mObjVisible, mObjMaxRenderDistance);
    grid(mFootGridColor, mFootVisible, mFootMaxRenderDistance);
    stream->write(U8(mFootRender));
    grid(mBigGridColor, mBigVisible, mBigMaxRenderDistance);
    stream->write(mCRC);
    stream->writeFlag(mTile);
    stream->writeString(mTerrFileName ? mTerrFileName : "");
    stream->writeString(mDetailTextureName ? mDetailTextureName : "");
    stream->writeString(mBumpTextureName ? mBumpTextureName : "");
    // The correction is stored in the member as well as sent, so server and clients agree and the
    // message appears once per bad value.
    if (mBumpScale <= 0.0f) {
      Con::errorf("Bump scale cannot be less than or equal to 0.  Setting to 0.0001.");
      mBumpScale = 0.0001f;
    }
    stream->write(mBumpScale);
    stream->write(mBumpOffset);
    stream->write(mZeroBumpScale);
    stream->write(mSquareSize);
    // The count goes first so the reader can check it and size its list before reading the runs.
    stream->write(S32(mEmptySquareRuns.size()));
    for (S32 run : mEmptySquareRuns)
      stream->write(run);
  } else if (stream->writeFlag(mask & EmptyMask)) {
    stream->write(S32(mEmptySquareRuns.size()));
    for (S32 run : mEmptySquareRuns)
      stream->write(run);
  }
  return 0;
}

namespace {

// Hole runs from a packet: a count beyond what the block can hold, or a
// stream that ends early, is a bad packet.
bool readEmptyRuns(BitStream *stream, Vector<S32> &runs)
{
  // Starts at zero so that the tests below have a defined value even if the read fails.
  S32 count = 0;
  stream->read(&count);
  // The count is checked before setSize, so a bad packet cannot ask for a huge or negative
  // allocation.
  if (count < 0 || count > TerrainBlock::MaxEmptyRuns || stream->getErrorFlag()) {
    NetConnection::setLastError("Invalid packet.");
    return false;
  }
  runs.setSize(U32(count));
  for (S32 i = 0; i < count; ++i)
    stream->read(&runs[i]);
  // The loop does not stop on a failed read, so the flag is tested once at the end. By then runs
  // has already been overwritten, and the caller must not use it after a false result.
  if (stream->getErrorFlag()) {
    NetConnection::setLastError("Invalid packet.");
    return false;
  }
  return true;
}

// Counterpart of the grid lambda in packUpdate: bytes 0 to 255 become channels 0 to 1, for example
// 51 becomes 0.2.
void readGrid(BitStream *stream, ColorF &color, bool &visible, F32 &distance)
{
  U8 bytes[4] = {};
  for (U8 &b : bytes)
    stream->read(&b);
  color = ColorF(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
  U8 v = 0;
  stream->read(&v);
  visible = v != 0;
  stream->read(&distance);
}

} // namespace

void TerrainBlock::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // Without a file there is nothing to rebuild yet. The flag must still be read first, because it
  // occupies a bit in the stream either way.
  if (stream->readFlag() && mFile) {
    clearTerrainTextureCache();
    buildMaterials();
  }
  if (stream->readFlag()) {
    // The old values are kept so that onBlockUpdate can be told which groups changed: the map
    // layout, the border's shape or its random rotation.
    const S32 oldX = mapSizeX, oldY = mapSizeY, oldSquare = mSquareSize;
    const F32 oldRadius = mBorderRadius, oldDiff = mBorderDiff;
    const bool oldRandom = mBorderRandomRotate;
    stream->read(&mapSizeX);
    stream->read(&mapSizeY);
    stream->read(&mPortraitRadius);
    stream->read(&mWaterDepth);
    stream->read(&mWaterHeight);
    stream->read(&mBorderRadius);
    stream->read(&mBorderDiff);
    char text[256];
    stream->readString(text);
    // text is reused for each string, so every value is interned before the next readString
    // overwrites it.
    mBorderDatablock = StringTable->insert(text);
    U8 byte = 0;
    stream->read(&byte);
    mBorderRandomRotate = byte != 0;
    readGrid(stream, mTerrGridColor, mTerrVisible, mTerrMaxRenderDistance);
    readGrid(stream, mObjGridColor, mObjVisible, mObjMaxRenderDistance);
    readGrid(stream, mFootGridColor, mFootVisible, mFootMaxRenderDistance);
    stream->read(&byte);
    mFootRender = byte != 0;
    readGrid(stream, mBigGridColor, mBigVisible, mBigMaxRenderDistance);
    stream->read(&mCRC);
    mTile = stream->readFlag();
    stream->readString(text);
    mTerrFileName = StringTable->insert(text, true);
    stream->readString(text);
    // An empty string becomes null, the form a field has when no texture is set.
    mDetailTextureName = text[0] ? StringTable->insert(text, true) : nullptr;
    stream->readString(text);
    mBumpTextureName = text[0] ? StringTable->insert(text, true) : nullptr;
    stream->read(&mBumpScale);
    stream->read(&mBumpOffset);
    stream->read(&mZeroBumpScale);
    stream->read(&mSquareSize);
    if (mSquareSize < 1)
      mSquareSize = 1; // a square size of 0 would divide every query by zero
    if (!readEmptyRuns(stream, mEmptySquareRuns))
      return;
    // The first update arrives before onAdd, which loads the textures itself; only a block already
    // in the world must react here.
    if (isProperlyAdded()) {
      loadSurfaceTextures();
      TerrainGameData::onBlockUpdate(this, oldX != mapSizeX || oldY != mapSizeY || oldSquare != mSquareSize,
                                     oldRadius != mBorderRadius || oldDiff != mBorderDiff,
                                     oldRandom != mBorderRandomRotate);
    }
  } else if (stream->readFlag()) {
    if (!readEmptyRuns(stream, mEmptySquareRuns))
      return;
    // A change of holes alone reaches the material map at once. Before the file is loaded the runs
    // just wait in the list for onAdd.
    if (mFile)
      unpackEmpties();
  }
}

// Undoes onAdd while the object is still registered; Parent::onRemove comes last.
void TerrainBlock::onRemove()
{
  mFalloffTexture = TextureHandle();
  releaseConvexes();
  delete mBlender;
  // Nulling the pointer keeps the destructor from deleting the blender a second time and sends
  // tile queries back to the file's squares.
  mBlender = nullptr;
  removeFromScene();
  TerrainGameData::releaseBorderShape(this);
  freeVertexBuffer();
  if (isClientObject()) {
    clearTerrainTextureCache();
    bf2terr::releaseClientGrid(this);
  }
  // A negative key means that no callback is registered, as on the server or after a failed add.
  // Unregistering keeps texture events from reaching a deleted block.
  if (mTextureCallbackKey >= 0) {
    TextureManager::unregisterEventCallback(mTextureCallbackKey);
    mTextureCallbackKey = -1;
  }
  Parent::onRemove();
}

void TerrainBlock::allocateVertexBuffer()
{
  // A negative handle means no buffer is held, so calling this again while one is held does
  // nothing.
  if (mVertexBuffer < 0 && gGLCaps.hasVertexBuffer && glAvailableVertexBufferEXT())
    mVertexBuffer = glAllocateVertexBufferEXT(5225, 0x8702, GL_FALSE);
}

void TerrainBlock::freeVertexBuffer()
{
  if (mVertexBuffer >= 0 && gGLCaps.hasVertexBuffer)
    glFreeVertexBufferEXT(mVertexBuffer);
  mVertexBuffer = -1;
}

// Texture manager callback registered by onAdd, with the block as userData. Zombify drops
// everything that lives in the graphics context; resurrect takes the vertex buffer again and
// leaves the textures to be rebuilt on demand.
void TerrainBlock::textureEvent(U32 eventCode, void *userData)
{
  TerrainBlock *block = static_cast<TerrainBlock *>(userData);
  if (eventCode == TextureManager::EventZombify) {
    block->freeVertexBuffer();
    // The blended square textures and the light-map texture are made again
    // on the next frame.
    block->releaseBlendedLightMap();
    clearTerrainTextureCache();
  } else if (eventCode == TextureManager::EventResurrect) {
    block->allocateVertexBuffer();
  }
}

void TerrainBlock::setFile(const Resource<TerrainFile> &file)
{
  mFile = file;
  if (!mFile)
    return;
  // The file's size wins over mapSizeX and mapSizeY from the mission or the packet.
  mapSizeX = mFile->sizeX;
  mapSizeY = mFile->sizeY;
  // The terrain grids are sized and emptied by the server's block alone; a client leaves them
  // untouched here.
  if (isServerObject()) {
    resizeTerrainGrids(mapSizeX, mapSizeY);
    clearTerrainGrids();
  }
}

// ---- heights ----

F32 TerrainBlock::getHeight(F32 x, F32 y) const
{
  Point3F normal;
  F32 height;
  getNormalAndHeight(x, y, normal, height, false);
  return height;
}

// Finds the height and normal at a point given relative to the block's origin; callers holding
// world coordinates subtract getOrigin() first, as getTerrainHeight does. Each square is two flat
// triangles, so the code finds the square, then its diagonal, then the triangle, and interpolates
// that triangle's three corners. Without normalize the normal has the square size as its z, which
// is enough for its direction.
void TerrainBlock::getNormalAndHeight(F32 x, F32 y, Point3F &normal, F32 &height, bool normalize) const
{
  const F32 s = F32(mSquareSize);
  // The terrain repeats every block: a point far away is taken back into
  // the first block in one step, so its cell and fraction stay exact.
  F64 gx = F64(x) / s, gy = F64(y) / s;
  // Catches infinite and NaN input before the conversion to integer, where they would be
  // undefined. Such points get flat ground at height 0.
  if (!std::isfinite(gx) || !std::isfinite(gy)) {
    height = 0.0f;
    normal.set(0.0f, 0.0f, 1.0f);
    return;
  }
  const F64 period = F64(TerrainFile::BlockSize);
  // Within one period fmod gives the value back.
  if (!(std::fabs(gx) < period))
    gx = std::fmod(gx, period);
  if (!(std::fabs(gy) < period))
    gy = std::fmod(gy, period);
  // fmod keeps the sign, so negative positions are moved up one period. With squares of 8 and a
  // block of 256, x = -20 gives -2.5, then 253.5: square 253, fraction 0.5.
  gx += gx < 0.0 ? period : 0.0;
  gy += gy < 0.0 ? period : 0.0;
  const S32 xs = S32(std::floor(gx)), ys = S32(std::floor(gy));
  const F32 fx = F32(gx - F64(xs)), fy = F32(gy - F64(ys));
  const TerrainFile &f = *mFile;
  // Stored heights are whole numbers of 1/32 unit, so 320 in the map is a height of 10.
  const F32 h00 = f.getHeight(xs, ys) / 32.0f, h10 = f.getHeight(xs + 1, ys) / 32.0f;
  const F32 h01 = f.getHeight(xs, ys + 1) / 32.0f, h11 = f.getHeight(xs + 1, ys + 1) / 32.0f;
  // The chessboard spares a read of the square (a cache miss in a big town).
  const bool split = f.squaresChessboard ? ((xs ^ ys) & 1) == 0
                                         : (f.findSquare(0, xs, ys)->flags & TerrainSquare::SquareSplit) != 0;
  // A split square has its diagonal from corner 00 to corner 11. At fx = 0.75, fy = 0.25 the point
  // lies in the triangle 00, 10, 11, giving h00 + 0.75 * (h10 - h00) + 0.25 * (h11 - h10).
  if (split) {
    if (fy < fx) {
      height = h00 + fx * (h10 - h00) + fy * (h11 - h10);
      normal.set(h00 - h10, h10 - h11, s);
    } else {
      height = h00 + fx * (h11 - h01) + fy * (h01 - h00);
      normal.set(h01 - h11, h00 - h01, s);
    }
  } else {
    // The other diagonal runs from corner 10 to corner 01, where fx + fy is 1. Below it the
    // corners are 00, 10 and 01; above it 10, 01 and 11.
    if (fy < 1.0f - fx) {
      height = h10 + fy * (h01 - h00) + (1.0f - fx) * (h00 - h10);
      normal.set(h00 - h10, h00 - h01, s);
    } else {
      height = h10 + fy * (h11 - h10) + (1.0f - fx) * (h01 - h11);
      normal.set(h01 - h11, h10 - h11, s);
    }
  }
  if (normalize)
    normal.normalize();
}

// Wraps the point into the block in place and reports whether it was inside before wrapping, so
// the test has to come first.
bool TerrainBlock::clampGridPoint(Point2I &point)
{
  const bool inside = point.x >= 0 && point.x < 256 && point.y >= 0 && point.y < 256;
  point.x &= TerrainFile::BlockMask;
  point.y &= TerrainFile::BlockMask;
  return inside;
}

bool TerrainBlock::gridToWorld(const Point2I &grid, Point3F &world) const
{
  Point2I p = grid;
  const bool inside = clampGridPoint(p);
  const Point3F origin = getOrigin();
  // x and y use the grid point as given, so a point in a repeated copy of the block keeps its own
  // place; just the height lookup uses the wrapped point. The height is not shifted by the
  // origin's z.
  world.set(origin.x + F32(mSquareSize) * F32(grid.x), origin.y + F32(mSquareSize) * F32(grid.y),
            mFile->getHeight(p.x, p.y) / 32.0f);
  return inside;
}

bool TerrainBlock::worldToGridPoint(const Point2F &world, Point2I &grid) const
{
  const F32 s = F32(mSquareSize);
  const Point3F origin = getOrigin();
  // Adding half a square before the floor rounds to the nearest grid point. With squares of 8 and
  // an origin of 0, 11 gives 15 / 8 and so point 1, while 12 gives point 2. The result is not
  // wrapped; false marks a point outside the block.
  grid.x = S32(std::floor((world.x - origin.x + s / 2) / s));
  grid.y = S32(std::floor((world.y - origin.y + s / 2) / s));
  return grid.x >= 0 && grid.x < 256 && grid.y >= 0 && grid.y < 256;
}

// Changes one stored point and nothing else. The squares' height ranges and the chunk data stay
// old until rebuildRegion covers the point.
void TerrainBlock::setHeight(const Point2I &grid, F32 height)
{
  F32 units = height * 32.0f;
  // The range is limited to what a U16 holds, about 0 to 2047.97 in height. The fraction is then
  // cut off: 1.04 gives 33.28, is stored as 33 and reads back as 1.03125.
  units = units < 0.0f ? 0.0f : (units > 65535.0f ? 65535.0f : units);
  mFile->heightMap[TerrainFile::pointIndex(grid.x, grid.y)] = U16(units);
}

F32 TerrainBlock::getHeightAtGridPoint(const Point2I &grid) const
{
  return mFile->getHeight(grid.x, grid.y) / 32.0f;
}

// ---- materials ----

void TerrainBlock::getMaterialAlphas(S32 x, S32 y, U8 alphas[TerrainFile::MaterialSlots]) const
{
  const S32 p = TerrainFile::pointIndex(x, y);
  // A slot without an alpha map reads as weight 0.
  for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
    alphas[k] = mFile->materialAlphaMaps[k] ? mFile->materialAlphaMaps[k][p] : 0;
}

void TerrainBlock::setMaterialAlphas(S32 x, S32 y, const U8 alphas[TerrainFile::MaterialSlots])
{
  const S32 p = TerrainFile::pointIndex(x, y);
  // Weights for slots without a map are dropped; getMaterialIndex is what gives a new material its
  // map. The squares' material flags are not updated here but by updateGridMaterials.
  for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
    if (mFile->materialAlphaMaps[k])
      mFile->materialAlphaMaps[k][p] = alphas[k];
}

// Finds a material's slot by name, ignoring case, and otherwise claims the first free slot. This
// lookup can therefore change the file and trigger a material refresh. It returns -1 when all
// slots are taken.
S32 TerrainBlock::getMaterialIndex(const char *name)
{
  // All slots are searched for the name before any free one is considered, so a gap in the list
  // cannot lead to a duplicate entry.
  for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
    if (mFile->materialNames[k] && dStricmp(mFile->materialNames[k], name) == 0)
      return k;
  for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
    if (!mFile->materialNames[k]) {
      mFile->materialNames[k] = StringTable->insert(name);
      mFile->getMaterialAlphaMap(k);
      refreshMaterials();
      return k;
    }
  return -1;
}

// Replaces the whole list: slots past count, or with a null name, are cleared. Nothing is rebuilt
// until refreshMaterials is called.
void TerrainBlock::setMaterialNames(S32 count, const char **names)
{
  for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
    mFile->materialNames[k] = k < count && names[k] ? StringTable->insert(names[k]) : nullptr;
}

void TerrainBlock::getMaterialSettings(U8 settings[TerrainFile::MaterialSlots][TerrainFile::TileVariants]) const
{
  // The size is taken from the member because an array parameter is really a pointer, whose sizeof
  // would be too small.
  dMemcpy(settings, mFile->tileProbabilities, sizeof(mFile->tileProbabilities));
}

void TerrainBlock::setMaterialSettings(const U8 settings[TerrainFile::MaterialSlots][TerrainFile::TileVariants])
{
  dMemcpy(mFile->tileProbabilities, settings, sizeof(mFile->tileProbabilities));
}

// The blender's variants take precedence while there is one; otherwise the file's square is used.
// setTileVariant makes the same choice, so a value is read back from where it was written.
U8 TerrainBlock::getTileVariant(S32 x, S32 y) const
{
  return mBlender ? mBlender->getTileVariant(x, y) : mFile->findSquare(0, x, y)->tileVariant;
}

void TerrainBlock::setTileVariant(S32 x, S32 y, U8 variant)
{
  if (mBlender)
    mBlender->setTileVariant(x, y, variant);
  else
    mFile->findSquare(0, x, y)->tileVariant = variant;
}

S32 TerrainBlock::getFirstMaterialAt(S32 x, S32 y) const
{
  const S32 p = TerrainFile::pointIndex(x, y);
  for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
    if (mFile->materialAlphaMaps[k] && mFile->materialAlphaMaps[k][p] > 0)
      return k;
  // Slot 0 is also the answer for a point where no material has weight, so it does not prove that
  // material 0 is there.
  return 0;
}

namespace {

// A material bitmap as the blender takes it: 2^T texels a side (resampled to
// the nearest texel when the file is another size), 24 or 32 bits, with its
// mip levels.
GBitmap *blenderBitmap(GBitmap *bitmap)
{
  // The caller owns the returned bitmap and still owns the one passed in.
  const U32 side = getTerrainTextureCacheSize();
  const bool alpha = bitmap && bitmap->getFormat() == GBitmap::FormatRGBA32;
  GBitmap *out = new GBitmap(side, side, false, alpha ? GBitmap::FormatRGBA32 : GBitmap::FormatRGB24);
  const U32 bpp = out->getBytesPerPixel();
  // A null bitmap or any other format gives plain white, so a material always gets some texture.
  const bool usable = bitmap && (bitmap->getFormat() == GBitmap::FormatRGB24 || alpha);
  for (U32 y = 0; y < side; ++y)
    for (U32 x = 0; x < side; ++x) {
      U8 *dst = out->getAddress(x, y);
      if (usable) {
        // Scales by integer division: with 128 texels a side, column 5 reads source column 10 of a
        // 256 wide image and column 2 of a 64 wide one. Source and result share a pixel size here,
        // so bpp bytes are right for both.
        const U8 *src = bitmap->getAddress(x * bitmap->getWidth() / side, y * bitmap->getHeight() / side);
        dMemcpy(dst, src, bpp);
      } else {
        dMemset(dst, 255, bpp);
      }
    }
  out->extrudeMipLevels();
  return out;
}

} // namespace

// Makes a new blender from the file's materials and their bitmaps. It returns false without a file
// or when a material's own texture is missing, but in the latter case it still goes on and builds
// all the rest with substitutes.
bool TerrainBlock::buildMaterials()
{
  delete mBlender;
  mBlender = nullptr;
  if (!mFile)
    return false;
  TerrainFile &f = *mFile;
  S32 count = 0;
  // Materials are counted up to the first empty slot, so any named slot after a gap gets no
  // texture.
  while (count < TerrainFile::MaterialSlots && f.materialNames[count])
    ++count;
  // Only the first count entries are filled in; the rest stay uninitialised and must not be read.
  U8 *alphaMaps[TerrainFile::MaterialSlots];
  for (S32 k = 0; k < count; ++k)
    alphaMaps[k] = f.getMaterialAlphaMap(k);
  mBlender = new Blender(count, 5, alphaMaps, &f);

  char folder[256] = "";
  if (mTerrFileName) {
    dStrncpy(folder, mTerrFileName, 255);
    folder[255] = 0;
    // Keeps the folder of the terrain file, so "maps/town.ter" gives "maps". A name without a
    // slash leaves the folder empty, which turns off the lookup beside the terrain file.
    if (char *slash = dStrrchr(folder, '/'))
      *slash = 0;
    else
      folder[0] = 0;
  }
  bool ok = true;
  for (S32 k = 0; k < count; ++k) {
    const char *name = f.materialNames[k];
    // The search goes from the terrain texture path to the bare name, then to the terrain file's
    // own folder.
    GBitmap *bitmap = TextureManager::loadBitmapFile(TextureManager::getTerrainTexturePath(name), false);
    if (!bitmap)
      bitmap = TextureManager::loadBitmapFile(name, false);
    if (!bitmap && folder[0]) {
      char path[512];
      dSprintf(path, sizeof(path), "%s/%s", folder, name);
      if ((bitmap = TextureManager::loadBitmapFile(path, false)))
        f.materialNames[k] = StringTable->insert(path);
    }
    if (!bitmap) {
      Con::errorf("Missing terrain texture: %s", name);
      // The failure is remembered, yet the loop continues so that every missing texture is
      // reported in one go. The folder's default texture stands in, or white if that is missing
      // too.
      ok = false;
      char path[512];
      dSprintf(path, sizeof(path), "%s/default", folder);
      bitmap = TextureManager::loadBitmapFile(path, false);
    }
    GBitmap *source = blenderBitmap(bitmap);
    delete bitmap;
    // The blender is given five mip levels per texture, the largest first.
    const U8 *levels[5];
    for (S32 l = 0; l < 5; ++l)
      levels[l] = source->getBits(U32(l));
    mBlender->addSourceTexture(k, levels, S32(source->getBytesPerPixel()));
    delete source;

    char detailName[512];
    // Uses the name in the slot, not the local one, because a texture found beside the terrain
    // file has just had its slot renamed to the full path. The detail bitmap is optional and its
    // absence is no error.
    dSprintf(detailName, sizeof(detailName), "%s.detail", f.materialNames[k]);
    if (GBitmap *detail = TextureManager::loadBitmapFile(detailName, false)) {
      GBitmap *variant = blenderBitmap(detail);
      delete detail;
      for (S32 l = 0; l < 5; ++l)
        levels[l] = variant->getBits(U32(l));
      mBlender->addVariantTexture(k, levels, S32(variant->getBytesPerPixel()), S32(variant->getWidth()));
      delete variant;
    }
  }
  return ok;
}

// Call after changing material names. On the server the dirty bit makes each client clear its
// cache and rebuild in unpackUpdate; on a client the blender is rebuilt right here.
void TerrainBlock::refreshMaterials()
{
  mMaterialDirty = true;
  markDirty(MaterialMask);
  clearTerrainTextureCache();
  if (isClientObject())
    buildMaterials();
}

// Derives the squares' material flags from the alpha maps after points x0, y0 to x1, y1 have
// changed. It may also alter the alpha maps themselves, to keep a square within four materials.
void TerrainBlock::updateGridMaterials(S32 x0, S32 y0, S32 x1, S32 y1)
{
  TerrainFile &f = *mFile;
  // Starts one square early because a point is also a corner of the squares to its left and below
  // it. The start stops at 0 rather than wrapping round.
  for (S32 y = y0 - 1 < 0 ? 0 : y0 - 1; y <= y1; ++y)
    for (S32 x = x0 - 1 < 0 ? 0 : x0 - 1; x <= x1; ++x) {
      TerrainSquare *sq = f.findSquare(0, x, y);
      sq->flags &= ~TerrainSquare::MaterialMask;
      const S32 corners[4] = {TerrainFile::pointIndex(x, y), TerrainFile::pointIndex(x + 1, y),
                              TerrainFile::pointIndex(x, y + 1), TerrainFile::pointIndex(x + 1, y + 1)};
      S32 sums[TerrainFile::MaterialSlots] = {};
      S32 used = 0;
      for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k) {
        if (!f.materialAlphaMaps[k])
          continue;
        for (S32 c : corners)
          sums[k] += f.materialAlphaMaps[k][c];
        // A material counts as used when at least one of the four corners has some of it.
        if (sums[k] > 0) {
          sq->flags |= U16(TerrainSquare::SquareMaterial0 << k);
          ++used;
        }
      }
      // At most four materials a square: the weakest go (the lowest slot on a tie).
      for (; used > 4; --used) {
        // With sums of 40, 10, 300, 90 and 10 in slots 0 to 4, slot 1 is removed: the strict
        // comparison keeps the first of equal sums.
        S32 weakest = -1;
        for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k)
          if (sums[k] > 0 && (weakest < 0 || sums[k] < sums[weakest]))
            weakest = k;
        // The weights are zeroed in the maps too, so that the maps agree with the flag removed
        // below.
        for (S32 c : corners)
          f.materialAlphaMaps[weakest][c] = 0;
        sums[weakest] = 0;
        sq->flags &= ~U16(TerrainSquare::SquareMaterial0 << weakest);
      }
    }
  // Repeats the work one level up, where each square covers two by two: it carries every material
  // found in its four children. This must follow the first pass, whose flags it reads.
  for (S32 y = (y0 - 1 < 0 ? 0 : y0 - 1) >> 1; y <= (y1 >> 1) && y < 128; ++y)
    for (S32 x = (x0 - 1 < 0 ? 0 : x0 - 1) >> 1; x <= (x1 >> 1) && x < 128; ++x) {
      TerrainSquare &sq = f.gridMap[1][y * 128 + x];
      sq.flags &= ~TerrainSquare::MaterialMask;
      // The low bit of c picks the column and the high bit the row. The children's lowest three
      // flag bits are left out, so the parent keeps its own.
      for (S32 c = 0; c < 4; ++c)
        sq.flags |= f.gridMap[0][(y * 2 + (c >> 1)) * 256 + x * 2 + (c & 1)].flags & ~7;
      f.flagMap[y * 128 + x] = sq.flags;
    }
  // Cached blended textures were made from the old weights.
  clearTerrainTextureCache();
}

// Brings everything derived from heights up to date after points in the given range have changed:
// chunk data, height ranges at all levels and the lighting. The steps run from fine to coarse, as
// each level reads the one below it.
void TerrainBlock::rebuildRegion(S32 x0, S32 y0, S32 x1, S32 y1)
{
  TerrainFile &f = *mFile;
  // The light map changes where the heights did and where the shadows of
  // the old and the new heights fall: the squares' bounds before and after.
  U16 low = 65535, high = 0;
  auto spanHeights = [&] {
    for (S32 y = y0 - 1; y <= y1 + 1; ++y)
      for (S32 x = x0 - 1; x <= x1 + 1; ++x) {
        const TerrainSquare *sq = f.findSquare(0, x, y);
        // A square whose minimum is above its maximum has no range yet and would spoil the union.
        if (sq->minHeight <= sq->maxHeight) {
          low = std::min(low, sq->minHeight);
          high = std::max(high, sq->maxHeight);
        }
      }
  };
  spanHeights();
  // A chunk is four squares wide and there are 64 a side. Starting one point early takes in the
  // chunk that shares an edge: a change at x0 = 8 also rebuilds chunk 1. An index of -1 wraps to
  // 63.
  for (S32 cy = (y0 - 1) >> 2; cy <= (y1 + 3) >> 2; ++cy)
    for (S32 cx = (x0 - 1) >> 2; cx <= (x1 + 3) >> 2; ++cx)
      f.buildChunkInfo(cx & 63, cy & 63);
  for (S32 y = y0 - 1; y <= y1 + 1; ++y)
    for (S32 x = x0 - 1; x <= x1 + 1; ++x) {
      TerrainSquare *sq = f.findSquare(0, x, y);
      // An inverted range to start with, so the first corner sets both ends.
      sq->minHeight = 65535;
      sq->maxHeight = 0;
      for (S32 c = 0; c < 4; ++c) {
        const U16 h = f.getHeight(x + (c & 1), y + (c >> 1));
        sq->minHeight = std::min(sq->minHeight, h);
        sq->maxHeight = std::max(sq->maxHeight, h);
      }
    }
  for (S32 level = 1; level <= TerrainFile::MaxLevel; ++level) {
    const S32 lx0 = (x0 - 1) >> level, ly0 = (y0 - 1) >> level;
    const S32 lx1 = (x1 + 1) >> level, ly1 = (y1 + 1) >> level;
    for (S32 y = ly0; y <= ly1; ++y)
      for (S32 x = lx0; x <= lx1; ++x) {
        // findSquare is given positions in finest squares, hence the shift. At level 2, x = 3 is
        // position 12 and its children sit at 12 and 14.
        TerrainSquare *sq = f.findSquare(level, x << level, y << level);
        sq->minHeight = 65535;
        sq->maxHeight = 0;
        for (S32 c = 0; c < 4; ++c) {
          const TerrainSquare *child =
              f.findSquare(level - 1, (x << level) + ((c & 1) << (level - 1)), (y << level) + ((c >> 1) << (level - 1)));
          sq->minHeight = std::min(sq->minHeight, child->minHeight);
          sq->maxHeight = std::max(sq->maxHeight, child->maxHeight);
        }
      }
  }
  // The second call adds the new heights to the old range in low and high, so a lowered hill still
  // has its former shadow area relit.
  spanHeights();
  const F32 size = F32(mSquareSize);
  const Point3F origin = getPosition();
  // A texel's normal takes the points round it: two squares more each way.
  TerrainLightingProxy::noteCasterChange(Box3F(Point3F(origin.x + F32(x0 - 2) * size, origin.y + F32(y0 - 2) * size,
                                                       F32(low) * 0.03125f),
                                               Point3F(origin.x + F32(x1 + 3) * size, origin.y + F32(y1 + 3) * size,
                                                       F32(high) * 0.03125f)));
}

void TerrainBlock::rebuildSquareTree() { mFile->buildSquareTree(); }

// ---- hole runs ----

void TerrainBlock::packEmptySquares()
{
  // Rebuilds the run list from the empty flags. Points are walked in storage order, so one run can
  // pass from the end of a row into the next.
  mEmptySquareRuns.clear();
  const MaterialMapEntry *map = mFile->materialMap;
  for (S32 p = 0; p < TerrainFile::PointCount;) {
    if (!(map[p].flags & MaterialMapEntry::MaterialEmpty)) {
      ++p;
      continue;
    }
    // The limit matches the one readEmptyRuns enforces, so a client does not refuse the list as a
    // bad packet. Holes past it stay in the map but are not in the list.
    if (mEmptySquareRuns.size() >= MaxEmptyRuns) {
      Con::warnf("TerrainBlock::packEmptySquares: More than %d run pairs encountered.  Extras will not persist.",
                 MaxEmptyRuns);
      break;
    }
    const S32 start = p;
    while (p < TerrainFile::PointCount && (map[p].flags & MaterialMapEntry::MaterialEmpty))
      ++p;
    // The start is in the low 16 bits and the length above it: 5 points from 300 give 300 + 5 *
    // 65536 = 327980.
    mEmptySquareRuns.push_back(start | ((p - start) << 16));
  }
  markDirty(EmptyMask);
}

bool TerrainBlock::unpackEmpties()
{
  // Old holes are cleared first, so that afterwards the map shows exactly the runs in the list.
  MaterialMapEntry *map = mFile->materialMap;
  for (S32 p = 0; p < TerrainFile::PointCount; ++p)
    map[p].flags &= ~MaterialMapEntry::MaterialEmpty;
  for (S32 entry : mEmptySquareRuns) {
    // The unsigned casts matter: an entry with its top bit set would otherwise shift down to a
    // negative length.
    const U32 start = U32(entry) & 0xffff, length = U32(entry) >> 16;
    // On a bad entry the runs before it are already applied, but the empty masks are not rebuilt.
    if (start + length > U32(TerrainFile::PointCount)) {
      Con::errorf("TerrainBlock::unpackEmpties: invalid entry.");
      return false;
    }
    for (U32 p = start; p < start + length; ++p)
      map[p].flags |= MaterialMapEntry::MaterialEmpty;
  }
  buildEmptyMasks();
  return true;
}

void TerrainBlock::buildEmptyMasks() { mFile->buildEmptyMasks(); }

// ---- file names and scripts ----

void TerrainBlock::terrainFileName(const char *name, char out[260])
{
  // The name is cut to 255 characters; with ".ter" and the terminator that fills the 260 of the
  // buffer exactly.
  dStrncpy(out, name, 255);
  out[255] = 0;
  const char *dot = dStrrchr(out, '.');
  const char *slash = dStrrchr(out, '/');
  // A dot before the last slash belongs to a folder, so "maps.v2/town" still gets the ending. The
  // comparison ignores case, so ".TER" is kept as it is.
  if (!dot || (slash && slash > dot) || dStricmp(dot, ".ter") != 0)
    dStrcat(out, ".ter");
}

bool makeTestTerrain(const char *fileName, S32 materialCount, const char **materials)
{
  TerrainFile *file = new TerrainFile;
  S32 count = 1;
  // The given names are used from two upwards; with fewer, the file has the single material
  // "Default". Names beyond the available slots are ignored.
  if (materialCount >= 2) {
    count = materialCount > TerrainFile::MaterialSlots ? TerrainFile::MaterialSlots : materialCount;
    for (S32 k = 0; k < count; ++k) {
      char name[256];
      dStrncpy(name, materials[k], 255);
      name[255] = 0;
      // Material names are stored without their file extension.
      if (char *dot = dStrrchr(name, '.'))
        *dot = 0;
      file->materialNames[k] = StringTable->insert(name);
    }
  } else {
    file->materialNames[0] = StringTable->insert("Default");
  }
  // The largest map a file can hold; each material weighs fully on one band
  // of heights, so that every named one is kept when saved.
  file->sizeX = file->sizeY = 255;
  for (S32 k = 0; k < count; ++k)
    file->getMaterialAlphaMap(k);
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x) {
      // The remainder repeats every 128 points, which gives four round hills with peaks at 64 and
      // 192 on both axes. Negative remainders do no harm, as they are squared.
      const F32 dx = F32((64 - x) % 128), dy = F32((64 - y) % 128);
      const F32 d = std::sqrt(dx * dx + dy * dy);
      const F32 t = 1.0f - std::min(1.0f, d / 64.0f);
      const U16 h = U16(t * t * 20000.0f);
      const S32 p = y * 256 + x;
      file->heightMap[p] = h;
      file->baseMaterialMap[p] = 0;
      // Splits the heights 0 to 20000 into count equal bands. With three materials, height 10000
      // gives 30000 / 20001 and so slot 1; dividing by 20001 keeps the top height in the last
      // slot.
      file->materialAlphaMaps[std::min(count - 1, S32(h) * count / 20001)][p] = 255;
    }
  file->zones = new ZoneList;
  // Built after the heights are filled in, so the square tree describes the finished map.
  file->buildSquareTree();
  char name[260];
  TerrainBlock::terrainFileName(fileName, name);
  const bool ok = file->save(name);
  delete file;
  return ok;
}

ConsoleFunction(makeTestTerrain, void, 2, 10, "")
{
  // The arguments after the file name are the materials. The result of the save is not passed on
  // to the script.
  makeTestTerrain(argv[1], argc - 2, argv + 2);
}

ConsoleMethod(TerrainBlock, save, bool, 3, 3, "")
{
  if (!object->getFile())
    return false;
  char name[260];
  TerrainBlock::terrainFileName(argv[2], name);
  return object->getFile()->save(name);
}

ConsoleMethod(TerrainBlock, getSquareSize, F32, 2, 2, "") { return object->getSquareSize(); }

// The light-map texel under a world point (the block repeating): its red,
// green and blue fields, 0 to 31; "" without a light map.
ConsoleMethod(TerrainBlock, getLightMapTexel, const char *, 4, 4, "(x, y)")
{
  const U16 *map = object->getLightMap();
  if (!map)
    return "";
  // The light map has two texels per square along each side.
  const F32 half = F32(object->getSquareSizeField()) * 0.5f;
  const Point3F &corner = object->getPosition();
  // The mask wraps positions outside the block: with squares of 8 and the corner at 0, x = 20
  // gives texel 5 and x = -1 gives 511.
  const S32 x = S32(std::floor((F32(dAtof(argv[2])) - corner.x) / half)) & 511;
  const S32 y = S32(std::floor((F32(dAtof(argv[3])) - corner.y) / half)) & 511;
  const U16 texel = map[x + 512 * y];
  char *out = Con::getReturnBuffer(16);
  // Three 5-bit fields starting at bit 1; the lowest bit is not reported.
  dSprintf(out, 16, "%d %d %d", (texel >> 1) & 31, (texel >> 6) & 31, (texel >> 11) & 31);
  return out;
}

ConsoleFunction(getTerrainHeight, F32, 2, 2, "")
{
  F32 x = 0.0f, y = 0.0f;
  // Both coordinates come in one string, "x y"; one that cannot be parsed stays 0.
  dSscanf(argv[1], "%g %g", &x, &y);
  TerrainBlock *terrain = nullptr;
  // The terrain is looked up by name, the one onAdd gives to a client's copy when no such object
  // exists. Without it, or without a file, the height is 0.
  if (!Sim::findObject("Terrain", terrain) || !terrain || !terrain->getFile())
    return 0.0f;
  const Point3F origin = terrain->getOrigin();
  // getHeight works relative to the block, so the origin is taken off first.
  return terrain->getHeight(x - origin.x, y - origin.y);
}

ConsoleFunction(GetTerrainElevation, F32, 3, 3, "(x, y)")
{
  return getTerrainHeightAt(F32(dAtof(argv[1])), F32(dAtof(argv[2])));
}

ConsoleMethod(TerrainBlock, setTextureScript, void, 3, 3, "")
{
  if (object->getFile())
    object->getFile()->setTextureScript(argv[2]);
}

ConsoleMethod(TerrainBlock, setHeightfieldScript, void, 3, 3, "")
{
  if (object->getFile())
    object->getFile()->setHeightfieldScript(argv[2]);
}

ConsoleMethod(TerrainBlock, getTextureScript, const char *, 2, 2, "")
{
  const TerrainFile *file = object->getFile();
  // Scripts get an empty string instead of a null pointer when there is no file or no stored text.
  return file && file->textureScript ? file->textureScript : "";
}

ConsoleMethod(TerrainBlock, getHeightfieldScript, const char *, 2, 2, "")
{
  const TerrainFile *file = object->getFile();
  return file && file->heightfieldScript ? file->heightfieldScript : "";
}

ConsoleMethod(TerrainBlock, showAllZones, void, 3, 3, "")
{
  TerrainFile *file = object->getFile();
  // A terrain without a zone list is left alone silently.
  if (!file || !file->zones)
    return;
  const U8 shown = dAtob(argv[2]) ? 1 : 0;
  for (S32 z = 0; z < file->zones->size(); ++z)
    (*file->zones)[z]->visible = shown;
}
