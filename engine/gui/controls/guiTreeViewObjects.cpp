// GuiTreeViewCtrl object-hierarchy mode: object items over a sim set that
// follow its members, class icons, the instant group, deleting and locking
// the selected objects, and moving objects between sets by dragging items
// or with Alt and the arrow keys.
#include <unordered_set>

#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "gui/controls/guiTreeViewCtrl.h"

namespace {

struct ClassIcon {
  const char *className;
  S32 icon;
};
// Icon numbers are positions in c_defaultIcons, so reordering that list breaks this table. "Sky"
// gives 23, and entry 23 counted from zero is common/ui/sky. Several classes may share a number,
// as Water and WaterBlock do.
const ClassIcon c_classIcons[] = {
    {"Sky", 23}, {"Sun", 25}, {"Lightning", 13}, {"Water", 28}, {"WaterBlock", 28}, {"Terrain", 26},
    {"TerrainBlock", 26}, {"AudioEmitter", 5}, {"Precipitation", 21}, {"ParticleEmitter", 17},
    {"ParticleEmitterNode", 17}, {"fxSunLight", 10}, {"SimGroup", 1}, {"TSStatic", 24}, {"fxLight", 8},
    {"fxShapeReplicator", 9}, {"fxFoliageReplicator", 7}, {"MissionArea", 16}, {"Path", 18}, {"PathMarker", 19},
    {"Marker", 19}, {"Trigger", 27}, {"PhysicalZone", 20}, {"Camera", 6}, {"Interior", 12},
    {"InteriorInstance", 12}, {"Item", 22},
};

// One path per icon number 0 to 29.
const char *const c_defaultIcons =
    "common/ui/default:common/ui/simgroup:common/ui/simgroup_closed:common/ui/simgroup_selected:"
    "common/ui/simgroup_selected_closed:common/ui/audio:common/ui/camera:common/ui/fxfoliage:common/ui/fxlight:"
    "common/ui/fxshapereplicator:common/ui/fxsunlight:common/ui/hidden:common/ui/interior:common/ui/lightning:"
    "common/ui/shll_icon_passworded_hi:common/ui/shll_icon_passworded:common/ui/mission_area:common/ui/particle:"
    "common/ui/path:common/ui/pathmarker:common/ui/physical_area:common/ui/precipitation:common/ui/shape:"
    "common/ui/sky:common/ui/static_shape:common/ui/sun:common/ui/terrain:common/ui/trigger:common/ui/water:"
    "common/ui/default";

} // namespace

// Compares whole class names in table order. A derived class with its own name does not pick up
// its base class's icon; it needs its own entry or gets DefaultIcon.
S32 GuiTreeViewCtrl::getIcon(const char *className)
{
  for (const ClassIcon &c : c_classIcons)
    if (!dStrcmp(c.className, className))
      return c.icon;
  return DefaultIcon;
}

const char *GuiTreeViewCtrl::defaultIconList() { return c_defaultIcons; }

GuiTreeViewCtrl::Item *GuiTreeViewCtrl::addInspectorDataItem(Item *parent, SimObject *object)
{
  // Finding the last child walks all siblings, so code that adds many items in a row should keep
  // the last one and call appendInspectorDataItem itself, as refreshVirtualParent does.
  Item *last = parent ? parent->mChild : nullptr;
  while (last && last->mNext)
    last = last->mNext;
  return appendInspectorDataItem(object, parent, last);
}

// Appends after lastChild (the parent's last child, or null); without a
// parent the item goes in front of the first root item.
GuiTreeViewCtrl::Item *GuiTreeViewCtrl::appendInspectorDataItem(SimObject *object, Item *parent, Item *last)
{
  Item *item = createItem(getIcon(object->getClassName()));
  item->mState |= InspectorData;
  // Decided by the object's type and not its contents, so an empty set is marked as well.
  if (dynamic_cast<SimSet *>(object))
    item->mState |= VirtualParent;
  item->mObject = object;
  item->refreshWidth();
  item->mParent = parent;
  if (parent) {
    if (!last) {
      parent->mChild = item;
    } else {
      last->mNext = item;
      item->mPrevious = last;
    }
  } else {
    // In front of the first root item.
    item->mNext = mRoot;
    if (mRoot)
      mRoot->mPrevious = item;
    mRoot = item;
  }
  // A child of a collapsed parent changes no visible row, so no rebuild is needed. While Building
  // is set the rebuild is skipped too, which lets items be appended without starting another
  // build.
  if (!(mFlags & Building) && (!parent || parent->isExpanded())) {
    mFlags |= RebuildPending;
    buildVisibleTree();
  }
  return item;
}

