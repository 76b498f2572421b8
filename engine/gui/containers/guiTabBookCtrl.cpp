// The tab book's layout, selection, drawing and mouse; the tab page.
#include "gui/containers/guiTabBookCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiWindowCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"

// Keeps an ordered list of tab pages and works out from it a rectangle for each tab, one for the
// strip and one for the pages, which hit testing, drawing and child placement then read. Adding a
// page records it, runs the layout, fits the page and selects it; selecting shows one page and
// hides the rest. The layout runs again on resize, on setUpdate, and before rendering when the tab
// side or height has changed. A page's text is its caption, so changing it makes the page ask its
// parent to update, which lays the tabs out anew.
IMPLEMENT_CONOBJECT(GuiTabPageCtrl);
IMPLEMENT_CONOBJECT(GuiTabBookCtrl);

namespace {
const EnumTable::Enums gTabAlignEnums[] = {{GuiTabBookCtrl::AlignTop, "Top"},
                                           {GuiTabBookCtrl::AlignBottom, "Bottom"},
                                           {GuiTabBookCtrl::AlignLeft, "Left"},
                                           {GuiTabBookCtrl::AlignRight, "Right"}};
// The 4 must match the number of rows above, and the strings are the names that script uses for
// TabPosition.
const EnumTable gTabAlignTable(4, gTabAlignEnums);

S32 larger(S32 a, S32 b) { return a > b ? a : b; }
} // namespace

// ---- GuiTabPageCtrl --------------------------------------------------------------------------

GuiTabPageCtrl::GuiTabPageCtrl()
{
  mBounds.extent.set(100, 200);
  mActive = true;
}

void GuiTabPageCtrl::onRender(Point2I offset, const RectI &updateRect) { GuiControl::onRender(offset, updateRect); }

void GuiTabPageCtrl::onMouseDown(const GuiEvent &event)
{
  setUpdate();
  const Point2I local = globalToLocalCoord(event.mousePoint);
  GuiControl *hit = findHitControl(local);
  // The hit test can return the page itself when no child is under the mouse; passing the event on
  // to it would call this method again without end.
  if (hit && hit != this)
    hit->onMouseDown(event);
}

GuiControl *GuiTabPageCtrl::findPrevTabable(GuiControl *curResponder, bool firstCall)
{
  return findPrevTabableWithin(curResponder, firstCall);
}

GuiControl *GuiTabPageCtrl::findNextTabable(GuiControl *curResponder, bool firstCall)
{
  return findNextTabableWithin(curResponder, firstCall);
}

// Pages leave Ctrl+Tab to the book's parent chain: nothing numbers them.
bool GuiTabPageCtrl::onKeyDown(const GuiEvent &event) { return Parent::onKeyDown(event); }

void GuiTabPageCtrl::setText(const char *text)
{
  Parent::setText(text);
  // The caption's width decides the tab's length, and the book's setUpdate override recalculates
  // the tabs, so this call is what makes a new text resize its tab.
  if (GuiControl *parent = getParent())
    parent->setUpdate();
}

// ---- GuiTabBookCtrl --------------------------------------------------------------------------

GuiTabBookCtrl::GuiTabBookCtrl()
{
  mBounds.extent.set(400, 300);
  mPages.reserve(12);
  mActive = true;
}

GuiTabBookCtrl::~GuiTabBookCtrl() { mPages.clear(); }

void GuiTabBookCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("TabPosition", TypeEnum, Offset(mTabPosition, GuiTabBookCtrl), 1, &gTabAlignTable);
  addField("TabHeight", TypeS32, Offset(mTabHeight, GuiTabBookCtrl));
  addField("TabMargin", TypeS32, Offset(mTabMargin, GuiTabBookCtrl));
  addField("MinTabWidth", TypeS32, Offset(mMinTabWidth, GuiTabBookCtrl));
}

bool GuiTabBookCtrl::onAdd()
{
  Parent::onAdd();
  return true;
}

void GuiTabBookCtrl::onRemove() { Parent::onRemove(); }

bool GuiTabBookCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  mHasTexture = mProfile && mProfile->constructBitmapArray() > 0;
  // Points into the profile's own array and is not owned here.
  mBitmapBounds = mHasTexture ? mProfile->mBitmapArrayRects.address() : nullptr;
  return true;
}

