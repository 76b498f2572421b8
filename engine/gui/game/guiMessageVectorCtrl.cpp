// GuiMessageVectorCtrl: link matching, wrapping, drawing, clicks and the
// attachment to a message vector.
#include "gui/game/guiMessageVectorCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"

// Shows the lines of a MessageVector as wrapped text with clickable links, keeping a LineRecord in
// mLines at the index of the line it describes. The vector drives it: attach registers
// spectatorCallback, and insert and delete notices build or drop records, renumber the rows and
// resize the control. buildLine does the measuring, and onRender and findHit later walk the runs
// it stored. Records hold offsets rather than text, so drawing and hit testing both need the
// vector. attach works only while the control is awake and onSleep detaches, so a control that
// wakes again must be attached again.
IMPLEMENT_CONOBJECT(GuiMessageVectorCtrl);

namespace {

// Scheme names are cut to this many characters before "://" is appended.
constexpr U32 c_maxSchemeLength = 496;

bool endsLink(char c) { return c == 0 || c == '\t' || c == '\n' || c == ' '; }

} // namespace

GuiMessageVectorCtrl::GuiMessageVectorCtrl()
{
  for (StringTableEntry &match : mAllowedMatches)
    match = emptyStringEntry();
}

GuiMessageVectorCtrl::~GuiMessageVectorCtrl()
{
  // Detach first, so the vector is no longer registered to call a view that is being destroyed.
  // Records still left are then freed here, as mLines holds owning pointers.
  if (mMessageVector)
    detach();
  for (LineRecord *line : mLines)
    delete line;
}

void GuiMessageVectorCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("lineSpacing", TypeS32, Offset(mLineSpacing, GuiMessageVectorCtrl));
  addField("lineContinuedIndex", TypeS32, Offset(mLineContinuationIndent, GuiMessageVectorCtrl));
  // Read only in buildLine, so a change affects lines built afterwards and leaves existing records
  // alone.
  addField("allowedMatches", TypeString, Offset(mAllowedMatches, GuiMessageVectorCtrl), MaxMatches);
  addField("matchColor", TypeColorI, Offset(mSpecialColor, GuiMessageVectorCtrl));
  addField("maxColorIndex", TypeS32, Offset(mMaxColorIndex, GuiMessageVectorCtrl));
}

// ---- attachment -------------------------------------------------------------------------------

void GuiMessageVectorCtrl::spectatorCallback(void *spectator, MessageVector::MessageCode code, U32 index)
{
  GuiMessageVectorCtrl *view = static_cast<GuiMessageVectorCtrl *>(spectator);
  switch (code) {
  case MessageVector::LineInserted: view->lineInserted(index); break;
  case MessageVector::LineDeleted: view->lineDeleted(index); break;
  case MessageVector::VectorDeletion: view->vectorDeleted(); break;
  }
}

bool GuiMessageVectorCtrl::attach(MessageVector *vector)
{
  // A sleeping control is refused because rows are measured with the profile's font and onWake is
  // where that font is checked.
  if (!vector || !isAwake())
    return false;
  if (mMessageVector) {
    Con::warnf("GuiMessageVectorCtrl::attach: overriding attachment");
    detach();
  }
  mMessageVector = vector;
  vector->registerSpectator(spectatorCallback, this);
  return true;
}

void GuiMessageVectorCtrl::detach()
{
  if (!mMessageVector) {
    Con::warnf("GuiMessageVectorCtrl: double detach");
    return;
  }
  MessageVector *vector = mMessageVector;
  // The pointer is cleared only after this call, so a callback arriving while unregistering still
  // finds mMessageVector set.
  vector->unregisterSpectator(this);
  mMessageVector = nullptr;
}

// ---- line records -----------------------------------------------------------------------------

S32 GuiMessageVectorCtrl::getRowHeight() const
{
  GFont *font = mProfile ? static_cast<GFont *>(mProfile->mFont) : nullptr;
  return (font ? S32(font->getHeight()) : 0) + mLineSpacing;
}

U32 GuiMessageVectorCtrl::getRowCount() const
{
  U32 rows = 0;
  for (const LineRecord *line : mLines)
    rows += U32(line->rows.size());
  return rows;
}

