// GuiTreeViewCtrl: the item store, the visible list, structural operations
// and the script interface.
#include "gui/controls/guiTreeViewCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/containers/guiScrollCtrl.h"

// Stores a tree of items and flattens its open part into the list of rows the array control shows.
// An item either owns its text and value or stands for a SimObject, in which case the label and
// the expanded state come from that object. Ids index mItems from 1, links between items are raw
// pointers, and deleted records wait in a free list for reuse. Most structural changes relink the
// items and then call buildVisibleTree(), which refills mVisibleItems, sets the cell size and
// matches the selection. onPreRender() repeats that rebuild at intervals to pick up changes made
// elsewhere.
IMPLEMENT_CONOBJECT(GuiTreeViewCtrl);

// ---- items ------------------------------------------------------------------------------------

bool GuiTreeViewCtrl::Item::isExpanded() const
{
  // An object item keeps no expanded state of its own: items that show the same object open and
  // close together, and one whose object is gone counts as closed.
  if (isInspectorData())
    return mObject && mObject->isExpanded();
  return (mState & Expanded) != 0;
}

void GuiTreeViewCtrl::Item::setExpanded(bool expanded)
{
  if (isInspectorData()) {
    if (mObject)
      mObject->setExpanded(expanded);
    return;
  }
  mState = expanded ? (mState | Expanded) : (mState & ~U32(Expanded));
}

bool GuiTreeViewCtrl::Item::isParent() const
{
  if (mChild)
    return true;
  // A virtual parent may have no child items yet. For an object item the set itself is asked, so
  // an empty set does not count as a parent.
  if (!(mState & VirtualParent))
    return false;
  if (!isInspectorData())
    return true;
  SimSet *set = dynamic_cast<SimSet *>(mObject.getObject());
  return set && set->size() > 0;
}

void GuiTreeViewCtrl::Item::getDisplayText(char *buffer, U32 size) const
{
  if (size == 0)
    return;
  buffer[0] = 0;
  if (!isInspectorData()) {
    dStrncpy(buffer, mText ? mText : "", size - 1);
    // Written explicitly because a strncpy-style copy leaves no terminator when the text fills the
    // space.
    buffer[size - 1] = 0;
    return;
  }
  SimObject *object = mObject;
  if (!object)
    return;
  const char *className = object->getClassName();
  // The object's name comes first, then its internal name in brackets, then the class alone:
  // "1500: SimGroup - Lights", "1500: SimGroup [lights]" or "1500: SimGroup".
  if (object->getName() && *object->getName())
    dSprintf(buffer, size, "%d: %s - %s", S32(object->getId()), className, object->getName());
  else if (object->getInternalNameValue() && *object->getInternalNameValue())
    dSprintf(buffer, size, "%d: %s [%s]", S32(object->getId()), className, object->getInternalNameValue());
  else
    dSprintf(buffer, size, "%d: %s", S32(object->getId()), className);
}

U32 GuiTreeViewCtrl::Item::getDisplayTextLength() const
{
  if (!isInspectorData())
    return mText ? dStrlen(mText) : 0;
  SimObject *object = mObject;
  if (!object)
    return 0;
  const char *name = object->getName() ? object->getName() : "";
  // Room for the label rather than its exact length. The separators ": " and " - " take 5 of the
  // 36 extra characters.
  return dStrlen(name) + dStrlen(object->getClassName()) + dStrlen(object->getIdString()) + 36;
}

void GuiTreeViewCtrl::Item::refreshWidth()
{
  // The width is cached so that buildItem() need not measure text on each rebuild; it has to be
  // refreshed whenever the text changes. Without a font it stays 0.
  mDataRenderWidth = 0;
  GuiControlProfile *profile = mProfile;
  GFont *font = profile ? static_cast<GFont *>(profile->mFont) : nullptr;
  if (!font)
    return;
  const U32 size = getDisplayTextLength() + 1;
  char *buffer = static_cast<char *>(dMalloc(size));
  getDisplayText(buffer, size);
  mDataRenderWidth = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(buffer)));
  dFree(buffer);
}

