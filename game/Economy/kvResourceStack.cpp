/*
 * Owns the server's one resource object, hands its ghost index to clients, and saves and restores
 * resource values around a scenario. Initialize must run first: it creates the resource that Push,
 * Pop and the save methods work on. Push records counts, bounds, happiness and tools and then
 * applies the scenario's values; Pop puts the newest record back, adding what was gained meanwhile
 * where the scenario asks for it. Most of the state is static and so shared by all stacks, with a
 * count of server stacks deciding when the resource is deleted. Housing questions are answered
 * from the happiness slider and a table of nodes.
 */
#include "game/Economy/kvResourceStack.h"

#include <cstring>
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/bitStream.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/kvInventory.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"
#include "src/kvg/HookList.h"

namespace KVG {

// Server and client keep separate pointers because both sides can live in one process.
SimObjectPtr<KVResource> KVResourceStack::smServerResource;
SimObjectPtr<KVResource> KVResourceStack::smClientResource;
// A ghost index still waiting to be resolved; -1 when there is none.
S32 KVResourceStack::smClientResourceIndex = -1;
SimObjectPtr<NetConnection> KVResourceStack::smClientConnection;
// The newest record is at the front.
Vector<KVResourceStack::SavedState> KVResourceStack::smSavedStates;
Vector<KVResourceStack::HousingNode> KVResourceStack::smHousingNodes;
F32 KVResourceStack::smMinHousingHappiness = 0.0f;
S32 KVResourceStack::smServerStackCount = 0;
Vector<KVResourceStack *> KVResourceStack::smLiveServerStacks;

namespace {

KVResourceStack::ScenarioHook gScenarioHook = nullptr;
KV_DECLARE_HOOK(gScenarioHook);

void writeFloat(FileStream &stream, F32 value)
{
  S32 bits;
  memcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

// Records keep the full 64 bits, unlike the caps' own saved form, which holds the low 32.
void save64(FileStream &stream, S64 value)
{
  stream.WriteInt(S32(U32(U64(value))));
  stream.WriteInt(S32(U32(U64(value) >> 32)));
}

S64 load64(FileStream &stream)
{
  // Two separate statements fix the order of the reads; inside one expression the compiler could
  // swap them.
  const U32 low = U32(stream.ReadInt());
  const U32 high = U32(stream.ReadInt());
  return S64((U64(high) << 32) | low);
}

// Makes field assignments act as commands. The field itself is only a landing place: the validator
// takes the value just written and passes it on to the stack, so assigning addHousingNode twice
// adds two nodes.
class HousingValidator : public TypeValidator {
public:
  explicit HousingValidator(S32 kind) : mKind(kind) {}
  void validateType(SimObject *object, void *typePtr) override
  {
    KVResourceStack *stack = dynamic_cast<KVResourceStack *>(object);
    if (!stack)
      return;
    if (mKind == 0) {
      const Vector<F32> &list = *static_cast<Vector<F32> *>(typePtr);
      // A list that is not exactly a happiness and a time is ignored.
      if (list.size() == 2)
        stack->AddHousingNode(list[0], list[1]);
    } else {
      stack->SetMinHousingHappiness(*static_cast<F32 *>(typePtr));
    }
  }

private:
  S32 mKind;
};

// At file scope because the field table is given their addresses and uses them whenever a field is
// set.
HousingValidator gNodeValidator(0);
HousingValidator gMinimumValidator(1);

// The connection's tool inventory: the client's connection to the server.
NetConnection *toolConnection() { return NetConnection::getConnectionToServer(); }

} // namespace

IMPLEMENT_CO_NETOBJECT_V1(KVResourceStack);

void KVResourceStack::SetScenarioHook(ScenarioHook hook) { gScenarioHook = hook; }

KVResourceStack::KVResourceStack()
{
  mNetFlags |= Ghostable | ScopeAlways;
  setGlobalBounds(true);
}

KVResourceStack::~KVResourceStack()
{
  // Covers a counted stack that is destroyed without onRemove; mCounted makes sure that each stack
  // is subtracted once.
  if (mCounted) {
    mCounted = false;
    if (--smServerStackCount == 0)
      DeleteServerResource();
  }
}

void KVResourceStack::initPersistFields()
{
  Parent::initPersistFields();
  RegisterResourceConstants();
  addFieldWithValidator("addHousingNode", TypeF32Vector, Offset(mHousingInput, KVResourceStack), &gNodeValidator,
                        "This is used to create and add a housing node, which is used to determine how frequently "
                        "people will be housed. (happiness, time)");
  addFieldWithValidator("minHousingHappiness", TypeF32, Offset(mMinHousingInput, KVResourceStack),
                        &gMinimumValidator,
                        "This is the minimum amount of happiness required for people to start housing.");
}

bool KVResourceStack::onAdd()
{
  if (!Parent::onAdd())
    return false;
  addToScene();
  // Counted once added: only now is a client ghost known as one.
  if (!isGhost()) {
    mCounted = true;
    ++smServerStackCount;
    smLiveServerStacks.push_back(this);
  }
  return true;
}

void KVResourceStack::onRemove()
{
  for (S32 i = 0; i < smLiveServerStacks.size(); i++)
    if (smLiveServerStacks[i] == this) {
      smLiveServerStacks.erase(U32(i));
      break;
    }
  if (mCounted) {
    // Cleared before the count drops, so the destructor does not subtract this stack again.
    mCounted = false;
    if (--smServerStackCount == 0)
      DeleteServerResource();
  }
  removeFromScene();
  Parent::onRemove();
}

bool KVResourceStack::onNewDataBlock(GameBaseData *dataBlock)
{
  // A null block fails the cast too and is refused. Initialize passes this block on to the
  // resource, which needs a KVResourceData.
  if (!dynamic_cast<KVResourceData *>(dataBlock))
    return false;
  return Parent::onNewDataBlock(dataBlock);
}

void KVResourceStack::DeleteServerResource()
{
  if (KVResource *resource = smServerResource)
    resource->deleteObject();
  smServerResource = nullptr;
}

void KVResourceStack::ResetAll()
{
  DeleteServerResource();
  smClientResource = nullptr;
  smClientResourceIndex = -1;
  smClientConnection = nullptr;
  smSavedStates.clear();
  smHousingNodes.clear();
  smMinHousingHappiness = 0.0f;
  smServerStackCount = 0;
}

KVResource *KVResourceStack::GetResourceObj() const
{
  if (!isGhost())
    return smServerResource;
  return ClientResource();
}

// The resource's ghost may arrive after the stack's update, so the index is kept and tried again
// on each call until a ghost is found. Until then the result is null, and callers must expect
// that.
KVResource *KVResourceStack::ClientResource()
{
  if (smClientResource.isNull() && smClientResourceIndex >= 0 && !smClientConnection.isNull()) {
    if (NetObject *ghost = smClientConnection->resolveGhost(smClientResourceIndex)) {
      smClientResource = dynamic_cast<KVResource *>(ghost);
      smClientResourceIndex = -1;
    }
  }
  return smClientResource;
}

U32 KVResourceStack::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  U32 result = Parent::packUpdate(connection, mask, stream);
  if (!stream->writeFlag(mask & ResourceMask))
    return result;
  KVResource *resource = smServerResource;
  // Ghost indices belong to a connection, so the index is looked up for each one; -1 means there
  // is nothing to send yet.
  const S32 index = resource ? ConfirmedGhostIndex(connection, resource) : -1;
  if (!stream->writeFlag(index != -1)) {
    // Keeping the bit makes the update come round again until the resource has an index on this
    // connection. With no resource the bit is dropped, and Initialize sets it again later.
    if (resource)
      result |= ResourceMask;
    return result;
  }
  stream->write(U32(index));
  return result;
}

void KVResourceStack::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // The second flag exists only if the first was set, and the short circuit reads it only then.
  if (!stream->readFlag() || !stream->readFlag())
    return;
  U32 index = 0;
  stream->read(&index);
  // The old pointer must go first: ClientResource resolves the new index only while the pointer is
  // null.
  smClientResource = nullptr;
  smClientConnection = connection;
  // An index outside the ghost table is treated as none, so it never reaches resolveGhost.
  smClientResourceIndex = index < U32(NetConnection::MaxGhostCount) ? S32(index) : -1;
  GetResourceObj();
}

