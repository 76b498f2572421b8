// GuiCanvas: the root control of the screen, one object named "Canvas" made
// by the script function createCanvas. Its children are layers: child 0 is
// the content, the others dialogs ordered by layer number. It sees every
// input event before the action maps, routes keys to the focus and the
// accelerator table, the mouse to the control under the cursor (or the
// locked one), and draws every layer, the tooltip and the cursor each frame.
#pragma once

#include "gui/core/guiControl.h"
#include "platform/event.h"

class GuiCanvas : public GuiControl {
  typedef GuiControl Parent;

public:
  struct AccKeyMap {
    GuiControl *ctrl;
    U32 index;
    U32 keyCode;
    U32 modifier;
  };

  GuiCanvas();
  ~GuiCanvas() override;
  DECLARE_CONOBJECT(GuiCanvas);
  static void initPersistFields();

  void setFirstResponder(GuiControl *firstResponder) override;

  // ---- virtual operations added to those of GuiControl, in slot order ----
  virtual void findMouseControl(const GuiEvent &event);
  virtual void refreshMouseControl();
  virtual void findCursor(GuiCursor *&cursor, bool &show, Point2I &position);
  virtual void renderCursor(bool saveBackground);
  // Re-fits and pre-renders; unless preRenderOnly, draws and (with
  // bufferSwap) shows the frame. A zero-sized window skips the frame.
  virtual void renderFrame(bool preRenderOnly, bool bufferSwap);
  // The cursor repaint in a window on the Direct3D device; nothing here.
  virtual void paintCursor() {}
  virtual void repaint();
  virtual void addUpdateRegion(S32 x, S32 y, S32 width, S32 height);
  virtual void resetUpdateRegions();
  virtual void buildUpdateUnion(RectI *updateUnion);
  virtual void swapBuffers();
  virtual void setContent(GuiControl *gui);
  virtual GuiControl *getContent();
  virtual void pushDialog(GuiControl *gui, S32 layer = 0);
  virtual void popDialog(GuiControl *gui = nullptr);
  virtual void popLayer(S32 layer);
  virtual void setRenderFront(bool front) { mRenderFront = front; }
  bool isRenderFront() const { return mRenderFront; }
  virtual void setCursor(GuiCursor *cursor) { mDefaultCursor = cursor; }
  virtual bool isCursorOn() const { return mCursorEnabled; }
  virtual void setCursorOn(bool onOff);
  virtual void setCursorPos(const Point2I &point);
  virtual Point2I getCursorPos() const { return mCursorPt; }
  virtual void showCursor(bool state) { mShowCursor = state; }
  virtual bool isCursorShown() const { return mShowCursor; }
  // True when the canvas consumed the event.
  virtual bool processInputEvent(const InputEvent *event);
  virtual void processMouseMoveEvent(S32 x, S32 y, U8 modifier);
  virtual void mouseLock(GuiControl *lockingControl);
  virtual void mouseUnlock(GuiControl *lockingControl);
  virtual GuiControl *getMouseControl() { return mMouseControl; }
  virtual GuiControl *getMouseLockedControl() { return mMouseCapturedControl; }
  virtual bool mouseButtonDown() const { return mMouseButtonDown; }
  virtual bool mouseRightButtonDown() const { return mMouseRightButtonDown; }
  virtual void checkLockMouseMove(const GuiEvent &event);
  virtual void rootMouseUp(const GuiEvent &event);
  virtual void rootMouseDown(const GuiEvent &event);
  virtual void rootMouseMove(const GuiEvent &event);
  virtual void rootMouseDragged(const GuiEvent &event);
  virtual void rootRightMouseDown(const GuiEvent &event);
  virtual void rootRightMouseUp(const GuiEvent &event);
  virtual void rootRightMouseDragged(const GuiEvent &event);
  virtual void rootMiddleMouseDown(const GuiEvent &event);
  virtual void rootMiddleMouseUp(const GuiEvent &event);
  virtual void rootMiddleMouseDragged(const GuiEvent &event);
  virtual bool rootMouseWheelUp(const GuiEvent &event);
  virtual bool rootMouseWheelDown(const GuiEvent &event);
  virtual bool tabNext();
  virtual bool tabPrev();
  virtual void addAcceleratorKey(GuiControl *ctrl, U32 index, U32 keyCode, U32 modifier);
  virtual void unusedSlot() {}

