/*
 * Loads and saves an interior resource: its bodies, the records placed around them and an optional
 * block of game entities, in one fixed sequence. InteriorResource::read and write must stay mirror
 * images, because the sections carry counts but no tags by which a reader could find its place
 * again. Bodies and force fields take the raw stream while the rest goes through a DifReader on
 * that same stream, so both have to advance one shared position. The first failure ends a read,
 * and create then discards the half-filled object.
 */
#include "interior/interiorRes.h"

#include <cstring>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "interior/difStream.h"
#include "interior/interiorMapRes.h"

namespace {

// A fixed 32-byte field: text longer than 31 characters is refused.
bool copyField(char *dst, const char *src)
{
  size_t n = std::strlen(src);
  if (n > InteriorDictionary::MaxLength)
    return false;
  // The extra byte is the terminator: 31 characters fill all 32 bytes.
  std::memcpy(dst, src, n + 1);
  return true;
}

} // namespace

bool InteriorDictionary::read(DifReader &in)
{
  U32 n;
  if (!in.count(n, 2))
    return false;
  entries.resize(n);
  for (Entry &e : entries) {
    char name[256], value[256];
    if (!in.string(name) || !in.string(value))
      return false;
    // Strings are read into the larger buffers first, so an overlong one is reported as an error
    // instead of being cut.
    if (!copyField(e.name, name) || !copyField(e.value, value))
      return in.fail("a dictionary name or value is longer than 31 characters");
  }
  return true;
}

void InteriorDictionary::write(DifWriter &out) const
{
  out.count(entries.size());
  for (const Entry &e : entries)
    out.string(e.name), out.string(e.value);
}

// Unlike read, this cuts long text: a 40-character name keeps its first 31. strncpy writes no
// terminator at full length, so the zeroed Entry supplies it. A repeated name simply gets a second
// entry.
void InteriorDictionary::add(const char *name, const char *value)
{
  Entry e{};
  std::strncpy(e.name, name, MaxLength);
  std::strncpy(e.value, value, MaxLength);
  entries.push_back(e);
}

// The caller owns the returned object. On failure the result is null and the unique_ptr frees
// whatever was loaded.
ResourceInstance *InteriorResource::create(Stream &stream)
{
  auto res = std::make_unique<InteriorResource>();
  if (!res->read(stream))
    return nullptr;
  return res.release();
}

// Records are appended and nothing is cleared first, so this expects an empty object. After a
// false return the lists still hold what was read before the failure.
bool InteriorResource::read(Stream &stream)
{
  DifReader in(stream, "InteriorResource::read");
  U32 version;
  if (!in.u32(version))
    return false;
  if (version != FileVersion) {
    Con::errorf("InteriorResource::read: incompatible file version found.");
    return false;
  }
  bool hasPreview;
  if (!in.boolean(hasPreview))
    return false;
  // The image is decoded only to move the stream past it, then dropped. write stores no preview,
  // so loading and saving loses it.
  if (hasPreview) {
    GBitmap preview;
    if (!preview.readPNG(stream))
      return in.fail("the preview image cannot be read");
  }
  // A body joins the list only once it has been read whole; the message gets its zero-based index.
  auto readBodies = [&](std::vector<std::unique_ptr<Interior>> &list, const char *message) {
    U32 n;
    if (!in.count(n, 4))
      return false;
    for (U32 i = 0; i < n; i++) {
      auto body = std::make_unique<Interior>();
      if (!body->read(stream)) {
        Con::errorf(message, i);
        return false;
      }
      list.push_back(std::move(body));
    }
    return true;
  };
  if (!readBodies(detailLevels, "Unable to read detail level %d in interior resource") ||
      !readBodies(subInteriors, "Unable to read subobject %d in interior resource"))
    return false;

  // The record type is taken from the list's unique_ptr, so one loop serves every kind of record.
  // minBytes is a lower bound on the stored size of one record, and readOne fills a fresh record.
  auto readRecords = [&](auto &list, U32 minBytes, const char *message, auto readOne) {
    U32 n;
    if (!in.count(n, minBytes))
      return false;
    for (U32 i = 0; i < n; i++) {
      auto rec = std::make_unique<typename std::remove_reference_t<decltype(list)>::value_type::element_type>();
      if (!readOne(*rec)) {
        in.fail("a record cannot be read");
        Con::errorf(message, i);
        return false;
      }
      list.push_back(std::move(rec));
    }
    return true;
  };
  auto readTrigger = [&](TriggerRecord &t) {
    char name[256];
    if (!in.string(name))
      return false;
    t.name = name;
    t.dataBlock = in.stString();
    // && runs left to right and stops at the first failure, which fixes the field order; it has to
    // match the order in write.
    return t.dictionary.read(in) && in.list(t.points, 12, [&](Point3F &p) { return in.point(p); }) &&
           in.list(t.planes, 16, [&](PlaneF &p) { return in.plane(p); }) &&
           in.list(t.edges, 16,
                   [&](TriggerRecord::Edge &e) {
                     return in.u32(e.words[0]) && in.u32(e.words[1]) && in.u32(e.words[2]) && in.u32(e.words[3]);
                   }) &&
           in.point(t.offset);
  };
  auto readPathed = [&](PathedPartRecord &p) {
    p.name = in.stString();
    p.dataBlock = in.stString();
    // A way point takes 36 bytes: 12 for the position, 16 for the rotation and 4 each for msToNext
    // and smoothingType.
    if (!(in.u32(p.interiorIndex) && in.point(p.offset) && p.dictionary.read(in) &&
          in.list(p.triggerIds, 4, [&](U32 &t) { return in.u32(t); }) &&
          in.list(p.wayPoints, 36,
                  [&](WayPoint &w) {
                    return in.point(w.position) && in.f32(w.rotation.x) && in.f32(w.rotation.y) &&
                           in.f32(w.rotation.z) && in.f32(w.rotation.w) && in.u32(w.msToNext) &&
                           in.u32(w.smoothingType);
                  }) &&
          in.u32(p.totalTime)))
      return false;
    return true;
  };
  auto readField = [&](ForceField &f) { return f.read(stream); };
  auto readNode = [&](SpecialNode &s) {
    s.name = in.stString();
    return in.point(s.position);
  };
  if (!readRecords(triggers, 1, "Unable to read trigger %d in interior resource", readTrigger) ||
      !readRecords(pathedParts, 2, "Unable to read child %d in interior resource", readPathed) ||
      !readRecords(forceFields, 4, "Unable to read field %d in interior resource", readField) ||
      !readRecords(specialNodes, 13, "Unable to read SpecNode %d in interior resource", readNode))
    return false;
  // Indices can be checked only now, with both target lists complete. With 3 sub-interiors, 0 to 2
  // pass and 3 is refused.
  for (const auto &p : pathedParts) {
    if (p->interiorIndex >= subInteriors.size())
      return in.fail("a pathed part names a missing sub-interior");
    for (U32 t : p->triggerIds)
      if (t >= triggers.size())
        return in.fail("a pathed part names a missing trigger");
  }
  U32 secondary;
  if (!in.u32(secondary))
    return false;
  // The second collision set belongs to detail level 0 alone. With any other flag value, or no
  // detail level, no further bytes are taken and the entity flag follows directly.
  if (secondary == 1 && !detailLevels.empty() && !detailLevels[0]->readSecondaryCollision(stream))
    return in.fail("the second collision set cannot be read");
  U32 entityFlag;
  if (!in.u32(entityFlag))
    return false;
  // Any value but 2 ends the file successfully without entities.
  if (entityFlag != 2)
    return true;
  // Set even if the count turns out to be 0, so that write produces the entity block again.
  hasEntities = true;
  auto readEntity = [&](GameEntity &e) {
    e.dataBlock = in.stString();
    e.gameClass = in.stString();
    return in.point(e.position) && e.dictionary.read(in);
  };
  // The value is discarded, but it must be present or the read fails; write puts 0 there.
  U32 reserved;
  return readRecords(gameEntities, 14, "Unable to read SpecNode %d in interior resource", readEntity) &&
         in.u32(reserved);
}

