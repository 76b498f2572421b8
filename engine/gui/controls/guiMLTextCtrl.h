// GuiMLTextCtrl: the rich-text control. It keeps a UTF-16 text with inline
// mark-up (fonts, colours, shadows, links, bitmaps, justification, margins,
// tab stops, clipped runs, highlighted lines, line tags), lays it out into
// lines of atoms whenever something changed, draws it, lets the user select
// and copy text with the mouse, reports link clicks ("onURL") and scrolls
// its parent scroll control to tags, to the top or bottom and to its cursor.
#pragma once

#include "core/dataChunker.h"
#include "core/resManager.h"
#include "core/stringBuffer.h"
#include "dgl/textureHandle.h"
#include "gui/core/guiControl.h"

class GFont;

class GuiMLTextCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  // Tags are examined up to this many characters; bitmap names hold at
  // most this many bytes.
  static constexpr U32 MaxTagLength = 1024;
  static constexpr U32 MaxBitmapNameLength = 255;

  struct Font {
    char *faceName;
    U32 faceNameLen;
    U32 size;
    Resource<GFont> fontRes;
    Font *next;
  };
  struct Bitmap {
    char fileName[MaxBitmapNameLength + 1];
    U32 fileNameLen;
    TextureHandle bitmapHandle;
    Bitmap *next;
  };
  struct Style {
    ColorI color, shadowColor, linkColor, linkColorHL;
    Point2I shadowOffset;
    Font *font;
    bool used;
    Style *next; // the style saved by "spush>"
  };
  struct URL {
    bool mouseDown;
    U32 textStart, len;
    bool noUnderline; // a game link
  };
  struct Atom {
    U32 textStart, len;
    S32 xStart, yStart, width;
    U32 baseLine, descent;
    Style *style;
    bool isClipped;
    URL *url;
    Atom *next;
  };
  struct BitmapRef; // a placed bitmap, also a blocker
  struct Blocker {
    S32 x, y, width, height;
    Blocker *nextBlocker;
  };
  struct BitmapRef : Blocker {
    Bitmap *bitmap;
    BitmapRef *next;
  };
  struct Line {
    S32 y, height, divStyle;
    U32 textStart, len;
    Atom *atomList;
    Line *next;
  };
  struct LineTag {
    U32 id;
    S32 y;
    LineTag *next;
  };
  enum Justification { LeftJustify = 0, RightJustify = 1, CenterJustify = 2 };

  GuiMLTextCtrl();
  ~GuiMLTextCtrl() override;
  DECLARE_CONOBJECT(GuiMLTextCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void onStaticModified(const char *slotName) override;
  void onDeleteNotify(SimObject *object) override;
  void inspectPostApply() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  const char *getScriptValue() override;
  void setScriptValue(const char *value) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;
  // Lays the text out again from the mark-up and the control width.
  virtual void reflow();

  // ---- text -------------------------------------------------------------------------------
  void setText(const char *text, U32 length);
  void addText(const char *text, bool reformat);
  // True when the position had to be clamped (negative, or at or past the end).
  bool setCursorPosition(S32 position);
  U32 getCursorPosition() const { return mCursorPosition; }
  const StringBuffer &getTextBuffer() const { return mTextBuffer; }
  U32 getTextLength() const { return mTextBuffer.length(); }
  // The whole text as UTF-8, in a fresh dMalloc block.
  char *getTextUTF8() const;
  bool isSelectionActive() const { return mSelectionActive; }
  U32 getSelectionStart() const { return mSelectionStart; }
  U32 getSelectionEnd() const { return mSelectionEnd; }
  void setSelection(U32 first, U32 last);
  void clearSelection() { mSelectionActive = false; }
  void setAlpha(F32 alpha) { mAlpha = alpha; }
  bool isDirty() const { return mDirty; }
  void setDirty() { mDirty = true; }

  // ---- the layout (valid after a reflow) ----------------------------------------------------
  const Line *getLines() const { return mLineList; }
  const BitmapRef *getBitmaps() const { return mBitmapList; }
  const LineTag *getTags() const { return mTagList; }
  // The text index under a point in control coordinates.
  S32 getTextPosition(const Point2I &localCoords);
  // The text atom holding the point, or null.
  Atom *findHitAtom(const Point2I &localCoords);
  // The cursor's top and bottom points and the colour of the text it sits in.
  void getCursorPositionAndColor(Point2I &cursorTop, Point2I &cursorBottom, ColorI &color);
  // The line the cursor lies on: the first whose text end is at or after it.
  const Line *cursorLine() const;

  // ---- scrolling the parent scroll control ------------------------------------------------
  void scrollToTag(U32 id);
  void scrollToTop();
  void scrollToBottom();
  void ensureCursorOnScreen();

  // Removes, in place, every character below 32 and the tags that change
  // the look or the layout ("font:", "tag:", 6-digit "color:", "bitmap:",
  // "spush>", "spop>", "sbreak>", "just:...>", "a:", "/a>", the margins,
  // "clip:", "/clip>", "div:", "tab:") in their valid forms. Every other
  // tag ("br>", 8-digit colours, shadows, link colours, "bitmapk:") and
  // every invalid one stays as text.
  static void stripControlChars(char *text);
  // Whether a bitmap tag may load that name: only names relative to the
  // game's folders, without a way out of them.
  static bool isAllowedBitmapName(const char *name);

  S32 mLineSpacingPixels = 2;
  bool mAllowColorChars = false;
  S32 mMaxBufferSize = -1;
  AudioProfile *mDeniedSound = nullptr;
  GuiSoundField mDeniedWatch;
  StringTableEntry mInitialText;

protected:
  // ---- layout steps (guiMLTextLayout.cpp) ----
  void freeLineBuffers();
  void freeResources();
  Font *allocFont(const char *face, U32 faceLen, U32 size);
  Bitmap *allocBitmap(const char *fileName, U32 len);
  Style *allocStyle(Style *copy);
  void emitTextToken(U32 textStart, U32 len);
  void emitBitmapToken(Bitmap *bitmap, U32 textStart, bool bitmapBreak);
  void processEmitAtoms();
  Atom *splitAtomListEmit(Atom *list, S32 width);
  void insertBlocker(Blocker *blocker, Blocker *before);
  void emitNewLine(U32 textStart);
  bool scanTag(U32 &pos);
  // One group of tags each: NotThis leaves the tag to the next group.
  enum class TagRead { NotThis, Bad, Taken };
  class TagScanner;
  TagRead scanStyleTag(const TagScanner &tag);
  TagRead scanMarkTag(const TagScanner &tag);
  TagRead scanFlowTag(const TagScanner &tag);
  TagRead scanColumnTag(const TagScanner &tag);
  Style *editableStyle();
  U32 fitText(GFont *font, U32 start, U32 len, S32 width, bool breakOnBlanks);
  S32 textWidth(GFont *font, U32 start, U32 len) const;
  void drawAtomText(bool selected, U32 start, U32 end, Atom *atom, Line *line, Point2I offset);
  void insertChars(const char *text, U32 length, U32 position);
  void deleteChars(U32 start, U32 end);
  void deleteSelection();
  void copyToClipboard(U32 start, U32 end);

  StringBuffer mTextBuffer;
  U32 mCursorPosition = 0;
  bool mSelectionActive = false;
  U32 mSelectionStart = 0, mSelectionEnd = 0;
  F32 mAlpha = 1.0f;
  bool mDirty = true;
  bool mIsEditCtrl = false;
  URL *mHitURL = nullptr;
  U32 mSelectionAnchor = 0;
  Point2I mSelectionAnchorDropped{0, 0};

  DataChunker mViewChunker;
  DataChunker mResourceChunker;
  Line *mLineList = nullptr;
  BitmapRef *mBitmapList = nullptr;
  BitmapRef *mBitmapRefList = nullptr; // every bitmap placed in this reflow
  Font *mFontList = nullptr;
  Bitmap *mBitmapListRes = nullptr;
  LineTag *mTagList = nullptr;
  Blocker *mBlockList = nullptr;
  Atom *mEmitList = nullptr;
  Atom *mLineAtoms = nullptr;
  Atom **mLineAtomPtr = nullptr;
  Atom **mEmitTail = nullptr;
  Line **mLineInsert = nullptr;
  Style *mCurStyle = nullptr;
  URL *mCurURL = nullptr;
  U32 mScanPos = 0;
  S32 mCurX = 0, mCurY = 0;
  S32 mLineStart = 0;
  S32 mCurLMargin = 0, mCurRMargin = 0;
  S32 mCurJustify = LeftJustify;
  S32 mCurDiv = 0;
  S32 mCurClipX = 0;
  S32 mMaxY = 0;
  U32 mLineTextStart = 0;
  bool mClippedLine = false; // atoms after a clip wait for the next line
  bool mSplitTook = false;
  S32 *mTabStops = nullptr;
  U32 mTabStopCount = 0;
  U32 mCurTabStop = 0;
};
