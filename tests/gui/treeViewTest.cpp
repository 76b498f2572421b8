// The tree view: text items (ids, sorting, the visible list, moves), object
// items over a large group (ids stay unique past 32,767; removing items
// deletes no object; only the selection is deleted), selection callbacks
// and keys.
#include <set>

#include "gui/controls/guiTreeViewCtrl.h"
#include "guiTestUtil.h"

// Drives one tree control through script and C++ and checks what it answers, lists and prints. The
// fixture builds a screen with a scroll control and the tree inside, and script callbacks append
// to $log, so a test can check which callbacks ran and in what order. Most tests change the tree
// with eval, rebuild its visible list where rows matter, and then compare it through visible(),
// log() or the item getters. Tests that make objects also follow them through the group or set
// that holds them, to tell removing an item from deleting an object. The icon test needs no
// control and stands outside the fixture.
class TreeViewTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // The profile is made only if it does not exist yet, while the controls are made on each run.
    // The callbacks write one "name id;" entry each, so a log string shows both which callbacks
    // ran and their order.
    eval("if (!isObject(TreeProfile)) new GuiControlProfile(TreeProfile) { fontType = \"\"; canKeyFocus = true; };"
         "new GuiControl(TreeScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiScrollCtrl(TreeScroll) { Profile = \"ModalProfile\"; Extent = \"300 200\";"
         "    new GuiTreeViewCtrl(Tree) { Profile = \"TreeProfile\"; }; }; };"
         "function Tree::onSelect(%this, %id) { $log = $log @ \"select \" @ %id @ \";\"; }"
         "function Tree::onUnSelect(%this, %id) { $log = $log @ \"unselect \" @ %id @ \";\"; }"
         "function Tree::onAddSelection(%this, %id) { $log = $log @ \"add \" @ %id @ \";\"; }"
         "function Tree::onRemoveSelection(%this, %id) { $log = $log @ \"remove \" @ %id @ \";\"; }"
         "function Tree::onClearSelection(%this) { $log = $log @ \"clear;\"; }"
         "function Tree::onDefineIcons(%this) { return true; }"
         "$log = \"\";");
    // Thirteen connector images of 16 x 16 (no texture: nothing here draws).
    GuiControlProfile *profile = find<GuiControlProfile>("TreeProfile");
    // Filled only when empty, so a profile that is still there from an earlier test does not
    // collect a second set. Each image is 16 wide with a one pixel gap: the left edges run 1, 18,
    // 35 and so on to 205.
    if (profile->mBitmapArrayRects.empty())
      for (S32 i = 0; i < 13; i++)
        profile->mBitmapArrayRects.push_back(RectI(i * 17 + 1, 1, 16, 16));
    // Must come after the images are in place: setting the content wakes the tree, and a tree
    // without connector images does not wake.
    mCanvas->setContent(find<GuiControl>("TreeScreen"));
    tree = find<GuiTreeViewCtrl>("Tree");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the tree
    // pointer without checking it.
    ASSERT_TRUE(tree->isAwake());
  }
  // Writes the visible list as it was last built, one dot per tab level before each text and a
  // space after it. It does not rebuild, so a test can also show that a change has not reached the
  // rows yet. An item without text shows as "?".
  std::string visible()
  {
    std::string out;
    for (GuiTreeViewCtrl::Item *item : tree->getVisibleItems())
      out += std::string(item->mTabLevel, '.') + (item->mText ? item->mText : "?") + " ";
    return out;
  }
  // Reading also empties the log, so each check sees just the callbacks since the one before. A
  // call whose result is dropped serves to discard entries.
  std::string log()
  {
    std::string out = eval("return $log;");
    eval("$log = \"\";");
    return out;
  }
  // Not owned here; SetUp looks it up again for each test.
  GuiTreeViewCtrl *tree = nullptr;
};

