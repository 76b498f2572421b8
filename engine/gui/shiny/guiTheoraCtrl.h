// GuiTheoraCtrl: plays a Theora video file into a texture stretched over the
// control, or fills its background colour when no frame is shown. `done`
// turns true once playback ends or is stopped.
#pragma once

#include "dgl/theoraPlayer.h"
#include "gui/core/guiControl.h"

class GuiTheoraCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiTheoraCtrl);
  ~GuiTheoraCtrl() override;
  static void initPersistFields();

  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setFile(const char *name);
  void stop();
  F32 getCurrentTime() { return mTheoraTexture.getCurrentTime(); }
  bool isDone() const { return mDone; }
  TheoraTexture &getTheoraTexture() { return mTheoraTexture; }

protected:
  StringTableEntry mFilename = nullptr;
  TheoraTexture mTheoraTexture;
  bool mStopOnSleep = false;
  bool mDone = false;
  ColorI mBackgroundColor{0, 0, 0, 255};
};
