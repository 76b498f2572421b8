// Billboard detail levels: the pictures, the snapshot of an instance that
// makes them, and the camera-facing quad.
#include "ts/tsLastDetail.h"

#include <cmath>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// Matches the corner order of mPoints. glReadPixels delivers the bottom row first and
// composeSnapshot keeps that order, so v = 0 belongs to the quad's lower edge, z = -r.
const Point2F TSLastDetail::smTVerts[4] = {Point2F(0, 1), Point2F(1, 1), Point2F(1, 0), Point2F(0, 0)};
const Point3F TSLastDetail::smNorms[4] = {Point3F(0, -1, 0), Point3F(0, -1, 0), Point3F(0, -1, 0),
                                          Point3F(0, -1, 0)};

namespace {
constexpr F32 c_pi = 3.14159265358979f;
constexpr F32 c_polarUnit = 0.024543693f; // pi / 128
} // namespace

// From the low end the fields take 7, 6, 6, 4, 8 and 1 bits. For example 0xA0000108 gives 8
// equator steps, 2 polar steps, angle 0, detail 0, size 64 and poles. The angle reaches at most 63
// units, just under pi / 2, so the polar step computed from it stays positive.
TSLastDetail::Params TSLastDetail::unpack(U32 v)
{
  Params p;
  p.equatorSteps = v & 0x7F;
  p.polarSteps = (v >> 7) & 0x3F;
  p.polarAngle = F32((v >> 13) & 0x3F) * c_polarUnit;
  p.detailLevel = S32((v >> 19) & 0xF);
  p.size = (v >> 23) & 0xFF;
  p.includePoles = (v & 0x80000000u) != 0;
  return p;
}

// Takes the pictures in the order chooseView counts on: for each heading 2 * numPolarSteps + 1
// tilts, then the two poles. With 8 equator steps, 2 polar steps and poles that is 8 * 5 + 2 = 42
// pictures.
TSLastDetail::TSLastDetail(TSShapeInstance *instance, U32 numEquatorSteps, U32 numPolarSteps, F32 polarAngle,
                           bool includePoles, S32 detailLevel, S32 size)
    : mNumEquatorSteps(numEquatorSteps), mNumPolarSteps(numPolarSteps), mPolarAngle(polarAngle),
      mIncludePoles(includePoles)
{
  const TSShape *shape = instance->getShape();
  mCenter = shape->center;
  const F32 r = shape->radius;
  mPoints[0].set(-r, 0, r);
  mPoints[1].set(r, 0, r);
  mPoints[2].set(r, 0, -r);
  mPoints[3].set(-r, 0, -r);
  // Without headings no picture is taken, not even of the poles.
  if (numEquatorSteps == 0)
    return;

  const F32 equatorStep = 2.0f * c_pi / F32(numEquatorSteps);
  const F32 polarStep = numPolarSteps ? (c_pi * 0.5f - polarAngle) / F32(numPolarSteps) : 0.0f;
  const U32 w = size > 0 ? U32(size) : 0;
  auto snap = [&](const MatrixF &view) {
    // A failed snapshot is stored as null, so that list positions still equal view indices.
    mBitmaps.push_back(instance->renderSnapshotAtDetail(w, w, true, view, detailLevel, 1.0f, true));
  };
  for (U32 i = 0; i < numEquatorSteps; i++) {
    // Headings start at -pi, which is why chooseView adds pi to its own angle before dividing.
    const F32 heading = F32(i) * equatorStep - c_pi;
    for (U32 j = 0; j <= 2 * numPolarSteps; j++) {
      // With angle 0 and 2 polar steps the tilts are -90, -45, 0, 45 and 90 degrees. Without polar
      // steps the single picture is level.
      const F32 tilt = numPolarSteps ? (polarAngle - c_pi * 0.5f) + F32(j) * polarStep : 0.0f;
      MatrixF rz(EulerF(0, 0, heading)), rx(EulerF(tilt, 0, 0));
      MatrixF view(true);
      view.mul(rz, rx);
      snap(view);
    }
  }
  if (includePoles) {
    // These two must come last and in this order: chooseView finds them at e * (2 * p + 1) and the
    // index after it.
    snap(MatrixF(EulerF(c_pi * 0.5f, 0, 0)));
    snap(MatrixF(EulerF(-c_pi * 0.5f, 0, 0)));
  }
  for (GBitmap *bitmap : mBitmaps) {
    TextureHandle *texture = nullptr;
    if (bitmap) {
      texture = new TextureHandle(nullptr, bitmap, TexKeepBitmap, true);
      if (!texture->isValid()) {
        delete texture;
        delete bitmap;
        texture = nullptr;
      }
    }
    // Null is stored as well, so the texture at an index belongs to the view of that index.
    mTextures.push_back(texture);
  }
}

