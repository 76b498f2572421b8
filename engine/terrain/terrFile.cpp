/*
 * Loads and saves terrain files, and derives square and chunk data from their heights, hole flags
 * and material weights. loadTerrainFile reads the stream in a fixed order into a new TerrainFile,
 * then buildSquareTree fills the chunks and the square levels and ends with the zone lists and
 * material bits. write puts the stored fields back in the order the loader expects. After a change
 * to heights the tree has to be built again, while buildMaterialBits and buildEmptyMasks refresh
 * flags when only weights or holes changed. The point maps keep a row stride of 256 whatever the
 * map's size.
 */
#include "terrain/terrFile.h"

#include <cmath>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "terrain/zone.h"

namespace {

// Level L's first square: levels 8 down to 0 one after the other.
S32 levelOffset(S32 level)
{
  // Sums the squares of the coarser levels: level 8 starts at 0, level 7 at 1, level 6 at 1 + 4 =
  // 5 and level 0 at 21845.
  S32 offset = 0;
  for (S32 l = TerrainFile::MaxLevel; l > level; --l) {
    const S32 side = TerrainFile::BlockSize >> l;
    offset += side * side;
  }
  return offset;
}

char *copyText(const char *text)
{
  // Null stays null, so "no script" survives the copy. The copy includes the terminator and must
  // be released with dFree.
  if (!text)
    return nullptr;
  const dsize_t length = dStrlen(text);
  char *copy = static_cast<char *>(dMalloc(length + 1));
  dMemcpy(copy, text, length + 1);
  return copy;
}

} // namespace

TerrainFile::TerrainFile()
{
  // One allocation holds the squares of all levels. The gridMap entries only point into it, so the
  // destructor frees squares and nothing per level.
  squares = new TerrainSquare[SquareCount];
  for (S32 level = 0; level <= MaxLevel; ++level)
    gridMap[level] = squares + levelOffset(level);
  static const U8 defaults[TileVariants] = {80, 5, 5, 5, 5};
  for (auto &slot : tileProbabilities)
    dMemcpy(slot, defaults, TileVariants);
}

TerrainFile::~TerrainFile()
{
  for (U8 *map : materialAlphaMaps)
    delete[] map;
  dFree(textureScript);
  dFree(heightfieldScript);
  delete zones;
  delete[] squares;
}

// Makes the map on first request with all weights zero, and returns null only for a slot out of
// range. Code that must not create maps, such as buildMaterialBits, reads materialAlphaMaps
// directly.
U8 *TerrainFile::getMaterialAlphaMap(S32 k)
{
  if (k < 0 || k >= MaterialSlots)
    return nullptr;
  if (!materialAlphaMaps[k])
    materialAlphaMaps[k] = new U8[PointCount]();
  return materialAlphaMaps[k];
}

void TerrainFile::setTextureScript(const char *text)
{
  dFree(textureScript);
  textureScript = copyText(text);
}

void TerrainFile::setHeightfieldScript(const char *text)
{
  dFree(heightfieldScript);
  heightfieldScript = copyText(text);
}

// ---- chunks and the square tree ----

