// Terrain box queries: convex pieces per square (or half square) for the
// convex collision of moving objects, and the triangles under a box for
// polygon lists. Both work on the level-0 squares in terrain-local space.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collision/abstractPolyList.h"
#include "collision/convex.h"
#include "core/dataChunker.h"
#include "terrain/terrData.h"

namespace {

// The pieces made for queries, matched again by square id while a working
// list still refers to them.
Convex &terrainConvexList()
{
  // The head of a ring shared by every terrain block; a walk ends when it comes back to this
  // element, which is not a piece itself.
  static Convex list;
  return list;
}

// Vertex sets: a whole square, then the halves by split45 and half.
const S32 WholeSet[4] = {0, 1, 2, 3};
// Corners are numbered 0 = (x, y), 1 = (x, y + 1), 2 = (x + 1, y + 1), 3 = (x + 1, y). A split45
// square is cut along 0-2, the other kind along 1-3. The first row is the halfA triangle.
const S32 SplitHalves[2][3] = {{0, 1, 2}, {0, 2, 3}};
const S32 OtherHalves[2][3] = {{0, 1, 3}, {1, 2, 3}};

} // namespace

// ---- TerrainConvex ----

TerrainConvex::TerrainConvex() { mType = TerrainConvexType; }

// The base is default-constructed, so the copy does not take over the source's list links.
// alternate is not copied either; buildConvex links the two halves to each other afterwards.
TerrainConvex::TerrainConvex(const TerrainConvex &other) : Convex()
{
  mType = TerrainConvexType;
  mObject = other.mObject;
  halfA = other.halfA;
  split45 = other.split45;
  squareId = other.squareId;
  material = other.material;
  for (S32 i = 0; i < 4; ++i)
    point[i] = other.point[i];
  normal[0] = other.normal[0];
  normal[1] = other.normal[1];
  box = other.box;
}

// Whether alternate is set decides the shape: without it the piece is the whole square with four
// corners, with it one triangle picked by split45 and halfA. halfA means nothing for a whole
// square.
S32 TerrainConvex::vertexSet(const S32 *&indices) const
{
  if (!alternate) {
    indices = WholeSet;
    return 4;
  }
  indices = split45 ? SplitHalves[halfA ? 0 : 1] : OtherHalves[halfA ? 0 : 1];
  return 3;
}

// The corner farthest along direction, among the piece's own corners only. The strict comparison
// keeps the earlier corner on a tie.
Point3F TerrainConvex::support(const Point3F &direction) const
{
  const S32 *set;
  const S32 count = vertexSet(set);
  S32 best = set[0];
  F32 bestDot = mDot(point[best], direction);
  for (S32 i = 1; i < count; ++i) {
    const F32 d = mDot(point[set[i]], direction);
    if (d > bestDot) {
      bestDot = d;
      best = set[i];
    }
  }
  return point[best];
}

// The triangles of the piece, as indices into point[] with the normal that
// goes with each.
S32 TerrainConvex::triangles(S32 out[2][3], Point3F normals[2]) const
{
  const S32 *set;
  const S32 count = vertexSet(set);
  if (count == 3) {
    for (S32 i = 0; i < 3; ++i)
      out[0][i] = set[i];
    // normal[0] belongs to the halfA triangle and normal[1] to the other, in the same order as the
    // rows of the vertex sets.
    normals[0] = normal[halfA ? 0 : 1];
    return 1;
  }
  if (split45) {
    const S32 tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    memcpy(out, tris, sizeof(tris));
  } else {
    const S32 tris[2][3] = {{0, 1, 3}, {1, 2, 3}};
    memcpy(out, tris, sizeof(tris));
  }
  normals[0] = normal[0];
  normals[1] = normal[1];
  return 2;
}

