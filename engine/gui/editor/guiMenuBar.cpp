/*
 * Draws a row of menu titles, opens drop-down lists and one level of submenus below them, and
 * reports choices to script. Menus and items are linked lists owned by the bar, searched by id or
 * title. A press sets mouseDownMenu and onAction builds a text list on a full-canvas background
 * dialog. The list's selected row is the result: closeMenu and closeSubmenu read it, remove the
 * dialog, then call menuItemSelected. Whoever closes a list without a choice must therefore set
 * its selection to -1 first. Changes to titles set menusDirty, and onPreRender then lays out the
 * bar.
 */
#include "gui/editor/guiMenuBar.h"

#include <cstdio>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "sim/actionMap.h"

IMPLEMENT_CONOBJECT(GuiMenuBar);

// Menu and item strings all come from here, so they are released with delete[]. The text must not
// be null.
static char *copyText(const char *text)
{
  const size_t n = dStrlen(text) + 1;
  char *copy = new char[n];
  dMemcpy(copy, text, n);
  return copy;
}

GuiMenuBar::GuiMenuBar() { setProcessTicks(false); }

GuiMenuBar::~GuiMenuBar() { clearMenus(); }

void GuiMenuBar::initPersistFields()
{
  Parent::initPersistFields();
  addField("Padding", TypeS32, Offset(mPadding, GuiMenuBar));
}

// ---- lookup: a leading digit means an id, otherwise a title ----

GuiMenuBar::Menu *GuiMenuBar::findMenu(const char *idOrText)
{
  // "12" looks for id 12, while "File" is compared with the titles, ignoring case. A negative id
  // cannot be looked up, since a minus sign is no digit. With duplicates the first in bar order
  // wins.
  const bool byId = dIsDigit(*idOrText);
  const S32 id = dAtoi(idOrText);
  for (Menu *m = menuList; m; m = m->nextMenu)
    if (byId ? m->id == id : !dStricmp(m->text, idOrText))
      return m;
  return nullptr;
}

// Follows the same rule as findMenu for one list of items or sub-items. Several separators share
// the text "-", so a search by that text finds the first.
static GuiMenuBar::MenuItem *findInList(GuiMenuBar::MenuItem *first, const char *idOrText)
{
  const bool byId = dIsDigit(*idOrText);
  const S32 id = dAtoi(idOrText);
  for (GuiMenuBar::MenuItem *i = first; i; i = i->nextMenuItem)
    if (byId ? i->id == id : !dStricmp(i->text, idOrText))
      return i;
  return nullptr;
}

GuiMenuBar::MenuItem *GuiMenuBar::findMenuItem(Menu *menu, const char *idOrText)
{
  return findInList(menu->firstMenuItem, idOrText);
}

GuiMenuBar::MenuItem *GuiMenuBar::findSubmenuItem(MenuItem *item, const char *idOrText)
{
  return findInList(item->firstSubmenuItem, idOrText);
}

// ---- building and freeing ----

GuiMenuBar::Menu *GuiMenuBar::addMenu(const char *text, S32 id)
{
  Menu *menu = new Menu;
  menu->text = copyText(text);
  menu->id = id;
  // Walks the links themselves and not the menus, so an empty list needs no special case.
  // Appending keeps titles in the order they were added, left to right.
  Menu **tail = &menuList;
  while (*tail)
    tail = &(*tail)->nextMenu;
  *tail = menu;
  // The new menu has no bounds until onPreRender lays out the bar again.
  menusDirty = true;
  return menu;
}

static GuiMenuBar::MenuItem *newItem(const char *text, S32 id, const char *accelerator, S32 checkGroup)
{
  GuiMenuBar::MenuItem *item = new GuiMenuBar::MenuItem;
  item->text = copyText(text);
  item->id = id;
  // An empty accelerator is stored as null, which is what buildList and buildAcceleratorMap test
  // for.
  item->accelerator = (accelerator && *accelerator) ? copyText(accelerator) : nullptr;
  // A text starting with a dash, such as the separator "-", begins disabled, so menuItemSelected
  // ignores it. This is decided at creation only; later renaming leaves the flag alone.
  item->enabled = text[0] != '-';
  item->checkGroup = checkGroup;
  return item;
}

// Needs the address of the head pointer, so that the first item of an empty list can be stored
// there.
static void append(GuiMenuBar::MenuItem **head, GuiMenuBar::MenuItem *item)
{
  while (*head)
    head = &(*head)->nextMenuItem;
  *head = item;
}

GuiMenuBar::MenuItem *GuiMenuBar::addMenuItem(Menu *menu, const char *text, S32 id, const char *accelerator,
                                              S32 checkGroup)
{
  MenuItem *item = newItem(text, id, accelerator, checkGroup);
  append(&menu->firstMenuItem, item);
  return item;
}

GuiMenuBar::MenuItem *GuiMenuBar::addSubmenuItem(Menu *menu, MenuItem *item, const char *text, S32 id,
                                                 const char *accelerator, S32 checkGroup)
{
  // The item must have been turned into a submenu first, through setMenuItemSubmenuState in
  // script; otherwise nothing is added and null is returned.
  if (!item->isSubmenu) {
    Con::errorf("GuiMenuBar::addSubmenuItem: Attempting to add menuitem '%s' to an invalid submenu", text);
    return nullptr;
  }
  MenuItem *sub = newItem(text, id, accelerator, checkGroup);
  // closeSubmenu needs this link to report a chosen sub-item together with its top-level menu.
  sub->submenuParentMenu = menu;
  append(&item->firstSubmenuItem, sub);
  return sub;
}

// Frees the item with its sub-items, whether or not isSubmenu is still set. It does not touch the
// list the item stands in, so callers unlink it first.
void GuiMenuBar::freeItem(MenuItem *item)
{
  while (MenuItem *sub = item->firstSubmenuItem) {
    item->firstSubmenuItem = sub->nextMenuItem;
    freeItem(sub);
  }
  delete[] item->text;
  delete[] item->accelerator;
  delete item;
}

