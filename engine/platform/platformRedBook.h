// CD audio: the registry of CD-audio devices, the open device and the last
// error text, and the redbook script functions. On Linux no device is
// installed (installRedBookDevices finds no drive), so every call that needs
// a device reports "No device is currently open" or "Failed to find device".
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class RedBookDevice {
public:
  RedBookDevice() = default;
  virtual ~RedBookDevice();

  virtual bool open() = 0;
  virtual bool close() = 0;
  virtual bool play(U32 track) = 0;
  virtual bool stop() = 0;
  virtual bool getTrackCount(U32 *count) = 0;
  virtual bool getVolume(F32 *volume) = 0;
  virtual bool setVolume(F32 volume) = 0;

  bool mAcquired = false;
  char *mDeviceName = nullptr; // owned
};

namespace RedBook {
void installDevice(RedBookDevice *device);
// Closes the open device, then destroys every device.
void close();
bool open(RedBookDevice *device);
bool open(const char *name);
U32 getDeviceCount();
const char *getDeviceName(U32 index);
RedBookDevice *getCurrentDevice();
void setLastError(const char *error);
const char *getLastError();
// Type 0: a track played to its end.
void handleCallback(U32 type);
} // namespace RedBook

// Installs a device per CD drive (none on Linux).
void installRedBookDevices();
