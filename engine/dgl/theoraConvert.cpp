/*
 * Converts planar YUV to interleaved RGB by table lookup: the tables hold the scaled products for
 * all 256 byte values, so a pixel costs only additions, subtractions and a clamp. convertPicture
 * derives the subsampling and the usable area from the plane sizes, then walks the rectangle row
 * by row.
 */
#include "dgl/theoraConvert.h"

#include "dgl/gBitmap.h"

namespace TheoraColor {
namespace {
constexpr Tables buildTables()
{
  Tables t{};
  for (S32 i = 0; i < 256; ++i) {
    t.luma[i] = luma(i);
    t.redV[i] = redFromV(i);
    t.greenV[i] = greenFromV(i);
    t.greenU[i] = greenFromU(i);
    t.blueU[i] = blueFromU(i);
  }
  return t;
}
} // namespace

constinit const Tables gTables = buildTables();
} // namespace TheoraColor

namespace {
inline U32 minU(U32 a, U32 b) { return a < b ? a : b; }
inline U8 clampByte(S32 v) { return U8(v < 0 ? 0 : (v > 255 ? 255 : v)); }
} // namespace

U32 convertPicture(const YUVPlanes &p, U32 x, U32 y, U32 width, U32 height, GBitmap &dst)
{
  if (!p.y || !p.u || !p.v || !dst.bits || dst.getFormat() != GBitmap::FormatRGB24)
    return 0;

  // Chroma subsampling from the plane sizes; the area is kept where both the
  // luma and the chroma samples exist.
  const U32 xs = p.uvWidth < p.yWidth ? 1 : 0;
  const U32 ys = p.uvHeight < p.yHeight ? 1 : 0;
  // An odd width can lack its last chroma sample: luma 5 wide over chroma 2 wide gives min(5, 4) =
  // 4.
  const U32 lumaW = minU(p.yWidth, p.uvWidth << xs);
  const U32 lumaH = minU(p.yHeight, p.uvHeight << ys);
  // This also keeps the unsigned subtractions below from wrapping.
  if (x >= lumaW || y >= lumaH)
    return 0;
  const U32 w = minU(minU(width, lumaW - x), dst.getWidth());
  const U32 h = minU(minU(height, lumaH - y), dst.getHeight());

  const TheoraColor::Tables &t = TheoraColor::gTables;
  for (U32 row = 0; row < h; ++row) {
    const U32 ly = y + row;
    // Signed 64-bit arithmetic lets a negative stride step backwards.
    const U8 *yRow = p.y + S64(ly) * p.yStride;
    const U8 *uRow = p.u + S64(ly >> ys) * p.uvStride;
    const U8 *vRow = p.v + S64(ly >> ys) * p.uvStride;
    U8 *out = dst.getAddress(0, row);
    for (U32 col = 0; col < w; ++col, out += 3) {
      const U32 lx = x + col;
      const U32 cx = lx >> xs;
      const S32 l = t.luma[yRow[lx]];
      const U8 u = uRow[cx];
      const U8 v = vRow[cx];
      // Sums can leave the byte range: a Y of 255 alone gives 278.
      out[0] = clampByte(l + t.redV[v]);
      out[1] = clampByte(l - (t.greenU[u] + t.greenV[v]));
      out[2] = clampByte(l + t.blueU[u]);
    }
  }
  return h;
}
