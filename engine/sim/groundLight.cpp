/*
 * Finds the light colour on the ground beneath a client object and eases the colour handed out
 * toward it. When the stale flag is set, sampleGroundLight casts a ray by way of
 * sampleGroundTarget and sampleGroundUnder, which passes the hit to a registered hook. The
 * functions in GroundLight are plain arithmetic and keep no state. Target, current colour, last
 * time and flags live in the SceneObject between calls, so the blend follows elapsed time and not
 * the number of calls.
 */
#include "sim/groundLight.h"

#include <cmath>

#include "math/mPlane.h"
#include "platform/platform.h"
#include "sim/objectTypes.h"
#include "sim/sceneObject.h"
#include "platform/hookList.h"

namespace {

constexpr U32 c_interiorType = 0x80;
constexpr F32 c_rayLength = 100.0f;
// This is 0.002 per millisecond, so a channel needs 500 ms to go from 0 to 1.
constexpr F32 c_blendPerMs = 0.01f * 0.2f;

F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

ColorF clamped(const ColorF &c) { return ColorF(clamp01(c.red), clamp01(c.green), clamp01(c.blue), clamp01(c.alpha)); }

} // namespace

GroundLightHooks &groundLightHooks()
{
  static GroundLightHooks hooks;
  return hooks;
}

namespace GroundLight {

// With squares of 8 units a texel covers 4, so an offset of 10 is texel position 2.5: columns 2
// and 3 are read and mixed half and half.
ColorF terrainSample(F32 squareSize, const Point3F &origin, const Point3F &c, TexelReader texel, void *map)
{
  const F32 h = squareSize * 0.5f, k = 1.0f / h;
  const F32 fx = c.x - origin.x, fy = c.y - origin.y;
  ColorF corners[4];
  for (U32 i = 0; i < 4; i++) {
    const F32 x = (i & 1) ? fx + h : fx, y = (i & 2) ? fy + h : fy;
    // Floor followed by the mask wraps negative positions too: -1 becomes 511.
    const U32 column = U32(S32(std::floor(x * k))) & 511, row = U32(S32(std::floor(y * k))) & 511;
    const ColorI t = texel(map, column, row);
    corners[i] = clamped(ColorF(t.red / 31.0f, t.green / 31.0f, t.blue / 31.0f, 1.0f));
  }
  const F32 u = fx * k - std::floor(fx * k), v = fy * k - std::floor(fy * k);
  auto mix = [](const ColorF &a, const ColorF &b, F32 t) {
    return ColorF(a.red * (1 - t) + b.red * t, a.green * (1 - t) + b.green * t, a.blue * (1 - t) + b.blue * t,
                  a.alpha * (1 - t) + b.alpha * t);
  };
  return clamped(mix(mix(corners[0], corners[1], u), mix(corners[2], corners[3], u), v));
}

// Odd steps swap the first two indices, which keeps the winding the same along the strip. The
// caller provides room for 3 * (count - 2) indices, 9 for a count of 5; a count below 3 gives no
// triangles.
U32 stripTriangles(U32 count, U32 *indices)
{
  U32 n = 0;
  for (U32 k = 2; k < count; k++) {
    const bool even = (k & 1) == 0;
    indices[n++] = even ? k - 2 : k - 1;
    indices[n++] = even ? k - 1 : k - 2;
    indices[n++] = k;
  }
  return n / 3;
}

bool interiorSample(const Point3F *vertices, const ColorF *colors, U32 count, const Point3F &normal,
                    const Point3F &p, ColorF &out)
{
  U32 indices[3 * 256];
  // 258 windings make 256 triangles, exactly what the array holds; windings beyond that are
  // ignored.
  const U32 triangles = stripTriangles(count < 258 ? count : 258, indices);
  for (U32 t = 0; t < triangles; t++) {
    const U32 *tri = indices + 3 * t;
    bool inside = true;
    for (U32 e = 0; e < 3 && inside; e++) {
      const Point3F &a = vertices[tri[e]], &b = vertices[tri[(e + 1) % 3]];
      // p must lie on the same side of all three edges. Zero counts as inside, so a point on a
      // shared edge goes to the earlier triangle.
      inside = mDot(mCross(p - a, b - a), normal) >= 0.0f;
    }
    if (!inside)
      continue;
    // The dominant axis of the normal (the later axis on ties) and the other two.
    const F32 ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    const S32 dominant = (az >= ay && az >= ax) ? 2 : (ay >= ax ? 1 : 0);
    const S32 o1 = dominant == 0 ? 1 : 0, o2 = dominant == 2 ? 1 : 2;
    F32 channels[3];
    for (S32 ch = 0; ch < 3; ch++) {
      Point3F q[3];
      for (U32 v = 0; v < 3; v++) {
        q[v] = vertices[tri[v]];
        // Puts the colour value in place of the dominant coordinate. The plane through the three
        // changed points then gives the colour as a linear function of the other two coordinates.
        const F32 value = ch == 0 ? colors[tri[v]].red : (ch == 1 ? colors[tri[v]].green : colors[tri[v]].blue);
        (&q[v].x)[dominant] = value;
      }
      PlaneF plane(q[0], q[1], q[2]);
      const F32 *n = &plane.x;
      // The plane equation solved for the replaced coordinate at p.
      const F32 value = -(n[o1] * (&p.x)[o1] + n[o2] * (&p.x)[o2] + plane.d) / n[dominant];
      channels[ch] = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }
    out = ColorF(channels[0], channels[1], channels[2], 1.0f);
    return true;
  }
  return false;
}

// With 100 ms elapsed the step is 0.2: a channel at 0.2 heading for 0.8 becomes 0.4, and one at
// 0.7 stops at 0.8. Alpha takes the target's value at once.
ColorF blendToward(const ColorF &current, const ColorF &target, U32 elapsedMs)
{
  const F32 step = F32(elapsedMs) * c_blendPerMs;
  auto move = [step](F32 cur, F32 tgt) {
    if (cur < tgt) {
      F32 v = cur + step < tgt ? cur + step : tgt;
      return v < 0.0f ? 0.0f : v;
    }
    if (cur > tgt) {
      F32 v = cur - step;
      v = v < 1.0f ? v : 1.0f;
      return v > tgt ? v : tgt;
    }
    return tgt;
  };
  return ColorF(move(current.red, target.red), move(current.green, target.green), move(current.blue, target.blue),
                target.alpha);
}

} // namespace GroundLight

