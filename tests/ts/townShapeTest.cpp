// The town's shapes as kvshape makes them from content/shapes/town: each
// loads with its two visible detail levels (polygons at both), its
// collision level where it has one, the characters with the sequences the
// game plays, each of which moves the skeleton; and the whole set drawn in
// a real OpenGL window, compared with a stored image.
//
// The stored image is data/town_shapes_reference.png. To make it again,
// from the build folder:
//   KV_TS_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/ts/test_ts --gtest_filter='TownShapeFrame.*'
#include <cmath>

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "support/glFrame.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"
#include "tsTestUtil.h"

using namespace tstest;

namespace {

struct TownShape {
  const char *name;
  bool collision, character;
};

const TownShape c_shapes[] = {
    {"townHall", true, false},   {"house", true, false},      {"woodcutter", true, false},
    {"stonecutter", true, false}, {"storehouse", true, false}, {"farm", true, false},
    {"well", true, false},       {"road", false, false},      {"rail", false, false},
    {"pine", true, false},       {"oak", true, false},        {"rock", true, false},
    {"woodPile", true, false},   {"stonePile", true, false},  {"trainEngine", true, false},
    {"trainCar", true, false},   {"station", true, false},    {"banditTent", true, false},
    {"settler", false, true},    {"bandit", false, true},
};

const char *const c_sequences[] = {"ambient", "root", "run", "carryroot", "idle"};

std::string pathOf(const TownShape &s) { return std::string("shapes/town/") + s.name + ".dts"; }

// Polygons drawn at a detail level, over all objects.
S32 polysAt(const TSShape &shape, S32 dl)
{
  S32 polys = 0;
  const S32 slot = shape.details[dl].objectDetailNum;
  for (const TSShape::Object &o : shape.objects)
    if (slot < o.numMeshes && shape.meshes[o.startMeshIndex + slot])
      polys += shape.meshes[o.startMeshIndex + slot]->getNumPolys();
  return polys;
}

class TownShapes : public ShapeTest {};

TEST_F(TownShapes, EveryShapeLoadsWithItsDetailLevels)
{
  for (const TownShape &s : c_shapes) {
    SCOPED_TRACE(s.name);
    ConsoleRecorder capture;
    Resource<TSShape> shape = load(pathOf(s).c_str());
    ASSERT_TRUE(shape.isValid());
    EXPECT_TRUE(complaints(capture).empty()) << complaints(capture).front();
    const S32 full = shape->findDetail("detail-16"), far = shape->findDetail("detail-4");
    ASSERT_GE(full, 0);
    ASSERT_GE(far, 0);
    EXPECT_EQ(shape->details[full].size, 16.0f);
    EXPECT_EQ(shape->details[far].size, 4.0f);
    // The far level is a few blocks: fewer polygons than the full model.
    EXPECT_GT(polysAt(*shape, far), 0);
    EXPECT_GT(polysAt(*shape, full), polysAt(*shape, far));
    const S32 col = shape->findDetail("Collision-1");
    EXPECT_EQ(col >= 0, s.collision);
    if (col >= 0) {
      EXPECT_GT(polysAt(*shape, col), 0);
    }
    EXPECT_GT(shape->bounds.max.z - shape->bounds.min.z, 0.05f);
    EXPECT_EQ(shape->sequences.size() > 0, s.character);
  }
}

TEST_F(TownShapes, CharactersPlayEverySequenceTheGameAsksFor)
{
  for (const TownShape &s : c_shapes) {
    if (!s.character)
      continue;
    Resource<TSShape> shape = load(pathOf(s).c_str());
    ASSERT_TRUE(shape.isValid());
    for (const char *node : {"hip", "torso", "head", "armL", "armR", "legL", "legR", "mount0", "eye", "cam"})
      EXPECT_GE(shape->findNode(node), 0) << s.name << " " << node;
    for (const char *name : c_sequences) {
      SCOPED_TRACE(std::string(s.name) + " " + name);
      const S32 seq = shape->findSequence(name);
      ASSERT_GE(seq, 0);
      EXPECT_TRUE(shape->sequences[seq].isCyclic());
      EXPECT_GT(shape->sequences[seq].duration, 0.0f);
      // Some node of the skeleton is somewhere else a quarter of the way in.
      TSShapeInstance instance(shape, false);
      TSThread *thread = instance.addThread();
      instance.setSequence(thread, seq, 0.0f);
      instance.animate(0);
      const Vector<MatrixF> start = instance.mNodeTransforms;
      instance.setSequence(thread, seq, 0.25f);
      instance.animate(0);
      F32 moved = 0.0f;
      for (S32 n = 0; n < start.size(); n++)
        for (S32 i = 0; i < 16; i++)
          moved = std::max(moved, std::fabs(instance.mNodeTransforms[n].m[i] - start[n].m[i]));
      EXPECT_GT(moved, 0.01f);
    }
  }
}

constexpr S32 c_width = 800, c_height = 600;
constexpr S32 c_channelTolerance = 12;
constexpr F64 c_maxDiffering = 0.004;

ResourceInstance *readPng(Stream &stream) { return GBitmap::findLoader(".png")->create(stream); }

class TownShapeFrame : public ShapeTest {
protected:
  void SetUp() override
  {
    ShapeTest::SetUp();
    ResourceManager->registerExtension(".png", readPng);
    if (!glFrame::openWindow(c_width, c_height, "town shapes"))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    TextureManager::create();
    TSShapeInstance::consoleInit();
  }
  void TearDown() override
  {
    TSShapeInstance::destroyStatics();
    if (TextureManager::isCreated())
      TextureManager::destroy();
    glFrame::closeWindow();
    ShapeTest::TearDown();
  }
};

// The set in five rows of four, 12 apart, from a town camera high in the
// south, turned to face it; the characters in their run a quarter of the way in.
TEST_F(TownShapeFrame, TheSetMatchesTheStoredImage)
{
  glViewport(0, 0, c_width, c_height);
  glClearColor(0.25f, 0.35f, 0.2f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  dglSetViewport(RectI(0, 0, c_width, c_height));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 400);
  glMatrixMode(GL_MODELVIEW);
  const Point3F eye(16, -19, 27), target(16, 20, 0);
  Point3F y = target - eye;
  y.normalize();
  Point3F x = mCross(y, Point3F(0, 0, 1));
  x.normalize();
  MatrixF camera(true);
  camera.setColumn(0, x);
  camera.setColumn(1, y);
  camera.setColumn(2, mCross(x, y));
  camera.setPosition(eye);
  camera.inverse();
  dglLoadMatrix(&camera);

  S32 i = 0;
  for (const TownShape &s : c_shapes) {
    Resource<TSShape> shape = load(pathOf(s).c_str());
    ASSERT_TRUE(shape.isValid()) << s.name;
    TSShapeInstance instance(shape, true);
    if (s.character) {
      TSThread *run = instance.addThread();
      instance.setSequence(run, shape->findSequence("run"), 0.25f);
    }
    instance.setCurrentDetail(0);
    instance.animate();
    glPushMatrix();
    glTranslatef(F32(i % 4) * 12.0f, F32(i / 4) * 12.0f, 0);
    glRotatef(180, 0, 0, 1); // fronts to the camera
    if (s.character)
      glScalef(2, 2, 2); // small beside the buildings: drawn twice the size to show their parts
    instance.render();
    glPopMatrix();
    i++;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
  Video::swapBuffers();
  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TEST_DATA_DIR) + "/town_shapes_reference.png",
                                        "town_shapes.png", c_channelTolerance, c_maxDiffering,
                                        "KV_TS_WRITE_REFERENCE", &wrote));
  delete frame;
  if (wrote)
    GTEST_SKIP();
}

} // namespace
