/*
 * Holds timed entries, each pointing to a zodiac block it draws from or to an object it owns. The
 * public add methods fill an entry from a pooled free list, and add then makes room, applies it
 * and watches its subject for deletion. Each frame advanceTime drops expired entries and updates
 * the fades, sorts by subject if something was added, and applies the rest. An entry that expires,
 * is pushed out at the limit or loses its subject goes back to the free list.
 */
#include "vfx/choreo/vfxResidueMgr.h"

#include "vfx/choreo/vfxModel.h"

#include <algorithm>

#include "platform/platform.h"
#include "sceneGraph/sceneGraph.h"
#include "vfx/choreo/vfxZodiacData.h"
#include "vfx/vfxZodiac.h"

IMPLEMENT_CONOBJECT(vfxResidueMgr);

vfxResidueMgr::vfxResidueMgr()
{
  mObjBox = Box3F(-1e7f, -1e7f, -1e7f, 1e7f, 1e7f, 1e7f);
  mWorldBox = mObjBox;
  mRenderWorldBox = mObjBox;
}

vfxResidueMgr::~vfxResidueMgr()
{
  // Never registered: the watches on the subjects go by hand.
  for (Residue *r : mList)
    clearNotify(subjectObject(*r));
  mFree = nullptr;
  mList.clear();
  mScratch.clear();
  mBlocks.clear();
}

void vfxResidueMgr::addToClientScene()
{
  if (gClientSceneGraph)
    gClientSceneGraph->addObjectToScene(this);
}

void vfxResidueMgr::removeFromClientScene()
{
  if (gClientSceneGraph)
    gClientSceneGraph->removeObjectFromScene(this);
}

vfxResidueMgr::Residue *vfxResidueMgr::allocResidue()
{
  if (!mFree) {
    // Blocks are kept until the manager goes, so entry pointers stay valid while the list is
    // reshuffled. Callers allocate before add makes room, so with 256 entries listed the next one
    // starts a second block.
    mBlocks.emplace_back(new Residue[BlockSize]);
    Residue *block = mBlocks.back().get();
    for (U32 i = 0; i < BlockSize; ++i)
      block[i].nextFree = i + 1 < BlockSize ? &block[i + 1] : nullptr;
    mFree = block;
  }
  Residue *r = mFree;
  mFree = r->nextFree;
  r->nextFree = nullptr;
  return r;
}

void vfxResidueMgr::freeResidue(Residue *r)
{
  // The watch on the subject is not dropped here: callers run release first or are handling the
  // subject's deletion.
  r->subject = nullptr;
  r->nextFree = mFree;
  mFree = r;
}

void vfxResidueMgr::add(Residue *r)
{
  if (mList.size() >= Limit) {
    // Push out the one that ends first (the earliest entry wins ties).
    size_t first = 0;
    for (size_t i = 1; i < std::min<size_t>(mList.size(), Limit); ++i)
      if (mList[i]->end < mList[first]->end)
        first = i;
    // The entry goes without finishing its fade, and an object residue's object is deleted with
    // it.
    Residue *old = mList[first];
    mList.erase(mList.begin() + first);
    release(*old);
    freeResidue(old);
  }
  mList.push_back(r);
  mNeedsSort = true;
  // Applied now, so the residue takes effect in this frame even if advanceTime has already run.
  apply(*r);
  // Either subject may be deleted first: an object by anyone, a zodiac block
  // when the mission's data blocks go.
  deleteNotify(subjectObject(*r));
}

SimObject *vfxResidueMgr::subjectObject(const Residue &r)
{
  // The pointer must go back from void to the type it was stored as before the cast to the base,
  // since the address can differ between a class and its bases.
  if (r.kind == ZodiacResidue)
    return static_cast<SimObject *>(static_cast<vfxZodiacData *>(r.subject));
  return static_cast<SimObject *>(static_cast<GameBase *>(r.subject));
}

void vfxResidueMgr::release(Residue &r)
{
  SimObject *obj = subjectObject(r);
  // The watch goes first, so deleting the object does not call onDeleteNotify for it while expire
  // is walking mList.
  clearNotify(obj);
  if (r.kind == ObjectResidue)
    obj->deleteObject();
}

