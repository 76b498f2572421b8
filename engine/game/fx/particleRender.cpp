// Drawing of a particle emitter's live particles: camera-facing spinning
// billboards or quads stretched along each particle's direction, additive
// or alpha-blended by kind, optionally lit by the scene's dynamic lights
// through two texture units (the second a white texture under the light's
// colour, doubled so that grey 0.5 is full brightness).
#include <cmath>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "game/fx/fxCommon.h"
#include "game/fx/particleEmitter.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

// Returns false on every path. An image is queued only when this pass is still to be taken and the
// scene counts the emitter as rendered.
bool ParticleEmitter::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!state->isObjectRendered(this))
    return false;
  insertFxRenderImage(state, this);
  return false;
}

// Decides once per draw whether the lit path is used, and if so programs both texture units for
// it. renderObject undoes the unit 1 setup after the particles are drawn, so the two must change
// together.
void ParticleEmitter::setupLighting()
{
  bool anyLit = false;
  // One particle of a lit kind is enough to choose the lit path; the unlit ones among them are
  // handled in setParticleColor.
  for (const Particle *p = mParticleListHead; p && !anyLit; p = p->next)
    anyLit = p->dataBlock->allowLighting;
  mLitThisFrame = !gGLCaps.isDirect3D && gGLCaps.hasMultitexture &&
                  gLightingPrefs.dynamicParticleSystemLighting && anyLit;
  // Starts as lit on the lit path, so the first unlit particle switches GL_LIGHTING off and a
  // leading lit one changes nothing.
  mLastLightingState = mLitThisFrame;
  if (!mLitThisFrame)
    return;
  if (!mWhiteTexture)
    mWhiteTexture = TextureHandle("common/lighting/whiteNoAlpha", TexModel);
  gClientLightManager().setupObjectLights(getWorldBox());
  glNormal3f(0.0f, 0.0f, 1.0f);
  // Unit 0: the particle's texture under the colour the particle gives.
  glEnable(GL_TEXTURE_2D);
  // Colour and alpha are both texture times the unit's constant colour, which setParticleColor
  // sets for each particle. That leaves the primary colour free to carry the light to unit 1.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  // Unit 1: the lit vertex colour, doubled.
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_2D);
  // The combiner below reads the previous unit and the primary colour but not this texture. It is
  // bound because a unit takes part only with texturing enabled and a complete texture.
  glBindTexture(GL_TEXTURE_2D, mWhiteTexture.getGLTexture());
  LightManager::enableTexEnvScale2();
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  // Alpha passes through from unit 0, so light changes a particle's colour but not its opacity.
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  // Unit 0 must be active again: the texture binds and constant colours set per particle go to the
  // active unit.
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

void ParticleEmitter::setParticleColor(const Particle &particle)
{
  const ColorF &c = particle.color;
  if (!mLitThisFrame) {
    glColor4f(c.red, c.green, c.blue, c.alpha);
    return;
  }
  // On the lit path the vertex colour belongs to the lighting, so the particle's own colour
  // travels as the constant of unit 0.
  const F32 constant[4] = {c.red, c.green, c.blue, c.alpha};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
  const bool lit = particle.dataBlock->allowLighting;
  if (lit != mLastLightingState) {
    if (lit) {
      glEnable(GL_LIGHTING);
    } else {
      glDisable(GL_LIGHTING);
      // Unit 1 doubles this grey to 1, so an unlit particle keeps its own colour: 0.8 * 0.5 * 2 =
      // 0.8.
      glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
    }
    mLastLightingState = lit;
  }
}

void ParticleEmitter::renderBillboard(const Particle &particle, const MatrixF &camera)
{
  setParticleColor(particle);
  // Degrees a second times milliseconds, to radians: 180000 is 180 degrees times 1000 ms. A spin
  // of 90 at an age of 2000 ms gives pi, half a turn.
  const F32 angle = particle.spinSpeed * F32(particle.currentAge) * (M_PI_F / 180000.0f);
  const F32 sy = std::sin(angle), cy = std::cos(angle);
  static const Point3F corners[4] = {Point3F(-1.0f, 0.0f, -1.0f), Point3F(1.0f, 0.0f, -1.0f),
                                     Point3F(1.0f, 0.0f, 1.0f), Point3F(-1.0f, 0.0f, 1.0f)};
  static const F32 uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
  const F32 half = particle.size * 0.5f;
  glBegin(GL_QUADS);
  for (U32 i = 0; i < 4; i++) {
    // The corner is spun in the camera's x/z plane first and then turned into the emitter's space;
    // the other order would spin it about the wrong axis.
    Point3F corner(cy * corners[i].x - sy * corners[i].z, 0.0f, cy * corners[i].z + sy * corners[i].x);
    camera.mulVInPlace(corner);
    const Point3F at = particle.pos + corner * half;
    glTexCoord2f(uv[i][0], uv[i][1]);
    glVertex3f(at.x, at.y, at.z);
  }
  glEnd();
}

