// Node animation: threads turned into node transforms, object visibility,
// mesh and material frames, decal frames and IFL frames of one subtree.
// Lazy: only the flags a subtree has raised are recomputed.
#include <algorithm>

#include "ts/tsMaterialList.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

namespace {

// Class-wide work arrays, sized to the shape being animated.
Vector<QuatF> gRotations;
Vector<Point3F> gTranslations;
Vector<TSScale> gScales;
Vector<TSThread *> gRotationOwner, gTranslationOwner, gScaleOwner;

// Grows the work arrays and never shrinks them. All instances share them, so their contents belong
// to whichever instance was animated last. A call that needs no growth leaves the values in place,
// which updateTransitions depends on.
void sizeWork(S32 n)
{
  if (gRotations.size() < n) {
    gRotations.setSize(U32(n));
    gTranslations.setSize(U32(n));
    gScales.setSize(U32(n));
    gRotationOwner.setSize(U32(n));
    gTranslationOwner.setSize(U32(n));
    gScaleOwner.setSize(U32(n));
    for (S32 i = 0; i < n; i++) {
      gRotations[i].identity();
      gTranslations[i].set(0, 0, 0);
      gScales[i].identity();
    }
  }
}

// The j-th member's value at keyframe k of a sequence's scale track.
TSScale readScale(const TSShape &shape, const TSShape::Sequence &seq, S32 j, S32 k)
{
  TSScale s;
  s.identity();
  // Each member's keys lie together, one member after another. With baseScale 10 and 5 keyframes,
  // member 2 at key 3 is entry 10 + 2 * 5 + 3 = 23. A uniform or aligned scale keeps the identity
  // rotation set above.
  const S32 at = seq.baseScale + j * seq.numKeyframes + k;
  if (seq.flags & TSShape::Sequence::UniformScale) {
    F32 u = shape.nodeUniformScales[at];
    s.scale.set(u, u, u);
  } else if (seq.flags & TSShape::Sequence::AlignedScale) {
    s.scale = shape.nodeAlignedScales[at];
  } else if (seq.flags & TSShape::Sequence::ArbitraryScale) {
    s.scale = shape.nodeArbitraryScaleFactors[at];
    shape.nodeArbitraryScaleRots[at].getQuatF(&s.rotate);
  }
  return s;
}

TSScale lerpScale(const TSScale &a, const TSScale &b, F32 t)
{
  TSScale s;
  s.scale.interpolate(a.scale, b.scale, t);
  TSTransform::interpolate(a.rotate, b.rotate, t, &s.rotate);
  return s;
}

// Compares for equality, so kind has to be exactly one of the three values; with another value the
// matrix stays as it is.
void applyScale(U32 kind, const TSScale &s, MatrixF *m)
{
  if (kind == TSShape::UniformScale)
    TSTransform::applyScale(s.scale.x, m);
  else if (kind == TSShape::AlignedScale)
    TSTransform::applyScale(s.scale, m);
  else if (kind == TSShape::ArbitraryScale)
    TSTransform::applyScale(s, m);
}

// j is the node's rank among the sequence's rotation members, not its node index. With base 100, 5
// keyframes, j 2 and keys 1 and 2, the entries blended are 111 and 112.
QuatF keyRotation(const TSShape &shape, S32 base, S32 j, const TSThread &t)
{
  const S32 n = t.getSequence()->numKeyframes;
  QuatF q1, q2, q;
  shape.nodeRotations[base + j * n + t.getKeyNum1()].getQuatF(&q1);
  shape.nodeRotations[base + j * n + t.getKeyNum2()].getQuatF(&q2);
  return TSTransform::interpolate(q1, q2, t.getKeyPos(), &q);
}

Point3F keyTranslation(const TSShape &shape, S32 base, S32 j, const TSThread &t)
{
  const S32 n = t.getSequence()->numKeyframes;
  Point3F p;
  p.interpolate(shape.nodeTranslations[base + j * n + t.getKeyNum1()],
                shape.nodeTranslations[base + j * n + t.getKeyNum2()], t.getKeyPos());
  return p;
}

} // namespace

