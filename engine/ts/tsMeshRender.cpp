// Drawing meshes: the main pass with its material state, the separate
// detail-map, environment-map and fog passes, sorted and decal meshes, the
// vertex-buffer path and the shadow mask.
#include <cmath>

#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "math/bitRender.h"
#include "platform/platformGL.h"
#include "ts/tsLastDetail.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

// Draws meshes with fixed-function OpenGL, either in one main pass or with separate
// environment-map, detail-map and fog passes. An init call sets up the GL state of a pass, the
// render methods set array pointers and draw primitives, and a reset call undoes the state.
// smRender carries the chosen methods, the fades and the last material between calls, so its
// inputs must be written before the init and the methods left alone until the reset. Decals borrow
// this state and save the inputs they change, while the shadow path rasterizes into a bit mask
// without GL.
TSMesh::RenderState TSMesh::smRender;
// When set, it must point at three floats, which forceFaceCamera reads as the x, y and z scale.
F32 *TSMesh::smObjectScale = nullptr;

namespace {

// Dropping the primitive type and Indexed bits lets a strip and a list of one material compare
// equal: 0x60000003 becomes 3, and no needless setMaterial follows.
constexpr U32 c_matBits = 0x1FFFFFFFu; // material index with the no-material bit

// One buffer serves all meshes, so a save must be followed by its restore before another mesh is
// blended.
Vector<Point3F> gSavedNormals;
bool gNormalsSaved = false;
Vector<Point3F> gDecodedNormals;

// Without multitexture this does nothing, and later texture calls land on the single unit.
void activeUnit(S32 unit)
{
  if (gGLCaps.hasMultitexture)
    glActiveTextureARB(GL_TEXTURE0 + unit);
}
// Texture coordinate arrays follow this client-side selection, which GL keeps apart from the
// active unit, so setups that touch both must switch both.
void clientUnit(S32 unit)
{
  if (gGLCaps.hasMultitexture)
    glClientActiveTextureARB(GL_TEXTURE0 + unit);
}

// With lighting on, GL takes the material and ignores the plain colour; with it off, the reverse.
// Sending both makes the alpha arrive either way.
void sendColor(F32 r, F32 g, F32 b, F32 a)
{
  glColor4f(r, g, b, a);
  const F32 c[4] = {r, g, b, a};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c);
}

void combine(GLenum rgb, GLenum alpha, F32 scale = 1.0f)
{
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(rgb));
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(alpha));
  // The scale is written each time, so a factor of 2 left by an earlier setup does not linger on
  // the unit.
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
}
void sourceRGB(S32 arg, GLenum source, GLenum operand = GL_SRC_COLOR)
{
  // GL numbers the enums of arguments 0 to 2 consecutively, so adding arg picks the right one.
  glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_RGB + arg), GLint(source));
  glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_RGB + arg), GLint(operand));
}
void sourceAlpha(S32 arg, GLenum source, GLenum operand = GL_SRC_ALPHA)
{
  glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_ALPHA + arg), GLint(source));
  glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_ALPHA + arg), GLint(operand));
}

// The texture environment of the active unit: modulate with an RGB scale of
// 2 when texture combine is there and allowed, back to scale 1 and replace.
void enableTexEnvScale2()
{
  if (!TSMesh::smRender.combineAllowed)
    return;
  // The doubling cancels the half intensity that sendCurrentColor uses for unlit materials: 0.5 x
  // 2 gives the texture at full strength.
  combine(GL_MODULATE, GL_MODULATE, 2.0f);
  sourceRGB(0, GL_TEXTURE);
  sourceRGB(1, GL_PRIMARY_COLOR);
  sourceAlpha(0, GL_TEXTURE);
  sourceAlpha(1, GL_PRIMARY_COLOR);
}
void disableTexEnvScale2()
{
  if (!TSMesh::smRender.combineAllowed)
    return;
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// Works on the texture matrix of the active unit, so the caller selects the unit first. It leaves
// the modelview matrix current, as the rest of the code expects.
void setTextureScale(F32 scale)
{
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  if (std::fabs(scale - 1.0f) > 0.001f)
    glScalef(scale, scale, 1.0f);
  glMatrixMode(GL_MODELVIEW);
}

// The detail unit of method 6: c + (1 - 2c) x detail through interpolation
// of the constant colour (c, c, c, 1 - c).
void setupDetailInterpolation()
{
  // Interpolation computes arg0 x arg2 + arg1 x (1 - arg2), here (1 - c) x detail + c x (1 -
  // detail), which is the formula above.
  combine(GL_INTERPOLATE, GL_REPLACE);
  sourceRGB(0, GL_CONSTANT, GL_ONE_MINUS_SRC_COLOR);
  sourceRGB(1, GL_CONSTANT);
  sourceRGB(2, GL_TEXTURE);
  sourceAlpha(0, GL_PRIMARY_COLOR);
}
// The unit after the base of method 6: modulate by the primary colour, or
// just pass the previous colour for self-illuminating materials.
void setupDetailLighting(bool selfIlluminating)
{
  // Only the colour skips the primary colour for self-illuminating materials; the alpha is still
  // modulated, so fades keep working.
  combine(selfIlluminating ? GL_REPLACE : GL_MODULATE, GL_MODULATE);
  sourceRGB(0, GL_PREVIOUS);
  sourceRGB(1, GL_PRIMARY_COLOR);
  sourceAlpha(0, GL_PREVIOUS);
  sourceAlpha(1, GL_PRIMARY_COLOR);
}

// Method 6's primary-colour unit: after the environment unit when that
// sits above the base, else the unit after the base.
S32 detailLightingUnit()
{
  // With detailMapTE 1 this is unit 3; with environment method 1 and environmentMapTE 3 it is unit
  // 4. initRender and setMaterial both ask here, so they configure the same unit.
  const TSMesh::RenderState &r = TSMesh::smRender;
  return r.environmentMapMethod == 1 || r.environmentMapMethod == 2 ? r.environmentMapTE + 1 : r.detailMapTE + 2;
}

void enableBlend(bool on)
{
  if (on)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
}

void drawPrimitive(const TSMesh::Primitive &prim, const U16 *indices)
{
  const U32 type = prim.matIndex & TSMesh::Primitive::TypeMask;
  const GLenum mode = type == TSMesh::Primitive::Strip ? GL_TRIANGLE_STRIP
                      : type == TSMesh::Primitive::Fan ? GL_TRIANGLE_FAN
                                                       : GL_TRIANGLES;
  // Callers check prim.fits first, since GL itself does not know the length of the index list.
  // start and numElements count indices, not triangles.
  glDrawElements(mode, prim.numElements, GL_UNSIGNED_SHORT, indices + prim.start);
}

} // namespace

// ---- fade and alpha ----

