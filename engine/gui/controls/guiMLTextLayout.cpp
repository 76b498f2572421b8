// GuiMLTextCtrl layout: the mark-up scanner and the reflow that turns the
// text into lines of positioned atoms, with bitmaps floating as blockers
// that the text flows around.
#include <new>

#include "console/core/console.h"
#include "core/unicode.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/controls/guiMLTextCtrl.h"

namespace {

// The sentinel blocker reaches this far down.
constexpr S32 c_sentinelHeight = 8388607;

// The zero unit counts as an end too, so a run that starts before a stray zero stops in front of
// it. The test is for the units after the first one; reflow() steps over a run's first unit
// without asking.
bool isRunEnd(UTF16 c) { return c == 0 || c == '\t' || c == '<' || c == '\n'; }

} // namespace

// One tag's text, UTF-16, bounded to MaxTagLength units.
class GuiMLTextCtrl::TagScanner {
public:
  // pos is held by reference: take() moves the caller's scan position, even from const methods,
  // while a refused tag leaves it where it was.
  TagScanner(const UTF16 *text, U32 &pos, U32 length) : mText(text), mPos(pos)
  {
    // Needs pos <= length, as the subtraction is unsigned; reflow() only scans while pos < length.
    const U32 room = length - pos;
    mLimit = pos + (room < MaxTagLength ? room : MaxTagLength);
  }
  // Where the tag's "<" stands.
  U32 tagStart() const { return mPos; }
  // The tag is consumed: the scan goes on at next, or after the ">" at end.
  TagRead take(U32 next) const
  {
    mPos = next;
    return TagRead::Taken;
  }
  TagRead closeAt(U32 end) const { return take(end + 1); }
  // Reading past the limit gives 0, which matches no tag character. A tag that is cut off or too
  // long therefore fails the caller's test for ">" without a bounds check of its own.
  UTF16 at(U32 i) const { return i < mLimit ? mText[i] : 0; }
  // The name (ASCII, any letter case) stands at i.
  bool name(U32 i, const char *n) const
  {
    // Only the text is folded to lower case, so n itself must be written in lower case. Including
    // the closing ':' or '>' in n keeps "shadow:" apart from "shadowcolor:".
    for (; *n; ++n, ++i) {
      UTF16 c = at(i);
      if (c >= 'A' && c <= 'Z')
        c = UTF16(c - 'A' + 'a');
      if (c != UTF16(*n))
        return false;
    }
    return true;
  }
  // A field ends at the first ':', '>', newline or the end of the tag.
  U32 fieldEnd(U32 i) const
  {
    // With no delimiter found this returns mLimit, where at() reads 0, so callers must test
    // at(end) for the delimiter they expect before using the field.
    while (i < mLimit && mText[i] != ':' && mText[i] != '>' && mText[i] != '\n')
      ++i;
    return i;
  }
  // Leading digits (a '-' first when signed); none read as 0.
  S32 number(U32 i, bool isSigned = false) const
  {
    bool negative = false;
    if (isSigned && at(i) == '-') {
      negative = true;
      ++i;
    }
    S32 value = 0;
    // The bound stops after nine digits: a value below 100000000 times ten plus 9 is at most
    // 999999999, which fits an S32. Further digits are ignored.
    while (at(i) >= '0' && at(i) <= '9' && value < 100000000)
      value = value * 10 + S32(at(i++) - '0');
    return negative ? -value : value;
  }
  // 6 or 8 digits RRGGBB[AA] from i to end.
  bool color(U32 i, U32 end, ColorI &out) const
  {
    const U32 n = end - i;
    if (n != 6 && n != 8)
      return false;
    // Alpha starts at 255 and is only overwritten by an eight-digit value. "FF8000" gives 255,
    // 128, 0 with alpha 255.
    U8 bytes[4] = {0, 0, 0, 255};
    for (U32 b = 0; b < n / 2; b++)
      bytes[b] = U8((digit(at(i + 2 * b)) * 16 + digit(at(i + 2 * b + 1))) & 0xff);
    out.set(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
  }
  // UTF-8 of [i, end) into out (size bytes, cut to fit).
  void utf8(U32 i, U32 end, char *out, U32 size) const
  {
    // The buffer holds the longest possible tag plus the terminator the conversion stops at. The
    // copy reads mText directly, so [i, end) must come from fieldEnd(), which stays within the
    // limit.
    UTF16 units[MaxTagLength + 1];
    U32 n = end - i;
    n = n > MaxTagLength ? MaxTagLength : n;
    for (U32 k = 0; k < n; k++)
      units[k] = mText[i + k];
    units[n] = 0;
    convertUTF16toUTF8(units, reinterpret_cast<UTF8 *>(out), size);
  }

private:
  static S32 digit(UTF16 c)
  {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'A' && c <= 'Z')
      return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 10;
    return 0;
  }
  const UTF16 *mText;
  U32 &mPos;
  U32 mLimit;
};

// ---- records ----------------------------------------------------------------------------------

