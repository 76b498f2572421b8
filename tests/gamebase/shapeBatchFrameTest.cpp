// The shape batch in a real OpenGL window (Mesa's software renderer, SDL's
// offscreen driver): houses made by kvshape stand as StaticShapes, turned
// and scaled, some deep in the sky's fog, ghosted to a local client and
// drawn through SceneGraph::renderScene. Each view is drawn with the batch
// and with every house drawn on its own; the two frames must match, also
// when houses move, turn, grow, are lit or fogged otherwise or go between
// frames (what the batch keeps from the last frame must follow). Without a
// display the test is skipped.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/gameConnection.h"
#include "game/shapeBatch.h"
#include "game/staticShape.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "sceneGraph/sceneGraph.h"
#include "support/glFrame.h"
#include "shapeFrameFixture.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;
constexpr S32 c_houses = 9;

class ShapeBatchFrame : public ShapeFrameTest {
protected:
  ShapeBatchFrame() : ShapeFrameTest("shapebatch", c_width, c_height) {}

  void TearDown() override
  {
    ShapeBatch::setEnabled(true);
    ShapeFrameTest::TearDown();
  }

  // The client's copy of House<i>, or null while it has none.
  StaticShape *clientHouse(S32 i)
  {
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    NetObject *object = dynamic_cast<NetObject *>(Sim::findObject(("House" + std::to_string(i)).c_str()));
    const S32 index = object ? server->getGhostIndex(object) : -1;
    return index >= 0 ? dynamic_cast<StaticShape *>(client->resolveGhost(index)) : nullptr;
  }

  // Nine houses in a row along y, each turned its own way; the fourth
  // stretched unevenly, the last ones past the fog distance.
  bool buildScene()
  {
    eval("new Sky() { visibleDistance = 120; fogDistance = 40; fogColor = \"0.6 0.7 0.9 1\"; };");
    eval("datablock StaticShapeData(HouseData) { shapeFile = \"shapes/house/house.dts\"; };");
    for (S32 i = 0; i < c_houses; ++i) {
      const std::string scale = i == 3 ? "1.5 0.7 1.2" : "1 1 1";
      eval(("new StaticShape(House" + std::to_string(i) + ") { dataBlock = HouseData; position = \"" +
            std::to_string((i % 3) * 9 - 9) + " " + std::to_string(i * 12) + " 0\"; rotation = \"0 0 1 " +
            std::to_string(i * 37) + "\"; scale = \"" + scale + "\"; };"));
    }
    StaticShape *first = dynamic_cast<StaticShape *>(Sim::findObject("House0"));
    EXPECT_NE(first, nullptr);
    if (!first)
      return false;
    connectLocal();
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    server->setScopeObject(first);
    server->activateGhosting();
    auto houses = [&] {
      S32 n = 0;
      for (S32 i = 0; i < c_houses; ++i) {
        const S32 index = server->getGhostIndex(dynamic_cast<NetObject *>(Sim::findObject(("House" + std::to_string(i)).c_str())));
        n += index >= 0 && client->resolveGhost(index) ? 1 : 0;
      }
      return n;
    };
    for (U32 i = 0; i < 300 && houses() < c_houses; ++i)
      frame(32);
    for (U32 i = 0; i < 10; ++i)
      frame(32); // the sky follows
    EXPECT_EQ(houses(), c_houses);
    return houses() == c_houses;
  }

  // The scene from the camera at `eye` turned by the Euler angles.
  GBitmap *renderFrame(const Point3F &eye, const EulerF &turn)
  { return renderSceneFrom(eye, turn); }
};

