/*
 * Keeps a pool of textured quads laid on surfaces, ages them and draws them as one translucent
 * batch. The add routines make room under the limit, take a record from the free list and store
 * four world-space corners. Each frame prepRenderImage drops expired records, sets the fade and
 * sorts by data block; renderObject then draws what is left. A live record holds a plain pointer
 * to its data block, so a block being destroyed first has its decals removed from the manager.
 */
#include "sceneGraph/decalManager.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

IMPLEMENT_CO_DATABLOCK_V1(DecalData);
IMPLEMENT_CONOBJECT(DecalManager);

DecalManager *gDecalManager = nullptr;
bool DecalManager::smDecalsOn = true;
// The limit is read at each add, so a change takes effect with the next decal. Zero or less
// refuses new decals but leaves the live ones to age out.
S32 DecalManager::smMaxNumDecals = 256;
// In milliseconds. It is copied into a data block on construction, so a later change does not
// reach existing blocks.
S32 DecalManager::smDecalTimeout = 5000;

namespace {

// Decals lie this far above their surface.
constexpr F32 c_surfaceOffset = 0.008f;

// A vector of length 0.0001 or less is left as it is, which avoids a division by zero.
void normalizeSafe(Point3F &v)
{
  const F32 length = v.len();
  if (length > 0.0001f)
    v /= length;
}

} // namespace

// ---- the data block -------------------------------------------------------------------

DecalData::DecalData() : textureName(StringTable->insert("")), lifeSpan(DecalManager::smDecalTimeout) {}

DecalData::~DecalData()
{
  if (gDecalManager)
    gDecalManager->dataDeleted(this);
}

void DecalData::initPersistFields()
{
  Parent::initPersistFields();
  addField("sizeX", TypeF32, Offset(sizeX, DecalData));
  addField("sizeY", TypeF32, Offset(sizeY, DecalData));
  addField("textureName", TypeFilename, Offset(textureName, DecalData));
  addField("SelfIlluminated", TypeBool, Offset(selfIlluminated, DecalData));
  addField("LifeSpan", TypeS32, Offset(lifeSpan, DecalData));
}

// unpackData must read the same fields in the same order and widths; the flag travels as a whole
// U8.
void DecalData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(sizeX);
  stream->write(sizeY);
  stream->writeString(textureName);
  stream->write(U8(selfIlluminated));
  stream->write(lifeSpan);
}

void DecalData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&sizeX);
  stream->read(&sizeY);
  textureName = stream->readSTString();
  U8 self = 0;
  stream->read(&self);
  selfIlluminated = self != 0;
  stream->read(&lifeSpan);
}

bool DecalData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  if (sizeX < 0.0f) {
    Con::warnf("DecalData::preload: sizeX < 0");
    sizeX = 0.0f;
  }
  if (sizeY < 0.0f)
    sizeY = 0.0f;
  if (!textureName || !textureName[0]) {
    Con::errorf("No texture name for decal!");
    return false;
  }
  // A server needs the name but never draws, so it stops before the texture is loaded.
  if (server)
    return true;
  textureHandle = TextureHandle(textureName, TexModel, false);
  if (!textureHandle) {
    Con::errorf("Unable to load texture: %s for decal!", textureName);
    return false;
  }
  return true;
}

ConsoleType(DecalData, TypeDecalDataPtr, sizeof(DecalData *))

ConsoleSetType(TypeDecalDataPtr)
{
  DecalData **target = static_cast<DecalData **>(dptr);
  if (argc != 1) {
    Con::printf("Cannot set multiple args to a single pointer.");
    return;
  }
  if (!argv[0][0]) {
    *target = nullptr;
    return;
  }
  // An unknown name or an object of another class ends as null here, so the old pointer is
  // replaced even when the message is printed.
  DecalData *data = dynamic_cast<DecalData *>(Sim::findObject(argv[0]));
  if (!data)
    Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], "DecalData");
  *target = data;
}

ConsoleGetType(TypeDecalDataPtr)
{
  DecalData *data = *static_cast<DecalData **>(dptr);
  return data ? (data->getName() ? data->getName() : "") : "";
}

// ---- the manager ----------------------------------------------------------------------

DecalManager::DecalManager()
{
  mTypeMask = 0x8; // $TypeMasks::DecalManagerObjectType
  mObjBox = Box3F(-1e7f, -1e7f, -1e7f, 1e7f, 1e7f, 1e7f);
  // The bounding spheres too: the scene's frustum test reads them, and a
  // sphere left empty at the origin drops the decals from every view.
  resetWorldBox();
  resetRenderWorldBox();
}

// Live and free records alike sit inside the blocks, so freeing the blocks frees them all and
// neither list has to be walked.
DecalManager::~DecalManager()
{
  for (DecalRecord *block : mBlocks)
    delete[] block;
}

