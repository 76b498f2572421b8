// The ".dif" form: the build's room through the resource manager, the
// write/read round trip, and damaged files that fail with their line.
#include <cstring>

#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/interiorSubObject.h"
#include "interiorTestUtil.h"

using namespace interiortest;

namespace {

// Starts from one compiled room as the known-good input and damages it in two ways. Some tests
// change the loaded object and write it again, others overwrite or cut the written bytes. In both
// cases toBytes turns a resource into a byte vector and fromBytes reads it back, giving an empty
// pointer when the reader refuses. A ConsoleRecorder placed around the read then shows which line
// was reported. The tests outside the fixture build their resources in memory and have to call
// initCore themselves first.
class DifFile : public InteriorFiles {};

// The expected counts and names restate the room's contents, so a change to the room has to be
// repeated here. The size checks are ASSERTs wherever an element is indexed afterwards, because a
// plain EXPECT would go on to read past an empty list.
TEST_F(DifFile, TheBuildsRoomLoadsThroughTheResourceManager)
{
  Resource<InteriorResource> room = loadDif("interiors/room.dif");
  ASSERT_TRUE(room.isValid());
  ASSERT_EQ(room->detailLevels.size(), 1u);
  const Interior &in = *room->detailLevels[0];
  EXPECT_EQ(in.zones.size(), 3u);   // the outside and two rooms
  EXPECT_EQ(in.portals.size(), 2u); // the outer and the inner door
  EXPECT_FALSE(in.convexHulls.empty());
  EXPECT_EQ(in.lightMaps.size(), 1u);
  EXPECT_EQ(in.animatedLights.size(), 1u);
  EXPECT_EQ(in.numTriggerableLights, 1u);
  // Names lie one after another in a single character buffer; nameIndex is the offset of the first
  // character and the string runs to its terminating zero.
  EXPECT_STREQ(&in.nameBuffer[in.animatedLights[0].nameIndex], "lamp");
  ASSERT_EQ(in.subObjects.size(), 1u);
  auto *mirror = dynamic_cast<MirrorSubObject *>(in.subObjects[0].get());
  ASSERT_NE(mirror, nullptr);
  // surfaceZones holds the zone number minus one, so a surface of zone 1 is stored as 0 and one is
  // added back before comparing.
  EXPECT_EQ(in.surfaceZones[mirror->surfaceStart] + 1, S32(mirror->zone));
  ASSERT_EQ(room->triggers.size(), 1u);
  EXPECT_EQ(room->triggers[0]->name, "doorTrigger");
  EXPECT_STREQ(room->triggers[0]->dataBlock, "DefaultTrigger");
  EXPECT_EQ(room->triggers[0]->points.size(), 8u);
  ASSERT_EQ(room->pathedParts.size(), 1u);
  ASSERT_EQ(room->subInteriors.size(), 1u);
  const auto &door = *room->pathedParts[0];
  EXPECT_STREQ(door.name, "door");
  EXPECT_EQ(door.wayPoints.size(), 2u);
  EXPECT_EQ(door.totalTime, 2000u);
  EXPECT_EQ(door.wayPoints[1].smoothingType, 1u);
  EXPECT_FLOAT_EQ(door.wayPoints[0].position.x, 6.0f); // 192 map units at 32 a unit
  ASSERT_EQ(door.triggerIds.size(), 1u);
  ASSERT_EQ(room->specialNodes.size(), 1u);
  EXPECT_STREQ(room->specialNodes[0]->name, "spawn");
  ASSERT_EQ(room->gameEntities.size(), 1u);
  EXPECT_STREQ(room->gameEntities[0]->gameClass, "StaticShape");
  EXPECT_STREQ(room->gameEntities[0]->dataBlock, "Crate");
}

// Comparing bytes covers whatever the writer emits without naming fields. A field left out by both
// the writer and the reader would still pass, which is why the loading test checks values one by
// one.
TEST_F(DifFile, WritingAndReadingGivesTheSameBytes)
{
  Resource<InteriorResource> room = loadDif("interiors/room.dif");
  ASSERT_TRUE(room.isValid());
  std::vector<U8> first = toBytes(*room);
  auto again = fromBytes(first);
  ASSERT_TRUE(again);
  EXPECT_EQ(toBytes(*again), first);
}

// One way to spoil a good room. The change is a plain function pointer, so its lambda can't
// capture anything, and the line is the start of the expected console line, not necessarily all of
// it.
struct Damage {
  const char *name;
  void (*change)(InteriorResource &);
  const char *line;
};

// Differs from a real sub-object in its key alone, which the writer puts in the stream and the
// reader has no type for.
class BadBadKey : public InteriorSubObject {
public:
  U32 getStreamKey() const override { return 2; }
};

// Each entry spoils one value and leaves the rest valid, so the reader gets as far as the check
// being tested. The entries index straight into the room's lists and so need, for example, four
// surfaces, two tree nodes and six hull bins. In a light-map encoding the axis code sits in the
// top three bits (6 << 13 is 0xC000) and one shift starts at bit 6, where 32 is the first value
// above the limit of 31.
const Damage Damages[] = {
    {"plane index", [](InteriorResource &r) { r.detailLevels[0]->surfaces[0].planeIndex = 0x7FFF; },
     "Interior::read: a surface names a missing plane, tex-gen or material."},
    {"winding point", [](InteriorResource &r) { r.detailLevels[0]->windings[0] = 1u << 30; },
     "Interior::read: a winding names a missing point."},
    {"tree child", [](InteriorResource &r) { r.detailLevels[0]->bspNodes[0].frontIndex = 0x7FF0; },
     "Interior::read: a tree node refers past its lists."},
    {"tree cycle", [](InteriorResource &r) { r.detailLevels[0]->bspNodes[1].backIndex = 0; },
     "Interior::read: the tree reaches a node twice."},
    {"zone surfaces", [](InteriorResource &r) { r.detailLevels[0]->zones[1].surfaceCount = 60000; },
     "Interior::read: a zone's runs pass the end of their lists."},
    {"portal zone", [](InteriorResource &r) { r.detailLevels[0]->portals[0].zoneBack = 9; },
     "Interior::read: a portal refers past its lists."},
    {"hull point", [](InteriorResource &r) { r.detailLevels[0]->hullIndices[0] = 1u << 20; },
     "Interior::read: a hull names a missing point."},
    {"hull bin", [](InteriorResource &r) { r.detailLevels[0]->hullBins[5].binCount = 1u << 20; },
     "Interior::read: a hull bin runs past its list."},
    {"light-map index", [](InteriorResource &r) { r.detailLevels[0]->normalLightMapIndices[0] = 7; },
     "Interior::read: a surface's light-map rectangle lies outside its page."},
    {"light-map rectangle", [](InteriorResource &r) {
       // The rectangle now ends at column 200 + 100 = 300, beyond the page's edge.
       r.detailLevels[0]->surfaces[0].lightMapOffsetX = 200;
       r.detailLevels[0]->surfaces[0].lightMapSizeX = 100;
     },
     "Interior::read: a surface's light-map rectangle lies outside its page."},
    {"mirror range", [](InteriorResource &r) {
       // The unchecked cast relies on the room's first sub-object being its mirror, which the
       // loading test confirms with a dynamic_cast.
       static_cast<MirrorSubObject &>(*r.detailLevels[0]->subObjects[0]).surfaceStart = 5000;
     },
     "Interior::read: a mirror names missing surfaces or zone."},
    {"axis code 6", [](InteriorResource &r) { r.detailLevels[0]->surfaces[0].lightMapEncoding = 6 << 13; },
     "Interior::read: Invalid st coord encoding in Interior::readLMapTG"},
    {"axis code 7", [](InteriorResource &r) { r.detailLevels[0]->surfaces[3].lightMapEncoding = 7 << 13; },
     "Interior::read: Invalid st coord encoding in Interior::readLMapTG"},
    {"shift 32", [](InteriorResource &r) { r.detailLevels[0]->surfaces[0].lightMapEncoding = 32 << 6; },
     "Interior::read: a light-map shift is above 31"},
    {"sub-object key", [](InteriorResource &r) { r.detailLevels[0]->subObjects[0] = std::make_unique<BadBadKey>(); },
     "Bad key in subObject stream!"},
    {"light state data", [](InteriorResource &r) { r.detailLevels[0]->stateData[0].surfaceIndex = 99999; },
     "Interior::read: light-state data refer past their lists."},
    {"pathed part body", [](InteriorResource &r) { r.pathedParts[0]->interiorIndex = 3; },
     "InteriorResource::read: a pathed part names a missing sub-interior"},
};

TEST_F(DifFile, DamagedIndicesFailTheResourceWithTheirLine)
{
  for (const Damage &d : Damages) {
    SCOPED_TRACE(d.name);
    Resource<InteriorResource> room = loadDif("interiors/room.dif");
    ASSERT_TRUE(room.isValid());
    // The damage goes into a private copy made by a write and a read, so the room held by the
    // resource manager stays whole for the next entry.
    auto copy = fromBytes(toBytes(*room));
    ASSERT_TRUE(copy);
    d.change(*copy);
    // The writer has to pass the bad value through unchecked; if it refused or corrected it, the
    // reader's check would not be reached.
    std::vector<U8> bytes = toBytes(*copy);
    ConsoleRecorder console;
    EXPECT_FALSE(fromBytes(bytes));
    bool found = false;
    // With a start position of 0, rfind can match only at the beginning of the line, so this is a
    // prefix test and details after the listed text are accepted.
    for (const std::string &line : console.lines())
      found |= line.rfind(d.line, 0) == 0;
    EXPECT_TRUE(found) << "no line starting \"" << d.line << "\"";
  }
}

// Byte offsets in the room file: version, preview flag, detail count, then
// the body's version, detail level, min pixels, box, sphere, alarm flag and
// light-state entries before the normal count.
constexpr U32 BodyStart = 9;
// Comes to 9 + 57 = 66: the box is six floats, the sphere four, and the alarm flag a single byte.
// A field added to the body ahead of the normals moves this offset, and the huge count would then
// overwrite something else.
constexpr U32 NormalCount = BodyStart + 4 + 4 + 4 + 24 + 16 + 1 + 4;

// Copies the bytes because the offsets used here (5, 9, 25, 66) are not multiples of four. The
// caller must keep at + 4 within the buffer.
void putU32(std::vector<U8> &b, U32 at, U32 v) { std::memcpy(&b[at], &v, 4); }

TEST_F(DifFile, DamagedHeadersAndCountsFailCleanly)
{
  Resource<InteriorResource> room = loadDif("interiors/room.dif");
  ASSERT_TRUE(room.isValid());
  const std::vector<U8> good = toBytes(*room);
  // A case overwrites one 32-bit word, and all of its lines must appear. The detail count is at 5,
  // after the four-byte version and the one-byte preview flag. A bad body version gives two lines,
  // the body's own and then the container's naming the level. The count 0x40000000 matters
  // because, multiplied by any element size divisible by four, it wraps to 0 in 32-bit arithmetic
  // and would look small enough to fit.
  struct Case {
    const char *name;
    U32 at, value;
    std::vector<const char *> lines;
  } cases[] = {
      {"version 43", 0, 43, {"InteriorResource::read: incompatible file version found."}},
      {"version 45", 0, 45, {"InteriorResource::read: incompatible file version found."}},
      {"body version",
       BodyStart,
       1,
       {"Interior::read: incompatible file version found.", "Unable to read detail level 0 in interior resource"}},
      {"huge detail count", 5, 0xFFFFFFFFu, {"InteriorResource::read: a list count is larger than the bytes left"}},
      {"huge normal count", NormalCount, 0x40000000u, {"Interior::read: a list count is larger than the bytes left"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the undamaged bytes, so the overwritten words don't add up.
    std::vector<U8> bytes = good;
    putU32(bytes, c.at, c.value);
    ConsoleRecorder console;
    EXPECT_FALSE(fromBytes(bytes));
    for (const char *line : c.lines) {
      bool found = false;
      for (const std::string &l : console.lines())
        found |= l.rfind(line, 0) == 0;
      EXPECT_TRUE(found) << line;
    }
  }
}

TEST_F(DifFile, AFileCutAnywhereFailsWithALine)
{
  Resource<InteriorResource> room = loadDif("interiors/room.dif");
  ASSERT_TRUE(room.isValid());
  const std::vector<U8> good = toBytes(*room);
  // Tries each length up to 2048, then every thirteenth: 2047, 2048, 2061. As 13 leaves 1 when
  // divided by 4, the later cuts still fall at all positions within a word. Length 0 is included
  // and the full length is not, since that one must read.
  for (size_t cut = 0; cut < good.size(); cut += (cut < 2048 ? 1 : 13)) {
    std::vector<U8> bytes(good.begin(), good.begin() + cut);
    ConsoleRecorder console;
    ASSERT_FALSE(fromBytes(bytes)) << "cut at " << cut;
    ASSERT_TRUE(console.hasError()) << "cut at " << cut;
  }
}

// A minimal container around one body, with its trailing flags.
std::vector<U8> container(const Interior *body, U32 secondaryFlag, const std::vector<U32> &tail)
{
  // The stream writes into fixed memory, so the buffer starts at a generous 1 MiB and is trimmed
  // below to the bytes really written.
  std::vector<U8> buffer(1 << 20);
  MemStream out(U32(buffer.size()), buffer.data());
  out.write(U32(44));
  out.write(U8(0));
  out.write(U32(body ? 1 : 0));
  if (body) {
    // An EXPECT, since gtest's ASSERT macros return without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(body->write(out));
  }
  for (int i = 0; i < 5; i++)
    out.write(U32(0)); // sub-interiors, triggers, pathed parts, fields, nodes
  out.write(secondaryFlag);
  for (U32 v : tail)
    out.write(v);
  buffer.resize(out.getPosition());
  return buffer;
}

TEST_F(DifFile, TheTrailingFlagsOfTheContainer)
{
  Interior empty;
  empty.materialList = std::make_unique<MaterialList>();
  // No surfaces, zones or nodes: the body reads.
  auto res = fromBytes(container(&empty, 0, {0}));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->detailLevels.size(), 1u);
  // An entity flag other than 2 ends the read.
  for (U32 flag : {0u, 1u, 3u}) {
    EXPECT_TRUE(fromBytes(container(&empty, 0, {flag}))) << flag;
  }
  // Flag 2: the entity list and a reserved word follow.
  res = fromBytes(container(&empty, 0, {2, 0, 0}));
  ASSERT_TRUE(res);
  EXPECT_TRUE(res->hasEntities);
  // Here the data end right after the flag, where the entity count is due, so the promised list is
  // missing and the read fails.
  EXPECT_FALSE(fromBytes(container(&empty, 0, {2})));
  // A second collision set flag with no detail levels: its bytes are taken
  // as the entity flag.
  EXPECT_TRUE(fromBytes(container(nullptr, 1, {0})));
}

TEST_F(DifFile, TheSecondCollisionSetIsReadAndChecked)
{
  Resource<InteriorResource> room = loadDif("interiors/room.dif");
  ASSERT_TRUE(room.isValid());
  auto copy = fromBytes(toBytes(*room));
  Interior &in = *copy->detailLevels[0];
  in.hasSecondaryCollision = true;
  // The smallest useful set: one triangle, whose single range starts at winding 0 and takes 3
  // entries.
  in.secondaryCollision.points = {Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 1, 0)};
  in.secondaryCollision.windings = {0, 1, 2};
  in.secondaryCollision.windingRanges = {{0, 3}};
  auto back = fromBytes(toBytes(*copy));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->detailLevels[0]->hasSecondaryCollision);
  EXPECT_EQ(back->detailLevels[0]->secondaryCollision.windings.size(), 3u);
  // With three points the valid indices are 0 to 2, so 3 is the first one past the end. The change
  // is made to the copy that is written again, not to the one read back.
  in.secondaryCollision.windings[2] = 3;
  ConsoleRecorder console;
  EXPECT_FALSE(fromBytes(toBytes(*copy)));
  EXPECT_TRUE(console.mentions("a second-set winding names a missing point"));
}

