/*
 * Lets the user pick, move, resize, align, delete, save and reload controls of a live GUI by
 * mouse, key or script. Edits act on mSelection, while mCurrentAddSet is the container that takes
 * new controls and supplies those a drag rectangle can pick. A mouse press chooses mMouseDownMode,
 * drags act on that mode, and the release picks what lies in the rectangle and ends the gesture.
 * Selection changes are mostly reported to script through callback, and delete notifications take
 * dead controls out of the shared pointers. A ruler that follows a scroll control's position is
 * drawn here too.
 */
#include "gui/editor/guiEditCtrl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "console/sim/simSet.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"

IMPLEMENT_CONOBJECT(GuiEditCtrl);
IMPLEMENT_CONOBJECT(GuiEditorRuler);

bool GuiEditCtrl::smEditorMode = false;
GuiEditCtrl *GuiEditCtrl::smAwakeEditor = nullptr;

// Each mask spans two bits and is tested for non-zero, so either modifier bit is enough.
static const U8 ShiftKeys = 0x3, CtrlKeys = 0xc;

void GuiEditCtrl::callback(const char *name, GuiControl *ctrl)
{
  // Script receives the control as its decimal object id. The count passed to scriptCallback
  // covers that argument, so it is 3 with a control and 2 without.
  if (ctrl) {
    char id[16];
    dSprintf(id, sizeof(id), "%d", ctrl->getId());
    scriptCallback(3, name, id);
  } else {
    scriptCallback(2, name);
  }
}

void GuiEditCtrl::clearWithCallback()
{
  // The callback runs before the clear, so a handler can still read the old selection through
  // getSelected.
  callback("onClearSelected");
  mSelection.clear();
}

// Adds without looking for duplicates, so callers here clear the selection or test isSelected
// first. The deleteNotify request is what lets onDeleteNotify drop the pointer when the control
// dies.
void GuiEditCtrl::track(GuiControl *ctrl)
{
  mSelection.push_back(ctrl);
  deleteNotify(ctrl);
}

// A control deleted elsewhere leaves the selection, the add set and the content.
void GuiEditCtrl::onDeleteNotify(SimObject *object)
{
  mSelection.erase(std::remove(mSelection.begin(), mSelection.end(), object), mSelection.end());
  if (mCurrentAddSet == object)
    mCurrentAddSet = nullptr;
  // Losing the content resets the add set as well, even when that was a different control.
  if (mContentControl == object)
    mContentControl = mCurrentAddSet = nullptr;
  Parent::onDeleteNotify(object);
}

bool GuiEditCtrl::isSelected(GuiControl *ctrl) const
{
  return std::find(mSelection.begin(), mSelection.end(), ctrl) != mSelection.end();
}

bool GuiEditCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  smAwakeEditor = this;
  setActive(true);
  clearWithCallback();
  // Null means no container is chosen yet; hitControl, addNewCtrl and loadSelection put
  // mContentControl in its place when they need one.
  mCurrentAddSet = nullptr;
  return true;
}

void GuiEditCtrl::onSleep()
{
  // Another editor may have woken since, and its claim must survive this one going to sleep.
  if (smAwakeEditor == this)
    smAwakeEditor = nullptr;
  Parent::onSleep();
}

// ---- selection methods ----

void GuiEditCtrl::setRoot(GuiControl *root)
{
  // Root and add set change before the clear, so an onClearSelected handler runs with the new root
  // but still sees the old selection.
  mContentControl = mCurrentAddSet = root;
  deleteNotify(root);
  clearWithCallback();
}

void GuiEditCtrl::setCurrentAddSet(GuiControl *ctrl)
{
  if (ctrl == mCurrentAddSet)
    return;
  // The clear comes before the switch, so its callback still runs with the old add set. Choosing
  // the current add set again returned above and keeps the selection.
  clearWithCallback();
  mCurrentAddSet = ctrl;
  deleteNotify(ctrl);
}

void GuiEditCtrl::addNewCtrl(GuiControl *ctrl)
{
  if (!mCurrentAddSet)
    mCurrentAddSet = mContentControl;
  if (!mCurrentAddSet)
    return;
  mCurrentAddSet->addObject(ctrl);
  clearWithCallback();
  // A locked control is still added to the container; it is only kept out of the selection.
  if (!isLockedCtrl(ctrl)) {
    track(ctrl);
    callback("onAddSelected", ctrl);
  }
}