void TerrainConvex::getFeatures(const MatrixF &mat, const Point3F &, ConvexFeature *feature)
{
  const S32 *set;
  const S32 count = vertexSet(set);
  const S32 base = feature->mVertexList.size();
  // Maps a corner number to its place in the feature's vertex list, which may already hold other
  // vertices. With base 10 and the set {0, 2, 3} it becomes {10, -1, 11, 12}; the -1 is not looked
  // up, since triangles() draws on the same set.
  S32 map[4] = {-1, -1, -1, -1};
  for (S32 i = 0; i < count; ++i) {
    Point3F p;
    mat.mulP(point[set[i]], p);
    feature->mVertexList.push_back(p);
    map[set[i]] = base + i;
  }
  S32 tris[2][3];
  Point3F normals[2];
  const S32 n = triangles(tris, normals);
  for (S32 t = 0; t < n; ++t) {
    for (S32 e = 0; e < 3; ++e) {
      ConvexFeature::Edge edge;
      edge.vertex[0] = map[tris[t][e]];
      edge.vertex[1] = map[tris[t][(e + 1) % 3]];
      // The two triangles of a whole square run along their diagonal in opposite directions, so
      // both directions are compared. That leaves five edges instead of six.
      bool seen = false;
      for (const ConvexFeature::Edge &old : feature->mEdgeList)
        seen = seen || (old.vertex[0] == edge.vertex[1] && old.vertex[1] == edge.vertex[0]) ||
               (old.vertex[0] == edge.vertex[0] && old.vertex[1] == edge.vertex[1]);
      if (!seen)
        feature->mEdgeList.push_back(edge);
    }
    ConvexFeature::Face face;
    mat.mulV(normals[t], face.normal);
    face.normal.normalize();
    for (S32 v = 0; v < 3; ++v)
      face.vertex[v] = map[tris[t][v]];
    feature->mFaceList.push_back(face);
  }
  feature->material = 0;
  feature->object = mObject;
}

void TerrainConvex::getPolyList(AbstractPolyList *list)
{
  // The corners are kept in terrain-local space, so the list needs the object's transform and
  // scale before the first addPoint.
  list->setTransform(&mObject->getTransform(), mObject->getScale());
  list->setObject(mObject);
  S32 tris[2][3];
  Point3F normals[2];
  const S32 n = triangles(tris, normals);
  U32 index[4];
  const S32 *set;
  const S32 count = vertexSet(set);
  for (S32 i = 0; i < count; ++i)
    index[set[i]] = list->addPoint(point[set[i]]);
  for (S32 t = 0; t < n; ++t) {
    // Doubling the id leaves room for the triangle number: a whole square with id 5 gives the keys
    // 10 and 11.
    list->begin(0, squareId * 2 + U32(t));
    for (S32 v = 0; v < 3; ++v)
      list->vertex(index[tris[t][v]]);
    list->setPlaneFromVertices(index[tris[t][0]], index[tris[t][1]], index[tris[t][2]]);
    list->end();
  }
}

// box was already brought to world space in buildConvex, so the matrix and scale passed in are not
// applied again.
Box3F TerrainConvex::getTransformedBox(const MatrixF &, const Point3F &) const { return box; }
Box3F TerrainConvex::getWorldBox() const { return box; }

// ---- the block's queries ----

void TerrainBlock::releaseConvexes()
{
  // The ring also holds other blocks' pieces, hence the owner test. The successor is read first
  // because the piece's links are gone once it is deleted.
  Convex &list = terrainConvexList();
  for (Convex *piece = list.mNext; piece != &list;) {
    Convex *next = piece->mNext;
    if (piece->getObject() == this)
      delete piece;
    piece = next;
  }
}

// Turns a world box into a half-open range of squares and a height range in the file's units of
// 1/32. Returns false, with q possibly unset, when there is no file, the box lies wholly below
// -0.5 or above the highest terrain, or no square is left.
bool TerrainBlock::beginBoxQuery(const Box3F &worldBox, bool clampToBlock, BoxQuery &q) const
{
  if (!mFile || worldBox.max.z < -0.5f ||
      worldBox.min.z > mFile->findSquare(TerrainFile::MaxLevel, 0, 0)->maxHeight / 32.0f)
    return false;
  Box3F box = worldBox;
  mWorldToObj.mul(box);
  const F32 s = F32(mSquareSize);
  // Rounding outward takes in partly covered squares: with squares of 8, a box from 10 to 20 gives
  // x0 = 1 and x1 = 3, so squares 1 and 2.
  q.x0 = S32(std::floor(box.min.x / s));
  q.y0 = S32(std::floor(box.min.y / s));
  q.x1 = S32(std::ceil(box.max.x / s));
  q.y1 = S32(std::ceil(box.max.y / s));
  if (clampToBlock && !mTile) {
    q.x0 = std::max(q.x0, 0), q.y0 = std::max(q.y0, 0);
    q.x1 = std::min(q.x1, 256), q.y1 = std::min(q.y1, 256);
  }
  const F32 top = box.max.z * 32.0f, bottom = box.min.z * 32.0f;
  // Limited to the U16 range before the cast, as converting a float outside it is undefined. A top
  // of 12.5 becomes 400.
  q.heightMax = U16(top >= 65535.0f ? 65535.0f : (top < 0.0f ? 0.0f : top));
  q.heightMin = bottom < 0.0f ? U16(0) : U16(bottom >= 65535.0f ? 65535.0f : bottom);
  return q.x0 < q.x1 && q.y0 < q.y1;
}

