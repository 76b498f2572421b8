// CreatorTree: the editor's object creator, a collapsible tree of groups
// holding items; each item carries a value text for the editor scripts.
// Every visible node is one row of a one-column array control.
#pragma once

#include <memory>
#include <vector>

#include "core/stringTable.h"
#include "gui/containers/guiArrayCtrl.h"

class CreatorTree : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  struct Node {
    enum Flags { Group = 1, Expanded = 2, Selected = 4, Root = 8 };
    U32 flags = 0;
    S32 id = 0;
    S32 depth = 0;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    StringTableEntry name = nullptr;
    StringTableEntry value = nullptr;

    bool isGroup() const { return flags & Group; }
    bool isExpanded() const { return flags & Expanded; }
    bool isSelected() const { return flags & Selected; }
    bool isLastChild() const { return !parent || parent->children.back().get() == this; }
    // The subtree holds at least one item.
    bool hasItem() const;
  };

  CreatorTree();
  DECLARE_CONOBJECT(CreatorTree);

  bool onWake() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &) override {}
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  // The id of the group or item added; -1 when the parent is missing or no group.
  S32 addGroup(S32 parentId, const char *name);
  S32 addItem(S32 parentId, const char *name, const char *value);
  Node *findNode(S32 id) const;
  // The first selected node depth first; null when none.
  Node *getSelected() const;
  void clear();
  void expandNode(Node *node);
  void collapseNode(Node *node);
  void buildVisibleTree();

  static bool fileNameMatch(const char *world, const char *type, const char *fileName);

  const std::vector<Node *> &getRows() const { return mNodeList; }
  S32 getTabSize() const { return mTabSize; }
  S32 getTextWidth() const { return mMaxWidth; }

private:
  Node *addNode(Node *parent, const char *name, const char *value, bool group);
  void visit(Node *node, S32 depth);

  S32 mCurId = 0;
  std::unique_ptr<Node> mRoot;
  std::vector<Node *> mNodeList;
  S32 mTabSize = 11;
  S32 mMaxWidth = 0;
  S32 mTxtOffset = 5;
  static constexpr S32 RowHeight = 11;
};