void GuiMLTextCtrl::freeLineBuffers()
{
  // Lines, atoms, styles, links, tags, tab stops and blockers all live in this chunker and go in
  // one call, so each pointer into it must be cleared here as well, including mHitURL. The tail
  // pointers are not reset; reflow() aims them again before anything is appended.
  mViewChunker.freeBlocks();
  mLineList = nullptr;
  mBitmapList = nullptr;
  mTagList = nullptr;
  mBlockList = nullptr;
  mEmitList = nullptr;
  mLineAtoms = nullptr;
  mTabStops = nullptr;
  mTabStopCount = 0;
  mCurStyle = nullptr;
  mCurURL = nullptr;
  mHitURL = nullptr;
}

// The chunker gives back raw memory without running destructors, so the font and texture handles
// are destroyed by hand first and the separately allocated face names are freed. Styles and placed
// bitmaps point at these records, so no line list may be used after this until the next reflow.
void GuiMLTextCtrl::freeResources()
{
  for (Font *f = mFontList; f; f = f->next) {
    dFree(f->faceName);
    f->fontRes.~Resource<GFont>();
  }
  for (Bitmap *b = mBitmapListRes; b; b = b->next)
    b->bitmapHandle.~TextureHandle();
  mFontList = nullptr;
  mBitmapListRes = nullptr;
  mResourceChunker.freeBlocks();
}

// Returns the cached record for this exact face and size or creates one. The result is null when
// there is no resource manager or the font can't be created; failures are not cached, so the next
// request tries again.
GuiMLTextCtrl::Font *GuiMLTextCtrl::allocFont(const char *face, U32 faceLen, U32 size)
{
  for (Font *f = mFontList; f; f = f->next)
    if (f->faceNameLen == faceLen && f->size == size && !dStrncmp(f->faceName, face, faceLen))
      return f;
  if (!ResourceManager)
    return nullptr;
  char *name = static_cast<char *>(dMalloc(faceLen + 1));
  dStrncpy(name, face, faceLen);
  name[faceLen] = 0;
  Resource<GFont> font =
      GFont::create(name, size, Con::getVariable("$GUI::fontCacheDirectory"), mProfile ? U32(mProfile->mFontCharset) : 0);
  if (!font.isValid()) {
    dFree(name);
    return nullptr;
  }
  Font *f = static_cast<Font *>(mResourceChunker.alloc(sizeof(Font)));
  f->faceName = name;
  f->faceNameLen = faceLen;
  f->size = size;
  // The chunk is uninitialised memory, so the handle has to be constructed in place; plain
  // assignment would first release whatever garbage was there. freeResources() runs the matching
  // destructor.
  new (&f->fontRes) Resource<GFont>(font);
  f->next = mFontList;
  mFontList = f;
  return f;
}

bool GuiMLTextCtrl::isAllowedBitmapName(const char *name)
{
  // Names must be relative: a leading slash, backslash or '~' is refused, and so is a ':'
  // anywhere.
  if (!name || !*name || name[0] == '/' || name[0] == '\\' || name[0] == '~' || dStrchr(name, ':'))
    return false;
  // No ".." segment and no backslash separators.
  for (const char *p = name; *p; ++p) {
    if (*p == '\\')
      return false;
    // Only a whole ".." segment is refused: "../a" and "a/.." fail, while "a..b" passes because
    // the dots neither start nor fill a segment.
    if (p[0] == '.' && p[1] == '.' && (p == name || p[-1] == '/') && (p[2] == 0 || p[2] == '/'))
      return false;
  }
  return true;
}

GuiMLTextCtrl::Bitmap *GuiMLTextCtrl::allocBitmap(const char *fileName, U32 len)
{
  // The cut comes before the cache lookup, so long names that agree in their first
  // MaxBitmapNameLength bytes share one record.
  len = len > MaxBitmapNameLength ? MaxBitmapNameLength : len;
  for (Bitmap *b = mBitmapListRes; b; b = b->next)
    if (b->fileNameLen == len && !dStrncmp(b->fileName, fileName, len))
      return b;
  char name[MaxBitmapNameLength + 1];
  dStrncpy(name, fileName, len);
  name[len] = 0;
  // Checked before the texture is requested. The cache hit above needs no check, since only names
  // that passed here are ever stored.
  if (!isAllowedBitmapName(name)) {
    Con::warnf("GuiMLTextCtrl: refused bitmap \"%s\": only names inside the game folders load", name);
    return nullptr;
  }
  if (!TextureManager::isCreated())
    return nullptr;
  TextureHandle handle(name, TexPlain);
  if (!handle)
    return nullptr;
  Bitmap *b = static_cast<Bitmap *>(mResourceChunker.alloc(sizeof(Bitmap)));
  dStrcpy(b->fileName, name);
  b->fileNameLen = len;
  new (&b->bitmapHandle) TextureHandle(handle);
  b->next = mBitmapListRes;
  mBitmapListRes = b;
  return b;
}

