// GuiTreeViewCtrl: row drawing, hit testing, the selection lists and their
// callbacks, mouse and keyboard.
#include "console/core/consoleRegistration.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/controls/guiTreeViewCtrl.h"
#include "gui/core/guiCanvas.h"

namespace {

// The connector image of an item (bitmap-array index).
S32 connectorImage(const GuiTreeViewCtrl::Item *item)
{
  // Leaves use image 1, or 2 when a sibling follows, and images 3 to 10 belong to parents. The
  // first root has its own pair because no line enters it from above. A collapsed child with a
  // next sibling gives 9 + 1 = 10, and an expanded first root with none gives 3.
  if (!item->isParent())
    return item->mNext ? 2 : 1;
  const bool firstRoot = !item->mParent && !item->mPrevious;
  const S32 sibling = item->mNext ? 1 : 0;
  if (item->isExpanded())
    return (firstRoot ? 3 : 5) + sibling;
  return (firstRoot ? 7 : 9) + sibling;
}

bool modifiersNone(const GuiEvent &event) { return event.modifier == 0; }

} // namespace

// ---- selection --------------------------------------------------------------------------------

void GuiTreeViewCtrl::addItemSelection(Item *item)
{
  // The state bit is set before scrollVisible, so a rebuild started there already sees the item as
  // selected. Afterwards the item is listed exactly once, at the front. Index 0 is therefore the
  // newest selection, which shift-click takes as its anchor and the arrow keys as their start.
  item->mState |= Selected;
  scrollVisible(item);
  // The rebuild in scrollVisible may have listed it already.
  for (U32 i = 0; i < U32(mSelectedItems.size()); i++)
    if (mSelectedItems[i] == item) {
      mSelectedItems.erase(i);
      break;
    }
  mSelectedItems.push_front(item);
  scriptCallback(2, "onAddSelection", Con::getIntArg(item->mId));
}

void GuiTreeViewCtrl::addSelection(S32 id)
{
  // The number is tried as an item id first, and only when no item has it is it compared with the
  // object ids of object items. An item id therefore wins when both exist.
  if (Item *item = getItem(id)) {
    if (!mMultipleSelections)
      clearSelection();
    // Object items are listed by their object's id, so that item ids and
    // object ids of one range never stand for each other.
    mSelected.push_front(item->isInspectorData() && item->mObject ? S32(item->mObject->getId()) : id);
    addItemSelection(item);
    return;
  }
  for (Item *item : mItems) {
    if (!item || !item->isInspectorData() || !item->mObject || S32(item->mObject->getId()) != id)
      continue;
    // An object already shown as selected is left alone, so its callback does not fire twice.
    for (Item *s : mSelectedItems)
      if (s == item)
        return;
    addItemSelection(item);
    return;
  }
  if (!mMultipleSelections)
    clearSelection();
  // Nothing in the tree stands for this id at present, so only the id is remembered. This is why
  // mSelected can hold entries that have no counterpart in mSelectedItems.
  mSelected.push_front(id);
}

void GuiTreeViewCtrl::removeSelection(S32 id)
{
  // onRemoveSelection runs script, which may call back into this method. The guard turns such
  // nested calls into no-ops until the outer one has finished with both lists.
  if (mRemoveGuard)
    return;
  mRemoveGuard = true;
  Item *item = getItem(id);
  if (!item)
    for (Item *candidate : mItems)
      if (candidate && candidate->isInspectorData() && candidate->mObject &&
          S32(candidate->mObject->getId()) == id) {
        item = candidate;
        break;
      }
  // The caller may pass either an item id or an object id, but an item with a live object is
  // listed under the object's id. The search has to use that key, or a removal by item id would
  // find nothing.
  const S32 listed = item && item->isInspectorData() && item->mObject ? S32(item->mObject->getId()) : id;
  for (U32 i = 0; i < U32(mSelected.size()); i++) {
    if (mSelected[i] == listed) {
      mSelected.erase(i);
      break;
    }
  }
  // With no matching item, the id is only dropped from mSelected and no callback fires.
  if (item) {
    item->mState &= ~U32(Selected);
    for (U32 i = 0; i < U32(mSelectedItems.size()); i++) {
      if (mSelectedItems[i] == item) {
        mSelectedItems.erase(i);
        break;
      }
    }
    scriptCallback(2, "onRemoveSelection", Con::getIntArg(item->mId));
  }
  mRemoveGuard = false;
}