// Returns false when the item is not in this list. The callers free only on true, so an item from
// another menu is left alone.
static bool unlink(GuiMenuBar::MenuItem **head, GuiMenuBar::MenuItem *item)
{
  for (; *head; head = &(*head)->nextMenuItem)
    if (*head == item) {
      *head = item->nextMenuItem;
      return true;
    }
  return false;
}

void GuiMenuBar::removeMenuItem(Menu *menu, MenuItem *item)
{
  // The submenu is closed while its parent item still exists, because openSubmenuItem would
  // otherwise point to freed memory.
  if (openSubmenuItem == item)
    closeSubmenu();
  if (unlink(&menu->firstMenuItem, item))
    freeItem(item);
}

void GuiMenuBar::removeSubmenuItem(MenuItem *item, MenuItem *subitem)
{
  // The submenu flag is tested before the list is searched; a plain item only produces the error
  // message.
  if (!item->isSubmenu) {
    Con::errorf("GuiMenuBar::removeSubmenuItem: Attempting to remove submenuitem '%s' from an invalid submenu",
                subitem->text);
    return;
  }
  if (unlink(&item->firstSubmenuItem, subitem))
    freeItem(subitem);
}

void GuiMenuBar::clearMenuItems(Menu *menu)
{
  // If this menu is the one on screen, its list closes before the items go. With the selection set
  // to -1, closeMenu finds no chosen row in it.
  if (mouseDownMenu == menu && backgroundCtrl) {
    textList->setSelectedCell(Point2I(-1, -1));
    closeMenu();
  }
  // Each item is taken off the head before it is freed, so the list stays valid at every step.
  while (MenuItem *item = menu->firstMenuItem) {
    menu->firstMenuItem = item->nextMenuItem;
    freeItem(item);
  }
}

void GuiMenuBar::clearSubmenuItems(MenuItem *item)
{
  if (openSubmenuItem == item)
    closeSubmenu();
  // isSubmenu stays set, so new sub-items can be added straight away.
  while (MenuItem *sub = item->firstSubmenuItem) {
    item->firstSubmenuItem = sub->nextMenuItem;
    freeItem(sub);
  }
}

// Unlinks and frees the menu with its items, so its title leaves the bar.
void GuiMenuBar::removeMenu(Menu *menu)
{
  // Must come before the pointers are cleared, since clearMenuItems recognises the open menu by
  // mouseDownMenu.
  clearMenuItems(menu);
  for (Menu **m = &menuList; *m; m = &(*m)->nextMenu)
    if (*m == menu) {
      *m = menu->nextMenu;
      break;
    }
  // Both pointers outlive single events and would otherwise refer to the freed menu at the next
  // mouse event or onAction.
  if (mouseDownMenu == menu)
    mouseDownMenu = nullptr;
  if (mouseOverMenu == menu)
    mouseOverMenu = nullptr;
  delete[] menu->text;
  delete menu;
  menusDirty = true;
}

void GuiMenuBar::clearMenus()
{
  // Ends because removeMenu takes the head off the list each time. The destructor relies on this
  // to free everything.
  while (menuList)
    removeMenu(menuList);
  menusDirty = true;
}

void GuiMenuBar::setChecked(MenuItem *first, MenuItem *item, bool checked)
{
  // Items with the same checkGroup act like radio buttons within one list. If A and B are in group
  // 3 and A is checked, checking B sets A's bitmap to -1. Other icons in the group stay, because
  // only the check mark's index is cleared. Group -1 means no group, and unchecking affects the
  // item alone.
  if (checked && item->checkGroup != -1)
    for (MenuItem *i = first; i; i = i->nextMenuItem)
      if (i->checkGroup == item->checkGroup && i->bitmapIndex == checkmarkBitmapIndex)
        i->bitmapIndex = -1;
  item->bitmapIndex = checked ? checkmarkBitmapIndex : -1;
}

// ---- layout and rendering ----

bool GuiMenuBar::bitmapUsable(S32 index) const
{
  // Each index stands for three consecutive rectangles. Index 2 uses rectangles 6, 7 and 8, so the
  // array needs at least 9 entries.
  GuiControlProfile *profile = mProfile;
  return index >= 0 && profile && 3 * index + 2 < S32(profile->mBitmapArrayRects.size());
}

bool GuiMenuBar::onWake()
{
  if (!Parent::onWake())
    return false;
  // Measured again at each wake, so a changed profile is taken into account. buildList uses the
  // width for the icon column, and onRenderCell centres icons within both sizes.
  maxBitmapWidth = maxBitmapHeight = 0;
  if (GuiControlProfile *profile = mProfile) {
    profile->constructBitmapArray();
    for (const RectI &r : profile->mBitmapArrayRects) {
      maxBitmapWidth = getMax(maxBitmapWidth, r.extent.x);
      maxBitmapHeight = getMax(maxBitmapHeight, r.extent.y);
    }
  }
  return true;
}

void GuiMenuBar::onSleep()
{
  // An open list is a separate dialog on the canvas, so it is taken down before the bar sleeps,
  // with no row chosen.
  if (backgroundCtrl) {
    textList->setSelectedCell(Point2I(-1, -1));
    closeMenu();
  }
  Parent::onSleep();
}