TEST_F(TreeViewTest, TextItemsKeepStableIdsAndSortedOrder)
{
  EXPECT_EQ(eval("return Tree.insertItem(0, \"b\", \"vb\");"), "1");
  EXPECT_EQ(eval("return Tree.insertItem(0, \"D\");"), "2");
  // The last argument asks for sorted insertion. The two items before it were inserted without it
  // and simply stand in the order of their calls.
  EXPECT_EQ(eval("return Tree.insertItem(0, \"a\", \"\", \"\", 0, 0, true);"), "3") << "sorted: before b";
  EXPECT_EQ(eval("return Tree.insertItem(0, \"B\", \"\", \"\", 0, 0, true);"), "4") << "equal text: before b";
  EXPECT_EQ(visible(), "a B b D ");
  EXPECT_EQ(eval("return Tree.getFirstRootItem();"), "3");
  EXPECT_EQ(eval("return Tree.insertItem(1, \"child\", \"vc\");"), "5");
  EXPECT_EQ(eval("return Tree.insertItem(5, \"grandchild\");"), "6");
  EXPECT_EQ(visible(), "a B b D ") << "b is collapsed";
  EXPECT_EQ(eval("return Tree.expandItem(1);"), "1");
  EXPECT_EQ(visible(), "a B b D ") << "expanding alone changes no row";
  // The unforced build goes down only into expanded items: item 1 is expanded and shows its child,
  // but item 5 is not, so the grandchild stays out.
  eval("Tree.buildVisibleTree(false);");
  EXPECT_EQ(visible(), "a B b .child D ");
  eval("Tree.buildVisibleTree(true);");
  EXPECT_EQ(visible(), "a B b .child ..grandchild D ") << "forced: collapsed children too";
  EXPECT_EQ(eval("return Tree.getTextToRoot(6, \"/\");"), "b/child/grandchild");
  // Item 6 lies under 5, and 5 is the first child of 1. Item 3 is the first root item, so its next
  // sibling is 4 and it has none before it, which reads as 0.
  EXPECT_EQ(eval("return Tree.getParent(6) SPC Tree.getChild(1) SPC Tree.getNextSibling(3) SPC Tree.getPrevSibling(3);"),
            "5 5 4 0");
  EXPECT_EQ(eval("return Tree.findItemByName(\"GRANDCHILD\");"), "6");
  EXPECT_EQ(eval("return Tree.getItemValue(1) @ Tree.getItemText(5);"), "vbchild");

  // Ids stay stable: a removed item's id comes back with the next insert.
  EXPECT_EQ(eval("return Tree.removeItem(2);"), "1");
  EXPECT_EQ(eval("return Tree.getItemCount();"), "5");
  EXPECT_EQ(eval("return Tree.insertItem(0, \"e\");"), "2");
  EXPECT_EQ(eval("return Tree.removeItem(99);"), "0");

  // Each script must print its message. Ids 50 and 77 do not exist, but 3 and 6 do: 3 is the first
  // root item and cannot go up, and 6 is an only child and cannot go down.
  struct Case {
    const char *script, *message;
  } const errors[] = {
      {"Tree.insertItem(50, \"x\");", "GuiTreeViewCtrl::insertItem: invalid parent id!"},
      {"Tree.getChild(77);", "GuiTreeViewCtrl::getChild: invalid item id!"},
      {"Tree.getItemText(77);", "GuiTreeViewCtrl::getItemText: invalid item id!"},
      {"Tree.editItem(77, \"a\", \"b\");", "GuiTreeViewCtrl::editItem: invalid item id!"},
      {"Tree.expandItem(77);", "GuiTreeViewCtrl::setItemExpanded: invalid item id!"},
      {"Tree.moveItemUp(3);", "GuiTreeViewCtrl::moveItemUp: Unable to move item up, bad data!"},
      {"Tree.moveItemDown(6);", "GuiTreeViewCtrl::moveItemDown: no next sibling?"},
      {"Tree.getTextToRoot(77, \"/\");", "GuiTreeViewCtrl::getTextToRoot: invalid start item id!"},
  };
  for (const Case &c : errors) {
    eval(c.script);
    EXPECT_TRUE(printed(c.message)) << c.script;
  }
  // Removing 6 frees its id, so "x" becomes 6 and "y" becomes 7. Moving 7 up puts y before x. Item
  // 1 is still expanded from before, so expanding 5 is enough to show both.
  eval("Tree.removeItem(6); Tree.insertItem(5, \"x\"); Tree.insertItem(5, \"y\"); Tree.moveItemUp(7);"
       "Tree.expandItem(5); Tree.buildVisibleTree(false);");
  EXPECT_EQ(visible(), "a B b .child ..y ..x e ");
  eval("Tree.clear();");
  EXPECT_EQ(eval("return Tree.getItemCount() @ Tree.getFirstRootItem();"), "00");
}

