/*
 * Draws one blended, textured quad from settings that the server sends to its clients. packUpdate
 * writes the transform and the fields as one block; unpackUpdate reads them in the same order,
 * loads the texture and sizes the object box. For drawing, prepRenderImage queues a single image
 * and renderObject calls advanceRotation before it issues the quad. The angle is not sent, so each
 * client turns its own copy.
 */
#include "game/fx/fxRenderObject.h"

#include <cmath>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

IMPLEMENT_CO_NETOBJECT_V1(fxRenderObject);

fxRenderObject::fxRenderObject()
{
  mTypeMask |= 0x1;
  addNetFlags(Ghostable);
  texture = StringTable->insert("");
}

void fxRenderObject::initPersistFields()
{
  Parent::initPersistFields();
  addField("QuadSize", TypeF32, Offset(quadSize, fxRenderObject));
  addField("QuadRotateSpeed", TypeF32, Offset(quadRotateSpeed, fxRenderObject));
  addField("Texture", TypeFilename, Offset(texture, fxRenderObject));
  addField("ObjColor", TypeColorI, Offset(objColor, fxRenderObject));
}

void fxRenderObject::updateBox()
{
  // With the default size of 5 the box runs from -2.5 to 2.5 in x and z. Its y extent is fixed, so
  // the flat quad still has a box with depth.
  const F32 h = quadSize / 2.0f;
  mObjBox = Box3F(Point3F(-h, -0.5f, -h), Point3F(h, 0.5f, h));
  resetWorldBox();
  setRenderTransform(mObjToWorld);
}

bool fxRenderObject::onAdd()
{
  if (!Parent::onAdd())
    return false;
  updateBox();
  addToScene();
  return true;
}

void fxRenderObject::inspectPostApply()
{
  Parent::inspectPostApply();
  setDirtyBits(UpdateMask);
}

bool fxRenderObject::advanceRotation(U32 now)
{
  // Unsigned subtraction stays right when the millisecond counter wraps. The time is stored before
  // the texture test, so a texture that arrives late brings no jump for the time spent without
  // one.
  const U32 dt = now - mLastTime;
  mLastTime = now;
  if (!mTexture)
    return false;
  // 90 degrees a second over 16 ms adds 1.44 degrees. A first call measures from 0, so fmod takes
  // the whole turns out of a large step: 10000 ms gives 900, added as 180.
  mRotation += std::fmod(quadRotateSpeed * F32(dt) * 0.001f, 360.0f);
  return true;
}

bool fxRenderObject::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey) || !state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->sortType = SceneRenderImage::Normal;
  state->insertRenderImage(image);
  return false;
}

void fxRenderObject::renderObject(SceneState *state, SceneRenderImage *)
{
  if (!advanceRotation(Platform::getVirtualMilliseconds()))
    return;
  const RectI viewport = state->beginObjectProjection(this);
  glPushMatrix();
  dglMultMatrix(&getRenderTransform());
  glRotatef(mRotation, 0.0f, 0.0f, 1.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mTexture.getGLTexture());
  glColor4f(1, 1, 1, 1);
  const F32 h = quadSize / 2.0f;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-h, 0, h);
  glTexCoord2f(1, 0);
  glVertex3f(h, 0, h);
  glTexCoord2f(1, 1);
  glVertex3f(h, 0, -h);
  glTexCoord2f(0, 1);
  glVertex3f(-h, 0, -h);
  glEnd();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
  state->endObjectProjection(viewport);
}

U32 fxRenderObject::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & UpdateMask)) {
    stream->writeAffineTransform(mObjToWorld);
    stream->writeString(texture ? texture : "");
    stream->write(quadSize);
    stream->write(quadRotateSpeed);
    for (U8 c : {objColor.red, objColor.green, objColor.blue, objColor.alpha})
      stream->write(c);
  }
  return retMask;
}

void fxRenderObject::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  MatrixF transform;
  stream->readAffineTransform(transform);
  texture = stream->readSTString();
  stream->read(&quadSize);
  stream->read(&quadRotateSpeed);
  for (U8 *c : {&objColor.red, &objColor.green, &objColor.blue, &objColor.alpha})
    stream->read(c);
  // A NaN or infinite size would spread into the object box through updateBox, so it falls back to
  // the default before the box is built.
  if (!std::isfinite(quadSize))
    quadSize = 5.0f;
  if (!std::isfinite(quadRotateSpeed))
    quadRotateSpeed = 0.0f;
  setTransform(transform);
  mTexture = texture && texture[0] ? TextureHandle(texture, TexModel) : TextureHandle();
  updateBox();
}
