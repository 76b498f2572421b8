/*
 * Keeps the server and client lists of choreographers and carries each one's settings and named
 * targets to its ghosts. A server choreographer gets its id in onAdd(); packUpdate() sends that
 * id, unpackUpdate() stores it and enters the ghost in the client list, and onRemove() takes
 * either kind out again. Targets are first gathered and defined by name, then packed, rebuilt on
 * the other side, and handed to the constraint manager by setupDynamicConstraints(). Apart from
 * that, a client that has a camera posts one zone-in event, which the server answers by marking
 * its choreographers dirty. The file also tracks the object under the cursor ray and offers script
 * functions.
 */
#include "vfx/choreo/vfxChoreographer.h"

#include <algorithm>
#include <cstdio>

#include "console/core/consoleRegistration.h"
#include "console/compiler/compiler.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simDatablock.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "sim/netEvent.h"
#include "vfx/choreo/vfxEffectWrapper.h"
#include "vfx/choreo/vfxResidueMgr.h"
#include "vfx/choreo/vfxSelectron.h"
#include "vfx/vfx.h"

// ---- data block ------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(vfxChoreographerData);

S32 TypevfxChoreographerDataPtr = -1;
static DataBlockPtrType<vfxChoreographerData> gChoreoDataPtrType(&TypevfxChoreographerDataPtr,
                                                                 "TypevfxChoreographerDataPtr",
                                                                 "vfxChoreographerData");

void vfxChoreographerData::initPersistFields()
{
  Parent::initPersistFields();
  addField("ranking", TypeS8, Offset(ranking, vfxChoreographerData));
  addField("levelOfDetail", TypeS8, Offset(levelOfDetail, vfxChoreographerData));
  addField("execOnNewClients", TypeBool, Offset(execOnNewClients, vfxChoreographerData));
}

// The order and width of these writes must match unpackData() exactly, parent data first. The bool
// travels as a whole byte, not a single bit, so both sides must change together.
void vfxChoreographerData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(ranking);
  stream->write(levelOfDetail);
  stream->write(U8(execOnNewClients ? 1 : 0));
}

void vfxChoreographerData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&ranking);
  stream->read(&levelOfDetail);
  U8 flag = 0;
  stream->read(&flag);
  execOnNewClients = flag != 0;
}

// ---- registries -------------------------------------------------------------------

namespace {

// Both choreographer lists hold plain pointers and own nothing; onRemove() has to take an entry
// out before its object dies.
std::vector<vfxChoreographer *> gServerChoreos;
std::vector<vfxChoreographer *> gClientChoreos;
std::vector<vfxSelectronData *> gSelectronData;
// Starts at 1 because an id of 0 means "none yet" to the client registration and to
// unpackUpdate().
U32 gNextChoreoId = 1;
// -1 means no mark has been set, in which case touchDataBlocks() does nothing.
S32 gDataBlockMark = -1;
SimObjectPtr<SceneObject> gRollover;
vfxResidueMgr *gResidueMgr = nullptr;

bool removeFrom(std::vector<vfxChoreographer *> &list, vfxChoreographer *c)
{
  auto it = std::find(list.begin(), list.end(), c);
  if (it == list.end())
    return false;
  list.erase(it);
  return true;
}

} // namespace