TEST(DifLightMapCoordinates, AxisCodeFiveWithShiftsFourAndFive)
{
  initCore();
  auto res = compile(worldspawn(boxBrush(0, 0, 0, 64, 64, 64)));
  ASSERT_TRUE(res);
  Interior &in = *res->detailLevels[0];
  ASSERT_EQ(in.surfaces.size(), 6u);
  // Packs to 0xA105: axis code 5 in the top three bits, shift 4 from bit 6 and shift 5 in the low
  // bits. Only this word and the two offsets are set, so the planes checked below have to be
  // rebuilt from it by the reader.
  in.surfaces[0].lightMapEncoding = U16((5 << 13) | (4 << 6) | 5);
  in.lightMapTexGens[0].sPlane.d = 0.25f;
  in.lightMapTexGens[0].tPlane.d = 0.5f;
  auto back = fromBytes(toBytes(*res));
  ASSERT_TRUE(back);
  const Interior::TexCoordPlanes &tg = back->detailLevels[0]->lightMapTexGens[0];
  // Code 5 takes s from z and t from y, each divided by two to the power of its shift: s = 32 / 16
  // + 0.25 = 2.25 and t = 64 / 32 + 0.5 = 2.5. The x of 3 must not show in either.
  Point3F p(3, 64, 32);
  EXPECT_FLOAT_EQ(mDot(tg.sPlane, p) + tg.sPlane.d, 32.0f / 16 + 0.25f);
  EXPECT_FLOAT_EQ(mDot(tg.tPlane, p) + tg.tPlane.d, 64.0f / 32 + 0.5f);
}

