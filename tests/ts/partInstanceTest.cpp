// A shape broken into parts: every triangle of the level lands in exactly
// one part, each part's corners put back at its centre give the shape's
// own corners, the grid's cells bound the parts, and each part is a use of
// its source.
#include <algorithm>
#include <tuple>

#include "tsTestUtil.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShapeInstance.h"

using namespace tstest;

namespace {

class PartInstance : public ShapeTest {};

using Key = std::tuple<long, long, long>;
Key keyOf(const Point3F &p) { return {std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000)}; }

// The corner positions of the whole level in shape space, as keys.
std::vector<Key> levelCorners(TSShapeInstance &instance, S32 dl)
{
  std::vector<Key> corners;
  const TSShape *shape = instance.getShape();
  const S32 ss = shape->details[dl].subShapeNum, od = shape->details[dl].objectDetailNum;
  instance.animate(dl);
  for (S32 o = shape->subShapeFirstObject[ss]; o < shape->subShapeFirstObject[ss] + shape->subShapeNumObjects[ss]; o++) {
    const TSShapeInstance::MeshObjectInstance &object = instance.mMeshObjects[o];
    TSMesh *mesh = object.getMesh(od);
    if (!mesh)
      continue;
    const MatrixF &place = instance.mNodeTransforms[object.nodeIndex];
    mesh->forEachTriangle(0, [&](S32 a, S32 b, S32 c, const TSMesh::Primitive &) {
      for (S32 k : {a, b, c}) {
        Point3F p;
        place.mulP(mesh->verts[k], p);
        corners.push_back(keyOf(p));
      }
    });
  }
  std::sort(corners.begin(), corners.end());
  return corners;
}

TEST_F(PartInstance, EveryTriangleLandsInOnePartAndPartsFitTheirCells)
{
  struct Case {
    const char *shape;
    TSPartInstance::Grid cells;
    U32 minParts; // at least this many cells hold triangles
  } cases[] = {
      {"shapes/town/house.dts", {1, 1, 1}, 1},
      {"shapes/town/house.dts", {2, 2, 2}, 6},
      {"shapes/town/house.dts", {3, 1, 2}, 4},
      {"shapes/box/box.dts", {2, 2, 2}, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.cells.x) + std::to_string(c.cells.y) +
                 std::to_string(c.cells.z));
    Resource<TSShape> shape = load(c.shape);
    ASSERT_TRUE(shape.isValid());
    auto *source = new TSShapeInstance(shape, false);
    const std::vector<Key> whole = levelCorners(*source, 0);
    ASSERT_FALSE(whole.empty());
    std::vector<TSPartInstance *> parts;
    TSPartInstance::breakShape(source, 0, c.cells, parts);
    EXPECT_GE(parts.size(), c.minParts);
    EXPECT_LE(parts.size(), size_t(c.cells.x * c.cells.y * c.cells.z));
    EXPECT_EQ(source->getUseCount(), S32(parts.size()));

    std::vector<Key> pieces;
    U32 triangles = 0;
    const Box3F &bounds = shape->bounds;
    for (TSPartInstance *part : parts) {
      triangles += part->getTriangleCount();
      // Centred: its box about the origin, every corner within the radius.
      const Point3F mid = part->getBounds().getCenter();
      EXPECT_NEAR(mid.len(), 0.0f, 1e-3f);
      for (const Point3F &v : part->getVerts()) {
        EXPECT_LE(v.len(), part->getRadius() + 1e-4f);
        pieces.push_back(keyOf(v + part->getCenter()));
      }
      // The centre lies in the shape (and a part never spans the whole
      // shape once the grid cuts along an axis).
      EXPECT_TRUE(part->getCenter().x >= bounds.min.x - 1e-3f && part->getCenter().x <= bounds.max.x + 1e-3f);
      if (c.cells.z > 1 && parts.size() > 1) {
        EXPECT_LE(part->getBounds().max.z - part->getBounds().min.z, bounds.max.z - bounds.min.z + 1e-3f);
      }
    }
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(triangles * 3, whole.size());
    EXPECT_EQ(pieces, whole) << "the parts put back give the shape";
    for (TSPartInstance *part : parts)
      delete part;
    delete source;
  }
}

TEST_F(PartInstance, NothingForABadLevelOrGridAndOnePartHasOneLevel)
{
  Resource<TSShape> shape = load("shapes/town/house.dts");
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance source(shape, false);
  std::vector<TSPartInstance *> parts;
  TSPartInstance::breakShape(&source, -1, {}, parts);
  TSPartInstance::breakShape(&source, shape->details.size(), {}, parts);
  TSPartInstance::breakShape(&source, 0, {0, 2, 2}, parts);
  TSPartInstance::breakShape(nullptr, 0, {}, parts);
  EXPECT_TRUE(parts.empty());
  EXPECT_EQ(source.getUseCount(), 0);

  TSPartInstance::breakShape(&source, 0, {1, 1, 1}, parts);
  ASSERT_EQ(parts.size(), 1u);
  // One level, drawn while the shape covers any pixel at all.
  EXPECT_EQ(parts[0]->getNumDetails(), 1);
  ASSERT_EQ(parts[0]->getSizeCutoffs().size(), 1u);
  EXPECT_EQ(parts[0]->getSizeCutoffs()[0], 0.0f);
  EXPECT_EQ(source.getUseCount(), 1);
  delete parts[0];
}

} // namespace
