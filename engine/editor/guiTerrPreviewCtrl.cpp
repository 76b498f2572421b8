/*
 * Draws a wrapping terrain map that scrolls with the camera, with marks for the world origin, the
 * terrain's edges and the camera's heading. updateView must run first in each frame, since it sets
 * the camera and terrain size that the coordinate conversions use. textureOrigin turns a position
 * into texture coordinates using mRoot, while worldToPreview gives pixels using mOrigin. Both go
 * through wrap, so positions off the map come back on the other side.
 */
#include "editor/guiTerrPreviewCtrl.h"

#include "console/core/consoleRegistration.h"
#include "dgl/dgl.h"
#include "game/game.h"
#include "gui/core/guiTSControl.h"
#include "platform/platformGL.h"
#include "terrain/terrData.h"

#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(GuiTerrPreviewCtrl);

GuiTerrPreviewCtrl::~GuiTerrPreviewCtrl() { mTexture.unlock(); }

void GuiTerrPreviewCtrl::reset()
{
  mRoot.set(0.0f, 0.0f);
  mOrigin.set(0.0f, 0.0f);
}

void GuiTerrPreviewCtrl::setRoot()
{
  // The sum of the two is kept: root (100, 0) with origin (20, 5) becomes root (120, 5) with
  // origin 0.
  mRoot = mRoot + mOrigin;
  mOrigin.set(0.0f, 0.0f);
}

void GuiTerrPreviewCtrl::setValue(F32 rx, F32 ry, F32 ox, F32 oy)
{
  reset();
  // Y is negated here as updateView does for the camera, so the two can be added.
  mRoot.set(rx, -ry);
  mOrigin.set(ox, -oy);
}

void GuiTerrPreviewCtrl::setBitmap(const TextureHandle &handle)
{
  // The old handle is unlocked before it is overwritten; the destructor unlocks the last one.
  mTexture.unlock();
  mTexture = handle;
  mTexture.lock();
}

Point2F GuiTerrPreviewCtrl::wrap(const Point2F &p) const
{
  auto one = [this](F32 v) {
    if (!(mTerrainSize > 0.0f) || !std::isfinite(v))
      return 0.0f;
    // fmod keeps the sign, so a negative remainder is moved up by one terrain size: with 2048,
    // -100 becomes 1948 and 2148 becomes 100.
    v = std::fmod(v, mTerrainSize);
    return v < 0.0f ? v + mTerrainSize : v;
  };
  return Point2F(one(p.x), one(p.y));
}

Point2F GuiTerrPreviewCtrl::textureOrigin(const Point2F &p) const
{
  Point2F t = wrap(mRoot + p);
  return Point2F(t.x / mTerrainSize, t.y / mTerrainSize);
}

Point2F GuiTerrPreviewCtrl::worldToPreview(const Point2F &p) const
{
  Point2F t = wrap(p - mCamera + mOrigin - mHalfSize);
  // The width alone sets the scale: 256 pixels for a terrain of 2048 puts 512 units at 64 pixels.
  const F32 k = F32(getExtent().x) / mTerrainSize;
  return Point2F(t.x * k, t.y * k);
}

void GuiTerrPreviewCtrl::updateView()
{
  CameraQuery query;
  // If the query fails, the last camera position and heading stay in use.
  if (processCameraQuery(&query)) {
    Point3F pos;
    query.cameraMatrix.getColumn(3, pos);
    mCamera.set(pos.x, -pos.y);
    Point3F row;
    query.cameraMatrix.getRow(1, row);
    mHeading.set(row.x, row.y);
  }
  TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  mTerrainSize = terrain ? terrain->getSquareSize() * 256.0f : 2048.0f;
}

void GuiTerrPreviewCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  updateView();
  const F32 x = F32(offset.x), y = F32(offset.y), w = F32(getExtent().x);
  if (mTexture.getGLTexture()) {
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, mTexture.getGLTexture());
    // The quad spans one full repeat starting at t, so its coordinates can pass 1 and need repeat
    // wrapping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const Point2F t = textureOrigin(mCamera);
    glBegin(GL_QUADS);
    glTexCoord2f(t.x, t.y);
    glVertex2f(x - 0.5f, y + 0.5f);
    glTexCoord2f(t.x + 1.0f, t.y);
    glVertex2f(x + w - 0.5f, y + 0.5f);
    glTexCoord2f(t.x + 1.0f, t.y + 1.0f);
    glVertex2f(x + w - 0.5f, y + w + 0.5f);
    glTexCoord2f(t.x, t.y + 1.0f);
    glVertex2f(x - 0.5f, y + w + 0.5f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  } else {
    dglDrawRectFill(RectI(offset, getExtent()), ColorI(0, 0, 0, 255));
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
  const Point2F o = worldToPreview(Point2F(0.0f, 0.0f));
  glBegin(GL_LINES);
  for (S32 i = -1; i <= 1; ++i)
    for (S32 j = -1; j <= 1; ++j) {
      // worldToPreview returns a single wrapped position, so copies 256 pixels away are drawn too,
      // for marks that cross an edge.
      const F32 cx = x + o.x + 256.0f * F32(j), cy = y + o.y + 256.0f * F32(i);
      glVertex2f(cx, cy - 5.0f);
      glVertex2f(cx, cy + 6.0f);
      glVertex2f(cx - 5.0f, cy);
      glVertex2f(cx + 6.0f, cy);
    }
  glEnd();

  const Point2F c = worldToPreview(Point2F(-mTerrainSize / 2.0f, -mTerrainSize / 2.0f));
  for (S32 i = -1; i <= 1; ++i)
    for (S32 j = -1; j <= 1; ++j) {
      const S32 jx = S32(x + c.x) + 256 * i, jy = S32(y + c.y) + 256 * j;
      // From a terrain corner one strip runs up and right, the other down and left, each fading to
      // nothing 128 pixels out.
      for (S32 arm = 0; arm < 2; ++arm) {
        const S32 sign = arm == 0 ? 1 : -1;
        glBegin(GL_LINE_STRIP);
        glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
        glVertex2i(jx, jy - 128 * sign);
        glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
        glVertex2i(jx, jy);
        glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
        glVertex2i(jx + 128 * sign, jy);
        glEnd();
      }
    }

  // The camera's heading, 0.5 radians to either side.
  const F32 a = -40.0f * mHeading.x, b = -40.0f * mHeading.y, t = std::tan(0.5f);
  const F32 mx = x + w / 2.0f, my = y + F32(getExtent().y) / 2.0f;
  // The V has its point at the control's centre. With heading (0, 1) its ends lie 40 pixels above
  // and about 22 to either side.
  glBegin(GL_LINE_STRIP);
  glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
  glVertex2f(mx + a - b * t, my + b + a * t);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glVertex2f(mx, my);
  glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
  glVertex2f(mx + a + b * t, my + b - a * t);
  glEnd();
  glDisable(GL_BLEND);
  renderChildControls(offset, updateRect);
}

namespace {

const char *twoValues(char *buffer, size_t size, const Point2F &p)
{
  std::snprintf(buffer, size, "%g %g", p.x, p.y);
  return buffer;
}

} // namespace

ConsoleMethod(GuiTerrPreviewCtrl, reset, void, 2, 2, "") { object->reset(); }

ConsoleMethod(GuiTerrPreviewCtrl, setRoot, void, 2, 2, "") { object->setRoot(); }

ConsoleMethod(GuiTerrPreviewCtrl, getRoot, const char *, 2, 2, "")
{
  // Static because the returned pointer must outlive the call; the next call overwrites the text.
  static char buffer[32];
  return twoValues(buffer, sizeof(buffer), object->getRoot());
}

ConsoleMethod(GuiTerrPreviewCtrl, setOrigin, void, 4, 4, "(x, y)") { object->setOrigin(dAtof(argv[2]), dAtof(argv[3])); }

ConsoleMethod(GuiTerrPreviewCtrl, getOrigin, const char *, 2, 2, "")
{
  static char buffer[32];
  return twoValues(buffer, sizeof(buffer), object->getOrigin());
}

ConsoleMethod(GuiTerrPreviewCtrl, getValue, const char *, 2, 2, "")
{
  static char buffer[64];
  const Point2F r = object->getRoot(), o = object->getOrigin();
  std::snprintf(buffer, sizeof(buffer), "%g %g %g %g", r.x, r.y, o.x, o.y);
  return buffer;
}

ConsoleMethod(GuiTerrPreviewCtrl, setValue, void, 3, 3, "(\"rx ry ox oy\")")
{
  // Numbers missing from the string stay 0.
  F32 v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::sscanf(argv[2], "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
  object->setValue(v[0], v[1], v[2], v[3]);
}
