// GuiTSCtrl: the 3-D view's camera set-up, its saved matrices and the
// projection between world and canvas.
#include "gui/core/guiTSControl.h"

#include <cmath>

#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "math/mMath.h"
#include "platform/platformGL.h"

// Draws a 3-D view inside a GUI control and converts points between world and canvas. On each
// render the control asks processCameraQuery for a camera, builds the frustum and view matrix from
// it, saves both matrices and the viewport, and then calls renderWorld. The projection methods
// read that saved state and not the live GL state, so they work between frames and describe the
// last view rendered, or one supplied through setSavedState. Two static hooks, which may be null,
// can hold back rendering or replace the far plane.
IMPLEMENT_CONOBJECT(GuiTSCtrl);

// Shared by all instances and bound to a console variable, so it counts rendered views, not frames
// of one control.
S32 GuiTSCtrl::smFrameCount = 0;
bool (*GuiTSCtrl::smIsLighting)() = nullptr;
F32 (*GuiTSCtrl::smVisibleDistance)() = nullptr;

namespace {

void identity(F64 m[16])
{
  // In a flat array of 16 the diagonal entries are 0, 5, 10 and 15, the multiples of 5.
  for (U32 i = 0; i < 16; i++)
    m[i] = (i % 5) == 0 ? 1.0 : 0.0;
}

// out = a * v, column-major 4 x 4.
void transform(const F64 m[16], const F64 in[4], F64 out[4])
{
  for (U32 r = 0; r < 4; r++)
    out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

// Computes a * b, so b acts on a vector first. The result is written while the inputs are still
// being read, so out must be a different array from a and b.
void multiply(const F64 a[16], const F64 b[16], F64 out[16])
{
  for (U32 c = 0; c < 4; c++)
    for (U32 r = 0; r < 4; r++)
      out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
}

// The inverse of a 4 x 4 matrix by cofactors; false when singular.
bool invert(const F64 m[16], F64 inv[16])
{
  // Holds the cofactors, already transposed, until the determinant is known; inv is not written
  // for a singular matrix.
  F64 t[16];
  t[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  t[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  t[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  t[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  t[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  t[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  t[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  t[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  t[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  t[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  t[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  t[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  t[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  t[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  t[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  t[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands the determinant along the first column, reusing four cofactors computed above.
  const F64 det = m[0] * t[0] + m[1] * t[4] + m[2] * t[8] + m[3] * t[12];
  if (det == 0.0)
    return false;
  for (U32 i = 0; i < 16; i++)
    inv[i] = t[i] / det;
  return true;
}

} // namespace

GuiTSCtrl::GuiTSCtrl()
{
  // Until the first render or setSavedState call, the matrices leave points unchanged.
  identity(mSaveModelview);
  identity(mSaveProjection);
}

void GuiTSCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("applyFilterToChildren", TypeBool, Offset(mApplyFilterToChildren, GuiTSCtrl));
  addField("cameraZRot", TypeF32, Offset(mCameraZRot, GuiTSCtrl));
  // Given in degrees, like cameraZRot; 0 turns either override off.
  addField("forceFOV", TypeF32, Offset(mForceFOV, GuiTSCtrl));
  // The class records are completed as the console starts: the counter's
  // variable is bound with them.
  Con::addVariable("$TSControl::frameCount", TypeS32, &smFrameCount);
}

void GuiTSCtrl::setSavedState(const F64 modelview[16], const F64 projection[16], const S32 viewport[4])
{
  for (U32 i = 0; i < 16; i++) {
    mSaveModelview[i] = modelview[i];
    mSaveProjection[i] = projection[i];
  }
  for (U32 i = 0; i < 4; i++)
    mSaveViewport[i] = viewport[i];
}

// The mapping of gluProject, with the saved matrices and viewport.
bool GuiTSCtrl::project(const Point3F &pt, Point3F *dest) const
{
  const F64 in[4] = {pt.x, pt.y, pt.z, 1.0};
  F64 eye[4], clip[4];
  transform(mSaveModelview, in, eye);
  transform(mSaveProjection, eye, clip);
  // A zero w has no place on the screen, and the division below would fail; dest is then left
  // unwritten.
  if (clip[3] == 0.0)
    return false;
  const F64 nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  const F64 winX = mSaveViewport[0] + (1.0 + nx) * mSaveViewport[2] / 2.0;
  // The saved viewport starts at the bottom with a negative height, which turns GL's upward y into
  // the canvas's downward y. For a view at y 50 and 200 high, 250 and -200 are saved: ny = 1 gives
  // 50 and ny = -1 gives 250.
  const F64 winY = mSaveViewport[1] + (1.0 + ny) * mSaveViewport[3] / 2.0;
  const F64 winZ = (1.0 + nz) / 2.0;
  dest->set(F32(winX), F32(winY), F32(winZ));
  // The result speaks for depth alone: dest is filled in either case, and x and y may lie outside
  // the viewport.
  return winZ >= 0.0 && winZ <= 1.0;
}

// The mapping of gluUnProject.
bool GuiTSCtrl::unproject(const Point3F &pt, Point3F *dest) const
{
  F64 combined[16], inverse[16];
  // The modelview acts first, so it stands on the right; the inverse then leads from clip space
  // straight back to world space.
  multiply(mSaveProjection, mSaveModelview, combined);
  if (!invert(combined, inverse) || mSaveViewport[2] == 0 || mSaveViewport[3] == 0)
    return false;
  // Undoes the window mapping of project: x and y return to -1 to 1 through the same viewport, and
  // a depth of 0 to 1 becomes -1 to 1.
  const F64 in[4] = {(pt.x - mSaveViewport[0]) * 2.0 / mSaveViewport[2] - 1.0,
                     (pt.y - mSaveViewport[1]) * 2.0 / mSaveViewport[3] - 1.0, pt.z * 2.0 - 1.0, 1.0};
  F64 out[4];
  transform(inverse, in, out);
  if (out[3] == 0.0)
    return false;
  dest->set(F32(out[0] / out[3]), F32(out[1] / out[3]), F32(out[2] / out[3]));
  return true;
}

void GuiTSCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  // While the hook reports lighting nothing is drawn, the saved state stays as it was and the
  // frame is not counted.
  if (smIsLighting && smIsLighting())
    return;
  // The query works on a copy, so when it fails the view is drawn with the last camera that
  // succeeded.
  CameraQuery query = mLastCameraQuery;
  if (processCameraQuery(&query))
    mLastCameraQuery = query;
  CameraQuery &camera = mLastCameraQuery;
  F32 fov = camera.fov;
  // A copy again: the extra rotation below must not enter mLastCameraQuery, or it would add up
  // whenever that camera is used again.
  MatrixF cameraMatrix = camera.cameraMatrix;
  if (mForceFOV != 0.0f)
    fov = mDegToRad(mForceFOV);
  if (mCameraZRot != 0.0f) {
    MatrixF rotation(EulerF(0.0f, 0.0f, mDegToRad(mCameraZRot)));
    cameraMatrix.mul(rotation);
  }

  F64 left, right, top, bottom;
  if (camera.ortho) {
    left = camera.leftRight[0];
    right = camera.leftRight[1];
    top = camera.topBottom[0];
    bottom = camera.topBottom[1];
  } else {
    const F64 width = getExtent().x, height = getExtent().y;
    // The field of view is horizontal and in radians. Near plane 0.1 and 90 degrees give a half
    // width of 0.1; in an 800 by 600 control the half height is 0.075.
    const F64 wwidth = camera.nearPlane * std::tan(fov / 2.0);
    const F64 wheight = wwidth * height / width;
    // Cuts the frustum to the visible part, so a partly clipped control keeps its perspective.
    // With the whole control visible, left is -wwidth; if the visible part starts at the middle,
    // left is 0.
    left = wwidth * 2.0 / width * (updateRect.point.x - offset.x) - wwidth;
    right = wwidth * 2.0 / width * (updateRect.point.x + updateRect.extent.x - offset.x) - wwidth;
    top = wheight - wheight * 2.0 / height * (updateRect.point.y - offset.y);
    bottom = wheight - wheight * 2.0 / height * (updateRect.point.y + updateRect.extent.y - offset.y);
  }
  F64 farPlane = camera.farPlane;
  if (smVisibleDistance) {
    // A distance of zero or less leaves the camera's own far plane in force.
    if (const F32 distance = smVisibleDistance(); distance > 0.0f)
      farPlane = distance;
  }

  dglSetViewport(updateRect);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  dglSetFrustum(left, right, bottom, top, camera.nearPlane, farPlane, camera.ortho);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The camera matrix places the camera in the world; its inverse brings world points into camera
  // space, which is what the modelview needs.
  MatrixF view = cameraMatrix;
  view.inverse();
  dglMultMatrix(&view);

  // Saved before renderWorld, so that project and unproject already match this view while the
  // world is being drawn, whatever matrices are loaded meanwhile.
  glGetDoublev(GL_PROJECTION_MATRIX, mSaveProjection);
  glGetDoublev(GL_MODELVIEW_MATRIX, mSaveModelview);
  mSaveViewport[0] = updateRect.point.x;
  mSaveViewport[1] = updateRect.point.y + updateRect.extent.y;
  mSaveViewport[2] = updateRect.extent.x;
  mSaveViewport[3] = -updateRect.extent.y;

  renderWorld(updateRect);
  // The mode is set before each pop because glPopMatrix acts on the current stack, and renderWorld
  // may have left another one selected.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Children are drawn after both pops, with the matrices that were in force before the 3-D view.
  if (mApplyFilterToChildren)
    renderChildControls(offset, updateRect);
  smFrameCount++;
}