void TSShapeInstance::setDirty(U32 flags)
{
  if (flags)
    mMaybeDirty = true;
  for (U32 &d : mDirtyFlags)
    d |= flags;
}

// Leaves mMaybeDirty alone, so that flag can stay true with no dirty bits left; animateDirty works
// it out again.
void TSShapeInstance::clearDirty(U32 flags)
{
  for (U32 &d : mDirtyFlags)
    d &= ~flags;
}

void TSShapeInstance::sortThreads()
{
  // Threads that are not blends come first, then higher priority before lower, and the stable sort
  // keeps ties in their existing order. A blend of priority 9 with plain threads of priority 1 and
  // 5 sorts to 5, 1, blend. animateNodes needs this split, and the animate methods let the first
  // thread that affects an item win.
  auto order = [](const TSThread *a, const TSThread *b) {
    bool ba = a->getSequence()->isBlend(), bb = b->getSequence()->isBlend();
    if (ba != bb)
      return !ba;
    return a->priority > b->priority;
  };
  std::stable_sort(mThreadList.begin(), mThreadList.end(), order);
  std::stable_sort(mTransitionThreads.begin(), mTransitionThreads.end(), order);
}

void TSShapeInstance::animateDirty(S32 dl)
{
  const bool paused = smIsPaused && smIsPaused();
  // While paused, each forced pass lets one call through. The count also drops when not paused,
  // and before the detail level is checked.
  if (paused && mForcedAnimationPasses == 0)
    return;
  if (mForcedAnimationPasses > 0)
    mForcedAnimationPasses--;
  if (dl < 0 || dl >= mShape->details.size())
    return;
  const S32 ss = mShape->details[dl].subShapeNum;
  if (ss < 0 || ss >= mDirtyFlags.size())
    return;
  // The flags are copied because animateIfls clears its bit in every subtree while this pass is
  // still running. Sorting goes first since the steps after it depend on thread order.
  const U32 f = mDirtyFlags[ss];
  if (f & ThreadDirty)
    sortThreads();
  if (f & IflDirty)
    animateIfls();
  if (f & TransformDirty)
    animateNodes(ss);
  if (f & VisDirty)
    animateVisibility(ss);
  if (f & FrameDirty)
    animateFrame(ss);
  if (f & MatFrameDirty)
    animateMatFrame(ss);
  if (f & DecalDirty)
    animateDecals(ss);
  mDirtyFlags[ss] = 0;
  // Other subtrees may still be dirty, so the summary flag is rebuilt from all of them.
  mMaybeDirty = false;
  for (U32 d : mDirtyFlags)
    mMaybeDirty = mMaybeDirty || d != 0;
}

void TSShapeInstance::animateSubtrees(bool forceAll)
{
  if (forceAll) {
    mMaybeDirty = true;
    for (U32 &d : mDirtyFlags)
      d = AllDirtyMask;
  }
  for (S32 dl = 0; dl < mShape->details.size(); dl++) {
    const S32 ss = mShape->details[dl].subShapeNum;
    // Detail levels can share a subtree. The first one animates it and clears its flags, so the
    // later ones are skipped here.
    if (ss < 0 || ss >= mDirtyFlags.size() || !(mDirtyFlags[ss] & TransformDirty))
      continue;
    animate(dl);
    mDirtyFlags[ss] = 0;
  }
}

void TSShapeInstance::animateNodeSubtrees(bool forceTransforms)
{
  if (forceTransforms)
    setDirty(TransformDirty);
  // Only the transform bit is handled and cleared; the other bits stay raised for animateDirty.
  // Threads are not sorted here, so the order left by the last sort applies.
  for (S32 ss = 0; ss < mDirtyFlags.size(); ss++)
    if (mDirtyFlags[ss] & TransformDirty) {
      animateNodes(ss);
      mDirtyFlags[ss] &= ~TransformDirty;
    }
}

