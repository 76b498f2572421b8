// The CD-audio registry and the redbook script functions.
#include "platform/platformRedBook.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

namespace {
// Keeps the installed devices, at most one current device and the last error text, and lets
// scripts drive the current device. A device handed to installDevice belongs to the list: close()
// deletes it, so pointers to it end there. Opening by name searches the list and continues in the
// overload taking a pointer. Script functions that need a device fetch it through openDevice.
Vector<RedBookDevice *> gDevices;
RedBookDevice *gCurrent = nullptr;
char gLastError[1024] = {};

const char *const kNoDevice = "No device is currently open";

bool closeCurrent()
{
  if (!gCurrent) {
    RedBook::setLastError(kNoDevice);
    return false;
  }
  const bool closed = gCurrent->close();
  // Cleared whatever close() returned, so a device that failed to close is no longer current.
  gCurrent = nullptr;
  return closed;
}
} // namespace

// The name is released with dFree, so it must come from the engine heap, as dMalloc or dStrdup_r
// give it.
RedBookDevice::~RedBookDevice() { dFree(mDeviceName); }

namespace RedBook {

void installDevice(RedBookDevice *device) { gDevices.push_back(device); }

void close()
{
  // Runs before the loop so that gCurrent is null by the time its device is deleted.
  closeCurrent();
  for (RedBookDevice *device : gDevices) {
    if (device->mAcquired)
      device->close();
    delete device;
  }
  gDevices.clear();
}

bool open(RedBookDevice *device)
{
  if (!device) {
    setLastError("Invalid device passed");
    return false;
  }
  // Closing first keeps one device current at a time; passing the current device again closes and
  // reopens it.
  closeCurrent();
  gCurrent = device;
  return device->open();
}

bool open(const char *name)
{
  if (!name) {
    setLastError("Invalid device name");
    return false;
  }
  // Case is ignored, devices without a name are skipped, and the first match in order of
  // installation wins.
  for (RedBookDevice *device : gDevices)
    if (device->mDeviceName && dStricmp(device->mDeviceName, name) == 0)
      return open(device);
  setLastError("Failed to find device");
  return false;
}

U32 getDeviceCount() { return U32(gDevices.size()); }
const char *getDeviceName(U32 index) { return index < U32(gDevices.size()) ? gDevices[index]->mDeviceName : nullptr; }
RedBookDevice *getCurrentDevice() { return gCurrent; }

void setLastError(const char *error)
{
  // A text of up to 1023 characters fits with its terminator; a longer one is replaced as a whole,
  // not cut.
  if (!error || dStrlen(error) > sizeof(gLastError) - 1)
    error = "Invalid error string passed";
  dStrcpy(gLastError, error);
}

const char *getLastError() { return gLastError; }

void handleCallback(U32 type)
{
  if (type == 0)
    Con::executeFunctionV(2, "RedBookCallback", "PlayFinished");
}

} // namespace RedBook

// ---- script functions ----------------------------------------------------------------

static RedBookDevice *openDevice()
{
  // Leaves the error text for the script; the calling function then returns false or zero.
  if (!gCurrent)
    RedBook::setLastError(kNoDevice);
  return gCurrent;
}

ConsoleFunction(redbookOpen, bool, 1, 2, "")
{
  if (argc > 1)
    return RedBook::open(argv[1]);
  const char *first = RedBook::getDeviceName(0);
  if (!first)
    RedBook::setLastError("Invalid device index");
  return RedBook::open(first ? first : "");
}

ConsoleFunction(redbookClose, bool, 1, 1, "") { return closeCurrent(); }

ConsoleFunction(redbookPlay, bool, 2, 2, "")
{
  RedBookDevice *device = openDevice();
  return device ? device->play(U32(dAtoi(argv[1]))) : false;
}

ConsoleFunction(redbookStop, bool, 1, 1, "")
{
  RedBookDevice *device = openDevice();
  return device ? device->stop() : false;
}

ConsoleFunction(redbookGetTrackCount, S32, 1, 1, "")
{
  RedBookDevice *device = openDevice();
  U32 count = 0;
  return device && device->getTrackCount(&count) ? S32(count) : 0;
}

ConsoleFunction(redbookGetVolume, F32, 1, 1, "")
{
  RedBookDevice *device = openDevice();
  F32 volume = 0.0f;
  return device && device->getVolume(&volume) ? volume : 0.0f;
}

ConsoleFunction(redbookSetVolume, bool, 2, 2, "")
{
  RedBookDevice *device = openDevice();
  return device ? device->setVolume(dAtof(argv[1])) : false;
}

ConsoleFunction(redbookGetDeviceCount, S32, 1, 1, "") { return S32(RedBook::getDeviceCount()); }

ConsoleFunction(redbookGetDeviceName, const char *, 2, 2, "")
{
  // Text that holds no number reads as 0 and so names the first device.
  const S32 index = dAtoi(argv[1]);
  const char *name = index >= 0 ? RedBook::getDeviceName(U32(index)) : nullptr;
  if (!name) {
    RedBook::setLastError("Invalid device index");
    return "";
  }
  return name;
}

ConsoleFunction(redbookGetLastError, const char *, 1, 1, "") { return RedBook::getLastError(); }