// Selects one control and makes its parent the add set. Unlike setSelection it sends no
// onAddSelected, and a locked control still moves the add set but leaves the selection empty.
void GuiEditCtrl::select(GuiControl *ctrl)
{
  if (ctrl == mContentControl) {
    mCurrentAddSet = mContentControl;
    clearWithCallback();
    return;
  }
  clearWithCallback();
  mCurrentAddSet = ctrl->getParent();
  if (mCurrentAddSet)
    deleteNotify(mCurrentAddSet);
  if (!isLockedCtrl(ctrl))
    track(ctrl);
}

// Replaces the selection without following ctrl to its parent; the add set changes only when ctrl
// is the content control, which selects nothing.
void GuiEditCtrl::setSelection(GuiControl *ctrl)
{
  clearWithCallback();
  if (ctrl == mContentControl) {
    mCurrentAddSet = mContentControl;
  } else if (!isLockedCtrl(ctrl)) {
    track(ctrl);
    callback("onAddSelected", ctrl);
  }
}

// Sends no callback. onMouseDown reports onRemoveSelected itself before it calls this.
void GuiEditCtrl::removeSelection(GuiControl *ctrl)
{
  auto it = std::find(mSelection.begin(), mSelection.end(), ctrl);
  if (it != mSelection.end())
    mSelection.erase(it);
}

void GuiEditCtrl::selectAll()
{
  if (!mCurrentAddSet)
    return;
  clearWithCallback();
  // Only direct children of the add set are taken, not their own children.
  for (U32 i = 0; i < mCurrentAddSet->size(); i++) {
    GuiControl *child = mCurrentAddSet->getChildControl(i);
    if (!isLockedCtrl(child)) {
      track(child);
      callback("onAddSelected", child);
    }
  }
}

void GuiEditCtrl::toggle()
{
  setActive(!isActive());
  clearWithCallback();
  // Switching the editor on while awake forgets the container, so editing starts again from the
  // content control. Switching it off keeps the container.
  if (isActive() && isAwake())
    mCurrentAddSet = nullptr;
}

// Modes 0 to 2 align left, centre and right, 3 and 4 align top and bottom, and 5 and 6 spread the
// controls evenly down or across. The reference is the box around the selection, not the parent.
void GuiEditCtrl::justify(U32 mode)
{
  const S32 count = S32(mSelection.size());
  // mode is unsigned, so a negative number from script becomes a huge one and is refused here too.
  if (count < 2 || mode > 6)
    return;
  // right and bottom lie one past the last pixel: a control at 10 with width 30 gives 40.
  S32 left = S32_MAX, right = S32_MIN, top = S32_MAX, bottom = S32_MIN, widths = 0, heights = 0;
  for (GuiControl *c : mSelection) {
    const RectI &b = c->getBounds();
    left = getMin(left, b.point.x);
    right = getMax(right, b.point.x + b.extent.x);
    top = getMin(top, b.point.y);
    bottom = getMax(bottom, b.point.y + b.extent.y);
    widths += b.extent.x;
    heights += b.extent.y;
  }
  auto place = [](GuiControl *c, S32 x, S32 y) { c->resize(Point2I(x, y), c->getExtent()); };
  if (mode <= 4) {
    for (GuiControl *c : mSelection) {
      const Point2I p = c->getPosition(), e = c->getExtent();
      switch (mode) {
      case 0: place(c, left, p.y); break;
      // With left 0, right 100 and a width of 30, the control goes to x 35.
      case 1: place(c, left + ((right - left - e.x) >> 1), p.y); break;
      case 2: place(c, right - e.x + 1, p.y); break;
      case 3: place(c, p.x, top); break;
      case 4: place(c, p.x, bottom - e.y + 1); break;
      default: break;
      }
    }
    return;
  }
  // Sorting a copy leaves mSelection in the order of selection. The sort is stable, so controls
  // with equal positions keep that order.
  std::vector<GuiControl *> sorted = mSelection;
  const bool vertical = mode == 5;
  std::stable_sort(sorted.begin(), sorted.end(), [vertical](GuiControl *a, GuiControl *b) {
    return vertical ? a->getPosition().y < b->getPosition().y : a->getPosition().x < b->getPosition().x;
  });
  // Space left over is shared between neighbours. Heights 10, 20 and 30 between top 0 and bottom
  // 100 leave 40, so the gap is 20 and the controls start at 0, 30 and 70. The division drops
  // remainders, and overlapping controls can make the gap negative.
  const S32 gap = vertical ? (bottom - top - heights) / (count - 1) : (right - left - widths) / (count - 1);
  S32 next = vertical ? top : left;
  for (GuiControl *c : sorted) {
    if (vertical)
      place(c, c->getPosition().x, next);
    else
      place(c, next, c->getPosition().y);
    next += (vertical ? c->getExtent().y : c->getExtent().x) + gap;
  }
}