// ---- construction -----------------------------------------------------------------------------

GuiTreeViewCtrl::GuiTreeViewCtrl()
{
  mActive = true;
  mSize.set(1, 0);
}

GuiTreeViewCtrl::~GuiTreeViewCtrl()
{
  destroyTree();
  for (TextureHandle &icon : mIconTable)
    icon = TextureHandle();
}

void GuiTreeViewCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("TreeView");
  addField("tabSize", TypeS32, Offset(mTabSize, GuiTreeViewCtrl));
  addField("textOffset", TypeS32, Offset(mTextOffset, GuiTreeViewCtrl));
  addField("fullRowSelect", TypeBool, Offset(mFullRowSelect, GuiTreeViewCtrl));
  addField("itemHeight", TypeS32, Offset(mItemHeight, GuiTreeViewCtrl));
  addField("destroyTreeOnSleep", TypeBool, Offset(mDestroyOnSleep, GuiTreeViewCtrl));
  addField("MouseDragging", TypeBool, Offset(mSupportMouseDragging, GuiTreeViewCtrl));
  addField("MultipleSelections", TypeBool, Offset(mMultipleSelections, GuiTreeViewCtrl));
  addField("DeleteObjectAllowed", TypeBool, Offset(mDeleteObjectAllowed, GuiTreeViewCtrl));
  addField("DragToItemAllowed", TypeBool, Offset(mDragToItemAllowed, GuiTreeViewCtrl));
  endGroup("TreeView");
}

GuiTreeViewCtrl::Item *GuiTreeViewCtrl::createItem(S32 icon)
{
  Item *item;
  // A recycled record keeps its id and goes back into its old slot, so the id of a deleted item
  // can later name a new one.
  if (!mItemFreeList.empty()) {
    item = mItemFreeList.last();
    mItemFreeList.pop_back();
    mItems[U32(item->mId - 1)] = item;
  } else {
    item = new Item;
    mItems.push_back(item);
    // Taken after the push, so the first id is 1 and slot id - 1 holds the item. That leaves 0
    // free to mean the root level or no item.
    item->mId = S32(mItems.size());
  }
  item->mIcon = icon ? icon : DefaultIcon;
  item->mState = 0;
  item->mTabLevel = 0;
  item->mParent = item->mChild = item->mNext = item->mPrevious = nullptr;
  item->mProfile = mProfile;
  mItemCount++;
  return item;
}

GuiTreeViewCtrl::Item *GuiTreeViewCtrl::getItem(S32 itemId) const
{
  // Null covers 0, negative and too large ids, and also the emptied slot of a deleted item.
  if (itemId <= 0 || itemId > S32(mItems.size()))
    return nullptr;
  return mItems[U32(itemId - 1)];
}

void GuiTreeViewCtrl::destroyItem(Item *item)
{
  // For tearing down the whole tree only: nothing is unlinked, so the caller must drop the lists
  // that still hold the pointer.
  dFree(item->mText);
  dFree(item->mValue);
  delete item;
}

void GuiTreeViewCtrl::destroyTree()
{
  // deleteItem() empties the slot of each record it puts in the free list, so no record is in both
  // lists and none is deleted twice.
  for (Item *item : mItems)
    if (item)
      destroyItem(item);
  for (Item *item : mItemFreeList)
    destroyItem(item);
  mItems.clear();
  // With both stores empty, new ids start at 1 again.
  mItemFreeList.clear();
  mVisibleItems.clear();
  mSelectedItems.clear();
  mRoot = nullptr;
  mItemCount = 0;
  mSelectedItem = 0;
  mDragging = false;
}

