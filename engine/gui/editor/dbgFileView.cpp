/*
 * Shows a text file as rows with break markers, an arrow at the debugger's line and a highlighted
 * span, and reports clicks and hovered variables to script. open fills mFileView, and the break
 * flags live in those lines, so they are set after it. Line numbers from script count from 1, rows
 * and cells from 0. mBlockStart and mBlockEnd hold a character span in the selected row, its end
 * excluded: the search and the mouse handlers write it and onRenderCell draws it, with a start of
 * -1 meaning the whole row.
 */
#include "gui/editor/dbgFileView.h"

#include <algorithm>
#include <cctype>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiCanvas.h"

IMPLEMENT_CONOBJECT(DbgFileView);

namespace {
// Characters of a variable name after its "$" or "%".
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
// Only this much of a line is measured for the character under the mouse.
const U32 kMeasuredLength = 511;
} // namespace

// The pointer goes into mFileView and holds only until open refills it. With 10 lines, 1 gives
// element 0 and 10 gives element 9; 0 and 11 give null, which the break setters ignore.
DbgFileView::Line *DbgFileView::lineAt(S32 line)
{
  return line >= 1 && line <= S32(mFileView.size()) ? &mFileView[U32(line - 1)] : nullptr;
}

// The grid is one column with a row per line, as wide as the longest line plus the space left of
// the text. The sizes come from the profile's font, so this has to run again when the lines or the
// font change.
void DbgFileView::adjustCellSize()
{
  GFont *font = mProfile ? mProfile->mFont : nullptr;
  S32 width = 1;
  for (const Line &line : mFileView) {
    const S32 w = font ? S32(font->getStrWidth((const UTF8 *)line.text.c_str())) + TextStart : TextStart;
    if (w > width)
      width = w;
  }
  mCellSize.set(width, font ? S32(font->getHeight()) + 2 : 2);
  setSize(Point2I(1, S32(mFileView.size())));
}

bool DbgFileView::onWake()
{
  if (!Parent::onWake())
    return false;
  mMouseOverVariable[0] = 0;
  mbMouseDragging = false;
  adjustCellSize();
  return true;
}

bool DbgFileView::open(const char *fileName)
{
  if (!fileName || !fileName[0] || !ResManager::isConfinedFileName(fileName, "DbgFileView"))
    return false;
  StringTableEntry name = StringTable->insert(fileName);
  // Names in the string table are unique, so comparing pointers is enough. Opening the file
  // already shown reads nothing and keeps its break flags.
  if (name == mFileName)
    return true;
  const U32 size = ResourceManager ? ResourceManager->getSize(name) : 0;
  Stream *stream = size ? ResourceManager->openStream(name) : nullptr;
  std::string text;
  bool read = false;
  if (stream) {
    text.resize(size);
    read = stream->read(size, text.data());
    ResourceManager->closeStream(stream);
  }
  if (!read) {
    Con::printf("DbgFileView: unable to open file %s.", fileName);
    return false;
  }
  // Only a completed read gets here, so a failed open leaves the earlier file in view.
  mFileName = name;
  mFileView.clear();
  setSize(Point2I(1, 0));
  size_t start = 0;
  // A newline at the very end of the file adds no empty row, while a blank line in the middle
  // keeps its own.
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    std::string piece = text.substr(start, last ? std::string::npos : end - start);
    if (last && piece.empty())
      break;
    Line line;
    // Tabs become three spaces and carriage returns go, so character positions refer to the stored
    // text, not to columns of the file.
    for (char c : piece) {
      if (c == '\t')
        line.text += "   ";
      else if (c != '\r')
        line.text += c;
    }
    mFileView.push_back(std::move(line));
    if (last)
      break;
    start = end + 1;
  }
  adjustCellSize();
  return true;
}

void DbgFileView::scrollToLine(S32 line)
{
  GuiControl *parent = getParent();
  if (!parent)
    return;
  // Past the file's rows the view scrolls to its last one.
  line = std::clamp(line, 1, std::max(mSize.y, 1));
  const S32 rowY = getPosition().y + mCellSize.y * (line - 1);
  const S32 parentHeight = parent->getExtent().y;
  if (rowY < 0 || rowY >= parentHeight - mCellSize.y) {
    S32 y = parentHeight - getExtent().y;
    if (y < -mCellSize.y * (line - 5))
      y = -mCellSize.y * (line - 5);
    if (y > 0)
      y = 0;
    resize(Point2I(getPosition().x, y), getExtent());
  }
  setSelectedCell(Point2I(0, line - 1));
}

