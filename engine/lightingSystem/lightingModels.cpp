/*
 * Computes how much diffuse and ambient light a light gives a point, by several falloff models,
 * and loads lights into fixed-function GL. The models share a base holding constant, linear and
 * quadratic factors, which each model derives from the light's radius; the advanced one uses its
 * own falloff for points. A model serves one light at a time: setState comes first, then
 * prepareLightCalculation before any calculateLighting, and resetState at the end. The registry
 * holds a single instance of each model, so two lights cannot use the same one at once.
 */
#include "lightingSystem/lightingModels.h"

#include "console/core/consoleRegistration.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "platform/platformGL.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Below this a colour channel rounds to 0 of 255.
static const F32 ColorThreshold = 0.0039215f;

// find compares this whole text with the name stored in a light, so a change of wording sends such
// lights to the stock model.
lkLightingModel::lkLightingModel(const char *kind)
{
  std::snprintf(mName, sizeof(mName), "LK - %s (Vovedero Doro)", kind);
}

void lkLightingModel::setState(LightInfo *light)
{
  // The light is kept by pointer and must stay alive until resetState.
  mLight = light;
  mStateSet = true;
  mPrepared = false;
}

// Leaves the outputs as the caller set them, as the derived models also do where no light arrives.
void lkLightingModel::calculateLighting(const Point3F &, const Point3F &, ColorF &, ColorF &, Point3F &) {}

void lkLightingModel::resetState()
{
  mStateSet = false;
  mPrepared = false;
  mLight = nullptr;
}

F32 lkLightingModel::getAttenuation(const LightInfo *, const Point3F &) { return 0.0f; }

// ---- the GL base -------------------------------------------------------------

void lkLightingModelGLBase::setState(LightInfo *light)
{
  lkLightingModel::setState(light);
  // Cleared first, because a setFactors sets just the factors it uses and the last light's values
  // would remain in the others.
  mConstantAttenuation = mLinearAttenuation = mQuadraticAttenuation = 0.0f;
  mDiffuse.set(light->mColor.red, light->mColor.green, light->mColor.blue, 1.0f);
  mAmbient.set(light->mAmbient.red, light->mAmbient.green, light->mAmbient.blue, 1.0f);
  mGLPosition[0] = light->mPos.x, mGLPosition[1] = light->mPos.y, mGLPosition[2] = light->mPos.z;
  mGLPosition[3] = 1.0f;
  // The negation serves two cases. A vector light's mDirection runs with the light, while GL wants
  // the way towards it, with w 0 for a directional source; a spot's mDirection points back up the
  // beam, so its negation is the beam direction GL expects.
  mGLDirection[0] = -light->mDirection.x, mGLDirection[1] = -light->mDirection.y;
  mGLDirection[2] = -light->mDirection.z, mGLDirection[3] = 0.0f;
  setFactors(light->mRadius);
}

// Needs setState first. GL transforms the position and spot direction by the current modelview
// matrix, so that must be in place before the call.
void lkLightingModelGLBase::initGLLight(U32 glLight)
{
  const GLenum gl = GLenum(GL_LIGHT0 + glLight);
  static const F32 none[4] = {0, 0, 0, 0};
  if (mLight->isDirectional()) {
    // The ambient takes its share of the diffuse.
    const F32 f = mClampF(1.0f - (mAmbient.red + mAmbient.green + mAmbient.blue) * 0.33333334f, 0.0f, 1.0f);
    // With an ambient of 0.3 in each channel f is 0.7. The stored diffuse itself is scaled, so a
    // second call without a new setState would scale it again.
    mDiffuse.red *= f, mDiffuse.green *= f, mDiffuse.blue *= f;
    glLightfv(gl, GL_POSITION, mGLDirection);
    glLightfv(gl, GL_DIFFUSE, &mDiffuse.red);
    glLightfv(gl, GL_AMBIENT, &mAmbient.red);
    glLightfv(gl, GL_SPECULAR, none);
    LightManager::setSelfIllumination(*mLight, mDiffuse, mAmbient);
    glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
    // GL applies no attenuation to a source with w 0; these calls just replace what an earlier
    // light left in the slot.
    glLightf(gl, GL_CONSTANT_ATTENUATION, 0.0f);
    glLightf(gl, GL_QUADRATIC_ATTENUATION, 0.0f);
    glLightf(gl, GL_LINEAR_ATTENUATION, 1.0f);
    return;
  }
  glLightfv(gl, GL_POSITION, mGLPosition);
  if (mLight->isSpot())
    glLightfv(gl, GL_SPOT_DIRECTION, mGLDirection);
  glLightfv(gl, GL_DIFFUSE, &mDiffuse.red);
  glLightfv(gl, GL_AMBIENT, none);
  glLightfv(gl, GL_SPECULAR, none);
  // mSpotAngle is the full cone while GL takes the half angle; 180 turns the cone off.
  glLightf(gl, GL_SPOT_CUTOFF, mLight->isSpot() ? mLight->mSpotAngle * 0.5f : 180.0f);
  glLightf(gl, GL_CONSTANT_ATTENUATION, mConstantAttenuation);
  glLightf(gl, GL_QUADRATIC_ATTENUATION, mQuadraticAttenuation);
  glLightf(gl, GL_LINEAR_ATTENUATION, mLinearAttenuation);
}

