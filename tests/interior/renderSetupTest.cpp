// The render set-up of the room: the surfaces of the visible zones that face
// the camera, ascending and once each; and the merge of zone lists.
#include <algorithm>

#include "core/frameAllocator.h"
#include "interior/interiorRenderSetup.h"
#include "interiorTestUtil.h"
#include "sceneGraph/sceneState.h"

using namespace interiortest;

namespace {

TEST(InteriorRenderSetup, MergeKeepsOrderAndDropsDoubles)
{
  struct Case {
    std::vector<U16> a, b, merged;
  } cases[] = {
      {{1, 3, 5}, {2, 3, 6}, {1, 2, 3, 5, 6}},
      {{}, {4, 7}, {4, 7}},
      {{0, 9}, {}, {0, 9}},
      {{2, 4}, {2, 4}, {2, 4}},
  };
  for (const Case &c : cases) {
    std::vector<U16> out(c.a.size() + c.b.size() + 1);
    U32 count = 0;
    InteriorRenderSetup::mergeZoneLists(c.a.data(), U32(c.a.size()), c.b.data(), U32(c.b.size()), out.data(), count);
    out.resize(count);
    EXPECT_EQ(out, c.merged);
  }
}

class RoomRenderSetup : public InteriorFiles {
protected:
  void SetUp() override
  {
    InteriorFiles::SetUp();
    room = loadDif("interiors/room.dif");
    ASSERT_TRUE(room.isValid());
    in = room->detailLevels[0].get();
  }
  void TearDown() override
  {
    room.unlock();
    InteriorFiles::TearDown();
  }
  // The lists for a camera at p with the given scene zones rendered (scene
  // zone 0 is the outside, interior zone z is scene zone z).
  std::vector<U16> listFrom(const Point3F &p, std::initializer_list<U32> rendered)
  {
    SceneState state(nullptr, 3, -1, 1, -1, 1, 1, 100, RectI(0, 0, 100, 100), p, MatrixF(true), 100, 200,
                     ColorF(0, 0, 0, 1), 0, nullptr, TextureHandle(), 1);
    for (U32 z : rendered)
      state.getZoneState(z).render = true;
    InteriorRenderContext context;
    context.sceneState = &state;
    context.baseZone = 1;
    context.outsideZone = 0;
    FrameAllocatorMarker mark;
    InteriorRenderSetup::setupRender(*in, context, p, Point3F(0, 1, 0), Point3F(0, 0, 1), 0, Point3F(1, 1, 1), false,
                                     true);
    const InteriorRenderSetup::Lists &lists = InteriorRenderSetup::lists();
    return std::vector<U16>(lists.renderList, lists.renderList + lists.renderCount);
  }
  Resource<InteriorResource> room;
  Interior *in = nullptr;
};

TEST_F(RoomRenderSetup, ListsTheFacingSurfacesOfTheVisibleZones)
{
  FrameAllocator::init(1 << 20);
  const Point3F camera(4, 4, 2);
  const U32 a = U32(in->getZoneForPoint(camera));
  EXPECT_TRUE(listFrom(camera, {}).empty()) << "no visible zone";
  const std::vector<U16> roomA = listFrom(camera, {a});
  ASSERT_FALSE(roomA.empty());
  EXPECT_TRUE(std::is_sorted(roomA.begin(), roomA.end()));
  EXPECT_EQ(std::adjacent_find(roomA.begin(), roomA.end()), roomA.end()) << "each surface once";
  for (U16 s : roomA) {
    EXPECT_EQ(in->surfaceZones[s], S32(a) - 1) << s;
    EXPECT_GT(in->getPlane(in->surfaces[s].planeIndex).distToPlane(camera), 0.0f) << "faces the camera: " << s;
  }
  // Every zone: more surfaces, room A's among them.
  const std::vector<U16> all = listFrom(camera, {0, 1, 2});
  EXPECT_GT(all.size(), roomA.size());
  EXPECT_TRUE(std::includes(all.begin(), all.end(), roomA.begin(), roomA.end()));
  FrameAllocator::destroy();
}

} // namespace