void GuiEditCtrl::bringToFront()
{
  if (mSelection.size() != 1 || !mCurrentAddSet)
    return;
  mCurrentAddSet->reorderObject(mSelection[0], mCurrentAddSet->size() ? mCurrentAddSet->at(0) : nullptr);
}

void GuiEditCtrl::pushToBack()
{
  if (mSelection.size() != 1 || !mCurrentAddSet || !mCurrentAddSet->size())
    return;
  mCurrentAddSet->reorderObject(mSelection[0], mCurrentAddSet->at(0));
}

void GuiEditCtrl::deleteSelection()
{
  std::vector<GuiControl *> doomed;
  // Deleting a control leads to onDeleteNotify, which erases from mSelection, so the loop must run
  // over a separate list.
  doomed.swap(mSelection);
  for (GuiControl *c : doomed)
    c->deleteObject();
}

// Applies the same delta to each control in its own parent's coordinates and sets no limits.
// onMouseDragged narrows the delta beforehand, while the script method passes its numbers straight
// through.
void GuiEditCtrl::moveSelection(const Point2I &delta)
{
  for (GuiControl *c : mSelection)
    c->resize(c->getPosition() + delta, c->getExtent());
  if (mSelection.size() == 1)
    callback("onSelect", mSelection[0]);
}

std::string GuiEditCtrl::getSelected() const
{
  std::string out;
  // Ids 12 and 15 become "12 15 ", with a trailing space; an empty selection gives an empty
  // string.
  for (GuiControl *c : mSelection)
    out += std::to_string(c->getId()) + " ";
  return out;
}

bool GuiEditCtrl::saveSelection(const char *fileName)
{
  if (mSelection.empty())
    return false;
  FileStream stream;
  if (!ResourceManager->openFileForWrite(stream, fileName))
    return false;
  // The marker must be the first thing in the file, because loadSelection compares the opening
  // characters with it before it runs the text.
  const char *marker = ClipboardMarker;
  stream.write(U32(dStrlen(marker)), marker);
  stream.write(1, "\n");
  SimSet *clipboard = new SimSet;
  clipboard->registerObject();
  Sim::getRootGroup()->addObject(clipboard);
  // loadSelection looks the set up by this name after running the file, so the two must agree.
  clipboard->assignName("guiClipboard");
  for (GuiControl *c : mSelection)
    clipboard->addObject(c);
  clipboard->write(stream, 0);
  clipboard->deleteObject();
  return stream.finish();
}

void GuiEditCtrl::loadSelection(const char *fileName)
{
  // The name is checked before anything else happens, so a refused file changes neither the add
  // set nor the selection.
  if (!ResManager::isConfinedFileName(fileName, "GuiEditCtrl::loadSelection"))
    return;
  if (!mCurrentAddSet)
    mCurrentAddSet = mContentControl;
  FileStream stream;
  if (!stream.open(fileName, File::Read)) {
    Con::errorf("loadSelection: cannot open %s.", fileName);
    return;
  }
  const U32 size = stream.getStreamSize();
  std::string text(size, '\0');
  // An empty file skips the read and goes on to the marker test with empty text.
  if (size && !stream.read(size, text.data())) {
    Con::errorf("loadSelection: cannot read %s.", fileName);
    return;
  }
  // The file is script and evaluate runs it whole, so this test has to come first.
  if (text.compare(0, dStrlen(ClipboardMarker), ClipboardMarker) != 0) {
    Con::errorf("loadSelection: %s was not saved by the GUI editor; not run.", fileName);
    return;
  }
  Con::evaluate(text.c_str(), false, fileName);
  SimSet *clipboard = dynamic_cast<SimSet *>(Sim::findObject("guiClipboard"));
  if (!clipboard)
    return;
  if (clipboard->size() && mCurrentAddSet) {
    clearWithCallback();
    // Members are gathered before any is moved, so that adding them elsewhere and running
    // callbacks cannot disturb the walk over the clipboard set.
    std::vector<GuiControl *> members;
    for (U32 i = 0; i < clipboard->size(); i++)
      if (GuiControl *c = dynamic_cast<GuiControl *>(clipboard->at(i)))
        members.push_back(c);
    for (GuiControl *c : members) {
      mCurrentAddSet->addObject(c);
      track(c);
      callback("onAddSelected", c);
    }
  }
  // The set goes even when nothing was added, so that the next save or load does not meet an old
  // guiClipboard.
  clipboard->deleteObject();
}

// ---- mouse and keys ----

