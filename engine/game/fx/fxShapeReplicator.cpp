/*
 * Scatters copies of one shape over the area, sending the seed and settings over the network
 * instead of the copies. The server and each client run createShapes on their own side, against
 * their own container. The server builds only when interactions is on; a client builds once
 * mClientReplicate is set, by StartClientReplication or in the mission editor, and again on each
 * later settings update. mShapes owns the copies, and createShapes only appends to it, so callers
 * run destroyShapes first.
 */
#include "game/fx/fxShapeReplicator.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/missionMarker.h"
#include "game/objectLighting.h"
#include "math/mQuat.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

IMPLEMENT_CO_NETOBJECT_V1(fxShapeReplicatedStatic);
IMPLEMENT_CO_NETOBJECT_V1(fxShapeReplicator);

namespace {
constexpr U32 kStaticObjectType = 0x1;

// Creates the shared set on first use. Null means it could not be registered, and onAdd then
// simply joins no set.
SimSet *replicatorSet()
{
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("fxReplicatorSet"));
  if (!set) {
    set = new SimSet;
    if (!set->registerObjectWithName("fxReplicatorSet")) {
      delete set;
      return nullptr;
    }
    Sim::getRootGroup()->addObject(set);
  }
  return set;
}

// Takes one draw even when lo equals hi, so narrowing a range to a single value does not shift the
// random sequence for what follows. From 1 to 3, a draw of 0.5 gives 2.
F32 between(MRandomLCG &random, F32 lo, F32 hi) { return lo + random.randF() * (hi - lo); }
} // namespace

void fxShapeReplicatedStatic::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  setRenderTransform(mat);
}

fxShapeReplicator::fxShapeReplicator()
{
  mTypeMask |= kStaticObjectType;
  addNetFlags(Ghostable | ScopeAlways);
  // The modulo keeps the seed between 0 and 1000000000, which fits an S32.
  seed = S32(U32(Platform::getRandom() * 1000000000.0f) % 1000000001U);
  shapeFile = StringTable->insert("");
  area.outerRadiusX = area.outerRadiusY = 100;
}

fxShapeReplicator::~fxShapeReplicator() { destroyShapes(); }

void fxShapeReplicator::initPersistFields()
{
  Parent::initPersistFields();
  const S32 areaBase = S32(Offset(area, fxShapeReplicator));
  addGroup("Debugging");
  addField("HideReplications", TypeBool, Offset(hideReplications, fxShapeReplicator));
  addField("ShowPlacementArea", TypeBool, Offset(showPlacementArea, fxShapeReplicator));
  addField("PlacementAreaHeight", TypeS32, Offset(placementAreaHeight, fxShapeReplicator));
  addField("PlacementColour", TypeColorF, Offset(placementColour, fxShapeReplicator));
  endGroup("Debugging");
  addGroup("Media");
  addField("ShapeFile", TypeFilename, Offset(shapeFile, fxShapeReplicator));
  endGroup("Media");
  addGroup("Replications");
  addField("Seed", TypeS32, Offset(seed, fxShapeReplicator));
  addField("ShapeCount", TypeS32, Offset(shapeCount, fxShapeReplicator));
  addField("ShapeRetries", TypeS32, Offset(shapeRetries, fxShapeReplicator));
  endGroup("Replications");
  addGroup("Placement Radius");
  addReplicaRadiusFields(areaBase);
  endGroup("Placement Radius");
  addGroup("Restraints");
  // Passing false leaves AllowedTerrainSlope out, so that it can be registered below, after this
  // class's own AlignToTerrain and Interactions.
  addReplicaRestrictionFields(areaBase, false);
  addField("AlignToTerrain", TypeBool, Offset(alignToTerrain, fxShapeReplicator));
  addField("Interactions", TypeBool, Offset(interactions, fxShapeReplicator));
  addField("AllowedTerrainSlope", TypeS32, areaBase + Offset(allowedTerrainSlope, fxReplicaArea));
  addField("TerrainAlignment", TypePoint3F, Offset(terrainAlignment, fxShapeReplicator));
  endGroup("Restraints");
  addGroup("Object Transforms");
  addField("FixShapeAspect", TypeBool, Offset(fixShapeAspect, fxShapeReplicator));
  addField("ShapeScaleMin", TypePoint3F, Offset(shapeScaleMin, fxShapeReplicator));
  addField("ShapeScaleMax", TypePoint3F, Offset(shapeScaleMax, fxShapeReplicator));
  addField("ShapeRotateMin", TypePoint3F, Offset(shapeRotateMin, fxShapeReplicator));
  addField("ShapeRotateMax", TypePoint3F, Offset(shapeRotateMax, fxShapeReplicator));
  addField("OffsetZ", TypeS32, Offset(offsetZ, fxShapeReplicator));
  endGroup("Object Transforms");
  ObjectLighting::addFields<fxShapeReplicator>();
}

