/*
 * Turns a transformed box into corner points, outward planes and edges, and draws a polyhedron
 * with OpenGL lines. buildBox fills the three lists, whose entries refer to each other only by
 * index, and both render forms read them. One render draws the edges and a short normal on each
 * face; the other draws the walls swept out when the volume moves along a vector.
 */
#include "collision/polyhedron.h"

#include "platform/platformGL.h"
#include "platform/glCalls.h"

namespace {

// ORDER: the edge table below names these planes and points.
const S32 BoxEdges[12][4] = {
  // first face, second face, first vertex, second vertex
  {0, 4, 0, 1}, {5, 0, 4, 5}, {3, 0, 0, 4}, {1, 4, 1, 2}, {5, 1, 5, 6}, {0, 1, 1, 5},
  {2, 4, 2, 3}, {5, 2, 6, 7}, {1, 2, 2, 6}, {3, 4, 3, 0}, {5, 3, 7, 4}, {2, 3, 3, 7},
};

} // namespace

void Polyhedron::buildBox(const MatrixF &transform, const Box3F &box)
{
  Point3F p0;
  transform.mulP(box.min, p0);
  Point3F xv, yv, zv;
  transform.getColumn(0, xv);
  transform.getColumn(1, yv);
  transform.getColumn(2, zv);
  // Scaled by the box's extents, the matrix columns become full edge vectors, so each corner is p0
  // plus a sum of them.
  xv *= box.max.x - box.min.x;
  yv *= box.max.y - box.min.y;
  zv *= box.max.z - box.min.z;

  // Points 0 to 3 go round the low z face and 4 to 7 repeat them shifted by zv, the numbering
  // BoxEdges relies on.
  pointList.setSize(8);
  pointList[0] = p0;
  pointList[1] = p0 + yv;
  pointList[2] = p0 + xv + yv;
  pointList[3] = p0 + xv;
  pointList[4] = p0 + zv;
  pointList[5] = p0 + yv + zv;
  pointList[6] = p0 + xv + yv + zv;
  pointList[7] = p0 + xv + zv;

  planeList.setSize(6);
  planeList[0].set(pointList[0], -xv);
  planeList[1].set(pointList[2], yv);
  planeList[2].set(pointList[2], xv);
  planeList[3].set(pointList[0], -yv);
  planeList[4].set(pointList[0], -zv);
  planeList[5].set(pointList[4], zv);

  edgeList.setSize(12);
  for (S32 i = 0; i < 12; i++) {
    edgeList[i].face[0] = BoxEdges[i][0];
    edgeList[i].face[1] = BoxEdges[i][1];
    edgeList[i].vertex[0] = BoxEdges[i][2];
    edgeList[i].vertex[1] = BoxEdges[i][3];
  }
}

void Polyhedron::render()
{
  if (pointList.empty())
    return;
  glVertexPointer(3, GL_FLOAT, sizeof(Point3F), pointList.address());
  glEnableClientState(GL_VERTEX_ARRAY);
  glColor3f(1.0f, 0.0f, 1.0f);
  for (const Edge &edge : edgeList) {
    glBegin(GL_LINES);
    glArrayElement(edge.vertex[0]);
    glArrayElement(edge.vertex[1]);
    glEnd();
  }
  glColor3f(1.0f, 1.0f, 1.0f);
  for (S32 p = 0; p < planeList.size(); p++) {
    Point3F sum(0.0f, 0.0f, 0.0f);
    U32 count = 0;
    // A corner of a closed face ends two of its edges, so it is added twice and the mean is still
    // that of the corners: a box face sums 8 points from 4 edges.
    for (const Edge &edge : edgeList) {
      if (edge.face[0] == p || edge.face[1] == p) {
        sum += pointList[edge.vertex[0]] + pointList[edge.vertex[1]];
        count += 2;
      }
    }
    // A plane that no edge names would divide by zero below.
    if (!count)
      continue;
    const Point3F centre = sum / F32(count);
    const Point3F tip = centre + planeList[p] * 0.2f;
    glBegin(GL_LINES);
    glVertex3fv(&centre.x);
    glVertex3fv(&tip.x);
    glEnd();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

void Polyhedron::render(const Point3F &vec, F32 time)
{
  bool facing[32];
  const S32 planeCount = planeList.size() < 32 ? planeList.size() : 32;
  // A face leads the sweep when its normal points along vec. For an untransformed box moved along
  // +X only face 2 leads, so just its four edges draw walls.
  for (S32 p = 0; p < planeCount; p++)
    facing[p] = mDot(planeList[p], vec) > 0.0f;
  for (const Edge &edge : edgeList) {
    const bool a = edge.face[0] < planeCount && facing[edge.face[0]];
    const bool b = edge.face[1] < planeCount && facing[edge.face[1]];
    if (!a && !b)
      continue;
    const Point3F &v1 = pointList[edge.vertex[0]], &v2 = pointList[edge.vertex[1]];
    const Point3F v3 = v2 + vec, v4 = v1 + vec;
    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_LINE_LOOP);
    glVertex3fv(&v1.x);
    glVertex3fv(&v2.x);
    glVertex3fv(&v3.x);
    glVertex3fv(&v4.x);
    glEnd();
    // time is a fraction of vec: 0.5 marks the edge halfway along the wall, and above 1 no mark is
    // drawn.
    if (time <= 1.0f) {
      const Point3F t1 = v1 + vec * time, t2 = v2 + vec * time;
      glColor3f(0.5f, 0.5f, 0.0f);
      glBegin(GL_LINES);
      glVertex3fv(&t1.x);
      glVertex3fv(&t2.x);
      glEnd();
    }
  }
}
