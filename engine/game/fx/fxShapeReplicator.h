// The shape replicator: copies of one shape (fxShapeReplicatedStatic, plain
// static shapes that are never ghosted) scattered from a seed over an
// elliptic ring of ground, by the same placement as the foliage. The server
// makes them only with Interactions (so that they collide there); each
// client makes its own after StartClientReplication. The replicator itself
// shows only in the mission editor, as its placement rings.
#pragma once

#include "core/tVector.h"
#include "game/fx/fxReplicator.h"
#include "game/tsStatic.h"

class fxShapeReplicatedStatic : public TSStatic {
  typedef TSStatic Parent;

public:
  DECLARE_CONOBJECT(fxShapeReplicatedStatic);
  void setTransform(const MatrixF &mat) override;
};

class fxShapeReplicator : public SceneObject {
  typedef SceneObject Parent;

public:
  enum MaskBits : U32 { ReplicationMask = 0x1, LightingMask = 0x2 };

  fxShapeReplicator();
  ~fxShapeReplicator() override;
  DECLARE_CONOBJECT(fxShapeReplicator);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void createShapes();
  void destroyShapes();
  void setClientReplicate(bool on) { mClientReplicate = on; }
  const Vector<fxShapeReplicatedStatic *> &getShapes() const { return mShapes; }

  bool hideReplications = false, showPlacementArea = true;
  S32 placementAreaHeight = 25;
  ColorF placementColour{0.4f, 0.0f, 0.8f, 1.0f};
  StringTableEntry shapeFile;
  S32 seed;
  S32 shapeCount = 10, shapeRetries = 100;
  fxReplicaArea area;
  bool alignToTerrain = false, interactions = true;
  Point3F terrainAlignment{1, 1, 1};
  bool fixShapeAspect = false;
  Point3F shapeScaleMin{1, 1, 1}, shapeScaleMax{1, 1, 1};
  Point3F shapeRotateMin{0, 0, 0}, shapeRotateMax{0, 0, 0};
  S32 offsetZ = 0;

private:
  Vector<fxShapeReplicatedStatic *> mShapes;
  MRandomLCG mRandom;
  bool mClientReplicate = false;
  bool mInScene = false;
  S32 mStartAngle = 0;
};