// A copy also takes over the next link, so it stands at the same depth of the style stack as its
// source. No atom refers to the new record yet, hence used is false.
GuiMLTextCtrl::Style *GuiMLTextCtrl::allocStyle(Style *copy)
{
  Style *s = static_cast<Style *>(mViewChunker.alloc(sizeof(Style)));
  if (copy) {
    *s = *copy;
  } else {
    s->color = s->shadowColor = s->linkColor = s->linkColorHL = ColorI(0, 0, 0, 255);
    s->shadowOffset.set(0, 0);
    s->font = nullptr;
    s->next = nullptr;
  }
  s->used = false;
  return s;
}

// Atoms keep a pointer to their style, so changing one that is in use would restyle text already
// emitted. Here a used style is copied first: in "<color:ff0000>a<color:00ff00>b" the second tag
// gets a new record, while two colour tags in a row edit the same one. Tags must change the style
// through this method.
GuiMLTextCtrl::Style *GuiMLTextCtrl::editableStyle()
{
  if (mCurStyle->used)
    mCurStyle = allocStyle(mCurStyle);
  return mCurStyle;
}

// ---- measuring --------------------------------------------------------------------------------

S32 GuiMLTextCtrl::textWidth(GFont *font, U32 start, U32 len) const
{
  if (!font || len == 0)
    return 0;
  return S32(font->getStrNWidthUTF16(mTextBuffer.getPtr() + start, len));
}

// Counts how many units fit into width. With breakOnBlanks an overflow falls back to just after
// the last blank that fitted, if there was one. With advances of 10 and a width of 70, "hello big"
// has room for 7 units but returns 6, so "big" stays together; without the flag it returns 7. A
// negative width yields 0 at the first drawable character.
U32 GuiMLTextCtrl::fitText(GFont *font, U32 start, U32 len, S32 width, bool breakOnBlanks)
{
  if (!font)
    return 0;
  const UTF16 *text = mTextBuffer.getPtr() + start;
  S32 room = width;
  U32 afterBlank = 0;
  for (U32 i = 0; i < len; i++) {
    const UTF16 ch = text[i];
    // Characters the font lacks take no room but still count towards the returned length.
    if (!font->isValidChar(ch))
      continue;
    const S32 advance = font->getCharInfo(ch).advance;
    if (room < advance)
      return breakOnBlanks && afterBlank ? afterBlank : i;
    if (ch == ' ')
      afterBlank = i + 1;
    room -= advance;
  }
  return len;
}

// ---- emitting ---------------------------------------------------------------------------------

void GuiMLTextCtrl::emitTextToken(U32 textStart, U32 len)
{
  // With no room between the margins the text is dropped instead of queued.
  if (mCurLMargin >= mCurRMargin)
    return;
  GFont *font = mCurStyle->font->fontRes;
  Atom *a = static_cast<Atom *>(mViewChunker.alloc(sizeof(Atom)));
  a->textStart = textStart;
  a->len = len;
  a->xStart = a->yStart = a->width = 0;
  a->baseLine = font->getBaseline();
  a->descent = font->getDescent();
  a->style = mCurStyle;
  // From here on editableStyle() copies this style rather than changing it.
  mCurStyle->used = true;
  a->isClipped = false;
  a->url = mCurURL;
  a->next = nullptr;
  *mEmitTail = a;
  // Atoms only queue up here, without a position. processEmitAtoms() places them, so a tag that
  // changes the geometry has to call that first.
  mEmitTail = &a->next;
}

// Closes the current line, with or without atoms, and sets up the next one below it. textStart
// matters only for a line without atoms, where it marks the end of the text the line covers.
void GuiMLTextCtrl::emitNewLine(U32 textStart)
{
  // Clipping lasts for one line at most.
  mCurClipX = 0;
  Line *l = static_cast<Line *>(mViewChunker.alloc(sizeof(Line)));
  l->y = mCurY;
  // An empty line is as tall as the current font; a line with atoms replaces this below.
  l->height = S32(static_cast<GFont *>(mCurStyle->font->fontRes)->getHeight());
  l->divStyle = mCurDiv;
  l->textStart = mLineTextStart;
  l->len = textStart > mLineTextStart ? textStart - mLineTextStart : 0;
  l->atomList = mLineAtoms;
  l->next = nullptr;
  if (mLineAtoms) {
    U32 maxAscent = 0, maxDescent = 0;
    Atom *last = mLineAtoms;
    for (Atom *a = mLineAtoms; a; a = a->next) {
      maxAscent = a->baseLine > maxAscent ? a->baseLine : maxAscent;
      maxDescent = a->descent > maxDescent ? a->descent : maxDescent;
      last = a;
    }
    // Measured to the end of the last atom, so tags standing between the atoms count as part of
    // the line's text.
    l->len = last->textStart + last->len - mLineTextStart;
    l->height = S32(maxAscent + maxDescent);
    // Puts all atoms on one baseline. With baselines of 20 and 12 the smaller font starts 8 lower,
    // and the height is the largest baseline plus the largest descent.
    for (Atom *a = mLineAtoms; a; a = a->next)
      a->yStart = mCurY + S32(maxAscent - a->baseLine);
  }
  // The next line's text starts where this one's ends, which keeps the lines contiguous in the
  // buffer.
  mLineTextStart = l->textStart + l->len;
  *mLineInsert = l;
  mLineInsert = &l->next;

  mCurY += l->height;
  mCurX = mCurLMargin;
  mCurTabStop = 0;
  mLineAtoms = nullptr;
  mLineAtomPtr = &mLineAtoms;
  mClippedLine = false;
  // Unlinks blockers that end at or above the new line's top. The sentinel's height keeps it in
  // the list, so "no nextBlocker" on the first entry means that no bitmap is beside the text.
  for (Blocker **b = &mBlockList; *b;) {
    if ((*b)->y + (*b)->height <= mCurY)
      *b = (*b)->nextBlocker;
    else
      b = &(*b)->nextBlocker;
  }
  if (mCurY > mMaxY)
    mMaxY = mCurY;
}

