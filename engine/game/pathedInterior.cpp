/*
 * Moves an interior, such as a door, along a path whose position is a time in milliseconds.
 * Scripts set that time or a target for it; the server steps toward the target by ticks, and a
 * client runs toward the received target by frame time. Both turn the time into an offset from the
 * path's start and add it to the base transform. The path is looked up late, in the object's own
 * group, and its key must reach the client before times can be decoded. The data block carries
 * three sounds as ids until preload finds their objects.
 */
#include "game/pathedInterior.h"

#include <algorithm>
#include <cmath>

#include "audio/audioDataBlock.h"
#include "console/core/consoleRegistration.h"
#include "collision/abstractPolyList.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "console/sim/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sceneGraph/simPath.h"
#include "sim/netConnection.h"
#include "sim/pathManager.h"

IMPLEMENT_CO_DATABLOCK_V1(PathedInteriorData);
IMPLEMENT_CO_NETOBJECT_V1(PathedInterior);

// ---- PathedInteriorData ------------------------------------------------------------------

void PathedInteriorData::initPersistFields()
{
  addField("StartSound", TypeAudioProfilePtr, Offset(sound[StartSound], PathedInteriorData));
  addField("SustainSound", TypeAudioProfilePtr, Offset(sound[SustainSound], PathedInteriorData));
  addField("StopSound", TypeAudioProfilePtr, Offset(sound[StopSound], PathedInteriorData));
  Parent::initPersistFields();
}

void PathedInteriorData::packData(BitStream *stream)
{
  for (U32 i = 0; i < SoundCount; i++) {
    // A block received and not yet preloaded sends the id it holds.
    const S32 id = sound[i] ? S32(sound[i]->getId()) : soundId[i];
    // Ids travel as a 12-bit distance from the first data block id; a cleared flag stands for no
    // sound.
    if (stream->writeFlag(id != 0))
      stream->writeInt(id - S32(Sim::DataBlockObjectIdFirst), 12);
  }
  Parent::packData(stream);
}

void PathedInteriorData::unpackData(BitStream *stream)
{
  for (U32 i = 0; i < SoundCount; i++) {
    // Only the id is kept here, since the profile it names may not have arrived yet; preload turns
    // it into a pointer.
    sound[i] = nullptr;
    soundId[i] = stream->readFlag() ? stream->readInt(12) + S32(Sim::DataBlockObjectIdFirst) : 0;
  }
  Parent::unpackData(stream);
}

bool PathedInteriorData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // The server's sounds are set as pointers through the fields, so ids need resolving on a client
  // only.
  if (server)
    return true;
  for (U32 i = 0; i < SoundCount; i++)
    if (soundId[i]) {
      sound[i] = dynamic_cast<AudioProfile *>(Sim::findObjectById(SimObjectId(soundId[i])));
      // An id that finds no profile is kept, so packData can still send it, and the missing sound
      // does not fail the preload.
      if (sound[i])
        soundId[i] = 0;
    }
  return true;
}

// ---- PathedInterior ----------------------------------------------------------------------

PathedInterior::PathedInterior()
{
  // Assigned rather than added, so type bits set by the base class are dropped.
  mTypeMask = InteriorObjectType;
  mNetFlags |= Ghostable;
}

PathedInterior::~PathedInterior() = default;

void PathedInterior::initPersistFields()
{
  Parent::initPersistFields();
  addField("interiorResource", TypeFilename, Offset(mInteriorResName, PathedInterior));
  addField("interiorIndex", TypeS32, Offset(mInteriorIndex, PathedInterior));
  // Position and rotation are two fields over the same matrix.
  addField("basePosition", TypeMatrixPosition, Offset(mBaseTransform, PathedInterior));
  addField("baseRotation", TypeMatrixRotation, Offset(mBaseTransform, PathedInterior));
  addField("baseScale", TypePoint3F, Offset(mBaseScale, PathedInterior));
}

