// GuiDirectoryFileListCtrl and GuiDirectoryTreeCtrl: folder listings, the
// filter, the tree of mod folders and its script interface.
#include "gui/controls/guiDirectoryCtrls.h"

#include "console/core/consoleRegistration.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformFile.h"

// Two browsers that scripts can drive: a list of the file names in one folder that pass a pattern,
// and a tree of the folders under the mod paths. In the list, a new path or filter is stored first
// and update then rebuilds the rows from disk. In the tree, addPathToTree picks the root for a
// path and addSegments goes down one folder name at a time, reusing or inserting items. An item's
// value is its path from the root, and that value is used both for matching and for disk queries.
// Branches marked VirtualParent get their children from onVirtualParentExpand when they are
// opened.
IMPLEMENT_CONOBJECT(GuiDirectoryFileListCtrl);
IMPLEMENT_CONOBJECT(GuiDirectoryTreeCtrl);

// ---- the file list ----------------------------------------------------------------------------

GuiDirectoryFileListCtrl::GuiDirectoryFileListCtrl() : mFilePath(emptyStringEntry()), mFilter(emptyStringEntry()) {}

bool GuiDirectoryFileListCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // Each wake asks for the path "/" and the pattern "*.*" again, so a path or filter that a script
  // set earlier doesn't survive a sleep.
  setCurrentPath("/", "*.*");
  return true;
}

void GuiDirectoryFileListCtrl::onMouseDown(const GuiEvent &event)
{
  // The list handles the press first, so a script's onDoubleClick can call getSelectedFile and
  // find the selection already updated.
  Parent::onMouseDown(event);
  if (event.mouseClickCount == 2 && hasMethod("onDoubleClick"))
    scriptCallback(1, "onDoubleClick");
}

bool GuiDirectoryFileListCtrl::setCurrentPath(const char *path, const char *filter)
{
  char expanded[512];
  Con::expandScriptFilename(expanded, sizeof(expanded), path ? path : "");
  const std::string cwd = Platform::getCurrentDirectory();
  // With the working directory "/game", both "/data" and "data" become "/game/data". A bare "/"
  // gives "/game/", and the trailing slash is then removed.
  std::string full = expanded[0] == '/' ? cwd + expanded : cwd + "/" + expanded;
  if (!full.empty() && full.back() == '/')
    full.pop_back();
  // The path is refused only when both tests fail. The check stands before the first member write,
  // so after a refusal the rows still match mFilePath and mFilter.
  if (!Platform::isDirectory(full.c_str()) && !Platform::hasSubdirectory(full.c_str()))
    return false;
  mFilePath = StringTable->insert(full.c_str(), true);
  if (filter && *filter)
    mFilter = StringTable->insert(filter, true);
  update();
  return true;
}

void GuiDirectoryFileListCtrl::setCurrentFilter(const char *filter)
{
  // Unlike in setCurrentPath, a null or empty filter isn't ignored here: it replaces the old one
  // as an empty string.
  mFilter = StringTable->insert(filter ? filter : "", true);
  update();
}

void GuiDirectoryFileListCtrl::update()
{
  Vector<Platform::FileInfo> files;
  Platform::listFiles(mFilePath, files, 0);
  // Clearing the rows also drops the selection, so no selected index carries over from the
  // previous listing.
  clearItems();
  for (const Platform::FileInfo &file : files)
    if (FindMatch::isMatchAny(mFilter, file.pFileName, false))
      addItem(file.pFileName);
}

