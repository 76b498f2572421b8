// The Video module: the registry of display devices found at start-up, the
// selection of one under the user's preferences, screen modes, resolutions
// and bit depth, gamma, and the reaction to focus loss, focus gain and
// suspend. Main thread only.
#pragma once

#include "platform/displayDevice.h"

namespace Video {

// Start-up: every device deleted and the module back to its start state.
void init();
// Shuts the current device down, deletes every installed device.
void destroy();

// Appends a device (the module owns it); false for null.
bool installDevice(DisplayDevice *device);
DisplayDevice *getDevice(const char *name);
// Installed names joined by tabs.
const char *getDeviceList();
DisplayDevice *getCurrentDevice();

// Selects the named device under the preferences and activates it; the
// device stays current even when its activation fails.
bool setDevice(const char *name, U32 width, U32 height, U32 bpp, bool fullScreen);
bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen);
// bpp 0 keeps the current depth.
bool setResolution(U32 width, U32 height, U32 bpp);
bool toggleFullScreen();
bool prevRes();
bool nextRes();
Resolution getResolution();
void clearCurrentMode();
bool isFullScreen();
const char *getResolutionList();
const char *getDriverInfo();
void swapBuffers();
bool setGammaCorrection(F32 gamma);
bool resetDevice();
bool isD3D();

// The game window lost or regained the focus; the machine suspends.
void deactivate();
void reactivate();
void deactivateForSuspend();

// ---- state the devices keep ------------------------------------------------------
void setCurrentResolution(const Resolution &resolution);
void setFullScreen(bool fullScreen);
// setDevice killed the textures while shutting the previous device down.
bool switchKilledTextures();
// True while a device operation runs (focus-loss handling waits).
bool isCritical();
// videoSetGammaCorrection: gamma from a 0..1 value (0.5 keeps the device's).
void setGammaFromScript(F32 value);

// Textures are dropped before a rendering context goes and rebuilt after a
// new one is made, through the game object.
void killTextures();
void resurrectTextures();

// The engine main's activation of input and rendering (appActivate,
// appDeactivate with the stop-rendering flag); empty slots do nothing.
struct AppHooks {
  void (*appActivate)() = nullptr;
  void (*appDeactivate)(bool stopRendering) = nullptr;
};
AppHooks &appHooks();

// Fills the display slots of Platform::windowHooks() with this module and
// the platform's devices (OpenGL, D3D, Voodoo2).
void installWindowHooks();

} // namespace Video

namespace Platform {
// In full screen the cursor stays inside the game window.
void clipCursorToWindow(bool clip);
} // namespace Platform