void GuiMenuBar::onPreRender()
{
  if (!menusDirty)
    return;
  menusDirty = false;
  GuiControlProfile *profile = mProfile;
  GFont *font = profile ? (GFont *)profile->mFont : nullptr;
  // With padding 2, a horizontal margin of 6 and text widths 30 and 40, the first title spans x 2
  // to 44 and the second starts at 44 and is 52 wide. Hidden menus take no room and keep their old
  // bounds.
  S32 x = mPadding;
  for (Menu *m = menuList; m; m = m->nextMenu) {
    if (!m->visible)
      continue;
    const S32 textWidth = font ? S32(font->getStrWidth((const UTF8 *)m->text)) : 0;
    m->bounds.point.set(x, 0);
    if (!bitmapUsable(m->bitmapIndex)) {
      m->bounds.extent.set(textWidth + 2 * horizontalMargin, getExtent().y - 2 * verticalMargin);
    } else {
      // The width comes from the first of the icon's three rectangles, the one drawn in the normal
      // state.
      const S32 bitmapWidth = profile->mBitmapArrayRects[3 * m->bitmapIndex].extent.x;
      const S32 height = getExtent().y + 2 * verticalMargin;
      if (m->drawBitmapOnly)
        m->bounds.extent.set(bitmapWidth + 2 * horizontalMargin + bitmapToTextSpacing, height);
      else
        m->bounds.extent.set(textWidth + bitmapWidth + 2 * horizontalMargin, height);
    }
    x += m->bounds.extent.x;
  }
  // The pressed and hovered titles were found with the old bounds, so they are dropped and found
  // again by the next mouse event.
  mouseDownMenu = mouseOverMenu = nullptr;
}

void GuiMenuBar::onRender(Point2I offset, const RectI &updateRect)
{
  GuiControlProfile *profile = mProfile;
  if (!profile)
    return;
  RectI ctrlRect(offset, getExtent());
  if (profile->mOpaque)
    dglDrawRectFill(ctrlRect, profile->mFillColor);
  if (profile->mBorder)
    renderBorder(ctrlRect, profile);
  GFont *font = profile->mFont;
  for (Menu *m = menuList; m; m = m->nextMenu) {
    if (!m->visible)
      continue;
    // A title counts as hovered only while no menu is pressed, so an open menu is the only one
    // highlighted.
    const bool open = m == mouseDownMenu, hovered = !mouseDownMenu && m == mouseOverMenu;
    if (m->drawBorder && (open || hovered)) {
      RectI box(offset.x + m->bounds.point.x + 1, offset.y + m->bounds.point.y + 1, m->bounds.extent.x - 2,
                m->bounds.extent.y - 2);
      dglDrawRectFill(box, open ? profile->mFillColorHL : profile->mFillColor);
      dglDrawRect(box, open ? profile->mBorderColorHL : profile->mBorderColor);
    }
    const S32 tx = offset.x + m->bounds.point.x + horizontalMargin;
    // Centres the text in the title's height: a font 14 high in bounds 20 high starts 3 below the
    // top.
    const S32 ty = font ? offset.y + m->bounds.point.y + (m->bounds.extent.y - S32(font->getHeight())) / 2 : 0;
    if (bitmapUsable(m->bitmapIndex)) {
      // On the bar the three rectangles mean normal, open and hovered, in that order. With index 2
      // an open menu draws rectangle 7. List rows use a different order, see onRenderCell.
      const RectI &r = profile->mBitmapArrayRects[3 * m->bitmapIndex + (open ? 1 : hovered ? 2 : 0)];
      // Clears the tint so the icon keeps its own colours; the text sets its font colour again
      // before it is drawn.
      dglClearBitmapModulation();
      dglDrawBitmapRegion(profile->mTextureHandle, Point2I(tx, offset.y + m->bounds.point.y + (m->bounds.extent.y - r.extent.y) / 2), r);
      if (m->drawBitmapOnly)
        continue;
      if (font) {
        dglSetBitmapModulation(profile->fontColor().toColorF());
        dglDrawText(font, Point2I(tx + bitmapToTextSpacing, ty), (const UTF8 *)m->text, profile->mFontColors, 9);
      }
    } else if (font) {
      dglSetBitmapModulation(profile->fontColor().toColorF());
      dglDrawText(font, Point2I(tx, ty), (const UTF8 *)m->text, profile->mFontColors, 9);
    }
  }
  renderChildControls(offset, updateRect);
}

// ---- opening and closing ----

// Text width and height in a profile font; 0 without one.
static S32 widthOf(GFont *font, const char *text) { return font ? S32(font->getStrWidth((const UTF8 *)text)) : 0; }
static S32 heightOf(GFont *font) { return font ? S32(font->getHeight()) : 0; }

GuiMenuBar::Menu *GuiMenuBar::findHitMenu(Point2I canvasPoint)
{
  // Menu bounds are relative to the bar, so the canvas point is converted first. Hidden menus must
  // be skipped because their bounds may be out of date.
  Point2I local = globalToLocalCoord(canvasPoint);
  for (Menu *m = menuList; m; m = m->nextMenu)
    if (m->visible && m->bounds.pointInRect(local))
      return m;
  return nullptr;
}

// Turns a list row back into an item by counting visible ones only: with A, a hidden B and C, row
// 1 is C. It has to count as buildList does. A negative row matches nothing, and row 0 serves
// callers as a test for any visible item.
GuiMenuBar::MenuItem *GuiMenuBar::visibleItem(MenuItem *first, S32 row)
{
  for (MenuItem *i = first; i; i = i->nextMenuItem)
    if (i->visible && row-- == 0)
      return i;
  return nullptr;
}

