// EditManager: the control whose waking opens the editor and whose sleeping
// closes it. Every sim object hears of both; gEditorActive follows the awake
// state. It keeps ten camera bookmarks of the control object.
#pragma once

#include "gui/core/guiControl.h"
#include "math/mMatrix.h"

class SceneObject;

// True while an EditManager is awake.
extern bool gEditorActive;

class EditManager : public GuiControl {
  typedef GuiControl Parent;

public:
  static constexpr U32 BookmarkCount = 10;

  EditManager();
  DECLARE_CONOBJECT(EditManager);

  bool onAdd() override;
  bool onWake() override;
  void onSleep() override;

  // Indices outside 0..9 and a missing control object do nothing.
  void setBookmark(U32 index);
  void gotoBookmark(U32 index);
  const MatrixF &getBookmark(U32 index) const { return mBookmarks[index]; }

  // The control object of the server's connection to the local client.
  static SceneObject *getControlObject();

private:
  MatrixF mBookmarks[BookmarkCount];
};
