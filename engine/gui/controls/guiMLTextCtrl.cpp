// GuiMLTextCtrl: text storage, drawing, mouse selection, links, copying,
// scrolling and the script interface. The layout is guiMLTextLayout.cpp.
#include "gui/controls/guiMLTextCtrl.h"

#include "audio/audioDataBlock.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformInput.h"

// Holds marked-up text and shows its laid-out form, with links, selection by mouse and copying.
// Text changes go into mTextBuffer and set mDirty; reflow then rebuilds the lines and atoms,
// either before the next drawing or when a mouse position has to be looked up. Drawing, hit tests
// and cursor placement walk those lists, whose entries refer back to the buffer by index.
// Positions count UTF-16 units, not bytes, and mSelectionEnd is the last selected unit, so code
// that needs an exclusive end adds one. A press either follows a link, ending in the script's
// onURL, or starts a selection, and mHitURL tells the two apart until release.
IMPLEMENT_CONOBJECT(GuiMLTextCtrl);

namespace {
// The two rectangles share a pixel.
bool meets(const RectI &a, const RectI &b)
{
  // The comparisons are strict, so rectangles that only touch don't meet: one covering 0 to 10 and
  // one starting at 10 give false.
  return a.point.x < b.point.x + b.extent.x && b.point.x < a.point.x + a.extent.x && a.point.y < b.point.y + b.extent.y &&
         b.point.y < a.point.y + a.extent.y;
}
} // namespace

GuiMLTextCtrl::GuiMLTextCtrl() : mViewChunker(DataChunker::ChunkSize), mResourceChunker(DataChunker::ChunkSize)
{
  mActive = true;
  mInitialText = emptyStringEntry();
  // The default sound is looked up by name and stays null if there is no such object or it is of
  // another type.
  mDeniedSound = dynamic_cast<AudioProfile *>(Sim::findObject("InputDeniedSound"));
}

GuiMLTextCtrl::~GuiMLTextCtrl()
{
  mSelectionActive = false;
  mCursorPosition = 0;
  freeLineBuffers();
  freeResources();
}

void GuiMLTextCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("lineSpacing", TypeS32, Offset(mLineSpacingPixels, GuiMLTextCtrl));
  addField("allowColorChars", TypeBool, Offset(mAllowColorChars, GuiMLTextCtrl));
  addField("maxChars", TypeS32, Offset(mMaxBufferSize, GuiMLTextCtrl));
  addField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, GuiMLTextCtrl));
  addField("text", TypeCaseString, Offset(mInitialText, GuiMLTextCtrl));
}

bool GuiMLTextCtrl::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Text that was set before registration wins; the "text" field only fills an empty buffer.
  if (mTextBuffer.length() == 0 && mInitialText && *mInitialText)
    setText(mInitialText, dStrlen(mInitialText));
  mDeniedWatch.update(this, mDeniedSound);
  return true;
}

void GuiMLTextCtrl::onStaticModified(const char *slotName)
{
  Parent::onStaticModified(slotName);
  // Before registration nothing is done here, because onAdd brings the watch up to date once the
  // fields are set.
  if (isProperlyAdded())
    mDeniedWatch.update(this, mDeniedSound);
}

void GuiMLTextCtrl::onDeleteNotify(SimObject *object)
{
  mDeniedWatch.forget(object, mDeniedSound);
  Parent::onDeleteNotify(object);
}

void GuiMLTextCtrl::inspectPostApply()
{
  Parent::inspectPostApply();
  // Applying the inspector replaces the current text with the field's, but an empty field leaves
  // the text alone.
  if (mInitialText && *mInitialText)
    setText(mInitialText, dStrlen(mInitialText));
}

void GuiMLTextCtrl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
}

void GuiMLTextCtrl::parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent)
{
  Parent::parentResized(oldParentExtent, newParentExtent);
  // Line breaks can depend on the width, so the layout is only marked stale here and rebuilt when
  // next needed.
  mDirty = true;
}

bool GuiMLTextCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  mDirty = true;
  return true;
}

void GuiMLTextCtrl::onSleep()
{
  // A sleeping control keeps no layout or resources. The dirty flag makes sure that they are
  // rebuilt before they are used again.
  freeLineBuffers();
  freeResources();
  mDirty = true;
  Parent::onSleep();
}