TEST_F(TreeViewTest, SelectionListsAndCallbacks)
{
  // Script globals keep the ids for the later eval calls: a is 1, b is 2, and c is 3 as the child
  // of b.
  eval("$a = Tree.insertItem(0, \"a\"); $b = Tree.insertItem(0, \"b\"); $c = Tree.insertItem($b, \"c\");");
  EXPECT_EQ(eval("return Tree.selectItem($a);"), "1");
  EXPECT_EQ(log(), "add 1;select 1;");
  EXPECT_EQ(eval("return Tree.getSelectedItemList();"), "1 1 ") << "once from selectItem, once from addSelection";
  // The item list names the item twice, yet the count is 1: the two do not measure the same thing.
  EXPECT_EQ(eval("return Tree.getSelectedItem() @ Tree.getSelectedItemsCount();"), "11");
  EXPECT_EQ(eval("return Tree.getSelectedObject();"), "-1") << "a text item";
  // Selecting b does not drop a. That is why deselecting a next still logs an unselect, and
  // clearing afterwards logs one for b alone.
  eval("Tree.selectItem($b);");
  EXPECT_EQ(log(), "add 2;select 2;") << "b is a parent: no onInspect";
  eval("Tree.selectItem($a, false);");
  EXPECT_EQ(log(), "unselect 1;");
  eval("Tree.clearSelection();");
  EXPECT_EQ(log(), "unselect 2;clear;");
  EXPECT_EQ(eval("return Tree.getSelectedItemList();"), "");
  // Neither a value that matches no child nor an unknown item id may fire a callback.
  eval("Tree.addChildSelectionByValue($b, \"nothing\"); Tree.selectItem(99);");
  EXPECT_EQ(log(), "");

  // With multiple selection off, adding b after a must not leave two items selected.
  eval("Tree.MultipleSelections = false; Tree.addSelection($a); Tree.addSelection($b);");
  EXPECT_EQ(eval("return Tree.getSelectedItemsCount();"), "1");

  // Keys move one selected item: Right expands, Right again selects the child.
  eval("Tree.clearSelection(); Tree.selectItem($b);");
  log();
  GuiEvent event;
  event.keyCode = KeyCode::Right;
  tree->onKeyDown(event);
  EXPECT_TRUE(tree->getItem(2)->isExpanded());
  EXPECT_EQ(tree->getSelectedItems()[0]->mId, 2) << "expanding keeps the selection";
  tree->onKeyDown(event);
  EXPECT_EQ(tree->getSelectedItems()[0]->mId, 3);
  event.keyCode = KeyCode::Up;
  tree->onKeyDown(event);
  EXPECT_EQ(tree->getSelectedItems()[0]->mId, 2);
  event.keyCode = KeyCode::Down;
  tree->onKeyDown(event);
  tree->onKeyDown(event);
  EXPECT_EQ(tree->getSelectedItems()[0]->mId, 3) << "no further item: stays";
  // From c, Up twice goes over b to a, and Down then returns to b. This shows that the keys walk
  // the rows across levels, not just among siblings.
  event.keyCode = KeyCode::Up;
  tree->onKeyDown(event);
  tree->onKeyDown(event);
  event.keyCode = KeyCode::Down;
  tree->onKeyDown(event);
  EXPECT_EQ(tree->getSelectedItems()[0]->mId, 2);
}

