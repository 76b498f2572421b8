// The shape constructor data block: sequences imported once per shape, a
// missing file reported and retried without importing the others again,
// and the hand-over to the client side with folder-relative entries.
#include "tsTestUtil.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "ts/tsShapeConstructor.h"

using namespace tstest;

namespace {

class Constructor : public ShapeTest {};

TEST_F(Constructor, ImportsEachSequenceOnceAndNamesTheAlias)
{
  TSShapeConstructor ctor;
  ctor.mBaseShape = StringTable->insert("shapes/character/character.dts");
  ctor.mSequence[0] = StringTable->insert("shapes/character/walk.dsq \t run");
  ctor.mSequence[1] = StringTable->insert("shapes/character/missing.dsq");
  ctor.mSequence[3] = StringTable->insert("shapes/character/walk.dsq"); // after the first unset entry: not read
  char error[256] = "";
  EXPECT_FALSE(ctor.preload(true, error));
  EXPECT_STREQ(error, "Missing sequence shapes/character/missing.dsq for shapes/character/character.dts");
  const TSShape &shape = *ctor.getShape();
  ASSERT_EQ(shape.sequences.size(), 2);
  EXPECT_STREQ(shape.getName(shape.sequences[1].nameIndex), "run");
  EXPECT_FALSE(shape.sequencesConstructed);
  // The retry finds the file still missing and adds nothing twice.
  EXPECT_FALSE(ctor.preload(true, error));
  EXPECT_EQ(shape.sequences.size(), 2);
  // Without the missing entry the shape is constructed; a second constructor
  // of the same file imports nothing more.
  ctor.mSequence[1] = nullptr;
  EXPECT_TRUE(ctor.preload(true, error));
  EXPECT_TRUE(shape.sequencesConstructed);
  TSShapeConstructor other;
  other.mBaseShape = ctor.mBaseShape;
  other.mSequence[0] = ctor.mSequence[0];
  EXPECT_TRUE(other.preload(true, error));
  EXPECT_EQ(shape.sequences.size(), 2);
}

TEST_F(Constructor, AFailedImportIsReportedAndRolledBack)
{
  std::vector<U8> walk = readBytes(shapeFile("character/walk.dsq"));
  std::ofstream("shapes/character/cut.dsq", std::ios::binary).write(reinterpret_cast<char *>(walk.data()), 40);
  const char *paths[] = {"shapes"};
  ResourceManager->setModPaths(1, paths);
  TSShapeConstructor ctor;
  ctor.mBaseShape = StringTable->insert("shapes/character/character.dts");
  ctor.mSequence[0] = StringTable->insert("shapes/character/cut.dsq");
  char error[256] = "";
  ConsoleRecorder capture;
  EXPECT_FALSE(ctor.preload(true, error));
  EXPECT_STREQ(error, "Load sequence shapes/character/cut.dsq failed for shapes/character/character.dts");
  EXPECT_EQ(ctor.getShape()->sequences.size(), 1);
}

TEST_F(Constructor, EntriesTravelRelativeToTheShapesFolder)
{
  TSShapeConstructor server, client;
  server.mBaseShape = StringTable->insert("shapes/hero/hero.dts");
  server.mSequence[0] = StringTable->insert("shapes/hero/walk.seq run");
  server.mSequence[2] = StringTable->insert("other/jump.seq");
  U8 buffer[2000] = {};
  BitStream out(buffer, sizeof(buffer));
  server.packData(&out);
  BitStream in(buffer, sizeof(buffer));
  client.unpackData(&in);
  EXPECT_STREQ(client.mBaseShape, "shapes/hero/hero.dts");
  EXPECT_STREQ(client.mSequence[0], "shapes/hero/walk.seq run");
  EXPECT_STREQ(client.mSequence[1], "other/jump.seq");
  EXPECT_EQ(client.mSequence[2], nullptr);
}

} // namespace