namespace vfx {

// Ids are handed out by counting up and are not given back on removal: with 1 and 2 in use,
// removing 1 still makes the next one 3. A null pointer returns 0 and uses up no id.
U32 registerChoreographer(vfxChoreographer *choreo)
{
  if (!choreo)
    return 0;
  gServerChoreos.push_back(choreo);
  return gNextChoreoId++;
}

void unregisterChoreographer(vfxChoreographer *choreo)
{
  if (!choreo)
    return;
  if (!removeFrom(gServerChoreos, choreo))
    Con::errorf("vfx::unregisterChoreographer() -- failed to find choreographer in list.");
}

void registerClientChoreographer(vfxChoreographer *choreo)
{
  // The id must be set before this call, since a choreographer with id 0 is silently left out.
  if (choreo && choreo->getChoreographerId() != 0)
    gClientChoreos.push_back(choreo);
}

void unregisterClientChoreographer(vfxChoreographer *choreo)
{
  // A ghost removed before its initial block arrived still has id 0 and was not listed, so it
  // leaves here without an error message.
  if (!choreo || choreo->getChoreographerId() == 0)
    return;
  if (!removeFrom(gClientChoreos, choreo))
    Con::errorf("vfx::unregisterClientChoreographer() -- failed to find choreographer in list.");
}

vfxChoreographer *findClientChoreographer(U32 id)
{
  for (vfxChoreographer *c : gClientChoreos)
    if (c->getChoreographerId() == id)
      return c;
  return nullptr;
}

U32 getServerChoreographerCount() { return U32(gServerChoreos.size()); }
U32 getClientChoreographerCount() { return U32(gClientChoreos.size()); }

void registerSelectronData(vfxSelectronData *data)
{
  if (data)
    gSelectronData.push_back(data);
}

void unregisterSelectronData(vfxSelectronData *data)
{
  auto it = std::find(gSelectronData.begin(), gSelectronData.end(), data);
  if (data && it != gSelectronData.end())
    gSelectronData.erase(it);
}

// The first match in registration order wins, so a broad entry hides a narrower one registered
// after it. The style must be equal; a mask of 0 accepts any type, otherwise one shared bit is
// enough: mask 6 against type 4 gives 4 and matches.
vfxSelectronData *findSelectronData(U32 typeMask, U8 style)
{
  for (vfxSelectronData *d : gSelectronData)
    if (d->selectionTypeStyle == style && (d->selectionTypeMask == 0 || (U32(d->selectionTypeMask) & typeMask)))
      return d;
  return nullptr;
}

void syncToNewClient(GameConnection *conn)
{
  if (conn)
    conn->zonedIn = true;
  // Marks every server choreographer, not just those that concern this client, and does so even
  // when conn is null.
  for (vfxChoreographer *c : gServerChoreos)
    if (c)
      c->markStateDirty();
}

S32 rolloverRayCast(const Point3F &start, const Point3F &end, U32 mask)
{
  GameConnection *conn = GameConnection::getConnectionToServer();
  SceneObject *control = nullptr;
  if (conn && !clickToTargetSelf) {
    control = conn->getControlObject();
    // Without this the ray could stop at the player's own object. Nothing may return between here
    // and enableCollision() below, or that object would stay without collision.
    if (control)
      control->disableCollision();
  }
  RayHit hit;
  SceneObject *hitObject = gClientContainer.castRay(start, end, mask, &hit) ? hit.object : nullptr;
  if (control)
    control->enableCollision();

  // The remembered object is held by a safe pointer: once deleted it is
  // simply forgotten.
  if (hitObject != gRollover.getObject()) {
    // Bit 2 marks the rollover object, and the other bits are kept: flags of 5 become 7 when the
    // object is picked and return to 5 when the ray moves on. An unchanged hit skips this whole
    // block.
    if (SceneObject *old = gRollover.getObject())
      old->setSelectionFlags(U8(old->getSelectionFlags() & ~2u));
    if (hitObject)
      hitObject->setSelectionFlags(U8(hitObject->getSelectionFlags() | 2u));
    gRollover = hitObject;
    if (conn)
      conn->setRolloverObject(hitObject);
  }
  return hitObject ? S32(hitObject->getId()) : -1;
}

SceneObject *getRolloverObject() { return gRollover.getObject(); }

vfxResidueMgr *getResidueMgr() { return gResidueMgr; }

} // namespace vfx

// ---- zone-in ------------------------------------------------------------------------

