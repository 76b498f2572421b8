/*
 * Describes zodiacs to script and the network and, on each effect update, works out one zodiac's
 * centre, radius, colour and angle for vfxZodiacRenderer. The block's blend mode and switches are
 * folded into zflags, the form that is both streamed and given to the renderer. The adapter takes
 * its heading in onStart, reworks the rest in onUpdate, and onFinish places a residue from the
 * values the last update left behind. When the choreographer is a vfxSelectron, its colour, scale,
 * offsets and angles are laid over the block's own.
 */
#include "vfx/choreo/vfxZodiacData.h"

#include <cmath>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxResidueMgr.h"
#include "vfx/choreo/vfxSelectron.h"
#include "vfx/util/vfxCurves.h"
#include "vfx/vfxZodiac.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxZodiacData);
IMPLEMENT_CO_NETOBJECT_V1(vfxZodiac);

S32 TypevfxZodiacDataPtr = -1;
static DataBlockPtrType<vfxZodiacData> gZodiacDataPtrType(&TypevfxZodiacDataPtr, "TypevfxZodiacDataPtr",
                                                          "vfxZodiacData");

namespace {
const EnumTable::Enums gBlendEnums[] = {
  {vfxZodiacData::BlendNormal, "normal"},
  {vfxZodiacData::BlendAdditive, "additive"},
  {vfxZodiacData::BlendSubtractive, "subtractive"},
};
const EnumTable gBlendTable(3, gBlendEnums);
// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. v must lie in 0..1 for the result to
// fit.
U8 toByte(F32 v) { return U8(v * 255.0f + 0.5f); }
constexpr F32 kPi = 3.1415927f;
} // namespace

vfxZodiacData::vfxZodiacData() { texture = vfx::noName(); }

void vfxZodiacData::initPersistFields()
{
  Parent::initPersistFields();
  addField("texture", TypeFilename, Offset(texture, vfxZodiacData));
  addField("radius", TypeF32, Offset(radius, vfxZodiacData));
  addField("startAngle", TypeF32, Offset(startAngle, vfxZodiacData));
  addField("rotationRate", TypeF32, Offset(rotationRate, vfxZodiacData));
  addField("growInTime", TypeF32, Offset(growInTime, vfxZodiacData));
  addField("shrinkOutTime", TypeF32, Offset(shrinkOutTime, vfxZodiacData));
  addField("growthRate", TypeF32, Offset(growthRate, vfxZodiacData));
  addField("color", TypeColorF, Offset(color, vfxZodiacData));
  addField("blend", TypeEnum, Offset(blend, vfxZodiacData), 1, &gBlendTable);
  addField("showOnTerrain", TypeBool, Offset(showOnTerrain, vfxZodiacData));
  addField("showOnInteriors", TypeBool, Offset(showOnInteriors, vfxZodiacData));
  addField("trackOrientConstraint", TypeBool, Offset(trackOrientConstraint, vfxZodiacData));
  addField("interiorHorizontalOnly", TypeBool, Offset(interiorHorizontalOnly, vfxZodiacData));
  addField("interiorIgnoreVertical", TypeBool, Offset(interiorIgnoreVertical, vfxZodiacData));
  addField("interiorIgnoreBackfaces", TypeBool, Offset(interiorIgnoreBackfaces, vfxZodiacData));
}

// The blend mode takes the low two bits and each switch a bit of its own. The defaults (normal,
// terrain, interiors) give 0 | 0x4 | 0x8 = 0xC; additive makes that 0xD.
U32 vfxZodiacData::buildFlags() const
{
  U32 f = U32(blend) & BlendMask;
  if (showOnTerrain)
    f |= ShowOnTerrain;
  if (showOnInteriors)
    f |= ShowOnInteriors;
  if (trackOrientConstraint)
    f |= TrackOrientConstraint;
  if (interiorIgnoreVertical)
    f |= InteriorIgnoreVertical;
  if (interiorHorizontalOnly)
    f |= InteriorHorizontalOnly;
  if (interiorIgnoreBackfaces)
    f |= InteriorIgnoreBackfaces;
  return f;
}