void TerrainFile::buildChunkInfo(S32 cx, S32 cy)
{
  // A chunk covers 4 x 4 squares, so the checks below use 5 x 5 points, and the last chunk of a
  // row asks getHeight for x = 256.
  const S32 x0 = cx * 4, y0 = cy * 4;
  auto h = [&](S32 x, S32 y) { return S32(getHeight(x0 + x, y0 + y)); };
  // How far the middle point lies from the average of the two ends, in file height units: ends 100
  // and 104 with a middle of 110 give |102 - 110| = 8.
  auto error = [&](S32 ax, S32 ay, S32 bx, S32 by, S32 mx, S32 my) {
    S32 e = (h(ax, ay) + h(bx, by)) / 2 - h(mx, my);
    return U16(e < 0 ? -e : e);
  };
  // Error of leaving out the odd points along the edges of the four 2 x 2 sub-blocks.
  U16 d0 = 0;
  for (S32 line = 0; line <= 4; line += 2)
    for (S32 e = 0; e < 4; e += 2) {
      d0 = std::max(d0, error(e, line, e + 2, line, e + 1, line));
      d0 = std::max(d0, error(line, e, line, e + 2, line, e + 1));
    }
  // Adds the centres of the 2 x 2 sub-blocks, measured against both diagonals. Starting from d0
  // keeps the deviances in rising order, d0 <= d1 <= d2.
  U16 d1 = d0;
  for (S32 sy = 0; sy < 4; sy += 2)
    for (S32 sx = 0; sx < 4; sx += 2) {
      d1 = std::max(d1, error(sx, sy, sx + 2, sy + 2, sx + 1, sy + 1));
      d1 = std::max(d1, error(sx + 2, sy, sx, sy + 2, sx + 1, sy + 1));
    }
  // Adds the midpoints of the chunk's four outer edges, for a chunk drawn with its corners alone.
  U16 d2 = d1;
  d2 = std::max(d2, error(0, 0, 4, 0, 2, 0));
  d2 = std::max(d2, error(0, 4, 4, 4, 2, 4));
  d2 = std::max(d2, error(0, 0, 0, 4, 0, 2));
  d2 = std::max(d2, error(4, 0, 4, 4, 4, 2));
  // One bit per square, row by row: the square in column 2 of row 1 sets bit 1 * 4 + 2 = 6.
  U16 mask = 0;
  for (S32 r = 0; r < 4; ++r)
    for (S32 c = 0; c < 4; ++c)
      if (materialMap[pointIndex(x0 + c, y0 + r)].flags & MaterialMapEntry::MaterialEmpty)
        mask |= U16(1 << (r * 4 + c));
  SquareChunk &chunk = chunkMap[cy * ChunkSide + cx];
  chunk.deviance0 = d0;
  chunk.deviance1 = d1;
  chunk.deviance2 = d2;
  chunk.emptyMask = mask;
}

namespace {

// Vertical error of a point against a plane height, as a capped u16.
U16 planeError(F32 plane, S32 height)
{
  // The fraction is dropped, so an error of 10.9 counts as 10. The cap keeps the conversion to U16
  // within range.
  const F32 e = std::fabs(plane - F32(height));
  return e >= 65535.0f ? U16(65535) : U16(e);
}

} // namespace

void TerrainFile::clearZoneLists()
{
  for (S32 i = 0; i < PointCount; ++i)
    gridMap[0][i].zoneList.clear();
}