class ClientZoneInEvent : public NetEvent {
public:
  // Delivery must be guaranteed because choreoAdvanceClient() posts the event only once per
  // connection; a lost one would not be repeated.
  ClientZoneInEvent() { mGuaranteeType = Guaranteed; }
  DECLARE_CONOBJECT(ClientZoneInEvent);
  void write(NetConnection *, BitStream *) override {}
  void pack(NetConnection *, BitStream *) override {}
  void unpack(NetConnection *, BitStream *) override {}
  // The event has no payload, its arrival is the message. The zonedIn test makes a repeated event,
  // or one arriving after vfxNewClientNotify() has run for this connection, do nothing.
  void process(NetConnection *connection) override
  {
    GameConnection *conn = dynamic_cast<GameConnection *>(connection);
    if (conn && !conn->zonedIn)
      vfx::syncToNewClient(conn);
  }
};
IMPLEMENT_CO_CLIENTEVENT_V1(ClientZoneInEvent);

// ---- start, stop and the client step -------------------------------------------------

namespace {

void choreoInit()
{
  gResidueMgr = new vfxResidueMgr;
  gClientContainer.addObject(gResidueMgr);
  gResidueMgr->addToClientScene();
  gClientProcessList.addObjectFirst(gResidueMgr);
}

void choreoShutdown()
{
  if (gResidueMgr) {
    // The manager must leave the process list, the scene and the container before the delete, or
    // they would keep a dangling pointer. The steps undo choreoInit() in reverse.
    gResidueMgr->plUnlink();
    gResidueMgr->removeFromClientScene();
    gClientContainer.removeObject(gResidueMgr);
    delete gResidueMgr;
  }
  gSelectronData.clear();
  // With the pointer null, getResidueMgr() reports no manager and a second shutdown skips the
  // delete.
  gResidueMgr = nullptr;
}

void choreoAdvanceClient()
{
  GameConnection *conn = GameConnection::getConnectionToServer();
  // Waits until the connection has a camera object. This sets the flag on the client's own
  // connection object, which stops the event from being posted again on the next step; the
  // server's flag is set in syncToNewClient().
  if (conn && !conn->zonedIn && conn->getCameraObject()) {
    conn->zonedIn = true;
    conn->postNetEvent(new ClientZoneInEvent);
  }
}

// The constructor of the static gHookFiller sets the hooks during static initialisation, so no
// other code has to call into this file first.
struct HookFiller {
  HookFiller()
  {
    vfx::hooks().init = choreoInit;
    vfx::hooks().shutdown = choreoShutdown;
    vfx::hooks().advanceClient = choreoAdvanceClient;
  }
} gHookFiller;

} // namespace

// ---- choreographer ---------------------------------------------------------------------

IMPLEMENT_CONOBJECT(vfxChoreographer);

vfxChoreographer::vfxChoreographer() : mConstraintMgr(std::make_unique<vfxConstraintManager>()) {}

vfxChoreographer::~vfxChoreographer() = default;

bool vfxChoreographer::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Only the server side takes an id here; a ghost keeps 0 until unpackUpdate() reads the
  // server's. Registering after the parent succeeds keeps a failed add out of the list.
  if (!isGhost())
    mChoreographerId = vfx::registerChoreographer(this);
  return true;
}

void vfxChoreographer::onRemove()
{
  if (isGhost())
    vfx::unregisterClientChoreographer(this);
  else
    vfx::unregisterChoreographer(this);
  Parent::onRemove();
}

// Relies on the deleteNotify() call made in addObjectConstraint(). The entry stays in place with a
// null object, so its name is kept: packConstraints() then sends it as not ghosted, and
// setupDynamicConstraints() passes null on.
void vfxChoreographer::onDeleteNotify(SimObject *object)
{
  if (SceneObject *obj = dynamic_cast<SceneObject *>(object))
    for (NamedTarget &t : mNamedTargets)
      if (t.kind == 1 && t.object == obj)
        t.object = nullptr;
  Parent::onDeleteNotify(object);
}