void lkLightingModelGLBase::prepareLightCalculation()
{
  mPrepared = true;
  // The full angle in degrees becomes half an angle in radians: 90 gives cos 45 = 0.7071 and a
  // range of 0.2929. The ramp in calculateLighting thus runs from 0 at the cone's edge to 1 on its
  // axis.
  mSpotCos = mSpotRampStart = std::cos(mLight->mSpotAngle * M_PI_F / 360.0f);
  mSpotRange = 1.0f - mSpotCos;
}

// Uses the factors of the last setState, which resetState leaves in place, with the position of
// the light passed in. With the inverse square model, a radius of 10 and a distance of 10, the
// denominator is 1 + 1 and the result 0.5.
F32 lkLightingModelGLBase::getAttenuation(const LightInfo *light, const Point3F &point)
{
  if (mLight && mLight->isDirectional())
    return 0.5f;
  const F32 d2 = (point - light->mPos).lenSquared();
  const F32 d = mLinearAttenuation > 0.0f ? std::sqrt(d2) : 0.0f;
  F32 denominator = mQuadraticAttenuation * d2 + mLinearAttenuation * d + mConstantAttenuation;
  // Written as a negated test so that a NaN is caught as well; the result cannot exceed about
  // 1000000.
  if (!(denominator > 0.000001f))
    denominator = 0.000001f;
  return 1.0f / denominator;
}

Point3F lkLightingModelGLBase::getAttenuationFactors()
{
  return Point3F(mConstantAttenuation, mLinearAttenuation, mQuadraticAttenuation);
}

F32 lkLightingModelGLBase::stockMaxRadius(bool lowThreshold) const
{
  if (mLight->isDirectional())
    return 1000000.0f;
  // Solves for the distance at which the denominator reaches 10 or about 255, where a full channel
  // drops to a tenth or to ColorThreshold. Inverse square with radius 10 and the low threshold: x
  // is 9, the factor 0.01, the distance 30.
  const F32 x = (lowThreshold ? 10.0f : 255.00447f) - mConstantAttenuation;
  if (x <= 0.0f)
    return 0.0f;
  // Linear and quadratic are treated as alternatives, since no setFactors here sets both.
  if (mLinearAttenuation > 0.0f)
    return x / mLinearAttenuation;
  if (mQuadraticAttenuation > 0.0f)
    return std::sqrt(x / mQuadraticAttenuation);
  // A constant alone never fades with distance, so the reach is as good as endless; with no factor
  // at all there is none.
  return mConstantAttenuation > 0.0f ? 1000000.0f : 0.0f;
}

static F32 closestDistanceSquared(const Box3F &box, const Point3F &p)
{
  // Clamping gives the box's nearest point; a light inside the box gets distance 0.
  const Point3F c(mClampF(p.x, box.min.x, box.max.x), mClampF(p.y, box.min.y, box.max.y),
                  mClampF(p.z, box.min.z, box.max.z));
  return (c - p).lenSquared();
}

