// GuiTabBookCtrl: a tabbed container whose children are pages
// (GuiTabPageCtrl), one shown at a time, with a strip of tabs on one side.
// Tabs flow into several rows (columns for side strips) and full rows are
// stretched to the strip's length; pages fill the rest of the book.
// GuiTabPageCtrl: the page, a text control whose text is its tab's caption.
#pragma once

#include "core/tVector.h"
#include "gui/controls/guiTextCtrl.h"

class GuiTabPageCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  GuiTabPageCtrl();
  DECLARE_CONOBJECT(GuiTabPageCtrl);

  void onRender(Point2I offset, const RectI &updateRect) override;
  void onMouseDown(const GuiEvent &event) override;
  GuiControl *findPrevTabable(GuiControl *curResponder, bool firstCall = true) override;
  GuiControl *findNextTabable(GuiControl *curResponder, bool firstCall = true) override;
  bool onKeyDown(const GuiEvent &event) override;
  void setText(const char *text) override;
};

class GuiTabBookCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum TabPosition { AlignTop = 0, AlignBottom, AlignLeft, AlignRight };
  // Caption width of a page with an empty text (or without a font).
  static constexpr S32 c_defaultTabWidth = 64;

  struct TabHeaderInfo {
    GuiTabPageCtrl *tab;
    S32 textWidth;
    S32 tabRow;
    S32 tabColumn;
    RectI tabRect;
  };

  GuiTabBookCtrl();
  ~GuiTabBookCtrl() override;
  DECLARE_CONOBJECT(GuiTabBookCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void childResized(GuiControl *child) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  void setUpdate() override;
  bool onWake() override;
  void onPreRender() override;
  void onChildRemoved(GuiControl *child) override;
  void onChildAdded(GuiControl *child) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  bool onMouseDownEditor(const GuiEvent &event, Point2I offset) override;

  void selectPage(GuiTabPageCtrl *page);
  void selectPage(S32 index);
  void addNewPage();
  void calculatePageTabs();

  const Vector<TabHeaderInfo> &getPages() const { return mPages; }
  GuiTabPageCtrl *getActivePage() const { return mActivePage; }
  GuiTabPageCtrl *getHoverPage() const { return mHoverTab; }
  const RectI &getPageRect() const { return mPageRect; }
  const RectI &getTabRect() const { return mTabRect; }

protected:
  GuiTabPageCtrl *findHitTab(const Point2I &local);
  void balanceRun(bool sideways, S32 run, S32 reached);
  void renderTab(const RectI &tabRect, GuiTabPageCtrl *page);
  S32 captionWidth(GuiTabPageCtrl *page);

  S32 mTabPosition = AlignTop;
  S32 mTabHeight = 24;
  S32 mTabMargin = 7;
  S32 mMinTabWidth = 64;
  RectI mPageRect{0, 0, 0, 0};
  RectI mTabRect{0, 0, 0, 0};
  Vector<TabHeaderInfo> mPages;
  GuiTabPageCtrl *mActivePage = nullptr;
  GuiTabPageCtrl *mHoverTab = nullptr;
  S32 mLastTabPosition = AlignTop;
  S32 mLastTabHeight = 24;
  bool mHasTexture = false;
  RectI *mBitmapBounds = nullptr;
};