TEST_F(ShapeBatchFrame, BatchedHousesLookAsHousesDrawnOneByOne)
{
  ASSERT_TRUE(buildScene());
  struct View {
    const char *name;
    Point3F eye;
    EulerF turn;
  };
  // Down the row from above its start (near houses plain, far ones fogged),
  // and straight down onto the first houses.
  const View views[] = {
      {"along the row", Point3F(0.0f, -14.0f, 9.0f), EulerF(0.35f, 0.0f, 0.0f)},
      {"from above", Point3F(0.0f, 12.0f, 40.0f), EulerF(1.5707964f, 0.0f, 0.0f)},
  };
  delete renderFrame(views[0].eye, views[0].turn); // the first frame puts the batch in place
  for (const View &view : views) {
    SCOPED_TRACE(view.name);
    const U32 before = ShapeBatch::instancesDrawn();
    ShapeBatch::setEnabled(true);
    GBitmap *batched = renderFrame(view.eye, view.turn);
    const U32 inBatch = ShapeBatch::instancesDrawn() - before;
    ShapeBatch::setEnabled(false);
    GBitmap *single = renderFrame(view.eye, view.turn);
    ASSERT_NE(batched, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_GE(inBatch, 3u) << "the houses in view wait in the batch";
    EXPECT_EQ(ShapeBatch::instancesDrawn() - before, inBatch) << "nothing waits while the batch is off";
    // The houses' own coincident faces may fight a little differently.
    EXPECT_LE(glFrame::differingShare(*single, *batched, 12), 0.002) << "share of the pixels that differ";
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "lighting is off after the frame";
    delete batched;
    delete single;
  }
}

// What the batch hands GL: the world-space vertex array and the triangles
// of each draw (the batch draws with its vertices in world space).
struct DrawLog {
  static inline const F32 *vertices = nullptr;
  static inline std::vector<std::vector<U32>> draws;
  static void GLAPIENTRY vertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *pointer)
  {
    vertices = size == 3 && type == GL_FLOAT && stride == 0 ? static_cast<const F32 *>(pointer) : nullptr;
    gGL.glVertexPointer_.real(size, type, stride, pointer);
  }
  static void GLAPIENTRY drawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices)
  {
    if (mode == GL_TRIANGLES && type == GL_UNSIGNED_INT && vertices) {
      const U32 *in = static_cast<const U32 *>(indices);
      draws.emplace_back(in, in + count);
    }
    gGL.glDrawElements_.real(mode, count, type, indices);
  }
};

