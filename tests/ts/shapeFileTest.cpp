// Shapes made by kvshape read back field by field, survive a write and a
// second read unchanged, and damaged or foreign files are refused.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "tsTestUtil.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

using namespace tstest;

namespace {

class ShapeFile : public ShapeTest {};

// Returns a std::string so that EXPECT_EQ compares the text and not two pointers. The index must
// name a real node; -1, used for no parent, would reach outside the array.
std::string nodeName(const TSShape &s, S32 node) { return s.getName(s.nodes[node].nameIndex); }

TEST_F(ShapeFile, TheBoxReadsBackWithItsNodesObjectsDetailsAndSequences)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  const TSShape &s = *shape;
  EXPECT_EQ(s.readVersion, 24);

  ASSERT_EQ(s.nodes.size(), 5);
  const char *names[] = {"box", "lid", "eye", "cam", "mount0"};
  const S32 parents[] = {-1, 0, 0, 0, 0};
  // glTF's (x, y, z) is the engine's (-x, z, y).
  const Point3F translations[] = {{0, 0, 0}, {0, 0, 2}, {0, 0.5f, 1.5f}, {0, -4, 3}, {0, 0, 2.5f}};
  for (S32 i = 0; i < 5; i++) {
    EXPECT_EQ(nodeName(s, i), names[i]);
    EXPECT_EQ(s.nodes[i].parentIndex, parents[i]);
    EXPECT_NEAR((s.defaultTranslations[i] - translations[i]).len(), 0, 1e-5f) << names[i];
  }
  EXPECT_EQ(s.nodes[0].firstChild, 1);
  EXPECT_EQ(s.nodes[1].nextSibling, 2);

  // Details: visible ones largest first, then the collision level.
  ASSERT_EQ(s.details.size(), 3);
  EXPECT_STREQ(s.getName(s.details[0].nameIndex), "detail-64");
  EXPECT_EQ(s.details[0].size, 64.0f);
  EXPECT_EQ(s.details[1].size, 16.0f);
  EXPECT_EQ(s.findDetail("Collision-1"), 2);
  EXPECT_LT(s.details[2].size, 0.0f);
  // Level 2 has a negative size and does not count as visible, so level 1 with size 16 is the
  // smallest.
  EXPECT_EQ(s.smallestVisibleDL, 1);
  EXPECT_EQ(s.smallestVisibleSize, 16.0f);
  EXPECT_EQ(s.details[0].polyCount, 24); // box and lid, 12 triangles each
  EXPECT_EQ(s.details[1].polyCount, 12);
  EXPECT_EQ(s.alphaOut[1], -1.0f);

  ASSERT_EQ(s.objects.size(), 3);
  EXPECT_STREQ(s.getName(s.objects[0].nameIndex), "box");
  EXPECT_EQ(s.objects[0].numMeshes, 2);
  EXPECT_STREQ(s.getName(s.objects[1].nameIndex), "Col");
  // An object owns consecutive mesh slots from startMeshIndex, one per detail level. The collision
  // mesh belongs to level 2, so Col needs three slots and its first is null, while the box stops
  // after level 1 with two.
  EXPECT_EQ(s.objects[1].numMeshes, 3);
  EXPECT_EQ(s.meshes[s.objects[1].startMeshIndex], nullptr);
  EXPECT_NE(s.meshes[s.objects[1].startMeshIndex + 2], nullptr);
  EXPECT_EQ(s.objects[2].nodeIndex, 1); // the lid hangs on its node