// Replaces any earlier resource. The data block is set before registration, and the caps are
// created only once the object is registered. Saved records are left as they are.
void KVResourceStack::Initialize()
{
  if (isGhost())
    return;
  DeleteServerResource();
  KVResource *resource = new KVResource;
  resource->setDataBlock(mDataBlock);
  if (!resource->registerObject()) {
    // The object never got registered, so it is deleted directly; smServerResource stays null and
    // Push and Pop will refuse.
    delete resource;
    return;
  }
  smServerResource = resource;
  resource->CreateCaps();
  // Sends clients the index of the new object.
  setDirtyBits(ResourceMask);
}

void KVResourceStack::Destroy()
{
  if (!isGhost())
    DeleteServerResource();
}

// A negative number in the scenario means "leave this value alone". Each value is recorded before
// it is changed, so Pop can return to it.
void KVResourceStack::Push(const ScenarioResources &scenario)
{
  if (isGhost())
    return;
  KVResource *resource = smServerResource;
  if (!resource) {
    Con::errorf("The resource stack needs to be initialized before push is called.");
    return;
  }
  SavedState state = {};
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    KVResourceCap *cap = resource->GetCap(CapIndexToResource(i));
    if (!cap)
      continue;
    state.countBefore[i] = cap->GetCount();
    state.maxBefore[i] = cap->GetMax();
    if (scenario.max[i] >= 0)
      cap->SetMax(scenario.max[i]);
    state.limitBefore[i] = cap->GetLimit();
    if (scenario.limit[i] >= 0)
      cap->SetLimit(scenario.limit[i]);
    // The bounds are set first because SetCount clamps to them; in the other order a large
    // starting count would be cut to the old max.
    if (scenario.forward[i] >= 0)
      cap->SetCount(scenario.forward[i]);
    // Taken after clamping, as the base from which Pop measures the gain. -1 tells Pop to ignore
    // what happened during the scenario.
    state.countAfter[i] = scenario.backward[i] ? cap->GetCount() : -1;
    // The peak and total then cover the scenario alone.
    cap->ResetTracking();
  }
  if (KVResourceSlider *slider = resource->GetSlider()) {
    state.happinessBefore = slider->GetCount();
    if (scenario.happiness >= 0.0f)
      slider->SetCount(scenario.happiness);
    state.happinessAfter = scenario.happinessBackward ? slider->GetCount() : -1.0f;
    slider->ResetTracking();
  }
  NetConnection *connection = toolConnection();
  KVInventory *inventory = GetConnectionInventory(connection);
  for (S32 j = 0; j < ITEM_COUNT; ++j) {
    const S32 before = GetToolCount(connection, j);
    state.toolBefore[j] = before;
    state.toolSecond[j] = scenario.toolBackward[j] ? before : -1;
    // Only a tool that already has a slot is given the scenario's count.
    if (scenario.tool[j] >= 0 && inventory && inventory->GetSlot(U32(j)))
      inventory->Place(U32(j), j, scenario.tool[j], 0);
  }
  smSavedStates.push_front(state);
}