U32 GuiEditCtrl::knobHit(const RectI &r, const Point2I &pt)
{
  // right and bottom are the last pixels inside the rectangle, hence the - 1. A rectangle at 10
  // with extent 21 ends at 30 and has its middle at 20.
  const S32 right = r.point.x + r.extent.x - 1, bottom = r.point.y + r.extent.y - 1;
  const S32 cx = (r.point.x + right) >> 1, cy = (r.point.y + bottom) >> 1;
  struct Knob {
    S32 x, y;
    U32 edges;
  };
  // edges is a bit set: 1 left, 2 right, 4 top, 8 bottom. A corner joins two, so 5 is top left and
  // 10 is bottom right. getCursor switches on the same numbers.
  const Knob knobs[] = {
      {r.point.x, r.point.y, 5}, {cx, r.point.y, 4}, {right, r.point.y, 6}, {r.point.x, bottom, 9},
      {cx, bottom, 8},           {right, bottom, 10}, {r.point.x, cy, 1},   {right, cy, 2},
  };
  // A knob reacts up to 3 pixels from its centre. On a tiny control the knobs overlap and the
  // first in the table wins, so the top left corner comes before the rest.
  for (const Knob &k : knobs)
    if (std::abs(pt.x - k.x) <= 3 && std::abs(pt.y - k.y) <= 3)
      return k.edges;
  return 0;
}

// A control's position is relative to its parent, so it goes through canvas coordinates to reach
// the editor's. The extent needs no change.
RectI GuiEditCtrl::editorRectOf(GuiControl *ctrl) const
{
  GuiControl *parent = ctrl->getParent();
  Point2I global = parent ? parent->localToGlobalCoord(ctrl->getPosition()) : ctrl->getPosition();
  return RectI(globalToLocalCoord(global), ctrl->getExtent());
}

GuiControl *GuiEditCtrl::hitControl(const Point2I &editorPoint)
{
  if (!mCurrentAddSet)
    mCurrentAddSet = mContentControl;
  if (!mContentControl)
    return nullptr;
  const Point2I local = mContentControl->globalToLocalCoord(localToGlobalCoord(editorPoint));
  GuiControl *hit = mContentControl->findHitControl(local, mCurrentAddSet ? mCurrentAddSet->getLayer() : -1);
  // A miss counts as a hit on the content control, so the result is null only when there is no
  // content.
  return hit ? hit : mContentControl;
}

void GuiEditCtrl::onMouseDown(const GuiEvent &event)
{
  if (!isActive() || !mContentControl)
    return;
  setFirstResponderSelf();
  mouseLock();
  mLastMousePos = globalToLocalCoord(event.mousePoint);

  // Knobs are tested before the control under the pointer because they reach past the edge of the
  // selected control, where another control may lie.
  if (mSelection.size() == 1) {
    if (U32 edges = knobHit(editorRectOf(mSelection[0]), mLastMousePos)) {
      mSizingMode = edges;
      mMouseDownMode = SizingSelection;
      return;
    }
  }
  GuiControl *hit = hitControl(mLastMousePos);
  if (!hit)
    return;
  // The control gets the press first; if it returns true, the editor leaves selection and mode as
  // they were.
  if (hit->onMouseDownEditor(event, localToGlobalCoord(Point2I(0, 0))))
    return;
  const bool shift = (event.modifier & ShiftKeys) != 0;
  if (isSelected(hit)) {
    if (shift) {
      callback("onRemoveSelected", hit);
      removeSelection(hit);
      mMouseDownMode = Selecting;
    } else {
      // This point stays in canvas coordinates, while mLastMousePos is in the editor's. The saved
      // positions are matched to mSelection by index when a shift drag restores them.
      mDragBeginPoint = event.mousePoint;
      mDragBeginPoints.clear();
      for (GuiControl *c : mSelection)
        mDragBeginPoints.push_back(c->getPosition());
      mMouseDownMode = MovingSelection;
    }
    return;
  }
  // A press on the container's own area starts a drag rectangle. With shift the earlier selection
  // stays and the rectangle adds to it.
  if (hit == mCurrentAddSet) {
    if (!shift)
      clearWithCallback();
    mSelectionAnchor = mLastMousePos;
    mMouseDownMode = DragSelecting;
    return;
  }
  // Shift extends the selection only among children of the current add set. Otherwise the
  // container becomes the hit control's parent and the selection starts afresh.
  if (!shift || hit->getParent() != mCurrentAddSet) {
    // The content control is not selected by a press; when another container is current, both that
    // container and the selection stay.
    if (hit == mContentControl) {
      mMouseDownMode = Selecting;
      return;
    }
    mCurrentAddSet = hit->getParent();
    if (mCurrentAddSet)
      deleteNotify(mCurrentAddSet);
    clearWithCallback();
  }
  if (!isLockedCtrl(hit)) {
    track(hit);
    callback("onAddSelected", hit);
  }
  mMouseDownMode = Selecting;
}

