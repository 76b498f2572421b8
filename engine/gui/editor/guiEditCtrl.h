// GuiEditCtrl: the GUI editor. Placed over a GUI (its content), it turns
// mouse and keys into selecting, moving, resizing, justifying and deleting
// the content's controls and reports each change to the editor scripts.
// GuiEditorRuler draws the pixel rulers beside the edited area.
#pragma once

#include <string>
#include <vector>

#include "gui/core/guiControl.h"

class GuiCursor;

class GuiEditCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum MouseMode { Selecting = 0, MovingSelection = 1, SizingSelection = 2, DragSelecting = 3 };
  enum Edges { EdgeLeft = 1, EdgeRight = 2, EdgeTop = 4, EdgeBottom = 8 };
  // First line of every file saveSelection writes; loadSelection runs only such files.
  static constexpr const char *ClipboardMarker = "//--- GUI editor selection ---";

  DECLARE_CONOBJECT(GuiEditCtrl);

  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override { setUpdate(); }
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;

  void setRoot(GuiControl *root);
  void setCurrentAddSet(GuiControl *ctrl);
  void addNewCtrl(GuiControl *ctrl);
  void select(GuiControl *ctrl);
  void setSelection(GuiControl *ctrl);
  void addSelection(GuiControl *ctrl) { track(ctrl); }
  void removeSelection(GuiControl *ctrl);
  void clearSelection() { mSelection.clear(); }
  void selectAll();
  void toggle();
  void justify(U32 mode);
  void bringToFront();
  void pushToBack();
  void deleteSelection();
  void moveSelection(const Point2I &delta);
  bool saveSelection(const char *fileName);
  void loadSelection(const char *fileName);
  std::string getSelected() const;

  const std::vector<GuiControl *> &getSelection() const { return mSelection; }
  GuiControl *getAddSet() const { return mCurrentAddSet; }
  GuiControl *getContent() const { return mContentControl; }
  S32 getMouseMode() const { return mMouseDownMode; }
  bool isSelected(GuiControl *ctrl) const;

  // Sizing edges of the knob of rectangle r (editor coordinates) that pt hits; 0 for none.
  static U32 knobHit(const RectI &r, const Point2I &pt);

  // The global editor mode the HUD panels read.
  static bool isEditorMode() { return smEditorMode; }
  static void setEditorMode(bool on) { smEditorMode = on; }
  // The GUI editor that is awake, if any.
  static GuiEditCtrl *getAwakeEditor() { return smAwakeEditor; }

protected:
  void onDeleteNotify(SimObject *object) override;

private:
  // Appends to the selection and hears when the control goes.
  void track(GuiControl *ctrl);
  void callback(const char *name, GuiControl *ctrl = nullptr);
  void clearWithCallback();
  GuiControl *hitControl(const Point2I &editorPoint);
  bool isLockedCtrl(GuiControl *ctrl) { return ctrl->isLocked(); }
  RectI editorRectOf(GuiControl *ctrl) const;

  std::vector<GuiControl *> mSelection;
  GuiControl *mCurrentAddSet = nullptr;
  GuiControl *mContentControl = nullptr;
  Point2I mLastMousePos{0, 0};
  Point2I mSelectionAnchor{0, 0};
  Point2I mDragBeginPoint{-1, -1};
  std::vector<Point2I> mDragBeginPoints;
  S32 mMouseDownMode = Selecting;
  U32 mSizingMode = 0;

  static bool smEditorMode;
  static GuiEditCtrl *smAwakeEditor;
};

class GuiEditorRuler : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiEditorRuler);
  static void initPersistFields();
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onPreRender() override { setUpdate(); }
  // Tick start (1, 4 or 6) at ruler value f, or 0 for no tick.
  static S32 tickStart(S32 f);

  StringTableEntry mRefCtrl = nullptr;
};
