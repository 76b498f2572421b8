// Decals: where the quad lies, eviction of the decal nearest its end, the
// fade over the last quarter of the life, removal by key and by data, and
// what the decals-off preference stops.
#include <gtest/gtest.h>

#include <cmath>

#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "sceneGraph/decalManager.h"
#include "sceneTestUtil.h"

namespace {

// Gives each test its own manager and data blocks. The preferences are static and outlive a test,
// so they are set before it and put back after it.
class DecalTest : public SceneGraphTest {
protected:
  void SetUp() override
  {
    SceneGraphTest::SetUp();
    DecalManager::smDecalsOn = true;
    DecalManager::smMaxNumDecals = 256;
    mData = makeData(4000);
  }
  void TearDown() override
  {
    // The fixture owns the blocks from makeData. A test that deletes one itself must also take it
    // out of mDatas, or it would be deleted twice.
    for (DecalData *data : mDatas)
      delete data;
    DecalManager::smDecalsOn = true;
    DecalManager::smMaxNumDecals = 256;
    SceneGraphTest::TearDown();
  }
  DecalData *makeData(S32 lifeSpan)
  {
    DecalData *data = new DecalData;
    data->lifeSpan = lifeSpan;
    mDatas.push_back(data);
    return data;
  }
  // With the default size, corner 2 of such a decal lies at x + 1, which is how the tests below
  // tell decals apart.
  void addAt(F32 x, DecalData *data)
  {
    const Point3F p(x, 0, 0);
    mManager.addSimpleDecal(&p, Point3F(0, 0, 1), data);
  }
  // One rendered frame's ageing.
  void age()
  {
    SceneState state(nullptr, 1, -1, 1, -1, 1, 1, 100, RectI(0, 0, 8, 8), Point3F(0, 0, 0), MatrixF(true), 50, 100,
                     ColorF(0.5f, 0.5f, 0.5f, 1), 0, nullptr, TextureHandle(), 1.0f);
    SceneState::rewindRenderImagePool();
    // The key goes up with each call, so no two calls look like the same frame.
    mManager.prepRenderImage(&state, ++mKey, 0xFFFFFFFF, false);
  }