bool GuiTreeViewCtrl::setItemSelected(S32 id, bool select)
{
  Item *item = getItem(id);
  if (!item)
    for (Item *candidate : mItems)
      if (candidate && candidate->isInspectorData() && candidate->mObject && S32(candidate->mObject->getId()) == id) {
        item = candidate;
        break;
      }
  // An id that names neither an item nor an item's object changes nothing.
  if (!item)
    return false;
  // The same key rule as in addSelection: the object's id for an item with a live object,
  // otherwise the id passed in.
  const S32 key = item->isInspectorData() && item->mObject ? S32(item->mObject->getId()) : id;
  if (select) {
    mSelected.push_front(key);
  } else {
    for (U32 i = 0; i < U32(mSelected.size()); i++)
      if (mSelected[i] == key) {
        mSelected.erase(i);
        break;
      }
  }
  if (select) {
    // Selecting reports in two stages: addSelection fires onAddSelection, then notifyItemSelected
    // fires onSelect, and also onInspect for a leaf.
    addSelection(item->mId);
    notifyItemSelected(item);
  } else {
    item->mState &= ~U32(Selected);
    const S32 reported = item->isInspectorData() && item->mObject ? S32(item->mObject->getId()) : item->mId;
    // onUnSelect runs before the item leaves mSelectedItems, so a script that calls
    // getSelectedItemsCount from this callback still has the item counted.
    scriptCallback(2, "onUnSelect", Con::getIntArg(reported));
    for (U32 i = 0; i < U32(mSelectedItems.size()); i++)
      if (mSelectedItems[i] == item) {
        mSelectedItems.erase(i);
        break;
      }
  }
  setUpdate();
  return true;
}

void GuiTreeViewCtrl::notifyItemSelected(Item *item)
{
  // An object item whose object has been deleted yields 0 and fires no callback, yet it still
  // becomes mSelectedItem below. Text items report their own item id.
  const S32 id = item->isInspectorData() ? (item->mObject ? S32(item->mObject->getId()) : 0) : item->mId;
  if (!item->isInspectorData() || item->mObject) {
    scriptCallback(2, "onSelect", Con::getIntArg(id));
    // Parents are only selected, while leaves are also offered for inspection.
    if (!item->isParent())
      scriptCallback(2, "onInspect", Con::getIntArg(id));
  }
  mSelectedItem = item->mId;
}

void GuiTreeViewCtrl::clearSelection()
{
  // Items are deselected one by one from the back, the oldest first, so that scripts get
  // onUnSelect for them. If a pass fails to shrink the list, for instance because the callback
  // changed the selection, the last entry is dropped by hand, since otherwise the loop might never
  // end.
  while (!mSelectedItems.empty()) {
    Item *item = mSelectedItems.last();
    const U32 before = U32(mSelectedItems.size());
    if (!setItemSelected(item->mId, false) || U32(mSelectedItems.size()) == before) {
      item->mState &= ~U32(Selected);
      mSelectedItems.pop_back();
    }
  }
  mSelectedItems.clear();
  // Ids that have no item were not reached by the loop and go here.
  mSelected.clear();
  scriptCallback(1, "onClearSelection");
}

