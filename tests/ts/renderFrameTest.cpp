// Shapes drawn in a real OpenGL window (Mesa's software renderer; SDL's
// offscreen driver, see CMakeLists.txt): the kvshape-made box with its lid
// posed by the "spin" sequence at a fixed time and the walking character,
// from a fixed camera, compared with a stored image within a tolerance; then
// the same box faded, fogged and photographed for a billboard, checked
// pixel by pixel against the plain drawing. Without a display the tests are
// skipped.
//
// The stored image is data/shape_frame_reference.png. To make it again
// (after a deliberate change to what the frame draws), from the build folder:
//   KV_TS_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/ts/test_ts --gtest_filter='ShapeFrame.*'
// which writes the frame over the stored image; check it by eye first.
#include <cstdlib>

#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "ts/tsLastDetail.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"
#include "support/glFrame.h"
#include "tsTestUtil.h"

using namespace tstest;

namespace {

constexpr S32 c_width = 800, c_height = 600;
// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of the pixels may differ (edges of the triangles).
constexpr S32 c_channelTolerance = 12;
constexpr F64 c_maxDiffering = 0.002;
const ColorI c_background(40, 60, 90);

ResourceInstance *readPng(Stream &stream) { return GBitmap::findLoader(".png")->create(stream); }

ColorI pixel(const GBitmap &bitmap, S32 x, S32 y)
{
  ColorI c;
  bitmap.getColor(U32(x), U32(y), c);
  return c;
}

class ShapeFrame : public ShapeTest {
protected:
  void SetUp() override
  {
    ShapeTest::SetUp();
    ResourceManager->registerExtension(".png", readPng);
    if (!glFrame::openWindow(c_width, c_height, "shape frame"))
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

  // The camera at (3.5, -5, 3) looking at (0, 0, 1.2), a 53 degree view.
  void beginFrame()
  {
    glViewport(0, 0, c_width, c_height);
    glClearColor(c_background.red / 255.0f, c_background.green / 255.0f, c_background.blue / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    dglSetViewport(RectI(0, 0, c_width, c_height));
    dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 100);
    glMatrixMode(GL_MODELVIEW);
    const Point3F eye(3.5f, -5, 3);
    Point3F y = Point3F(0, 0, 1.2f) - eye;
    y.normalize();
    Point3F x = mCross(y, Point3F(0, 0, 1));
    x.normalize();
    const Point3F z = mCross(x, y);
    MatrixF camera(true);
    camera.setColumn(0, x);
    camera.setColumn(1, y);
    camera.setColumn(2, z);
    camera.setPosition(eye);
    camera.inverse();
    dglLoadMatrix(&camera);
  }

  // Draws the instance placed at the position.
  void draw(TSShapeInstance &instance, const Point3F &at)
  {
    glPushMatrix();
    glTranslatef(at.x, at.y, at.z);
    instance.render();
    glPopMatrix();
  }

  // The box with its lid a quarter turn round (the spin sequence at 0.125).
  TSShapeInstance *posedBox(Resource<TSShape> &shape)
  {
    TSShapeInstance *box = new TSShapeInstance(shape, true);
    TSThread *spin = box->addThread();
    box->setSequence(spin, shape->findSequence("spin"), 0.125f);
    box->setCurrentDetail(0);
    box->animate();
    return box;
  }
};

TEST_F(ShapeFrame, MatchesTheStoredImage)
{
  Resource<TSShape> boxShape = load("shapes/box/box.dts");
  Resource<TSShape> characterShape = load("shapes/character/character.dts");
  ASSERT_TRUE(boxShape.isValid());
  ASSERT_TRUE(characterShape.isValid());
  TSShapeInstance *box = posedBox(boxShape);
  TSShapeInstance character(characterShape, true);
  TSThread *walk = character.addThread();
  character.setSequence(walk, characterShape->findSequence("walk"), 0.25f);
  character.setCurrentDetail(0);
  character.animate();

  beginFrame();
  draw(*box, Point3F(0, 0, 0));
  draw(character, Point3F(-1.5f, -2.0f, 0));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
  Video::swapBuffers();

  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TEST_DATA_DIR) + "/shape_frame_reference.png",
                                        "shape_frame.png", c_channelTolerance, c_maxDiffering, "KV_TS_WRITE_REFERENCE",
                                        &wrote));
  if (wrote) {
    delete frame;
    delete box;
    GTEST_SKIP();
  }
  delete frame;
  delete box;
}