  const TSMesh *box = s.meshes[s.objects[0].startMeshIndex];
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getNumPolys(), 12);
  EXPECT_NEAR(box->bounds.min.z, 0.0f, 1e-5f);
  EXPECT_NEAR(box->bounds.max.z, 2.0f, 1e-5f);
  EXPECT_EQ(box->tverts.size(), box->verts.size());

  ASSERT_EQ(s.sequences.size(), 2);
  const TSShape::Sequence &spin = s.sequences[s.findSequence("spin")];
  EXPECT_TRUE(spin.isCyclic());
  EXPECT_FALSE(spin.isBlend());
  // Bit 1 is node 1, the lid: spin turns it without moving it, and lift below moves it.
  EXPECT_TRUE(spin.rotationMatters.test(1));
  EXPECT_FALSE(spin.translationMatters.testAll());
  EXPECT_EQ(spin.dirtyFlags, 1u);
  const TSShape::Sequence &lift = s.sequences[s.findSequence("LIFT")];
  EXPECT_TRUE(lift.isBlend());
  EXPECT_TRUE(lift.translationMatters.test(1));
  EXPECT_NEAR(lift.duration, 1.0f, 1e-4f);

  ASSERT_NE(s.materialList, nullptr);
  ASSERT_EQ(s.materialList->size(), 1u);
  EXPECT_STREQ(s.materialList->getMaterialName(0), "box");
  EXPECT_EQ(s.materialList->getFlags(0), U32(TSMaterialList::WrapS | TSMaterialList::WrapT));
}

TEST_F(ShapeFile, TheCharacterHasASkinOnTwoBones)
{
  Resource<TSShape> shape = load("shapes/character/character.dts");
  ASSERT_TRUE(shape.isValid());
  const TSShape &s = *shape;
  ASSERT_EQ(s.objects.size(), 1);
  // A skinned object hangs on no single node; its bones place the vertices.
  EXPECT_EQ(s.objects[0].nodeIndex, -1);
  const TSMesh *mesh = s.meshes[s.objects[0].startMeshIndex];
  ASSERT_NE(mesh, nullptr);
  // static_cast does no check of its own, so the mesh type has to be proved before the cast.
  ASSERT_EQ(mesh->getMeshType(), U32(TSMesh::SkinMeshType));
  const TSSkinMesh *skin = static_cast<const TSSkinMesh *>(mesh);
  ASSERT_EQ(skin->nodeIndex.size(), 2);
  EXPECT_EQ(nodeName(s, skin->nodeIndex[0]), "hip");
  EXPECT_EQ(nodeName(s, skin->nodeIndex[1]), "leg");
  EXPECT_EQ(skin->weight.size(), skin->initialVerts.size()); // one bone per vertex
  // The matrix goes from the mesh to the bone, so a hip at height 1 gives a z translation of -1.
  EXPECT_NEAR(skin->initialTransforms[0](2, 3), -1.0f, 1e-5f); // bind pose one unit up
  const TSShape::Sequence &walk = s.sequences[s.findSequence("walk")];
  EXPECT_TRUE(walk.isCyclic());
  EXPECT_EQ(walk.numKeyframes, 30);
}

// Comparing bytes catches changes in order, padding or rounding that a comparison of chosen fields
// would miss. If the file layout changes on purpose, the maker, the reader and the writer have to
// change together.
TEST_F(ShapeFile, EveryMadeShapeSurvivesAWriteAndASecondRead)
{
  for (const char *path : {"box/box.dts", "character/character.dts", "cliff/wedge.dts", "cliff/wedgeTall.dts",
                           "house/house.dts", "tree/tree.dts"}) {
    SCOPED_TRACE(path);
    std::vector<U8> original = readBytes(shapeFile(path));
    TSShape *shape = readShape(original);
    ASSERT_NE(shape, nullptr);
    // The writer gives back the bytes the maker wrote.
    EXPECT_EQ(writeShape(*shape), original);
    // readShape hands over a plain pointer that the test has to free. EXPECT_EQ does not return
    // early, so a mismatch still reaches this delete.
    delete shape;
  }
}

