// OpenGL pixel formats: the request a display device makes and the rule by
// which it picks the best of the formats a display offers.
#pragma once

#include "platform/types.h"

struct PixelFormatDescriptor {
  enum Flags : U32 {
    DoubleBuffer = 0x01,
    Stereo = 0x02,
    DrawToWindow = 0x04,
    SupportOpenGL = 0x20,
    Generic = 0x40, // a software format
  };
  enum PixelType : U8 { RGBA = 0, ColorIndex = 1 };

  U32 flags = 0;
  U8 pixelType = RGBA;
  U8 colorBits = 0;
  U8 depthBits = 0;
  U8 stencilBits = 0;
};

// Draw to window, OpenGL and double buffering (and stereo when asked), RGBA,
// with the given bits.
PixelFormatDescriptor setupPixelFormatDescriptor(U8 colorBits, U8 depthBits, U8 stencilBits, bool stereo);

// Of at most the first 256 formats, skips software formats, non-RGBA ones
// and those that lack a requested flag. The first one left is the best; a
// later one replaces it when the best lacks the requested colour bits and
// the candidate has them or more than the best; else when the same holds
// for the depth bits; else when the best lacks the requested stencil bits
// and the candidate has them, or more than the best while stencil is asked
// for. Copies the choice into request and returns its number (1-based), or
// 0 when none qualified.
S32 chooseBestPixelFormat(const PixelFormatDescriptor *formats, S32 count, PixelFormatDescriptor &request);