// A body that fails to write does not stop the loop: the failure goes to out.failed() and the
// caller learns the outcome from out.ok() at the end.
bool InteriorResource::write(Stream &stream) const
{
  DifWriter out(stream);
  out.u32(FileVersion);
  out.boolean(false);
  out.count(detailLevels.size());
  for (const auto &d : detailLevels)
    if (!d->write(stream))
      out.failed();
  out.count(subInteriors.size());
  for (const auto &d : subInteriors)
    if (!d->write(stream))
      out.failed();
  out.count(triggers.size());
  for (const auto &t : triggers) {
    // The comma operator evaluates left to right, so the fields leave in the order readTrigger
    // takes them.
    out.string(t->name.c_str()), out.string(t->dataBlock);
    t->dictionary.write(out);
    out.list(t->points, [&](const Point3F &p) { out.point(p); });
    out.list(t->planes, [&](const PlaneF &p) { out.plane(p); });
    out.list(t->edges, [&](const TriggerRecord::Edge &e) {
      for (U32 w : e.words)
        out.u32(w);
    });
    out.point(t->offset);
  }
  out.count(pathedParts.size());
  for (const auto &p : pathedParts) {
    out.string(p->name), out.string(p->dataBlock), out.u32(p->interiorIndex), out.point(p->offset);
    p->dictionary.write(out);
    out.list(p->triggerIds, [&](U32 t) { out.u32(t); });
    out.list(p->wayPoints, [&](const WayPoint &w) {
      out.point(w.position), out.f32(w.rotation.x), out.f32(w.rotation.y), out.f32(w.rotation.z);
      out.f32(w.rotation.w), out.u32(w.msToNext), out.u32(w.smoothingType);
    });
    out.u32(p->totalTime);
  }
  out.count(forceFields.size());
  for (const auto &f : forceFields)
    if (!f->write(stream))
      out.failed();
  out.count(specialNodes.size());
  for (const auto &s : specialNodes)
    out.string(s->name), out.point(s->position);
  // Checking for a detail level first keeps the flag at 0 for an empty resource, where read would
  // expect no collision data.
  bool secondary = !detailLevels.empty() && detailLevels[0]->hasSecondaryCollision;
  out.u32(secondary ? 1 : 0);
  if (secondary && !detailLevels[0]->writeSecondaryCollision(stream))
    out.failed();
  // Entities added to a resource loaded without the block still get written, since either
  // condition is enough.
  if (!hasEntities && gameEntities.empty()) {
    out.u32(0);
    return out.ok();
  }
  out.u32(2);
  out.count(gameEntities.size());
  for (const auto &e : gameEntities) {
    out.string(e->dataBlock), out.string(e->gameClass), out.point(e->position);
    e->dictionary.write(out);
  }
  out.u32(0);
  return out.ok();
}

// Passes on create's result: a new object the caller owns, or null if the read failed.
ResourceInstance *interiorResourceLoader(Stream &stream) { return InteriorResource::create(stream); }
ResourceInstance *brushMapLoader(Stream &stream) { return InteriorMapResource::create(stream); }
