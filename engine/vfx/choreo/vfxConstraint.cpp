/*
 * Turns constraint specifications into lists of live constraints, binds points, scene objects and
 * effects to them by name, and samples them so that effects can read a position or transform. A
 * list is one source: its head follows the source itself and later members follow nodes of its
 * shape. The path is build, bind, sample, then read through a handle, which is a pair of indices
 * into these lists. Names are compared by pointer, so they have to come from the string table. On
 * a client the scope names must be unpacked before the build, because scene objects are then found
 * through their ghost indices.
 */
#include "vfx/choreo/vfxConstraint.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "sim/sceneObject.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"
#include "vfx/choreo/vfxEffectWrapper.h"
#include "vfx/vfx.h"

namespace {

// A null name and an empty one both count as no name.
bool isNamed(StringTableEntry name) { return name && *name; }

// Answers -1 when there is no shape or no node name, which the callers treat as "no node to read".
S32 nodeOf(TSShape *shape, StringTableEntry node)
{
  return shape && isNamed(node) ? shape->findNode(node) : -1;
}

// Specifications in a fixed total order: kind, source, node (by address).
bool specLess(const vfxConstraintDef &a, const vfxConstraintDef &b)
{
  // The order puts specifications with the same kind and source next to each other, which is what
  // the merging and list building in buildConstraints rely on. Addresses make it fixed within a
  // run, not alphabetical.
  if (a.kind != b.kind)
    return a.kind < b.kind;
  if (a.sourceName != b.sourceName)
    return std::less<const char *>()(a.sourceName, b.sourceName);
  return std::less<const char *>()(a.nodeName, b.nodeName);
}

} // namespace

// ---- constraint base -----------------------------------------------------------

vfxConstraint::vfxConstraint(const vfxConstraintDef &spec) : mSpec(spec) {}
vfxConstraint::~vfxConstraint() = default;

// Can be called on every set: an existing history is kept, and a specification without history
// time never gets one. If the buffer refuses its configuration it is dropped, and reads fall back
// to the last sample.
void vfxConstraint::startHistory()
{
  if (mHistory || mSpec.historyTime <= 0)
    return;
  mHistory = std::make_unique<vfxSampleXfmBuffer>();
  if (!mHistory->configure(mSpec.historyTime, mSpec.sampleRate))
    mHistory.reset();
}

bool vfxConstraint::getPosition(Point3F &out, F32 lag)
{
  // With a history, the position comes from the transform recorded at the given lag, and the
  // result tells whether the lag was in bounds; out is written either way. Without one, the lag is
  // ignored and the last sample is answered.
  if (mHistory) {
    MatrixF xfm(true);
    const bool inBounds = mHistory->getSample(lag, xfm);
    out = xfm.getPosition();
    return inBounds;
  }
  out = mLastPos;
  return mValid;
}

bool vfxConstraint::getTransform(MatrixF &out, F32 lag)
{
  if (mHistory)
    return mHistory->getSample(lag, out);
  out = mLastXfm;
  return mValid;
}

void vfxConstraint::sample(F32 dt, U32 elapsedMs)
{
  // The target goes first, since it refreshes mLastXfm and mValid, which decide what is recorded
  // below.
  sampleTarget(dt);
  if (!mHistory || !mDefined)
    return;
  // While the target is invalid just the elapsed time is passed on, so the old transform is not
  // recorded as a new sample.
  if (mValid)
    mHistory->record(elapsedMs, mLastXfm);
  else
    mHistory->setElapsed(elapsedMs);
}

void vfxPointConstraint::set(const Point3F &point, const Point3F &vector)
{
  // The history has to exist before the sample at the end of this method, or the starting point
  // would be missing from it.
  startHistory();
  mPoint = point;
  mVector = vector;
  mDefined = mValid = true;
  sample(0, 0);
}

void vfxPointConstraint::sampleTarget(F32)
{
  mLastPos = mPoint;
  mLastXfm.identity();
  mLastXfm.setPosition(mPoint);
}