// A data block of another kind leaves mChoreoData null and is refused before the parent sees it.
bool vfxChoreographer::onNewDataBlock(GameBaseData *dataBlock)
{
  mChoreoData = dynamic_cast<vfxChoreographerData *>(dataBlock);
  if (!mChoreoData)
    return false;
  return Parent::onNewDataBlock(dataBlock);
}

U32 vfxChoreographer::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // These settings travel only in the initial update, so changing one on the server later does not
  // reach existing ghosts by this path. unpackUpdate() reads the fields in this same order.
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->write(mRanking);
    stream->write(mLevelOfDetail);
    stream->write(mExecConditions);
    stream->write(mChoreographerId);
  }
  return retMask;
}

void vfxChoreographer::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    stream->read(&mRanking);
    stream->read(&mLevelOfDetail);
    stream->read(&mExecConditions);
    U32 id = 0;
    stream->read(&id);
    // Leaving before the id is stored keeps a damaged value out of the client list.
    if (stream->getErrorFlag())
      return;
    // A second initial block (a re-sent ghost) must not register twice.
    if (mChoreographerId == 0) {
      // Has to come before the registration, which ignores an id of 0.
      mChoreographerId = id;
      vfx::registerClientChoreographer(this);
    }
  }
}

void vfxChoreographer::packConstraints(NetConnection *connection, BitStream *stream)
{
  // Targets beyond the limit are not sent, because unpackConstraints() rejects the whole message
  // if the count exceeds it.
  const U32 count = U32(std::min<size_t>(mNamedTargets.size(), MaxNamedTargets));
  stream->write(count);
  for (U32 i = 0; i < count; ++i) {
    const NamedTarget &t = mNamedTargets[i];
    stream->writeString(t.name);
    stream->write(t.kind);
    if (t.kind == 1) {
      // -1 covers three cases: the object was deleted, there is no connection, or the object has
      // no ghost there yet. The false flag below then stands in for the index, and the receiver
      // leaves that target out.
      const S32 ghost = t.object && connection ? connection->getGhostIndex(t.object) : -1;
      if (ghost == -1)
        Con::printf("CONSTRAINT NOT GHOSTED YET");
      // Thirteen bits hold indices 0 to 8191, and the reader must use the same width.
      if (stream->writeFlag(ghost != -1))
        stream->writeInt(ghost, 13);
    } else {
      stream->write(t.point.x);
      stream->write(t.point.y);
      stream->write(t.point.z);
    }
  }
  // Written after the targets; unpackConstraints() reads it last, even when the count is 0.
  mConstraintMgr->packScopeNames(connection, stream);
}

bool vfxChoreographer::unpackConstraints(NetConnection *connection, BitStream *stream)
{
  U32 count = 0;
  stream->read(&count);
  // Drops the delete notifications of the old targets before the list is cleared, since the list
  // is the only record here of which objects were asked for.
  for (const NamedTarget &t : mNamedTargets)
    if (t.kind == 1 && t.object)
      clearNotify(t.object);
  mNamedTargets.clear();
  if (stream->getErrorFlag() || count > MaxNamedTargets)
    return false;
  for (U32 i = 0; i < count; ++i) {
    char name[256];
    stream->readString(name);
    U8 kind = 0;
    stream->read(&kind);
    if (kind == 1) {
      if (stream->readFlag()) {
        const S32 ghost = stream->readInt(13);
        // The error test keeps an index from a broken stream from being resolved to some unrelated
        // object.
        SceneObject *obj = connection && !stream->getErrorFlag()
                             ? dynamic_cast<SceneObject *>(connection->resolveGhost(ghost))
                             : nullptr;
        // A ghost that does not resolve to a scene object is skipped without failing the whole
        // read.
        if (obj)
          addObjectConstraint(obj, name);
      }
    } else {
      Point3F p;
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
      if (!stream->getErrorFlag())
        addPointConstraint(p, name);
    }
    // Targets added before the error stay in the list, so a false result does not mean an empty
    // one.
    if (stream->getErrorFlag())
      return false;
  }
  return mConstraintMgr->unpackScopeNames(stream);
}

