// The shape instance: construction, materials and skins, detail selection,
// fog and the console preferences.
#include <string>

#include "ts/tsShapeInstance.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "platform/platform.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsThread.h"

// Sets up a drawable instance of a shared shape and decides which of its detail levels to draw.
// Construction builds arrays for objects, decals and subtrees that point back into the shape,
// which the held resource keeps loaded, and brings in materials when asked. The select functions
// turn a matrix or distance into a pixel size or an error tolerance, store a level and blend
// fraction in the instance, then apply the skip preference. Fog works differently: its bitmap,
// texture and last settings are shared by the instances, so one setupFog call holds until the
// next.
bool TSShapeInstance::smFogTexture = false;
F32 TSShapeInstance::smDetailAdjust = 1.0f;
S32 TSShapeInstance::smNumSkipRenderDetails = 0;
bool TSShapeInstance::smSkipFirstFog = false;
F32 TSShapeInstance::smScreenError = 5.0f;
bool (*TSShapeInstance::smIsPaused)() = nullptr;
bool TSShapeInstance::smSkipFog = false;

namespace {
GBitmap *gFogBitmap = nullptr;
TextureHandle *gFogTexture = nullptr;
bool gFogOn = false;
bool gDecalsOn = true;
// Impossible values, so the first setupFog sees a changed colour and fills the bitmap.
ColorF gLastFogColour(-1, -1, -1, 1);
F32 gLastFogAmount = -1;
} // namespace

void TSShapeInstance::consoleInit()
{
  destroyStatics();
  smFogTexture = false;
  gDecalsOn = true;
  Con::addVariable("$pref::TS::fogTexture", TypeBool, &smFogTexture);
  Con::addVariable("$pref::TS::detailAdjust", TypeF32, &smDetailAdjust);
  Con::addVariable("$pref::TS::skipLoadDLs", TypeS32, &TSShape::smNumSkipLoadDetails);
  Con::addVariable("$pref::TS::skipRenderDLs", TypeS32, &smNumSkipRenderDetails);
  Con::addVariable("$pref::TS::skipFirstFog", TypeBool, &smSkipFirstFog);
  Con::addVariable("$pref::TS::screenError", TypeF32, &smScreenError);
  Con::addVariable("$pref::TS::UseTriangles", TypeBool, &TSMesh::smUseTriangles);
}

void TSShapeInstance::destroyStatics()
{
  // Once the texture exists both pointers lead to the same bitmap, so only one of the two may be
  // deleted.
  if (gFogTexture)
    delete gFogTexture; // the texture owns the bitmap
  else
    delete gFogBitmap;
  gFogTexture = nullptr;
  gFogBitmap = nullptr;
  // A new bitmap starts zeroed. Without this reset, a setupFog with the same colour as before
  // would find no change and leave it black.
  gLastFogColour.set(-1, -1, -1, 1);
  gLastFogAmount = -1;
}

TSShapeInstance::TSShapeInstance(const Resource<TSShape> &shape, bool loadMaterials) : mShapeResource(shape)
{
  mShape = mShapeResource;
  mForcedAnimationPasses = 2;
  buildInstanceData(loadMaterials);
}

TSShapeInstance::~TSShapeInstance()
{
  // The loop ends only because destroyThread takes the thread off mThreadList. It runs in the
  // destructor body, while the shape resource is still held.
  while (!mThreadList.empty())
    destroyThread(mThreadList.last());
  if (mOwnMaterialList)
    delete mMaterialList;
}

