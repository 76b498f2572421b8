// Trigger: a mission volume (a convex polyhedron, normally a box given by a
// corner and three edge vectors) placed with a transform and scale. Objects
// that move into it are its occupants; its TriggerData's script methods hear
// "onEnterTrigger", "onLeaveTrigger" and, every tickPeriodMS while it holds
// occupants, "onTickTrigger". Clients receive it only while the mission is
// edited, where it is drawn as a wire polyhedron.
//
// TriggerData form: tickPeriodMS (32 bits).
// Trigger form after GameBase's part (every update): transform (affine),
//   scale 3 x F32, point count (32) and points 3 x F32, plane count (32) and
//   planes 4 x F32, edge count (32) and per edge face 0, face 1, vertex 0,
//   vertex 1 (32 bits each); counts and indices are checked on reading.
#pragma once

#include "collision/clippedPolyList.h"
#include "collision/convex.h"
#include "collision/polyhedron.h"
#include "console/core/dynamicTypes.h"
#include "game/gameBase.h"

DefineConsoleType(TypeTriggerPolyhedron)

class TriggerData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(TriggerData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  S32 tickPeriodMS = 100;
};

// The clipped list whose base transform takes world space into the
// trigger's unscaled object space.
class TriggerPolyList : public ClippedPolyList {
public:
  void setBaseTransform(const MatrixF &mat) { mBaseMatrix = mat; }
};

class Trigger : public GameBase {
  typedef GameBase Parent;

public:
  // Limits of a received volume: a box has 8 points, 6 planes, 12 edges.
  enum { MaxWirePoints = 256, MaxWirePlanes = 256, MaxWireEdges = 512 };

  Trigger();
  ~Trigger() override;
  DECLARE_CONOBJECT(Trigger);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void setTransform(const MatrixF &mat) override;
  void buildConvex(const Box3F &box, Convex *convex) override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void setTriggerPolyhedron(const Polyhedron &polyhedron);
  const Polyhedron &getTriggerPolyhedron() const { return mTriggerPolyhedron; }
  // True when the object's polygons reach into the volume.
  bool testObject(GameBase *object);
  // Makes the object an occupant when it is inside and not one yet, and
  // raises "onEnterTrigger".
  void potentialEnterObject(GameBase *object);

  S32 getNumTriggeringObjects() const { return S32(mObjects.size()); }
  GameBase *getObject(S32 index) const { return mObjects[index]; }

private:
  void setListBaseTransform();

  Polyhedron mTriggerPolyhedron;
  TriggerPolyList mClippedList;
  Vector<GameBase *> mObjects;
  TriggerData *mTriggerData = nullptr;
  U32 mLastThink = 0;
  U32 mCurrTick = 0;
  Convex *mConvexList;
  SceneState *mLastPrepState = nullptr;
  U32 mLastPrepKey = 0;
};
