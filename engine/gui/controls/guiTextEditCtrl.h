// GuiTextEditCtrl: the single-line text entry. It edits a UTF-16 text of its
// own (the label text holds what setText last gave), with a caret, a
// selection, one step of undo, the system clipboard, a recall history, a
// password mask, insert and overwrite modes and horizontal scrolling. Script
// texts run after edits (Command), on Return (AltCommand, onReturn), on
// Escape (escapeCommand) and when the focus goes (validate, onValidate).
//
// In password mode the text is kept out of the history and out of the bound
// variable.
#pragma once

#include <string>
#include <vector>

#include "core/stringBuffer.h"
#include "gui/controls/guiTextCtrl.h"

class GFont;
class GuiCursor;

class GuiTextEditCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  // Room of a history entry and of getText without a long text.
  static constexpr U32 c_historyRoom = 1025;

  GuiTextEditCtrl();
  ~GuiTextEditCtrl() override;
  DECLARE_CONOBJECT(GuiTextEditCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void onStaticModified(const char *slotName) override;
  void onDeleteNotify(SimObject *object) override;
  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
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
  void setFirstResponderSelf() override;
  void onLoseFirstResponder() override;
  bool onKeyDown(const GuiEvent &event) override;
  bool onKeyRepeat(const GuiEvent &event) override;
  void setText(const char *text) override;
  virtual void drawText(const RectI &drawRect, bool isFocused);
  // Places the text (scroll position, text top) in the rectangle as a draw
  // does, without drawing; the caret's x.
  S32 layoutText(const RectI &drawRect, bool isFocused);

  // The edit text as UTF-8, cut to room bytes with the terminator.
  std::string getEditText(U32 room) const;
  const StringBuffer &getTextBuffer() const { return mTextBuffer; }
  S32 getCursorPos() const { return mCursorPos; }
  void setCursorPos(S32 position);
  S32 getSelectionStart() const { return mBlockStart; }
  S32 getSelectionEnd() const { return mBlockEnd; }
  void selectAllText();
  void forceValidateText();
  bool isInsertMode() const { return mInsertOn; }
  const std::vector<std::string> &getHistory() const { return mHistory; }
  S32 getHistoryIndex() const { return mHistoryIndex; }
  S32 getScrollPosition() const { return mTextOffset.x; }
  // The index of the character under a canvas x (after the last draw).
  S32 characterAt(S32 canvasX);

  // Awake text edits of every kind.
  static S32 smNumAwake;

protected:
  void playDeniedSound();
  void saveUndo();
  void undo();
  void editNotify();
  void removeSelection();
  void storeHistory(bool moveIndex);
  void historyBack();
  void historyForward();
  void returnFlow();
  void validationFlow();
  void copyToClipboard(bool cut);
  void paste();
  void typeCharacter(const GuiEvent &event, U32 lengthAtKey);
  bool plainKey(const GuiEvent &event);
  bool shiftKey(const GuiEvent &event, bool &handled);
  bool ctrlKey(const GuiEvent &event, bool &handled);
  bool commonTail(const GuiEvent &event, U32 lengthAtKey);
  // The text shown: the edit text or the mask repeated.
  StringBuffer shownText() const;
  // The profile's font (the label's may be older).
  GFont *currentFont() const;
  S32 charWidth(UTF16 ch);
  S32 textWidth(const UTF16 *text, U32 count);
  S32 maxLength() const { return mMaxStrLen > 0 ? mMaxStrLen : 0; }
  void runValidate();

  // Fields.
  StringTableEntry mValidateCommand;
  StringTableEntry mEscapeCommand;
  S32 mHistorySize = 0;
  bool mPasswordText = false;
  bool mTabComplete = false;
  AudioProfile *mDeniedSound = nullptr;
  GuiSoundField mDeniedWatch;
  bool mSinkAllKeyEvents = false;
  StringTableEntry mPasswordMask;

  // Editing state.
  StringBuffer mTextBuffer;
  S32 mCursorPos = 0;
  S32 mBlockStart = 0;
  S32 mBlockEnd = 0;
  bool mInsertOn = true;
  StringBuffer mUndoText;
  S32 mUndoBlockStart = 0;
  S32 mUndoBlockEnd = 0;
  S32 mUndoCursorPos = 0;
  bool mCursorOn = false;
  U32 mNumFramesElapsed = 0;
  U32 mTimeLastCursorFlipped = 0;
  bool mDragHit = false;
  S32 mMouseDragStart = 0;
  S32 mScrollDir = 0;
  Point2I mTextOffset{0, 0};
  bool mTextOffsetReset = true;
  std::vector<std::string> mHistory; // the ring, oldest first
  U32 mHistoryRoom = c_historyRoom;
  S32 mHistoryLast = -1;
  S32 mHistoryIndex = 0;
  bool mHistoryDirty = false;
  SimObjectPtr<GuiCursor> mEditCursor;
};