void GuiMLTextCtrl::onPreRender()
{
  // Edits only set the flag, so several changes within one frame cost a single layout.
  if (mDirty)
    reflow();
}

// ---- text -------------------------------------------------------------------------------------

void GuiMLTextCtrl::setText(const char *text, U32 length)
{
  if (!text)
    text = "";
  // The limit counts bytes: with a maximum of 5, "abcdefgh" is stored as "abcde". A negative
  // maximum becomes a huge unsigned number here, so nothing is cut.
  if (length > U32(mMaxBufferSize))
    length = U32(mMaxBufferSize);
  // The caller's length may stop short of the end of its string, so the part is copied and given
  // its own terminator.
  char *copy = static_cast<char *>(dMalloc(length + 1));
  dStrncpy(copy, text, length);
  copy[length] = 0;
  mTextBuffer.set(reinterpret_cast<const UTF8 *>(copy));
  dFree(copy);
  // Cursor and selection are indices into the old text and would mean nothing in the new one.
  mCursorPosition = 0;
  mSelectionActive = false;
  mDirty = true;
  scrollToTop();
}

void GuiMLTextCtrl::addText(const char *text, bool reformat)
{
  // A piece that isn't shorter than the maximum is dropped whole, not cut.
  if (!text || dStrlen(text) >= U32(mMaxBufferSize))
    return;
  mTextBuffer.append(StringBuffer(reinterpret_cast<const UTF8 *>(text)));
  // Without reformat the text is stored but the layout isn't marked stale, so a caller can add
  // several pieces and pay for one layout with the last.
  if (reformat) {
    mCursorPosition = 0;
    mSelectionActive = false;
    mDirty = true;
    scrollToTop();
  }
}

// Returns true when the cursor lands at either end and false when it lies inside. With ten units,
// -3 gives 0 and true, 4 gives 4 and false, and 10 gives 10 and true.
bool GuiMLTextCtrl::setCursorPosition(S32 position)
{
  if (position < 0) {
    mCursorPosition = 0;
    return true;
  }
  if (U32(position) >= mTextBuffer.length()) {
    mCursorPosition = mTextBuffer.length();
    return true;
  }
  mCursorPosition = U32(position);
  return false;
}

char *GuiMLTextCtrl::getTextUTF8() const
{
  // One UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for its
  // two units, so three per unit plus the terminator is enough. The caller must release the block
  // with dFree.
  const U32 size = mTextBuffer.length() * 3 + 1;
  char *out = static_cast<char *>(dMalloc(size));
  mTextBuffer.getUTF8(reinterpret_cast<UTF8 *>(out), size);
  return out;
}

const char *GuiMLTextCtrl::getScriptValue()
{
  if (mTextBuffer.length() == 0)
    return "";
  char *text = getTextUTF8();
  // The script gets a console return buffer, so the temporary block can be freed here.
  char *result = Con::getReturnBuffer(dStrlen(text) + 1);
  dStrcpy(result, text);
  dFree(text);
  return result;
}

void GuiMLTextCtrl::setScriptValue(const char *value) { setText(value, value ? dStrlen(value) : 0); }

void GuiMLTextCtrl::setSelection(U32 first, U32 last)
{
  // Both ends are included: 2 and 4 select three units. The values are stored as given, so the
  // caller must pass them in order and inside the text.
  mSelectionActive = true;
  mSelectionStart = first;
  mSelectionEnd = last;
}

void GuiMLTextCtrl::insertChars(const char *text, U32 length, U32 position)
{
  char *copy = static_cast<char *>(dMalloc(length + 1));
  dStrncpy(copy, text, length);
  copy[length] = 0;
  const StringBuffer inserted(reinterpret_cast<const UTF8 *>(copy));
  dFree(copy);
  mTextBuffer.insert(position, inserted);
  // A cursor at or after the insertion point moves along with its text. The shift uses the
  // converted length, since an accented letter can take two bytes but only one unit.
  if (mCursorPosition >= position)
    mCursorPosition += inserted.length();
  mDirty = true;
}

void GuiMLTextCtrl::deleteChars(U32 start, U32 end)
{
  // The end is exclusive: 2 and 5 remove three units. An empty or reversed range removes nothing.
  if (end > start)
    mTextBuffer.cut(start, end - start);
  mDirty = true;
}