bool lkLightingModelGLBase::stockCanLightBox(const Box3F &box) const
{
  if (mLight->isDirectional())
    return true;
  // The nearest point gets the strongest light, so if it stays below the threshold in every
  // channel the whole box does.
  const F32 d2 = closestDistanceSquared(box, mLight->mPos);
  F32 attenuation = 1.0f;
  if (d2 != 0.0f) {
    F32 denominator = mQuadraticAttenuation * d2 + mConstantAttenuation;
    if (mLinearAttenuation > 0.0f)
      denominator += mLinearAttenuation * std::sqrt(d2);
    // Reached when every factor is 0, as in the stock model with a radius of 0: such a light gets
    // no box except one that touches it.
    if (denominator <= 0.0f)
      return false;
    attenuation = 1.0f / denominator;
  }
  const ColorF &c = mLight->mColor;
  return c.red * attenuation >= ColorThreshold || c.green * attenuation >= ColorThreshold ||
         c.blue * attenuation >= ColorThreshold;
}

// ---- the stock family ----------------------------------------------------------

F32 lkLightingModelStockFamily::getMaxRadius(bool lowThreshold, bool) { return stockMaxRadius(lowThreshold); }

static F32 smoothed(F32 spot, bool smooth) { return smooth ? std::min(spot * 1.2f, 1.0f) * spot : spot; }

// An early return leaves the outputs untouched, so the caller must preset them. The local ambient
// amount splits the light: with 0.25, an attenuation of 0.5 and a surface facing the light,
// diffuse gets 0.375 and ambient 0.125 of the colour.
void lkLightingModelStockFamily::calculateLighting(const Point3F &point, const Point3F &normalIn, ColorF &diffuse,
                                                   ColorF &ambient, Point3F &lightVector)
{
  const LightInfo &light = *mLight;
  const bool vector = light.mType == LightInfo::Vector;
  Point3F v = vector ? -light.mDirection : light.mPos - point;
  Point3F normal = normalIn;
  F32 n = mDot(v, normal);
  // v is not yet of unit length, but the sign is enough here. A surface turned away goes on just
  // for a double-sided ambient that has something to give.
  if (n <= 0.0f && !(light.mDoubleSidedAmbient && (light.mLocalAmbientAmount >= 0.00392f || vector)))
    return;
  F32 att = 1.0f, spot = 1.0f;
  if (!vector) {
    const F32 d2 = v.lenSquared();
    const F32 d = mLinearAttenuation > 0.0f ? std::sqrt(d2) : 0.0f;
    const F32 denominator = mLinearAttenuation * d + mQuadraticAttenuation * d2 + mConstantAttenuation;
    if (denominator <= 0.0f)
      return;
    att = 1.0f / denominator;
    if (att <= 0.00392f)
      return;
    if (d2 > 0.0f)
      v.normalize();
    if (light.mType == LightInfo::LKStaticSpot) {
      // A spot's mDirection points from the lit side back to the light, like v, so the product is
      // 1 on the axis.
      spot = mDot(light.mDirection, v);
      if (spot < mSpotCos)
        return;
    }
  }
  lightVector = v;
  // Without normals n keeps its unscaled value, which does no harm: later code then uses its sign
  // and not its size.
  if (n > 0.0f && light.mUseNormals) {
    normal.normalizeSafe();
    n = mDot(v, normal);
  }
  const F32 nl = mClampF(n, 0.0f, 1.0f);
  if (light.mType == LightInfo::LKStaticSpot)
    spot = smoothed(mClampF((spot - mSpotRampStart) / mSpotRange, 0.0f, 1.0f), light.mSmoothSpotLight);
  const F32 lit = spot * att;
  if (nl > 0.0f) {
    F32 value = light.mUseNormals ? lit * nl : lit;
    value = mClampF(value * (1.0f - light.mLocalAmbientAmount), 0.0f, 1.0f);
    diffuse.set(light.mColor.red * value, light.mColor.green * value, light.mColor.blue * value,
                light.mColor.alpha * value);
  }
  if (!light.mDoubleSidedAmbient && nl <= 0.0f)
    return;
  // A vector light gives its own ambient colour in full; the local ambient amount just lowers its
  // diffuse.
  if (vector) {
    ambient = light.mAmbient;
    return;
  }
  const F32 w = mClampF(light.mLocalAmbientAmount * lit, 0.0f, 1.0f);
  ambient.set(light.mColor.red * w, light.mColor.green * w, light.mColor.blue * w, light.mColor.alpha * w);
}