void GuiEditCtrl::onMouseDragged(const GuiEvent &event)
{
  if (!isActive())
    return;
  const Point2I point = globalToLocalCoord(event.mousePoint);
  GuiControl *hit = hitControl(point);
  if (hit && hit->onMouseDraggedEditor(event, localToGlobalCoord(Point2I(0, 0))))
    return;
  if (mMouseDownMode == SizingSelection && mSelection.size() == 1 && mCurrentAddSet) {
    GuiControl *c = mSelection[0];
    // The pointer is brought into the add set's coordinates because the control's position is
    // compared with it below.
    const Point2I p = mCurrentAddSet->globalToLocalCoord(event.mousePoint);
    Point2I pos = c->getPosition(), ext = c->getExtent();
    const Point2I minExt = c->getMinExtent();
    const Point2I oldPos = pos, oldExt = ext;
    // Dragging the left edge must keep the right edge in place. For x 100, width 50, minimum 20
    // and the pointer at 140, the width would be 10, so it becomes 20 and x becomes 130; the right
    // edge stays at 150. The top edge works the same way.
    if (mSizingMode & EdgeLeft) {
      pos.x = p.x;
      ext.x = oldPos.x + oldExt.x - p.x;
      if (ext.x < minExt.x) {
        pos.x = oldPos.x + oldExt.x - minExt.x;
        ext.x = minExt.x;
      }
    } else if (mSizingMode & EdgeRight) {
      ext.x = getMax(p.x - oldPos.x, minExt.x);
    }
    // The vertical edges are handled apart from the horizontal ones, so a corner knob changes both
    // axes in one drag.
    if (mSizingMode & EdgeTop) {
      pos.y = p.y;
      ext.y = oldPos.y + oldExt.y - p.y;
      if (ext.y < minExt.y) {
        pos.y = oldPos.y + oldExt.y - minExt.y;
        ext.y = minExt.y;
      }
    } else if (mSizingMode & EdgeBottom) {
      ext.y = getMax(p.y - oldPos.y, minExt.y);
    }
    c->resize(pos, ext);
    mCurrentAddSet->childResized(c);
    callback("onSelect", c);
    return;
  }
  if (mMouseDownMode == MovingSelection && !mSelection.empty()) {
    Point2I delta = point - mLastMousePos;
    if (event.modifier & ShiftKeys) {
      // With shift, a pointer within 9 pixels of the starting row puts the controls back on their
      // starting y and cancels vertical movement. From a start at 200, 209 still holds the row and
      // 210 frees it. The block below does the same for columns.
      if (std::abs(event.mousePoint.y - mDragBeginPoint.y) <= 9) {
        for (size_t i = 0; i < mSelection.size() && i < mDragBeginPoints.size(); i++)
          if (mSelection[i]->getPosition().y != mDragBeginPoints[i].y)
            mSelection[i]->resize(Point2I(mSelection[i]->getPosition().x, mDragBeginPoints[i].y),
                                  mSelection[i]->getExtent());
        delta.y = 0;
      }
      if (std::abs(event.mousePoint.x - mDragBeginPoint.x) <= 9) {
        for (size_t i = 0; i < mSelection.size() && i < mDragBeginPoints.size(); i++)
          if (mSelection[i]->getPosition().x != mDragBeginPoints[i].x)
            mSelection[i]->resize(Point2I(mDragBeginPoints[i].x, mSelection[i]->getPosition().y),
                                  mSelection[i]->getExtent());
        delta.x = 0;
      }
    }
    // Each control stays inside its parent (one already past an edge goes
    // no further out), so a drag never loses it; the last point takes only
    // the move made, and the pointer picks the controls up again where it
    // left them.
    for (GuiControl *c : mSelection) {
      const GuiControl *parent = c->getParent();
      if (!parent)
        continue;
      const Point2I pos = c->getPosition(), room = parent->getExtent() - c->getExtent();
      // The limits enclose zero, so each control can only shorten the shared delta, and the group
      // keeps its shape. In a parent 200 wide, a control of width 50 at x 140 allows -140 to 10,
      // so a move of 30 becomes 10 for the whole selection.
      delta.x = std::clamp(delta.x, getMin(pos.x, 0) - pos.x, getMax(room.x, pos.x) - pos.x);
      delta.y = std::clamp(delta.y, getMin(pos.y, 0) - pos.y, getMax(room.y, pos.y) - pos.y);
    }
    moveSelection(delta);
    mLastMousePos = mLastMousePos + delta;
    return;
  }
  // In the other modes only the point advances; onRender uses it as the moving corner of the drag
  // rectangle.
  mLastMousePos = point;
}