bool vfxZodiacData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The renderer and packData read zflags, not the separate switches, so a switch changed after
  // this point needs buildFlags again to reach them.
  zflags = buildFlags();
  return true;
}

bool vfxZodiacData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  if (server)
    return true;
  if (texture && *texture)
    txr = TextureHandle(texture, TexPlain, true);
  return true;
}

F32 vfxZodiacData::calcRotationAngle(F32 elapsed, F32 rateFactor) const
{
  // fmod drops whole turns and keeps the sign: start 30 at 90 degrees a second for 5 seconds gives
  // 480, hence 120.
  return std::fmod(startAngle + rotationRate * elapsed * rateFactor, 360.0f);
}

// Order and widths must match unpackData exactly. Colour goes as four bytes, and the blend mode
// and switches travel inside zflags.
void vfxZodiacData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->writeString(texture);
  stream->write(radius);
  stream->write(startAngle);
  stream->write(rotationRate);
  stream->write(growInTime);
  stream->write(shrinkOutTime);
  stream->write(growthRate);
  stream->write(toByte(color.red));
  stream->write(toByte(color.green));
  stream->write(toByte(color.blue));
  stream->write(toByte(color.alpha));
  stream->write(zflags);
}

void vfxZodiacData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  char buf[256];
  stream->readString(buf);
  texture = StringTable->insert(buf);
  // Drops the handle of the former texture; preload loads the new one.
  txr = TextureHandle();
  stream->read(&radius);
  stream->read(&startAngle);
  stream->read(&rotationRate);
  stream->read(&growInTime);
  stream->read(&shrinkOutTime);
  stream->read(&growthRate);
  U8 r = 0, g = 0, b = 0, a = 0;
  stream->read(&r);
  stream->read(&g);
  stream->read(&b);
  stream->read(&a);
  color.set(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  stream->read(&zflags);
  // Restores the separate fields from the flags, so that buildFlags in onAdd yields the same
  // zflags again.
  blend = S32(zflags & BlendMask);
  showOnTerrain = zflags & ShowOnTerrain;
  showOnInteriors = zflags & ShowOnInteriors;
  trackOrientConstraint = zflags & TrackOrientConstraint;
  interiorIgnoreVertical = zflags & InteriorIgnoreVertical;
  interiorHorizontalOnly = zflags & InteriorHorizontalOnly;
  interiorIgnoreBackfaces = zflags & InteriorIgnoreBackfaces;
}

// ---- vfxZodiac ---------------------------------------------------------------------

vfxZodiac::vfxZodiac()
{
  addNetFlags(Ghostable);
  allowBlocklessGhost();
  mTypeMask |= 0x10; // environment objects;
}