// Moves the front of the list into the current line, as much as fits in width from mCurX, and
// returns the atoms still to be placed. An atom may be cut in two. mSplitTook tells the caller
// whether the gap took anything or the line was clipped.
GuiMLTextCtrl::Atom *GuiMLTextCtrl::splitAtomListEmit(Atom *list, S32 width)
{
  Atom *keep = nullptr;
  Atom **keepTail = &keep;
  S32 used = 0;
  auto take = [&](Atom *a) {
    *keepTail = a;
    keepTail = &a->next;
  };

  if (mCurClipX == 0) {
    while (list) {
      Atom *a = list;
      GFont *font = a->style->font->fontRes;
      const U32 fit = fitText(font, a->textStart, a->len, width - used, true);
      // A break inside a word is accepted only when nothing is kept in this gap yet. If "ab " is
      // kept and just "cd" of a following "cdef" fits, that atom is left whole for the next gap;
      // standing first in the gap, it would be cut after "cd".
      const bool insideWord = fit < a->len && fit > 0 && mTextBuffer.getChar(a->textStart + fit - 1) != ' ';
      if (fit == 0 || (insideWord && keep))
        break;
      list = a->next;
      a->next = nullptr;
      if (fit == a->len) {
        a->width = textWidth(font, a->textStart, a->len);
        used += a->width;
        take(a);
        continue;
      }
      // The remainder inherits style, link and font metrics from the copy and goes back to the
      // head of the list, ahead of the atoms that followed.
      Atom *rest = static_cast<Atom *>(mViewChunker.alloc(sizeof(Atom)));
      *rest = *a;
      rest->textStart = a->textStart + fit;
      rest->len = a->len - fit;
      rest->next = list;
      a->len = fit;
      a->width = textWidth(font, a->textStart, a->len);
      used += a->width;
      take(a);
      list = rest;
      break;
    }
  } else {
    // In clip mode nothing wraps: the atom that overflows is shortened to leave room for "..." and
    // ends the line's text. lastWhole is remembered in case not even one character of it fits
    // beside the dots.
    Atom *lastWhole = nullptr;
    while (list) {
      Atom *a = list;
      GFont *font = a->style->font->fontRes;
      const S32 whole = textWidth(font, a->textStart, a->len);
      if (used + whole <= width) {
        list = a->next;
        a->next = nullptr;
        a->width = whole;
        used += whole;
        take(a);
        lastWhole = a;
        continue;
      }
      const S32 dots = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>("...")));
      const U32 fit = fitText(font, a->textStart, a->len, width - used - dots, false);
      if (fit > 0) {
        list = a->next;
        a->next = nullptr;
        a->len = fit;
        // The clipped atom claims all the remaining room, dots included. With a width of 100, 60
        // used and dots 12 wide, the text is fitted into 28 and the atom becomes 40 wide.
        a->width = width - used;
        a->isClipped = true;
        used = width;
        take(a);
      } else if (lastWhole) {
        GFont *lastFont = lastWhole->style->font->fontRes;
        const S32 lastDots = S32(lastFont->getStrWidth(reinterpret_cast<const UTF8 *>("...")));
        // The dots now have to come out of the previous atom. If 95 of 100 are used and that atom
        // is 30 wide, its room is 35, and dots of 12 leave 23 for its text.
        const S32 room = lastWhole->width + (width - used);
        lastWhole->len = fitText(lastFont, lastWhole->textStart, lastWhole->len, room - lastDots, false);
        lastWhole->width = room;
        lastWhole->isClipped = true;
        used = width;
      }
      mClippedLine = true;
      break;
    }
  }

  // Justify what stays, then lay it along the line.
  const S32 unused = width - used;
  // Justification works within this gap, not the whole line: with a width of 100 and 60 used,
  // centring shifts the text by 20 and right justification by 40.
  S32 x = mCurX + (mCurJustify == CenterJustify ? unused / 2 : (mCurJustify == RightJustify ? unused : 0));
  for (Atom *a = keep; a; a = a->next) {
    a->xStart = x;
    x += a->width;
    *mLineAtomPtr = a;
    mLineAtomPtr = &a->next;
  }
  // An empty result leaves mCurX alone, so justification can't shift the position when no text was
  // placed.
  if (keep)
    mCurX = x;
  mSplitTook = keep != nullptr || mClippedLine;
  return list;
}

