/*
 * Checks the id range, group and modified keys of data blocks, using a small block class with one
 * member field. declare() takes an id from the data block range and then registers the block,
 * which puts it into the data block group. The fixture calls deleteDataBlocks before each test, so
 * that ids start at 3 and modified keys at 1. Ordinary objects draw from another range, checked
 * here by their first id, 4115.
 */
#include "console/core/consoleTypes.h"
#include "console/sim/simDatablock.h"
#include "core/stringTable.h"
#include "simTestUtil.h"

// A data block with one member field.
class TestBlock : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  S32 strength = 0;
  DECLARE_CONOBJECT(TestBlock);
  static void initPersistFields()
  {
    // Keeps the inherited fields; the block's own are added after them.
    Parent::initPersistFields();
    addField("strength", TypeS32, Offset(strength, TestBlock));
  }
};
IMPLEMENT_CO_DATABLOCK_V1(TestBlock);

namespace {
// What the interpreter does for a "datablock" declaration.
TestBlock *declare(const char *name = nullptr)
{
  TestBlock *block = new TestBlock;
  if (name)
    block->assignName(name);
  // The order matters: a block registered without assignId gets an ordinary id and no group. When
  // no id is left, the || skips the registration.
  if (!block->assignId() || !block->registerObject()) {
    delete block;
    return nullptr;
  }
  return block;
}

class DataBlockTest : public SimTest {
protected:
  void SetUp() override
  {
    SimTest::SetUp();
    callFunction({"deleteDataBlocks"});
  }
};
} // namespace

TEST_F(DataBlockTest, IdsStartAtThreeAndRestartAfterDeleteDataBlocks)
{
  TestBlock *first = declare("FirstBlock");
  TestBlock *second = declare();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->getId(), 3u);
  EXPECT_EQ(second->getId(), 4u);
  SimDataBlockGroup *group = Sim::getDataBlockGroup();
  EXPECT_EQ(group->size(), 2u);
  EXPECT_EQ(first->getGroup(), group);
  // The path form finds the block only as a member of that group.
  EXPECT_EQ(Sim::findObject("DataBlockGroup/FirstBlock"), first);

  callFunction({"deleteDataBlocks"});
  EXPECT_TRUE(group->empty());
  EXPECT_EQ(Sim::findObject("FirstBlock"), nullptr);
  TestBlock *again = declare();
  EXPECT_EQ(again->getId(), 3u);
  EXPECT_EQ(again->getModifiedKey(), 1u);
  // Ordinary objects keep their own range.
  EXPECT_EQ(make<SimObject>()->getId(), 4115u);
}

TEST_F(DataBlockTest, ABlockWithAnIdInTheRangeKeepsIt)
{
  TestBlock *block = new TestBlock;
  block->setId(10);
  ASSERT_TRUE(block->assignId());
  ASSERT_TRUE(block->registerObject());
  EXPECT_EQ(block->getId(), 10u);
  EXPECT_EQ(block->getGroup(), Sim::getDataBlockGroup());
  // The preset 10 does not move the counter: the next block still gets the first id.
  EXPECT_EQ(declare()->getId(), 3u);

  // Registered outside the range: an object like any other.
  TestBlock *outside = new TestBlock;
  ASSERT_TRUE(outside->registerObject());
  EXPECT_EQ(outside->getId(), 4115u);
  EXPECT_EQ(outside->getGroup(), nullptr);
  outside->deleteObject();
}

TEST_F(DataBlockTest, ModifiedKeysFollowAddsAndFieldWrites)
{
  TestBlock *a = declare();
  TestBlock *b = declare();
  EXPECT_EQ(a->getModifiedKey(), 1u);
  EXPECT_EQ(b->getModifiedKey(), 2u);
  // Right after an add the first write keeps the key the add gave.
  b->setDataField(StringTable->insert("strength"), nullptr, "5");
  EXPECT_EQ(b->strength, 5);
  EXPECT_EQ(b->getModifiedKey(), 2u);
  a->setDataField(StringTable->insert("strength"), nullptr, "6");
  // The keys come from one counter for all blocks: b's add gave 2, so this write gives a 3, and
  // the next write to b gives 4.
  EXPECT_EQ(a->getModifiedKey(), 3u);
  b->setDataField(StringTable->insert("strength"), nullptr, "7");
  EXPECT_EQ(b->getModifiedKey(), 4u);
  // A dynamic field is no member write.
  a->setDataField(StringTable->insert("note"), nullptr, "x");
  EXPECT_EQ(a->getModifiedKey(), 3u);
}

TEST_F(DataBlockTest, DataBlocksAcceptNoCreationArguments)
{
  TestBlock block;
  const char *args[] = {"x"};
  EXPECT_TRUE(block.processArguments(0, args));
  EXPECT_FALSE(block.processArguments(1, args));
  SimGroup group;
  EXPECT_TRUE(group.processArguments(1, args));
}

TEST_F(DataBlockTest, TheBlockAfterTheLastIdIsRefused)
{
  // 3 to 4098 inclusive makes 4098 - 3 + 1 = 4096 blocks, the whole range.
  for (SimObjectId id = 3; id <= 4098; ++id) {
    TestBlock *block = declare();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->getId(), id);
  }
  LineCapture capture;
  EXPECT_EQ(declare("OneTooMany"), nullptr);
  ASSERT_FALSE(capture.lines().empty());
  // The message can name the block because declare() assigns the name before it asks for an id.
  EXPECT_EQ(capture.lines()[0], "SimDataBlock::assignId - all 4096 data block ids are in use; OneTooMany not created.");
  EXPECT_EQ(Sim::findObject("OneTooMany"), nullptr);
  EXPECT_EQ(Sim::getDataBlockGroup()->size(), 4096u);
  // The ordinary range is untouched.
  EXPECT_EQ(make<SimObject>()->getId(), 4115u);
  // A creator that ignores the refusal cannot register the block either.
  TestBlock *ignored = new TestBlock;
  ignored->assignId();
  EXPECT_FALSE(ignored->registerObject());
  EXPECT_EQ(ignored->getGroup(), nullptr);
  // The refused block was never registered and belongs to no group, so its creator still has to
  // delete it.
  delete ignored;

  callFunction({"deleteDataBlocks"});
  // Emptying the group frees the whole range again, even after it was used up.
  EXPECT_EQ(declare()->getId(), 3u);
}
