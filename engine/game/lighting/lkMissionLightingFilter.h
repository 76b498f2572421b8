// lkMissionLightingFilter: the placeable filter of its zone's lights (see
// lightingSystem/missionLightingFilter.h). Client copies join the set
// "lkMissionLightingFilterSet".
//
// Data block wire form (after GameBaseData): CinematicFilter byte,
// LightingIntensity F32, LightingFilter 4 bytes, CinematicFilterAmount,
// CinematicFilterReferenceIntensity F32, CinematicFilterReferenceColor 4
// bytes. Object update (after GameBase): the transform (affine), always.
#pragma once

#include "game/gameBase.h"
#include "lightingSystem/missionLightingFilter.h"

class lkMissionLightingFilterData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(lkMissionLightingFilterData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  MissionLightingFilterParams mParams;
};

class lkMissionLightingFilter : public GameBase {
  typedef GameBase Parent;

public:
  enum { StaticObjectType = 0x1 };

  lkMissionLightingFilter();
  DECLARE_CONOBJECT(lkMissionLightingFilter);

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  lkMissionLightingFilterData *getFilterData() const { return mFilterData; }
  // The named set of the client's filters, made on first use.
  static SimSet *filterSet();

private:
  lkMissionLightingFilterData *mFilterData = nullptr;
};