// Places the queued atoms, starting a new line whenever the current one is full. The queue is
// emptied first and the atoms are worked through in a local list. The last line stays open, so
// later text or tabs continue on it.
void GuiMLTextCtrl::processEmitAtoms()
{
  Atom *list = mEmitList;
  mEmitList = nullptr;
  mEmitTail = &mEmitList;
  bool tookNothingBefore = false;
  while (list) {
    bool took = false;
    // The blockers run from left to right with the sentinel last, so each step fills the gap
    // between mCurX and the next blocker, then jumps past it.
    for (Blocker *b = mBlockList; b && list && !mClippedLine; b = b->nextBlocker) {
      // Skips blockers already passed. The sentinel has width 0 and is exempt.
      if (b->x + b->width <= mCurX && b->width > 0)
        continue;
      S32 limit = b->x < mCurRMargin ? b->x : mCurRMargin;
      if (mCurClipX && mCurClipX < limit)
        limit = mCurClipX;
      if (limit > mCurX) {
        list = splitAtomListEmit(list, limit - mCurX);
        took = took || mSplitTook;
      }
      if (list && !mClippedLine && b->x + b->width > mCurX)
        mCurX = b->x + b->width;
    }
    if (!list)
      break;
    // While a bitmap is beside the text, a line that takes nothing proves little, as lines further
    // down get wider. With only the sentinel left, one failure may come from a partly filled line,
    // so a second try is made from the left margin before giving up.
    const bool onlySentinel = mBlockList && !mBlockList->nextBlocker;
    if (!took && onlySentinel && tookNothingBefore)
      break; // nothing fits even on a free line: drop the rest
    tookNothingBefore = !took && onlySentinel;
    emitNewLine(list->textStart);
  }
}

void GuiMLTextCtrl::insertBlocker(Blocker *blocker, Blocker *before)
{
  // before must be in the list; otherwise nothing is inserted.
  for (Blocker **b = &mBlockList; *b; b = &(*b)->nextBlocker) {
    if (*b == before) {
      blocker->nextBlocker = before;
      *b = blocker;
      return;
    }
  }
}

void GuiMLTextCtrl::emitBitmapToken(Bitmap *bitmap, U32 textStart, bool bitmapBreak)
{
  // Text ahead of the tag is placed first, so the bitmap takes its spot relative to where that
  // text ended.
  processEmitAtoms();
  const S32 width = S32(bitmap->bitmapHandle.getWidth());
  const S32 height = S32(bitmap->bitmapHandle.getHeight());
  // A bitmap wider than the column is left out. The search below relies on this: it goes down
  // until a gap is wide enough, and once only the sentinel remains that gap is the whole column.
  if (mCurRMargin <= mCurLMargin || width > mCurRMargin - mCurLMargin)
    return;
  // Moves down line by line until the earlier bitmaps have ended, so this one starts beneath them.
  if (bitmapBreak)
    while (mBlockList && mBlockList->nextBlocker)
      emitNewLine(textStart);
  while (true) {
    S32 x = mCurX;
    for (Blocker *b = mBlockList; b; b = b->nextBlocker) {
      if (b->x + b->width <= x && b->width > 0)
        continue;
      const S32 gapEnd = b->x < mCurRMargin ? b->x : mCurRMargin;
      // Takes the first gap that is wide enough. In a gap of 200, a bitmap 120 wide is centred 40
      // in from its left end.
      if (gapEnd - x >= width) {
        S32 at = x;
        if (mCurJustify == CenterJustify)
          at += (gapEnd - x - width) / 2;
        else if (mCurJustify == RightJustify)
          at = gapEnd - width;
        BitmapRef *ref = static_cast<BitmapRef *>(mViewChunker.alloc(sizeof(BitmapRef)));
        ref->x = at;
        ref->y = mCurY;
        ref->width = width;
        ref->height = height;
        ref->bitmap = bitmap;
        ref->next = mBitmapList;
        mBitmapList = ref;
        // Inserting before the blocker that closes the gap keeps the list in left-to-right order.
        // mCurX is not moved; text that follows finds the bitmap as a blocker and flows around it.
        insertBlocker(ref, b);
        // The line position doesn't advance for a bitmap, so the content height must take in its
        // lower edge here.
        if (mCurY + height > mMaxY)
          mMaxY = mCurY + height;
        return;
      }
      if (b->x + b->width > x)
        x = b->x + b->width;
    }
    emitNewLine(textStart);
  }
}

