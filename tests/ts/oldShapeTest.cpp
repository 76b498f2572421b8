// Shape files of versions 18 and below (written by our own old-form
// writer from the made shapes) read back as the shapes they came from:
// counts, nodes, details, meshes, sequences in motion, old skins turned into
// objects, the old material rule; damaged ones are refused by name.
#include <cstring>
#include <fstream>

#include "collision/concretePolyList.h"
#include "oldShapeWriter.h"
#include "tsTestUtil.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

using namespace tstest;

namespace {

// The tests write a made shape in an old form, read it back and compare it with its source.
// oldBytes() makes the bytes in memory; they go straight to readShape(), or through loadBytes() to
// a file and the resource manager where an instance needs a Resource. Poses are compared as well
// as stored values, so that wrong key-frame data shows up in motion.
class OldShape : public ShapeTest {};

std::vector<U8> oldBytes(const TSShape &shape, S32 version, S32 exporter = 116, bool skinsApart = false)
{
  // The 1 MiB is working room. It is cut to the stream position afterwards, so that a reader meets
  // the real end of the data and not a tail of zeros. A failed write is reported, but the function
  // still returns.
  std::vector<U8> buffer(1 << 20);
  MemStream stream(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(OldShapeWriter(shape, stream, version, exporter, skinsApart).write());
  buffer.resize(stream.getPosition());
  return buffer;
}

// The bytes as a shape file below "shapes", loaded as the game loads shapes.
Resource<TSShape> loadBytes(const std::vector<U8> &bytes, const std::string &path)
{
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded. The mod paths are set once the file exists.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
  const char *paths[] = {"shapes"};
  ResourceManager->setModPaths(1, paths);
  return Resource<TSShape>(ResourceManager->load(path.c_str()));
}

// Node transforms of both shapes with the sequence at the position.
void expectSamePose(const Resource<TSShape> &a, const Resource<TSShape> &b, const char *sequence, F32 pos)
{
  SCOPED_TRACE(sequence);
  TSShapeInstance ia(a, false);
  TSShapeInstance ib(b, false);
  TSThread *ta = ia.addThread(), *tb = ib.addThread();
  ia.setSequence(ta, a->findSequence(sequence), pos);
  ib.setSequence(tb, b->findSequence(sequence), pos);
  ia.animate(0);
  ib.animate(0);
  // The counts must agree before one index runs through both lists. A failed ASSERT leaves only
  // this function, so the calling test goes on.
  ASSERT_EQ(ia.mNodeTransforms.size(), ib.mNodeTransforms.size());
  for (S32 n = 0; n < ia.mNodeTransforms.size(); n++)
    for (S32 i = 0; i < 16; i++)
      EXPECT_NEAR(ia.mNodeTransforms[n].m[i], ib.mNodeTransforms[n].m[i], 1e-5f) << "node " << n;
}

TEST_F(OldShape, OldVersionsReadAsTheShapeTheyWereWrittenFrom)
{
  Resource<TSShape> box = load("shapes/box/box.dts");
  ASSERT_TRUE(box.isValid());
  const TSShape &s = *box;
  // 18: 16-bit primitives; 17: 32-bit ones; 16: key-frame table; 15: mesh index list.
  for (S32 version : {18, 17, 16, 15}) {
    SCOPED_TRACE(version);
    ConsoleRecorder capture;
    // Each version has a path of its own, so a load cannot return the shape of an earlier round.
    Resource<TSShape> oldShape = loadBytes(oldBytes(s, version), "shapes/box/old" + std::to_string(version) + ".dts");
    ASSERT_TRUE(oldShape.isValid());
    TSShape *old = oldShape;
    EXPECT_EQ(old->readVersion, version);
    EXPECT_EQ(old->exporterVersion, 116);
    ASSERT_EQ(old->nodes.size(), s.nodes.size());
    ASSERT_EQ(old->objects.size(), s.objects.size());
    ASSERT_EQ(old->details.size(), s.details.size());
    ASSERT_EQ(old->meshes.size(), s.meshes.size());
    ASSERT_EQ(old->sequences.size(), s.sequences.size());
    ASSERT_EQ(old->names.size(), s.names.size());
    for (S32 n = 0; n < s.nodes.size(); n++) {
      EXPECT_EQ(old->nodes[n].nameIndex, s.nodes[n].nameIndex);
      EXPECT_EQ(old->nodes[n].parentIndex, s.nodes[n].parentIndex);
      EXPECT_EQ(old->nodes[n].firstChild, s.nodes[n].firstChild);
      EXPECT_EQ(old->nodes[n].nextSibling, s.nodes[n].nextSibling);
      EXPECT_EQ(old->defaultTranslations[n], s.defaultTranslations[n]);
    }
    EXPECT_EQ(old->subShapeNumObjects[0], s.subShapeNumObjects[0]);
    EXPECT_EQ(old->subShapeNumNodes[0], s.subShapeNumNodes[0]);
    for (S32 d = 0; d < s.details.size(); d++) {
      EXPECT_STREQ(old->getName(old->details[d].nameIndex), s.getName(s.details[d].nameIndex));
      EXPECT_EQ(old->details[d].size, s.details[d].size);
      EXPECT_EQ(old->details[d].objectDetailNum, s.details[d].objectDetailNum);
      EXPECT_EQ(old->details[d].polyCount, s.details[d].polyCount);
      // Expected as a fixed -1 and not as the box's own value, unlike the detail fields above.
      EXPECT_EQ(old->details[d].averageError, -1.0f);
    }
    EXPECT_EQ(old->smallestVisibleDL, 1); // sizes 64, 16, -1
    EXPECT_EQ(old->smallestVisibleSize, 16.0f);
    for (S32 m = 0; m < s.meshes.size(); m++) {
      SCOPED_TRACE(m);
      // A mesh slot may be null and must stay null at the same index, because objects refer to
      // their meshes by index.
      ASSERT_EQ(old->meshes[m] != nullptr, s.meshes[m] != nullptr);
      if (!s.meshes[m])
        continue;
      const TSMesh &a = *s.meshes[m], &b = *old->meshes[m];
      ASSERT_EQ(b.verts.size(), a.verts.size());
      EXPECT_EQ(std::memcmp(b.verts.address(), a.verts.address(), sizeof(Point3F) * size_t(a.verts.size())), 0);
      EXPECT_EQ(b.getNumPolys(), a.getNumPolys());
      EXPECT_EQ(b.bounds.min, a.bounds.min); // recomputed from the vertices
      EXPECT_EQ(b.bounds.max, a.bounds.max);
    }
    for (S32 q = 0; q < s.sequences.size(); q++) {
      EXPECT_STREQ(old->getName(old->sequences[q].nameIndex), s.getName(s.sequences[q].nameIndex));
      EXPECT_EQ(old->sequences[q].numKeyframes, s.sequences[q].numKeyframes);
      EXPECT_EQ(old->sequences[q].flags, s.sequences[q].flags);
    }
    EXPECT_EQ(old->materialList->getFlags(0), s.materialList->getFlags(0));
    // The message is evaluated only when the check fails, and then the list has a first entry.
    EXPECT_TRUE(complaints(capture).empty()) << complaints(capture).front();
    expectSamePose(box, oldShape, "spin", 0.3f);
    expectSamePose(box, oldShape, "LIFT", 0.6f);
  }
}

TEST_F(OldShape, OldExportersGiveTranslucentMaterialsAClearBorder)
{
  Resource<TSShape> box = load("shapes/box/box.dts");
  ASSERT_TRUE(box.isValid());
  // The writer marks material 0 translucent without wrap for exporters below 116.
  for (S32 exporter : {115, 116}) {
    SCOPED_TRACE(exporter);
    TSShape *old = readShape(oldBytes(*box, 18, exporter));
    ASSERT_NE(old, nullptr);
    // For 115 the flags must match exactly: the translucent bit comes from the writer and the
    // clear border from the reader. For 116 the material keeps the box's own flags.
    const U32 expected = exporter < 116 ? U32(TSMaterialList::Translucent | TSMaterialList::ZeroBorderMipMap)
                                        : box->materialList->getFlags(0);
    EXPECT_EQ(old->materialList->getFlags(0), expected);
    delete old;
  }
}

TEST_F(OldShape, OldSkinsBecomeObjectsThatPoseLikeTheOriginal)
{
  Resource<TSShape> character = load("shapes/character/character.dts");
  ASSERT_TRUE(character.isValid());
  ConsoleRecorder capture;
  Resource<TSShape> converted = loadBytes(oldBytes(*character, 18, 116, true), "shapes/character/old.dts");
  ASSERT_TRUE(converted.isValid()) << (complaints(capture).empty() ? "" : complaints(capture).front());
  TSShape *old = converted;
  ASSERT_EQ(old->objects.size(), 1);
  // The object made for the skin hangs on no node, since the vertices of a skin follow the nodes
  // they are weighted to.
  EXPECT_EQ(old->objects[0].nodeIndex, -1);
  EXPECT_EQ(old->objects[0].nameIndex, 0);
  EXPECT_EQ(old->subShapeNumObjects[0], 1);
  ASSERT_EQ(old->objects[0].numMeshes, 1);
  const TSMesh *skin = old->meshes[old->objects[0].startMeshIndex];
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->getMeshType(), U32(TSMesh::SkinMeshType));
  EXPECT_EQ(old->objectStates.size(), character->objectStates.size());
  EXPECT_EQ(old->objectStates[0].vis, 1.0f);
  // The sequence's states start one later than in the character, behind the state at index 0,
  // though the total number of states is the same.
  EXPECT_EQ(old->sequences[0].baseObjectState, character->sequences[0].baseObjectState + 1);
  EXPECT_EQ(old->details[0].polyCount, character->details[0].polyCount);

  // The walk poses both alike: the same polygons.
  auto pose = [](const Resource<TSShape> &shape, ConcretePolyList &list) {
    // The instance ends with the lambda. By then buildPolyList() has put the posed polygons into
    // the caller's list, so the two lists can be compared without it.
    TSShapeInstance instance(shape, false);
    TSThread *walk = instance.addThread();
    instance.setSequence(walk, shape->findSequence("walk"), 0.3f);
    instance.animate(0);
    MatrixF identity(true);
    list.setTransform(&identity, Point3F(1, 1, 1));
    instance.buildPolyList(&list, 0);
  };
  ConcretePolyList a, b;
  pose(character, a);
  pose(converted, b);
  ASSERT_EQ(a.mVertexList.size(), b.mVertexList.size());
  // Two empty lists would also agree, so there must be something to compare. The loop below pairs
  // vertices by index, so their order has to match too.
  ASSERT_GT(a.mVertexList.size(), 0u);
  for (S32 i = 0; i < a.mVertexList.size(); i++)
    EXPECT_LT((a.mVertexList[i] - b.mVertexList[i]).len(), 1e-5f);
}

TEST_F(OldShape, OldSequenceFilesImportSequencesThatPoseLikeTheOriginals)
{
  Resource<TSShape> box = load("shapes/box/box.dts");
  ASSERT_TRUE(box.isValid());
  // 21: one pool of states after the pose; 16: frame order behind a key-frame table.
  for (S32 version : {21, 16}) {
    SCOPED_TRACE(version);
    std::vector<U8> file(1 << 16);
    MemStream out(U32(file.size()), file.data());
    ASSERT_TRUE(OldShapeWriter(*box, out, version, 0, false).writeSequenceFile());
    file.resize(out.getPosition());

    // A copy of the box under another name takes the import, which leaves the box itself unchanged
    // as the reference.
    Resource<TSShape> target = loadBytes(readBytes(shapeFile("box/box.dts")), "shapes/box/target" + std::to_string(version) + ".dts");
    ASSERT_TRUE(target.isValid());
    const S32 own = target->sequences.size(), rotations = target->nodeRotations.size();
    MemStream in(U32(file.size()), file.data(), true, false);
    ConsoleRecorder capture;
    ASSERT_TRUE(target->importSequences(in)) << (complaints(capture).empty() ? "" : complaints(capture).front());
    // The file holds each of the box's sequences, so the count doubles and the copy of sequence q
    // stands at own + q. With two of its own, sequence 0 is found again at 2.
    ASSERT_EQ(target->sequences.size(), own * 2);
    EXPECT_GE(target->sequences[own].baseRotation, rotations);
    for (S32 q = 0; q < own; q++) {
      SCOPED_TRACE(q);
      const TSShape::Sequence &a = box->sequences[q], &b = target->sequences[own + q];
      EXPECT_EQ(b.numKeyframes, a.numKeyframes);
      // Imported flags may carry further bits, so they are masked to these two. The box's flags
      // are taken whole, so the check also needs them to hold no other bit.
      EXPECT_EQ(b.flags & (TSShape::Sequence::Cyclic | TSShape::Sequence::Blend), a.flags);
      // The imported copy poses the lid as the shape's own sequence does.
      TSShapeInstance ia(box, false), ib(target, false);
      TSThread *ta = ia.addThread(), *tb = ib.addThread();
      ia.setSequence(ta, q, 0.3f);
      ib.setSequence(tb, own + q, 0.3f);
      ia.animate(0);
      ib.animate(0);
      for (S32 i = 0; i < 16; i++)
        EXPECT_NEAR(ia.mNodeTransforms[1].m[i], ib.mNodeTransforms[1].m[i], 1e-5f);
    }
  }
}

TEST_F(OldShape, DamagedOldFilesAreRefusedByName)
{
  Resource<TSShape> box = load("shapes/box/box.dts");
  ASSERT_TRUE(box.isValid());
  const std::vector<U8> bytes = oldBytes(*box, 18);
  // Cut anywhere: refused, never read past the end.
  for (size_t cut : {size_t(4), size_t(30), size_t(60), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    ConsoleRecorder capture;
    EXPECT_EQ(readShape(std::vector<U8>(bytes.begin(), bytes.begin() + long(cut))), nullptr);
    EXPECT_TRUE(complained(capture, "Error: bad shape file"));
  }
  // Counts the stream cannot hold: the node count (after 48 bytes), and a node's parent.
  struct Case {
    // The count fills bytes 48 to 51. The first node follows at 52 with its name index, which puts
    // its parent index at 56. 1 << 28 is more nodes than the data could hold, and -2 is a negative
    // count.
    size_t offset;
    S32 value;
  } cases[] = {{48, 1 << 28}, {48, -2}, {56, 7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<U8> bad = bytes;
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    EXPECT_EQ(readShape(bad), nullptr);
  }
  // Version 16: a key-frame end before its start (a negative frame count),
  // or far past the states there are.
  for (S32 shift : {-1000, -1, 1 << 20}) {
    SCOPED_TRACE(shift);
    std::vector<U8> file(1 << 20);
    MemStream stream(U32(file.size()), file.data());
    OldShapeWriter writer(*box, stream, 16, 116, false);
    // This must be set before write(). For -1 the sequence's own frame count is taken off as well:
    // with 5 key frames the shift is -6, which leaves 5 - 6 = -1 frames, just below zero. The
    // other two shifts are used as they are, far to either side.
    writer.firstSequenceEndShift = shift - (shift == -1 ? box->sequences[0].numKeyframes : 0);
    ASSERT_TRUE(writer.write());
    file.resize(stream.getPosition());
    ConsoleRecorder capture;
    EXPECT_EQ(readShape(file), nullptr);
    EXPECT_TRUE(complained(capture, "Error: bad shape file"));
  }

  // Through the resource manager the error names the file.
  std::vector<U8> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
  std::ofstream("shapes/box/old.dts", std::ios::binary).write(reinterpret_cast<char *>(cut.data()), long(cut.size()));
  const char *paths[] = {"shapes"};
  ResourceManager->setModPaths(1, paths);
  ConsoleRecorder capture;
  EXPECT_FALSE(load("shapes/box/old.dts").isValid());
  EXPECT_TRUE(complained(capture, "shapes/box/old.dts"));
}

} // namespace
