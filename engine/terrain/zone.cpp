/*
 * Maintains named groups of terrain squares and the id-ordered list that owns them, moves both to
 * and from a stream, and draws them as translucent overlays. Terrain squares point at the same
 * Zone objects, so removeZone takes the pointers out of the squares of the file given to setOwner
 * before it deletes a zone. addZone relies on ascending ids to find a gap, which is why read sorts
 * the list before returning it. Lookups by id, name or tile are linear scans.
 */
#include "terrain/zone.h"

#include <algorithm>
#include <vector>

#include "console/core/console.h"
#include "core/stream.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"

void Zone::setName(const char *text)
{
  // The whole field is cleared first, so the copy needs no terminator of its own and write sends
  // no stale bytes after the name. Null text leaves the name empty.
  dMemset(name, 0, sizeof(name));
  if (!text)
    return;
  S32 length = S32(dStrlen(text));
  if (length > MaxNameLength)
    length = MaxNameLength;
  dMemcpy(name, text, length);
}

bool Zone::contains(S32 x, S32 y) const
{
  for (const Point2I &tile : tiles)
    if (tile.x == x && tile.y == y)
      return true;
  return false;
}

void Zone::addTile(S32 x, S32 y)
{
  if (!contains(x, y))
    tiles.push_back(Point2I(x, y));
}

void Zone::removeTile(S32 x, S32 y)
{
  for (S32 i = 0; i < tiles.size(); ++i)
    if (tiles[i].x == x && tiles[i].y == y) {
      // addTile and read let no square in twice, so the search can stop at the first match.
      tiles.erase(U32(i));
      return;
    }
}

bool Zone::getTile(S32 index, S32 &x, S32 &y) const
{
  if (index < 0 || index >= tiles.size())
    return false;
  x = tiles[index].x;
  y = tiles[index].y;
  return true;
}

bool Zone::write(Stream &stream) const
{
  bool ok = stream.write(id) && stream.write(U32(StoredName), name) && stream.write(U32(tiles.size()));
  // A coordinate is stored in one byte, so only 0 to 255 comes back unchanged. After a failure the
  // remaining writes are skipped.
  for (const Point2I &tile : tiles)
    ok = ok && stream.write(U8(tile.x)) && stream.write(U8(tile.y));
  return ok;
}

ZoneList::~ZoneList()
{
  for (Zone *zone : mZones)
    delete zone;
}

Zone *ZoneList::findById(S32 id) const
{
  for (Zone *zone : mZones)
    if (zone->id == id)
      return zone;
  return nullptr;
}

Zone *ZoneList::findByName(const char *name) const
{
  if (!name)
    return nullptr;
  for (Zone *zone : mZones)
    if (dStricmp(zone->name, name) == 0)
      return zone;
  return nullptr;
}

Zone *ZoneList::addZone()
{
  // Walks the ascending ids until one exceeds the candidate. With ids 0, 1, 3 the candidate climbs
  // to 2 and the walk stops at index 2, so the new zone goes in before id 3.
  S32 candidate = 0;
  S32 at = 0;
  while (at < mZones.size() && mZones[at]->id <= candidate) {
    if (mZones[at]->id == candidate)
      ++candidate;
    ++at;
  }
  Zone *zone = new Zone;
  zone->id = candidate;
  for (F32 &channel : zone->color)
    channel = gGlobalRandom.randF();
  mZones.insert(U32(at), zone);
  return zone;
}

Zone *ZoneList::addNamedZone(const char *name)
{
  Zone *zone = addZone();
  zone->setName(name);
  return zone;
}

void ZoneList::removeZone(S32 id)
{
  for (S32 i = 0; i < mZones.size(); ++i)
    if (mZones[i]->id == id) {
      if (mOwner)
        for (const Point2I &tile : mZones[i]->tiles) {
          Vector<Zone *> &held = mOwner->findSquare(0, tile.x, tile.y)->zoneList;
          // Runs backwards so that an erase does not shift entries still to be checked.
          for (S32 k = held.size() - 1; k >= 0; --k)
            if (held[k] == mZones[i])
              held.erase(U32(k));
        }
      delete mZones[i];
      mZones.erase(U32(i));
      return;
    }
}

bool ZoneList::write(Stream &stream) const
{
  bool ok = stream.write(U32(mZones.size()));
  for (const Zone *zone : mZones)
    ok = ok && zone->write(stream);
  return ok;
}

ZoneList *ZoneList::read(Stream &stream)
{
  ZoneList *list = new ZoneList;
  U32 count = 0;
  bool ok = stream.read(&count);
  for (U32 i = 0; ok && i < count; ++i) {
    Zone *zone = new Zone;
    for (F32 &channel : zone->color)
      channel = gGlobalRandom.randF();
    U32 tileCount = 0;
    ok = stream.read(&zone->id) && stream.read(U32(Zone::StoredName), zone->name) && stream.read(&tileCount);
    // The stored bytes hold the terminator: at most 29 characters.
    zone->name[Zone::MaxNameLength] = zone->name[Zone::StoredName] = zone->name[Zone::StoredName + 1] = 0;
    std::vector<bool> seen(256 * 256); // duplicates are dropped without a quadratic scan
    for (U32 t = 0; ok && t < tileCount; ++t) {
      U8 x = 0, y = 0;
      ok = stream.read(&x) && stream.read(&y);
      if (ok && !seen[y * 256 + x]) {
        seen[y * 256 + x] = true;
        zone->tiles.push_back(Point2I(x, y));
      }
    }
    // The unfinished zone is not in the list yet and needs its own delete; the zones before it go
    // with the list.
    if (!ok) {
      delete zone;
      break;
    }
    if (list->findById(zone->id)) {
      Con::errorf("ZoneList::read: zone id %d appears twice; the second is dropped.", zone->id);
      delete zone;
      continue;
    }
    list->mZones.push_back(zone);
  }
  if (!ok) {
    Con::errorf("ZoneList::read: the zone list ends early.");
    delete list;
    return nullptr;
  }
  std::stable_sort(list->mZones.begin(), list->mZones.end(),
                   [](const Zone *a, const Zone *b) { return a->id < b->id; });
  return list;
}

void ZoneList::render(const TerrainBlock *block) const
{
  if (!block || !block->getFile())
    return;
  for (const Zone *zone : mZones) {
    if (!zone->visible)
      continue;
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    glEnable(GL_DEPTH_TEST);
    // Without depth writes, one translucent zone does not block another drawn over the same
    // squares.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(zone->color[0], zone->color[1], zone->color[2], 0.5f);
    for (const Point2I &tile : zone->tiles) {
      const Point2I corners[4] = {{tile.x, tile.y}, {tile.x + 1, tile.y}, {tile.x + 1, tile.y + 1}, {tile.x, tile.y + 1}};
      Point3F c[4];
      for (S32 k = 0; k < 4; ++k) {
        block->gridToWorld(corners[k], c[k]);
        c[k].z += 0.5f;
      }
      // The diagonal follows the terrain's alternating square split.
      static const S32 even[4] = {3, 0, 2, 1}, odd[4] = {0, 1, 3, 2};
      // The strip's middle two vertices form the diagonal: corners 0 and 2 for an even square such
      // as (4, 2), corners 1 and 3 for an odd one such as (4, 3).
      const S32 *order = ((tile.x + tile.y) & 1) == 0 ? even : odd;
      glBegin(GL_TRIANGLE_STRIP);
      for (S32 k = 0; k < 4; ++k)
        glVertex3f(c[order[k]].x, c[order[k]].y, c[order[k]].z);
      glEnd();
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(depthWrites);
  }
}
