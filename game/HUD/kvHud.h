// The HUD panels: KVG::KVLayout (a bitmap control whose items are hit by
// the panel: pressed, focus and hover references, item tooltips, one alpha
// for all children), KVG::KVHud (draws its items in two layers around its
// bitmap and routes every mouse event itself: to its items, through a
// transparent pixel to a panel below, to the HUD target controls beside it,
// else to its parent), KVG::KVDialog (a panel with a text area),
// KVG::KVTextEditControl (an edit field that shows a selected start text
// until the first click or key) and KVG::KVHudResPoint (TypeResPoint: a
// point given for 1024 x 768, scaled to the video mode).
#pragma once

#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "math/mColor.h"
#include "console/core/dynamicTypes.h"
#include "math/mPoint.h"

// The value is a KVG::KVHudResPoint; its text form is the given pair.
DefineConsoleType(TypeResPoint)

class GBitmap;

namespace KVG {

class KVItemBase;
class KVResource;

// A control's hit test in its parent's coordinates: an item's HitTest,
// else visible (and not locked while the GUI editor runs) and inside.
bool ControlContainsPoint(GuiControl *control, const Point2I &point);

class KVLayout : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  KVLayout();
  ~KVLayout() override;
  DECLARE_CONOBJECT(KVLayout);
  static void initPersistFields();

  bool renderTooltip(Point2I cursorPos, const char *tipText = nullptr) override;
  void onSleep() override;
  GuiControl *findHitControl(const Point2I &pt, S32 initialLayer = -1) override;

  void ClearTooltip();
  KVItemBase *GetPressedItem() const;
  KVItemBase *GetFocusItem() const;
  GuiControl *GetHoverControl() const { return mHoverControl.getObject(); }
  KVItemBase *GetTooltipControl() const;
  F32 GetAlpha() const { return mAlpha; }

protected:
  SimObjectPtr<GuiControl> mPressedItem;
  SimObjectPtr<GuiControl> mFocusItem;
  SimObjectPtr<GuiControl> mHoverControl;
  SimObjectPtr<GuiControl> mTooltipControl;
  U32 mTooltipStart = 0;
  bool mTooltipBeginPending = false;
  F32 mAlpha = 1.0f;
};

class KVHud : public KVLayout {
  typedef KVLayout Parent;

public:
  KVHud();
  ~KVHud() override;
  DECLARE_CONOBJECT(KVHud);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  GuiControl *findHitControl(const Point2I &pt, S32 initialLayer = -1) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  bool onMouseWheelUp(const GuiEvent &event) override;
  bool onMouseWheelDown(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  void onRightMouseUp(const GuiEvent &event) override;
  void onRightMouseDragged(const GuiEvent &event) override;
  void onMiddleMouseDown(const GuiEvent &event) override;
  void onMiddleMouseUp(const GuiEvent &event) override;
  void onMiddleMouseDragged(const GuiEvent &event) override;
  // Writes the Visible flag: no redraw, no notification.
  virtual void SetShown(bool shown) { mVisible = shown; }

  void RenderChildren(KVResource *resource, Point2I offset, const RectI &updateRect);
  void RenderBottomItems(KVResource *resource, Point2I offset, const RectI &updateRect);

  // Whether the panel's bitmap is opaque under the event's canvas point
  // (always, with transparentInput set).
  bool IsOpaqueAt(const GuiEvent &event);
  KVHud *FindHudBelow(const GuiEvent &event);

  // The HUD target controls among a panel's siblings: which controls are
  // targets and whether one is marked hovered; by default the KVGuiTarget
  // controls and their mouse-over marks (tests put stand-ins in).
  static bool IsGuiTarget(GuiControl *control);
  static bool IsGuiTargetHovered(GuiControl *control);
  struct TargetHooks {
    bool (*isTarget)(GuiControl *control) = IsGuiTarget;
    bool (*isHovered)(GuiControl *control) = IsGuiTargetHovered;
  };
  static TargetHooks &Targets();

  const ColorF &GetColor() const { return mColor; }
  // Whether the panel draws over its whole rectangle (a fill or a bitmap).
  bool DrawsBackdrop() const { return mColorFill || (mBitmapName && *mBitmapName); }

protected:
  typedef bool (KVHud::*PanelHandler)(const Point2I &panelPos, const GuiEvent &local);
  typedef void (GuiControl::*Forward)(const GuiEvent &event);
  typedef bool (GuiControl::*WheelForward)(const GuiEvent &event);

  void RouteMouseEvent(PanelHandler handler, Forward forward, const GuiEvent &event, bool move);
  bool RouteWheelEvent(PanelHandler handler, WheelForward forward, const GuiEvent &event);
  // The event with the position of a scroll-control parent taken off.
  GuiEvent ScrollAdjusted(const GuiEvent &event) const;
  void MouseCallback(const char *name, const GuiEvent &event);
  // Once per panel: the console line of a failed drawing.
  void LogRenderFailure(const char *what);

  bool HandleItemMouseUp(const Point2I &panelPos, const GuiEvent &local);
  bool HandleItemMouseDown(const Point2I &panelPos, const GuiEvent &local);
  bool HandleItemMouseMove(const Point2I &panelPos, const GuiEvent &local);
  bool HandleItemMouseDragged(const Point2I &panelPos, const GuiEvent &local);
  void HandleItemMouseLeave(const Point2I &panelPos, const GuiEvent &local);
  bool HandleItemWheelUp(const Point2I &panelPos, const GuiEvent &local);
  bool HandleItemWheelDown(const Point2I &panelPos, const GuiEvent &local);
  // The topmost visible child under the local point that the handlers
  // consider (an item needs input); null when none.
  GuiControl *HandledChildAt(const Point2I &local);

  bool mInput = true;
  bool mColorFill = false;
  bool mMouseGuard = true;
  bool mLeaveGuard = true;
  bool mTransparentInput = true;
  bool mButtonInput = true;
  ColorF mColor{1.0f, 1.0f, 1.0f, 1.0f};
  // The bitmap under the pixel test when the texture keeps none.
  GBitmap *mHitBitmap = nullptr;
  StringTableEntry mHitBitmapName = nullptr;
  // A drawing failure is reported once per panel.
  bool mRenderFailureLogged = false;
};

class KVDialog : public KVHud {
  typedef KVHud Parent;

public:
  KVDialog();
  DECLARE_CONOBJECT(KVDialog);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  S32 GetTextHeight();
  // The rectangle the text is drawn in for a panel at the offset.
  RectI TextRect(Point2I offset) const;

private:
  StringTableEntry mText;
  Point2I mTextPos{0, 0};
  Point2I mTextExtent{0, 0};
  Point4F mTextColor{0.0f, 0.0f, 0.0f, 1.0f};
};

class KVTextEditControl : public GuiTextEditCtrl {
  typedef GuiTextEditCtrl Parent;

public:
  KVTextEditControl();
  DECLARE_CONOBJECT(KVTextEditControl);
  static void initPersistFields();

  bool onAdd() override;
  void onMouseDown(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;

  void Initialize();
  bool IsEdited() const { return mEdited; }

private:
  StringTableEntry mStartText;
  bool mEdited = false;
};

// A point given for a 1024 x 768 screen and its scaled form for the
// current video mode.
struct KVHudResPoint {
  S32 scaledX = 0, scaledY = 0;
  S32 x = 0, y = 0;
  // Scales by the video mode's width and height.
  void Set(S32 givenX, S32 givenY, S32 width, S32 height);
  // Scales by the current video mode.
  void Set(S32 givenX, S32 givenY);
};

} // namespace KVG