ConsoleMethod(GuiDirectoryFileListCtrl, setFilter, void, 3, 3, "(filter)") { object->setCurrentFilter(argv[2]); }
ConsoleMethod(GuiDirectoryFileListCtrl, setPath, bool, 3, 4, "(path, filter)")
{
  return object->setCurrentPath(argv[2], argc > 3 ? argv[3] : nullptr);
}
ConsoleMethod(GuiDirectoryFileListCtrl, getSelectedFiles, const char *, 2, 2, "")
{
  // The names come in row order, not in the order of selection, joined by single spaces. With
  // nothing selected the result is empty.
  Vector<S32> selected;
  object->getSelectedItems(selected);
  std::string out;
  for (S32 index : selected)
    out += (out.empty() ? "" : " ") + std::string(object->getItem(U32(index))->itemText);
  // The text is copied to a console return buffer because the local string is gone once the method
  // returns.
  char *result = Con::getReturnBuffer(U32(out.size()) + 1);
  dStrcpy(result, out.c_str());
  return result;
}
ConsoleMethod(GuiDirectoryFileListCtrl, getSelectedFile, const char *, 2, 2, "")
{
  const S32 index = object->getSelectedItem();
  return index < 0 ? "" : object->getItem(U32(index))->itemText;
}

// ---- the folder tree --------------------------------------------------------------------------

GuiDirectoryTreeCtrl::GuiDirectoryTreeCtrl() : mSelPath(emptyStringEntry())
{
  mBounds = RectI(0, 0, 200, 100);
  mDestroyOnSleep = false;
  mSupportMouseDragging = false;
  // mSelPath holds a single path, so the tree allows one selected folder at a time.
  mMultipleSelections = false;
}

void GuiDirectoryTreeCtrl::listSubfolders(const char *path, std::vector<std::string> &names)
{
  Vector<StringTableEntry> folders;
  Platform::dumpDirectories(path, folders, 0, true);
  for (StringTableEntry folder : folders) {
    // One leading slash is removed to leave a bare name, and an entry with nothing after it is
    // dropped. Names are appended, so the caller passes an empty vector for a fresh list.
    const char *name = folder[0] == '/' ? folder + 1 : folder;
    if (*name)
      names.push_back(name);
  }
}

bool GuiDirectoryTreeCtrl::onAdd()
{
  if (!Parent::onAdd())
    return false;
  buildIconTable("common/ui/folder:common/ui/folder:common/ui/folder_closed");
  return true;
}

bool GuiDirectoryTreeCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  destroyTree();
  if (!ResourceManager)
    return true;
  ResourceManager->initExcludedDirectories();
  const std::string cwd = Platform::getCurrentDirectory();
  std::string paths = ResourceManager->getModPaths();
  size_t start = 0;
  // Splits the mod paths at semicolons. "common;;demo" gives "common", then an empty entry that is
  // skipped, then "demo"; after the last entry start is size + 1, which ends the loop.
  while (start < paths.size()) {
    size_t end = paths.find(';', start);
    if (end == std::string::npos)
      end = paths.size();
    const std::string entry = paths.substr(start, end - start);
    start = end + 1;
    if (entry.empty())
      continue;
    const std::string folder = cwd + "/" + entry + "/";
    std::vector<std::string> subfolders;
    listSubfolders(folder.c_str(), subfolders);
    for (const std::string &sub : subfolders)
      addPathToTree((entry + "/" + sub).c_str());
    if (subfolders.empty())
      addPathToTree(folder.c_str());
  }
  buildVisibleTree();
  return true;
}

bool GuiDirectoryTreeCtrl::addPathToTree(const char *path)
{
  if (!path) {
    Con::errorf("GuiDirectoryTreeCtrl::addPathToTree - Invalid Path!");
    return false;
  }
  const std::string whole = path;
  const size_t slash = whole.find('/');
  // For "demo/data/maps" the first part is "demo". If a root has that value, only "data/maps" is
  // added below it; otherwise the whole path starts a new root.
  const std::string first = whole.substr(0, slash);
  for (Item *root = mRoot; root; root = root->mNext) {
    if (root->mValue && first == root->mValue) {
      addSegments(root, slash == std::string::npos ? "" : whole.c_str() + slash + 1);
      return true;
    }
  }
  addSegments(nullptr, path);
  return true;
}