S32 GuiMessageVectorCtrl::textWidth(const char *text, S32 start, S32 count) const
{
  GFont *font = mProfile ? static_cast<GFont *>(mProfile->mFont) : nullptr;
  // Yields 0 without a font or for an empty range, so callers can pass rows that hold no text.
  return font && count > 0 ? S32(font->getStrNWidthPrecise(reinterpret_cast<const UTF8 *>(text + start), U32(count)))
                           : 0;
}

void GuiMessageVectorCtrl::buildLine(const char *text, LineRecord &record) const
{
  const S32 length = S32(dStrlen(text));

  // Links: searched in a lower-case copy, earliest match first.
  char *lower = dStrdup(text);
  // Lower-casing replaces one char with one char, so offsets found in the copy are valid in the
  // original text too.
  for (char *p = lower; *p; ++p)
    *p = char(dTolower(*p));
  // The 4 extra bytes hold "://" and the terminator: 496 + 3 + 1 = 500.
  char schemes[MaxMatches][c_maxSchemeLength + 4];
  for (U32 m = 0; m < MaxMatches; m++) {
    schemes[m][0] = 0;
    const char *name = mAllowedMatches[m];
    if (!name || !*name)
      continue;
    dStrncpy(schemes[m], name, c_maxSchemeLength);
    schemes[m][c_maxSchemeLength] = 0;
    for (char *p = schemes[m]; *p; ++p)
      *p = char(dTolower(*p));
    dStrcat(schemes[m], "://");
  }
  S32 at = 0;
  while (at < length) {
    S32 best = -1, bestIndex = -1;
    for (U32 m = 0; m < MaxMatches; m++) {
      if (!schemes[m][0])
        continue;
      const char *found = dStrstr(lower + at, schemes[m]);
      // Keeps the match that starts earliest, whichever slot it came from, so specials end up in
      // text order.
      if (found && (best < 0 || found - lower < best)) {
        best = S32(found - lower);
        bestIndex = S32(m);
      }
    }
    if (best < 0)
      break;
    S32 end = best;
    while (!endsLink(text[end]))
      ++end;
    record.specials.push_back(SpecialMarkers{bestIndex, best, end - 1});
    at = end;
  }
  dFree(lower);

  // Rows: pieces between newlines, each broken to the row width.
  const S32 width = getExtent().x;
  S32 pieceStart = 0;
  bool firstRow = true;
  while (true) {
    S32 pieceEnd = pieceStart;
    while (pieceEnd < length && text[pieceEnd] != '\n')
      ++pieceEnd;
    // [pieceStart, pieceEnd) is one piece.
    S32 start = pieceStart;
    // The body runs at least once, so an empty piece still gets a row, marked by an end of -1. An
    // empty message therefore has one row, and "a\n" has two.
    do {
      // Only the very first row of the message gets the full width; rows after a newline are
      // indented like wrapped ones, and onRender and findHit place them the same way.
      const S32 limit = firstRow ? width : width - mLineContinuationIndent;
      firstRow = false;
      S32 count = pieceEnd - start;
      if (count > 0 && textWidth(text, start, count) > limit) {
        S32 fit = 0;
        while (fit < count && textWidth(text, start, fit + 1) <= limit)
          ++fit;
        S32 cut = fit;
        // Steps back from the last character that fits to a space, which stays at the end of its
        // row. If "hello world" has room for 8 characters, back stops at 5, cut becomes 6, and the
        // next row starts at "world". A word with no space before it is cut at fit.
        S32 back = start + fit - 1;
        while (back > start && text[back] != ' ' && text[back] != '\t')
          --back;
        if (back > start && text[back] == ' ')
          cut = back - start + 1;
        // Even one character can be wider than the limit; taking it anyway keeps start moving, or
        // the loop would never end.
        if (cut <= 0)
          cut = 1; // never an empty row inside a piece
        count = cut;
      }
      record.rows.push_back(LineWrapping{start, count > 0 ? start + count - 1 : -1});
      start += count;
    } while (start < pieceEnd);
    if (pieceEnd >= length)
      break;
    pieceStart = pieceEnd + 1;
  }

  // Runs: each row split where link matches begin and end.
  for (const LineWrapping &row : record.rows) {
    Vector<TextElement> runs;
    if (row.end >= row.start) {
      S32 pos = row.start;
      while (pos <= row.end) {
        S32 link = -1;
        S32 runEnd = row.end;
        for (U32 s = 0; s < U32(record.specials.size()); s++) {
          const SpecialMarkers &m = record.specials[s];
          // A run inside a link stops at the link's end or the row's end. A link broken over two
          // rows gives a run in each, both with the same index into specials.
          if (m.start <= pos && m.end >= pos) {
            link = S32(s);
            runEnd = m.end < row.end ? m.end : row.end;
            break;
          }
          if (m.start > pos && m.start - 1 < runEnd)
            runEnd = m.start - 1;
        }
        runs.push_back(TextElement{pos, runEnd, link});
        pos = runEnd + 1;
      }
    }
    // Pushed even when empty, so runs and rows keep matching indexes.
    record.runs.push_back(runs);
  }
}