TSLastDetail::~TSLastDetail()
{
  for (TextureHandle *texture : mTextures)
    delete texture;
}

// Turns the eye-to-shape direction back into the shape's own axes and finds the picture taken
// along it. The heading selects a group of 2 * p + 1 pictures, and the angle from the z axis
// selects one inside the group.
S32 TSLastDetail::chooseView(const MatrixF &m, U32 e, U32 p, F32 a, bool poles, S32 count, F32 *angle)
{
  const Point3F t = m.getPosition();
  // the transposed rotation applied to the translation
  const Point3F v(m(0, 0) * t.x + m(1, 0) * t.y + m(2, 0) * t.z, m(0, 1) * t.x + m(1, 1) * t.y + m(2, 1) * t.z,
                  m(0, 2) * t.x + m(1, 2) * t.y + m(2, 2) * t.z);
  F32 theta = 0.0f;
  if (poles || p > 0) {
    const F32 len = v.len();
    F32 c = len > 0 ? v.z / len : 1.0f;
    // Rounding can push the ratio just past 1, where acos would return NaN; a zero length was
    // already given the ratio 1.
    c = c < -1 ? -1 : c > 1 ? 1 : c;
    theta = std::acos(c);
  }
  S32 index;
  F32 rot;
  if (poles && (theta < a || theta > c_pi - a)) {
    // With e = 8 and p = 2 the pole pictures are 40 and 41. Inside this branch theta > a can only
    // mean the far pole, because a is below pi / 2.
    index = S32(e * (2 * p + 1)) + (theta > a ? 1 : 0);
    rot = std::atan2(m(1, 1), m(1, 0));
  } else {
    const F32 equatorStep = e ? 2.0f * c_pi / F32(e) : 1.0f;
    // The factor 0.999 keeps a full turn inside the last group: with e = 8 it gives 7.992, cut to
    // 7, where 8 would run past the headings.
    const S32 base = S32(2 * p + 1) * S32((std::atan2(v.x, v.y) + c_pi) * 0.999f / equatorStep);
    if (p > 0) {
      const F32 polarStep = (c_pi * 0.5f - a) / F32(p);
      // With a = 0 and p = 2 a level view has theta = pi / 2, which is two steps of pi / 4 and so
      // the middle picture of the five.
      index = S32(F32(base) + (theta - a) / polarStep);
    } else {
      index = base;
    }
    // Column 2 is the shape's z axis in view space, so this is its lean on the screen, 0 when
    // upright.
    rot = std::atan2(m(0, 2), m(2, 2));
  }
  // The upper limit goes first, so that even a count of 0 ends at index 0.
  if (index > count - 1)
    index = count - 1;
  if (index < 0)
    index = 0;
  if (angle)
    *angle = rot;
  return index;
}

void TSLastDetail::render(F32 alpha, bool fogged)
{
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  MatrixF m;
  dglGetModelview(&m);
  const S32 count = mTextures.size();
  mCurrentViewIndex = chooseView(m, mNumEquatorSteps, mNumPolarSteps, mPolarAngle, mIncludePoles,
                                 count > 0 ? count : 1, &mRotationAngle);

  Point3F centre;
  // The centre needs the full model-view matrix, so it is transformed before the rows are
  // overwritten below.
  m.mulP(mCenter, centre);
  const F32 g = mRotationAngle;
  // Leans under 0.01 radians are drawn upright.
  if (g * g > 0.0001f) {
    const F32 c = std::cos(g), s = std::sin(g);
    // Takes the quad's up direction (0, 0, 1) to (s, 0, c), the lean that chooseView measured.
    m.setRow(0, Point3F(c, 0, s));
    m.setRow(1, Point3F(0, 1, 0));
    m.setRow(2, Point3F(-s, 0, c));
  } else {
    m.setRow(0, Point3F(1, 0, 0));
    m.setRow(1, Point3F(0, 1, 0));
    m.setRow(2, Point3F(0, 0, 1));
  }
  m.setPosition(centre);
  dglLoadMatrix(&m);
  // Replacing the rows also removed any scale the matrix held, so the object's scale is applied
  // again here.
  if (TSMesh::smObjectScale)
    glScalef(TSMesh::smObjectScale[0], TSMesh::smObjectScale[1], TSMesh::smObjectScale[2]);

  const TextureHandle *texture =
      mCurrentViewIndex < count ? mTextures[mCurrentViewIndex] : nullptr;
  const U32 glName = texture ? texture->getGLTexture() : 0;
  const ColorF &fog = TSMesh::smRender.fogColor;
  const bool twoUnits = fogged && dglGLPrefs().multitexture && dglGLPrefs().texEnvCombine;

  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, mPoints);
  glNormalPointer(GL_FLOAT, 0, smNorms);
  glTexCoordPointer(2, GL_FLOAT, 0, smTVerts);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Without this the transparent parts of the quad would write depth and hide what is drawn behind
  // it later.
  glDepthMask(GL_FALSE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, glName);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (twoUnits) {
    glColor4f(1, 1, 1, alpha);
    glActiveTextureARB(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, glName); // any bound texture keeps the unit live
    const F32 env[4] = {fog.red, fog.green, fog.blue, fog.alpha};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
    // The unit outputs fog colour * fog.alpha + picture * (1 - fog.alpha); at 0.25 that is a
    // quarter fog. Alpha is passed through from the first unit, so the outline of the picture is
    // kept.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // The second unit must be switched off while it is still active, or later draws would go on
    // being fogged.
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTextureARB(GL_TEXTURE0);
  } else {
    glColor4f(1, 1, 1, fogged ? alpha * fog.alpha : alpha);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }
  // From here state is set to fixed values, not to what the caller had; only the matrix is
  // restored.
  glColor4f(1, 1, 1, 1);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
  glPopMatrix();
}