void DecalManager::consoleInit()
{
  Con::addVariable("$pref::decalsOn", TypeBool, &smDecalsOn);
  Con::addVariable("$pref::Decal::maxNumDecals", TypeS32, &smMaxNumDecals);
  Con::addVariable("$pref::Decal::decalTimeout", TypeS32, &smDecalTimeout);
}

// Pops the free list, first chaining a new block when it is empty. The caller must still fill in
// data, start time and corners, which may hold values from an earlier use.
DecalRecord *DecalManager::allocDecal()
{
  if (!mFreeList) {
    DecalRecord *block = new DecalRecord[BlockSize];
    for (U32 i = 0; i < U32(BlockSize); i++)
      block[i].next = i + 1 < U32(BlockSize) ? &block[i + 1] : nullptr;
    mBlocks.push_back(block);
    mFreeList = block;
  }
  DecalRecord *decal = mFreeList;
  mFreeList = decal->next;
  decal->next = nullptr;
  decal->ownerKey = 0;
  decal->keyed = false;
  decal->alpha = 1.0f;
  return decal;
}

// Only returns the record to the pool. The caller must also take its pointer out of mDecals, or
// the record could be handed out again while still being drawn.
void DecalManager::freeDecal(DecalRecord *decal)
{
  decal->next = mFreeList;
  mFreeList = decal;
}

// Gives up the decal with the least life left; the list must not be empty.
void DecalManager::evictDecal()
{
  const U32 now = Platform::getVirtualMilliseconds();
  U32 nearest = 0;
  S32 nearestLeft = 0;
  for (U32 i = 0; i < U32(mDecals.size()); i++) {
    // Unsigned sums read as signed stay right when the clock wraps. A life of 5000 started at 1000
    // has 2000 left at time 4000; an overdue decal is negative and goes first.
    const S32 left = S32(U32(mDecals[i]->data->lifeSpan) + mDecals[i]->startTime - now);
    if (i == 0 || left < nearestLeft) {
      nearest = i;
      nearestLeft = left;
    }
  }
  freeDecal(mDecals[nearest]);
  // Filling the gap with the last entry breaks the sort order, which the add that follows marks
  // for renewal.
  mDecals[nearest] = mDecals.last();
  mDecals.pop_back();
}

bool DecalManager::makeRoom()
{
  if (smMaxNumDecals <= 0)
    return false;
  // A loop, because the limit may have been lowered: with 256 live and a new limit of 100, it
  // evicts 157 and leaves 99 plus the new one.
  while (!mDecals.empty() && S32(mDecals.size()) >= smMaxNumDecals)
    evictDecal();
  return true;
}

void DecalManager::addSimpleDecal(const Point3F *point, Point3F normal, DecalData *data)
{
  if (!data || !makeRoom())
    return;
  DecalRecord *decal = allocDecal();
  decal->data = data;
  decal->startTime = Platform::getVirtualMilliseconds();

  // The helper axis must not be near parallel to the normal, or the cross product vanishes. A
  // normal of (0,0,1) takes the Y axis and gives u = (-1,0,0), v = (0,1,0).
  Point3F u = std::fabs(normal.z) <= 0.9f ? mCross(normal, Point3F(0, 0, 1)) : mCross(normal, Point3F(0, 1, 0));
  Point3F v = mCross(u, normal);
  normalizeSafe(normal);
  normalizeSafe(u);
  normalizeSafe(v);
  const Point3F c = *point + normal * c_surfaceOffset;
  // The sizes are half extents: a sizeX of 0.5 makes a quad 1 unit wide.
  const Point3F du = u * data->sizeX, dv = v * data->sizeY;
  decal->corners[0] = c + du + dv;
  decal->corners[1] = c + du - dv;
  decal->corners[2] = c - du - dv;
  decal->corners[3] = c - du + dv;
  mDecals.push_back(decal);
  mSortNeeded = true;
}

void DecalManager::addDecalWithKey(const Point3F *point, const Point3F *orientation, Point3F normal,
                                   const Point3F *scale, DecalData *data, U32 ownerKey, bool keyed)
{
  // For unit vectors 0.98 is about 11 degrees: closer to the normal, the orientation gives hardly
  // any direction along the surface.
  if (!data || smMaxNumDecals <= 0 || mDot(*orientation, normal) >= 0.98f)
    return;
  makeRoom();
  DecalRecord *decal = allocDecal();
  decal->data = data;
  decal->startTime = Platform::getVirtualMilliseconds();
  decal->ownerKey = ownerKey;
  decal->keyed = keyed;

  Point3F u = mCross(*orientation, normal);
  Point3F v = mCross(normal, u);
  normalizeSafe(normal);
  const Point3F c = *point + normal * c_surfaceOffset;
  normalizeSafe(u);
  // Scaling follows normalising, which would otherwise cancel it. It works per world axis: u =
  // (1,0,0) with scale (2,3,1) and sizeX 0.5 becomes (1,0,0).
  u.convolve(*scale);
  u *= data->sizeX;
  normalizeSafe(v);
  v.convolve(*scale);
  v *= data->sizeY;
  decal->corners[0] = c + u + v;
  decal->corners[1] = c + u - v;
  decal->corners[2] = c - u - v;
  decal->corners[3] = c - u + v;
  mDecals.push_back(decal);
  mSortNeeded = true;
}

