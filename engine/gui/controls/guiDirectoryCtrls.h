// Folder browsers for in-game tools: GuiDirectoryFileListCtrl lists the
// files of one folder that match a filter; GuiDirectoryTreeCtrl shows the
// folders under the mod paths as a tree whose branches fill in when opened.
#pragma once

#include <string>
#include <vector>

#include "gui/controls/guiListBoxCtrl.h"
#include "gui/controls/guiTreeViewCtrl.h"

class GuiDirectoryFileListCtrl : public GuiListBoxCtrl {
  typedef GuiListBoxCtrl Parent;

public:
  GuiDirectoryFileListCtrl();
  DECLARE_CONOBJECT(GuiDirectoryFileListCtrl);

  bool onWake() override;
  void onMouseDown(const GuiEvent &event) override;

  // False (nothing changed) when the path is no folder; an empty or null
  // filter keeps the old one.
  bool setCurrentPath(const char *path, const char *filter);
  void setCurrentFilter(const char *filter);
  void update();
  StringTableEntry getCurrentPath() const { return mFilePath; }

private:
  StringTableEntry mFilePath;
  StringTableEntry mFilter;
};

class GuiDirectoryTreeCtrl : public GuiTreeViewCtrl {
  typedef GuiTreeViewCtrl Parent;

public:
  GuiDirectoryTreeCtrl();
  DECLARE_CONOBJECT(GuiDirectoryTreeCtrl);

  bool onAdd() override;
  bool onWake() override;
  bool onVirtualParentExpand(Item *item) override;
  void notifyItemSelected(Item *item) override;

  bool addPathToTree(const char *path);
  bool setSelectedPath(const char *path);
  StringTableEntry getSelectedPath() const { return mSelPath; }

  // The subfolders of a folder, bare names, in listing order.
  static void listSubfolders(const char *path, std::vector<std::string> &names);

private:
  void addSegments(Item *item, const char *path);
  StringTableEntry mSelPath;
};