// A decal over the box's first object, made in memory, goes through the
// writer and the reader: the read shape keeps the decal mesh, aims it at the
// object's mesh of the same detail and draws the material mapped by the
// decal's texgen planes over the box (a tiled copy of the box's texture).
TEST_F(ShapeFrame, ADecalDrawsOverItsObject)
{
  TSShape *made = readShape(readBytes(shapeFile("box/box.dts")));
  ASSERT_NE(made, nullptr);
  const TSShape::Object &object = made->objects[0];
  ASSERT_GT(object.numMeshes, 0);
  TSMesh *target = made->meshes[object.startMeshIndex];
  ASSERT_NE(target, nullptr);

  // The decal covers every primitive of the target with the first material,
  // its coordinates repeating three times across the box.
  std::vector<TSMesh::Primitive> primitives(target->primitives.begin(), target->primitives.end());
  for (TSMesh::Primitive &p : primitives)
    p.matIndex = (p.matIndex & TSMesh::Primitive::TypeMask) | TSMesh::Primitive::Indexed;
  std::vector<U16> indices(target->indices.begin(), target->indices.end());
  std::vector<S32> startPrimitive = {0};
  std::vector<Point4F> texgenS = {Point4F(3, 0, 0, 0)}, texgenT = {Point4F(0, 3, 3, 0)};
  TSDecalMesh decal;
  decal.primitives.set(primitives.data(), S32(primitives.size()));
  decal.indices.set(indices.data(), S32(indices.size()));
  decal.startPrimitive.set(startPrimitive.data(), 1);
  decal.texgenS.set(texgenS.data(), 1);
  decal.texgenT.set(texgenT.data(), 1);
  decal.materialIndex = 0;

  const S32 numMeshes = made->meshes.size();
  std::vector<TSMesh *> meshes(made->meshes.begin(), made->meshes.end());
  meshes.push_back(nullptr);
  made->adoptArray(made->meshes, meshes.data(), numMeshes + 1);
  made->decalMeshes.assign(size_t(numMeshes + 1), nullptr);
  made->decalMeshes[size_t(numMeshes)] = &decal;
  const TSShape::Decal record = {object.nameIndex, 1, numMeshes, 0, -1};
  made->adoptArray(made->decals, &record, 1);
  const TSShape::DecalState state = {0};
  made->adoptArray(made->decalStates, &state, 1);
  std::vector<S32> firstDecal(size_t(made->subShapeFirstDecal.size()), 1), numDecals(firstDecal.size(), 0);
  firstDecal[0] = 0, numDecals[0] = 1;
  made->adoptArray(made->subShapeFirstDecal, firstDecal.data(), S32(firstDecal.size()));
  made->adoptArray(made->subShapeNumDecals, numDecals.data(), S32(numDecals.size()));
  const std::vector<U8> bytes = writeShape(*made);
  made->decalMeshes.clear(); // the decal is the test's
  made->adoptArray(made->meshes, meshes.data(), numMeshes); // and so is the extra slot
  delete made;
  {
    FileStream out;
    ASSERT_TRUE(out.open("shapes/box/decalbox.dts", File::Write));
    ASSERT_TRUE(out.write(U32(bytes.size()), bytes.data()));
  }

  Resource<TSShape> plainShape = load("shapes/box/box.dts");
  Resource<TSShape> decalShape = load("shapes/box/decalbox.dts");
  ASSERT_TRUE(decalShape.isValid());
  ASSERT_EQ(decalShape->decals.size(), 1);
  ASSERT_EQ(decalShape->decalMeshes.size(), size_t(numMeshes + 1));
  TSDecalMesh *read = decalShape->decalMeshes[size_t(numMeshes)];
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->targetMesh, decalShape->meshes[decalShape->objects[0].startMeshIndex]);
  EXPECT_EQ(read->texgenT.size(), 1);

  auto frameOf = [&](Resource<TSShape> &shape) {
    TSShapeInstance *box = posedBox(shape);
    beginFrame();
    draw(*box, Point3F(0, 0, 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
    Video::swapBuffers();
    delete box;
    return frame;
  };
  GBitmap *plain = frameOf(plainShape);
  GBitmap *decorated = frameOf(decalShape);
  U32 changed = 0;
  for (S32 y = 0; y < c_height; y += 2)
    for (S32 x = 0; x < c_width; x += 2) {
      const ColorI a = pixel(*plain, x, y), b = pixel(*decorated, x, y);
      if (std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) > 30)
        changed++;
    }
  EXPECT_GT(changed, 500u) << "the decal shows over the box";
  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*decorated, std::string(KV_TEST_DATA_DIR) + "/shape_decal_reference.png",
                                        "shape_decal.png", c_channelTolerance, c_maxDiffering,
                                        "KV_TS_WRITE_REFERENCE", &wrote));
  delete plain;
  delete decorated;
  if (wrote)
    GTEST_SKIP();
}

// Where the plain box drawing shows the box: pixels away from its edges,
// found by comparing with the empty frame.
std::vector<std::pair<S32, S32>> boxPixels(const GBitmap &frame)
{
  std::vector<std::pair<S32, S32>> out;
  for (S32 y = 8; y < c_height - 8; y += 8)
    for (S32 x = 8; x < c_width - 8; x += 8) {
      bool inside = true;
      for (S32 dy = -4; dy <= 4 && inside; dy += 4)
        for (S32 dx = -4; dx <= 4 && inside; dx += 4) {
          const ColorI c = pixel(frame, x + dx, y + dy);
          inside = c.red != c_background.red || c.green != c_background.green || c.blue != c_background.blue;
        }
      if (inside)
        out.emplace_back(x, y);
    }
  return out;
}