void GuiTabBookCtrl::onChildAdded(GuiControl *child)
{
  if (GuiTabPageCtrl *page = dynamic_cast<GuiTabPageCtrl *>(child)) {
    // The record has to exist before the layout runs, so that the new page gets a tab and
    // mPageRect allows for any row it adds. Only then can the page be fitted to that rectangle.
    // Selecting it last makes the newest page the active one.
    mPages.push_back(TabHeaderInfo{page, 0, -1, -1, RectI(0, 0, 0, 0)});
    calculatePageTabs();
    page->resize(mPageRect.point, mPageRect.extent);
    selectPage(page);
    return;
  }
  Con::warnf("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page");
  // A child that is not a page never gets a tab. It is taken out of the book first, then handed to
  // the active page or, when there is none, to the book's parent.
  removeObject(child);
  if (mActivePage) {
    mActivePage->addObject(child);
    return;
  }
  Con::warnf("GuiTabBookCtrl::onChildAdded - unable to find active page to reassign ownership of new child control "
             "to, placing on parent");
  if (GuiControl *parent = getParent())
    parent->addObject(child);
}

void GuiTabBookCtrl::onChildRemoved(GuiControl *child)
{
  for (S32 i = 0; i < S32(mPages.size()); i++) {
    if (mPages[i].tab == child) {
      // Both pointers are dropped before the record is erased, so neither goes on naming a page
      // that has left the book.
      if (mActivePage == child)
        mActivePage = nullptr;
      if (mHoverTab == child)
        mHoverTab = nullptr;
      mPages.erase(U32(i));
      break;
    }
  }
  if (mPages.empty())
    mActivePage = nullptr;
  else if (!mActivePage)
    mActivePage = mPages[0].tab;
}

void GuiTabBookCtrl::selectPage(GuiTabPageCtrl *page)
{
  for (S32 i = 0; i < S32(mPages.size()); i++) {
    GuiTabPageCtrl *tab = mPages[i].tab;
    if (tab == page) {
      mActivePage = tab;
      tab->setVisible(true);
      const char *caption = tab->getWholeText();
      char *buffer = Con::getReturnBuffer(512);
      // A copy of 511 bytes may come without a terminator when the caption is longer, hence the
      // explicit zero in the last byte. The callback also runs when the page was already the
      // active one.
      dStrncpy(buffer, caption ? caption : "", 511);
      buffer[511] = 0;
      scriptCallback(2, "onTabSelected", buffer);
    } else {
      tab->setVisible(false);
    }
  }
}

void GuiTabBookCtrl::selectPage(S32 index)
{
  // An index out of range is ignored, which also keeps a negative one from turning into a huge
  // unsigned index below.
  if (index < 0 || index >= S32(mPages.size()))
    return;
  selectPage(mPages[U32(index)].tab);
}

void GuiTabBookCtrl::addNewPage()
{
  GuiTabPageCtrl *page = new GuiTabPageCtrl;
  page->setDataField(StringTable->insert("profile"), nullptr, "GuiTabPageProfile");
  // A page that fails to register has no owner yet, so it is deleted here.
  if (!page->registerObject()) {
    delete page;
    return;
  }
  char name[64];
  // The name is built after registration because it uses the page's id. Book 1500 with page 1501
  // gives TabBookPage1500_1501, so two pages do not get the same name.
  dSprintf(name, sizeof(name), "TabBookPage%d_%d", S32(getId()), S32(page->getId()));
  page->assignName(name);
  addObject(page);
}

// ---- layout ----------------------------------------------------------------------------------

S32 GuiTabBookCtrl::captionWidth(GuiTabPageCtrl *page)
{
  const char *text = page->getText();
  GFont *font = mProfile ? static_cast<GFont *>(mProfile->mFont) : nullptr;
  if (!text || !*text || !font)
    return c_defaultTabWidth;
  return S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(text)));
}

// Spreads what is left of a full tab row (across) or column (sideways) over
// its tabs.
void GuiTabBookCtrl::balanceRun(bool sideways, S32 run, S32 reached)
{
  // The run is a row number for strips at the top or bottom and a column number for side strips;
  // reached is the length its tabs already take up.
  const S32 free = (sideways ? getExtent().y : getExtent().x) - reached;
  auto inRun = [&](const TabHeaderInfo &info) { return (sideways ? info.tabColumn : info.tabRow) == run; };
  S32 count = 0;
  for (const TabHeaderInfo &info : mPages)
    if (inRun(info))
      count++;
  if (count == 0 || free <= 0)
    return;
  // Three tabs of 120 in a width of 400 leave 40, so each grows by 13 and they start at 0, 133 and
  // 266. They end at 399: the remainder of the division stays empty.
  const S32 share = free / count;
  S32 shift = 0;
  for (TabHeaderInfo &info : mPages) {
    if (!inRun(info))
      continue;
    (sideways ? info.tabRect.point.y : info.tabRect.point.x) += shift;
    (sideways ? info.tabRect.extent.y : info.tabRect.extent.x) += share;
    // Each tab moves by the growth of those before it, which keeps the tabs touching without
    // overlap.
    shift += share;
  }
}

