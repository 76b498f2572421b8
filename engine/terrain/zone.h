// Terrain zones: named sets of terrain squares that scripts, the AI and the
// game objects ask about. The terrain file owns one ZoneList, kept in
// ascending id order; its stream form lives inside the ".ter" file:
//
//   u32 zone count, then per zone:
//     u32 id | 30 bytes of the name field | u32 tile count | per tile u8 x, u8 y
#pragma once

#include "core/tVector.h"
#include "math/mPoint.h"
#include "platform/types.h"

class Stream;
class TerrainBlock;
class TerrainFile;
namespace bf2terr {
class GridObjectList;
}

struct Zone {
  static constexpr S32 NameSize = 32;    // the field
  static constexpr S32 StoredName = 30;  // what the stream keeps, terminator included
  static constexpr S32 MaxNameLength = StoredName - 1;

  U8 visible = 0;
  S32 id = 0;
  char name[NameSize] = {};
  Vector<Point2I> tiles;
  F32 color[3] = {0.0f, 0.0f, 0.0f}; // drawn at creation, not stored

  // Copies at most MaxNameLength characters.
  void setName(const char *text);
  // Appends the square unless the zone holds it already.
  void addTile(S32 x, S32 y);
  void removeTile(S32 x, S32 y);
  bool contains(S32 x, S32 y) const;
  bool getTile(S32 index, S32 &x, S32 &y) const;
  bool write(Stream &stream) const;
};

class ZoneList {
public:
  ZoneList() = default;
  ~ZoneList();
  ZoneList(const ZoneList &) = delete;
  ZoneList &operator=(const ZoneList &) = delete;

  S32 size() const { return mZones.size(); }
  Zone *operator[](S32 index) const { return mZones[index]; }

  Zone *findById(S32 id) const;
  // The first zone whose name equals name ignoring case.
  Zone *findByName(const char *name) const;
  // The smallest id the list leaves free, inserted in id order.
  Zone *addZone();
  Zone *addNamedZone(const char *name);
  // Takes the zone out of the squares of the owning file that hold it and
  // removes it from the list; nothing when no zone has the id.
  void removeZone(S32 id);
  // The terrain file whose squares point at the zones (set when it builds
  // its square tree).
  void setOwner(TerrainFile *file) { mOwner = file; }

  // Draws every visible zone over the block's terrain: each square a strip
  // half a unit above the ground in the zone's colour at half alpha.
  void render(const TerrainBlock *block) const;

  bool write(Stream &stream) const;
  // A new list, or null (with a console error) when the stream ends early.
  // Zones come back sorted by id; a zone whose id repeats an earlier one is
  // dropped with an error.
  static ZoneList *read(Stream &stream);

private:
  Vector<Zone *> mZones; // owned; zones keep their address for the squares
  TerrainFile *mOwner = nullptr;
};

// The game's zone queries (through the terrain named "Terrain"): the ids of
// the list's objects that stand on a square of the zone, in list order;
// the names of the zones of the square under an object cell, last first
// (empty outside the object grid or without a terrain).
void getObjectsInZone(bf2terr::GridObjectList *list, const char *zoneName, Vector<S32> &ids);
void getZoneNamesAtObjectCell(S32 x, S32 y, Vector<const char *> &names);
// The same zones' ids.
void getZoneIdsAtObjectCell(S32 x, S32 y, Vector<S32> &ids);
// A hint that the zones of that object cell are asked soon.
void prefetchZonesAtObjectCell(S32 x, S32 y);