void TerrainFile::buildSquareTree()
{
  for (S32 cy = 0; cy < ChunkSide; ++cy)
    for (S32 cx = 0; cx < ChunkSide; ++cx)
      buildChunkInfo(cx, cy);
  for (S32 level = 0; level <= MaxLevel; ++level)
    gridMap[level] = squares + levelOffset(level);

  // Coarse levels come first because a square reads its parent's split flag and raises its
  // parent's deviance, so the parent must already be written.
  for (S32 level = MaxLevel; level >= 0; --level) {
    const S32 n = 1 << level;
    const S32 side = BlockSize >> level;
    const F32 inv = 1.0f / F32(n);
    for (S32 j = 0; j < side; ++j)
      for (S32 i = 0; i < side; ++i) {
        const S32 x0 = i * n, y0 = j * n;
        const F32 h00 = getHeight(x0, y0), h0n = getHeight(x0, y0 + n);
        const F32 hnn = getHeight(x0 + n, y0 + n), hn0 = getHeight(x0 + n, y0);
        U16 minH = 65535, maxH = 0, e1 = 0, e2 = 0;
        bool someEmpty = false, allEmpty = true;
        for (S32 m = 0; m <= n; ++m)
          for (S32 l = 0; l <= n; ++l) {
            const S32 h = getHeight(x0 + l, y0 + m);
            minH = std::min(minH, U16(h));
            maxH = std::max(maxH, U16(h));
            // The loops visit n + 1 points a side for the heights but only n squares. The points
            // of the last row and column belong to the neighbouring squares and must not count as
            // holes here.
            if (l < n && m < n) {
              if (materialMap[pointIndex(x0 + l, y0 + m)].flags & MaterialMapEntry::MaterialEmpty)
                someEmpty = true;
              else
                allEmpty = false;
            }
            // p1 and p2 are the planes of the two triangles when the square is cut from (0, 0) to
            // (n, n). p3 and p4 are those of the cut between (n, 0) and (0, n). A point lying on a
            // cut is tested against both of its planes.
            const F32 fl = F32(l) * inv, fm = F32(m) * inv;
            const F32 p1 = h00 + (hnn - h0n) * fl + (h0n - h00) * fm;
            const F32 p2 = h00 + (hn0 - h00) * fl + (hnn - hn0) * fm;
            const F32 p3 = h00 + (hn0 - h00) * fl + (h0n - h00) * fm;
            const F32 p4 = hnn + (hnn - h0n) * (fl - 1.0f) + (hnn - hn0) * (fm - 1.0f);
            U16 a;
            if (l < m)
              a = planeError(p1, h);
            else if (l > m)
              a = planeError(p2, h);
            else
              a = std::max(planeError(p1, h), planeError(p2, h));
            U16 b;
            if (l + m < n)
              b = planeError(p3, h);
            else if (l + m > n)
              b = planeError(p4, h);
            else
              b = std::max(planeError(p3, h), planeError(p4, h));
            // e1 and e2 hold the worst error of each cut. With n = 2, hnn = 8, the other corners 0
            // and a centre of 6, the first cut gives 4 at the centre (error 2) and the second
            // gives 0 (error 6).
            e1 = std::max(e1, a);
            e2 = std::max(e2, b);
          }
        TerrainSquare &sq = gridMap[level][j * side + i];
        sq.minHeight = minH;
        sq.maxHeight = maxH;
        // Clears the material bits too, which is why buildMaterialBits has to run after this loop.
        sq.flags = 0;
        if (allEmpty)
          sq.flags |= TerrainSquare::SquareEmpty;
        if (someEmpty)
          sq.flags |= TerrainSquare::SquareHasEmpty;
        TerrainSquare *parent = level < MaxLevel ? findSquare(level + 1, x0, y0) : nullptr;
        // Level 0 uses this chessboard alone: square (3, 5) splits and (2, 5) does not. Levels 1
        // to 3 keep it while it agrees with the parent and otherwise take the cut with the smaller
        // error. From level 4 up only the error decides, and a tie means no split.
        bool split = ((i ^ j) & 1) == 0;
        if (level >= 1 && level <= 3) {
          if (split != ((parent->flags & TerrainSquare::SquareSplit) != 0))
            split = e1 < e2;
        } else if (level >= 4) {
          split = e1 < e2;
        }
        if (split)
          sq.flags |= TerrainSquare::SquareSplit;
        sq.heightDeviance = split ? e1 : e2;
        // Keeps a parent's deviance at least as large as that of each of its direct children.
        if (parent && parent->heightDeviance < sq.heightDeviance)
          parent->heightDeviance = sq.heightDeviance;
      }
  }

  // A rebuild starts the zone lists afresh and keeps the tile variants.
  clearZoneLists();
  if (zones)
    zones->setOwner(this);
  // The lists receive plain pointers to zones owned by the zone list. Without the clearing above,
  // a rebuild would enter each zone a second time.
  if (zones)
    for (S32 z = 0; z < zones->size(); ++z) {
      Zone *zone = (*zones)[z];
      for (const Point2I &tile : zone->tiles)
        findSquare(0, tile.x, tile.y)->zoneList.push_back(zone);
    }
  buildMaterialBits();
  squaresChessboard = true;
}

void TerrainFile::buildMaterialBits()
{
  bool warned = false;
  for (S32 y = 0; y < BlockSize; ++y)
    for (S32 x = 0; x < BlockSize; ++x) {
      TerrainSquare &sq = gridMap[0][y * BlockSize + x];
      sq.flags &= ~TerrainSquare::MaterialMask;
      for (S32 k = 0; k < MaterialSlots; ++k) {
        const U8 *map = materialAlphaMaps[k];
        if (!map)
          continue;
        // A square uses a material when at least one of its four corner points has weight for it,
        // so a single painted point marks the four squares around it.
        const S32 sum = map[pointIndex(x, y)] + map[pointIndex(x + 1, y)] + map[pointIndex(x, y + 1)] +
                        map[pointIndex(x + 1, y + 1)];
        if (sum > 0)
          sq.flags |= U16(TerrainSquare::SquareMaterial0 << k);
      }
      // Falls back to material 0 so that a square ends up with at least one material bit. Only the
      // first such square is reported, to keep the console readable.
      if (!(sq.flags & TerrainSquare::MaterialMask)) {
        sq.flags |= TerrainSquare::SquareMaterial0;
        if (!warned)
          Con::warnf("No material in quad (%d,%d)", x, y);
        warned = true;
      }
    }
  for (S32 y = 0; y < 128; ++y)
    for (S32 x = 0; x < 128; ++x) {
      TerrainSquare &sq = gridMap[1][y * 128 + x];
      sq.flags &= ~TerrainSquare::MaterialMask;
      // A level-1 square gathers the flags of its four children except their three lowest bits.
      // flagMap then gets a copy of the result as it stands at this moment.
      for (S32 c = 0; c < 4; ++c)
        sq.flags |= gridMap[0][(y * 2 + (c >> 1)) * BlockSize + x * 2 + (c & 1)].flags & ~7;
      flagMap[y * 128 + x] = sq.flags;
    }
}

