/*
 * Builds a box as volume 0 and cuts it down a collision tree into one convex piece per leaf
 * reached. intersect splits an edge list at each node's plane into a front and a back list, and a
 * list that arrives at a leaf becomes a new volume. Volumes share the vertex, face and edge lists
 * and link their edges by index; a cut only appends, so older lists stay valid. buildBox must run
 * first, since intersect does nothing without a volume.
 */
#include "collision/polytope.h"

#include "platform/platformGL.h"
#include "platform/glCalls.h"

Polytope::Polytope()
{
  mEdgeList.reserve(100);
  mFaceList.reserve(200);
  mVertexList.reserve(100);
  mVolumeList.reserve(20);
}

void Polytope::buildBox(const MatrixF &transform, const Box3F &box)
{
  Point3F p0;
  transform.mulP(box.min, p0);
  Point3F xv, yv, zv;
  transform.getColumn(0, xv);
  transform.getColumn(1, yv);
  transform.getColumn(2, zv);
  xv *= box.max.x - box.min.x;
  yv *= box.max.y - box.min.y;
  zv *= box.max.z - box.min.z;

  const Point3F points[8] = {p0,      p0 + yv,      p0 + xv + yv,      p0 + xv,
                             p0 + zv, p0 + yv + zv, p0 + xv + yv + zv, p0 + xv + zv};
  mVertexList.setSize(8);
  for (S32 i = 0; i < 8; i++) {
    mVertexList[i].point = points[i];
    mVertexList[i].side = 0;
  }

  mFaceList.setSize(6);
  mFaceList[0].plane.set(points[0], -xv);
  mFaceList[1].plane.set(points[2], yv);
  mFaceList[2].plane.set(points[2], xv);
  mFaceList[3].plane.set(points[0], -yv);
  mFaceList[4].plane.set(points[0], -zv);
  mFaceList[5].plane.set(points[4], zv);
  for (Face &face : mFaceList) {
    face.original = 1;
    // Vertex 0 lies below any vertexMark a later cut takes, so it reads as not yet crossed in that
    // cut.
    face.vertex = 0;
  }

  mEdgeList.setSize(12);
  for (S32 i = 0; i < 4; i++) {
    // Side face i gives its low edge, its high edge and the upright at corner i, which it shares
    // with the previous side p. For i = 1 these are 1-2 on faces 1 and 4, 5-6 on faces 1 and 5,
    // and 1-5 on faces 1 and 0.
    const S32 n = (i + 1) % 4, p = (i + 3) % 4;
    Edge *e = &mEdgeList[3 * i];
    e[0].vertex[0] = i, e[0].vertex[1] = n, e[0].face[0] = i, e[0].face[1] = 4;
    e[1].vertex[0] = i + 4, e[1].vertex[1] = n + 4, e[1].face[0] = i, e[1].face[1] = 5;
    e[2].vertex[0] = i, e[2].vertex[1] = i + 4, e[2].face[0] = i, e[2].face[1] = p;
  }
  for (S32 i = 0; i < 12; i++)
    mEdgeList[i].next = i + 1 < 12 ? i + 1 : -1;

  // Shrinking to one volume also drops the pieces of an earlier intersect.
  mVolumeList.setSize(1);
  mVolumeList[0].edgeList = 0;
  mVolumeList[0].material = -1;
  mVolumeList[0].object = nullptr;
  sideCount = 0;
}

bool Polytope::splitEdge(const PlaneF &plane, const Point3F &a, const Point3F &b)
{
  const F32 d = mDot(plane, b - a);
  if (d == 0.0f)
    return false;
  // For the plane x = 2 (d = -2) and an edge from x = 0 to x = 8, t is 2 / 8 = 0.25. The new
  // vertex is last in the list, where intersect picks it up.
  const F32 t = -(mDot(plane, a) + plane.d) / d;
  Vertex v;
  v.point = a + (b - a) * t;
  v.side = 0;
  mVertexList.push_back(v);
  return true;
}