void GuiMessageVectorCtrl::sumRows()
{
  S32 rows = 0;
  for (LineRecord *line : mLines) {
    // Rows are numbered across the whole control, so this must run after every insert or delete: a
    // change in one record shifts all the later ones.
    line->firstRow = rows;
    rows += S32(line->rows.size());
  }
}

void GuiMessageVectorCtrl::resizeToRows()
{
  const S32 rows = S32(getRowCount());
  // The height never drops below one row, even with no lines.
  Parent::resize(getPosition(), Point2I(getExtent().x, (rows < 1 ? 1 : rows) * getRowHeight()));
}

void GuiMessageVectorCtrl::lineInserted(U32 index)
{
  GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent());
  // Must be read before the control grows. With a height of 100, a view of 40 at position 60 is at
  // the bottom; after growing to 114 it would no longer look so, and new messages would stop
  // scrolling into view.
  const bool atBottom =
      scroll && scroll->getChildRelPos().y + scroll->getContentExtent().y >= getExtent().y;
  LineRecord *record = new LineRecord;
  buildLine(mMessageVector->getLine(index).message, *record);
  mLines.insert(index, record);
  sumRows();
  resizeToRows();
  if (atBottom)
    scroll->scrollTo(scroll->getChildRelPos().x, 0x3fffffff);
}

void GuiMessageVectorCtrl::lineDeleted(U32 index)
{
  if (index >= U32(mLines.size()))
    return;
  delete mLines[index];
  mLines.erase(index);
  sumRows();
  resizeToRows();
}

void GuiMessageVectorCtrl::vectorDeleted()
{
  // No unregistering here, since the vector itself is going away. Clearing the pointer keeps
  // onSleep and the destructor from detaching from it later.
  mMessageVector = nullptr;
  for (LineRecord *line : mLines)
    delete line;
  mLines.clear();
  Parent::resize(getPosition(), Point2I(getExtent().x, getRowHeight()));
}

// ---- waking, drawing, clicks ------------------------------------------------------------------

bool GuiMessageVectorCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  if (!mProfile || !mProfile->mFont)
    return false;
  return true;
}

void GuiMessageVectorCtrl::onSleep()
{
  if (mMessageVector)
    detach();
  Parent::onSleep();
}

void GuiMessageVectorCtrl::parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent)
{
  Parent::parentResized(oldParentExtent, newParentExtent);
  // Row breaks are worked out only in buildLine, so a new width calls for a fresh attachment. The
  // local copy is needed because detach clears the member.
  if (MessageVector *vector = mMessageVector) {
    detach();
    attach(vector);
  }
}

void GuiMessageVectorCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  Parent::onRender(offset, updateRect);
  GFont *font = mProfile ? static_cast<GFont *>(mProfile->mFont) : nullptr;
  if (!mMessageVector || !font)
    return;
  const S32 rowHeight = getRowHeight();
  for (U32 l = 0; l < U32(mLines.size()); l++) {
    const LineRecord &line = *mLines[l];
    const char *text = mMessageVector->getLine(l).message;
    // Set once per message, so a color change inside one message can't carry over into the next.
    ColorF color = mProfile->fontColor().toColorF();
    for (U32 r = 0; r < U32(line.rows.size()); r++) {
      const S32 y = offset.y + (line.firstRow + S32(r)) * rowHeight;
      // Rows wholly above or below the update rectangle are skipped before any text is measured.
      if (y + rowHeight < updateRect.point.y || y > updateRect.point.y + updateRect.extent.y)
        continue;
      S32 x = offset.x + (r == 0 ? 0 : mLineContinuationIndent);
      for (const TextElement &run : line.runs[r]) {
        const U32 count = U32(run.end - run.start + 1);
        const UTF8 *at = reinterpret_cast<const UTF8 *>(text + run.start);
        const S32 width = textWidth(text, run.start, S32(count));
        if (run.specialReference < 0) {
          dglSetBitmapModulation(color);
          dglDrawTextN(font, Point2I(x, y), at, count, mProfile->mFontColors, U32(mMaxColorIndex));
          // Reads back the color the draw left behind, so the next plain run continues with it
          // even when a link in mSpecialColor comes between.
          dglGetBitmapModulationF(&color);
        } else {
          dglSetBitmapModulation(mSpecialColor.toColorF());
          dglDrawTextN(font, Point2I(x, y), at, count);
          const S32 lineY = y + S32(font->getBaseline()) + 1;
          dglDrawLine(x, lineY, x + width, lineY, mSpecialColor);
        }
        x += width;
      }
    }
  }
  dglClearBitmapModulation();
}

