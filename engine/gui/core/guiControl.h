// GuiControl: the base of every GUI element. A control is a sim group whose
// members are its child controls, drawn in member order (first at the
// bottom). It keeps its bounds relative to its parent and re-fits itself
// when the parent resizes, wakes (takes its profile) when it reaches the
// canvas and sleeps when it leaves it, hit-tests its children, holds the
// keyboard focus record of its subtree, and writes itself as ".gui" text.
#pragma once

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "gui/core/guiTypes.h"
#include "math/mRect.h"
#include "platform/event.h"

class GuiCanvas;
class GuiCursor;
class LangTable;
class Stream;

class GuiControl : public SimGroup {
  typedef SimGroup Parent;

public:
  enum HorizSizingOptions { horizResizeRight = 0, horizResizeWidth, horizResizeLeft, horizResizeCenter, horizResizeRelative };
  enum VertSizingOptions { vertResizeBottom = 0, vertResizeHeight, vertResizeTop, vertResizeCenter, vertResizeRelative };

  GuiControl();
  ~GuiControl() override;
  DECLARE_CONOBJECT(GuiControl);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPreApply() override;
  void inspectPostApply() override;
  void write(Stream &stream, U32 tabStop, U32 flags = 0) override;
  void addObject(SimObject *object) override;
  void removeObject(SimObject *object) override;

  // ---- virtual operations, in slot order ----
  virtual void setVisible(bool value);
  virtual bool isVisible() const { return mVisible; }
  virtual void getScrollLineSizes(U32 *rowHeight, U32 *columnWidth);
  // Fills the cursor to show over this control; leaves it for the default.
  virtual void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) {}
  virtual void reset() {}
  virtual void resize(const Point2I &newPosition, const Point2I &newExtent);
  virtual void setPosition(const Point2I &point);
  virtual void setExtent(const Point2I &extent);
  virtual void setBounds(const RectI &bounds);
  virtual void setLeft(S32 x);
  virtual void setTop(S32 y);
  virtual void setWidth(S32 width);
  virtual void setHeight(S32 height);
  virtual void childResized(GuiControl *child) {}
  virtual void parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent);
  virtual void onRender(Point2I offset, const RectI &updateRect);
  virtual bool renderTooltip(Point2I cursorPos, const char *tipText = nullptr);
  virtual void setUpdate();
  virtual bool onWake();
  virtual void onSleep();
  virtual void onPreRender() {}
  virtual void onChildRemoved(GuiControl *child) {}
  virtual void onChildAdded(GuiControl *child) {}
  virtual const char *getScriptValue() { return nullptr; }
  virtual void setScriptValue(const char *value) {}
  virtual bool pointInControl(const Point2I &parentCoordPoint);
  virtual GuiControl *findHitControl(const Point2I &pt, S32 initialLayer = -1);
  virtual bool onInputEvent(const InputEvent &event) { return false; }
  virtual void onMouseUp(const GuiEvent &event) {}
  virtual void onMouseDown(const GuiEvent &event) {}
  virtual void onMouseMove(const GuiEvent &event);
  virtual void onMouseDragged(const GuiEvent &event) {}
  virtual void onMouseEnter(const GuiEvent &event) {}
  virtual void onMouseLeave(const GuiEvent &event) {}
  virtual bool onMouseWheelUp(const GuiEvent &event);
  virtual bool onMouseWheelDown(const GuiEvent &event);
  virtual void onRightMouseDown(const GuiEvent &event) {}
  virtual void onRightMouseUp(const GuiEvent &event) {}
  virtual void onRightMouseDragged(const GuiEvent &event) {}
  virtual void onMiddleMouseDown(const GuiEvent &event) {}
  virtual void onMiddleMouseUp(const GuiEvent &event) {}
  virtual void onMiddleMouseDragged(const GuiEvent &event) {}
  virtual bool onMouseDownEditor(const GuiEvent &event, Point2I offset) { return false; }
  virtual bool onMouseUpEditor(const GuiEvent &event, Point2I offset) { return false; }
  virtual bool onRightMouseDownEditor(const GuiEvent &event, Point2I offset) { return false; }
  virtual bool onMouseDraggedEditor(const GuiEvent &event, Point2I offset) { return false; }
  virtual GuiControl *findFirstTabable();
  virtual GuiControl *findLastTabable(bool firstCall = true);
  virtual GuiControl *findPrevTabable(GuiControl *curResponder, bool firstCall = true);
  virtual GuiControl *findNextTabable(GuiControl *curResponder, bool firstCall = true);
  virtual bool controlIsChild(GuiControl *child);
  virtual void setFirstResponderSelf();
  virtual void setFirstResponder(GuiControl *firstResponder);
  virtual void makeFirstResponder(bool value);
  virtual void onLoseFirstResponder();
  virtual void buildAcceleratorMap();
  virtual void acceleratorKeyPress(U32 index);
  virtual void acceleratorKeyRelease(U32 index) {}
  virtual bool onKeyDown(const GuiEvent &event);
  virtual bool onKeyUp(const GuiEvent &event);
  virtual bool onKeyRepeat(const GuiEvent &event);
  virtual void onAction();
  virtual void onMessage(GuiControl *sender, S32 msg) {}
  virtual void onDialogPush();
  virtual void onDialogPop();

  // ---- script callbacks ----
  // A script method of this control: nothing runs, and the answer is "",
  // once the control is going. A deletion of the control (or of a group
  // holding it) from inside waits until the callback has returned; the
  // caller then sees isDeletePending() and leaves the control alone.
  template <class... Args> const char *scriptCallback(S32 argc, const char *method, Args... args)
  {
    if (isDeletePending())
      return "";
    SimDeletionHold hold(this);
    return Con::executeMethodV(this, argc, method, args...);
  }
  // A command text of this control (command, altCommand and the others),
  // evaluated the same way.
  const char *scriptCommand(const char *command);

  // ---- tree and geometry ----
  GuiControl *getParent() const;
  GuiCanvas *getRoot() const;
  Point2I localToGlobalCoord(const Point2I &src) const;
  Point2I globalToLocalCoord(const Point2I &src) const;
  void setUpdateRegion(Point2I pos, Point2I ext);
  void awaken();
  void sleep();
  void preRender();
  void renderChildControls(Point2I offset, const RectI &updateRect);
  void setControlProfile(GuiControlProfile *profile);
  void setActive(bool value);
  bool isActive() const { return mActive; }
  bool isAwake() const { return mAwake; }
  void messageSiblings(S32 message);
  GuiControl *getChildControl(U32 index) const { return static_cast<GuiControl *>(at(index)); }

  // ---- focus, accelerators and mouse lock ----
  void clearFirstResponder();
  bool isFirstResponder() const;
  GuiControl *getFirstResponder() const { return mFirstResponder; }
  void addAcceleratorKey();
  void mouseLock();
  void mouseLock(GuiControl *lockingControl);
  void mouseUnlock();
  bool isMouseLocked() const;

  // ---- the bound variable and the language table ----
  void setVariable(const char *value);
  void setIntVariable(S32 value);
  void setFloatVariable(F32 value);
  const char *getVariable() const;
  // The table that `langTableMod` names here or on the nearest ancestor
  // that names one; null when none does.
  LangTable *getLangTable();
  const char *getLangTableString(const char *id);

  // ---- geometry access ----
  const RectI &getBounds() const { return mBounds; }
  const Point2I &getPosition() const { return mBounds.point; }
  const Point2I &getExtent() const { return mBounds.extent; }
  const Point2I &getMinExtent() const { return mMinExtent; }
  void setMinExtent(const Point2I &extent) { mMinExtent = extent; }
  // Writes the position without resize or notification.
  void setPositionDirect(const Point2I &point) { mBounds.point = point; }
  void setBoundsDirect(const RectI &bounds) { mBounds = bounds; }
  S32 getLayer() const { return mLayer; }
  void setLayer(S32 layer) { mLayer = layer; }
  GuiControlProfile *getControlProfile() const { return mProfile.getObject(); }
  StringTableEntry getConsoleCommand() const { return mConsoleCommand; }

  // The profile a control of that class takes without a Profile field:
  // the class name cut before "Ctrl", then "Profile".
  static void classProfileName(const char *className, char *buffer, U32 size);

  // Safe references: a profile deleted while a control names it leaves none.
  SimObjectPtr<GuiControlProfile> mProfile;
  SimObjectPtr<GuiControlProfile> mTooltipProfile;
  S32 mTipHoverTime = 1000;
  StringTableEntry mTooltip;
  bool mCanSave = true;
  // The control's own text-scaling flag: its text follows the window's text
  // scale (Platform::getTextScaleX) only when set.
  bool mScalesText = false;

