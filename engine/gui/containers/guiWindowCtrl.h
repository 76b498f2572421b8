// GuiWindowCtrl: a movable, resizable frame window with a title bar and
// close, maximize and minimize buttons, drawn from the profile's bitmap
// array (at least 23 pieces, else the window does not wake). The title bar
// drags the window inside its parent, the right and bottom edges resize it,
// Ctrl+Tab cycles between sibling windows and Tab keeps the focus inside.
#pragma once

#include "gui/controls/guiTextCtrl.h"

class GuiWindowCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  static constexpr S32 c_pieceCount = 23;

  GuiWindowCtrl();
  ~GuiWindowCtrl() override;
  DECLARE_CONOBJECT(GuiWindowCtrl);
  static void initPersistFields();

  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  GuiControl *findHitControl(const Point2I &pt, S32 initialLayer = -1) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  GuiControl *findPrevTabable(GuiControl *curResponder, bool firstCall = true) override;
  GuiControl *findNextTabable(GuiControl *curResponder, bool firstCall = true) override;
  bool onKeyDown(const GuiEvent &event) override;

  void selectWindow();
  bool isMinimized(S32 &index) const;
  bool isMaximized() const { return mMaximized; }
  void positionButtons();
  S32 getTabIndex() const { return mTabIndex; }
  S32 getTitleHeight() const { return mTitleHeight; }
  const RectI &getCloseButton() const { return mCloseButton; }
  const RectI &getMinimizeButton() const { return mMinimizeButton; }
  const RectI &getMaximizeButton() const { return mMaximizeButton; }

protected:
  void restore();
  bool initCursors();

  bool mResizeWidth = true;
  bool mResizeHeight = true;
  bool mCanMove = true;
  bool mCanClose = true;
  bool mCanMinimize = true;
  bool mCanMaximize = true;
  Point2I mMinSize{50, 50};
  StringTableEntry mCloseCommand;

  S32 mTitleHeight = 20;
  S32 mResizeRightWidth = 10;
  S32 mResizeBottomHeight = 10;
  RectI mCloseButton{80, 2, 16, 16};
  RectI mMinimizeButton{44, 2, 16, 16};
  RectI mMaximizeButton{62, 2, 16, 16};
  bool mPressClose = false;
  bool mPressMinimize = false;
  bool mPressMaximize = false;
  bool mMouseMovingWin = false;
  bool mMouseResizeWidth = false;
  bool mMouseResizeHeight = false;
  bool mMinimized = false;
  bool mMaximized = false;
  Point2I mMouseDownPosition{0, 0};
  RectI mOrigBounds{0, 0, 0, 0};
  RectI mStandardBounds{0, 0, 0, 0};
  S32 mMinimizeIndex = -1;
  S32 mTabIndex = -1;
  RectI *mBitmapBounds = nullptr;
  TextureHandle mTextureHandle;
  SimObjectPtr<GuiCursor> mDefaultCursor, mLeftRightCursor, mUpDownCursor, mNWSECursor, mNESWCursor;
};