void GuiEditCtrl::onMouseUp(const GuiEvent &event)
{
  if (!isActive())
    return;
  GuiControl *hit = hitControl(mLastMousePos);
  if (hit && hit->onMouseUpEditor(event, localToGlobalCoord(Point2I(0, 0))))
    return;
  mouseUnlock();
  mDragBeginPoint.set(-1, -1);
  mDragBeginPoints.clear();
  mLastMousePos = globalToLocalCoord(event.mousePoint);
  if (mMouseDownMode == DragSelecting && mCurrentAddSet) {
    // Sorting the two corners on each axis makes the result independent of the direction of the
    // drag.
    const S32 x0 = getMin(mSelectionAnchor.x, mLastMousePos.x), x1 = getMax(mSelectionAnchor.x, mLastMousePos.x);
    const S32 y0 = getMin(mSelectionAnchor.y, mLastMousePos.y), y1 = getMax(mSelectionAnchor.y, mLastMousePos.y);
    auto inside = [&](const Point2I &p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
    for (U32 i = 0; i < mCurrentAddSet->size(); i++) {
      GuiControl *child = dynamic_cast<GuiControl *>(mCurrentAddSet->at(i));
      // Skipping controls already selected keeps a shift drag from entering them twice.
      if (!child || isSelected(child) || isLockedCtrl(child))
        continue;
      const RectI r = editorRectOf(child);
      // A child must lie wholly inside, so its first and last pixels are both tested. One at 10
      // with extent 20 ends at 29.
      if (inside(r.point) && inside(r.point + r.extent - Point2I(1, 1))) {
        track(child);
        callback("onAddSelected", child);
      }
    }
  }
  if (mSelection.size() == 1)
    callback("onSelect", mSelection[0]);
  setFirstResponderSelf();
  mMouseDownMode = Selecting;
}

void GuiEditCtrl::onRightMouseDown(const GuiEvent &event)
{
  if (!isActive() || !mContentControl)
    return;
  setFirstResponderSelf();
  GuiControl *hit = mContentControl->findHitControl(mContentControl->globalToLocalCoord(event.mousePoint), getLayer() - 1);
  if (!hit)
    hit = mContentControl;
  // A right press makes the hit control itself the container, where a left press would take its
  // parent.
  if (hit != mCurrentAddSet) {
    clearWithCallback();
    mCurrentAddSet = hit;
    deleteNotify(hit);
  }
  GuiEvent copy = event;
  copy.mousePoint = mLastMousePos;
  hit->onRightMouseDownEditor(copy, localToGlobalCoord(Point2I(0, 0)));
}

bool GuiEditCtrl::onKeyDown(const GuiEvent &event)
{
  if (!isActive())
    return Parent::onKeyDown(event);
  // This comes before the delete keys, so Ctrl with Delete or Backspace removes nothing.
  if (event.modifier & CtrlKeys)
    return false;
  if (event.keyCode == 1 || event.keyCode == 21) { // Backspace, Delete
    // Script hears of the deletion while the controls still exist and are still selected.
    callback("onDelete");
    deleteSelection();
    return true;
  }
  return false;
}

void GuiEditCtrl::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent)
{
  showCursor = true;
  auto find = [](const char *name) { return dynamic_cast<GuiCursor *>(Sim::findObject(name)); };
  GuiCursor *leftRight = find("LeftRightCursor"), *upDown = find("UpDownCursor"), *nwse = find("NWSECursor"),
            *nesw = find("NESWCursor"), *move = find("MoveCursor");
  // All six cursors must be found by name, DefaultCursor included although it is not chosen below;
  // otherwise the caller's cursor stays as it is.
  if (!find("DefaultCursor") || !leftRight || !upDown || !nwse || !nesw || !move)
    return;
  GuiCursor *chosen = nullptr;
  if (mSelection.size() == 1) {
    // During a resize the edges caught at the press decide, so the cursor holds even when the
    // pointer runs off the knob.
    const U32 edges = mMouseDownMode == SizingSelection
                          ? mSizingMode
                          : knobHit(editorRectOf(mSelection[0]), globalToLocalCoord(lastGuiEvent.mousePoint));
    switch (edges) {
    case 1: case 2: chosen = leftRight; break;
    case 4: case 8: chosen = upDown; break;
    case 5: case 10: chosen = nwse; break;
    case 6: case 9: chosen = nesw; break;
    default: break;
    }
  }
  if (!chosen && mMouseDownMode == MovingSelection)
    chosen = move;
  if (chosen)
    cursor = chosen;
}

// ---- rendering ----

