// The vertex emitters of the interior render paths: each expands a list of
// point indices into interleaved vertices (little-endian floats and packed
// colours), computing texture coordinates from the shared tex-gen planes.
// Planes 0 and 1 give the base texture's s and t, 2 and 3 the light map's.
// No allocation and no bounds checks: the caller has room for count
// vertices. Main thread only.
#pragma once

#include "interior/interior.h"

namespace InteriorEmitters {

extern PlaneF texGenScratch[4];

// The top byte max(0, 255 - round(fogCoord x 255)), the others 0.
U32 fogAlpha(F32 fogCoord);

// Stride 32: position, fog coordinate, planes 0 to 3.
void *emitVerticesTexLight(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count);
// Stride 32: position, colour, planes 0 and 1 (bytes 24-31 left alone).
void *emitVerticesColorTex(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count,
                           const U32 *colors);
// Stride 32: position, colour, planes 0 and 1, fog coordinate (28-31 left alone).
void *emitVerticesColorTexFog(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count,
                              const U32 *colors);
// Stride 36: position, white, fog alpha, planes 2, 3, 0, 1.
void *emitVerticesFogTexLight(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count);
// Stride 28: position, colour with red and blue exchanged, fog alpha, planes 0 and 1.
void *emitVerticesFogColorTex(void *out, const Interior::InteriorPoint *points, const U32 *indices, U32 count,
                              const U32 *colors);

} // namespace InteriorEmitters