void vfxObjectConstraint::set(SceneObject *object, S32 scopeId)
{
  // Unbinding with a null object does not allocate a history.
  if (object)
    startHistory();
  mObject = object;
  mScopeId = scopeId;
  ShapeBase *shape = dynamic_cast<ShapeBase *>(object);
  // The node index is looked up once per binding and stays -1 for an object that is not a
  // ShapeBase or a node the shape lacks.
  mNodeIndex = shape && hasNode() ? nodeOf(shape->getShape(), mSpec.nodeName) : -1;
  // A null object still counts as defined, so getConstraint hands the constraint out and isValid
  // tells that it has no target.
  mDefined = true;
  mValid = object != nullptr;
  // As a point does: an effect started before the first step starts there,
  // not at the origin.
  if (object)
    sample(0, 0);
}

void vfxObjectConstraint::sampleTarget(F32)
{
  // An object that had not arrived when it was bound, or has gone since, is looked for again by
  // its ghost index at each sample; -1 means there is no index to try.
  if (!mObject && mScopeId != -1) {
    if (NetConnection *conn = NetConnection::getConnectionToServer())
      if (SceneObject *obj = dynamic_cast<SceneObject *>(conn->resolveGhost(mScopeId)))
        mObject = obj;
  }
  if (!mObject) {
    mValid = false;
    return;
  }
  mValid = true;
  if (hasNode()) {
    if (mNodeIndex < 0)
      return;
    ShapeBase *shape = dynamic_cast<ShapeBase *>(mObject.getObject());
    TSShapeInstance *inst = shape ? shape->getShapeInstance() : nullptr;
    // The index came from the shape, so it is checked against the instance's transforms before
    // use. On this return the last transform and position stay as they were, with mValid still
    // true.
    if (!inst || mNodeIndex >= S32(inst->mNodeTransforms.size()))
      return;
    // Node transforms are relative to the shape, so the object's render transform is applied on
    // the left to bring them into the world.
    mLastXfm.mul(mObject->getRenderTransform(), inst->mNodeTransforms[mNodeIndex]);
    mLastPos = mLastXfm.getPosition();
    return;
  }
  mLastXfm = mObject->getRenderTransform();
  // The box center replaces just mLastPos; mLastXfm keeps the object's own transform.
  mLastPos = mSpec.posAtBoxCenter ? mObject->getRenderWorldBox().getCenter() : mObject->getRenderPosition();
}

// The effect is not owned, and reads go straight to it, so it must be unbound with null before it
// is destroyed.
void vfxEffectConstraint::set(vfxEffectWrapper *effect)
{
  mEffect = effect;
  if (effect) {
    mDefined = mValid = true;
    mNodeIndex = hasNode() ? nodeOf(effect->getShape(), mSpec.nodeName) : -1;
  } else {
    mValid = false;
  }
}

// Overrides the sampled read of the base: the values are taken from the effect at the time of the
// call, and lag has no influence. A node position is derived through getTransform, so both reads
// agree.
bool vfxEffectConstraint::getPosition(Point3F &out, F32 lag)
{
  if (!mEffect)
    return false;
  if (hasNode()) {
    MatrixF xfm(true);
    if (!getTransform(xfm, lag))
      return false;
    out = xfm.getPosition();
    return true;
  }
  if (mSpec.posAtBoxCenter)
    mEffect->getBoxCenter(out);
  else
    out = mEffect->getUpdatedPos();
  return true;
}

bool vfxEffectConstraint::getTransform(MatrixF &out, F32)
{
  if (!mEffect)
    return false;
  if (!hasNode()) {
    out = mEffect->getUpdatedXfm();
    return true;
  }
  TSShapeInstance *inst = mEffect->getShapeInstance();
  if (!inst)
    return false;
  // The shape may not have been there when the effect was bound, so a missing index is looked up
  // again here and kept once found.
  if (mNodeIndex < 0)
    mNodeIndex = nodeOf(mEffect->getShape(), mSpec.nodeName);
  if (mNodeIndex < 0 || mNodeIndex >= S32(inst->mNodeTransforms.size()))
    return false;
  MatrixF node = inst->mNodeTransforms[mNodeIndex];
  Point3F t = node.getPosition();
  const Point3F &s = mEffect->getUpdatedScale();
  // The effect's scale is not part of the node transform, so the node's offset is scaled by hand:
  // offset (1, 2, 3) with scale (2, 2, 1) becomes (2, 4, 3). The node's rotation is left alone.
  node.setPosition(Point3F(t.x * s.x, t.y * s.y, t.z * s.z));
  out.mul(mEffect->getUpdatedXfm(), node);
  return true;
}