// With selected set, the arrow moves to this line of the file now open, so open has to come first.
// A negative line removes the arrow without scrolling. Without selected the view only scrolls and
// selects the row.
void DbgFileView::setCurrentLine(S32 line, bool selected)
{
  if (selected) {
    mPCFileName = mFileName;
    mPCCurrentLine = line;
    mBlockStart = mBlockEnd = -1;
    if (line < 0)
      return;
  }
  scrollToLine(line);
}

std::string DbgFileView::getCurrentLine() const
{
  char buffer[256];
  dSprintf(buffer, sizeof(buffer), "%s\t%d", mPCFileName ? mPCFileName : "", mPCCurrentLine);
  return buffer;
}

void DbgFileView::clearBreakPositions()
{
  for (Line &line : mFileView)
    line.breakable = line.breakpoint = false;
}

void DbgFileView::setBreakPosition(S32 line)
{
  if (Line *l = lineAt(line))
    l->breakable = true;
}

void DbgFileView::setBreak(S32 line)
{
  if (Line *l = lineAt(line))
    l->breakpoint = true;
}

void DbgFileView::removeBreak(S32 line)
{
  if (Line *l = lineAt(line))
    l->breakpoint = false;
}

// A repeat of the last text, ignoring case, resumes one character after the start of the marked
// hit, so overlapping hits count: "aa" in "aaa" is found at 0, then at 1. Other text starts at the
// top, and so does the call after a search that ran out.
bool DbgFileView::findString(const char *text)
{
  if (!text || !text[0])
    return false;
  S32 row = 0;
  if (mFindLineNumber >= 0 && !dStricmp(text, mFindString))
    row = mFindLineNumber;
  else
    mFindLineNumber = -1;
  dStrncpy(mFindString, text, sizeof(mFindString) - 1);
  mFindString[sizeof(mFindString) - 1] = 0;
  const size_t length = dStrlen(text);
  for (; row < S32(mFileView.size()); row++) {
    const std::string &line = mFileView[U32(row)].text;
    size_t at = row == mFindLineNumber && mBlockStart >= 0 ? size_t(mBlockStart) + 1 : 0;
    for (; at + length <= line.size(); at++) {
      if (dStrnicmp(line.c_str() + at, text, length))
        continue;
      mFindLineNumber = row;
      scrollToLine(row + 1);
      mBlockStart = S32(at);
      mBlockEnd = S32(at + length);
      return true;
    }
  }
  mBlockStart = mBlockEnd = -1;
  mFindLineNumber = -1;
  mSelectedCell.set(-1, -1);
  setUpdate();
  return false;
}

// Finds the first prefix wider than the mouse offset. With characters 8 pixels wide and an offset
// of 20, widths 8, 16 and 24 are tried and index 2 is returned. Left of the text, past its end or
// without a font the result is -1.
S32 DbgFileView::findMouseOverChar(const char *text, S32 x) const
{
  GFont *font = mProfile ? mProfile->mFont : nullptr;
  const S32 dx = x - TextStart;
  const U32 length = getMin(U32(dStrlen(text)), kMeasuredLength);
  if (!font || !length || dx < 0)
    return -1;
  for (U32 k = 1; k <= length; k++)
    if (S32(font->getStrNWidth((const UTF8 *)text, k)) > dx)
      return S32(k) - 1;
  return -1;
}

