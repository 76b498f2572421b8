/*
 * Shows a tree of named groups and items as a one-column grid and lets scripts build and query it
 * by id. Nodes own their children from mRoot down; mNodeList is a flat list of raw pointers to the
 * visible rows, indexed by row number. After a change to the tree or to a node's expansion
 * buildVisibleTree has to run, since mouse handling and drawing look rows up in that list.
 * Rebuilding also drops the selection, so onMouseDown sets it afterwards.
 */
#include "editor/creatorTree.h"

#include "console/core/consoleRegistration.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"

IMPLEMENT_CONOBJECT(CreatorTree);

bool CreatorTree::Node::hasItem() const
{
  for (const auto &child : children)
    if (!child->isGroup() || child->hasItem())
      return true;
  return false;
}

CreatorTree::CreatorTree()
{
  mSize.set(1, 0);
  clear();
}

void CreatorTree::clear()
{
  // The list goes before the nodes its pointers refer to. Ids restart at 0 for the root, so ids
  // handed out earlier no longer hold and may come to name other nodes.
  mNodeList.clear();
  mCurId = 0;
  mRoot = std::make_unique<Node>();
  mRoot->id = mCurId++;
  mRoot->flags = Node::Group | Node::Expanded | Node::Root;
  setSize(Point2I(1, 0));
}

CreatorTree::Node *CreatorTree::addNode(Node *parent, const char *name, const char *value, bool group)
{
  if (!parent || !parent->isGroup())
    return nullptr;
  auto node = std::make_unique<Node>();
  node->id = mCurId++;
  if (name)
    node->name = StringTable->insert(name);
  if (value)
    node->value = StringTable->insert(value);
  node->flags = group ? Node::Group : 0;
  node->parent = parent;
  parent->children.push_back(std::move(node));
  return parent->children.back().get();
}

S32 CreatorTree::addGroup(S32 parentId, const char *name)
{
  Node *parent = findNode(parentId);
  if (!parent || !parent->isGroup())
    return -1;
  // Siblings are compared without regard to case: with "Shapes" present, adding "shapes" returns
  // the id already there and builds nothing.
  for (const auto &child : parent->children)
    if (child->name && !dStricmp(child->name, name))
      return child->id;
  Node *node = addNode(parent, name, nullptr, true);
  buildVisibleTree();
  return node->id;
}

S32 CreatorTree::addItem(S32 parentId, const char *name, const char *value)
{
  Node *node = addNode(findNode(parentId), name, value, false);
  if (!node)
    return -1;
  buildVisibleTree();
  return node->id;
}

static CreatorTree::Node *findIn(CreatorTree::Node *node, S32 id)
{
  if (node->id == id)
    return node;
  if (!node->isGroup())
    return nullptr;
  for (const auto &child : node->children)
    if (CreatorTree::Node *hit = findIn(child.get(), id))
      return hit;
  return nullptr;
}

CreatorTree::Node *CreatorTree::findNode(S32 id) const { return findIn(mRoot.get(), id); }

static CreatorTree::Node *firstSelected(CreatorTree::Node *node)
{
  if (node->isSelected())
    return node;
  for (const auto &child : node->children)
    if (CreatorTree::Node *hit = firstSelected(child.get()))
      return hit;
  return nullptr;
}

CreatorTree::Node *CreatorTree::getSelected() const { return firstSelected(mRoot.get()); }

// Opens the ancestors too, since a node has a row only when the groups above it are open.
void CreatorTree::expandNode(Node *node)
{
  for (; node; node = node->parent)
    node->flags |= Node::Expanded;
}

// Closes the entire subtree, so opening the node again shows one level, and no selection is left
// on a hidden row for getSelected to find.
static void closeBelow(CreatorTree::Node *node)
{
  node->flags &= ~(CreatorTree::Node::Expanded | CreatorTree::Node::Selected);
  if (node->isGroup())
    for (const auto &child : node->children)
      closeBelow(child.get());
}