void GuiTreeViewCtrl::addChildSelectionByValue(S32 parentId, const char *value, bool add)
{
  Item *parent = getItem(parentId);
  if (!parent)
    return;
  // Only direct children are searched, without regard to case. The walk ends at the first match,
  // so later siblings with the same value keep their state. Children with no value are skipped.
  for (Item *child = parent->mChild; child; child = child->mNext) {
    if (child->mValue && !dStricmp(child->mValue, value)) {
      if (add)
        addSelection(child->mId);
      else
        removeSelection(child->mId);
      return;
    }
  }
}

const char *GuiTreeViewCtrl::getSelectedItemList()
{
  // The ids are written newest first, each followed by a space, so a list that is not empty ends
  // in a space. The buffer comes from the console and is not freed here.
  constexpr U32 size = 1024;
  char *result = Con::getReturnBuffer(size);
  result[0] = 0;
  U32 length = 0;
  for (S32 id : mSelected) {
    char number[16];
    const U32 n = U32(dSprintf(number, sizeof(number), "%d ", id));
    // Using >= keeps a byte for the terminator. At length 1018 a five-character entry such as
    // "1234 " ends at 1023 and fits, while at 1020 it would reach 1025, so the list is cut there
    // and the error logged.
    if (length + n >= size) {
      Con::errorf("GuiTreeViewCtrl::getSelectedItemList - Not enough room to return our object list");
      break;
    }
    dStrcpy(result + length, number);
    length += n;
  }
  return result;
}

S32 GuiTreeViewCtrl::getSelectedObject() const
{
  Item *item = getItem(mSelectedItem);
  // Text items and items whose object has been deleted both give -1.
  if (item && item->isInspectorData() && item->mObject)
    return S32(item->mObject->getId());
  return -1;
}

void GuiTreeViewCtrl::moveSelectionTo(Item *item)
{
  // Only the front entry is deselected, which is enough for the arrow keys because onKeyDown gets
  // here with exactly one selected item.
  if (!mSelectedItems.empty())
    setItemSelected(mSelectedItems[0]->mId, false);
  setItemSelected(item->mId, true);
  scrollVisible(item);
}

// ---- drawing ----------------------------------------------------------------------------------