bool fxShapeReplicator::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (SimSet *set = replicatorSet())
    set->addObject(this);
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
  resetWorldBox();
  // The replicator itself is in the scene only to show its placement rings, so outside the editor
  // it stays out. mInScene records this, so that each add is matched by one removal.
  if (gEditingMission) {
    setRenderTransform(mObjToWorld);
    addToScene();
    mInScene = true;
    if (isClientObject())
      mClientReplicate = true;
  }
  // A client does not build here; its shapes come from StartClientReplication or from an update
  // received once mClientReplicate is set.
  if (isClientObject())
    return true;
  destroyShapes();
  if (interactions)
    createShapes();
  return true;
}

void fxShapeReplicator::onRemove()
{
  // Looks the set up directly instead of through replicatorSet, which would create one just to
  // leave it.
  if (SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("fxReplicatorSet")))
    set->removeObject(this);
  if (mInScene) {
    removeFromScene();
    mInScene = false;
  }
  destroyShapes();
  Parent::onRemove();
}

void fxShapeReplicator::inspectPostApply()
{
  Parent::inspectPostApply();
  destroyShapes();
  if (isClientObject() || interactions)
    createShapes();
  // Clients receive the edited settings through these bits, and those that have started
  // replicating rebuild their own shapes from them.
  setDirtyBits(ReplicationMask | LightingMask);
}

void fxShapeReplicator::onEditorEnable()
{
  // The flag makes repeated calls harmless, also when onAdd has already put the object in the
  // scene.
  if (!mInScene) {
    addToScene();
    mInScene = true;
  }
}

void fxShapeReplicator::onEditorDisable()
{
  if (mInScene) {
    removeFromScene();
    mInScene = false;
  }
}

void fxShapeReplicator::destroyShapes()
{
  for (fxShapeReplicatedStatic *shape : mShapes) {
    // Takes down what createShapes set up, in reverse: unlock, unregister, then free. An empty
    // list is fine, so the destructor can call this again after onRemove.
    shape->setLocked(false);
    shape->unregisterObject();
    delete shape;
  }
  mShapes.clear();
}

