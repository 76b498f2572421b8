// The device-independent operations of a display device and the mode rules
// the devices share.
#include "console/core/console.h"
#include "platform/displayDevice.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"

// Changes a display device's mode and applies the rules for picking modes from a list. Direct size
// changes and the full-screen toggle go to the device's own setScreenMode, while stepping through
// the list goes through Video::setResolution. The current mode is read from Video, not kept here.
// The DisplayModes functions work only on their arguments, and getResolutionList uses clipList to
// shorten the device's own list.
bool DisplayDevice::setResolution(U32 width, U32 height, U32 bpp)
{
  return setScreenMode(width, height, bpp, Video::isFullScreen(), false, true);
}

bool DisplayDevice::toggleFullScreen()
{
  const Resolution res = Video::getResolution();
  return setScreenMode(res.w, res.h, res.bpp, !Video::isFullScreen(), false, true);
}

// The list is usually ascending: the previous mode is the nearest smaller
// one of the same depth, scanning down; the next the nearest larger one.
bool DisplayDevice::prevRes()
{
  const S32 count = mResolutionList.size();
  if (count == 0)
    return false;
  const Resolution cur = Video::getResolution();
  // Entry 0 is the fallback, so the scan stops at 1. The height test skips the current mode: from
  // 1024 x 768 in an ascending list, 800 x 600 is taken before 640 x 480.
  S32 chosen = 0;
  for (S32 i = count - 1; i >= 1; --i) {
    const Resolution &r = mResolutionList[i];
    if (r.bpp == cur.bpp && r.w <= cur.w && r.h != cur.h) {
      chosen = i;
      break;
    }
  }
  const Resolution pick = mResolutionList[chosen];
  // The fallback entry may have another depth; then nothing is switched.
  return pick.bpp == cur.bpp ? Video::setResolution(pick.w, pick.h, pick.bpp) : false;
}

bool DisplayDevice::nextRes()
{
  const S32 count = mResolutionList.size();
  if (count == 0)
    return false;
  const Resolution cur = Video::getResolution();
  // Mirrors prevRes: the last entry is the fallback and is left out of the scan.
  S32 chosen = count - 1;
  for (S32 i = 0; i <= count - 2; ++i) {
    const Resolution &r = mResolutionList[i];
    if (r.bpp == cur.bpp && r.w >= cur.w && r.h != cur.h) {
      chosen = i;
      break;
    }
  }
  const Resolution pick = mResolutionList[chosen];
  return pick.bpp == cur.bpp ? Video::setResolution(pick.w, pick.h, pick.bpp) : false;
}

const char *DisplayDevice::getResolutionList()
{
  DisplayModes::clipList(mResolutionList, Con::getBoolVariable("$pref::Video::clipHigh", false),
                         Con::getBoolVariable("$pref::Video::only16", false));
  if (mResolutionList.empty())
    return "";
  // Each entry takes at most 3 x 10 digits, two blanks and a tab.
  const U32 size = static_cast<U32>(mResolutionList.size()) * 34 + 1;
  char *out = Con::getReturnBuffer(size);
  U32 used = 0;
  out[0] = 0;
  for (S32 i = 0; i < mResolutionList.size(); ++i) {
    const Resolution &r = mResolutionList[i];
    // Advancing by the length written makes the next entry overwrite the terminating zero.
    used += static_cast<U32>(dSprintf(out + used, size - used, i ? "\t%d %d %d" : "%d %d %d", S32(r.w), S32(r.h),
                                      S32(r.bpp)));
  }
  return out;
}

namespace DisplayModes {

S32 closestEntry(const Vector<Resolution> &list, const Resolution &request, bool depthCounts)
{
  S32 best = -1;
  U32 bestDistance = 0;
  for (S32 i = 0; i < list.size(); ++i) {
    const Resolution &r = list[i];
    if (r.w == request.w && r.h == request.h && r.bpp == request.bpp)
      return i;
    // The larger value comes first because unsigned differences would wrap. For a request of 1000
    // x 700, 800 x 600 is 300 away and 1024 x 768 only 92. A different depth weighs as much as one
    // pixel.
    const U32 distance = (r.w > request.w ? r.w - request.w : request.w - r.w) +
                         (r.h > request.h ? r.h - request.h : request.h - r.h) +
                         (depthCounts && r.bpp != request.bpp ? 1 : 0);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

static bool isWindowSize(const Resolution &r)
{
  return (r.w == 800 && r.h == 600) || (r.w == 1024 && r.h == 768) || (r.w == 1280 && r.h == 768) ||
         (r.w == 1280 && r.h == 800);
}

S32 windowedEntry(const Vector<Resolution> &list, U32 width, U32 height, U32 desktopWidth, U32 desktopHeight)
{
  if (list.empty())
    return -1;
  for (S32 i = list.size() - 1; i >= 1; --i) {
    const Resolution &r = list[i];
    // The desktop comparison is strict: on a 1280 x 1024 desktop a 1280 x 768 entry is passed over
    // and 1024 x 768 can be taken.
    if (r.w < desktopWidth && r.h < desktopHeight && r.w <= width && r.h <= height && isWindowSize(r))
      return i;
  }
  return 0;
}

void clipList(Vector<Resolution> &list, bool clipHigh, bool only16)
{
  // Going backward keeps the indexes of unvisited entries valid after an erase.
  for (S32 i = list.size() - 1; i >= 0; --i) {
    const Resolution &r = list[i];
    if ((clipHigh && (r.w > 1152 || r.h > 864)) || (only16 && r.bpp == 32))
      list.erase(static_cast<U32>(i));
  }
}

bool retryRestore(bool (*restore)(), void (*wait)(U32 milliseconds), U32 maxAttempts, U32 waitMilliseconds)
{
  for (U32 attempt = 0; attempt < maxAttempts; ++attempt) {
    // No wait precedes the first try or follows the last: three failed tries wait twice.
    if (attempt && wait)
      wait(waitMilliseconds);
    if (restore())
      return true;
  }
  return false;
}

} // namespace DisplayModes
