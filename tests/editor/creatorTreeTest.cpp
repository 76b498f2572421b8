// The creator tree: ids and groups from script, opening and closing by
// presses on the box and double clicks, the selection and fileNameMatch.
#include <cctype>

#include "editor/creatorTree.h"
#include "gameBaseTestEnv.h"

namespace {

class CreatorTreeTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    eval("if (!isObject(CreatorProfile)) new GuiControlProfile(CreatorProfile) { fontType = \"\"; };"
         "new CreatorTree(TestCreator) { profile = \"CreatorProfile\"; extent = \"200 200\"; };");
    tree = dynamic_cast<CreatorTree *>(Sim::findObject("TestCreator"));
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override
  {
    if (tree)
      tree->deleteObject();
    GameSimTest::TearDown();
  }
  std::string call(std::vector<std::string> args) { return callMethod(tree, std::move(args)); }
  // A press on row at x (view coordinates), with a click count.
  void press(S32 row, S32 x, U8 clicks = 1)
  {
    GuiEvent event;
    event.mousePoint.set(x, row * 11 + 5);
    event.mouseClickCount = clicks;
    tree->onMouseDown(event);
  }
  // The visible rows' names, in small letters: names are interned without
  // case, so another case's spelling may come back.
  std::string rows()
  {
    std::string out;
    for (CreatorTree::Node *node : tree->getRows())
      out += std::string(out.empty() ? "" : " ") + node->name;
    for (char &c : out)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  CreatorTree *tree = nullptr;
};

TEST_F(CreatorTreeTest, IdsGroupsAndItems)
{
  EXPECT_EQ(call({"getSelected"}), "-1");
  EXPECT_EQ(call({"getParent", "0"}), "-1");
  const std::string shapes = call({"addGroup", "0", "Shapes"});
  EXPECT_EQ(shapes, "1");
  EXPECT_EQ(call({"addGroup", "0", "SHAPES"}), shapes); // the same group, any letter case
  EXPECT_EQ(call({"addItem", shapes, "Tree", "TreeData"}), "2");
  EXPECT_EQ(call({"addItem", "2", "Leaf", "x"}), "-1"); // an item holds nothing
  EXPECT_EQ(call({"addItem", "99", "Lost", "x"}), "-1");
  EXPECT_EQ(call({"addGroup", "2", "Inside"}), "-1");
  EXPECT_EQ(call({"addItem", shapes, "CtRockPiece", "CtRockPieceData"}), "3"); // a refused add used no id
  EXPECT_EQ(call({"getParent", shapes}), "0");
  EXPECT_EQ(call({"getParent", "3"}), shapes);
  EXPECT_EQ(call({"isGroup", shapes}), "1");
  EXPECT_EQ(call({"isGroup", "3"}), "0");
  EXPECT_EQ(call({"isGroup", "42"}), "0");
  EXPECT_EQ(call({"getName", "3"}), "CtRockPiece");
  EXPECT_EQ(call({"getValue", "3"}), "CtRockPieceData");
  EXPECT_EQ(call({"getValue", shapes}), "");
  EXPECT_EQ(call({"getName", "42"}), "");
  // Groups start closed: only the top level is shown.
  EXPECT_EQ(rows(), "shapes");
  call({"clear"});
  EXPECT_EQ(call({"getName", shapes}), "");
  EXPECT_EQ(call({"addGroup", "0", "Lights"}), "1"); // the root took 0 again
}

TEST_F(CreatorTreeTest, PressesOpenCloseAndSelect)
{
  const S32 a = tree->addGroup(0, "A");
  const S32 b = tree->addGroup(a, "B");
  tree->addItem(b, "Deep", "deep");
  tree->addItem(a, "Item", "item");
  const S32 empty = tree->addGroup(0, "Empty");
  ASSERT_EQ(rows(), "a empty");

  press(0, 5); // the box of A opens it, and selects it
  EXPECT_EQ(rows(), "a b item empty");
  EXPECT_EQ(tree->getSelected()->id, a);
  press(1, 11 + 5); // the box of B, one level in
  EXPECT_EQ(rows(), "a b deep item empty");
  EXPECT_EQ(tree->getSelected()->id, b);
  press(2, 30); // an item's text: selected, nothing opens
  EXPECT_EQ(tree->getSelected()->id, b + 1);
  EXPECT_EQ(call({"getSelected"}), std::to_string(b + 1));
  press(1, 2); // left of B's box: nothing, not even the selection
  EXPECT_EQ(tree->getSelected()->id, b + 1);

  // Closing A closes B below it, so opening A again shows B closed.
  press(0, 5);
  EXPECT_EQ(rows(), "a empty");
  press(0, 5);
  EXPECT_EQ(rows(), "a b item empty");
  // A double click on the box toggles once, not twice.
  press(0, 5, 2);
  EXPECT_EQ(rows(), "a empty");

  // An empty group's box does nothing; a double click on it toggles it.
  press(1, 5);
  EXPECT_FALSE(tree->findNode(empty)->isExpanded());
  press(1, 5, 2);
  EXPECT_TRUE(tree->findNode(empty)->isExpanded());
  EXPECT_EQ(tree->getSelected()->id, empty);
  // Presses below the rows do nothing.
  press(5, 5);
  EXPECT_EQ(tree->getSelected()->id, empty);
}

TEST_F(CreatorTreeTest, GroupColoursFollowTheirItems)
{
  const S32 a = tree->addGroup(0, "A");
  const S32 b = tree->addGroup(a, "B");
  EXPECT_FALSE(tree->findNode(a)->hasItem()); // only empty groups below
  tree->addItem(b, "Deep", "deep");
  EXPECT_TRUE(tree->findNode(a)->hasItem());
}

TEST_F(CreatorTreeTest, FileNameMatch)
{
  struct Case {
    const char *world, *type, *file;
    bool match;
  };
  const Case cases[] = {
      {"desert", "Tree", "dTree", true},       // the first letter and the type, nothing more
      {"Desert", "tree", "dTREE_oak.dts", true}, // letter case ignored, more after the type
      {"desert", "Tree", "Tree", false},       // too short
      {"snow", "Tree", "dTree", false},        // another world's letter
      {"desert", "Tree", "dRock", false},
      {"", "Tree", "dTree", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CreatorTree::fileNameMatch(c.world, c.type, c.file), c.match) << c.world << " " << c.type << " " << c.file;
    EXPECT_EQ(call({"fileNameMatch", c.world, c.type, c.file}), c.match ? "1" : "0");
  }
}

} // namespace