void TSShapeInstance::animateNodes(S32 ss)
{
  // Builds the subtree's node matrices in a fixed order: default poses, plain threads,
  // transitions, local matrices, blend threads, and finally parents. Rotations, translations and
  // scales stay separate until the transitions are done, because those interpolate each part on
  // its own.
  const TSShape &shape = *mShape;
  const S32 numNodes = shape.nodes.size();
  if (!numNodes)
    return;
  sizeWork(numNodes);
  const S32 a = shape.subShapeFirstNode[ss], b = a + shape.subShapeNumNodes[ss];
  const U32 kind = shape.flags & TSShape::AnyScale;

  // Relies on sortThreads having put the blends last. Without a blend it stays at the list size,
  // so the blend loop below does nothing.
  S32 firstBlend = mThreadList.size();
  for (S32 i = 0; i < mThreadList.size(); i++)
    if (mThreadList[i]->getSequence()->isBlend()) {
      firstBlend = i;
      break;
    }

  // A set bit means the node needs no further value. All bits start set, and each plain thread
  // clears those of the nodes it moves. The first thread to reach such a node writes it and sets
  // the bit again, which shuts out threads of lower priority.
  TSIntegerSet rotBeenSet, transBeenSet, scaleBeenSet;
  rotBeenSet.setAll(numNodes);
  transBeenSet.setAll(numNodes);
  scaleBeenSet.setAll(numNodes);
  for (S32 i = 0; i < firstBlend; i++) {
    const TSShape::Sequence *seq = mThreadList[i]->getSequence();
    rotBeenSet.difference(seq->rotationMatters);
    transBeenSet.difference(seq->translationMatters);
    scaleBeenSet.difference(seq->scaleMatters);
  }
  // Nodes no non-blend thread moves keep the default pose.
  for (S32 n = a; n < b; n++) {
    if (rotBeenSet.test(n)) {
      shape.defaultRotations[n].getQuatF(&gRotations[n]);
      gRotationOwner[n] = nullptr;
    }
    if (transBeenSet.test(n)) {
      gTranslations[n] = shape.defaultTranslations[n];
      gTranslationOwner[n] = nullptr;
    }
    if (mScaleAnimated && scaleBeenSet.test(n)) {
      gScales[n].identity();
      gScaleOwner[n] = nullptr;
    }
  }

  for (S32 i = 0; i < firstBlend; i++) {
    TSThread *th = mThreadList[i];
    const TSShape::Sequence &seq = *th->getSequence();
    S32 j = 0;
    // j advances for skipped nodes too, because the track holds keys for every member. With
    // members 2, 5 and 9 and a subtree starting at node 5, node 5 must read track 1, not track 0.
    for (S32 n = seq.rotationMatters.start(); n < TSIntegerSet::MaxMembers; seq.rotationMatters.next(n), j++) {
      if (n < a || n >= b || rotBeenSet.test(n))
        continue;
      gRotations[n] = keyRotation(shape, seq.baseRotation, j, *th);
      gRotationOwner[n] = th;
      rotBeenSet.set(n);
    }
    j = 0;
    for (S32 n = seq.translationMatters.start(); n < TSIntegerSet::MaxMembers;
         seq.translationMatters.next(n), j++) {
      if (n < a || n >= b || transBeenSet.test(n))
        continue;
      gTranslations[n] = keyTranslation(shape, seq.baseTranslation, j, *th);
      gTranslationOwner[n] = th;
      transBeenSet.set(n);
    }
    if (mScaleAnimated && seq.animatesScale()) {
      j = 0;
      for (S32 n = seq.scaleMatters.start(); n < TSIntegerSet::MaxMembers; seq.scaleMatters.next(n), j++) {
        if (n < a || n >= b || scaleBeenSet.test(n))
          continue;
        gScales[n] = lerpScale(readScale(shape, seq, j, th->getKeyNum1()), readScale(shape, seq, j, th->getKeyNum2()),
                               th->getKeyPos());
        gScaleOwner[n] = th;
        scaleBeenSet.set(n);
      }
    }
  }

  // Has to run before the matrices are built, since it changes the work arrays and reads the
  // owners recorded above.
  if (!mTransitionThreads.empty())
    handleTransitionNodes(a, b);

  for (S32 n = a; n < b; n++) {
    TSTransform::setMatrix(gRotations[n], gTranslations[n], &mNodeTransforms[n]);
    if (mScaleAnimated)
      applyScale(kind, gScales[n], &mNodeTransforms[n]);
  }

  // Blends go on while the matrices are still relative to the parent, so the loop below carries
  // their effect down to child nodes.
  for (S32 i = firstBlend; i < mThreadList.size(); i++)
    handleBlendSequence(mThreadList[i], a, b);

  // Works in place and in index order, so a parent in this range must have a lower index than its
  // children; otherwise a child would be multiplied by a matrix still relative to its own parent.
  for (S32 n = a; n < b; n++) {
    const S32 parent = shape.nodes[n].parentIndex;
    if (parent >= 0) {
      MatrixF local = mNodeTransforms[n];
      mNodeTransforms[n].mul(mNodeTransforms[parent], local);
    }
  }
}

