// The drawing layer's colour state, shared by its files (dgl.cpp, the
// bitmap and text drawing). Main thread only.
#pragma once

#include "math/mColor.h"

struct DglColorState {
  ColorI bitmapModulation{255, 255, 255, 255};
  ColorI textAnchor{0, 0, 0, 255};
  ColorI currentText{255, 255, 255, 255}; // restored by the reset code in text
  ColorI savedText{255, 255, 255, 255};   // kept by the push code in text
};

DglColorState &dglColorState();
