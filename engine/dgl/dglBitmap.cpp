// Bitmaps from texture handles: whole, stretched, a source region, mirrored
// or turned about their centre, and the two textured squares.
#include <utility>

#include "dgl/dgl.h"
#include "dgl/dglState.h"
#include "dgl/gTexManager.h"
#include "dgl/gTexManagerInternal.h"
#include "math/mMathFn.h"
#include "platform/platformGL.h"

namespace {
// Put back as the environment colour after a draw with modulateByEnv.
const GLfloat c_noEnvColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
} // namespace

void dglDrawBitmapStretchRegion(const TextureHandle &texture, const RectI &dstRect, const RectI &srcRect, U32 flip,
                                F32 angle, bool modulateByEnv)
{
  // An empty handle has no size to take texture coordinates from.
  if (dstRect.extent.x < 1 || dstRect.extent.y < 1 || !texture)
    return;
  const ColorI &modulation = dglColorState().bitmapModulation;

  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  // A texture loaded before there was an OpenGL context (a profile's bitmap
  // held from script start) gets its name from the bitmap it keeps.
  TextureRecord *record = texture.getRecord();
  if (!record->glName && record->kind != TexBitmapOnly && record->bitmap && TextureManager::canUpload())
    TextureManager::createGLName(record->bitmap, record->clamp, TexManagerInternal::reductionFor(record->kind, record->bitmap),
                                 record->kind, record);
  glBindTexture(GL_TEXTURE_2D, record->glName);
  if (modulateByEnv) {
    const ColorF env = modulation.toColorF();
    const GLfloat envColor[4] = {env.red, env.green, env.blue, env.alpha};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // Over the power-of-two texture, of which the bitmap is the top left.
  const F32 texWidth = F32(texture.getTexWidth()), texHeight = F32(texture.getTexHeight());
  // Texture coordinates are fractions of the padded texture, not of the bitmap: a bitmap 100
  // pixels wide in a 128 texture ends at 100 / 128 = 0.78125.
  F32 left = F32(srcRect.point.x) / texWidth;
  F32 right = F32(srcRect.point.x + srcRect.extent.x) / texWidth;
  F32 top = F32(srcRect.point.y) / texHeight;
  F32 bottom = F32(srcRect.point.y + srcRect.extent.y) / texHeight;
  // Mirroring swaps texture coordinates and leaves the corners alone, so the image flips inside
  // the same rectangle. The flags are bits, and both together turn it by half a circle.
  if (flip & GFlip_X)
    std::swap(left, right);
  if (flip & GFlip_Y)
    std::swap(top, bottom);

  const F32 x = F32(dstRect.point.x), y = F32(dstRect.point.y);
  const F32 w = F32(dstRect.extent.x), h = F32(dstRect.extent.y);
  Point2F upperLeft(x, y), upperRight(x + w, y), lowerRight(x + w, y + h), lowerLeft(x, y + h);
  // An unturned bitmap skips this block and keeps its exact corners, without the matrix and the
  // truncation below.
  if (angle != 0.0f) {
    const MatrixF turn(EulerF(0.0f, 0.0f, mDegToRad(angle)));
    const Point3F centre(x + w / 2.0f, y + h / 2.0f, 0.0f);
    // Corners relative to the centre, in the order of the corners array below; the two must match.
    // Since y grows downward, + h / 2 is the lower edge.
    const Point3F offsets[4] = {{-w / 2.0f, h / 2.0f, 0.0f},
                                {w / 2.0f, h / 2.0f, 0.0f},
                                {-w / 2.0f, -h / 2.0f, 0.0f},
                                {w / 2.0f, -h / 2.0f, 0.0f}};
    Point2F *corners[4] = {&lowerLeft, &lowerRight, &upperLeft, &upperRight};
    for (U32 i = 0; i < 4; i++) {
      Point3F turned;
      turn.mulV(offsets[i], turned);
      // Turned corners are cut to whole pixels toward zero, so 12.7 becomes 12.
      corners[i]->set(F32(S32(turned.x + centre.x)), F32(S32(turned.y + centre.y)));
    }
  }

  glColor4ub(modulation.red, modulation.green, modulation.blue, modulation.alpha);
  // The fan goes round the rectangle from the lower left. Each texture coordinate must come before
  // its vertex, because glVertex2f takes the current one.
  glBegin(GL_TRIANGLE_FAN);
  glTexCoord2f(left, bottom);
  glVertex2f(lowerLeft.x, lowerLeft.y);
  glTexCoord2f(right, bottom);
  glVertex2f(lowerRight.x, lowerRight.y);
  glTexCoord2f(right, top);
  glVertex2f(upperRight.x, upperRight.y);
  glTexCoord2f(left, top);
  glVertex2f(upperLeft.x, upperLeft.y);
  glEnd();

  if (modulateByEnv)
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c_noEnvColor);
  // Blending and texturing are switched off again, but the bound texture, the environment mode and
  // the current colour stay as this draw set them.
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

void dglDrawBitmap(const TextureHandle &texture, const Point2I &at, U32 flip)
{
  const Point2I size(S32(texture.getWidth()), S32(texture.getHeight()));
  // Source and destination have the same size, so each bitmap pixel covers one window pixel.
  dglDrawBitmapStretchRegion(texture, RectI(at, size), RectI(Point2I(0, 0), size), flip);
}

void dglDrawBitmapStretch(const TextureHandle &texture, const RectI &dstRect, U32 flip, F32 angle, bool modulateByEnv)
{
  // Takes the bitmap's size and not getTexWidth and getTexHeight, so that the padding of the
  // power-of-two texture is not stretched into the destination.
  const RectI whole(0, 0, S32(texture.getWidth()), S32(texture.getHeight()));
  dglDrawBitmapStretchRegion(texture, dstRect, whole, flip, angle, modulateByEnv);
}

void dglDrawBitmapRegion(const TextureHandle &texture, const Point2I &at, const RectI &srcRect, U32 flip)
{
  // The region's extent serves as the destination size too, so nothing is scaled; an extent below
  // 1 draws nothing.
  dglDrawBitmapStretchRegion(texture, RectI(at, srcRect.extent), srcRect, flip);
}

void dglDrawScreenSquare(const Point2F &centre, F32 width, F32 spin)
{
  const F32 half = width / 2.0f;
  // Entry i pairs with entry i of texCoords, so the two lists must be reordered together. A width
  // of 8 puts the corners 4 to each side of the centre.
  const Point3F offsets[4] = {{-half, -half, 0.0f}, {-half, half, 0.0f}, {half, half, 0.0f}, {half, -half, 0.0f}};
  const F32 texCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const MatrixF turn(EulerF(0.0f, 0.0f, spin));
  glBegin(GL_TRIANGLE_FAN);
  for (U32 i = 0; i < 4; i++) {
    Point3F p;
    turn.mulV(offsets[i], p);
    glTexCoord2f(texCoords[i][0], texCoords[i][1]);
    glVertex2f(p.x + centre.x, p.y + centre.y);
  }
  glEnd();
}

void dglDrawCameraFacingSquare(const Point3F &position, F32 width, F32 spin)
{
  const F32 half = width / 2.0f;
  // The square is built in the x-z plane, facing along y, the engine's forward axis.
  const Point3F offsets[4] = {{-half, 0.0f, -half}, {-half, 0.0f, half}, {half, 0.0f, half}, {half, 0.0f, -half}};
  // The second coordinate runs opposite to the screen square's: z grows upward here, so the
  // texture's top row, 0, belongs to + half.
  const F32 texCoords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  const MatrixF turn(EulerF(0.0f, spin, 0.0f));
  // The model-view's rotation turned back faces the square to the camera.
  MatrixF facing;
  dglGetModelview(&facing);
  // The transpose of a rotation is its inverse. This holds only without scaling; a scaled
  // model-view would change the square's size as well.
  facing.transpose();
  glBegin(GL_TRIANGLE_FAN);
  for (U32 i = 0; i < 4; i++) {
    Point3F spun, p;
    // Order matters: the spin turns the square in its own plane, then facing aligns it with the
    // camera, and the position is added last so that it is not turned.
    turn.mulV(offsets[i], spun);
    facing.mulV(spun, p);
    p += position;
    glTexCoord2f(texCoords[i][0], texCoords[i][1]);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
}