// ---- the instance snapshot ----

void TSLastDetail::composeSnapshot(const U8 *black, const U8 *white, U32 srcWidth, U32 m, U8 *rgba, U32 width,
                                   U32 height, bool hq)
{
  for (U32 y = 0; y < height; y++) {
    for (U32 x = 0; x < width; x++) {
      U8 *out = rgba + (size_t(y) * width + x) * 4;
      if (!hq) {
        const size_t at = (size_t(y) * srcWidth + x) * 3;
        const U8 *k = black + at, *w = white + at;
        // With coverage a, black shows C * a and white C * a + 255 * (1 - a), so this sum is 765 *
        // a. Channels of 100 on black and 227 on white give 300 - 681 + 765 = 384, hence colour
        // 100 * 765 / 384 = 199 and alpha 128.
        const S32 c = (S32(k[0]) + k[1] + k[2]) - (S32(w[0]) + w[1] + w[2]) + 765;
        if (c <= 0) {
          out[0] = out[1] = out[2] = out[3] = 0;
          continue;
        }
        for (S32 i = 0; i < 3; i++) {
          const S32 v = S32(k[i]) * 765 / c;
          out[i] = U8(v > 255 ? 255 : v);
        }
        out[3] = U8(c / 3 > 255 ? 255 : c / 3);
        continue;
      }
      F32 sumK[3] = {0, 0, 0};
      S32 sumC = 0, n = 0;
      for (U32 sy = 0; sy < m; sy++) {
        for (U32 sx = 0; sx < m; sx++) {
          const size_t at = ((size_t(y) * m + sy) * srcWidth + x * m + sx) * 3;
          const U8 *k = black + at, *w = white + at;
          const S32 c = (S32(k[0]) + k[1] + k[2]) - (S32(w[0]) + w[1] + w[2]) + 765;
          // Samples showing only background add nothing and are left out of n.
          if (c <= 0)
            continue;
          for (S32 i = 0; i < 3; i++)
            sumK[i] += F32(k[i]);
          sumC += c;
          n++;
        }
      }
      // the summed coverage (765 a fully covered sample)
      const F32 s = F32(sumC) / 765.0f;
      for (S32 i = 0; i < 3; i++) {
        const F32 v = s > 0.01f ? sumK[i] / s : 0.0f;
        out[i] = U8(v > 255 ? 255 : v);
      }
      // Alpha averages the covered samples only: one full sample among three empty ones gives 765
      // / 3 = 255, not a quarter of it.
      const S32 a = n ? sumC / (3 * n) : 0;
      out[3] = U8(a > 255 ? 255 : a);
    }
  }
}

// Leaves the instance at detail dl, so a caller that needs the earlier detail must save and
// restore it.
GBitmap *TSShapeInstance::renderSnapshotAtDetail(U32 width, U32 height, bool mips, const MatrixF &view, S32 dl,
                                                 F32 intraDL, bool hq)
{
  setCurrentDetail(dl, intraDL);
  animate();
  return renderSnapshot(width, height, mips, view, hq);
}

