// The stack, the control array and the pane.
#include "gui/containers/guiStackCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"

// Three containers that place their own children. The stack lines up its visible children along
// one axis, the array puts them in cells of fixed columns and rows, and the pane shows its first
// child under a header that a click can collapse. Each does its layout from resize, and the stack
// also when children are added, removed, reordered or resized. Stack and pane report their own new
// size to the parent through childResized, so nested containers adjust in turn.
IMPLEMENT_CONOBJECT(GuiStackControl);
IMPLEMENT_CONOBJECT(GuiControlArrayControl);
IMPLEMENT_CONOBJECT(GuiPaneControl);

namespace {
const EnumTable::Enums gStackTypeEnums[] = {
    {GuiStackControl::Vertical, "Vertical"}, {GuiStackControl::Horizontal, "Horizontal"}, {GuiStackControl::Dynamic, "Dynamic"}};
const EnumTable gStackTypeTable(3, gStackTypeEnums);
const EnumTable::Enums gHorizEnums[] = {{GuiStackControl::LeftToRight, "Left to Right"},
                                        {GuiStackControl::RightToLeft, "Right to Left"}};
const EnumTable gHorizTable(2, gHorizEnums);
const EnumTable::Enums gVertEnums[] = {{GuiStackControl::TopToBottom, "Top to Bottom"},
                                       {GuiStackControl::BottomToTop, "Bottom to Top"}};
const EnumTable gVertTable(2, gVertEnums);

S32 larger(S32 a, S32 b) { return a > b ? a : b; }
} // namespace

// ---- GuiStackControl ------------------------------------------------------------------------

GuiStackControl::GuiStackControl() { mMinExtent.set(24, 24); }

void GuiStackControl::initPersistFields()
{
  addGroup("Stacking");
  addField("StackingType", TypeEnum, Offset(mStackingType, GuiStackControl), 1, &gStackTypeTable);
  addField("HorizStacking", TypeEnum, Offset(mStackHorizSizing, GuiStackControl), 1, &gHorizTable);
  addField("VertStacking", TypeEnum, Offset(mStackVertSizing, GuiStackControl), 1, &gVertTable);
  addField("Padding", TypeS32, Offset(mPadding, GuiStackControl));
  endGroup("Stacking");
  Parent::initPersistFields();
}

bool GuiStackControl::onWake()
{
  if (!Parent::onWake())
    return false;
  updatePanes();
  return true;
}

bool GuiStackControl::reorderObject(SimObject *object, SimObject *target)
{
  const bool moved = Parent::reorderObject(object, target);
  if (moved)
    updatePanes();
  return moved;
}

void GuiStackControl::addObject(SimObject *object)
{
  Parent::addObject(object);
  updatePanes();
}

void GuiStackControl::removeObject(SimObject *object)
{
  Parent::removeObject(object);
  updatePanes();
}

void GuiStackControl::childResized(GuiControl *) { updatePanes(); }

void GuiStackControl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  setUpdate();
  // The bounds are set here, held to the minimum extent, and not through Parent::resize. The
  // parent is told before the children are placed, and a redraw is requested on both sides of the
  // change to cover the old area and the new one.
  mBounds.set(newPosition.x, newPosition.y, larger(newExtent.x, mMinExtent.x), larger(newExtent.y, mMinExtent.y));
  if (GuiControl *parent = getParent())
    parent->childResized(this);
  setUpdate();
  updatePanes();
}

void GuiStackControl::updatePanes()
{
  // Placing a child can bring a childResized call, and fitting the stack to its children runs
  // resize; both lead back here. The flag makes those nested calls return at once instead of
  // recursing.
  if (mResizing)
    return;
  mResizing = true;
  const Point2I &ext = getExtent();
  // A Dynamic stack runs along its longer side.
  const bool horizontal = mStackingType == Horizontal || (mStackingType == Dynamic && ext.x > ext.y);
  const bool vertical = mStackingType == Vertical || (mStackingType == Dynamic && ext.y > ext.x);
  if (horizontal) {
    if (mStackHorizSizing == LeftToRight)
      stackFromLeft();
  } else if (vertical) {
    if (mStackVertSizing == TopToBottom)
      stackFromTop();
    else
      stackFromBottom();
  }
  mResizing = false;
}