// Builds the list and an empty frame for it without registering either; pushList does that and
// joins them. It needs a profile, which it reads without a test.
GuiMenuTextListCtrl *GuiMenuBar::buildList(MenuItem *first, bool submenu, GuiControl *&frame, Point2I &listExtent)
{
  GuiControlProfile *profile = mProfile;
  GFont *font = profile->mFont;
  GuiMenuTextListCtrl *list = new GuiMenuTextListCtrl(this, submenu);
  list->setControlProfile(profile);
  S32 textWidth = 0, accWidth = 0;
  // The first pass finds the widest text and accelerator, since the cell size must be known before
  // rows are added.
  for (MenuItem *i = first; i; i = i->nextMenuItem) {
    if (!i->visible)
      continue;
    textWidth = getMax(textWidth, widthOf(font, i->text));
    if (i->accelerator)
      accWidth = getMax(accWidth, widthOf(font, i->accelerator));
  }
  // With icons 16 wide, text 80 and accelerators 40, the cell is 40 + 32 + 80 + 6 = 158 wide.
  // Submenu rows are one pixel higher than menu rows.
  const Point2I cell(accWidth + 2 * maxBitmapWidth + textWidth + 6, heightOf(font) + (submenu ? 3 : 2));
  list->setCellSize(cell);
  list->setColumns(maxBitmapWidth, textWidth);
  S32 row = 0;
  for (MenuItem *i = first; i; i = i->nextMenuItem) {
    if (!i->visible)
      continue;
    char buf[1024];
    // Two marker characters lead the row and are decoded in onRenderCell. The first is the bitmap
    // index plus 2, or 1 for none, as a zero would end the string: index 3 becomes 5. The second
    // is 2 for an item with a submenu, otherwise 1.
    std::snprintf(buf, sizeof(buf), "%c%c\t%s\t%s", bitmapUsable(i->bitmapIndex) ? char(i->bitmapIndex + 2) : 1,
                  (!submenu && i->isSubmenu) ? 2 : 1, i->text, i->accelerator ? i->accelerator : "");
    list->addEntry(row, buf);
    if (!i->enabled)
      list->setEntryActive(row, false);
    row++;
  }
  // Only visible rows were counted, so hidden items leave no gap at the bottom.
  listExtent.set(cell.x, cell.y * row);
  frame = new GuiControl;
  frame->setControlProfile(profile);
  return list;
}

// Shows a built list in its frame at corner on a background pushed above the bar.
void GuiMenuBar::pushList(GuiMenuTextListCtrl *list, GuiControl *frame, GuiMenuBackgroundCtrl *background,
                          Point2I corner, Point2I listExtent)
{
  GuiCanvas *root = getRoot();
  background->setControlProfile(mProfile);
  // The background covers the whole canvas, so that a press beside the list reaches it and closes
  // the menu.
  background->setBoundsDirect(RectI(Point2I(0, 0), root->getExtent()));
  // The frame is 6 larger than the list in both directions and the list sits at 3, 3, which leaves
  // a border of 3 on each side.
  frame->setBoundsDirect(RectI(corner, listExtent + Point2I(6, 6)));
  list->setBoundsDirect(RectI(Point2I(3, 3), listExtent));
  list->registerObject();
  background->registerObject();
  frame->registerObject();
  background->addObject(frame);
  frame->addObject(list);
  // One layer above the bar; GuiMenuBackgroundCtrl::onMouseMove counts on this when it looks for
  // the bar one layer below its own.
  root->pushDialog(background, getLayer() + 1);
  // Gives the list the keyboard, so that Return and Escape arrive in its onKeyDown.
  list->setFirstResponderSelf();
}

void GuiMenuBar::onAction()
{
  if (!mouseDownMenu)
    return;
  char id[16];
  dSprintf(id, sizeof(id), "%d", mouseDownMenu->id);
  // The script runs before the list is built, so a handler can still add, hide or enable items.
  // The count is one more than the number of strings passed, as in the other callbacks here.
  scriptCallback(4, "onMenuSelect", id, mouseDownMenu->text);
  // Tested after the callback, because the handler may have removed the menu or emptied it. A menu
  // without visible items opens no list.
  if (!mouseDownMenu || !visibleItem(mouseDownMenu->firstMenuItem, 0)) {
    mouseDownMenu = nullptr;
    return;
  }
  GuiCanvas *root = getRoot();
  if (!root)
    return;
  GuiControl *frame;
  Point2I listExtent;
  textList = buildList(mouseDownMenu->firstMenuItem, false, frame, listExtent);
  backgroundCtrl = new GuiMenuBackgroundCtrl(this, textList);
  const RectI &b = mouseDownMenu->bounds;
  // The list hangs from the lower edge of the title. On a canvas 600 high, with a title from 570
  // to 590 and a list of 100, 590 + 106 passes the bottom, so the list goes above the title at 570
  // - 106 = 464.
  Point2I corner = localToGlobalCoord(Point2I(b.point.x, b.point.y + b.extent.y));
  if (corner.y + listExtent.y + 6 > root->getExtent().y)
    corner.y = localToGlobalCoord(b.point).y - (listExtent.y + 6);
  pushList(textList, frame, backgroundCtrl, corner, listExtent);
}

void GuiMenuBar::closeSubmenu()
{
  if (!submenuBackgroundCtrl)
    return;
  // The row and the parent item are saved now, since the list and openSubmenuItem are gone by the
  // time the choice is reported.
  const S32 row = submenuTextList->getSelectedCell().y;
  MenuItem *parentItem = openSubmenuItem;
  if (GuiCanvas *root = getRoot())
    root->popDialog(submenuBackgroundCtrl);
  // The frame and the list are children of the background and go with it, which is why
  // submenuTextList is cleared too.
  submenuBackgroundCtrl->deleteObject();
  submenuBackgroundCtrl = nullptr;
  submenuTextList = nullptr;
  openSubmenuItem = nullptr;
  // The callback comes last, when no submenu state is left, so a handler that opens or changes
  // menus meets a closed submenu. Row -1 means nothing was chosen.
  if (row >= 0 && parentItem)
    if (MenuItem *chosen = visibleItem(parentItem->firstSubmenuItem, row))
      menuItemSelected(chosen->submenuParentMenu, chosen);
}

void GuiMenuBar::closeMenu()
{
  // The submenu's dialog lies on top, so it is popped first, and a choice made in it is reported
  // there.
  closeSubmenu();
  if (!backgroundCtrl)
    return;
  const S32 row = textList->getSelectedCell().y;
  if (GuiCanvas *root = getRoot())
    root->popDialog(backgroundCtrl);
  backgroundCtrl->deleteObject();
  backgroundCtrl = nullptr;
  textList = nullptr;
  // mouseDownMenu is copied and cleared before the callback, for the same reason as in
  // closeSubmenu: script must find the bar already closed.
  Menu *menu = mouseDownMenu;
  mouseDownMenu = nullptr;
  if (row >= 0 && menu)
    if (MenuItem *chosen = visibleItem(menu->firstMenuItem, row))
      menuItemSelected(menu, chosen);
}

