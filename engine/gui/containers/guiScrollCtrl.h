// GuiScrollCtrl: a window onto its content (normally one child larger than
// the view) with a vertical and a horizontal scroll bar drawn from the
// profile's bitmap array. Bars show always, never or when the content does
// not fit; arrows and pages repeat while held, thumbs drag, the wheel and
// the arrow and page keys scroll, and other controls ask it to bring a
// rectangle of their content into view.
#pragma once

#include "dgl/textureHandle.h"
#include "gui/core/guiControl.h"

class GuiScrollCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum BarMode { ScrollBarAlwaysOn = 0, ScrollBarAlwaysOff = 1, ScrollBarDynamic = 2 };
  enum Region {
    UpArrow = 0, DownArrow, LeftArrow, RightArrow, UpPage, DownPage, LeftPage, RightPage, VertThumb, HorizThumb,
    None
  };
  // 13 groups of 3 pieces.
  static constexpr S32 BitmapPieces = 39;

  GuiScrollCtrl();
  DECLARE_CONOBJECT(GuiScrollCtrl);
  static void initPersistFields();

  void addObject(SimObject *object) override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void childResized(GuiControl *child) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  GuiControl *findHitControl(const Point2I &pt, S32 initialLayer = -1) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  bool onMouseWheelUp(const GuiEvent &event) override;
  bool onMouseWheelDown(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;

  virtual bool calcChildExtents();
  virtual void calcScrollRects();
  virtual void drawBorder(const Point2I &, const RectI &) {}
  virtual void drawVScrollBar(const Point2I &offset);
  virtual void drawHScrollBar(const Point2I &offset);
  virtual void drawScrollCorner(const Point2I &offset);

  void computeSizes();
  void calcThumbs();
  void scrollTo(S32 x, S32 y);
  void scrollDelta(S32 dx, S32 dy);
  void scrollByRegion(Region region);
  void scrollRectVisible(const RectI &rect);
  Region findHitRegion(const Point2I &point) const;

  const Point2I &getContentPos() const { return mContentPos; }
  const Point2I &getContentExtent() const { return mContentExt; }
  const Point2I &getChildRelPos() const { return mChildRelPos; }
  bool hasHScrollBar() const { return mHasHScrollBar; }
  bool hasVScrollBar() const { return mHasVScrollBar; }
  bool isVBarEnabled() const { return mVBarEnabled; }
  S32 getVThumbSize() const { return mVThumbSize; }
  S32 getVThumbPos() const { return mVThumbPos; }
  // Whether the profile gives all the pieces of the bars.
  bool drawsBars() const { return mDrawsBars; }
  S32 getScrollBarThickness() const { return mScrollBarThickness; }

protected:
  S32 borderThickness() const { return mProfile ? mProfile->mBorderThickness : 1; }
  bool regionHeld(Region region) const { return mDepressed && mCurRegion == region; }

  bool mWillFirstRespond = true;
  S32 mForceHScrollBar = ScrollBarAlwaysOn;
  S32 mForceVScrollBar = ScrollBarAlwaysOn;
  bool mUseConstantHeightThumb = false;
  Point2I mChildMargin{0, 0};

  TextureHandle mTextureObject;
  bool mDrawsBars = false;
  S32 mScrollBarThickness = 16;
  S32 mScrollBarArrowBtnLength = 16;
  S32 mScrollBarDragTolerance = 130;
  bool mHBarEnabled = false, mVBarEnabled = false;
  bool mHasHScrollBar = false, mHasVScrollBar = false;
  Point2I mContentPos{0, 0}, mContentExt{0, 0};
  Point2I mChildPos{0, 0}, mChildExt{0, 0};
  Point2I mChildRelPos{0, 0};
  Point2I mChildRelPosAnchor{0, 0};
  S32 mThumbMouseDelta = 0;
  U32 mLastUpdated = 0;
  S32 mHThumbSize = 0, mHThumbPos = 0, mVThumbSize = 0, mVThumbPos = 0;
  S32 mBaseThumbSize = 0;
  // Empty while their bar is not shown.
  RectI mUpArrowRect{0, 0, 0, 0}, mDownArrowRect{0, 0, 0, 0}, mLeftArrowRect{0, 0, 0, 0};
  RectI mRightArrowRect{0, 0, 0, 0}, mHTrackRect{0, 0, 0, 0}, mVTrackRect{0, 0, 0, 0};
  bool mDepressed = false;
  Region mCurRegion = None;
};