bool GuiMessageVectorCtrl::findHit(const Point2I &local, S32 &lineIndex, S32 &link) const
{
  lineIndex = link = -1;
  const S32 rowHeight = getRowHeight();
  if (local.x < 0 || local.y < 0 || local.x >= getExtent().x || local.y >= getExtent().y || mLines.empty() ||
      rowHeight <= 0 || !mMessageVector)
    return false;
  const S32 row = local.y / rowHeight;
  S32 l = 0;
  for (U32 i = 0; i < U32(mLines.size()); i++)
    if (mLines[i]->firstRow <= row)
      l = S32(i);
  const LineRecord &line = *mLines[U32(l)];
  const S32 r = row - line.firstRow;
  if (r >= S32(line.rows.size()))
    return false;
  S32 x = 0;
  if (r > 0) {
    if (local.x < mLineContinuationIndent)
      return false;
    x = mLineContinuationIndent;
  }
  const char *text = mMessageVector->getLine(U32(l)).message;
  for (const TextElement &run : line.runs[U32(r)]) {
    const S32 width = textWidth(text, run.start, run.end - run.start + 1);
    // Adds up widths in the same order as onRender, so hits match what is drawn. Plain text also
    // returns true, with link left at -1; space past the last run returns false.
    if (local.x < x + width) {
      lineIndex = l;
      link = run.specialReference;
      return true;
    }
    x += width;
  }
  return false;
}

void GuiMessageVectorCtrl::onMouseDown(const GuiEvent &event)
{
  mouseLock();
  mMouseDown = true;
  // The result can be ignored because findHit resets both outputs to -1 before testing.
  findHit(globalToLocalCoord(event.mousePoint), mMouseLine, mMouseLink);
}

void GuiMessageVectorCtrl::onMouseUp(const GuiEvent &event)
{
  mouseUnlock();
  S32 line = -1, link = -1;
  findHit(globalToLocalCoord(event.mousePoint), line, link);
  // A click counts only if press and release hit the same link. Both rows of a wrapped link share
  // an index, so pressing on one and releasing on the other still works.
  if (mMouseDown && line == mMouseLine && link == mMouseLink && link != -1 && mMessageVector &&
      U32(line) < mMessageVector->getNumLines()) {
    // Uses the whole marker rather than the run under the mouse, so a wrapped link reaches the
    // script complete, and in its original letter case.
    const SpecialMarkers &m = mLines[U32(line)]->specials[U32(link)];
    const char *text = mMessageVector->getLine(U32(line)).message;
    const U32 count = U32(m.end - m.start + 1);
    char *word = static_cast<char *>(dMalloc(count + 1));
    dStrncpy(word, text + m.start, count);
    // dStrncpy adds no terminator when it copies the full count, hence the extra byte and this
    // line.
    word[count] = 0;
    scriptCallback(2, "urlClickCallback", word);
    dFree(word);
  }
  mMouseDown = false;
  mMouseLine = mMouseLink = -1;
}

// ---- script methods ---------------------------------------------------------------------------

ConsoleMethod(GuiMessageVectorCtrl, attach, bool, 3, 3, "(messageVector)")
{
  // The cast gives null both for an unknown name and for an object of another type, so the two
  // cases report the same error.
  MessageVector *vector = dynamic_cast<MessageVector *>(Sim::findObject(argv[2]));
  if (!vector) {
    Con::errorf("Could not find MessageVector: %s", argv[2]);
    return false;
  }
  return object->attach(vector);
}
ConsoleMethod(GuiMessageVectorCtrl, detach, void, 2, 2, "") { object->detach(); }