// The square if the query must look at it, else null. The empty flag counts only inside the 256 x
// 256 block, so repeats of an empty square outside it are still used. Touching heights count: a
// square with minHeight 400 passes a heightMax of 400.
const TerrainSquare *TerrainBlock::usedSquare(const BoxQuery &q, S32 x, S32 y) const
{
  const TerrainSquare *sq = mFile->findSquare(0, x, y);
  const bool inside = x >= 0 && x < 256 && y >= 0 && y < 256;
  if ((sq->flags & TerrainSquare::SquareEmpty) && inside)
    return nullptr;
  if (sq->minHeight > q.heightMax || sq->maxHeight < q.heightMin)
    return nullptr;
  return sq;
}

// Adds two triangles for every used square and returns whether there was one. Corners shared by
// neighbouring squares are added to the list once, by remembering their indices for the current
// row of corners and the next.
bool TerrainBlock::buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &)
{
  BoxQuery q;
  if (!beginBoxQuery(box, true, q))
    return false;
  polyList->setTransform(&mObjToWorld, mObjScale);
  polyList->setObject(this);
  // Two rows of corner indices, sized to the box (every width is walked);
  // a small box's rows stay on the stack.
  const S32 width = q.x1 - q.x0 + 1;
  S32 stackRows[2][64];
  std::vector<S32> large;
  S32 *current = stackRows[0], *next = stackRows[1];
  if (width > 64) {
    large.resize(size_t(width) * 2);
    current = large.data();
    next = current + width;
  }
  std::fill(current, current + width, -1);
  std::fill(next, next + width, -1);
  // A corner's height as getHeight gives it: the file's at its grid point,
  // while the corner's coordinates are exact.
  const F32 s = F32(mSquareSize);
  const S32 reach = std::max(std::max(std::abs(q.x0), std::abs(q.x1)), std::max(std::abs(q.y0), std::abs(q.y1)));
  // Up to 2^24 a 32-bit float holds every whole number exactly. With squares of 8 that allows a
  // reach below 2097152; beyond it the height is looked up by position instead.
  const bool onGrid = F32(reach) * s < 16777216.0f;
  auto corner = [&](S32 *row, S32 x, S32 y) {
    S32 &index = row[x - q.x0];
    // -1 marks a corner not added yet. Adding on first use keeps corners that touch no used square
    // out of the list.
    if (index < 0) {
      const F32 h = onGrid ? F32(mFile->getHeight(x, y)) / 32.0f : getHeight(F32(x) * s, F32(y) * s);
      index = S32(polyList->addPoint(Point3F(F32(x) * s, F32(y) * s, h)));
    }
    return U32(index);
  };
  bool any = false;
  for (S32 y = q.y0; y < q.y1; ++y) {
    if (y != q.y0) { // the former next row is now the current one
      // The swap carries the shared corners' indices over. Without the fill, corners of row y + 1
      // would reuse points of the row two below them.
      std::swap(current, next);
      std::fill(next, next + width, -1);
    }
    for (S32 x = q.x0; x < q.x1; ++x) {
      const TerrainSquare *sq = usedSquare(q, x, y);
      if (!sq)
        continue;
      any = true;
      const U32 v[4] = {corner(current, x, y), corner(next, x, y + 1), corner(next, x + 1, y + 1),
                        corner(current, x + 1, y)};
      const U32 material = mFile->materialMap[TerrainFile::pointIndex(x, y)].index;
      // Coordinates wrap to 0-255, so repeats of a square share its keys. Square (2, 3) gives
      // (131072 + 3) x 2 = 262150, and its second triangle 262151.
      const U32 key = (U32(x & 255) << 16 | U32(y & 255)) * 2;
      static const S32 split[2][3] = {{0, 1, 2}, {0, 2, 3}};
      static const S32 other[2][3] = {{1, 2, 3}, {1, 3, 0}};
      const S32(*tris)[3] = (sq->flags & TerrainSquare::SquareSplit) ? split : other;
      for (S32 t = 0; t < 2; ++t) {
        polyList->begin(material, key + U32(t));
        for (S32 i = 0; i < 3; ++i)
          polyList->vertex(v[tris[t][i]]);
        polyList->setPlaneFromVertices(v[tris[t][0]], v[tris[t][1]], v[tris[t][2]]);
        polyList->end();
      }
    }
  }
  return any;
}

