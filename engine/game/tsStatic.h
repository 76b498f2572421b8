// TSStatic: a shape file placed in the mission as a plain scene object (no
// data block, no ticks): renders its instance, collides through the shape's
// collision details, answers ray casts through its line-of-sight details
// and can be re-skinned. TSStaticConvex is one collision hull of it.
//
// Update form after the scene object's part: transform 16 x F32, scale
// 3 x F32, shape name; flag (lighting, bit 4): lighting flags, ambient
// colour 4 x 8 bits, flag, light-group ghosts (3-bit count, 12 bits each);
// flag (skin, bit 8): tagged string.
#pragma once

#include "collision/convex.h"
#include "core/resManager.h"
#include "game/shapeCollision.h"
#include "sim/netStringTable.h"
#include "sim/sceneObject.h"
#include "ts/tsShape.h"

class TSShapeInstance;
class TSStatic;

class TSStaticConvex : public ShapeHullConvex {
public:
  TSStaticConvex();
  TSShapeInstance *shapeInstance() const override;
  S32 detail() const override;

  TSStatic *pStatic = nullptr;
};

class TSStatic : public SceneObject {
  typedef SceneObject Parent;
  friend class TSStaticConvex;

public:
  enum { StaticObjectType = 0x1 };
  enum MaskBits : U32 { LightingMask = 0x4, SkinMask = 0x8 };

  TSStatic();
  ~TSStatic() override;
  DECLARE_CONOBJECT(TSStatic);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void setTransform(const MatrixF &mat) override;
  void buildConvex(const Box3F &box, Convex *convex) override;
  bool buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &sphere) override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  // Server objects only; byte 1 and digits name a tagged string.
  virtual void setSkinName(const char *name);

  TSShapeInstance *getShapeInstance() const { return mShapeInstance; }
  StringTableEntry getShapeName() const { return mShapeName; }
  const Vector<S32> &getCollisionDetails() const { return mCollisionDetails; }
  const Vector<S32> &getLOSDetails() const { return mLOSDetails; }
  const NetStringHandle &getSkinNameHandle() const { return mSkinNameHandle; }

protected:
  StringTableEntry mShapeName;
  U32 mShapeNameHash = 0;
  Resource<TSShape> mShapeHandle;
  TSShapeInstance *mShapeInstance = nullptr;
  Convex mConvexList;
  Vector<S32> mCollisionDetails;
  Vector<S32> mLOSDetails;
  NetStringHandle mSkinNameHandle;
};