bool vfxZodiac::onNewDataBlock(GameBaseData *dataBlock)
{
  if (!dynamic_cast<vfxZodiacData *>(dataBlock))
    return false;
  if (!Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

// ---- adapter -----------------------------------------------------------------------

F32 vfxEA_Zodiac::headingOfOrientation()
{
  // Stays the identity without an orientation constraint, which leaves v = (0, 1) and a heading of
  // 0.
  MatrixF xfm(true);
  if (vfxConstraint *orient = getOrientConstraint())
    orient->getTransform(xfm);
  Point3F v(xfm.m[1], xfm.m[5], 0);
  v.normalizeSafe();
  // atan2 with x first measures from +y towards +x: (1, 0) gives 90 degrees, and (-1, 0) gives
  // -90, which the next step turns into 270.
  F32 heading = std::atan2(v.x, v.y);
  if (heading < 0)
    heading += 2 * kPi;
  return heading * 180.0f * (1.0f / kPi);
}

void vfxEA_Zodiac::onStart() { mHeading = headingOfOrientation(); }

bool vfxEA_Zodiac::onUpdate(F32)
{
  if (!mInScope)
    return false;
  const vfxZodiacData *zd = static_cast<const vfxZodiacData *>(mData->effect);
  if (!zd)
    return false;
  vfxSelectron *sel = dynamic_cast<vfxSelectron *>(mChoreo);

  mCentre = mUpdatedPos;
  // Otherwise the heading from onStart stands for the whole effect.
  if (getOrientConstraint() && (zd->trackOrientConstraint || sel))
    mHeading = headingOfOrientation();
  mAngle = std::fmod(zd->calcRotationAngle(mLifeElapsed, mData->rateFactor / mPropTimeFactor) + mHeading, 360.0f);

  // Only the x scale counts, and growth is added after scaling: radius 2, scale 1.5 and growth 0.5
  // over 4 seconds give 3 + 2 = 5.
  mRadius = zd->radius * mUpdatedScale.x + zd->growthRate * mLifeElapsed;
  // Growing in has precedence, so shrinking waits until it is over. With a growInTime of 0 the
  // test fails from the start and the division is not reached.
  if (mLifeElapsed < zd->growInTime) {
    mRadius = easeInOut(mLifeElapsed / zd->growInTime, 0.001f, mRadius, 0.2f, 0.8f);
  } else {
    const F32 left = mFullLifetime - mLifeElapsed;
    if (left < zd->shrinkOutTime)
      mRadius = easeInOut(left / zd->shrinkOutTime, 0.001f, mRadius, 0.0f, 0.9f);
  }

  mColor = zd->color;
  // All four channels at -1 mean that the selectron sets no colour; one differing channel is
  // enough for its colour to win.
  if (sel && !(sel->zodiacColor.red == -1 && sel->zodiacColor.green == -1 && sel->zodiacColor.blue == -1 &&
               sel->zodiacColor.alpha == -1))
    mColor = sel->zodiacColor;

  if (mFading) {
    if (mFadeValue < 0.01f)
      return false;
    if (zd->blend == vfxZodiacData::BlendSubtractive) {
      mColor.red *= mFadeValue;
      mColor.green *= mFadeValue;
      mColor.blue *= mFadeValue;
    }
    mColor.alpha *= mFadeValue;
  }

  if (sel) {
    mRadius *= sel->zodiacScale;
    const F32 a = mAngle * (kPi / 180.0f);
    // The dynamic offset turns with the zodiac and the static one does not: at 90 degrees a
    // dynamic (0, 1) becomes (1, 0). Both are applied before mAngle is replaced below.
    const Point2F &o = sel->zodiacOffsetDynamic, &f = sel->zodiacOffsetStatic;
    mCentre.x += o.x * std::cos(a) + o.y * std::sin(a) + f.x;
    mCentre.y += o.y * std::cos(a) - o.x * std::sin(a) + f.y;
    mAngle = (sel->zodiacAngleDynamic ? mAngle : 0.0f) + sel->zodiacAngleStatic;
  }

  vfxZodiacRenderer::addZodiac(mCentre, mRadius, mColor, mAngle, zd->txr, zd->zflags);
  return true;
}

void vfxEA_Zodiac::onFinish(bool)
{
  // Without scope or a positive residue lifetime nothing is left behind. Centre, radius and angle
  // are still those that onUpdate last set.
  if (!mInScope || mResidueLifetime <= 0)
    return;
  ColorF c = mColor;
  if (mFading) {
    if (mFadeValue < 0.01f)
      return;
    c.alpha *= mFadeValue;
  }
  if (vfxResidueMgr *mgr = vfx::getResidueMgr())
    mgr->addZodiacResidue(mResidueLifetime, mResidueFadeTime, static_cast<vfxZodiacData *>(mData->effect),
                          mCentre.x, mCentre.y, mCentre.z, mRadius, c, mAngle);
}
