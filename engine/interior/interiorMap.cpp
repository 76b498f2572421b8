/*
 * Places a brush map in the scene: loads the shared map resource, ghosts the object to clients,
 * and answers collision, ray and render requests brush by brush. onAdd resolves the paths, scales
 * the brushes, loads the textures and derives the object box; the collision and render methods
 * then read mMap and do nothing while it is null. The brushes belong to the resource and are
 * shared by objects that use the same file, so flags on the resource guard the changes made to
 * them in place. buildConvex hands out one convex per overlapping brush, linked to a list that
 * onRemove empties.
 */
#include "interior/interiorMap.h"

#include <algorithm>

#include "collision/abstractPolyList.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "interior/interiorMapRes.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_NETOBJECT_V1(InteriorMap);

// ---- InteriorMapConvex -------------------------------------------------------------------

Box3F InteriorMapConvex::getTransformedBox(const MatrixF &mat, const Point3F &scale) const
{
  // Scale comes before the matrix because the box is in unscaled object units; the other order
  // would stretch it along world axes.
  Box3F out = box;
  out.min.convolve(scale);
  out.max.convolve(scale);
  mat.mul(out);
  return out;
}

Box3F InteriorMapConvex::getWorldBox() const { return getTransformedBox(mObject->getTransform(), mObject->getScale()); }

void InteriorMapConvex::getPolyList(AbstractPolyList *list)
{
  // Transform and object are set first, so that the brush's polygons are added under them.
  list->setTransform(&mObject->getTransform(), mObject->getScale());
  list->setObject(mObject);
  map->brushes[brushIndex]->getPolyList(list);
}

// ---- InteriorMap -------------------------------------------------------------------------

InteriorMap::InteriorMap() : mConvexList(new Convex)
{
  mTypeMask = 1; // StaticObjectType
  mNetFlags |= Ghostable;
  mObjBox = Box3F(0, 0, 0, 0, 0, 0);
}

InteriorMap::~InteriorMap() { delete mConvexList; }

void InteriorMap::initPersistFields()
{
  Parent::initPersistFields();
  addField("File", TypeFilename, Offset(mFileName, InteriorMap));
}

// buildConvex and renderObject share this test, so a brush handed out for collision is also one
// that is drawn.
bool InteriorMap::isSolid(const ConvexBrush &brush)
{
  return brush.mType != InteriorMapResource::PortalBrush && brush.mType != InteriorMapResource::TriggerBrush &&
         brush.mStatus != ConvexBrush::Deleted;
}

void InteriorMap::setPaths()
{
  const char *file = mFileName ? mFileName : "";
  char path[1024];
  const char *slash = dStrrchr(file, '/');
  if (!slash)
    slash = dStrrchr(file, '\\');
  if (slash) {
    // The slash is counted in: for maps/a.map it is at 4, n is 5 and the path becomes maps/. The
    // cap leaves a byte for the terminator, which is written by hand because the copy stops at n
    // characters.
    const U32 n = std::min<U32>(U32(slash - file + 1), sizeof(path) - 1);
    dStrncpy(path, file, n);
    path[n] = 0;
  } else {
    dStrcpy(path, "./");
  }
  mFilePath = StringTable->insert(path);
  if (!mTexturePath)
    mTexturePath = mFilePath;
}

bool InteriorMap::prepareTextureCoordinates()
{
  // The division and scaling below change the shared texture planes in place, so a second pass
  // would apply them twice.
  if (mMap->texturesPrepared)
    return true;
  if (mMap->notation != InteriorMapResource::TextureAxis &&
      mMap->notation != InteriorMapResource::Standard)
    return false;
  for (U32 t = 0; t < U32(mMap->textures.size()); t++) {
    // Stands in for the size of a texture that did not load, so the division still has a nonzero
    // divisor.
    F32 width = 16, height = 16;
    if (t < mTextures.size() && mTextures[t].getWidth() > 0) {
      width = F32(mTextures[t].getWidth());
      height = F32(mTextures[t].getHeight());
    }
    for (auto &brush : mMap->brushes)
      for (ConvexBrush::TexGen &tex : brush->mTexInfos)
        if (tex.texture && !dStricmp(tex.texture, mMap->textures[t]))
          for (U32 k = 0; k < 4; k++) {
            tex.sPlane[k] /= width;
            tex.tPlane[k] /= height;
          }
  }
  for (auto &brush : mMap->brushes)
    for (ConvexBrush::TexGen &tex : brush->mTexInfos)
      for (U32 k = 0; k < 3; k++) {
        // Just the three axis terms are scaled; the fourth, the offset, is left as it is. An axis
        // term of 1 with a 256-wide texture and a scale of 32 ends as 0.125.
        tex.sPlane[k] *= mMap->geometryScale;
        tex.tPlane[k] *= mMap->geometryScale;
      }
  return true;
}