void TerrainFile::buildEmptyMasks()
{
  for (S32 cy = 0; cy < ChunkSide; ++cy)
    for (S32 cx = 0; cx < ChunkSide; ++cx) {
      U16 mask = 0;
      for (S32 r = 0; r < 4; ++r)
        for (S32 c = 0; c < 4; ++c)
          if (materialMap[pointIndex(cx * 4 + c, cy * 4 + r)].flags & MaterialMapEntry::MaterialEmpty)
            mask |= U16(1 << (r * 4 + c));
      chunkMap[cy * ChunkSide + cx].emptyMask = mask;
    }
  // Level 0 from the points, each level above from its four children.
  for (S32 i = 0; i < PointCount; ++i) {
    TerrainSquare &sq = gridMap[0][i];
    if (materialMap[i].flags & MaterialMapEntry::MaterialEmpty)
      sq.flags |= TerrainSquare::SquareEmpty;
    else
      sq.flags &= ~TerrainSquare::SquareEmpty;
  }
  // Runs upward, since a square is empty only if its four children are, and they must be settled
  // first. For square (0, 1) of level 7, c = 1 reads index 2 * 4 + 1 = 9 of level 6.
  for (S32 level = 1; level <= MaxLevel; ++level) {
    const S32 side = BlockSize >> level;
    for (S32 j = 0; j < side; ++j)
      for (S32 i = 0; i < side; ++i) {
        bool all = true;
        for (S32 c = 0; c < 4; ++c)
          if (!(gridMap[level - 1][(j * 2 + (c >> 1)) * side * 2 + i * 2 + (c & 1)].flags &
                TerrainSquare::SquareEmpty))
            all = false;
        TerrainSquare &sq = gridMap[level][j * side + i];
        if (all)
          sq.flags |= TerrainSquare::SquareEmpty;
        else
          sq.flags &= ~TerrainSquare::SquareEmpty;
      }
  }
}

// ---- reading ----

namespace {

// Remembers the first failed read: from then on no call touches the stream and each returns false,
// so callers may chain reads and test once.
class Reader {
public:
  explicit Reader(Stream &stream) : mStream(stream) {}
  template <class T> bool get(T *value)
  {
    mOk = mOk && mStream.read(value);
    return mOk;
  }
  bool bytes(U32 size, void *buffer)
  {
    mOk = mOk && mStream.read(size, buffer);
    return mOk;
  }
  bool ok() const { return mOk; }
  Stream &stream() { return mStream; }

private:
  Stream &mStream;
  bool mOk = true;
};

bool readScript(Reader &in, char **text)
{
  U32 length = 0;
  if (!in.get(&length))
    return false;
  // Checked before allocating, so a damaged length neither asks for a huge block nor wraps length
  // + 1 to 0.
  if (length > in.stream().getStreamSize()) {
    Con::errorf("Terrain file: a script of %u bytes is longer than the file.", length);
    return false;
  }
  char *buffer = static_cast<char *>(dMalloc(length + 1));
  if (!in.bytes(length, buffer)) {
    dFree(buffer);
    return false;
  }
  // The stored text has no terminator. The caller takes over the buffer, and text is left
  // untouched on failure.
  buffer[length] = 0;
  *text = buffer;
  return true;
}

} // namespace