// ---- manager -------------------------------------------------------------------

vfxConstraintManager::vfxConstraintManager() = default;
vfxConstraintManager::~vfxConstraintManager() = default;

// Names are not checked for duplicates; findPredef searches from the front, so the first
// definition of a name wins.
void vfxConstraintManager::defineConstraint(S32 predefKind, StringTableEntry name)
{
  mPredefs.emplace_back(name, predefKind);
}

const std::pair<StringTableEntry, S32> *vfxConstraintManager::findPredef(StringTableEntry name) const
{
  for (const auto &p : mPredefs)
    if (p.first == name)
      return &p;
  return nullptr;
}

// The pointer leads into mLists and is good just until another list is added.
vfxConstraintManager::List *vfxConstraintManager::lastList()
{
  if (mLists.empty() || mLists.back().empty() || !mLists.back().front())
    return nullptr;
  return &mLists.back();
}

void vfxConstraintManager::buildConstraints(const std::vector<vfxConstraintDef> &specs, bool onServer)
{
  if (specs.empty())
    return;

  // A client registers its ghost sources as object predefs first, because createConstraint rejects
  // a Ghost specification whose name has no predef. Sorting makes equal names adjacent, so
  // comparing with the last one is enough to define each once.
  if (!onServer) {
    std::vector<vfxConstraintDef> ghosts;
    for (const auto &s : specs)
      if (s.kind == vfxConstraintDef::Ghost && isNamed(s.sourceName))
        ghosts.push_back(s);
    std::sort(ghosts.begin(), ghosts.end(), specLess);
    StringTableEntry last = nullptr;
    for (const auto &s : ghosts)
      if (s.sourceName != last)
        defineConstraint(PredefObject, last = s.sourceName);
  }

  std::vector<vfxConstraintDef> kept;
  for (const auto &s : specs)
    if (onServer ? s.runsOnServer : s.runsOnClient)
      kept.push_back(s);
  std::sort(kept.begin(), kept.end(), specLess);

  std::vector<vfxConstraintDef> unique;
  for (const auto &s : kept) {
    if (!unique.empty() && unique.back().sameTarget(s)) {
      // Specifications of the same target share one constraint, which must satisfy the most
      // demanding of them: history times 0.5 and 2 give 2, and the sample rate is raised likewise.
      unique.back().historyTime = std::max(unique.back().historyTime, s.historyTime);
      unique.back().sampleRate = std::max(unique.back().sampleRate, s.sampleRate);
      continue;
    }
    // A node needs a list to join, so a source first seen with a node gets a head without one.
    // Specifications A.n1 and A.n2 become A, A.n1, A.n2: one list of three members when the source
    // is a shape.
    const bool newSource = unique.empty() || unique.back().sourceName != s.sourceName;
    if (isNamed(s.sourceName) && newSource && isNamed(s.nodeName)) {
      vfxConstraintDef head = s;
      head.nodeName = vfx::noName();
      unique.push_back(head);
    }
    unique.push_back(s);
  }
  // Creation follows the sorted order, since a node constraint joins whichever list was added
  // last.
  for (const auto &s : unique)
    createConstraint(s);

  // Must come after the constraints are created: once mScopeNames is filled, findSceneObject
  // resolves names through ghost indices instead of looking them up in Sim.
  if (onServer) {
    mScopeNames.clear();
    mScopeGhosts.clear();
    std::vector<vfxConstraintDef> scoped;
    for (const auto &s : specs)
      if (s.kind == vfxConstraintDef::SceneObject && isNamed(s.sourceName) && s.runsOnClient)
        scoped.push_back(s);
    std::sort(scoped.begin(), scoped.end(), specLess);
    for (const auto &s : scoped)
      if (mScopeNames.empty() || mScopeNames.back() != s.sourceName) {
        mScopeNames.push_back(s.sourceName);
        // A placeholder that keeps both vectors the same length; packScopeNames works out the real
        // index for the connection it writes to.
        mScopeGhosts.push_back(-1);
      }
  }
}