void GuiTreeViewCtrl::open(SimSet *set, bool canEdit)
{
  if (!set)
    set = Sim::getRootGroup();
  destroyTree();
  // ItemsMovable is what onMouseUp checks before it carries out a drop; the other flags are kept
  // as they were.
  mFlags = canEdit ? (mFlags | ItemsMovable) : (mFlags & ~U32(ItemsMovable));
  // Script may supply its own icons by answering true. No answer, or a false one, loads the
  // default list.
  const char *answer = scriptCallback(1, "onDefineIcons");
  if (!answer || !dAtob(answer))
    buildIconTable(defaultIconList());
  addInspectorDataItem(nullptr, set);
  mFlags |= RebuildPending;
  buildVisibleTree();
}

// Returns false only when the item was removed because its object is gone; the caller must not
// touch the item after that. Otherwise it appends items for members that have none yet, and leaves
// existing items where they are.
bool GuiTreeViewCtrl::refreshVirtualParent(Item *item, bool force)
{
  if (!item->isInspectorData())
    return true;
  SimObject *object = item->mObject;
  if (!object) {
    removeItem(item);
    return false;
  }
  // The object's own expanded state counts here, not the item's. A collapsed set gets its member
  // items only when force is true, which revealItemByObjectId relies on.
  if (!object->isExpanded() && !force)
    return true;
  SimSet *set = dynamic_cast<SimSet *>(object);
  if (!set || set->size() == 0)
    return true;
  // The members that some item of the subtree already stands for.
  std::unordered_set<SimObject *> shown;
  // Walks the whole subtree, not just the direct children, so a member whose item sits below a
  // text item is not added twice. With members A and B, and A already under a text item, only B is
  // appended.
  for (Item *walk = item->mChild; walk;) {
    if (walk->isInspectorData() && walk->mObject)
      shown.insert(walk->mObject.getObject());
    if (walk->mChild) {
      walk = walk->mChild;
      continue;
    }
    // Climbs until some ancestor has a next sibling. Stopping at the starting item keeps the walk
    // from running on into that item's own siblings.
    while (walk && !walk->mNext && walk != item)
      walk = walk->mParent;
    walk = walk && walk != item ? walk->mNext : nullptr;
  }
  Item *last = item->mChild;
  while (last && last->mNext)
    last = last->mNext;
  for (U32 i = 0; i < set->size(); i++) {
    SimObject *member = set->at(i);
    if (shown.count(member))
      continue;
    // The new item becomes the last child for the next round, so members are appended in set order
    // without searching for the end again.
    Item *child = appendInspectorDataItem(member, item, last);
    last = child;
  }
  return true;
}

namespace {
// The sets from the set down to the one that holds the target directly
// (appended in that order); false when the target is not inside.
bool pathToMember(SimSet *set, SimObject *target, Vector<SimSet *> &path, std::unordered_set<SimSet *> &seen)
{
  // Sets can contain one another, directly or in a loop. Entering each set once ends such loops,
  // and a set that was already searched without success need not be searched again.
  if (!seen.insert(set).second)
    return false;
  path.push_back(set);
  // Direct members are checked before any inner set is entered, so a target held by this set ends
  // the path here even if an inner set holds it too.
  for (U32 i = 0; i < set->size(); i++)
    if (set->at(i) == target)
      return true;
  for (U32 i = 0; i < set->size(); i++)
    if (SimSet *inner = dynamic_cast<SimSet *>(set->at(i)))
      if (pathToMember(inner, target, path, seen))
        return true;
  // Takes back this set's entry after a failed search, so that on success the path holds only the
  // sets leading to the target.
  path.pop_back();
  return false;
}
} // namespace

