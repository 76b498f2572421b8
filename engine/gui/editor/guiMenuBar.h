// GuiMenuBar: the editors' drop-down menu bar. Scripts fill it with menus,
// items, submenus, check groups and accelerators; choices come back as
// callbacks on the bar.
#pragma once

#include "gui/controls/guiTextListCtrl.h"
#include "gui/shiny/guiTickCtrl.h"

// Declares a menu bar built from linked lists: each Menu points to the next menu and to its first
// MenuItem, and an item can head a submenu list of the same kind. An open menu is represented by a
// text list and a background control, and a second such pair serves a submenu. These helper
// controls keep a plain pointer to the bar, which holds the shared state: the open menu, the open
// submenu item and the highlighted row.
class GuiMenuBar;

// The item list of an open menu or submenu.
class GuiMenuTextListCtrl : public GuiTextListCtrl {
  typedef GuiTextListCtrl Parent;

public:
  GuiMenuTextListCtrl(GuiMenuBar *bar, bool submenu) : menuBar(bar), isSubmenu(submenu) {}
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;
  void onCellHighlighted(Point2I cell) override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  // Columns: bitmap, text, accelerator.
  void setColumns(S32 bitmapWidth, S32 textWidth)
  {
    // Clearing first lets the columns be set again without old offsets piling up. With bitmapWidth
    // 16 and textWidth 80 the offsets become -1, 17 and 101.
    mColumnOffsets.clear();
    mColumnOffsets.push_back(-1);
    mColumnOffsets.push_back(bitmapWidth + 1);
    mColumnOffsets.push_back(textWidth + bitmapWidth + 5);
    mFitParentWidth = false;
  }

  GuiMenuBar *menuBar;
  bool isSubmenu;
};

// Covers the canvas behind an open menu: a press on it closes the menu.
class GuiMenuBackgroundCtrl : public GuiControl {
public:
  GuiMenuBackgroundCtrl(GuiMenuBar *bar, GuiMenuTextListCtrl *list) : menuBar(bar), textList(list) {}
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;

  GuiMenuBar *menuBar;
  GuiMenuTextListCtrl *textList;
};

// Behind an open submenu: only its own children count as inside.
class GuiSubmenuBackgroundCtrl : public GuiMenuBackgroundCtrl {
public:
  using GuiMenuBackgroundCtrl::GuiMenuBackgroundCtrl;
  // A point that misses the submenu's children is not claimed here, so the event can still go to
  // controls underneath, such as the parent menu's list.
  bool pointInControl(const Point2I &parentCoordPoint) override;
};

class GuiMenuBar : public GuiTickCtrl {
  typedef GuiTickCtrl Parent;

public:
  struct Menu;
  // The struct has no destructor, so deleting an item by itself releases neither its two strings
  // nor the items below it.
  struct MenuItem {
    char *text = nullptr;
    S32 id = 0;
    char *accelerator = nullptr;
    S32 acceleratorIndex = 0;
    bool enabled = true;
    bool visible = true;
    // Starts at -1, which can't be a real bitmap index.
    S32 bitmapIndex = -1;
    S32 checkGroup = -1;
    MenuItem *nextMenuItem = nullptr;
    bool isSubmenu = false;
    // Head of the nested list, chained through nextMenuItem like a top-level one. The type allows
    // deeper nesting, but the bar has members for just one open submenu.
    MenuItem *firstSubmenuItem = nullptr;
    Menu *submenuParentMenu = nullptr;
  };
  struct Menu {
    char *text = nullptr;
    S32 id = 0;
    RectI bounds{0, 0, 0, 0};
    bool visible = true;
    S32 bitmapIndex = -1;
    bool drawBitmapOnly = false;
    bool drawBorder = true;
    Menu *nextMenu = nullptr;
    MenuItem *firstMenuItem = nullptr;
  };

  GuiMenuBar();
  ~GuiMenuBar() override;
  DECLARE_CONOBJECT(GuiMenuBar);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  void buildAcceleratorMap() override;
  void acceleratorKeyPress(U32 index) override;
  void onAction() override;
  void processTick() override;