// Unlinks the item and recycles its record; its object (if any) is only
// let go of.
void GuiTreeViewCtrl::deleteItem(Item *item)
{
  // The children must be gone before this point, as their mParent would go on pointing at a
  // recycled record; removeItem() sees to that. The neighbours, the parent and mRoot are relinked
  // first because they need the item's own links, which are cleared further down.
  if (item->mParent && item->mParent->mChild == item)
    item->mParent->mChild = item->mNext;
  if (mRoot == item)
    mRoot = item->mNext;
  if (item->mPrevious)
    item->mPrevious->mNext = item->mNext;
  if (item->mNext)
    item->mNext->mPrevious = item->mPrevious;
  for (U32 i = 0; i < U32(mSelectedItems.size()); i++) {
    if (mSelectedItems[i] == item) {
      mSelectedItems.erase(i);
      break;
    }
  }
  // The slot is emptied but not erased, since erasing it would shift the ids of all later items.
  mItems[U32(item->mId - 1)] = nullptr;
  dFree(item->mText);
  dFree(item->mValue);
  item->mText = item->mValue = nullptr;
  item->mObject = nullptr;
  item->mProfile = nullptr;
  item->mParent = item->mChild = item->mNext = item->mPrevious = nullptr;
  // The record goes in with mId intact; createItem() uses it to find the slot again.
  mItemFreeList.push_back(item);
  mItemCount--;
}

void GuiTreeViewCtrl::removeItem(Item *item)
{
  // Children go first. Deleting the first child moves mChild on to its sibling, which is what ends
  // the loop.
  while (item->mChild)
    removeItem(item->mChild);
  deleteItem(item);
}

bool GuiTreeViewCtrl::removeItem(S32 itemId)
{
  // Id 0 stands for the whole tree.
  if (itemId == 0) {
    destroyTree();
    buildVisibleTree();
    return true;
  }
  Item *item = getItem(itemId);
  if (!item)
    return false;
  // The visible list holds raw pointers and must not keep any to records about to be recycled.
  mVisibleItems.clear(); // rebuilt below
  removeItem(item);
  buildVisibleTree();
  return true;
}

void GuiTreeViewCtrl::removeAllChildren(S32 itemId)
{
  Item *item = getItem(itemId);
  if (!item)
    return;
  // Emptied first for the same reason as in removeItem(); the item itself stays.
  mVisibleItems.clear(); // rebuilt below
  while (item->mChild)
    removeItem(item->mChild);
  buildVisibleTree();
}

S32 GuiTreeViewCtrl::insertItem(S32 parentId, const char *text, const char *value, const char *iconName,
                                S16 normalImage, S16 expandedImage, bool sorted)
{
  if (parentId < 0 || parentId > S32(mItems.size())) {
    Con::errorf("GuiTreeViewCtrl::insertItem: invalid parent id!");
    return 0;
  }
  // Parent id 0 inserts at the top level; any other id must belong to a live item.
  Item *parent = parentId ? mItems[U32(parentId - 1)] : nullptr;
  if (parentId && !parent) {
    Con::errorf("GuiTreeViewCtrl::insertItem: parent item invalid!");
    return 0;
  }
  Item *item = createItem(getIcon(iconName ? iconName : ""));
  item->mText = dStrdup(text ? text : "");
  item->mValue = dStrdup(value ? value : "");
  item->mNormalImage = S8(normalImage);
  item->mExpandedImage = S8(expandedImage);
  // Needs mText and the profile set by createItem(), so it comes after both.
  item->refreshWidth();

  Item *first = parent ? parent->mChild : mRoot;
  item->mParent = parent;
  if (!first) {
    if (parent)
      parent->mChild = item;
    else
      mRoot = item;
  } else {
    Item *before = nullptr;
    Item *last = first;
    // Finds the first sibling whose label is not less than the new text, ignoring case. With
    // "apple" and "cherry" present, "banana" stops at "cherry" and goes in front of it. This gives
    // a sorted result only if the siblings were in order already; without a match the item is
    // appended.
    if (sorted) {
      char display[256];
      for (Item *sibling = first; sibling; sibling = sibling->mNext) {
        sibling->getDisplayText(display, sizeof(display));
        if (dStricmp(display, item->mText) >= 0) {
          before = sibling;
          break;
        }
      }
    }
    while (last->mNext)
      last = last->mNext;
    if (!before) {
      last->mNext = item;
      item->mPrevious = last;
    } else {
      item->mNext = before;
      item->mPrevious = before->mPrevious;
      if (before->mPrevious)
        before->mPrevious->mNext = item;
      before->mPrevious = item;
      // The new item is now the first of its siblings, so the parent's mChild or mRoot has to
      // point to it.
      if (before == first) {
        if (parent)
          parent->mChild = item;
        else
          mRoot = item;
      }
    }
  }
  // An item under a closed parent does not change the visible rows, so many can be added there
  // without a rebuild for each one.
  if (!parent || parent->isExpanded())
    mFlags |= RebuildPending;
  if (mFlags & RebuildPending)
    buildVisibleTree();
  return item->mId;
}