TEST(DifForceField, ReadsBackWithItsColourAndNames)
{
  initCore();
  InteriorResource res;
  auto field = std::make_unique<ForceField>();
  field->name = StringTable->insert("gate");
  field->color = ColorI(255, 0, 0, 128).toColorF();
  field->triggerNames = {StringTable->insert("t1"), StringTable->insert("t2")};
  field->planes = {PlaneF(1, 0, 0, -1), PlaneF(0, 1, 0, 2)};
  field->points = {Point3F(1, 2, 3)};
  field->windings = {0};
  // The third value is the plane index: 0x8001 is plane 1 with the flip bit set. The range check
  // has to drop that bit before comparing with the two planes, while the stored value keeps it.
  field->surfaces.push_back({0, 1, 0x8001, 1, 0});
  field->solidLeafSurfaces = {0};
  field->bspSolidLeaves.push_back({0, 1});
  // The front child is solid leaf 0 and the back child an empty leaf of zone 0, so the node refers
  // to no other node.
  field->bspNodes.push_back({0, U16(0xC000), U16(0x8000), 0});
  res.forceFields.push_back(std::move(field));
  res.forceFields.push_back(std::make_unique<ForceField>()); // no triggers, no surfaces
  res.forceFields.back()->name = StringTable->insert("empty");
  auto back = fromBytes(toBytes(res));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->forceFields.size(), 2u);
  const ForceField &f = *back->forceFields[0];
  EXPECT_STREQ(f.name, "gate");
  ASSERT_EQ(f.triggerNames.size(), 2u);
  EXPECT_STREQ(f.triggerNames[1], "t2");
  EXPECT_FLOAT_EQ(f.color.red, 1.0f);
  EXPECT_FLOAT_EQ(f.color.green, 0.0f);
  // The alpha passes through eight bits: 128 / 255 is about 0.50196, hence the tolerance.
  EXPECT_NEAR(f.color.alpha, 0.502f, 0.001f);
  EXPECT_FLOAT_EQ(f.planes[1].d, 2.0f);
  EXPECT_EQ(f.surfaces[0].planeIndex, 0x8001);
  EXPECT_TRUE(back->forceFields[1]->surfaces.empty());

  // A wrong version, and an index past its list, fail the resource.
  res.forceFields[0]->surfaces[0].planeIndex = 5;
  ConsoleRecorder console;
  EXPECT_FALSE(fromBytes(toBytes(res)));
  EXPECT_TRUE(console.has("Unable to read field 0 in interior resource"));
  std::vector<U8> bytes = toBytes(res);
  // Offset 25 is the version (4), the preview flag (1) and five counts of four bytes, the last
  // being the number of fields. These bytes still hold the bad plane index, so the version has to
  // be checked before the surfaces for its line to appear.
  putU32(bytes, 25, 1); // the first field's version, after the empty lists
  console.clear();
  EXPECT_FALSE(fromBytes(bytes));
  EXPECT_TRUE(console.has("ForceField::read: incompatible file version found."));
}

} // namespace