void GuiStackControl::stackFromTop()
{
  // Hidden children take no room. Children 20 and 30 high with a padding of 4 land at 0 and 24,
  // and y ends at 58, which counts the padding after the last one. The stack then takes that
  // height, but not less than its minimum extent.
  S32 y = 0;
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(i));
    if (!child || !child->isVisible())
      continue;
    const S32 height = child->getExtent().y;
    child->resize(Point2I(0, y), Point2I(getExtent().x, height));
    y += height + mPadding;
  }
  const S32 total = y;
  if (getExtent().y < total)
    resize(getPosition(), Point2I(getExtent().x, total));
  else if (getExtent().y > total)
    resize(getPosition(), Point2I(getExtent().x, larger(mMinExtent.y, total)));
}

// From the bottom edge up: the last child sits at the bottom, each earlier
// one above it; the stack keeps its size.
void GuiStackControl::stackFromBottom()
{
  S32 y = getExtent().y;
  for (S32 i = S32(size()) - 1; i >= 0; i--) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(U32(i)));
    if (!child || !child->isVisible())
      continue;
    const S32 height = child->getExtent().y;
    // In a stack 100 high, children 20 and 30 high with a padding of 4 land at 46 and 70. Children
    // that do not fit get negative positions.
    y -= height;
    child->resize(Point2I(0, y), Point2I(getExtent().x, height));
    y -= mPadding;
  }
}

void GuiStackControl::stackFromLeft()
{
  S32 x = 0;
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(i));
    if (!child || !child->isVisible())
      continue;
    const S32 width = child->getExtent().x;
    child->resize(Point2I(x, 0), Point2I(width, getExtent().y));
    x += width + mPadding;
  }
  // Widths of 40 and 50 with a padding of 4 give positions 0 and 44 and a total of 98. Unlike
  // stackFromTop, this widens the stack but does not narrow it.
  if (getExtent().x < x)
    resize(getPosition(), Point2I(x, getExtent().y));
}

ConsoleMethod(GuiStackControl, updateStack, void, 2, 2, "") { object->updatePanes(); }

// ---- GuiControlArrayControl -------------------------------------------------------------------

void GuiControlArrayControl::initPersistFields()
{
  Parent::initPersistFields();
  addField("colCount", TypeS32, Offset(mCols, GuiControlArrayControl));
  addField("colSizes", TypeS32Vector, Offset(mColumnSizes, GuiControlArrayControl));
  addField("rowSize", TypeS32, Offset(mRowSize, GuiControlArrayControl));
  addField("rowSpacing", TypeS32, Offset(mRowSpacing, GuiControlArrayControl));
  addField("colSpacing", TypeS32, Offset(mColSpacing, GuiControlArrayControl));
}

void GuiControlArrayControl::inspectPostApply()
{
  Parent::inspectPostApply();
  // Resizing to the current bounds reruns the layout with the edited fields.
  resize(getPosition(), getExtent());
}

void GuiControlArrayControl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  // A column count of 0 would make the cell arithmetic below divide by zero.
  if (mCols < 1 || !size())
    return;
  // Columns without a size of their own are empty, at the end of the last
  // one that has.
  Vector<S32> sizes, offsets;
  S32 total = 0;
  bool rest = false;
  for (S32 i = 0; i < mCols; i++) {
    S32 width = 0;
    if (!rest && i < S32(mColumnSizes.size())) {
      width = mColumnSizes[U32(i)];
      // A size of -1 takes what is left: a width of 300 with sizes 100 and -1 and a spacing of 5
      // gives offsets 0 and 105 and widths 100 and 195. Columns after it get a width of 0.
      if (width == -1) {
        width = newExtent.x - total;
        rest = true;
      }
    }
    sizes.push_back(width);
    offsets.push_back(total);
    if (!rest)
      total += width + mColSpacing;
  }
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(i));
    if (!child)
      continue;
    // Cells fill row by row: with 3 columns, child 5 goes to column 2 of row 1. An object that is
    // not a control still uses up its index, so its cell stays empty.
    const U32 column = i % U32(mCols), row = i / U32(mCols);
    child->resize(Point2I(offsets[column], S32(row) * (mRowSize + mRowSpacing)), Point2I(sizes[column], mRowSize));
  }
}