void TSShapeInstance::buildInstanceData(bool loadMaterials)
{
  // Materials come first because the detail map scan below reads mMaterialList; the object array
  // comes before the decals because they keep pointers into it.
  TSShape &shape = *mShape;
  mCurrentDetail = 0;
  mCurrentIntraDetail = 1.0f;
  gFogOn = false;
  if (loadMaterials)
    setMaterialList(shape.materialList);

  mNodeTransforms.setSize(U32(shape.nodes.size()));
  for (MatrixF &m : mNodeTransforms)
    m.identity();

  mMeshObjects.setSize(U32(shape.objects.size()));
  for (S32 i = 0; i < shape.objects.size(); i++) {
    MeshObjectInstance &mo = mMeshObjects[i];
    mo = MeshObjectInstance();
    const TSShape::Object &obj = shape.objects[i];
    mo.nodeIndex = obj.nodeIndex;
    // Points at the object's first mesh, so getMesh can index by object detail: with
    // startMeshIndex 6 and three meshes, detail 1 is shape.meshes[7]. An object without meshes
    // gets null, which getMesh turns into a null mesh.
    mo.meshList = obj.numMeshes ? shape.meshes.address() + obj.startMeshIndex : nullptr;
    mo.object = &obj;
    mo.visible = shape.objectStates[i].vis;
  }

  mDecalObjects.setSize(U32(shape.decals.size()));
  for (S32 i = 0; i < shape.decals.size(); i++) {
    DecalObjectInstance &d = mDecalObjects[i];
    d = DecalObjectInstance();
    const TSShape::Decal &decal = shape.decals[i];
    // A raw pointer into mMeshObjects: resizing that array later would leave the decals pointing
    // at freed memory.
    d.targetObject = &mMeshObjects[decal.objectIndex];
    d.nodeIndex = d.targetObject->nodeIndex;
    d.meshList = decal.numMeshes ? shape.meshes.address() + decal.startMeshIndex : nullptr;
    d.decal = &decal;
    // The whole range must lie inside decalMeshes. Otherwise decalMeshList stays null and
    // getDecalMesh returns null for every detail.
    if (decal.numMeshes > 0 && decal.startMeshIndex >= 0 &&
        size_t(decal.startMeshIndex) + size_t(decal.numMeshes) <= shape.decalMeshes.size())
      d.decalMeshList = shape.decalMeshes.data() + decal.startMeshIndex;
    d.frame = shape.decalStates[i].frameIndex;
  }

  mIflMaterialInstances.clear();
  if (loadMaterials)
    for (const TSShape::IflMaterial &ifl : shape.iflMaterials)
      mIflMaterialInstances.push_back(IflMaterialInstance{&ifl, -1});

  // Ends as the highest level index that has a mesh with a detail-mapped material, or -1 for none.
  // Levels are visited in ascending order, so the last write wins: matches on levels 0 and 2 give
  // 2.
  mMaxDetailMapDetail = -1;
  if (loadMaterials && mMaterialList) {
    for (S32 dl = 0; dl < shape.details.size(); dl++) {
      const TSShape::Detail &d = shape.details[dl];
      if (d.subShapeNum < 0)
        continue;
      const S32 start = shape.subShapeFirstObject[d.subShapeNum];
      const S32 end = start + shape.subShapeNumObjects[d.subShapeNum];
      for (S32 o = start; o < end; o++) {
        TSMesh *mesh = mMeshObjects[o].getMesh(d.objectDetailNum);
        if (!mesh)
          continue;
        for (const TSMesh::Primitive &p : mesh->primitives) {
          if (p.matIndex & TSMesh::Primitive::NoMaterial)
            continue;
          U32 mat = p.matIndex & TSMesh::Primitive::MaterialMask;
          if (mat < mMaterialList->size() && mMaterialList->mDetailMaps[S32(mat)] >= 0) {
            // The mesh belongs to the shared shape, so the flag is seen by its other instances
            // too.
            mesh->setFlags(TSMesh::HasDetailTexture);
            mMaxDetailMapDetail = dl;
          }
        }
      }
    }
  }

  // One word of DirtyFlags per subtree. The arrays above must have their final sizes before the
  // first animation pass below.
  mDirtyFlags.setSize(U32(shape.subShapeFirstNode.size()));
  for (U32 &d : mDirtyFlags)
    d = 0;
  animateSubtrees(true);

  // Gets this instance as its argument, so it waits until objects, transforms and materials are in
  // place.
  if (loadMaterials)
    shape.setupBillboardDetails(this);
  checkCollisionNames();
}

