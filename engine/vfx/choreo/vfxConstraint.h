// Constraints: what an effect follows. Each tracks one target (a point, a
// scene object or one node of its shape, another effect or a node of that
// effect's shape), optionally with a history so that an effect can lag
// behind it. Every choreographer owns one vfxConstraintManager, which builds
// the constraints of its effects from their source texts, binds named
// targets, samples them once per update and carries the names of scene
// objects to the client as ghost indices.
#pragma once

#include <memory>
#include <vector>

#include "console/sim/simObject.h"
#include "math/mMatrix.h"
#include "vfx/vfxConstraintDef.h"

class BitStream;
class NetConnection;
class SceneObject;
class vfxEffectWrapper;

class vfxConstraint {
public:
  enum Class { PointClass, ObjectClass, EffectClass };
  explicit vfxConstraint(const vfxConstraintDef &spec);
  virtual ~vfxConstraint();

  virtual Class getClass() const = 0;
  // Answers with the lag when the constraint keeps a history.
  virtual bool getPosition(Point3F &out, F32 lag = 0);
  virtual bool getTransform(MatrixF &out, F32 lag = 0);
  bool isDefined() const { return mDefined; }
  bool isValid() const { return mValid; }
  virtual S32 getDamageState() { return -1; }
  bool getLivingState() const { return mLiving; }
  void setLivingState(bool on) { mLiving = on; }
  virtual SceneObject *getSceneObject() { return nullptr; }
  // The animation operations of the clip and lock effects; no constraint
  // kind plays animations, so they answer "none".
  virtual F32 getAnimClipDuration(const char *) { return 0; }
  virtual U32 setAnimClip(const char *, F32, F32, F32, bool) { return 0; }
  virtual void resetAnimation(U32, bool) {}
  virtual U32 lockAnimation() { return 0; }
  virtual void unlockAnimation(U32) {}
  // dt seconds, elapsed milliseconds since the manager's start.
  void sample(F32 dt, U32 elapsedMs);

  const vfxConstraintDef &getSpec() const { return mSpec; }
  bool hasNode() const { return mSpec.nodeName && *mSpec.nodeName; }
  bool hasHistory() const { return mHistory != nullptr; }
  const vfxSampleXfmBuffer *getHistory() const { return mHistory.get(); }

protected:
  virtual void sampleTarget(F32 dt) = 0;
  // Called by set: the first target allocates the history.
  void startHistory();

  vfxConstraintDef mSpec;
  bool mDefined = false;
  bool mValid = false;
  bool mLiving = true;
  Point3F mLastPos{0, 0, 0};
  MatrixF mLastXfm{true};
  std::unique_ptr<vfxSampleXfmBuffer> mHistory;
};

class vfxPointConstraint : public vfxConstraint {
public:
  using vfxConstraint::vfxConstraint;
  Class getClass() const override { return PointClass; }
  void set(const Point3F &point, const Point3F &vector);

protected:
  void sampleTarget(F32) override;
  Point3F mPoint{0, 0, 0};
  Point3F mVector{0, 0, 1};
};

// A scene object (a shape object or any other), or one node of its shape.
class vfxObjectConstraint : public vfxConstraint {
public:
  using vfxConstraint::vfxConstraint;
  Class getClass() const override { return ObjectClass; }
  void set(SceneObject *object, S32 scopeId);
  SceneObject *getSceneObject() override { return mObject; }
  S32 getNodeIndex() const { return mNodeIndex; }

protected:
  void sampleTarget(F32) override;
  SimObjectPtr<SceneObject> mObject;
  S32 mScopeId = -1;
  S32 mNodeIndex = -1;
};

// Another effect of the same choreographer (or a node of its shape).
class vfxEffectConstraint : public vfxConstraint {
public:
  using vfxConstraint::vfxConstraint;
  Class getClass() const override { return EffectClass; }
  void set(vfxEffectWrapper *effect);
  bool getPosition(Point3F &out, F32 lag = 0) override;
  bool getTransform(MatrixF &out, F32 lag = 0) override;

protected:
  void sampleTarget(F32) override {}
  vfxEffectWrapper *mEffect = nullptr;
  S32 mNodeIndex = -1;
};

class vfxConstraintManager {
public:
  enum PredefKind { PredefPoint = 0, PredefObject = 1 };
  // Wire bounds of the scope names: more from a peer is refused.
  enum { MaxScopeNames = 1024 };

  vfxConstraintManager();
  ~vfxConstraintManager();

  void defineConstraint(S32 predefKind, StringTableEntry name);
  void buildConstraints(const std::vector<vfxConstraintDef> &specs, bool onServer);
  vfxConstraintHandle getHandle(const vfxConstraintDef &spec) const;
  vfxConstraint *getConstraint(vfxConstraintHandle handle) const;
  vfxConstraintHandle setPointConstraint(StringTableEntry name, const Point3F &point,
                                         const Point3F &vector = Point3F(0, 0, 1));
  // Moves the point of an existing point constraint.
  void setPointAt(vfxConstraintHandle handle, const Point3F &point, const Point3F &vector = Point3F(0, 0, 1));
  vfxConstraintHandle setObjectConstraint(StringTableEntry name, SceneObject *object, S32 scopeId = -1);
  vfxConstraintHandle setEffectConstraint(StringTableEntry name, vfxEffectWrapper *effect);
  void setEffectAt(vfxConstraintHandle handle, vfxEffectWrapper *effect);
  void sample(F32 dt, U32 nowMs);

  void packScopeNames(NetConnection *connection, BitStream *stream);
  // False on a damaged stream; the names read so far are dropped.
  bool unpackScopeNames(BitStream *stream);
  SceneObject *findSceneObject(StringTableEntry name) const;

  void setStartTimeMs(U32 ms) { mStartTimeMs = ms; }
  U32 getStartTimeMs() const { return mStartTimeMs; }
  U32 getListCount() const { return U32(mLists.size()); }
  U32 getListSize(U32 list) const { return U32(mLists[list].size()); }
  vfxConstraint *getMember(U32 list, U32 member) const { return mLists[list][member].get(); }
  const std::vector<StringTableEntry> &getScopeNames() const { return mScopeNames; }
  const std::vector<S32> &getScopeGhosts() const { return mScopeGhosts; }

private:
  using List = std::vector<std::unique_ptr<vfxConstraint>>;
  void createConstraint(const vfxConstraintDef &spec);
  List *lastList();
  S32 findListIndex(StringTableEntry name) const;
  S32 findEffectListIndex(StringTableEntry name) const;
  const std::pair<StringTableEntry, S32> *findPredef(StringTableEntry name) const;
  void replaceHead(List &list, vfxConstraint *fresh);

  std::vector<List> mLists;
  std::vector<StringTableEntry> mScopeNames;
  std::vector<S32> mScopeGhosts;
  std::vector<std::pair<StringTableEntry, S32>> mPredefs;
  U32 mStartTimeMs = 0;
};
