// PNG to JPEG conversion behind the script function png2jpg.
#pragma once

#include "platform/types.h"

// fileName with a final ".png" replaced by extension, or with extension
// appended when it does not end in ".png".
void bitmapConvertedName(const char *fileName, const char *extension, char *out, U32 outSize);

// Writes fileName's ".jpg" (and, for RGBA input, ".alpha.jpg" at quality
// 60) at the given quality; the JPEG quality is the same afterwards. 0 on
// success, -1 on failure with a console line saying why.
S32 bitmapPngToJpg(const char *fileName, S32 quality);
