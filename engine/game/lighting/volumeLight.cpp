/*
 * Draws a shaft of light as one textured quad and a row of additive curtains, on top of what the
 * parent light object does. Fields and setters change the shape, the server then marks the object
 * dirty, and packUpdate sends the full state for unpackUpdate to apply on the client. Only client
 * copies load the texture. Each frame prepRenderImage queues up to two images, one for the
 * parent's flare and one for the shaft, and renderObject tells them apart by their sort type.
 */
#include "game/lighting/volumeLight.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

IMPLEMENT_CO_NETOBJECT_V1(volumeLight);

volumeLight::volumeLight() { mTextureName = StringTable->insert(""); }

void volumeLight::initPersistFields()
{
  Parent::initPersistFields();
  addField("Texture", TypeFilename, Offset(mTextureName, volumeLight));
  addField("lpDistance", TypeF32, Offset(mLpDistance, volumeLight));
  addField("ShootDistance", TypeF32, Offset(mShootDistance, volumeLight));
  addField("Xextent", TypeF32, Offset(mXextent, volumeLight));
  addField("Yextent", TypeF32, Offset(mYextent, volumeLight));
  addField("SubdivideU", TypeS32, Offset(mSubdivideU, volumeLight));
  addField("SubdivideV", TypeS32, Offset(mSubdivideV, volumeLight));
  addField("FootColour", TypeColorF, Offset(mFootColour, volumeLight));
  addField("TailColour", TypeColorF, Offset(mTailColour, volumeLight));
}

// Uses the full extents to each side, so the defaults give a box from (-6, -6, -15) to (6, 6, 15)
// around an opening that spans -3 to 3. The world box is derived from it and must be reset
// afterwards.
void volumeLight::updateLightBox()
{
  mObjBox.min.set(-mXextent, -mYextent, -mShootDistance);
  mObjBox.max.set(mXextent, mYextent, mShootDistance);
  resetWorldBox();
}

bool volumeLight::onAdd()
{
  if (!Parent::onAdd())
    return false;
  updateLightBox();
  setRenderTransform(mObjToWorld);
  // A server copy keeps just the name. The call also reaches changed(), which does nothing here
  // since the box is untouched and this is no server object.
  if (isClientObject())
    setTexture(mTextureName);
  mAdded = true;
  return true;
}

void volumeLight::onRemove()
{
  mAdded = false;
  // Drops the hold on the texture now instead of waiting for the destructor.
  mTexture = TextureHandle();
  Parent::onRemove();
}

void volumeLight::inspectPostApply()
{
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  Parent::inspectPostApply();
  // The editor writes the fields straight into the members, past the setters, so the update has to
  // be marked here.
  if (isServerObject())
    setDirtyBits(UpdateMask);
}

// Common end of the setters. Pass true when the value feeds updateLightBox, that is for
// ShootDistance and the extents; colours, subdivisions and lpDistance pass false. On a client copy
// only the box part has an effect.
void volumeLight::changed(bool box)
{
  if (box) {
    updateLightBox();
    setRenderTransform(mObjToWorld);
  }
  if (isServerObject())
    setDirtyBits(UpdateMask);
}

void volumeLight::setTexture(const char *name)
{
  // Interning gives a pointer that outlives the caller's buffer, such as a script argument. A null
  // name is taken as an empty one.
  mTextureName = StringTable->insert(name ? name : "");
  if (isClientObject())
    mTexture = mTextureName[0] ? TextureHandle(mTextureName, TexPlain) : TextureHandle();
  changed(false);
}

void volumeLight::setLpDistance(F32 value)
{
  mLpDistance = value;
  changed(false);
}
void volumeLight::setShootDistance(F32 value)
{
  mShootDistance = value;
  changed(true);
}
void volumeLight::setXextent(F32 value)
{
  mXextent = value;
  changed(true);
}
void volumeLight::setYextent(F32 value)
{
  mYextent = value;
  changed(true);
}
void volumeLight::setSubdivideU(S32 value)
{
  mSubdivideU = value;
  changed(false);
}
void volumeLight::setSubdivideV(S32 value)
{
  mSubdivideV = value;
  changed(false);
}
void volumeLight::setFootColour(const ColorF &colour)
{
  mFootColour = colour;
  changed(false);
}
void volumeLight::setTailColour(const ColorF &colour)
{
  mTailColour = colour;
  changed(false);
}