void GuiTabBookCtrl::calculatePageTabs()
{
  // With no pages or no tab height the earlier rectangles stay as they were.
  if (mPages.empty() || mTabHeight <= 0)
    return;
  const S32 W = getExtent().x, H = getExtent().y, h = mTabHeight;
  const bool sideways = mTabPosition == AlignLeft || mTabPosition == AlignRight;
  S32 run = 0, row = 0, column = 0;
  for (TabHeaderInfo &info : mPages) {
    // With the default margin 7 and minimum 64, a caption of 40 needs 54 and is raised to 64,
    // while one of 80 gives 94.
    const S32 length = larger(mMinTabWidth, captionWidth(info.tab) + 2 * mTabMargin);
    info.textWidth = 0;
    if (!sideways) {
      // The test on run keeps a tab longer than the whole strip from leaving an empty row before
      // it. A row is stretched when the next tab wraps, so the last row keeps its natural lengths.
      if (run + length > W && run > 0) {
        balanceRun(false, row, run);
        row++;
        run = 0;
        column = 0;
      } else if (&info != &mPages[0]) {
        column++;
      }
      // Bottom rows are stacked upwards from the edge: with H 300 and h 24, row 0 lies at 276 and
      // row 1 at 252.
      const S32 y = mTabPosition == AlignTop ? row * h : H - (row + 1) * h;
      info.tabRow = row;
      info.tabColumn = column;
      info.tabRect.set(run, y, length, h);
    } else {
      if (run + length > H && run > 0) {
        balanceRun(true, column, run);
        column++;
        run = 0;
        row = 0;
      } else if (&info != &mPages[0]) {
        row++;
      }
      // Side strips swap the axes: the tab height becomes the width of a column, and the length
      // runs downwards. On the right, column 0 touches the outer edge.
      const S32 x = mTabPosition == AlignLeft ? column * h : W - (column + 1) * h;
      info.tabRow = row;
      info.tabColumn = column;
      info.tabRect.set(x, run, h, length);
    }
    run += length;
  }
  // Just the count across the strip is used below. Two top rows of 24 in a 400 by 300 book give a
  // strip 48 high and a page area of 400 by 252 starting at y 48.
  const S32 rows = row + 1, columns = column + 1;
  switch (mTabPosition) {
  case AlignBottom:
    mTabRect.set(0, H - rows * h, W, rows * h);
    mPageRect.set(0, 0, W, H - rows * h);
    break;
  case AlignLeft:
    mTabRect.set(0, 0, columns * h, H);
    mPageRect.set(columns * h, 0, W - columns * h, H);
    break;
  case AlignRight:
    mTabRect.set(W - columns * h, 0, columns * h, H);
    mPageRect.set(0, 0, W - columns * h, H);
    break;
  default:
    mTabRect.set(0, 0, W, rows * h);
    mPageRect.set(0, rows * h, W, H - rows * h);
    break;
  }
}

void GuiTabBookCtrl::setUpdate()
{
  Parent::setUpdate();
  setUpdateRegion(Point2I(0, 0), getExtent());
  calculatePageTabs();
}

void GuiTabBookCtrl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  // The layout must come before the loop, which reads the new mPageRect. Hidden pages are fitted
  // too, so selecting one later needs no resize.
  calculatePageTabs();
  for (U32 i = 0; i < size(); i++)
    getChildControl(i)->resize(mPageRect.point, mPageRect.extent);
}

void GuiTabBookCtrl::childResized(GuiControl *child)
{
  // Holds a page to the page area. The comparison ends the exchange if the resize reports back
  // here, because the bounds then match.
  if (child->getBounds() != mPageRect)
    child->resize(mPageRect.point, mPageRect.extent);
}

void GuiTabBookCtrl::onPreRender()
{
  // These fields are set directly by name, without a setter, so a change is noticed by comparing
  // with the values last laid out. Resizing to the present bounds then passes the new page area to
  // the children.
  if (mTabPosition != mLastTabPosition || mTabHeight != mLastTabHeight) {
    mLastTabPosition = mTabPosition;
    mLastTabHeight = mTabHeight;
    calculatePageTabs();
    resize(getPosition(), getExtent());
  }
}

// ---- mouse -----------------------------------------------------------------------------------

GuiTabPageCtrl *GuiTabBookCtrl::findHitTab(const Point2I &local)
{
  for (const TabHeaderInfo &info : mPages)
    if (info.tabRect.pointInRect(local))
      return info.tab;
  return nullptr;
}

void GuiTabBookCtrl::onMouseDown(const GuiEvent &event)
{
  const Point2I local = globalToLocalCoord(event.mousePoint);
  if (!mTabRect.pointInRect(local))
    return;
  if (GuiTabPageCtrl *page = findHitTab(local))
    selectPage(page);
}