// Looking down the row from either end, each draw of the batch takes the
// houses nearest the camera first (each triangle belongs to the house whose
// spot is nearest its first corner), so the depth test spares the pixels of
// the ones behind; the frame still matches the houses drawn one by one.
TEST_F(ShapeBatchFrame, HousesAreDrawnNearestFirst)
{
  ASSERT_TRUE(buildScene());
  struct View {
    const char *name;
    Point3F eye;
    EulerF turn;
  };
  const View views[] = {
      {"from the row's start", Point3F(0.0f, -14.0f, 9.0f), EulerF(0.35f, 0.0f, 0.0f)},
      {"from the row's end", Point3F(0.0f, 110.0f, 9.0f), EulerF(0.35f, 0.0f, 3.1415927f)},
  };
  auto spot = [](S32 i) { return Point3F(F32((i % 3) * 9 - 9), F32(i * 12), 0.0f); };
  for (const View &view : views) {
    SCOPED_TRACE(view.name);
    delete renderFrame(view.eye, view.turn);
    DrawLog::draws.clear();
    gGL.glVertexPointer_.active = DrawLog::vertexPointer;
    gGL.glDrawElements_.active = DrawLog::drawElements;
    GBitmap *batched = renderFrame(view.eye, view.turn);
    // The arrays are read here, while the batch still holds them.
    std::vector<std::vector<S32>> houseOrder;
    const F32 *vertices = DrawLog::vertices;
    for (const std::vector<U32> &draw : DrawLog::draws) {
      std::vector<S32> order;
      for (size_t t = 0; t + 2 < draw.size(); t += 3) {
        const F32 *v = vertices + 3 * draw[t];
        const Point3F corner(v[0], v[1], v[2]);
        S32 nearest = 0;
        for (S32 i = 1; i < c_houses; ++i)
          if ((spot(i) - corner).lenSquared() < (spot(nearest) - corner).lenSquared())
            nearest = i;
        if (order.empty() || order.back() != nearest)
          order.push_back(nearest);
      }
      houseOrder.push_back(order);
    }
    gGL.glVertexPointer_.active = gGL.glVertexPointer_.real;
    gGL.glDrawElements_.active = gGL.glDrawElements_.real;
    ShapeBatch::setEnabled(false);
    GBitmap *single = renderFrame(view.eye, view.turn);
    ShapeBatch::setEnabled(true);
    ASSERT_NE(batched, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_LE(glFrame::differingShare(*single, *batched, 12), 0.002) << "share of the pixels that differ";
    delete batched;
    delete single;
    size_t longest = 0;
    for (const std::vector<S32> &order : houseOrder) {
      longest = std::max(longest, order.size());
      for (size_t k = 1; k < order.size(); ++k)
        EXPECT_LE((spot(order[k - 1]) - view.eye).len(), (spot(order[k]) - view.eye).len() + 0.01f)
            << "house " << order[k - 1] << " before house " << order[k];
    }
    EXPECT_GE(longest, 3u) << "a draw takes several houses";
  }
}

// The near houses drawn frame after frame, something about them changed
// before each: the batched frame must match the one drawn house by house
// every time, so nothing the batch kept from the frame before may show.
TEST_F(ShapeBatchFrame, KeptHousesFollowWhatChangesBetweenFrames)
{
  ASSERT_TRUE(buildScene());
  LightInfo sun;
  sun.mType = LightInfo::Vector;
  sun.mDirection.set(0.3f, 0.5f, -0.8f);
  sun.mColor.set(0.7f, 0.6f, 0.5f, 1.0f);
  sun.mAmbient.set(0.2f, 0.25f, 0.3f, 1.0f);
  putInSpecialSlot(1, &sun);
  const Point3F eye(0.0f, -14.0f, 9.0f), farEye(0.0f, -40.0f, 12.0f);
  const EulerF turn(0.35f, 0.0f, 0.0f), farTurn(0.25f, 0.0f, 0.0f);
  StaticShape *house = clientHouse(1);
  ASSERT_NE(house, nullptr);
  const MatrixF placed = house->getTransform();
  struct Step {
    const char *name;
    std::function<void()> change;
    bool far;
  };
  const Step steps[] = {
      {"as placed", [] {}, false},
      {"the same again", [] {}, false},
      {"moved", [&] {
         MatrixF m = placed;
         m.setColumn(3, placed.getPosition() + Point3F(3.0f, 2.0f, 0.0f));
         house->setTransform(m);
       }, false},
      {"turned", [&] {
         MatrixF m(EulerF(0.0f, 0.0f, 1.1f));
         m.setColumn(3, placed.getPosition());
         house->setTransform(m);
       }, false},
      {"grown unevenly", [&] { house->setScale(Point3F(1.4f, 0.8f, 1.6f)); }, false},
      {"lit from elsewhere", [&] {
         sun.mDirection.set(-0.7f, 0.2f, -0.4f);
         sun.mDirection.normalize();
       }, false},
      {"lit another colour", [&] {
         sun.mColor.set(0.2f, 0.8f, 0.3f, 1.0f);
         sun.mAmbient.set(0.4f, 0.1f, 0.1f, 1.0f);
       }, false},
      {"fogged more, from farther", [] {}, true},
      {"back as placed", [&] {
         house->setScale(Point3F(1.0f, 1.0f, 1.0f));
         house->setTransform(placed);
       }, false},
  };
  delete renderFrame(eye, turn); // the first frame puts the batch in place
  // Each frame drawn house by house, and whether the step changed it.
  GBitmap *last = nullptr;
  auto compare = [&](const char *name, bool far, bool changes) {
    SCOPED_TRACE(name);
    const Point3F &from = far ? farEye : eye;
    const EulerF &looking = far ? farTurn : turn;
    const U32 before = ShapeBatch::instancesDrawn();
    ShapeBatch::setEnabled(true);
    GBitmap *batched = renderFrame(from, looking);
    const U32 inBatch = ShapeBatch::instancesDrawn() - before;
    ShapeBatch::setEnabled(false);
    GBitmap *single = renderFrame(from, looking);
    ASSERT_NE(batched, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_GE(inBatch, 3u) << "the houses in view wait in the batch";
    EXPECT_LE(glFrame::differingShare(*single, *batched, 12), 0.002) << "share of the pixels that differ";
    if (last) {
      EXPECT_EQ(glFrame::differingShare(*last, *single, 12) > 0.002, changes) << "the step shows";
    }
    delete batched;
    delete last;
    last = single;
  };
  for (const Step &step : steps) {
    step.change();
    compare(step.name, step.far, std::string(step.name) != "the same again");
  }
  // A house that goes: its kept vertices go with it, the others still draw.
  GameConnection *client = GameConnection::getConnectionToServer();
  const S32 ghost = GameConnection::getLocalClientConnection()->getGhostIndex(
      dynamic_cast<NetObject *>(Sim::findObject("House1")));
  Sim::findObject("House1")->deleteObject();
  for (U32 i = 0; i < 300 && client->resolveGhost(ghost); ++i)
    frame(32);
  ASSERT_EQ(client->resolveGhost(ghost), nullptr);
  compare("one house gone", false, true);
  delete last;
}

// Houses of one shape queued and drawn in two flushes a frame, a few and
// then the rest (as when something drawn on its own comes between them):
// each group keeps its merged arrays from one frame to the next.
TEST_F(ShapeBatchFrame, GroupsOfOneShapeDrawnInTurnKeepTheirArrays)
{
  ASSERT_TRUE(buildScene());
  delete renderFrame(Point3F(0.0f, -14.0f, 9.0f), EulerF(0.35f, 0.0f, 0.0f)); // details chosen
  std::vector<StaticShape *> houses;
  for (S32 i = 0; i < c_houses; ++i) {
    houses.push_back(clientHouse(i));
    ASSERT_NE(houses.back(), nullptr);
    ASSERT_NE(houses.back()->getShapeInstance(), nullptr);
  }
  ShapeBatch::View view;
  view.frustum[0] = -0.1, view.frustum[1] = 0.1, view.frustum[2] = -0.075, view.frustum[3] = 0.075;
  view.nearPlane = 0.1, view.farPlane = 200.0;
  view.ortho = false;
  view.viewport = RectI(0, 0, c_width, c_height);
  view.modelview.identity();
  ShapeBatch::Light sun{Point3F(0.0f, 0.0f, 1.0f), {0.3f, 0.3f, 0.3f}, {0.6f, 0.6f, 0.6f}};
  ShapeBatch::install();
  struct Deferring {
    Deferring() { deferredDrawHooks().begin(); }
    ~Deferring() { deferredDrawHooks().end(); }
  } deferring;
  for (S32 round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const U32 rebuiltBefore = ShapeBatch::groupsRebuilt();
    for (const auto &[first, last] : {std::pair{0, 3}, std::pair{3, c_houses}}) {
      const U32 drawn = ShapeBatch::instancesDrawn();
      for (S32 i = first; i < last; ++i) {
        MatrixF toWorld = houses[size_t(i)]->getRenderTransform();
        toWorld.scale(houses[size_t(i)]->getScale());
        ASSERT_TRUE(ShapeBatch::add(*houses[size_t(i)]->getShapeInstance(), view, toWorld, &sun, 1, 0.0f, false));
      }
      ShapeBatch::flush();
      EXPECT_EQ(ShapeBatch::instancesDrawn() - drawn, U32(last - first));
    }
    if (round > 0) {
      EXPECT_EQ(ShapeBatch::groupsRebuilt() - rebuiltBefore, 0u) << "nothing changed: nothing is made anew";
    }
  }
}

} // namespace