void GuiTreeViewCtrl::onRenderCell(Point2I offset, Point2I cell, bool, bool)
{
  // The row number comes from the array control, so it is checked against the visible list before
  // use.
  if (cell.y < 0 || cell.y >= S32(mVisibleItems.size()) || !mProfile)
    return;
  Item *item = mVisibleItems[U32(cell.y)];
  // mObject turns null when its object is deleted, and the row then stays blank. The drawing below
  // relies on this check when it uses the object without testing it again.
  if (item->isInspectorData() && !item->mObject)
    return;
  const Vector<RectI> &images = mProfile->mBitmapArrayRects;
  const TextureHandle &sheet = mProfile->mTextureHandle;
  // An image number outside the profile's bitmap array, or a missing sheet, draws nothing, so a
  // profile with fewer images loses decorations but still shows its text.
  auto drawImage = [&](S32 index, S32 x) {
    if (index >= 0 && index < S32(images.size()) && sheet)
      dglDrawBitmapRegion(sheet, Point2I(x, offset.y), images[U32(index)]);
  };
  dglClearBitmapModulation();

  if (mFlags & ShowLines) {
    S32 x = offset.x + S32(item->mTabLevel) * mTabSize;
    Item *ancestor = item->mParent;
    // Each ancestor that has a later sibling needs a vertical line passing through this row. The
    // walk goes upwards while x moves left one tab at a time: for an item at level 2 with tab size
    // 16, the parent's column is at 16 and the grandparent's at 0.
    for (U32 level = 0; level < item->mTabLevel && ancestor; level++, ancestor = ancestor->mParent) {
      x -= mTabSize;
      if (ancestor->mNext)
        drawImage(11, x);
    }
  }
  S32 x = offset.x + S32(item->mTabLevel) * mTabSize;
  // The hover image is drawn first so that the connector lies on top of it.
  if (item->isParent() && (item->mState & HoverButton))
    drawImage(12, x);
  const S32 connector = connectorImage(item);
  drawImage(connector, x);
  const S32 w = connector < S32(images.size()) ? images[U32(connector)].extent.x : 0;

  // x is captured by reference and moves right by the icon's own width before drawing. With a
  // connector and icon both 16 wide and a text offset of 2, at level 0 the icon is drawn at 16 and
  // the text area starts at 16 + 16 + 2 = 34. An icon number below 1 or an empty table slot leaves
  // x unchanged.
  auto drawIcon = [&](S32 icon) {
    if (icon < 1 || icon >= S32(IconCount) || !mIconTable[icon])
      return;
    const TextureHandle &t = mIconTable[icon];
    x += S32(t.getWidth());
    S32 y = offset.y;
    // Centring applies only when at least two pixels are spare: a 16-pixel icon in a 20-pixel row
    // moves down by 2.
    if (mItemHeight - S32(t.getHeight()) >= 2)
      y += (mItemHeight - S32(t.getHeight())) / 2;
    dglDrawBitmap(t, Point2I(x, y));
  };
  if (item->isInspectorData()) {
    SimObject *object = item->mObject;
    // The locked and hidden marks each push x along, so an object with both shows two marks before
    // its own icon.
    if (object->isLocked() && mIconTable[14]) {
      x += S32(mIconTable[14].getWidth());
      dglDrawBitmap(mIconTable[14], Point2I(x, offset.y));
    }
    if (object->isHidden() && mIconTable[11]) {
      x += S32(mIconTable[11].getWidth());
      dglDrawBitmap(mIconTable[11], Point2I(x, offset.y));
    }
    const bool group = dynamic_cast<SimGroup *>(object) != nullptr;
    // The icon is chosen anew at every draw because expansion and the instant group can change
    // between frames. The instant group takes precedence over the ordinary group icons, and a leaf
    // that is not the instant group keeps the icon it was given.
    if (item->mId == mInstantGroup && group)
      item->mIcon = item->isExpanded() ? 3 : 4;
    else if (item->isParent())
      item->mIcon = group ? (item->isExpanded() ? 1 : 2) : 2;
    drawIcon(item->mIcon);
  } else {
    drawIcon(item->isExpanded() ? item->mExpandedImage : item->mNormalImage);
  }

  x += w + mTextOffset;
  const U32 size = U32(item->mDataRenderWidth) + 1;
  char *text = static_cast<char *>(dMalloc(size));
  item->getDisplayText(text, size);
  GFont *font = mProfile->mFont;
  const S32 textWidth = font ? S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(text))) : 0;
  const RectI textRect(x, offset.y, textWidth + 2 * mTextOffset, mItemHeight);
  ColorI color = (item->mState & Selected)    ? mProfile->fontColorSEL()
                 : (item->mState & HoverText) ? mProfile->fontColorHL()
                                              : mProfile->fontColor();
  // The instant group's colour overrides even the selected colour, while the fill behind the text
  // still follows selection and hover.
  if (item->mId == mInstantGroup)
    color = mProfile->fontColorHL();
  if (item->mState & Selected)
    dglDrawRectFill(textRect, mProfile->mFillColorHL);
  else if (item->mState & HoverText)
    dglDrawRectFill(textRect, mProfile->fontColorNA());
  dglSetBitmapModulation(color.toColorF());
  if (font) {
    S32 y = offset.y;
    if (mItemHeight - S32(font->getHeight()) >= 2)
      y += (mItemHeight - S32(font->getHeight())) / 2;
    dglDrawText(font, Point2I(x + 2, y), reinterpret_cast<const UTF8 *>(text), mProfile->mFontColors);
  }
  dFree(text);
}

void GuiTreeViewCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  // The rows are drawn first so that the drop marker ends up on top of them. Dropping onto an item
  // has no marker line, hence the test for DropOnto.
  Parent::onRender(offset, updateRect);
  if (!mSupportMouseDragging || mDragMidPoint == DropOnto || !mDragging)
    return;
  // The marker sits on the boundary between rows, so below row 3 and above row 4 give the same
  // line, at y = 80 with a row height of 20.
  const S32 row = mCurrentDragCell + (mDragMidPoint == DropBelow ? 1 : 0);
  const S32 y = offset.y + row * mItemHeight;
  const ColorI grey(128, 128, 128, 255);
  dglDrawLine(offset.x, y, offset.x + 250, y, grey);
  dglDrawRectFill(RectI(offset.x + 122, y - 3, 6, 6), grey);
}

// ---- hit testing and the mouse ----------------------------------------------------------------

bool GuiTreeViewCtrl::hitTest(const Point2I &point, Item *&item, U32 &flags)
{
  // Both outputs are reset first, so item is null whenever the result is false. A point inside the
  // control but under the last item also returns false, though with OnRow set.
  flags = 0;
  item = nullptr;
  const Point2I local = globalToLocalCoord(point);
  if (local.x < 0 || local.y < 0 || mItemHeight <= 0 || local.x >= getExtent().x || local.y >= getExtent().y)
    return false;
  // Rows have equal height, so with 20 pixels per row a local y of 45 falls in row 2.
  const S32 row = local.y / mItemHeight;
  flags |= OnRow;
  if (row >= S32(mVisibleItems.size()))
    return false;
  item = mVisibleItems[U32(row)];
  S32 x = S32(item->mTabLevel) * mTabSize;
  // The row is split from left to right into indent, button and text. A point to the right of the
  // text still returns true with the item, but carries only OnRow.
  if (local.x < x) {
    flags |= OnIndent;
    return true;
  }
  S32 image = item->isInspectorData() ? (item->isExpanded() ? 3 : 7)
                                      : (item->isExpanded() ? item->mExpandedImage : item->mNormalImage);
  if (mProfile && image >= 0 && image < S32(mProfile->mBitmapArrayRects.size()))
    x += mProfile->mBitmapArrayRects[U32(image)].extent.x;
  if (local.x < x) {
    flags |= OnButton;
    return true;
  }
  if (local.x < x + mTextOffset + item->mDataRenderWidth)
    flags |= OnText;
  return true;
}