void GuiMenuBar::menuItemSelected(Menu *menu, MenuItem *item)
{
  // Disabled items, separators included, close the menu like others but send nothing to script.
  if (!item->enabled)
    return;
  char menuId[16], itemId[16];
  dSprintf(menuId, sizeof(menuId), "%d", menu->id);
  dSprintf(itemId, sizeof(itemId), "%d", item->id);
  // Choosing item 5 "Open" in menu 2 "File" passes "2", "File", "5", "Open". Sub-items use the
  // same callback with the id and title of their top-level menu.
  scriptCallback(6, "onMenuItemSelect", menuId, menu->text, itemId, item->text);
}

void GuiMenuBar::onSubmenuHighlight(S32 row, const RectI &listRect, Point2I cellSize)
{
  // Row -1 means that no row is highlighted. An open submenu stays, so the pointer can leave the
  // parent list and cross to it.
  if (row == -1 || !mouseDownMenu)
    return;
  MenuItem *item = visibleItem(mouseDownMenu->firstMenuItem, row);
  // Highlighting the open submenu's own row again must not close and rebuild it.
  if (!item || item == openSubmenuItem)
    return;
  closeSubmenu();
  // An item without any sub-items stops here, before onSubmenuSelect, so a handler that fills the
  // submenu needs at least one entry to be there already.
  if (!item->isSubmenu || !item->firstSubmenuItem)
    return;
  openSubmenuItem = item;
  // openSubmenu places the new list from these three values, which describe the parent list in
  // canvas coordinates.
  submenuListRect = listRect;
  submenuRow = row;
  submenuParentCell = cellSize;
  openSubmenu();
}

void GuiMenuBar::openSubmenu()
{
  MenuItem *item = openSubmenuItem;
  char itemId[16];
  dSprintf(itemId, sizeof(itemId), "%d", item->id);
  scriptCallback(4, "onSubmenuSelect", itemId, item->text);
  if (!openSubmenuItem || !visibleItem(item->firstSubmenuItem, 0)) {
    // Cleared so that the next highlight of the same row tries again; onSubmenuHighlight ignores
    // the item that is recorded as open.
    openSubmenuItem = nullptr;
    return;
  }
  GuiCanvas *root = getRoot();
  if (!root)
    return;
  GuiControl *frame;
  Point2I listExtent;
  submenuTextList = buildList(item->firstSubmenuItem, true, frame, listExtent);
  submenuBackgroundCtrl = new GuiSubmenuBackgroundCtrl(this, submenuTextList);
  const RectI &r = submenuListRect;
  // Starts at the parent list's right edge, level with the row: for row 2, cells 16 high and a
  // list at y 100, y is 100 + 32 - 6 = 126.
  Point2I corner(r.point.x + r.extent.x, r.point.y + submenuRow * submenuParentCell.y - 6);
  // Too low for the canvas, the list grows upwards from the row. At y 560 on a canvas 600 high, a
  // list of 102 with cells of 17 moves to 560 - 102 + 17 + 9 = 484.
  if (corner.y + listExtent.y + 6 > root->getExtent().y)
    corner.y = corner.y - listExtent.y + submenuTextList->getCellSize().y + 9;
  // Too far right, it moves to the other side of the parent list. With the parent from 400 to 558
  // and a submenu 120 wide, x becomes 558 - 120 - 158 - 6 = 274, and the frame's 126 ends at 400.
  if (corner.x + listExtent.x + 6 > root->getExtent().x)
    corner.x = corner.x - listExtent.x - submenuParentCell.x - 6;
  pushList(submenuTextList, frame, submenuBackgroundCtrl, corner, listExtent);
}

void GuiMenuBar::onMouseMoveWhileOpen(const GuiEvent &event)
{
  Menu *hit = findHitMenu(event.mousePoint);
  // A pointer off the titles, or still on the open one, changes nothing; only another title
  // switches menus.
  if (hit && hit != mouseDownMenu) {
    textList->setSelectedCell(Point2I(-1, -1));
    closeMenu();
    // Set after closeMenu, which clears mouseDownMenu; onAction then opens the menu under the
    // pointer.
    mouseDownMenu = mouseOverMenu = hit;
    setUpdate();
    onAction();
  }
}

// ---- the mouse on the bar ----

void GuiMenuBar::onMouseDown(const GuiEvent &event)
{
  // A press beside the titles gives null, and onAction then returns at once.
  mouseDownMenu = mouseOverMenu = findHitMenu(event.mousePoint);
  setUpdate();
  onAction();
}

void GuiMenuBar::onMouseUp(const GuiEvent &event)
{
  mouseDownMenu = nullptr;
  setUpdate();
}

void GuiMenuBar::onMouseMove(const GuiEvent &event)
{
  Menu *hit = findHitMenu(event.mousePoint);
  if (hit != mouseOverMenu) {
    if (hit) {
      // Each newly entered title starts the hover count again. Moving off the titles within the
      // bar leaves mouseInMenu set, so the count goes on.
      mouseOverTicks = 0;
      mouseInMenu = true;
    }
    mouseOverMenu = hit;
    setUpdate();
  }
}

void GuiMenuBar::onMouseDragged(const GuiEvent &event)
{
  Menu *hit = findHitMenu(event.mousePoint);
  if (hit != mouseOverMenu) {
    if (hit) {
      mouseOverTicks = 0;
      mouseInMenu = true;
    }
    mouseOverMenu = hit;
    // While dragging, the title under the pointer also becomes the pressed one and opens, unlike
    // in a plain move, which only highlights it.
    mouseDownMenu = hit;
    setUpdate();
    onAction();
  }
}