void GuiMLTextCtrl::deleteSelection()
{
  if (!mSelectionActive)
    return;
  mSelectionActive = false;
  // Turns the inclusive selection end into the exclusive one deleteChars expects: a selection of 2
  // to 4 becomes 2 and 5. The cursor then goes to where the text was.
  deleteChars(mSelectionStart, mSelectionEnd + 1);
  mCursorPosition = mSelectionStart;
}

void GuiMLTextCtrl::copyToClipboard(U32 start, U32 end)
{
  if (end < start)
    return;
  // Both ends are included here too, so equal values copy one unit.
  const StringBuffer part = mTextBuffer.copyRange(start, end - start + 1);
  const U32 size = part.length() * 3 + 1;
  char *out = static_cast<char *>(dMalloc(size));
  part.getUTF8(reinterpret_cast<UTF8 *>(out), size);
  Platform::setClipboard(out);
  dFree(out);
}

// ---- positions --------------------------------------------------------------------------------

const GuiMLTextCtrl::Line *GuiMLTextCtrl::cursorLine() const
{
  const Line *last = nullptr;
  for (const Line *l = mLineList; l; l = l->next) {
    // A cursor exactly at the end of a line belongs to that line, not to the start of the next.
    // Past all lines the last one is returned, and without a layout null.
    if (l->textStart + l->len >= mCursorPosition)
      return l;
    last = l;
  }
  return last;
}

void GuiMLTextCtrl::getCursorPositionAndColor(Point2I &cursorTop, Point2I &cursorBottom, ColorI &color)
{
  color = mProfile ? mProfile->mCursorColor : ColorI(0, 0, 0, 255);
  const Line *line = cursorLine();
  // Without any line the cursor stands at the origin, one font height tall.
  if (!line) {
    GFont *font = mProfile ? static_cast<GFont *>(mProfile->mFont) : nullptr;
    cursorTop.set(0, 0);
    cursorBottom.set(0, font ? S32(font->getHeight()) : 0);
    return;
  }
  S32 x = 0;
  for (const Atom *a = line->atomList; a; a = a->next) {
    // The cursor lies in a gap before this atom, for example inside mark-up that isn't drawn, so
    // it takes the atom's left edge.
    if (mCursorPosition < a->textStart) {
      x = a->xStart;
      break;
    }
    if (mCursorPosition < a->textStart + a->len) {
      // For an atom at x 40 starting at unit 10, a cursor at 13 stands at 40 plus the width of
      // units 10 to 12.
      x = a->xStart + textWidth(a->style->font->fontRes, a->textStart, mCursorPosition - a->textStart);
      color = a->style->color;
      break;
    }
    // Kept in case no later atom applies: the cursor then stands at the right edge of the last
    // atom.
    x = a->xStart + a->width;
  }
  cursorTop.set(x, line->y);
  cursorBottom.set(x, line->y + line->height);
}

S32 GuiMLTextCtrl::getTextPosition(const Point2I &local)
{
  // The line list is out of date after an edit, so it has to be rebuilt before it is searched.
  if (mDirty)
    reflow();
  for (const Line *l = mLineList; l; l = l->next) {
    // Maps a point to the nearest sensible index: the line's start when the point is above it, the
    // atom's start in a gap, and the line's end when it is to the right of all atoms.
    if (local.y < l->y)
      return S32(l->textStart);
    if (local.y >= l->y + l->height)
      continue;
    for (const Atom *a = l->atomList; a; a = a->next) {
      if (local.x < a->xStart)
        return S32(a->textStart);
      if (local.x < a->xStart + a->width)
        return S32(a->textStart + fitText(a->style->font->fontRes, a->textStart, a->len, local.x - a->xStart, false));
    }
    return S32(l->textStart + l->len);
  }
  // Below the last line the result is the last unit, which is -1 for empty text, so callers pass
  // the result through clampIndex.
  return S32(mTextBuffer.length()) - 1;
}

GuiMLTextCtrl::Atom *GuiMLTextCtrl::findHitAtom(const Point2I &local)
{
  if (mDirty)
    reflow();
  for (Line *l = mLineList; l; l = l->next)
    for (Atom *a = l->atomList; a; a = a->next)
      if (local.x >= a->xStart && local.x < a->xStart + a->width && local.y >= a->yStart &&
          local.y < a->yStart + S32(a->baseLine + a->descent))
        return a;
  return nullptr;
}

