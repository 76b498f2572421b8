/*
 * Moves, turns and scales choreographed effects through small modifiers, each made from a data
 * block that script fills in and the network carries. A data block packs and unpacks its fields in
 * one fixed order after its parent's, and its createModifier builds a runtime object for one
 * effect wrapper. That object's apply gets position, orientation, second position and scale by
 * reference and edits them in place, so the outcome depends on what they hold on entry. Modifiers
 * with timing take their strength from computeWeight. The path modifier also needs start before
 * apply, because its curves are built there.
 */
#include "vfx/choreo/vfxXfmMod.h"

#include <cmath>
#include <string>

#include "collision/collision.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "math/mQuat.h"
#include "math/mathUtils.h"
#include "sim/sceneObject.h"
#include "vfx/choreo/vfxEffectData.h"
#include "vfx/choreo/vfxEffectWrapper.h"
#include "vfx/choreo/vfxPathData.h"
#include "vfx/vfx.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxXM_BaseData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_WeightedBaseData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_AimData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_FreezeData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_GroundConformData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_LocalOffsetData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_WorldOffsetData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_PathConformData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_RandomRotData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_ScaleData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_ShockwaveData);
IMPLEMENT_CO_DATABLOCK_V1(vfxXM_SpinData);

// Constant initialization puts -1 here before the constructor of gXmPtr runs, so nothing written
// through the address passed below is reset afterwards.
S32 TypevfxXM_BaseDataPtr = -1;
static DataBlockPtrType<vfxXM_BaseData> gXmPtr(&TypevfxXM_BaseDataPtr, "TypevfxXM_BaseDataPtr", "vfxXM_BaseData");

namespace {
constexpr F32 kPi = 3.14159265f;
// Multiplying by this turns degrees into radians: 90 * kDeg is about 1.5708. Roll and spin angles
// go through it.
constexpr F32 kDeg = kPi / 180.0f;

// The components go out as x, y, z and readVec takes them back in that order, so the two must
// change together.
void writeVec(BitStream *s, const Point3F &p)
{
  s->write(p.x);
  s->write(p.y);
  s->write(p.z);
}
void readVec(BitStream *s, Point3F &p)
{
  s->read(&p.x);
  s->read(&p.y);
  s->read(&p.z);
}
} // namespace

// ---- data blocks ----------------------------------------------------------------------------

void vfxXM_BaseData::initPersistFields()
{
  Parent::initPersistFields();
  addField("ignoreTimeFactor", TypeBool, Offset(ignoreTimeFactor, vfxXM_BaseData));
  // These script globals match the bits that Freeze::apply tests in its mask, and 7 is the three
  // bits together. Script can add them: 1 + 2 = 3 holds both position and orientation.
  Con::setIntVariable("$vfxXfmMod::POS", 1);
  Con::setIntVariable("$vfxXfmMod::ORI", 2);
  Con::setIntVariable("$vfxXfmMod::POS2", 4);
  Con::setIntVariable("$vfxXfmMod::ALL", 7);
}
// The parent's part goes first, and unpackData must read the same fields in the same order,
// because a value is known only by its place in the stream. The same rule binds each pack and
// unpack pair below.
void vfxXM_BaseData::packData(BitStream *s)
{
  Parent::packData(s);
  vfxWire::writeBool(s, ignoreTimeFactor);
}
void vfxXM_BaseData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  ignoreTimeFactor = vfxWire::readBool(s);
}

void vfxXM_WeightedBaseData::initPersistFields()
{
  Parent::initPersistFields();
  addField("delay", TypeF32, Offset(delay, vfxXM_WeightedBaseData));
  addField("lifetime", TypeF32, Offset(lifetime, vfxXM_WeightedBaseData));
  addField("fadeInTime", TypeF32, Offset(fadeInTime, vfxXM_WeightedBaseData));
  addField("fadeOutTime", TypeF32, Offset(fadeOutTime, vfxXM_WeightedBaseData));
}
void vfxXM_WeightedBaseData::packData(BitStream *s)
{
  Parent::packData(s);
  for (const F32 v : {delay, lifetime, fadeInTime, fadeOutTime})
    s->write(v);
}
void vfxXM_WeightedBaseData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  for (F32 *v : {&delay, &lifetime, &fadeInTime, &fadeOutTime})
    s->read(v);
}