void GuiTreeViewCtrl::onMouseDown(const GuiEvent &event)
{
  if (!mActive || !isAwake() || !isVisible()) {
    Parent::onMouseDown(event);
    return;
  }
  if (mProfile && mProfile->mCanKeyFocus)
    setFirstResponderSelf();
  // Each press starts with no drop position, so a marker left from an earlier drag is not drawn
  // again.
  mDragMidPoint = DropOnto;
  mOldDragY = 0;
  Item *item;
  U32 hit;
  if (!hitTest(event.mousePoint, item, hit) || !item)
    return;
  const bool ctrl = (event.modifier & 12) != 0, shift = (event.modifier & 3) != 0, alt = (event.modifier & 48) != 0;
  // The modifiers are tested in the order Ctrl, Shift, Alt, so Ctrl+Shift acts as Ctrl. Ctrl
  // toggles one item and keeps the others. For object items the script callback fires twice, first
  // with the item id from the selection method and then with the object id here.
  if (ctrl) {
    if (item->mState & Selected) {
      removeSelection(item->mId);
      if (item->isInspectorData() && item->mObject)
        scriptCallback(2, "onRemoveSelection", Con::getIntArg(S32(item->mObject->getId())));
    } else {
      addSelection(item->mId);
      if (item->isInspectorData() && item->mObject)
        scriptCallback(2, "onAddSelection", Con::getIntArg(S32(item->mObject->getId())));
    }
  } else if (shift) {
    if (!mSelectedItems.empty()) {
      // The anchor is fetched once, before any row is added, because addSelection puts new items
      // at the front and would change what index 0 names.
      Item *anchor = mSelectedItems[0];
      S32 anchorRow = -1, clickRow = -1;
      for (U32 r = 0; r < U32(mVisibleItems.size()); r++) {
        if (mVisibleItems[r] == anchor)
          anchorRow = S32(r);
        if (mVisibleItems[r] == item)
          clickRow = S32(r);
      }
      // Either row stays at -1 if its item is not in the visible list, as when the anchor lies
      // under a collapsed parent, and the selection is then left unchanged.
      if (anchorRow >= 0 && clickRow >= 0) {
        const S32 step = clickRow > anchorRow ? 1 : -1;
        for (S32 r = anchorRow + step;; r += step) {
          Item *rowItem = mVisibleItems[U32(r)];
          if (!(rowItem->mState & Selected)) {
            addSelection(rowItem->mId);
            if (rowItem->isInspectorData() && rowItem->mObject)
              scriptCallback(2, "onAddSelection", Con::getIntArg(S32(rowItem->mObject->getId())));
          }
          if (r == clickRow)
            break;
        }
      }
    }
  } else if (alt) {
    // An Alt click picks the instant group and does not select the item.
    if (item->isInspectorData() && item->mObject)
      setInstantGroup(item);
  } else if (!(hit & OnButton)) {
    // A plain click on an item that is already selected keeps the whole multiple selection. On any
    // other item it replaces the selection, and a click on the button never touches it.
    if (!(item->mState & Selected)) {
      clearSelection();
      setItemSelected(item->mId, true);
    }
  }
  if ((hit & OnText) && event.mouseClickCount > 1 && mAltConsoleCommand && *mAltConsoleCommand)
    scriptCommand(mAltConsoleCommand);
  // A leaf has nothing to unfold, so the click ends here, after calling the portrait-camera hook
  // if one is set and a world editor encloses the tree.
  if (!item->isParent()) {
    if (GuiControl *editor = findWorldEditor(); editor && smLoadPortraitCamera)
      smLoadPortraitCamera(editor);
    return;
  }
  // With mFullRowSelect a click anywhere on a parent's row toggles it, otherwise only its button
  // does.
  if (mFullRowSelect || (hit & OnButton)) {
    const bool expand = !item->isExpanded();
    item->setExpanded(expand);
    if (expand && (item->mState & VirtualParent) && !item->isInspectorData())
      onVirtualParentExpand(item);
    scrollVisible(item);
  }
}

void GuiTreeViewCtrl::onMouseMove(const GuiEvent &event)
{
  // The old row's hover bits are cleared before the parent call, while mMouseOverCell still names
  // the row last hovered. The bounds test matters because the visible list may have become shorter
  // since then.
  if (mMouseOverCell.y >= 0 && mMouseOverCell.y < S32(mVisibleItems.size()))
    mVisibleItems[U32(mMouseOverCell.y)]->mState &= ~U32(HoverButton | HoverText);
  Parent::onMouseMove(event);
  Item *item;
  U32 hit;
  if (hitTest(event.mousePoint, item, hit) && item) {
    if (hit & OnButton)
      item->mState |= HoverButton;
    if (hit & OnText)
      item->mState |= HoverText;
  }
  setUpdate();
}

void GuiTreeViewCtrl::onMouseEnter(const GuiEvent &event)
{
  Parent::onMouseEnter(event);
  onMouseMove(event);
}

void GuiTreeViewCtrl::onMouseLeave(const GuiEvent &event)
{
  // As in onMouseMove, the bits have to go before the parent handles the event, or the row could
  // stay highlighted.
  if (mMouseOverCell.y >= 0 && mMouseOverCell.y < S32(mVisibleItems.size()))
    mVisibleItems[U32(mMouseOverCell.y)]->mState &= ~U32(HoverButton | HoverText);
  Parent::onMouseLeave(event);
}