// Only logs: a badly named mesh is reported but still used. Details that are absent or have no
// subshape are passed over.
void TSShapeInstance::checkCollisionNames()
{
  const TSShape &shape = *mShape;
  for (S32 n = 1; n <= 16; n++) {
    char name[32];
    dSprintf(name, sizeof(name), "Collision-%d", n);
    S32 dl = shape.findDetail(name);
    if (dl < 0)
      continue;
    const S32 ss = shape.details[dl].subShapeNum;
    if (ss < 0)
      continue;
    const S32 start = shape.subShapeFirstObject[ss], end = start + shape.subShapeNumObjects[ss];
    const S32 od = shape.details[dl].objectDetailNum;
    for (S32 o = start; o < end; o++) {
      // Only the objects with a mesh at this level are its collision meshes.
      const TSShape::Object &object = shape.objects[o];
      if (od < 0 || od >= object.numMeshes || !shape.meshes[object.startMeshIndex + od])
        continue;
      const char *objName = shape.getName(object.nameIndex);
      // Compares three letters without regard to case, so "Col-1", "collision" and "LOSCol" pass
      // while "Box" is reported.
      if (dStrnicmp(objName, "Col", 3) != 0 && dStrnicmp(objName, "LOS", 3) != 0) {
        // The shape's name without its ".dts", which the line adds.
        const ResourceObject *res = mShapeResource.getObject();
        std::string shapeName = res && res->name ? res->name : "";
        // The test ignores case, so "Tree.DTS" is reported as "Tree.dts" rather than with the
        // ending doubled.
        if (shapeName.size() > 4 && !dStricmp(shapeName.c_str() + shapeName.size() - 4, ".dts"))
          shapeName.resize(shapeName.size() - 4);
        Con::errorf("%s.dts - Collision mesh names should start with Col or LOSCol, encountered '%s' in detail level %d",
                    shapeName.c_str(), objName, dl);
      }
    }
  }
}

void TSShapeInstance::setMaterialList(TSMaterialList *list)
{
  // A private list dies here, so the argument must be a different list. The new one stays the
  // caller's or the shape's property; only cloneMaterialList makes the instance an owner.
  if (mOwnMaterialList)
    delete mMaterialList;
  mMaterialList = list;
  mOwnMaterialList = false;
  // Told even when the new list is null, since whatever the cache took from the old list no longer
  // applies.
  if (mBatchCache)
    mBatchCache->materialsChanged();
  if (!list)
    return;
  const ResourceObject *res = mShapeResource.getObject();
  const char *folder = res && res->path ? res->path : nullptr;
  if (list == mShape->materialList)
    mShape->readIflMaterials(folder ? folder : ".");
  list->setTextureKind(TexModel);
  list->setClamp(true);
  for (U32 i = 0; i < list->size(); i++)
    list->loadMaterial(i, folder);
  // Holds until one material with none of the masked flag bits names another entry as its
  // reflectance map: mReflectanceMaps[2] == 5 clears it, mReflectanceMaps[2] == 2 does not. An
  // empty list leaves it true.
  mAlphaIsReflectanceMap = true;
  for (U32 i = 0; i < list->size(); i++)
    if (!(list->getFlags(i) & 0xE0000040u) && list->mReflectanceMaps[S32(i)] != S32(i)) {
      mAlphaIsReflectanceMap = false;
      break;
    }
}

void TSShapeInstance::cloneMaterialList()
{
  // Safe to call repeatedly: a list that is already private is kept, along with the skins set in
  // it.
  if (mOwnMaterialList || !mMaterialList)
    return;
  mMaterialList = new TSMaterialList(*mMaterialList);
  mOwnMaterialList = true;
  if (mBatchCache)
    mBatchCache->materialsChanged();
}