static void drawKnob(const Point2I &p, const ColorI &fill, const ColorI &outline)
{
  // The outline covers 7 by 7 pixels, the same area in which knobHit accepts the pointer.
  dglDrawRectFill(RectI(p.x - 2, p.y - 2, 5, 5), fill);
  dglDrawRect(RectI(p.x - 3, p.y - 3, 7, 7), outline);
}

void GuiEditCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (isActive()) {
    if (mCurrentAddSet) {
      const ColorI colors[5] = {{0, 0, 128, 140}, {0, 0, 128, 140}, {0, 255, 0, 140}, {255, 255, 0, 140}, {255, 255, 0, 140}};
      GuiControl *parent = mCurrentAddSet->getParent();
      const Point2I at = parent ? parent->localToGlobalCoord(mCurrentAddSet->getPosition()) : mCurrentAddSet->getPosition();
      // Five nested frames mark the container: grow runs from 2 to -2, giving two blue frames
      // outside, a green one on the edge and two yellow ones inside. A width of 100 is drawn as
      // 104, 102, 100, 98 and 96.
      for (S32 i = 0; i < 5; i++) {
        const S32 grow = 2 - i;
        dglDrawRect(RectI(at.x - grow, at.y - grow, mCurrentAddSet->getExtent().x + 2 * grow,
                          mCurrentAddSet->getExtent().y + 2 * grow), colors[i]);
      }
    }
    const bool single = mSelection.size() == 1;
    GuiCanvas *root = getRoot();
    const bool focused = root && root->getFirstResponder() == this;
    // A single control gets black knobs outlined in white, several get white ones outlined in
    // black. The fill turns grey when the editor is not the first responder.
    ColorI fill = single ? ColorI(0, 0, 0, 255) : ColorI(255, 255, 255, 255);
    const ColorI outline = single ? ColorI(255, 255, 255, 255) : ColorI(0, 0, 0, 255);
    if (!focused)
      fill = ColorI(128, 128, 128, 255);
    const S32 editorRight = offset.x + getExtent().x, editorBottom = offset.y + getExtent().y;
    for (GuiControl *c : mSelection) {
      RectI r = editorRectOf(c);
      r.point = r.point + offset;
      const S32 right = r.point.x + r.extent.x - 1, bottom = r.point.y + r.extent.y - 1;
      const ColorI nearColor(0, 255, 0, 153), farColor(0, 255, 0, 77);
      // Guide lines run from coordinate 0 to the top left corner, and fainter ones from the bottom
      // right corner to the editor's far edges.
      if (r.point.x > 0)
        dglDrawLine(0, r.point.y, r.point.x, r.point.y, nearColor);
      if (r.point.y > 0)
        dglDrawLine(r.point.x, 0, r.point.x, r.point.y, nearColor);
      if (right < editorRight)
        dglDrawLine(right, bottom, editorRight, bottom, farColor);
      if (bottom < editorBottom)
        dglDrawLine(right, bottom, right, editorBottom, farColor);
      const S32 cx = (r.point.x + right) >> 1, cy = (r.point.y + bottom) >> 1;
      const Point2I knobs[8] = {{r.point.x, r.point.y}, {cx, r.point.y}, {right, r.point.y}, {r.point.x, cy},
                                {right, cy},            {r.point.x, bottom}, {cx, bottom},   {right, bottom}};
      for (const Point2I &k : knobs)
        drawKnob(k, fill, outline);
    }
    if (mMouseDownMode == DragSelecting) {
      const Point2I a = mSelectionAnchor + offset, b = mLastMousePos + offset;
      // The + 1 counts both end pixels, so a press without movement still shows a single point.
      dglDrawRect(RectI(getMin(a.x, b.x), getMin(a.y, b.y), std::abs(a.x - b.x) + 1, std::abs(a.y - b.y) + 1),
                  ColorI(255, 255, 255, 255));
    }
  }
  // Children are drawn after the frames and knobs, and also while the editor is inactive.
  renderChildControls(offset, updateRect);
}

void GuiEditorRuler::initPersistFields()
{
  Parent::initPersistFields();
  addField("refCtrl", TypeString, Offset(mRefCtrl, GuiEditorRuler));
}

S32 GuiEditorRuler::tickStart(S32 f)
{
  // The result is where a tick starts across the ruler, and 0 means no tick. Ticks end at 10, so a
  // smaller start is a longer line: 200 gives 1, 40 gives 4, 30 gives 6 and 25 gives none.
  // Negative multiples work too, since their remainder is also 0.
  if (f % 10)
    return 0;
  return f % 100 == 0 ? 1 : f % 20 == 0 ? 4 : 6;
}

