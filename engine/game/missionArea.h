// MissionArea: the one networked object that holds a mission's playable
// rectangle and flight ceiling. It is always in scope, so every client gets
// its ghost; a process-wide copy of the rectangle follows the newest server
// object's setArea.
//
// Update: flag, [x, y, width, height S32; flightCeiling, flightCeilingRange F32].
#pragma once

#include "math/mRect.h"
#include "sim/netObject.h"

class MissionArea : public NetObject {
  typedef NetObject Parent;

public:
  enum { UpdateMask = 0x1 };

  MissionArea();
  DECLARE_CONOBJECT(MissionArea);
  static void initPersistFields();

  bool onAdd() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void setArea(const RectI &area);
  const RectI &getArea() const { return mArea; }
  F32 getFlightCeiling() const { return mFlightCeiling; }
  F32 getFlightCeilingRange() const { return mFlightCeilingRange; }

  // The first MissionArea of the ghost-always set, or null.
  static MissionArea *getServerObject();
  // The process-wide rectangle; (768, 768, 512, 512) until a setArea.
  static const RectI &getSmArea() { return smMissionArea; }
  static void resetSmArea() { smMissionArea = RectI(768, 768, 512, 512); }

private:
  RectI mArea;
  F32 mFlightCeiling = 2000.0f;
  F32 mFlightCeilingRange = 50.0f;

  static RectI smMissionArea;
};