// Returns an item id, or -1. When the object exists but has no item yet, the sets on the way to it
// get their missing items, so a lookup can add to the tree.
S32 GuiTreeViewCtrl::revealItemByObjectId(S32 objectId)
{
  const S32 found = findItemByObjectId(objectId);
  SimObject *target = Sim::findObjectById(SimObjectId(objectId));
  if (found != -1 || !target)
    return found;
  // The size is read again on each round because refreshVirtualParent may create items while the
  // loop runs.
  for (U32 i = 0; i < U32(mItems.size()); i++) {
    Item *item = mItems[i];
    SimSet *set = item && item->isInspectorData() ? dynamic_cast<SimSet *>(item->mObject.getObject()) : nullptr;
    if (!set)
      continue;
    Vector<SimSet *> path;
    std::unordered_set<SimSet *> seen;
    if (!pathToMember(set, target, path, seen))
      continue;
    // Unfold the items along the path, one set at a time.
    for (U32 step = 0; item && step < U32(path.size()); step++) {
      refreshVirtualParent(item, true);
      // With the path root, A and target T, step 0 looks for A among root's children and step 1
      // looks for T among A's.
      SimObject *next = step + 1 < U32(path.size()) ? static_cast<SimObject *>(path[step + 1]) : target;
      Item *child = item->mChild;
      while (child && !(child->isInspectorData() && child->mObject.getObject() == next))
        child = child->mNext;
      // Becomes null when no direct child stands for the next object. The unfolding then stops and
      // the search goes on with the next set item.
      item = child;
    }
    if (item)
      return item->mId;
  }
  return -1;
}

void GuiTreeViewCtrl::setInstantGroup(Item *item)
{
  // This keeps the item's id, while the script variable and the callback get the object's id. An
  // item whose object is not a SimGroup leaves the script variable unchanged.
  mInstantGroup = item->mId;
  if (SimGroup *group = dynamic_cast<SimGroup *>(item->mObject.getObject())) {
    Con::setIntVariable("$instantGroup", S32(group->getId()));
    scriptCallback(2, "onInstantGroupSelected", Con::getIntArg(S32(group->getId())));
  }
}

// Starts as null, so it must be checked before a call.
void (*GuiTreeViewCtrl::smLoadPortraitCamera)(GuiControl *worldEditor) = nullptr;

GuiControl *GuiTreeViewCtrl::findWorldEditor() const
{
  // Starts at the parent and returns the nearest match. The class name has to be exactly
  // "WorldEditor"; a derived class with another name is passed over.
  for (GuiControl *walk = getParent(); walk; walk = walk->getParent())
    if (!dStrcmp(walk->getClassName(), "WorldEditor"))
      return walk;
  return nullptr;
}

bool GuiTreeViewCtrl::worldEditorAncestor() const { return findWorldEditor() != nullptr; }

// Only the objects the user selected are deleted; their items go from the
// tree without touching anything else.
void GuiTreeViewCtrl::deleteSelection()
{
  // The tree itself may be among what goes: it is deleted once this ends.
  SimDeletionHold hold(this);
  // Runs before the selection is read, so script can still change what gets deleted. It may also
  // delete this tree, hence the check that follows.
  scriptCallback(1, "onDeleteSelection");
  if (isDeletePending())
    return;
  // Selected ids can exist without items. Here they are used directly as object ids, and the root
  // group is spared.
  if (mSelectedItems.empty()) {
    for (S32 id : mSelected)
      if (SimObject *object = Sim::findObjectById(SimObjectId(id)); object && object != Sim::getRootGroup())
        object->deleteObject();
    mSelected.clear();
    mSelectedItems.clear();
    scriptCallback(1, "onObjectDeleteCompleted");
    return;
  }
  const Vector<Item *> selection = mSelectedItems;
  Item *camera = nullptr;
  Vector<S32> doomed; // item ids, safe against recycled records
  for (Item *item : selection) {
    SimObject *object = item->mObject;
    // The first KVGodCamera in the selection is held back and selected again at the end. Any
    // further one is treated like the other objects.
    if (!camera && object && !dStrcmp(object->getClassName(), "KVGodCamera")) {
      camera = item;
      continue;
    }
    item->mState &= ~U32(Selected);
    // Items without a parent are deselected but stay in the tree, and their objects are kept.
    if (item->mParent)
      doomed.push_back(item->mId);
  }
  mSelectedItems.clear();
  mSelected.clear();
  mVisibleItems.clear(); // rebuilt below
  for (S32 id : doomed) {
    // If a set and one of its members are both selected, removing the set's item takes the
    // member's item along, and the member's id then finds nothing.
    Item *item = getItem(id);
    if (!item)
      continue; // went with an ancestor removed before it
    // Taken before removeItem because the item record cannot be relied on afterwards. The pointer
    // is tested again below in case the object has gone in the meantime.
    SimObjectPtr<SimObject> object = item->mObject;
    removeItem(item);
    if (object && object->isProperlyAdded())
      object->deleteObject();
  }
  if (isDeletePending())
    return;
  // The camera's item may have gone with a removed ancestor, so it is selected again only if its
  // id still leads to the same record. Both selection lists are filled together: object id in one,
  // item in the other.
  if (camera && getItem(camera->mId) == camera) {
    mSelected.push_back(S32(camera->mObject->getId()));
    mSelectedItems.push_back(camera);
  }
  buildVisibleTree();
  scriptCallback(1, "onObjectDeleteCompleted");
}