// The mask is not consulted: each update carries the whole state, so unpackUpdate can read without
// flags. A field added here must be added there at the same place.
U32 volumeLight::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  stream->writeAffineTransform(mObjToWorld);
  stream->writeString(mTextureName);
  for (F32 v : {mLpDistance, mShootDistance, mXextent, mYextent})
    stream->write(v);
  stream->write(mSubdivideU);
  stream->write(mSubdivideV);
  stream->writeColorFloats(&mFootColour.red);
  stream->writeColorFloats(&mTailColour.red);
  return retMask;
}

void volumeLight::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  MatrixF transform;
  stream->readAffineTransform(transform);
  mTextureName = stream->readSTString();
  for (F32 *v : {&mLpDistance, &mShootDistance, &mXextent, &mYextent})
    stream->read(v);
  stream->read(&mSubdivideU);
  stream->read(&mSubdivideV);
  stream->readColorFloats(&mFootColour.red);
  stream->readColorFloats(&mTailColour.red);
  // The first update can arrive before the object is registered. The name is then merely stored,
  // and onAdd loads the texture from it.
  if (isProperlyAdded())
    mTexture = mTextureName[0] ? TextureHandle(mTextureName, TexPlain) : TextureHandle();
  setTransform(transform);
  // Comes after both the new extents and the new transform are in place, as the world box depends
  // on the two together.
  updateLightBox();
  setRenderTransform(transform);
}

// Returns false on every path; the drawing is requested through the inserted images alone.
bool volumeLight::prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState)
{
  (void)startZone, (void)modifyBaseZoneState;
  if (!takeRenderPass(state, stateKey) || !state->isObjectRendered(this))
    return false;
  // The flare and the editor's icon and guide of the light part.
  if (mLightData && (mLightData->mFlareOn || (lightingHooks().editorActive && lightingHooks().editorActive()))) {
    SceneRenderImage *flare = SceneState::allocRenderImage();
    flare->obj = this;
    flare->isTranslucent = true;
    // End doubles as the mark by which renderObject hands this image to the parent, so the shaft's
    // own image must never use it.
    flare->sortType = SceneRenderImage::End;
    state->insertRenderImage(flare);
  }
  if (!mEnable || !mTexture)
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  // Blended surfaces need drawing in depth order, so the shaft is sorted by a point among the
  // other translucent images.
  image->sortType = SceneRenderImage::Point;
  state->setImageSortPoint(this, image);
  state->insertRenderImage(image);
  return false;
}

// Casts rays from a virtual light at z = -lpDistance through the two edges of the opening at step
// j, and follows each for ShootDistance beyond the edge. With the defaults and j = 0, x is -3 and
// the lower ray is (-3, -3, 8), of length 9.06. Scaled to 15 and added to (-3, -3, 0), it ends
// near (-7.97, -7.97, 13.25); the upper end mirrors it in y.
void volumeLight::curtainEnds(S32 j, Point3F &low, Point3F &high) const
{
  const S32 n = curtainSteps();
  const F32 hx = mXextent * 0.5f, hy = mYextent * 0.5f;
  const F32 x = F32(j) * mXextent / F32(n) - hx;
  Point3F down(x, -hy, mLpDistance), up(x, hy, mLpDistance);
  // The safe form is used because a zero extent together with a zero lpDistance leaves a vector
  // without length.
  down.normalizeSafe();
  up.normalizeSafe();
  low = Point3F(x, -hy, 0) + down * mShootDistance;
  high = Point3F(x, hy, 0) + up * mShootDistance;
}