// The radius of 1e30 is finite but far above the 2147483647 that a signed 32-bit word can hold, so
// a check for infinity and NaN alone would let that row through.
TEST_F(ShapeFile, TheWriterRefusesBoundsThatAreNotFiniteNumbers)
{
  const F32 inf = std::numeric_limits<F32>::infinity(), nan = std::numeric_limits<F32>::quiet_NaN();
  struct Case {
    const char *what;
    std::function<void(TSShape &)> damage;
  } cases[] = {
      {"shape radius", [&](TSShape &s) { s.radius = inf; }},
      {"tube radius", [&](TSShape &s) { s.tubeRadius = nan; }},
      {"shape bounds", [&](TSShape &s) { s.bounds.max.x = inf; }},
      {"shape centre", [&](TSShape &s) { s.center.y = nan; }},
      {"mesh radius", [&](TSShape &s) { s.meshes[0]->radius = inf; }},
      {"mesh radius past a 32-bit word", [&](TSShape &s) { s.meshes[0]->radius = 1e30f; }},
      {"mesh bounds", [&](TSShape &s) { s.meshes[0]->bounds.min.z = -inf; }},
  };
  const std::vector<U8> original = readBytes(shapeFile("box/box.dts"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh shape for each row keeps one row's damage from causing the next row's refusal.
    TSShape *shape = readShape(original);
    ASSERT_NE(shape, nullptr);
    ASSERT_GT(shape->meshes.size(), 0);
    ASSERT_NE(shape->meshes[0], nullptr);
    c.damage(*shape);
    std::vector<U8> buffer(1 << 20);
    MemStream stream(U32(buffer.size()), buffer.data());
    ConsoleRecorder capture;
    EXPECT_FALSE(shape->write(stream));
    // The check has to run before the first byte goes out; finding the bad number halfway would
    // leave a truncated shape in the stream.
    EXPECT_EQ(stream.getPosition(), 0u) << "nothing is written";
    EXPECT_TRUE(complained(capture, "not a finite number"));
    delete shape;
  }
}

TEST_F(ShapeFile, TheTallWedgeIsTheWedgeScaledUp)
{
  Resource<TSShape> wedge = load("shapes/cliff/wedge.dts");
  Resource<TSShape> tall = load("shapes/cliff/wedgeTall.dts");
  ASSERT_TRUE(wedge.isValid() && tall.isValid());
  EXPECT_NEAR(wedge->bounds.max.z, 4.0f, 1e-5f);
  EXPECT_NEAR(tall->bounds.max.z, 8.0f, 1e-5f);
  EXPECT_NEAR(tall->bounds.max.y - tall->bounds.min.y, 4.0f, 1e-5f);
}

// The low 16 bits hold the version and the high 16 the exporter: 65560 is 1 * 65536 + 24, exporter
// 1 and version 24. The words 25 and 18 have an empty high half, so they are plain versions.
TEST_F(ShapeFile, TheVersionWordKeepsTheExporterInItsHighHalf)
{
  std::vector<U8> bytes = readBytes(shapeFile("box/box.dts"));
  struct Case {
    S32 word;
    bool accepted;
    const char *message;
  } cases[] = {
      {65560, true, nullptr},
      {25, false, "attempt to load a version 25 dts-shape, can currently only load version 24 and before."},
      {18, false, "Error: bad shape file (version 18)."}, // a current body read as the old stream
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    std::memcpy(bytes.data(), &c.word, 4);
    ConsoleRecorder capture;
    TSShape *shape = readShape(bytes);
    EXPECT_EQ(shape != nullptr, c.accepted);
    // Branches on the real result rather than on c.accepted, so a wrong outcome is reported
    // without dereferencing null.
    if (shape) {
      EXPECT_EQ(shape->exporterVersion, 1);
      EXPECT_EQ(shape->readVersion, 24);
    } else {
      EXPECT_TRUE(complained(capture, c.message));
    }
    delete shape;
  }
}

// The header word at a byte offset of the memory buffer (after the 16-byte header).
void patch32(std::vector<U8> &bytes, U32 word, S32 value) { std::memcpy(bytes.data() + 16 + 4 * word, &value, 4); }

// The large counts exercise size arithmetic: 1 << 30 entries of four bytes make 2^32, which wraps
// to 0 in 32 bits and would then pass a comparison with the buffer size. Small ones, such as 7
// sub-shapes, look plausible and have to be caught against the rest of the data.
TEST_F(ShapeFile, CountsAndIndicesThatDoNotFitTheirDataAreRefused)
{
  const std::vector<U8> original = readBytes(shapeFile("box/box.dts"));
  // Header words of a version 24 buffer: 0 nodes, 1 objects, 2 decals, 3 sub-shapes,
  // 4 IFLs, 5 rotations, 6 translations, 7-9 scales, 10 ground frames,
  // 11 object states, 12 decal states, 13 triggers, 14 details, 15 meshes, 16 names.
  struct Case {
    U32 word;
    S32 value;
  } cases[] = {{0, 100000}, {0, -1}, {1, 1 << 29}, {3, 7}, {5, 1 << 28}, {11, 1}, {14, 5000},
               {15, 1 << 30}, {16, 70000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "word " << c.word << " = " << c.value);
    // patch32 changes the buffer, so a copy keeps each case to one bad word. Word 15, for
    // instance, lies at byte 16 + 4 * 15 = 76.
    std::vector<U8> bytes = original;
    patch32(bytes, c.word, c.value);
    ConsoleRecorder capture;
    TSShape *shape = readShape(bytes);
    EXPECT_EQ(shape, nullptr);
    EXPECT_TRUE(complained(capture, "Error: bad shape file"));
    delete shape;
  }
  // Every cut short of the whole file is refused, none crashes.
  for (size_t cut : {size_t(3), size_t(12), size_t(20), original.size() / 2, original.size() - 40, original.size() - 1}) {
    SCOPED_TRACE(cut);
    ConsoleRecorder capture;
    // A cut at 3 ends inside the version word, 12 inside the 16-byte header and 20 one word after
    // it; the last one lacks a single byte.
    TSShape *shape = readShape(std::vector<U8>(original.begin(), original.begin() + long(cut)));
    EXPECT_EQ(shape, nullptr);
    delete shape;
  }
}

TEST_F(ShapeFile, TheLoaderNamesTheFileItRefuses)
{
  std::vector<U8> bytes = readBytes(shapeFile("box/box.dts"));
  patch32(bytes, 0, 100000);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loader opens it.
  std::ofstream("shapes/box/broken.dts", std::ios::binary).write(reinterpret_cast<char *>(bytes.data()), long(bytes.size()));
  const char *paths[] = {"shapes"};
  ResourceManager->setModPaths(1, paths);
  ConsoleRecorder capture;
  Resource<TSShape> shape = load("shapes/box/broken.dts");
  EXPECT_FALSE(shape.isValid());
  EXPECT_TRUE(complained(capture, "shapes/box/broken.dts"));
}

TEST_F(ShapeFile, SkippedDetailLevelsLeaveTheirMeshesOutAndDrawTheNextLevel)
{
  std::vector<U8> bytes = readBytes(shapeFile("box/box.dts"));
  TSShape::smNumSkipLoadDetails = 1;
  TSShape *shape = readShape(bytes);
  // The setting is static and shared by later reads, so it is put back straight after this one,
  // before a failed assertion can leave the test.
  TSShape::smNumSkipLoadDetails = 0;
  ASSERT_NE(shape, nullptr);
  const TSShape::Object &box = shape->objects[0];
  // The skipped level keeps its slot, now empty, so the positions of the later meshes do not
  // shift.
  EXPECT_EQ(shape->meshes[box.startMeshIndex], nullptr);
  EXPECT_NE(shape->meshes[box.startMeshIndex + 1], nullptr);
  // Level 0 now draws the meshes of level 1, which is why its polygon count below is 12 for the
  // box alone and not the 24 of box and lid.
  EXPECT_EQ(shape->details[0].objectDetailNum, 1);
  shape->init(); // a second init changes nothing
  EXPECT_EQ(shape->details[0].objectDetailNum, 1);
  EXPECT_EQ(shape->details[0].polyCount, 12);
  delete shape;
}

TEST_F(ShapeFile, NamesAreFoundWithoutCase)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  EXPECT_EQ(shape->findName("MOUNT0"), shape->findName("mount0"));
  EXPECT_EQ(shape->findNode("Eye"), 2);
  EXPECT_EQ(shape->findNode("nothing"), -1);
  // The argument is an index into the names, not into the sequences, and -1 gives a duration of 0
  // instead of an access out of range.
  EXPECT_EQ(shape->getSequenceDuration(shape->findName("spin")), shape->sequences[0].duration);
  EXPECT_EQ(shape->getSequenceDuration(-1), 0.0f);
}

} // namespace