bool GuiTreeViewCtrl::editItem(S32 itemId, const char *text, const char *value)
{
  Item *item = getItem(itemId);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::editItem: invalid item id!");
    return false;
  }
  // The label of an object item is made from the object, so there is no text here to edit.
  if (item->isInspectorData()) {
    Con::errorf("GuiTreeViewCtrl::editItem: item %d is inspector data and may not be modified!", itemId);
    return false;
  }
  dFree(item->mText);
  dFree(item->mValue);
  item->mText = dStrdup(text);
  item->mValue = dStrdup(value);
  item->refreshWidth();
  buildVisibleTree();
  return true;
}

// ---- the visible list -------------------------------------------------------------------------

void GuiTreeViewCtrl::buildItem(Item *item, U32 tabLevel, bool force)
{
  if (!mActive || !isVisible() || !mProfile)
    return;
  // The object has been deleted elsewhere, so its item goes now, together with its children. This
  // can happen in the middle of the walk, which is why the callers fetch the next sibling before
  // calling buildItem().
  if (item->isInspectorData() && !item->mObject) {
    removeItem(item);
    return;
  }
  // A false result leaves the item and everything under it out of the list.
  if ((item->mState & VirtualParent) && !refreshVirtualParent(item, force))
    return;
  item->mTabLevel = U16(tabLevel);
  mVisibleItems.push_back(item);
  if (mProfile->mFont) {
    const S32 image0 = mProfile->mBitmapArrayRects.empty() ? 0 : mProfile->mBitmapArrayRects[0].extent.x;
    // At level 1 with a tab size of 16, a row height of 20, text 50 wide and a first bitmap 16
    // wide, this is 2 * 16 + 50 + 16 + 2 * 20 = 138. The widest row sets the cell width for all
    // rows.
    const S32 width = S32(tabLevel + 1) * mTabSize + item->mDataRenderWidth + image0 + S32(tabLevel + 1) * mItemHeight;
    if (width > mMaxWidth)
      mMaxWidth = width;
  }
  // With force the children of closed items are listed as well, while the items' own expanded
  // state is not changed here.
  if (item->isExpanded() || force) {
    Item *child = item->mChild;
    while (child) {
      Item *next = child->mNext;
      buildItem(child, tabLevel + 1, force);
      child = next;
    }
  }
}

void GuiTreeViewCtrl::buildVisibleTree(bool force)
{
  // A call made from inside a rebuild returns at once, so the list is not cleared under the walk
  // that is filling it.
  if (mFlags & Building)
    return;
  mFlags |= Building;
  // Cleared before the walk, so a request raised during it stays pending for later.
  mFlags &= ~U32(RebuildPending);
  // buildItem() only ever raises the width, so it has to start from 0 for the tree to become
  // narrower again.
  mMaxWidth = 0;
  mVisibleItems.clear();
  Item *item = mRoot;
  while (item) {
    Item *next = item->mNext;
    buildItem(item, 0, force);
    item = next;
  }
  // A row height below 1 is taken as 1.
  if (mItemHeight < 1)
    mItemHeight = 1;
  mCellSize.set(mMaxWidth + 1, mItemHeight);
  setSize(Point2I(1, S32(mVisibleItems.size())));
  // Comes after the walk because it looks at the visible items only.
  syncSelection();
  mFlags &= ~U32(Building);
}