void GuiTreeViewCtrl::lockSelection(bool lock)
{
  for (Item *item : mSelectedItems)
    if (item->isInspectorData() && item->mObject)
      item->mObject->setLocked(lock);
}

// ---- moving objects between sets --------------------------------------------------------------

namespace {

// Takes the object out while keeping the last member last. If removing B from A, B, C, D filled
// the gap with D, giving A, D, C, moving D to the end restores A, C, D. Nothing needs restoring
// when the object was itself the last.
void leaveSet(SimSet *set, SimObject *object)
{
  if (!set || !object)
    return;
  SimObject *last = set->size() ? set->at(set->size() - 1) : nullptr;
  set->removeObject(object);
  if (last && last != object)
    set->reorderObject(last, nullptr);
}

// Detaches the item together with its subtree. mParent keeps its old value, so the caller must
// insert the item somewhere right afterwards, which sets it.
void unlink(GuiTreeViewCtrl::Item *item, GuiTreeViewCtrl::Item *&root)
{
  if (item->mParent && item->mParent->mChild == item)
    item->mParent->mChild = item->mNext;
  if (root == item)
    root = item->mNext;
  if (item->mPrevious)
    item->mPrevious->mNext = item->mNext;
  if (item->mNext)
    item->mNext->mPrevious = item->mPrevious;
  item->mPrevious = item->mNext = nullptr;
}

// The item must already be unlinked, since its old sibling links are overwritten. It joins the
// parent of the item it follows, and the root pointer needs no change because nothing is placed in
// front.
void insertAfter(GuiTreeViewCtrl::Item *item, GuiTreeViewCtrl::Item *after)
{
  item->mParent = after->mParent;
  item->mPrevious = after;
  item->mNext = after->mNext;
  if (after->mNext)
    after->mNext->mPrevious = item;
  after->mNext = item;
}

void insertFirstChild(GuiTreeViewCtrl::Item *item, GuiTreeViewCtrl::Item *parent)
{
  item->mParent = parent;
  item->mPrevious = nullptr;
  item->mNext = parent->mChild;
  if (parent->mChild)
    parent->mChild->mPrevious = item;
  parent->mChild = item;
}

} // namespace

// A text item has no object of its own; objects below it belong to the set above it, so moving the
// text item means changing their membership. Nothing happens unless both sets exist.
void GuiTreeViewCtrl::moveObjectsOfTextItem(Item *item, SimSet *from, SimSet *to)
{
  if (!from || !to)
    return;
  Item *walk = item->mChild;
  while (walk && walk != item) {
    // The walk does not go below an object item: only that object changes sets, and whatever it
    // contains stays with it.
    if (walk->isInspectorData()) {
      if (walk->mObject) {
        leaveSet(from, walk->mObject);
        to->addObject(walk->mObject);
      }
    } else if (walk->mChild) {
      walk = walk->mChild;
      continue;
    } else if (!walk->mNext) {
      break;
    }
    while (walk && walk != item && !walk->mNext)
      walk = walk->mParent;
    walk = walk && walk != item ? walk->mNext : nullptr;
  }
}