void GuiEditorRuler::onRender(Point2I offset, const RectI &updateRect)
{
  dglDrawRectFill(updateRect, ColorI(255, 255, 255, 255));
  Point2I scroll(0, 0);
  // The control is looked up by name at each drawing; without a matching scroll control the ruler
  // counts from its own edge.
  if (mRefCtrl && *mRefCtrl)
    if (GuiScrollCtrl *ref = dynamic_cast<GuiScrollCtrl *>(Sim::findObject(mRefCtrl)))
      scroll = ref->getChildRelPos();
  const ColorI black(0, 0, 0, 255);
  // The longer side sets the direction, and a square ruler is drawn as a vertical one.
  if (getExtent().x > getExtent().y) {
    for (S32 i = 0; i < getExtent().x; i++)
      if (S32 s = tickStart(i - scroll.x))
        dglDrawLine(offset.x + i, offset.y + s, offset.x + i, offset.y + 10, black);
  } else {
    for (S32 i = 0; i < getExtent().y; i++)
      if (S32 s = tickStart(i - scroll.y))
        dglDrawLine(offset.x + s, offset.y + i, offset.x + 10, offset.y + i, black);
  }
}

// ---- script interface ----

static GuiControl *controlArg(const char *name) { return dynamic_cast<GuiControl *>(Sim::findObject(name)); }

// The name and the object take the first two argument slots, so the control is argv[2]. A name
// that finds no control is ignored without a message here, while setCurrentAddSet prints one.
ConsoleMethod(GuiEditCtrl, setRoot, void, 3, 3, "(control)")
{
  if (GuiControl *c = controlArg(argv[2]))
    object->setRoot(c);
}

ConsoleMethod(GuiEditCtrl, setCurrentAddSet, void, 3, 3, "(control)")
{
  GuiControl *c = controlArg(argv[2]);
  if (!c) {
    Con::printf("%s(): Invalid control: %s", argv[0], argv[2]);
    return;
  }
  object->setCurrentAddSet(c);
}

ConsoleMethod(GuiEditCtrl, addNewCtrl, void, 3, 3, "(control)")
{
  if (GuiControl *c = controlArg(argv[2]))
    object->addNewCtrl(c);
}

ConsoleMethod(GuiEditCtrl, select, void, 3, 3, "(control)")
{
  if (GuiControl *c = controlArg(argv[2]))
    object->select(c);
}

ConsoleMethod(GuiEditCtrl, addSelection, void, 3, 3, "(controlId)")
{
  if (GuiControl *c = controlArg(argv[2]))
    object->addSelection(c);
}

ConsoleMethod(GuiEditCtrl, removeSelection, void, 3, 3, "(controlId)")
{
  if (GuiControl *c = controlArg(argv[2]))
    object->removeSelection(c);
}

ConsoleMethod(GuiEditCtrl, clearSelection, void, 2, 2, "()") { object->clearSelection(); }
ConsoleMethod(GuiEditCtrl, selectAll, void, 2, 2, "()") { object->selectAll(); }
ConsoleMethod(GuiEditCtrl, toggle, void, 2, 2, "()") { object->toggle(); }
// Text that is not a number converts to 0, which aligns left.
ConsoleMethod(GuiEditCtrl, justify, void, 3, 3, "(mode)") { object->justify(U32(dAtoi(argv[2]))); }
ConsoleMethod(GuiEditCtrl, bringToFront, void, 2, 2, "()") { object->bringToFront(); }
ConsoleMethod(GuiEditCtrl, pushToBack, void, 2, 2, "()") { object->pushToBack(); }
ConsoleMethod(GuiEditCtrl, deleteSelection, void, 2, 2, "()") { object->deleteSelection(); }

ConsoleMethod(GuiEditCtrl, moveSelection, void, 4, 4, "(dx, dy)")
{
  object->moveSelection(Point2I(dAtoi(argv[2]), dAtoi(argv[3])));
}

ConsoleMethod(GuiEditCtrl, saveSelection, void, 3, 3, "(fileName)") { object->saveSelection(argv[2]); }
ConsoleMethod(GuiEditCtrl, loadSelection, void, 3, 3, "(fileName)") { object->loadSelection(argv[2]); }

ConsoleMethod(GuiEditCtrl, getSelected, const char *, 2, 2, "()")
{
  const std::string text = object->getSelected();
  // The local string dies on return, so the text and its terminator are copied to a buffer owned
  // by the console.
  char *buffer = Con::getReturnBuffer(U32(text.size() + 1));
  dMemcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

// The mode is a static shared by all editors, so these are plain functions that need no object.
ConsoleFunction(EditorOn, void, 1, 1, "()") { GuiEditCtrl::setEditorMode(true); }
ConsoleFunction(EditorOff, void, 1, 1, "()") { GuiEditCtrl::setEditorMode(false); }