TEST_F(ShapeFrame, FadeAndFogBlendWithTheBackground)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  // The coarser level: one closed box, so that with culling every pixel of
  // it is drawn once even when blended.
  TSShapeInstance *box = posedBox(shape);
  box->setCurrentDetail(1);
  beginFrame();
  draw(*box, Point3F(0, 0, 0));
  GBitmap *plain = glFrame::readBackBuffer(c_width, c_height);
  const std::vector<std::pair<S32, S32>> inside = boxPixels(*plain);
  ASSERT_GT(inside.size(), 100u);
  // The texture shows unchanged: its palette colours.
  const ColorI palette[] = {ColorI(200, 60, 40), ColorI(40, 160, 60), ColorI(50, 70, 200), ColorI(230, 210, 60)};
  for (const auto &p : inside) {
    const ColorI c = pixel(*plain, p.first, p.second);
    bool found = false;
    for (const ColorI &q : palette)
      found = found || (std::abs(c.red - q.red) <= 3 && std::abs(c.green - q.green) <= 3 &&
                        std::abs(c.blue - q.blue) <= 3);
    EXPECT_TRUE(found) << p.first << ", " << p.second << ": " << S32(c.red) << " " << S32(c.green) << " "
                       << S32(c.blue);
    if (!found)
      break;
  }

  const ColorF fogColour(0.9f, 0.8f, 0.7f, 1);
  struct Case {
    const char *name;
    F32 alpha, fog;
    bool passes; // multitexture switched off: the fog as a pass of its own
    F32 visible; // of every object
  };
  const Case cases[] = {
      {"half faded", 0.5f, 0, false, 1},
      {"the object half visible", 1, 0, false, 0.5f},
      {"fogged on a texture unit", 1, 0.5f, false, 1},
      {"fogged in a pass of its own", 1, 0.5f, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", c.passes);
    box->setAlphaAlways(c.alpha);
    box->setupFog(c.fog, fogColour);
    for (TSShapeInstance::MeshObjectInstance &object : box->mMeshObjects)
      object.visible = c.visible;
    beginFrame();
    draw(*box, Point3F(0, 0, 0));
    GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
    S32 bad = 0;
    for (const auto &p : inside) {
      const ColorI base = pixel(*plain, p.first, p.second), got = pixel(*frame, p.first, p.second);
      const ColorI bg = c_background;
      F32 want[3];
      const F32 b[3] = {F32(base.red), F32(base.green), F32(base.blue)};
      const F32 k[3] = {F32(bg.red), F32(bg.green), F32(bg.blue)};
      const F32 f[3] = {fogColour.red * 255, fogColour.green * 255, fogColour.blue * 255};
      const F32 a = c.alpha * c.visible;
      for (S32 i = 0; i < 3; i++)
        want[i] = (b[i] * (1 - c.fog) + f[i] * c.fog) * a + k[i] * (1 - a);
      if (std::abs(got.red - want[0]) > 6 || std::abs(got.green - want[1]) > 6 || std::abs(got.blue - want[2]) > 6) {
        if (bad++ < 3)
          ADD_FAILURE() << p.first << ", " << p.second << ": got " << S32(got.red) << " " << S32(got.green) << " "
                        << S32(got.blue) << ", want " << want[0] << " " << want[1] << " " << want[2];
      }
    }
    EXPECT_EQ(bad, 0);
    delete frame;
  }
  Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", false);
  box->setAlphaAlways(1);
  box->setupFog(0, fogColour);
  delete plain;
  delete box;
}

TEST_F(ShapeFrame, SnapshotsCoverTheShapeOnly)
{
  Resource<TSShape> shape = load("shapes/house/house.dts");
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance house(shape, true);
  house.setCurrentDetail(0);
  house.animate();
  // Seen from the front (the camera looks along +y).
  GBitmap *picture = house.renderSnapshotAtDetail(64, 64, false, MatrixF(true), 0, 1, true);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->getFormat(), GBitmap::FormatRGBA32);
  const U8 *corner = picture->getAddress(1, 1);
  EXPECT_EQ(corner[3], 0) << "outside the house nothing is covered";
  EXPECT_EQ(corner[0], 0);
  // The middle (rows count from the picture's bottom): the wall, opaque.
  const U8 *wall = picture->getAddress(32, 30);
  EXPECT_EQ(wall[3], 255);
  S32 covered = 0;
  for (U32 y = 0; y < 64; y++)
    for (U32 x = 0; x < 64; x++)
      covered += picture->getAddress(x, y)[3] > 128 ? 1 : 0;
  EXPECT_GT(covered, 64 * 64 / 5);
  EXPECT_LT(covered, 64 * 64 * 4 / 5);
  delete picture;
  // A window that cannot hold the picture gives none.
  EXPECT_EQ(house.renderSnapshot(4096, 4096, false, MatrixF(true), false), nullptr);
}

} // namespace
