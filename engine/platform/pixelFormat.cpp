/*
 * Builds a pixel format request and picks the offered format that suits it best, in one pass that
 * keeps a running best.
 */
#include "platform/pixelFormat.h"

PixelFormatDescriptor setupPixelFormatDescriptor(U8 colorBits, U8 depthBits, U8 stencilBits, bool stereo)
{
  PixelFormatDescriptor pfd;
  pfd.flags = PixelFormatDescriptor::DrawToWindow | PixelFormatDescriptor::SupportOpenGL |
              PixelFormatDescriptor::DoubleBuffer | (stereo ? PixelFormatDescriptor::Stereo : 0u);
  pfd.pixelType = PixelFormatDescriptor::RGBA;
  pfd.colorBits = colorBits;
  pfd.depthBits = depthBits;
  pfd.stencilBits = stencilBits;
  return pfd;
}

// Whether candidate is the better one for one kind of bits.
static bool better(U8 best, U8 candidate, U8 wanted, bool biggerWins)
{
  // A best that equals the wanted bits is never displaced: with 24 wanted, a best of 24 holds
  // against 32, while a best of 16 yields to it.
  return best != wanted && (candidate == wanted || (biggerWins && candidate > best));
}

S32 chooseBestPixelFormat(const PixelFormatDescriptor *formats, S32 count, PixelFormatDescriptor &request)
{
  static constexpr S32 MaxFormats = 256;
  S32 best = 0;
  for (S32 i = 1; i <= count && i <= MaxFormats; ++i) {
    const PixelFormatDescriptor &f = formats[i - 1];
    if ((f.flags & PixelFormatDescriptor::Generic) || f.pixelType != PixelFormatDescriptor::RGBA ||
        (f.flags & request.flags) != request.flags)
      continue;
    if (!best) {
      best = i;
      continue;
    }
    const PixelFormatDescriptor &b = formats[best - 1];
    // A gain in one kind of bits is enough, even at a loss in another: for colour 32 and depth 24,
    // a 16/24 best yields to 32/16.
    if (better(b.colorBits, f.colorBits, request.colorBits, true) ||
        better(b.depthBits, f.depthBits, request.depthBits, true) ||
        better(b.stencilBits, f.stencilBits, request.stencilBits, request.stencilBits != 0))
      best = i;
  }
  if (best)
    request = formats[best - 1];
  return best;
}
