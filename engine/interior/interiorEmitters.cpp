/*
 * Turns indexed interior points into packed vertex bytes in five layouts. texGenScratch must be
 * filled before a call, since each emitter evaluates planes from it at the point's position for
 * every vertex. The put helpers chain by returning the next free byte, while the emitters return
 * the start of the buffer they were given.
 */
#include "interior/interiorEmitters.h"

#include <cmath>
#include <cstring>

namespace InteriorEmitters {

PlaneF texGenScratch[4];

namespace {

inline F32 gen(U32 plane, const Point3F &p)
{
  const PlaneF &g = texGenScratch[plane];
  return g.x * p.x + g.y * p.y + g.z * p.z + g.d;
}

inline U8 *put(U8 *at, F32 value)
{
  std::memcpy(at, &value, 4);
  return at + 4;
}

inline U8 *put(U8 *at, U32 value)
{
  // Shifts put the low byte first whatever the host's byte order: 0xBF000000 becomes 00 00 00 BF.
  const U8 bytes[4] = {U8(value), U8(value >> 8), U8(value >> 16), U8(value >> 24)};
  std::memcpy(at, bytes, 4);
  return at + 4;
}

// A packed colour as its four bytes in memory order.
inline U8 *putBytes(U8 *at, const U32 &color)
{
  std::memcpy(at, &color, 4);
  return at + 4;
}

inline U8 *putPosition(U8 *at, const Point3F &p) { return put(put(put(at, p.x), p.y), p.z); }

} // namespace

// A coordinate of 0.25 gives 63.75, rounded to 64, so alpha is 191 and the result 0xBF000000.
// Below 0 the alpha stays 255, above 1 it stays 0.
U32 fogAlpha(F32 fogCoord)
{
  const S32 n = S32(std::lround(fogCoord * 255.0f));
  const S32 alpha = n >= 255 ? 0 : (n <= 0 ? 255 : 255 - n);
  return U32(alpha) << 24;
}

void *emitVerticesTexLight(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count)
{
  U8 *v = static_cast<U8 *>(out);
  for (U32 i = 0; i < count; ++i, v += 32) {
    const Interior::InteriorPoint &p = points[indices[i]];
    U8 *at = put(putPosition(v, p.point), p.fogCoord);
    for (U32 g = 0; g < 4; ++g)
      at = put(at, gen(g, p.point));
  }
  return out;
}

void *emitVerticesColorTex(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count,
                           const U32 *colors)
{
  U8 *v = static_cast<U8 *>(out);
  for (U32 i = 0; i < count; ++i, v += 32) {
    const Interior::InteriorPoint &p = points[indices[i]];
    // Colours go with the emitted vertex i, not with the point indices[i], so one point can carry
    // different colours at different places in the list.
    put(put(putBytes(putPosition(v, p.point), colors[i]), gen(0, p.point)), gen(1, p.point));
  }
  return out;
}

void *emitVerticesColorTexFog(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count,
                              const U32 *colors)
{
  U8 *v = static_cast<U8 *>(out);
  for (U32 i = 0; i < count; ++i, v += 32) {
    const Interior::InteriorPoint &p = points[indices[i]];
    put(put(put(putBytes(putPosition(v, p.point), colors[i]), gen(0, p.point)), gen(1, p.point)), p.fogCoord);
  }
  return out;
}

void *emitVerticesFogTexLight(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count)
{
  U8 *v = static_cast<U8 *>(out);
  for (U32 i = 0; i < count; ++i, v += 36) {
    const Interior::InteriorPoint &p = points[indices[i]];
    U8 *at = put(put(putPosition(v, p.point), U32(0xFFFFFFFFu)), fogAlpha(p.fogCoord));
    for (U32 g : {2u, 3u, 0u, 1u})
      at = put(at, gen(g, p.point));
  }
  return out;
}

void *emitVerticesFogColorTex(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count,
                              const U32 *colors)
{
  U8 *v = static_cast<U8 *>(out);
  for (U32 i = 0; i < count; ++i, v += 28) {
    const Interior::InteriorPoint &p = points[indices[i]];
    U8 bytes[4];
    std::memcpy(bytes, &colors[i], 4);
    // Works on a local copy, so the caller's colours stay as they were; bytes 10 20 30 FF go out
    // as 30 20 10 FF.
    std::swap(bytes[0], bytes[2]);
    U8 *at = putPosition(v, p.point);
    std::memcpy(at, bytes, 4);
    put(put(put(at + 4, fogAlpha(p.fogCoord)), gen(0, p.point)), gen(1, p.point));
  }
  return out;
}

} // namespace InteriorEmitters
