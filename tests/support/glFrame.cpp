/*
 * Renders into a real window and compares the picture with a stored one. A test calls openWindow,
 * draws, takes the frame with readBackBuffer, hands it to matchesReference, and ends with
 * closeWindow. Frames are compared pixel by pixel with a tolerance per channel and a limit on the
 * share of pixels that differ.
 */
#include "support/glFrame.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

#ifndef KV_MESA_SWRAST_DRIVER
#define KV_MESA_SWRAST_DRIVER "swrast_dri.so"
#endif

namespace glFrame {

bool openWindow(S32 width, S32 height, const char *title)
{
  // SDL loads and unloads the OpenGL libraries with every window, and the
  // GLX vendor library Mesa's software driver; held for the whole run,
  // their blocks stay traceable for the leak checker.
  static void *glx = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  // Static, so each library is loaded on the first call only, and the handles are never closed.
  static void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  static void *driver = dlopen(KV_MESA_SWRAST_DRIVER, RTLD_NOW | RTLD_LOCAL);
  (void)glx, (void)egl, (void)driver;
  Platform::windowHooks() = Platform::WindowHooks();
  Platform::init();
  Video::installWindowHooks();
  Con::setVariable("$pref::Video::displayDevice", "OpenGL");
  // Width, height and colour depth in one string, such as "640 480 32"; the preferences are set
  // before the window is created.
  Con::setVariable("$pref::Video::resolution", (std::to_string(width) + " " + std::to_string(height) + " 32").c_str());
  Con::setVariable("$pref::Video::fullScreen", "0");
  Con::setBoolVariable("$DisableSystemProfiling", true);
  return Platform::initWindow(width, height, title);
}

void closeWindow()
{
  Platform::shutdown();
  Platform::windowHooks() = Platform::WindowHooks();
  Video::init();
}

GBitmap *readBackBuffer(S32 width, S32 height)
{
  // The caller owns the returned bitmap.
  GBitmap *frame = new GBitmap(U32(width), U32(height), false, GBitmap::FormatRGB24);
  std::unique_ptr<U8[]> rows(new U8[size_t(width) * size_t(height) * 3]);
  glFinish();
  // The default alignment of 4 would pad the rows: at width 5 a row has 15 bytes but would take
  // 16, more than the buffer allows for.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.get());
  // OpenGL delivers the bottom row first and the bitmap starts at the top, so at height 4 row 0 is
  // copied from row 3.
  for (S32 y = 0; y < height; y++)
    dMemcpy(frame->getAddress(0, U32(y)), rows.get() + size_t(height - 1 - y) * size_t(width) * 3,
            size_t(width) * 3);
  return frame;
}

bool writePng(const GBitmap &bitmap, const std::string &path)
{
  FileStream out;
  return out.open(path.c_str(), File::Write) && bitmap.writePNG(out);
}

F64 differingShare(const GBitmap &expected, const GBitmap &frame, S32 channelTolerance)
{
  // Pictures of different size count as wholly different, which also keeps the loop below within
  // both.
  if (expected.getWidth() != frame.getWidth() || expected.getHeight() != frame.getHeight())
    return 1.0;
  U64 differing = 0;
  for (U32 y = 0; y < frame.getHeight(); y++)
    for (U32 x = 0; x < frame.getWidth(); x++) {
      ColorI want, got;
      expected.getColor(x, y, want);
      frame.getColor(x, y, got);
      // A pixel counts once however many channels are off. With a tolerance of 8, a difference of
      // 8 passes and 9 counts. Alpha is not compared.
      if (std::abs(want.red - got.red) > channelTolerance || std::abs(want.green - got.green) > channelTolerance ||
          std::abs(want.blue - got.blue) > channelTolerance)
        differing++;
    }
  return F64(differing) / (F64(frame.getWidth()) * F64(frame.getHeight()));
}

::testing::AssertionResult matchesReference(const GBitmap &frame, const std::string &reference,
                                            const std::string &shot, S32 channelTolerance, F64 maxDiffering,
                                            const char *writeVar, bool *wrote)
{
  // Cleared first, so the flag is right on every way out.
  if (wrote)
    *wrote = false;
  // The variable only has to exist, whatever its value. The frame then becomes the new reference
  // and nothing is compared.
  if (writeVar && std::getenv(writeVar)) {
    if (!writePng(frame, reference))
      return ::testing::AssertionFailure() << "could not write " << reference;
    if (wrote)
      *wrote = true;
    return ::testing::AssertionSuccess() << "wrote " << reference;
  }
  // Saved before any check, so the picture can be looked at even when the reference is missing.
  writePng(frame, shot);
  std::unique_ptr<GBitmap> expected(GBitmap::loadFile(reference.c_str()));
  if (!expected)
    return ::testing::AssertionFailure() << "no stored image " << reference;
  // Checked here as well so that the message names both sizes instead of reporting 100%
  // difference.
  if (expected->getWidth() != frame.getWidth() || expected->getHeight() != frame.getHeight())
    return ::testing::AssertionFailure() << reference << " is " << expected->getWidth() << "x"
                                         << expected->getHeight() << ", the frame " << frame.getWidth() << "x"
                                         << frame.getHeight();
  const F64 share = differingShare(*expected, frame, channelTolerance);
  // A share exactly at the limit passes. Shares run from 0 to 1, so 0.002 is printed as 0.2%.
  if (share > maxDiffering)
    return ::testing::AssertionFailure() << share * 100.0 << "% of the pixels differ (at most "
                                         << maxDiffering * 100.0 << "%); see " << shot;
  return ::testing::AssertionSuccess();
}

} // namespace glFrame