// Each model's factors from the radius; a radius of 0 or below leaves the
// named factor 0.
void lkLightingModelStock::setFactors(F32 r)
{
  // The attenuation is 1 at the radius and greater closer in, which the clamps in
  // calculateLighting cut back.
  if (r > 0.0f)
    mQuadraticAttenuation = 1.0f / (r * r);
}

void lkLightingModelInverseSquare::setFactors(F32 r)
{
  // The constant caps the attenuation at 1 on the light itself; at the radius it is one half.
  mConstantAttenuation = 1.0f;
  if (r > 0.0f)
    mQuadraticAttenuation = 1.0f / (r * r);
}

void lkLightingModelInverseSquareFastFalloff::setFactors(F32 r)
{
  // The tenfold factor leaves 1/11 at the radius, where the plain inverse square has one half.
  mConstantAttenuation = 1.0f;
  if (r > 0.0f)
    mQuadraticAttenuation = 10.0f / (r * r);
}

void lkLightingModelNearLinear::setFactors(F32 r)
{
  mConstantAttenuation = 1.0f;
  if (r > 0.0f)
    mLinearAttenuation = 1.0f / r;
}

void lkLightingModelNearLinearFastFalloff::setFactors(F32 r)
{
  mConstantAttenuation = 1.0f;
  if (r > 0.0f)
    mLinearAttenuation = 10.0f / r;
}

// ---- the advanced model ----------------------------------------------------------

void lkLightingModelAdvanced::setFactors(F32 r)
{
  // Feeds the GL light, getAttenuation and stockMaxRadius; calculateLighting here works from the
  // radius and does not read it.
  if (r > 0.0f)
    mLinearAttenuation = 6.0f / r;
}

void lkLightingModelAdvanced::prepareLightCalculation()
{
  lkLightingModelGLBase::prepareLightCalculation();
  mRadiusSquared = mLight->mRadius * mLight->mRadius;
}

bool lkLightingModelAdvanced::canLightBox(const Box3F &box)
{
  if (mLight->isDirectional())
    return true;
  // Squares the radius itself, because this test runs before prepareLightCalculation has set
  // mRadiusSquared. The strict comparison matches the cutoff in calculateLighting.
  return closestDistanceSquared(box, mLight->mPos) < mLight->mRadius * mLight->mRadius;
}

F32 lkLightingModelAdvanced::getMaxRadius(bool lowThreshold, bool useModel)
{
  // The radius is where calculateLighting cuts off; useModel asks for the reach of the linear
  // factor. With radius 10 that factor is 0.6, so the low threshold gives 10 / 0.6, about 16.7.
  return useModel ? stockMaxRadius(lowThreshold) : mLight->mRadius;
}

void lkLightingModelAdvanced::calculateLighting(const Point3F &point, const Point3F &normalIn, ColorF &diffuse,
                                                ColorF &ambient, Point3F &lightVector)
{
  const LightInfo &light = *mLight;
  const bool vector = light.mType == LightInfo::Vector;
  Point3F v;
  F32 d2 = 0.0f;
  if (vector) {
    v = -light.mDirection;
  } else {
    v = light.mPos - point;
    d2 = v.lenSquared();
    // With a radius of 0 every point leaves here, so the later division by mRadiusSquared is not
    // reached.
    if (d2 >= mRadiusSquared)
      return;
    v.normalizeSafe();
  }
  lightVector = v;
  F32 c = 0.0f;
  if (light.mType == LightInfo::LKStaticSpot) {
    c = mDot(light.mDirection, v);
    if (c < mSpotCos)
      return;
  }
  Point3F normal = normalIn;
  normal.normalizeSafe();
  const F32 n = mDot(v, normal);
  // With normals off the factor is 1 even for a surface turned away, where the stock family gives
  // no diffuse.
  F32 nl = mClampF(light.mUseNormals ? n : 1.0f, 0.0f, 1.0f);
  F32 att = 1.0f;
  if (!vector) {
    // Falls with the squared distance to 0 at the radius: at half the radius it is 0.75.
    att = std::max(0.0f, 1.0f - d2 / mRadiusSquared);
    if (light.mType == LightInfo::LKStaticSpot)
      att *= smoothed(mClampF((c - mSpotRampStart) / mSpotRange, 0.0f, 1.0f), light.mSmoothSpotLight);
    nl *= att;
  }
  const F32 value = mClampF(nl * (1.0f - light.mLocalAmbientAmount), 0.0f, 1.0f);
  diffuse.set(light.mColor.red * value, light.mColor.green * value, light.mColor.blue * value,
              light.mColor.alpha * value);
  if (!light.mDoubleSidedAmbient && n <= 0.0f)
    return;
  // For a vector light att is 1 and the ambient is a share of mColor, whereas the stock family
  // takes mAmbient.
  const F32 w = mClampF(att * light.mLocalAmbientAmount, 0.0f, 1.0f);
  ambient.set(light.mColor.red * w, light.mColor.green * w, light.mColor.blue * w, light.mColor.alpha * w);
}