void TSShapeInstance::reSkin(const char *skin)
{
  const char *root = skin && *skin ? skin : "base";
  if (!mMaterialList)
    return;
  // Must be read before the clone, which sets mOwnMaterialList.
  const bool cloned = !mOwnMaterialList;
  cloneMaterialList();
  const ResourceObject *res = mShapeResource.getObject();
  const char *folder = res && res->path ? res->path : "";
  for (U32 j = 0; j < mMaterialList->size(); j++) {
    const char *name = mMaterialList->getMaterialName(j);
    if (!name)
      continue;
    char plain[256];
    dSprintf(plain, sizeof(plain), "%s/%s", folder, name);
    const char *at = dStrstr(name, "base.");
    if (at) {
      char path[256];
      // Swaps the "base" part for the skin and keeps what surrounds it: folder "data", name
      // "armbase.left" and skin "red" give "data/armred.left". The +5 steps over "base.".
      dSprintf(path, sizeof(path), "%s/%.*s%s.%s", folder, S32(at - name), name, root, at + 5);
      TextureHandle skinned(path, TexModel, false);
      // A texture name of 0 means the skin has no such texture, so the material falls back to its
      // unskinned one.
      if (skinned.getGLTexture())
        mMaterialList->getMaterial(j) = skinned;
      else
        mMaterialList->getMaterial(j) = TextureHandle(plain, TexModel, false);
    } else if (cloned) {
      // Names without "base." do not depend on the skin, so they are loaded only when the list has
      // just been cloned; later skins leave them alone.
      mMaterialList->getMaterial(j) = TextureHandle(plain, TexModel, false);
    }
  }
}

// ---- detail selection ----

void TSShapeInstance::applyCutoff()
{
  // The smaller of the two, so the preference cannot push the choice past the last visible level.
  // With smallestVisibleDL 5, skipping 2 turns level 0 into 2, and skipping 9 turns it into 5. A
  // current detail of -1 stays as it is.
  const S32 cutoff = mShape->smallestVisibleDL < smNumSkipRenderDetails ? mShape->smallestVisibleDL
                                                                        : smNumSkipRenderDetails;
  if (mCurrentDetail >= 0 && mCurrentDetail < cutoff) {
    mCurrentDetail = cutoff;
    mCurrentIntraDetail = 1.0f;
  }
}

void TSShapeInstance::setCurrentDetail(S32 dl, F32 intra)
{
  // Only the upper end is clamped: a negative level is kept, and a shape without details gives -1.
  mCurrentDetail = dl < mShape->details.size() ? dl : mShape->details.size() - 1;
  mCurrentIntraDetail = intra < 0 ? 0 : intra > 1 ? 1 : intra;
  applyCutoff();
}

F32 TSShapeInstance::pixelSizeFor(F32 distance) const
{
  if (distance < 0.001f)
    distance = 0.001f;
  // smDetailAdjust scales the apparent size, so 2 picks levels as if the shape covered twice the
  // pixels. The error-based choice does not use it.
  return dglProjectRadius(distance, mShape->radius) * dglGetPixelScale() * smDetailAdjust;
}

S32 TSShapeInstance::selectCurrentDetail(bool ignoreScale)
{
  MatrixF modelView;
  dglGetModelview(&modelView);
  return selectCurrentDetail(modelView, ignoreScale);
}

S32 TSShapeInstance::selectCurrentDetail(const MatrixF &m, bool ignoreScale)
{
  Point3F p;
  m.mulP(mShape->center, p);
  F32 s = 1.0f;
  if (!ignoreScale) {
    // Finds the largest squared row length of the matrix, its scale squared. The first row
    // replaces the initial 1 even when shorter, so shrunken shapes count as well.
    for (S32 r = 0; r < 3; r++) {
      Point3F row;
      m.getRow(r, row);
      if (row.lenSquared() > s || r == 0)
        s = r == 0 ? row.lenSquared() : (row.lenSquared() > s ? row.lenSquared() : s);
    }
    if (s <= 0)
      s = 1;
  }
  // Scale is treated as nearness: a centre 20 units away under a scale of 2 gives sqrt(400 / 4) =
  // 10, and under a scale of 0.5 gives 40.
  const F32 distance = std::sqrt(p.lenSquared() / s);
  // A non-negative maxError on level 0 selects the error method. The tolerance is the allowed
  // pixel error over the pixels one unit covers at this distance: 5 pixels at 50 pixels per unit
  // is 0.1 units.
  if (mShape->smallestVisibleDL >= 0 && mShape->details.size() && mShape->details[0].maxError >= 0)
    return selectDetailByError(smScreenError / (dglProjectRadius(distance < 0.001f ? 0.001f : distance, 1) *
                                                dglGetPixelScale()));
  return selectDetailForPixelSize(pixelSizeFor(distance));
}