void vfxResidueMgr::addZodiacResidue(F32 lifetime, F32 fadeTime, vfxZodiacData *zodiac, F32 x, F32 y, F32 z,
                                     F32 radius, const ColorF &color, F32 angle)
{
  // Written this way round so that NaN is refused along with zero and negative lifetimes.
  if (!(lifetime > 0) || !zodiac)
    return;
  Residue *r = allocResidue();
  const U32 now = Platform::getVirtualMilliseconds();
  r->kind = ZodiacResidue;
  r->subject = zodiac;
  r->centre.set(x, y, z);
  r->radius = radius;
  auto toByte = [](F32 v) { return U8(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  r->color = ColorI(toByte(color.red), toByte(color.green), toByte(color.blue), toByte(color.alpha));
  r->angle = angle;
  // At 1000 ms, a lifetime of 2.5 and a fade time of 1 give a fade start of 3500 and an end of
  // 4500. A negative fade time counts as zero.
  r->fadeStart = now + U32(lifetime * 1000.0f);
  r->end = r->fadeStart + U32(std::max(fadeTime, 0.0f) * 1000.0f);
  r->fade = 1.0f;
  add(r);
}

void vfxResidueMgr::addObjectResidue(F32 lifetime, F32 fadeTime, GameBase *object)
{
  // A refused object stays with the caller.
  if (!(lifetime > 0) || !object)
    return;
  Residue *r = allocResidue();
  const U32 now = Platform::getVirtualMilliseconds();
  r->kind = ObjectResidue;
  r->subject = object;
  r->centre.set(0, 0, 0);
  r->radius = 0;
  r->color = ColorI(0, 0, 0, 0);
  r->angle = 0;
  r->fadeStart = now + U32(lifetime * 1000.0f);
  r->end = r->fadeStart + U32(std::max(fadeTime, 0.0f) * 1000.0f);
  r->fade = 1.0f;
  add(r);
}

void vfxResidueMgr::expire()
{
  const U32 now = Platform::getVirtualMilliseconds();
  mScratch.clear();
  for (Residue *r : mList) {
    if (now < r->end) {
      // For a fade from 3500 to 4500, the value at 4000 is 0.5. Without a fade time the two limits
      // are equal, so an entry still alive is before fadeStart and the division by zero is not
      // reached.
      r->fade = now < r->fadeStart ? 1.0f : 1.0f - F32(now - r->fadeStart) / F32(r->end - r->fadeStart);
      mScratch.push_back(r);
      continue;
    }
    release(*r);
    freeResidue(r);
  }
  mList.swap(mScratch);
  mScratch.clear();
}

void vfxResidueMgr::apply(Residue &r)
{
  if (r.fade < 0.01f)
    return;
  if (r.kind == ZodiacResidue) {
    const vfxZodiacData *zd = static_cast<const vfxZodiacData *>(r.subject);
    ColorF c = r.color.toColorF();
    // A subtractive zodiac fades by its colour as well as its alpha: at fade 0.5, a red of 1
    // becomes 0.5.
    if (zd->blend == vfxZodiacData::BlendSubtractive) {
      c.red *= r.fade;
      c.green *= r.fade;
      c.blue *= r.fade;
    }
    c.alpha *= r.fade;
    vfxZodiacRenderer::addZodiac(r.centre, r.radius, c, r.angle, zd->txr, zd->zflags);
  }
  else if (auto *model = dynamic_cast<vfxModel *>(static_cast<GameBase *>(r.subject)))
    model->mFade = r.fade;
}

void vfxResidueMgr::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  expire();
  if (mNeedsSort) {
    // The stable sort keeps entries with the same subject in their order, and std::less gives
    // unrelated pointers a defined order. Removing entries keeps the list sorted, so only add asks
    // for this.
    std::stable_sort(mList.begin(), mList.end(),
                     [](const Residue *a, const Residue *b) { return std::less<void *>()(a->subject, b->subject); });
    mNeedsSort = false;
  }
  for (Residue *r : mList)
    apply(*r);
}

void vfxResidueMgr::onDeleteNotify(SimObject *object)
{
  // Several residues may share one zodiac block, so the whole list is searched. They are freed
  // without release, because the subject is already being deleted.
  mScratch.clear();
  for (Residue *r : mList) {
    if (subjectObject(*r) == object)
      freeResidue(r);
    else
      mScratch.push_back(r);
  }
  mList.swap(mScratch);
  mScratch.clear();
  Parent::onDeleteNotify(object);
}