void ParticleEmitter::renderOrientedParticle(const Particle &particle, const Point3F &cameraPosition)
{
  Point3F dir;
  if (mDataBlock->orientOnVelocity) {
    // A particle at rest has no direction to stretch along and is not drawn.
    if (particle.vel.magnitudeSafe() == 0.0f)
      return;
    dir = particle.vel;
  } else {
    dir = particle.orientDir;
  }
  // Perpendicular to both the line of sight and the direction, so the quad turns about its own
  // axis to face the viewer. Both vectors are in the emitter's space.
  Point3F side = mCross(particle.pos - cameraPosition, dir);
  dir.normalizeSafe();
  side.normalizeSafe();
  setParticleColor(particle);
  // Half the size each way gives a quad of side size. The texture's u runs from the tail (0) to
  // the front (1) along dir.
  dir *= particle.size * 0.5f;
  side *= particle.size * 0.5f;
  const Point3F a = particle.pos - dir + side, b = particle.pos - dir - side;
  const Point3F c = particle.pos + dir - side, d = particle.pos + dir + side;
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(a.x, a.y, a.z);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(b.x, b.y, b.z);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(c.x, c.y, c.z);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(d.x, d.y, d.z);
  glEnd();
}

void ParticleEmitter::renderObject(SceneState *state, SceneRenderImage *)
{
  if (!mDataBlock)
    return;
  const RectI viewport = state->beginObjectRender(this, getRenderTransform(), Point3F(1.0f, 1.0f, 1.0f));
  MatrixF camera;
  dglGetModelview(&camera);
  // For a pure rotation the transpose is the inverse, so this takes camera directions back into
  // the emitter's space.
  camera.transpose();

  // Both faces: a quad's winding depends on its spin and the view.
  const bool culling = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Blended quads are still tested against the scene's depth but do not write it, so they cannot
  // cut holes in each other.
  glDepthMask(GL_FALSE);
  setupLighting();

  // Camera position in the emitter's space, for the oriented quads.
  MatrixF toObject = getRenderTransform();
  toObject.inverse();
  Point3F eye = state->getCameraPosition();
  toObject.mulP(eye);

  // Mirrors the additive blend function set above. The loop changes the GL state only when a
  // particle's kind differs, so the two must start out agreeing.
  bool invAlpha = false;
  for (const Particle *p = mParticleListHead; p; p = p->next) {
    const ParticleData *kind = p->dataBlock;
    if (kind->useInvAlpha != invAlpha) {
      invAlpha = kind->useInvAlpha;
      glBlendFunc(GL_SRC_ALPHA, invAlpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    }
    // Frame 0 unless animated. At 10 frames a second and an age of 1250 ms the product is 12.5,
    // cut to 12; with 8 frames that is slot 4.
    U32 slot = 0;
    // A kind without textures has no frames to animate through.
    if (kind->animateTexture && kind->numFrames > 0)
      slot = U32(F32(kind->framesPerSec) * F32(p->currentAge) * 0.001f) % kind->numFrames;
    glBindTexture(GL_TEXTURE_2D, kind->textureList[slot].getGLTexture());
    if (mDataBlock->orientParticles)
      renderOrientedParticle(*p, eye);
    else
      renderBillboard(*p, camera);
  }

  // Unit 1 is switched off and unit 0 made active again before the common cleanup, whose calls
  // affect the active unit alone.
  if (mLitThisFrame) {
    gClientLightManager().resetLights();
    glActiveTextureARB(GL_TEXTURE1_ARB);
    LightManager::disableTexEnvScale2();
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDepthMask(GL_TRUE);
  if (culling)
    glEnable(GL_CULL_FACE);
  state->endObjectRender(viewport);
}