ResourceInstance *loadTerrainFile(Stream &stream)
{
  Reader in(stream);
  U8 version = 0;
  if (!in.get(&version)) {
    Con::errorf("Terrain file: empty file.");
    return nullptr;
  }
  // A newer format is refused without a message, while an older one only prints the notice below
  // and still loads.
  if (version > TerrainFile::FileVersion)
    return nullptr;
  if (version != TerrainFile::FileVersion) {
    for (S32 i = 0; i < 3; ++i)
      Con::errorf(" ****************************************************");
    Con::errorf(" PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!");
    for (S32 i = 0; i < 3; ++i)
      Con::errorf(" ****************************************************");
  }

  S32 sizeX = 256, sizeY = 256;
  if (version >= 4) {
    U8 sx = 0, sy = 0;
    if (!in.get(&sx) || !in.get(&sy)) {
      Con::errorf("Terrain file: the file ends in its map size.");
      return nullptr;
    }
    // The size is one byte a side, with 0 standing for 256.
    sizeX = sx ? sx : 256;
    sizeY = sy ? sy : 256;
  }
  // Version 9 stores size + 1 points a side; a size of 256 cannot fit.
  const S32 grow = version == 9 ? 1 : 0;
  if (sizeX + grow > 256 || sizeY + grow > 256) {
    Con::errorf("Terrain file: a version-9 map of %dx%d squares does not fit its 256x256 grid.", sizeX, sizeY);
    return nullptr;
  }
  const S32 w = version >= 4 ? sizeX + grow : 256;
  const S32 h = version >= 4 ? sizeY + grow : 256;

  TerrainFile *file = new TerrainFile;
  file->sizeX = sizeX;
  file->sizeY = sizeY;
  // For failures once the file object exists. Deleting it also frees the maps, scripts and zones
  // read so far.
  auto fail = [&](const char *what) -> ResourceInstance * {
    Con::errorf("Terrain file: the file ends in its %s.", what);
    delete file;
    return nullptr;
  };

  // The stream packs rows of w values, but memory keeps the stride of 256. With w = 101, point (3,
  // 2) is value 205 in the stream and entry 515 in the map.
  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x)
      if (!in.get(&file->heightMap[y * 256 + x]))
        return fail("heights");

  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x) {
      U8 byte = 0;
      if (!in.get(&byte))
        return fail("material bytes");
      // The mask limits the base material to 0-7, which version 1 below relies on when it uses the
      // value as a slot number.
      file->baseMaterialMap[y * 256 + x] = byte & 7;
      file->materialMap[y * 256 + x].flags = byte & MaterialMapEntry::MaterialKeep;
    }

  // Empty names take no slot; eight strings are read in all.
  S32 slot = 0, toRead = TerrainFile::MaterialSlots;
  for (S32 i = 0; i < TerrainFile::MaterialSlots; ++i) {
    char name[256];
    stream.readString(name);
    // readString goes past the Reader, so the stream's own status has to be tested here.
    if (stream.getStatus() != Stream::Ok)
      return fail("material names");
    // Names are packed together: strings 0 and 2 filled and the rest empty become slots 0 and 1.
    // The alpha maps follow in the same order, because write stores none for an empty name.
    if (name[0])
      file->materialNames[slot++] = StringTable->insert(name);
    else
      --toRead;
    if (slot >= toRead)
      break;
  }

  // Version 1 carries no alpha maps, so each point gets full weight for its base material.
  if (version == 1) {
    for (S32 p = 0; p < TerrainFile::PointCount; ++p)
      file->getMaterialAlphaMap(file->baseMaterialMap[p])[p] = 255;
  } else {
    for (S32 k = 0; k < TerrainFile::MaterialSlots; ++k) {
      if (!file->materialNames[k])
        continue;
      U8 *map = file->getMaterialAlphaMap(k);
      for (S32 y = 0; y < h; ++y)
        if (!in.bytes(U32(w), map + y * 256))
          return fail("alpha maps");
      // Gives the points outside the stored area full weight for the first material, so squares
      // there do not count as bare. With w = h = 101, row 50 is filled from column 101 and row 200
      // entirely.
      if (k == 0)
        for (S32 y = 0; y < 256; ++y)
          for (S32 x = y < h ? w : 0; x < 256; ++x)
            map[y * 256 + x] = 255;
    }
  }

  if (version >= 3) {
    if (!readScript(in, &file->textureScript) || !readScript(in, &file->heightfieldScript))
      return fail("scripts");
  }

  if (version >= 6) {
    file->zones = ZoneList::read(stream);
    if (!file->zones) {
      delete file;
      return nullptr;
    }
  } else {
    file->zones = new ZoneList;
  }

  // Must come after the heights, hole flags, alpha maps and zones, since it derives its data from
  // them. It leaves the tile variants and cliff levels read below alone.
  file->buildSquareTree();

  if (version >= 5)
    for (S32 y = 0; y < h; ++y)
      for (S32 x = 0; x < w; ++x)
        if (!in.get(&file->gridMap[0][y * 256 + x].tileVariant))
          return fail("tile variants");
  // The cliff levels precede the tile probabilities in the stream although they need a higher
  // version, so these two reads cannot be swapped.
  if (version >= 8)
    for (S32 y = 0; y < h; ++y)
      for (S32 x = 0; x < w; ++x)
        if (!in.get(&file->gridMap[0][y * 256 + x].cliffLevel))
          return fail("cliff levels");
  if (version >= 7 && !in.bytes(sizeof(file->tileProbabilities), file->tileProbabilities))
    return fail("tile probabilities");
  return file;
}