bool InteriorMap::onAdd()
{
  if (!Parent::onAdd())
    return false;
  setPaths();
  const char *file = mFileName ? mFileName : "";
  Resource<InteriorMapResource> held;
  held.assign(file[0] ? ResourceManager->load(file, true) : nullptr);
  mResource = held;
  mMap = mResource.isValid() ? (InteriorMapResource *)mResource : nullptr;
  if (!mMap) {
    Con::errorf("Unable to load interior: %s", file);
    NetConnection::setLastError("Unable to load interior: %s", file);
    return false;
  }
  // Once per resource: the server object and its ghost in one process
  // share these brushes.
  if (mMap->geometryScale != 1.0f && !mMap->brushesScaled) {
    for (auto &brush : mMap->brushes)
      brush->setBrushScale(mMap->geometryScale);
    mMap->brushesScaled = true;
  }
  // Has to come before prepareTextureCoordinates, which divides by the sizes of these textures.
  if (mTextures.empty()) {
    mTextures.resize(mMap->textures.size());
    for (U32 t = 0; t < U32(mMap->textures.size()); t++) {
      char name[1024];
      dSprintf(name, sizeof(name), "%s%s", mTexturePath, mMap->textures[t]);
      mTextures[t] = TextureHandle(name, TexInterior);
    }
  }
  mMap->texturesPrepared = prepareTextureCoordinates();

  // Starts inside out, so the first good brush sets both corners.
  Box3F box(Point3F(1e10f, 1e10f, 1e10f), Point3F(-1e10f, -1e10f, -1e10f));
  for (auto &brush : mMap->brushes) {
    if (brush->mStatus != ConvexBrush::Good)
      continue;
    Point3F lo = brush->mBounds.min, hi = brush->mBounds.max;
    brush->mTransform.mulP(lo);
    brush->mTransform.mulP(hi);
    lo.convolveInverse(brush->mScale);
    hi.convolveInverse(brush->mScale);
    box.min.setMin(lo);
    box.max.setMax(hi);
  }
  mObjBox = box;
  mWhite = TextureHandle("common/lighting/whiteAlpha255", TexInterior);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  return true;
}

void InteriorMap::onRemove()
{
  mConvexList->deleteList();
  removeFromScene();
  Parent::onRemove();
}

void InteriorMap::inspectPostApply()
{
  Parent::inspectPostApply();
  setDirtyBits(InitMask);
}

U32 InteriorMap::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // unpackUpdate reads in exactly this order; a field added on one side must be added at the same
  // place on the other.
  if (stream->writeFlag(mask & InitMask)) {
    stream->writeAffineTransform(mObjToWorld);
    stream->write(mObjScale.x);
    stream->write(mObjScale.y);
    stream->write(mObjScale.z);
    stream->writeString(mFileName ? mFileName : "");
  }
  if (stream->writeFlag(mask & RenderModeMask))
    stream->write(mRenderMode);
  return retMask;
}

void InteriorMap::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF mat;
    stream->readAffineTransform(mat);
    setTransform(mat);
    Point3F scale;
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    setScale(scale);
    resetWorldBox();
    setRenderTransform(mObjToWorld);
    char name[256];
    stream->readString(name);
    // A remote server's name is read on this machine: it stays inside the game folders.
    if (name[0] && connection && connection->isNetworkConnection() && !ResManager::isValidWriteFileName(name)) {
      Con::errorf("InteriorMap: the server's brush map '%s' leaves the game folders; ignored.", name);
      name[0] = 0;
    }
    // The name was read into a stack buffer, so mFileName keeps the string table's lasting copy.
    mFileName = StringTable->insert(name);
  }
  if (stream->readFlag())
    stream->read(&mRenderMode);
}