void vfxXM_AimData::initPersistFields()
{
  Parent::initPersistFields();
  addField("aimZOnly", TypeBool, Offset(aimZOnly, vfxXM_AimData));
}
void vfxXM_AimData::packData(BitStream *s)
{
  Parent::packData(s);
  vfxWire::writeBool(s, aimZOnly);
}
void vfxXM_AimData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  aimZOnly = vfxWire::readBool(s);
}

void vfxXM_FreezeData::initPersistFields()
{
  Parent::initPersistFields();
  addField("mask", TypeS32, Offset(mask, vfxXM_FreezeData));
}
void vfxXM_FreezeData::packData(BitStream *s)
{
  Parent::packData(s);
  s->write(mask);
}
void vfxXM_FreezeData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  s->read(&mask);
}

void vfxXM_GroundConformData::initPersistFields()
{
  Parent::initPersistFields();
  addField("height", TypeF32, Offset(height, vfxXM_GroundConformData));
  addField("conformToTerrain", TypeBool, Offset(conformToTerrain, vfxXM_GroundConformData));
  addField("conformToInteriors", TypeBool, Offset(conformToInteriors, vfxXM_GroundConformData));
  addField("conformOrientation", TypeBool, Offset(conformOrientation, vfxXM_GroundConformData));
}
void vfxXM_GroundConformData::packData(BitStream *s)
{
  Parent::packData(s);
  s->write(height);
  vfxWire::writeBool(s, conformToTerrain);
  vfxWire::writeBool(s, conformToInteriors);
  vfxWire::writeBool(s, conformOrientation);
}
void vfxXM_GroundConformData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  s->read(&height);
  conformToTerrain = vfxWire::readBool(s);
  conformToInteriors = vfxWire::readBool(s);
  conformOrientation = vfxWire::readBool(s);
}

void vfxXM_LocalOffsetData::initPersistFields()
{
  Parent::initPersistFields();
  addField("localOffset", TypePoint3F, Offset(localOffset, vfxXM_LocalOffsetData));
}
void vfxXM_LocalOffsetData::packData(BitStream *s)
{
  Parent::packData(s);
  writeVec(s, localOffset);
}
void vfxXM_LocalOffsetData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  readVec(s, localOffset);
}

void vfxXM_WorldOffsetData::initPersistFields()
{
  Parent::initPersistFields();
  addField("worldOffset", TypePoint3F, Offset(worldOffset, vfxXM_WorldOffsetData));
  addField("offsetPos2", TypeBool, Offset(offsetPos2, vfxXM_WorldOffsetData));
}
void vfxXM_WorldOffsetData::packData(BitStream *s)
{
  Parent::packData(s);
  writeVec(s, worldOffset);
  vfxWire::writeBool(s, offsetPos2);
}
void vfxXM_WorldOffsetData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  readVec(s, worldOffset);
  offsetPos2 = vfxWire::readBool(s);
}

vfxXM_PathConformData::vfxXM_PathConformData() { paths = vfx::noName(); }

void vfxXM_PathConformData::initPersistFields()
{
  Parent::initPersistFields();
  addField("paths", TypeString, Offset(paths, vfxXM_PathConformData));
  addField("pathMult", TypeF32, Offset(pathMult, vfxXM_PathConformData));
  addField("pathTimeOffset", TypeF32, Offset(pathTimeOffset, vfxXM_PathConformData));
  addField("orientToPath", TypeBool, Offset(orientToPath, vfxXM_PathConformData));
}

// Turns the paths text into block pointers and their ids, in the order of the text. Null or empty
// text is accepted and gives no paths. An unknown name costs only a warning as long as another is
// found: of "a b c" with b missing, two paths remain. Text of blanks alone, or with no name found,
// makes the add fail.
bool vfxXM_PathConformData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  pathIds.clear();
  pathList.clear();
  if (!paths || !*paths)
    return true;
  const char *name = getName() ? getName() : "";
  // The buffer below holds 255 characters and the terminator, so this test has to come before the
  // copy. The copy itself is needed because dStrtok writes terminators into the text it splits.
  if (dStrlen(paths) > 255) {
    Con::errorf("vfxEffectWrapperData(%s) paths string too long [> 255 chars]", name);
    return false;
  }
  char buf[256];
  dStrcpy(buf, paths);
  S32 words = 0;
  for (char *w = dStrtok(buf, " \t"); w; w = dStrtok(nullptr, " \t")) {
    ++words;
    if (auto *path = dynamic_cast<vfxPathData *>(Sim::findObject(w))) {
      pathList.push_back(path);
      pathIds.push_back(path->getId());
    } else {
      Con::warnf("vfxEffectWrapperData(%s) unable to find path datablock: %s", name, w);
    }
  }
  if (words == 0) {
    Con::warnf("vfxEffectWrapperData(%s) invalid paths string.  No datablocks found", name);
    return false;
  }
  if (pathList.empty()) {
    Con::warnf("vfxEffectWrapperData(%s) unable to find any path datablocks", name);
    return false;
  }
  return true;
}

