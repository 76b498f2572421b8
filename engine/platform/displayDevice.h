// A display device: one way of opening the game window with a rendering
// context (OpenGL, the Direct3D translation library, the Voodoo2 board).
// The Video module (platformVideo.h) installs, selects and drives them.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

struct Resolution {
  U32 w = 0;
  U32 h = 0;
  U32 bpp = 0; // 16 or 32

  Resolution() = default;
  Resolution(U32 width, U32 height, U32 bits) : w(width), h(height), bpp(bits) {}
  bool operator==(const Resolution &other) const { return w == other.w && h == other.h && bpp == other.bpp; }
};

class DisplayDevice {
public:
  DisplayDevice() = default;
  virtual ~DisplayDevice() = default;

  // ---- virtual operations, in slot order ----
  // Sets the name and fills the mode list; the device's constructor calls it.
  virtual void initDevice() = 0;
  virtual bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) = 0;
  // Releases the rendering context and the window's drawing surface and
  // gives the desktop its mode back.
  virtual void shutdown() = 0;
  virtual bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint) = 0;
  // The current full-screen state, not forced, repainting.
  virtual bool setResolution(U32 width, U32 height, U32 bpp);
  virtual bool toggleFullScreen();
  virtual void swapBuffers() = 0;
  virtual const char *getDriverInfo() = 0;
  virtual bool getGammaCorrection(F32 &gamma) = 0;
  virtual bool setGammaCorrection(F32 gamma) = 0;
  virtual bool setVerticalSync(bool on) = 0;
  // Re-creates the rendering device after a lost surface.
  virtual void reloadDevice() {}

  // Steps through the list: the previous or next entry of the current depth
  // (see displayDevice.cpp); false for an empty list.
  bool prevRes();
  bool nextRes();
  // "%d %d %d" entries joined by tabs, after dropping (for good) the modes
  // the "$pref::Video::clipHigh" and "$pref::Video::only16" preferences
  // exclude; an empty text for an empty list.
  const char *getResolutionList();
  bool isFullScreenOnly() const { return mFullScreenOnly; }
  void setFullScreenOnly(bool only) { mFullScreenOnly = only; }
  const char *getName() const { return mDeviceName; }
  Vector<Resolution> &getResolutions() { return mResolutionList; }

protected:
  const char *mDeviceName = nullptr;
  Vector<Resolution> mResolutionList;
  bool mFullScreenOnly = false;
};

namespace DisplayModes {

// The entry equal to the request; else the one nearest to it: the sum of
// the width and height differences, plus 1 when the depths differ (only
// when depthCounts); the earlier entry on a tie. -1 for an empty list.
S32 closestEntry(const Vector<Resolution> &list, const Resolution &request, bool depthCounts);

// The size a windowed request gets: scanning from the last entry down to the
// second, the first that is narrower and lower than the desktop, not wider
// or taller than the request, and one of 800 x 600, 1024 x 768, 1280 x 768
// and 1280 x 800; else the first entry. -1 for an empty list.
S32 windowedEntry(const Vector<Resolution> &list, U32 width, U32 height, U32 desktopWidth, U32 desktopHeight);

// Drops the modes wider than 1152 or taller than 864 (clipHigh) and the
// 32-bit ones (only16).
void clipList(Vector<Resolution> &list, bool clipHigh, bool only16);

// Tries the desktop restore up to maxAttempts times, waiting between tries;
// true when one succeeded.
bool retryRestore(bool (*restore)(), void (*wait)(U32 milliseconds), U32 maxAttempts, U32 waitMilliseconds);

} // namespace DisplayModes
