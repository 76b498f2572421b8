/*
 * Carries a transform across the network and hands it to a choreographer at the other end. On the
 * server setTransform marks the object dirty and packUpdate sends the position alone or the whole
 * transform. On the ghost unpackUpdate reads the same layout, applies it and notes the
 * choreographer id and name, and advanceTime then looks for that choreographer each frame until
 * the binding is made. Both ends must agree on the layout, so the ghost looks it up by block id in
 * a table that outlives the blocks.
 */
#include "vfx/choreo/vfxMooring.h"

#include <unordered_map>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/fxCommon.h"
#include "game/shapeBase.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxEffectData.h"
#include "vfx/vfx.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxMooringData);
IMPLEMENT_CO_NETOBJECT_V1(vfxMooring);
IMPLEMENT_CO_NETOBJECT_V1(vfxProjectile);

S32 TypevfxMooringDataPtr = -1;
static DataBlockPtrType<vfxMooringData> gMooringPtr(&TypevfxMooringDataPtr, "TypevfxMooringDataPtr",
                                                    "vfxMooringData");

namespace {
// Each mooring block's trackPosOnly by id, kept after the block goes: a
// ghost update's transform is laid out by the block the server names,
// which this end may lack or refuse.
std::unordered_map<SimObjectId, bool> &layouts()
{
  // Built on first use, so the order of static initialisation does not matter. An id used again
  // overwrites its entry.
  static std::unordered_map<SimObjectId, bool> table;
  return table;
}
} // namespace

bool vfxMooringData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  layouts()[getId()] = trackPosOnly;
  return true;
}

// Leaves positionOnly untouched when the id is unknown, so the caller's default of false stands
// and a whole transform is read.
bool vfxMooringData::layoutOf(SimObjectId id, bool &positionOnly)
{
  const auto found = layouts().find(id);
  if (found == layouts().end())
    return false;
  positionOnly = found->second;
  return true;
}

void vfxMooringData::initPersistFields()
{
  Parent::initPersistFields();
  addField("displayAxisMarker", TypeBool, Offset(displayAxisMarker, vfxMooringData));
  addField("trackPosOnly", TypeBool, Offset(trackPosOnly, vfxMooringData));
  addField("networking", TypeS8, Offset(networking, vfxMooringData));
}

void vfxMooringData::packData(BitStream *stream)
{
  Parent::packData(stream);
  vfxWire::writeBool(stream, displayAxisMarker);
  vfxWire::writeBool(stream, trackPosOnly);
  stream->write(networking);
}

void vfxMooringData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  displayAxisMarker = vfxWire::readBool(stream);
  trackPosOnly = vfxWire::readBool(stream);
  stream->read(&networking);
  // A block refreshed in place.
  if (isProperlyAdded())
    layouts()[getId()] = trackPosOnly;
}

U32 vfxMooring::netFlagsFor(U32 networking)
{
  // The tests run in order of rank: 3 (0x1 and 0x2) gives a scope-always object, 5 (0x1 and 0x4) a
  // plain ghostable one, and 0 a client object flagged as a ghost.
  if (networking & 0x2)
    return Ghostable | ScopeAlways;
  if (networking & 0x4)
    return Ghostable;
  if (networking & 0x1)
    return 0;
  return IsGhost;
}

vfxMooring::vfxMooring()
{
  // The same flags as networking 2, the data's default.
  setNetFlags(Ghostable | ScopeAlways);
  mGhostName = vfx::noName();
  allowBlocklessGhost();
}

vfxMooring::vfxMooring(U32 networking, U32 choreographerId, StringTableEntry ghostName)
{
  setNetFlags(netFlagsFor(networking));
  mChoreoId = choreographerId;
  mGhostName = ghostName ? ghostName : vfx::noName();
  allowBlocklessGhost();
}

bool vfxMooring::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A ghost without a usable block stays registered, so it can go on reading its updates, but it
  // gets no box and is not put in the scene here.
  if (isBlocklessGhost())
    return true;
  mObjBox.min.set(-0.5f, -0.5f, -0.5f);
  mObjBox.max.set(0.5f, 0.5f, 0.5f);
  resetWorldBox();
  addToScene();
  return true;
}