bool PathedInterior::onAdd()
{
  if (!Parent::onAdd())
    return false;
  const char *file = mInteriorResName ? mInteriorResName : "";
  Resource<InteriorResource> held;
  held.assign(file[0] ? ResourceManager->load(file, false) : nullptr);
  mResource = held;
  mInterior = nullptr;
  InteriorResource *res = mResource.isValid() ? (InteriorResource *)mResource : nullptr;
  // The index comes from a script or the network, so it is checked against the loaded file. With
  // no file, a bad index or an empty slot the object is not added.
  if (!res || mInteriorIndex < 0 || U32(mInteriorIndex) >= res->subInteriors.size() ||
      !res->subInteriors[mInteriorIndex])
    return false;
  mInterior = res->subInteriors[mInteriorIndex].get();

  mObjBox = mInterior->boundingBox;
  resetWorldBox();
  setScale(mBaseScale);
  // The base transform is the pose for the start of the path; placeOnPath adds its offset to it.
  setTransform(mBaseTransform);

  if (isClientObject()) {
    // The renderer gets the file's folder as well as its name: "a/b/door.dif" gives "a/b", and a
    // name without a slash gives an empty folder.
    char path[1024];
    dStrncpy(path, file, sizeof(path) - 1);
    path[sizeof(path) - 1] = 0;
    if (char *slash = dStrrchr(path, '/'))
      *slash = 0;
    else
      path[0] = 0;
    mInterior->prepForRendering(path, file);
  }
  addToScene();
  return true;
}

void PathedInterior::onRemove()
{
  removeFromScene();
  Parent::onRemove();
}

bool PathedInterior::onNewDataBlock(GameBaseData *dataBlock)
{
  mPathedData = dynamic_cast<PathedInteriorData *>(dataBlock);
  return Parent::onNewDataBlock(dataBlock);
}

const PathEntry *PathedInterior::getPathEntry() const
{
  // Client and server objects can live in one process, so each side asks its own manager. A
  // negative key means that no path is known yet.
  PathManager *manager = isClientObject() ? gClientPathManager : gServerPathManager;
  return (mPathKey < 0 || !manager) ? nullptr : manager->getPath(U32(mPathKey));
}

U32 PathedInterior::getTotalTime() const
{
  const PathEntry *path = getPathEntry();
  return path ? path->totalTime : 0;
}

bool PathedInterior::pathPositionAt(const PathEntry &path, F64 time, Point3F *out)
{
  const U32 n = path.getWaypointCount();
  if (!n)
    return false;
  if (n == 1 || path.totalTime == 0) {
    *out = path.positions[0];
    return true;
  }
  F64 t = time;
  for (U32 i = 0; i < n; i++) {
    // The walk subtracts whole legs until the time falls within one. With legs of 1000 and 2000
    // ms, time 1500 leaves 500 in the second leg, a quarter of the way along it. A leg without a
    // stored time counts as 0.
    const F64 span = i < U32(path.msToNext.size()) ? F64(path.msToNext[i]) : 0.0;
    // A time equal to the leg's length still belongs to that leg. With legs of 1000 and 0, time
    // 1000 therefore rests on the second waypoint and does not go on to the closing leg.
    if (t <= span || i + 1 == n) {
      // Times outside the leg are held at its ends, and a leg of no length goes straight to its
      // end.
      const F64 k = span > 0.0 ? std::fmin(std::fmax(t / span, 0.0), 1.0) : 1.0;
      const Point3F &a = path.positions[i];
      // The last waypoint leads back to the first.
      const Point3F &b = path.positions[(i + 1) % n];
      *out = a + (b - a) * F32(k);
      return true;
    }
    t -= span;
  }
  return false;
}

void PathedInterior::placeOnPath()
{
  const PathEntry *path = getPathEntry();
  Point3F start, now;
  if (!path || !pathPositionAt(*path, 0.0, &start) || !pathPositionAt(*path, mCurrentPosition, &now))
    return;
  MatrixF mat = mBaseTransform;
  // Only the distance travelled from the path's start counts, not where the path lies: a path that
  // has gone from (10,0,0) to (10,0,4) lifts a base at (50,50,0) to (50,50,4). The base rotation
  // is kept.
  mat.setPosition(mBaseTransform.getPosition() + (now - start));
  setTransform(mat);
}

void PathedInterior::resolvePathKey()
{
  // Runs until a key is found, and on the server only; a client receives the key in its first
  // update. The setters and packUpdate call it because the path can join the group after this
  // object.
  if (mPathKey != -1 || !isServerObject())
    return;
  SimGroup *group = getGroup();
  if (!group)
    return;
  // The first Path in the group is taken; later ones are ignored.
  for (SimObject *member : *group)
    if (Path *path = dynamic_cast<Path *>(member)) {
      // A path made after the mission's load (magicButton's) is published
      // here, the first time a door asks for it.
      if (path->getPathId() == -1)
        path->updatePath();
      mPathKey = path->getPathId();
      placeOnPath();
      return;
    }
}

