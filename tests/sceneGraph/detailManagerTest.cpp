// The detail manager's records: kept while their instance is selected every
// frame, recycled at the end of a frame without a selection, and never
// answered for an instance they no longer point back at.
#include <gtest/gtest.h>

#include "sceneGraph/detailManager.h"

namespace {

// Stand-ins: the manager only compares the instances' addresses.
char gInstances[4];
// shape(i) and part(i) give the same address for the same i, so a shape and a part can be told
// apart only by which argument they are passed in. The pointers lead to plain chars and must never
// be dereferenced.
TSShapeInstance *shape(S32 i) { return reinterpret_cast<TSShapeInstance *>(&gInstances[i]); }
TSPartInstance *part(S32 i) { return reinterpret_cast<TSPartInstance *>(&gInstances[i]); }

// One slot goes through three frames: selected, selected again, then not selected. The slot is the
// caller's own pointer, which recordSelection sets by reference, so comparing it with its earlier
// value shows whether the record was kept.
TEST(DetailManager, RecordLastsWhileSelectedEveryFrame)
{
  DetailManager manager;
  DetailData *slot = nullptr;
  manager.begin();
  manager.recordSelection(slot, shape(0), nullptr, 2, 0.25f);
  manager.end();
  DetailData *first = slot;
  ASSERT_NE(first, nullptr);

  manager.begin();
  manager.recordSelection(slot, shape(0), nullptr, 1, 0.5f);
  manager.end();
  EXPECT_EQ(slot, first) << "two frames in a row reuse the record";
  const DetailData *chosen = DetailManager::chosenDetail(slot, shape(0), nullptr);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->level, 1);
  EXPECT_FLOAT_EQ(chosen->intraDetail, 0.5f);
  EXPECT_EQ(manager.getActiveCount(), 1u);

  // Passing end() once without a selection is enough to recycle the record: it moves from the
  // active count to the free count, and the lookup answers null from then on.
  manager.begin(); // not selected this frame
  EXPECT_NE(DetailManager::chosenDetail(slot, shape(0), nullptr), nullptr) << "kept until the frame ends";
  manager.end();
  EXPECT_EQ(DetailManager::chosenDetail(slot, shape(0), nullptr), nullptr);
  EXPECT_EQ(manager.getActiveCount(), 0u);
  EXPECT_EQ(manager.getFreeCount(), 1u);
}

// Level -1 stands for too small to draw. It must neither overwrite the record, which keeps level 0
// and its tag, nor renew it, so end() recycles it as if nothing had been selected.
TEST(DetailManager, TooSmallToDrawKeepsTheOldRecordUntilTheFrameEnds)
{
  DetailManager manager;
  DetailData *slot = nullptr;
  manager.begin();
  manager.recordSelection(slot, shape(0), nullptr, 0, 0.0f);
  manager.end();
  // The tag is copied out because slot may still point to the same record later, and comparing
  // that record with itself would prove nothing.
  const U32 oldTag = slot->tag;

  manager.begin();
  manager.recordSelection(slot, shape(0), nullptr, -1, 0.0f);
  ASSERT_NE(DetailManager::chosenDetail(slot, shape(0), nullptr), nullptr);
  EXPECT_EQ(slot->tag, oldTag);
  EXPECT_EQ(slot->level, 0);
  manager.end();
  EXPECT_EQ(DetailManager::chosenDetail(slot, shape(0), nullptr), nullptr);
}

TEST(DetailManager, RecycledRecordNoLongerAnswersItsFormerInstance)
{
  DetailManager manager;
  DetailData *slotA = nullptr, *slotB = nullptr;
  manager.begin();
  manager.recordSelection(slotA, shape(0), nullptr, 3, 0.0f);
  manager.end();
  manager.begin();
  manager.end(); // A's record goes to the free list

  manager.begin();
  manager.recordSelection(slotB, shape(1), nullptr, 1, 0.0f);
  // slotA was never cleared when its record was recycled, so both slots now point to one record.
  // Only the instance stored in the record shows that it belongs to B.
  EXPECT_EQ(slotB, slotA) << "the free record is reused";
  EXPECT_EQ(DetailManager::chosenDetail(slotA, shape(0), nullptr), nullptr);

  // A's stale slot must not be written through, or B's level 1 would become 2. The manager has to
  // notice the foreign record and give A another one.
  manager.recordSelection(slotA, shape(0), nullptr, 2, 0.0f);
  EXPECT_NE(slotA, slotB) << "A gets a record of its own";
  EXPECT_EQ(DetailManager::chosenDetail(slotB, shape(1), nullptr)->level, 1);
  EXPECT_EQ(DetailManager::chosenDetail(slotA, shape(0), nullptr)->level, 2);
  manager.end();
  EXPECT_EQ(manager.getActiveCount(), 2u);
}

TEST(DetailManager, PartRecordsAreNotShapeRecords)
{
  DetailManager manager;
  DetailData *slot = nullptr;
  manager.begin();
  manager.recordSelection(slot, nullptr, part(2), 1, 0.75f);
  EXPECT_NE(DetailManager::chosenDetail(slot, nullptr, part(2)), nullptr);
  // shape(2) has the same address as part(2), so a lookup that compared bare addresses without the
  // kind of instance would wrongly answer here.
  EXPECT_EQ(DetailManager::chosenDetail(slot, shape(2), nullptr), nullptr);
  EXPECT_EQ(DetailManager::chosenDetail(slot, nullptr, part(3)), nullptr);
  manager.end();
}

} // namespace