void vfxConstraintManager::createConstraint(const vfxConstraintDef &spec)
{
  auto newList = [this](vfxConstraint *c) {
    mLists.emplace_back();
    mLists.back().emplace_back(c);
  };
  // A node constraint without a list to join is dropped (and freed).
  auto joinLast = [this](vfxConstraint *c) {
    // Takes ownership before looking for the list, so the constraint is freed if there is none.
    std::unique_ptr<vfxConstraint> owned(c);
    if (List *list = lastList())
      list->push_back(std::move(owned));
  };
  auto predefNode = [&]() {
    if (mLists.empty()) {
      Con::printf("predef not found %s", spec.sourceName);
      return;
    }
    joinLast(new vfxObjectConstraint(spec));
  };

  switch (spec.kind) {
  case vfxConstraintDef::SceneObject: {
    if (!isNamed(spec.sourceName))
      return;
    SceneObject *obj = findSceneObject(spec.sourceName);
    // An absent object adds no constraint. Its node specifications fail the same lookup, so they
    // cannot end up in the list of the previous source.
    if (!obj)
      return;
    auto *c = new vfxObjectConstraint(spec);
    c->set(obj, -1);
    if (dynamic_cast<ShapeBase *>(obj) && isNamed(spec.nodeName))
      joinLast(c);
    else
      newList(c);
    return;
  }
  case vfxConstraintDef::Effect:
    if (!isNamed(spec.sourceName))
      return;
    // Effect constraints are built without a target; setEffectConstraint or setEffectAt binds them
    // later, and until then getConstraint answers null for them.
    if (isNamed(spec.nodeName))
      joinLast(new vfxEffectConstraint(spec));
    else
      newList(new vfxEffectConstraint(spec));
    return;
  case vfxConstraintDef::Ghost:
    if (!findPredef(spec.sourceName)) {
      Con::printf("predef not found %s", spec.sourceName);
      return;
    }
    if (isNamed(spec.nodeName))
      predefNode();
    else
      newList(new vfxObjectConstraint(spec));
    return;
  case vfxConstraintDef::Predefined: {
    const auto *p = findPredef(spec.sourceName);
    if (!p) {
      Con::printf("predef not found %s", spec.sourceName);
      return;
    }
    if (p->second == PredefPoint) {
      // A point has no shape, so a node of a point is reported and dropped.
      if (isNamed(spec.nodeName)) {
        Con::printf("predef not found %s", spec.sourceName);
        return;
      }
      newList(new vfxPointConstraint(spec));
    } else if (isNamed(spec.nodeName)) {
      predefNode();
    } else {
      newList(new vfxObjectConstraint(spec));
    }
    return;
  }
  default:
    return;
  }
}

// Finds a constraint whether or not it has a target yet. The first list whose head has this source
// decides: if the node is not among its members, the search ends with none.
vfxConstraintHandle vfxConstraintManager::getHandle(const vfxConstraintDef &spec) const
{
  if (!spec.isDefined() || !isNamed(spec.sourceName))
    return vfxConstraintHandle::none();
  for (size_t i = 0; i < mLists.size(); ++i) {
    const List &list = mLists[i];
    if (list.empty() || list.front()->getSpec().sourceName != spec.sourceName)
      continue;
    for (size_t m = 0; m < list.size(); ++m)
      if (list[m]->getSpec().sourceName == spec.sourceName && list[m]->getSpec().nodeName == spec.nodeName)
        return {S16(i), S16(m)};
    return vfxConstraintHandle::none();
  }
  return vfxConstraintHandle::none();
}

