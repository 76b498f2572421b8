// GuiTreeViewCtrl: a hierarchy of items shown as an indented, collapsible
// one-column list inside a scroll control. Items are text items built by
// scripts (text, value, two icon numbers) or object items that stand for
// sim objects: opened on a set, the tree follows its members, and editors
// move, lock and delete the objects through it. Item ids are 32-bit and
// stable for an item's life; removing items never deletes objects (only
// deleteSelection does, and only the objects the user selected).
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "gui/containers/guiArrayCtrl.h"

class GuiTreeViewCtrl : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  // The world editor's portrait-camera load (set by the world editor): a
  // click on an object item tells the enclosing editor.
  static void (*smLoadPortraitCamera)(GuiControl *worldEditor);
  static constexpr U32 IconCount = 32;
  static constexpr S32 DefaultIcon = 29;

  enum ItemState {
    Selected = 1, Expanded = 2, HoverButton = 8, HoverText = 16, InspectorData = 32, VirtualParent = 64
  };
  enum TreeState { RebuildPending = 1, ItemsMovable = 4, ShowLines = 8, Building = 16 };
  enum HitFlags { OnIndent = 1, OnButton = 2, OnText = 4, OnRow = 8 };
  enum DropPosition { DropOnto = 0, DropAbove = 1, DropBelow = 2 };

  struct Item {
    U32 mState = 0;
    SimObjectPtr<GuiControlProfile> mProfile;
    S32 mId = 0;
    U16 mTabLevel = 0;
    Item *mParent = nullptr, *mChild = nullptr, *mNext = nullptr, *mPrevious = nullptr;
    S32 mIcon = DefaultIcon;
    S32 mDataRenderWidth = 0;
    S8 mNormalImage = 0, mExpandedImage = 0;
    char *mText = nullptr;
    char *mValue = nullptr;
    SimObjectPtr<SimObject> mObject;

    bool isInspectorData() const { return (mState & InspectorData) != 0; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    bool isParent() const;
    // The text shown: the item's text, or the object's id, class and name.
    void getDisplayText(char *buffer, U32 size) const;
    U32 getDisplayTextLength() const;
    void refreshWidth();
  };

  GuiTreeViewCtrl();
  ~GuiTreeViewCtrl() override;
  DECLARE_CONOBJECT(GuiTreeViewCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  void onMiddleMouseDown(const GuiEvent &event) override {}
  bool onKeyDown(const GuiEvent &event) override;
  bool onKeyUp(const GuiEvent &event) override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  virtual bool refreshVirtualParent(Item *item, bool force);
  virtual bool onVirtualParentExpand(Item *item) { return true; }
  virtual bool collapseVirtualParent(Item *item) { return true; }
  virtual void notifyItemSelected(Item *item);

  // ---- the item store (guiTreeViewCtrl.cpp) ----
  S32 insertItem(S32 parentId, const char *text, const char *value, const char *iconName, S16 normalImage,
                 S16 expandedImage, bool sorted = false);
  bool editItem(S32 itemId, const char *text, const char *value);
  bool removeItem(S32 itemId);
  void removeAllChildren(S32 itemId);
  void destroyTree();
  void buildVisibleTree(bool forceFullUpdate = false);
  bool setItemExpanded(S32 itemId, bool expand);
  bool scrollVisible(S32 itemId);
  bool scrollVisible(Item *item);
  bool moveItemUp(S32 itemId);
  bool moveItemDown(S32 itemId);
  bool buildIconTable(const char *icons);
  Item *getItem(S32 itemId) const;
  Item *getRootItem() const { return mRoot; }
  S32 getItemCount() const { return mItemCount; }
  const Vector<Item *> &getVisibleItems() const { return mVisibleItems; }
  S32 findItemByName(const char *name) const;
  S32 findItemByObjectId(S32 objectId) const;
  // As findItemByObjectId; an object inside a set the tree shows but has not
  // unfolded gets its item (and the items on the way), its parents left
  // collapsed.
  S32 revealItemByObjectId(S32 objectId);
  const char *getTextToRoot(S32 itemId, const char *delimiter);
  S32 getItemHeight() const { return mItemHeight; }

  // ---- selection (guiTreeViewInput.cpp) ----
  void addSelection(S32 itemOrObjectId);
  void removeSelection(S32 itemOrObjectId);
  bool setItemSelected(S32 itemId, bool select);
  void clearSelection();
  void addChildSelectionByValue(S32 parentId, const char *value, bool add);
  S32 getSelectedItem() const { return mSelectedItem; }
  const Vector<Item *> &getSelectedItems() const { return mSelectedItems; }
  const Vector<S32> &getSelectedIds() const { return mSelected; }
  const char *getSelectedItemList();
  S32 getSelectedObject() const;
  // The item under a point in canvas coordinates with its hit flags.
  bool hitTest(const Point2I &point, Item *&item, U32 &flags);

  // ---- object-hierarchy mode (guiTreeViewObjects.cpp) ----
  void open(SimSet *set, bool canEdit);
  void deleteSelection();
  void lockSelection(bool lock);
  Item *addInspectorDataItem(Item *parent, SimObject *object);
  Item *appendInspectorDataItem(SimObject *object, Item *parent, Item *lastChild);
  static S32 getIcon(const char *className);
  static const char *defaultIconList();
  S32 getInstantGroup() const { return mInstantGroup; }

protected:
  Item *createItem(S32 icon);
  void destroyItem(Item *item);
  void deleteItem(Item *item); // unlink and recycle, no object is touched
  void removeItem(Item *item);
  void buildItem(Item *item, U32 tabLevel, bool bForceFullUpdate);
  void syncSelection();
  void addItemSelection(Item *item);
  void moveSelectionTo(Item *item);
  void setInstantGroup(Item *item);
  bool worldEditorAncestor() const;
  // The nearest enclosing world editor, or null.
  GuiControl *findWorldEditor() const;

  void moveObjectsOfTextItem(Item *item, SimSet *from, SimSet *to);
  SimSet *setOf(Item *parent) const;
  void onDragMove(Item *target);
  bool handleAltArrow(Item *item, U8 keyCode);

  Vector<Item *> mItems;
  Vector<Item *> mItemFreeList;
  Item *mRoot = nullptr;
  S32 mItemCount = 0;
  Vector<Item *> mVisibleItems;
  Vector<Item *> mSelectedItems;
  Vector<S32> mSelected;
  S32 mMaxWidth = 0;
  S32 mSelectedItem = 0;
  S32 mInstantGroup = 0;
  U32 mFlags = ShowLines;
  TextureHandle mIconTable[IconCount];
  bool mRemoveGuard = false;
  S32 mCurrentDragCell = 0, mPreviousDragCell = -1;
  S32 mDragMidPoint = DropOnto;
  bool mDragging = false;
  S32 mOldDragY = 0;
  S32 mTicksPassed = 0;
  S32 mTreeRefreshInterval = 30;

  S32 mTabSize = 16;
  S32 mTextOffset = 2;
  bool mFullRowSelect = false;
  S32 mItemHeight = 20;
  bool mDestroyOnSleep = true;
  bool mSupportMouseDragging = true;
  bool mMultipleSelections = true;
  bool mDeleteObjectAllowed = true;
  bool mDragToItemAllowed = true;
};
