// The script functions of the Video module.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

namespace {
// Makes the Video module callable from scripts. The functions turn text arguments into numbers and
// flags, fill in omitted ones, and pass the call on to Video, to Platform or straight to a device.
// Functions that ask about a device by name look it up here, which warns on the console when it is
// not installed; they then answer with an empty string or false. Null texts from Video are
// likewise turned into empty strings before they reach a script.
DisplayDevice *namedDevice(const char *name)
{
  DisplayDevice *device = Video::getDevice(name);
  if (!device)
    Con::warnf("\"%s\" display device not found!", name);
  return device;
}
} // namespace

ConsoleFunction(setDisplayDevice, bool, 2, 6, "")
{
  const Resolution cur = Video::getResolution();
  // argv[0] is the function name and argv[1] the device, so a call with the device alone has argc
  // 2 and keeps the current size, depth and screen mode.
  const U32 width = argc > 2 ? static_cast<U32>(dAtoi(argv[2])) : cur.w;
  const U32 height = argc > 3 ? static_cast<U32>(dAtoi(argv[3])) : cur.h;
  const U32 bpp = argc > 4 ? static_cast<U32>(dAtoi(argv[4])) : cur.bpp;
  const bool fullScreen = argc > 5 ? dAtob(argv[5]) : Video::isFullScreen();
  return Video::setDevice(argv[1], width, height, bpp, fullScreen);
}

ConsoleFunction(setScreenMode, bool, 5, 5, "")
{
  return Video::setScreenMode(static_cast<U32>(dAtoi(argv[1])), static_cast<U32>(dAtoi(argv[2])),
                              static_cast<U32>(dAtoi(argv[3])), dAtob(argv[4]));
}

ConsoleFunction(toggleFullScreen, bool, 1, 1, "") { return Video::toggleFullScreen(); }
ConsoleFunction(isFullScreen, bool, 1, 1, "") { return Video::isFullScreen(); }

ConsoleFunction(switchBitDepth, bool, 1, 1, "")
{
  if (!Video::isFullScreen()) {
    Con::warnf("Can only switch bit depth in full-screen mode!");
    return false;
  }
  const Resolution cur = Video::getResolution();
  // Any depth other than 16 goes to 16, so repeated calls alternate between 16 and 32.
  return Video::setResolution(cur.w, cur.h, cur.bpp == 16 ? 32 : 16);
}

ConsoleFunction(prevResolution, bool, 1, 1, "") { return Video::prevRes(); }
ConsoleFunction(nextResolution, bool, 1, 1, "") { return Video::nextRes(); }

ConsoleFunction(getRes, const char *, 1, 1, "")
{
  // Static because the pointer outlives the call; the next getRes overwrites the text. "1920 1080
  // 32" takes 13 bytes with its terminator.
  static char buffer[16];
  const Resolution cur = Video::getResolution();
  dSprintf(buffer, sizeof(buffer), "%d %d %d", S32(cur.w), S32(cur.h), S32(cur.bpp));
  return buffer;
}

ConsoleFunction(setRes, bool, 3, 4, "")
{
  // Stays 0, which keeps the current depth, when the argument is missing or is neither 16 nor 32:
  // asking for 24 changes the size only.
  U32 bpp = 0;
  if (argc > 3) {
    const S32 asked = dAtoi(argv[3]);
    if (asked == 16 || asked == 32)
      bpp = static_cast<U32>(asked);
  }
  return Video::setResolution(static_cast<U32>(dAtoi(argv[1])), static_cast<U32>(dAtoi(argv[2])), bpp);
}

ConsoleFunction(getDesktopResolution, const char *, 1, 1, "")
{
  static char buffer[32];
  S32 width, height, bpp;
  Platform::getDesktopResolution(width, height, bpp);
  dSprintf(buffer, sizeof(buffer), "%d %d %d", width, height, bpp);
  return buffer;
}

ConsoleFunction(getDisplayDeviceList, const char *, 1, 1, "") { return Video::getDeviceList(); }

ConsoleFunction(getResolutionList, const char *, 2, 2, "")
{
  DisplayDevice *device = namedDevice(argv[1]);
  return device ? device->getResolutionList() : "";
}

ConsoleFunction(getVideoDriverInfo, const char *, 1, 1, "")
{
  const char *info = Video::getDriverInfo();
  // Without a current device the driver info is null, and the script gets "" instead.
  return info ? info : "";
}

ConsoleFunction(isDeviceFullScreenOnly, bool, 2, 2, "")
{
  DisplayDevice *device = namedDevice(argv[1]);
  return device ? device->isFullScreenOnly() : false;
}

ConsoleFunction(videoSetGammaCorrection, void, 2, 2, "") { Video::setGammaFromScript(dAtof(argv[1])); }

ConsoleFunction(setVerticalSync, bool, 2, 2, "")
{
  DisplayDevice *device = Video::getCurrentDevice();
  // Acts on the current device only, and answers false while none is selected.
  return device ? device->setVerticalSync(dAtob(argv[1])) : false;
}

ConsoleFunction(minimizeWindow, void, 1, 1, "") { Platform::minimizeWindow(); }