  // ---- what the engine main calls ----
  void processMouseMoveEvent(const MouseMoveEvent *event) { processMouseMoveEvent(event->x, event->y, event->modifier); }
  // A repaint request of the window: the whole canvas is drawn next frame.
  void paint();
  bool isRepaintPending() const { return mRepaintPending; }
  // The last input event went on to the action maps.
  void setConsumeLastInputEvent(bool wentOn) { mConsumeLastInputEvent = wentOn; }
  bool getConsumeLastInputEvent() const { return mConsumeLastInputEvent; }
  // The window's size.
  S32 getWidth() const;
  S32 getHeight() const;

  // ---- state the controls and the tests read ----
  const GuiEvent &getLastEvent() const { return mLastEvent; }
  void setMouseButtonDown(bool down) { mMouseButtonDown = down; }
  void setMouseRightButtonDown(bool down) { mMouseRightButtonDown = down; }
  // Lets a control pass the current press on to the action maps.
  void setConsumedLastInputEvent(bool consumed) { mConsumedFlag = consumed; }
  GuiCursor *getDefaultCursor() const { return mDefaultCursor; }
  // The height of the default cursor (1 before its bitmap loads).
  S32 getDefaultCursorHeight() const;
  const Vector<AccKeyMap> &getAcceleratorMap() const { return mAcceleratorMap; }
  // Drops the accelerator entries of a control that goes.
  void removeAccelerators(GuiControl *control);
  // Re-fits the canvas and its layers to the window.
  void maintainSizing();
  // The tooltip box for a cursor: below the cursor, moved left to end 5
  // pixels before the right edge and above the cursor near the bottom.
  static RectI placeTooltip(Point2I cursorPos, Point2I box, S32 cursorHeight, Point2I screen);

  // The global switches of KVGRenderGui and KVGRender.
  static bool smRenderGui;
  static bool smRender;

protected:
  void routeMouseEvent(void (GuiControl::*handler)(const GuiEvent &), const GuiEvent &event, bool checksLock);
  bool routeWheelEvent(bool (GuiControl::*handler)(const GuiEvent &), const GuiEvent &event);
  void rebuildAcceleratorsFromTop();
  void tooltipPass();

  // The cursor.
  bool mCursorEnabled = true;
  bool mShowCursor = true;
  Point2I mCursorPt{0, 0};
  SimObjectPtr<GuiCursor> mDefaultCursor;

  // The mouse.
  SimObjectPtr<GuiControl> mMouseControl;
  SimObjectPtr<GuiControl> mMouseCapturedControl;
  bool mMouseButtonDown = false;
  bool mMouseRightButtonDown = false;
  bool mMouseMiddleButtonDown = false;
  U32 mLastMouseDownTime = 0;
  U8 mLastMouseClickCount = 0;
  U32 mLastClickTime = 0;
  bool mLeftMouseLast = false;
  GuiEvent mLastEvent;
  Vector<AccKeyMap> mAcceleratorMap;
  bool mConsumedFlag = false;

  // The render pass.
  RectI mOldUpdateRects[2];
  RectI mCurUpdateRect;
  bool mRenderFront = false;
  SimObjectPtr<GuiCursor> mLastCursor;
  Point2I mLastCursorPt{0, 0};
  bool mLastCursorEnabled = false;
  GuiControl *mHoverControl = nullptr;
  U32 mHoverControlStart = 0;
  Point2I mHoverPosition{0, 0};
  bool mHoverPositionSet = false;
  U32 mHoverLeftControlTime = 0;
  U8 *mCursorBackground = nullptr;
  S32 mCursorBackgroundWidth = 0;
  S32 mCursorBackgroundHeight = 0;

  bool mConsumeLastInputEvent = false;
  bool mRepaintPending = false;
};

// The canvas, or null while there is none.
extern GuiCanvas *Canvas;