// The colour of the current material with the current alpha: unlit and
// self-illuminating materials take half intensity (the texture stage doubles it).
static void sendCurrentColor()
{
  const TSMesh::RenderState &r = TSMesh::smRender;
  const bool self = (r.materialFlags & TSMaterialList::SelfIlluminating) != 0;
  // The override colour replaces the half grey but not the alpha, so such a material still fades.
  if (self && r.selfIlluminationOverride)
    sendColor(r.selfIlluminationColor.red, r.selfIlluminationColor.green, r.selfIlluminationColor.blue,
              r.currentAlpha);
  else if (self || !r.lightingWasOn)
    sendColor(0.5f, 0.5f, 0.5f, r.currentAlpha);
  else
    sendColor(1, 1, 1, r.currentAlpha);
}

static void updateAlpha(bool force)
{
  TSMesh::RenderState &r = TSMesh::smRender;
  // The four factors are independent and multiply: a fade of 0.5 with a reflection factor of 0.4
  // gives 0.2. Changes of up to 0.001 send nothing unless forced.
  const F32 alpha = r.fadeValue * r.reflectionFactor * r.globalFadeFactor * r.fogAlphaFactor;
  if (force || std::fabs(alpha - r.currentAlpha) > 0.001f) {
    r.currentAlpha = alpha;
    sendCurrentColor();
  }
}

// Makes the next primitive set its material again (the fade turns every
// material translucent).
static void refreshMaterial()
{
  TSMesh::RenderState &r = TSMesh::smRender;
  // The mask value stands for no real material, so the next comparison differs. The no-material
  // state is left alone, because leaving it is what makes setMaterial turn texturing back on.
  if (!(r.materialIndex & TSMesh::Primitive::NoMaterial))
    r.materialIndex = TSMesh::Primitive::MaterialMask;
}

void TSMesh::setFade(F32 fade)
{
  // Only the first fade of a run has to refresh the material; later ones change just the alpha.
  // Even a fade of 1 makes materials translucent while the flag is up.
  if (!smRender.fading)
    refreshMaterial();
  smRender.fadeValue = fade;
  updateAlpha(false);
  smRender.fading = true;
}

void TSMesh::clearFade()
{
  // setFade raises the fading flag itself, so it is lowered only afterwards. The refresh then lets
  // the next primitive drop the forced translucency.
  setFade(1.0f);
  smRender.fading = false;
  refreshMaterial();
}

// ---- the main pass ----