// ---- GuiPaneControl ----------------------------------------------------------------------------------

GuiPaneControl::GuiPaneControl() : mCaption(StringTable->insert("A Pane")), mCaptionID(emptyStringEntry())
{
  mMinExtent.set(10, 10);
  mActive = true;
}

GuiPaneControl::~GuiPaneControl() { mFont.unlock(); }

void GuiPaneControl::initPersistFields()
{
  Parent::initPersistFields();
  addField("caption", TypeString, Offset(mCaption, GuiPaneControl));
  addField("captionID", TypeString, Offset(mCaptionID, GuiPaneControl));
  addField("collapsable", TypeBool, Offset(mCollapsable, GuiPaneControl));
  addField("barBehindText", TypeBool, Offset(mBarBehindText, GuiPaneControl));
}

bool GuiPaneControl::onWake()
{
  if (!Parent::onWake())
    return false;
  mFont = mProfile ? mProfile->mFont : Resource<GFont>();
  if (mCaptionID && *mCaptionID)
    setCaptionIDByName(mCaptionID);
  // The header fits the larger of the first two pieces and is at least as high as the font. The
  // layout, the hit test and the collapsed size all use mThumbSize.y, so they depend on this
  // having run.
  const S32 pieces = mProfile ? mProfile->constructBitmapArray() : 0;
  if (pieces <= 0) {
    mThumbSize.set(20, 20);
  } else {
    const Vector<RectI> &r = mProfile->mBitmapArrayRects;
    const RectI &second = r[pieces > 1 ? 1 : 0];
    mThumbSize.set(larger(r[0].extent.x, second.extent.x), larger(r[0].extent.y, second.extent.y));
  }
  if (GFont *font = mFont)
    mThumbSize.y = larger(mThumbSize.y, S32(font->getHeight()));
  return true;
}

void GuiPaneControl::onSleep()
{
  Parent::onSleep();
  mFont.unlock();
}

void GuiPaneControl::setCaptionIDByName(const char *name)
{
  // The name is that of a console variable holding the number. If it is unset, empty or -1, the
  // caption stays as it is.
  const char *value = Con::getVariable(name);
  const S32 id = value && *value ? dAtoi(value) : -1;
  if (id == -1)
    return;
  mCaptionID = StringTable->insert(name);
  setCaptionID(id);
}

void GuiPaneControl::setCaptionID(S32 id)
{
  char text[16];
  // The table is asked for the number as text. 16 bytes are enough for the longest 32-bit value,
  // 11 characters and the terminator. If no string comes back, the current caption stays.
  dSprintf(text, sizeof(text), "%d", id);
  if (const char *caption = getLangTableString(text))
    mCaption = StringTable->insert(caption);
}

void GuiPaneControl::setCollapsed(bool collapsed)
{
  if (!size() || !mCollapsable)
    return;
  GuiControl *child = dynamic_cast<GuiControl *>(at(0));
  if (mCollapsed && !collapsed) {
    // The flag changes before resize in both directions, because resize places the child only
    // while the pane is open. Set later, the child would not be placed on opening and would be
    // squeezed to nothing on collapsing.
    mCollapsed = false;
    resize(getPosition(), mOriginalExtents);
    if (child)
      child->setVisible(true);
  } else if (!mCollapsed && collapsed) {
    mCollapsed = true;
    // Saved before shrinking. resize keeps the width here current, so a pane of 200 by 150 that is
    // collapsed and then widened to 260 opens again at 260 by 150.
    mOriginalExtents = getExtent();
    resize(getPosition(), Point2I(getExtent().x, mThumbSize.y));
    if (child)
      child->setVisible(false);
  }
}