// Rebuilds pathList from pathIds. An id that finds nothing, or an object that is not a path block,
// is warned about and left out, so the list can end up shorter than pathIds while preload still
// succeeds.
bool vfxXM_PathConformData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  pathList.clear();
  for (U32 id : pathIds) {
    if (auto *path = dynamic_cast<vfxPathData *>(Sim::findObjectById(SimObjectId(id))))
      pathList.push_back(path);
    else
      Con::warnf("vfxEffectWrapperData(%s) unable to find path datablock: %d", getName() ? getName() : "", S32(id));
  }
  return true;
}

// Ids are sent in place of the pointers, which mean nothing in another process. The count goes
// first so that the reader knows how many ids follow.
void vfxXM_PathConformData::packData(BitStream *s)
{
  Parent::packData(s);
  s->write(U32(pathIds.size()));
  for (U32 id : pathIds)
    s->write(id);
  s->write(pathMult);
  s->write(pathTimeOffset);
  vfxWire::writeBool(s, orientToPath);
}

void vfxXM_PathConformData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  U32 count = 0;
  s->read(&count);
  pathIds.clear();
  // A damaged count is refused before anything is allocated.
  if (s->getErrorFlag() || count > MaxPaths) {
    // After a refusal pathIds stays empty, and the multiplier, time offset and orient flag keep
    // the values they had, since they are not read.
    Con::errorf("vfxXM_PathConformData: %u paths from the network; at most %d", count, S32(MaxPaths));
    return;
  }
  // The error test ends the loop once the stream reports a failure, instead of running on to the
  // full count.
  for (U32 i = 0; i < count && !s->getErrorFlag(); ++i) {
    U32 id = 0;
    s->read(&id);
    pathIds.push_back(id);
  }
  s->read(&pathMult);
  s->read(&pathTimeOffset);
  orientToPath = vfxWire::readBool(s);
}

void vfxXM_RandomRotData::initPersistFields()
{
  Parent::initPersistFields();
  addField("axis", TypePoint3F, Offset(axis, vfxXM_RandomRotData));
  addField("thetaMin", TypeF32, Offset(thetaMin, vfxXM_RandomRotData));
  addField("thetaMax", TypeF32, Offset(thetaMax, vfxXM_RandomRotData));
  addField("phiMin", TypeF32, Offset(phiMin, vfxXM_RandomRotData));
  addField("phiMax", TypeF32, Offset(phiMax, vfxXM_RandomRotData));
}
bool vfxXM_RandomRotData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Done once here so that script may give an axis of another length, such as (0, 0, 2) for (0, 0,
  // 1). RandomRot passes it on as the axis of its cone.
  axis.normalizeSafe();
  return true;
}
void vfxXM_RandomRotData::packData(BitStream *s)
{
  Parent::packData(s);
  writeVec(s, axis);
  for (const F32 v : {thetaMin, thetaMax, phiMin, phiMax})
    s->write(v);
}
void vfxXM_RandomRotData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  readVec(s, axis);
  for (F32 *v : {&thetaMin, &thetaMax, &phiMin, &phiMax})
    s->read(v);
}

void vfxXM_ScaleData::initPersistFields()
{
  Parent::initPersistFields();
  addField("scale", TypePoint3F, Offset(scale, vfxXM_ScaleData));
}
void vfxXM_ScaleData::packData(BitStream *s)
{
  Parent::packData(s);
  writeVec(s, scale);
}
void vfxXM_ScaleData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  readVec(s, scale);
}

