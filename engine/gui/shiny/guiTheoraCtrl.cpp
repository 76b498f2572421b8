// GuiTheoraCtrl: starting, stopping and drawing the video.
#include "gui/shiny/guiTheoraCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"

IMPLEMENT_CONOBJECT(GuiTheoraCtrl);

// The file is closed here at the latest, since stop leaves it open.
GuiTheoraCtrl::~GuiTheoraCtrl() { mTheoraTexture.closeFile(false); }

void GuiTheoraCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Playback");
  addField("theoraFile", TypeFilename, Offset(mFilename, GuiTheoraCtrl));
  addField("done", TypeBool, Offset(mDone, GuiTheoraCtrl));
  addField("stopOnSleep", TypeBool, Offset(mStopOnSleep, GuiTheoraCtrl));
  addField("backgroundColor", TypeColorI, Offset(mBackgroundColor, GuiTheoraCtrl));
  endGroup("Playback");
}

// Plays the given file without changing mFilename, so the "theoraFile" field keeps its own value.
// A null or empty name only resets mDone and leaves the texture as it is.
void GuiTheoraCtrl::setFile(const char *name)
{
  mDone = false;
  if (name && *name)
    mTheoraTexture.setFile(name, true);
}

// The file stays open: a later wake does not start it again.
void GuiTheoraCtrl::stop()
{
  mTheoraTexture.stopPlayback();
  mDone = true;
}

bool GuiTheoraCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // A file that is still open keeps its state and its mDone value across a sleep; only a control
  // without a ready file starts mFilename.
  if (mTheoraTexture.isReady())
    return true;
  mDone = false;
  if (mFilename && *mFilename)
    mTheoraTexture.setFile(mFilename, true);
  return true;
}

void GuiTheoraCtrl::onSleep()
{
  Parent::onSleep();
  if (mStopOnSleep)
    stop();
}

void GuiTheoraCtrl::inspectPostApply()
{
  // stop sets mDone, so the flag has to be cleared after it, not before.
  stop();
  mDone = false;
  if (mFilename && *mFilename)
    mTheoraTexture.setFile(mFilename, true);
}

void GuiTheoraCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  const RectI rect(offset, getExtent());
  if (mTheoraTexture.isReady() && mTheoraTexture.isPlaying() && mTheoraTexture.getTexture()) {
    mTheoraTexture.refreshTexture();
    dglClearBitmapModulation();
    dglDrawBitmapStretch(*mTheoraTexture.getTexture(), rect);
  } else {
    // The end of playback is noticed here, while drawing, so mDone does not follow it in a control
    // that is not rendered. A texture that is not ready leaves mDone alone, so a missing file does
    // not count as finished.
    if (mTheoraTexture.isReady())
      mDone = true;
    dglDrawRectFill(rect, mBackgroundColor);
  }
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiTheoraCtrl, setFile, void, 3, 3, "") { object->setFile(argv[2]); }
ConsoleMethod(GuiTheoraCtrl, stop, void, 2, 2, "") { object->stop(); }
ConsoleMethod(GuiTheoraCtrl, getCurrentTime, F32, 2, 2, "") { return object->getCurrentTime(); }