vfxConstraint *vfxConstraintManager::getConstraint(vfxConstraintHandle h) const
{
  if (h.list < 0 || size_t(h.list) >= mLists.size() || h.member < 0 || size_t(h.member) >= mLists[h.list].size())
    return nullptr;
  vfxConstraint *c = mLists[h.list][h.member].get();
  // An undefined constraint is answered as null, so callers need one test for both a bad handle
  // and a target never set. A defined one may still be invalid.
  return c && c->isDefined() ? c : nullptr;
}

// Effect lists are skipped here and searched by findEffectListIndex, so an effect and a named
// target can share a name without being mixed up.
S32 vfxConstraintManager::findListIndex(StringTableEntry name) const
{
  for (size_t i = 0; i < mLists.size(); ++i)
    if (!mLists[i].empty() && mLists[i].front()->getClass() != vfxConstraint::EffectClass &&
        mLists[i].front()->getSpec().sourceName == name)
      return S32(i);
  return -1;
}

S32 vfxConstraintManager::findEffectListIndex(StringTableEntry name) const
{
  for (size_t i = 0; i < mLists.size(); ++i)
    if (!mLists[i].empty() && mLists[i].front()->getClass() == vfxConstraint::EffectClass &&
        mLists[i].front()->getSpec().sourceName == name)
      return S32(i);
  return -1;
}

// The old head is destroyed, so pointers from getConstraint go stale here, while handles still
// lead to the new head because they are indices.
void vfxConstraintManager::replaceHead(List &list, vfxConstraint *fresh) { list.front().reset(fresh); }

vfxConstraintHandle vfxConstraintManager::setPointConstraint(StringTableEntry name, const Point3F &point,
                                                             const Point3F &vector)
{
  const S32 i = findListIndex(name);
  if (i < 0)
    return vfxConstraintHandle::none();
  List &list = mLists[i];
  // A name may change from object to point at run time; the new head takes over the old one's
  // specification, which is copied before the old head is freed.
  if (list.front()->getClass() != vfxConstraint::PointClass)
    replaceHead(list, new vfxPointConstraint(list.front()->getSpec()));
  static_cast<vfxPointConstraint *>(list.front().get())->set(point, vector);
  // Nodes of the former object are unbound, since a point has none; they stay defined but become
  // invalid.
  for (size_t m = 1; m < list.size(); ++m)
    if (list[m]->getClass() == vfxConstraint::ObjectClass)
      static_cast<vfxObjectConstraint *>(list[m].get())->set(nullptr, -1);
  return {S16(i), 0};
}

void vfxConstraintManager::setPointAt(vfxConstraintHandle h, const Point3F &point, const Point3F &vector)
{
  if (h.list < 0 || size_t(h.list) >= mLists.size() || mLists[h.list].empty())
    return;
  vfxConstraint *c = mLists[h.list].front().get();
  // Unlike setPointConstraint, this never changes the kind of the head: a handle to an object or
  // effect is ignored.
  if (c->getClass() == vfxConstraint::PointClass)
    static_cast<vfxPointConstraint *>(c)->set(point, vector);
}

vfxConstraintHandle vfxConstraintManager::setObjectConstraint(StringTableEntry name, SceneObject *object,
                                                              S32 scopeId)
{
  const S32 i = findListIndex(name);
  if (i < 0)
    return vfxConstraintHandle::none();
  List &list = mLists[i];
  if (list.front()->getClass() != vfxConstraint::ObjectClass)
    replaceHead(list, new vfxObjectConstraint(list.front()->getSpec()));
  static_cast<vfxObjectConstraint *>(list.front().get())->set(object, scopeId);
  const bool shape = dynamic_cast<ShapeBase *>(object) != nullptr;
  // Node members follow the head to the new object if it is a ShapeBase; for anything else, null
  // included, they are unbound so that they do not keep following the old one.
  for (size_t m = 1; m < list.size(); ++m)
    if (list[m]->getClass() == vfxConstraint::ObjectClass)
      static_cast<vfxObjectConstraint *>(list[m].get())->set(shape ? object : nullptr, shape ? scopeId : -1);
  return {S16(i), 0};
}

