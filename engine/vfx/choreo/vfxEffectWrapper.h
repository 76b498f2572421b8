// The effect wrapper: one effect inside a choreographed effect. Its data
// block says which effect plays (the class of its "effect" block gives the
// type), where (constraint source texts), when (delay, lifetime, fades)
// and under which conditions. The run-time wrapper keeps the timing state
// machine, the constraint handles and the updated transform, position,
// scale and fade; the adapters (vfxEA_ classes) override its virtual
// operations to drive the actual effect.
#pragma once

#include "game/gameBase.h"
#include "math/mBox.h"
#include "vfx/choreo/vfxConstraint.h"
#include "vfx/vfx.h"

#include <memory>
#include <vector>

class TSShape;
class TSShapeInstance;
class vfxChoreographer;
class vfxXM_Base;
class vfxXM_BaseData;

class vfxEffectWrapperData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum EffectType : S32 {
    UnknownType = 0,
    ParticleEmitterType = 1,
    ExplosionType = 2,
    ZodiacType = 3,
    ModelType = 4,
    AnimClipType = 5,
    AnimLockType = 6,
    DamageType = 7,
    SoundType = 8,
    LightType = 9,
    ScriptEventType = 10,
    CameraShakeType = 11,
    DebrisType = 12,
    StaticShapeType = 13,
    ProjectileType = 14,
    MachineGunType = 15,
    MooringType = 16,
    KitLightType = 17,
    VolumeLightType = 18,
  };
  enum { MaxXfmModifiers = 32, ConditionSets = 4 };
  enum LifeConditions { Dead = 1, Alive = 2, Dying = 4 };

  vfxEffectWrapperData();
  DECLARE_CONOBJECT(vfxEffectWrapperData);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  // The type of an effect data block by the class test order; 0 when none.
  static S32 effectTypeOf(SimDataBlock *effect);
  bool runsOnServer() const;
  bool runsOnClient() const;
  bool requiresStop() const;
  // The mooring data's networking bits (2 when the effect is none).
  U32 mooringNetworking() const;
  void takeSoundLength();
  bool testExecConditions(U32 conditions) const;

  SimDataBlock *effect = nullptr;
  StringTableEntry effectName;
  StringTableEntry constraintText, posConstraintText, posConstraint2Text, orientConstraintText,
    lifeConstraintText;
  bool isConstraintSrc = false;
  bool ghostIsConstraintSrc = false;
  F32 delay = 0;
  F32 lifetime = -1;
  F32 fadeInTime = 0;
  F32 residueLifetime = 0;
  F32 fadeOutTime = 0;
  F32 rateFactor = 1;
  F32 scaleFactor = 1;
  bool isLooping = false;
  S32 loopCount = 0;
  F32 loopGapTime = 0;
  bool ignoreTimeFactor = false;
  bool propagateTimeFactor = false;
  ByteRange rankingRange;
  ByteRange levelOfDetailRange;
  S32 lifeConditions = 0;
  S32 execConditions[ConditionSets] = {};
  S32 execOffConditions[ConditionSets] = {};
  Box3F forcedBBox{Point3F(1, 1, 1), Point3F(-1, -1, -1)};
  bool updateForcedBBox = false;
  bool updateTerrain = false;
  vfxXM_BaseData *xfmModifiers[MaxXfmModifiers] = {};

  // Derived by onAdd.
  S32 effectType = UnknownType;
  U32 pendingEffectId = 0;
  U32 pendingXfmIds[MaxXfmModifiers] = {};
  vfxConstraintDef posSpec, orientSpec, pos2Spec, lifeSpec;
  F32 effectiveFadeOutTime = 0;
  F32 residueFadeTime = 0;
  U32 execMasks[ConditionSets] = {};
};
DefineConsoleType(TypevfxEffectWrapperDataPtr)

class vfxEffectWrapper : public SimObject {
  typedef SimObject Parent;

public:
  static constexpr F32 Endless = 86400.0f;

  // The adapter of the data block's effect type, set up; null for type 0.
  static vfxEffectWrapper *create(vfxChoreographer *choreo, vfxEffectWrapperData *data,
                                  vfxConstraintManager *mgr, F32 timeFactor);
  ~vfxEffectWrapper() override;