void fxShapeReplicator::createShapes()
{
  if (hideReplications || !shapeFile || !shapeFile[0])
    return;
  const char *name = getName() ? getName() : "";
  if (!area.anyAllowed()) {
    Con::warnf("[%s] - Could not place object, All alloweds are off!", name);
    return;
  }
  // Reseeding restarts the sequence on each build, so the same seed, settings and surfaces give
  // the same layout. Any draw added, removed or reordered below changes the layout of existing
  // seeds.
  mRandom.setSeed(seed);
  const bool client = isClientObject();
  Container &container = client ? gClientContainer : gServerContainer;
  for (S32 n = 0; n < shapeCount; n++) {
    fxShapeReplicatedStatic *shape = new fxShapeReplicatedStatic;
    shape->receiveSunLight = receiveSunLight;
    shape->receiveLMLighting = receiveLMLighting;
    shape->useAdaptiveSelfIllumination = useAdaptiveSelfIllumination;
    shape->useCustomAmbientLighting = useCustomAmbientLighting;
    shape->customAmbientSelfIllumination = customAmbientSelfIllumination;
    shape->customAmbientLighting = customAmbientLighting;
    shape->lightGroupName = lightGroupName;
    shape->setDataField(StringTable->insert("shapeName"), nullptr, shapeFile);
    // Both sides build their own copies, so none may travel over the network: the client marks its
    // copy as a ghost, and the server takes away the flag that would let its copy be ghosted.
    if (client)
      shape->addNetFlags(IsGhost);
    else
      shape->setNetFlags(shape->getNetFlags() & ~U32(Ghostable));
    // Every copy uses the same file, so one failure ends the whole build and removes the copies
    // already placed. This one was not registered and is only deleted.
    if (!shape->registerObject()) {
      Con::warnf("[%s] - Could not load shape file '%s'!", name, shapeFile);
      delete shape;
      destroyShapes();
      return;
    }
    RayHit hit;
    // A failed search drops this copy alone, so fewer than shapeCount may result. Its draws stay
    // used: with 100 retries, a miss has taken 300 from the sequence.
    if (!area.findPlace(mRandom, mObjToWorld, container, shapeRetries, hit)) {
      Con::warnf("[%s: %d] - Could not find satisfactory position for shape '%s' on %s!", name, getId(), shapeFile,
                 client ? "Client" : "Server");
      shape->unregisterObject();
      delete shape;
      continue;
    }
    const Point3F at(hit.point.x, hit.point.y, hit.point.z + F32(offsetZ));
    EulerF angles;
    // Aligned shapes take no draws here and the others take three, in the order z, y, x. Switching
    // alignToTerrain therefore also changes this shape's scale and the places of the later ones.
    if (alignToTerrain) {
      angles.set(hit.normal.x * terrainAlignment.x, hit.normal.y * terrainAlignment.y,
                 hit.normal.z * terrainAlignment.z);
    } else {
      angles.z = mDegToRad(between(mRandom, shapeRotateMin.z, shapeRotateMax.z));
      angles.y = mDegToRad(between(mRandom, shapeRotateMin.y, shapeRotateMax.y));
      angles.x = mDegToRad(between(mRandom, shapeRotateMin.x, shapeRotateMax.x));
    }
    QuatF rotation(angles);
    MatrixF transform;
    rotation.setMatrix(transform);
    transform.setColumn(3, at);
    shape->setTransform(transform);
    Point3F scale;
    scale.x = between(mRandom, shapeScaleMin.x, shapeScaleMax.x);
    // A fixed aspect uses the x range for all three axes and takes one draw instead of three: from
    // 1 to 3, a draw of 0.25 scales each axis by 1.5.
    if (fixShapeAspect) {
      scale.y = scale.z = scale.x;
    } else {
      scale.y = between(mRandom, shapeScaleMin.y, shapeScaleMax.y);
      scale.z = between(mRandom, shapeScaleMin.z, shapeScaleMax.z);
    }
    shape->setScale(scale);
    // Only copies that are registered, placed and locked enter mShapes, which is what
    // destroyShapes relies on.
    shape->setLocked(true);
    mShapes.push_back(shape);
  }
}

bool fxShapeReplicator::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey) || !state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->sortType = SceneRenderImage::Normal;
  state->insertRenderImage(image);
  return false;
}

void fxShapeReplicator::renderObject(SceneState *state, SceneRenderImage *)
{
  if (!showPlacementArea)
    return;
  const RectI viewport = state->beginObjectProjection(nullptr);
  glPushMatrix();
  dglMultMatrix(&getRenderTransform());
  drawPlacementRings(area, placementColour, placementAreaHeight, mStartAngle);
  glPopMatrix();
  // Each draw moves the bright end on by 20 degrees, so it goes round in 18 draws, at a pace set
  // by the frame rate.
  mStartAngle = (mStartAngle + 20) % 360;
  state->endObjectProjection(viewport);
}