void GuiTreeViewCtrl::syncSelection()
{
  if (mSelected.empty())
    return;
  // An object item is matched by its object's id only: item ids and object
  // ids share one list, and a tree of many objects has both in one range.
  for (Item *item : mVisibleItems) {
    // An object item with id 12 that shows object 1500 is found by 1500, a text item with id 12 by
    // 12. An item without its object gets key 0, which matches nothing.
    const S32 key = item->isInspectorData() ? (item->mObject ? S32(item->mObject->getId()) : 0) : item->mId;
    bool listed = false;
    for (S32 id : mSelected)
      if (key && id == key) {
        listed = true;
        break;
      }
    if (!listed)
      continue;
    bool already = false;
    for (Item *s : mSelectedItems)
      if (s == item) {
        already = true;
        break;
      }
    // Items are only added here, each at most once; an item whose id has left mSelected is not
    // deselected by this method.
    if (!already) {
      item->mState |= Selected;
      mSelectedItems.push_front(item);
    }
  }
}

bool GuiTreeViewCtrl::setItemExpanded(S32 itemId, bool expand)
{
  Item *item = getItem(itemId);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::setItemExpanded: invalid item id!");
    return false;
  }
  // Nothing to do, and in that case the ancestors are not opened either.
  if (item->isExpanded() == expand)
    return true;
  if (expand) {
    // Opening an item opens its ancestors too, since otherwise it would still be hidden under a
    // closed one; closing touches the item alone. The rows are not rebuilt here, so the change
    // shows after the next buildVisibleTree().
    for (Item *walk = item; walk; walk = walk->mParent) {
      if (walk->mState & VirtualParent)
        onVirtualParentExpand(walk);
      walk->setExpanded(true);
    }
  } else {
    if (item->mState & VirtualParent)
      collapseVirtualParent(item);
    item->setExpanded(false);
  }
  return true;
}

bool GuiTreeViewCtrl::scrollVisible(S32 itemId)
{
  Item *item = getItem(itemId);
  return item && scrollVisible(item);
}

bool GuiTreeViewCtrl::scrollVisible(Item *item)
{
  if ((item->mState & VirtualParent) && !item->isInspectorData())
    onVirtualParentExpand(item);
  // buildItem() lists an item only if the whole chain above it is open, so the chain is opened
  // before the rebuild and the search. This happens even when no scroll control is found and false
  // is returned.
  for (Item *walk = item->mParent; walk; walk = walk->mParent) {
    if ((walk->mState & VirtualParent) && !walk->isInspectorData())
      onVirtualParentExpand(walk);
    walk->setExpanded(true);
  }
  GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent());
  if (!scroll) {
    Con::warnf("GuiTreeViewCtrl::scrollVisible - parent control is not a GuiScrollCtrl!");
    return false;
  }
  buildVisibleTree();
  for (U32 row = 0; row < U32(mVisibleItems.size()); row++) {
    if (mVisibleItems[row] == item) {
      // The row number gives the position: row 12 with a height of 20 starts at y 240.
      scroll->scrollRectVisible(RectI(0, S32(row) * mItemHeight, mMaxWidth, mItemHeight));
      return true;
    }
  }
  Con::errorf("GuiTreeViewCtrl::scrollVisible - was unable to find specified item in visible list!");
  return false;
}

// ---- moving items -----------------------------------------------------------------------------

SimSet *GuiTreeViewCtrl::setOf(Item *parent) const
{
  // The nearest object item decides, starting with the given one; text items in between are passed
  // over. The result is null if its object is gone or is not a set.
  for (Item *walk = parent; walk; walk = walk->mParent)
    if (walk->isInspectorData())
      return dynamic_cast<SimSet *>(walk->mObject.getObject());
  return nullptr;
}