// Restores the newest record. Where the scenario carries results back, the change since Push is
// added: with 500 before, 100 at the start and 130 at the end, the count becomes 500 + (130 - 100)
// = 530. Otherwise it returns to 500.
void KVResourceStack::Pop()
{
  if (isGhost())
    return;
  KVResource *resource = smServerResource;
  if (!resource) {
    Con::errorf("The resource stack needs to be initialized before pop is called.");
    return;
  }
  if (smSavedStates.empty()) {
    Con::errorf("There are no resources in the stack-- pop resource stack aborted.");
    return;
  }
  SavedState &state = smSavedStates.front();
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    KVResourceCap *cap = resource->GetCap(CapIndexToResource(i));
    if (!cap)
      continue;
    S64 before = state.countBefore[i];
    if (state.countAfter[i] >= 0)
      before += cap->GetCount() - state.countAfter[i];
    cap->SetMax(state.maxBefore[i]);
    cap->SetLimit(state.limitBefore[i]);
    // Stored directly, since SetCount would cut a sum that exceeds the restored max or limit.
    cap->StoreCount(before);
  }
  if (KVResourceSlider *slider = resource->GetSlider()) {
    F32 before = state.happinessBefore;
    if (state.happinessAfter >= 0.0f)
      before += slider->GetCount() - state.happinessAfter;
    slider->SetCount(before);
  }
  NetConnection *toServer = toolConnection();
  NetConnection *toClient = NetConnection::getLocalClientConnection();
  for (S32 i = 0; i < ITEM_COUNT; ++i) {
    S32 before = state.toolBefore[i];
    if (state.toolSecond[i] >= 0)
      before += GetToolCount(toServer, i) - state.toolSecond[i];
    // The count is read from the connection to the server but placed on both ends, so the two
    // inventories agree.
    PlaceTool(toServer, i, i, before, 0);
    PlaceTool(toClient, i, i, before, 0);
  }
  // Must come last, as state refers to the front element.
  smSavedStates.pop_front();
}

