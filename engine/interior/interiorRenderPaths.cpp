/*
 * Draws interior surfaces through fixed-function GL: a base pass in three forms (light-mapped,
 * vertex-lit, GL-lit), then haze, environment map and dynamic light passes laid over it. The base
 * pass writes fans into the shared arrays gVertices and gIndices through Batch, which is flushed
 * when they fill or when a texture changes. Texture coordinates are worked out as the vertices are
 * written, from the planes loadTexGens puts in texGenScratch, so that call must precede each add.
 * Because the buffers are shared, only one drawing can be under way at a time.
 */
#include "interior/interiorRenderPaths.h"

#include <cmath>
#include <cstring>

#include "dgl/materialList.h"
#include "interior/interiorEmitters.h"
#include "lightingSystem/lightInfo.h"

namespace InteriorRenderPaths {

namespace {

// Both layouts fit in 32 bytes and keep the base coordinates at 16, so pointArrays sets them up
// alike. The offsets must agree with what InteriorEmitters writes.
constexpr U32 Stride = 32;
// Light-mapped vertices: position, fog, base s t, light s t. Vertex-lit:
// position, colour, base s t, fog.
constexpr U32 LitFogOffset = 12, ColourFogOffset = 24, BaseOffset = 16, LightOffset = 24, ColourOffset = 12;
constexpr GLenum FogCoordinateArray = 0x8457;

alignas(16) U8 gVertices[MaxBatchVertices * Stride];
U32 gIndices[MaxBatchIndices];
U32 gColours[Interior::MaxWindingPoints];
Stats gStats;

// Gathers triangles that share GL state. The two counts are both zero or both non-zero, because
// add raises them together and flush clears them together.
struct Batch {
  const Options &options;
  U32 vertices = 0, indices = 0;

  void flush()
  {
    if (!indices)
      return;
    if (options.lockArrays)
      glLockArraysEXT(0, GLsizei(vertices));
    glDrawElements(GL_TRIANGLES, GLsizei(indices), GL_UNSIGNED_INT, gIndices);
    if (options.lockArrays)
      glUnlockArraysEXT();
    ++gStats.draws;
    vertices = indices = 0;
  }

  // Appends the surface's corners as a fan, in the order the winding
  // gives them, and their vertices.
  void add(const Interior &interior, U32 surface)
  {
    const Interior::Surface &s = interior.surfaces[surface];
    U32 entry[Interior::MaxWindingPoints], fan[Interior::MaxWindingPoints];
    U32 n = 0;
    // Only corners set in cornerMask are taken, up to the size of the local arrays. entry keeps
    // the winding entry, by which colours are looked up; fan keeps the point it names.
    for (U32 k = 0; k < s.windingCount && n < Interior::MaxWindingPoints; k++)
      if (s.cornerMask & (1u << k)) {
        entry[n] = s.windingStart + Interior::fanOrder(s.windingCount, k);
        fan[n] = interior.windings[entry[n]];
        n++;
      }
    if (n < 3)
      return;
    // Flushing before anything is written keeps a fan in one draw. A fan of 5 corners needs 5
    // vertices and 3 * (5 - 2) = 9 indices.
    if (vertices + n >= MaxBatchVertices || indices + 3 * (n - 2) >= MaxBatchIndices)
      flush();
    U8 *out = gVertices + vertices * Stride;
    if (options.path == Path::VertexLit) {
      for (U32 k = 0; k < n; ++k) {
        const ColorI &c = options.colours[entry[k]];
        const U8 bytes[4] = {c.red, c.green, c.blue, 255};
        std::memcpy(&gColours[k], bytes, 4);
      }
      InteriorEmitters::emitVerticesColorTexFog(out, interior.points.data(), fan, n, gColours);
    } else {
      InteriorEmitters::emitVerticesTexLight(out, interior.points.data(), fan, n);
    }
    // Each triangle starts at the fan's first vertex, numbered from the batch's count: with 10
    // vertices already there, 4 corners give 10, 11, 12 and 10, 12, 13.
    for (U32 k = 1; k + 1 < n; ++k) {
      gIndices[indices++] = vertices;
      gIndices[indices++] = vertices + k;
      gIndices[indices++] = vertices + k + 1;
    }
    vertices += n;
    ++gStats.surfaces;
  }
};

// Base planes are copied only when the index differs from the last one; light-map planes belong to
// a single surface and are copied each time. Callers start lastTexGen at -1, so that planes left
// by an earlier drawing are replaced.
void loadTexGens(const Interior &interior, U32 surface, S32 &lastTexGen, bool lightMap)
{
  const Interior::Surface &s = interior.surfaces[surface];
  if (S32(s.texGenIndex) != lastTexGen) {
    lastTexGen = S32(s.texGenIndex);
    InteriorEmitters::texGenScratch[0] = interior.texGens[s.texGenIndex].sPlane;
    InteriorEmitters::texGenScratch[1] = interior.texGens[s.texGenIndex].tPlane;
  }
  if (lightMap && surface < interior.lightMapTexGens.size()) {
    InteriorEmitters::texGenScratch[2] = interior.lightMapTexGens[surface].sPlane;
    InteriorEmitters::texGenScratch[3] = interior.lightMapTexGens[surface].tPlane;
  }
}

void pointArrays(const Options &options)
{
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, Stride, gVertices);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, Stride, gVertices + BaseOffset);
  if (options.fog) {
    glEnableClientState(FogCoordinateArray);
    glFogCoordPointerEXT(GL_FLOAT, Stride,
                         gVertices + (options.path == Path::VertexLit ? ColourFogOffset : LitFogOffset));
  }
}

