/*
 * Turns lists of image descriptions into render images and records what is drawn, so a test can
 * compare plain lists of names. An image carries the index of its description from prepRenderImage
 * through the state's sorting to renderObject, which looks the name up and appends it to gDrawLog.
 * The zone manager claims a run of zones when it enters a graph and gives it back on leaving. The
 * fixture brings up the sim before the graphs and takes its objects out of the scene before the
 * graphs go.
 */
#include "sceneTestUtil.h"

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "platform/platformGL.h"

std::vector<std::string> gDrawLog;

namespace {
// The console comes up once for the whole test binary.
class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
// The pointer is there for its initializer, which registers the environment before main runs;
// googletest then owns the object and deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);
} // namespace

IMPLEMENT_CONOBJECT(TestSceneObject);
IMPLEMENT_CONOBJECT(TestZoneManager);

TestSceneObject::TestSceneObject() { mTypeMask = 0x2000; }

void TestSceneObject::place(const Point3F &p, F32 h)
{
  mObjBox = Box3F(-h, -h, -h, h, h, h);
  MatrixF transform(true);
  transform.setPosition(p);
  setTransform(transform);
}

bool TestSceneObject::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // A second call with the same state and key files nothing, so the images are not doubled when
  // the object is reached again in one traversal.
  if (mLastRenderState == state && mLastStateKey == stateKey)
    return false;
  mLastRenderState = state;
  mLastStateKey = stateKey;
  // Counted before the visibility test below, so it also rises for an object that is then not
  // rendered.
  prepared++;
  if (!state->isObjectRendered(this))
    return false;
  for (size_t i = 0; i < images.size(); i++) {
    const ImageDesc &desc = images[i];
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = this;
    image->isTranslucent = desc.translucent;
    image->sortType = desc.sortType;
    image->textureSortKey = desc.textureKey;
    image->polyArea = desc.area;
    image->plane = desc.plane;
    for (S32 c = 0; c < 4; c++)
      image->poly[c] = desc.poly[c];
    image->tieBreaker = desc.tieBreaker;
    image->ownerIndex = S32(i);
    state->insertRenderImage(image);
  }
  return false;
}

void TestSceneObject::renderObject(SceneState *state, SceneRenderImage *image)
{
  gDrawLog.push_back(images[size_t(image->ownerIndex)].name);
  if (!drawsQuad)
    return;
  // A square facing the camera (along -y), fogged by its distance.
  const Point3F c = getPosition();
  // Half the square's side; place() makes the box symmetric, so one extent is enough.
  const F32 h = mObjBox.max.x;
  const F32 fog = state->computeFogFactor((c - state->getCameraPosition()).len(), c.z - state->getCameraPosition().z);
  const ColorF &f = state->getFogColor();
  glDisable(GL_TEXTURE_2D);
  if (image->isTranslucent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  }
  // A linear mix: fog 0 keeps the object's colour, 1 gives the fog colour, and alpha stays
  // unfogged.
  glColor4f(color.red * (1 - fog) + f.red * fog, color.green * (1 - fog) + f.green * fog,
            color.blue * (1 - fog) + f.blue * fog, color.alpha);
  glBegin(GL_QUADS);
  glVertex3f(c.x - h, c.y, c.z - h);
  glVertex3f(c.x + h, c.y, c.z - h);
  glVertex3f(c.x + h, c.y, c.z + h);
  glVertex3f(c.x - h, c.y, c.z + h);
  glEnd();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

TestZoneManager::TestZoneManager() { mTypeMask = 0x80; }

void TestZoneManager::place(const Point3F &min, const Point3F &max)
{
  mObjBox = Box3F(min.x, min.y, min.z, max.x, max.y, max.z);
  // With the identity transform the corners given are world coordinates.
  setTransform(MatrixF(true));
}

bool TestZoneManager::getOverlappingZones(SceneObject *object, U32 *zones, U32 *numZones)
{
  *numZones = 0;
  // No overlap means no zones, and true tells the caller that the object lies outside.
  if (!object->getWorldBox().isOverlapped(getWorldBox()))
    return true;
  for (U32 i = 0; i < zoneCount; i++)
    zones[(*numZones)++] = U32(mZoneRangeStart) + i;
  return reachesOutside;
}

U32 TestZoneManager::getPointZone(const Point3F &p)
{
  // The point is tested as a box of no size; inside, the answer is the first zone whatever
  // zoneCount is.
  return getWorldBox().isContained(Box3F(p.x, p.y, p.z, p.x, p.y, p.z)) ? U32(mZoneRangeStart) : 0;
}

bool TestZoneManager::onSceneAdd(SceneGraph *graph)
{
  if (!Parent::onSceneAdd(graph))
    return false;
  graph->registerZones(this, zoneCount);
  return true;
}

void TestZoneManager::onSceneRemove()
{
  // Done ahead of the base class, the reverse of the order in onSceneAdd.
  if (getSceneManager())
    getSceneManager()->unregisterZones(this);
  Parent::onSceneRemove();
}

void SceneGraphTest::SetUp()
{
  Sim::init();
  gDrawLog.clear();
  createSceneGraphs();
  SceneState::resetRenderImagePool();
}

void SceneGraphTest::TearDown()
{
  // A test that deletes an object itself must first erase it from mObjects, or it is deleted
  // twice.
  for (SceneObject *object : mObjects) {
    object->removeFromScene();
    object->deleteObject();
  }
  mObjects.clear();
  destroySceneGraphs();
  SceneState::freeRenderImagePool();
  Sim::shutdown();
}

std::vector<U32> zonesOf(const SceneObject *object)
{
  std::vector<U32> zones;
  for (const ZoneRef *ref = SceneGraph::getZoneRefs(object); ref; ref = ref->nextOfObject)
    zones.push_back(ref->zone);
  return zones;
}
