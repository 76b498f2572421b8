// The scene part of the terrain editor's undo records: cliff pieces, water
// tiles and zone lists of the squares a stroke touched.
#include "editor/terrainEditor.h"

#include <algorithm>
#include <cstdio>

#include "console/sim/simSet.h"
#include "core/stringTable.h"
#include "game/tsCliff.h"
#include "game/tsWater.h"
#include "terrain/zone.h"

namespace {
// The name carries the square: (5, 12) gives cliff005012 or water005012. Pieces are found again
// through this name, so noting and restoring must both build it here.
void pieceName(char (&name)[32], bool water, const Point2I &square)
{
  std::snprintf(name, sizeof(name), "%s%.3d%.3d", water ? "water" : "cliff", square.x, square.y);
}

// Every object of the name, the one the name finds first first.
std::vector<SimObject *> objectsNamed(const char *name)
{
  std::vector<SimObject *> found;
  // findObject yields one object per call, so a found object loses its name to let the next one
  // show.
  while (SimObject *obj = Sim::findObject(name)) {
    found.push_back(obj);
    obj->assignName(nullptr);
  }
  // Names go back last found first, which makes the first found the latest named and keeps the
  // lookup order as it was.
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    (*it)->assignName(name);
  return found;
}

// The square's cliff pieces, then its water tiles.
std::vector<TerrainUndo::Piece> piecesOf(const Point2I &square)
{
  std::vector<TerrainUndo::Piece> out;
  char name[32];
  for (bool water : {false, true}) {
    pieceName(name, water, square);
    for (SimObject *obj : objectsNamed(name)) {
      TerrainUndo::Piece piece;
      piece.water = water;
      // Class and name must agree: a TSWater under a cliff name is left out too.
      if (auto *cliff = dynamic_cast<TSCliff *>(obj); cliff && !water) {
        piece.kind = cliff->getCliffKind();
        piece.shapeName = cliff->getShapeName();
      } else if (auto *tile = dynamic_cast<TSWater *>(obj); tile && water) {
        piece.kind = tile->getWaterType();
        piece.mark = tile->mark;
        piece.points = tile->points;
      } else
        continue; // another class under the name is not the terrain's
      auto *scene = static_cast<SceneObject *>(obj);
      piece.transform = scene->getTransform();
      piece.scale = scene->getScale();
      piece.locked = obj->isLocked();
      piece.group = obj->getGroup();
      out.push_back(std::move(piece));
    }
  }
  return out;
}

// Compares piece by piece, so the same pieces in another order count as a change. The floats are
// compared exactly, and the group is not looked at.
bool samePieces(const std::vector<TerrainUndo::Piece> &a, const std::vector<TerrainUndo::Piece> &b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++) {
    const TerrainUndo::Piece &p = a[i], &q = b[i];
    if (p.water != q.water || p.kind != q.kind || p.shapeName != q.shapeName || p.mark != q.mark ||
        p.locked != q.locked || !(p.scale == q.scale) || p.points.size() != q.points.size())
      return false;
    for (S32 k = 0; k < 16; k++)
      if (p.transform.m[k] != q.transform.m[k])
        return false;
    for (S32 k = 0; k < p.points.size(); k++)
      if (!(p.points[k] == q.points[k]))
        return false;
  }
  return true;
}

// Ids instead of pointers let a record outlive a deleted zone. A null list reads as no zones.
std::vector<S32> zoneIds(const Vector<Zone *> *list)
{
  std::vector<S32> ids;
  if (list)
    for (S32 i = 0; i < list->size(); i++)
      ids.push_back((*list)[i]->id);
  return ids;
}

// True when the key was not there (and is now).
bool insertKey(std::vector<S64> &keys, S64 key)
{
  // The search needs sorted keys, and inserting at its result keeps them so: 5 put into {3, 9}
  // gives {3, 5, 9}.
  auto at = std::lower_bound(keys.begin(), keys.end(), key);
  if (at != keys.end() && *at == key)
    return false;
  keys.insert(at, key);
  return true;
}

