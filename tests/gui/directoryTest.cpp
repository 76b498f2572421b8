// The directory controls over a folder tree of their own below the current
// folder: the filtered file list and the tree of mod folders.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/resManager.h"
#include "gui/controls/guiDirectoryCtrls.h"
#include "guiTestUtil.h"

namespace fs = std::filesystem;

// Gives each test a small folder tree on disk, then compares what script-created controls list
// with what the tree holds. The folders and files exist before a control does, because the
// controls read the disk when they wake or are given a path. A test calls show() to put its
// controls on the canvas, drives them with script through eval() and reads their items directly.
// Paths are built from the relative mRoot, so the working folder must stay the same throughout a
// test.
class DirectoryTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // The process id keeps two test processes in the same working folder from sharing, and
    // deleting, one tree.
    mRoot = "dirs" + std::to_string(getpid());
    // Missing parents are created too, so modA/data needs no entry of its own. modB stays without
    // subfolders for the tree test.
    for (const char *folder : {"modA/data/x", "modA/data/y", "modA/art", "modB"})
      fs::create_directories(mRoot + "/" + folder);
    for (const char *file : {"modA/data/a.png", "modA/data/b.JPG", "modA/data/c.txt"})
      std::ofstream(mRoot + "/" + file) << "x";
    eval("if (!isObject(DirProfile)) new GuiControlProfile(DirProfile) { fontType = \"\"; };"
         "function DirTree::onSelectPath(%this, %path) { $path = %path; }");
    GuiControlProfile *profile = find<GuiControlProfile>("DirProfile");
    // Thirteen 16 x 16 icon places, 17 pixels apart, from x 1 to x 205 (12 * 17 + 1). The check
    // for empty keeps a profile that already has its places from getting a second set.
    if (profile->mBitmapArrayRects.empty())
      for (S32 i = 0; i < 13; i++)
        profile->mBitmapArrayRects.push_back(RectI(i * 17 + 1, 1, 16, 16));
  }
  void TearDown() override
  {
    GuiTest::TearDown();
    fs::remove_all(mRoot);
  }
  void show(const char *controls)
  {
    // The text lands inside the braces of DirScreen, so it must be complete object declarations,
    // each closed with a semicolon.
    eval(std::string("new GuiControl(DirScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";") + controls +
         "};");
    mCanvas->setContent(find<GuiControl>("DirScreen"));
  }
  // Each name is followed by a blank, the last one too: one file gives "a.png " and an empty list
  // gives "".
  std::string files(GuiDirectoryFileListCtrl *list)
  {
    std::string out;
    std::vector<std::string> names;
    for (U32 i = 0; i < list->getItemCount(); i++)
      names.push_back(list->getItem(i)->itemText);
    std::sort(names.begin(), names.end()); // the listing order is the file system's
    for (const std::string &n : names)
      out += n + " ";
    return out;
  }
  std::string mRoot;
};

TEST_F(DirectoryTest, FileListFiltersTheFilesOfOneFolder)
{
  show("new GuiDirectoryFileListCtrl(Files) { Profile = \"DirProfile\"; };");
  GuiDirectoryFileListCtrl *list = find<GuiDirectoryFileListCtrl>("Files");
  EXPECT_EQ(std::string(list->getCurrentPath()), std::string(Platform::getCurrentDirectory()))
      << "woken on the working folder";
  const std::string data = mRoot + "/modA/data";
  // The rows run in order on one control and build on each other: a filter or folder set by one
  // row is still there for the next, so they can't be reordered freely.
  struct Case {
    std::string script, result, files;
  } const cases[] = {
      {"return Files.setPath(\"" + data + "\", \"*.png\");", "1", "a.png "},
      {"return Files.setPath(\"" + data + "/\", \"\");", "1", "a.png "}, // the filter stays
      {"Files.setFilter(\"*.png *.jpg\");", "", "a.png b.JPG "},         // either pattern, any case
      {"return Files.setPath(\"" + mRoot + "/nowhere\", \"*.*\");", "0", "a.png b.JPG "},
      {"return Files.setPath(\"" + mRoot + "/modA\", \"*.*\");", "1", ""}, // only folders there
      {"return Files.setPath(\"" + data + "\");", "1", "a.png b.JPG c.txt "},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(eval(c.script), c.result) << c.script;
    // Also checked after the row that returns 0: a folder that doesn't exist leaves the former
    // listing in place.
    EXPECT_EQ(files(list), c.files) << c.script;
  }
  // The second selection adds to the first, so both files are selected afterwards.
  eval("Files.setCurSel(Files.findItemText(\"c.txt\")); Files.setCurSel(Files.findItemText(\"a.png\"));");
  const std::string selected = eval("return Files.getSelectedFiles();");
  // Both orders pass, since the items' places depend on the file system's listing order.
  EXPECT_TRUE(selected == "a.png c.txt" || selected == "c.txt a.png") << selected;
  EXPECT_EQ(eval("return Files.getSelectedFile();"),
            list->getItem(U32(list->getSelectedItem()))->itemText);
}