void PathedInterior::processTick(const Move *move)
{
  Parent::processTick(move);
  if (isClientObject())
    return;
  const S32 whole = S32(mCurrentPosition);
  // A finite target is reached and the object rests. The two endless targets are negative, while
  // the time stays at 0 or above, so they never stop here.
  if (whole == mTargetPosition)
    return;
  S32 step;
  if (mTargetPosition == ForwardForever)
    step = TickMs;
  else if (mTargetPosition == BackwardForever)
    step = -TickMs;
  else
    step = std::clamp(mTargetPosition - whole, -S32(TickMs), S32(TickMs));
  mCurrentPosition += step;
  // A path of no length cannot wrap: the time stays within [0, 0].
  const F64 total = F64(getTotalTime());
  if (total > 0.0) {
    // With a total of 3000, time 3010 becomes 10 and -10 becomes 2990. A time equal to the total
    // is left alone, so an object sent to the end of its path stays there.
    while (mCurrentPosition > total)
      mCurrentPosition -= total;
    while (mCurrentPosition < 0.0)
      mCurrentPosition += total;
  } else {
    mCurrentPosition = 0.0;
  }
  placeOnPath();
}

void PathedInterior::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  // The client runs toward a received target by frame time; the server's
  // tick stays the authority and sends the time when a script sets it.
  if (!isClientObject() || mPathKey == -1)
    return;
  const F64 total = F64(getTotalTime());
  // Frame time is in seconds, path time in milliseconds.
  const F64 travel = F64(dt) * 1000.0;
  if (mTargetPosition == ForwardForever || mTargetPosition == BackwardForever) {
    if (total <= 0.0)
      return;
    mCurrentPosition += mTargetPosition == ForwardForever ? travel : -travel;
    // fmod keeps the sign, so a backward step needs the total added: 100 less 250 is -150, which
    // becomes 2850.
    mCurrentPosition = std::fmod(mCurrentPosition, total);
    if (mCurrentPosition < 0.0)
      mCurrentPosition += total;
  } else {
    const F64 delta = F64(mTargetPosition) - mCurrentPosition;
    if (delta == 0.0)
      return;
    // The last move covers just what is left, so the time ends exactly on the target and the next
    // frame returns early.
    mCurrentPosition += std::fabs(delta) <= travel ? delta : (delta > 0 ? travel : -travel);
  }
  placeOnPath();
}

void PathedInterior::setPathPosition(S32 position)
{
  // The key comes first because the limit is the path's total time; without a path the total is 0
  // and the position becomes 0.
  resolvePathKey();
  const S32 total = S32(getTotalTime());
  if (position < 0)
    position = 0;
  if (position > total)
    position = total;
  // Time and target are set alike, so the object jumps to the position and stops there.
  mTargetPosition = position;
  mCurrentPosition = position;
  placeOnPath();
  setDirtyBits(PositionMask | TargetMask);
}

void PathedInterior::setTargetPosition(S32 position)
{
  resolvePathKey();
  const S32 total = S32(getTotalTime());
  // BackwardForever itself passes; a lower value becomes 0. On a path of 3000 ms, 5000 becomes
  // 3000.
  if (position < BackwardForever)
    position = 0;
  if (position > total)
    position = total;
  if (position == mTargetPosition)
    return;
  mTargetPosition = position;
  // The time is not sent along: a client goes on from its own and only learns where to head.
  setDirtyBits(TargetMask);
}

U32 PathedInterior::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Looked up before anything below is written, so the first update can carry the key.
  resolvePathKey();
  if (stream->writeFlag(mask & InitialStateMask)) {
    stream->writeString(mInteriorResName ? mInteriorResName : "");
    stream->write(mInteriorIndex);
    stream->writeAffineTransform(mBaseTransform);
    stream->write(mBaseScale.x);
    stream->write(mBaseScale.y);
    stream->write(mBaseScale.z);
    stream->write(mPathKey);
  }
  // The width follows the path's total time and must equal the one that unpackUpdate works out.
  // Without a path, neither time nor target is written.
  const U32 bits = mPathKey == -1 ? 1 : gServerPathManager->getPathTimeBits(U32(mPathKey));
  if (stream->writeFlag((mask & PositionMask) && mPathKey != -1))
    stream->writeInt(S32(mCurrentPosition), bits);
  if (stream->writeFlag((mask & TargetMask) && mPathKey != -1)) {
    // A negative target is sent as its direction alone, because the time field has no room for a
    // sign.
    if (stream->writeFlag(mTargetPosition < 0))
      stream->writeFlag(mTargetPosition == ForwardForever);
    else
      stream->writeInt(mTargetPosition, bits);
  }
  return retMask;
}

