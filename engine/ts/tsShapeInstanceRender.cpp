// Drawing a shape instance: pass selection by texture units, the cross-fade
// between detail levels, the object passes, the vertex-buffer path and the
// shadow mask.
#include <algorithm>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "platform/platformGL.h"
#include "ts/tsLastDetail.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

// While set, renderDetail stops at the sub-shape's first translucent object and also leaves out
// billboard levels and decals.
bool TSShapeInstance::smRenderSolidOnly = false;
// Starts the object range at the first translucent object. With smRenderSolidOnly set as well, the
// range comes out empty.
bool TSShapeInstance::smRenderTranslucentOnly = false;
bool TSShapeInstance::smDecalsOn = true;

namespace {

// The node whose transform is on the GL matrix stack (-1 for none).
S32 gPushedNode = -1;
// Borrowed from the instance being drawn. While it is null, placeNode pushes nothing and meshes
// stay under the caller's matrix.
const MatrixF *gNodeTransforms = nullptr;
Point3F gObjectScale(1, 1, 1);
// Scratch space shared between shapes: it holds the unmerged vertices from the saving call of
// mergeDetailVerts until the restoring one. It grows to the largest merge buffer seen and is not
// shrunk here.
Vector<Point3F> gMergeVerts;
Vector<Point2F> gMergeTVerts;

// Skin vertices are posed in shape space already.
S32 nodeFor(const TSMesh *mesh, S32 node) { return mesh->getMeshType() == TSMesh::SkinMeshType ? -1 : node; }

// Keeps at most one node matrix pushed. Consecutive objects on the same node share that push, so a
// run of draws must end with popNode to leave the stack as it was.
void placeNode(S32 node)
{
  if (node == gPushedNode)
    return;
  glMatrixMode(GL_MODELVIEW);
  if (gPushedNode >= 0)
    glPopMatrix();
  // Cleared before the test below, so that moving to node -1 records that the stack is back at the
  // caller's matrix.
  gPushedNode = -1;
  if (node >= 0 && gNodeTransforms) {
    glPushMatrix();
    dglMultMatrix(&gNodeTransforms[node]);
    gPushedNode = node;
  }
}

void popNode()
{
  if (gPushedNode >= 0) {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  gPushedNode = -1;
}

// Texture event callback registered by buildVertexBuffer. Setting the handle and every mesh offset
// back to -1 makes the next renderFromVertexBuffer build the buffer again instead of drawing from
// a freed one.
void freeVertexBuffer(U32 eventCode, void *userData)
{
  if (eventCode != 0)
    return;
  TSShape *shape = static_cast<TSShape *>(userData);
  if (gGLCaps.hasVertexBuffer && shape->vertexBuffer >= 0)
    glFreeVertexBufferEXT(shape->vertexBuffer);
  shape->vertexBuffer = -1;
  for (TSMesh *mesh : shape->meshes)
    if (mesh)
      mesh->vbOffset = -1;
}

// The render state's methods and texture units from a pass selection.
void applyPasses(TSMesh::RenderState &r, const TSShapeInstance::PassSelection &pass)
{
  r.environmentMapMethod = pass.environmentMapMethod;
  r.detailMapMethod = pass.detailMapMethod;
  r.fogMethod = pass.fogMethod;
  r.baseTE = pass.baseTE;
  r.environmentMapTE = pass.environmentMapTE;
  r.detailMapTE = pass.detailMapTE;
  r.fogTE = pass.fogTE;
}

} // namespace

// ---- pass selection ----

TSShapeInstance::PassSelection TSShapeInstance::selectPasses(const PassInputs &in)
{
  // The method numbers matter to renderExtraPasses: 3, 7 and 11 ask for a separate environment,
  // detail or fog pass there. The other values set up here add no such pass.
  PassSelection out;
  // With a single texture per pass nothing can be combined: the environment map is dropped, while
  // detail and fog can still be drawn as passes of their own.
  if (!in.multitexture) {
    out.environmentMapMethod = 0;
    out.detailMapMethod = in.detailAllowed && in.allowDetailMapPass ? 7 : 4;
    out.fogMethod = in.fogOn ? 11 : 8;
    return out;
  }
  const S32 units = in.textureUnits > 0 ? in.textureUnits : 1;
  if (!in.texEnvCombine) {
    out.environmentMapMethod = in.envOn && in.allowEnvironmentMapPass ? 3 : 0;
    out.detailMapMethod = in.detailAllowed && in.allowDetailMapPass ? 7 : 4;
    out.fogMethod = in.fogOn ? 11 : 8;
    return out;
  }
  // Texture units claimed so far, beginning with the one for the base texture. Environment, detail
  // and fog claim theirs in that order, so a later effect falls back to its own pass when the
  // units run out.
  S32 n = 1;
  if (!in.envOn) {
    out.environmentMapMethod = 0;
  } else if (in.alphaIsReflectanceMap) {
    out.environmentMapMethod = 1;
    out.environmentMapTE = 1;
    n = 2;
  } else if (units >= 4) {
    // This form claims four units, so with two or three the environment map goes to its own pass,
    // or is dropped if that pass is not allowed.
    out.environmentMapMethod = 2;
    out.environmentMapTE = 1;
    out.baseTE = 2;
    n = 4;
  } else {
    out.environmentMapMethod = in.allowEnvironmentMapPass ? 3 : 0;
  }

  if (!in.detailAllowed) {
    out.detailMapMethod = 4;
  } else if (in.detailFade > 0.99f && units >= n + 1) {
    // At full strength the detail map needs one unit. With two units and no environment map, n is
    // 1, detail takes unit 1 and n becomes 2; fog would need a third unit and so becomes method
    // 11.
    out.detailMapMethod = 5;
    out.detailMapTE = n;
    n += 1;
  } else if (in.detailFade <= 0.9f && units >= n + 2) {
    // A fading detail map takes unit 0 and pushes the base and any combined environment unit up by
    // one. With four units, a reflectance environment map and a fade of 0.5, n is 2, detail takes
    // 0, environment moves from 1 to 2, and n ends at 4. Fades between 0.9 and 0.99 go to the
    // separate pass instead.
    out.detailMapMethod = 6;
    out.detailMapTE = 0;
    out.baseTE += 1;
    if (out.environmentMapMethod == 1 || out.environmentMapMethod == 2)
      out.environmentMapTE += 1;
    n += 2;
  } else {
    out.detailMapMethod = in.allowDetailMapPass ? 7 : 4;
  }

  if (!in.fogOn) {
    out.fogMethod = 8;
  } else if (units >= n + 1 && out.environmentMapMethod != 3) {
    // Fog joins the base pass only when no separate environment pass follows, since that pass
    // would otherwise be drawn over a surface already fogged. Method 11 runs after it.
    out.fogMethod = 9;
    out.fogTE = n;
    n += 1;
  } else {
    out.fogMethod = 11;
  }
  out.numTextureUnits = n;
  return out;
}

TSShapeInstance::PassInputs TSShapeInstance::passInputs(S32 dl, F32 intraDL) const
{
  PassInputs in;
  in.envAllowed = dl <= mMaxEnvironmentMapDetail;
  // A missing texture or an alpha of 0.01 or less counts as off, so no texture unit is spent on an
  // invisible map.
  in.envOn = in.envAllowed && mEnvironmentMapOn && mEnvironmentMap.getGLTexture() != 0 &&
             mEnvironmentMapAlpha > 0.01f;
  in.detailAllowed = dl <= mMaxDetailMapDetail;
  in.fogOn = tsFogOn() && !smSkipFog;
  // Full strength below the limit level. On the limit level it ramps with the intra-detail: 0.5
  // gives 1, 0.25 gives 0.5 and 0 gives 0, so the detail map has faded away before the next level
  // drops it.
  in.detailFade = dl < mMaxDetailMapDetail || intraDL > 0.5f ? 1.0f : 2.0f * intraDL;
  in.multitexture = dglGLPrefs().multitexture;
  in.texEnvCombine = dglGLPrefs().texEnvCombine;
  in.textureUnits = gGLCaps.maxTextureUnits > 0 ? gGLCaps.maxTextureUnits : 1;
  in.alphaIsReflectanceMap = mAlphaIsReflectanceMap;
  in.allowEnvironmentMapPass = mAllowEnvironmentMapPass;
  in.allowDetailMapPass = mAllowDetailMapPass;
  return in;
}

// ---- the cross-fade between levels ----

void TSShapeInstance::render(const Point3F *objectScale)
{
  if (mCurrentDetail < 0)
    return;
  gGLCaps.metricsBucket = 3;
  const S32 d = mCurrentDetail;
  const F32 t = mCurrentIntraDetail;
  // A level without an entry gets 0. If both bands are 0 there is no cross-fade and the level is
  // drawn alone.
  const F32 aIn = d < mShape->alphaIn.size() ? mShape->alphaIn[d] : 0.0f;
  const F32 aOut = d < mShape->alphaOut.size() ? mShape->alphaOut[d] : 0.0f;
  const F32 a = mAlphaAlways ? mAlphaAlwaysValue : 1.0f;
  const bool hasNext = d + 1 < mShape->details.size() && mShape->details[d + 1].size > 0;

  // As t falls, the next level first fades in over the aIn band, then this one fades out over the
  // aOut band. With aIn 0.2 and aOut 0.3, this level is alone while t is above 0.5.
  if (t > aIn + aOut || aIn + aOut <= 0.0f) {
    renderDetail(d, t, objectScale);
  } else if (t > aOut) {
    if (hasNext) {
      // With aIn 0.2 and aOut 0.3, t = 0.4 gives 0.1 / 0.2, half of the instance's own alpha; at t
      // = 0.3 the next level has reached all of it.
      setAlphaAlways(aIn > 0 ? a * (aIn + aOut - t) / aIn : a);
      renderDetail(d + 1, 0.0f, objectScale);
    }
    // The current level must get the instance's alpha back here, or it would be drawn with the
    // next level's partial fade.
    setAlphaAlways(a);
    renderDetail(d, t, objectScale);
  } else {
    if (hasNext)
      renderDetail(d + 1, 0.0f, objectScale);
    // The next level is now at full alpha and this one fades over it: with aOut 0.3, t = 0.15
    // gives half.
    setAlphaAlways(aOut > 0 ? a * t / aOut : a);
    renderDetail(d, t, objectScale);
    // The fade is instance state that outlives this call, so the value from before the cross-fade
    // is put back for the next frame.
    setAlphaAlways(a);
  }
  gGLCaps.metricsBucket = 0;
}

// ---- one level ----

void TSShapeInstance::renderDetail(S32 dl, F32 intraDL, const Point3F *objectScale)
{
  if (dl < 0 || dl >= mShape->details.size())
    return;
  const TSShape::Detail &detail = mShape->details[dl];
  const S32 ss = detail.subShapeNum;
  const S32 od = detail.objectDetailNum;
  // Has to come before the billboard branch, which reads the global fade set here.
  beginDetailState(intraDL, objectScale);
  TSMesh::RenderState &r = TSMesh::smRender;

  // A negative sub-shape marks a billboard level: it has no mesh objects, so it is drawn as a
  // whole and the mesh passes are skipped.
  if (ss < 0) {
    if (!smRenderSolidOnly && dl < mShape->billboardDetails.size() && mShape->billboardDetails[dl])
      mShape->billboardDetails[dl]->render(r.globalFade, tsFogOn() && !smSkipFog);
    TSMesh::smObjectScale = nullptr;
    TSSkinMesh::smNodeTransforms = nullptr;
    return;
  }
  if (ss >= mShape->subShapeFirstObject.size())
    return;
  const S32 first = mShape->subShapeFirstObject[ss];
  const S32 last = first + mShape->subShapeNumObjects[ss];
  if (first < 0 || last > mMeshObjects.size())
    return;

  // Takes the whole sub-shape rather than the solid or translucent part, so that the restoring
  // call at the end covers exactly the same meshes.
  mergeDetailVerts(first, last, od, false);
  setDetailPasses(dl, intraDL);

  S32 start = first, end = last;
  // A sub-shape without an entry counts as entirely solid: a translucent-only draw then has an
  // empty range.
  const S32 firstTranslucent = ss < mShape->subShapeFirstTranslucentObject.size()
                                   ? mShape->subShapeFirstTranslucentObject[ss]
                                   : end;
  if (smRenderSolidOnly)
    end = std::min(end, firstTranslucent);
  if (smRenderTranslucentOnly)
    start = std::max(start, firstTranslucent);

  gPushedNode = -1;
  // The buffer holds sub-shape 0 only, hence the ss test, and an overall fade takes the ordinary
  // path. The call stays last in the condition because it draws as well as answers.
  const bool drawn = gGLCaps.hasVertexBuffer && !mAlphaAlways && ss == 0 && renderFromVertexBuffer(start, end, od);
  if (!drawn)
    for (S32 o = start; o < end; o++)
      mMeshObjects[o].render(od, mMaterialList);
  popNode();
  TSMesh::resetRender();
  renderExtraPasses(ss, start, end, od);
  TSMesh::resetRender();

  // Restored only now because the extra passes draw the same merged vertices as the base pass. The
  // next save would otherwise start from vertices already merged.
  mergeDetailVerts(first, last, od, true);
  r.alwaysAlpha = false;
  r.globalFade = 1.0f;
  TSMesh::smObjectScale = nullptr;
  TSSkinMesh::smNodeTransforms = nullptr;
  gNodeTransforms = nullptr;
}

// The node transforms, object scale, fade and fog a level is drawn with.
void TSShapeInstance::beginDetailState(F32 intraDL, const Point3F *objectScale)
{
  gNodeTransforms = mNodeTransforms.address();
  TSSkinMesh::smNodeTransforms = gNodeTransforms;
  // Static because smObjectScale keeps pointing at it after this function returns, throughout the
  // drawing of the level.
  static F32 scale[3];
  if (objectScale) {
    scale[0] = objectScale->x, scale[1] = objectScale->y, scale[2] = objectScale->z;
    gObjectScale = *objectScale;
    TSMesh::smObjectScale = scale;
  } else {
    TSMesh::smObjectScale = nullptr;
  }
  TSMesh::RenderState &r = TSMesh::smRender;
  r.alwaysAlpha = mAlphaAlways;
  r.globalFade = mAlphaAlways ? mAlphaAlwaysValue : 1.0f;
  r.mergeFactor = intraDL;
  const F32 fogAmount = tsFogAmount();
  const ColorF fogColour = tsFogColour();
  r.fogColor.set(fogColour.red, fogColour.green, fogColour.blue, fogAmount);
  r.fogTexture = smFogTexture;
}

// Saves the objects' vertices and merges them toward their targets by the
// intra-detail, or puts the saved ones back.
void TSShapeInstance::mergeDetailVerts(S32 start, S32 end, S32 od, bool restore)
{
  const S32 mergeSize = mShape->mergeBufferSize;
  if (!restore && gMergeVerts.size() < mergeSize) {
    gMergeVerts.setSize(U32(mergeSize));
    gMergeTVerts.setSize(U32(mergeSize));
  }
  for (S32 o = start; o < end; o++) {
    TSMesh *mesh = mMeshObjects[o].getMesh(od);
    // The same test guards saving and restoring, so a mesh whose slice does not fit the merge
    // buffer is left alone both times. Each remaining mesh owns the slice from its
    // mergeBufferStart.
    if (!mesh || mesh->mergeIndices.size() <= 0 || mesh->mergeBufferStart < 0 ||
        mesh->mergeBufferStart + mesh->mergeIndices.size() > mergeSize)
      continue;
    Point3F *verts = gMergeVerts.address() + mesh->mergeBufferStart;
    Point2F *tverts = gMergeTVerts.address() + mesh->mergeBufferStart;
    if (restore)
      mesh->restoreMergeVerts(verts, tverts);
    else
      mesh->saveMergeVerts(verts, tverts);
  }
}

// The ifl frames, the passes the texture units allow, and the mesh render set-up.
void TSShapeInstance::setDetailPasses(S32 dl, F32 intraDL)
{
  // Points each animated material's slot at its current frame's entry before anything is drawn:
  // first frame 5 with frame 2 maps the slot to entry 7. A negative frame leaves the slot as it
  // is.
  if (mMaterialList)
    for (const IflMaterialInstance &ifl : mIflMaterialInstances)
      if (ifl.iflMaterial && ifl.frame >= 0)
        mMaterialList->remap(U32(ifl.iflMaterial->materialSlot), U32(ifl.iflMaterial->firstFrame + ifl.frame));

  TSMesh::RenderState &r = TSMesh::smRender;
  const PassInputs in = passInputs(dl, intraDL);
  const PassSelection pass = selectPasses(in);
  applyPasses(r, pass);
  r.detailMapStrength = in.detailFade;
  r.environmentMapStrength =
      pass.environmentMapMethod == 0
          ? 1.0f
          : mEnvironmentMapAlpha * (in.envAllowed || intraDL > 0.5f ? 1.0f : 2.0f * intraDL);
  r.environmentMapGLName = in.envOn ? mEnvironmentMap.getGLTexture() : 0;
  r.fogMapGLName = tsFogGLTexture();

  TSMesh::initRender();
}

// The first level's standard meshes in one vertex buffer of the shape,
// every frame of each: made once, when the driver has room.
void TSShapeInstance::buildVertexBuffer()
{
  TSShape &shape = *mShape;
  if (shape.vertexBuffer >= 0 || !glAvailableVertexBufferEXT())
    return;
  S32 total = 0;
  shape.vertexBufferHasMerge = false;
  const S32 first = shape.subShapeFirstObject[0], last = first + shape.subShapeNumObjects[0];
  for (S32 o = first; o < last; o++) {
    TSMesh *mesh = mMeshObjects[o].getMesh(0);
    if (!mesh || mesh->getMeshType() != TSMesh::StandardMeshType || mesh->vertsPerFrame <= 0)
      continue;
    mesh->vbOffset = total;
    // Counted in vertices: 100 per frame with 2 frames and 3 material frames reserve 600, so a
    // first mesh at offset 0 puts the next at 600.
    total += mesh->vertsPerFrame * mesh->numFrames * mesh->numMatFrames;
    if (!mesh->mergeIndices.empty())
      shape.vertexBufferHasMerge = true;
  }
  const S32 vb = total > 0 ? glAllocateVertexBufferEXT(total, 0x8703, GL_TRUE) : -1;
  // The shape's handle stays negative, so objects are drawn the ordinary way and the next draw
  // tries again.
  if (vb < 0)
    return;
  shape.vertexBuffer = vb;
  // The key is kept across rebuilds, so the callback is registered once for the shape however
  // often its buffer is freed.
  if (shape.callbackKey < 0)
    shape.callbackKey = S32(TextureManager::registerEventCallback(freeVertexBuffer, &shape));
  glLockVertexBufferEXT(vb, total);
  for (S32 o = first; o < last; o++) {
    TSMesh *mesh = mMeshObjects[o].getMesh(0);
    // Must match the filter of the sizing loop above: a mesh filled here without being counted
    // there would have no room reserved.
    if (!mesh || mesh->getMeshType() != TSMesh::StandardMeshType || mesh->vertsPerFrame <= 0)
      continue;
    for (S32 f = 0; f < mesh->numFrames; f++)
      for (S32 m = 0; m < mesh->numMatFrames; m++) {
        // Material frames lie side by side within each frame. With 3 of them and 100 vertices,
        // frame 1 with material frame 2 is block 5, starting 500 past the mesh's offset.
        // renderFromVertexBuffer finds its blocks by the same formula.
        glOffsetVertexBufferEXT(vb, GLuint(mesh->vbOffset + (mesh->numMatFrames * f + m) * mesh->vertsPerFrame));
        mesh->fillVB(vb, f, m, mMaterialList);
      }
  }
  glUnlockVertexBufferEXT(vb);
}

// Objects [start, end) through the shape's vertex buffer (morphed first
// where they merge); false when there is none.
bool TSShapeInstance::renderFromVertexBuffer(S32 start, S32 end, S32 od)
{
  buildVertexBuffer();
  TSShape &shape = *mShape;
  if (shape.vertexBuffer < 0)
    return false;
  // Merging depends on the current intra-detail, so the blocks of merging meshes are rewritten on
  // every draw, and only for the frame and material frame about to be shown.
  if (shape.vertexBufferHasMerge) {
    glLockVertexBufferEXT(shape.vertexBuffer, 0);
    for (S32 o = start; o < end; o++) {
      MeshObjectInstance &mo = mMeshObjects[o];
      TSMesh *mesh = mo.getMesh(od);
      if (mesh && mesh->vbOffset >= 0 && !mesh->mergeIndices.empty()) {
        glOffsetVertexBufferEXT(shape.vertexBuffer,
                                GLuint(mesh->vbOffset + (mesh->numMatFrames * mo.frame + mo.matFrame) *
                                                            mesh->vertsPerFrame));
        mesh->morphVB(shape.vertexBuffer, mesh->mergeIndices.size(), mo.frame, mo.matFrame, mMaterialList);
      }
    }
    glUnlockVertexBufferEXT(shape.vertexBuffer);
  }
  for (S32 o = start; o < end; o++) {
    MeshObjectInstance &mo = mMeshObjects[o];
    TSMesh *mesh = mo.getMesh(od);
    if (!mesh || mo.visible <= 0.01f)
      continue;
    // Skin meshes and meshes of other detail levels have no place in the buffer. They draw
    // themselves within the same loop, which keeps the object order.
    if (mesh->vbOffset < 0 || mesh->getMeshType() != TSMesh::StandardMeshType) {
      mo.render(od, mMaterialList);
      continue;
    }
    placeNode(nodeFor(mesh, mo.nodeIndex));
    glSetVertexBufferEXT(shape.vertexBuffer);
    glOffsetVertexBufferEXT(shape.vertexBuffer,
                            GLuint(mesh->vbOffset + (mesh->numMatFrames * mo.frame + mo.matFrame) *
                                                        mesh->vertsPerFrame));
    if (mo.visible > 0.99f) {
      mesh->renderVB(mo.frame, mo.matFrame, mMaterialList);
    } else {
      TSMesh::setFade(mo.visible);
      mesh->renderVB(mo.frame, mo.matFrame, mMaterialList);
      TSMesh::clearFade();
    }
  }
  // True even if every object was invisible, since false would make renderDetail draw the range a
  // second time.
  return true;
}

// The passes after the base one: detail map, environment map, decals and fog.
void TSShapeInstance::renderExtraPasses(S32 ss, S32 start, S32 end, S32 od)
{
  const TSMesh::RenderState &r = TSMesh::smRender;
  // The order is fixed: fog comes last so that it also covers the detail, environment and decal
  // passes. Each pass pops its node before resetting its materials, leaving the matrix stack clean
  // for the next.
  if (r.detailMapMethod == 7) {
    TSMesh::initDetailMapMaterials();
    for (S32 o = start; o < end; o++)
      mMeshObjects[o].renderDetailMap(od, mMaterialList);
    popNode();
    TSMesh::resetDetailMapMaterials();
  }
  if (r.environmentMapMethod == 3) {
    TSMesh::initEnvironmentMapMaterials();
    for (S32 o = start; o < end; o++)
      mMeshObjects[o].renderEnvironmentMap(od, mMaterialList);
    popNode();
    TSMesh::resetEnvironmentMapMaterials();
  }
  if (smDecalsOn && !smRenderSolidOnly && ss < mShape->subShapeNumDecals.size() &&
      mShape->subShapeNumDecals[ss] > 0) {
    TSDecalMesh::initDecalMaterials();
    const S32 first = mShape->subShapeFirstDecal[ss];
    // Bounded by the instance's decal list as well, in case the shape's range reaches past it.
    for (S32 i = first; i < first + mShape->subShapeNumDecals[ss] && i < mDecalObjects.size(); i++)
      mDecalObjects[i].render(od, mMaterialList);
    popNode();
    TSDecalMesh::resetDecalMaterials();
  }
  if (r.fogMethod == 11) {
    TSMesh::initFog();
    for (S32 o = start; o < end; o++)
      mMeshObjects[o].renderFog(od, mMaterialList);
    popNode();
    TSMesh::resetFog();
  }
}

// Draws one mesh at frame 0 with no node transform, so the caller's matrix must already place it.
// A null mesh or a level out of range draws nothing.
void TSShapeInstance::renderLooseMesh(TSMesh *mesh, S32 dl, F32 alpha, const Point3F *objectScale)
{
  if (!mesh || dl < 0 || dl >= mShape->details.size())
    return;
  static F32 scale[3];
  TSMesh::smObjectScale = nullptr;
  if (objectScale) {
    scale[0] = objectScale->x, scale[1] = objectScale->y, scale[2] = objectScale->z;
    TSMesh::smObjectScale = scale;
  }
  TSMesh::RenderState &r = TSMesh::smRender;
  // From 0.99 upwards the piece is drawn as opaque.
  r.alwaysAlpha = alpha < 0.99f;
  r.globalFade = r.alwaysAlpha ? alpha : 1.0f;
  r.mergeFactor = 1.0f;
  const ColorF fogColour = tsFogColour();
  r.fogColor.set(fogColour.red, fogColour.green, fogColour.blue, tsFogAmount());
  r.fogTexture = smFogTexture;
  // Neither environment nor detail maps on a loose piece.
  PassInputs in = passInputs(dl, 1.0f);
  // With these cleared, selectPasses can only return methods 0 and 4 for environment and detail,
  // which leaves fog as the one choice still open.
  in.envOn = in.envAllowed = in.detailAllowed = false;
  const PassSelection pass = selectPasses(in);
  applyPasses(r, pass);
  r.detailMapStrength = 1.0f;
  r.environmentMapStrength = 1.0f;
  r.environmentMapGLName = 0;
  r.fogMapGLName = tsFogGLTexture();
  TSMesh::initRender();
  mesh->render(0, 0, mMaterialList);
  TSMesh::resetRender();
  if (r.fogMethod == 11) {
    TSMesh::initFog();
    mesh->renderFog(0, mMaterialList);
    TSMesh::resetFog();
  }
  TSMesh::resetRender();
  // The render state is shared by all shapes, so a leftover fade would carry over into whatever is
  // drawn next.
  r.alwaysAlpha = false;
  r.globalFade = 1.0f;
  TSMesh::smObjectScale = nullptr;
}

// ---- the object passes ----

void TSShapeInstance::MeshObjectInstance::render(S32 od, TSMaterialList *materials)
{
  // Visibility up to 0.01 draws nothing and above 0.99 draws opaque. Between the two, setFade and
  // clearFade must stay paired around the draw, or the fade would leak into the next object.
  if (visible <= 0.01f)
    return;
  TSMesh *mesh = getMesh(od);
  if (!mesh)
    return;
  placeNode(nodeFor(mesh, nodeIndex));
  if (visible > 0.99f) {
    mesh->render(frame, matFrame, materials);
  } else {
    TSMesh::setFade(visible);
    mesh->render(frame, matFrame, materials);
    TSMesh::clearFade();
  }
}

void TSShapeInstance::MeshObjectInstance::renderEnvironmentMap(S32 od, TSMaterialList *materials)
{
  TSMesh *mesh = visible > 0.01f ? getMesh(od) : nullptr;
  if (!mesh)
    return;
  placeNode(nodeFor(mesh, nodeIndex));
  mesh->renderEnvironmentMap(frame, materials);
}

void TSShapeInstance::MeshObjectInstance::renderDetailMap(S32 od, TSMaterialList *materials)
{
  TSMesh *mesh = visible > 0.01f ? getMesh(od) : nullptr;
  // Meshes without a detail texture are skipped before placeNode, which saves a needless matrix
  // change.
  if (!mesh || !mesh->getFlags(TSMesh::HasDetailTexture))
    return;
  placeNode(nodeFor(mesh, nodeIndex));
  mesh->renderDetailMap(frame, matFrame, materials);
}

void TSShapeInstance::MeshObjectInstance::renderFog(S32 od, TSMaterialList *materials)
{
  TSMesh *mesh = visible > 0.01f ? getMesh(od) : nullptr;
  if (!mesh)
    return;
  placeNode(nodeFor(mesh, nodeIndex));
  mesh->renderFog(frame, materials);
}

// A decal draws over its target object's mesh of the same detail, placed at
// the target's node.
void TSShapeInstance::DecalObjectInstance::render(S32 od, TSMaterialList *materials)
{
  // A decal follows its target: it disappears with the target object, and a negative frame means
  // it is not shown.
  if (!targetObject || targetObject->visible <= 0.01f || frame < 0)
    return;
  TSDecalMesh *decalMesh = getDecalMesh(od);
  if (!decalMesh || !decalMesh->targetMesh)
    return;
  // The target mesh decides the placement: over a skin mesh the decal gets no node matrix, just
  // like the vertices it lies on.
  placeNode(nodeFor(decalMesh->targetMesh, nodeIndex));
  // The first frame picks the target's geometry, the second is the decal's own.
  decalMesh->render(targetObject->frame, frame, materials);
}

// ---- the shadow mask ----

void TSShapeInstance::renderShadow(S32 dl, const MatrixF &mat, S32 dim, U32 *bits)
{
  // Works without the GL matrix stack: the transform goes to each mesh as an argument, so
  // placeNode and popNode play no part.
  if (dl < 0 || dl >= mShape->details.size() || !bits)
    return;
  const TSShape::Detail &detail = mShape->details[dl];
  const S32 ss = detail.subShapeNum;
  if (ss < 0 || ss >= mShape->subShapeFirstObject.size())
    return;
  TSSkinMesh::smNodeTransforms = mNodeTransforms.address();
  const S32 start = mShape->subShapeFirstObject[ss];
  const S32 end = std::min(start + mShape->subShapeNumObjects[ss], S32(mMeshObjects.size()));
  for (S32 o = start; o < end; o++) {
    MeshObjectInstance &mo = mMeshObjects[o];
    TSMesh *mesh = mo.visible > 0.01f ? mo.getMesh(detail.objectDetailNum) : nullptr;
    if (!mesh)
      continue;
    // Skin meshes are posed through smNodeTransforms and take the shadow matrix alone; applying
    // their node as well would move them twice.
    if (mo.nodeIndex >= 0 && mesh->getMeshType() != TSMesh::SkinMeshType) {
      MatrixF m(true);
      m.mul(mat, mNodeTransforms[mo.nodeIndex]);
      mesh->renderShadow(mo.frame, m, dim, bits, mMaterialList);
    } else {
      mesh->renderShadow(mo.frame, mat, dim, bits, mMaterialList);
    }
  }
  TSSkinMesh::smNodeTransforms = nullptr;
}