void GuiMenuBar::onMouseLeave(const GuiEvent &event)
{
  if (mouseOverMenu)
    setUpdate();
  mouseOverMenu = nullptr;
  // Script hears "0" only if the pointer stayed long enough for the count to reach the delay;
  // brief passes send nothing.
  if (mouseInMenu && mouseOverTicks >= mouseInMenuDelay)
    scriptCallback(3, "onMouseInMenu", "0");
  mouseInMenu = false;
  mouseOverTicks = 0;
}

void GuiMenuBar::processTick()
{
  if (!mouseInMenu)
    return;
  // With a delay of 3, three ticks count up and the fourth sends "1" and moves the count to 4.
  // Neither branch matches after that, so the message is not repeated until entering another title
  // resets the count.
  if (mouseOverTicks < mouseInMenuDelay) {
    mouseOverTicks++;
  } else if (mouseOverTicks == mouseInMenuDelay) {
    mouseOverTicks++;
    scriptCallback(3, "onMouseInMenu", "1");
  }
}

// ---- accelerators ----

void GuiMenuBar::buildAcceleratorMap()
{
  Parent::buildAcceleratorMap();
  // Indices are handed out afresh on each build, so an item's number is valid only until the next
  // one.
  nextAcceleratorIndex = 1;
  GuiCanvas *root = getRoot();
  for (Menu *m = menuList; m; m = m->nextMenu)
    for (MenuItem *i = m->firstMenuItem; i; i = i->nextMenuItem) {
      // Only items standing directly in a menu are walked, not their sub-items.
      if (!i->accelerator)
        continue;
      ActionMap::EventKey key;
      // An accelerator that cannot be parsed gets a warning and no key, but still uses up an
      // index.
      if (!ActionMap::parseEventDescriptor(i->accelerator, key))
        Con::warnf("GuiMenuBar: cannot read the accelerator '%s' of menu item %s.", i->accelerator, i->text);
      else if (root)
        root->addAcceleratorKey(this, nextAcceleratorIndex, key.code, key.modifiers);
      i->acceleratorIndex = S32(nextAcceleratorIndex++);
    }
}

void GuiMenuBar::acceleratorKeyPress(U32 index)
{
  for (Menu *m = menuList; m; m = m->nextMenu) {
    // Items of a hidden menu do not answer to their keys.
    if (!m->visible)
      continue;
    for (MenuItem *i = m->firstMenuItem; i; i = i->nextMenuItem)
      if (i->acceleratorIndex == S32(index)) {
        char id[16];
        dSprintf(id, sizeof(id), "%d", m->id);
        // The callback may delete the bar itself, so a weak pointer is kept to find out before any
        // member is used.
        SimObjectPtr<GuiMenuBar> self = this;
        scriptCallback(4, "onMenuSelect", id, m->text);
        // onMenuSelect has run as if the menu had been opened, so its handler could update the
        // items; enabled and visible are therefore read only now. The lookup checks that the menu
        // still exists under its id.
        if (self && findMenu(id) == m && i->visible && i->enabled)
          menuItemSelected(m, i);
        return;
      }
  }
}

// ---- the companion controls ----

void GuiMenuTextListCtrl::onMouseDown(const GuiEvent &event)
{
  // The parent's handler selects the row under the pointer, and closeMenu reads it. closeMenu also
  // deletes this list, so nothing may follow it.
  Parent::onMouseDown(event);
  menuBar->closeMenu();
}

void GuiMenuTextListCtrl::onMouseUp(const GuiEvent &event)
{
  // A release is handled as a press on purpose: it selects the row under the pointer, so pressing
  // a title, dragging to a row and letting go chooses that row.
  Parent::onMouseDown(event);
  menuBar->closeMenu();
}

bool GuiMenuTextListCtrl::onKeyDown(const GuiEvent &event)
{
  if (!isAwake() || !isVisible() || !isActive())
    return false;
  // Only unmodified keys are taken here; all others keep the list's ordinary handling.
  if (event.modifier == 0) {
    if (event.keyCode == 3) { // Return
      menuBar->closeMenu();
      return true;
    }
    if (event.keyCode == 9) { // Escape
      // Without this, closeMenu would report the highlighted row as chosen.
      setSelectedCell(Point2I(-1, -1));
      menuBar->closeMenu();
      return true;
    }
  }
  return Parent::onKeyDown(event);
}

void GuiMenuTextListCtrl::onCellHighlighted(Point2I cell)
{
  // Submenus go one level deep, so rows of a submenu list open nothing.
  if (isSubmenu)
    return;
  // Converted to canvas coordinates because openSubmenu positions its list on the canvas.
  RectI rect(localToGlobalCoord(Point2I(0, 0)), getExtent());
  menuBar->onSubmenuHighlight(cell.y, rect, mCellSize);
}

void GuiMenuTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
  const char *text = mList[cell.y].text;
  // Past the two markers, exactly this text means an item named "-" without an accelerator. It is
  // drawn as a grey line with a white one beneath it instead of text.
  if (!dStrcmp(text + 2, "\t-\t")) {
    const S32 y = offset.y + mCellSize.y / 2;
    dglDrawLine(offset.x, y, offset.x + mCellSize.x, y, ColorI(128, 128, 128, 255));
    dglDrawLine(offset.x, y + 1, offset.x + mCellSize.x, y + 1, ColorI(255, 255, 255, 255));
    return;
  }
  Parent::onRenderCell(offset, cell, selected, mouseOver);
  GuiControlProfile *profile = mProfile;
  // Read as unsigned so that high marker values do not turn negative where char is signed.
  const S32 bitmap = U8(text[0]);
  if (bitmap != 1) {
    // Undoes the encoding of buildList: marker 5 gives 3 * 3 = 9 for the normal icon, 10 when
    // selected or under the mouse, 11 when inactive. Inactive takes precedence over selected.
    S32 index = 3 * (bitmap - 2) + (!mList[cell.y].active ? 2 : (selected || mouseOver) ? 1 : 0);
    if (index >= 0 && index < S32(profile->mBitmapArrayRects.size())) {
      const RectI &r = profile->mBitmapArrayRects[index];
      // Centres the icon in the space of the largest one: 10 wide in a column of 16 starts 3 in.
      const Point2I at(offset.x + (menuBar->getMaxBitmapWidth() - r.extent.x) / 2,
                       offset.y + (menuBar->getMaxBitmapHeight() - r.extent.y) / 2);
      dglClearBitmapModulation();
      dglDrawBitmapRegion(profile->mTextureHandle, at, r);
    }
  }
  // Marks a row that opens a submenu with an arrow. It starts 12 from the right edge with a half
  // height of 4 and narrows to a point 4 from the edge.
  if (U8(text[1]) != 1) {
    const S32 m = offset.y + mCellSize.y / 2;
    const ColorI &c = (selected || mouseOver) ? profile->fontColorHL() : profile->fontColor();
    for (S32 dx = 0; dx <= 8; dx++) { // filled triangle, column by column
      const S32 half = 4 - dx / 2;
      dglDrawLine(offset.x + mCellSize.x - 12 + dx, m - half, offset.x + mCellSize.x - 12 + dx, m + half, c);
    }
  }
}