void PathedInterior::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    char name[256];
    stream->readString(name);
    // A remote server's name is read on this machine: it stays inside the game folders.
    if (name[0] && connection && connection->isNetworkConnection() && !ResManager::isValidWriteFileName(name)) {
      Con::errorf("PathedInterior: the server's interior file '%s' leaves the game folders; ignored.", name);
      // The remaining fields are still read, which keeps the stream in step; with an empty name
      // onAdd finds no interior and the object is not added.
      name[0] = 0;
    }
    mInteriorResName = StringTable->insert(name);
    stream->read(&mInteriorIndex);
    stream->readAffineTransform(mBaseTransform);
    stream->read(&mBaseScale.x);
    stream->read(&mBaseScale.y);
    stream->read(&mBaseScale.z);
    stream->read(&mPathKey);
  }
  // Looked up after the key was read, since the key decides the path and the path decides the
  // width of the times below.
  const PathEntry *entry = getPathEntry();
  U32 bits = 1;
  // Counts the binary digits of the total: 3000 needs 12, so a time equal to the total still fits.
  // The client must already hold this path when the update arrives.
  if (entry && entry->totalTime)
    for (U32 t = entry->totalTime; t > 1; t >>= 1)
      bits++;
  if (stream->readFlag()) {
    mCurrentPosition = stream->readInt(bits);
    // Before onAdd only the time is stored.
    if (isProperlyAdded())
      placeOnPath();
  }
  if (stream->readFlag()) {
    if (stream->readFlag())
      mTargetPosition = stream->readFlag() ? ForwardForever : BackwardForever;
    else
      mTargetPosition = stream->readInt(bits);
  }
}

bool PathedInterior::buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &)
{
  if (!mInterior)
    return false;
  // The interior's polygons are in object space, so the list needs this transform and scale to
  // place them in the world.
  polyList->setTransform(&mObjToWorld, mObjScale);
  polyList->setObject(this);
  return mInterior->buildPolyList(polyList, box, mWorldToObj, mObjScale);
}

bool PathedInterior::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // A second call in the same pass, as when the object is reached through another zone, would
  // queue it twice.
  if (state == mLastState && stateKey == mLastStateKey)
    return false;
  mLastState = state;
  mLastStateKey = stateKey;
  // An object whose path key is unknown is not drawn.
  if (mPathKey == -1 || !mInterior || getNumCurrZones() == 0)
    return false;
  if (state->isObjectRendered(this)) {
    SceneRenderImage *image = SceneState::allocRenderImage();
    image->obj = this;
    state->insertRenderImage(image);
  }
  return false;
}

void PathedInterior::renderObject(SceneState *state, SceneRenderImage *)
{
  if (!mInterior)
    return;
  FrameAllocatorMarker frameMark;
  const RectI viewport = state->beginObjectProjection(this);
  const GLfloat white[4] = {1, 1, 1, 1};
  // A white material lets the light colours through unscaled.
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  LightManager &lights = gClientLightManager();
  lights.setupObjectLights(this);
  glPushMatrix();
  dglMultMatrix(&mRenderObjToWorld);
  glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  glEnable(GL_CULL_FACE);
  mInterior->renderGLLit();
  // The lights were set for this object alone and are cleared before others are drawn.
  lights.resetLights();
  glDisable(GL_CULL_FACE);
  glPopMatrix();
  dglResetRenderState();
  state->endObjectProjection(viewport);
}

bool PathedInterior::sampleGroundTarget(ColorF &out)
{
  const Box3F &box = mRenderWorldBox;
  const Point3F centre = box.getCenter();
  const F32 dx = box.max.x - box.min.x, dy = box.max.y - box.min.y;
  // The samples are taken on both sides of the thinner horizontal axis, a quarter unit outside the
  // box: a door 1 wide in x and 4 in y is sampled 0.75 either way along x.
  const Point3F across = dx < dy ? Point3F(dx * 0.5f + 0.25f, 0, 0) : Point3F(0, dy * 0.5f + 0.25f, 0);
  auto brightness = [](const ColorF &c) { return c.red + c.green + c.blue; };
  bool found = false;
  for (const Point3F &side : {centre + across, centre - across}) {
    ColorF sample = out;
    // The brighter side wins, and a tie keeps the first. If neither side gives a sample, out is
    // left as it was.
    if (sampleGroundUnder(side, sample) && (!found || brightness(sample) > brightness(out))) {
      out = sample;
      found = true;
    }
  }
  return found;
}

ConsoleMethod(PathedInterior, setPathPosition, void, 3, 3, "")
{
  // Text that is not a number reads as 0, the start of the path.
  object->setPathPosition(dAtoi(argv[2]));
}

ConsoleMethod(PathedInterior, setTargetPosition, void, 3, 3, "")
{
  object->setTargetPosition(dAtoi(argv[2]));
}