void CreatorTree::collapseNode(Node *node)
{
  if (node && !(node->flags & Node::Root))
    closeBelow(node);
}

void CreatorTree::visit(Node *node, S32 depth)
{
  for (const auto &c : node->children) {
    Node *child = c.get();
    child->flags &= ~Node::Selected;
    child->depth = depth;
    mNodeList.push_back(child);
    GFont *font = mProfile ? mProfile->mFont : nullptr;
    // Same left edge as the text in onRenderCell: at depth 2 with 11-pixel tabs the name starts at
    // 33 plus mTxtOffset. Without a font the name counts as 0 wide.
    const S32 width = (font && child->name ? S32(font->getStrWidth((const UTF8 *)child->name)) : 0) +
                      (depth + 1) * mTabSize + mTxtOffset;
    if (width > mMaxWidth)
      mMaxWidth = width;
    if (child->isGroup() && child->isExpanded())
      visit(child, depth + 1);
  }
}

void CreatorTree::buildVisibleTree()
{
  mMaxWidth = 0;
  mNodeList.clear();
  visit(mRoot.get(), 0);
  mCellSize.set(mMaxWidth + 1, RowHeight);
  setSize(Point2I(1, S32(mNodeList.size())));
}

bool CreatorTree::onWake()
{
  if (!Parent::onWake())
    return false;
  // Row widths are computed from the tab size, so it is set before the rebuild.
  mTabSize = 11;
  buildVisibleTree();
  return true;
}

void CreatorTree::onMouseUp(const GuiEvent &) { onAction(); }

void CreatorTree::onMouseDown(const GuiEvent &event)
{
  const Point2I pos = globalToLocalCoord(event.mousePoint);
  // Negative coordinates become -1 explicitly, because integer division would truncate small
  // negatives to row 0.
  const S32 row = pos.y < 0 ? -1 : pos.y / RowHeight;
  const S32 width = mCellSize.x < 1 ? 1 : mCellSize.x;
  const S32 column = pos.x < 0 ? -1 : pos.x / width;
  if (pos.x < 0 || column >= mSize.x || row < 0 || row >= S32(mNodeList.size()))
    return;
  Node *node = mNodeList[U32(row)];
  const S32 x0 = node->depth * mTabSize;
  bool toggleOnDouble = true;
  if (node->isGroup() && !node->children.empty()) {
    if (pos.x < x0)
      return;
    // The box of a group at depth 2 with 11-pixel tabs takes clicks from x 22 to 33. Such a click
    // toggles at once and clears toggleOnDouble, so the double-click branch below does not undo
    // it.
    if (pos.x <= x0 + mTabSize) {
      if (node->isExpanded())
        collapseNode(node);
      else
        expandNode(node);
      buildVisibleTree();
      toggleOnDouble = false;
    }
  }
  if (pos.x < x0)
    return;
  if (toggleOnDouble && event.mouseClickCount > 1) {
    if (node->isExpanded())
      collapseNode(node);
    else
      expandNode(node);
  }
  // Node pointers survive the rebuild, which replaces the list and not the nodes. Selecting comes
  // after it because visit clears the flag on each row.
  buildVisibleTree();
  node->flags |= Node::Selected;
  setUpdate();
}