void GuiTabBookCtrl::onMouseMove(const GuiEvent &event)
{
  const Point2I local = globalToLocalCoord(event.mousePoint);
  if (mTabRect.pointInRect(local)) {
    GuiTabPageCtrl *hover = findHitTab(local);
    if (hover != mHoverTab)
      setUpdate();
    mHoverTab = hover;
  }
  Parent::onMouseMove(event);
}

void GuiTabBookCtrl::onMouseLeave(const GuiEvent &)
{
  mHoverTab = nullptr;
  setUpdate();
}

bool GuiTabBookCtrl::onMouseDownEditor(const GuiEvent &event, Point2I offset)
{
  // The offset is the book's own origin in the event's coordinates, so subtracting it gives the
  // local point that the tab rectangles use.
  const Point2I local = event.mousePoint - offset;
  if (GuiTabPageCtrl *page = findHitTab(local)) {
    selectPage(page);
    return true;
  }
  return false;
}

// ---- drawing ---------------------------------------------------------------------------------

void GuiTabBookCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  // The modulation colour is shared drawing state, so it is saved here and put back at the end.
  ColorI saved;
  dglGetBitmapModulationI(&saved);
  dglClearBitmapModulation();
  const RectI whole(offset, getExtent());
  if (mHasTexture && mProfile && mProfile->mBitmapArrayRects.size() > 19)
    renderSizableBitmapBordersFilledIndex(whole, 19, mProfile);
  else if (mProfile)
    dglDrawRectFill(whole, mProfile->mFillColor);
  for (const TabHeaderInfo &info : mPages)
    renderTab(RectI(info.tabRect.point + offset, info.tabRect.extent), info.tab);
  renderChildControls(offset, updateRect);
  dglSetBitmapModulation(saved.toColorF());
}

void GuiTabBookCtrl::renderTab(const RectI &tabRect, GuiTabPageCtrl *page)
{
  if (!mProfile)
    return;
  ColorI saved;
  dglGetBitmapModulationI(&saved);
  const bool sideways = mTabPosition == AlignLeft || mTabPosition == AlignRight;
  const bool known = mTabPosition >= AlignTop && mTabPosition <= AlignRight;
  if (mHasTexture && mProfile->mBitmapArrayRects.size() > 19) {
    // The active page is tested first, so it keeps group 1 even under the mouse. Side strips use
    // the next three groups: 4 for active, 5 for normal and 6 for hover.
    S32 group = page == mActivePage ? 1 : (page == mHoverTab ? 3 : 2);
    if (sideways)
      group += 3;
    if (!known)
      group = 1;
    renderFixedBitmapBordersFilled(tabRect, group, mProfile);
  } else {
    const ColorI &fill =
        page == mActivePage ? mProfile->mFillColor : (page == mHoverTab ? mProfile->mFillColorHL : mProfile->mFillColorNA);
    dglDrawRectFill(tabRect, fill);
  }
  GFont *font = mProfile->mFont;
  if (font && known) {
    dglSetBitmapModulation(mProfile->fontColor().toColorF());
    const char *text = page->getText();
    const S32 t = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(text)));
    const S32 f = S32(font->getHeight());
    // Offset of the text along the tab. A text of 40 in a tab of 94 starts at 54 when right
    // justified and at 27 when centred; one that is too long starts at 0, so its beginning stays
    // visible.
    auto along = [&](S32 length) {
      if (t > length)
        return 0;
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
        return length - t;
      if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
        return (length - t) / 2;
      return 0;
    };
    Point2I at = tabRect.point + mProfile->mTextOffset;
    if (!sideways) {
      at.x += along(tabRect.extent.x);
      at.y += (tabRect.extent.y - f) / 2;
      dglDrawText(font, at, reinterpret_cast<const UTF8 *>(text), mProfile->mFontColors);
    } else {
      at.y += along(tabRect.extent.y);
      // Text turned by -90 degrees runs down the tab and extends left from its start point, so the
      // start is moved right by one font height. In a tab 24 wide with a font height of 16 it lies
      // at 20, and the text covers 4 to 20.
      at.x += f + (tabRect.extent.x - f) / 2;
      dglDrawText(font, at, reinterpret_cast<const UTF8 *>(text), mProfile->mFontColors, 9, -90.0f);
    }
  }
  dglSetBitmapModulation(saved.toColorF());
}

// ---- script methods --------------------------------------------------------------------------

ConsoleMethod(GuiTabBookCtrl, addPage, void, 2, 2, "") { object->addNewPage(); }
// Script arguments begin at argv[2], and a text that is not a number converts to 0, which selects
// the first page.
ConsoleMethod(GuiTabBookCtrl, selectPage, void, 3, 3, "") { object->selectPage(dAtoi(argv[2])); }