TEST_F(TreeViewTest, ObjectItemsOverALargeGroup)
{
  // 40,000 objects: more than a signed 16-bit id holds.
  constexpr U32 count = 40000;
  // The group owns its members, so deleting it at the end of the test also removes the 40,000
  // objects and the set.
  SimGroup *group = new SimGroup;
  ASSERT_TRUE(group->registerObjectWithName("BigGroup"));
  for (U32 i = 0; i < count; i++) {
    SimObject *object = new SimObject;
    object->registerObject();
    group->addObject(object);
  }
  SimSet *others = new SimSet; // a set that owns nothing
  ASSERT_TRUE(others->registerObjectWithName("OtherSet"));
  // The first two objects are now in both the group and the set, so each can have two items in the
  // tree once the set is opened.
  others->addObject(group->at(0));
  others->addObject(group->at(1));
  group->addObject(others);

  eval("Tree.open(BigGroup);");
  EXPECT_EQ(tree->getItemCount(), 1) << "a collapsed set gets no child items";
  eval("Tree.expandItem(Tree.getFirstRootItem()); Tree.buildVisibleTree(false);");
  // The root, 40,000 objects and the set make 40,002 items.
  ASSERT_EQ(tree->getItemCount(), S32(count) + 2);
  ASSERT_EQ(tree->getVisibleItems().size(), count + 2);
  std::set<S32> ids;
  for (GuiTreeViewCtrl::Item *item : tree->getVisibleItems())
    ids.insert(item->mId);
  EXPECT_EQ(ids.size(), size_t(count) + 2) << "ids stay unique";
  // With 40,002 different ids and 40,002 as the highest, the numbering has neither wrapped nor
  // skipped ahead.
  EXPECT_EQ(*ids.rbegin(), S32(count) + 2);
  const S32 last = S32(group->at(count - 1)->getId());
  // The root is item 1 and the members follow in group order, so the object at index 39,999 has
  // item 40,001 and the set after it has 40,002.
  EXPECT_EQ(eval("return Tree.findItemByObjectId(" + std::to_string(last) + ");"), std::to_string(count + 1));
  EXPECT_EQ(eval("return Tree.getItemValue(" + std::to_string(count + 1) + ");"), std::to_string(last));

  // The non-owning set, opened, shows its two members again.
  const S32 setItem = S32(count) + 2;
  eval("Tree.expandItem(" + std::to_string(setItem) + "); Tree.buildVisibleTree(false);");
  EXPECT_EQ(tree->getItemCount(), S32(count) + 4);

  // Removing items never deletes objects: not the set's members, not the group's.
  eval("Tree.removeItem(" + std::to_string(setItem) + ");");
  EXPECT_EQ(others->size(), 2u);
  EXPECT_TRUE(group->at(0)->isProperlyAdded());
  eval("Tree.removeItem(Tree.getFirstRootItem());");
  EXPECT_EQ(tree->getItemCount(), 0);
  EXPECT_EQ(group->size(), count + 1);

  // Deleting the selection deletes just what was selected.
  eval("Tree.open(BigGroup); Tree.expandItem(Tree.getFirstRootItem()); Tree.buildVisibleTree(false);");
  // The ids are read while the objects live. After the deletion the objects may be reached only by
  // looking up these ids, not by pointers kept from before.
  const SimObjectId first = group->at(0)->getId(), second = group->at(1)->getId(), third = group->at(2)->getId();
  eval("Tree.selectItem(Tree.findItemByObjectId(" + std::to_string(first) + "));"
       "Tree.addSelection(Tree.findItemByObjectId(" + std::to_string(third) + "));");
  // The object added last is listed first here, and the one from selectItem appears twice.
  EXPECT_EQ(eval("return Tree.getSelectedItemList();"),
            std::to_string(third) + " " + std::to_string(first) + " " + std::to_string(first) + " ")
      << "object items are listed by object id";
  ASSERT_EQ(tree->getSelectedItems().size(), 3u) << "the first object shows twice: in the group and in the set";
  // The lock does not protect against deleteSelection: the locked objects are gone after the next
  // call.
  eval("Tree.lockSelection();");
  EXPECT_TRUE(Sim::findObjectById(first)->isLocked());
  eval("Tree.deleteSelection();");
  EXPECT_EQ(Sim::findObjectById(first), nullptr);
  EXPECT_EQ(Sim::findObjectById(third), nullptr);
  EXPECT_NE(Sim::findObjectById(second), nullptr);
  // The group held 40,001 entries with the set among them, and two objects are gone, which leaves
  // 39,999.
  EXPECT_EQ(group->size(), count - 1);
  EXPECT_EQ(others->size(), 1u) << "the set lost the deleted member only";
  // Counted out: 1 root, 39,998 objects, 1 set and 1 member shown under it give 40,001.
  EXPECT_EQ(tree->getItemCount(), S32(count) + 1) << "the root, the members left, the set and its member left";
  group->deleteObject();
}

