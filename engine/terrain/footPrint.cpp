/*
 * Copies, resizes and turns a footprint's cell array. Since getCell finds a cell through the
 * width, each operation must change the cells, the sizes and the centre together. Resizing and
 * turning fill a second array and swap it in, because old cells are still read while new ones are
 * written.
 */
#include "terrain/footPrint.h"

#include <algorithm>
#include <cmath>

namespace bf2terr {

footPrint &footPrint::operator=(const footPrint &other)
{
  // Without this, assign would reset the very cells about to be copied.
  if (this == &other)
    return *this;
  width = other.width, height = other.height;
  center = other.center, offset = other.offset, rotation = other.rotation;
  cells.assign(other.cells.size(), footPrintCell());
  for (size_t k = 0; k < cells.size(); ++k) {
    cells[k].active = other.cells[k].active;
    cells[k].value = other.cells[k].value;
    cells[k].extra = other.cells[k].extra;
  }
  return *this;
}

void footPrint::resize(S32 w, S32 h)
{
  if (w == width && h == height)
    return;
  if (w < 0 || h < 0)
    return;
  // With no cells there is nothing to carry over, and the scaling below would divide by a zero
  // width.
  if (cells.empty()) {
    cells.assign(size_t(w) * size_t(h), footPrintCell());
    width = w, height = h;
    return;
  }
  Point2F fresh;
  // Growing width 4 to 5 with centre 2 gives 2.5; dx is then 2 - 3 = -1, so old column 0 lands in
  // column 1 and the new column 0 keeps its defaults.
  fresh.x = std::floor(center.x * F32(w) * 2.0f / F32(width) + 0.5f + 0.0001f) * 0.5f;
  fresh.y = std::floor(center.y * F32(h) * 2.0f / F32(height) + 0.5f + 0.0001f) * 0.5f;
  const S32 dx = S32(std::ceil(center.x)) - S32(std::ceil(fresh.x));
  const S32 dy = S32(std::ceil(center.y)) - S32(std::ceil(fresh.y));
  std::vector<footPrintCell> grown(size_t(w) * size_t(h));
  for (S32 y = 0; y < height; ++y)
    for (S32 x = 0; x < width; ++x) {
      const S32 nx = x - dx, ny = y - dy;
      if (nx >= 0 && nx < w && ny >= 0 && ny < h)
        grown[size_t(nx) + size_t(ny) * size_t(w)] = *getCell(x, y);
    }
  cells.swap(grown);
  width = w, height = h;
  center = fresh;
}

void footPrint::rotate(F32 angle)
{
  if (!std::isfinite(angle))
    return;
  rotation += angle;
  // The quarter turns nearest the angle, counted in one step (a loop that
  // takes off one quarter at a time never ends for a huge float).
  const double eighth = 0.7853982, quarter = 1.5707964;
  double turns = 0;
  if (angle > eighth)
    turns = std::ceil((double(angle) - eighth) / quarter);
  else if (angle < -eighth)
    turns = -std::ceil((-double(angle) - eighth) / quarter);
  // Maps any turn count to 1 to 4, one more than the quarter turns: -1 becomes 3 quarters, q = 4,
  // done below as a quarter and then a half.
  const S32 q = 1 + S32(std::fmod(std::fmod(turns, 4.0) + 4.0, 4.0));
  if (q == 2 || q == 4) {
    const S32 w = width, h = height;
    std::vector<footPrintCell> turned(cells.size());
    // New cell (nx, ny) is old cell (ny, h - 1 - nx); the new width is h.
    for (S32 ny = 0; ny < w; ++ny)
      for (S32 nx = 0; nx < h; ++nx)
        turned[size_t(nx) + size_t(ny) * size_t(h)] = cells[size_t(ny) + size_t(h - 1 - nx) * size_t(w)];
    cells.swap(turned);
    width = h, height = w;
    center = Point2F(F32(h) - center.y, center.x);
  }
  if (q == 3 || q == 4) {
    // Reversing a row-major array sends (x, y) to (width - 1 - x, height - 1 - y), a half turn.
    std::reverse(cells.begin(), cells.end());
    center = Point2F(F32(width) - center.x, F32(height) - center.y);
  }
}

void footPrint::clearMarks()
{
  for (footPrintCell &cell : cells)
    cell.displayState = 0;
}

} // namespace bf2terr