// Walks left from the character under the mouse to a "$" or "%", then right to the name's end. In
// "if (%obj.x)" with the mouse on the b at 6, it stops at 4 and 8 and stores "%obj". A miss clears
// the name and sets both positions to -1.
bool DbgFileView::findMouseOverVariable(const Point2I &canvasPoint)
{
  const Point2I pos = globalToLocalCoord(canvasPoint);
  // A negative y is ruled out first, because division rounds toward 0 and would put points just
  // above the view in row 0.
  const S32 row = mCellSize.y > 0 && pos.y >= 0 ? pos.y / mCellSize.y : -1;
  if (row >= 0 && row < S32(mFileView.size())) {
    // The row as a bounded copy: longer rows are cut there.
    char text[256];
    dStrncpy(text, mFileView[U32(row)].text.c_str(), sizeof(text) - 1);
    text[sizeof(text) - 1] = 0;
    const S32 c = findMouseOverChar(text, pos.x);
    if (c >= 0) {
      S32 start = c;
      while (start >= 0 && isNameChar(text[start]))
        start--;
      if (start >= 0 && (text[start] == '$' || text[start] == '%')) {
        S32 end = start + 1;
        while (text[end] && isNameChar(text[end]))
          end++;
        const S32 n = getMin(end - start, S32(sizeof(mMouseOverVariable)) - 1);
        dMemcpy(mMouseOverVariable, text + start, size_t(n));
        mMouseOverVariable[n] = 0;
        mMouseOverValue[0] = start;
        mMouseOverValue[1] = end;
        return true;
      }
    }
  }
  mMouseOverVariable[0] = 0;
  mMouseOverValue[0] = mMouseOverValue[1] = -1;
  return false;
}

void DbgFileView::onPreRender()
{
  setUpdate();
  // findMouseOverVariable overwrites the name, so the old one is kept to tell script only of a
  // change. With no variable under the mouse, or no arrow line, the empty name is sent on each
  // pass.
  char previous[sizeof(mMouseOverVariable)];
  dStrcpy(previous, mMouseOverVariable);
  GuiCanvas *root = getRoot();
  const bool found = root && findMouseOverVariable(root->getCursorPos());
  if (found && mPCCurrentLine >= 0) {
    if (!dStricmp(previous, mMouseOverVariable))
      return;
    if (Con::isFunction("DbgSetCursorWatch"))
      Con::executeFunctionV(2, "DbgSetCursorWatch", mMouseOverVariable);
    return;
  }
  if (Con::isFunction("DbgSetCursorWatch"))
    Con::executeFunctionV(2, "DbgSetCursorWatch", "");
}

void DbgFileView::onMouseDown(const GuiEvent &event)
{
  if (!mActive) {
    Parent::onMouseDown(event);
    return;
  }
  const Point2I pos = globalToLocalCoord(event.mousePoint);
  const Point2I cell = cellAt(event.mousePoint);
  if (!cellInRange(cell)) {
    Parent::onMouseDown(event);
    return;
  }
  if (pos.x > GutterWidth) {
    // Read before the parent handles the click and may move the selection: a double click sets a
    // watch only in a row that was selected already.
    const S32 previous = mSelectedCell.y;
    Parent::onMouseDown(event);
    // The parent's handling can run script that deletes this control, so nothing more may be done
    // with it then.
    if (isDeletePending())
      return;
    mBlockStart = mBlockEnd = -1;
    if (previous == mSelectedCell.y && event.mouseClickCount > 1 && findMouseOverVariable(event.mousePoint)) {
      const char *name = mMouseOverVariable;
      scriptCallback(2, "onSetWatch", name);
      mBlockStart = mMouseOverValue[0];
      mBlockEnd = mMouseOverValue[1];
      return;
    }
    if (mSelectedCell.y < 0)
      return;
    const S32 c = findMouseOverChar(mFileView[U32(mSelectedCell.y)].text.c_str(), pos.x);
    if (c < 0)
      return;
    // The lock keeps drag events coming when the mouse leaves the control. mMouseDownChar is the
    // fixed end that onMouseDragged measures from.
    mouseLock();
    setFirstResponderSelf();
    mMouseDownChar = c;
    mbMouseDragging = true;
    return;
  }
  const Line &line = mFileView[U32(cell.y)];
  if (!line.breakable)
    return;
  // The click only asks script, with the line counted from 1; the flag changes when setBreak or
  // removeBreak is called.
  char number[16];
  dSprintf(number, sizeof(number), "%d", cell.y + 1);
  scriptCallback(2, line.breakpoint ? "onRemoveBreakPoint" : "onSetBreakPoint", number);
}

void DbgFileView::onMouseDragged(const GuiEvent &event)
{
  if (!mbMouseDragging || mSelectedCell.y < 0 || mSelectedCell.y >= S32(mFileView.size()))
    return;
  const std::string &text = mFileView[U32(mSelectedCell.y)].text;
  const S32 c = findMouseOverChar(text.c_str(), globalToLocalCoord(event.mousePoint).x);
  // The end is excluded, so one is added to keep the last character in. Pressed at 5, a drag to 8
  // marks 5 to 9 and a drag to 2 marks 2 to 6; both include character 5.
  if (c < 0) {
    mBlockStart = mMouseDownChar;
    mBlockEnd = S32(text.size()) + 1;
  } else if (c < mMouseDownChar) {
    mBlockStart = c;
    mBlockEnd = mMouseDownChar + 1;
  } else {
    mBlockStart = mMouseDownChar;
    mBlockEnd = c + 1;
  }
}