bool GuiTreeViewCtrl::moveItemUp(S32 itemId)
{
  Item *item = getItem(itemId);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::moveItemUp: invalid item id!");
    return false;
  }
  Item *prev = item->mPrevious;
  Item *parent = item->mParent;
  // Top-level items have no parent and are refused, so mRoot needs no update in this method.
  if (!prev || !parent) {
    Con::errorf("GuiTreeViewCtrl::moveItemUp: Unable to move item up, bad data!");
    return false;
  }
  // prev, item -> item, prev
  item->mPrevious = prev->mPrevious;
  if (prev->mPrevious)
    prev->mPrevious->mNext = item;
  prev->mNext = item->mNext;
  if (item->mNext)
    item->mNext->mPrevious = prev;
  item->mNext = prev;
  prev->mPrevious = item;
  // prev was the first child, so the parent has to start at the item now.
  if (parent->mChild == prev)
    parent->mChild = item;
  buildVisibleTree();
  return true;
}

bool GuiTreeViewCtrl::moveItemDown(S32 itemId)
{
  Item *item = getItem(itemId);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::moveItemDown: invalid item id!");
    return false;
  }
  Item *next = item->mNext;
  if (!next) {
    Con::errorf("GuiTreeViewCtrl::moveItemDown: no next sibling?");
    return false;
  }
  // item, next -> next, item
  next->mPrevious = item->mPrevious;
  if (item->mPrevious)
    item->mPrevious->mNext = next;
  item->mNext = next->mNext;
  if (next->mNext)
    next->mNext->mPrevious = item;
  next->mNext = item;
  item->mPrevious = next;
  if (item->mParent && item->mParent->mChild == item)
    item->mParent->mChild = next;
  // Top-level items can move down, so the root may have to pass to the sibling.
  if (mRoot == item)
    mRoot = next;
  // Keep the set's order: the object before this one goes in front of it.
  if (item->isInspectorData() && item->mObject) {
    if (SimSet *set = setOf(item->mParent)) {
      // The links are already swapped, so the walk starts at the sibling that was just passed.
      // Text items and items without an object have no place in the set and are skipped.
      for (Item *walk = item->mPrevious; walk; walk = walk->mPrevious) {
        if (walk->isInspectorData() && walk->mObject) {
          set->reorderObject(walk->mObject, item->mObject);
          break;
        }
      }
    }
  }
  buildVisibleTree();
  return true;
}

// ---- queries ----------------------------------------------------------------------------------

S32 GuiTreeViewCtrl::findItemByName(const char *name) const
{
  // Emptied slots and object items are skipped. Case is ignored, the lowest id wins among equal
  // texts, and 0 means not found.
  for (Item *item : mItems)
    if (item && !item->isInspectorData() && item->mText && !dStricmp(item->mText, name))
      return item->mId;
  return 0;
}

S32 GuiTreeViewCtrl::findItemByObjectId(S32 objectId) const
{
  for (Item *item : mItems) {
    if (!item)
      continue;
    // Each text item passed on the way logs an error and the search goes on. A miss gives -1 here,
    // unlike the 0 of findItemByName().
    if (!item->isInspectorData()) {
      Con::errorf("Tried to get the object for item %d, which is not InspectorData!", item->mId);
      continue;
    }
    if (item->mObject && S32(item->mObject->getId()) == objectId)
      return item->mId;
  }
  return -1;
}

const char *GuiTreeViewCtrl::getTextToRoot(S32 itemId, const char *delimiter)
{
  Item *item = getItem(itemId);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getTextToRoot: invalid start item id!");
    return "";
  }
  if (item->isInspectorData()) {
    Con::errorf("GuiTreeViewCtrl::getTextToRoot: cannot get text to root of inspector data items");
    return "";
  }
  // Working buffers of 1,024 characters; each ancestor text is cut to 127.
  char buffer[1024];
  dStrncpy(buffer, item->mText ? item->mText : "", sizeof(buffer) - 1);
  buffer[sizeof(buffer) - 1] = 0;
  // Each round puts one more ancestor in front: for "c" under "b" under "a" with "/" the buffer
  // goes from "c" to "b/c" to "a/b/c". An object item among the ancestors that has no text adds
  // only its delimiter.
  for (Item *walk = item->mParent; walk; walk = walk->mParent) {
    char ancestor[128];
    dStrncpy(ancestor, walk->mText ? walk->mText : "", sizeof(ancestor) - 1);
    ancestor[sizeof(ancestor) - 1] = 0;
    char joined[1024];
    // Goes through a second buffer because the old text is also an input. A path that is too long
    // loses its end, not its start.
    dSprintf(joined, sizeof(joined), "%s%s%s", ancestor, delimiter, buffer);
    dStrcpy(buffer, joined);
  }
  // Interned, so the returned pointer outlives the local buffer.
  return StringTable->insert(buffer, true);
}