// ---- tags -------------------------------------------------------------------------------------

// A tag at mScanPos ("<"): true when it is valid and was consumed.
bool GuiMLTextCtrl::scanTag(U32 &pos)
{
  const TagScanner tag(mTextBuffer.getPtr(), pos, mTextBuffer.length());
  // NotThis passes the tag on to the next group, while Bad ends the search. Either way an
  // unconsumed tag leaves pos on the "<", and reflow() then shows it as plain text. To keep that
  // clean, the handlers check the syntax before they change any state.
  TagRead read = scanStyleTag(tag);
  if (read == TagRead::NotThis)
    read = scanMarkTag(tag);
  if (read == TagRead::NotThis)
    read = scanFlowTag(tag);
  if (read == TagRead::NotThis)
    read = scanColumnTag(tag);
  return read == TagRead::Taken;
}

// Font, colours, shadow and the style stack.
GuiMLTextCtrl::TagRead GuiMLTextCtrl::scanStyleTag(const TagScanner &tag)
{
  const U32 p = tag.tagStart() + 1;

  if (tag.name(p, "font:")) {
    const U32 face = p + 5;
    const U32 colon = tag.fieldEnd(face);
    if (tag.at(colon) != ':')
      return TagRead::Bad;
    const U32 end = tag.fieldEnd(colon + 1);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    const S32 size = tag.number(colon + 1);
    if (size <= 0 || size > 64)
      return TagRead::Bad;
    // One UTF-16 unit needs at most three bytes in UTF-8, so no name is cut here.
    char name[MaxTagLength * 3 + 1];
    tag.utf8(face, colon, name, sizeof(name));
    // If the font can't be had, the tag is still consumed and the text goes on in the previous
    // font.
    if (Font *font = allocFont(name, dStrlen(name), U32(size)))
      editableStyle()->font = font;
    return tag.closeAt(end);
  }
  struct ColorTag {
    const char *name;
    ColorI Style::*member;
  };
  static const ColorTag colorTags[] = {{"color:", &Style::color},
                                       {"shadowcolor:", &Style::shadowColor},
                                       {"linkcolor:", &Style::linkColor},
                                       {"linkcolorhl:", &Style::linkColorHL}};
  for (const ColorTag &c : colorTags) {
    if (!tag.name(p, c.name))
      continue;
    const U32 value = p + dStrlen(c.name);
    const U32 end = tag.fieldEnd(value);
    ColorI color;
    if (tag.at(end) != '>' || !tag.color(value, end, color))
      return TagRead::Bad;
    editableStyle()->*c.member = color;
    return tag.closeAt(end);
  }
  if (tag.name(p, "shadow:")) {
    const U32 colon = tag.fieldEnd(p + 7);
    if (tag.at(colon) != ':')
      return TagRead::Bad;
    const U32 end = tag.fieldEnd(colon + 1);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    editableStyle()->shadowOffset.set(tag.number(p + 7, true), tag.number(colon + 1, true));
    return tag.closeAt(end);
  }
  if (tag.name(p, "spush>")) {
    // The copy links back to the style it was made from, and later edits keep that link through
    // allocStyle(), so "<spop>" finds the saved style however often it changed in between.
    Style *saved = mCurStyle;
    mCurStyle = allocStyle(saved);
    mCurStyle->next = saved;
    return tag.take(p + 6);
  }
  if (tag.name(p, "spop>")) {
    // The bottom style has no next, so a surplus "<spop>" is consumed without effect and mCurStyle
    // never becomes null.
    if (mCurStyle->next)
      mCurStyle = mCurStyle->next;
    return tag.take(p + 5);
  }
  return TagRead::NotThis;
}

// Line tags, bitmaps and links.
GuiMLTextCtrl::TagRead GuiMLTextCtrl::scanMarkTag(const TagScanner &tag)
{
  const U32 p = tag.tagStart() + 1;

  if (tag.name(p, "tag:")) {
    const U32 end = tag.fieldEnd(p + 4);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    const U32 id = U32(tag.number(p + 4));
    // The first tag with an id keeps its position; a repeated one is consumed with a warning.
    for (LineTag *t = mTagList; t; t = t->next) {
      if (t->id == id) {
        Con::warnf("GuiMLTextCtrl - can't add duplicate line tags!");
        return tag.closeAt(end);
      }
    }
    LineTag *t = static_cast<LineTag *>(mViewChunker.alloc(sizeof(LineTag)));
    t->id = id;
    t->y = mCurY;
    t->next = mTagList;
    mTagList = t;
    return tag.closeAt(end);
  }
  if (tag.name(p, "bitmap")) {
    // Both "bitmap:" and "bitmapk:" are accepted. The k form asks emitBitmapToken() to go below
    // earlier bitmaps first.
    const bool keep = tag.name(p + 6, "k:");
    if (!keep && tag.at(p + 6) != ':')
      return TagRead::Bad;
    const U32 start = p + (keep ? 8 : 7);
    const U32 end = tag.fieldEnd(start);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    char name[MaxTagLength * 3 + 1];
    tag.utf8(start, end, name, sizeof(name));
    if (Bitmap *bitmap = allocBitmap(name, dStrlen(name)))
      emitBitmapToken(bitmap, tag.tagStart(), keep);
    else
      processEmitAtoms();
    return tag.closeAt(end);
  }
  if (tag.name(p, "a:")) {
    const U32 end = tag.fieldEnd(p + 2);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    URL *url = static_cast<URL *>(mViewChunker.alloc(sizeof(URL)));
    url->mouseDown = false;
    // The link stores offsets into the text buffer, not a copy of the target, so it is only
    // meaningful for the text this reflow read.
    url->textStart = p + 2;
    url->len = end - (p + 2);
    url->noUnderline = tag.name(p + 2, "gamelink");
    // Atoms emitted from now on carry this link until "</a>"; a second link tag replaces it, as
    // links don't nest.
    mCurURL = url;
    return tag.closeAt(end);
  }
  if (tag.name(p, "/a>")) {
    mCurURL = nullptr;
    return tag.take(p + 3);
  }
  return TagRead::NotThis;
}

