// The waiting shape instances and their merged draws.
#include "game/shapeBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/tVector.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "game/shadowBatch.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace ShapeBatch {

namespace {

constexpr U32 c_refusedMaterial =
    TSMaterialList::Translucent | TSMaterialList::Additive | TSMaterialList::Subtractive |
    TSMaterialList::SelfIlluminating;

// A mesh of a queued instance: its frames and its matrix to world space.
struct Piece {
  const TSMesh *mesh;
  S32 frame, matFrame;
  MatrixF toWorld;
};

struct Item {
  const TSShape *shape;
  TSMaterialList *materials;
  S32 detail;
  S32 view;
  bool smallTextures;
  F32 fog;
  U32 lightCount;
  Light lights[MaxLights];
  S32 firstPiece, pieceCount;
};

S32 gDeferring = 0;
bool gEnabled = true;
U32 gInstancesDrawn = 0;
Vector<View> gViews;
Vector<Item> gItems;
Vector<Piece> gPieces;
Vector<S32> gOrder;
// The merged arrays of one shape's draws.
Vector<Point3F> gVertices;
Vector<Point2F> gTexCoords;
Vector<F32> gColors;
Vector<U32> gIndices;
Vector<S32> gPieceBase;
DeferredDrawHooks gChained;

// The detail's mesh range, or false for a billboard or a broken detail.
bool meshRange(const TSShapeInstance &instance, S32 dl, S32 &start, S32 &end)
{
  const TSShape &shape = *instance.getShape();
  const S32 ss = shape.details[dl].subShapeNum;
  if (ss < 0 || ss >= shape.subShapeFirstObject.size() || ss >= shape.subShapeNumObjects.size())
    return false;
  start = shape.subShapeFirstObject[ss];
  end = start + shape.subShapeNumObjects[ss];
  if (start < 0 || end > instance.mMeshObjects.size())
    return false;
  if (ss < shape.subShapeFirstTranslucentObject.size() && shape.subShapeFirstTranslucentObject[ss] < end)
    return false;
  return !(ss < shape.subShapeNumDecals.size() && shape.subShapeNumDecals[ss] > 0);
}

bool meshAccepted(const TSMesh &mesh, S32 frame, S32 matFrame, F32 intraDL, const TSMaterialList &materials,
                  bool detailUnit)
{
  if (mesh.getMeshType() != TSMesh::StandardMeshType || mesh.getFlags(TSMesh::Billboard | TSMesh::BillboardZAxis))
    return false;
  if (!mesh.mergeIndices.empty() && intraDL != 1.0f)
    return false;
  const S32 vpf = mesh.vertsPerFrame;
  if (vpf < 1 || frame < 0 || matFrame < 0 || mesh.verts.size() < (frame + 1) * vpf ||
      mesh.tverts.size() < (matFrame + 1) * vpf)
    return false;
  for (const TSMesh::Primitive &prim : mesh.primitives) {
    if (!prim.fits(mesh.indices.size()))
      continue;
    if (prim.matIndex & TSMesh::Primitive::NoMaterial)
      return false;
    const U32 index = prim.matIndex & TSMesh::Primitive::MaterialMask;
    if (index >= materials.size() || (materials.getFlags(index) & c_refusedMaterial))
      return false;
    if (detailUnit && index < U32(materials.mDetailMaps.size()) && materials.mDetailMaps[S32(index)] >= 0)
      return false;
  }
  for (U16 index : mesh.indices)
    if (index >= vpf)
      return false;
  return true;
}

// The GL lighting of a unit material: each light's ambient and its diffuse
// by the facing, clamped.
void lightVertex(const Item &item, const Point3F &normal, F32 *out)
{
  F32 c[3] = {0, 0, 0};
  for (U32 i = 0; i < item.lightCount; i++) {
    const Light &light = item.lights[i];
    const F32 facing = std::max(0.0f, mDot(normal, light.toLight));
    for (U32 k = 0; k < 3; k++)
      c[k] += light.ambient[k] + facing * light.diffuse[k];
  }
  for (U32 k = 0; k < 3; k++)
    out[k] = c[k] < 0.0f ? 0.0f : c[k] > 1.0f ? 1.0f : c[k];
  out[3] = item.fog;
}

// The piece's vertices in world space, lit, at the end of the arrays.
void appendPiece(const Item &item, const Piece &piece)
{
  const TSMesh &mesh = *piece.mesh;
  const S32 vpf = mesh.vertsPerFrame;
  const Point3F *verts = mesh.verts.address() + piece.frame * vpf;
  const Point2F *tverts = mesh.tverts.address() + piece.matFrame * vpf;
  const Point3F *normals = const_cast<TSMesh &>(mesh).getNormals(piece.frame);
  // Normals go by the inverse transpose, as GL takes them.
  MatrixF inverse = piece.toWorld;
  inverse.inverse();
  const F32 *n = inverse.m;
  const bool haveNormals = mesh.norms.size() >= vpf || mesh.getFlags(TSMesh::UseEncodedNormals);
  const S32 base = gVertices.size();
  gVertices.setSize(U32(base + vpf));
  gTexCoords.setSize(U32(base + vpf));
  gColors.setSize(U32((base + vpf) * 4));
  Point3F *outVerts = gVertices.address() + base;
  Point2F *outTexCoords = gTexCoords.address() + base;
  F32 *outColors = gColors.address() + base * 4;
  for (S32 v = 0; v < vpf; v++) {
    piece.toWorld.mulP(verts[v], outVerts[v]);
    outTexCoords[v] = tverts[v];
    Point3F normal(0, 0, 1);
    if (haveNormals) {
      const Point3F &m = normals[v];
      normal.set(n[0] * m.x + n[4] * m.y + n[8] * m.z, n[1] * m.x + n[5] * m.y + n[9] * m.z,
                 n[2] * m.x + n[6] * m.y + n[10] * m.z);
      normal.normalizeSafe();
    }
    lightVertex(item, normal, outColors + v * 4);
  }
}

// The primitive's triangles, offset by base, with their winding kept.
void appendTriangles(const TSMesh &mesh, const TSMesh::Primitive &prim, U32 base)
{
  const U16 *idx = mesh.indices.address() + prim.start;
  const U32 type = prim.matIndex & TSMesh::Primitive::TypeMask;
  const S32 n = prim.numElements;
  auto tri = [base](U32 a, U32 b, U32 c) {
    if (a == b || b == c || a == c)
      return;
    gIndices.push_back(base + a);
    gIndices.push_back(base + b);
    gIndices.push_back(base + c);
  };
  if (type == TSMesh::Primitive::Strip) {
    for (S32 i = 0; i + 2 < n; i++) {
      if (i & 1)
        tri(idx[i + 1], idx[i], idx[i + 2]);
      else
        tri(idx[i], idx[i + 1], idx[i + 2]);
    }
  } else if (type == TSMesh::Primitive::Fan) {
    for (S32 i = 1; i + 1 < n; i++)
      tri(idx[0], idx[i], idx[i + 1]);
  } else {
    for (S32 i = 0; i + 2 < n; i += 3) {
      gIndices.push_back(base + idx[i]);
      gIndices.push_back(base + idx[i + 1]);
      gIndices.push_back(base + idx[i + 2]);
    }
  }
}

void combineRGB(GLenum mode, F32 scale)
{
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(mode));
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
}

