// Transform modifiers: data blocks an effect wrapper lists in
// "xfmModifiers"; each makes one runtime modifier per wrapper, and every
// wrapper update runs them in order on the position, orientation, second
// position and scale that the constraints gave.
#pragma once

#include <memory>
#include <vector>

#include "game/gameBase.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "vfx/util/vfxCurves.h"

class vfxEffectWrapper;
class vfxPathData;
class vfxConstraint;

class vfxXM_Base;

class vfxXM_BaseData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(vfxXM_BaseData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  // The runtime modifier for the wrapper; null for the two bases.
  virtual vfxXM_Base *createModifier(vfxEffectWrapper *) { return nullptr; }

  bool ignoreTimeFactor = false;
};
DefineConsoleType(TypevfxXM_BaseDataPtr)

class vfxXM_WeightedBaseData : public vfxXM_BaseData {
  typedef vfxXM_BaseData Parent;

public:
  DECLARE_CONOBJECT(vfxXM_WeightedBaseData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  bool hasDefaultTiming() const { return delay == 0 && lifetime == 86400.0f && fadeInTime == 0 && fadeOutTime == 0; }

  F32 delay = 0;
  F32 lifetime = 86400.0f;
  F32 fadeInTime = 0;
  F32 fadeOutTime = 0;
};

#define VFX_XM_DATA(cls, base)                                                                                   \
  class cls : public base {                                                                                      \
    typedef base Parent;                                                                                         \
                                                                                                                 \
  public:                                                                                                        \
    DECLARE_CONOBJECT(cls);                                                                                      \
    static void initPersistFields();                                                                             \
    void packData(BitStream *stream) override;                                                                   \
    void unpackData(BitStream *stream) override;                                                                 \
    vfxXM_Base *createModifier(vfxEffectWrapper *w) override;

VFX_XM_DATA(vfxXM_AimData, vfxXM_WeightedBaseData)
  bool aimZOnly = false;
};
VFX_XM_DATA(vfxXM_FreezeData, vfxXM_BaseData)
  S32 mask = 7;
};
VFX_XM_DATA(vfxXM_GroundConformData, vfxXM_WeightedBaseData)
  F32 height = 0;
  bool conformToTerrain = true;
  bool conformToInteriors = true;
  bool conformOrientation = false;
};
VFX_XM_DATA(vfxXM_LocalOffsetData, vfxXM_WeightedBaseData)
  Point3F localOffset{0, 0, 0};
};
VFX_XM_DATA(vfxXM_WorldOffsetData, vfxXM_WeightedBaseData)
  Point3F worldOffset{0, 0, 0};
  bool offsetPos2 = false;
};
VFX_XM_DATA(vfxXM_PathConformData, vfxXM_WeightedBaseData)
  // Wire bound of the path count: more from a peer is refused.
  enum { MaxPaths = 4096 };
  vfxXM_PathConformData();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  StringTableEntry paths;
  F32 pathMult = 1;
  F32 pathTimeOffset = 0;
  bool orientToPath = false;
  std::vector<U32> pathIds;
  std::vector<vfxPathData *> pathList;
};
VFX_XM_DATA(vfxXM_RandomRotData, vfxXM_BaseData)
  bool onAdd() override;
  Point3F axis{0, 0, 1};
  F32 thetaMin = 0, thetaMax = 360, phiMin = 0, phiMax = 360;
};
VFX_XM_DATA(vfxXM_ScaleData, vfxXM_WeightedBaseData)
  Point3F scale{0, 0, 0};
};
VFX_XM_DATA(vfxXM_ShockwaveData, vfxXM_BaseData)
  F32 rate = 1;
  bool aimZOnly = false;
};
VFX_XM_DATA(vfxXM_SpinData, vfxXM_WeightedBaseData)
  bool onAdd() override;
  Point3F spinAxis{0, 0, 1};
  F32 spinAngle = 0;
  F32 spinRate = 0;
};
#undef VFX_XM_DATA

// ---- runtime modifiers ----------------------------------------------------------------------

class vfxXM_Base {
public:
  vfxXM_Base(vfxEffectWrapper *wrapper, vfxXM_BaseData *data);
  virtual ~vfxXM_Base() = default;
  virtual void start(F32) {}
  virtual void apply(F32 dt, F32 elapsed, Point3F &pos, MatrixF &ori, Point3F &pos2, Point3F &scale) = 0;
  // The runtime class name (for tests and the console).
  virtual const char *kind() const = 0;
  F32 getTimeFactor() const { return mTimeFactor; }

protected:
  vfxEffectWrapper *mWrapper;
  F32 mTimeFactor = 1;
};

class vfxXM_WeightedBase : public vfxXM_Base {
public:
  vfxXM_WeightedBase(vfxEffectWrapper *wrapper, vfxXM_WeightedBaseData *data);
  F32 computeWeight(F32 t) const;

protected:
  F32 mFadeIn, mFadeOut, mDelay, mFadeInEnd, mLifeEnd, mEnd;
};
