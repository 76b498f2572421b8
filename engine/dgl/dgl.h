// The 2-D drawing layer: the engine's small immediate-mode library over the
// OpenGL function table. Lines and rectangles in window pixels, bitmaps from
// texture handles (whole, stretched, a region, mirrored or turned), text in a
// GFont with colour codes inside the string; the clip rectangle, viewport
// and frustum with their derived scales; MatrixF (row-major) to and from
// OpenGL; and the reset to the engine's base render state.
//
// Window coordinates have their origin at the top left with y growing
// downward; dglSetClipRect sets up the projection that makes this so.
// Main thread only: the colour, clip, viewport and frustum state is global.
#pragma once

#include "math/mColor.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class GFont;
class TextureHandle;

// ---- colour state ---------------------------------------------------------------------
// Bitmaps and text are multiplied with the bitmap modulation colour. Setters
// clamp each channel to 0-1 and store bytes; bytes read back as floats are
// value / 255.
void dglSetBitmapModulation(const ColorF &color); // also the current text colour
void dglGetBitmapModulationF(ColorF *color);
void dglGetBitmapModulationI(ColorI *color);
void dglClearBitmapModulation(); // opaque white; the text colour stays
void dglSetTextAnchorColor(const ColorF &color); // also the current text colour
void dglGetTextAnchorColor(ColorI *color);
void dglSetTextColor(const ColorF &color); // the colour code 15 inside text restores

// ---- primitives (blending on, texturing off; lines through pixel centres) ------------
void dglDrawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI &color);
void dglDrawLinePoints(const Point2I &p1, const Point2I &p2, const ColorI &color);
// Outlines: the corners are pixels drawn.
void dglDrawRectPoints(const Point2I &upperLeft, const Point2I &lowerRight, const ColorI &color);
void dglDrawRect(const RectI &rect, const ColorI &color);
// Fills: the lower right is the first pixel outside.
void dglDrawRectFillPoints(const Point2I &upperLeft, const Point2I &lowerRight, const ColorI &color);
void dglDrawRectFill(const RectI &rect, const ColorI &color);

// ---- bitmaps --------------------------------------------------------------------------
enum DglFlip : U32 { GFlip_None = 0, GFlip_X = 1, GFlip_Y = 2 };

// The source region of the texture (bitmap pixels) into the destination,
// turned by angle degrees about its centre. With modulateByEnv the texture
// blends towards the modulation colour (GL_BLEND) instead of being
// multiplied with it.
void dglDrawBitmapStretchRegion(const TextureHandle &texture, const RectI &dstRect, const RectI &srcRect,
                                U32 flip = GFlip_None, F32 angle = 0.0f, bool modulateByEnv = false);
void dglDrawBitmap(const TextureHandle &texture, const Point2I &at, U32 flip = GFlip_None);
void dglDrawBitmapStretch(const TextureHandle &texture, const RectI &dstRect, U32 flip = GFlip_None,
                          F32 angle = 0.0f, bool modulateByEnv = false);
void dglDrawBitmapRegion(const TextureHandle &texture, const Point2I &at, const RectI &srcRect,
                         U32 flip = GFlip_None);
// Textured squares with whatever texture and colour the caller set: one in
// the screen plane, one in 3-D facing the camera; spins in radians.
void dglDrawScreenSquare(const Point2F &centre, F32 width, F32 spin);
void dglDrawCameraFacingSquare(const Point3F &position, F32 width, F32 spin);

// ---- text -----------------------------------------------------------------------------
// Colour codes inside the text: 1-7, 11, 12 and 14 pick entries 0-9 of the
// colour table (when given and within maxColorIndex); 15 restores the text
// colour, 16 pushes the modulation colour, 17 pops it; a tab advances by
// three spaces. At most n characters; the pen advance in pixels comes back.
U32 dglDrawText16(GFont *font, const Point2I &start, const UTF16 *text, U32 n, const ColorI *colorTable = nullptr,
                  U32 maxColorIndex = 9, F32 angle = 0.0f, F32 scale = 1.0f);
U32 dglDrawTextN(GFont *font, const Point2I &start, const UTF8 *text, U32 n, const ColorI *colorTable = nullptr,
                 U32 maxColorIndex = 9, F32 angle = 0.0f, F32 scale = 1.0f);
U32 dglDrawText(GFont *font, const Point2I &start, const UTF8 *text, const ColorI *colorTable = nullptr,
                U32 maxColorIndex = 9, F32 angle = 0.0f, F32 scale = 1.0f);

// ---- views ----------------------------------------------------------------------------
// Clamps the rectangle to the window, projects window pixels onto it and
// makes it the OpenGL viewport.
void dglSetClipRect(const RectI &clipRect);
const RectI &dglGetClipRect();
// y counts from the top of the window.
void dglSetViewport(const RectI &viewport);
void dglGetViewport(RectI *viewport);
// Multiplies the projection (and the turn from the engine's axes, y forward
// and z up, into OpenGL's) onto the current matrix.
void dglSetFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane, bool ortho = false);
void dglGetFrustum(F64 *left, F64 *right, F64 *bottom, F64 *top, F64 *nearPlane, F64 *farPlane);
bool dglIsOrtho();
// The viewport width / 800.
F32 dglGetPixelScale();
// The radius in pixels of a sphere at that distance.
F32 dglProjectRadius(F32 distance, F32 radius);
// Window coordinates (y from the top) of a point under the current matrices.
bool dglPointToScreen(const Point3F &point, Point3F &screen);

// ---- matrices -------------------------------------------------------------------------
void dglLoadMatrix(const MatrixF *m);
void dglMultMatrix(const MatrixF *m);
void dglGetModelview(MatrixF *m);
void dglGetProjection(MatrixF *m);

// Puts OpenGL into the engine's base state.
void dglResetRenderState();

// ---- the $pref::OpenGL switches ------------------------------------------------------
// The OpenGL features the drawing code may use: the card has them and
// "$pref::OpenGL::disable..." does not turn them off. Inside a frame of the
// 3-D world (dglBeginPrefsFrame to dglEndPrefsFrame, which may nest) the
// preferences are read once, at its start; outside, on every call.
struct DglGLPrefs {
  bool multitexture;        // disableARBMultitexture
  bool texEnvCombine;       // disableEXTTexEnvCombine
  bool compiledVertexArray; // disableEXTCompiledVertexArray
  bool fogCoord;            // disableEXTFogCoord
};
const DglGLPrefs &dglGLPrefs();
void dglBeginPrefsFrame();
void dglEndPrefsFrame();