void TSMesh::initRender()
{
  RenderState &r = smRender;
  r.fadeValue = r.reflectionFactor = r.fogAlphaFactor = 1.0f;
  // globalFade is the input and stays untouched; the factor is the working value that decals and
  // the environment pass change for a while.
  r.globalFadeFactor = r.globalFade;
  r.currentDetailScale = 1.0f;
  r.fading = false;
  r.textureMatrixPushed = false;
  r.currentAlpha = 1.0f;
  r.lockArrays = dglGLPrefs().compiledVertexArray;
  r.combineAllowed = dglGLPrefs().texEnvCombine;

  // Previous colour x detail x 2, so a mid-grey detail texel of 0.5 changes nothing. The unit's
  // texturing is switched by setMaterial, as not every material has a detail map.
  if (r.detailMapMethod == 5) {
    activeUnit(r.detailMapTE);
    combine(GL_MODULATE, GL_REPLACE, 2.0f);
    sourceRGB(0, GL_PREVIOUS);
    sourceRGB(1, GL_TEXTURE);
    sourceAlpha(0, GL_PREVIOUS);
    clientUnit(r.detailMapTE);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  } else if (r.detailMapMethod == 6) {
    // Strength 1 gives c = 0 and the detail texture unchanged; strength 0 gives c = 0.5 and a flat
    // grey; strength 0.5 gives c = 0.25 and squeezes texels into 0.25 to 0.75.
    const F32 c = (1.0f - r.detailMapStrength) * 0.5f;
    const F32 env[4] = {c, c, c, 1.0f - c};
    activeUnit(r.detailMapTE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
    setupDetailInterpolation();
    clientUnit(r.detailMapTE);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    activeUnit(r.detailMapTE + 1);
    glEnable(GL_TEXTURE_2D);
    combine(GL_MODULATE, GL_MODULATE, 2.0f);
    sourceRGB(0, GL_PREVIOUS);
    sourceRGB(1, GL_TEXTURE);
    sourceAlpha(0, GL_PREVIOUS);
    sourceAlpha(1, GL_TEXTURE);
    activeUnit(detailLightingUnit());
    glEnable(GL_TEXTURE_2D);
    // Starts in the lit form because materialFlags begins without SelfIlluminating; the first such
    // material then shows up as a change in setMaterial.
    setupDetailLighting(false);
  }

  if (r.environmentMapMethod == 1) {
    activeUnit(r.environmentMapTE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, r.environmentMapGLName);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    // Result = environment x a + previous x (1 - a), where a is the previous unit's alpha. The
    // reflection amount therefore travels in the colour's alpha, which updateAlpha sends.
    combine(GL_INTERPOLATE, GL_REPLACE);
    sourceRGB(0, GL_TEXTURE);
    sourceRGB(1, GL_PREVIOUS);
    sourceRGB(2, GL_PREVIOUS, GL_SRC_ALPHA);
    sourceAlpha(0, GL_PREVIOUS);
    r.reflectionFactor = r.environmentMapStrength;
  } else if (r.environmentMapMethod == 2) {
    // unit 0 the reflectance map, the environment unit the environment
    // texture, the base unit the material's texture blended by the
    // reflectance alpha
    activeUnit(0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    activeUnit(r.environmentMapTE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, r.environmentMapGLName);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    // The colour comes from the environment texture, but the alpha is passed on from unit 0, so
    // the reflectance survives this unit.
    combine(GL_REPLACE, GL_REPLACE);
    sourceRGB(0, GL_TEXTURE);
    sourceAlpha(0, GL_PREVIOUS);
    activeUnit(r.baseTE);
    glEnable(GL_TEXTURE_2D);
    combine(GL_INTERPOLATE, GL_REPLACE);
    sourceRGB(0, GL_PREVIOUS);
    sourceRGB(1, GL_TEXTURE);
    sourceRGB(2, GL_PREVIOUS, GL_SRC_ALPHA);
    sourceAlpha(0, GL_PRIMARY_COLOR);
    clientUnit(0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }

  if (r.fogMethod == 9) {
    activeUnit(r.fogTE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, r.fogMapGLName);
    // GL reads four floats from this address, so red, green, blue and alpha must lie next to each
    // other in ColorF.
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &r.fogColor.red);
    // Fog x a + mesh x (1 - a): with a fog alpha of 0.3 the mesh keeps 70 percent of its colour.
    // The amount comes from the fog texture's alpha or from the constant colour's.
    combine(GL_INTERPOLATE, GL_REPLACE);
    sourceRGB(0, GL_TEXTURE);
    sourceRGB(1, GL_PREVIOUS);
    sourceRGB(2, r.fogTexture ? GL_TEXTURE : GL_CONSTANT, GL_SRC_ALPHA);
    sourceAlpha(0, GL_PREVIOUS);
    // No coordinate array is enabled for the fog unit, so this one coordinate holds for every
    // vertex.
    if (gGLCaps.hasMultitexture)
      glMultiTexCoord2fARB(GL_TEXTURE0 + r.fogTE, 0.5f, 0.5f);
  }

  // These flags have to describe the GL state set below (opaque, normal blending), because
  // setMaterial applies only what differs from them.
  r.materialFlags = TSMaterialList::WrapS | TSMaterialList::WrapT;
  r.materialIndex = Primitive::NoMaterial;
  // The base unit is selected last and stays selected; setMaterial binds its textures without
  // choosing a unit first.
  activeUnit(r.baseTE);
  clientUnit(r.baseTE);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  enableTexEnvScale2();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  // Must be read before updateAlpha, whose colour depends on whether lighting is on.
  r.lightingWasOn = glIsEnabled(GL_LIGHTING) == GL_TRUE;
  // Forced, since currentAlpha was just preset to 1 and an unfaded mesh would otherwise send no
  // colour at all.
  updateAlpha(true);
  // Texturing off matches the no-material index above; setMaterial enables it with the first real
  // material.
  glDisable(GL_TEXTURE_2D);
}

void TSMesh::resetRender()
{
  RenderState &r = smRender;
  const bool extra = r.detailMapMethod == 5 || r.detailMapMethod == 6 || r.environmentMapMethod == 1 ||
                     r.environmentMapMethod == 2 || r.fogMethod == 9;
  if (extra && gGLCaps.hasMultitexture) {
    const S32 units = gGLCaps.maxTextureUnits > 8 ? 8 : gGLCaps.maxTextureUnits;
    for (S32 unit = 0; unit < units; unit++) {
      // The base unit is cleaned after the loop, because it is used even when no extra unit was.
      if (unit == r.baseTE)
        continue;
      activeUnit(unit);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      // Only the detail unit has its texture matrix scaled, so it alone needs the identity back.
      if (std::fabs(r.currentDetailScale - 1.0f) > 0.001f && unit == r.detailMapTE)
        setTextureScale(1.0f);
      clientUnit(unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  activeUnit(r.baseTE);
  clientUnit(r.baseTE);
  // The matrix was pushed on the base unit, so the pop has to wait until that unit is active
  // again.
  if (r.textureMatrixPushed) {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    r.textureMatrixPushed = false;
  }
  disableTexEnvScale2();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  // Self-illuminating materials may have left lighting off; it comes back only if it was on at
  // initRender.
  if (r.lightingWasOn && !glIsEnabled(GL_LIGHTING))
    glEnable(GL_LIGHTING);
  activeUnit(0);
  clientUnit(0);
  r.currentDetailScale = 1.0f;
  r.materialIndex = Primitive::NoMaterial;
}

// An override texture on a translucent material draws with the identity
// texture matrix: pushed while held, popped once not.
static void holdTextureMatrix(TSMesh::RenderState &r, bool hold)
{
  // Leaving when nothing changes keeps at most one matrix pushed, however many such materials
  // follow each other.
  if (hold == r.textureMatrixPushed)
    return;
  glMatrixMode(GL_TEXTURE);
  if (hold) {
    glPushMatrix();
    glLoadIdentity();
  } else {
    glPopMatrix();
  }
  glMatrixMode(GL_MODELVIEW);
  r.textureMatrixPushed = hold;
}

void TSMesh::setMaterial(U32 matIndex, TSMaterialList *materials)
{
  RenderState &r = smRender;
  const bool noMaterial = (matIndex & Primitive::NoMaterial) != 0;
  // Texturing is toggled only on the way into or out of the no-material state; between two real
  // materials it is already on.
  if (noMaterial || (r.materialIndex & Primitive::NoMaterial)) {
    if (noMaterial) {
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
      // The flag must follow the blend and depth state just set, or a following translucent
      // material would show no change and be drawn opaque.
      r.materialFlags &= ~TSMaterialList::Translucent;
      r.materialIndex = matIndex & c_matBits;
      return;
    }
    glEnable(GL_TEXTURE_2D);
  }
  if (!materials)
    return;

  const U32 index = matIndex & Primitive::MaterialMask;
  const U32 ownFlags = materials->getFlags(index);
  U32 flags = ownFlags;
  // Fading needs blending even for opaque materials. ownFlags keeps the material's real flags for
  // the decisions on the override texture below.
  if (r.fading || r.alwaysAlpha)
    flags |= TSMaterialList::Translucent;
  // The exclusive or leaves just the bits that differ from the last material, so state shared by
  // both is not sent again.
  U32 changed = flags ^ r.materialFlags;
  if (r.environmentMapMethod != 1)
    changed &= ~TSMaterialList::NeverEnvMap;
  r.materialFlags = flags;
  r.materialIndex = index;

  // The material's own flag decides, so an opaque material that is merely fading still gets the
  // override.
  const bool override = r.overrideTexture && !(ownFlags & TSMaterialList::Translucent);
  if (override)
    glBindTexture(GL_TEXTURE_2D, r.overrideTexture);
  else if (index < materials->size())
    glBindTexture(GL_TEXTURE_2D, materials->getMaterial(index).getGLTexture());
  else
    glBindTexture(GL_TEXTURE_2D, 0);

  const bool translucent = (flags & TSMaterialList::Translucent) != 0;
  if (changed) {
    if ((changed & TSMaterialList::NeverEnvMap) && !r.overrideTexture) {
      activeUnit(r.environmentMapTE);
      if (flags & TSMaterialList::NeverEnvMap)
        glDisable(GL_TEXTURE_2D);
      else
        glEnable(GL_TEXTURE_2D);
      activeUnit(r.baseTE);
    }
    if (changed & TSMaterialList::Translucent) {
      const bool additive = (flags & (TSMaterialList::Additive | TSMaterialList::Subtractive)) != 0;
      // Blending an additive or subtractive layer toward the fog colour would put fog into the
      // frame a second time. It is faded out instead: a fog alpha of 0.3 scales its alpha by 0.7.
      if (r.fogMethod == 9 && additive) {
        activeUnit(r.fogTE);
        if (translucent)
          glDisable(GL_TEXTURE_2D);
        else
          glEnable(GL_TEXTURE_2D);
        activeUnit(r.baseTE);
        r.fogAlphaFactor = translucent ? 1.0f - r.fogColor.alpha : 1.0f;
      } else if (r.fogMethod == 11) {
        r.fogAlphaFactor = translucent ? 1.0f - r.fogColor.alpha : 1.0f;
      }
      enableBlend(translucent);
      // Translucent surfaces are tested against the depth buffer but leave no depth, so they do
      // not hide what is drawn behind them later.
      glDepthMask(translucent ? GL_FALSE : GL_TRUE);
    }
    // Additive wins if both bits are set. The subtractive form multiplies the background by one
    // minus the source colour, so a black texel leaves it alone and the alpha plays no part.
    if (changed & (TSMaterialList::Additive | TSMaterialList::Subtractive)) {
      if (flags & TSMaterialList::Additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      else if (flags & TSMaterialList::Subtractive)
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
      else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Lighting and the method 6 lighting unit switch together, since a self-illuminating material
    // must bypass both.
    if (changed & TSMaterialList::SelfIlluminating) {
      const bool self = (flags & TSMaterialList::SelfIlluminating) != 0;
      if (r.detailMapMethod == 6) {
        activeUnit(detailLightingUnit());
        setupDetailLighting(self);
        activeUnit(r.baseTE);
      }
      if (self || !r.lightingWasOn)
        glDisable(GL_LIGHTING);
      else
        glEnable(GL_LIGHTING);
    }
  }

  // Set for each material and not only on change, because GL stores the wrap mode in the bound
  // texture, not in the unit.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TSMaterialList::WrapS) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TSMaterialList::WrapT) ? GL_REPEAT : GL_CLAMP_TO_EDGE);

  if (r.environmentMapMethod == 2 && index < materials->size()) {
    activeUnit(2);
    glBindTexture(GL_TEXTURE_2D, materials->getMaterial(index).getGLTexture());
    activeUnit(0);
    // The map entries are themselves indices into the material list; -1 means none, and texture 0
    // is bound then.
    const S32 refl = index < U32(materials->mReflectanceMaps.size()) ? materials->mReflectanceMaps[S32(index)] : -1;
    glBindTexture(GL_TEXTURE_2D,
                  refl >= 0 && U32(refl) < materials->size() ? materials->getMaterial(U32(refl)).getGLTexture() : 0);
    activeUnit(r.baseTE);
  }

  if (r.detailMapMethod == 5 || r.detailMapMethod == 6) {
    const S32 detail = index < U32(materials->mDetailMaps.size()) ? materials->mDetailMaps[S32(index)] : -1;
    activeUnit(r.detailMapTE);
    if (detail >= 0 && U32(detail) < materials->size()) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, materials->getMaterial(U32(detail)).getGLTexture());
      const F32 scale = materials->mDetailScales[S32(index)];
      // currentDetailScale mirrors the detail unit's texture matrix, so the matrix is reloaded
      // only when the scale differs by more than 0.001.
      if (std::fabs(scale - r.currentDetailScale) > 0.001f) {
        setTextureScale(scale);
        r.currentDetailScale = scale;
      }
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    activeUnit(r.baseTE);
  }

  holdTextureMatrix(r, r.overrideTexture && (ownFlags & TSMaterialList::Translucent));

  // A reflection amount of 0.5 at a strength of 0.8 gives 0.4. Materials that never reflect get 1,
  // so the factor does not dim them.
  r.reflectionFactor = (flags & TSMaterialList::NeverEnvMap)
                           ? 1.0f
                           : (index < U32(materials->mReflectionAmounts.size()) ? materials->mReflectionAmounts[S32(index)]
                                                                                : 1.0f) *
                                 r.environmentMapStrength;
  // These methods use no environment unit in this pass, so the factor would otherwise fade the
  // mesh itself.
  if (r.environmentMapMethod == 0 || r.environmentMapMethod == 3)
    r.reflectionFactor = 1.0f;
  updateAlpha(false);

  if (r.overrideFade < 1.0f && r.combineAllowed) {
    // The environment unit would read the fade alpha as a reflection amount, so it is switched off
    // for this material.
    if (r.environmentMapMethod == 1) {
      activeUnit(r.environmentMapTE);
      glDisable(GL_TEXTURE_2D);
      activeUnit(r.baseTE);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, translucent ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    F32 env[4] = {0, 0, 0, r.overrideFade};
    glGetFloatv(GL_FOG_COLOR, env);
    // The query above writes all four floats, the fog colour's alpha included, so the fade has to
    // be put back afterwards.
    env[3] = r.overrideFade;
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    // The alpha now comes from the constant colour alone, so overrideFade replaces the alpha
    // computed from the other factors.
    sourceAlpha(0, GL_CONSTANT);
  }

  if ((flags & TSMaterialList::SelfIlluminating) && r.selfIlluminationOverride)
    glDisable(GL_LIGHTING);
  // updateAlpha sends nothing while the alpha stays the same, yet the material flags may have
  // changed the colour, so it is sent once more here.
  sendCurrentColor();
}

const Point3F *TSMesh::getNormals(S32 frame)
{
  const S32 first = frame * vertsPerFrame;
  if (getFlags(UseEncodedNormals) && vertsPerFrame > 0) {
    // Decoded into scratch memory that lives until the next call.
    const S32 start = encodedNorms.size() >= first + vertsPerFrame ? first : 0;
    if (encodedNorms.size() >= start + vertsPerFrame) {
      gDecodedNormals.setSize(U32(vertsPerFrame));
      for (S32 i = 0; i < vertsPerFrame; i++)
        gDecodedNormals[i] = decodeNormal(encodedNorms[start + i]);
      return gDecodedNormals.address();
    }
  }
  // The same fallback to the first frame applies to plain normals.
  if (norms.size() >= first + vertsPerFrame)
    return norms.address() + first;
  return norms.address();
}

void TSMesh::forceFaceCamera()
{
  MatrixF m;
  // Only the first three columns are rebuilt, so the position stays and the mesh turns on the
  // spot. The matrix is replaced, not pushed; restoring it is up to the caller.
  dglGetModelview(&m);
  if (getFlags(BillboardZAxis)) {
    Point3F z;
    m.getColumn(2, z);
    z.normalizeSafe();
    // x and y rebuilt round the kept z so that y faces the viewer
    Point3F aux = std::fabs(z.y) < 0.99f ? Point3F(0, 1, 0) : Point3F(1, 0, 0);
    // aux changes to the x axis once z is within about 8 degrees of the y axis, where this cross
    // product would shrink toward zero.
    Point3F x = mCross(aux, z);
    x.normalizeSafe();
    Point3F y = mCross(z, x);
    m.setColumn(0, x);
    m.setColumn(1, y);
    m.setColumn(2, z);
  } else {
    // Unit columns line the mesh's axes up with the viewer's.
    m.setColumn(0, Point3F(1, 0, 0));
    m.setColumn(1, Point3F(0, 1, 0));
    m.setColumn(2, Point3F(0, 0, 1));
  }
  glMatrixMode(GL_MODELVIEW);
  dglLoadMatrix(&m);
  // The rebuilt columns have unit length, so the instance's scale was lost and is applied again.
  if (smObjectScale)
    glScalef(smObjectScale[0], smObjectScale[1], smObjectScale[2]);
}

void TSMesh::saveMergeVerts(Point3F *vertBuf, Point2F *tvertBuf)
{
  const S32 m = mergeIndices.size();
  // The merging vertices are the last m of the frame: with 10 vertices and 3 merge indices, s is 7
  // and vertices 7 to 9 move. Both buffers need room for m entries.
  const S32 s = vertsPerFrame - m;
  if (m <= 0 || s < 0 || verts.size() < vertsPerFrame)
    return;
  const F32 f = smRender.mergeFactor;
  // All copies are taken before any blending, because a target may itself be a merging vertex.
  for (S32 j = 0; j < m; j++) {
    vertBuf[j] = verts[s + j];
    if (tverts.size() >= vertsPerFrame)
      tvertBuf[j] = tverts[s + j];
  }
  for (S32 j = 0; j < m; j++) {
    const S32 t = mergeIndices[j];
    // A target outside the frame leaves its vertex unblended.
    if (t >= vertsPerFrame)
      continue;
    // Targets from s on come from the saved copies, so the result does not depend on the order in
    // which vertices are blended.
    const Point3F target = t < s ? verts[t] : vertBuf[t - s];
    // A factor of 1 leaves the vertex in place and 0 puts it on its target. With 0.25, x = 4 and a
    // target of 8 give 4 x 0.25 + 8 x 0.75 = 7.
    verts[s + j] = verts[s + j] * f + target * (1.0f - f);
    if (tverts.size() >= vertsPerFrame) {
      const Point2F tt = t < s ? tverts[t] : tvertBuf[t - s];
      tverts[s + j] = tverts[s + j] * f + tt * (1.0f - f);
    }
  }
}

void TSMesh::restoreMergeVerts(const Point3F *vertBuf, const Point2F *tvertBuf)
{
  // Must run with the same mergeIndices and vertsPerFrame as the save, since the start of the
  // range is computed anew and not stored.
  const S32 m = mergeIndices.size();
  const S32 s = vertsPerFrame - m;
  if (m <= 0 || s < 0 || verts.size() < vertsPerFrame)
    return;
  for (S32 j = 0; j < m; j++) {
    verts[s + j] = vertBuf[j];
    if (tverts.size() >= vertsPerFrame)
      tverts[s + j] = tvertBuf[j];
  }
}

// The merge blend of the first frame's normals, saved for the restore.
static void saveMergeNormals(TSMesh &mesh)
{
  // Cleared first, so that each early return below turns the matching restore into a no-op.
  gNormalsSaved = false;
  const S32 m = mesh.mergeIndices.size();
  const S32 s = mesh.vertsPerFrame - m;
  if (m <= 0 || s < 0 || mesh.getFlags(TSMesh::UseEncodedNormals) || mesh.norms.size() < mesh.vertsPerFrame)
    return;
  const F32 f = TSMesh::smRender.mergeFactor;
  gSavedNormals.setSize(U32(m));
  for (S32 j = 0; j < m; j++)
    gSavedNormals[j] = mesh.norms[s + j];
  for (S32 j = 0; j < m; j++) {
    const S32 t = mesh.mergeIndices[j];
    if (t >= mesh.vertsPerFrame)
      continue;
    const Point3F target = t < s ? mesh.norms[t] : gSavedNormals[t - s];
    // Blended normals come out shorter than one and are not renormalized here; render relies on
    // GL_NORMALIZE for that.
    mesh.norms[s + j] = mesh.norms[s + j] * f + target * (1.0f - f);
  }
  gNormalsSaved = true;
}

static void restoreMergeNormals(TSMesh &mesh)
{
  if (!gNormalsSaved)
    return;
  const S32 m = mesh.mergeIndices.size();
  const S32 s = mesh.vertsPerFrame - m;
  for (S32 j = 0; j < m; j++)
    mesh.norms[s + j] = gSavedNormals[j];
  gNormalsSaved = false;
}

void TSMesh::render(S32 frame, S32 matFrame, TSMaterialList *materials)
{
  if (vertsPerFrame < 1 || verts.size() < (frame + 1) * vertsPerFrame ||
      tverts.size() < (matFrame + 1) * vertsPerFrame)
    return;
  if (getFlags(Billboard))
    forceFaceCamera();
  // Blended normals and a scaled modelview both change the length of normals, which would falsify
  // the lighting.
  glEnable(GL_NORMALIZE);
  // The blend is written into norms itself, so it must be in place while GL reads the arrays and
  // is undone only after the last draw.
  saveMergeNormals(*this);
  const Point3F *normals = getNormals(frame);
  const Point2F *tv = tverts.address() + matFrame * vertsPerFrame;
  glVertexPointer(3, GL_FLOAT, 0, verts.address() + frame * vertsPerFrame);
  glNormalPointer(GL_FLOAT, 0, normals);
  glTexCoordPointer(2, GL_FLOAT, 0, tv);
  const RenderState &r = smRender;
  if (r.detailMapMethod == 5 || r.detailMapMethod == 6) {
    clientUnit(r.detailMapTE);
    // The detail unit shares the base coordinates; its repeat rate comes solely from the texture
    // matrix set in setMaterial.
    glTexCoordPointer(2, GL_FLOAT, 0, tv);
    if (r.detailMapMethod == 6) {
      clientUnit(r.detailMapTE + 1);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, tv);
    }
    clientUnit(r.baseTE);
  }
  if (r.environmentMapMethod == 2) {
    clientUnit(0);
    glTexCoordPointer(2, GL_FLOAT, 0, tv);
    clientUnit(r.baseTE);
  }
  // The arrays are locked only once all pointers are set, and neither pointers nor vertices change
  // until the unlock.
  if (r.lockArrays)
    glLockArraysEXT(0, vertsPerFrame);
  for (const Primitive &prim : primitives) {
    if (!prim.fits(indices.size()))
      continue;
    // Comparing with the shared index rather than a local one also saves the first material change
    // when the mesh drawn before ended on the same material.
    if ((prim.matIndex & c_matBits) != smRender.materialIndex)
      setMaterial(prim.matIndex, materials);
    drawPrimitive(prim, indices.address());
  }
  if (r.lockArrays)
    glUnlockArraysEXT();
  restoreMergeNormals(*this);
  glDisable(GL_NORMALIZE);
}

void TSSkinMesh::render(S32 frame, S32 matFrame, TSMaterialList *materials)
{
  // The pose goes into verts and norms, so it has to precede the pointers that the base class
  // takes from them.
  updateSkin(smNodeTransforms);
  TSMesh::render(frame, matFrame, materials);
}

// ---- the vertex-buffer path ----

void TSMesh::fillVB(S32 vb, S32 frame, S32 matFrame, TSMaterialList *materials)
{
  if (vertsPerFrame < 1 || verts.size() < (frame + 1) * vertsPerFrame ||
      tverts.size() < (matFrame + 1) * vertsPerFrame)
    return;
  glVertexPointer(3, GL_FLOAT, 0, verts.address() + frame * vertsPerFrame);
  glNormalPointer(GL_FLOAT, 0, getNormals(frame));
  glTexCoordPointer(2, GL_FLOAT, 0, tverts.address() + matFrame * vertsPerFrame);
  // Only the first primitive's material is set at this point; renderVB sets each one as it draws.
  if (!primitives.empty() && (primitives[0].matIndex & c_matBits) != smRender.materialIndex)
    setMaterial(primitives[0].matIndex, materials);
  glFillVertexBufferEXT(vb, 0, vertsPerFrame);
}

void TSMesh::morphVB(S32 vb, S32 count, S32 frame, S32 matFrame, TSMaterialList *materials)
{
  if (count <= 0 || count > vertsPerFrame || verts.size() < (frame + 1) * vertsPerFrame ||
      tverts.size() < (matFrame + 1) * vertsPerFrame)
    return;
  saveMergeNormals(*this);
  // Just the last count vertices of the frame are refilled, the ones that merge. With 10 per
  // frame, frame 1 and count 3, this is vertex 17.
  const S32 first = vertsPerFrame * (frame + 1) - count;
  const S32 tfirst = vertsPerFrame * (matFrame + 1) - count;
  glVertexPointer(3, GL_FLOAT, 0, verts.address() + first);
  // getNormals already starts at the frame, so only the offset inside it is added: 7 in that
  // example.
  glNormalPointer(GL_FLOAT, 0, getNormals(frame) + (vertsPerFrame - count));
  glTexCoordPointer(2, GL_FLOAT, 0, tverts.address() + tfirst);
  if (!primitives.empty() && (primitives[0].matIndex & c_matBits) != smRender.materialIndex)
    setMaterial(primitives[0].matIndex, materials);
  glFillVertexBufferEXT(vb, 0, count);
  restoreMergeNormals(*this);
}

void TSMesh::renderVB(S32, S32, TSMaterialList *materials)
{
  // No pointers are set and the frames are ignored: both were settled when the buffer was filled,
  // and the caller has to make that buffer current.
  if (vertsPerFrame < 1)
    return;
  if (getFlags(Billboard))
    forceFaceCamera();
  glEnable(GL_NORMALIZE);
  if (smRender.lockArrays)
    glLockArraysEXT(0, vertsPerFrame);
  for (const Primitive &prim : primitives) {
    if (!prim.fits(indices.size()))
      continue;
    if ((prim.matIndex & c_matBits) != smRender.materialIndex)
      setMaterial(prim.matIndex, materials);
    drawPrimitive(prim, indices.address());
  }
  if (smRender.lockArrays)
    glUnlockArraysEXT();
  glDisable(GL_NORMALIZE);
}

// ---- sorted meshes ----

void TSSortedMesh::render(S32 frame, S32 matFrame, TSMaterialList *materials)
{
  if (frame < 0 || frame >= startCluster.size() || frame >= firstVerts.size() || clusters.empty())
    return;
  if (getFlags(Billboard))
    forceFaceCamera();
  // The translation of the inverted modelview is the camera position in mesh space, where the
  // cluster planes live. It is read after the billboard turn, so it matches the matrix used for
  // drawing.
  MatrixF toMesh;
  dglGetModelview(&toMesh);
  toMesh.inverse();
  const Point3F camera = toMesh.getPosition();

  const S32 vertStart = firstVerts[frame];
  // Material frame 0 means no choice of its own, and the geometry frame picks the texture
  // coordinates.
  const S32 tvertFrame = matFrame ? matFrame : frame;
  const S32 tvertStart = tvertFrame < firstTVerts.size() ? firstTVerts[tvertFrame] : 0;
  const S32 count = frame < numVerts.size() ? numVerts[frame] : vertsPerFrame;
  if (vertStart < 0 || vertStart + count > verts.size() || tvertStart < 0 || tvertStart + count > tverts.size())
    return;
  glEnable(GL_NORMALIZE);
  glVertexPointer(3, GL_FLOAT, 0, verts.address() + vertStart);
  // If norms does not reach the end of this frame's range, the first frame's normals are used.
  const Point3F *normals =
      norms.size() >= vertStart + count ? norms.address() + vertStart : getNormals(0);
  glNormalPointer(GL_FLOAT, 0, normals);
  glTexCoordPointer(2, GL_FLOAT, 0, tverts.address() + tvertStart);
  if (alwaysWriteDepth)
    glDepthMask(GL_TRUE);

  S32 cluster = startCluster[frame];
  // A path without a loop visits no cluster twice, so this bound is enough for good data and ends
  // the walk on links that form a circle.
  S32 guard = clusters.size() + 1;
  while (cluster >= 0 && cluster < clusters.size() && guard-- > 0) {
    const Cluster &c = clusters[cluster];
    for (S32 p = c.startPrimitive; p < c.endPrimitive && p < primitives.size(); p++) {
      const Primitive &prim = primitives[p];
      if (!prim.fits(indices.size()))
        continue;
      if ((prim.matIndex & c_matBits) != smRender.materialIndex) {
        setMaterial(prim.matIndex, materials);
        // setMaterial may just have switched depth writes off for a translucent material, so they
        // are turned on again.
        if (alwaysWriteDepth)
          glDepthMask(GL_TRUE);
      }
      drawPrimitive(prim, indices.address());
    }
    // The links form a path: after its own primitives a cluster names the next one for each side
    // of its plane, or a negative number to stop. With normal (0, 0, 1), k = 2 and the camera at z
    // = 5, the front link is taken.
    if (c.frontCluster == c.backCluster)
      cluster = c.frontCluster;
    else
      cluster = mDot(c.normal, camera) > c.k ? c.frontCluster : c.backCluster;
  }
  // setMaterial touches the depth mask only when translucency changes, so the mask is put back to
  // what the current flags imply.
  if (alwaysWriteDepth && (smRender.materialFlags & TSMaterialList::Translucent))
    glDepthMask(GL_FALSE);
  glDisable(GL_NORMALIZE);
}

// ---- decals ----

namespace {
// There is one slot per value, so init and reset must come in pairs and cannot nest.
F32 gDecalSavedOverrideFade = 1.0f;
F32 gDecalSavedGlobalFade = 1.0f;
S32 gDecalSavedFogMethod = 8;
S32 gDecalSavedEnvMethod = 0;
S32 gDecalSavedDetailMethod = 4;
} // namespace

void TSDecalMesh::initDecalMaterials()
{
  TSMesh::RenderState &r = TSMesh::smRender;
  gDecalSavedOverrideFade = r.overrideFade;
  gDecalSavedGlobalFade = r.globalFadeFactor;
  // The override fade moves into the alpha product and is then set to 1, so decals fade by plain
  // alpha and setMaterial skips its constant-alpha branch. An override of 0.4 scales the decal's
  // alpha by 0.4.
  r.globalFadeFactor = r.overrideFade;
  r.overrideFade = 1.0f;
  r.materialFlags = TSMaterialList::WrapS | TSMaterialList::WrapT;
  r.materialIndex = TSMesh::Primitive::NoMaterial;
  gDecalSavedEnvMethod = r.environmentMapMethod;
  gDecalSavedDetailMethod = r.detailMapMethod;
  // With both methods off, setMaterial leaves the extra texture units alone during the decals.
  r.environmentMapMethod = 0;
  r.detailMapMethod = 4;
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // The negative offset pulls decals toward the viewer, so they pass the depth test against the
  // very surface they lie on.
  glPolygonOffset(-2, -2);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
  gDecalSavedFogMethod = r.fogMethod;
  // This method uses no fog unit; a translucent decal fades by one minus the fog alpha instead.
  r.fogMethod = 11;
}

void TSDecalMesh::resetDecalMaterials()
{
  TSMesh::RenderState &r = TSMesh::smRender;
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  // The inputs go back to their saved values, so the code after the decals sees the methods and
  // fades chosen before.
  r.overrideFade = gDecalSavedOverrideFade;
  r.fogMethod = gDecalSavedFogMethod;
  r.globalFadeFactor = gDecalSavedGlobalFade;
  r.environmentMapMethod = gDecalSavedEnvMethod;
  r.detailMapMethod = gDecalSavedDetailMethod;
}

void TSDecalMesh::render(S32 frame, S32 decalFrame, TSMaterialList *materials)
{
  TSMesh *target = targetMesh;
  if (!target || texgenS.empty() || texgenT.empty() || indices.empty() || decalFrame < 0 ||
      decalFrame >= texgenS.size() || decalFrame >= texgenT.size() || decalFrame >= startPrimitive.size())
    return;
  const S32 vpf = target->vertsPerFrame;
  if (vpf < 1 || target->verts.size() < (frame + 1) * vpf)
    return;
  if (target->getFlags(TSMesh::Billboard))
    target->forceFaceCamera();
  // The marker releases the coordinates on leaving the function, after the draws that read them.
  FrameAllocatorMarker marker;
  Point2F *tv = static_cast<Point2F *>(FrameAllocator::alloc(U32(sizeof(Point2F)) * U32(vpf)));
  const Point3F *v = target->verts.address() + frame * vpf;
  const Point4F &s = texgenS[decalFrame], &t = texgenT[decalFrame];
  // Vertices that no decal index names still lie inside the array handed to GL, so they get a
  // defined value.
  for (S32 i = 0; i < vpf; i++)
    tv[i].set(0, 0);
  // Each coordinate is a plane equation over the vertex position: s = (0.5, 0, 0, 0.5) at x = 1
  // gives 1. Shared vertices are computed again with the same result.
  for (U16 idx : indices)
    if (idx < vpf)
      tv[idx].set(s.x * v[idx].x + s.y * v[idx].y + s.z * v[idx].z + s.w,
                  t.x * v[idx].x + t.y * v[idx].y + t.z * v[idx].z + t.w);
  glVertexPointer(3, GL_FLOAT, 0, v);
  glNormalPointer(GL_FLOAT, 0, target->getNormals(frame));
  glTexCoordPointer(2, GL_FLOAT, 0, tv);
  if ((U32(materialIndex) & c_matBits) != TSMesh::smRender.materialIndex)
    TSMesh::setMaterial(U32(materialIndex), materials);
  const S32 first = startPrimitive[decalFrame];
  // A frame's primitives end where the next frame's begin, or at the end of the list. With starts
  // 0 and 4 and 6 primitives, frame 1 draws 4 and 5.
  const S32 end = decalFrame + 1 < startPrimitive.size() ? startPrimitive[decalFrame + 1] : primitives.size();
  for (S32 p = first < 0 ? 0 : first; p < end && p < primitives.size(); p++)
    if (primitives[p].fits(indices.size()))
      drawPrimitive(primitives[p], indices.address());
}

// ---- the environment-map pass ----

void TSMesh::initEnvironmentMapMaterials()
{
  RenderState &r = smRender;
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_TRUE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  // Unit 1 supplies the generated reflection, while unit 0 takes the reflectance map bound for
  // each material in renderEnvironmentMap.
  activeUnit(1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, r.environmentMapGLName);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  activeUnit(0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  r.fadeValue = r.fogAlphaFactor = r.reflectionFactor = 1.0f;
  r.globalFadeFactor = r.environmentMapStrength * r.globalFade;
  r.materialIndex = Primitive::NoMaterial;
  // Forced, because the colour last sent to GL may stem from another pass even if the alpha comes
  // out equal.
  updateAlpha(true);
}

void TSMesh::resetEnvironmentMapMaterials()
{
  activeUnit(1);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  activeUnit(0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  // Takes out the strength that the init multiplied in, so later passes fade by the plain global
  // value.
  smRender.globalFadeFactor = smRender.globalFade;
  smRender.materialIndex = Primitive::NoMaterial;
}

void TSMesh::renderEnvironmentMap(S32 frame, TSMaterialList *materials)
{
  if (vertsPerFrame < 1 || !materials || verts.size() < (frame + 1) * vertsPerFrame)
    return;
  glVertexPointer(3, GL_FLOAT, 0, verts.address() + frame * vertsPerFrame);
  glNormalPointer(GL_FLOAT, 0, getNormals(frame));
  U32 current = Primitive::NoMaterial;
  // Starting with skip and the no-material value means that leading primitives without a material
  // are passed over.
  bool skip = true;
  for (const Primitive &prim : primitives) {
    if (!prim.fits(indices.size()))
      continue;
    const U32 mat = prim.matIndex & c_matBits;
    if (mat != current) {
      current = mat;
      const U32 index = mat & Primitive::MaterialMask;
      // Primitives without a material, with a non-reflecting one or with an index past the list
      // are left out of the pass.
      skip = (mat & Primitive::NoMaterial) || (materials->getFlags(index) & TSMaterialList::NeverEnvMap) ||
             index >= materials->size();
      if (!skip) {
        smRender.reflectionFactor =
            (index < U32(materials->mReflectionAmounts.size()) ? materials->mReflectionAmounts[S32(index)] : 1.0f) *
            smRender.environmentMapStrength;
        // This pass does not go through setMaterial, so it has to send the new reflection alpha
        // itself.
        updateAlpha(false);
        const S32 refl = index < U32(materials->mReflectanceMaps.size()) ? materials->mReflectanceMaps[S32(index)] : -1;
        glBindTexture(GL_TEXTURE_2D,
                      refl >= 0 && U32(refl) < materials->size() ? materials->getMaterial(U32(refl)).getGLTexture()
                                                                : 0);
      }
    }
    if (!skip)
      drawPrimitive(prim, indices.address());
  }
}

// ---- the detail-map pass ----

void TSMesh::initDetailMapMaterials()
{
  RenderState &r = smRender;
  const F32 c = (1.0f - r.detailMapStrength) * 0.5f;
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  // Source x destination is added twice, so the frame is multiplied by twice the source and 0.5
  // leaves it unchanged.
  glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glDepthMask(GL_TRUE);
  // GL_BLEND mixes the primary colour c and this constant by the texel. At strength 0.5, c is
  // 0.25: a black texel gives 0.25 and halves the frame, a white one gives 0.75 and brightens it
  // by half.
  const F32 env[4] = {1.0f - c, 1.0f - c, 1.0f - c, 1.0f};
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
  glColor4f(c, c, c, 1.0f);
  // With lighting on, GL would ignore the glColor4f above and the mix would be wrong.
  glDisable(GL_LIGHTING);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  r.currentDetailScale = 1.0f;
  r.materialIndex = Primitive::NoMaterial;
}

void TSMesh::resetDetailMapMaterials()
{
  RenderState &r = smRender;
  if (r.lightingWasOn)
    glEnable(GL_LIGHTING);
  // The matrix and its recorded scale are reset together; if they disagreed, the next pass could
  // skip a scale change it needs.
  setTextureScale(1.0f);
  r.currentDetailScale = 1.0f;
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glColor4f(1, 1, 1, 1);
  const F32 zero[4] = {0, 0, 0, 0};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  r.materialIndex = Primitive::NoMaterial;
}

void TSMesh::renderDetailMap(S32 frame, S32 matFrame, TSMaterialList *materials)
{
  if (!getFlags(HasDetailTexture) || vertsPerFrame < 1 || !materials ||
      verts.size() < (frame + 1) * vertsPerFrame || tverts.size() < (matFrame + 1) * vertsPerFrame)
    return;
  glVertexPointer(3, GL_FLOAT, 0, verts.address() + frame * vertsPerFrame);
  glTexCoordPointer(2, GL_FLOAT, 0, tverts.address() + matFrame * vertsPerFrame);
  U32 current = Primitive::NoMaterial;
  bool skip = true;
  for (const Primitive &prim : primitives) {
    if (!prim.fits(indices.size()))
      continue;
    const U32 mat = prim.matIndex & c_matBits;
    if (mat != current) {
      current = mat;
      const U32 index = mat & Primitive::MaterialMask;
      const S32 detail = index < U32(materials->mDetailMaps.size()) ? materials->mDetailMaps[S32(index)] : -1;
      // Only materials with a valid detail map are drawn; the rest of the frame stays as the
      // earlier pass left it.
      skip = (mat & Primitive::NoMaterial) || detail < 0 || U32(detail) >= materials->size();
      if (!skip) {
        glBindTexture(GL_TEXTURE_2D, materials->getMaterial(U32(detail)).getGLTexture());
        const F32 scale = materials->mDetailScales[S32(index)];
        if (std::fabs(scale - smRender.currentDetailScale) > 0.001f) {
          setTextureScale(scale);
          smRender.currentDetailScale = scale;
        }
      }
    }
    if (!skip)
      drawPrimitive(prim, indices.address());
  }
}

// ---- the fog pass ----

void TSMesh::initFog()
{
  RenderState &r = smRender;
  // The state is taken afresh here and overwrites what initRender stored; resetFog restores
  // lighting from it.
  r.lightingWasOn = glIsEnabled(GL_LIGHTING) == GL_TRUE;
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  // The pass lays a flat colour over surfaces already drawn, so it has no new depth to write.
  glDepthMask(GL_FALSE);
  glColor4f(r.fogColor.red, r.fogColor.green, r.fogColor.blue, r.fogColor.alpha);
}

void TSMesh::resetFog()
{
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDepthMask(GL_TRUE);
  if (smRender.lightingWasOn)
    glEnable(GL_LIGHTING);
}

void TSMesh::renderFog(S32 frame, TSMaterialList *materials)
{
  if (vertsPerFrame < 1 || verts.size() < (frame + 1) * vertsPerFrame)
    return;
  glVertexPointer(3, GL_FLOAT, 0, verts.address() + frame * vertsPerFrame);
  for (const Primitive &prim : primitives) {
    // Primitives without a material get no fog.
    if (!prim.fits(indices.size()) || (prim.matIndex & Primitive::NoMaterial))
      continue;
    // Without a material list the flags are zero, and each primitive that has a material index is
    // fogged as opaque.
    const U32 flags = materials ? materials->getFlags(prim.matIndex & Primitive::MaterialMask) : 0;
    // A flat layer over a see-through surface would also cover the background visible through it.
    if (flags & (TSMaterialList::Translucent | TSMaterialList::Additive))
      continue;
    drawPrimitive(prim, indices.address());
  }
}

// ---- the shadow mask ----

static void rasterizeShadow(TSMesh &mesh, S32 frame, const MatrixF &mat, S32 dim, U32 *bits,
                            TSMaterialList *materials)
{
  const S32 vpf = mesh.vertsPerFrame;
  if (vpf < 1 || mesh.primitives.empty() || mesh.verts.size() < (frame + 1) * vpf || dim <= 0)
    return;
  // The first primitive speaks for the whole mesh: its material decides whether a shadow is cast
  // and its type how the list is rasterized.
  const TSMesh::Primitive &first = mesh.primitives[0];
  if (materials && !(first.matIndex & TSMesh::Primitive::NoMaterial) &&
      (materials->getFlags(first.matIndex & TSMesh::Primitive::MaterialMask) & TSMaterialList::Translucent))
    return;
  FrameAllocatorMarker marker;
  Point2I *points = static_cast<Point2I *>(FrameAllocator::alloc(U32(sizeof(Point2I)) * U32(vpf)));
  const Point3F *v = mesh.verts.address() + frame * vpf;
  auto clampI = [dim](F32 f) {
    S32 i = S32(f);
    // Points off the mask are moved to its border instead of being dropped: with dim 64, 70.3
    // becomes 63 and -5 becomes 0.
    return i < 0 ? 0 : i > dim - 1 ? dim - 1 : i;
  };
  for (S32 i = 0; i < vpf; i++) {
    // Only rows 0 and 2 of the matrix are used, so the mesh is flattened along the transformed y
    // axis.
    const F32 x = mat(0, 0) * v[i].x + mat(0, 1) * v[i].y + mat(0, 2) * v[i].z + mat(0, 3);
    const F32 y = mat(2, 0) * v[i].x + mat(2, 1) * v[i].y + mat(2, 2) * v[i].z + mat(2, 3);
    points[i].set(clampI(x), clampI(y));
  }
  // Indices outside the frame would read past the points.
  for (const TSMesh::Primitive &prim : mesh.primitives) {
    // One bad primitive gives up the whole mesh, because the rasterizer receives the complete list
    // and cannot leave single entries out.
    if (!prim.fits(mesh.indices.size()))
      return;
    for (S32 i = prim.start; i < prim.start + prim.numElements; i++)
      if (mesh.indices[i] >= vpf)
        return;
  }
  if ((first.matIndex & TSMesh::Primitive::TypeMask) == TSMesh::Primitive::Strip)
    BitRender::renderStrips(mesh.primitives.address(), U32(mesh.primitives.size()), sizeof(TSMesh::Primitive),
                            mesh.indices.address(), points, dim, bits);
  else
    BitRender::renderTriangles(mesh.primitives.address(), U32(mesh.primitives.size()), sizeof(TSMesh::Primitive),
                               mesh.indices.address(), points, dim, bits);
}

void TSMesh::renderShadow(S32 frame, const MatrixF &mat, S32 dim, U32 *bits, TSMaterialList *materials)
{
  rasterizeShadow(*this, frame, mat, dim, bits, materials);
}

void TSSkinMesh::renderShadow(S32 frame, const MatrixF &mat, S32 dim, U32 *bits, TSMaterialList *materials)
{
  // The rasterizer reads verts directly, so the skin must be posed before it runs.
  updateSkin(smNodeTransforms);
  rasterizeShadow(*this, frame, mat, dim, bits, materials);
}