// ---- the registry ----------------------------------------------------------------

namespace {
struct Registry {
  lkLightingModelStock stock;
  lkLightingModelAdvanced advanced;
  lkLightingModelInverseSquare inverseSquare;
  lkLightingModelInverseSquareFastFalloff inverseSquareFast;
  lkLightingModelNearLinear nearLinear;
  lkLightingModelNearLinearFastFalloff nearLinearFast;
  // The order is the index scripts use, and the length must agree with count(). The pointers lead
  // to this object's own members, so a copy would still point into the original.
  lkLightingModel *list[6] = {&stock, &advanced, &inverseSquare, &inverseSquareFast, &nearLinear, &nearLinearFast};
};

Registry &registry()
{
  // Built on first use, so the models are ready even if another file's static initialisation asks
  // for one.
  static Registry r;
  return r;
}
} // namespace

namespace lkLightingModels {
U32 count() { return 6; }
lkLightingModel *at(U32 index) { return index < count() ? registry().list[index] : nullptr; }
lkLightingModel *stock() { return &registry().stock; }
lkLightingModel *advanced() { return &registry().advanced; }
// A null, empty or unknown name gives the stock model, so the result is not null and lightLexels
// uses it unchecked. The match is case-sensitive.
lkLightingModel *find(const char *name)
{
  if (name && name[0])
    for (lkLightingModel *model : registry().list)
      if (std::strcmp(model->getName(), name) == 0)
        return model;
  return stock();
}
} // namespace lkLightingModels

ConsoleFunction(lkLightingModelCount, S32, 1, 1, "lkLightingModelCount()")
{
  (void)argc, (void)argv;
  return S32(lkLightingModels::count());
}

ConsoleFunction(lkLightingModelName, const char *, 2, 2, "lkLightingModelName(index)")
{
  (void)argc;
  const S32 index = dAtoi(argv[1]);
  lkLightingModel *model = index >= 0 ? lkLightingModels::at(U32(index)) : nullptr;
  return model ? model->getName() : "";
}

// Gives the colours initGLLight would load, but from the light alone, with no model state read or
// changed.
void LightingModel::glColors(const LightInfo &light, F32 ambient[4], F32 diffuse[4])
{
  diffuse[0] = light.mColor.red, diffuse[1] = light.mColor.green, diffuse[2] = light.mColor.blue, diffuse[3] = 1.0f;
  ambient[0] = light.mAmbient.red, ambient[1] = light.mAmbient.green, ambient[2] = light.mAmbient.blue;
  ambient[3] = 1.0f;
  if (!light.isDirectional()) {
    // A local light loads no ambient, alpha included, and keeps its full diffuse.
    ambient[0] = ambient[1] = ambient[2] = ambient[3] = 0.0f;
    return;
  }
  // The ambient takes its share of the diffuse, as initGLLight loads it.
  const F32 f = mClampF(1.0f - (ambient[0] + ambient[1] + ambient[2]) * 0.33333334f, 0.0f, 1.0f);
  // With an ambient of 0.5 in each channel the diffuse is halved; its alpha stays 1.
  for (U32 i = 0; i < 3; ++i)
    diffuse[i] *= f;
}