// Invisible: only the frame and list it holds are drawn.
void GuiMenuBackgroundCtrl::onRender(Point2I offset, const RectI &updateRect) { renderChildControls(offset, updateRect); }

void GuiMenuBackgroundCtrl::onMouseDown(const GuiEvent &event)
{
  // A press outside the list cancels: no row stays selected, so closeMenu finds no choice in this
  // list.
  textList->setSelectedCell(Point2I(-1, -1));
  menuBar->closeMenu();
}

void GuiMenuBackgroundCtrl::onMouseMove(const GuiEvent &event)
{
  GuiCanvas *root = getRoot();
  // Searches from the layer below, since this control covers the canvas and would otherwise find
  // itself. Only when the bar is what lies there can another title take over.
  if (root && root->findHitControl(event.mousePoint, getLayer() - 1) == menuBar)
    menuBar->onMouseMoveWhileOpen(event);
}

void GuiMenuBackgroundCtrl::onMouseDragged(const GuiEvent &event) { onMouseMove(event); }

// Claims only points over its visible children. Elsewhere the mouse reaches the parent list below,
// so other rows can still be highlighted while the submenu is open.
bool GuiSubmenuBackgroundCtrl::pointInControl(const Point2I &parentCoordPoint)
{
  Point2I local = parentCoordPoint - getPosition();
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = getChildControl(i);
    if (child->isVisible() && child->pointInControl(local))
      return true;
  }
  return false;
}

// ---- script methods ----

#define FIND_MENU(name)                                                                                                \
  GuiMenuBar::Menu *menu = object->findMenu(argv[2]);                                                                  \
  if (!menu) {                                                                                                         \
    Con::errorf("Cannot find menu %s for " name ".", argv[2]);                                                       \
    return;                                                                                                            \
  }
// Declares menu and item in the calling method from argv[2] and argv[3], and returns from that
// method if either is not found. It expands to several statements, so it must stand at the top
// level of a void method.
#define FIND_ITEM(name)                                                                                                \
  FIND_MENU(name)                                                                                                      \
  GuiMenuBar::MenuItem *item = GuiMenuBar::findMenuItem(menu, argv[3]);                                                \
  if (!item) {                                                                                                         \
    Con::errorf("Cannot find menu item %s for " name ".", argv[3]);                                                  \
    return;                                                                                                            \
  }

ConsoleMethod(GuiMenuBar, clearMenus, void, 2, 2, "()") { object->clearMenus(); }

ConsoleMethod(GuiMenuBar, setMenuMargins, void, 5, 5, "(horizontal, vertical, bitmapToText)")
{
  // Script arguments start at argv[2], so the counts in these declarations are two higher than the
  // number of arguments.
  object->horizontalMargin = dAtoi(argv[2]);
  object->verticalMargin = dAtoi(argv[3]);
  object->bitmapToTextSpacing = dAtoi(argv[4]);
}

ConsoleMethod(GuiMenuBar, addMenu, void, 4, 4, "(title, id)")
{
  // findMenu takes a leading digit for an id, so a title such as "3D" could not be found by name.
  if (dIsDigit(argv[2][0])) {
    Con::errorf("Cannot add menu %s (id = %s).  First character of a menu's text cannot be a digit.", argv[2],
                argv[3]);
    return;
  }
  object->addMenu(argv[2], dAtoi(argv[3]));
}

ConsoleMethod(GuiMenuBar, addMenuItem, void, 5, 7, "(menu, text, id [, accelerator [, checkGroup]])")
{
  if (dIsDigit(argv[3][0])) {
    Con::errorf("Cannot add menu item %s (id = %s).  First character of a menu item's text cannot be a digit.",
                argv[3], argv[4]);
    return;
  }
  FIND_MENU("addMenuItem")
  object->addMenuItem(menu, argv[3], dAtoi(argv[4]), argc > 5 ? argv[5] : nullptr, argc > 6 ? dAtoi(argv[6]) : -1);
}

ConsoleMethod(GuiMenuBar, setMenuItemEnable, void, 5, 5, "(menu, item, enabled)")
{
  FIND_ITEM("setMenuItemEnable")
  item->enabled = dAtob(argv[4]);
}

ConsoleMethod(GuiMenuBar, setCheckmarkBitmapIndex, void, 3, 3, "(index)")
{
  // Items already checked keep the old index, and setChecked recognises check marks by the current
  // one, so this belongs before the first item is checked.
  object->checkmarkBitmapIndex = dAtoi(argv[2]);
}

ConsoleMethod(GuiMenuBar, setMenuItemChecked, void, 5, 5, "(menu, item, checked)")
{
  FIND_ITEM("setMenuItemChecked")
  object->setChecked(menu->firstMenuItem, item, dAtob(argv[4]));
}