void releaseArrays(const Options &options)
{
  if (options.fog)
    glDisableClientState(FogCoordinateArray);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Binds a light map on unit 1, or turns the unit off for 0. bound tracks what is there, so
// texturing is enabled only on going from 0 to a map and disabled only on the way back. Unit 0 is
// active again on return, where the base binds belong.
void setLightUnit(GLuint light, GLuint &bound)
{
  if (light == bound)
    return;
  glActiveTextureARB(GL_TEXTURE1_ARB);
  if (light && !bound) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  if (light)
    glBindTexture(GL_TEXTURE_2D, light);
  else {
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  bound = light;
}

// Walks the whole body, as it is given no surface list, and uses the body's own material list.
// With faceCamera set, surfaces whose plane has the camera behind it are left out.
void drawGLLit(const Interior &interior, const Options &options)
{
  glEnable(GL_LIGHTING);
  const GLfloat white[4] = {1, 1, 1, 0};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  pointArrays(options);
  Batch batch{options};
  GLuint bound = 0;
  S32 lastTexGen = -1;
  for (U32 i = 0; i < U32(interior.surfaces.size()); ++i) {
    const Interior::Surface &s = interior.surfaces[i];
    if (!s.windingCount || !interior.materialList || s.textureIndex >= interior.materialList->size())
      continue;
    const GLuint base = interior.materialList->getMaterial(s.textureIndex).getGLTexture();
    if (!base)
      continue;
    const PlaneF plane = interior.getPlane(s.planeIndex);
    if (options.faceCamera && plane.distToPlane(options.localCamera) < 0.0f)
      continue;
    if (base != bound) {
      glBindTexture(GL_TEXTURE_2D, base);
      bound = base;
    }
    // One draw per surface: its normal is GL state.
    glNormal3f(plane.x, plane.y, plane.z);
    loadTexGens(interior, i, lastTexGen, false);
    batch.add(interior, i);
    batch.flush();
  }
  releaseArrays(options);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_LIGHTING);
}

} // namespace

const Stats &lastStats() { return gStats; }

// The GLLit path uses neither surfaces nor count. For the others the order of the list decides the
// number of draws: a batch lasts as long as base and light stay the same, so neighbours should
// share them. The statistics start afresh with each call.
void drawSurfaces(Interior &interior, const DrawSurface *surfaces, U32 count, const Options &options)
{
  gStats = {};
  gStats.path = options.path;
  if (options.path == Path::GLLit) {
    drawGLLit(interior, options);
    return;
  }
  const bool colours = options.path == Path::VertexLit;
  pointArrays(options);
  if (colours) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, Stride, gVertices + ColourOffset);
  } else {
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, Stride, gVertices + LightOffset);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  if (options.detail) {
    interior.detailMapping.setupTextureUnits(gVertices + BaseOffset, Stride);
    glMatrixMode(GL_MODELVIEW);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, colours ? GL_MODULATE : GL_REPLACE);
  if (colours)
    LightManager::enableTexEnvScale2(); // the colours are half the light, as a light map's texels

  Batch batch{options};
  GLuint base = 0, light = 0;
  S32 lastTexGen = -1;
  for (U32 k = 0; k < count; ++k) {
    const DrawSurface &d = surfaces[k];
    // Must come before the binds below, since the pending triangles belong to the textures still
    // bound. A new texgen needs no flush, as its effect is already in the written vertices.
    if (d.base != base || d.light != light)
      batch.flush();
    if (d.base != base) {
      if (options.detail) {
        interior.detailMapping.bindDetailTexture(interior.surfaces[d.surface].textureIndex);
        glActiveTextureARB(GL_TEXTURE0_ARB);
      }
      glBindTexture(GL_TEXTURE_2D, d.base);
      base = d.base;
    }
    if (!colours)
      setLightUnit(d.light, light);
    loadTexGens(interior, d.surface, lastTexGen, !colours);
    batch.add(interior, d.surface);
  }
  batch.flush();

  if (!colours) {
    setLightUnit(0, light);
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  } else {
    LightManager::disableTexEnvScale2();
    glDisableClientState(GL_COLOR_ARRAY);
    // The current colour is undefined after drawing from a colour array, so white is set for
    // whatever draws next.
    glColor4ub(255, 255, 255, 255);
  }
  if (options.detail) {
    interior.detailMapping.resetTextureUnits();
    glMatrixMode(GL_MODELVIEW);
  }
  releaseArrays(options);
}