// Builds one recorded piece anew and registers it under the square's name. Gives null when the
// factory is unset or makes nothing, or when the registration fails.
SimObject *makePiece(TerrainBlock *block, const Point2I &square, const TerrainUndo::Piece &piece)
{
  SceneObject *obj = nullptr;
  if (piece.water) {
    if (TerrainGameData::smWaterFactory)
      obj = TerrainGameData::smWaterFactory(piece.kind, F32(block->getSquareSizeField()));
  } else if (TerrainGameData::smCliffFactory)
    obj = TerrainGameData::smCliffFactory(piece.kind);
  if (!obj)
    return nullptr;
  if (piece.water) {
    auto *tile = static_cast<TSWater *>(obj);
    tile->mark = piece.mark;
    tile->points = piece.points;
  } else
    obj->setDataField(StringTable->insert("shapeName"), nullptr, piece.shapeName ? piece.shapeName : "");
  obj->setTransform(piece.transform);
  obj->setScale(piece.scale);
  obj->setLocked(piece.locked);
  char name[32];
  pieceName(name, piece.water, square);
  if (!obj->registerObjectWithName(name)) {
    Con::errorf("TerrainEditor::undo: could not make %s again", name);
    // The registration failed, so the object still belongs to this function and is freed directly.
    delete obj;
    return nullptr;
  }
  if (SimGroup *group = piece.group)
    group->addObject(obj);
  return obj;
}
} // namespace

// Keeps the square's state from the first call; later calls for the same square do nothing. Call
// it before the square changes, or the record holds the changed state.
void TerrainUndo::notePieces(const Point2I &square)
{
  if (insertKey(mPieceKeys, key(square)))
    mPieces.push_back({square, piecesOf(square)});
}

void TerrainUndo::noteZones(const GridInfo &info)
{
  if (insertKey(mZoneKeys, key(info.gridPoint)))
    mZones.push_back({info.gridPoint, zoneIds(info.squareZones)});
}

namespace {
Vector<Zone *> *zoneListOf(TerrainEditor &editor, const Point2I &square)
{
  GridInfo info;
  return editor.getGridInfo(square, info) ? info.squareZones : nullptr;
}
} // namespace

// Compares the records with the scene as it is now and drops those that match, so a square the
// stroke left as it was takes no part in the undo.
void TerrainUndo::dropUnchanged(TerrainEditor &editor)
{
  auto piecesSame = [](const SquarePieces &s) { return samePieces(s.pieces, piecesOf(s.square)); };
  auto zonesSame = [&editor](const SquareZones &s) { return s.ids == zoneIds(zoneListOf(editor, s.square)); };
  mPieces.erase(std::remove_if(mPieces.begin(), mPieces.end(), piecesSame), mPieces.end());
  mZones.erase(std::remove_if(mZones.begin(), mZones.end(), zonesSame), mZones.end());
  // The keys are rebuilt so that a dropped square can be noted again. The records stand in the
  // order they were noted, while insertKey needs sorted keys, hence the sort.
  mPieceKeys.clear();
  for (const SquarePieces &s : mPieces)
    mPieceKeys.push_back(key(s.square));
  std::sort(mPieceKeys.begin(), mPieceKeys.end());
  mZoneKeys.clear();
  for (const SquareZones &s : mZones)
    mZoneKeys.push_back(key(s.square));
  std::sort(mZoneKeys.begin(), mZoneKeys.end());
}

// Puts the recorded scene back and notes in inverse what it replaces, so that applying inverse
// leads back again. Without a terrain nothing happens.
void TerrainUndo::restoreScene(TerrainEditor &editor, TerrainUndo &inverse) const
{
  TerrainBlock *block = editor.getTerrainBlock();
  if (!block)
    return;
  for (const SquarePieces &s : mPieces) {
    // Has to come before the deletes below, while the present pieces still exist.
    inverse.notePieces(s.square);
    char name[32];
    for (bool water : {false, true}) {
      pieceName(name, water, s.square);
      for (SimObject *obj : objectsNamed(name))
        if (water ? dynamic_cast<TSWater *>(obj) != nullptr : dynamic_cast<TSCliff *>(obj) != nullptr)
          obj->deleteObject();
    }
    // Made in the reverse order, so the name finds them in the kept order.
    for (auto it = s.pieces.rbegin(); it != s.pieces.rend(); ++it)
      makePiece(block, s.square, *it);
  }
  ZoneList *zones = block->getFile() ? block->getFile()->zones : nullptr;
  for (const SquareZones &s : mZones) {
    GridInfo info;
    if (!editor.getGridInfo(s.square, info) || !info.squareZones)
      continue;
    // Noted before the zones change. zoneIds returns a copy, so taking zones off the square does
    // not disturb the loop over the ids.
    inverse.noteZones(info);
    // Out of the zones it joined, back into the ones it left (zones deleted
    // since are gone for good).
    for (S32 id : zoneIds(info.squareZones))
      if (std::find(s.ids.begin(), s.ids.end(), id) == s.ids.end())
        if (Zone *zone = zones ? zones->findById(id) : nullptr)
          info.removeZone(zone);
    for (S32 id : s.ids)
      if (Zone *zone = zones ? zones->findById(id) : nullptr)
        info.addZone(zone);
  }
}