TEST_F(DirectoryTest, FolderTreeFollowsTheModPaths)
{
  const std::string modA = mRoot + "/modA", modB = mRoot + "/modB";
  const char *paths[] = {modA.c_str(), modB.c_str()};
  // Set before show(), as the checks that follow expect the mod folders in the tree as soon as it
  // is awake.
  ResourceManager->setModPaths(2, paths);
  show("new GuiScrollCtrl(DirScroll) { Profile = \"ModalProfile\"; Extent = \"300 300\";"
       "  new GuiDirectoryTreeCtrl(DirTree) { Profile = \"DirProfile\"; }; };");
  GuiDirectoryTreeCtrl *tree = find<GuiDirectoryTreeCtrl>("DirTree");
  ASSERT_TRUE(tree->isAwake());
  // Finds an item by its value, a folder path, trying ids from 1 upwards. The 8 extra ids leave
  // room for ids that run past the item count; ids without an item and items without a value are
  // skipped.
  auto valueOf = [&](const std::string &value) -> GuiTreeViewCtrl::Item * {
    for (S32 id = 1; id <= tree->getItemCount() + 8; id++)
      if (GuiTreeViewCtrl::Item *item = tree->getItem(id))
        if (item->mValue && value == item->mValue)
          return item;
    return nullptr;
  };
  GuiTreeViewCtrl::Item *root = valueOf(mRoot);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(valueOf(modA + "/data"), nullptr);
  ASSERT_NE(valueOf(modA + "/art"), nullptr);
  EXPECT_EQ(valueOf(modA + "/data/x"), nullptr) << "branches fill in when opened";
  EXPECT_TRUE(valueOf(modA + "/data")->mState & GuiTreeViewCtrl::VirtualParent);
  // A mod folder without subfolders: a chain of items down its full path.
  std::string full = std::string(Platform::getCurrentDirectory()).substr(1) + "/" + modB;
  // With a working folder of /home/u and process id 12, full is "home/u/dirs12/modB" and top is
  // "home", the first link of the chain, which has no parent.
  const std::string top = full.substr(0, full.find('/'));
  GuiTreeViewCtrl::Item *chain = valueOf(top);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->mParent, nullptr);
  EXPECT_NE(valueOf(full), nullptr);

  // Selecting a folder names it; opening it adds its subfolders once.
  EXPECT_EQ(eval("return DirTree.setSelectedPath(\"" + modA + "/data\");"), "0");
  EXPECT_EQ(eval("return DirTree.getSelectedPath();"), modA + "/data");
  EXPECT_EQ(eval("return $path;"), modA + "/data");
  // Selecting the path was enough to fill the branch; these two items were not there before it.
  ASSERT_NE(valueOf(modA + "/data/x"), nullptr);
  ASSERT_NE(valueOf(modA + "/data/y"), nullptr);
  const S32 count = tree->getItemCount();
  GuiTreeViewCtrl::Item *data = valueOf(modA + "/data");
  tree->onVirtualParentExpand(data);
  EXPECT_EQ(tree->getItemCount(), count) << "opening again adds nothing new";
  ResourceManager->setModPaths(0, nullptr);
}