// Makes sure the caller's working list holds a piece for every used square in the box: one for a
// square whose surface is convex, two linked halves otherwise. Squares already in the list are
// left alone, so repeated queries do not pile up duplicates.
void TerrainBlock::buildConvex(const Box3F &box, Convex *convex)
{
  terrainConvexList().collectGarbage();
  BoxQuery q;
  if (!beginBoxQuery(box, true, q))
    return;
  const F32 s = F32(mSquareSize);
  for (S32 y = q.y0; y < q.y1; ++y)
    for (S32 x = q.x0; x < q.x1; ++x) {
      const TerrainSquare *sq = usedSquare(q, x, y);
      if (!sq)
        continue;
      // The mask keeps a negative y from spilling into the x half: (1, -1) gives 0x1ffff, where an
      // unmasked sum would wrap round to 0xffff.
      const U32 id = (U32(x) << 16) + (U32(y) & 0xffff);
      bool have = false;
      CollisionWorkingList &wl = convex->getWorkingList();
      // The type is tested before the cast because the list can hold other kinds of convex, and
      // the object because two blocks can use the same ids. Finding one half is enough, as both
      // halves are added together.
      for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl && !have; itr = itr->wLink[0])
        if (itr->mConvex->getType() == TerrainConvexType && itr->mConvex->getObject() == this &&
            static_cast<TerrainConvex *>(itr->mConvex)->squareId == id)
          have = true;
      if (have)
        continue;
      TerrainConvex *piece = new TerrainConvex;
      piece->mObject = this;
      piece->halfA = true;
      piece->squareId = id;
      piece->material = mFile->materialMap[TerrainFile::pointIndex(x, y)].index;
      piece->split45 = (sq->flags & TerrainSquare::SquareSplit) != 0;
      // The box is moved to world space while the corners below stay terrain-local;
      // getTransformedBox and getPolyList rely on that difference.
      Box3F local(F32(x) * s, F32(y) * s, sq->minHeight / 32.0f, F32(x) * s + s, F32(y) * s + s,
                  sq->maxHeight / 32.0f);
      mObjToWorld.mul(local);
      piece->box = local;
      // This order must match the corner numbers in the vertex sets, or the triangles and their
      // normals no longer belong together.
      const S32 cx[4] = {x, x, x + 1, x + 1}, cy[4] = {y, y + 1, y + 1, y};
      for (S32 i = 0; i < 4; ++i)
        piece->point[i].set(F32(cx[i]) * s, F32(cy[i]) * s, getHeight(F32(cx[i]) * s, F32(cy[i]) * s));
      const Point3F *p = piece->point;
      bool isConvex;
      if (piece->split45) {
        // The factors are ordered so that both normals point up, away from the ground.
        piece->normal[0] = mCross(p[0] - p[1], p[2] - p[1]);
        piece->normal[1] = mCross(p[2] - p[3], p[0] - p[3]);
        piece->normal[0].normalize();
        piece->normal[1].normalize();
        // Convex when the fourth corner is on or below the first triangle's plane. With corners 0,
        // 1 and 2 at height 0 and squares of 8, corner 3 at 4 gives a dot product of 4, a valley
        // that needs two pieces; at -4 it is a ridge and one piece will do.
        isConvex = mDot(p[3] - p[1], piece->normal[0]) <= 0.0f;
      } else {
        piece->normal[0] = mCross(p[3] - p[0], p[1] - p[0]);
        piece->normal[1] = mCross(p[1] - p[2], p[3] - p[2]);
        piece->normal[0].normalize();
        piece->normal[1].normalize();
        isConvex = mDot(p[2] - p[0], piece->normal[0]) <= 0.0f;
      }
      terrainConvexList().linkConvex(piece);
      convex->addToWorkingList(piece);
      if (!isConvex) {
        TerrainConvex *other = new TerrainConvex(*piece);
        other->halfA = false;
        // Setting alternate is what turns the first piece from a whole square into a half, so the
        // links must go both ways; a half without one would count as the whole square.
        piece->alternate = other;
        other->alternate = piece;
        terrainConvexList().linkConvex(other);
        convex->addToWorkingList(other);
      }
    }
}

// info is written only on a hit. Its t is the fraction of the way from start to end.
bool TerrainBlock::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  F32 t;
  Point3F normal;
  if (!castRayTerrain(start, end, t, normal, false))
    return false;
  info->t = t;
  info->normal = normal;
  info->object = this;
  return true;
}

