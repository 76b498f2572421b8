// The clipping step the clipping poly lists share: one polygon, given as a
// run of indices into a vertex list, cut by each plane its vertices straddle.
#pragma once

#include "core/tVector.h"
#include "math/mPlane.h"

namespace PolyClip {

// Vertex is any record with a `point` and a `mask` whose bit k says the point
// lies outside plane k. The polygon is indices[start, end); each plane k
// under clipMask cuts it, appending the cut polygon's indices (and a new
// vertex for each crossing edge) and moving start and end to that run. A
// crossing vertex's mask names the first later plane under crossMask it lies
// outside. False when a cut leaves fewer than 3 points: nothing is left.
template <class Vertex>
bool clip(Vector<Vertex> &vertices, Vector<U32> &indices, const Vector<PlaneF> &planes, U32 planeCount,
          U32 clipMask, U32 crossMask, U32 &start, U32 &end)
{
  for (U32 k = 0; k < planeCount; k++) {
    const U32 bit = 1u << k;
    if (!(clipMask & bit))
      continue;
    const PlaneF &plane = planes[k];
    U32 prev = indices[end - 1];
    for (U32 i = start; i < end; i++) {
      const U32 curr = indices[i];
      const U32 prevMask = vertices[prev].mask, currMask = vertices[curr].mask;
      if ((prevMask ^ currMask) & bit) {
        const Point3F from = vertices[prev].point, to = vertices[curr].point;
        const F32 t = -plane.distToPlane(from) / mDot(plane, to - from);
        Vertex crossing;
        crossing.point = from + (to - from) * t;
        crossing.mask = 0;
        for (U32 j = k + 1; j < planeCount; j++) {
          if ((crossMask & (1u << j)) && planes[j].distToPlane(crossing.point) > 0.0f) {
            crossing.mask = 1u << j;
            break;
          }
        }
        vertices.push_back(crossing);
        indices.push_back(U32(vertices.size() - 1));
      }
      if (!(currMask & bit))
        indices.push_back(curr);
      prev = curr;
    }
    if (U32(indices.size()) - end < 3)
      return false;
    start = end;
    end = U32(indices.size());
  }
  return true;
}

// The or and and of the masks of indices[start, end), each under keep.
template <class Vertex>
void outsideMasks(const Vector<Vertex> &vertices, const Vector<U32> &indices, U32 start, U32 end, U32 keep,
                  U32 &orMask, U32 &andMask)
{
  orMask = 0;
  andMask = ~0u;
  for (U32 i = start; i < end; i++) {
    const U32 mask = vertices[indices[i]].mask & keep;
    orMask |= mask;
    andMask &= mask;
  }
}

// Moves the run indices[start, end) to first and drops what follows it;
// the new count.
inline U32 compact(Vector<U32> &indices, U32 first, U32 start, U32 end)
{
  const U32 count = end - start;
  for (U32 i = 0; i < count; i++)
    indices[first + i] = indices[start + i];
  indices.setSize(first + count);
  return count;
}

} // namespace PolyClip