void TSShapeInstance::handleTransitionNodes(S32 a, S32 b)
{
  // Picks how far a node has moved from its reference pose to its new one. The owning thread
  // decides if it is in transition; otherwise the first transition thread that moves the node, or
  // moved it before, does. The second case covers nodes now back at the default pose, which have
  // no owner. With neither, 1 means the new pose in full.
  auto transitionPos = [&](TSThread *owner, S32 n) -> F32 {
    if (owner && owner->isInTransition())
      return owner->transitionData.pos;
    for (TSThread *t : mTransitionThreads) {
      const TSShape::Sequence *seq = t->getSequence();
      if (t->transitionData.oldRotationNodes.test(n) || t->transitionData.oldTranslationNodes.test(n) ||
          t->transitionData.oldScaleNodes.test(n) || seq->rotationMatters.test(n) ||
          seq->translationMatters.test(n) || seq->scaleMatters.test(n))
        return t->transitionData.pos;
    }
    return 1.0f;
  };
  for (S32 n = a; n < b; n++) {
    // The size test skips nodes for which updateTransitions has stored no reference yet. With a
    // position of 0.25, a node moving from x = 0 to x = 4 is placed at 1.
    if (mTransitionRotationNodes.test(n) && n < mNodeReferenceRotations.size()) {
      QuatF ref, q;
      mNodeReferenceRotations[n].getQuatF(&ref);
      gRotations[n] = TSTransform::interpolate(ref, gRotations[n], transitionPos(gRotationOwner[n], n), &q);
    }
    if (mTransitionTranslationNodes.test(n) && n < mNodeReferenceTranslations.size()) {
      Point3F p;
      p.interpolate(mNodeReferenceTranslations[n], gTranslations[n], transitionPos(gTranslationOwner[n], n));
      gTranslations[n] = p;
    }
    if (mScaleAnimated && mTransitionScaleNodes.test(n) && n < mNodeReferenceScaleFactors.size()) {
      TSScale ref;
      ref.scale = mNodeReferenceScaleFactors[n];
      mNodeReferenceArbitraryScaleRots[n].getQuatF(&ref.rotate);
      gScales[n] = lerpScale(ref, gScales[n], transitionPos(gScaleOwner[n], n));
    }
  }
}