void vfxChoreographer::executeScriptEvent(const char *method, vfxConstraint *constraint, const Point3F &pos,
                                          const char *data)
{
  if (!mDataBlock)
    return;
  char idText[16], objText[16] = "", posText[64];
  dSprintf(idText, sizeof(idText), "%u", getId());
  if (constraint)
    if (SceneObject *obj = constraint->getSceneObject())
      dSprintf(objText, sizeof(objText), "%u", obj->getId());
  dSprintf(posText, sizeof(posText), "%f %f %f", pos.x, pos.y, pos.z);
  // The count of 5 is the method name plus four arguments and must change with them. The object
  // text stays empty when there is no constraint or it has no scene object.
  Con::executeMethodV(mDataBlock, 5, method, idText, objText, posText, data ? data : "");
}

// Adding does three things that belong together: it lists the target for packing, defines its name
// in the constraint manager, and asks to be told of the object's deletion so that the stored
// pointer can be cleared.
bool vfxChoreographer::addObjectConstraint(SceneObject *object, const char *name)
{
  if (!object || !name)
    return false;
  StringTableEntry n = StringTable->insert(name);
  mNamedTargets.push_back({n, 1, object, Point3F(0, 0, 0)});
  mConstraintMgr->defineConstraint(vfxConstraintManager::PredefObject, n);
  deleteNotify(object);
  return true;
}

void vfxChoreographer::addPointConstraint(const Point3F &point, const char *name)
{
  StringTableEntry n = StringTable->insert(name ? name : "");
  // Kind 0 is a point and 1 an object; packing and setup both branch on this value.
  mNamedTargets.push_back({n, 0, nullptr, point});
  mConstraintMgr->defineConstraint(vfxConstraintManager::PredefPoint, n);
}

bool vfxChoreographer::addNamedConstraint(const char *target, const char *name)
{
  Point3F p;
  // Coordinates are tried first: "10 20 5" yields three numbers and becomes a point, while "1234"
  // yields one and falls through to the object lookup.
  if (target && std::sscanf(target, "%g %g %g", &p.x, &p.y, &p.z) == 3) {
    addPointConstraint(p, name);
    return true;
  }
  SceneObject *obj = target ? dynamic_cast<SceneObject *>(Sim::findObject(target)) : nullptr;
  return obj && addObjectConstraint(obj, name);
}

// Run it once the targets have been gathered; it only supplies values for names that were defined
// as each target was added.
void vfxChoreographer::setupDynamicConstraints()
{
  for (const NamedTarget &t : mNamedTargets) {
    if (t.kind == 1)
      mConstraintMgr->setObjectConstraint(t.name, t.object, -1);
    else
      mConstraintMgr->setPointConstraint(t.name, t.point, Point3F(0, 0, 1));
  }
}

// Goes straight to the manager and adds no named target, so the object is neither packed nor
// watched for deletion here.
void vfxChoreographer::setGhostConstraintObject(SceneObject *object, StringTableEntry name)
{
  mConstraintMgr->setObjectConstraint(name, object, -1);
}

// The list does not own its effects and does not check for duplicates: an effect added twice needs
// two removals before its pointer is gone.
void vfxChoreographer::addNamedEffect(vfxEffectWrapper *effect)
{
  if (effect)
    mNamedEffects.push_back(effect);
}

void vfxChoreographer::removeNamedEffect(vfxEffectWrapper *effect)
{
  auto it = std::find(mNamedEffects.begin(), mNamedEffects.end(), effect);
  if (it != mNamedEffects.end())
    mNamedEffects.erase(it);
}

vfxEffectWrapper *vfxChoreographer::findNamedEffect(StringTableEntry name) const
{
  for (vfxEffectWrapper *e : mNamedEffects)
    if (e->getName() == name)
      return e;
  return nullptr;
}

// ---- script functions --------------------------------------------------------------------