void GuiTreeViewCtrl::onDragMove(Item *target)
{
  // Dropping an item onto itself or into its own subtree would cut that branch off from the root,
  // so one such item in the selection cancels the whole move.
  for (Item *selected : mSelectedItems) {
    if (selected == target)
      return;
    for (Item *walk = target->mParent; walk; walk = walk->mParent)
      if (walk == selected)
        return;
  }
  const Vector<Item *> selection = mSelectedItems;
  for (Item *item : selection) {
    item->mState &= ~U32(HoverButton | HoverText);
    Item *oldParent = item->mParent;
    SimSet *oldSet = setOf(oldParent);
    Item *dropTarget = target;
    // A target that cannot take children passes the drop to its parent, where the item becomes the
    // first child.
    if (mDragMidPoint == DropOnto && !mDragToItemAllowed && !target->isParent()) {
      if (!target->mParent)
        return; // nowhere to go: the item stays where it was
      dropTarget = target->mParent;
    }
    // Must come before the position is worked out. When A is dragged above its next sibling B,
    // unlinking first stops A from being B's previous item, so A is never inserted after itself.
    unlink(item, mRoot);
    switch (mDragMidPoint) {
    case DropOnto:
      insertFirstChild(item, dropTarget);
      break;
    case DropAbove:
      if (target->mPrevious) {
        insertAfter(item, target->mPrevious);
      } else if (target->mParent) {
        insertFirstChild(item, target->mParent);
      } else {
        item->mParent = nullptr;
        item->mNext = mRoot;
        if (mRoot)
          mRoot->mPrevious = item;
        mRoot = item;
      }
      break;
    default:
      // Below an expanded parent, the next row is its first child, so the item goes there. Below a
      // last child it moves out one level, after the target's parent, provided that parent is not
      // at root level. Otherwise it becomes the target's next sibling.
      if (target->isParent() && target->isExpanded())
        insertFirstChild(item, target);
      else if (!target->mNext && target->mParent && target->mParent->mParent)
        insertAfter(item, target->mParent);
      else
        insertAfter(item, target);
      break;
    }
    // Without this the dropped item would disappear into a collapsed parent.
    if (item->mParent && !(item->mParent->mState & Expanded))
      setItemExpanded(item->mParent->mId, true);
    SimSet *newSet = setOf(item->mParent);
    if (item->isInspectorData() && item->mObject) {
      // Under the same parent only the order changes, so membership is left alone.
      if (item->mParent != oldParent && newSet) {
        leaveSet(oldSet, item->mObject);
        newSet->addObject(item->mObject);
      }
      Item *neighbour = item->mNext ? item->mNext : item->mPrevious;
      if (!neighbour)
        break;
      if (newSet && neighbour->isInspectorData() && neighbour->mObject)
        newSet->reorderObject(item->mObject, neighbour->mObject);
    } else if (item->mChild && newSet) {
      moveObjectsOfTextItem(item, oldSet, newSet);
    }
  }
  buildVisibleTree();
}

bool GuiTreeViewCtrl::handleAltArrow(Item *item, U8 keyCode)
{
  // Read before the item is relinked, since mParent then points to the new parent and the old set
  // could no longer be found.
  SimSet *oldSet = setOf(item->mParent);
  switch (keyCode) {
  case KeyCode::Left: {
    Item *parent = item->mParent;
    // Needs a grandparent, so an item is never moved out to root level.
    if (!parent || !parent->mParent)
      break;
    unlink(item, mRoot);
    insertAfter(item, parent);
    SimSet *newSet = setOf(item->mParent);
    if (item->isInspectorData() && item->mObject && newSet) {
      leaveSet(oldSet, item->mObject);
      newSet->addObject(item->mObject);
      // addObject alone does not give the tree's order. Moving X out of P, with Q after P, shows
      // P, X, Q, so X is placed relative to Q in the set. Text items are skipped because they have
      // no object to order against.
      for (Item *next = item->mNext; next; next = next->mNext)
        if (next->isInspectorData() && next->mObject) {
          newSet->reorderObject(item->mObject, next->mObject);
          break;
        }
    } else if (!item->isInspectorData()) {
      moveObjectsOfTextItem(item, oldSet, newSet);
    }
    buildVisibleTree();
    break;
  }
  case KeyCode::Up:
    if (item->mPrevious)
      moveItemUp(item->mId);
    break;
  case KeyCode::Right: {
    // The previous sibling becomes the new parent and the item its last child; a first child has
    // no such sibling and stays put.
    Item *sibling = item->mPrevious;
    if (!sibling)
      break;
    unlink(item, mRoot);
    Item *last = sibling->mChild;
    if (!last) {
      insertFirstChild(item, sibling);
    } else {
      while (last->mNext)
        last = last->mNext;
      insertAfter(item, last);
    }
    if (!(sibling->mState & Expanded))
      setItemExpanded(sibling->mId, true);
    SimSet *newSet = setOf(sibling);
    if (item->isInspectorData() && item->mObject && newSet) {
      leaveSet(oldSet, item->mObject);
      newSet->addObject(item->mObject);
    } else if (!item->isInspectorData()) {
      moveObjectsOfTextItem(item, oldSet, newSet);
    }
    buildVisibleTree();
    break;
  }
  case KeyCode::Down:
    // Moving down is the next sibling moving up: with A, B, Down on A moves B up and gives B, A.
    if (item->mNext)
      moveItemUp(item->mNext->mId);
    break;
  default:
    return true;
  }
  scrollVisible(item);
  return true;
}