void DecalManager::addDecal(const Point3F *point, const Point3F *orientation, Point3F normal, const Point3F *scale,
                            DecalData *data)
{
  addDecalWithKey(point, orientation, normal, scale, data, 0, false);
}

void DecalManager::addKeyedDecal(const Point3F *point, const Point3F *orientation, Point3F normal,
                                 const Point3F *scale, DecalData *data, U32 ownerKey)
{
  addDecalWithKey(point, orientation, normal, scale, data, ownerKey, true);
}

void DecalManager::removeDecalsByKey(U32 ownerKey)
{
  for (S32 i = S32(mDecals.size()) - 1; i >= 0; i--) {
    // The flag is tested as well as the key because unkeyed decals store key 0, which a keyed
    // owner may also use.
    if (mDecals[i]->keyed && mDecals[i]->ownerKey == ownerKey) {
      freeDecal(mDecals[i]);
      mDecals.erase(U32(i));
    }
  }
}

void DecalManager::dataDeleted(DecalData *data)
{
  for (S32 i = S32(mDecals.size()) - 1; i >= 0; i--) {
    if (mDecals[i]->data == data) {
      freeDecal(mDecals[i]);
      mDecals.erase(U32(i));
    }
  }
}

// Queues one image for the whole batch, then ages the records. With decals switched off it returns
// first, so expired records stay until drawing resumes or they are evicted.
bool DecalManager::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!smDecalsOn || !takeRenderPass(state, stateKey))
    return false;
  if (mDecals.empty())
    return false;

  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Begin;
  state->insertRenderImage(image);

  const U32 now = Platform::getVirtualMilliseconds();
  // Runs backwards so that an erase only moves entries already visited.
  for (S32 i = S32(mDecals.size()) - 1; i >= 0; i--) {
    DecalRecord *decal = mDecals[i];
    const U32 age = now - decal->startTime;
    const U32 life = U32(decal->data->lifeSpan);
    // Fading takes the last quarter of the life; 64 bits keep the product from overflowing. A life
    // of 5000 starts at 3750, and at age 4375 alpha is 1 - 625/1250 = 0.5.
    const U32 fadeStart = U32(U64(life) * 3 / 4);
    const U32 quarter = life / 4;
    if (age > life) {
      freeDecal(decal);
      mDecals.erase(U32(i));
    } else if (age > fadeStart) {
      // A life under 4 ms has no fade to speak of: the decal is faded out.
      decal->alpha = quarter ? 1.0f - F32(age - fadeStart) / F32(quarter) : 0.0f;
    } else {
      decal->alpha = 1.0f;
    }
  }
  if (mSortNeeded) {
    // Grouping by data block lets renderDecals bind each texture once per group.
    std::sort(mDecals.begin(), mDecals.end(),
              [](const DecalRecord *a, const DecalRecord *b) { return a->data < b->data; });
    mSortNeeded = false;
  }
  return false;
}

void DecalManager::renderObject(SceneState *state, SceneRenderImage *)
{
  if (!smDecalsOn)
    return;
  const RectI viewport = state->beginObjectProjection(nullptr);
  glPushMatrix();
  renderDecals();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPopMatrix();
  state->endObjectProjection(viewport);
}

void DecalManager::renderDecals()
{
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  // Decals are tested against depth but do not write it, so overlapping ones blend instead of
  // hiding each other.
  glDepthMask(GL_FALSE);
  // Fragments with alpha of 0.1 or less are dropped, so an opaque texel vanishes slightly before
  // its decal expires.
  glAlphaFunc(GL_GREATER, 0.1f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pulls the quads towards the viewer in depth, in addition to their lift off the surface,
  // against flicker with the surface below.
  glPolygonOffset(-1.0f, -1.0f);

  DecalData *previous = nullptr;
  // Must match the blend function set above, since the loop changes it only when the flag differs.
  bool additive = false;
  for (const DecalRecord *decal : mDecals) {
    if (decal->data != previous) {
      glBindTexture(GL_TEXTURE_2D, decal->data->textureHandle.getGLTexture());
      previous = decal->data;
    }
    if (decal->data->selfIlluminated != additive) {
      additive = decal->data->selfIlluminated;
      glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4f(1.0f, 1.0f, 1.0f, decal->alpha);
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3fv(&decal->corners[3].x);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3fv(&decal->corners[2].x);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3fv(&decal->corners[1].x);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3fv(&decal->corners[0].x);
    glEnd();
  }

  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
}
