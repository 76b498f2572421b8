// The display devices on Linux and what they share: the rendering context
// of the game window, the mode list read from SDL, the mode change common to
// the OpenGL and Direct3D devices, and the desktop restore.
//
// An SDL window stands for the window and its device context: the device
// context "exists" from the window's creation until a device releases it.
#pragma once

#include <SDL2/SDL.h>

#include "platform/displayDevice.h"
#include "platform/platformGL.h"

struct LinuxVideoState {
  GLContextHandle context = nullptr;
  bool deviceContext = false;
};
extern LinuxVideoState gVideoState;

// The part of activation the three devices share: the textures and the old
// rendering context go, the window goes, and the device's libraries are
// loaded afresh; startDevice does the rest.
class LinuxDisplayDevice : public DisplayDevice {
public:
  struct Activation {
    const char *activatingLine; // printed first, or null
    const char *deletingLine;   // printed while the context is deleted
    const char *openGLLibrary;
    const char *gluLibrary;
  };
  explicit LinuxDisplayDevice(const Activation &activation) : mActivation(activation) {}

  bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) final;

protected:
  // killedTextures: textures went with the old context and wait to be
  // brought back (LinuxVideo::resurrectKilledTextures).
  virtual bool startDevice(U32 width, U32 height, U32 bpp, bool fullScreen, bool killedTextures) = 0;

private:
  Activation mActivation;
};

class OpenGLDevice : public LinuxDisplayDevice {
public:
  OpenGLDevice();
  // Probes for OpenGL; a device when a context could be made, else null.
  static DisplayDevice *create();
  static void profileSystem(const char *vendor, const char *renderer);

  void initDevice() override;
  bool startDevice(U32 width, U32 height, U32 bpp, bool fullScreen, bool killedTextures) override;
  void shutdown() override;
  bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint) override;
  void swapBuffers() override;
  const char *getDriverInfo() override;
  bool getGammaCorrection(F32 &gamma) override;
  bool setGammaCorrection(F32 gamma) override;
  bool setVerticalSync(bool on) override;

  // Class-wide: the desktop depth may change; the probe found a 16-bit
  // format (read by the Direct3D device); the first full-screen activation
  // made its profiling check.
  static bool smCanSwitchBitDepth;
  static bool smAccelerated16Bit;
  static bool smProfiledOnce;

private:
  bool mGammaSaved = false;
  U16 mSavedGammaRamp[3][256] = {};
};

class D3DDevice : public LinuxDisplayDevice {
public:
  D3DDevice();
  // Needs the Direct3D translation library pair, which Linux does not have.
  static DisplayDevice *create();

  void initDevice() override;
  bool startDevice(U32 width, U32 height, U32 bpp, bool fullScreen, bool killedTextures) override;
  void shutdown() override;
  bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint) override;
  void swapBuffers() override;
  const char *getDriverInfo() override;
  bool getGammaCorrection(F32 &gamma) override;
  bool setGammaCorrection(F32 gamma) override;
  bool setVerticalSync(bool on) override { return false; }
  void reloadDevice() override;

private:
  bool mGammaSaved = false;
  U16 mSavedGammaRamp[3][256] = {};
};

class Voodoo2Device : public LinuxDisplayDevice {
public:
  Voodoo2Device();
  // Needs the Glide libraries of a Voodoo2 board, which Linux does not have.
  static DisplayDevice *create();

  void initDevice() override;
  bool startDevice(U32 width, U32 height, U32 bpp, bool fullScreen, bool killedTextures) override;
  void shutdown() override;
  bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint) override;
  void swapBuffers() override;
  const char *getDriverInfo() override;
  bool getGammaCorrection(F32 &gamma) override;
  bool setGammaCorrection(F32 gamma) override;
  bool setVerticalSync(bool on) override { return false; }

  static bool smScanLineInterleave;
};

namespace LinuxVideo {

// Desktop width, height and depth as the window layer recorded them.
Resolution desktop();

// The modes of the primary display of at least 800 x 600 and a depth of 16
// or 32 that acceptDepth allows, smallest first, and the desktop mode.
// Windows need no display mode: the standard window sizes smaller than the
// desktop are listed too, at the desktop depth.
void listModes(Vector<Resolution> &list, bool (*acceptDepth)(U32 bpp));

// Gives the desktop its own mode back (the game window leaves full screen);
// tries a bounded number of times, 100 ms apart, and reports the failure.
bool restoreDesktop(const char *device);

// What differs between the OpenGL and the Direct3D device's mode change.
struct ModeRules {
  const char *className;        // names the device in its messages
  U32 fullScreenOnlyDepth;      // full screen on a full-screen-only device: other depths become this
  U32 (*windowedDepth)(U32 desktopDepth);
  bool alwaysDeleteContext;     // else "$pref::Video::deleteContext"
  bool choosePixelFormat;       // else the first format, unchecked
  bool setupContext;            // unpack alignment and vertical sync after the new context
  // Leaving full screen (and, for the Direct3D device, any windowed mode at
  // another desktop depth): false stops the change.
  bool (*leaveFullScreen)(DisplayDevice *device, U32 windowedDepth);
};
bool changeScreenMode(DisplayDevice *device, const ModeRules &rules, U32 width, U32 height, U32 bpp, bool fullScreen,
                      bool forceIt, bool repaint);

// Drops the rendering context (printing the device's lines); false when
// the system refused.
bool dropContext(bool deleteIt, const char *deletingLine);
// Releases the device context and destroys the game window.
void destroyWindow();
// With a rendering context: kills the textures and drops the context
// (deleting it, the device's line printed); killed says whether textures
// went. False when the context could not be dropped.
bool killTexturesAndContext(const char *deletingLine, bool &killed);
// Brings back the textures killTexturesAndContext killed.
void resurrectKilledTextures(bool killed);

// "OpenGL driver information:" and the vendor, renderer and version lines.
void printDriverInfo();
// "%s\t%s\t%s\t%s" of the vendor, renderer, version and extension strings.
const char *driverInfo();

bool readGammaRamp(U16 ramp[3][256]);
bool writeGammaRamp(const U16 ramp[3][256]);
// The mean of ln(v / 65535) / ln(i / 256) over the red entries that are
// neither 0 nor 65535.
bool gammaFromRamp(const U16 red[256], F32 &gamma);
// Entry i = pow(i / 256, gamma) x 65535, the same for the three channels.
void rampFromGamma(F32 gamma, U16 ramp[3][256]);

// The "Display Change Failed" box for a failed display change.
void alertDisplayChangeFailed(const char *message);

} // namespace LinuxVideo
