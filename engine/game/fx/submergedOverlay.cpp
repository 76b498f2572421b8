/*
 * Covers the viewport with two rippling textured layers, blended at half opacity over what is
 * already drawn. render takes the viewport and the sim time, makeState turns them into grid size,
 * phase and drift, and rowVertices fills one strip of vertices at a time for OpenGL. Both layers
 * share one State; the second gets a shifted phase so that its waves do not line up with the
 * first.
 */
#include "game/fx/submergedOverlay.h"

#include <cmath>

#include "console/sim/simBase.h"
#include "core/tVector.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "terrain/waterBlock.h"

namespace SubmergedOverlay {

State makeState(S32 width, S32 height, U32 simTime)
{
  State s;
  s.uScale = height > 0 ? F32(width / height) : 1.0f;
  s.vScale = 1.0f;
  s.columns = S32(s.uScale * 50.0f);
  s.rows = 50;
  s.viewportWidth = width;
  s.viewportHeight = height;
  // The waves and the slide run on sim time: each 1000 ms adds 2 radians of phase and 0.025 to the
  // texture coordinates.
  s.phase = F32(simTime) * 0.002f;
  s.drift = F32(simTime) * 0.000025f;
  return s;
}

void rowVertices(const State &s, S32 r, S32 rowDivisions, S32 k, F32 *out)
{
  const F32 a = s.amplitude, f = s.frequency, phase = s.phase, d = s.drift;
  const F32 twoPi = 6.2831853f;
  // out must hold (k + 1) * 8 floats, and k must not be 0. The upper edge of row r uses the same
  // numbers as the lower edge of row r + 1, so neighbouring strips meet without a gap.
  for (S32 i = 0; i <= k; i++) {
    const F32 sc = s.uScale * F32(i) / F32(k);
    const F32 u = sc + d + a * std::sin(phase + sc * f * twoPi);
    const F32 x = F32(i) * 2.0f / F32(k) - 1.0f;
    const F32 t0 = s.vScale * F32(r) / F32(rowDivisions);
    const F32 t1 = s.vScale * F32(r + 1) / F32(rowDivisions);
    F32 *lower = out + i * 8, *upper = lower + 4;
    lower[0] = u;
    lower[1] = t0 + d + a * std::sin(t0 * f * twoPi + phase);
    lower[2] = x;
    lower[3] = F32(r) * 2.0f / F32(rowDivisions) - 1.0f;
    upper[0] = u;
    upper[1] = t1 + d + a * std::sin(t1 * f * twoPi + phase);
    upper[2] = x;
    upper[3] = F32(r + 1) * 2.0f / F32(rowDivisions) - 1.0f;
  }
}

namespace {
void drawLayer(const State &s)
{
  const S32 k = s.columns > 1 ? s.columns - 1 : 1;
  Vector<F32> vertices;
  vertices.setSize(U32(k + 1) * 8);
  for (S32 r = 0; r < s.rows; r++) {
    rowVertices(s, r, s.rows - 1, k, vertices.address());
    glBegin(GL_TRIANGLE_STRIP);
    for (S32 i = 0; i < 2 * (k + 1); i++) {
      const F32 *v = vertices.address() + i * 4;
      glTexCoord2f(v[0], v[1]);
      glVertex2f(v[2], v[3]);
    }
    glEnd();
  }
}
} // namespace

U32 render()
{
  RectI viewport;
  dglGetViewport(&viewport);
  State s = makeState(viewport.extent.x, viewport.extent.y, Sim::getCurrentTime());
  const TextureHandle first = WaterBlock::getSubmergeTexture(0), second = WaterBlock::getSubmergeTexture(1);
  // Identity matrices make positions from -1 to 1 span the viewport; both stacks are popped at the
  // end so that the caller's view survives.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, first.getGLTexture());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glColor4f(1, 1, 1, 0.5f);
  U32 drawn = 0;
  if (first) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    drawLayer(s);
    drawn |= 1;
  }
  s.phase += 10.0f;
  if (second) {
    glBindTexture(GL_TEXTURE_2D, second.getGLTexture());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    drawLayer(s);
    drawn |= 2;
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  return drawn;
}

} // namespace SubmergedOverlay