void source(GLenum which, GLenum operandWhich, GLenum src, GLenum operand)
{
  glTexEnvi(GL_TEXTURE_ENV, which, GLint(src));
  glTexEnvi(GL_TEXTURE_ENV, operandWhich, GLint(operand));
}

// Unit 0 the material by the lit colour, doubled, its alpha the texture's;
// unit 1, when on, the fog texture's colour over it by the primary alpha.
void beginState(U32 fogTexture)
{
  glDisable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glActiveTextureARB(GL_TEXTURE1_ARB);
  if (fogTexture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fogTexture);
    combineRGB(GL_INTERPOLATE, 1.0f);
    source(GL_SOURCE0_RGB, GL_OPERAND0_RGB, GL_TEXTURE, GL_SRC_COLOR);
    source(GL_SOURCE1_RGB, GL_OPERAND1_RGB, GL_PREVIOUS, GL_SRC_COLOR);
    source(GL_SOURCE2_RGB, GL_OPERAND2_RGB, GL_PRIMARY_COLOR, GL_SRC_ALPHA);
    source(GL_SOURCE0_ALPHA, GL_OPERAND0_ALPHA, GL_PREVIOUS, GL_SRC_ALPHA);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5f, 0.5f);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  combineRGB(GL_MODULATE, 2.0f);
  source(GL_SOURCE0_RGB, GL_OPERAND0_RGB, GL_TEXTURE, GL_SRC_COLOR);
  source(GL_SOURCE1_RGB, GL_OPERAND1_RGB, GL_PRIMARY_COLOR, GL_SRC_COLOR);
  source(GL_SOURCE0_ALPHA, GL_OPERAND0_ALPHA, GL_TEXTURE, GL_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void endState()
{
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glColor4f(1, 1, 1, 1);
}

bool sameGroup(const Item &a, const Item &b)
{
  return a.view == b.view && a.shape == b.shape && a.materials == b.materials && a.detail == b.detail &&
         a.smallTextures == b.smallTextures;
}

// The items [first, last) of one group: their pieces into the arrays, then
// each mesh's primitives over all of them.
void drawGroup(S32 first, S32 last)
{
  gVertices.clear();
  gTexCoords.clear();
  gColors.clear();
  gPieceBase.clear();
  const Item &lead = gItems[gOrder[first]];
  for (S32 i = first; i < last; i++) {
    const Item &item = gItems[gOrder[i]];
    for (S32 p = 0; p < item.pieceCount; p++) {
      gPieceBase.push_back(gVertices.size());
      appendPiece(item, gPieces[item.firstPiece + p]);
    }
  }
  glVertexPointer(3, GL_FLOAT, 0, gVertices.address());
  glColorPointer(4, GL_FLOAT, 0, gColors.address());
  glTexCoordPointer(2, GL_FLOAT, 0, gTexCoords.address());
  TextureManager::useSmallTextures = lead.smallTextures;
  // Every item of the group has the same pieces in the same order.
  for (S32 p = 0; p < lead.pieceCount; p++) {
    const TSMesh &mesh = *gPieces[lead.firstPiece + p].mesh;
    for (const TSMesh::Primitive &prim : mesh.primitives) {
      if (!prim.fits(mesh.indices.size()))
        continue;
      gIndices.clear();
      for (S32 i = first; i < last; i++)
        appendTriangles(mesh, prim, U32(gPieceBase[(i - first) * lead.pieceCount + p]));
      if (gIndices.empty())
        continue;
      const U32 index = prim.matIndex & TSMesh::Primitive::MaterialMask;
      const U32 flags = lead.materials->getFlags(index);
      glBindTexture(GL_TEXTURE_2D, lead.materials->getMaterial(index).getGLTexture());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TSMaterialList::WrapS) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TSMaterialList::WrapT) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
      glDrawElements(GL_TRIANGLES, GLsizei(gIndices.size()), GL_UNSIGNED_INT, gIndices.address());
    }
  }
  TextureManager::useSmallTextures = false;
}