// False as well when there is no slider, for example on a client whose resource ghost has not
// arrived.
bool KVResourceStack::CanHouse() const
{
  KVResource *resource = GetResourceObj();
  KVResourceSlider *slider = resource ? resource->GetSlider() : nullptr;
  return slider && smMinHousingHappiness <= slider->GetCount();
}

// Returns -1 when nobody can be housed: no slider, no nodes, or happiness below the minimum.
// Otherwise the time is interpolated between neighbouring nodes, whose happiness values must
// ascend, and held constant outside the table. With nodes (10, 60) and (20, 30), a happiness of 15
// gives 60 + 5/10 * (30 - 60) = 45.
F32 KVResourceStack::GetHouseTime() const
{
  KVResource *resource = GetResourceObj();
  KVResourceSlider *slider = resource ? resource->GetSlider() : nullptr;
  if (!slider || smHousingNodes.empty())
    return -1.0f;
  const F32 h = slider->GetCount();
  if (h < smMinHousingHappiness)
    return -1.0f;
  if (h <= smHousingNodes[0].happiness)
    return smHousingNodes[0].seconds;
  for (S32 i = 1; i < S32(smHousingNodes.size()); ++i) {
    const HousingNode &a = smHousingNodes[i - 1], &b = smHousingNodes[i];
    if (a.happiness < h && h <= b.happiness)
      return a.seconds + (h - a.happiness) / (b.happiness - a.happiness) * (b.seconds - a.seconds);
  }
  return smHousingNodes.last().seconds;
}

bool KVResourceStack::SaveToFile(FileStream &stream)
{
  KVResource *resource = smServerResource;
  if (!resource)
    return false;
  resource->SaveToFile(stream);
  // Each list is preceded by its length, which is how LoadFromFile knows where it ends.
  stream.WriteInt(S32(smSavedStates.size()));
  for (const SavedState &state : smSavedStates) {
    for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
      save64(stream, state.countBefore[i]);
      save64(stream, state.maxBefore[i]);
      save64(stream, state.limitBefore[i]);
      save64(stream, state.countAfter[i]);
    }
    writeFloat(stream, state.happinessBefore);
    writeFloat(stream, state.happinessAfter);
    for (S32 j = 0; j < ITEM_COUNT; ++j) {
      stream.WriteInt(state.toolBefore[j]);
      stream.WriteInt(state.toolSecond[j]);
    }
  }
  stream.WriteInt(S32(smHousingNodes.size()));
  for (const HousingNode &node : smHousingNodes) {
    writeFloat(stream, node.happiness);
    writeFloat(stream, node.seconds);
  }
  writeFloat(stream, smMinHousingHappiness);
  stream.WriteInt(smServerStackCount);
  // The position is taken before the write, so the marker holds its own offset in the stream.
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