void DbgFileView::onMouseUp(const GuiEvent &)
{
  mouseUnlock();
  mbMouseDragging = false;
}

void DbgFileView::onRenderCell(Point2I offset, Point2I cell, bool selected, bool)
{
  if (cell.y < 0 || cell.y >= S32(mFileView.size()) || !mProfile || !mProfile->mFont)
    return;
  const Line &line = mFileView[U32(cell.y)];
  GFont *font = mProfile->mFont;
  if (line.breakpoint || line.breakable) {
    dglSetBitmapModulation((line.breakpoint ? mProfile->fontColorHL() : mProfile->fontColor()).toColorF());
    dglDrawText(font, Point2I(offset.x + MarkerX, offset.y), (const UTF8 *)(line.breakpoint ? "#" : "-"));
  }
  if (mFileName == mPCFileName && cell.y == mPCCurrentLine - 1) {
    dglSetBitmapModulation(mProfile->fontColorHL().toColorF());
    dglDrawText(font, Point2I(offset.x + ArrowX, offset.y), (const UTF8 *)"=>");
  }
  // The fill is drawn before the text, which would otherwise be covered. A span that does not fit
  // this row is skipped; an end of length + 1, which onMouseDragged can set, is accepted and cut
  // to the length.
  if (selected) {
    const S32 length = S32(line.text.size());
    if (mBlockStart == -1) {
      dglDrawRectFill(RectI(offset.x + TextStart - 2, offset.y - 3, mCellSize.x + 4, mCellSize.y + 6),
                      mProfile->mFillColorHL);
    } else if (mBlockStart >= 0 && mBlockStart < mBlockEnd && mBlockEnd <= length + 1) {
      const U32 end = U32(getMin(mBlockEnd, length));
      const S32 left = offset.x + TextStart + S32(font->getStrNWidth((const UTF8 *)line.text.c_str(), U32(mBlockStart)));
      const S32 right = offset.x + TextStart + S32(font->getStrNWidth((const UTF8 *)line.text.c_str(), end)) + 2;
      dglDrawRectFill(RectI(left, offset.y - 3, right - left, mCellSize.y + 6), mProfile->mFillColorHL);
    }
  }
  // Set again because the marker or arrow may have left another colour.
  dglSetBitmapModulation((line.breakpoint ? mProfile->fontColorHL() : mProfile->fontColor()).toColorF());
  dglDrawText(font, Point2I(offset.x + TextStart, offset.y), (const UTF8 *)line.text.c_str());
}

// ---- script methods ----

ConsoleMethod(DbgFileView, open, bool, 3, 3, "(fileName)") { return object->open(argv[2]); }

ConsoleMethod(DbgFileView, setCurrentLine, void, 4, 4, "(line, selected)")
{
  object->setCurrentLine(dAtoi(argv[2]), dAtob(argv[3]));
}

ConsoleMethod(DbgFileView, getCurrentLine, const char *, 2, 2, "()")
{
  const std::string line = object->getCurrentLine();
  // The local string ends with this call, so script gets a copy in a console buffer, with one byte
  // more for the terminator.
  char *result = Con::getReturnBuffer(U32(line.size() + 1));
  dStrcpy(result, line.c_str());
  return result;
}

ConsoleMethod(DbgFileView, clearBreakPositions, void, 2, 2, "()") { object->clearBreakPositions(); }
ConsoleMethod(DbgFileView, setBreakPosition, void, 3, 3, "(line)") { object->setBreakPosition(dAtoi(argv[2])); }
ConsoleMethod(DbgFileView, setBreak, void, 3, 3, "(line)") { object->setBreak(dAtoi(argv[2])); }
ConsoleMethod(DbgFileView, removeBreak, void, 3, 3, "(line)") { object->removeBreak(dAtoi(argv[2])); }
ConsoleMethod(DbgFileView, findString, bool, 3, 3, "(text)") { return object->findString(argv[2]); }