void beginDeferring()
{
  // A state drawn inside another (a portal, a reflection) starts afresh.
  flush();
  gDeferring++;
  if (gChained.begin)
    gChained.begin();
}
void flushAll()
{
  flush();
  if (gChained.flush)
    gChained.flush();
}
void endDeferring()
{
  flush();
  if (gDeferring > 0)
    gDeferring--;
  if (gChained.end)
    gChained.end();
}

} // namespace

bool accepts(const TSShapeInstance &instance)
{
  const TSShape *shape = instance.getShape();
  const S32 dl = instance.getCurrentDetail();
  if (!shape || dl < 0 || dl >= shape->details.size() || instance.mAlphaAlways ||
      !instance.mIflMaterialInstances.empty() || !instance.getMaterialList())
    return false;
  const F32 t = instance.getCurrentIntraDetail();
  const F32 aIn = dl < shape->alphaIn.size() ? shape->alphaIn[dl] : 0.0f;
  const F32 aOut = dl < shape->alphaOut.size() ? shape->alphaOut[dl] : 0.0f;
  if (!(t > aIn + aOut || aIn + aOut <= 0.0f))
    return false;
  S32 start = 0, end = 0;
  if (!meshRange(instance, dl, start, end))
    return false;
  const TSShapeInstance::PassInputs in = instance.passInputs(dl, t);
  const TSShapeInstance::PassSelection pass = TSShapeInstance::selectPasses(in);
  if (!in.multitexture || !in.texEnvCombine || !dglGLPrefs().texEnvCombine || pass.environmentMapMethod != 0 ||
      (pass.detailMapMethod != 4 && pass.detailMapMethod != 5) || (pass.fogMethod != 8 && pass.fogMethod != 9))
    return false;
  const TSMesh::RenderState &r = TSMesh::smRender;
  if (r.overrideTexture || r.overrideFade < 1.0f || r.selfIlluminationOverride)
    return false;
  const S32 od = shape->details[dl].objectDetailNum;
  for (S32 o = start; o < end; o++) {
    const TSShapeInstance::MeshObjectInstance &mo = instance.mMeshObjects[o];
    const TSMesh *mesh = mo.getMesh(od);
    if (!mesh || mo.visible <= 0.01f)
      continue;
    if (mo.visible <= 0.99f ||
        !meshAccepted(*mesh, mo.frame, mo.matFrame, t, *instance.getMaterialList(), pass.detailMapMethod == 5))
      return false;
  }
  return true;
}