ConsoleMethod(GuiMenuBar, setMenuText, void, 4, 4, "(menu, title)")
{
  if (dIsDigit(argv[3][0])) {
    Con::errorf("Cannot name menu %s to %s.  First character of a menu's text cannot be a digit.", argv[2], argv[3]);
    return;
  }
  FIND_MENU("setMenuText")
  delete[] menu->text;
  menu->text = copyText(argv[3]);
  // The title's width has changed, so the bar needs a new layout.
  object->onMenusChanged();
}

ConsoleMethod(GuiMenuBar, setMenuBitmapIndex, void, 6, 6, "(menu, index, bitmapOnly, drawBorder)")
{
  FIND_MENU("setMenuBitmapIndex")
  menu->bitmapIndex = dAtoi(argv[3]);
  menu->drawBitmapOnly = dAtob(argv[4]);
  menu->drawBorder = dAtob(argv[5]);
  object->onMenusChanged();
}

ConsoleMethod(GuiMenuBar, setMenuVisible, void, 4, 4, "(menu, visible)")
{
  FIND_MENU("setMenuVisible")
  menu->visible = dAtob(argv[3]);
  // Hiding or showing a title shifts the ones after it, so the bounds are computed again.
  object->onMenusChanged();
  object->setUpdate();
}

ConsoleMethod(GuiMenuBar, setMenuItemText, void, 5, 5, "(menu, item, text)")
{
  if (dIsDigit(argv[4][0])) {
    Con::errorf("Cannot name menu item %s to %s.  First character of a menu item's text cannot be a digit.",
                argv[3], argv[4]);
    return;
  }
  FIND_ITEM("setMenuItemText")
  delete[] item->text;
  // A list already on screen holds its own row texts, so the new name shows when the menu is next
  // opened.
  item->text = copyText(argv[4]);
}

// A hidden item gets no row and ignores its accelerator, but stays in its menu and can still be
// found by id or text.
ConsoleMethod(GuiMenuBar, setMenuItemVisible, void, 5, 5, "(menu, item, visible)")
{
  FIND_ITEM("setMenuItemVisible")
  item->visible = dAtob(argv[4]);
}

// The check mark uses the same field, so setting an icon replaces it, and checking the item
// replaces the icon.
ConsoleMethod(GuiMenuBar, setMenuItemBitmap, void, 5, 5, "(menu, item, index)")
{
  FIND_ITEM("setMenuItemBitmap")
  item->bitmapIndex = dAtoi(argv[4]);
}

ConsoleMethod(GuiMenuBar, removeMenuItem, void, 4, 4, "(menu, item)")
{
  FIND_ITEM("removeMenuItem")
  object->removeMenuItem(menu, item);
}

ConsoleMethod(GuiMenuBar, clearMenuItems, void, 3, 3, "(menu)")
{
  // An unknown menu is passed over without a message, unlike in the methods that use FIND_MENU.
  if (GuiMenuBar::Menu *menu = object->findMenu(argv[2]))
    object->clearMenuItems(menu);
}

ConsoleMethod(GuiMenuBar, removeMenu, void, 3, 3, "(menu)")
{
  if (GuiMenuBar::Menu *menu = object->findMenu(argv[2]))
    object->removeMenu(menu);
}

ConsoleMethod(GuiMenuBar, setMenuItemSubmenuState, void, 5, 5, "(menu, item, isSubmenu)")
{
  FIND_MENU("setMenuItemSubmenuState")
  GuiMenuBar::MenuItem *item = GuiMenuBar::findMenuItem(menu, argv[3]);
  if (!item) {
    Con::errorf("Cannot find menuitem %s for setMenuItemSubmenuState.", argv[3]);
    return;
  }
  // Has to be on before addSubmenuItem will accept entries. Turning it off keeps the existing
  // sub-items, but they no longer open.
  item->isSubmenu = dAtob(argv[4]);
}

ConsoleMethod(GuiMenuBar, addSubmenuItem, void, 6, 8, "(menu, item, text, id [, accelerator [, checkGroup]])")
{
  if (dIsDigit(argv[4][0])) {
    Con::errorf("Cannot add submenu item %s (id = %s).  First character of a menu item's text cannot be a digit.",
                argv[4], argv[5]);
    return;
  }
  FIND_MENU("addMenuItem")
  GuiMenuBar::MenuItem *item = GuiMenuBar::findMenuItem(menu, argv[3]);
  if (!item) {
    Con::errorf("Cannot find menuitem %s for addSubmenuItem.", argv[3]);
    return;
  }
  // Without the optional arguments the sub-item has no accelerator and belongs to no check group.
  object->addSubmenuItem(menu, item, argv[4], dAtoi(argv[5]), argc > 6 ? argv[6] : nullptr,
                         argc > 7 ? dAtoi(argv[7]) : -1);
}

ConsoleMethod(GuiMenuBar, clearSubmenuItems, void, 4, 4, "(menu, item)")
{
  FIND_MENU("clearSubmenuItems")
  GuiMenuBar::MenuItem *item = GuiMenuBar::findMenuItem(menu, argv[3]);
  if (!item) {
    Con::errorf("Cannot find menuitem %s for clearSubmenuItems.", argv[3]);
    return;
  }
  if (!item->isSubmenu) {
    Con::errorf("GuiMenuBar::clearSubmenuItems: Attempting to clear an invalid submenu");
    return;
  }
  object->clearSubmenuItems(item);
}

ConsoleMethod(GuiMenuBar, setSubmenuItemChecked, void, 6, 6, "(menu, item, submenuItem, checked)")
{
  FIND_ITEM("setSubmenuItemChecked")
  GuiMenuBar::MenuItem *sub = GuiMenuBar::findSubmenuItem(item, argv[4]);
  if (!sub) {
    Con::errorf("Cannot find submenu item %s for setSubmenuItemChecked.", argv[4]);
    return;
  }
  // The submenu's own list is passed, so a check group reaches only the items of this submenu,
  // even if the parent menu uses the same number.
  object->setChecked(item->firstSubmenuItem, sub, dAtob(argv[5]));
}
