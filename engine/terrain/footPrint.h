// bf2terr::footPrint: the rectangle of detail cells a game object stands on,
// with a value per cell, and its quarter-turn rotation and resizing.
#pragma once

#include <vector>

#include "math/mPoint.h"
#include "platform/types.h"

namespace bf2terr {

struct footPrintCell {
  U8 active = 1; // 0: the cell takes no part and fails the placement test
  // Low two bits as a detail tile's state: bit 0 passable, bit 1 placeable;
  // 3 (free) leaves a cell as it is.
  S32 value = 3;
  F32 extra = 0.0f;
  S32 displayState = 0; // the placement preview's colour state
  S32 displayIndex = -1;
  U8 displayFlag = 0;
};

class footPrint {
public:
  footPrint() = default;
  virtual ~footPrint() = default;
  footPrint(const footPrint &other) { *this = other; }
  // Copies the sizes, centre, offset and rotation, and each cell's active
  // flag, value and extra; the display fields start afresh.
  footPrint &operator=(const footPrint &other);

  // Keeps the cells that still fit, the centre scaled and snapped to half cells.
  void resize(S32 w, S32 h);
  // Turns by whole quarters: the angle rounds to the nearest quarter, a
  // remainder of exactly an eighth making no turn; every angle adds to rotation.
  void rotate(F32 angle);
  void clearMarks();

  footPrintCell *getCell(S32 x, S32 y) { return &cells[size_t(x) + size_t(y) * size_t(width)]; }
  const footPrintCell *getCell(S32 x, S32 y) const { return &cells[size_t(x) + size_t(y) * size_t(width)]; }
  bool hasCells() const { return !cells.empty(); }

  S32 width = 0, height = 0;
  Point2F center{0.0f, 0.0f}; // in cells from the low corner, under the object's position
  Point2F offset{0.0f, 0.0f};
  F32 rotation = 0.0f;
  std::vector<footPrintCell> cells; // row-major
};

} // namespace bf2terr