  void init(vfxChoreographer *choreo, vfxEffectWrapperData *data, vfxConstraintManager *mgr, F32 timeFactor);
  void applyTimeFactor();
  void start(F32 timestamp);
  bool update(F32 dt);
  void stop();
  void cleanup(bool wasStopped);
  void setScopeStatus(bool inScope);
  bool testLifeConditions();

  // ---- adapter operations ----
  virtual bool isDone();
  virtual bool deleteWhenStopped() { return false; }
  virtual void onStart() {}
  virtual bool onUpdate(F32 dt) { return true; }
  virtual void onFinish(bool wasStopped) {}
  virtual void setInScope(bool inScope) {}
  virtual void getBoxCenter(Point3F &out) { out = mUpdatedPos; }
  virtual TSShape *getShape() { return nullptr; }
  virtual TSShapeInstance *getShapeInstance() { return nullptr; }

  vfxEffectWrapperData *getData() const { return mData; }
  vfxChoreographer *getChoreographer() const { return mChoreo; }
  const MatrixF &getUpdatedXfm() const { return mUpdatedXfm; }
  const Point3F &getUpdatedPos() const { return mUpdatedPos; }
  const Point3F &getUpdatedPos2() const { return mUpdatedPos2; }
  const Point3F &getUpdatedScale() const { return mUpdatedScale; }
  F32 getFadeValue() const { return mFadeValue; }
  bool isFading() const { return mFading; }
  bool isInScope() const { return mInScope; }
  F32 getElapsed() const { return mElapsed; }
  F32 getLifeElapsed() const { return mLifeElapsed; }
  F32 getFullLifetime() const { return mFullLifetime; }
  F32 getLifeEnd() const { return mLifeEnd; }
  F32 getFadeOutStart() const { return mFadeOutStart; }
  F32 getDelay() const { return mDelay; }
  F32 getLifetime() const { return mLifetime; }
  F32 getFadeInTime() const { return mFadeInTime; }
  F32 getFadeOutTime() const { return mFadeOutTime; }
  F32 getResidueLifetime() const { return mResidueLifetime; }
  F32 getResidueFadeTime() const { return mResidueFadeTime; }
  F32 getTimeFactor() const { return mTimeFactor; }
  F32 getPropTimeFactor() const { return mPropTimeFactor; }
  void setFollowTerrain(bool on) { mFollowTerrain = on; }
  vfxConstraint *getPosConstraint() const;
  vfxConstraint *getOrientConstraint() const;
  vfxConstraint *getPos2Constraint() const;
  U32 getModifierCount() const { return U32(mModifiers.size()); }
  vfxXM_Base *getModifier(U32 i) const { return i < mModifiers.size() ? mModifiers[i].get() : nullptr; }

protected:
  vfxEffectWrapper() = default;

  // Null once the block is deleted (at shutdown it may go before the wrapper).
  SimObjectPtr<vfxEffectWrapperData> mData;
  vfxChoreographer *mChoreo = nullptr;
  vfxConstraintManager *mMgr = nullptr;
  F32 mDelay = 0, mLifetime = 0, mFadeInTime = 0, mFadeOutTime = 0, mResidueLifetime = 0, mResidueFadeTime = 0;
  Point3F mEffectOffset{0, 0, 0};
  F32 mFadeInEnd = 0, mFadeOutStart = 0, mFullLifetime = 0, mLifeEnd = 0;
  F32 mTimeFactor = 1, mPropTimeFactor = 1;
  vfxConstraintHandle mPosHandle, mOrientHandle, mPos2Handle, mLifeHandle;
  S16 mEffectConsHandle = -1;
  F32 mElapsed = 0, mLifeElapsed = 0;
  bool mStopped = false;
  bool mConditionAlive = true;
  S32 mUpdateCount = 0;
  MatrixF mUpdatedXfm{true};
  Point3F mUpdatedPos{0, 0, 0}, mUpdatedPos2{0, 0, 0}, mUpdatedScale{1, 1, 1};
  F32 mFadeValue = 1;
  bool mFading = false;
  bool mInScope = true;
  bool mFollowTerrain = false;
  std::vector<std::unique_ptr<vfxXM_Base>> mModifiers;
};