void vfxXM_ShockwaveData::initPersistFields()
{
  Parent::initPersistFields();
  addField("rate", TypeF32, Offset(rate, vfxXM_ShockwaveData));
  addField("aimZOnly", TypeBool, Offset(aimZOnly, vfxXM_ShockwaveData));
}
void vfxXM_ShockwaveData::packData(BitStream *s)
{
  Parent::packData(s);
  s->write(rate);
  vfxWire::writeBool(s, aimZOnly);
}
void vfxXM_ShockwaveData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  s->read(&rate);
  aimZOnly = vfxWire::readBool(s);
}

void vfxXM_SpinData::initPersistFields()
{
  Parent::initPersistFields();
  addField("spinAxis", TypePoint3F, Offset(spinAxis, vfxXM_SpinData));
  addField("spinAngle", TypeF32, Offset(spinAngle, vfxXM_SpinData));
  addField("spinRate", TypeF32, Offset(spinRate, vfxXM_SpinData));
}
bool vfxXM_SpinData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Spin builds a rotation from this axis and an angle, which calls for a unit axis.
  spinAxis.normalizeSafe();
  return true;
}
void vfxXM_SpinData::packData(BitStream *s)
{
  Parent::packData(s);
  writeVec(s, spinAxis);
  s->write(spinAngle);
  s->write(spinRate);
}
void vfxXM_SpinData::unpackData(BitStream *s)
{
  Parent::unpackData(s);
  readVec(s, spinAxis);
  s->read(&spinAngle);
  s->read(&spinRate);
}

// ---- runtime --------------------------------------------------------------------------------

vfxXM_Base::vfxXM_Base(vfxEffectWrapper *wrapper, vfxXM_BaseData *data) : mWrapper(wrapper)
{
  // A modifier without a wrapper, or whose block ignores the time factor, runs with 1. The value
  // is read once, so a later change in the wrapper does not reach this modifier.
  mTimeFactor = data->ignoreTimeFactor || !wrapper ? 1.0f : wrapper->getTimeFactor();
}

vfxXM_WeightedBase::vfxXM_WeightedBase(vfxEffectWrapper *wrapper, vfxXM_WeightedBaseData *data)
    : vfxXM_Base(wrapper, data)
{
  // Durations become points on the elapsed time scale. The lifetime counts from the end of the
  // delay and includes the fade in, while the fade out comes after it. Delay 1, fade in 2,
  // lifetime 5 and fade out 1 give mFadeInEnd 3, mLifeEnd 6 and mEnd 7.
  mFadeIn = data->fadeInTime;
  mFadeOut = data->fadeOutTime;
  mDelay = data->delay;
  mFadeInEnd = mDelay + mFadeIn;
  mLifeEnd = mDelay + data->lifetime;
  mEnd = mLifeEnd + mFadeOut;
}

// Gives the strength from 0 to 1 at elapsed time t. With delay 1, fade in 2, lifetime 5 and fade
// out 1 it is 0.5 at t = 2, 1 at t = 4, 0.5 at t = 6.5 and 0 from t = 7 on. A fade of zero length
// never divides by zero: its start and end are equal, so the test before it has already caught
// every t that could reach it.
F32 vfxXM_WeightedBase::computeWeight(F32 t) const
{
  if (t < mDelay)
    return 0;
  if (t < mFadeInEnd)
    return (t - mDelay) / mFadeIn;
  if (t < mLifeEnd)
    return 1;
  if (t < mEnd)
    return (mEnd - t) / mFadeOut;
  return 0;
}