// Line breaks, justification, clipping and divisions.
GuiMLTextCtrl::TagRead GuiMLTextCtrl::scanFlowTag(const TagScanner &tag)
{
  const U32 p = tag.tagStart() + 1;

  if (tag.name(p, "br>")) {
    processEmitAtoms();
    emitNewLine(p + 3);
    // Reset after the line is closed, because emitNewLine() stores the current division in it.
    mCurDiv = 0;
    return tag.take(p + 3);
  }
  if (tag.name(p, "sbreak>")) {
    processEmitAtoms();
    // Emits empty lines until the floating bitmaps have ended, leaving the sentinel alone in the
    // list.
    while (mBlockList && mBlockList->nextBlocker)
      emitNewLine(tag.tagStart());
    return tag.take(p + 7);
  }
  struct JustTag {
    const char *name;
    S32 value;
  };
  static const JustTag justTags[] = {
      {"just:left>", LeftJustify}, {"just:right>", RightJustify}, {"just:center>", CenterJustify}};
  for (const JustTag &j : justTags) {
    if (tag.name(p, j.name)) {
      // Queued text is placed under the old justification before the new one applies.
      processEmitAtoms();
      mCurJustify = j.value;
      return tag.take(p + dStrlen(j.name));
    }
  }
  if (tag.name(p, "clip:")) {
    const U32 end = tag.fieldEnd(p + 5);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    processEmitAtoms();
    const S32 clip = tag.number(p + 5);
    // The clip edge is stored as a position, not a width: at mCurX 40 with a right margin of 300,
    // "<clip:100>" sets 140. 0 means no clipping.
    mCurClipX = clip == 0 ? 0 : (mCurX + clip < mCurRMargin ? mCurX + clip : mCurRMargin);
    return tag.closeAt(end);
  }
  if (tag.name(p, "/clip>")) {
    processEmitAtoms();
    mCurClipX = 0;
    return tag.take(p + 6);
  }
  if (tag.name(p, "div:")) {
    const U32 end = tag.fieldEnd(p + 4);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    // Lines pick this up when they are closed, so it also covers text already standing on the
    // current line. A newline or "<br>" ends it.
    mCurDiv = tag.number(p + 4);
    return tag.closeAt(end);
  }
  return TagRead::NotThis;
}

// Margins and tab stops.
GuiMLTextCtrl::TagRead GuiMLTextCtrl::scanColumnTag(const TagScanner &tag)
{
  const U32 p = tag.tagStart() + 1;
  const S32 width = getExtent().x;

  struct MarginTag {
    const char *name;
    bool right, percent;
  };
  static const MarginTag marginTags[] = {{"lmargin%:", false, true},
                                         {"lmargin:", false, false},
                                         {"rmargin%:", true, true},
                                         {"rmargin:", true, false}};
  for (const MarginTag &m : marginTags) {
    if (!tag.name(p, m.name))
      continue;
    const U32 value = p + dStrlen(m.name);
    const U32 end = tag.fieldEnd(value);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    processEmitAtoms();
    S32 margin = tag.number(value);
    // The 64-bit product can't overflow for large percentages. 25 percent of 640 gives 160.
    if (m.percent)
      margin = S32(S64(width) * margin / 100);
    // Limits the margin to 0 to width - 1. The lower bound comes second so that a control of width
    // 0 gets 0 and not -1.
    margin = margin > width - 1 ? width - 1 : margin;
    margin = margin < 0 ? 0 : margin;
    if (m.right) {
      mCurRMargin = margin;
      if (mCurClipX > mCurRMargin)
        mCurClipX = mCurRMargin;
    } else {
      // At the start of a line the position follows the margin either way. Further along it only
      // moves right, so text already placed isn't overlapped: at mCurX 120 a new margin of 50
      // changes nothing on this line.
      if (mCurX == mCurLMargin || mCurX < margin)
        mCurX = margin;
      mCurLMargin = margin;
    }
    return tag.closeAt(end);
  }
  if (tag.name(p, "tab:")) {
    const U32 end = tag.fieldEnd(p + 4);
    if (tag.at(end) != '>')
      return TagRead::Bad;
    // One stop more than there are commas: "<tab:20,40,60>" makes three. The new array replaces
    // the old one, whose memory stays in the chunker until the next reflow.
    U32 count = 1;
    for (U32 i = p + 4; i < end; i++)
      count += tag.at(i) == ',' ? 1 : 0;
    mTabStops = static_cast<S32 *>(mViewChunker.alloc(S32(count * sizeof(S32))));
    mTabStopCount = 0;
    // An empty entry reads as 0. Such a stop uses up a tab without moving the position.
    for (U32 i = p + 4; i <= end && mTabStopCount < count;) {
      mTabStops[mTabStopCount++] = tag.number(i);
      while (i < end && tag.at(i) != ',')
        ++i;
      ++i;
    }
    mCurTabStop = 0;
    return tag.closeAt(end);
  }
  return TagRead::NotThis;
}