void vfxMooring::onRemove()
{
  removeFromScene();
  Parent::onRemove();
}

bool vfxMooring::onNewDataBlock(GameBaseData *dataBlock)
{
  auto *data = dynamic_cast<vfxMooringData *>(dataBlock);
  // A block of another class is refused before the base class takes it, and the previous
  // mMooringData stays.
  if (!data || !Parent::onNewDataBlock(dataBlock))
    return false;
  mMooringData = data;
  return true;
}

void vfxMooring::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  if (!mGhostPending)
    return;
  // The update can arrive before the choreographer exists on this client, so the search repeats
  // each frame and the flag drops only once it is found.
  if (vfxChoreographer *choreo = vfx::findClientChoreographer(mChoreoId)) {
    choreo->setGhostConstraintObject(this, mGhostName);
    mGhostPending = false;
  }
}

void vfxMooring::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  // A ghost comes through here from unpackUpdate and has nothing to send, so only the server's
  // object is marked.
  if (isServerObject())
    setDirtyBits(TransformMask);
}

U32 vfxMooring::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->write(mChoreoId);
    stream->writeString(mGhostName);
  }
  if (stream->writeFlag(mask & TransformMask)) {
    // Without a block the whole transform goes, which is also what the reader assumes for an id it
    // does not know. The short form is three floats and carries no rotation.
    if (mMooringData && mMooringData->trackPosOnly) {
      const Point3F p = getTransform().getPosition();
      stream->write(p.x);
      stream->write(p.y);
      stream->write(p.z);
    } else {
      stream->writeAffineTransform(getTransform());
    }
  }
  return retMask;
}

void vfxMooring::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  bool positionOnly = false;
  // Only an update that names a block changes the remembered id. Later ones, which may carry a
  // transform alone, find their layout through the second lookup below.
  if (const SimObjectId named = getBlockIdRead()) {
    mServerBlockId = named;
    if (!vfxMooringData::layoutOf(named, positionOnly))
      Con::errorf("vfxMooring::unpackUpdate: no mooring block %u here; its transforms are read whole", U32(named));
  }
  vfxMooringData::layoutOf(mServerBlockId, positionOnly);
  if (stream->readFlag()) {
    stream->read(&mChoreoId);
    vfxWire::readString(stream, mGhostName);
    // Binding needs both a choreographer id and a real name; otherwise the mooring just keeps its
    // transform.
    mGhostPending = mChoreoId != 0 && mGhostName != vfx::noName() && *mGhostName;
  }
  if (stream->readFlag()) {
    if (positionOnly) {
      Point3F p;
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
      setPosition(p);
    } else {
      MatrixF m;
      stream->readAffineTransform(m);
      setTransform(m);
      setRenderTransform(m);
    }
  }
}

bool vfxMooring::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // takeRenderPass is asked last, so a mooring that shows no marker does not take a pass.
  if (!mMooringData || !mMooringData->displayAxisMarker || !takeRenderPass(state, stateKey))
    return false;
  if (state->isObjectRendered(this))
    insertFxRenderImage(state, this);
  return false;
}

void vfxMooring::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectRender(this, getRenderTransform(), getScale());
  glBegin(GL_LINES);
  const F32 axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Each axis vector doubles as its colour: (1, 0, 0) draws a red line from x = -0.5 to 0.5, so
  // the marker spans the object box set in onAdd.
  for (const auto &a : axes) {
    glColor3f(a[0], a[1], a[2]);
    glVertex3f(-0.5f * a[0], -0.5f * a[1], -0.5f * a[2]);
    glVertex3f(0.5f * a[0], 0.5f * a[1], 0.5f * a[2]);
  }
  glEnd();
  state->endObjectRender(viewport);
}

// ---- effect projectile ----------------------------------------------------------------------

void vfxProjectile::init(const Point3F &position, const Point3F &velocity, ShapeBase *source)
{
  mCurrPosition = position;
  mCurrVelocity = velocity;
  if (!source)
    return;
  mSourceObject = source;
  mSourceObjectId = S32(source->getId());
  mSourceObjectSlot = 0;
}