void volumeLight::renderObject(SceneState *state, SceneRenderImage *image)
{
  if (image && image->sortType == SceneRenderImage::End) {
    Parent::renderObject(state, image); // the light part's flare or icon
    return;
  }
  if (!mTexture)
    return;
  const RectI viewport = state->beginObjectRender(this, getRenderTransform(), Point3F(1, 1, 1));
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  // Additive blending: source colour times alpha is added to what is there. The shaft can only
  // brighten the scene, and a tail with alpha 0 fades out to nothing.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDepthMask(GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, mTexture.getGLTexture());
  const F32 hx = mXextent * 0.5f, hy = mYextent * 0.5f;
  // The opening, depth-written.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // Alpha is fixed at 1 here, so the opening shows at full strength; the foot colour's own alpha,
  // 0.2 by default, applies to the curtains.
  glColor4f(mFootColour.red, mFootColour.green, mFootColour.blue, 1.0f);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex3f(-hx, -hy, 0);
  glTexCoord2f(1, 0), glVertex3f(hx, -hy, 0);
  glTexCoord2f(1, 1), glVertex3f(hx, hy, 0);
  glTexCoord2f(0, 1), glVertex3f(-hx, hy, 0);
  glEnd();
  // The curtains overlap, so they must not write depth or the ones drawn first would hide those
  // behind them.
  glDepthMask(GL_FALSE);
  // The curtains, from the far side of the opening to the near.
  const S32 n = curtainSteps();
  auto foot = [this] { glColor4f(mFootColour.red, mFootColour.green, mFootColour.blue, mFootColour.alpha); };
  auto tail = [this] { glColor4f(mTailColour.red, mTailColour.green, mTailColour.blue, mTailColour.alpha); };
  glBegin(GL_QUADS);
  // Both ends are included, so 32 steps draw 33 curtains. curtainSteps() is at least 1, which
  // keeps the divisions by n defined. For j = 8 of 32, u is 0.25 and x is -1.5.
  for (S32 j = n; j >= 0; --j) {
    const F32 u = F32(j) / F32(n);
    const F32 x = F32(j) * mXextent / F32(n) - hx;
    Point3F a, b;
    curtainEnds(j, a, b);
    foot(), glTexCoord2f(u, 0), glVertex3f(x, -hy, 0);
    foot(), glTexCoord2f(u, 0.5f), glVertex3f(x, 0, 0);
    // Each curtain is two quads that meet at y = 0, where the texture's v is 0.5. The low and high
    // rays differ only in the sign of y, so a and b share x and z and the middle can take them
    // from a.
    tail(), glTexCoord2f(u, 0.5f), glVertex3f(a.x, 0, a.z);
    tail(), glTexCoord2f(u, 0), glVertex3f(a.x, a.y, a.z);

    tail(), glTexCoord2f(u, 0.5f), glVertex3f(a.x, 0, a.z);
    foot(), glTexCoord2f(u, 0.5f), glVertex3f(x, 0, 0);
    foot(), glTexCoord2f(u, 1), glVertex3f(x, hy, 0);
    tail(), glTexCoord2f(u, 1), glVertex3f(b.x, b.y, b.z);
  }
  glEnd();
  // Back to the state the other drawers expect.
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_2D);
  state->endObjectRender(viewport);
}

// ---- script methods ---------------------------------------------------------------

ConsoleMethod(volumeLight, setLTexture, void, 3, 3, "vlight.setTexture(bitmap)")
{
  (void)argc;
  // argv[0] is the method name and argv[1] the object, so the script's own arguments start at
  // index 2. That is why one value means a count of 3.
  object->setTexture(argv[2]);
}
ConsoleMethod(volumeLight, setlpDistance, void, 3, 3, "vlight.setlpDistance(value)")
{
  (void)argc;
  object->setLpDistance(dAtof(argv[2]));
}
ConsoleMethod(volumeLight, setShootDistance, void, 3, 3, "vlight.setShootDistance(value)")
{
  (void)argc;
  object->setShootDistance(dAtof(argv[2]));
}
ConsoleMethod(volumeLight, setXextent, void, 3, 3, "vlight.setXextent(value)")
{
  (void)argc;
  object->setXextent(dAtof(argv[2]));
}
ConsoleMethod(volumeLight, setYextent, void, 3, 3, "vlight.setYextent(value)")
{
  (void)argc;
  object->setYextent(dAtof(argv[2]));
}
ConsoleMethod(volumeLight, setSubdivideU, void, 3, 3, "vlight.setSubdivideU(value)")
{
  (void)argc;
  // Stored as given, even below 1; the limit is applied in curtainSteps() when drawing.
  object->setSubdivideU(dAtoi(argv[2]));
}
ConsoleMethod(volumeLight, setSubdivideV, void, 3, 3, "vlight.setSubdivideV(value)")
{
  (void)argc;
  object->setSubdivideV(dAtoi(argv[2]));
}
ConsoleMethod(volumeLight, setfootColour, void, 6, 6, "vlight.setfootColour(r, g, b, a)")
{
  (void)argc;
  // All four components are required, as the count of 6 leaves no room for a default alpha.
  object->setFootColour(ColorF(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5])));
}
ConsoleMethod(volumeLight, settailColour, void, 6, 6, "vlight.settailColour(r, g, b, a)")
{
  (void)argc;
  object->setTailColour(ColorF(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5])));
}
