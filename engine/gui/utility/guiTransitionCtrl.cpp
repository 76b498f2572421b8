// GuiVectorFieldCtrl: the swirl and the tint.
#include "gui/utility/guiTransitionCtrl.h"

#include <cmath>

#include "console/core/consoleRegistration.h"
#include "platform/platformGL.h"

// Tries out the screen warp by keeping a swirl field and laying a tint over the control's
// rectangle. onAdd creates the field and the test texture, resize moves the capture rectangle and
// refills the field, and onRemove frees both objects. The swirl depends on the grid size, so the
// field and the callback must share the same constants.
IMPLEMENT_CONOBJECT(GuiVectorFieldCtrl);

namespace {
constexpr S32 c_fieldWidth = 16;
constexpr S32 c_fieldHeight = 21;
} // namespace

GuiVectorFieldCtrl::~GuiVectorFieldCtrl()
{
  delete mField;
  delete mTestTexture;
}

// The angle grows with the distance of the grid point from the grid centre. In a 16 x 21 grid,
// point (0, 0) lies about 13.2 steps out and gets about 0.65 radians. A uv of (0.5, 0.5) stays put
// at every point.
Point2F GuiVectorFieldCtrl::swirlAt(S32 i, S32 j, S32 width, S32 height, Point2F uv)
{
  const F64 di = F64(i) - F64(width) * 0.5, dj = F64(j) - F64(height) * 0.5;
  const F64 a = std::sqrt(di * di + dj * dj) * 0.04908738521234052;
  const F64 ru = (F64(uv.x) - 0.5) * std::cos(a) - (F64(uv.y) - 0.5) * std::sin(a);
  const F64 rv = ru * std::sin(a) + (F64(uv.y) - 0.5) * std::cos(a);
  return Point2F(F32(ru + 0.5), F32(rv + 0.5));
}

void GuiVectorFieldCtrl::swirl(S32 i, S32 j, GVectorField *, Point2F *vector)
{
  *vector = swirlAt(i, j, c_fieldWidth, c_fieldHeight, *vector);
}

bool GuiVectorFieldCtrl::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mField = new GVectorField(Point2I(c_fieldWidth, c_fieldHeight), 1.0f, 1.0f);
  mTestTexture = new TextureHandle("common/TestMap", 0, false);
  mCapture.update(getBounds());
  mBorderColor[0] = 1.0f;
  mBorderColor[1] = 0.0f;
  mBorderColor[2] = 0.0f;
  mBorderColor[3] = 1.0f;
  return true;
}

void GuiVectorFieldCtrl::onRemove()
{
  delete mField;
  // The null keeps the destructor from freeing the field twice and makes resize skip it.
  mField = nullptr;
  delete mTestTexture;
  mTestTexture = nullptr;
  Parent::onRemove();
}

void GuiVectorFieldCtrl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  mCapture.update(RectI(newPosition, newExtent));
  if (mField && mTestTexture && bool(*mTestTexture)) {
    const TextureHandle &t = *mTestTexture;
    // The share of the texture that the image covers: 200 pixels in a 256 wide texture give
    // 0.78125. A zero width gives 1 instead of a division by zero.
    const F32 ex = t.getTexWidth() ? F32(t.getWidth()) / F32(t.getTexWidth()) : 1.0f;
    const F32 ey = t.getTexHeight() ? F32(t.getHeight()) / F32(t.getTexHeight()) : 1.0f;
    mField->allocVectors(ex, ey, GVectorField::FlipNone, swirl);
  }
}

void GuiVectorFieldCtrl::onRender(Point2I offset, const RectI &)
{
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, mBorderColor);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (glBlendEquationEXT)
    glBlendEquationEXT(GL_FUNC_ADD);
  if (glBlendColorEXT)
    glBlendColorEXT(0.1f, 0.1f, 0.1f, 0.0f);
  // Adds the colour times the blend constant to what is on screen: 128 green times 0.1 adds about
  // 13 of 255.
  glBlendFunc(GL_CONSTANT_COLOR, GL_ONE);
  glColor4ub(0, 128, 0, 255);
  glBegin(GL_QUADS);
  glVertex2i(offset.x, offset.y);
  glVertex2i(offset.x + getExtent().x, offset.y);
  glVertex2i(offset.x + getExtent().x, offset.y + getExtent().y);
  glVertex2i(offset.x, offset.y + getExtent().y);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}