namespace {
#define XM_KIND(name)                                                                                            \
  const char *kind() const override { return name; }

// Aim at the second-position constraint.
class Aim : public vfxXM_WeightedBase {
public:
  Aim(vfxEffectWrapper *w, vfxXM_AimData *d, bool weighted)
      : vfxXM_WeightedBase(w, d), mZOnly(d->aimZOnly), mWeighted(weighted)
  {
  }
  const char *kind() const override
  {
    // The first index is the weighted flag and the second the z-only flag; WorldOffset orders its
    // table differently.
    static const char *names[2][2] = {{"vfxXM_Aim_fixed", "vfxXM_Aim_fixed_z"},
                                      {"vfxXM_Aim_weighted", "vfxXM_Aim_weighted_z"}};
    return names[mWeighted][mZOnly];
  }
  void apply(F32, F32 elapsed, Point3F &pos, MatrixF &ori, Point3F &, Point3F &) override
  {
    // The target is looked up on use and tried again on each call until the wrapper has one, then
    // kept. Until then the orientation passes through unchanged.
    if (!mTarget && mWrapper)
      mTarget = mWrapper->getPos2Constraint();
    if (!mTarget)
      return;
    Point3F target;
    mTarget->getPosition(target, 0);
    // Levelling the target with pos keeps the direction horizontal. A target straight above or
    // below then gives a zero difference, which the length test catches before normalizing.
    if (mZOnly)
      target.z = pos.z;
    Point3F d = target - pos;
    if (d.lenSquared() == 0)
      return; // no direction to aim along
    d.normalize();
    MatrixF aimed;
    mOrientationFromDirection(aimed, d);
    if (!mWeighted) {
      ori = aimed;
      return;
    }
    // The blend goes through quaternions because mixing two matrices element by element would not
    // in general give a rotation. Weight 0 keeps the incoming orientation and weight 1 gives the
    // aimed one.
    QuatF q1(ori), q2(aimed);
    QuatF q;
    q.interpolate(q1, q2, computeWeight(elapsed));
    q.setMatrix(ori);
  }

private:
  vfxConstraint *mTarget = nullptr;
  bool mZOnly, mWeighted;
};

// Holds the chosen values at what they were on the first apply. It overwrites whatever they hold
// on entry, so changes made to them before this call are lost.
class Freeze : public vfxXM_Base {
public:
  Freeze(vfxEffectWrapper *w, vfxXM_FreezeData *d) : vfxXM_Base(w, d), mMask(U32(d->mask)) {}
  const char *kind() const override
  {
    // Only these masks have a name of their own. A combination such as 3 reports the general name,
    // though apply still honours each of its bits.
    switch (mMask) {
    case 7:
      return "vfxXM_Freeze_all";
    case 1:
      return "vfxXM_Freeze_pos";
    case 2:
      return "vfxXM_Freeze_ori";
    case 4:
      return "vfxXM_Freeze_pos2";
    default:
      return "vfxXM_Freeze";
    }
  }
  void apply(F32, F32, Point3F &pos, MatrixF &ori, Point3F &pos2, Point3F &) override
  {
    // The first call records all three values whatever the mask and changes nothing, since the
    // values to hold are the ones just passed in.
    if (!mCaptured) {
      mPos = pos, mOri = ori, mPos2 = pos2;
      mCaptured = true;
      return;
    }
    if (mMask & 1)
      pos = mPos;
    if (mMask & 2)
      ori = mOri;
    if (mMask & 4)
      pos2 = mPos2;
  }

private:
  U32 mMask;
  bool mCaptured = false;
  Point3F mPos, mPos2;
  MatrixF mOri{true};
};

// Reads its block on every apply through a plain pointer, so the block must outlive the modifier.
// With neither conform flag set no ray is cast and nothing changes.
class GroundConform : public vfxXM_WeightedBase {
public:
  GroundConform(vfxEffectWrapper *w, vfxXM_GroundConformData *d) : vfxXM_WeightedBase(w, d), mData(d) {}
  XM_KIND("vfxXM_GroundConform")
  void apply(F32, F32 elapsed, Point3F &pos, MatrixF &ori, Point3F &, Point3F &) override
  {
    RayHit hit;
    bool found = false;
    if (mData->conformToInteriors) {
      // 0xA0 is 0x80 plus the 0x20 that the terrain-only branch uses, so one ray can meet either
      // kind of surface.
      const U32 mask = mData->conformToTerrain ? 0xA0 : 0x80;
      // The downward ray starts 0.1 above the point so that a surface exactly at its height is
      // still hit. Only if that misses does the upward ray look for a surface overhead. Starting
      // far above, as the terrain branch does, could stop at a roof instead of the floor below it.
      found = gClientContainer.castRay(pos + Point3F(0, 0, 0.1f), pos - Point3F(0, 0, 10000), mask, &hit) ||
              gClientContainer.castRay(pos - Point3F(0, 0, 0.1f), pos + Point3F(0, 0, 10000), mask, &hit);
    } else if (mData->conformToTerrain) {
      found = gClientContainer.castRay(Point3F(pos.x, pos.y, pos.z + 10000), Point3F(pos.x, pos.y, pos.z - 10000),
                                       0x20, &hit);
    }
    if (!found)
      return;
    const F32 w = computeWeight(elapsed);
    // Blends from the incoming height to the ground height plus the offset. With height 0.5, a hit
    // at 10, pos.z 14 and weight 0.5 this gives 0.5 * 10.5 + 0.5 * 14 = 12.25.
    pos.z = w * (mData->height + hit.point.z) + (1 - w) * pos.z;
    if (mData->conformOrientation) {
      // Rebuilds the axes around the surface normal while keeping the heading. The old forward
      // column f crossed with n gives the side axis, and n crossed with that gives a forward axis
      // lying in the surface. The order of the cross products matters: f = (0, 1, 0) and n = (0,
      // 0, 1) give back the identity, while swapping one would mirror the result.
      Point3F n = hit.normal;
      n.normalizeSafe();
      Point3F f;
      ori.getColumn(1, f);
      Point3F x = mCross(f, n);
      x.normalizeSafe();
      const Point3F y = mCross(n, x);
      ori.setColumn(0, x);
      ori.setColumn(1, y);
      ori.setColumn(2, n);
    }
  }

private:
  vfxXM_GroundConformData *mData;
};

class LocalOffset : public vfxXM_WeightedBase {
public:
  LocalOffset(vfxEffectWrapper *w, vfxXM_LocalOffsetData *d, bool weighted)
      : vfxXM_WeightedBase(w, d), mOffset(d->localOffset), mWeighted(weighted)
  {
  }
  const char *kind() const override { return mWeighted ? "vfxXM_LocalOffset_weighted" : "vfxXM_LocalOffset_fixed"; }
  void apply(F32, F32 elapsed, Point3F &pos, MatrixF &ori, Point3F &, Point3F &) override
  {
    // The offset is turned by the orientation as it stands on entry, so a modifier that changes
    // ori has a different effect when applied before this one than after it.
    Point3F v = mWeighted ? mOffset * computeWeight(elapsed) : mOffset;
    ori.mulVInPlace(v);
    pos += v;
  }

private:
  Point3F mOffset;
  bool mWeighted;
};

class WorldOffset : public vfxXM_WeightedBase {
public:
  WorldOffset(vfxEffectWrapper *w, vfxXM_WorldOffsetData *d, bool weighted)
      : vfxXM_WeightedBase(w, d), mOffset(d->worldOffset), mWeighted(weighted), mSecond(d->offsetPos2)
  {
  }
  const char *kind() const override
  {
    // Here the first index picks the second position and the second index the weighted form.
    static const char *names[2][2] = {{"vfxXM_WorldOffset_fixed", "vfxXM_WorldOffset_weighted"},
                                      {"vfxXM_WorldOffset2_fixed", "vfxXM_WorldOffset2_weighted"}};
    return names[mSecond][mWeighted];
  }
  // Unlike LocalOffset this ignores the orientation, so the offset stays along the world axes.
  void apply(F32, F32 elapsed, Point3F &pos, MatrixF &, Point3F &pos2, Point3F &) override
  {
    const Point3F v = mWeighted ? mOffset * computeWeight(elapsed) : mOffset;
    (mSecond ? pos2 : pos) += v;
  }

private:
  Point3F mOffset;
  bool mWeighted, mSecond;
};

// Adds the offsets of one or more paths to the position and can turn the effect along the first of
// them.
class PathConform : public vfxXM_WeightedBase {
public:
  PathConform(vfxEffectWrapper *w, vfxXM_PathConformData *d) : vfxXM_WeightedBase(w, d), mData(d) {}
  XM_KIND("vfxXM_PathConform")
  void start(F32) override
  {
    // Starting again rebuilds the curves rather than adding a second set. Blocks that are null or
    // have no points are skipped, so mPaths can be shorter than the block's list.
    mPaths.clear();
    const F32 total = mWrapper ? mWrapper->getLifetime() + mWrapper->getFadeOutTime() : 0;
    const F32 f = mTimeFactor;
    for (vfxPathData *pd : mData->pathList) {
      if (!pd || pd->points.empty())
        continue;
      // A path without a lifetime takes this effect's; the shared block keeps its own.
      const F32 lifetime = (pd->lifetime == 0 && total > 0) ? total : pd->lifetime;
      Path p;
      // The last two arguments are the start and end times, both stretched by the time factor.
      // With factor 2, delay 1 and lifetime 4 the path runs from 2 to 10.
      p.path.init(U32(pd->points.size()), pd->points.data(), f * pd->delay, f * lifetime + f * pd->delay);
      p.path.setLoopType(pd->loopType);
      p.mult = mData->pathMult * pd->mult;
      p.timeOffset = mData->pathTimeOffset + f * pd->timeOffset;
      if (pd->rollText && *pd->rollText && !pd->rolls.empty()) {
        p.hasRoll = true;
        // Roll i is keyed to the time of point i, and the shorter of the two lists sets the limit:
        // three points with five rolls give three keys.
        for (S32 i = 0; i < p.path.getNumPoints() && i < S32(pd->rolls.size()); ++i)
          p.roll.addKey(p.path.getPointTime(i), pd->rolls[i]);
        p.roll.sort();
      }
      mPaths.push_back(std::move(p));
    }
  }
  void apply(F32, F32 elapsed, Point3F &pos, MatrixF &ori, Point3F &, Point3F &) override
  {
    // Each path is sampled at its own shifted time, and the scaled offsets are summed before the
    // turn. The turn into the incoming frame has to happen before ori is changed further down, or
    // the effect would be displaced along the new heading.
    const F32 w = computeWeight(elapsed);
    Point3F offset(0, 0, 0);
    for (const Path &p : mPaths)
      offset += p.path.evaluate(elapsed + p.timeOffset) * (p.mult * w);
    ori.mulVInPlace(offset);
    pos += offset;
    if (!mData->orientToPath || mPaths.empty())
      return;
    // The heading comes from the first usable path alone, even though the offset is a sum over the
    // list. The emptiness test above is what makes front() valid.
    const Path &first = mPaths.front();
    const F32 t = elapsed + first.timeOffset;
    Point3F dir = first.path.velocity(t);
    dir.normalizeSafe();
    MatrixF m(true);
    if (first.hasRoll) {
      MatrixF r;
      // Roll keys are in degrees. The roll turns about the travel direction and is multiplied in
      // ahead of the aiming matrix, so a vector is first aimed along the path and then rolled
      // around it.
      AngAxisF(dir, first.roll.evaluate(t) * kDeg).setMatrix(r);
      m.mul(r);
    }
    MatrixF o;
    mOrientationFromDirection(o, dir);
    m.mul(o);
    // Multiplying on the right keeps the path's turn relative to the incoming orientation,
    // matching the offset, which was rotated by that same orientation.
    ori.mul(m);
  }

private:
  struct Path {
    vfxPath3D path;
    vfxAnimCurve roll;
    bool hasRoll = false;
    F32 mult = 1, timeOffset = 0;
  };
  vfxXM_PathConformData *mData;
  std::vector<Path> mPaths;
};

class RandomRot : public vfxXM_Base {
public:
  RandomRot(vfxEffectWrapper *w, vfxXM_RandomRotData *d) : vfxXM_Base(w, d)
  {
    // The direction is drawn once, at construction. Drawing it in apply would make the effect
    // jitter from call to call. Each modifier made from the block draws its own.
    Point3F dir;
    mRandomDirectionInCone(dir, d->axis, d->thetaMin, d->thetaMax, d->phiMin, d->phiMax);
    mOrientationFromDirection(mRot, dir);
  }
  XM_KIND("vfxXM_RandomRot")
  void apply(F32, F32, Point3F &, MatrixF &ori, Point3F &, Point3F &) override { ori = mRot; }

private:
  MatrixF mRot{true};
};

class Scale : public vfxXM_WeightedBase {
public:
  Scale(vfxEffectWrapper *w, vfxXM_ScaleData *d) : vfxXM_WeightedBase(w, d), mScale(d->scale) {}
  XM_KIND("vfxXM_Scale_weighted")
  void apply(F32, F32 elapsed, Point3F &, MatrixF &, Point3F &, Point3F &scale) override
  {
    // The scale is added, not multiplied: a block scale of (1, 1, 1) at weight 0.5 raises each
    // component by 0.5.
    scale += mScale * computeWeight(elapsed);
  }

private:
  Point3F mScale;
};

class Shockwave : public vfxXM_Base {
public:
  Shockwave(vfxEffectWrapper *w, vfxXM_ShockwaveData *d) : vfxXM_Base(w, d), mRate(d->rate), mZOnly(d->aimZOnly) {}
  XM_KIND("vfxXM_Shockwave")
  void apply(F32, F32 elapsed, Point3F &pos, MatrixF &, Point3F &pos2, Point3F &) override
  {
    // The origin must be taken only once, because apply overwrites pos with the moving front.
    if (!mStarted) {
      mOrigin = pos;
      mStarted = true;
    }
    // The direction is worked out anew on each call, so the front swings round if pos2 moves. The
    // height is dropped before normalizing so that the horizontal speed stays at the full rate.
    Point3F d = pos2 - mOrigin;
    if (mZOnly)
      d.z = 0;
    d.normalizeSafe();
    // The distance depends on elapsed time alone: rate 5 after 2 seconds is 10 units from the
    // origin. Nothing stops the front at pos2.
    pos = mOrigin + d * (mRate * elapsed);
  }

private:
  F32 mRate;
  bool mZOnly;
  bool mStarted = false;
  Point3F mOrigin{0, 0, 0};
};

class Spin : public vfxXM_WeightedBase {
public:
  Spin(vfxEffectWrapper *w, vfxXM_SpinData *d, bool weighted)
      : vfxXM_WeightedBase(w, d), mAxis(d->spinAxis), mWeighted(weighted)
  {
    mAngle = d->spinAngle * kDeg;
    // The rate is in degrees per second, and a larger time factor slows it: 90 with factor 2
    // becomes 45.
    mRate = d->spinRate / mTimeFactor;
  }
  const char *kind() const override { return mWeighted ? "vfxXM_Spin_weighted" : "vfxXM_Spin_fixed"; }
  void apply(F32 dt, F32 elapsed, Point3F &, MatrixF &ori, Point3F &, Point3F &) override
  {
    const F32 w = mWeighted ? computeWeight(elapsed) : 1.0f;
    // The weight scales the speed, not the angle reached, so fading out slows the spin to a stop
    // instead of turning it back. At 45 degrees per second, a step of 0.1 and weight 0.5 add 2.25
    // degrees, stored in radians.
    mAngle += w * mRate * dt * kDeg;
    MatrixF r;
    AngAxisF(mAxis, mAngle).setMatrix(r);
    // Multiplying on the right makes the axis one of the effect's own frame, so it tilts along
    // with the incoming orientation.
    ori.mul(r);
  }
  F32 getAngle() const { return mAngle; }

private:
  Point3F mAxis;
  bool mWeighted;
  F32 mAngle = 0, mRate = 0;
};
#undef XM_KIND
} // namespace