// ---- reflow -----------------------------------------------------------------------------------

void GuiMLTextCtrl::reflow()
{
  freeLineBuffers();
  // Cleared at the start, so a mark set by the resize or the script callback below isn't lost.
  mDirty = false;
  // The tail pointers hold the address of the slot the next record goes into. After
  // freeLineBuffers() they may still point into freed blocks, so they are set before anything can
  // be emitted.
  mLineInsert = &mLineList;
  mLineAtomPtr = &mLineAtoms;
  mEmitTail = &mEmitList;
  mClippedLine = false;
  if (!mProfile)
    return;

  const char *face = mProfile->mFontType ? mProfile->mFontType : "";
  Font *font = allocFont(face, dStrlen(face), U32(mProfile->mFontSize > 0 ? mProfile->mFontSize : 0));
  // Without a font there are no lines at all. Past this point mCurStyle and its font are set, and
  // the emitting code uses them unchecked.
  if (!font)
    return;
  mCurStyle = allocStyle(nullptr);
  mCurStyle->font = font;
  mCurStyle->color = mCurStyle->shadowColor = mProfile->fontColor();
  mCurStyle->linkColor = mProfile->mFontColors[4];
  mCurStyle->linkColorHL = mProfile->mFontColors[5];

  const S32 width = getExtent().x;
  mCurX = mCurY = 0;
  mCurLMargin = 0;
  mCurRMargin = width;
  mCurJustify = LeftJustify;
  mCurDiv = 0;
  mCurClipX = 0;
  mMaxY = 0;
  mLineTextStart = 0;
  mCurTabStop = 0;
  // The sentinel stands at the right edge with no width. It closes the last gap of a line and
  // keeps mBlockList from being empty, which the gap searches depend on.
  mBlockList = static_cast<Blocker *>(mViewChunker.alloc(sizeof(Blocker)));
  mBlockList->x = width;
  mBlockList->y = 0;
  mBlockList->width = 0;
  mBlockList->height = c_sentinelHeight;
  mBlockList->nextBlocker = nullptr;

  const UTF16 *text = mTextBuffer.getPtr();
  const U32 length = mTextBuffer.length();
  U32 pos = 0;
  while (pos < length) {
    const UTF16 c = text[pos];
    if (c == '\n') {
      processEmitAtoms();
      emitNewLine(pos);
      mCurDiv = 0;
      pos++;
      continue;
    }
    if (c == '\t') {
      pos++;
      processEmitAtoms();
      if (mTabStopCount && mCurTabStop < mTabStopCount) {
        // A tab only moves right, yet uses up its stop either way. With stops 50 and 100 and text
        // ending at 70, the first tab stays at 70 and the second goes to 100. Tabs past the last
        // stop do nothing until a new line starts over.
        if (mTabStops[mCurTabStop] > mCurX)
          mCurX = mTabStops[mCurTabStop];
        mCurTabStop++;
      }
      continue;
    }
    if (c == '<' && scanTag(pos))
      continue;
    // A run of text: up to the next tab, "<", newline or the end.
    U32 end = pos + 1;
    // Starts one past pos, so the loop always advances and a "<" that scanTag() refused becomes
    // the first character of a plain run.
    while (end < length && !isRunEnd(text[end]))
      end++;
    emitTextToken(pos, end - pos);
    pos = end;
  }
  processEmitAtoms();
  // The last line is closed here even when the text is empty, so a completed reflow has at least
  // one line.
  emitNewLine(length);

  // The height is known only now that all lines and bitmaps are placed. The script hears about it
  // after the control has its new size.
  resize(getPosition(), Point2I(width, mMaxY));
  scriptCallback(3, "onResize", Con::getIntArg(width), Con::getIntArg(mMaxY));
  ensureCursorOnScreen();
}