bool GuiTreeViewCtrl::buildIconTable(const char *icons)
{
  char list[4096];
  dStrncpy(list, icons ? icons : "", sizeof(list) - 1);
  list[sizeof(list) - 1] = 0;
  // Only the part before the first tab is used.
  if (char *tab = dStrchr(list, '\t'))
    *tab = 0;
  U32 index = 0;
  char *piece = list;
  // A name's position decides its icon slot, and an empty name clears that slot: "a::b" fills
  // slots 0 and 2 and empties slot 1. Slots after the last name keep what they had, and names
  // beyond IconCount are ignored.
  while (index < IconCount) {
    char *colon = dStrchr(piece, ':');
    if (colon)
      *colon = 0;
    char name[256];
    dStrncpy(name, piece, 255);
    name[255] = 0;
    mIconTable[index] = *name && TextureManager::isCreated() ? TextureHandle(name, TexKeepBitmap, false) : TextureHandle();
    index++;
    if (!colon)
      break;
    piece = colon + 1;
  }
  return true;
}

// ---- waking and frames ------------------------------------------------------------------------

bool GuiTreeViewCtrl::onWake()
{
  if (!Parent::onWake() || !mProfile)
    return false;
  // The rows are drawn with the profile's bitmaps, so waking fails if there are none.
  if (mProfile->constructBitmapArray() <= 0 && mProfile->mBitmapArrayRects.empty())
    return false;
  if (mDestroyOnSleep) {
    // The tree is emptied before the script's onWake, so the script fills it from nothing each
    // time and old items are not doubled.
    destroyTree();
    scriptCallback(1, "onWake");
    const char *answer = scriptCallback(1, "onDefineIcons");
    // The default icons are loaded unless the script answers true, meaning it has set up its own.
    if (!answer || !dAtob(answer))
      buildIconTable(defaultIconList());
  }
  if (mProfile->mAutoSizeHeight) {
    GFont *font = mProfile->mFont;
    const S32 fontHeight = font ? S32(font->getHeight()) : 0;
    const S32 imageHeight = mProfile->mBitmapArrayRects.empty() ? 0 : mProfile->mBitmapArrayRects[0].extent.y;
    // The taller of the two sets the row: a font of 14 and a bitmap of 18 give 18.
    mItemHeight = fontHeight > imageHeight ? fontHeight : imageHeight;
  }
  return true;
}

void GuiTreeViewCtrl::onSleep()
{
  Parent::onSleep();
  if (mDestroyOnSleep)
    destroyTree();
}

void GuiTreeViewCtrl::onPreRender()
{
  if (!mRoot)
    return;
  // With an interval of 3 the rebuild comes on every fourth call. It shows changes that asked for
  // no rebuild, such as setItemExpanded(), and drops items whose objects have been deleted.
  if (++mTicksPassed > mTreeRefreshInterval) {
    buildVisibleTree();
    mTicksPassed = 0;
  }
}

// ---- script methods ---------------------------------------------------------------------------

