// MissionMarker: a shape that marks a place in a mission. Every client
// receives it (scope always) so that the editor can show and move it, but it
// is in the scene only while the mission is being edited, so players never
// see it. SpawnSphere adds a radius and three weights that scripts read to
// choose spawn places.
//
// Update form after ShapeBase's part (mask bits):
//   flag (0x200000): transform (affine), scale 3 x F32
//   SpawnSphere: flag (0x400000): radius, sphere, indoor, outdoor weight (F32)
#pragma once

#include "game/shapeBase.h"

// On while the world editor is awake.
extern bool gEditingMission;

class MissionMarkerData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  DECLARE_CONOBJECT(MissionMarkerData);
};

class MissionMarker : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum MaskBits : U32 { PositionMask = 0x200000, NextFreeMask = 0x400000 };
  enum { StaticObjectType = 0x1 };

  MissionMarker();
  DECLARE_CONOBJECT(MissionMarker);

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void setTransform(const MatrixF &mat) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  bool isAddedToScene() const { return mAddedToScene; }

protected:
  MissionMarkerData *mMarkerData = nullptr;
  bool mAddedToScene = false;
};

class SpawnSphere : public MissionMarker {
  typedef MissionMarker Parent;

public:
  enum SpawnMaskBits : U32 { UpdateSphereMask = 0x400000 };

  DECLARE_CONOBJECT(SpawnSphere);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  F32 mRadius = 100.0f;
  F32 mSphereWeight = 100.0f;
  F32 mIndoorWeight = 100.0f;
  F32 mOutdoorWeight = 100.0f;
};