S32 TSShapeInstance::selectCurrentDetailScaled(F32 distance)
{
  if (mShape->smallestVisibleDL >= 0 && mShape->details.size() && mShape->details[0].maxError >= 0)
    return selectDetailByError(smScreenError / (dglProjectRadius(distance < 0.001f ? 0.001f : distance, 1) *
                                                dglGetPixelScale()));
  F32 size = pixelSizeFor(distance);
  // Lifts a small size just above the limit, so selectDetailForPixelSize does not answer -1 for
  // being too small: a limit of 10 turns 3 into 10.01.
  if (size <= mShape->smallestVisibleSize)
    size = mShape->smallestVisibleSize + 0.01f;
  return selectDetailForPixelSize(size);
}

S32 TSShapeInstance::selectDetailForPixelSize(F32 size)
{
  const TSShape &shape = *mShape;
  if (size <= shape.smallestVisibleSize || shape.details.empty()) {
    mCurrentDetail = -1;
    mCurrentIntraDetail = 0;
    return -1;
  }
  S32 d = mCurrentDetail;
  const S32 n = shape.details.size();
  if (d >= n)
    d = -1;
  // The previous level is kept while the size is still above its own size and not above that of
  // the next finer level, which spares the search on most small movements.
  if (d < 0 || (d == 0 && size <= shape.details[0].size) ||
      (d > 0 && (size <= shape.details[d].size || size > shape.details[d - 1].size))) {
    d = 0;
    // Sizes are expected to fall with the index. With 100, 50 and 10, a size of 60 stops at level
    // 1. The walk never steps onto a level with a negative size.
    while (shape.details[d].size >= size && d + 1 < n && shape.details[d + 1].size >= 0)
      d++;
  }
  const F32 here = shape.details[d].size;
  const F32 next = d == 0 ? 2.0f * shape.details[0].size : shape.details[d - 1].size;
  // The position between this level's size and the finer one's: 60 between 50 and 100 gives 0.2.
  // Level 0 uses twice its own size as the upper end, so 150 over 100 gives 0.5. A gap of 0.01 or
  // less would make the division unstable and yields 1.
  F32 intra = next - here > 0.01f ? (size - here) / (next - here) : 1.0f;
  mCurrentDetail = d;
  mCurrentIntraDetail = intra < 0 ? 0 : intra > 1 ? 1 : intra;
  applyCutoff();
  return mCurrentDetail;
}

S32 TSShapeInstance::selectDetailByError(F32 tol)
{
  const TSShape &shape = *mShape;
  S32 i = shape.smallestVisibleDL;
  // Leaves early with blend 0 when there is no visible level, or when the coarsest one is far
  // inside the tolerance.
  if (i < 0 || i >= shape.details.size() || 200.0f * shape.details[i].averageError < tol) {
    mCurrentDetail = i < shape.details.size() ? i : -1;
    mCurrentIntraDetail = 0;
    applyCutoff();
    return mCurrentDetail;
  }
  F32 previous = 200.0f * shape.details[i].averageError;
  // Walks from coarse to fine and takes the first level whose scaled error is below the tolerance.
  for (; i >= 0; i--) {
    F32 e = 10.0f * shape.details[i].averageError;
    if (e < tol) {
      mCurrentDetail = i;
      F32 span = previous - e;
      // Blend is 1 when the tolerance barely admits this level and 0 near the coarser level's
      // error. With e = 0.2, previous = 1 and tol = 0.5 it is 1 - 0.3 / 0.8 = 0.625.
      mCurrentIntraDetail = span != 0 ? 1.0f - (tol - e) / span : 1.0f;
      if (mCurrentIntraDetail < 0)
        mCurrentIntraDetail = 0;
      if (mCurrentIntraDetail > 1)
        mCurrentIntraDetail = 1;
      applyCutoff();
      return mCurrentDetail;
    }
    previous = e;
  }
  mCurrentDetail = 0;
  mCurrentIntraDetail = 1;
  applyCutoff();
  return 0;
}

