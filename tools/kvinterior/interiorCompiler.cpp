/*
 * Turns a parsed brush map into an interior resource. The inputs are checked and the brushes
 * scaled, then sorted into the main body, moving parts, force fields and triggers. Each body is
 * compiled in a fixed order: surfaces, a BSP tree over brush fragments, zones flooded through the
 * empty leaves, the stored tree, zone lists, collision hulls and light maps, with later steps
 * reading the indices and zones left by earlier ones. A hard limit sets the error text and stops
 * at once; mistakes in the map are collected as diagnostics, and an error among them makes the
 * result null at the end.
 */
#include "kvinterior/interiorCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/forceField.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRes.h"
#include "interior/interiorSubObject.h"
#include "platform/platform.h"

namespace {

using Winding = std::vector<Point3F>;

// Grid steps for finding equal planes: normals that round to the same multiple of 0.00001 and
// distances that round to the same multiple of 0.001 share one stored plane.
constexpr F32 PlaneNormalEpsilon = 1e-5f;
constexpr F32 PlaneDistEpsilon = 1e-3f;
// A point nearer to a plane than this counts as lying on it when fragments are sorted to its
// sides.
constexpr F32 SideEpsilon = 0.01f;

PlaneF negate(const PlaneF &p) { return PlaneF(-p.x, -p.y, -p.z, -p.d); }

// Gives a square of side 2 * size on the plane, centred on the plane's point nearest the origin,
// to be cut down by clipBack. A plane holds n.x + d = 0 with a unit normal, so (0, 0, 1, -5) is
// centred at (0, 0, 5). Near-vertical normals take the x axis as helper, since the cross product
// with z would be close to zero.
Winding baseWinding(const PlaneF &p, F32 size)
{
  Point3F n(p.x, p.y, p.z);
  Point3F up = std::fabs(n.z) > 0.9f ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
  Point3F u = mCross(up, n);
  u.normalize();
  Point3F v = mCross(n, u);
  Point3F o = n * -p.d;
  u *= size, v *= size;
  return {o - u - v, o + u - v, o + u + v, o - u + v};
}

// Keeps the part with plane(x) <= 0.
void clipBack(Winding &w, const PlaneF &p)
{
  Winding out;
  for (size_t i = 0; i < w.size(); i++) {
    const Point3F &a = w[i], &b = w[(i + 1) % w.size()];
    F32 da = p.distToPlane(a), db = p.distToPlane(b);
    // Points up to 0.001 in front are kept as if on the plane, so a polygon lying in the plane
    // survives being clipped by it or by its negation. If every point is farther in front, the
    // winding comes out empty.
    if (da <= SideEpsilon * 0.1f)
      out.push_back(a);
    // An edge that crosses gets a new corner where the distance is zero: da = -1 and db = 3 give a
    // + (b - a) * 0.25. The size test keeps the division away from a vanishing difference.
    if ((da > SideEpsilon * 0.1f) != (db > SideEpsilon * 0.1f) && std::fabs(da - db) > 1e-9f)
      out.push_back(a + (b - a) * (da / (da - db)));
  }
  w.swap(out);
}

// The vertices of the convex region plane(x) <= 0 for every plane.
std::vector<Point3F> regionPoints(const std::vector<PlaneF> &planes, F32 size)
{
  // Each plane's square is clipped by all the other planes, and what remains is one face of the
  // region. A corner is therefore repeated by every face that meets there, and an empty region
  // gives no points. The size must be well beyond the region, or the square's own edges would show
  // up as corners.
  std::vector<Point3F> pts;
  for (size_t i = 0; i < planes.size(); i++) {
    Winding w = baseWinding(planes[i], size);
    for (size_t j = 0; j < planes.size() && w.size() >= 3; j++)
      if (j != i)
        clipBack(w, planes[j]);
    if (w.size() >= 3)
      pts.insert(pts.end(), w.begin(), w.end());
  }
  return pts;
}

// A face plane of a fragment. It is marked used once the tree has split on that plane above the
// fragment, in either direction, and is then no longer offered as a splitter.
struct Side {
  PlaneF plane;
  bool used = false;
};

// The part of one brush that lies in the tree region being built. The sides bound it and the
// points are its corners, which decide on which side of a splitter it falls.
struct Fragment {
  U32 brush;
  bool portal;
  std::vector<Side> sides;
  std::vector<Point3F> points;
};

struct TLeaf {
  bool solid = false;
  bool portal = false;
  std::vector<U32> brushes; // solid: brushes whose surfaces bound it
  // Set when the leaf's region touches the world box or has no measurable volume; such open leaves
  // seed zone 0.
  bool outside = false;
  // Stays -1 until floodZones; solid leaves keep it.
  S32 zone = -1;
  S32 portalBrush = -1; // the portal brush that holds an empty leaf
};

struct TNode {
  U16 plane; // with flip bit
  // Leaf numbers are shifted by one so that leaf 0 can be told from node 0: child -1 is leaf 0 and
  // child -3 is leaf 2.
  S32 front, back; // >= 0 node, < 0 leaf -(index + 1)
};

// Holds references to the map, the options and the error text, so these must outlive it. It
// compiles several bodies in turn; worldSize and mirrorSurfaces belong to the body being compiled,
// while the diagnostics gather over the whole run.
class Compiler {
public:
  Compiler(InteriorMapResource &map, const InteriorCompilerOptions &o, std::string &error)
      : map(map), opt(o), error(error)
  {
  }

  std::unique_ptr<InteriorResource> run();
  std::vector<InteriorDiagnostic> diagnostics;

private:
  InteriorMapResource &map;
  const InteriorCompilerOptions &opt;
  std::string &error;
  // Half the side of the cube around the current body. compileBody sets it before the tree is
  // built, and the splitting, the flood and the leak rays all take their reach from it.
  F32 worldSize = 1;

  void report(bool isError, U32 line, const std::string &text) { diagnostics.push_back({line, isError, text}); }
  bool hasErrors() const
  {
    for (const auto &d : diagnostics)
      if (d.error)
        return true;
    return false;
  }
  // The line of an entity's property of that key, else of the entity.
  static U32 lineOf(const InteriorMapResource::Entity &e, const char *key)
  {
    for (size_t i = 0; i < e.properties.size() && i < e.propertyLines.size(); i++)
      if (dStricmp(e.properties[i].first, key) == 0)
        return e.propertyLines[i];
    return e.line;
  }
  U32 brushLine(U32 brush) const { return brush < map.brushLines.size() ? map.brushLines[brush] : 0; }
  // Three colour channels within [0, top]; a line and false otherwise.
  bool checkColour(const InteriorMapResource::Entity &e, const char *key, F32 top);
  bool checkInputs();
  bool addForceField(InteriorResource &res, const InteriorMapResource::Entity &e, const std::vector<U32> &brushes);

  // One body being built from a set of brushes.
  struct Body {
    // Not owned. The indices in the maps and leaves of this struct refer to this interior's
    // arrays.
    Interior *in;
    // Numbers of brushes in the whole map, not positions within this body.
    std::vector<U32> solid, portal;
    std::map<std::tuple<S64, S64, S64, S64>, U16> planeIndex;
    std::map<std::tuple<S64, S64, S64>, U32> pointIndex;
    std::vector<TNode> nodes;
    std::vector<TLeaf> leaves;
    // Indexed by the map's brush number. A reference with NullSurfaceFlag points into the null
    // surfaces, one without it into the drawn surfaces.
    std::vector<std::vector<U32>> brushSurfaces; // per brush, its surface refs
    Box3F box;
    struct PortalFace {
      U32 brush;
      PlaneF plane;
      std::vector<Point3F> points;
      S32 zoneFront, zoneBack;
    };
    std::vector<PortalFace> portalFaces;
  };
  void findPortals(Body &b);
  // True when the point is walled in: rays from it meet walls or doorways
  // in almost every direction.
  bool walledIn(const Body &b, const Point3F &p) const;

  bool compileBody(Interior &in, const std::vector<U32> &brushes);
  U16 addPlane(Body &b, const PlaneF &p);
  U32 addPoint(Body &b, const Point3F &p);
  bool buildSurfaces(Body &b);
  S32 buildTree(Body &b, std::vector<Fragment> frags, std::vector<PlaneF> &path, U32 depth);
  S32 leafFor(const Body &b, const Point3F &p) const;
  void floodZones(Body &b);
  bool emitTree(Body &b);
  void buildZoneLists(Body &b);
  void buildHulls(Body &b);
  void buildSecondaryCollision(Interior &in, const std::vector<U32> &brushes);
  bool buildLightMaps(Body &b);
  void addLights(Interior &in);
  void addMirrors(Interior &in);
  void addRecords(InteriorResource &res, const std::map<std::string, std::vector<U32>> &parts);
  Fragment makeFragment(U32 brush, bool portal) const;

