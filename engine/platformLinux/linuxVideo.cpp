// The display layer's slots of the window hooks: the window layer probes and
// installs the devices through them and hands the focus changes on.
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"

namespace {

bool probeAndInstall(Platform::DisplayDeviceKind kind)
{
  // Stays null when the probe finds nothing or the kind has no case here; installDevice gets that
  // null too, and its answer becomes the hook's answer.
  DisplayDevice *device = nullptr;
  switch (kind) {
  case Platform::OpenGLDisplay:
    device = OpenGLDevice::create();
    break;
  case Platform::D3DDisplay:
    device = D3DDevice::create();
    break;
  case Platform::Voodoo2Display:
    device = Voodoo2Device::create();
    break;
  }
  return Video::installDevice(device);
}

bool setDeviceFromWindow(const char *name, S32 width, S32 height, S32 bpp, bool fullScreen)
{
  // The hook speaks signed numbers and Video unsigned ones, so a negative size would arrive as a
  // huge one: the caller must pass values of zero or more.
  return Video::setDevice(name, U32(width), U32(height), U32(bpp), fullScreen);
}

void getCurrentMode(S32 &width, S32 &height, S32 &bpp)
{
  // One copy is taken first, so the three outputs come from the same mode.
  const Resolution res = Video::getResolution();
  width = S32(res.w);
  height = S32(res.h);
  bpp = S32(res.bpp);
}

} // namespace

void Video::installWindowHooks()
{
  // This is the table initWindow and processActivation call through, so it must be filled before
  // initWindow runs. A slot still null there counts as a failed probe or a skipped call.
  Platform::WindowHooks &hooks = Platform::windowHooks();
  hooks.videoInit = Video::init;
  hooks.installDevice = probeAndInstall;
  hooks.clearCurrentMode = Video::clearCurrentMode;
  hooks.setDevice = setDeviceFromWindow;
  hooks.getResolution = getCurrentMode;
  hooks.isFullScreen = Video::isFullScreen;
  hooks.videoReactivate = Video::reactivate;
  hooks.videoDeactivate = Video::deactivate;
  hooks.videoDestroy = Video::destroy;
}