namespace {

// A glTF as any modelling program writes it: one mesh node, no level names.
const char *const kPlainModel =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"Thing","mesh":0}],)"
    R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"buffers":[{"byteLength":44,)"
    R"("uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAQEAAAIA/AAABAAIAAAA="}],)"
    R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[2,3,1]},)"
    R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";

// The same triangle with one corner five billion units out: a mesh radius
// the file's integer word cannot hold.
const char *const kFarModel =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"Thing","mesh":0}],)"
    R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"buffers":[{"byteLength":44,)"
    R"("uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAA+QKVTwAAAAAAAAAAAAAAAAAAQEAAAIA/AAABAAIAAAA="}],)"
    R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[5e9,3,1]},)"
    R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";

} // namespace

// Bounds the file cannot hold: kvshape says why and leaves no file (nor
// touches one already there).
TEST_F(ShapeFile, KvshapeRefusesBoundsItCannotStoreWithAReasonAndNoFile)
{
  {
    // The inner block closes the stream, so the model is fully on disk when kvshape starts.
    std::ofstream out("far.gltf");
    out << kFarModel;
  }
  // A file left by an earlier run would make the check for its absence below fail.
  std::filesystem::remove("shapes/far.dts");
  // Error output goes to the same text file, so the reason is found whichever stream kvshape
  // prints it to.
  const std::string command = std::string(KV_KVSHAPE_EXE) + " far.gltf -o shapes/far.dts > kvshape-far.txt 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  std::ifstream in("kvshape-far.txt");
  // The extra parentheses keep the compiler from reading this line as a function declaration.
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("not a finite number that the file can hold"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists("shapes/far.dts"));
  EXPECT_FALSE(std::filesystem::exists("shapes/far.dts.tmp"));
}

