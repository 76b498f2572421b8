/*
 * Holds the AI's shared definitions (state nodes and machines, pathing grids, actions, component
 * prototypes), loaded from XML by Init, and runs the per-step work of the AI. Callers queue
 * component swaps, and Update carries them out, then serves path searches, removals, flocks and
 * disasters in a fixed order. Destroy drops the state of a run, while Clear drops the definitions
 * and lets Init load again. Failures travel as Exception pointers that gain a wrapper per function
 * until a console function reports and deletes them. The queues, flocks and disasters go through
 * Save and Load, which must agree field by field.
 */
#include "game/AI/aiMan.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/State/aiStructures.h"
#include "game/AI/aiFlocking.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/cCmpAI.h"
#include "game/Message/kvMsg.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/objectMan.h"
#include "src/kvg/FileStream.h"
#include "terrain/terGrid.h"
#include "game/AI/combatMan.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLElement.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Trains/trainMan.h"
#include "src/kvg/HookList.h"

namespace KVG {

const char *const kAIManagerNode = "ai_manager";

namespace {

const char *const kFile = "AIMan";

[[noreturn]] void Fail(const char *function, S32 line, const KVString &message, S32 code)
{
  throw NewException(function, kFile, line, message, code);
}

// Runs a step, wrapping what it throws with the function's name.
template <class F> void Wrapped(const char *function, F step)
{
  // Exceptions are thrown as pointers here, so only Exception pointers are caught and wrapped;
  // anything else passes through unchanged. Nested calls add one layer each, which is how the call
  // chain printed by Report comes about.
  try {
    step();
  } catch (Exception *e) {
    throw NewWrappedException(function, kFile, e);
  }
}

void CheckBlock(const XMLElement *block, const char *name, const char *function, const char *message)
{
  if (!block || !(block->GetName() == name))
    Fail(function, __LINE__, message, 14);
}

std::vector<const XMLElement *> ChildrenOf(const XMLElement *block)
{
  std::vector<const XMLElement *> children;
  for (S32 i = 0; i < block->GetChildCount(); i++)
    if (const XMLElement *child = block->GetChildAt(i))
      children.push_back(child);
  return children;
}

} // namespace

AIMan::AIMan()
    : mRunSimulation(false), mLoaded(false), mHappyInterval(10.0f)
{
  // The first manager made becomes the shared instance; a later one does not take its place, and
  // its destructor leaves the pointer alone.
  if (!sInstance)
    sInstance = this;
  // The counter rises whenever grids are added, replaced or dropped. A remembered value that no
  // longer matches means that a grid pointer taken back then may be stale.
  ++sGridGeneration;
}

AIMan::~AIMan()
{
  if (sInstance == this)
    sInstance = nullptr;
  ++sGridGeneration;
  // The router must forget this handler before the object goes, or a later message would reach
  // freed memory.
  if (KVMsgRouter *router = KVMsgRouter::Find())
    router->UnregisterHandlerFromAll(this);
  // An exception leaving a destructor would end the program, so it stops here and is deleted, as
  // nobody further up will do it.
  try {
    Destroy();
    Clear();
  } catch (Exception *e) {
    delete e;
  }
}

void AIMan::Update(F32 step)
{
  // Selections are told while the game waits too.
  ProcessQueue();
  // Written as a negated comparison so that a NaN step is turned away together with zero and
  // negative ones.
  if (!(step > 0.0f))
    return;
  Wrapped("KVG::AIMan::Update", [&] {
    if (mRunSimulation && mSimulation)
      mSimulation->Update(step, 0);
    ObjectMan *objects = ObjectMan::Find();
    // The queue is moved out before the loop, so a swap queued while these run waits for the next
    // update instead of disturbing the iteration. The clear is needed because a moved-from vector
    // has no promised content.
    const auto swaps = std::move(mSwaps);
    mSwaps.clear();
    for (const auto &[id, name] : swaps) {
      CCmpAI *ai = objects ? dynamic_cast<CCmpAI *>(objects->GetInterface(U32(id), IID_AI)) : nullptr;
      CCmpAI *prototype = name.empty() ? nullptr : GetComponent(name.c_str());
      if (!ai || !prototype)
        continue;
      // The actions are copied before the prototype is assigned over the component and are put
      // back afterwards, so the object goes on with what it was doing. With the restore flag up
      // the retained list is used instead, and the flag is lowered so that this happens once.
      const std::vector<CCmpAI_Action> saved = ai->GetActionList();
      *ai = *prototype;
      if (ai->GetRestoreRetained()) {
        ai->RestoreRetainedActionList();
        ai->SetRestoreRetained(false);
      } else {
        ai->SetActionList(saved);
      }
    }
    // Searches are served before anyone walks: a long step must not carry
    // a character far along its straight line first.
    for (auto &[name, grid] : mGrids)
      if (grid->HasPendingPaths())
        grid->ProcessPendingPaths();
    AdvanceStandInAgents(step);
    // Taken out of the member for the same reason as the swaps: "onDestroy" runs script, which may
    // queue further removals.
    const std::vector<S32> removals = std::move(mRemovals);
    mRemovals.clear();
    for (S32 id : removals) {
      // Off its tile first: the object may be gone once "onDestroy" ran.
      if (objects)
        if (CCmpAI *ai = dynamic_cast<CCmpAI *>(objects->QueryInterface(U32(id), CID_AI)))
          ai->RemoveFromTile();
      // A game object is left to its script callback; another Sim object is deleted directly. An
      // id that names neither is skipped.
      if (KVGameObj *object = ObjectMan::LookupKVGameObj(U32(id)))
        Con::executeMethodV(object, 1, "onDestroy");
      else if (SimObject *object = id ? Sim::findObjectById(SimObjectId(id)) : nullptr)
        object->deleteObject();
    }
    // Only the front flock is looked at, and at most one leaves per update. Three finished flocks
    // in a row take three updates to go, and a finished one behind an unfinished one waits.
    if (!mFlocks.empty() && mFlocks.front()->IsFinished()) {
      mFlocks.front()->Clear();
      mFlocks.erase(mFlocks.begin());
    }
    const DisasterLinks &disasters = Disasters();
    // The loop walks a copy, because the script function it calls may add a disaster, and growing
    // mDisasters would invalidate the iteration.
    for (S32 id : std::vector<S32>(mDisasters))
      if (id && Sim::findObjectById(SimObjectId(id)) && disasters.isDisaster && disasters.isDisaster(id)) {
        char text[16];
        dSprintf(text, sizeof(text), "%d", id);
        Con::executeFunctionV(2, "AIMan_UpdateAttackDisaster", text);
      }
    if (Con::isFunction("AudioPlayHappiness")) {
      mHappyTimer += step;
      if (mHappyTimer >= mHappyInterval) {
        // The timer restarts at zero and drops the overshoot: with an interval of 10 and steps of
        // 3 the call comes at 12, and the extra 2 are not carried over. Time does not count while
        // the script function is undefined.
        mHappyTimer = 0.0f;
        Con::executeFunctionV(1, "AudioPlayHappiness");
      }
    }
  });
}

bool AIMan::RegisterForMsgs()
{
  KVMsgRouter *router = KVMsgRouter::Find();
  // False means that there is no router yet or that it refused; Init does not act on the result.
  return router && router->RegisterHandler(this, MSG_KVGOBJSELECT);
}

S32 AIMan::HandleMsg(KVMsg *msg)
{
  if (KVGameObjMsg *select = msg && msg->GetType() == MSG_KVGOBJSELECT ? dynamic_cast<KVGameObjMsg *>(msg) : nullptr)
    NotifySelected(select->GetObjectList());
  return 0;
}

void AIMan::NotifySelected(const KVGameObjList *list)
{
  if (!list)
    return;
  // A callback may change the list or delete what it names.
  std::vector<U32> ids;
  for (U32 i = 0, id = 0; i < list->GetSize(); i++)
    if (list->GetId(i, id))
      ids.push_back(id);
  // Each id is looked up just before its callback, so an object deleted by an earlier callback is
  // skipped.
  for (U32 id : ids)
    if (KVGameObj *object = ObjectMan::LookupKVGameObj(id))
      Con::executeMethodV(object, 1, "OnSelect");
}

void AIMan::QueueComponentSwap(S32 objectId, const char *prototype)
{
  // The swap itself waits for Update. Two swaps for one object are both kept and applied in order,
  // so the last prototype stands.
  if (prototype && prototype[0])
    mSwaps.emplace_back(objectId, prototype);
}

bool AIMan::IsComponentSwapQueued(S32 objectId, const char *prototype) const
{
  if (!prototype)
    return false;
  for (const auto &[id, name] : mSwaps)
    if (id == objectId && name == prototype)
      return true;
  return false;
}

AIMan::DisasterLinks &AIMan::Disasters()
{
  // A function-local static is built on first use, so other files can fill the hooks during their
  // own static initialisation whatever the order of the files.
  static DisasterLinks links;
  return links;
}
KV_DECLARE_HOOK_TABLE(AIMan::Disasters(), isDisaster, assignAttackTargets, attackers, isBanditAttack, steal, dataBlockOf, find, disasterAt);

bool AIMan::AddDisaster(S32 objectId)
{
  const DisasterLinks &disasters = Disasters();
  if (!objectId || !Sim::findObjectById(SimObjectId(objectId)) || !disasters.isDisaster ||
      !disasters.isDisaster(objectId))
    return false;
  // The id is listed before targets are assigned and stays listed if that fails. False can
  // therefore mean either that the id was refused or that the attack found no target.
  mDisasters.push_back(objectId);
  if (disasters.assignAttackTargets && disasters.assignAttackTargets(objectId))
    return true;
  // An attack that found no target sends its attackers away.
  std::vector<S32> attackers;
  if (disasters.attackers && disasters.attackers(objectId, attackers))
    for (S32 id : attackers)
      if (KVGameObj *object = ObjectMan::LookupKVGameObj(U32(id)))
        Con::executeMethodV(object, 1, "DeleteObject");
  return false;
}

S32 AIMan::FindBanditAttackOf(S32 objectId) const
{
  const DisasterLinks &disasters = Disasters();
  if (!disasters.isBanditAttack || !disasters.attackers)
    return 0;
  // The first listed bandit attack that counts the object among its attackers is returned; 0 means
  // none. The vector is made anew for each disaster so that attackers of one are not taken for
  // those of the next.
  for (S32 id : mDisasters) {
    std::vector<S32> attackers;
    if (id && Sim::findObjectById(SimObjectId(id)) && disasters.isBanditAttack(id) && disasters.attackers(id, attackers))
      for (S32 attacker : attackers)
        if (attacker == objectId)
          return id;
  }
  return 0;
}

namespace {

// One search arm of the scatter.
struct ScatterArm {
  Point2F at;
  Point2F step;
  // Set once the arm stands on a spot whose region relation to the goal is the wanted one.
  bool found = false;
  // Set when the arm can go no further; its position then still bounds the area searched
  // afterwards.
  bool stopped = false;
  bool Active() const { return !found && !stopped; }
};

// Cells under a cliff of the terrain's detail grid; none without a terrain.
bool CliffAt(const Point2F &p)
{
  detGrid *grid = getDetailGrid();
  if (!grid)
    return false;
  const Point2I c = worldToDetailCell(p.x, p.y);
  // Ground outside the detail grid counts as a cliff, so an arm halts at the edge and getTile is
  // not asked for a cell that does not exist.
  return !grid->contains(c.x, c.y) || grid->getTile(c.x, c.y)->blocked;
}

} // namespace

// Sends player and animal objects that stand on blocked cells of the rectangle to a near spot.
// Four arms first walk outwards from each object, then the box they span is searched for something
// closer, and the result becomes the target of a "scatter" action.
void AIMan::ScatterFromRect(S32 x0, S32 y0, S32 x1, S32 y1, S32 centreX, S32 centreY, bool horizontal,
                            bool vertical)
{
  AIPathingGrid *land = GetPathingGrid("land");
  ObjectMan *objects = ObjectMan::Find();
  if (!land || !objects)
    return;
  std::vector<SimObjectId> occupants;
  land->GetOccupantsInRect(x0, y0, x1, y1, occupants);
  const Point2F goal = land->CellToWorld(centreX, centreY);
  // Tells which side of the goal's region counts as a way out. A free centre cell asks for spots
  // in the same region as the centre, a blocked one for spots outside that region.
  const bool wanted = !land->IsCellBlocked(centreX, centreY);
  for (SimObjectId id : occupants) {
    KVGameObj *object = ObjectMan::LookupKVGameObj(id);
    if (!object || (object->GetTeam() != OST_PLAYER && object->GetTeam() != OST_ANIMAL))
      continue;
    const Point2F p(object->getPosition().x, object->getPosition().y);
    const Point2I cell = land->WorldToCell(p);
    CCmpAI *ai = dynamic_cast<CCmpAI *>(objects->QueryInterface(id, CID_AI));
    // An object on a free cell stays where it is, and so does one without an AI component or a
    // pathing object.
    if (!land->IsCellBlocked(cell.x, cell.y) || !ai || !ai->GetPathing())
      continue;
    // The order matters below: arms 0 and 1 go along x, minus then plus, and arms 2 and 3 along y
    // in the same way. A step is one world unit, whatever the cell size of the grid.
    ScatterArm arms[4] = {{p, Point2F(-1, 0)}, {p, Point2F(1, 0)}, {p, Point2F(0, -1)}, {p, Point2F(0, 1)}};
    auto advance = [&](ScatterArm &arm) {
      if (!arm.Active())
        return;
      const Point2F next = arm.at + arm.step;
      const Point2I c = land->WorldToCell(next);
      // The test comes before the move, so an arm halted here keeps its last position inside the
      // grid and off the cliff.
      if (CliffAt(next) || c.x < 0 || c.y < 0 || c.x >= land->GetCellsX() || c.y >= land->GetCellsY()) {
        arm.stopped = true;
        return;
      }
      arm.at = next;
      if (land->IsSameRegion(goal, arm.at) == wanted)
        arm.found = true;
      else if (land->IsSameRegion(p, arm.at) != wanted)
        arm.stopped = true;
    };
    // A pair is done when either arm has found a spot or both have halted. Its two arms advance in
    // the same pass, so the first find is also the nearest of the pair.
    auto pairDone = [](const ScatterArm &a, const ScatterArm &b) {
      return a.found || b.found || (!a.Active() && !b.Active());
    };
    // Arms halt at the edge of the grid anyway; the 10000 passes are a further bound on the loop.
    for (S32 steps = 0; steps < 10000 && !(pairDone(arms[0], arms[1]) && pairDone(arms[2], arms[3])); steps++) {
      if (!pairDone(arms[0], arms[1]))
        advance(arms[0]), advance(arms[1]);
      if (!pairDone(arms[2], arms[3]))
        advance(arms[2]), advance(arms[3]);
    }
    // Without a better spot the object is sent to the centre of the rectangle's goal cell.
    Point2F best = goal;
    F32 bestDistance = 10000.0f;
    F32 offsets[4] = {0, 0, 0, 0};
    for (S32 i = 0; i < 4; i++) {
      const bool horizontalArm = i < 2;
      // The horizontal and vertical flags let the end of an arm count as a target even when that
      // arm found nothing.
      const bool candidate = arms[i].found || (horizontalArm ? horizontal : vertical);
      if (candidate || arms[i].stopped)
        offsets[i] = horizontalArm ? arms[i].at.x - p.x : arms[i].at.y - p.y;
      // The comparison is strict, so on a tie the earlier arm wins: minus x before plus x, and x
      // before y.
      if (candidate && std::fabs(offsets[i]) < bestDistance) {
        best = arms[i].at;
        bestDistance = std::fabs(offsets[i]);
      }
    }
    // Searches the box between the arm ends for a spot nearer by |dx| + |dy|, the upper ends left
    // out. Say the arms ended at -6, 4, -3 and 5 and only the first found a spot: the best
    // distance is 6, and a matching spot at (-2, 1) replaces it with 3. An offset left at 0
    // narrows the box on that side.
    for (F32 dx = offsets[0]; dx < offsets[1]; dx += 1.0f)
      for (F32 dy = offsets[2]; dy < offsets[3]; dy += 1.0f) {
        const Point2F q(p.x + dx, p.y + dy);
        if (std::fabs(dx) + std::fabs(dy) < bestDistance && land->IsSameRegion(goal, q) == wanted) {
          best = q;
          bestDistance = std::fabs(dx) + std::fabs(dy);
        }
      }
    // The object starts from a blocked cell, so the flag is added to its search flags before the
    // action is performed; the flags already set are kept.
    ai->GetPathing()->SetSearchFlags(ai->GetPathing()->GetSearchFlags() | kPathIgnoreBlocking);
    AIParams params;
    params.x = best.x;
    params.y = best.y;
    ai->PerformAction("scatter", &params);
  }
}

void AIMan::SimAI_MoveOrder(F32 x, F32 y)
{
  Wrapped("KVG::AIMan::SimAI_MoveOrder", [&] {
    // Without a simulation component the order is dropped silently.
    if (!mSimulation)
      return;
    AIParams params;
    params.x = x;
    params.y = y;
    mSimulation->PerformAction("cmd_move", &params);
  });
}

namespace {
// Limits a count read from a save to 1048576, so a damaged file cannot ask for a huge allocation.
constexpr S32 kMaxSavedEntries = 1 << 20;
bool ReadCount(FileStream &stream, S32 &count)
{
  count = stream.ReadInt();
  return stream.IsGood() && count >= 0 && count <= kMaxSavedEntries;
}
} // namespace

// The order is removals, flocks, disasters, swaps and a closing marker, and Load reads it back in
// the same order. A change on one side needs the same change on the other.
bool AIMan::Save(FileStream &stream)
{
  stream.WriteInt(S32(mRemovals.size()));
  for (S32 id : mRemovals)
    stream.WriteInt(SaveIdOfObject(id));
  stream.WriteInt(S32(mFlocks.size()));
  for (const auto &flock : mFlocks)
    if (!flock->Save(stream))
      return false;
  // Each disaster by its manager and its place there; -1 when none holds it.
  const DisasterLinks &disasters = Disasters();
  stream.WriteInt(S32(mDisasters.size()));
  for (S32 id : mDisasters) {
    S32 manager = -1, index = -1;
    // A disaster found at manager 2, place 0 is written as 2 and 0; one that cannot be found is
    // written as a single -1 with no place after it. Load relies on this to know whether a second
    // number follows.
    if (id && Sim::findObjectById(SimObjectId(id)) && disasters.find && disasters.find(id, &manager, &index) &&
        manager >= 0) {
      stream.WriteInt(manager);
      stream.WriteInt(index);
    } else {
      stream.WriteInt(-1);
    }
  }
  stream.WriteInt(S32(mSwaps.size()));
  for (const auto &[id, name] : mSwaps) {
    stream.WriteInt(SaveIdOfObject(id));
    stream.WriteString(name.c_str());
  }
  // The marker is the stream position just before it is written. Load compares it with its own
  // position there, so a section read with the wrong length is noticed.
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

// Replaces the lists as it reads, so a false result can leave some of them loaded and others still
// old.
bool AIMan::Load(FileStream &stream)
{
  S32 count = 0;
  if (!ReadCount(stream, count))
    return false;
  mRemovals.assign(size_t(count), 0);
  for (S32 &id : mRemovals)
    id = ObjectOfSaveId(stream.ReadInt());
  // The tighter limit agrees with CreateFlock, which holds at most 10000 flocks because NewFlockId
  // has that many ids to give.
  if (!ReadCount(stream, count) || count > 10000)
    return false;
  for (auto &flock : mFlocks)
    flock->Clear();
  mFlocks.clear();
  for (S32 i = 0; i < count; i++) {
    // The id -1 lies outside the range of NewFlockId and so cannot clash with one it hands out.
    mFlocks.push_back(std::make_unique<AI_Flock>(-1));
    if (!mFlocks.back()->Load(stream))
      return false;
  }
  if (!ReadCount(stream, count))
    return false;
  mDisasters.assign(size_t(count), 0);
  // An entry without a manager keeps the 0 from assign. It holds its place in the list, and the
  // loops over mDisasters skip it.
  for (S32 &id : mDisasters)
    if (const S32 manager = stream.ReadInt(); manager != -1) {
      const S32 index = stream.ReadInt();
      id = Disasters().disasterAt ? Disasters().disasterAt(manager, index) : 0;
    }
  if (!ReadCount(stream, count))
    return false;
  mSwaps.assign(size_t(count), {0, std::string()});
  for (auto &[id, name] : mSwaps) {
    id = ObjectOfSaveId(stream.ReadInt());
    name = stream.ReadString().CStr();
  }
  const S32 position = stream.GetPosition();
  const S32 marker = stream.ReadInt();
  return stream.IsGood() && marker == position;
}

void AIMan::Clear()
{
  // If a step throws, mLoaded is left as it was; it is lowered only after all the tables are
  // empty, and from then on Init loads again.
  Wrapped("KVG::AIMan::Clear", [&] {
    ClearStateMachines();
    ClearNodes();
    ClearComponents();
    ClearPathingGrids();
    ClearActions();
  });
  mLoaded = false;
}

// Ends a run but keeps the grids, actions, machines, nodes and prototypes as well as mLoaded;
// Clear is what drops those.
void AIMan::Destroy()
{
  ClearStandInAgents();
  mRemovals.clear();
  mDisasters.clear();
  mSwaps.clear();
  mHappyTimer = 0.0f;
  mSimulation.reset();
  for (auto &flock : mFlocks)
    flock->Clear();
  mFlocks.clear();
}

AI_Flock *AIMan::CreateFlock()
{
  // With all 10000 ids taken NewFlockId would loop for ever, so the limit must be tested before it
  // is called.
  if (mFlocks.size() >= 10000)
    return nullptr;
  mFlocks.push_back(std::make_unique<AI_Flock>(NewFlockId()));
  // The manager keeps ownership. The pointer is good until Update removes the finished flock, or
  // Destroy or Load empties the list.
  return mFlocks.back().get();
}

S32 AIMan::NewFlockId() const
{
  for (;;) {
    // Draws ids from 0 to 9999 until one is free, which ends only because the caller made sure
    // that at least one is.
    const S32 id = std::rand() % 10000;
    bool taken = false;
    for (const auto &flock : mFlocks)
      taken = taken || flock->GetId() == id;
    if (!taken)
      return id;
  }
}

void AIMan::Init()
{
  Wrapped("KVG::AIMan::Init", [&] {
    XMLSettings *settings = gXMLSettings;
    const XMLElement *root = settings ? settings->FindElement(kAIManagerNode) : nullptr;
    // A second Init does not load again while mLoaded is set, and missing settings are no error;
    // the message registration is made in either case.
    if (root && !mLoaded)
      LoadFromXML(root);
    RegisterForMsgs();
  });
}

void AIMan::LoadFromXML(const XMLElement *root)
{
  const char *const function = "KVG::AIMan::LoadFromXML";
  if (!root)
    Fail(function, __LINE__, "XML root supplied was NULL. AIMan is uninitialized.", 18);
  if (!(root->GetName() == kAIManagerNode))
    Fail(function, __LINE__, KVString("Unexpected XML block: ") + root->GetName() + ", Expected: " + kAIManagerNode,
         14);
  Wrapped(function, [&] {
    // A load reads the values afresh; what it leaves out has its default.
    mHappyInterval = 10.0f;
    mRunSimulation = false;
    mSimulationPrototype.clear();
    // Components, machines and nodes are emptied before the load. Grids and actions are not: an
    // entry of the same name is replaced and others stay.
    ClearComponents();
    ClearStateMachines();
    ClearNodes();
    const XMLElement *block = root->FindChild("states");
    ValidatePointer(block);
    LoadStateNodes(block);
    ValidatePointer(block = root->FindChild("state_machines"));
    LoadStateMachines(block);
    ValidatePointer(block = root->FindChild("pathing_grids"));
    LoadPathingGrids(block);
    ValidatePointer(block = root->FindChild("actions"));
    LoadActions(block);
    ValidatePointer(block = root->FindChild("components"));
    LoadComponents(block);
    if (const XMLElement *e = root->FindChild("happy_interval"))
      mHappyInterval = e->GetFloat();
    // This must follow LoadComponents, since the simulation is a clone of one of the prototypes
    // just loaded. Like "happy_interval" and "runsim" the element may be left out.
    if (const XMLElement *e = root->FindChild("simobj")) {
      const KVString name = e->GetText();
      mSimulation.reset(CloneComponent(name.CStr()));
      mSimulationPrototype = name.CStr();
    }
    if (const XMLElement *e = root->FindChild("runsim"))
      mRunSimulation = e->GetBool();
  });
  // Reached only when nothing was thrown, so after a failed load the next Init tries again.
  mLoaded = true;
}

void AIMan::LoadStateNodes(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadStateNodes";
  Wrapped(function, [&] {
    CheckBlock(block, "states", function, "Cannot load states. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block)) {
      AIStateMachineNode *node = new AIStateMachineNode(child->GetName());
      const KVString objectName = KVString("AISMN_") + child->GetName();
      // Once registered, the node belongs to the Sim and has to go through deleteObject; one that
      // failed to register is still a plain object and is deleted directly.
      if (!node->registerObjectWithName(objectName.CStr())) {
        delete node;
        Fail(function, __LINE__, KVString("Cannot register the state node ") + child->GetName() + ".", 6);
      }
      // RegisterStateNode: a "name" child renames the node in the table.
      std::string key = child->GetName().CStr();
      // Only the table key changes, not the Sim name: a block "idle" with the name "rest" is
      // registered as "AISMN_idle" and found by GetState as "rest".
      if (const XMLElement *rename = child->FindChild("name"); rename && rename->GetText().Length())
        key = rename->GetText().CStr();
      auto it = mNodes.find(key);
      // On a repeated key the later node wins, and the earlier one is deleted first so that it
      // does not linger in the Sim.
      if (it != mNodes.end()) {
        it->second->deleteObject();
        mNodes.erase(it);
      }
      mNodes[key] = node;
    }
  });
}

void AIMan::LoadStateMachines(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadStateMachines";
  Wrapped(function, [&] {
    CheckBlock(block, "state_machines", function, "Cannot load state machines. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block)) {
      auto machine = std::make_unique<AIStateMachine>();
      const std::string name = child->GetName().CStr();
      AIStateMachine *raw = machine.get();
      // A failed machine stays out of the table.
      raw->LoadFromXML(child);
      mMachines[name] = std::move(machine);
    }
  });
}

void AIMan::LoadPathingGrids(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadPathingGrids";
  Wrapped(function, [&] {
    CheckBlock(block, "pathing_grids", function,
               "Cannot load pre-defined pathing grids. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block)) {
      // A grid is keyed by the text of its element, while machines, actions and components are
      // keyed by the element's own name.
      const KVString name = child->GetText();
      if (!name.Length())
        Fail(function, __LINE__, KVString("A pathing grid of ") + child->GetName() + " has no name.", 1);
      auto grid = std::make_unique<AIPathingGrid>(name);
      // Each grid starts with 500 by 500 cells of size 1; ResizePathingGrids and
      // SetPathingCellSize change that later.
      grid->Init(500, 500);
      grid->SetCellSizeX(1.0f);
      grid->SetCellSizeY(1.0f);
      mGrids[name.CStr()] = std::move(grid);
      ++sGridGeneration;
    }
  });
}

void AIMan::LoadActions(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadActions";
  Wrapped(function, [&] {
    CheckBlock(block, "actions", function, "Cannot load pre-defined AI Actions. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block))
      mActions[child->GetName().CStr()] = std::make_unique<AIActionDef>(child);
  });
}

void AIMan::LoadComponents(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadComponents";
  Wrapped(function, [&] {
    CheckBlock(block, "components", function,
               "Cannot load pre-defined AI components. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block)) {
      // The prototype enters the table only after it has loaded, so one that throws leaves an
      // earlier entry of that name in place.
      auto prototype = std::make_unique<CCmpAI>();
      prototype->LoadFromXML(child);
      mComponents[child->GetName().CStr()] = std::move(prototype);
    }
  });
}

// A null or empty name throws, while an unknown name gives null. GetStateMachine, by contrast,
// gives null for both.
AIStateMachineNode *AIMan::GetState(const char *name) const
{
  if (!name || !name[0])
    throw NewWrappedException("KVG::AIMan::GetState", kFile,
                              NewException("KVG::AIMan::GetState", kFile, __LINE__,
                                           "Supplied AIStateMachineNode name is NULL.", 1));
  auto it = mNodes.find(name);
  return it == mNodes.end() ? nullptr : it->second;
}

AIStateMachine *AIMan::GetStateMachine(const char *name) const
{
  if (!name || !name[0])
    return nullptr;
  auto it = mMachines.find(name);
  return it == mMachines.end() ? nullptr : it->second.get();
}

bool AIMan::HasComponent(const char *name) const
{
  if (!name || !name[0])
    Fail("KVG::AIMan::GetComponent", __LINE__, "Supplied AIStateMachineNode name is NULL.", 1);
  return mComponents.count(name) != 0;
}

CCmpAI *AIMan::GetComponent(const char *name) const
{
  if (!name || !name[0])
    throw NewWrappedException("KVG::AIMan::GetComponent", kFile,
                              NewException("KVG::AIMan::GetComponent", kFile, __LINE__,
                                           "Supplied AIStateMachineNode name is NULL.", 1));
  auto it = mComponents.find(name);
  // This is the table's own prototype, shared by everyone who asks; CloneComponent makes a
  // separate copy.
  return it == mComponents.end() ? nullptr : it->second.get();
}

CCmpAI *AIMan::CloneComponent(const char *name) const
{
  const char *const function = "KVG::AIMan::CloneComponent";
  CCmpAI *prototype = nullptr;
  Wrapped(function, [&] { prototype = GetComponent(name); });
  if (!prototype)
    throw NewWrappedException(function, kFile,
                              NewException(function, kFile, __LINE__,
                                           KVString("pCmpFrom was NULL. Apparently '") + name + "' doesn't exit.", 17));
  // The clone below is made as a plain CCmpAI, so a prototype of another type would lose whatever
  // it adds; such types are refused.
  if (prototype->GetAIType() != 0)
    throw NewWrappedException(
        function, kFile,
        NewException(function, kFile, __LINE__,
                     KVString("Overloaded operator == was not implemented for AI type '") + name + "'", 16));
  // The unique_ptr frees the clone if the copy throws. After release the caller owns it.
  auto clone = std::make_unique<CCmpAI>();
  Wrapped(function, [&] { *clone = *prototype; });
  return clone.release();
}

AIActionDef *AIMan::GetAction(const char *name) const
{
  if (!name)
    return nullptr;
  auto it = mActions.find(name);
  return it == mActions.end() ? nullptr : it->second.get();
}

AIPathingGrid *AIMan::GetPathingGrid(const char *name) const
{
  if (!name)
    return nullptr;
  auto it = mGrids.find(std::string_view(name));
  return it == mGrids.end() ? nullptr : it->second.get();
}

void AIMan::ResizePathingGrids(S32 sizeX, S32 sizeY)
{
  const char *const function = "KVG::AIMan::ResizePathingGrids";
  if (sizeX < 1)
    Fail(function, __LINE__, KVString("sizeX = ") + sizeX + ", an invalid size for the pathing grid.", 1);
  if (sizeY < 1)
    Fail(function, __LINE__, KVString("sizeY = ") + sizeY + ", an invalid size for the pathing grid.", 1);
  Wrapped(function, [&] {
    for (auto &[name, old] : mGrids) {
      if (!old)
        Fail(function, __LINE__, "A pathing grid is NULL. Unexpected value.", 17);
      // A new grid object is built and takes over the name, the cell sizes and the cell bytes,
      // nothing else. Going from 500 by 500 to 600 by 400 keeps columns 0 to 499 of rows 0 to 399,
      // and the remaining columns stay as Init left them.
      auto fresh = std::make_unique<AIPathingGrid>(old->GetName());
      fresh->Init(sizeX, sizeY);
      fresh->SetCellSizeX(old->GetCellSizeX());
      fresh->SetCellSizeY(old->GetCellSizeY());
      for (S32 r = 0; r < std::min(sizeY, old->GetCellsY()); r++)
        for (S32 c = 0; c < std::min(sizeX, old->GetCellsX()); c++)
          fresh->SetCellByte(c, r, old->GetCellByte(c, r));
      // The old grid is freed here, so pointers to it are dead from now on; the counter is raised
      // for each grid replaced.
      old = std::move(fresh);
      ++sGridGeneration;
    }
  });
}

void AIMan::SetPathingCellSize(F32 size)
{
  for (auto &[name, grid] : mGrids)
    if (grid) {
      grid->SetCellSizeX(size);
      grid->SetCellSizeY(size);
    }
}

void AIMan::ClearStateMachines() { mMachines.clear(); }

void AIMan::ClearNodes()
{
  // The nodes are Sim objects that the table only points to, so clearing the map alone would leave
  // them alive.
  for (auto &[name, node] : mNodes)
    if (node)
      node->deleteObject();
  mNodes.clear();
}

void AIMan::ClearComponents()
{
  mSimulation.reset();
  mComponents.clear();
}
void AIMan::ClearPathingGrids()
{
  mGrids.clear();
  ++sGridGeneration;
}
void AIMan::ClearActions() { mActions.clear(); }

} // namespace KVG

namespace {
// A failure of the AI system's set-up: one console line with its code and
// call chain; nothing is thrown past the script.
void Report(const char *function, KVG::Exception *e)
{
  // Takes over the exception: it is printed and then deleted, and the pointer must not be used
  // after the call.
  Con::errorf("%s: %s (code %d, %s)", function, e->GetInnermostMessage().CStr(), e->GetCode(),
              e->GetCallStack().CStr());
  delete e;
}
} // namespace

// The three set-ups share one try block, so a failure in one skips those after it.
ConsoleFunction(kvgBuildAISystem, void, 1, 1, "")
{
  try {
    KVG::TrainMan::GetSingleton()->LoadSettings();
    KVG::AIMan::GetSingleton()->Init();
    KVG::CombatMan::GetSingleton()->Init();
  } catch (KVG::Exception *e) {
    Report("kvgBuildAISystem", e);
  }
}

// Takes the systems down in the reverse order of kvgBuildAISystem, again stopping at the first
// failure.
ConsoleFunction(kvgDestroyAISystem, void, 1, 1, "")
{
  try {
    KVG::CombatMan::GetSingleton()->Destroy();
    KVG::AIMan::GetSingleton()->Destroy();
    KVG::TrainMan::GetSingleton()->Clear();
  } catch (KVG::Exception *e) {
    Report("kvgDestroyAISystem", e);
  }
}

ConsoleFunction(kvgAIManAddDisaster, bool, 2, 2, "(disaster id)")
{
  KVG::AIMan *manager = KVG::AIMan::Find();
  try {
    return manager && manager->AddDisaster(dAtoi(argv[1]));
  } catch (KVG::Exception *e) {
    Report("kvgAIManAddDisaster", e);
    return false;
  }
}

ConsoleFunction(kvgAIManDisasterStealGold, void, 2, 2, "(object id)")
{
  KVG::AIMan *manager = KVG::AIMan::Find();
  const S32 attack = manager ? manager->FindBanditAttackOf(dAtoi(argv[1])) : 0;
  if (attack && KVG::AIMan::Disasters().steal)
    KVG::AIMan::Disasters().steal(attack);
}

ConsoleFunction(kvgAIManDisasterStealHappiness, void, 2, 2, "(object id)")
{
  KVG::AIMan *manager = KVG::AIMan::Find();
  const S32 attack = manager ? manager->FindBanditAttackOf(dAtoi(argv[1])) : 0;
  if (!attack)
    return;
  // Without the hook the script function is still called, with 0 as its data block.
  const S32 data = KVG::AIMan::Disasters().dataBlockOf ? KVG::AIMan::Disasters().dataBlockOf(attack) : 0;
  char text[16];
  dSprintf(text, sizeof(text), "%d", data);
  Con::executeFunctionV(2, "startHappinessAttack", text);
}

ConsoleFunction(kvgAIManGetActionPriority, S32, 2, 2, "(action name)")
{
  KVG::AIMan *manager = KVG::AIMan::Find();
  KVG::AIActionDef *def = manager && argv[1][0] ? manager->GetAction(argv[1]) : nullptr;
  // An unknown or empty name gives 0, which a caller cannot tell from an action whose priority is
  // 0.
  return def ? def->priority : 0;
}

namespace {
bool SaveAISection(KVG::FileStream &stream)
{
  KVG::AIMan *manager = KVG::AIMan::Find();
  // Having no AI manager is no failure: nothing is written and the save goes on.
  return manager ? manager->Save(stream) : true;
}
bool LoadAISection(KVG::FileStream &stream, bool)
{
  KVG::AIMan *manager = KVG::AIMan::Find();
  return manager ? manager->Load(stream) : true;
}
// The constructor of the one static object below enters both functions as handlers of the AI
// section at start-up, with no call from elsewhere.
struct Registration {
  Registration()
  {
    KVG::SaveSectionHandler handler;
    handler.save = SaveAISection;
    handler.load = LoadAISection;
    KVG::SetSaveSectionHandler(KVG::kSectionAI, handler);
  }
} gRegistration;
} // namespace