  Menu *findMenu(const char *idOrText);
  static MenuItem *findMenuItem(Menu *menu, const char *idOrText);
  static MenuItem *findSubmenuItem(MenuItem *item, const char *idOrText);
  Menu *addMenu(const char *text, S32 id);
  MenuItem *addMenuItem(Menu *menu, const char *text, S32 id, const char *accelerator, S32 checkGroup);
  MenuItem *addSubmenuItem(Menu *menu, MenuItem *item, const char *text, S32 id, const char *accelerator,
                           S32 checkGroup);
  void removeMenuItem(Menu *menu, MenuItem *item);
  void removeSubmenuItem(MenuItem *item, MenuItem *subitem);
  void clearMenuItems(Menu *menu);
  void clearSubmenuItems(MenuItem *item);
  void clearMenus();
  void removeMenu(Menu *menu);
  // The check rule over one item list.
  void setChecked(MenuItem *first, MenuItem *item, bool checked);
  Menu *findHitMenu(Point2I canvasPoint);
  void menuItemSelected(Menu *menu, MenuItem *item);
  void closeMenu();
  void closeSubmenu();
  // openSubmenu takes no arguments, so the geometry it needs has to be stored in the bar before it
  // runs.
  void onSubmenuHighlight(S32 row, const RectI &listRect, Point2I cellSize);
  void openSubmenu();
  void onMouseMoveWhileOpen(const GuiEvent &event);

  Menu *getMenuList() const { return menuList; }
  Menu *getOpenMenu() const { return mouseDownMenu; }
  GuiMenuTextListCtrl *getTextList() const { return textList; }
  GuiMenuTextListCtrl *getSubmenuTextList() const { return submenuTextList; }
  MenuItem *getOpenSubmenuItem() const { return openSubmenuItem; }
  S32 getMouseOverTicks() const { return mouseOverTicks; }
  bool isMouseInMenu() const { return mouseInMenu; }
  S32 getMaxBitmapWidth() const { return maxBitmapWidth; }
  S32 getMaxBitmapHeight() const { return maxBitmapHeight; }
  // Sets a flag and nothing else, so a script can add twenty items in a row without paying for a
  // layout on each one.
  void onMenusChanged() { menusDirty = true; }

  S32 mPadding = 0;
  S32 horizontalMargin = 6, verticalMargin = 1, bitmapToTextSpacing = 2;
  S32 checkmarkBitmapIndex = 0;
  S32 mouseInMenuDelay = 30;

private:
  static void freeItem(MenuItem *item);
  static MenuItem *visibleItem(MenuItem *first, S32 row);
  // Returns the list and hands back frame and listExtent through references; pushList takes these
  // same three values.
  GuiMenuTextListCtrl *buildList(MenuItem *first, bool submenu, GuiControl *&frame, Point2I &listExtent);
  bool bitmapUsable(S32 index) const;
  void pushList(GuiMenuTextListCtrl *list, GuiControl *frame, GuiMenuBackgroundCtrl *background, Point2I corner,
                Point2I listExtent);

  Menu *menuList = nullptr;
  // Starts true so that the first layout is due even if nobody has called onMenusChanged.
  bool menusDirty = true;
  // mouseDownMenu doubles as the open menu, as getOpenMenu shows. Both are plain pointers into
  // menuList, so they must not outlive the Menu they point to.
  Menu *mouseDownMenu = nullptr, *mouseOverMenu = nullptr;
  GuiMenuBackgroundCtrl *backgroundCtrl = nullptr;
  // Null at the start, so callers of getTextList must allow for that; the same goes for
  // submenuTextList and its getter.
  GuiMenuTextListCtrl *textList = nullptr;
  GuiSubmenuBackgroundCtrl *submenuBackgroundCtrl = nullptr;
  GuiMenuTextListCtrl *submenuTextList = nullptr;
  MenuItem *openSubmenuItem = nullptr;
  // Where the highlighted row of the menu list lies, for openSubmenu.
  RectI submenuListRect{0, 0, 0, 0};
  S32 submenuRow = 0;
  Point2I submenuParentCell{0, 0};
  U32 nextAcceleratorIndex = 0;
  S32 maxBitmapWidth = 0, maxBitmapHeight = 0;
  bool mouseInMenu = false;
  S32 mouseOverTicks = 0;
};
