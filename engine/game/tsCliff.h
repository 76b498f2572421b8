// TSCliff: one piece of a terrain cliff or ramp, a client-only TSStatic lit
// by the sun alone. While it exists it closes the detail-grid cells that lie
// wholly under its box; on removal it reopens them (restricted over water).
#pragma once

#include "game/tsStatic.h"

class TSCliff : public TSStatic {
  typedef TSStatic Parent;

public:
  enum { CliffObjectType = 0x40000, ConsoleKind = 30 };

  TSCliff();
  explicit TSCliff(S32 kind);
  DECLARE_CONOBJECT(TSCliff);
  static void initPersistFields() { Parent::initPersistFields(); }
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  LightInfo *getLightingCategory(LightManager *manager) override;

  S32 getCliffKind() const { return mCliffKind; }

private:
  // The footprint cells: [x0, x1) x [y0, y1) inside the detail grid.
  void footprint(S32 &x0, S32 &y0, S32 &x1, S32 &y1) const;

  S32 mCliffKind;
};

// The highest box top of any cliff added since the mission load began.
extern F32 gCliffMaxHeight;