bool SceneObject::sampleGroundUnder(const Point3F &c, ColorF &out)
{
  RayHit hit;
  if (!gClientContainer.castRay(c, c - Point3F(0, 0, c_rayLength), TerrainObjectType | c_interiorType, &hit) ||
      !hit.object)
    return false;
  const U32 type = hit.object->getTypeMask();
  // Without a matching hook the code falls through to false, the same answer as for a ray that
  // hits nothing.
  if ((type & c_interiorType) && groundLightHooks().interiorSample)
    return groundLightHooks().interiorSample(hit.object, hit, out);
  if ((type & TerrainObjectType) && groundLightHooks().terrainSample)
    return groundLightHooks().terrainSample(hit.object, c, out);
  return false;
}

bool SceneObject::sampleGroundTarget(ColorF &out) { return sampleGroundUnder(mRenderWorldBox.getCenter(), out); }

void SceneObject::sampleGroundLight(ColorF &out)
{
  if (mGroundLightStale) {
    mGroundLightStale = false;
    // castRay skips objects with a collision count, so the ray, which starts inside this object's
    // own box, cannot hit it.
    disableCollision();
    ColorF sample = mGroundLightTarget; // an interior may keep it
    mGroundLightValid = sampleGroundTarget(sample);
    if (mGroundLightValid)
      mGroundLightTarget = sample;
    enableCollision();
  }
  // Without a valid sample the colour stays as it is and blending ends, so the next valid sample
  // is taken over at once instead of being approached.
  if (!mGroundLightValid) {
    mGroundLightBlending = false;
    out = mGroundLightCurrent;
    return;
  }
  const U32 now = Platform::getVirtualMilliseconds();
  const ColorF next = mGroundLightBlending
                          ? GroundLight::blendToward(mGroundLightCurrent, mGroundLightTarget, now - mGroundLightTime)
                          : mGroundLightTarget;
  mGroundLightCurrent = next;
  mGroundLightTime = now;
  mGroundLightBlending = true;
  out = next;
}

KV_DECLARE_HOOK_TABLE(groundLightHooks(), terrainSample, interiorSample);