// A block with default timing gets the fixed form, which acts at full strength without asking
// computeWeight. The offset and spin blocks below choose in the same way.
vfxXM_Base *vfxXM_AimData::createModifier(vfxEffectWrapper *w) { return new Aim(w, this, !hasDefaultTiming()); }
vfxXM_Base *vfxXM_FreezeData::createModifier(vfxEffectWrapper *w) { return new Freeze(w, this); }
// There is no fixed form here: GroundConform, like PathConform and Scale, calls computeWeight
// whatever the block's timing.
vfxXM_Base *vfxXM_GroundConformData::createModifier(vfxEffectWrapper *w) { return new GroundConform(w, this); }
vfxXM_Base *vfxXM_LocalOffsetData::createModifier(vfxEffectWrapper *w)
{
  return new LocalOffset(w, this, !hasDefaultTiming());
}
vfxXM_Base *vfxXM_WorldOffsetData::createModifier(vfxEffectWrapper *w)
{
  return new WorldOffset(w, this, !hasDefaultTiming());
}
vfxXM_Base *vfxXM_PathConformData::createModifier(vfxEffectWrapper *w) { return new PathConform(w, this); }
vfxXM_Base *vfxXM_RandomRotData::createModifier(vfxEffectWrapper *w) { return new RandomRot(w, this); }
vfxXM_Base *vfxXM_ScaleData::createModifier(vfxEffectWrapper *w) { return new Scale(w, this); }
vfxXM_Base *vfxXM_ShockwaveData::createModifier(vfxEffectWrapper *w) { return new Shockwave(w, this); }
vfxXM_Base *vfxXM_SpinData::createModifier(vfxEffectWrapper *w) { return new Spin(w, this, !hasDefaultTiming()); }
