// GuiEffectCanvas: a canvas that can copy the rendered frame into a
// texture and draw it back through a warped mesh (a vector field) for 101
// ticks. Made by createEffectCanvas in place of the plain canvas. A capture
// starts when a script calls the canvas's startEffect method.
#pragma once

#include "core/iTickable.h"
#include "gui/core/guiCanvas.h"

class GDynamicTexture;
class GVectorField;

class GuiEffectCanvas : public GuiCanvas, public virtual ITickable {
  typedef GuiCanvas Parent;

public:
  // Captures in one run of the effect.
  static constexpr U32 CaptureTicks = 101;

  GuiEffectCanvas();
  ~GuiEffectCanvas() override;
  DECLARE_CONOBJECT(GuiEffectCanvas);
  static void initPersistFields();

  void renderFrame(bool preRenderOnly, bool bufferSwap) override;
  void paintCursor() override;
  void setContent(GuiControl *gui) override;
  virtual void resizeCapture();

  void interpolateTick(F32) override {}
  void processTick() override;
  void advanceTime(F32) override {}

  void requestCapture() { mCaptureRequested = true; }
  bool isEffectRunning() const { return mEffectRunning; }
  bool isCaptureThisTick() const { return mCaptureThisTick; }
  U32 getTickCount() const { return mTickCount; }
  // Starts the effect as a capture would (for the tick clock alone).
  void setEffectRunning(bool running) { mEffectRunning = running; }

private:
  bool mEffectRunning = false;
  bool mCaptureRequested = false;
  bool mCaptureThisTick = false;
  bool mShowVectors = false;
  U32 mTickCount = 0;
  GDynamicTexture *mCapture = nullptr;
  GVectorField *mWarp = nullptr;
  F32 mBlendColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  Point2I mLastWindowSize;
};
