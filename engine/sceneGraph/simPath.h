// Paths and markers. A Path is a group of Marker objects, one per waypoint,
// authored in the mission; it turns them into a waypoint list (ordered by
// seqNum) and publishes it through the server path manager, which copies it
// to the clients. Markers are invisible in play (not ghosted, in no
// container); while the world editor is active they are ghosted scene
// objects drawn as small green wire glyphs.
#pragma once

#include "console/sim/simSet.h"
#include "sim/sceneObject.h"

class Path : public SimGroup {
  typedef SimGroup Parent;

public:
  DECLARE_CONOBJECT(Path);
  Path() = default;
  static void initPersistFields();

  void onRemove() override;
  void addObject(SimObject *object) override;
  void removeObject(SimObject *object) override;

  // Sorts the members by marker order and publishes the markers.
  void updatePath();
  S32 getPathId() const { return mPathId; }

  bool mIsLooping = true;

private:
  void sortMarkers();
  S32 mPathId = -1;
};

class Marker : public SceneObject {
  typedef SceneObject Parent;

public:
  enum SmoothingType { SmoothingTypeLinear = 0, SmoothingTypeSpline = 1 };
  enum KnotType { KnotTypeNormal = 0, KnotTypePositionOnly = 1, KnotTypeKink = 2 };

  DECLARE_CONOBJECT(Marker);
  Marker();
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onGroupAdd() override;
  void inspectPostApply() override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  S32 mSeqNum = 0;
  S32 mSmoothingType = SmoothingTypeSpline;
  S32 mKnotType = KnotTypeNormal;
  S32 mMSToNext = 1000;

  // Set while the world editor is awake.
  static bool smEditorActive;
};

// The marker's glyph at c + size x vertex: four green wire triangles.
void renderMarkerGlyph(F32 size, F32 x, F32 y, F32 z);
