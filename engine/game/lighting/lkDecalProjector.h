// The decal projector: the server casts a ray 100 units along the object's
// z axis onto terrain or interiors; every client lays the projector's decal
// (its DecalData) at the hit, facing the surface, and replaces it when the
// projector moves. _lkCreateDecal and _lkDropDecal add decals from scripts.
// A DecalData is no game-base block, so the projector is a plain scene
// object with a "dataBlock" field of its own that travels in its update.
#pragma once

#include "sim/sceneObject.h"

class DecalData;

class lkDecalProjector : public SceneObject {
  typedef SceneObject Parent;

public:
  lkDecalProjector();
  DECLARE_CONOBJECT(lkDecalProjector);

  bool onAdd() override;
  void onRemove() override;
  static void initPersistFields();
  void setTransform(const MatrixF &mat) override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  // Server: the ray and its hit; client: clears the hit.
  void project();
  bool hasHit() const { return mHasHit; }
  const Point3F &getHitPoint() const { return mHitPoint; }

private:
  void placeDecal();
  DecalData *mDecalData = nullptr;
  S32 mDecalDataId = 0;
  bool mFirstPack = true;
  bool mHasHit = false;
  Point3F mHitPoint{0, 0, 0}, mHitNormal{0, 0, 0};
};