void Polytope::intersect(SceneObject *object, const CollisionTreeNode *root)
{
  if (!root || mVolumeList.empty())
    return;
  struct StackEntry {
    S32 edgeList;
    const CollisionTreeNode *node;
  };
  Vector<StackEntry> stack;
  stack.push_back({mVolumeList[0].edgeList, root});

  while (!stack.empty()) {
    const StackEntry entry = stack.last();
    stack.decrement();
    const CollisionTreeNode *node = entry.node;
    // A node without children is a leaf. A node with one child is still split, and the piece on
    // its childless side is dropped.
    if (!node->front && !node->back) {
      Volume volume;
      volume.edgeList = entry.edgeList;
      volume.material = node->material;
      volume.object = object;
      mVolumeList.push_back(volume);
      continue;
    }

    const S32 faceA = mFaceList.size();
    Face a, b;
    // The cut gives each piece a new face. The front piece lies on the positive side, so its
    // outward plane is the node's plane negated; the back piece takes the plane as it is.
    a.plane.set(-node->plane.x, -node->plane.y, -node->plane.z, -node->plane.d);
    b.plane = node->plane;
    mFaceList.push_back(a);
    mFaceList.push_back(b);
    const S32 faceB = faceA + 1;
    sideCount++;
    // Each cut has its own pair of side marks, so old ones need no clearing. The third cut uses 6
    // for front and 7 for back, and a vertex still marked 5 from the second is below 6 and gets
    // classified again.
    const S32 base = 2 * sideCount;
    const S32 vertexMark = mVertexList.size();
    S32 frontList = -1, backList = -1;

    auto pushEdge = [&](S32 &list, S32 v0, S32 v1, S32 f0, S32 f1) {
      Edge edge;
      edge.vertex[0] = v0, edge.vertex[1] = v1;
      edge.face[0] = f0, edge.face[1] = f1;
      edge.next = list;
      mEdgeList.push_back(edge);
      list = mEdgeList.size() - 1;
    };

    for (S32 e = entry.edgeList; e >= 0; e = mEdgeList[e].next) {
      // A copy, because pushEdge can move the storage of mEdgeList while the edge is still in use.
      const Edge edge = mEdgeList[e];
      for (S32 k = 0; k < 2; k++) {
        Vertex &v = mVertexList[edge.vertex[k]];
        // Several edges share a vertex, and the mark makes them agree on its side. A point exactly
        // on the plane counts as front.
        if (v.side < base)
          v.side = node->plane.distToPlane(v.point) >= 0.0f ? base : base + 1;
      }
      const S32 side0 = mVertexList[edge.vertex[0]].side, side1 = mVertexList[edge.vertex[1]].side;
      if (side0 == side1) {
        pushEdge(side0 == base ? frontList : backList, edge.vertex[0], edge.vertex[1], edge.face[0], edge.face[1]);
        continue;
      }
      const Point3F pa = mVertexList[edge.vertex[0]].point, pb = mVertexList[edge.vertex[1]].point;
      if (!splitEdge(node->plane, pa, pb))
        continue;
      const S32 x = mVertexList.size() - 1;
      const S32 frontVertex = side0 == base ? edge.vertex[0] : edge.vertex[1];
      const S32 backVertex = side0 == base ? edge.vertex[1] : edge.vertex[0];
      pushEdge(frontList, frontVertex, x, edge.face[0], edge.face[1]);
      pushEdge(backList, backVertex, x, edge.face[0], edge.face[1]);
      for (S32 k = 0; k < 2; k++) {
        const S32 f = edge.face[k];
        // The plane crosses a convex face at two of its edges. The first crossing is remembered in
        // the face; the second joins it to x with an edge along the cut, which both pieces get,
        // each bordering its own new face. Without these edges the pieces would be open at the
        // cut.
        if (mFaceList[f].vertex < vertexMark) {
          mFaceList[f].vertex = x;
        } else {
          const S32 fv = mFaceList[f].vertex;
          pushEdge(frontList, fv, x, f, faceA);
          pushEdge(backList, fv, x, f, faceB);
        }
      }
    }

    if (node->front && frontList >= 0)
      stack.push_back({frontList, node->front});
    if (node->back && backList >= 0)
      stack.push_back({backList, node->back});
  }
}

void Polytope::render()
{
  if (mVertexList.empty())
    return;
  // The stride is the whole Vertex, which steps over side; point is its first member, so the
  // list's address serves as the position pointer.
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), mVertexList.address());
  glEnableClientState(GL_VERTEX_ARRAY);
  for (S32 v = 0; v < mVolumeList.size(); v++) {
    // Volume 0, the uncut box, is grey and the pieces are white.
    if (v == 0)
      glColor3f(0.5f, 0.5f, 0.5f);
    else
      glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    for (S32 e = mVolumeList[v].edgeList; e >= 0; e = mEdgeList[e].next) {
      glArrayElement(mEdgeList[e].vertex[0]);
      glArrayElement(mEdgeList[e].vertex[1]);
    }
    glEnd();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}