void InteriorMap::buildConvex(const Box3F &box, Convex *convex)
{
  if (!mMap)
    return;
  Box3F local = box;
  // Brings the world box into the brushes' space: first the inverse matrix, then the scale undone,
  // the reverse of the order used in getTransformedBox.
  mWorldToObj.mul(local);
  local.min.convolveInverse(mObjScale);
  local.max.convolveInverse(mObjScale);
  mConvexList->collectGarbage();
  CollisionWorkingList &wl = convex->getWorkingList();
  for (U32 i = 0; i < U32(mMap->brushes.size()); i++) {
    const ConvexBrush &brush = *mMap->brushes[i];
    if (!isSolid(brush) || !brush.mBounds.isOverlapped(local))
      continue;
    bool present = false;
    // The list is a ring that ends back at wl. Type and owner are tested before the cast, since
    // the working list can hold other kinds of convex. Without this search, repeated calls would
    // add the same brush again.
    for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl; itr = itr->wLink[0])
      if (itr->mConvex->getType() == InteriorMapConvexType && itr->mConvex->getObject() == this &&
          static_cast<InteriorMapConvex *>(itr->mConvex)->brushIndex == i) {
        present = true;
        break;
      }
    if (present)
      continue;
    auto *piece = new InteriorMapConvex;
    piece->mObject = this;
    piece->map = mMap;
    piece->brushIndex = i;
    piece->box = brush.mBounds;
    mConvexList->linkConvex(piece);
    convex->addToWorkingList(piece);
  }
}

bool InteriorMap::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  if (!mMap)
    return false;
  // Starting at 1 with a strict comparison keeps the nearest hit and treats one at the very end of
  // the ray as a miss. info is written on a hit alone.
  F32 best = 1.0f;
  Point3F normal(0, 0, 1);
  for (auto &brush : mMap->brushes) {
    if (brush->mStatus == ConvexBrush::Deleted)
      continue;
    RayHit hit;
    if (brush->castRay(start, end, &hit) && hit.t < best) {
      best = hit.t;
      normal = hit.normal;
    }
  }
  if (best < 0.0f || best >= 1.0f)
    return false;
  info->t = best;
  info->normal = normal;
  info->point = start + (end - start) * best;
  info->object = this;
  info->face = -1;
  return true;
}

bool InteriorMap::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // A repeated call with the same state and key adds no second image.
  if (state == mLastState && stateKey == mLastStateKey)
    return false;
  mLastState = state;
  mLastStateKey = stateKey;
  if (!mMap || !state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  state->insertRenderImage(image);
  return false;
}

void InteriorMap::renderObject(SceneState *state, SceneRenderImage *)
{
  if (!mMap)
    return;
  if (mSetMaterial) {
    const GLfloat white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  }
  const RectI viewport = state->beginObjectProjection(this);
  glPushMatrix();
  dglMultMatrix(&mObjToWorld);
  glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  // The game's random sequence is left alone: the brushes draw no random
  // colours here.
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mWhite.getGLTexture());
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The index of the bound texture, or -1 for the white one bound above. Faces with the same
  // texture in a row skip the bind; a missing texture falls back to white.
  S32 bound = -1;
  for (auto &brush : mMap->brushes) {
    if (!isSolid(*brush))
      continue;
    glPushMatrix();
    dglMultMatrix(&brush->mTransform);
    for (U32 f = 0; f < U32(brush->mTexInfos.size()); f++) {
      S32 index = -1;
      for (U32 t = 0; t < U32(mMap->textures.size()); t++)
        if (brush->mTexInfos[f].texture && !dStricmp(mMap->textures[t], brush->mTexInfos[f].texture)) {
          index = S32(t);
          break;
        }
      if (index != bound) {
        if (index >= 0 && U32(index) < mTextures.size() && mTextures[index].getWidth() > 0) {
          glBindTexture(GL_TEXTURE_2D, mTextures[index].getGLTexture());
          bound = index;
        } else {
          glBindTexture(GL_TEXTURE_2D, mWhite.getGLTexture());
          bound = -1;
        }
      }
      brush->debugRenderFace(f, false);
    }
    glPopMatrix();
  }
  // Leaves units 1 and 0 in replace mode with texturing off, and ends with unit 0 active, so this
  // object's texture setup does not carry over into later drawing.
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
  state->endObjectProjection(viewport);
}