// ---- scrolling --------------------------------------------------------------------------------

void GuiMLTextCtrl::scrollToTag(U32 id)
{
  GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent());
  if (!scroll)
    return;
  // The first tag with this id wins. The warning is given only when there is a scroll control and
  // no tag matched.
  for (const LineTag *t = mTagList; t; t = t->next) {
    if (t->id == id) {
      scroll->scrollRectVisible(RectI(0, t->y, 1, 1));
      return;
    }
  }
  Con::warnf("GuiMLTextCtrl::scrollToTag - tag id %d not found!", S32(id));
}

void GuiMLTextCtrl::scrollToTop()
{
  if (GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent()))
    scroll->scrollRectVisible(RectI(0, 0, 0, 0));
}

void GuiMLTextCtrl::scrollToBottom()
{
  if (GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent()))
    scroll->scrollRectVisible(RectI(0, getPosition().y + getExtent().y, 1, 1));
}

void GuiMLTextCtrl::ensureCursorOnScreen()
{
  GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent());
  if (!scroll)
    return;
  Point2I top, bottom;
  ColorI color;
  getCursorPositionAndColor(top, bottom, color);
  // The rectangle spans the full height of the cursor's line, so the scroll control brings the
  // whole line into view and not just its top.
  scroll->scrollRectVisible(RectI(top.x, top.y, 1, bottom.y - top.y));
}

// ---- drawing ----------------------------------------------------------------------------------

void GuiMLTextCtrl::drawAtomText(bool selected, U32 start, U32 end, Atom *atom, Line *line, Point2I offset)
{
  GFont *font = atom->style->font->fontRes;
  const UTF16 *text = mTextBuffer.getPtr() + start;
  const U32 n = end - start;
  // A piece that starts inside the atom is shifted by the width of the text before it. For an atom
  // at unit 100 and a start of 104, that is the width of four units.
  const S32 x = offset.x + atom->xStart + textWidth(font, atom->textStart, start - atom->textStart);
  const S32 y = offset.y + atom->yStart;
  const S32 width = textWidth(font, start, n);
  const ColorI *table = mAllowColorChars ? mProfile->mFontColors : nullptr;
  ColorI color = atom->url ? (atom->url->mouseDown ? atom->style->linkColorHL : atom->style->linkColor)
                           : atom->style->color;
  // The dots belong only to the piece that reaches the atom's end; otherwise a clipped atom split
  // by the selection would show them more than once.
  const bool dotsAfter = atom->isClipped && end == atom->textStart + atom->len;
  if (selected) {
    // The highlight takes the line's height rather than the atom's, so a selection across
    // different font sizes forms one even band.
    dglDrawRectFill(RectI(x, offset.y + line->y, width + 1, line->height + 1), mProfile->mFillColorHL);
    dglSetBitmapModulation(mProfile->fontColorHL().toColorF());
    dglDrawText16(font, Point2I(x, y), text, n, table);
    if (dotsAfter)
      dglDrawText(font, Point2I(x + width, y), reinterpret_cast<const UTF8 *>("..."));
  } else {
    if (atom->style->shadowOffset.x || atom->style->shadowOffset.y) {
      ColorI shadow = atom->style->shadowColor;
      // Works on a copy, so fading doesn't alter the shared style. An alpha of 200 at mAlpha 0.5
      // is drawn as 100.
      shadow.alpha = U8(F32(shadow.alpha) * mAlpha);
      dglSetBitmapModulation(shadow.toColorF());
      const Point2I at(x + atom->style->shadowOffset.x, y + atom->style->shadowOffset.y);
      dglDrawText16(font, at, text, n, table);
      if (dotsAfter)
        dglDrawText(font, Point2I(at.x + width, at.y), reinterpret_cast<const UTF8 *>("..."));
    }
    ColorI drawn = color;
    drawn.alpha = U8(F32(drawn.alpha) * mAlpha);
    dglSetBitmapModulation(drawn.toColorF());
    dglDrawText16(font, Point2I(x, y), text, n, table);
    if (dotsAfter)
      dglDrawText(font, Point2I(x + width, y), reinterpret_cast<const UTF8 *>("..."));
  }
  if (atom->url && !atom->url->noUnderline) {
    const S32 lineY = y + S32(atom->baseLine) + 2;
    dglDrawLine(x, lineY, x + width, lineY, color);
  }
}

void GuiMLTextCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  Parent::onRender(offset, updateRect);
  // Bitmaps are drawn before the text, so words that overlap them stay readable on top.
  for (BitmapRef *b = mBitmapList; b; b = b->next) {
    const RectI r(offset.x + b->x, offset.y + b->y, b->width, b->height);
    if (meets(r, updateRect)) {
      dglClearBitmapModulation();
      dglDrawBitmap(b->bitmap->bitmapHandle, r.point);
    }
  }
  for (Line *l = mLineList; l; l = l->next) {
    const RectI band(offset.x, offset.y + l->y, getExtent().x, l->height);
    if (!meets(band, updateRect))
      continue;
    if (l->divStyle)
      dglDrawRectFill(band, mProfile->mFillColorHL);
    for (Atom *a = l->atomList; a; a = a->next) {
      const U32 start = a->textStart, end = a->textStart + a->len;
      // Adding one to the inclusive end lets it be compared with the atom's exclusive end. Atoms
      // outside the selection are drawn in one piece.
      if (!mSelectionActive || mSelectionEnd + 1 <= start || mSelectionStart >= end) {
        drawAtomText(false, start, end, a, l, offset);
        continue;
      }
      // Splits a partly selected atom into up to three pieces. Units 10 to 20 with a selection of
      // 13 to 15 are drawn as 10 to 13, 13 to 16 highlighted, and 16 to 20.
      const U32 selStart = mSelectionStart > start ? mSelectionStart : start;
      const U32 selEnd = mSelectionEnd + 1 < end ? mSelectionEnd + 1 : end;
      if (selStart > start)
        drawAtomText(false, start, selStart, a, l, offset);
      drawAtomText(true, selStart, selEnd, a, l, offset);
      if (selEnd < end)
        drawAtomText(false, selEnd, end, a, l, offset);
    }
  }
  // Resets the tint left by the text, which would otherwise colour bitmaps drawn later.
  dglClearBitmapModulation();
}

// ---- mouse and keys ---------------------------------------------------------------------------

static S32 clampIndex(S32 index, U32 length) { return index < 0 ? 0 : (U32(index) > length ? S32(length) : index); }

void GuiMLTextCtrl::onMouseDown(const GuiEvent &event)
{
  if (!mActive)
    return;
  const Point2I local = globalToLocalCoord(event.mousePoint);
  Atom *hit = findHitAtom(local);
  // Links react only outside edit mode; in an editing control the same press just places the
  // selection anchor.
  if (hit && !mIsEditCtrl) {
    mouseLock();
    mHitURL = hit->url;
    if (mHitURL)
      mHitURL->mouseDown = true;
  }
  setFirstResponderSelf();
  mouseLock();
  mSelectionActive = false;
  mSelectionAnchor = U32(clampIndex(getTextPosition(local), mTextBuffer.length()));
  // Keeps the point of the press, so that onMouseUp can tell a click from a short drag.
  mSelectionAnchorDropped = event.mousePoint;
  setUpdate();
}

void GuiMLTextCtrl::onMouseDragged(const GuiEvent &event)
{
  GuiCanvas *root = getRoot();
  if (!mActive || !root || root->getMouseLockedControl() != this)
    return;
  const Point2I local = globalToLocalCoord(event.mousePoint);
  if (mHitURL) {
    Atom *hit = findHitAtom(local);
    // While a link is held, dragging off it removes the pressed look and dragging back restores
    // it; no selection starts.
    mHitURL->mouseDown = hit && hit->url == mHitURL;
    setUpdate();
    return;
  }
  const U32 index = U32(clampIndex(getTextPosition(local), mTextBuffer.length()));
  if (index == mSelectionAnchor) {
    mSelectionActive = false;
  } else {
    mSelectionActive = true;
    // The anchor may be on either side of the pointer. From anchor 5, index 9 selects 5 to 8 and
    // index 2 selects 2 to 4; equal positions were handled above, so subtracting one can't go
    // below zero.
    mSelectionStart = index < mSelectionAnchor ? index : mSelectionAnchor;
    mSelectionEnd = (index < mSelectionAnchor ? mSelectionAnchor : index) - 1;
  }
  mCursorPosition = index;
  mDirty = true;
  setUpdate();
}

