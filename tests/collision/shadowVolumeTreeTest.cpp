// Shadow volumes under a directional light and the lit area of receivers.
#include <gtest/gtest.h>

#include "lightingSystem/lightInfo.h"
#include "sceneGraph/shadowVolumeBSP.h"

#include <cmath>
#include <vector>

namespace {

// Light straight down; occluders wound so that the volume lies below them.
struct Lighting {
  ShadowVolumeTree tree;
  LightInfo sun;
  Lighting()
  {
    sun.mType = LightInfo::Vector;
    sun.mDirection.set(0, 0, -1);
  }
  ShadowVolumeTree::Poly *square(F32 x0, F32 y0, F32 x1, F32 y1, F32 z)
  {
    ShadowVolumeTree::Poly *poly = tree.createPoly();
    const Point3F corners[4] = {Point3F(x0, y0, z), Point3F(x0, y1, z), Point3F(x1, y1, z), Point3F(x1, y0, z)};
    poly->mWindingCount = 4;
    for (int i = 0; i < 4; i++)
      poly->mWinding[i] = corners[i];
    poly->mPlane.set(0, 0, -1, z);
    return poly;
  }
  void occlude(ShadowVolumeTree::Poly *poly)
  {
    tree.buildPolyVolume(poly, &sun);
    tree.insertPoly(&tree.mRoot, poly);
  }
};

} // namespace

TEST(ShadowVolumeTree, LitAreaOfReceivers)
{
  struct Case {
    const char *name;
    F32 x0, y0, x1, y1, z;
    F32 lit;
  } cases[] = {
    {"larger than the shadow", 0, 0, 20, 20, 0, 300},
    {"wholly in shadow", 2, 2, 8, 8, 0, 0},
    {"beside it", 12, 0, 20, 10, 0, 80},
    {"above the occluder", 2, 2, 8, 8, 15, 36},
  };
  for (const Case &c : cases) {
    Lighting lighting;
    EXPECT_NEAR(lighting.tree.getLitArea(lighting.tree.mRoot, lighting.square(c.x0, c.y0, c.x1, c.y1, c.z)),
                (c.x1 - c.x0) * (c.y1 - c.y0), 1e-3f)
        << c.name << ": an empty tree lights everything";
    lighting.occlude(lighting.square(0, 0, 10, 10, 10));
    EXPECT_NEAR(lighting.tree.getLitArea(lighting.tree.mRoot, lighting.square(c.x0, c.y0, c.x1, c.y1, c.z)), c.lit,
                1e-3f)
        << c.name;
  }
}

TEST(ShadowVolumeTree, ReceiverAcrossTheOccludersPlaneKeepsItsLitPart)
{
  Lighting lighting;
  lighting.occlude(lighting.square(0, 0, 10, 10, 10));
  // A wall at x = 5 from z = 5 to z = 15 under and over the occluder.
  ShadowVolumeTree::Poly *wall = lighting.tree.createPoly();
  const Point3F corners[4] = {Point3F(5, 2, 5), Point3F(5, 8, 5), Point3F(5, 8, 15), Point3F(5, 2, 15)};
  wall->mWindingCount = 4;
  for (int i = 0; i < 4; i++)
    wall->mWinding[i] = corners[i];
  wall->mPlane.set(1, 0, 0, -5);
  EXPECT_NEAR(lighting.tree.getLitArea(lighting.tree.mRoot, wall), 30.0f, 1e-3f);
}

TEST(ShadowVolumeTree, ShadowedOccludersRecordTheirShadowingVolume)
{
  Lighting lighting;
  ShadowVolumeTree::SurfaceInfo *top = new ShadowVolumeTree::SurfaceInfo;
  ShadowVolumeTree::SurfaceInfo *below = new ShadowVolumeTree::SurfaceInfo;
  lighting.tree.mSurfaces.push_back(top);
  lighting.tree.mSurfaces.push_back(below);

  ShadowVolumeTree::Poly *first = lighting.square(0, 0, 10, 10, 10);
  first->mSurfaceInfo = top;
  lighting.occlude(first);
  const S32 volumesBefore = lighting.tree.mShadowVolumes.size();

  ShadowVolumeTree::Poly *second = lighting.square(2, 2, 8, 8, 5);
  second->mSurfaceInfo = below;
  lighting.occlude(second);
  EXPECT_EQ(below->mShadowed.size(), 1);
  EXPECT_EQ(below->mShadowed[0], 0u);
  EXPECT_TRUE(top->mShadowed.empty());

  // A third one under the same volume adds no second entry for it.
  ShadowVolumeTree::Poly *third = lighting.square(3, 3, 7, 7, 4);
  third->mSurfaceInfo = below;
  lighting.occlude(third);
  EXPECT_EQ(below->mShadowed.size(), 1);
  EXPECT_EQ(lighting.tree.mShadowVolumes.size(), volumesBefore + 2);
  // The tree did not grow: the receiver test still sees one shadow.
  EXPECT_NEAR(lighting.tree.getLitArea(lighting.tree.mRoot, lighting.square(0, 0, 20, 20, 0)), 300.0f, 1e-3f);
}

TEST(ShadowVolumeTree, OnlyDirectionalLightsMakeVolumes)
{
  Lighting lighting;
  lighting.sun.mType = LightInfo::Point;
  ShadowVolumeTree::Poly *poly = lighting.square(0, 0, 10, 10, 10);
  lighting.tree.buildPolyVolume(poly, &lighting.sun);
  EXPECT_TRUE(lighting.tree.mShadowVolumes.empty());
  lighting.tree.recyclePoly(poly);
}

// Cutting a polygon of the full 32 points adds a point to one piece: the
// pieces stay within their 32 slots.
TEST(ShadowVolumeTree, CutsOfFullPolygonsStayInBounds)
{
  Lighting lighting;
  // The cut near the disc's rim leaves 31 corners and two crossings behind.
  lighting.occlude(lighting.square(9.9f, -50, 50, 50, 10));
  ShadowVolumeTree::Poly *disc = lighting.tree.createPoly();
  disc->mWindingCount = ShadowVolumeTree::MaxPolyPoints;
  for (U32 i = 0; i < ShadowVolumeTree::MaxPolyPoints; i++) {
    const F32 a = -2.0f * 3.14159265f * F32(i) / F32(ShadowVolumeTree::MaxPolyPoints) + 0.05f;
    disc->mWinding[i].set(10.0f * std::cos(a), 10.0f * std::sin(a), 0.0f);
  }
  disc->mPlane.set(0, 0, 1, 0);
  const F32 lit = lighting.tree.getLitArea(lighting.tree.mRoot, disc);
  const F32 discArea = 0.5f * 32.0f * 100.0f * std::sin(2.0f * 3.14159265f / 32.0f);
  EXPECT_GT(lit, discArea - 1.0f);
  EXPECT_LT(lit, discArea);
}