  // Filled by buildSurfaces and emptied by addMirrors. The indices belong to the body just
  // compiled, so addMirrors has to run before a next body with mirrors is compiled.
  std::vector<std::pair<U32, F32>> mirrorSurfaces; // surface, opacity
};

U16 Compiler::addPlane(Body &b, const PlaneF &p)
{
  // Looks for the plane and then for its negation, so a plane and its reverse share one entry.
  // With (0, 0, 1, -5) stored as 3, asking for (0, 0, -1, 5) returns 3 with PlaneFlip set. The
  // stored numbers must leave that bit free, which compileBody checks once the last plane is in.
  auto key = [](const PlaneF &q) {
    return std::make_tuple(S64(std::llround(q.x / PlaneNormalEpsilon)), S64(std::llround(q.y / PlaneNormalEpsilon)),
                           S64(std::llround(q.z / PlaneNormalEpsilon)), S64(std::llround(q.d / PlaneDistEpsilon)));
  };
  auto it = b.planeIndex.find(key(p));
  if (it != b.planeIndex.end())
    return it->second;
  it = b.planeIndex.find(key(negate(p)));
  if (it != b.planeIndex.end())
    return U16(it->second ^ Interior::PlaneFlip);
  U16 index = U16(b.in->planes.size());
  b.in->planes.push_back(p);
  b.planeIndex[key(p)] = index;
  return index;
}

U32 Compiler::addPoint(Body &b, const Point3F &p)
{
  // Points that round to the same thousandth of a unit become one, at the position seen first: x
  // of 1.0001 and 1.0004 both give 1000. Faces of touching brushes thus share their corners.
  auto key = std::make_tuple(S64(std::llround(p.x * 1000)), S64(std::llround(p.y * 1000)), S64(std::llround(p.z * 1000)));
  auto it = b.pointIndex.find(key);
  if (it != b.pointIndex.end())
    return it->second;
  U32 index = U32(b.in->points.size());
  b.in->points.push_back({p, 0.0f});
  b.pointIndex[key] = index;
  return index;
}

Fragment Compiler::makeFragment(U32 brush, bool portal) const
{
  Fragment f{brush, portal, {}, {}};
  const ConvexBrush &cb = *map.brushes[brush];
  // One side per face, looked up through the face's plane number; buildTree calls the brush's
  // inside reached when each of these has been split on.
  for (const auto &poly : cb.mFaces.mPolyList)
    f.sides.push_back({cb.mFaces.mPlaneList[poly.plane], false});
  f.points.assign(cb.mFaces.mVertexList.begin(), cb.mFaces.mVertexList.end());
  return f;
}

// Direction is ignored because a plane divides space the same way from either side. The tolerance
// is wider than addPlane's, so nearly equal faces of neighbouring brushes are used up by one
// split.
bool sameOrFlipped(const PlaneF &a, const PlaneF &b)
{
  auto close = [](const PlaneF &p, const PlaneF &q) {
    return std::fabs(p.x - q.x) < 1e-4f && std::fabs(p.y - q.y) < 1e-4f && std::fabs(p.z - q.z) < 1e-4f &&
           std::fabs(p.d - q.d) < 1e-2f;
  };
  return close(a, b) || close(a, negate(b));
}

// Returns 1 when the points lie in front, -1 behind, 0 when they lie on both sides and 2 when none
// is farther than SideEpsilon from the plane, which includes an empty list.
S32 classify(const std::vector<Point3F> &pts, const PlaneF &p)
{
  bool front = false, back = false;
  for (const Point3F &q : pts) {
    F32 d = p.distToPlane(q);
    front |= d > SideEpsilon;
    back |= d < -SideEpsilon;
  }
  return front && back ? 0 : (front ? 1 : (back ? -1 : 2)); // 2: on the plane
}

// Builds the subtree for one region and returns its child code, a node index or -(leaf + 1). The
// fragments come by value because their used flags differ from branch to branch. The path lists
// planes whose back sides enclose the region, so the front branch adds the splitter negated and
// the back branch adds it as it is; on return the path is as the caller left it.
S32 Compiler::buildTree(Body &b, std::vector<Fragment> frags, std::vector<PlaneF> &path, U32 depth)
{
  // A solid fragment whose sides were all split on contains the region.
  TLeaf leaf;
  bool anyUnused = false;
  for (const Fragment &f : frags) {
    bool all = true;
    for (const Side &s : f.sides)
      all &= s.used;
    if (all && !f.portal)
      leaf.solid = true;
    if (all && f.portal) {
      leaf.portal = true;
      leaf.portalBrush = S32(f.brush);
    }
    anyUnused |= !all;
  }
  // A region closes when a solid brush fills it, when no side is left to split on (also with no
  // fragments at all), or when the depth limit cuts the recursion off.
  if (leaf.solid || !anyUnused || depth > 2000) {
    if (leaf.solid) {
      // The leaf collects every solid brush with a fragment in the region, not just the one that
      // fills it, and emitTree later lists the surfaces of them all.
      for (const Fragment &f : frags)
        if (!f.portal && std::find(leaf.brushes.begin(), leaf.brushes.end(), f.brush) == leaf.brushes.end())
          leaf.brushes.push_back(f.brush);
      // Solid wins where a portal brush overlaps a wall.
      leaf.portal = false;
    } else {
      // Where the empty region lies: outside when it reaches the world box.
      std::vector<PlaneF> planes = path;
      // The cube's faces close off regions the path leaves open. With s = 100 the first plane is x
      // = 100, and a region with a corner within 0.01 of any of the six reaches the outside.
      const F32 s = worldSize;
      const PlaneF box[6] = {{1, 0, 0, -s}, {-1, 0, 0, -s}, {0, 1, 0, -s}, {0, -1, 0, -s}, {0, 0, 1, -s}, {0, 0, -1, -s}};
      planes.insert(planes.end(), box, box + 6);
      std::vector<Point3F> pts = regionPoints(planes, s * 4);
      // A region too thin to give a face counts as outside.
      leaf.outside = pts.empty();
      for (const Point3F &p : pts)
        for (const PlaneF &bp : box)
          if (std::fabs(bp.distToPlane(p)) < 0.01f)
            leaf.outside = true;
    }
    b.leaves.push_back(leaf);
    return -S32(b.leaves.size());
  }

  // The splitter: an unused side that splits the fewest fragments, axial first.
  const PlaneF *best = nullptr;
  // Every fragment cut costs 8 and a slanted plane costs 4 more, so a slanted plane that cuts
  // nothing (4) beats an axial one that cuts one fragment (8). Equal scores keep the earlier side,
  // which makes the order of the fragments matter. Only the first 24 unused sides are weighed, so
  // a large region does not compare every side with every fragment.
  S64 bestScore = 0;
  U32 tried = 0;
  for (const Fragment &f : frags) {
    for (const Side &s : f.sides) {
      if (s.used)
        continue;
      S64 score = 0;
      for (const Fragment &g : frags)
        if (classify(g.points, s.plane) == 0)
          score += 8;
      if (!(std::fabs(s.plane.x) > 0.999f || std::fabs(s.plane.y) > 0.999f || std::fabs(s.plane.z) > 0.999f))
        score += 4;
      if (!best || score < bestScore)
        best = &s.plane, bestScore = score;
      if (++tried >= 24)
        break;
    }
    if (tried >= 24)
      break;
  }
  // A copy, because best points into a fragment that is released before the recursion uses the
  // plane.
  const PlaneF split = *best;
  std::vector<Fragment> front, back;
  for (Fragment &f : frags) {
    // Marking every coplanar side, the chosen one included, is what lets the recursion end: each
    // level leaves fewer unused sides in a fragment.
    for (Side &s : f.sides)
      if (sameOrFlipped(s.plane, split))
        s.used = true;
    S32 c = classify(f.points, split);
    // A fragment lying flat on the splitter goes to the front.
    if (c == 1 || c == 2) {
      front.push_back(f);
      continue;
    }
    if (c == -1) {
      back.push_back(f);
      continue;
    }
    // A fragment across the plane is cut in two. Side 0 is the front part, bounded by the negated
    // splitter since regions lie behind their planes. The cut is entered as used, so it is not
    // split on again, and the corners are computed anew from the planes. Fewer than four points
    // cannot enclose a volume, and such a sliver is dropped.
    for (int side = 0; side < 2; side++) {
      Fragment g = f;
      g.sides.push_back({side == 0 ? negate(split) : split, true});
      std::vector<PlaneF> planes;
      for (const Side &s : g.sides)
        planes.push_back(s.plane);
      g.points = regionPoints(planes, worldSize * 4);
      if (g.points.size() < 4)
        continue;
      (side == 0 ? front : back).push_back(std::move(g));
    }
  }
  // Frees this level's fragments before going down; otherwise each level of a deep tree would hold
  // its copies until its children are done.
  frags.clear();
  frags.shrink_to_fit();
  // The node takes its place before its children, which makes the root node 0, where leafFor
  // starts.
  U32 index = U32(b.nodes.size());
  b.nodes.push_back({addPlane(b, split), 0, 0});
  path.push_back(negate(split));
  S32 f = buildTree(b, std::move(front), path, depth + 1);
  path.back() = split;
  S32 k = buildTree(b, std::move(back), path, depth + 1);
  path.pop_back();
  // Written through the index after both calls, since the recursion appends nodes and may move the
  // vector's storage.
  b.nodes[index].front = f;
  b.nodes[index].back = k;
  return S32(index);
}

S32 Compiler::leafFor(const Body &b, const Point3F &p) const
{
  // A body that needed no split has a single leaf and no nodes.
  if (b.nodes.empty())
    return b.leaves.empty() ? -1 : 0;
  S32 n = 0;
  while (n >= 0) {
    const TNode &node = b.nodes[n];
    // A point exactly on a plane goes to the front. Walking ends at a negative child, and -n - 1
    // turns it back into a leaf number, so -3 becomes 2.
    n = b.in->getPlane(node.plane).distToPlane(p) >= 0.0f ? node.front : node.back;
  }
  return -n - 1;
}

bool Compiler::walledIn(const Body &b, const Point3F &p) const
{
  // Sends rays in the 26 directions of a cube's faces, edges and corners and looks up the leaf
  // every quarter unit. A ray ends at a solid or portal leaf and counts as escaped when it enters
  // a leaf that reaches the world box. The reach of twice worldSize is enough to leave the box
  // from inside the body.
  const F32 step = 0.25f, reach = worldSize * 2;
  U32 escapes = 0;
  for (S32 dx = -1; dx <= 1; dx++)
    for (S32 dy = -1; dy <= 1; dy++)
      for (S32 dz = -1; dz <= 1; dz++) {
        if (!dx && !dy && !dz)
          continue;
        Point3F d{F32(dx), F32(dy), F32(dz)};
        d.normalize();
        for (F32 t = step; t < reach; t += step) {
          const S32 leaf = leafFor(b, p + d * t);
          if (leaf < 0 || b.leaves[leaf].outside) {
            ++escapes;
            break;
          }
          if (b.leaves[leaf].solid || b.leaves[leaf].portal)
            break;
        }
      }
  // A gap lets a few rays out; an open side or an open roof lets out many.
  return escapes < 4;
}

// Empty leaves that meet across a node plane share a zone unless one is inside
// a portal brush. Leaves that reach the world box are the outside, zone 0.
void Compiler::floodZones(Body &b)
{
  // For each leaf, the leaves that share an opening with it. A neighbour can be listed more than
  // once, which the flood does not mind.
  std::vector<std::vector<U32>> links(b.leaves.size());
  // Each node's plane, cut to the node's region, pushed down both children.
  struct Piece {
    Winding w;
    S32 child;
  };
  // Nodes still to visit, each with the planes that enclose its region in the same sense as
  // buildTree's path.
  std::vector<std::pair<S32, std::vector<PlaneF>>> stack;
  if (!b.nodes.empty())
    stack.push_back({0, {}});
  // Pushes a polygon down a subtree, cutting it at each node, and hands back the piece that ends
  // in each leaf. Pieces with fewer than three corners have vanished on that side and are dropped.
  auto descend = [&](Winding w, S32 child, std::vector<std::pair<U32, Winding>> &out) {
    std::vector<Piece> work{{std::move(w), child}};
    while (!work.empty()) {
      Piece piece = std::move(work.back());
      work.pop_back();
      if (piece.w.size() < 3)
        continue;
      if (piece.child < 0) {
        out.push_back({U32(-piece.child - 1), std::move(piece.w)});
        continue;
      }
      const TNode &node = b.nodes[piece.child];
      PlaneF p = b.in->getPlane(node.plane);
      Winding f = piece.w, k = piece.w;
      clipBack(f, negate(p));
      clipBack(k, p);
      work.push_back({std::move(f), node.front});
      work.push_back({std::move(k), node.back});
    }
  };
  while (!stack.empty()) {
    auto [n, planes] = std::move(stack.back());
    stack.pop_back();
    const TNode &node = b.nodes[n];
    PlaneF p = b.in->getPlane(node.plane);
    // The opening between two leaves is a part of the plane that separates them. The node's plane
    // is cut to the node's region, sent down the front child, and each piece that arrives is sent
    // down the back child; whatever is left touches a front leaf and a back leaf at once.
    Winding w = baseWinding(p, worldSize * 2);
    for (const PlaneF &q : planes)
      clipBack(w, q);
    std::vector<std::pair<U32, Winding>> fronts;
    descend(w, node.front, fronts);
    for (auto &[fl, fw] : fronts) {
      std::vector<std::pair<U32, Winding>> backs;
      descend(fw, node.back, backs);
      for (auto &[bl, bw] : backs) {
        // Linked both ways, so the flood can start from either leaf.
        links[fl].push_back(bl);
        links[bl].push_back(fl);
      }
    }
    if (node.front >= 0) {
      auto fp = planes;
      fp.push_back(negate(p));
      stack.push_back({node.front, std::move(fp)});
    }
    if (node.back >= 0) {
      planes.push_back(p);
      stack.push_back({node.back, std::move(planes)});
    }
  }
  // Portal leaves are closed to the flood, which is what keeps the rooms on both sides of a
  // doorway apart.
  auto open = [&](U32 l) { return !b.leaves[l].solid && !b.leaves[l].portal; };
  auto flood = [&](U32 seed, S32 zone) {
    std::vector<U32> todo{seed};
    // The zone is set when a leaf is queued, not when it is taken out, so no leaf is queued twice.
    b.leaves[seed].zone = zone;
    while (!todo.empty()) {
      U32 l = todo.back();
      todo.pop_back();
      for (U32 m : links[l])
        if (open(m) && b.leaves[m].zone < 0) {
          b.leaves[m].zone = zone;
          todo.push_back(m);
        }
    }
  };
  // The outside goes first, and all its separate parts get zone 0. The open leaves left after that
  // are enclosed rooms, numbered from 1: two closed rooms become zones 1 and 2, and three zones
  // are stored.
  for (U32 l = 0; l < b.leaves.size(); l++)
    if (open(l) && b.leaves[l].outside && b.leaves[l].zone < 0)
      flood(l, 0);
  S32 next = 1;
  for (U32 l = 0; l < b.leaves.size(); l++)
    if (open(l) && b.leaves[l].zone < 0)
      flood(l, next++);
  // A portal brush's space belongs to the zone behind its portal, so that
  // a camera in the doorway looks through it; else to the innermost zone it
  // touches.
  findPortals(b);
  // These leaves were skipped by the flood. findPortals had to run between the two steps, because
  // it reads the flooded zones and supplies zoneBack here.
  for (U32 l = 0; l < b.leaves.size(); l++)
    if (b.leaves[l].portal) {
      bool placed = false;
      for (const auto &pf : b.portalFaces)
        if (S32(pf.brush) == b.leaves[l].portalBrush) {
          b.leaves[l].zone = pf.zoneBack;
          placed = true;
        }
      if (placed)
        continue;
      // Without a portal of its own the space takes the highest zone number among its open
      // neighbours, or 0 when it has none.
      S32 zone = 0;
      for (U32 m : links[l])
        if (open(m))
          zone = std::max(zone, b.leaves[m].zone);
      b.leaves[l].zone = zone;
    }
  // Zone 0 is there even when no leaf reached the outside.
  b.in->zones.resize(std::max(next, 1));
}

// Writes the tree in its stored form, so it must follow floodZones, whose zone numbers go into the
// child codes of empty leaves. The limits come from those 16-bit codes: a node number has to stay
// clear of the leaf flag, and a solid leaf's number of the leaf flag and the solid flag.
bool Compiler::emitTree(Body &b)
{
  Interior &in = *b.in;
  if (b.nodes.size() > 0x7FFF) {
    error = "the tree has more than 32767 nodes";
    return false;
  }
  std::vector<U16> leafChild(b.leaves.size());
  for (U32 l = 0; l < b.leaves.size(); l++) {
    const TLeaf &leaf = b.leaves[l];
    if (leaf.solid) {
      if (in.bspSolidLeaves.size() >= 0x3FFF) {
        error = "the tree has more than 16383 solid leaves";
        return false;
      }
      Interior::BSPSolidLeaf sl{U32(in.solidLeafSurfaces.size()), 0};
      // References are copied for every leaf a brush bounds, so a brush cut into many leaves is
      // listed many times.
      for (U32 brush : leaf.brushes)
        for (U32 ref : b.brushSurfaces[brush])
          in.solidLeafSurfaces.push_back(ref);
      // The count field has 16 bits; the list is cut to the same length so that the next leaf
      // starts right behind it.
      sl.surfaceCount = U16(std::min<size_t>(in.solidLeafSurfaces.size() - sl.surfaceIndex, 0xFFFF));
      in.solidLeafSurfaces.resize(sl.surfaceIndex + sl.surfaceCount);
      leafChild[l] = U16(Interior::LeafFlag | Interior::SolidLeafFlag | in.bspSolidLeaves.size());
      in.bspSolidLeaves.push_back(sl);
    } else {
      leafChild[l] = U16(Interior::LeafFlag | (leaf.zone < 0 ? Interior::NoZone : U16(leaf.zone)));
    }
  }
  // Nodes keep their numbers, while a negative child is replaced by the finished code of its leaf.
  auto child = [&](S32 c) { return c >= 0 ? U16(c) : leafChild[-c - 1]; };
  for (const TNode &n : b.nodes)
    in.bspNodes.push_back({n.plane, child(n.front), child(n.back), 0});
  if (b.nodes.empty()) {
    // One leaf and no plane: a node whose both sides are that leaf.
    U16 c = b.leaves.empty() ? U16(Interior::LeafFlag) : leafChild[0];
    in.bspNodes.push_back({addPlane(b, PlaneF(0, 0, 1, 0)), c, c, 0});
  }
  return true;
}

// Strip order of a polygon: the inverse of the reader's fan order.
void appendStrip(Interior &in, const std::vector<U32> &fan)
{
  // Corner k of the fan goes to the slot where the reader looks for corner k, so reading the
  // surface back gives the fan unchanged.
  U32 n = U32(fan.size());
  size_t start = in.windings.size();
  in.windings.resize(start + n);
  for (U32 k = 0; k < n; k++)
    in.windings[start + Interior::fanOrder(n, k)] = fan[k];
}

// Makes a surface for each face of the solid brushes and records it under its brush, for the solid
// leaves and the hulls. Faces of collision brushes and faces textured "NULL" become null surfaces,
// which have a plane and corners but no texture.
bool Compiler::buildSurfaces(Body &b)
{
  Interior &in = *b.in;
  b.brushSurfaces.assign(map.brushes.size(), {});
  for (U32 brush : b.solid) {
    const ConvexBrush &cb = *map.brushes[brush];
    const bool collisionOnly = cb.mType == InteriorMapResource::Collision;
    for (S32 f = 0; f < cb.mFaces.mPolyList.size(); f++) {
      const auto &poly = cb.mFaces.mPolyList[f];
      const PlaneF &plane = cb.mFaces.mPlaneList[poly.plane];
      std::vector<U32> fan;
      for (U32 i = 0; i < poly.vertexCount; i++)
        fan.push_back(addPoint(b, cb.mFaces.mVertexList[cb.mFaces.mIndexList[poly.vertexStart + i]]));
      // Clockwise seen from the front, as the surface tests expect.
      Point3F area(0, 0, 0);
      // The cross products add up to a vector along the face's normal when the corners run
      // counterclockwise; a positive product with the plane therefore means the order has to be
      // turned round.
      for (size_t i = 1; i + 1 < fan.size(); i++)
        area += mCross(in.points[fan[i]].point - in.points[fan[0]].point,
                       in.points[fan[i + 1]].point - in.points[fan[0]].point);
      if (mDot(area, plane) > 0)
        std::reverse(fan.begin(), fan.end());
      // Thirty-two is also the number of bits in cornerMask, one for each corner.
      if (fan.size() > Interior::MaxWindingPoints) {
        error = "a brush face has more than 32 corners";
        return false;
      }
      const char *texture = poly.material < map.textures.size() ? map.textures[poly.material] : "";
      U16 planeIndex = addPlane(b, plane);
      if (collisionOnly || dStricmp(texture, "NULL") == 0) {
        // Null surfaces keep their corners in plain fan order; the drawn surfaces below go through
        // appendStrip instead.
        Interior::NullSurface ns{U32(in.windings.size()), planeIndex, 0, U8(fan.size())};
        in.windings.insert(in.windings.end(), fan.begin(), fan.end());
        b.brushSurfaces[brush].push_back(Interior::NullSurfaceFlag | U32(in.nullSurfaces.size()));
        in.nullSurfaces.push_back(ns);
        continue;
      }
      Interior::Surface s;
      s.windingStart = U32(in.windings.size());
      s.windingCount = U8(fan.size());
      s.planeIndex = planeIndex;
      s.textureIndex = U16(poly.material);
      s.texGenIndex = U32(in.texGens.size());
      // One bit per corner, so 4 corners give 0xF. Shifting a 32-bit value by 32 is undefined,
      // hence the separate case.
      s.cornerMask = fan.size() >= 32 ? 0xFFFFFFFFu : (1u << fan.size()) - 1;
      appendStrip(in, fan);
      const ConvexBrush::TexGen &tg = cb.mTexInfos[f];
      // Turns texture coordinates from texels into fractions of the texture: with a textureSize of
      // 256, an offset of 64 becomes 0.25.
      F32 inv = 1.0f / F32(opt.textureSize);
      Interior::TexCoordPlanes t;
      t.sPlane = PlaneF(tg.sPlane[0] * inv, tg.sPlane[1] * inv, tg.sPlane[2] * inv, tg.sPlane[3] * inv);
      t.tPlane = PlaneF(tg.tPlane[0] * inv, tg.tPlane[1] * inv, tg.tPlane[2] * inv, tg.tPlane[3] * inv);
      in.texGens.push_back(t);
      if (dStricmp(texture, "MIRROR") == 0) {
        // The owning entity's "mirror_opacity", 0 to 1 (0.5 without one).
        const InteriorMapResource::Entity &owner = *map.entities[map.brushEntity[brush]];
        F32 opacity = 0.5f;
        if (const char *v = owner.getValue("mirror_opacity")) {
          char *end = nullptr;
          const F32 given = std::strtof(v, &end);
          // The whole text must be one number. The negated range test also rejects NaN, which
          // fails every comparison. A bad value is reported and 0.5 stays, so compiling goes on to
          // find further mistakes.
          if (end == v || *end || !(given >= 0.0f && given <= 1.0f))
            report(true, lineOf(owner, "mirror_opacity"),
                   std::string("\"mirror_opacity\" \"") + v + "\" is not a number from 0 to 1");
          else
            opacity = given;
        }
        // The size before the push is the index this surface is about to get.
        mirrorSurfaces.push_back({U32(in.surfaces.size()), opacity});
      }
      b.brushSurfaces[brush].push_back(U32(in.surfaces.size()));
      in.surfaces.push_back(s);
    }
  }
  // Zone lists store surface numbers in 16 bits.
  if (in.surfaces.size() > 0xFFFF) {
    error = "there are more than 65535 surfaces";
    return false;
  }
  return true;
}

// The mean of the corners, or the origin for none. The strip flag changes the order of the visits
// and not the result.
Point3F centroidOf(const Interior &in, const U32 *w, U32 n, bool strip)
{
  Point3F c(0, 0, 0);
  for (U32 i = 0; i < n; i++)
    c += in.points[w[strip ? Interior::fanOrder(n, i) : i]].point;
  return n ? c / F32(n) : c;
}

// One portal per portal brush, on its largest face, between the zones found
// just in front of that face and just beyond the brush's far side.
void Compiler::findPortals(Body &b)
{
  for (U32 brush : b.portal) {
    const ConvexBrush &cb = *map.brushes[brush];
    S32 bestFace = -1;
    F32 bestArea = 0;
    for (S32 f = 0; f < cb.mFaces.mPolyList.size(); f++) {
      const auto &poly = cb.mFaces.mPolyList[f];
      Point3F area(0, 0, 0);
      const Point3F &o = cb.mFaces.mVertexList[cb.mFaces.mIndexList[poly.vertexStart]];
      for (U32 i = 1; i + 1 < poly.vertexCount; i++)
        area += mCross(cb.mFaces.mVertexList[cb.mFaces.mIndexList[poly.vertexStart + i]] - o,
                       cb.mFaces.mVertexList[cb.mFaces.mIndexList[poly.vertexStart + i + 1]] - o);
      // The summed vector's length is twice the face's area. Equal faces keep the first, and a
      // brush whose faces have no area is passed over.
      if (area.len() > bestArea)
        bestArea = area.len(), bestFace = f;
    }
    if (bestFace < 0)
      continue;
    const auto &poly = cb.mFaces.mPolyList[bestFace];
    Body::PortalFace pf{brush, cb.mFaces.mPlaneList[poly.plane], {}, -1, -1};
    Point3F n(pf.plane.x, pf.plane.y, pf.plane.z), c(0, 0, 0);
    for (U32 i = 0; i < poly.vertexCount; i++) {
      pf.points.push_back(cb.mFaces.mVertexList[cb.mFaces.mIndexList[poly.vertexStart + i]]);
      c += pf.points.back();
    }
    c /= F32(poly.vertexCount);
    // The brush's thickness behind the chosen face. A slab 0.5 thick is probed 0.1 in front of the
    // face and 0.6 behind it, just clear of the brush on either side.
    F32 depth = 0;
    for (const Point3F &q : cb.mFaces.mVertexList)
      depth = std::max(depth, -pf.plane.distToPlane(q));
    S32 lf = leafFor(b, c + n * 0.1f), lb = leafFor(b, c - n * (depth + 0.1f));
    // With a probe inside a wall, or outside any leaf, both zones stay -1 and the portal is left
    // out below.
    if (lf >= 0 && lb >= 0 && !b.leaves[lf].solid && !b.leaves[lb].solid)
      pf.zoneFront = b.leaves[lf].zone, pf.zoneBack = b.leaves[lb].zone;
    // A walled-in space that is the outside reaches it through a leak.
    const Point3F sides[2] = {c + n * 0.1f, c - n * (depth + 0.1f)};
    const S32 zones[2] = {pf.zoneFront, pf.zoneBack};
    bool leaks = false;
    // Zone 0 beside a portal is normal for an outer door. It is taken for a leak when the rays
    // from that side are mostly stopped, that is, when the place looks like a room.
    for (int side = 0; side < 2 && !leaks; side++)
      if (zones[side] == 0 && walledIn(b, sides[side])) {
        const Point3F &q = sides[side];
        char where[96];
        // Multiplied back by the scale, so that the position is in the units of the map file.
        std::snprintf(where, sizeof(where), "(%g %g %g)", q.x * map.geometryScale, q.y * map.geometryScale,
                      q.z * map.geometryScale);
        report(true, brushLine(brush),
               std::string("the shell leaks: the walled-in space beside this portal at ") + where +
                   " reaches the outside through a gap, so it is no room of its own");
        leaks = true;
      }
    // A doorway with the same zone on both sides separates nothing. The warning is held back when
    // a leak has already been reported for this brush.
    if (pf.zoneFront < 0 || pf.zoneBack < 0 || pf.zoneFront == pf.zoneBack) {
      if (!leaks)
        report(false, brushLine(brush),
               "this portal brush does not stand between two zones; it is left out (does a wall around it leak?)");
      continue;
    }
    b.portalFaces.push_back(std::move(pf));
  }
}

void Compiler::buildZoneLists(Body &b)
{
  Interior &in = *b.in;
  // Runs after the flood and after findPortals, since it sorts surfaces and portals by the zones
  // these have set.
  const U32 zoneCount = U32(in.zones.size());
  std::vector<std::vector<U16>> zoneSurf(zoneCount), zonePortals(zoneCount);
  // A face is not split where other brushes cover it or where it runs on
  // from one zone into the next: it belongs to every zone some part of its
  // open side lies in (sampled about every half unit), and it sees the
  // outside when most of its samples do.
  std::vector<U32> samples(zoneCount);
  for (U32 s = 0; s < in.surfaces.size(); s++) {
    Interior::Surface &surf = in.surfaces[s];
    const PlaneF p = in.getPlane(surf.planeIndex);
    // Samples are raised 0.05 off the face so that they fall into the space before it; those that
    // land in a solid leaf, where another brush covers the face, do not count.
    const Point3F lift = Point3F(p.x, p.y, p.z) * 0.05f;
    std::fill(samples.begin(), samples.end(), 0u);
    auto sample = [&](const Point3F &q) {
      const S32 leaf = leafFor(b, q + lift);
      if (leaf >= 0 && !b.leaves[leaf].solid && b.leaves[leaf].zone >= 0 && U32(b.leaves[leaf].zone) < zoneCount)
        ++samples[U32(b.leaves[leaf].zone)];
    };
    sample(centroidOf(in, &in.windings[surf.windingStart], surf.windingCount, false));
    U32 fan[Interior::MaxWindingPoints];
    const U32 n = surf.windingCount <= Interior::MaxWindingPoints ? in.getSurfaceFan(s, fan) : 0;
    for (U32 t = 1; t + 1 < n; t++) {
      const Point3F &a = in.points[fan[0]].point, &e1 = in.points[fan[t]].point, &e2 = in.points[fan[t + 1]].point;
      // The number of steps follows the longest edge: 3 units make 6 steps and 6 * 7 / 2 = 21
      // samples in the triangle. At most 64 steps are taken, and a length that is not finite falls
      // back to one.
      const F32 longest = std::max({(e1 - a).len(), (e2 - a).len(), (e2 - e1).len()});
      const U32 steps = std::isfinite(longest) ? U32(std::clamp(std::ceil(longest / 0.5f), 1.0f, 64.0f)) : 1u;
      for (U32 i = 0; i < steps; i++)
        for (U32 j = 0; i + j < steps; j++) {
          // The 0.33 puts each sample inside its cell. The largest u + v is (steps - 1 + 0.66) /
          // steps, so none leaves the triangle.
          const F32 u = (F32(i) + 0.33f) / F32(steps), v = (F32(j) + 0.33f) / F32(steps);
          sample(a + (e1 - a) * u + (e2 - a) * v);
        }
    }
    U32 most = 0;
    for (U32 z = 0; z < zoneCount; z++) {
      if (!samples[z])
        continue;
      zoneSurf[z].push_back(U16(s));
      // A strict comparison starting from zone 0: on a tie the outside keeps the face, and the
      // flag is set.
      if (samples[z] > samples[most])
        most = z;
    }
    // A face without any counted sample, such as one fully covered, belongs to no zone and must
    // not pass as outside.
    if (samples[most] && most == 0)
      surf.surfaceFlags |= Interior::SurfaceOutsideVisible;
  }
  for (const auto &pf : b.portalFaces) {
    Interior::Portal portal{addPlane(b, pf.plane), 1, U32(in.windingRanges.size()), U16(pf.zoneFront),
                            U16(pf.zoneBack)};
    in.windingRanges.push_back({U32(in.windings.size()), U32(pf.points.size())});
    for (const Point3F &q : pf.points)
      in.windings.push_back(addPoint(b, q));
    // Both zones list the portal, so it is found from either side.
    zonePortals[pf.zoneFront].push_back(U16(in.portals.size()));
    zonePortals[pf.zoneBack].push_back(U16(in.portals.size()));
    in.portals.push_back(portal);
  }
  // The lists per zone are laid end to end, and each zone keeps the start and length of its
  // stretch.
  for (U32 z = 0; z < zoneCount; z++) {
    Interior::Zone &zone = in.zones[z];
    zone.surfaceStart = U32(in.zoneSurfaces.size());
    zone.surfaceCount = U16(zoneSurf[z].size());
    in.zoneSurfaces.insert(in.zoneSurfaces.end(), zoneSurf[z].begin(), zoneSurf[z].end());
    zone.portalStart = U16(in.zonePortalList.size());
    zone.portalCount = U16(zonePortals[z].size());
    in.zonePortalList.insert(in.zonePortalList.end(), zonePortals[z].begin(), zonePortals[z].end());
    zone.zoneFlags = 0;
  }
}

// Stores each solid brush as a convex hull with two byte strings that describe its shape, then
// sorts the hulls into bins. It relies on the surface references from buildSurfaces and still adds
// points and planes, so the final limit on planes is checked after it.
void Compiler::buildHulls(Body &b)
{
  Interior &in = *b.in;
  for (U32 brush : b.solid) {
    const ConvexBrush &cb = *map.brushes[brush];
    const auto &f = cb.mFaces;
    // Vertex and plane numbers are written as single bytes below. A brush with more of either gets
    // no hull.
    if (f.mVertexList.size() > 255 || f.mPlaneList.size() > 255 || in.convexHulls.size() >= 0xFFFF)
      continue;
    Interior::ConvexHull h{};
    h.minX = cb.mBounds.min.x, h.maxX = cb.mBounds.max.x;
    h.minY = cb.mBounds.min.y, h.maxY = cb.mBounds.max.y;
    h.minZ = cb.mBounds.min.z, h.maxZ = cb.mBounds.max.z;
    // The starts are taken before anything is added, so each one marks where this hull's stretch
    // begins.
    h.hullStart = U32(in.hullIndices.size());
    h.hullCount = U16(f.mVertexList.size());
    h.surfaceStart = U32(in.hullSurfaceIndices.size());
    h.surfaceCount = U16(b.brushSurfaces[brush].size());
    h.planeStart = U32(in.hullPlaneIndices.size());
    h.polyListPlaneStart = U32(in.polyListPlanes.size());
    h.polyListPointStart = U32(in.polyListPoints.size());
    h.polyListStringStart = U32(in.polyListStrings.size());
    for (const Point3F &p : f.mVertexList)
      in.hullIndices.push_back(addPoint(b, p));
    for (const PlaneF &p : f.mPlaneList) {
      U16 pi = addPlane(b, p);
      in.hullPlaneIndices.push_back(pi);
      in.polyListPlanes.push_back(pi);
    }
    for (U32 ref : b.brushSurfaces[brush])
      in.hullSurfaceIndices.push_back(ref);
    // Per hull point, the faces around it with their points and edges.
    for (S32 v = 0; v < f.mVertexList.size(); v++) {
      std::vector<S32> faces;
      for (S32 k = 0; k < f.mPolyList.size(); k++)
        for (U32 i = 0; i < f.mPolyList[k].vertexCount; i++)
          if (S32(f.mIndexList[f.mPolyList[k].vertexStart + i]) == v)
            faces.push_back(k);
      std::vector<U8> pts;
      // Gives a brush vertex its position in this point's own short list, adding it at first
      // sight; edges and faces are then written with these positions.
      auto local = [&](U32 vertex) {
        auto it = std::find(pts.begin(), pts.end(), U8(vertex));
        if (it != pts.end())
          return U8(it - pts.begin());
        pts.push_back(U8(vertex));
        return U8(pts.size() - 1);
      };
      std::vector<std::pair<U8, U8>> edges;
      std::vector<U8> faceBytes;
      for (S32 k : faces) {
        const auto &poly = f.mPolyList[k];
        faceBytes.push_back(U8(poly.vertexCount));
        faceBytes.push_back(U8(poly.plane));
        for (U32 i = 0; i < poly.vertexCount; i++) {
          U8 a = local(f.mIndexList[poly.vertexStart + i]);
          U8 c = local(f.mIndexList[poly.vertexStart + (i + 1) % poly.vertexCount]);
          faceBytes.push_back(a);
          // Ordered by size, so an edge shared by two faces, which run along it in opposite
          // directions, is kept once.
          auto e = std::make_pair(std::min(a, c), std::max(a, c));
          if (std::find(edges.begin(), edges.end(), e) == edges.end())
            edges.push_back(e);
        }
      }
      // One string per hull point, in the order of hullIndices: point count and points, edge count
      // and pairs, face count, then for each face its corner count, plane and corners. A cube's
      // corner has 3 faces, 7 points and 9 edges, which makes 1 + 7 + 1 + 18 + 1 + 18 = 46 bytes.
      in.hullEmitStringIndices.push_back(U32(in.hullEmitStrings.size()));
      auto &out = in.hullEmitStrings;
      out.push_back(U8(pts.size()));
      out.insert(out.end(), pts.begin(), pts.end());
      out.push_back(U8(std::min<size_t>(edges.size(), 255)));
      for (size_t e = 0; e < edges.size() && e < 255; e++)
        out.push_back(edges[e].first), out.push_back(edges[e].second);
      out.push_back(U8(faces.size()));
      out.insert(out.end(), faceBytes.begin(), faceBytes.end());
    }
    // The poly-list string: planes, points and faces with masks by plane.
    auto &ps = in.polyListStrings;
    // Planes are spread over the eight bits of a mask, so plane 8 shares its bit with plane 0. A
    // cube's string takes 84 bytes: 7 for the planes, 10 for the points and 67 for the faces.
    const U32 planeCount = U32(f.mPlaneList.size());
    ps.push_back(U8(planeCount));
    for (U32 k = 0; k < planeCount; k++)
      ps.push_back(U8(1u << (k % 8)));
    // A point carries the bits of every face that meets in it.
    std::vector<U8> pointMask(f.mVertexList.size(), 0);
    for (const auto &poly : f.mPolyList)
      for (U32 i = 0; i < poly.vertexCount; i++)
        pointMask[f.mIndexList[poly.vertexStart + i]] |= U8(1u << (poly.plane % 8));
    U16 pointCount = U16(f.mVertexList.size());
    // Numbers of two bytes are stored high byte first, here and in the face corners.
    ps.push_back(U8(pointCount >> 8)), ps.push_back(U8(pointCount & 0xFF));
    for (S32 v = 0; v < f.mVertexList.size(); v++) {
      ps.push_back(pointMask[v]);
      in.polyListPoints.push_back(in.hullIndices[h.hullStart + v]);
    }
    ps.push_back(U8(f.mPolyList.size()));
    for (const auto &poly : f.mPolyList) {
      ps.push_back(U8(poly.vertexCount));
      ps.push_back(U8(1u << (poly.plane % 8)));
      ps.push_back(U8(poly.plane));
      for (U32 i = 0; i < poly.vertexCount; i++) {
        U16 v = U16(f.mIndexList[poly.vertexStart + i]);
        ps.push_back(U8(v >> 8)), ps.push_back(U8(v & 0xFF));
      }
    }
    in.convexHulls.push_back(h);
  }
  // Bins: a 16 x 16 grid over the bounds in x and y.
  const Box3F &box = in.boundingBox;
  // The bin number is i * 16 + j with i along x. Borders count for both neighbours: in bounds from
  // 0 to 32 a cell is 2 wide, and a hull from x = 3 to 5 goes into columns 1 and 2.
  F32 cx = (box.max.x - box.min.x) / 16.0f, cy = (box.max.y - box.min.y) / 16.0f;
  for (U32 i = 0; i < 16; i++)
    for (U32 j = 0; j < 16; j++) {
      Interior::HullBin &bin = in.hullBins[i * 16 + j];
      bin.binStart = U32(in.hullBinIndices.size());
      F32 x0 = box.min.x + cx * i, x1 = x0 + cx, y0 = box.min.y + cy * j, y1 = y0 + cy;
      for (size_t h = 0; h < in.convexHulls.size(); h++) {
        const auto &hull = in.convexHulls[h];
        if (hull.maxX >= x0 && hull.minX <= x1 && hull.maxY >= y0 && hull.minY <= y1)
          in.hullBinIndices.push_back(U16(h));
      }
      bin.binCount = U32(in.hullBinIndices.size() - bin.binStart);
    }
}

// The second collision set: the hulls of the level's "collision" brushes
// alone (the coarse shapes an author draws for collision), with points,
// planes, windings and null surfaces of their own. None without them.
void Compiler::buildSecondaryCollision(Interior &in, const std::vector<U32> &brushes)
{
  // A scratch interior, so the ordinary surface and hull steps can number points, planes and
  // windings from zero, apart from those of the main body.
  Interior coarse;
  Body b;
  b.in = &coarse;
  for (U32 i : brushes)
    if (map.brushes[i]->mType == InteriorMapResource::Collision)
      b.solid.push_back(i);
  if (b.solid.empty())
    return;
  // Needed before buildHulls, which lays its bins over these bounds.
  coarse.boundingBox = in.boundingBox;
  // Collision brushes make null surfaces only: no error path is reached.
  if (!buildSurfaces(b))
    return;
  buildHulls(b);
  Interior::CollisionSet &c = in.secondaryCollision;
  c.convexHulls = std::move(coarse.convexHulls);
  c.hullEmitStrings = std::move(coarse.hullEmitStrings);
  c.hullIndices = std::move(coarse.hullIndices);
  c.hullPlaneIndices = std::move(coarse.hullPlaneIndices);
  c.hullEmitStringIndices = std::move(coarse.hullEmitStringIndices);
  c.hullSurfaceIndices = std::move(coarse.hullSurfaceIndices);
  c.polyListPlanes = std::move(coarse.polyListPlanes);
  c.polyListPoints = std::move(coarse.polyListPoints);
  c.polyListStrings = std::move(coarse.polyListStrings);
  c.nullSurfaces = std::move(coarse.nullSurfaces);
  for (const auto &p : coarse.points)
    c.points.push_back(p.point);
  c.planes = std::move(coarse.planes);
  c.windings = std::move(coarse.windings);
  in.hasSecondaryCollision = !c.convexHulls.empty();
}

Point3F parsePoint(const char *text)
{
  // A missing text gives the origin, and numbers that cannot be read stay 0: "1 2" becomes (1, 2,
  // 0).
  Point3F p(0, 0, 0);
  if (text)
    std::sscanf(text, "%f %f %f", &p.x, &p.y, &p.z);
  return p;
}

bool Compiler::buildLightMaps(Body &b)
{
  // Gives every surface a rectangle on a light map page and the projection that maps points of the
  // surface into it. Rectangles are set side by side in rows; a row is as high as its tallest
  // rectangle.
  Interior &in = *b.in;
  const U32 page = opt.lightMapPage;
  F32 texel = 32.0f;
  if (map.worldspawn)
    if (const char *v = map.worldspawn->getValue("light_geometry_scale"))
      texel = std::max(1.0f, F32(std::atof(v)));
  U32 baseShift = 0;
  // Finds the smallest power of two not below the width a whole page covers. With 32 units to a
  // texel and a page of 256 that is 8192, a shift of 13.
  while ((1u << baseShift) < texel * page && baseShift < 31)
    baseShift++;
  // The pages start at the map's ambient colour (white without one): the
  // lighting pass and the animated lights add to it.
  U8 fill[3] = {255, 255, 255};
  if (map.worldspawn && map.worldspawn->getValue("ambient_color")) {
    const Point3F a = parsePoint(map.worldspawn->getValue("ambient_color"));
    const F32 channels[3] = {a.x, a.y, a.z};
    // Rounded to the nearest byte: 0.5 becomes 128.
    for (int i = 0; i < 3; i++)
      fill[i] = U8(std::clamp(channels[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  }
  U32 x = 0, y = 0, row = 0;
  auto newPage = [&]() {
    auto bm = std::make_unique<GBitmap>(page, page, false, GBitmap::FormatRGB24);
    U8 *bits = bm->getWritableBits();
    for (U32 i = 0; i < page * page; i++)
      std::memcpy(bits + 3 * i, fill, 3);
    in.lightMaps.push_back(std::move(bm));
    in.lightMapKeep.push_back(false);
    x = y = row = 0;
  };
  newPage();
  in.lightMapTexGens.resize(in.surfaces.size());
  for (size_t s = 0; s < in.surfaces.size(); s++) {
    Interior::Surface &surf = in.surfaces[s];
    PlaneF p = in.getPlane(surf.planeIndex);
    F32 ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
    // The surface is projected along the axis its normal is closest to, so it cannot collapse to a
    // line. Equal components prefer z, then y.
    U32 code = az >= ax && az >= ay ? 0 : (ay >= ax ? 1 : 3); // (x,y), (x,z), (y,z)
    static const U8 axes[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    U32 sa = axes[code][0], ta = axes[code][1];
    F32 minS = 1e30f, maxS = -1e30f, minT = 1e30f, maxT = -1e30f;
    for (U32 i = 0; i < surf.windingCount; i++) {
      const Point3F &q = in.points[in.windings[surf.windingStart + i]].point;
      minS = std::min(minS, q[sa]), maxS = std::max(maxS, q[sa]);
      minT = std::min(minT, q[ta]), maxT = std::max(maxT, q[ta]);
    }
    U32 shift = baseShift, w, h;
    // Adds one texel of border on each side and doubles the texel size until the rectangle is at
    // most 64 by 64. At 32 units a 100-unit wall takes ceil(3.125) + 2 = 6 texels; a 4000-unit one
    // would take 127, then 65 at 64 units, and settles at 34 with 128.
    for (;;) {
      F32 unit = F32(1u << shift) / F32(page);
      w = U32(std::ceil((maxS - minS) / unit)) + 2;
      h = U32(std::ceil((maxT - minT) / unit)) + 2;
      if ((w <= 64 && h <= 64) || shift >= 31)
        break;
      shift++;
    }
    w = std::min(w, page), h = std::min(h, page);
    // A full row starts the next one below its tallest rectangle; a full page starts a new page.
    if (x + w > page)
      x = 0, y += row, row = 0;
    if (y + h > page) {
      // The page number of a surface is stored in one byte.
      if (in.lightMaps.size() >= 256) {
        error = "the light maps need more than 256 pages";
        return false;
      }
      newPage();
    }
    surf.lightMapOffsetX = U8(x), surf.lightMapOffsetY = U8(y);
    surf.lightMapSizeX = U8(w), surf.lightMapSizeY = U8(h);
    // The axis code sits above two 6-bit shifts, one for each direction, here the same.
    surf.lightMapEncoding = U16((code << 13) | (shift << 6) | shift);
    Interior::TexCoordPlanes &tg = in.lightMapTexGens[s];
    F32 scale = 1.0f / F32(1u << shift);
    // Puts the surface's lowest coordinate one texel inside the rectangle, past the border; from
    // there each texel size in the world moves 1 / page across the map.
    tg.sPlane = PlaneF(0, 0, 0, (F32(x) + 1.0f) / F32(page) - minS * scale);
    tg.tPlane = PlaneF(0, 0, 0, (F32(y) + 1.0f) / F32(page) - minT * scale);
    tg.sPlane[sa] = scale;
    tg.tPlane[ta] = scale;
    in.normalLightMapIndices.push_back(U8(in.lightMaps.size() - 1));
    x += w;
    row = std::max(row, h);
  }
  // Both states share the pages until addLights finds an alarm light.
  in.alarmLightMapIndices = in.normalLightMapIndices;
  return true;
}

// "light" entities: a named animated light over the surfaces within its
// radius that face it and share its zone (no lamp lights a wall's far side).
void Compiler::addLights(Interior &in)
{
  // Bit 0 of the number marks the ambient types, 3 and 5; the triggerable ones are even.
  static const std::pair<const char *, U16> types[] = {{"TriggerableRamp", 0}, {"TriggerableLoop", 2},
                                                        {"AmbientLooping", 3}, {"TriggerableFlicker", 4},
                                                        {"AmbientFlicker", 5}};
  std::vector<std::pair<U32, U32>> triggerable, ambient; // light index lists kept in order
  std::vector<Interior::AnimatedLight> lights;
  // The surfaces each light reaches (by their centroids), then one slot per
  // surface and light reaching it, a surface's slots side by side; both
  // states of a light write the same slot of a surface.
  std::vector<decltype(map.entities[0].get())> lamps;
  for (const auto &e : map.entities)
    if (dStricmp(e->className, "light") == 0)
      lamps.push_back(e.get());
  std::vector<std::vector<bool>> reaches(lamps.size(), std::vector<bool>(in.surfaces.size()));
  // The zone lists turned round: for each surface, the zones it belongs to. They must have been
  // built by compileBody.
  std::vector<std::vector<U32>> zonesOf(in.surfaces.size());
  for (U32 z = 0; z < in.zones.size(); z++)
    for (U32 i = 0; i < in.zones[z].surfaceCount; i++)
      if (const U32 s = in.zoneSurfaces[in.zones[z].surfaceStart + i]; s < zonesOf.size())
        zonesOf[s].push_back(z);
  for (size_t l = 0; l < lamps.size(); l++) {
    // Brushes were already brought to the interior's scale, so positions and radii from the map
    // are divided by it here.
    const Point3F origin = parsePoint(lamps[l]->getValue("origin")) / map.geometryScale;
    const F32 radius = F32(std::atof(lamps[l]->getValue("radius") ? lamps[l]->getValue("radius") : "10")) /
                       map.geometryScale;
    const S32 zone = in.getZoneForPoint(origin);
    for (size_t s = 0; s < in.surfaces.size(); s++) {
      const Interior::Surface &surf = in.surfaces[s];
      const Point3F centroid = centroidOf(in, &in.windings[surf.windingStart], surf.windingCount, false);
      const bool faces = in.getPlane(surf.planeIndex).distToPlane(origin) > 0.0f;
      // A light that stands in no zone is not held to any.
      const bool shared = zone < 0 || std::find(zonesOf[s].begin(), zonesOf[s].end(), U32(zone)) != zonesOf[s].end();
      reaches[l][s] = (centroid - origin).len() <= radius && faces && shared;
    }
  }
  std::vector<std::vector<U32>> slotOf(lamps.size(), std::vector<U32>(in.surfaces.size(), 0));
  // Slots are numbered surface by surface: if two lights reach surface 0 it takes slots 0 and 1,
  // and surface 1 starts at 2.
  for (size_t s = 0; s < in.surfaces.size(); s++) {
    in.surfaces[s].lightSlotStart = in.numLightStateEntries;
    in.surfaces[s].lightSlotCount = 0;
    for (size_t l = 0; l < lamps.size(); l++)
      if (reaches[l][s]) {
        slotOf[l][s] = in.numLightStateEntries++;
        in.surfaces[s].lightSlotCount++;
      }
  }
  for (size_t l = 0; l < lamps.size(); l++) {
    const auto *e = lamps[l];
    const char *name = e->getValue("name");
    const char *type = e->getValue("type");
    // Without a "type" the light is AmbientLooping. An unknown type keeps that value as well, but
    // is reported as an error.
    U16 flags = 3;
    bool known = !type;
    for (auto &t : types)
      if (type && dStricmp(type, t.first) == 0)
        flags = t.second, known = true;
    if (!known)
      report(true, lineOf(*e, "type"),
             std::string("light \"") + (name ? name : "") + "\": unknown \"type\" \"" + type +
                 "\" (TriggerableRamp, TriggerableLoop, AmbientLooping, TriggerableFlicker or AmbientFlicker)");
    if (!(flags & 1) && !name)
      report(false, e->line, "a triggerable light without a \"name\": no script can switch it");
    bool lightsAny = false;
    for (size_t s = 0; s < in.surfaces.size(); s++)
      lightsAny |= reaches[l][s];
    if (!lightsAny)
      report(false, lineOf(*e, "radius"), std::string("light \"") + (name ? name : "") +
                                              "\" reaches no surface: no surface centroid lies within its \"radius\"");
    if (const char *alarm = e->getValue("alarm"); alarm && std::atoi(alarm))
      flags |= 0x08;
    // Two states per light: "color1" at time 0 and "color2" at half the duration, so at 500 for
    // the 1000 used without one.
    U32 duration = U32(std::atoi(e->getValue("duration") ? e->getValue("duration") : "1000"));
    Interior::AnimatedLight light{U32(in.nameBuffer.size()), U32(in.lightStates.size()), 2, flags, duration};
    const char *text = name ? name : "light";
    in.nameBuffer.insert(in.nameBuffer.end(), text, text + std::strlen(text) + 1);
    for (int state = 0; state < 2; state++) {
      Point3F colour = parsePoint(e->getValue(state == 0 ? "color1" : "color2"));
      // A value that is not finite must not reach the conversion to a byte, so it becomes 0.
      auto channel = [](F32 v) { return U8(std::isfinite(v) ? std::clamp(v, 0.0f, 255.0f) : 0.0f); };
      Interior::LightState ls{channel(colour.x), channel(colour.y), channel(colour.z), state == 0 ? 0u : duration / 2,
                              U32(in.stateData.size()), 0};
      for (size_t s = 0; s < in.surfaces.size(); s++) {
        const Interior::Surface &surf = in.surfaces[s];
        if (!reaches[l][s])
          continue;
        // One intensity byte for each texel of the surface's rectangle, the same over the whole of
        // it: 255 in the first state and 64 in the second.
        U32 size = U32(surf.lightMapSizeX) * surf.lightMapSizeY;
        in.stateData.push_back({U32(s), U32(in.stateDataBuffer.size()), U16(slotOf[l][s])});
        in.stateDataBuffer.insert(in.stateDataBuffer.end(), size, U8(state == 0 ? 255 : 64));
        ls.dataCount++;
      }
      in.lightStates.push_back(ls);
    }
    lights.push_back(light);
  }
  // Triggerable lights come first.
  for (const auto &l : lights)
    if (!(l.flags & 1))
      in.animatedLights.push_back(l);
  for (const auto &l : lights)
    if (l.flags & 1)
      in.animatedLights.push_back(l);
  for (const auto &l : in.animatedLights)
    if (l.flags & 0x08)
      in.hasAlarmState = true;
  // The alarm state lights pages of its own, copies of the normal ones, so
  // that leaving it finds the normal pages as they were.
  if (in.hasAlarmState) {
    const size_t pages = in.lightMaps.size();
    // The copies double the number of pages, and the sum must still fit the one-byte page numbers.
    if (pages * 2 > 256) {
      report(true, 0, "with an alarm light the light maps need more than 256 pages");
      return;
    }
    for (size_t i = 0; i < pages; i++) {
      in.lightMaps.push_back(std::make_unique<GBitmap>(*in.lightMaps[i]));
      in.lightMapKeep.push_back(in.lightMapKeep[i]);
    }
    // Copies follow the originals in the same order, so with 5 pages a surface on page 2 uses page
    // 7 under alarm.
    for (U8 &index : in.alarmLightMapIndices)
      index = U8(index + pages);
  }
}

void Compiler::addMirrors(Interior &in)
{
  // One mirror object for each surface noted by buildSurfaces. It reads surfaceZones, which
  // compileBody fills as its last step.
  for (const auto &[s, opacity] : mirrorSurfaces) {
    auto m = std::make_unique<MirrorSubObject>();
    m->detailLevel = in.detailLevel;
    m->surfaceStart = s;
    m->surfaceCount = 1;
    const Interior::Surface &surf = in.surfaces[s];
    m->centroid = centroidOf(in, &in.windings[surf.windingStart], surf.windingCount, false);
    m->zone = U32(in.surfaceZones[s] + 1);
    m->opacity = opacity;
    in.subObjects.push_back(std::move(m));
  }
  mirrorSurfaces.clear();
}

// Compiles one set of brushes into one interior. The order is binding: the tree and hulls need the
// surfaces and worldSize, the stored tree needs the zones, and the limit on planes can be judged
// only when the last of them has been added.
bool Compiler::compileBody(Interior &in, const std::vector<U32> &brushes)
{
  Body b;
  b.in = &in;
  for (U32 i : brushes)
    (map.brushes[i]->mType == InteriorMapResource::PortalBrush ? b.portal : b.solid).push_back(i);
  // Starts inside out, so the first brush sets both corners. A body without solid brushes would
  // keep that shape and gets a small cube instead.
  Box3F box(1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f);
  for (U32 i : b.solid) {
    box.min.setMin(map.brushes[i]->mBounds.min);
    box.max.setMax(map.brushes[i]->mBounds.max);
  }
  if (b.solid.empty())
    box = Box3F(-1, -1, -1, 1, 1, 1);
  in.boundingBox = box;
  in.boundingSphereCenter = box.getCenter();
  in.boundingSphereRadius = (box.max - box.min).len() * 0.5f;
  // The margin of 64 keeps the world box clear of the brushes, so the space around the body
  // reaches it. Bounds from -10 to 50 give 114.
  worldSize = std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.min.z), std::fabs(box.max.x),
                        std::fabs(box.max.y), std::fabs(box.max.z)}) +
              64.0f;
  in.materialList = std::make_unique<MaterialList>();
  // One material per map texture, in the same order, because surfaces name their texture by this
  // number; an unnamed one still takes its place.
  for (StringTableEntry t : map.textures)
    in.materialList->addMaterial(t && *t ? t : "NULL");
  if (!buildSurfaces(b))
    return false;
  std::vector<Fragment> frags;
  for (U32 i : b.solid)
    frags.push_back(makeFragment(i, false));
  for (U32 i : b.portal)
    frags.push_back(makeFragment(i, true));
  std::vector<PlaneF> path;
  buildTree(b, std::move(frags), path, 0);
  floodZones(b);
  // Checked before emitTree, which writes zone numbers into leaf codes where NoZone itself means
  // none.
  if (in.zones.size() > Interior::NoZone) {
    error = "there are more zones than a leaf can name";
    return false;
  }
  if (!emitTree(b))
    return false;
  buildZoneLists(b);
  buildHulls(b);
  if (!buildLightMaps(b))
    return false;
  // Sized here because the portals and hulls may still have added points.
  in.pointBytes.assign(in.points.size(), 0);
  in.baseAmbient = ColorF();
  in.alarmAmbient = ColorF();
  if (map.worldspawn) {
    // A missing colour reads as black, although the light map pages are then filled white.
    Point3F a = parsePoint(map.worldspawn->getValue("ambient_color"));
    Point3F e = parsePoint(map.worldspawn->getValue("emergency_ambient_color"));
    in.baseAmbient.red = a.x, in.baseAmbient.green = a.y, in.baseAmbient.blue = a.z, in.baseAmbient.alpha = 1;
    in.alarmAmbient.red = e.x, in.alarmAmbient.green = e.y, in.alarmAmbient.blue = e.z, in.alarmAmbient.alpha = 1;
    if (const char *v = map.worldspawn->getValue("min_pixels"))
      in.minPixels = U32(std::atoi(v));
    if (const char *v = map.worldspawn->getValue("detail_number"))
      in.detailLevel = U32(std::atoi(v));
  }
  if (in.planes.size() > 0x7FFF) {
    error = "there are more than 32767 planes";
    return false;
  }
  in.buildSurfaceZones();
  return true;
}

// Compiles the entity's brushes like any other body into a temporary interior and copies over the
// parts a force field keeps.
bool Compiler::addForceField(InteriorResource &res, const InteriorMapResource::Entity &e,
                             const std::vector<U32> &brushes)
{
  Interior body;
  if (!compileBody(body, brushes))
    return false;
  auto field = std::make_unique<ForceField>();
  const char *name = e.getValue("name");
  field->name = StringTable->insert(name ? name : ("forcefield" + std::to_string(res.forceFields.size())).c_str());
  if (const char *triggers = e.getValue("trigger")) {
    std::string list = triggers;
    // Names may be parted by commas or blanks: "a,b c" gives three.
    for (char &c : list)
      if (c == ',')
        c = ' ';
    // The width of 255 in the format leaves room for the ending zero.
    char word[256];
    for (const char *at = list.c_str(); std::sscanf(at, "%255s", word) == 1;) {
      field->triggerNames.push_back(StringTable->insert(word));
      at = std::strstr(at, word) + std::strlen(word);
    }
  }
  // checkColour also accepts a missing key, so its presence is asked first. Channels run from 0 to
  // 255 and are stored as 0 to 1; without a valid colour the field is white.
  if (e.getValue("color") && checkColour(e, "color", 255.0f)) {
    const Point3F c = parsePoint(e.getValue("color"));
    field->color = ColorF(c.x / 255.0f, c.y / 255.0f, c.z / 255.0f, 1.0f);
  } else {
    field->color = ColorF(1, 1, 1, 1);
  }
  field->boundingBox = body.boundingBox;
  field->boundingSphereCenter = body.boundingSphereCenter;
  field->boundingSphereRadius = body.boundingSphereRadius;
  field->planes = body.planes;
  for (const auto &p : body.points)
    field->points.push_back(p.point);
  field->bspNodes = body.bspNodes;
  field->bspSolidLeaves = body.bspSolidLeaves;
  field->solidLeafSurfaces = body.solidLeafSurfaces;
  field->windings = body.windings;
  for (const auto &surface : body.surfaces) {
    ForceField::Surface fs;
    fs.windingStart = surface.windingStart;
    fs.windingCount = surface.windingCount;
    fs.planeIndex = surface.planeIndex;
    fs.surfaceFlags = surface.surfaceFlags;
    fs.cornerMask = surface.cornerMask;
    field->surfaces.push_back(fs);
  }
  res.forceFields.push_back(std::move(field));
  return true;
}

bool Compiler::checkColour(const InteriorMapResource::Entity &e, const char *key, F32 top)
{
  const char *text = e.getValue(key);
  if (!text)
    return true;
  F32 c[3];
  char rest = 0;
  // The fourth item catches text after the numbers: "1 2 3 x" reads 4 items and fails, while
  // trailing blanks still give 3.
  const int got = std::sscanf(text, "%f %f %f %c", &c[0], &c[1], &c[2], &rest);
  bool good = got == 3;
  // The scan also accepts words for infinity and NaN, so finiteness is tested as well as the
  // range.
  for (int i = 0; good && i < 3; i++)
    good = std::isfinite(c[i]) && c[i] >= 0.0f && c[i] <= top;
  if (!good) {
    char range[64];
    std::snprintf(range, sizeof(range), "three numbers from 0 to %g", top);
    report(true, lineOf(e, key), std::string("\"") + key + "\" \"" + text + "\" is not " + range);
  }
  return good;
}

// The mistakes found before compiling: colours, the scale, the brushes.
bool Compiler::checkInputs()
{
  for (const auto &e : map.entities) {
    if (dStricmp(e->className, "light") == 0) {
      checkColour(*e, "color1", 255.0f);
      checkColour(*e, "color2", 255.0f);
    } else if (e.get() == map.worldspawn) {
      checkColour(*e, "ambient_color", 1.0f);
      checkColour(*e, "emergency_ambient_color", 1.0f);
    }
  }
  // Returns at once, since the reach below and the later scaling depend on a usable value.
  if (!std::isfinite(map.geometryScale) || map.geometryScale <= 0.0f) {
    report(true, map.worldspawn ? lineOf(*map.worldspawn, "geometry_scale") : 0,
           "\"geometry_scale\" must be a number above 0");
    return false;
  }
  U32 good = 0;
  bool far = false;
  for (U32 i = 0; i < map.brushes.size(); i++) {
    const ConvexBrush &b = *map.brushes[i];
    // A brush that could not be built costs a warning, and the map is compiled without it. It
    // becomes an error when no good brush is left.
    if (b.mStatus != ConvexBrush::Good) {
      report(false, brushLine(i),
             std::string("this brush is left out: ") + (b.mDebugInfo ? b.mDebugInfo : "it could not be built"));
      continue;
    }
    ++good;
    // Far out, single floats cannot place a wall to the unit.
    const F32 reach = 1e6f * map.geometryScale;
    // The brushes are not scaled yet, so the limit is scaled instead: with a scale of 32 it lies
    // at 32000000 map units. The negated test also catches NaN. One such brush is reported, not
    // each of them.
    for (const Point3F &q : b.mFaces.mVertexList)
      if (!far && !(std::fabs(q.x) <= reach && std::fabs(q.y) <= reach && std::fabs(q.z) <= reach)) {
        report(true, brushLine(i),
               "this brush lies more than 1000000 units (after \"geometry_scale\") from the origin");
        far = true;
      }
  }
  if (!good)
    report(true, 0, map.brushes.empty() ? "the map has no brushes" : "the map has no brush that could be built");
  return !hasErrors();
}

std::unique_ptr<InteriorResource> Compiler::run()
{
  if (!checkInputs()) {
    for (const auto &d : diagnostics)
      if (d.error) {
        error = (d.line ? "line " + std::to_string(d.line) + ": " : std::string()) + d.text;
        break;
      }
    return nullptr;
  }
  // Changes the caller's map in place. It comes after the checks, which work in the map's own
  // units.
  if (map.geometryScale > 0.0f && map.geometryScale != 1.0f)
    for (auto &b : map.brushes)
      if (b->mStatus == ConvexBrush::Good)
        b->setBrushScale(map.geometryScale);
  auto res = std::make_unique<InteriorResource>();
  // Brushes of a detail entity with a "path" go into that part's body;
  // detail brushes textured "FORCEFIELD" all over make a force field of
  // their entity.
  std::vector<U32> main;
  // Ordered by path name; the sub-interiors and the records in addRecords are both made in this
  // order, which is how their numbers match.
  std::map<std::string, std::vector<U32>> parts;
  std::map<U32, std::vector<U32>> fields;
  for (U32 i = 0; i < map.brushes.size(); i++) {
    const ConvexBrush &b = *map.brushes[i];
    if (b.mStatus != ConvexBrush::Good)
      continue;
    const auto &entity = *map.entities[map.brushEntity[i]];
    // Triggers are not compiled into a body: their shape is copied as points, planes and edges,
    // and other short properties of the entity go along.
    if (b.mType == InteriorMapResource::TriggerBrush) {
      auto t = std::make_unique<InteriorResource::TriggerRecord>();
      const char *name = entity.getValue("name");
      t->name = name ? name : "trigger" + std::to_string(res->triggers.size());
      const char *db = entity.getValue("datablock");
      t->dataBlock = StringTable->insert(db ? db : "");
      for (const auto &p : entity.properties)
        if (std::strlen(p.first) <= 31 && std::strlen(p.second) <= 31 && dStricmp(p.first, "classname") &&
            dStricmp(p.first, "name") && dStricmp(p.first, "datablock"))
          t->dictionary.add(p.first, p.second);
      t->points.assign(b.mFaces.mVertexList.begin(), b.mFaces.mVertexList.end());
      t->planes.assign(b.mFaces.mPlaneList.begin(), b.mFaces.mPlaneList.end());
      for (const auto &e : b.mFaces.mEdgeList)
        t->edges.push_back({{U32(e.face[0]), U32(e.face[1]), U32(e.vertex[0]), U32(e.vertex[1])}}); // as a polyhedron's
      res->triggers.push_back(std::move(t));
      continue;
    }
    const char *path = entity.getValue("path");
    // A detail brush is a force field when it has no "path", has faces, and every face carries the
    // texture; a single other texture sends it to the main body.
    bool field = b.mType == InteriorMapResource::Detail && !path && b.mTexInfos.size() > 0;
    for (const auto &t : b.mTexInfos)
      field = field && t.texture && dStricmp(t.texture, "FORCEFIELD") == 0;
    if (field)
      fields[map.brushEntity[i]].push_back(i);
    else if (b.mType == InteriorMapResource::Detail && path)
      parts[path].push_back(i);
    else
      main.push_back(i);
  }
  auto body = std::make_unique<Interior>();
  if (!compileBody(*body, main))
    return nullptr;
  // These three work on the finished main body, as the zones, light map rectangles and surface
  // numbers must exist. The mirrors come last here and leave their list empty for the next body.
  buildSecondaryCollision(*body, main);
  addLights(*body);
  addMirrors(*body);
  res->detailLevels.push_back(std::move(body));
  for (auto &[name, brushes] : parts) {
    auto sub = std::make_unique<Interior>();
    if (!compileBody(*sub, brushes))
      return nullptr;
    addMirrors(*sub);
    res->subInteriors.push_back(std::move(sub));
  }
  addRecords(*res, parts);
  for (auto &[entity, brushes] : fields)
    if (!addForceField(*res, *map.entities[entity], brushes))
      return nullptr;
  // Leaks, bad mirror opacities and unknown light types were reported along the way. Failing only
  // now lets the caller see them together, with the first one as the error text.
  for (const auto &d : diagnostics)
    if (d.error) {
      error = (d.line ? "line " + std::to_string(d.line) + ": " : std::string()) + d.text;
      return nullptr;
    }
  return res;
}

void Compiler::addRecords(InteriorResource &res, const std::map<std::string, std::vector<U32>> &parts)
{
  const F32 scale = map.geometryScale > 0.0f ? map.geometryScale : 1.0f;
  // Copies the properties that are not named in the skip list and whose key and value have at most
  // 31 characters each.
  auto fill = [](InteriorDictionary &d, const InteriorMapResource::Entity &e, std::initializer_list<const char *> skip) {
    for (const auto &p : e.properties) {
      bool skipped = false;
      for (const char *k : skip)
        skipped |= dStricmp(p.first, k) == 0;
      if (!skipped && std::strlen(p.first) <= 31 && std::strlen(p.second) <= 31)
        d.add(p.first, p.second);
    }
  };
  U32 index = 0;
  for (auto &[name, brushes] : parts) {
    auto rec = std::make_unique<InteriorResource::PathedPartRecord>();
    rec->name = StringTable->insert(name.c_str());
    // The entity of the part's first brush speaks for the whole part.
    const auto &owner = *map.entities[map.brushEntity[brushes.front()]];
    const char *db = owner.getValue("datablock");
    rec->dataBlock = StringTable->insert(db ? db : "");
    rec->interiorIndex = index++;
    fill(rec->dictionary, owner, {"classname", "path", "datablock"});
    for (const auto &e : map.entities) {
      const char *path = e->getValue("path");
      // Class names ignore case, but the path has to match exactly. Way points follow the order of
      // the entities in the map.
      if (dStricmp(e->className, "path_node") != 0 || !path || name != path)
        continue;
      InteriorResource::WayPoint w;
      w.position = parsePoint(e->getValue("origin")) / scale;
      const char *ms = e->getValue("ms_to_next");
      w.msToNext = U32(std::atoi(ms ? ms : "1000"));
      const char *sm = e->getValue("smoothing");
      w.smoothingType = U32(std::atoi(sm ? sm : "0"));
      // Each node adds its own time, the last one too: three nodes without "ms_to_next" give 3000.
      rec->totalTime += w.msToNext;
      rec->wayPoints.push_back(w);
    }
    // Needs the triggers that run has already stored; one belongs to the part when its own "path"
    // names it.
    for (size_t t = 0; t < res.triggers.size(); t++)
      for (const auto &entry : res.triggers[t]->dictionary.entries)
        if (dStricmp(entry.name, "path") == 0 && name == entry.value)
          rec->triggerIds.push_back(U32(t));
    res.pathedParts.push_back(std::move(rec));
  }
  for (const auto &e : map.entities) {
    // A special node is told by its class, before "game_class" is looked at.
    if (dStricmp(e->className, "special_node") == 0) {
      auto node = std::make_unique<InteriorResource::SpecialNode>();
      const char *name = e->getValue("name");
      node->name = StringTable->insert(name ? name : "");
      node->position = parsePoint(e->getValue("origin")) / scale;
      res.specialNodes.push_back(std::move(node));
    } else if (const char *gameClass = e->getValue("game_class")) {
      auto ent = std::make_unique<InteriorResource::GameEntity>();
      const char *db = e->getValue("datablock");
      ent->dataBlock = StringTable->insert(db ? db : "");
      ent->gameClass = StringTable->insert(gameClass);
      ent->position = parsePoint(e->getValue("origin")) / scale;
      fill(ent->dictionary, *e, {"classname", "game_class", "datablock", "origin"});
      res.gameEntities.push_back(std::move(ent));
    }
  }
  res.hasEntities = !res.gameEntities.empty();
}

} // namespace

std::unique_ptr<InteriorResource> compileInterior(InteriorMapResource &map, const InteriorCompilerOptions &options,
                                                  std::string &error, std::vector<InteriorDiagnostic> *diagnostics)
{
  Compiler c(map, options, error);
  auto res = c.run();
  // Replaces what the caller's list held. Without a list the messages go to the console, errors
  // and warnings apart.
  if (diagnostics)
    *diagnostics = c.diagnostics;
  else
    for (const auto &d : c.diagnostics)
      (d.error ? Con::errorf : Con::warnf)("kvinterior: line %u: %s", d.line, d.text.c_str());
  return res;
}

// Compiles a further map as the next detail level of an existing resource. When that fails the
// resource is left as it was and false is returned.
bool addInteriorDetailLevel(InteriorResource &res, InteriorMapResource &map, const InteriorCompilerOptions &options,
                            std::string &error, std::vector<InteriorDiagnostic> *diagnostics)
{
  std::vector<InteriorDiagnostic> found;
  auto level = compileInterior(map, options, error, &found);
  if (level && !res.detailLevels.empty()) {
    if (!level->pathedParts.empty() || !level->triggers.empty() || !level->gameEntities.empty())
      found.push_back({0, false, "doors, triggers and game entities of a further detail level are not used"});
    const Interior &previous = *res.detailLevels.back();
    // Levels have to come with falling "min_pixels"; a break in the order is a warning and the
    // level is still added.
    if (level->detailLevels[0]->minPixels >= previous.minPixels)
      found.push_back({map.worldspawn ? map.worldspawn->line : 0u, false,
                       "this level's \"min_pixels\" is not below the level before it: it is never chosen"});
  }
  // Appended here, so one list can collect the messages of several levels.
  if (diagnostics)
    diagnostics->insert(diagnostics->end(), found.begin(), found.end());
  else
    for (const auto &d : found)
      (d.error ? Con::errorf : Con::warnf)("kvinterior: line %u: %s", d.line, d.text.c_str());
  if (!level)
    return false;
  auto body = std::move(level->detailLevels[0]);
  // The position in the resource decides the number and overrides the map's "detail_number". The
  // mirrors copied the old number when they were made and are brought in line below.
  body->detailLevel = U32(res.detailLevels.size());
  // The file holds one second collision set, detail level 0's.
  body->hasSecondaryCollision = false;
  body->secondaryCollision = Interior::CollisionSet();
  for (auto &sub : body->subObjects)
    if (auto *mirror = dynamic_cast<MirrorSubObject *>(sub.get()))
      mirror->detailLevel = body->detailLevel;
  res.detailLevels.push_back(std::move(body));
  return true;
}
