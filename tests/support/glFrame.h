// Frame tests in a real OpenGL window (Mesa's software renderer under SDL's
// offscreen driver or Xvfb): opening the window, reading the drawn frame
// back and comparing it with a stored image.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dgl/gBitmap.h"

namespace glFrame {

// Opens an OpenGL window of the size through the platform and video layers;
// false where there is no display (the caller skips).
bool openWindow(S32 width, S32 height, const char *title);
// Closes it and puts the window hooks back as a test found them.
void closeWindow();

// The back buffer as an RGB image, top row first; the caller owns it.
GBitmap *readBackBuffer(S32 width, S32 height);
bool writePng(const GBitmap &bitmap, const std::string &path);

// The share of pixels in which some channel is off by more than the
// tolerance; 1 when the sizes differ.
F64 differingShare(const GBitmap &expected, const GBitmap &frame, S32 channelTolerance);

// Compares the frame with the stored image at reference, writing the frame
// to shot for a look. With the environment variable writeVar set, the frame
// is written over the stored image instead and *wrote is set (the caller
// skips then).
::testing::AssertionResult matchesReference(const GBitmap &frame, const std::string &reference,
                                            const std::string &shot, S32 channelTolerance, F64 maxDiffering,
                                            const char *writeVar, bool *wrote);

} // namespace glFrame
