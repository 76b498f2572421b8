// GuiCanvas: the root of the screen, one object named "Canvas" made by the
// script function createCanvas. It sees every input event before the action
// maps and draws every frame.
//
// So far only what the engine main and the game's frame code call: the
// frame, the input entry points (which consume nothing), the repaint
// request and the size; controls and layers come with the GUI's own code.
#pragma once

#include "console/simObject.h"
#include "platform/event.h"

class GuiCanvas : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(GuiCanvas);
  GuiCanvas();
  ~GuiCanvas() override;

  // ---- virtual operations the engine main calls ----
  // Re-fits and pre-renders; unless preRenderOnly, draws and (with
  // bufferSwap) shows the frame. A zero-sized window skips the frame.
  virtual void renderFrame(bool preRenderOnly, bool bufferSwap);
  // True when the canvas consumed the event.
  virtual bool processInputEvent(const InputEvent *event);
  virtual void processMouseMoveEvent(const MouseMoveEvent *event);
  // Marks the whole canvas for repaint.
  virtual void paint();
  // The repaint of the cursor in a window on the Direct3D device; nothing
  // on the plain canvas.
  virtual void paintCursor() {}

  // The last input event went on to the action maps.
  void setConsumeLastInputEvent(bool wentOn) { mConsumeLastInputEvent = wentOn; }
  bool getConsumeLastInputEvent() const { return mConsumeLastInputEvent; }
  bool isRepaintPending() const { return mRepaintPending; }

  // The window's size.
  S32 getWidth() const;
  S32 getHeight() const;

private:
  bool mConsumeLastInputEvent = false;
  bool mRepaintPending = false;
};

// The canvas, or null while there is none.
extern GuiCanvas *Canvas;