// A model that names no detail level gets one visible level and a collision
// box over its bounds, named so that loading it complains of nothing.
TEST_F(ShapeFile, APlainModelGetsOneVisibleLevelAndACollisionBox)
{
  {
    std::ofstream out("plain.gltf");
    out << kPlainModel;
  }
  const std::string command = std::string(KV_KVSHAPE_EXE) + " plain.gltf -o shapes/plain.dts > kvshape.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Recording starts before the load and lasts past the instance below, so a complaint from either
  // step is caught.
  ConsoleRecorder console;
  Resource<TSShape> shape = load("shapes/plain.dts");
  ASSERT_TRUE(shape.isValid());
  const TSShape &s = *shape;
  ASSERT_EQ(s.details.size(), 2);
  EXPECT_GT(s.details[0].size, 0.0f);
  EXPECT_EQ(s.findDetail("Collision-1"), 1);
  ASSERT_EQ(s.objects.size(), 2);
  EXPECT_STREQ(s.getName(s.objects[0].nameIndex), "Thing");
  EXPECT_STREQ(s.getName(s.objects[1].nameIndex), "Col");
  const TSMesh *box = s.meshes[s.objects[1].startMeshIndex + 1];
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getNumPolys(), 12);
  // glTF's (x, y, z) is the engine's (-x, z, y).
  EXPECT_NEAR((box->bounds.min - Point3F(-2, 0, 0)).len(), 0, 1e-5f);
  // The triangle spans x 0 to 2, y 0 to 3 and z 0 to 1 in glTF. Negating x gives -2 to 0, and
  // swapping the other two gives y 0 to 1 and z 0 to 3.
  EXPECT_NEAR((box->bounds.max - Point3F(0, 1, 3)).len(), 0, 1e-5f);
  TSShapeInstance instance(shape, false);
  EXPECT_FALSE(complained(console, "Collision mesh names")) << "no complaint about collision names";
}

// The made shapes, loaded as the demo loads them, name their collision
// meshes as the loader expects.
TEST_F(ShapeFile, TheMadeShapesRaiseNoCollisionNameComplaint)
{
  for (const char *path : {"shapes/box/box.dts", "shapes/house/house.dts", "shapes/tree/tree.dts",
                           "shapes/cliff/wedge.dts"}) {
    SCOPED_TRACE(path);
    ConsoleRecorder console;
    Resource<TSShape> shape = load(path);
    ASSERT_TRUE(shape.isValid());
    // Built for its constructor alone: the recorder covers what that logs as well as what the load
    // logs.
    TSShapeInstance instance(shape, false);
    EXPECT_FALSE(complained(console, "Collision mesh names"));
  }
}
