// The drawing helpers that controls share, driven by a profile: bevelled
// boxes, the border styles of the profile's `border`, borders cut from its
// bitmap array, and the measuring, wrapping and justified drawing of text.
#pragma once

#include <functional>

#include "core/tVector.h"
#include "math/mColor.h"
#include "math/mRect.h"

class GuiControlProfile;

void renderRaisedBox(const RectI &bounds, GuiControlProfile *profile);
void renderFilledBorder(const RectI &bounds, const ColorI &borderColor, const ColorI &fillColor);
void renderProfileBorderFill(const RectI &bounds, GuiControlProfile *profile);
void renderBorder(const RectI &bounds, GuiControlProfile *profile);
// Nine pieces of group m (from 1); nothing when the array is too short.
void renderSizableBitmapBordersFilled(const RectI &bounds, S32 group, GuiControlProfile *profile);
// Nine pieces from index s.
void renderSizableBitmapBordersFilledIndex(const RectI &bounds, S32 startIndex, GuiControlProfile *profile);
// Three pieces (left end, middle, right end) of group m.
void renderFixedBitmapBordersFilled(const RectI &bounds, S32 group, GuiControlProfile *profile);

// One line of wrapped text: its first byte and byte count.
struct TextLine {
  U32 start;
  U32 length;
};
// Breaks text into lines no wider than limit (a lone word wider than the
// limit takes a line of its own). width gives the width of n bytes.
void breakTextLines(const char *text, S32 limit, const std::function<S32(const char *, U32)> &width,
                    Vector<TextLine> &lines);

S32 getTextWidth(GuiControlProfile *profile, const char *text);
// The height the text takes in the box width (one font height unwrapped).
S32 measureWrappedText(GuiControlProfile *profile, S32 width, const char *text, F32 scale = 1.0f);
// Draws the text justified in the box; returns the height used.
S32 renderJustifiedText(GuiControlProfile *profile, Point2I offset, Point2I extent, const char *text,
                        F32 scale = 1.0f, F32 alpha = 1.0f);