// Draws the shape in the window's own buffer over black and then white, and derives coverage from
// the two read-backs. Returns null for a zero size or one larger than the window; otherwise the
// caller receives a new bitmap.
GBitmap *TSShapeInstance::renderSnapshot(U32 width, U32 height, bool mips, const MatrixF &view, bool hq)
{
  S32 winW = 0, winH = 0;
  Platform::getWindowSize(winW, winH);
  if (winW <= 0 || winH <= 0 || width == 0 || height == 0 || S32(width) > winW || S32(height) > winH)
    return nullptr;
  U32 m = 1;
  // Doubles the resolution at most once, and only if the window has room: a 64-pixel picture is
  // then drawn at 128.
  if (hq)
    while (m < 2 && S32(width * m * 2) <= winW && S32(height * m * 2) <= winH)
      m *= 2;
  const U32 vw = width * m, vh = height * m;
  const F32 r = mShape->radius > 0 ? mShape->radius : 1.0f;

  F32 savedClear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, savedClear);
  GLint savedViewport[4];
  glGetIntegerv(GL_VIEWPORT, savedViewport);
  RectI dglViewport;
  dglGetViewport(&dglViewport);
  F64 fl, fr, fb, ft, fn, ff;
  dglGetFrustum(&fl, &fr, &fb, &ft, &fn, &ff);
  const bool wasOrtho = dglIsOrtho();

  const S32 vx = (winW - S32(vw)) / 2, vy = (winH - S32(vh)) / 2;
  glViewport(vx, vy, GLsizei(vw), GLsizei(vh));
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The box spans -r to r, the same extent as the billboard quad, so the picture shows at the
  // shape's true size.
  dglSetFrustum(-r, r, -r, r, 1, 20 * r, true);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  MatrixF camera = view;
  Point3F forward;
  view.getColumn(1, forward);
  // The camera stands 10 radii back along its forward axis, putting the bounding sphere at depths
  // 9r to 11r, before the far plane at 20r.
  camera.setPosition(mShape->center - forward * (10.0f * r));
  camera.inverse();
  dglLoadMatrix(&camera);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  const size_t bytes = size_t(vw) * vh * 3;
  U8 *black = new U8[bytes];
  U8 *white = new U8[bytes];
  // Rows must be packed tightly to fit the buffers: with an alignment of 4 a row of 255 pixels
  // would take 768 bytes instead of 765.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Pose and camera stay the same in both passes, so the images differ only where the background
  // shows through.
  for (S32 pass = 0; pass < 2; pass++) {
    const F32 c = pass ? 1.0f : 0.0f;
    glClearColor(c, c, c, c);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderDetail(mCurrentDetail, mCurrentIntraDetail);
    glReadPixels(vx, vy, GLsizei(vw), GLsizei(vh), GL_RGB, GL_UNSIGNED_BYTE, pass ? white : black);
  }
  glDisable(GL_DEPTH_TEST);
  glClearColor(savedClear[0], savedClear[1], savedClear[2], savedClear[3]);

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  // back to the caller's projection record (the matrix itself was popped)
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  dglSetFrustum(fl, fr, fb, ft, fn, ff, wasOrtho);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  (void)dglViewport;

  GBitmap *bitmap = new GBitmap(width, height, false, GBitmap::FormatRGBA32);
  TSLastDetail::composeSnapshot(black, white, vw, m, bitmap->getWritableBits(), width, height, hq);
  delete[] black;
  delete[] white;
  if (mips)
    bitmap->extrudeMipLevels();
  return bitmap;
}

// ---- the shape's billboard table ----

void TSShape::setupBillboardDetails(TSShapeInstance *instance)
{
  // The table belongs to the shape, so once it is filled later instances reuse it.
  if (!billboardDetails.empty())
    return;
  const S32 savedDetail = instance->getCurrentDetail();
  const F32 savedIntra = instance->getCurrentIntraDetail();
  for (S32 dl = 0; dl < details.size(); dl++) {
    // Details with a subshape get a null entry, which keeps this table's indices equal to those of
    // details. A negative subShapeNum marks a billboard, whose objectDetailNum holds the packed
    // parameters.
    if (details[dl].subShapeNum >= 0) {
      billboardDetails.push_back(nullptr);
      continue;
    }
    const TSLastDetail::Params p = TSLastDetail::unpack(U32(details[dl].objectDetailNum));
    billboardDetails.push_back(new TSLastDetail(instance, p.equatorSteps, p.polarSteps, p.polarAngle,
                                                p.includePoles, p.detailLevel, S32(p.size)));
  }
  // Taking the snapshots changed the instance's current detail.
  instance->setCurrentDetail(savedDetail, savedIntra);
}

// Lets code that only has a forward declaration of the class delete it with its destructor run.
void deleteLastDetail(TSLastDetail *detail) { delete detail; }