  DecalManager mManager;
  DecalData *mData = nullptr;
  std::vector<DecalData *> mDatas;
  U32 mKey = 1000;
};

TEST_F(DecalTest, SimpleDecalLiesJustAboveItsSurface)
{
  mData->sizeX = 2;
  mData->sizeY = 1;
  const Point3F p(10, 20, 30);
  mManager.addSimpleDecal(&p, Point3F(0, 0, 2), mData);
  ASSERT_EQ(mManager.getDecalCount(), 1u);
  const DecalRecord *decal = mManager.getDecal(0);
  // u = n x z is degenerate here (|n.z| > 0.9), so u = n x y = (-1, 0, 0) scaled; v = u x n.
  for (const Point3F &corner : decal->corners)
    EXPECT_NEAR(corner.z, 30.008f, 1e-5f);
  // Corners 0 and 2 are opposite ones. The sizes count from the middle outwards, so 2 and 1 give a
  // quad 4 by 2, and the normal's length of 2 does not stretch it.
  EXPECT_NEAR(std::fabs(decal->corners[0].x - decal->corners[2].x), 4.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(decal->corners[0].y - decal->corners[2].y), 2.0f, 1e-5f);

  const Point3F o(0, 0, 1);
  const Point3F scale(1, 1, 1);
  // This orientation is parallel to the normal, so it gives no direction within the surface to lay
  // the quad along.
  mManager.addDecal(&p, &o, Point3F(0, 0, 1), &scale, mData);
  EXPECT_EQ(mManager.getDecalCount(), 1u) << "an orientation along the normal adds nothing";
}

TEST_F(DecalTest, FullListEvictsTheDecalNearestItsEnd)
{
  // No time passes in this test, so the decal with a life of 1000 among those with 4000 is the
  // nearest its end.
  DecalData *shortLived = makeData(1000);
  for (S32 i = 0; i < 256; i++)
    addAt(F32(i), i == 100 ? shortLived : mData);
  ASSERT_EQ(mManager.getDecalCount(), 256u);
  addAt(999, mData);
  EXPECT_EQ(mManager.getDecalCount(), 256u);
  for (U32 i = 0; i < mManager.getDecalCount(); i++)
    EXPECT_NE(mManager.getDecal(i)->data, shortLived);
  // Removal fills the gap with the last entry: the decal added at x = 255 moves from index 255 to
  // 100, and the new one at 999 goes on the end.
  EXPECT_NEAR(mManager.getDecal(100)->corners[2].x, 256.0f, 1e-3f) << "the last decal took the freed place";
  EXPECT_NEAR(mManager.getDecal(255)->corners[2].x, 1000.0f, 1e-3f);
  EXPECT_EQ(mManager.getBlockCount(), 1u) << "the evicted record is reused";

  // A maximum of 0 turns new decals away but leaves the 256 already there.
  DecalManager::smMaxNumDecals = 0;
  addAt(5, mData);
  EXPECT_EQ(mManager.getDecalCount(), 256u) << "a maximum of 0 refuses every decal";
}

TEST_F(DecalTest, FadesOverTheLastQuarterAndGoesAfterItsLife)
{
  addAt(0, mData);
  struct Step {
    U32 advance;
    bool alive;
    F32 alpha;
  };
  // A life of 4000 starts to fade at 3000, and alpha is then the time left over 1000: 0.5 at 3500
  // and 0.25 at 3750. At exactly 4000 the decal is still listed with alpha 0; it goes at 4001.
  const Step steps[] = {{1000, true, 1.0f}, {2000, true, 1.0f}, {500, true, 0.5f}, {250, true, 0.25f},
                        {250, true, 0.0f},  {1, false, 0.0f}};
  U32 t = 0;
  for (const Step &step : steps) {
    Platform::advanceTime(step.advance);
    t += step.advance;
    age();
    // An assertion, since getDecal(0) below needs the decal to be there.
    ASSERT_EQ(mManager.getDecalCount(), step.alive ? 1u : 0u) << t;
    if (step.alive) {
      EXPECT_NEAR(mManager.getDecal(0)->alpha, step.alpha, 1e-5f) << t;
    }
  }
}

TEST_F(DecalTest, AVeryShortLifeDoesNotDivideByZero)
{
  // A quarter of each of these lives is 0 in whole numbers, which must not end up as the divisor
  // of the fade.
  for (S32 life : {1, 2, 3}) {
    DecalData *data = makeData(life);
    addAt(0, data);
    Platform::advanceTime(U32(life));
    age();
    ASSERT_EQ(mManager.getDecalCount(), 1u) << life;
    EXPECT_TRUE(std::isfinite(mManager.getDecal(0)->alpha)) << life;
    EXPECT_GE(mManager.getDecal(0)->alpha, 0.0f) << life;
    // One step past its life the decal goes, which also leaves the list empty for the next life.
    Platform::advanceTime(1);
    age();
    EXPECT_EQ(mManager.getDecalCount(), 0u) << life;
  }
}

TEST_F(DecalTest, DecalsOffStopsAgeingButNotEviction)
{
  addAt(0, mData);
  DecalManager::smDecalsOn = false;
  // Far past the life of 4000, yet with decals off the ageing pass removes nothing.
  Platform::advanceTime(10000);
  age();
  EXPECT_EQ(mManager.getDecalCount(), 1u);
  // The list is now full with one decal, so the next add has to evict even though decals are off.
  DecalManager::smMaxNumDecals = 1;
  addAt(1, mData);
  EXPECT_EQ(mManager.getDecalCount(), 1u);
  EXPECT_NEAR(mManager.getDecal(0)->corners[2].x, 2.0f, 1e-5f) << "the new decal took the old one's place";
}

TEST_F(DecalTest, RemovalByKeyAndByData)
{
  const Point3F o(1, 0, 0), n(0, 0, 1), scale(1, 1, 1);
  DecalData *other = makeData(4000);
  for (S32 i = 0; i < 3; i++) {
    const Point3F p(F32(i), 0, 0);
    mManager.addKeyedDecal(&p, &o, n, &scale, mData, 7);
  }
  mManager.addDecal(&o, &o, n, &scale, other);
  mManager.addKeyedDecal(&o, &o, n, &scale, other, 8);
  addAt(0, mData);
  // Three with key 7, one with key 8 and two without a key.
  ASSERT_EQ(mManager.getDecalCount(), 6u);
  mManager.removeDecalsByKey(7);
  EXPECT_EQ(mManager.getDecalCount(), 3u);
  mManager.removeDecalsByKey(0);
  EXPECT_EQ(mManager.getDecalCount(), 3u) << "unkeyed decals match no key";

  // Deleting a data block reaches its decals through this global, so it must point at the test's
  // manager meanwhile. It is cleared afterwards because the manager dies with the fixture.
  gDecalManager = &mManager;
  delete other;
  mDatas.erase(std::find(mDatas.begin(), mDatas.end(), other));
  gDecalManager = nullptr;
  // Both decals of the deleted block went, the keyed and the unkeyed one, leaving the simple
  // decal.
  ASSERT_EQ(mManager.getDecalCount(), 1u);
  EXPECT_EQ(mManager.getDecal(0)->data, mData);
}

TEST_F(DecalTest, DataBlockTravelsWholeAndRefusesBadValues)
{
  mData->sizeX = 1.5f;
  mData->sizeY = 0.25f;
  mData->textureName = StringTable->insert("textures/scorch");
  mData->selfIlluminated = true;
  mData->lifeSpan = 1234;
  U8 buffer[512];
  BitStream out(buffer, sizeof(buffer));
  mData->packData(&out);
  // Reads the same bytes from the start, so unpackData has to follow packData's order field by
  // field.
  BitStream in(buffer, sizeof(buffer));
  DecalData copy;
  copy.unpackData(&in);
  EXPECT_FLOAT_EQ(copy.sizeX, 1.5f);
  EXPECT_FLOAT_EQ(copy.sizeY, 0.25f);
  EXPECT_STREQ(copy.textureName, "textures/scorch");
  EXPECT_TRUE(copy.selfIlluminated);
  EXPECT_EQ(copy.lifeSpan, 1234);

  char error[256] = "";
  copy.sizeX = -2;
  copy.sizeY = -1;
  // Negative sizes do not make the load fail: preload raises them to 0 and still succeeds.
  EXPECT_TRUE(copy.preload(true, error));
  EXPECT_EQ(copy.sizeX, 0.0f);
  EXPECT_EQ(copy.sizeY, 0.0f);
  copy.textureName = StringTable->insert("");
  EXPECT_FALSE(copy.preload(true, error));
}

} // namespace