// Everything is read whatever the flags say, to keep the stream in step; loadExperience only
// decides whether the records and housing values are kept. loadTown matters to the resource alone.
bool KVResourceStack::LoadFromFile(FileStream &stream, bool loadTown, bool loadExperience)
{
  KVResource *resource = smServerResource;
  if (!resource)
    return false;
  resource->LoadFromFile(stream, loadTown, loadExperience);
  if (loadExperience) {
    smSavedStates.clear();
    smHousingNodes.clear();
  }
  const S32 states = stream.ReadInt();
  // The stream test ends the loop early when the data runs out, however large the stored length
  // is.
  for (S32 n = 0; n < states && stream.IsGood(); ++n) {
    SavedState state;
    for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
      state.countBefore[i] = load64(stream);
      state.maxBefore[i] = load64(stream);
      state.limitBefore[i] = load64(stream);
      state.countAfter[i] = load64(stream);
    }
    state.happinessBefore = stream.ReadFloat();
    state.happinessAfter = stream.ReadFloat();
    for (S32 j = 0; j < ITEM_COUNT; ++j) {
      state.toolBefore[j] = stream.ReadInt();
      state.toolSecond[j] = stream.ReadInt();
    }
    // A record cut off by the end of the data is not kept. Appending preserves the saved order, so
    // the newest stays in front.
    if (loadExperience && stream.IsGood())
      smSavedStates.push_back(state);
  }
  const S32 nodes = stream.ReadInt();
  for (S32 n = 0; n < nodes && stream.IsGood(); ++n) {
    const F32 happiness = stream.ReadFloat();
    const F32 seconds = stream.ReadFloat();
    if (loadExperience && stream.IsGood())
      smHousingNodes.push_back({happiness, seconds});
  }
  const F32 minimum = stream.ReadFloat();
  const S32 count = stream.ReadInt();
  // Must be taken before the marker is read, to match how SaveToFile wrote it.
  const S32 position = stream.GetPosition();
  const S32 marker = stream.ReadInt();
  if (!stream.IsGood())
    return false;
  if (loadExperience) {
    smMinHousingHappiness = minimum;
    smServerStackCount = count;
  }
  // A mismatch means that reading and writing got out of step. The values have already been
  // applied by then, so false does not mean that nothing changed.
  return marker == position;
}

// ---- script methods ----------------------------------------------------------------------

ConsoleMethod(KVResourceStack, initialize, void, 2, 2, "") { object->Initialize(); }

ConsoleMethod(KVResourceStack, destroy, void, 2, 2, "") { object->Destroy(); }

ConsoleMethod(KVResourceStack, getResource, S32, 2, 2, "")
{
  KVResource *resource = object->GetResourceObj();
  // Scripts get the object's id, or 0 when there is no resource.
  return resource ? S32(resource->getId()) : 0;
}

ConsoleMethod(KVResourceStack, push, void, 3, 3, "")
{
  SimObject *scenario = Sim::findObject(argv[2]);
  ScenarioResources values;
  // Without a scenario object, a hook, or a true result from the hook, nothing is pushed, and a
  // later pop would take an older record.
  if (scenario && gScenarioHook && gScenarioHook(scenario, &values))
    object->Push(values);
}

ConsoleMethod(KVResourceStack, pop, void, 2, 2, "") { object->Pop(); }

ConsoleMethod(KVResourceStack, getStackCount, S32, 2, 2, "") { return KVResourceStack::GetStackCount(); }

ConsoleMethod(KVResourceStack, canHouse, bool, 2, 2, "") { return object->CanHouse(); }

ConsoleMethod(KVResourceStack, getHouseTime, F32, 2, 2, "") { return object->GetHouseTime(); }

ConsoleMethod(KVResourceStack, saveToFile, bool, 2, 2, "")
{
  // Works on the stream that the save manager supplies; without one the result is false.
  FileStream *stream = KVSaveManager::GetSaveStream();
  return stream && object->SaveToFile(*stream);
}

ConsoleMethod(KVResourceStack, loadFromFile, bool, 4, 4, "")
{
  FileStream *stream = KVSaveManager::GetLoadStream();
  // The first script argument is loadTown, the second loadExperience.
  return stream && object->LoadFromFile(*stream, dAtob(argv[2]), dAtob(argv[3]));
}

} // namespace KVG