void TSShapeInstance::handleBlendSequence(TSThread *th, S32 a, S32 b)
{
  const TSShape &shape = *mShape;
  const TSShape::Sequence &seq = *th->getSequence();
  TSIntegerSet all = seq.rotationMatters;
  all.takeUnion(seq.translationMatters);
  all.takeUnion(seq.scaleMatters);
  // The three tracks are indexed separately because a node may be in one and not in another. With
  // rotation members 1 and 3 and translation member 3, node 3 uses rotation track 1 but
  // translation track 0. The counters also advance for nodes outside the range.
  S32 jr = 0, jt = 0, js = 0;
  for (S32 n = all.start(); n < TSIntegerSet::MaxMembers; all.next(n)) {
    const bool r = seq.rotationMatters.test(n), t = seq.translationMatters.test(n), s = seq.scaleMatters.test(n);
    if (n >= a && n < b) {
      MatrixF delta(true);
      if (r)
        TSTransform::setMatrix(keyRotation(shape, seq.baseRotation, jr, *th), &delta);
      if (t)
        delta.setPosition(keyTranslation(shape, seq.baseTranslation, jt, *th));
      if (s && seq.animatesScale()) {
        TSScale sc = lerpScale(readScale(shape, seq, js, th->getKeyNum1()), readScale(shape, seq, js, th->getKeyNum2()),
                               th->getKeyPos());
        // Uses the sequence's own scale kind here, where animateNodes uses the shape's.
        applyScale(seq.getScaleKind(), sc, &delta);
      }
      mNodeTransforms[n].mul(delta);
    }
    jr += r, jt += t, js += s;
  }
}

// Makes the pose now in the work arrays the new starting point of the running transitions, so a
// change in mid-transition continues without a jump. The arrays are shared, so this instance must
// be the last one whose nodes were animated.
void TSShapeInstance::updateTransitions()
{
  if (mTransitionThreads.empty())
    return;
  const S32 numNodes = mShape->nodes.size();
  sizeWork(numNodes);
  mNodeReferenceRotations.setSize(U32(numNodes));
  mNodeReferenceTranslations.setSize(U32(numNodes));
  mNodeReferenceUniformScales.setSize(U32(numNodes));
  mNodeReferenceScaleFactors.setSize(U32(numNodes));
  mNodeReferenceArbitraryScaleRots.setSize(U32(numNodes));
  for (S32 n = 0; n < numNodes; n++) {
    if (mTransitionRotationNodes.test(n))
      mNodeReferenceRotations[n].set(gRotations[n]);
    if (mTransitionTranslationNodes.test(n))
      mNodeReferenceTranslations[n] = gTranslations[n];
    if (mTransitionScaleNodes.test(n)) {
      mNodeReferenceUniformScales[n] = gScales[n].scale.x;
      mNodeReferenceScaleFactors[n] = gScales[n].scale;
      mNodeReferenceArbitraryScaleRots[n].set(gScales[n].rotate);
    } else {
      mNodeReferenceScaleFactors[n].set(1, 1, 1);
      mNodeReferenceArbitraryScaleRots[n].set(QuatF(0, 0, 0, 1));
    }
  }
  for (TSThread *t : mTransitionThreads) {
    // Only the time left is kept: a duration of 0.5 at position 0.4 becomes 0.3, starting again
    // from 0.
    t->transitionData.duration *= 1.0f - t->transitionData.pos;
    t->transitionData.pos = 0;
  }
}

void TSShapeInstance::animateVisibility(S32 ss)
{
  const TSShape &shape = *mShape;
  const S32 a = shape.subShapeFirstObject[ss], b = a + shape.subShapeNumObjects[ss];
  TSIntegerSet beenSet;
  // Uses the same inverted set as animateNodes: objects that no thread affects keep their bit and
  // take the default state.
  beenSet.setAll(shape.objects.size());
  for (TSThread *t : mThreadList)
    beenSet.difference(t->getSequence()->visMatters);
  for (S32 o = a; o < b; o++)
    if (beenSet.test(o))
      mMeshObjects[o].visible = shape.objectStates[o].vis;
  for (TSThread *t : mThreadList) {
    const TSShape::Sequence &seq = *t->getSequence();
    TSIntegerSet states = seq.visMatters;
    states.takeUnion(seq.frameMatters);
    states.takeUnion(seq.matFrameMatters);
    S32 j = 0;
    // j counts the union of the three sets because one object state holds visibility, frame and
    // material frame together. An object that is only in frameMatters still takes up a track and
    // has to be counted.
    for (S32 o = states.start(); o < TSIntegerSet::MaxMembers; states.next(o), j++) {
      if (o < a || o >= b || !seq.visMatters.test(o) || beenSet.test(o))
        continue;
      const S32 base = seq.baseObjectState + j * seq.numKeyframes;
      F32 va = shape.objectStates[base + t->getKeyNum1()].vis, vb = shape.objectStates[base + t->getKeyNum2()].vis;
      // A change of nearly 1 switches at the halfway point instead of fading: from 1 to 0 the
      // value is 1 at position 0.3 and 0 at 0.6. Smaller changes are interpolated, so 1 to 0.5 at
      // position 0.3 gives 0.85.
      F32 v = (va - vb) * (va - vb) > 0.99f ? (t->getKeyPos() < 0.5f ? va : vb) : va + (vb - va) * t->getKeyPos();
      mMeshObjects[o].visible = v;
      beenSet.set(o);
    }
  }
}