bool View::operator==(const View &other) const
{
  return std::memcmp(frustum, other.frustum, sizeof(frustum)) == 0 && nearPlane == other.nearPlane &&
         farPlane == other.farPlane && ortho == other.ortho && viewport == other.viewport &&
         std::memcmp(modelview.m, other.modelview.m, sizeof(modelview.m)) == 0;
}

bool add(TSShapeInstance &instance, const View &view, const MatrixF &objectToWorld, const Light *lights,
         U32 lightCount, F32 fog, bool smallTextures)
{
  if (!gEnabled || gDeferring == 0 || lightCount > MaxLights || !accepts(instance))
    return false;
  if (gViews.empty() || !(gViews.last() == view))
    gViews.push_back(view);

  Item item;
  item.shape = instance.getShape();
  item.materials = instance.getMaterialList();
  item.detail = instance.getCurrentDetail();
  item.view = gViews.size() - 1;
  item.smallTextures = smallTextures;
  item.fog = fog;
  item.lightCount = lightCount;
  for (U32 i = 0; i < lightCount; i++)
    item.lights[i] = lights[i];
  item.firstPiece = gPieces.size();
  S32 start = 0, end = 0;
  meshRange(instance, item.detail, start, end);
  const S32 od = item.shape->details[item.detail].objectDetailNum;
  for (S32 o = start; o < end; o++) {
    const TSShapeInstance::MeshObjectInstance &mo = instance.mMeshObjects[o];
    const TSMesh *mesh = mo.getMesh(od);
    if (!mesh || mo.visible <= 0.01f)
      continue;
    Piece piece{mesh, mo.frame, mo.matFrame, objectToWorld};
    if (mo.nodeIndex >= 0 && mo.nodeIndex < instance.mNodeTransforms.size())
      piece.toWorld.mul(objectToWorld, instance.mNodeTransforms[mo.nodeIndex]);
    gPieces.push_back(piece);
  }
  item.pieceCount = gPieces.size() - item.firstPiece;
  gItems.push_back(item);
  return true;
}

bool deferring() { return gEnabled && gDeferring > 0; }
void setEnabled(bool enabled) { gEnabled = enabled; }
U32 instancesDrawn() { return gInstancesDrawn; }

void flush()
{
  if (gItems.empty())
    return;
  gOrder.setSize(gItems.size());
  for (S32 i = 0; i < gItems.size(); i++)
    gOrder[i] = i;
  // Groups of one view and shape, in the order they first came.
  std::stable_sort(gOrder.begin(), gOrder.end(), [](S32 a, S32 b) {
    const Item &x = gItems[a], &y = gItems[b];
    if (x.view != y.view)
      return x.view < y.view;
    if (x.shape != y.shape)
      return x.shape < y.shape;
    if (x.materials != y.materials)
      return x.materials < y.materials;
    if (x.detail != y.detail)
      return x.detail < y.detail;
    return x.smallTextures < y.smallTextures;
  });

  RectI viewport;
  dglGetViewport(&viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const U32 fogTexture = tsFogGLTexture();
  bool fogOn = false;
  S32 shownView = -1;
  beginState(0);
  for (S32 first = 0; first < gOrder.size();) {
    S32 last = first + 1;
    bool fog = gItems[gOrder[first]].fog > 0.0f;
    while (last < gOrder.size() && sameGroup(gItems[gOrder[first]], gItems[gOrder[last]]))
      fog = fog || gItems[gOrder[last++]].fog > 0.0f;
    const Item &lead = gItems[gOrder[first]];
    if (lead.view != shownView) {
      const View &v = gViews[lead.view];
      dglSetViewport(v.viewport);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      dglSetFrustum(v.frustum[0], v.frustum[1], v.frustum[2], v.frustum[3], v.nearPlane, v.farPlane, v.ortho);
      glMatrixMode(GL_MODELVIEW);
      dglLoadMatrix(&v.modelview);
      shownView = lead.view;
    }
    if (fog != fogOn && fogTexture) {
      beginState(fog ? fogTexture : 0);
      fogOn = fog;
    }
    drawGroup(first, last);
    first = last;
  }
  endState();
  dglSetViewport(viewport);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  gInstancesDrawn += U32(gItems.size());
  gItems.clear();
  gPieces.clear();
  gViews.clear();
}

void install()
{
  DeferredDrawHooks &hooks = deferredDrawHooks();
  if (hooks.begin == beginDeferring)
    return;
  ShadowBatch::install();
  gChained = hooks;
  hooks.begin = beginDeferring;
  hooks.flush = flushAll;
  hooks.end = endDeferring;
}

} // namespace ShapeBatch