TEST_F(TreeViewTest, OpeningSomethingElseShowsTheRootGroupAndVanishedObjectsGo)
{
  // A name that finds no set makes the tree fall back to the root group instead of staying empty.
  eval("Tree.open(NoSuchSet);");
  ASSERT_NE(tree->getRootItem(), nullptr);
  EXPECT_EQ(tree->getRootItem()->mObject.getObject(), Sim::getRootGroup());
  SimGroup *group = new SimGroup;
  group->registerObjectWithName("SmallGroup");
  SimObject *member = new SimObject;
  member->registerObjectWithName("Member");
  member->assignInternalName("inner");
  group->addObject(member);
  SimObject *plain = new SimObject;
  plain->registerObject();
  group->addObject(plain);
  // Opening another set starts the item ids afresh: the group is item 1, the named member 2 and
  // the plain object 3.
  eval("Tree.open(SmallGroup); Tree.expandItem(1); Tree.buildVisibleTree(false);");
  ASSERT_EQ(tree->getItemCount(), 3);
  char text[128];
  tree->getItem(2)->getDisplayText(text, sizeof(text));
  EXPECT_EQ(std::string(text), std::to_string(member->getId()) + ": SimObject - Member");
  // The object name goes before the internal name in the display text. Only once it is empty does
  // the internal name show, in brackets.
  member->assignName("");
  tree->getItem(2)->getDisplayText(text, sizeof(text));
  EXPECT_EQ(std::string(text), std::to_string(member->getId()) + ": SimObject [inner]");
  tree->getItem(3)->getDisplayText(text, sizeof(text));
  EXPECT_EQ(std::string(text), std::to_string(plain->getId()) + ": SimObject");
  plain->deleteObject();
  // Deleting an object does not have to remove its item at once. The test runs enough frames for
  // the tree to notice and does not depend on which frame does it.
  for (int frame = 0; frame < 31; frame++)
    tree->onPreRender();
  EXPECT_EQ(tree->getItemCount(), 2) << "a deleted object's item goes within 31 frames";
  EXPECT_EQ(eval("Tree.getItemText(1);"), "");
  EXPECT_TRUE(printed("Tried to get the text for item 1, which is InspectorData!"));
  group->deleteObject();
}