void GuiDirectoryTreeCtrl::addSegments(Item *item, const char *path)
{
  char buffer[1024];
  dStrncpy(buffer, path, sizeof(buffer) - 1);
  buffer[sizeof(buffer) - 1] = 0;
  const char *segment = buffer[0] == '/' ? buffer + 1 : buffer;
  // Cuts the copy at the first slash: segment is the name for this level and rest is what the
  // recursive call gets.
  char *rest = const_cast<char *>(dStrchr(segment, '/'));
  if (rest)
    *rest++ = 0;

  Item *target = nullptr;
  if (item) {
    // Under an item valued "demo", the segment "data" gets the value "demo/data". Children are
    // compared by this full value, ignoring case, so adding the same path twice inserts nothing
    // new.
    const std::string value = std::string(item->mValue ? item->mValue : "") + "/" + segment;
    for (Item *child = item->mChild; child; child = child->mNext)
      if (child->mValue && !dStricmp(child->mValue, value.c_str())) {
        target = child;
        break;
      }
    if (!target && *segment) {
      item->mState &= ~U32(VirtualParent);
      target = getItem(insertItem(item->mId, segment, value.c_str(), "", 2, 1));
    }
  } else if (*segment) {
    target = getItem(insertItem(0, segment, segment, "", 2, 1));
  }
  if (!target)
    return;
  // The path ends here, also when it had a trailing slash. The last folder stays closed, and below
  // root level it is marked for filling on opening if the disk shows subfolders.
  if (!rest || !*rest) {
    target->setExpanded(false);
    if (target->mParent && Platform::hasSubdirectory(target->mValue))
      target->mState |= VirtualParent;
    return;
  }
  addSegments(target, rest);
}

bool GuiDirectoryTreeCtrl::onVirtualParentExpand(Item *item)
{
  if (!item->isExpanded())
    return true;
  if (!item->mValue || !*item->mValue) {
    Con::errorf("GuiDirectoryTreeCtrl::onVirtualParentExpand - Unable to retrieve item value!");
    return false;
  }
  std::vector<std::string> subfolders;
  // Reads the disk only now, when the branch opens. The mark is cleared afterwards because the
  // children are real items, and the visible rows are rebuilt last so that they include them.
  listSubfolders(item->mValue, subfolders);
  for (const std::string &sub : subfolders)
    addSegments(item, sub.c_str());
  if (!subfolders.empty())
    item->setExpanded(true);
  item->mState &= ~U32(VirtualParent);
  buildVisibleTree();
  return true;
}

void GuiDirectoryTreeCtrl::notifyItemSelected(Item *item)
{
  const char *value = item->mValue ? item->mValue : "";
  scriptCallback(2, "onSelectPath", value);
  mSelPath = StringTable->insert(value, true);
  if (Platform::hasSubdirectory(value))
    item->mState |= VirtualParent;
}

bool GuiDirectoryTreeCtrl::setSelectedPath(const char *path)
{
  if (!path)
    return false;
  // Adds the folder first, so that a path below a branch that was never opened has an item to be
  // found in the loop.
  if (Platform::isDirectory(path))
    addPathToTree(path);
  for (S32 id = 1; id <= S32(mItems.size()); id++) {
    Item *item = getItem(id);
    if (!item || !item->mValue || dStricmp(item->mValue, path))
      continue;
    item->setExpanded(true);
    clearSelection();
    setItemSelected(item->mId, true);
    // Every ancestor is opened, since the row would otherwise stay hidden. The visible rows must
    // be rebuilt before scrolling to the item.
    for (Item *walk = item->mParent; walk; walk = walk->mParent)
      walk->setExpanded(true);
    buildVisibleTree();
    scrollVisible(item);
  }
  return false;
}

ConsoleMethod(GuiDirectoryTreeCtrl, getSelectedPath, const char *, 2, 2, "") { return object->getSelectedPath(); }
ConsoleMethod(GuiDirectoryTreeCtrl, setSelectedPath, bool, 3, 3, "(path)") { return object->setSelectedPath(argv[2]); }