// Lays each listed surface's environment map over it, with coordinates taken from the reflected
// line of sight. camera is in the body's object space. Returns the number of surfaces drawn.
U32 drawEnvironmentMaps(const Interior &interior, const U16 *list, U32 count, const Point3F &camera, bool fadeByFog)
{
  if (!count || !interior.materialList)
    return 0;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Drawn over the surfaces' own depths.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);
  GLuint base = ~0u, environment = ~0u;
  U32 drawn = 0;
  for (U32 k = 0; k < count; ++k) {
    const U32 i = list[k];
    const Interior::Surface &s = interior.surfaces[i];
    if (s.textureIndex >= interior.environmentMaps.size() || s.textureIndex >= interior.materialList->size())
      continue;
    const GLuint b = interior.materialList->getMaterial(s.textureIndex).getGLTexture();
    const GLuint e = interior.environmentMaps[s.textureIndex].getGLTexture();
    if (b != base) {
      glBindTexture(GL_TEXTURE_2D, b);
      base = b;
    }
    if (e != environment) {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glBindTexture(GL_TEXTURE_2D, e);
      glActiveTextureARB(GL_TEXTURE0_ARB);
      environment = e;
    }
    const F32 factor = s.textureIndex < interior.environmentFactors.size() ? interior.environmentFactors[s.textureIndex] : 1.0f;
    const PlaneF plane = interior.getPlane(s.planeIndex);
    const Point3F normal(plane.x, plane.y, plane.z);
    const Interior::TexCoordPlanes &tg = interior.texGens[s.texGenIndex];
    U32 fan[Interior::MaxWindingPoints];
    const U32 n = interior.getSurfaceFan(i, fan);
    glBegin(GL_POLYGON);
    for (U32 v = 0; v < n; ++v) {
      const Point3F &p = interior.points[fan[v]].point;
      const Point3F view = p - camera;
      // Mirrors the line of sight in the plane: camera (0, 0, 5), a point at the origin and normal
      // (0, 0, 1) give view (0, 0, -5) and r (0, 0, 5). Then z is 6, m about 1/12, and the
      // coordinates are the middle of the map, (0.5, 0.5).
      const Point3F r = view - normal * (2.0f * mDot(view, normal));
      const F32 z = r.z + 1.0f;
      // The small term keeps the divisor above zero when r is (0, 0, -1).
      const F32 m = 1.0f / (2.0f * std::sqrt(r.x * r.x + r.y * r.y + z * z) + 1e-6f);
      glColor4f(1, 1, 1, fadeByFog ? (1.0f - interior.points[fan[v]].fogCoord) * factor : factor);
      glMultiTexCoord2fARB(GL_TEXTURE0_ARB, mDot(tg.sPlane, p) + tg.sPlane.d, mDot(tg.tPlane, p) + tg.tPlane.d);
      glMultiTexCoord2fARB(GL_TEXTURE1_ARB, r.x * m + 0.5f, r.y * m + 0.5f);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    ++drawn;
  }
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColor4f(1, 1, 1, 1);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_BLEND);
  return drawn;
}

// Draws the surfaces again from the body's own point array, so fogCoords must hold one s, t pair
// per point, in the points' order. offset pulls the haze slightly towards the viewer.
void drawTexturedFog(const Interior &interior, const DrawSurface *surfaces, U32 count, const F32 *fogCoords,
                     GLuint fogTexture, bool offset, bool lockArrays)
{
  if (!count || !fogCoords)
    return;
  static_assert(sizeof(Interior::InteriorPoint) == 16, "the fog pass reads 16-byte points");
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Interior::InteriorPoint), interior.points.data());
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 2 * sizeof(F32), fogCoords);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, fogTexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (offset) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
  }
  if (lockArrays)
    glLockArraysEXT(0, GLsizei(interior.points.size()));
  // The same fans as the surfaces' own draws, so the depths match.
  U32 fan[Interior::MaxWindingPoints];
  for (U32 k = 0; k < count; ++k) {
    const U32 n = interior.getSurfaceFan(surfaces[k].surface, fan);
    if (n >= 3)
      glDrawElements(GL_TRIANGLE_FAN, GLsizei(n), GL_UNSIGNED_INT, fan);
  }
  if (lockArrays)
    glUnlockArraysEXT();
  if (offset)
    glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Adds one point light to the given surfaces and returns how many it was drawn on. p is the light