void GuiTreeViewCtrl::onRightMouseDown(const GuiEvent &event)
{
  if (!mActive) {
    Parent::onRightMouseDown(event);
    return;
  }
  Item *item;
  U32 hit;
  if (!hitTest(event.mousePoint, item, hit) || !item)
    return;
  char point[32];
  // Two 32-bit numbers, a space and the terminator need at most 24 bytes. Scripts receive the item
  // id and this point, and for an item with a live object the object's id as a third argument.
  dSprintf(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
  if (item->isInspectorData() && item->mObject)
    scriptCallback(4, "onRightMouseDown", Con::getIntArg(item->mId), point,
                        Con::getIntArg(S32(item->mObject->getId())));
  else
    scriptCallback(3, "onRightMouseDown", Con::getIntArg(item->mId), point);
}

// ---- keys -------------------------------------------------------------------------------------

bool GuiTreeViewCtrl::onKeyDown(const GuiEvent &event)
{
  if (!isVisible() || !mActive || !isAwake())
    return true;
  if (modifiersNone(event)) {
    if (event.keyCode == KeyCode::Return) {
      if (mAltConsoleCommand && *mAltConsoleCommand)
        scriptCommand(mAltConsoleCommand);
      return true;
    }
    // Inside a world editor the arrow keys and WASD also drive the camera, by setting a movement
    // variable that onKeyUp returns to zero. The key is not consumed here, so an arrow still moves
    // the selection below.
    if (worldEditorAncestor()) {
      const char *variable = nullptr;
      switch (event.keyCode) {
      case KeyCode::Left: case KeyCode::LetterA: variable = "$mvLeftAction"; break;
      // Letter key codes are taken to run in alphabetical order from LetterA, so S is LetterA +
      // 18.
      case KeyCode::Down: case KeyCode::LetterA + ('s' - 'a'): variable = "$mvBackwardAction"; break;
      case KeyCode::Right: case KeyCode::LetterA + ('d' - 'a'): variable = "$mvRightAction"; break;
      case KeyCode::Up: case KeyCode::LetterA + ('w' - 'a'): variable = "$mvForwardAction"; break;
      default: break;
      }
      if (variable)
        Con::setFloatVariable(variable, 0.125f);
    }
    if (event.keyCode == KeyCode::Delete && mDeleteObjectAllowed) {
      // Either list is enough, because mSelected may hold ids that have no item. The key counts as
      // handled even when nothing is selected.
      if (!mSelectedItems.empty() || !mSelected.empty())
        deleteSelection();
      return true;
    }
    char modifiers[8], code[8];
    dSprintf(modifiers, sizeof(modifiers), "%d", S32(event.modifier));
    dSprintf(code, sizeof(code), "%d", S32(event.keyCode));
    scriptCallback(3, "onKeyDown", modifiers, code);
  }
  // Navigation needs one unambiguous starting item, so with none or several selected the key is
  // swallowed. The test comes after the script callback, which may itself have changed the
  // selection.
  if (mSelectedItems.size() != 1)
    return true;
  Item *item = mSelectedItems[0];
  if ((mFlags & ItemsMovable) && (event.modifier & 48))
    return handleAltArrow(item, event.keyCode);
  switch (event.keyCode) {
  case KeyCode::Left:
    // Left first collapses an expanded parent, and only a further press moves to the item's own
    // parent. A collapsed or childless item at the top level returns false.
    if (item->isParent() && item->isExpanded()) {
      setItemExpanded(item->mId, false);
      scrollVisible(item);
      return true;
    }
    if (!item->mParent)
      return false;
    moveSelectionTo(item->mParent);
    return true;
  case KeyCode::Up: {
    // The row above is the last visible descendant of the previous sibling, or the parent if there
    // is no such sibling. If A is expanded with children B and C and is followed by D, Up from D
    // goes to C, and Up from B goes to A.
    Item *target = item->mParent;
    if (item->mPrevious) {
      target = item->mPrevious;
      while (target->isParent() && target->isExpanded() && target->mChild) {
        Item *last = target->mChild;
        while (last->mNext)
          last = last->mNext;
        target = last;
      }
    }
    if (!target)
      return false;
    moveSelectionTo(target);
    return true;
  }
  case KeyCode::Right:
    if (!item->isParent())
      return false;
    // Right mirrors Left: the first press expands, the next steps to the first child.
    if (!item->isExpanded()) {
      setItemExpanded(item->mId, true);
      scrollVisible(item);
      return true;
    }
    if (!item->mChild)
      return false;
    moveSelectionTo(item->mChild);
    return true;
  case KeyCode::Down: {
    Item *target = nullptr;
    if (item->isParent() && item->isExpanded() && item->mChild) {
      target = item->mChild;
    } else {
      // With no child to enter, the walk climbs until it finds an item with a next sibling. In the
      // tree of A, B, C and D, Down from C finds none there, climbs to A and moves to D.
      for (Item *walk = item; walk && !target; walk = walk->mParent)
        target = walk->mNext;
    }
    if (!target)
      return false;
    moveSelectionTo(target);
    return true;
  }
  default:
    return Parent::onKeyDown(event);
  }
}

bool GuiTreeViewCtrl::onKeyUp(const GuiEvent &event)
{
  if (modifiersNone(event) && worldEditorAncestor()) {
    switch (event.keyCode) {
    case KeyCode::Left: case KeyCode::Right: case KeyCode::Up: case KeyCode::Down:
    case KeyCode::LetterA: case KeyCode::LetterA + ('s' - 'a'): case KeyCode::LetterA + ('d' - 'a'):
    case KeyCode::LetterA + ('w' - 'a'):
      // All four variables are zeroed whichever movement key was released, so letting go of one
      // key stops movement in every direction.
      for (const char *v : {"$mvLeftAction", "$mvBackwardAction", "$mvRightAction", "$mvForwardAction"})
        Con::setFloatVariable(v, 0.0f);
      return true;
    default: break;
    }
  }
  return Parent::onKeyUp(event);
}

// ---- selection script methods -----------------------------------------------------------------

ConsoleMethod(GuiTreeViewCtrl, selectItem, bool, 3, 4, "(item, select = true)")
{
  // The script's own arguments start at argv[2], so argc below 4 means that select was left out
  // and counts as true.
  return object->setItemSelected(dAtoi(argv[2]), argc < 4 || dAtob(argv[3]));
}
ConsoleMethod(GuiTreeViewCtrl, addSelection, void, 3, 3, "(id)") { object->addSelection(dAtoi(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, removeSelection, void, 3, 3, "(id)") { object->removeSelection(dAtoi(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, addChildSelectionByValue, void, 4, 4, "(parent, value)")
{
  object->addChildSelectionByValue(dAtoi(argv[2]), argv[3], true);
}
ConsoleMethod(GuiTreeViewCtrl, removeChildSelectionByValue, void, 4, 4, "(parent, value)")
{
  object->addChildSelectionByValue(dAtoi(argv[2]), argv[3], false);
}
ConsoleMethod(GuiTreeViewCtrl, clearSelection, void, 2, 2, "") { object->clearSelection(); }
ConsoleMethod(GuiTreeViewCtrl, getSelectedItem, S32, 2, 2, "") { return object->getSelectedItem(); }
// This counts selected items, whereas getSelectedItemList prints ids, including those without an
// item, so the two need not agree.
ConsoleMethod(GuiTreeViewCtrl, getSelectedItemsCount, S32, 2, 2, "") { return S32(object->getSelectedItems().size()); }
ConsoleMethod(GuiTreeViewCtrl, getSelectedItemList, const char *, 2, 2, "") { return object->getSelectedItemList(); }