// ---- dragging ---------------------------------------------------------------------------------

void GuiTreeViewCtrl::onMouseDragged(const GuiEvent &event)
{
  if (!mSupportMouseDragging || !mActive || !isAwake() || !isVisible() || mSelectedItems.empty())
    return;
  Parent::onMouseMove(event);
  // Keeps mouse events coming here when the cursor leaves the control during the drag; onMouseUp
  // releases it.
  mouseLock();
  const Point2I local = globalToLocalCoord(event.mousePoint);
  const S32 h = mItemHeight > 0 ? mItemHeight : 1;
  const S32 row = local.y / h;
  // Clears the highlight left by the previous drag step. The range check is needed because the
  // rows may have changed since that number was stored.
  if (mPreviousDragCell >= 0 && mPreviousDragCell < S32(mVisibleItems.size()))
    mVisibleItems[U32(mPreviousDragCell)]->mState &= ~U32(HoverButton | HoverText);
  mCurrentDragCell = row;
  mDragging = true;
  // Distance from the middle of the row. With a height of 20, y = 47 is in row 2 with its middle
  // at 50, so d is -3, within 20 / 5 = 4, and means onto. y = 42 gives -8, above; y = 57 gives 7,
  // below.
  const S32 d = local.y - (row * h + h / 2);
  if ((d < 0 ? -d : d) > h / 5) {
    mDragMidPoint = d < 0 ? DropAbove : DropBelow;
    return;
  }
  mDragMidPoint = DropOnto;
  mPreviousDragCell = row;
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

void GuiTreeViewCtrl::onMouseUp(const GuiEvent &event)
{
  if (!mActive || !isAwake() || !isVisible())
    return;
  mouseUnlock();
  if (mSelectedItems.empty()) {
    mDragMidPoint = DropOnto;
    return;
  }
  if (mDragging) {
    mDragging = false;
    // Dragging is tracked in any tree, but only one opened as editable carries out the move.
    if (mFlags & ItemsMovable) {
      Parent::onMouseMove(event);
      const S32 row = mMouseOverCell.y;
      if (row != mOldDragY) {
        mOldDragY = row;
        Item *target;
        U32 hit;
        if (hitTest(event.mousePoint, target, hit) && target) {
          target->mState &= ~U32(HoverButton | HoverText);
          // The id is kept because the move rebuilds the tree; the item is looked up again before
          // scrolling to it.
          const S32 targetId = target->mId;
          onDragMove(target);
          if (Item *again = getItem(targetId))
            scrollVisible(again);
        }
      }
    }
  }
  mDragMidPoint = DropOnto;
}

// ---- script methods ---------------------------------------------------------------------------

ConsoleMethod(GuiTreeViewCtrl, open, void, 3, 4, "(set, okToEdit = true)")
{
  // A name that finds no object, or one that is not a set, gives null, and the tree then opens on
  // the root group.
  object->open(dynamic_cast<SimSet *>(Sim::findObject(argv[2])), argc < 4 || dAtob(argv[3]));
}
ConsoleMethod(GuiTreeViewCtrl, deleteSelection, void, 2, 2, "") { object->deleteSelection(); }
ConsoleMethod(GuiTreeViewCtrl, lockSelection, void, 2, 3, "(lock = true)") { object->lockSelection(argc < 3 || dAtob(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, getSelectedObject, S32, 2, 2, "") { return object->getSelectedObject(); }
ConsoleMethod(GuiTreeViewCtrl, findItemByObjectId, S32, 3, 3, "(objectId)")
{
  // Calls the revealing lookup, so a script asking for an object inside a collapsed set can still
  // get an item id.
  return object->revealItemByObjectId(dAtoi(argv[2]));
}