TEST(TreeViewIcons, ClassIconsAndTheDefaultList)
{
  EXPECT_EQ(GuiTreeViewCtrl::getIcon("SimGroup"), 1);
  EXPECT_EQ(GuiTreeViewCtrl::getIcon("InteriorInstance"), 12);
  // 29 is the answer for a class name without an icon of its own. It is also the last index of the
  // default list, which must therefore hold 30 entries.
  EXPECT_EQ(GuiTreeViewCtrl::getIcon("simgroup"), 29) << "exact case";
  EXPECT_EQ(GuiTreeViewCtrl::getIcon(""), 29);
  std::vector<std::string> icons;
  std::string list = GuiTreeViewCtrl::defaultIconList();
  // Splits the list at the colons. For "a:b" the first pass stores "a" and moves start to 2; the
  // second finds no colon, stores the rest and stops. The piece is stored before the break, or the
  // last icon would be lost.
  for (size_t start = 0;;) {
    const size_t colon = list.find(':', start);
    icons.push_back(list.substr(start, colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  ASSERT_EQ(icons.size(), 30u);
  EXPECT_EQ(icons[14], "common/ui/shll_icon_passworded_hi") << "the lock mark";
  // rfind with position 0 can match only at the start, so this tests for the prefix.
  for (const std::string &icon : icons)
    EXPECT_EQ(icon.rfind("common/ui/", 0), 0u) << icon;
  EXPECT_EQ(icons[11], "common/ui/hidden");
}

// Selecting by object selects that object's item; deleting the selection
// deletes what was selected, not its set or the set's other members.
TEST_F(TreeViewTest, SelectingAnObjectsItemAndDeletingOnlyThat)
{
  eval("new SimSet(Three); for (%i = 0; %i < 3; %i++) Three.add(new ScriptObject(\"Member\" @ %i));"
       "Tree.open(Three);");
  // The lookup turns an object id into an item id, and selectItem needs the latter. The answer -1
  // means that no item was found.
  const std::string item = eval("return Tree.findItemByObjectId(Member1.getId());");
  ASSERT_NE(item, "-1");
  EXPECT_EQ(eval("return Tree.selectItem(" + item + ");"), "1");
  EXPECT_EQ(eval("return Tree.getSelectedObject();"), eval("return Member1.getId();"));
  eval("Tree.deleteSelection();");
  EXPECT_EQ(eval("return isObject(Member1);"), "0");
  // Three flags and the count are joined into one string: 1, 1, 1 and then 2 members left.
  EXPECT_EQ(eval("return isObject(Member0) @ isObject(Member2) @ isObject(Three) @ Three.getCount();"), "1112");
  // The set does not own its members, so each one left is deleted by itself. $made is a global
  // because the next eval reads it after %o is gone.
  eval("%o = new ScriptObject(); $made = isObject(%o); %o.delete(); Member0.delete(); Member2.delete(); Three.delete();");
  EXPECT_EQ(eval("return $made;"), "1");
}

// A row height below 1 is taken as 1: moving the mouse over the tree divides
// by nothing else.
TEST_F(TreeViewTest, ARowHeightOfZeroCountsAsOne)
{
  // The height is set from script after the items exist, and the rebuild and mouse moves then have
  // to cope with it.
  eval("Tree.insertItem(0, \"a\"); Tree.insertItem(0, \"b\"); Tree.itemHeight = 0; Tree.buildVisibleTree(false);");
  moveTo(5, 1);
  // Far below two rows of one pixel each, so this also covers a position with no item under it.
  moveTo(6, 150);
  EXPECT_EQ(eval("return Tree.itemHeight;"), "1");
}

// A tree whose profile has no connector images fails to wake after the base
// control woke: it stays asleep.
TEST_F(TreeViewTest, AFailedWakeLeavesTheTreeAsleep)
{
  eval("new GuiControl(BareScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
       "  new GuiTreeViewCtrl(BareTree) { Profile = \"ModalProfile\"; }; };");
  // Takes the place of the screen from SetUp. The failed wake is reported but stays with the tree:
  // its parent must still be awake.
  mCanvas->setContent(find<GuiControl>("BareScreen"));
  EXPECT_EQ(eval("return BareTree.isAwake();"), "0");
  EXPECT_TRUE(printed("failed onWake for obj: BareTree"));
  EXPECT_EQ(eval("return BareScreen.isAwake();"), "1");
}