// Frames or material frames of the sub-shape's objects: the shape's default
// state where no thread animates the object, else the first thread's nearer key.
void TSShapeInstance::animateObjectFrames(S32 ss, TSIntegerSet TSShape::Sequence::*matters,
                                          S32 TSShape::ObjectState::*stateIndex, S32 MeshObjectInstance::*index)
{
  // The member pointers choose which set is tested, which state field is read and which instance
  // field is written. Track counting follows animateVisibility, and the key is picked rather than
  // interpolated because the values are indices.
  const TSShape &shape = *mShape;
  const S32 a = shape.subShapeFirstObject[ss], b = a + shape.subShapeNumObjects[ss];
  TSIntegerSet beenSet;
  beenSet.setAll(shape.objects.size());
  for (TSThread *t : mThreadList)
    beenSet.difference(t->getSequence()->*matters);
  for (S32 o = a; o < b; o++)
    if (beenSet.test(o))
      mMeshObjects[o].*index = shape.objectStates[o].*stateIndex;
  for (TSThread *t : mThreadList) {
    const TSShape::Sequence &seq = *t->getSequence();
    TSIntegerSet states = seq.visMatters;
    states.takeUnion(seq.frameMatters);
    states.takeUnion(seq.matFrameMatters);
    S32 j = 0;
    for (S32 o = states.start(); o < TSIntegerSet::MaxMembers; states.next(o), j++) {
      if (o < a || o >= b || !(seq.*matters).test(o) || beenSet.test(o))
        continue;
      const S32 key = t->getKeyPos() < 0.5f ? t->getKeyNum1() : t->getKeyNum2();
      mMeshObjects[o].*index = shape.objectStates[seq.baseObjectState + j * seq.numKeyframes + key].*stateIndex;
      beenSet.set(o);
    }
  }
}

void TSShapeInstance::animateFrame(S32 ss)
{
  animateObjectFrames(ss, &TSShape::Sequence::frameMatters, &TSShape::ObjectState::frameIndex,
                      &MeshObjectInstance::frame);
}

void TSShapeInstance::animateMatFrame(S32 ss)
{
  animateObjectFrames(ss, &TSShape::Sequence::matFrameMatters, &TSShape::ObjectState::matFrameIndex,
                      &MeshObjectInstance::matFrame);
}

void TSShapeInstance::animateDecals(S32 ss)
{
  const TSShape &shape = *mShape;
  const S32 a = shape.subShapeFirstDecal[ss], b = a + shape.subShapeNumDecals[ss];
  TSIntegerSet beenSet;
  beenSet.setAll(shape.decals.size());
  for (TSThread *t : mThreadList)
    beenSet.difference(t->getSequence()->decalMatters);
  for (S32 d = a; d < b; d++)
    if (beenSet.test(d))
      mDecalObjects[d].frame = shape.decalStates[d].frameIndex;
  for (TSThread *t : mThreadList) {
    const TSShape::Sequence &seq = *t->getSequence();
    S32 j = 0;
    // Decals have a state array of their own, so j counts the decal members alone.
    for (S32 d = seq.decalMatters.start(); d < TSIntegerSet::MaxMembers; seq.decalMatters.next(d), j++) {
      if (d < a || d >= b || beenSet.test(d))
        continue;
      const S32 key = t->getKeyPos() < 0.5f ? t->getKeyNum1() : t->getKeyNum2();
      mDecalObjects[d].frame = shape.decalStates[seq.baseDecalState + j * seq.numKeyframes + key].frameIndex;
      beenSet.set(d);
    }
  }
}