ConsoleMethod(vfxChoreographer, setRanking, void, 3, 3, "") { object->setRanking(U8(dAtoi(argv[2]))); }
ConsoleMethod(vfxChoreographer, setLevelOfDetail, void, 3, 3, "")
{
  // The cast keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
  object->setLevelOfDetail(U8(dAtoi(argv[2])));
}
ConsoleMethod(vfxChoreographer, setExecConditions, void, 3, 3, "")
{
  object->setExecConditions(U32(dAtoi(argv[2])));
}
ConsoleMethod(vfxChoreographer, addConstraint, void, 4, 4, "")
{
  if (!object->addNamedConstraint(argv[2], argv[3]))
    Con::errorf("vfxChoreographer::addConstraint() -- failed to find constraint object [%s].", argv[2]);
}

// The script route to the same sync as the zone-in event, but with no zonedIn test, so each call
// marks the choreographers dirty again.
ConsoleFunction(vfxNewClientNotify, void, 2, 2, "")
{
  GameConnection *conn = dynamic_cast<GameConnection *>(Sim::findObject(argv[1]));
  if (conn)
    vfx::syncToNewClient(conn);
  else
    Con::errorf("vfxNewClientNotify() -- failed to find client object [%s].", argv[1]);
}

ConsoleFunction(vfxLightKitSupportEnabled, bool, 1, 1, "") { return true; }
ConsoleFunction(vfxLegacyLighting, bool, 1, 1, "") { return false; }

ConsoleFunction(rolloverRayCast, S32, 4, 4, "")
{
  // Coordinates that do not parse keep these zeros.
  Point3F start(0, 0, 0), end(0, 0, 0);
  std::sscanf(argv[1], "%f %f %f", &start.x, &start.y, &start.z);
  std::sscanf(argv[2], "%f %f %f", &end.x, &end.y, &end.z);
  return vfx::rolloverRayCast(start, end, U32(dAtoi(argv[3])));
}

ConsoleFunction(markDataBlocks, void, 1, 1, "") { gDataBlockMark = S32(SimDataBlock::getNextModifiedKey()); }

ConsoleFunction(touchDataBlocks, void, 1, 1, "")
{
  if (gDataBlockMark == -1)
    return;
  SimGroup *group = Sim::getDataBlockGroup();
  std::vector<SimDataBlock *> changed;
  // Changed blocks are collected first and re-registered afterwards, because unregistering during
  // the walk could alter the group being indexed. With a mark of 40, a block with key 41 is taken
  // and one with key 40 is not.
  for (S32 i = S32(group->size()) - 1; i >= 0; --i)
    if (SimDataBlock *db = dynamic_cast<SimDataBlock *>(group->at(U32(i))))
      if (S32(db->getModifiedKey()) > gDataBlockMark)
        changed.push_back(db);
  for (SimDataBlock *db : changed) {
    db->unregisterObject();
    db->registerObject();
  }
  // Each mark serves one pass; markDataBlocks() must run again before the next.
  gDataBlockMark = -1;
}

ConsoleMethod(NetConnection, GetGhostIndex, S32, 3, 3, "")
{
  NetObject *obj = dynamic_cast<NetObject *>(Sim::findObject(argv[2]));
  return obj ? object->getGhostIndex(obj) : 0;
}

ConsoleMethod(NetConnection, ResolveGhost, S32, 3, 3, "")
{
  const S32 index = dAtoi(argv[2]);
  if (index == -1)
    return 0;
  NetObject *obj = nullptr;
  // The receiving side looks up its local ghost, the sending side the original object. A
  // connection that does both takes the first branch, and one that does neither returns 0.
  if (object->isGhostReceiving())
    obj = object->resolveGhost(index);
  else if (object->isGhostSending())
    obj = object->resolveObjectFromGhostIndex(index);
  return obj ? S32(obj->getId()) : 0;
}

// Reads the compiler's flag as it stands and does not reset it.
ConsoleFunction(wasSyntaxError, bool, 1, 1, "") { return Compiler::gSyntaxError; }