namespace {

// The node is built in the allocator's memory and so lives as long as that does; it must not be
// deleted singly. A null child stands for empty space.
CollisionTreeNode *newNode(DataChunker *allocator, const PlaneF &plane, CollisionTreeNode *back,
                           CollisionTreeNode *front, S32 material = 0)
{
  CollisionTreeNode *node = new (allocator->alloc(sizeof(CollisionTreeNode))) CollisionTreeNode;
  node->plane = plane;
  node->back = back;
  node->front = front;
  node->material = material;
  return node;
}

} // namespace

// Builds a plane tree of the ground under the box: a small tree per square, squares joined into
// rows by planes across x, and rows joined by planes across y. Returns null when no square is
// used.
CollisionTreeNode *TerrainBlock::buildCollisionTree(DataChunker *allocator, const Box3F &box)
{
  BoxQuery q;
  if (!allocator || !beginBoxQuery(box, false, q))
    return nullptr;
  const F32 fs = F32(mSquareSize);
  auto height = [&](S32 x, S32 y) { return F32(mFile->getHeight(x, y)) / 32.0f; };
  // One square: solid below its triangles (the back side of their planes).
  auto squareTree = [&](S32 x, S32 y) -> CollisionTreeNode * {
    const TerrainSquare *sq = usedSquare(q, x, y);
    if (!sq)
      return nullptr;
    const F32 h00 = height(x, y), h10 = height(x + 1, y), h01 = height(x, y + 1), h11 = height(x + 1, y + 1);
    CollisionTreeNode *leaf = new (allocator->alloc(sizeof(CollisionTreeNode))) CollisionTreeNode;
    leaf->material = mFile->materialMap[TerrainFile::pointIndex(x, y)].index;
    // ref lies on the diagonal and so on both triangles. n1 belongs to the first triangle, n2 to
    // the second, and fourth is the corner the first one lacks. The divider points toward fourth,
    // which puts the first triangle behind it and the second in front.
    Point3F ref, fourth, n1, n2, divider;
    if (sq->flags & TerrainSquare::SquareSplit) {
      ref.set(F32(x) * fs, F32(y) * fs, h00);
      fourth.set(F32(x) * fs, F32(y + 1) * fs, h01);
      n1.set(h00 - h10, h10 - h11, fs);
      n2.set(h01 - h11, h00 - h01, fs);
      divider.set(-fs, fs, 0.0f);
    } else {
      ref.set(F32(x + 1) * fs, F32(y) * fs, h10);
      fourth.set(F32(x) * fs, F32(y) * fs, h00);
      n1.set(h01 - h11, h10 - h11, fs);
      n2.set(h00 - h10, h00 - h01, fs);
      divider.set(-fs, -fs, 0.0f);
    }
    const PlaneF first(ref, n1);
    CollisionTreeNode *tree = newNode(allocator, first, leaf, nullptr);
    // If the fourth corner lies on the first plane the square is flat, and that one plane
    // describes it. Otherwise the divider chooses between two planes, which share the leaf.
    if (first.distToPlane(fourth) != 0.0f) {
      CollisionTreeNode *second = newNode(allocator, PlaneF(ref, n2), leaf, nullptr);
      tree = newNode(allocator, PlaneF(ref, divider), tree, second);
    }
    // Only boxes reaching down to the square's lowest point need an underside. It faces down, half
    // a unit below that point: minHeight 320 puts it at 9.5, and a point at 9 comes out in front,
    // in empty space.
    if (F32(q.heightMin) - 0.5f <= F32(sq->minHeight)) {
      const F32 floorZ = F32(sq->minHeight) / 32.0f - 0.5f;
      tree = newNode(allocator, PlaneF(0.0f, 0.0f, -1.0f, floorZ), tree, nullptr);
    }
    return tree;
  };
  CollisionTreeNode *root = nullptr;
  for (S32 y = q.y0; y < q.y1; ++y) {
    CollisionTreeNode *row = nullptr;
    for (S32 x = q.x0; x < q.x1; ++x) {
      CollisionTreeNode *square = squareTree(x, y);
      // Equal only when both are null, where there is nothing to separate. A null square after a
      // used one still gets a node, as the plane ends the earlier ground at its edge; for x = 3
      // and squares of 8 that is at 24.
      if (square != row)
        row = x == q.x0 ? square : newNode(allocator, PlaneF(1.0f, 0.0f, 0.0f, -F32(x) * fs), row, square);
    }
    // The same join across y: earlier rows behind the plane, the new row in front. The first row
    // becomes the root without a plane.
    if (row != root)
      root = y == q.y0 ? row : newNode(allocator, PlaneF(0.0f, 1.0f, 0.0f, -F32(y) * fs), root, row);
  }
  return root;
}