U32 fxShapeReplicator::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Lighting and replication settings are separate blocks, each behind its own flag. The flag is
  // written even when the block is left out, because unpackUpdate reads both in turn.
  if (stream->writeFlag(mask & LightingMask))
    ObjectLighting::pack(*this, mLightIds, connection, stream);
  if (!stream->writeFlag(mask & ReplicationMask))
    return retMask;
  stream->writeAffineTransform(mObjToWorld);
  stream->write(seed);
  stream->write(shapeCount);
  stream->write(shapeRetries);
  stream->writeString(shapeFile ? shapeFile : "");
  area.writeRadii(stream);
  stream->writeFlag(fixShapeAspect);
  for (const Point3F *p : {&shapeScaleMin, &shapeScaleMax, &shapeRotateMin, &shapeRotateMax})
    for (F32 v : {p->x, p->y, p->z})
      stream->write(v);
  // The offset and the slope go through writeSignedInt, so the reader must use readSignedInt(32)
  // for both. That is also why the restrictions are written here one by one and not with
  // writeRestrictions, which writes the slope differently.
  stream->writeSignedInt(offsetZ, 32);
  for (bool v : {area.allowOnTerrain, area.allowOnInteriors, area.allowOnStatics, area.allowOnWater,
                 area.allowWaterSurface})
    stream->writeFlag(v);
  stream->writeSignedInt(area.allowedTerrainSlope, 32);
  stream->writeFlag(alignToTerrain);
  for (F32 v : {terrainAlignment.x, terrainAlignment.y, terrainAlignment.z})
    stream->write(v);
  stream->writeFlag(hideReplications);
  stream->writeFlag(interactions);
  stream->writeFlag(showPlacementArea);
  stream->write(placementAreaHeight);
  writeReplicaColour(stream, placementColour);
  return retMask;
}

void fxShapeReplicator::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    ObjectLighting::unpack(*this, mLightIds, stream);
  if (!stream->readFlag())
    return;
  MatrixF transform;
  stream->readAffineTransform(transform);
  stream->read(&seed);
  stream->read(&shapeCount);
  stream->read(&shapeRetries);
  shapeFile = stream->readSTString();
  area.readRadii(stream);
  fixShapeAspect = stream->readFlag();
  for (Point3F *p : {&shapeScaleMin, &shapeScaleMax, &shapeRotateMin, &shapeRotateMax})
    for (F32 *v : {&p->x, &p->y, &p->z})
      stream->read(v);
  offsetZ = stream->readSignedInt(32);
  for (bool *v : {&area.allowOnTerrain, &area.allowOnInteriors, &area.allowOnStatics, &area.allowOnWater,
                  &area.allowWaterSurface})
    *v = stream->readFlag();
  area.allowedTerrainSlope = stream->readSignedInt(32);
  alignToTerrain = stream->readFlag();
  for (F32 *v : {&terrainAlignment.x, &terrainAlignment.y, &terrainAlignment.z})
    stream->read(v);
  hideReplications = stream->readFlag();
  interactions = stream->readFlag();
  showPlacementArea = stream->readFlag();
  stream->read(&placementAreaHeight);
  readReplicaColour(stream, placementColour);
  // Counts from the wire stay within what placement can use.
  shapeCount = shapeCount < 0 ? 0 : getMin(shapeCount, 100000);
  // Only the upper end needs a limit, because findPlace makes no attempt for zero or negative
  // retries. The count above is held at both ends: -5 becomes 0 and 250000 becomes 100000.
  shapeRetries = getMin(shapeRetries, 10000);
  // The transform goes in before the rebuild, since createShapes places the copies relative to it.
  // Before replication has started, the settings are just stored. Afterwards any replication
  // update rebuilds every copy, even if only the ring colour changed.
  setTransform(transform);
  if (mClientReplicate) {
    destroyShapes();
    createShapes();
  }
}

ConsoleFunction(StartClientReplication, void, 1, 1, "")
{
  (void)argc;
  (void)argv;
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("fxReplicatorSet"));
  if (!set)
    return;
  // The set can hold other kinds of object and, when server and client share a process, server
  // replicators too; both are passed over.
  for (SimObject *member : *set)
    if (fxShapeReplicator *replicator = dynamic_cast<fxShapeReplicator *>(member))
      if (replicator->isClientObject()) {
        // Set first, so that later updates rebuild as well. Destroying before creating keeps a
        // second call from doubling the shapes.
        replicator->setClientReplicate(true);
        replicator->destroyShapes();
        replicator->createShapes();
      }
  Con::printf("Client Replication Startup has Happened!");
}