void TSShapeInstance::animateIfls()
{
  const TSShape &shape = *mShape;
  for (IflMaterialInstance &ifl : mIflMaterialInstances)
    ifl.frame = 0;
  for (S32 i = 0; i < mIflMaterialInstances.size(); i++) {
    IflMaterialInstance &inst = mIflMaterialInstances[i];
    const TSShape::IflMaterial &ifl = *inst.iflMaterial;
    for (TSThread *t : mThreadList) {
      const TSShape::Sequence &seq = *t->getSequence();
      if (!seq.iflMatters.test(i))
        continue;
      // The off times are running totals, so the last one is the length of the whole cycle. Whole
      // cycles are taken off: with a total of 2, time 5 becomes 1. A time equal to the total is
      // left alone and shows the last frame.
      F32 time = t->pos * seq.duration + seq.toolBegin;
      const S32 last = ifl.firstFrameOffTimeIndex + ifl.numFrames - 1;
      F32 total = ifl.numFrames > 0 && last < shape.iflFrameOffTimes.size() ? shape.iflFrameOffTimes[last] : 0.0f;
      if (total > 0 && total < time)
        time -= total * F32(S32(time / total));
      S32 frame = 0;
      // Counts the off times already passed. With off times 0.5, 1 and 2, time 1 gives frame 1.
      // The last off time is not tested, so the frame stays below numFrames.
      for (S32 k = 0; k + 1 < ifl.numFrames; k++)
        if (time > shape.iflFrameOffTimes[ifl.firstFrameOffTimeIndex + k])
          frame++;
      inst.frame = frame;
      // The first thread in sorted order that affects the material decides its frame; with no such
      // thread it stays at 0.
      break;
    }
    if (mMaterialList && ifl.numFrames > 0)
      mMaterialList->remap(U32(ifl.materialSlot), U32(ifl.firstFrame + inst.frame));
  }
  // The frames belong to the whole shape, so one pass serves every subtree.
  clearDirty(IflDirty);
}

void TSShapeInstance::animateGround()
{
  // The result is the movement since the last call, not a running sum. Once chosen, the ground
  // thread is kept, and without one the transform stays identity.
  mGroundTransform.identity();
  if (!mGroundThread) {
    for (TSThread *t : mThreadList)
      if (!t->isInTransition() && t->getSequence()->numGroundFrames > 0) {
        mGroundThread = t;
        break;
      }
  }
  if (!mGroundThread)
    return;
  TSThread &t = *mGroundThread;
  // Adds the movement between two positions of one cycle by undoing the ground transform at the
  // first and applying the one at the second. A path that wraps must be split at the ends, or the
  // jump from 1 back to 0 would count as movement.
  auto step = [&](F32 from, F32 to) {
    MatrixF ga, gb, m;
    t.getGround(from, &ga);
    t.getGround(to, &gb);
    ga.inverse();
    m.mul(gb, ga);
    MatrixF g = mGroundTransform;
    mGroundTransform.mul(m, g);
  };
  const F32 s = t.path.start, e = t.path.end;
  const S32 L = t.path.loop;
  // The sign of loop gives the direction of the wraps. From 0.8 to 0.3 with loop 2 the steps are
  // 0.8 to 1, 0 to 1 and 0 to 0.3, or 1.5 cycles in all. With loop -1 they are start to 0 and 1 to
  // end.
  if (L == 0)
    step(s, e);
  else if (L > 0) {
    step(s, 1);
    for (S32 i = 1; i < L; i++)
      step(0, 1);
    step(0, e);
  } else {
    step(s, 0);
    for (S32 i = 1; i < -L; i++)
      step(1, 0);
    step(1, e);
  }
  // Marks the path as used, so another call before the thread moves again adds no movement.
  t.path.loop = 0;
  t.path.start = t.path.end;
}