// ---- writing ----

bool TerrainFile::write(Stream &stream)
{
  // A side has one more point than squares and must fit the stride of 256, which makes 255 the
  // limit. The 256-square maps that the loader accepts from older versions are therefore refused.
  if (sizeX < 1 || sizeX > 255 || sizeY < 1 || sizeY > 255) {
    Con::errorf("TerrainFile::save: a map of %dx%d squares cannot be stored (1-255 a side).", sizeX, sizeY);
    return false;
  }
  const S32 w = sizeX + 1, h = sizeY + 1;
  bool ok = stream.write(FileVersion) && stream.write(U8(sizeX)) && stream.write(U8(sizeY));
  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x)
      ok = ok && stream.write(heightMap[y * 256 + x]);
  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x) {
      const S32 p = y * 256 + x;
      // The loader takes the base material from the low three bits, so baseMaterialMap has to stay
      // within 0-7.
      ok = ok && stream.write(U8((materialMap[p].flags & MaterialMapEntry::MaterialKeep) | baseMaterialMap[p]));
    }
  // Drops names without any weight, and does so in the object itself as well as in the stream. A
  // non-empty name that remains therefore has an alpha map, which the next loop depends on.
  for (S32 k = 0; k < MaterialSlots; ++k) {
    if (materialNames[k] && materialNames[k][0]) {
      bool weighted = false;
      if (const U8 *map = materialAlphaMaps[k])
        for (S32 p = 0; p < PointCount && !weighted; ++p)
          weighted = map[p] > 0;
      if (!weighted)
        materialNames[k] = nullptr;
    }
    stream.writeString(materialNames[k] ? materialNames[k] : "");
    ok = ok && stream.getStatus() == Stream::Ok;
  }
  for (S32 k = 0; k < MaterialSlots; ++k) {
    if (!materialNames[k] || !materialNames[k][0])
      continue;
    const U8 *map = materialAlphaMaps[k];
    for (S32 y = 0; y < h; ++y)
      ok = ok && stream.write(U32(w), map + y * 256);
  }
  for (const char *script : {textureScript, heightfieldScript}) {
    // The length leaves out the terminator, which readScript adds again. A null script is stored
    // as length 0.
    const U32 length = script ? U32(dStrlen(script)) : 0;
    ok = ok && stream.write(length) && (length == 0 || stream.write(length, script));
  }
  if (zones)
    ok = ok && zones->write(stream);
  else
    ok = ok && stream.write(U32(0));
  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x)
      ok = ok && stream.write(gridMap[0][y * 256 + x].tileVariant);
  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x)
      ok = ok && stream.write(gridMap[0][y * 256 + x].cliffLevel);
  ok = ok && stream.write(U32(sizeof(tileProbabilities)), tileProbabilities);
  return ok && stream.getStatus() == Stream::Ok;
}

// Uses fileName as given; the ".ter" rule is in TerrainBlock::terrainFileName. The result is that
// of finish, which is told whether write succeeded.
bool TerrainFile::save(const char *fileName)
{
  FileStream stream;
  if (!ResourceManager->openFileForWrite(stream, fileName))
    return false;
  const bool ok = write(stream);
  return stream.finish(ok);
}