void GuiPaneControl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  setUpdate();
  mBounds.set(newPosition.x, newPosition.y, larger(newExtent.x, mMinExtent.x), larger(newExtent.y, mMinExtent.y));
  mOriginalExtents.x = newExtent.x;
  if (GuiControl *parent = getParent())
    parent->childResized(this);
  setUpdate();
  if (size() && !mCollapsed) {
    if (GuiControl *child = dynamic_cast<GuiControl *>(at(0)))
      child->resize(Point2I(0, mThumbSize.y), Point2I(newExtent.x, newExtent.y - mThumbSize.y));
  }
}

bool GuiPaneControl::inHeader(const GuiEvent &event) const
{
  return globalToLocalCoord(event.mousePoint).y < mThumbSize.y;
}

void GuiPaneControl::onMouseMove(const GuiEvent &event)
{
  mMouseOver = inHeader(event);
  // While the pane holds the mouse, the pressed state follows the pointer, and onMouseUp toggles
  // only if it is still set.
  if (isMouseLocked())
    mDepressed = mMouseOver;
}

void GuiPaneControl::onMouseEnter(const GuiEvent &)
{
  setUpdate();
  if (isMouseLocked())
    mDepressed = true;
  mMouseOver = true;
}

void GuiPaneControl::onMouseLeave(const GuiEvent &)
{
  setUpdate();
  if (isMouseLocked())
    mDepressed = false;
  mMouseOver = false;
}

void GuiPaneControl::onMouseDown(const GuiEvent &event)
{
  if (!mCollapsable || !inHeader(event))
    return;
  mouseLock();
  mDepressed = true;
  setUpdate();
}

void GuiPaneControl::onMouseUp(const GuiEvent &event)
{
  if (!mActive || !mCollapsable)
    return;
  mouseUnlock();
  setUpdate();
  if (inHeader(event) && mDepressed)
    setCollapsed(!mCollapsed);
}

void GuiPaneControl::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mProfile)
    return;
  const Vector<RectI> &r = mProfile->mBitmapArrayRects;
  const TextureHandle &t = mProfile->mTextureHandle;
  if (r.size() >= 2 && mCollapsable) {
    dglClearBitmapModulation();
    dglDrawBitmapRegion(t, offset, r[mCollapsed ? 0 : 1]);
  }
  GFont *font = mFont;
  const ColorI &color = mMouseOver ? mProfile->fontColorHL() : mProfile->fontColor();
  // Draws the caption beside the state piece and returns what is used as its width, 0 without a
  // font. Called before the bar, it tells where the bar begins; with mBarBehindText it is called
  // afterwards and draws over the bar.
  auto caption = [&]() -> S32 {
    if (!font)
      return 0;
    dglSetBitmapModulation(color.toColorF());
    return S32(dglDrawText(font, Point2I(offset.x + mThumbSize.x, offset.y), mCaption, mProfile->mFontColors));
  };
  const S32 captionWidth = mBarBehindText ? 0 : caption();
  if (r.size() >= 5) {
    dglClearBitmapModulation();
    S32 x = offset.x + mThumbSize.x + captionWidth;
    const S32 top = offset.y + mThumbSize.y / 2 - r[3].extent.y / 2;
    dglDrawBitmapRegion(t, Point2I(x, top), r[2]);
    x += r[2].extent.x;
    // The room between the bar's two ends: a pane 200 wide with a state piece of 20, a caption of
    // 60 and ends of 4 leaves 200 - 84 - 4 = 112. A pane too narrow for it gets the ends alone.
    const S32 middle = getExtent().x - (x - offset.x) - r[4].extent.x;
    if (middle > 0)
      dglDrawBitmapStretchRegion(t, RectI(x, top, middle, r[3].extent.y),
                                 RectI(r[3].point.x + 1, r[3].point.y, r[3].extent.x - 2, r[3].extent.y));
    dglDrawBitmapRegion(t, Point2I(offset.x + getExtent().x - r[4].extent.x, top), r[4]);
  }
  if (mBarBehindText)
    caption();
  if (!mCollapsed)
    renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiPaneControl, setCollapsed, void, 3, 3, "") { object->setCollapsed(dAtob(argv[2])); }