vfxConstraintHandle vfxConstraintManager::setEffectConstraint(StringTableEntry name, vfxEffectWrapper *effect)
{
  const S32 i = findEffectListIndex(name);
  if (i < 0)
    return vfxConstraintHandle::none();
  setEffectAt({S16(i), 0}, effect);
  return {S16(i), 0};
}

// Binds the head and its node members together, whatever member the handle names; null unbinds
// them.
void vfxConstraintManager::setEffectAt(vfxConstraintHandle h, vfxEffectWrapper *effect)
{
  if (h.list < 0 || size_t(h.list) >= mLists.size())
    return;
  for (auto &c : mLists[h.list])
    if (c->getClass() == vfxConstraint::EffectClass)
      static_cast<vfxEffectConstraint *>(c.get())->set(effect);
}

void vfxConstraintManager::sample(F32 dt, U32 nowMs)
{
  // Constraints get time relative to the start: start 1000 and now 1250 give 250. The unsigned
  // difference also holds when the clock wraps, but a time before the start would give a huge
  // value.
  for (auto &list : mLists)
    for (auto &c : list)
      c->sample(dt, nowMs - mStartTimeMs);
}

void vfxConstraintManager::packScopeNames(NetConnection *connection, BitStream *stream)
{
  if (!stream->writeFlag(!mScopeNames.empty()))
    return;
  // Cut to the bound that unpackScopeNames enforces, as a larger count would make the reader
  // refuse the whole list. The order of flag, count, then name and ghost index has to match the
  // reader.
  const U32 count = U32(std::min<size_t>(mScopeNames.size(), MaxScopeNames));
  stream->write(count);
  for (U32 i = 0; i < count; ++i) {
    stream->writeString(mScopeNames[i]);
    // Ghost indices belong to a connection, so they are looked up at each write. An object that is
    // not found is sent as -1.
    S32 ghost = -1;
    if (NetObject *obj = dynamic_cast<NetObject *>(Sim::findObject(mScopeNames[i])))
      ghost = connection ? connection->getGhostIndex(obj) : -1;
    stream->write(ghost);
  }
}

bool vfxConstraintManager::unpackScopeNames(BitStream *stream)
{
  // A cleared flag means no names were sent; names from an earlier read are left in place.
  if (!stream->readFlag())
    return !stream->getErrorFlag();
  mScopeNames.clear();
  mScopeGhosts.clear();
  U32 count = 0;
  stream->read(&count);
  // The count is checked before the loop, so a damaged one cannot drive the reads and allocations
  // below.
  if (stream->getErrorFlag() || count > MaxScopeNames)
    return false;
  for (U32 i = 0; i < count; ++i) {
    char name[256];
    stream->readString(name);
    S32 ghost = -1;
    stream->read(&ghost);
    if (stream->getErrorFlag()) {
      mScopeNames.clear();
      mScopeGhosts.clear();
      return false;
    }
    // Interned because findSceneObject compares pointers; the text in the local buffer would never
    // match.
    mScopeNames.push_back(StringTable->insert(name));
    mScopeGhosts.push_back(ghost);
  }
  return true;
}

SceneObject *vfxConstraintManager::findSceneObject(StringTableEntry name) const
{
  // Without scope names the object is looked up by name in Sim. Once there are some, a name
  // outside the list answers null and does not fall back to Sim.
  if (mScopeNames.empty())
    return dynamic_cast<SceneObject *>(Sim::findObject(name));
  for (size_t i = 0; i < mScopeNames.size(); ++i) {
    if (mScopeNames[i] != name)
      continue;
    if (mScopeGhosts[i] == -1)
      return nullptr;
    NetConnection *conn = NetConnection::getConnectionToServer();
    // The result can be null even with a valid index, when the ghost does not resolve or is not a
    // SceneObject.
    return conn ? dynamic_cast<SceneObject *>(conn->resolveGhost(mScopeGhosts[i])) : nullptr;
  }
  return nullptr;
}