ConsoleMethod(GuiTreeViewCtrl, insertItem, S32, 4, 9, "(parent, text, value, icon, normalImage, expandedImage, sorted)")
{
  // The object and the method name count in argc, so the parent id is argv[2] and the text
  // argv[3]. Arguments left out become empty strings, image 0 and unsorted.
  return object->insertItem(dAtoi(argv[2]), argv[3], argc > 4 ? argv[4] : "", argc > 5 ? argv[5] : "",
                            S16(argc > 6 ? dAtoi(argv[6]) : 0), S16(argc > 7 ? dAtoi(argv[7]) : 0),
                            argc > 8 && dAtob(argv[8]));
}
ConsoleMethod(GuiTreeViewCtrl, editItem, bool, 5, 5, "(item, text, value)")
{
  return object->editItem(dAtoi(argv[2]), argv[3], argv[4]);
}
ConsoleMethod(GuiTreeViewCtrl, removeItem, bool, 3, 3, "(item)") { return object->removeItem(dAtoi(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, removeAllChildren, void, 3, 3, "(item)") { object->removeAllChildren(dAtoi(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, clear, void, 2, 2, "")
{
  object->destroyTree();
  // Rebuilding the empty tree brings the control down to zero rows.
  object->buildVisibleTree();
}
ConsoleMethod(GuiTreeViewCtrl, findItemByName, S32, 3, 3, "(text)") { return object->findItemByName(argv[2]); }
ConsoleMethod(GuiTreeViewCtrl, getItemText, const char *, 3, 3, "(item)")
{
  GuiTreeViewCtrl::Item *item = object->getItem(dAtoi(argv[2]));
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getItemText: invalid item id!");
    return "";
  }
  if (item->isInspectorData()) {
    Con::errorf("Tried to get the text for item %d, which is InspectorData!", item->mId);
    return "";
  }
  return item->mText ? item->mText : "";
}
ConsoleMethod(GuiTreeViewCtrl, getItemValue, const char *, 3, 3, "(item)")
{
  GuiTreeViewCtrl::Item *item = object->getItem(dAtoi(argv[2]));
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getItemValue: invalid item id!");
    return "";
  }
  // For an object item the value is the object's id as text, or empty once the object is gone.
  if (item->isInspectorData())
    return item->mObject ? Con::getIntArg(S32(item->mObject->getId())) : "";
  return item->mValue ? item->mValue : "";
}
ConsoleMethod(GuiTreeViewCtrl, getTextToRoot, const char *, 4, 4, "(item, delimiter)")
{
  return object->getTextToRoot(dAtoi(argv[2]), argv[3]);
}
ConsoleMethod(GuiTreeViewCtrl, getFirstRootItem, S32, 2, 2, "")
{
  // Returns 0 for an empty tree.
  return object->getRootItem() ? object->getRootItem()->mId : 0;
}

// One body for the four link queries. Each returns the id of the linked item, or 0 when there is
// none; an invalid item id also gives 0, after a console error.
#define TREE_RELATIVE(name, member)                                                                             \
  ConsoleMethod(GuiTreeViewCtrl, name, S32, 3, 3, "(item)")                                                    \
  {                                                                                                            \
    GuiTreeViewCtrl::Item *item = object->getItem(dAtoi(argv[2]));                                             \
    if (!item) {                                                                                               \
      Con::errorf("GuiTreeViewCtrl::" #name ": invalid item id!");                                             \
      return 0;                                                                                                \
    }                                                                                                          \
    return item->member ? item->member->mId : 0;                                                               \
  }
TREE_RELATIVE(getChild, mChild)
TREE_RELATIVE(getParent, mParent)
TREE_RELATIVE(getNextSibling, mNext)
TREE_RELATIVE(getPrevSibling, mPrevious)
#undef TREE_RELATIVE

ConsoleMethod(GuiTreeViewCtrl, getItemCount, S32, 2, 2, "") { return object->getItemCount(); }
ConsoleMethod(GuiTreeViewCtrl, expandItem, bool, 3, 4, "(item, expand = true)")
{
  // Expands when the second argument is left out.
  return object->setItemExpanded(dAtoi(argv[2]), argc < 4 || dAtob(argv[3]));
}
ConsoleMethod(GuiTreeViewCtrl, buildVisibleTree, void, 3, 3, "(force)") { object->buildVisibleTree(dAtob(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, scrollVisible, void, 3, 3, "(item)") { object->scrollVisible(dAtoi(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, moveItemUp, void, 3, 3, "(item)") { object->moveItemUp(dAtoi(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, moveItemDown, void, 3, 3, "(item)") { object->moveItemDown(dAtoi(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, buildIconTable, bool, 3, 3, "(icons)") { return object->buildIconTable(argv[2]); }