void GuiMLTextCtrl::onMouseUp(const GuiEvent &event)
{
  GuiCanvas *root = getRoot();
  if (!mActive || !root || root->getMouseLockedControl() != this)
    return;
  mouseUnlock();
  const Point2I local = globalToLocalCoord(event.mousePoint);
  if (mHitURL) {
    Atom *hit = findHitAtom(local);
    URL *url = mHitURL;
    url->mouseDown = false;
    mHitURL = nullptr;
    // The link counts only when the button is released over the same link it was pressed on.
    if (hit && hit->url == url) {
      // Room for three UTF-8 bytes per unit of the longest tag, plus the terminator. The script
      // gets this local copy, and mHitURL is already cleared, so the handler may replace the text.
      char target[MaxTagLength * 3 + 1];
      const StringBuffer part = mTextBuffer.copyRange(url->textStart, url->len);
      part.getUTF8(reinterpret_cast<UTF8 *>(target), sizeof(target));
      scriptCallback(2, "onURL", target);
    }
    setUpdate();
    return;
  }
  const Point2I d = event.mousePoint - mSelectionAnchorDropped;
  // A move of less than three pixels counts as a click and drops the selection: 2 across and 2
  // down gives 8 and is a click, while 3 across gives 9 and keeps it.
  if (d.x * d.x + d.y * d.y < 9)
    mSelectionActive = false;
  mCursorPosition = U32(clampIndex(getTextPosition(local), mTextBuffer.length()));
  setUpdate();
}

bool GuiMLTextCtrl::onKeyDown(const GuiEvent &event)
{
  if ((event.modifier & 12) && event.keyCode == KeyCode::LetterA + ('c' - 'a')) {
    if (mSelectionActive) {
      copyToClipboard(mSelectionStart, mSelectionEnd);
      setUpdate();
    }
    // The key is consumed even when nothing is selected, so it doesn't go on to the parent class.
    return true;
  }
  return Parent::onKeyDown(event);
}

// ---- script interface -------------------------------------------------------------------------

ConsoleMethod(GuiMLTextCtrl, setText, void, 3, 3, "(text)") { object->setText(argv[2], dStrlen(argv[2])); }
ConsoleMethod(GuiMLTextCtrl, getText, const char *, 2, 2, "") { return object->getScriptValue(); }
ConsoleMethod(GuiMLTextCtrl, addText, void, 4, 4, "(text, reformat)") { object->addText(argv[2], dAtob(argv[3])); }
ConsoleMethod(GuiMLTextCtrl, setCursorPosition, bool, 3, 3, "(position)")
{
  return object->setCursorPosition(dAtoi(argv[2]));
}
ConsoleMethod(GuiMLTextCtrl, scrollToTag, void, 3, 3, "(tagId)") { object->scrollToTag(U32(dAtoi(argv[2]))); }
ConsoleMethod(GuiMLTextCtrl, scrollToTop, void, 2, 2, "") { object->scrollToTop(); }
ConsoleMethod(GuiMLTextCtrl, scrollToBottom, void, 2, 2, "") { object->scrollToBottom(); }
ConsoleMethod(GuiMLTextCtrl, forceReflow, void, 2, 2, "")
{
  // A sleeping control has released its layout and resources, so a reflow is refused until it
  // wakes.
  if (!object->isAwake())
    Con::errorf("GuiMLTextCtrl::forceReflow can only be called on visible controls.");
  else
    object->reflow();
}
ConsoleMethod(GuiMLTextCtrl, setAlpha, void, 3, 3, "(alpha)") { object->setAlpha(dAtof(argv[2])); }

// Stripped whole, however long: remote text (chat) loses only its mark-up.
ConsoleFunction(StripMLControlChars, const char *, 2, 2, "(string)")
{
  char *result = Con::getReturnBuffer(dStrlen(argv[1]) + 1);
  dStrcpy(result, argv[1]);
  // Strips in place on the copy, so the script's own argument stays unchanged.
  GuiMLTextCtrl::stripControlChars(result);
  return result;
}