protected:
  // Tab searches that wrap round inside this control instead of leaving it
  // (windows and tab pages).
  GuiControl *findPrevTabableWithin(GuiControl *curResponder, bool firstCall);
  GuiControl *findNextTabableWithin(GuiControl *curResponder, bool firstCall);
  // The namespace levels linked in onAdd, for onRemove to undo.
  struct NamespaceLinks {
    StringTableEntry parent[3];
    StringTableEntry child[3];
    U32 count = 0;
  };

  void refitAxis(S32 mode, S32 &pos, S32 &size, F32 &remLow, F32 &remHigh, S32 oldExtent, S32 newExtent);

  StringTableEntry mClassName;
  StringTableEntry mSuperClassName;
  S32 mLayer = 0;
  RectI mBounds{0, 0, 64, 64};
  Point2I mMinExtent{8, 2};
  StringTableEntry mLangTableName;
  SimObjectPtr<LangTable> mLangTable;
  bool mLangTableLooked = false;
  SimObjectPtr<GuiControl> mFirstResponder;
  bool mVisible = true;
  bool mActive = false;
  bool mAwake = false;
  StringTableEntry mConsoleVariable;
  StringTableEntry mConsoleCommand;
  StringTableEntry mAltConsoleCommand;
  StringTableEntry mAcceleratorKey;
  S32 mHorizSizing = horizResizeRight;
  S32 mVertSizing = vertResizeBottom;
  RectF mResizingOffset{0.0f, 0.0f, 0.0f, 0.0f};
  NamespaceLinks mLinks;

  // State shared by the recursive tab searches.
  static GuiControl *smPrevResponder;
  static GuiControl *smCurResponder;
};