void CreatorTree::onRenderCell(Point2I offset, Point2I cell, bool, bool)
{
  if (cell.y < 0 || cell.y >= S32(mNodeList.size()) || !mProfile)
    return;
  const Node *node = mNodeList[U32(cell.y)];
  const ColorI &line = mProfile->fontColor();
  const S32 c = offset.x + node->depth * mTabSize;
  const S32 oy = offset.y;
  if (node->isGroup()) {
    dglDrawRectFill(RectI(c + 2, oy + 1, 9, 9), mProfile->mFillColor);
    dglDrawRect(RectI(c + 2, oy + 1, 9, 9), line);
    dglDrawLine(c + 4, oy + 5, c + 9, oy + 5, line);
    // The dash alone means open; this upright turns it into a plus for a closed group.
    if (!node->isExpanded())
      dglDrawLine(c + 6, oy + 3, c + 6, oy + 8, line);
  } else {
    dglDrawLine(c + 6, oy + 5, c + 11, oy + 5, line);
    if (node->isLastChild())
      dglDrawLine(c + 6, oy - 1, c + 6, oy + 5, line);
    else
      dglDrawLine(c + 6, oy - 5, c + 6, oy + 11, line);
  }
  // Carries an ancestor's vertical line through this row while that ancestor still has siblings
  // below; the root has no row and ends the walk.
  for (const Node *up = node->parent; up && !(up->flags & Node::Root); up = up->parent)
    if (!up->isLastChild()) {
      const S32 x = offset.x + up->depth * mTabSize + 6;
      dglDrawLine(x, oy - 2, x, oy + 11, line);
    }
  ColorI text;
  if (node->isSelected())
    text = mProfile->fontColorHL();
  else if (node->isGroup())
    text = node->hasItem() ? ColorI(128, 0, 0, 255) : mProfile->fontColor();
  else
    text = ColorI(0, 0, 128, 255);
  if (node->name && mProfile->mFont) {
    dglSetBitmapModulation(text.toColorF());
    dglDrawText(mProfile->mFont, Point2I(offset.x + (node->depth + 1) * mTabSize + mTxtOffset, oy),
                (const UTF8 *)node->name);
  }
}

// One letter of the world, then the type, then anything.
bool CreatorTree::fileNameMatch(const char *world, const char *type, const char *fileName)
{
  const dsize_t typeLength = dStrlen(type);
  // One character more than the type is the minimum, so the comparison from fileName + 1 has
  // enough to read. World "Lush" and type "int" accept "LInt01": L matches, then Int; "Int01"
  // fails on its first letter.
  if (dStrlen(fileName) < typeLength + 1 || !world[0])
    return false;
  if (dToupper(fileName[0]) != dToupper(world[0]))
    return false;
  return !dStrnicmp(fileName + 1, type, typeLength);
}

// ---- script methods ----

ConsoleMethod(CreatorTree, addGroup, S32, 4, 4, "(parent, name)") { return object->addGroup(dAtoi(argv[2]), argv[3]); }

ConsoleMethod(CreatorTree, addItem, S32, 5, 5, "(parent, name, value)")
{
  return object->addItem(dAtoi(argv[2]), argv[3], argv[4]);
}

ConsoleMethod(CreatorTree, fileNameMatch, bool, 5, 5, "(world, type, fileName)")
{
  return CreatorTree::fileNameMatch(argv[2], argv[3], argv[4]);
}

ConsoleMethod(CreatorTree, getSelected, S32, 2, 2, "()")
{
  CreatorTree::Node *node = object->getSelected();
  return node ? node->id : -1;
}

ConsoleMethod(CreatorTree, isGroup, bool, 3, 3, "(id)")
{
  CreatorTree::Node *node = object->findNode(dAtoi(argv[2]));
  return node && node->isGroup();
}

ConsoleMethod(CreatorTree, getName, const char *, 3, 3, "(id)")
{
  CreatorTree::Node *node = object->findNode(dAtoi(argv[2]));
  return node && node->name ? node->name : "";
}

ConsoleMethod(CreatorTree, getValue, const char *, 3, 3, "(id)")
{
  CreatorTree::Node *node = object->findNode(dAtoi(argv[2]));
  return node && node->value ? node->value : "";
}

ConsoleMethod(CreatorTree, getParent, S32, 3, 3, "(id)")
{
  CreatorTree::Node *node = object->findNode(dAtoi(argv[2]));
  // A top-level node gives 0, the root's id; the root itself and unknown ids give -1.
  return node && node->parent ? node->parent->id : -1;
}

ConsoleMethod(CreatorTree, clear, void, 2, 2, "()") { object->clear(); }