// in the body's object space. Each surface gets a falloff disc centred on the light's foot and
// weakened by the light's height above the plane.
U32 drawDynamicLight(const Interior &interior, const LightInfo &light, const Point3F &p, const U32 *surfaces,
                     U32 count, bool multitexture)
{
  const GLuint falloff = interior.lightFalloffTexture.getGLTexture();
  if (multitexture) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, falloff);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (multitexture) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    LightManager::enableTexEnvScale2();
    glBindTexture(GL_TEXTURE_2D, falloff);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-0.075f, -0.075f);
  glDepthMask(GL_FALSE);
  // Unit 1 stays active through the loop, so the base textures are bound there while unit 0 keeps
  // the falloff. Without multitexture only unit 0 is in use, and no base is bound over the
  // falloff.
  if (multitexture)
    glActiveTextureARB(GL_TEXTURE1_ARB);

  const F32 radius = light.mRadius;
  GLuint base = ~0u;
  U32 drawn = 0;
  U32 fan[Interior::MaxWindingPoints];
  for (U32 k = 0; k < count; ++k) {
    const U32 i = surfaces[k];
    if (i >= interior.surfaces.size())
      continue;
    const Interior::Surface &s = interior.surfaces[i];
    if (multitexture && interior.materialList && s.textureIndex < interior.materialList->size()) {
      const GLuint b = interior.materialList->getMaterial(s.textureIndex).getGLTexture();
      if (b != base) {
        glBindTexture(GL_TEXTURE_2D, b);
        base = b;
      }
    }
    const PlaneF plane = interior.getPlane(s.planeIndex);
    const Point3F normal(plane.x, plane.y, plane.z);
    const F32 d = plane.distToPlane(p);
    // A light behind the plane is skipped unless it is flagged as double-sided; from here on only
    // the height h matters for reach and strength.
    if (d < 0.0f && !light.mDoubleSidedAmbient)
      continue;
    const F32 h = std::fabs(d);
    if (h >= radius)
      continue;
    // Texture axes in the plane as stored (unflipped), centred on the
    // light's foot.
    const PlaneF &stored = interior.planes[s.planeIndex & 0x7FFF];
    const Point3F axis(stored.x, stored.y, stored.z);
    // The radius of the circle in which the light's sphere cuts the plane: radius 5 at height 3
    // gives 4, and the vertex alpha below is (5 - 3) / 5 = 0.4.
    const F32 rho = std::sqrt(radius * radius - h * h);
    const Point3F foot = p - normal * d;
    // An axis near the vertical would give a cross product with z close to zero, so y is used
    // there.
    const Point3F reference = std::fabs(axis.z) < 0.9f ? Point3F(0, 0, 1) : Point3F(0, 1, 0);
    Point3F tangent = mCross(axis, reference);
    tangent.normalize();
    Point3F binormal = mCross(axis, tangent);
    binormal.normalize();
    const F32 tq = mDot(tangent, foot), bq = mDot(binormal, foot);
    const Interior::TexCoordPlanes &tg = interior.texGens[s.texGenIndex];
    const U32 n = interior.getSurfaceFan(i, fan);
    glColor4f(light.mColor.red, light.mColor.green, light.mColor.blue, (radius - h) / radius);
    glBegin(GL_TRIANGLE_FAN);
    for (U32 v = 0; v < n; ++v) {
      const Point3F &at = interior.points[fan[v]].point;
      // The foot maps to 0.5 and the circle's rim to 0 and 1: with rho 4, a corner 4 units along
      // the tangent gives (1 + 1) / 2 = 1.
      glMultiTexCoord2fARB(GL_TEXTURE0_ARB, ((mDot(tangent, at) - tq) / rho + 1.0f) / 2.0f,
                           ((mDot(binormal, at) - bq) / rho + 1.0f) / 2.0f);
      if (multitexture)
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, mDot(tg.sPlane, at) + tg.sPlane.d, mDot(tg.tPlane, at) + tg.tPlane.d);
      glVertex3f(at.x, at.y, at.z);
    }
    glEnd();
    ++drawn;
  }

  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  // Unit 1 is still the active one here, so the scale and texturing must come off it before unit 0
  // is selected.
  if (multitexture) {
    LightManager::disableTexEnvScale2();
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glColor4f(1, 1, 1, 1);
  return drawn;
}

} // namespace InteriorRenderPaths