void TSShapeInstance::setupFog(F32 amount, const ColorF &colour)
{
  // Amounts up to 1/64 count as no fog.
  gFogOn = amount > 1.0f / 64.0f;
  if (!gFogBitmap && !gFogTexture) {
    gFogBitmap = new GBitmap(8, 8, false, GBitmap::FormatRGBA32);
    dMemset(gFogBitmap->getWritableBits(), 0, 256);
  }
  bool changed = false;
  // Pixels are rewritten only on a change, to avoid needless texture uploads. Components are
  // expected in 0 to 1: 0.5 is stored as 127.
  if (gFogBitmap && (colour.red != gLastFogColour.red || colour.green != gLastFogColour.green ||
                     colour.blue != gLastFogColour.blue)) {
    U8 *bits = gFogBitmap->getWritableBits();
    for (S32 i = 0; i < 64; i++) {
      bits[i * 4 + 0] = U8(colour.red * 255.0f);
      bits[i * 4 + 1] = U8(colour.green * 255.0f);
      bits[i * 4 + 2] = U8(colour.blue * 255.0f);
    }
    changed = true;
  }
  if (gFogBitmap && smFogTexture && amount != gLastFogAmount) {
    U8 *bits = gFogBitmap->getWritableBits();
    for (S32 i = 0; i < 64; i++)
      bits[i * 4 + 3] = U8(amount * 255.0f);
    changed = true;
  }
  if (!gFogTexture && TextureManager::isCreated()) {
    // Waits for the texture manager, so the bitmap may be filled several times before this.
    // Creation takes the current pixels, hence no refresh; TexKeepBitmap keeps them writable for
    // later changes.
    gFogTexture = new TextureHandle("fog_texture", gFogBitmap, TexKeepBitmap, true);
  } else if (changed && gFogTexture) {
    gFogTexture->refresh();
  }
  gLastFogColour = colour;
  gLastFogAmount = amount;
}

// The fog texture's bitmap, for the renderer and tests (null before setupFog).
GBitmap *tsFogBitmap() { return gFogBitmap; }
bool tsFogOn() { return gFogOn; }
U32 tsFogGLTexture() { return gFogTexture ? gFogTexture->getGLTexture() : 0; }
F32 tsFogAmount() { return gFogOn ? gLastFogAmount : 0.0f; }
ColorF tsFogColour() { return gLastFogColour; }

bool TSShapeInstance::hasTranslucency() const
{
  if (mShape->details.empty() || mShape->details[0].subShapeNum < 0)
    return false;
  const S32 ss = mShape->details[0].subShapeNum;
  // A subshape lists its solid objects first, then the translucent ones. With first object 4,
  // three objects and first translucent 6, the test is 6 < 7; a value of 7 means none. Only level
  // 0 is examined.
  return mShape->subShapeFirstTranslucentObject[ss] < mShape->subShapeFirstObject[ss] + mShape->subShapeNumObjects[ss];
}

bool TSShapeInstance::drawsInTranslucentPass() const
{
  for (const TSShape::Detail &detail : mShape->details) {
    const S32 ss = detail.subShapeNum;
    // A billboard level or an index outside the arrays answers true: a needless pass draws
    // nothing, while a wrong false would make the shape vanish.
    if (ss < 0 || ss >= mShape->subShapeFirstObject.size() || ss >= mShape->subShapeFirstTranslucentObject.size())
      return true;
    if (mShape->subShapeFirstTranslucentObject[ss] < mShape->subShapeFirstObject[ss] + mShape->subShapeNumObjects[ss])
      return true;
    if (ss < mShape->subShapeNumDecals.size() && mShape->subShapeNumDecals[ss] > 0)
      return true;
  }
  return false;
}

bool TSShapeInstance::hasSolid() const
{
  if (mShape->details.empty() || mShape->details[0].subShapeNum < 0)
    return false;
  const S32 ss = mShape->details[0].subShapeNum;
  // The mirror of hasTranslucency: any gap before the first translucent object holds solid ones.
  return mShape->subShapeFirstTranslucentObject[ss] > mShape->subShapeFirstObject[ss];
}
