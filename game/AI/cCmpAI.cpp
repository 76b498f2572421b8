/*
 * Runs the AI of one game object: each tick the monitors run first, then one of a reaction, the
 * front of the action queue or a weighted random behaviour, in that order of precedence.
 * LoadFromXML fills prototypes, and operator= turns a component into a working copy of one, which
 * onAdd and the loading code use. PerformAction checks a request and PushAction places it by
 * priority, ending the state GetActiveState names. Machine failures travel as Exception pointers
 * up to Update, which logs and deletes them. SaveToFile and LoadFromFile must keep the same field
 * order.
 */
#include "game/AI/cCmpAI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <utility>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiStimulusList.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLElement.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mMatrix.h"
#include "src/kvg/FileStream.h"
#include "terrain/terGrid.h"
#include "sim/netConnection.h"
#include "src/kvg/HookList.h"

namespace KVG {

const char *const kCCmpAIFile = "com_ccmpai";

namespace {

constexpr S32 kMaxSaved = 1 << 16;
// $CharacterState bits.
constexpr S32 kDrunk = 2, kPossessed = 16, kHomeProtest = 32, kWorkProtest = 64;
// The pathing's search flags.
constexpr U32 kSearchAlways = 4, kSearchAccurate = 16;

[[noreturn]] void Fail(const char *function, S32 line, const char *message, S32 code)
{
  throw NewException(function, kCCmpAIFile, line, message, code);
}

// Adds the function's name to an exception on its way up. Exceptions are thrown as pointers, so a
// catch that does not throw on has to delete what it caught.
template <class F> void Wrapped(const char *function, F step)
{
  try {
    step();
  } catch (Exception *e) {
    throw NewWrappedException(function, kCCmpAIFile, e);
  }
}

// Disabled actions and monitors are matched in any case; templates, through Equal below, need the
// exact spelling. A null on either side of SameName is no match, not even with another null.
bool SameName(const char *a, const char *b) { return a && b && strcasecmp(a, b) == 0; }
bool Equal(const KVString &a, const char *b) { return b && std::strcmp(a.CStr(), b) == 0; }

AIActionDef *ActionDef(const KVString &name)
{
  AIMan *manager = AIMan::Find();
  return manager ? manager->GetAction(name.CStr()) : nullptr;
}

bool ReadCount(FileStream &stream, S32 &count)
{
  count = stream.ReadInt();
  return stream.IsGood() && count >= 0 && count <= kMaxSaved;
}

// A state's strings from its definition: "anim", "time", "speed" and the
// four mounts with their defaults, then every other child under its name.
void InitStateVariables(AIState *state, const XMLElement *element)
{
  const XMLElement *anim = element->FindChild("anim");
  state->SetStringVariable("anim", anim ? anim->GetText().CStr() : "run");
  // The number goes through a float and back, so "2.50" is stored as "2.5"; a missing child gives
  // 5 or 1.
  for (const auto &[name, fallback] : {std::pair{"time", "5"}, std::pair{"speed", "1"}}) {
    char text[64];
    if (const XMLElement *child = element->FindChild(name))
      dSprintf(text, sizeof(text), "%g", double(child->GetFloat()));
    else
      dStrcpy(text, fallback);
    state->SetStringVariable(name, text);
  }
  static const char *const kMounts[] = {"mount0", "mount1", "mount2", "mount3"};
  for (const char *mount : kMounts) {
    const XMLElement *child = element->FindChild(mount);
    state->SetStringVariable(mount, child ? child->GetText().CStr() : "none");
  }
  for (S32 i = 0; i < element->GetChildCount(); i++) {
    const XMLElement *child = element->GetChildAt(i);
    if (!child)
      continue;
    const char *name = child->GetName().CStr();
    // The seven names set above are skipped, or the raw text would replace the formatted time and
    // speed.
    bool fixed = !dStrcmp(name, "anim") || !dStrcmp(name, "time") || !dStrcmp(name, "speed");
    for (const char *mount : kMounts)
      fixed = fixed || !dStrcmp(name, mount);
    if (!fixed)
      state->SetStringVariable(name, child->GetText().CStr());
  }
}

// A reset behaviour, action or monitor state takes its strings from the
// same state of the owner's prototype.
AIState *PrototypeOf(AIState *state)
{
  // NewState hands the owner over as a SimObject pointer, so it has to come back as one before the
  // cast to the component.
  CCmpAI *ai = dynamic_cast<CCmpAI *>(static_cast<SimObject *>(state->GetTracker().GetOwner()));
  AIMan *manager = AIMan::Find();
  if (!ai || !manager || !ai->GetPrototypeName().Length())
    return nullptr;
  CCmpAI *prototype = nullptr;
  try {
    prototype = manager->GetComponent(ai->GetPrototypeName().CStr());
  } catch (Exception *e) {
    delete e;
  }
  if (!prototype || prototype == ai)
    return nullptr;
  // Behaviours pair by place in the list, as operator= builds them in the prototype's order;
  // action states pair by machine name. A state that is neither, such as the protest state, gets
  // null.
  for (S32 i = 0; i < ai->GetBehaviourCount(); i++)
    if (ai->GetBehaviour(i) == state)
      return prototype->GetBehaviour(i);
  const char *machine = state->GetStateMachineName();
  return machine && ai->GetActionState(machine) == state ? prototype->GetActionState(machine) : nullptr;
}

} // namespace

// ---- the owner as a pathing agent ----------------------------------------------------------

class CCmpAIAgent : public AIPathingAgent {
public:
  explicit CCmpAIAgent(CCmpAI *ai) : mAI(ai) {}
  SimObjectId GetAgentId() const override { return mAI->GetOwnerId(); }
  Point2F GetPosition() const override
  {
    SceneObject *owner = dynamic_cast<SceneObject *>(Sim::findObjectById(mAI->GetOwnerId()));
    const Point3F p = owner ? owner->getPosition() : Point3F(0, 0, 0);
    return Point2F(p.x, p.y);
  }
  // The owner walks by its own straight moves, this component as the mover.
  void MoveToDestination(const Point2F &point, F32 speed) override
  {
    if (KVGameObj *owner = Owner())
      owner->MoveToDestination(point, speed, S32(mAI->getId()));
  }
  void ClearMove() override
  {
    if (KVGameObj *owner = Owner())
      owner->ClearDestination();
  }
  void HoldPosition() override
  {
    if (KVGameObj *owner = Owner())
      owner->HoldPosition();
  }
  AIPathing *GetPathing() override { return mAI->GetPathing(); }
  void PerformMove(const Point2F &point, S32 target) override
  {
    AIParams params;
    params.x = point.x;
    params.y = point.y;
    params.target = target;
    mAI->PerformAction("move", &params);
  }
  bool MayBeDisplaced() const override
  {
    KVGameObj *owner = ObjectMan::LookupKVGameObj(mAI->GetOwnerId());
    // Only a player's unit that is not holding its ground can be displaced. A queued action then
    // decides by its displace flag; the work check applies only when the queue is empty.
    if (!owner || owner->GetTeam() != OST_PLAYER || mAI->GetHoldGround())
      return false;
    if (!mAI->GetActionList().empty()) {
      AIActionDef *def = ActionDef(mAI->GetActionList().front().action);
      if (def && !def->displace)
        return false;
    } else if (AICharacterInfo info; gCharacterInfo && gCharacterInfo(mAI->GetOwnerId(), info) && info.work) {
      // A worker busy at its job stays where it works.
      AIState *state = mAI->GetActiveState();
      AIStateMachineNode *node = state ? state->GetCurrentNode() : nullptr;
      if (node && node->GetName() == "Work")
        return false;
    }
    // PerformMove asks for this same action, so a component without it, or with it disabled, could
    // not carry out the displacement.
    return mAI->HasActionDefinition("move") && !mAI->IsActionDisabled("move");
  }

private:
  KVGameObj *Owner() const { return ObjectMan::LookupKVGameObj(mAI->GetOwnerId()); }
  CCmpAI *mAI;
};

// ---- actions -------------------------------------------------------------------------------

bool CCmpAI_Action::Save(FileStream &stream) const
{
  stream.WriteString(machine);
  stream.WriteString(action);
  return params.Save(stream);
}

bool CCmpAI_Action::Load(FileStream &stream)
{
  machine = stream.ReadString();
  action = stream.ReadString();
  // Holding ground is not part of the record, so a loaded action starts without it.
  holdGround = 0;
  return stream.IsGood() && params.Load(stream);
}

// ---- data block ------------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(CCmpAIData);

void CCmpAIData::initPersistFields()
{
  Parent::initPersistFields();
  addField("aicmp", TypeString, Offset(aicmp, CCmpAIData), 1, nullptr,
           "Name of the XML-defined AI-component to mimic.");
  addField("idleChance", TypeS32, Offset(idleChance, CCmpAIData), 1, nullptr, "Percentage change that the idles play.");
  addField("speed", TypeF32, Offset(speed, CCmpAIData), 1, nullptr, "Speed at which the unit moves.");
  addField("dieTime", TypeF32, Offset(dieTime, CCmpAIData), 1, nullptr,
           "How much time must pass before the object dies.");
}

// ---- interface -------------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(ICmpAI);

ICmpAI::ICmpAI() { mTypeMask |= 0x4000000; }

void ICmpAI::FaceObject(SceneObject *object)
{
  SceneObject *owner = dynamic_cast<SceneObject *>(Sim::findObjectById(GetOwnerId()));
  if (!object || !owner)
    return;
  Point3F d = object->getPosition() - owner->getPosition();
  // An object at the same x and y gives no direction to turn to, so the owner keeps its heading.
  if (d.x == 0.0f && d.y == 0.0f)
    return;
  d.normalize();
  // The angle is measured from the +y axis and is negated for targets on the +x side. For one
  // straight along +x, d.y is 0, acos gives 90 degrees, the angle becomes -90, and the second
  // matrix column turns to (1, 0), pointing at the target.
  F32 angle = std::acos(d.y);
  if (d.x > 0.0f)
    angle = -angle;
  // Starting from the current transform keeps the position; only the four x/y cells of the
  // rotation are replaced.
  MatrixF transform = owner->getTransform();
  const F32 c = std::cos(angle), s = std::sin(angle);
  transform(0, 0) = c;
  transform(0, 1) = -s;
  transform(1, 0) = s;
  transform(1, 1) = c;
  owner->setTransform(transform);
}

bool ICmpAI::SaveToFile(FileStream &stream)
{
  // LoadFromFile reads these three itself, name first, because it needs the prototype before
  // anything else.
  stream.WriteString(mPrototypeName);
  stream.WriteByte(mActive);
  stream.WriteInt(mAIType);
  return stream.IsGood();
}

// ---- component -------------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(CCmpAI);

// With no hook set, callers use -1 for the state and test for >= 0 first, since -1 has every flag
// bit set.
S32 (*CCmpAI::sCharacterStateOf)(U32) = nullptr;
KV_DECLARE_HOOK(CCmpAI::sCharacterStateOf);
namespace {
bool inSelection(KVGameObjList *selection, U32 id)
{
  for (U32 i = 0; i < selection->GetSize(); i++) {
    U32 member = 0;
    if (selection->GetId(i, member) && member == id)
      return true;
  }
  return false;
}
} // namespace

bool CCmpAI::IsSelected(U32 ownerId)
{
  // Nothing selected: neither the owner nor its ghost is.
  KVObjectDatabase *database = KVObjectDatabase::Find();
  KVGameObjList *selection = database ? database->GetSelectedGroup() : nullptr;
  if (!selection || selection->GetSize() == 0)
    return false;
  if (inSelection(selection, ownerId))
    return true;
  // The selection may hold client ids instead. In a local game the server's ghost index for the
  // owner, resolved on the client's connection, gives the ghost to look for; without both
  // connections the index is -1 and the answer is no.
  NetConnection *server = NetConnection::getLocalClientConnection();
  NetConnection *client = NetConnection::getConnectionToServer();
  NetObject *object = dynamic_cast<NetObject *>(Sim::findObjectById(ownerId));
  const S32 index = server && client && object ? server->getGhostIndex(object) : -1;
  NetObject *ghost = index >= 0 ? client->resolveGhost(index) : nullptr;
  return ghost && inSelection(selection, ghost->getId());
}
bool (*CCmpAI::sIsCollectableProp)(S32) = nullptr;
KV_DECLARE_HOOK(CCmpAI::sIsCollectableProp);

AIState *CCmpAI::PrototypeStateOf(AIState *state) { return PrototypeOf(state); }

CCmpAI::CCmpAI() {}

CCmpAI::~CCmpAI() { ReleaseStates(); }

void CCmpAI::initPersistFields()
{
  Parent::initPersistFields();
  addField("hotspotIndex", TypeS32, Offset(hotspotIndex, CCmpAI), 1, nullptr, "");
}

AIState *CCmpAI::NewState(const char *machine)
{
  // The caller owns the result. A name without a machine is reported but still gives a state;
  // null, empty and "NULL" are accepted silently as having none.
  auto *state = new AIState;
  state->SetOwner(static_cast<SimObject *>(this));
  state->SetStateMachine(machine);
  if (machine && machine[0] && std::strcmp(machine, "NULL") != 0 && !state->GetStateMachine())
    Con::errorf("CCmpAI: %s names no AI state machine \"%s\"", mPrototypeName.CStr(), machine);
  return state;
}

AIState *CCmpAI::GetBehaviour(S32 index) const
{
  return index >= 0 && index < S32(mBehaviours.size()) ? mBehaviours[size_t(index)].get() : nullptr;
}

// Keyed by machine, not by action, so actions that name the same machine share one state.
AIState *CCmpAI::GetActionState(const char *machine)
{
  if (!machine)
    return nullptr;
  for (auto &[name, state] : mActionStates)
    if (name == machine)
      return state.get();
  return nullptr;
}

void CCmpAI::ClearBehaviours()
{
  // The weights hold plain pointers to the behaviours, so they are emptied first. The protest
  // state lives outside the list and may stay current.
  mWeights.Clear();
  mBehaviours.clear();
  if (mCurrentBehaviour != mProtest.get())
    mCurrentBehaviour = nullptr;
}

void CCmpAI::MakePathing(const KVString &grid, F32 speed)
{
  // ResetPathingPosition still has to give the new pathing its owner and position.
  mPathing = std::make_unique<AIPathing>();
  mPathing->SetGridName(grid);
  mPathing->SetBaseSpeed(speed);
  mAgent = std::make_unique<CCmpAIAgent>(this);
}

void CCmpAI::LoadFromXML(const XMLElement *element)
{
  Wrapped("KVG::CCmpAI::LoadFromXML", [&] {
    ValidatePointer(element);
    mPrototypeName = element->GetName();
    mInternedName = StringTable->insert(mPrototypeName.CStr());
    if (const XMLElement *block = element->FindChild("behavior"))
      for (S32 i = 0; i < block->GetChildCount(); i++) {
        const XMLElement *child = block->GetChildAt(i);
        const XMLElement *weight = child ? child->FindChild("weight") : nullptr;
        if (!weight)
          continue;
        std::unique_ptr<AIState> state(NewState(child->GetName().CStr()));
        // A child whose state the weights refuse is dropped: the unique_ptr frees it on continue.
        // The pointer given to the weights stays good after the move below, as only ownership
        // passes on.
        if (!mWeights.Add(state.get(), weight->GetInt()))
          continue;
        InitStateVariables(state.get(), child);
        mBehaviours.push_back(std::move(state));
      }
    mProtest.reset();
    if (const XMLElement *protest = element->FindChild("protest"))
      mProtest.reset(NewState(protest->GetText().CStr()));
    if (const XMLElement *block = element->FindChild("actions")) {
      for (S32 i = 0; i < block->GetChildCount(); i++) {
        const XMLElement *child = block->GetChildAt(i);
        if (!child || child->GetName() == "initial")
          continue;
        if (!ActionDef(child->GetName())) {
          Con::errorf("CCmpAI: %s names no AI action \"%s\"", mPrototypeName.CStr(), child->GetName().CStr());
          continue;
        }
        CCmpAI_Action templ;
        templ.action = child->GetName();
        templ.machine = child->GetText();
        // A second action on the same machine reuses its state, and InitStateVariables then writes
        // over the strings of the first.
        AIState *state = GetActionState(templ.machine.CStr());
        if (!state) {
          state = NewState(templ.machine.CStr());
          mActionStates.emplace_back(templ.machine.CStr(), std::unique_ptr<AIState>(state));
        }
        mTemplates.push_back(templ);
        InitStateVariables(state, child);
      }
      if (const XMLElement *initial = block->FindChild("initial"))
        mInitialAction = initial->GetText();
    }
    if (const XMLElement *block = element->FindChild("reactions")) {
      mReactions.LoadFromXML(block, static_cast<SimObject *>(this));
      mReactions.ownerId = S32(GetOwnerId());
    }
    mPathing.reset();
    mAgent.reset();
    if (const XMLElement *pathing = element->FindChild("pathing")) {
      const KVString grid = pathing->GetText();
      AIMan *manager = AIMan::Find();
      // An unknown or empty grid leaves the component without pathing; the path calls then answer
      // false or -1.
      if (manager && grid.Length() && manager->PathingGridExists(grid.CStr())) {
        // 10 is the default; a speed child replaces it here, and CreateMe and onAdd put the data
        // block's speed on the copy.
        MakePathing(grid, 10.0f);
        if (const XMLElement *speed = pathing->FindChild("speed"))
          mPathing->SetBaseSpeed(speed->GetFloat());
      }
    }
    mMonitors.clear();
    if (const XMLElement *block = element->FindChild("monitorlist"))
      for (S32 i = 0; i < block->GetChildCount(); i++)
        if (const XMLElement *child = block->GetChildAt(i)) {
          std::unique_ptr<AIState> made(NewState(child->GetText().CStr()));
          mMonitors.push_back(*made);
          mMonitors.back().SetOwner(static_cast<SimObject *>(this));
        }
  });
}

CCmpAI &CCmpAI::operator=(const CCmpAI &prototype)
{
  // A component that already has this definition is left as it is, with its queue, behaviours and
  // monitors in progress.
  if (&prototype == this || std::strcmp(prototype.mPrototypeName.CStr(), mPrototypeName.CStr()) == 0)
    return *this;
  Wrapped("KVG::CCmpAI::operator =", [&] {
    SimObject *self = static_cast<SimObject *>(this);
    mInternedName = prototype.mInternedName;
    mPrototypeName = prototype.mPrototypeName;
    mAIType = prototype.mAIType;
    ClearBehaviours();
    for (size_t i = 0; i < prototype.mBehaviours.size(); i++) {
      const char *machine = prototype.mBehaviours[i]->GetStateMachineName();
      if (!machine)
        continue;
      std::unique_ptr<AIState> state(NewState(machine));
      if (mWeights.Add(state.get(), prototype.mWeights.GetWeight(prototype.mWeights.IndexOf(prototype.mBehaviours[i].get()))))
        mBehaviours.push_back(std::move(state));
    }
    if (prototype.mProtest) {
      if (!mProtest) {
        mProtest = std::make_unique<AIState>();
        mProtest->SetOwner(self);
      }
      *mProtest = *prototype.mProtest;
    }
    // Entries marked retained survive the change of definition. If the new one lacks their
    // machine, Tick drops them when they reach the front.
    std::vector<CCmpAI_Action> kept;
    for (const CCmpAI_Action &action : mQueue)
      if (AIActionDef *def = ActionDef(action.action); def && def->retained)
        kept.push_back(action);
    mQueue = kept;
    mCurrentBehaviour = nullptr;
    mActionStates.clear();
    for (const auto &[name, state] : prototype.mActionStates) {
      const char *machine = state->GetStateMachineName();
      // Only the machine is copied here. The strings come from the prototype when the state is
      // reset, by way of PrototypeStateOf.
      if (machine)
        mActionStates.emplace_back(name, std::unique_ptr<AIState>(NewState(machine)));
    }
    mTemplates = prototype.mTemplates;
    mInitialAction = prototype.mInitialAction;
    mPathing.reset();
    mAgent.reset();
    // Rebuilt rather than copied, so no path or position of either side carries over.
    // ResetPathingPosition does nothing before an owner is attached; Attach calls it again.
    if (prototype.mPathing) {
      MakePathing(prototype.mPathing->GetGridName(), prototype.mPathing->GetBaseSpeed());
      ResetPathingPosition();
    }
    // Monitors both prototypes share keep their progress.
    std::vector<AIState> monitors;
    // With own monitors A and B and a prototype with B and C, this loop keeps B and the next adds
    // a fresh C; A is dropped.
    for (AIState &own : mMonitors) {
      const char *machine = own.GetStateMachineName();
      for (const AIState &theirs : prototype.mMonitors)
        if (machine && theirs.GetStateMachineName() && std::strcmp(machine, theirs.GetStateMachineName()) == 0) {
          monitors.push_back(own);
          break;
        }
    }
    for (const AIState &theirs : prototype.mMonitors) {
      const char *machine = theirs.GetStateMachineName();
      bool present = false;
      for (const AIState &m : monitors)
        present = present || (machine && m.GetStateMachineName() && std::strcmp(machine, m.GetStateMachineName()) == 0);
      if (machine && !present) {
        monitors.emplace_back();
        monitors.back().SetOwner(self);
        monitors.back().SetStateMachine(machine);
      }
    }
    mMonitors = std::move(monitors);
    for (AIState &m : mMonitors)
      m.SetOwner(self);
    // Points into the reactions that CopyFrom is about to replace, so it is cleared first.
    mActiveReaction = nullptr;
    mReactions.CopyFrom(prototype.mReactions, self);
    mReactions.ownerId = S32(GetOwnerId());
    monitorPass = 0;
    // Last, because PerformAction needs the templates, action states and retained queue to be in
    // place.
    if (mInitialAction.Length())
      PerformAction(mInitialAction.CStr(), nullptr);
  });
  return *this;
}

IComponent *CCmpAI::CreateMe(IDataComponentData *dataBlock)
{
  CCmpAI *ai = nullptr;
  Wrapped("KVG::CCmpAI::CreateMe", [&] {
    if (!dataBlock)
      Fail("KVG::CCmpAI::CreateMe", __LINE__, "Cannot initialize AI Component with a supplied data block.", 1);
    CCmpAIData *data = dynamic_cast<CCmpAIData *>(dataBlock);
    AIMan *manager = AIMan::Find();
    if (!data || !manager || !data->aicmp || !data->aicmp[0])
      return;
    if (!manager->HasComponent(data->aicmp)) {
      Con::errorf("CCmpAI::CreateMe - no AI component prototype \"%s\" (data block %s)", data->aicmp,
                  data->getName() ? data->getName() : "");
      return;
    }
    ai = manager->CloneComponent(data->aicmp);
    if (!ai)
      return;
    ai->setDataBlock(data);
    if (ai->mPathing)
      ai->mPathing->SetBaseSpeed(data->speed);
  });
  if (!ai)
    return nullptr;
  // An object that never registered is deleted directly; registered ones go through deleteObject,
  // as in DestroyMe.
  if (!ai->registerObject()) {
    delete ai;
    return nullptr;
  }
  return ai;
}

void CCmpAI::DestroyMe(IComponent *component)
{
  if (component && component->GetComponentId() == CID_AI)
    if (SimObject *object = component->GetSimObject())
      object->deleteObject();
}

void CCmpAI::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(IID_AI, CID_AI);
  manager->RegisterComponentType(CID_AI, &CCmpAI::CreateMe, &CCmpAI::DestroyMe, _StringTable::hashString("AI"));
}

namespace {
const bool gAIRegistration = (ObjectMan::SetTypeRegistration(CID_AI, &CCmpAI::RegisterComponent), true);

// Before each AI record of the component section: the definition the
// component was built from; a component of another definition is made a
// copy of the saved one first.
bool WriteDefinitionName(IComponent *component, FileStream &stream)
{
  ICmpAI *ai = dynamic_cast<ICmpAI *>(component);
  stream.WriteString(ai ? ai->GetPrototypeName() : KVString());
  return stream.IsGood();
}

bool ReadDefinitionName(IComponent *component, FileStream &stream)
{
  // Read before any check, so the stream is past the name even when the rest is skipped.
  const KVString name = stream.ReadString();
  CCmpAI *ai = dynamic_cast<CCmpAI *>(component);
  AIMan *manager = AIMan::Find();
  if (!stream.IsGood() || !ai)
    return false;
  if (!dStricmp(name.CStr(), ai->GetPrototypeName().CStr()) || !manager)
    return true;
  try {
    if (CCmpAI *prototype = manager->GetComponent(name.CStr()))
      *ai = *prototype;
  } catch (Exception *e) {
    Con::errorf("CCmpAI: %s", e->GetInnermostMessage().CStr());
    delete e;
    return false;
  }
  return true;
}

const bool gAIRecordHeader = (ObjectMan::SetRecordHeader(CID_AI, {WriteDefinitionName, ReadDefinitionName}), true);
}

bool CCmpAI::onAdd()
{
  if (!Parent::onAdd())
    return false;
  CCmpAIData *data = dynamic_cast<CCmpAIData *>(getDataBlock());
  if (!data || !data->aicmp)
    return true;
  // A component made by a script ("new CCmpAI") is not a copy yet.
  AIMan *manager = AIMan::Find();
  // A component that already has a definition name is not copied again, and client objects are
  // never copied.
  if (!mPrototypeName.Length() && data->aicmp[0] && manager && !isClientObject()) {
    try {
      if (CCmpAI *prototype = manager->HasComponent(data->aicmp) ? manager->GetComponent(data->aicmp) : nullptr) {
        *this = *prototype;
        if (mPathing)
          mPathing->SetBaseSpeed(data->speed);
      } else {
        Con::errorf("CCmpAI::onAdd - no AI component prototype \"%s\"", data->aicmp);
      }
    } catch (Exception *e) {
      Con::errorf("CCmpAI::onAdd - %s", e->GetInnermostMessage().CStr());
      delete e;
    }
  }
  // Client objects skip the copy above and still get their definition's name here.
  mInternedName = data->aicmp;
  return true;
}

void CCmpAI::onRemove()
{
  // States go while the object is still registered. The destructor calls this again, for objects
  // that were never added.
  ReleaseStates();
  Parent::onRemove();
}

void CCmpAI::Attach(U32 ownerId)
{
  Parent::Attach(ownerId);
  if (mPathing)
    ResetPathingPosition();
}

void CCmpAI::OnAttach()
{
  if (mReactions.ownerId != S32(GetOwnerId()))
    mReactions.ownerId = S32(GetOwnerId());
}

U32 CCmpAI::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 result = Parent::packUpdate(connection, mask, stream);
  // One flag says whether the tool state follows, the next carries it; unpackUpdate has to read
  // them the same way.
  if (stream->writeFlag((mask & ToolMask) != 0))
    stream->writeFlag(toolsDisabled != 0);
  return result;
}

void CCmpAI::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  const U8 tools = stream->readFlag() ? 1 : 0;
  // The script is called only on a change, so a repeated value does not call UpdateTaskButtons
  // again.
  if (tools == toolsDisabled)
    return;
  toolsDisabled = tools;
  if (KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId()))
    Con::executeMethodV(owner, 2, "UpdateTaskButtons", tools ? "1" : "0");
}

void CCmpAI::CallOwner(const char *method)
{
  if (KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId()))
    Con::executeMethodV(owner, 1, method);
}

// ---- the tick --------------------------------------------------------------------------------

void CCmpAI::Update(F32 dt, S32)
{
  // The object manager's walk has no one above it to catch for: a failure
  // of the machines (bad XML) is a console line, not the end of the game.
  try {
    Tick(dt);
  } catch (Exception *e) {
    Con::errorf("%s: %s (code %d)", e->GetCallStack().CStr(), e->GetInnermostMessage().CStr(), e->GetCode());
    delete e;
  }
}

void CCmpAI::Tick(F32 dt)
{
  // The negated test also turns away a NaN step, which dt <= 0 would let through.
  if (isClientObject() || !mActive || !(dt > 0.0f) || isDeletePending())
    return;
  KVGameObj *owner = ObjectMan::LookupKVGameObj(GetOwnerId());
  if (!owner)
    return;
  // A callback that deletes this component (or its owner) leaves it in
  // place until the update returns; nothing of it runs after that.
  SimDeletionHold hold(this);
  // Asked after each Run, since a callback inside it can mark this component for deletion.
  auto alive = [this] { return !isDeletePending(); };
  Wrapped("KVG::CCmpAI::Update", [&] {
    // Selection pauses behaviours only; monitors, reactions and queued actions go on. Drunk or
    // possessed characters, and animals with a character state, act on even while selected.
    bool paused = IsSelected(GetOwnerId());
    const S32 character = sCharacterStateOf ? sCharacterStateOf(GetOwnerId()) : -1;
    if (character >= 0 && ((character & (kDrunk | kPossessed)) || owner->GetTeam() == OST_ANIMAL))
      paused = false;
    const bool neutral = owner->GetTeam() == OST_NEUTRAL;

    if (!mMonitors.empty() && monitorsEnabled && !neutral) {
      // While the flag is up, ReturnState sends return values to the monitor at runningMonitor
      // instead of the active state. The size is read anew on each turn, as a run may change the
      // list.
      monitorPass = 1;
      for (S32 i = 0; i < S32(mMonitors.size()) && alive(); i++) {
        runningMonitor = i;
        mMonitors[size_t(i)].Run(dt);
      }
      monitorPass = 0;
    }
    if (!alive())
      return;

    // A reaction keeps the queue and the behaviours waiting, even on the tick in which it ends.
    if (mActiveReaction && !neutral && reactionsEnabled) {
      aiActive = 1;
      AIState *reaction = mActiveReaction;
      // The run may have started another reaction, which must not be cleared in place of the
      // finished one.
      if (reaction->Run(dt) && alive() && mActiveReaction == reaction)
        mActiveReaction = nullptr;
      return;
    }

    if (!mQueue.empty()) {
      aiActive = 1;
      // A copy, because Run can change the queue and a reference into it would dangle.
      const CCmpAI_Action front = mQueue.front();
      AIActionDef *def = ActionDef(front.action);
      AIState *state = GetActionState(front.machine.CStr());
      // An entry without definition or state, or one a neutral owner may not perform, falls
      // through and is removed unrun. Otherwise it stays until Run returns true.
      if (def && (!neutral || def->neutral) && state) {
        if (!state->Run(dt))
          return;
        if (!alive())
          return;
      }
      // The queue may have changed inside the run: remove the entry only
      // when it is still the front.
      if (!mQueue.empty() && Equal(mQueue.front().machine, front.machine.CStr()) &&
          Equal(mQueue.front().action, front.action.CStr()))
        mQueue.erase(mQueue.begin());
      mCurrentBehaviour = nullptr;
      if (mQueue.empty())
        CallOwner("OnAllActionPerformed");
      return;
    }

    if (!behavioursEnabled)
      return;
    const bool had = mCurrentBehaviour != nullptr;
    mCurrentBehaviour = ChooseBehaviour();
    // A behaviour that follows none starts from its beginning; one carried over keeps its
    // progress.
    if (!had && mCurrentBehaviour)
      mCurrentBehaviour->Reset();
    if (!mCurrentBehaviour)
      return;
    if (paused) {
      // aiActive makes this a single transition: the running behaviour is ended once, and later
      // paused ticks leave the picked one unrun until the pause is over.
      if (aiActive) {
        aiActive = 0;
        mCurrentBehaviour->EndState();
        mCurrentBehaviour->Reset();
        mCurrentBehaviour = nullptr;
      }
      return;
    }
    aiActive = 1;
    AIState *behaviour = mCurrentBehaviour;
    if (behaviour->Run(dt) && alive() && mCurrentBehaviour == behaviour)
      mCurrentBehaviour = nullptr;
  });
}

AIState *CCmpAI::ChooseBehaviour()
{
  const S32 character = sCharacterStateOf ? sCharacterStateOf(GetOwnerId()) : -1;
  // A protesting character gets the protest state or, if there is none, no behaviour at all.
  if (character >= 0 && (character & (kWorkProtest | kHomeProtest)))
    return mProtest.get();
  // A running behaviour is kept until it ends or is disabled. The protest state is not, so it
  // gives way as soon as the flags clear.
  if (mCurrentBehaviour && mCurrentBehaviour != mProtest.get() &&
      !IsActionDisabled(mCurrentBehaviour->GetStateMachineName()))
    return mCurrentBehaviour;
  AIState *picked = static_cast<AIState *>(mWeights.PickRandom());
  // A disabled pick means no behaviour for this tick, with no second draw; the next tick draws
  // again.
  if (!picked || IsActionDisabled(picked->GetStateMachineName()))
    return nullptr;
  return picked;
}

// ---- the queue -------------------------------------------------------------------------------

bool CCmpAI::IsActionDisabled(const char *name)
{
  // With actions off every name counts as disabled, which stops behaviours too, since
  // ChooseBehaviour asks here.
  if (!actionsEnabled)
    return true;
  if (!name)
    return false;
  for (const std::string &d : mDisabled)
    if (SameName(d.c_str(), name))
      return true;
  return false;
}

bool CCmpAI::IsActionBlocked(const char *name)
{
  if (!actionsEnabled || IsActionDisabled(name))
    return true;
  // The definition, priority and tool checks below apply only while something is queued.
  if (mQueue.empty())
    return false;
  AIActionDef *def = ActionDef(name ? KVString(name) : KVString());
  if (!def)
    return true;
  // Lower numbers are more urgent. With the flag on, an action that would overtake the front is
  // refused: with 5 in front, 3 is blocked while 5 and 7 pass this check.
  if (ignoreHigherPriority)
    if (AIActionDef *front = ActionDef(mQueue.front().action); front && def->priority < front->priority)
      return true;
  return toolsDisabled && def->toolDisabled;
}

bool CCmpAI::HasActionDefinition(const char *name)
{
  for (const CCmpAI_Action &t : mTemplates)
    if (Equal(t.action, name))
      return true;
  return false;
}

bool CCmpAI::CanPerformAction(const char *name)
{
  // PerformAction does not ask about a running reaction; callers for whom that matters ask here
  // first.
  return !mActiveReaction && HasActionDefinition(name) && !IsActionBlocked(name);
}

bool CCmpAI::IsActionQueued(const CCmpAI_Action &action) const
{
  // Actions without a target are never duplicates, so a move to a new point is not refused because
  // of an earlier move.
  if (!action.params.target)
    return false;
  for (const CCmpAI_Action &q : mQueue)
    if (q.machine == action.machine && q.action == action.action && q.params.target == action.params.target)
      return true;
  return false;
}

bool CCmpAI::PerformAction(const char *name, const AIParams *params)
{
  if (!name || IsActionBlocked(name))
    return false;
  const CCmpAI_Action *templ = nullptr;
  for (const CCmpAI_Action &t : mTemplates)
    if (Equal(t.action, name)) {
      templ = &t;
      break;
    }
  if (!templ)
    return false;
  CCmpAI_Action action = *templ;
  if (params) {
    action.params.x = params->x;
    action.params.y = params->y;
    action.params.target = params->target;
    action.params.isUsed = params->isUsed;
  }
  // Ends as 1 exactly when parameters were given, whatever the caller's struct held.
  action.params.isUsed = params ? 1 : 0;
  // A copy the queue would drop (a duplicate, no definition) is no success.
  if (IsActionQueued(action) || !ActionDef(action.action))
    return false;
  PushAction(action);
  return true;
}

void CCmpAI::PushAction(const CCmpAI_Action &action)
{
  // With an empty queue the active state is ended before the push, while GetActiveState still
  // finds it; afterwards it would name the new action's state.
  if (mQueue.empty()) {
    AbandonActiveState();
    mQueue.push_back(action);
    return;
  }
  if (IsActionQueued(action))
    return;
  AIActionDef *def = ActionDef(action.action);
  if (!def)
    return;
  // "quitjob" removes an "employ" entry even when that is retained.
  const bool quitjob = def->name == "quitjob";
  bool keptBefore = false;
  // A new action throws out the entries that are not retained. The index stays put after an erase,
  // as the next entry has moved into its place.
  for (size_t i = 0; i < mQueue.size();) {
    AIActionDef *entry = ActionDef(mQueue[i].action);
    if (entry && entry->retained && !(quitjob && entry->name == "employ")) {
      keptBefore = true;
      i++;
      continue;
    }
    // At index 0 the entry is the running one, and it has to be ended while still queued, since
    // GetActiveState finds its state through the front.
    if (i == 0 && !keptBefore)
      AbandonActiveState();
    const CCmpAI_Action removed = mQueue[i];
    mQueue.erase(mQueue.begin() + std::ptrdiff_t(i));
    // After the erase, index i holds what followed the pickup. An "employ" there goes too when the
    // hook says the pickup's target was a collectable prop; with no hook it stays.
    if (entry && entry->name == "pickup" && i < mQueue.size() && Equal(mQueue[i].action, "employ")) {
      if (sIsCollectableProp && sIsCollectableProp(removed.params.target))
        mQueue.erase(mQueue.begin() + std::ptrdiff_t(i));
    }
  }
  if (mQueue.empty()) {
    // The callback runs on an empty queue. Should it queue something, the new action still goes in
    // front of that.
    CallOwner("OnAllActionPerformed");
    mQueue.insert(mQueue.begin(), action);
    return;
  }
  AIActionDef *front = ActionDef(mQueue.front().action);
  // Going in front means interrupting: with 5 running, a 3 takes over at once, and another 5 only
  // with pushfront.
  if (front && (def->priority < front->priority || (def->priority == front->priority && def->pushfront))) {
    AbandonActiveState();
    mQueue.insert(mQueue.begin(), action);
    return;
  }
  // Behind the front the queue stays sorted by priority. With 1, 3, 3, 5 queued, a new 3 goes to
  // index 3, after its equals, or to index 1 with pushfront; a number greater than all is
  // appended.
  for (size_t i = 1; i < mQueue.size(); i++) {
    AIActionDef *entry = ActionDef(mQueue[i].action);
    if (!entry)
      continue;
    if (entry->priority > def->priority) {
      mQueue.insert(mQueue.begin() + std::ptrdiff_t(i), action);
      return;
    }
    if (entry->priority == def->priority) {
      if (def->pushfront) {
        mQueue.insert(mQueue.begin() + std::ptrdiff_t(i), action);
        return;
      }
      for (size_t j = i + 1; j < mQueue.size(); j++) {
        AIActionDef *later = ActionDef(mQueue[j].action);
        if (later && later->priority != def->priority) {
          mQueue.insert(mQueue.begin() + std::ptrdiff_t(j), action);
          return;
        }
      }
      break;
    }
  }
  mQueue.push_back(action);
}

void CCmpAI::AbandonActiveState()
{
  // The flag is up only during EndState. The pointer is kept because callbacks in EndState may
  // change what GetActiveState would return for the reset.
  endingState = 1;
  AIState *active = GetActiveState();
  if (active)
    active->EndState();
  endingState = 0;
  if (active)
    active->Reset();
  mCurrentBehaviour = nullptr;
}

void CCmpAI::EndActiveState()
{
  // Unlike AbandonActiveState, this leaves the state unreset and the behaviour current.
  endingState = 1;
  if (AIState *active = GetActiveState())
    active->EndState();
  endingState = 0;
}

AIState *CCmpAI::GetActiveState()
{
  // Same precedence as Tick. With a queued action whose machine has no state the result is null,
  // not the behaviour.
  if (mActiveReaction)
    return mActiveReaction;
  if (!mQueue.empty())
    return GetActionState(mQueue.front().machine.CStr());
  return mCurrentBehaviour;
}

void CCmpAI::PopAllActions()
{
  if (mQueue.empty())
    return;
  // Only the front was running, so only it gets EndState; the rest merely have their trackers
  // reset.
  if (AIState *state = GetActionState(mQueue.front().machine.CStr())) {
    state->EndState();
    state->GetTracker().Reset();
  }
  mQueue.erase(mQueue.begin());
  while (!mQueue.empty()) {
    const CCmpAI_Action front = mQueue.front();
    if (AIState *state = GetActionState(front.machine.CStr()))
      state->GetTracker().Reset();
    // GetActionTarget reads the front of the queue, so the entry has to stay there until the
    // callbacks are done.
    char target[16];
    dSprintf(target, sizeof(target), "%d", GetActionTarget());
    if (front.machine == "IrrigateLand")
      Con::executeFunctionV(3, "ToolsOnIrrigationDestroy", target, "1");
    else if (front.machine == "PlantTrees")
      Con::executeFunctionV(3, "ToolsOnPlantDestroy", target, "1");
    else if (front.machine == "PlaceDynamite") {
      char connection[16];
      NetConnection *local = NetConnection::getLocalClientConnection();
      dSprintf(connection, sizeof(connection), "%d", local ? S32(local->getId()) : 0);
      Con::executeFunctionV(3, "ToolsAddTool", connection, "0");
    }
    if (!mQueue.empty())
      mQueue.erase(mQueue.begin());
  }
}

void CCmpAI::PopCurrentAction()
{
  // Just removes the entry; the state is neither ended nor reset.
  if (!mQueue.empty())
    mQueue.erase(mQueue.begin());
}

void CCmpAI::EndBehaviour()
{
  // While a reaction or an action is active the behaviour is not the one running and is left
  // alone.
  if (mCurrentBehaviour && GetActiveState() == mCurrentBehaviour) {
    mCurrentBehaviour->EndState();
    mCurrentBehaviour->Reset();
    mCurrentBehaviour = nullptr;
  }
}

void CCmpAI::BackupRetainedActionList()
{
  mRetained.clear();
  for (const CCmpAI_Action &a : mQueue)
    if (AIActionDef *def = ActionDef(a.action); def && def->retained)
      mRetained.push_back(a);
}

void CCmpAI::RestoreRetainedActionList()
{
  // Restored entries go behind what is queued now. The backup itself is kept, and the front's
  // state starts afresh.
  mQueue.insert(mQueue.end(), mRetained.begin(), mRetained.end());
  if (!mQueue.empty())
    if (AIState *state = GetActionState(mQueue.front().machine.CStr()))
      state->Reset();
}

void CCmpAI::DisableAction(const char *name)
{
  if (!name)
    return;
  // Kept free of duplicates, as EnableAction removes only the first match.
  for (const std::string &d : mDisabled)
    if (SameName(d.c_str(), name))
      return;
  mDisabled.push_back(name);
}

void CCmpAI::EnableAction(const char *name)
{
  for (auto it = mDisabled.begin(); it != mDisabled.end(); ++it)
    if (SameName(it->c_str(), name)) {
      mDisabled.erase(it);
      return;
    }
}

void CCmpAI::SetMonitorEnabled(const char *name, bool enabled)
{
  bool found = false;
  for (AIState &m : mMonitors)
    if (SameName(m.GetStateMachineName(), name)) {
      m.SetEnabled(enabled);
      found = true;
    }
  if (!found)
    Con::errorf("CCmpAI: %s has no monitor \"%s\"", mPrototypeName.CStr(), name ? name : "");
}

S32 CCmpAI::GetActionTarget()
{
  // An action keeps its target as a number, a behaviour as the string "target"; -1 means neither
  // is there.
  if (!mQueue.empty())
    return mQueue.front().params.target;
  if (mCurrentBehaviour)
    if (const char *text = mCurrentBehaviour->GetStringVariable("target"))
      return dAtoi(text);
  return -1;
}

void CCmpAI::SetActionTarget(S32 id)
{
  if (!mQueue.empty()) {
    mQueue.front().params.target = id;
  } else if (mCurrentBehaviour) {
    char text[16];
    dSprintf(text, sizeof(text), "%d", id);
    mCurrentBehaviour->SetStringVariable("target", text);
  }
}

const char *CCmpAI::GetCurrentActionName() { return mQueue.empty() ? "" : mQueue.front().action.CStr(); }

bool CCmpAI::GetHoldGround() { return !mQueue.empty() && mQueue.front().holdGround; }

bool CCmpAI::SetHoldGround(bool flag)
{
  // The flag belongs to the front action and goes with it when that is removed.
  if (mQueue.empty())
    return false;
  mQueue.front().holdGround = flag ? 1 : 0;
  return flag;
}

// ---- return values and trackers --------------------------------------------------------------

AIState *CCmpAI::ReturnState()
{
  // During the monitor pass return values belong to the monitor being run. The range check covers
  // an index that a save or a changed list has left out of bounds.
  if (monitorPass && runningMonitor >= 0 && runningMonitor < S32(mMonitors.size()))
    return &mMonitors[size_t(runningMonitor)];
  return GetActiveState();
}

void CCmpAI::SetReturnValue(S32 exit)
{
  if (AIState *state = ReturnState())
    state->GetTracker().SetRequestedExit(exit);
}

S32 CCmpAI::GetReturnValue()
{
  AIState *state = ReturnState();
  return state ? state->GetTracker().GetRequestedExit() : -1;
}

AIState *CCmpAI::GetActiveMonitorState()
{
  return monitorPass && runningMonitor >= 0 && runningMonitor < S32(mMonitors.size()) ? &mMonitors[size_t(runningMonitor)]
                                                                                     : nullptr;
}

StateTracker *CCmpAI::GetActiveTracker()
{
  AIState *state = ReturnState();
  return state ? &state->GetTracker() : nullptr;
}

// Points into the queue, so it holds only until the queue next changes.
AIParams *CCmpAI::GetActionParams() { return mQueue.empty() ? nullptr : &mQueue.front().params; }

// ---- reactions -------------------------------------------------------------------------------

bool CCmpAI::StartReaction(const char *name, F32 level)
{
  if (!name || !name[0])
    return false;
  ReactionState *state = mReactions.FindReactionState(name, level);
  if (!state)
    return false;
  // A reaction already running goes on and is not restarted.
  if (state == mActiveReaction)
    return true;
  // A monitor may be what starts the reaction. With the pass cleared, callbacks from EndState
  // reach the ending state through ReturnState and not the monitor; the flag is put back for the
  // rest of the pass.
  const U8 pass = monitorPass;
  monitorPass = 0;
  EndActiveState();
  monitorPass = pass;
  // Set only after EndActiveState, which would otherwise end the new reaction.
  mActiveReaction = state;
  state->Restart();
  // The interrupted action is given up, not resumed; entries behind it wait until the reaction
  // ends.
  if (!mQueue.empty() && ActionDef(mQueue.front().action)) {
    if (AIState *front = GetActionState(mQueue.front().machine.CStr()))
      front->Reset();
    mQueue.erase(mQueue.begin());
  }
  return true;
}

void CCmpAI::StopReaction()
{
  aiActive = 1;
  mActiveReaction = nullptr;
  // The reaction took the tick from the front action, which now starts from its beginning.
  if (!mQueue.empty())
    if (AIState *front = GetActionState(mQueue.front().machine.CStr()))
      front->Reset();
}

const char *CCmpAI::GetReactionStimulusKind()
{
  return mActiveReaction && mReactions.trigger && mReactions.trigger->kind.Length() ? mReactions.trigger->kind.CStr()
                                                                                   : "";
}

Point2F CCmpAI::GetReactionStimulusPosition(const Point2F &point)
{
  return mActiveReaction && mReactions.trigger ? Point2F(mReactions.trigger->x, mReactions.trigger->y) : point;
}

S32 CCmpAI::GetReactionStimulusSource()
{
  if (!mActiveReaction || !mReactions.trigger)
    return 0;
  SceneObject *owner = dynamic_cast<SceneObject *>(Sim::findObjectById(GetOwnerId()));
  if (!owner)
    return 0;
  const Point3F p = owner->getPosition();
  // The source counts only while the owner stands inside the trigger's circle.
  return mReactions.trigger->Contains(p.x, p.y) ? mReactions.trigger->source : 0;
}

// ---- pathing ---------------------------------------------------------------------------------

AIPathingAgent *CCmpAI::GetAgent() { return mPathing ? mAgent.get() : nullptr; }

void CCmpAI::RepathAroundRect(const RectI &cells)
{
  if (mPathing)
    mPathing->RepathAroundRect(cells.point.x, cells.point.y, cells.extent.x, cells.extent.y);
}

void CCmpAI::ResetPathingPosition()
{
  SceneObject *owner = dynamic_cast<SceneObject *>(Sim::findObjectById(GetOwnerId()));
  if (!mPathing || !owner)
    return;
  mPathing->SetOwner(GetOwnerId());
  const Point3F p = owner->getPosition();
  mPathing->OnPositionChanged(Point2F(p.x, p.y));
}

void CCmpAI::GetPathPosition(Point2F &out)
{
  out = mPathing ? mPathing->GetPosition() : Point2F(-1.0f, -1.0f);
}

F32 CCmpAI::GetPathLength(const Point2F &point, bool flag)
{
  return mPathing ? mPathing->PathLength(point, flag) : -1.0f;
}

bool CCmpAI::FindPath(const Point2F &point, bool accurate)
{
  if (!mPathing)
    return false;
  U32 flags = mPathing->GetSearchFlags();
  // Only the accurate bit follows the argument: flags 1 become 21 (1 + 16 + 4) with it and 5
  // without. They stay set on the pathing afterwards.
  flags = accurate ? (flags | kSearchAccurate) : (flags & ~kSearchAccurate);
  mPathing->SetSearchFlags(flags | kSearchAlways);
  return mPathing->FindPath(point);
}

bool CCmpAI::MoveStraight(const Point2F &point) { return mPathing && mPathing->MoveStraight(point); }

bool CCmpAI::IsMoving()
{
  // A search still pending counts as moving, so a unit waiting for its path is not taken to be
  // standing.
  return mPathing && (mPathing->IsSearchPending() || mPathing->GetDirection().x != 0.0f ||
                      mPathing->GetDirection().y != 0.0f);
}

bool CCmpAI::IsAtTarget() { return mPathing && mPathing->IsAtTarget(); }

bool CCmpAI::PathExists(const Point2F &point) { return mPathing && mPathing->PathExists(point); }

bool CCmpAI::IsPathConnected(const Point2F &point) { return mPathing && mPathing->PathConnected(point); }

void CCmpAI::UpdatePathPosition(const Point2F &position)
{
  if (!mPathing)
    return;
  mPathing->UpdateZones(position);
  mPathing->FollowPath(position);
}

void CCmpAI::PrefetchPathing(S32 stage) const
{
  // Each stage follows a pointer that the stage before asked into the cache, so they have to be
  // called in order, 0 first, with other work between.
  if (stage == 0) {
    // The id and flags the step checks, and the pointer.
    prefetchId();
    __builtin_prefetch(&mPathing);
  } else if (const AIPathing *p = mPathing.get()) {
    if (stage == 1)
      p->Prefetch();
    else
      p->PrefetchGrid();
  }
}

void CCmpAI::StopPathing()
{
  if (!mPathing)
    return;
  mPathing->Stop(false);
  // The destination becomes the current position, so the old goal does not linger.
  mPathing->SetDestination(mPathing->GetPosition());
}

void CCmpAI::ContinuePath()
{
  if (!mPathing || !ObjectMan::LookupKVGameObj(U32(mPathing->GetOwner())))
    return;
  mPathing->AdvanceWaypoint();
}

void CCmpAI::RemoveFromTile()
{
  if (mPathing)
    mPathing->RemoveFromTile();
}

void CCmpAI::ReleaseStates()
{
  mProtest.reset();
  mCurrentBehaviour = nullptr;
  // As in ClearBehaviours, the weights go before the states they point to.
  mWeights.Clear();
  mBehaviours.clear();
  mActionStates.clear();
  mActiveReaction = nullptr;
  mReactions.reactions.clear();
  mPathing.reset();
  mAgent.reset();
}

// ---- saved record ----------------------------------------------------------------------------

bool CCmpAI::SaveToFile(FileStream &stream)
{
  if (!ICmpAI::SaveToFile(stream))
    return false;
  stream.WriteInt(S32(mQueue.size()));
  for (const CCmpAI_Action &a : mQueue) {
    if (!a.Save(stream))
      return false;
    // An entry without a state writes an empty one, so that each queued action in the record is
    // followed by a state.
    AIState scratch;
    const AIState *state = GetActionState(a.machine.CStr());
    if (!(state ? state : &scratch)->Save(stream))
      return false;
  }
  stream.WriteInt(S32(mTemplates.size()));
  for (const CCmpAI_Action &t : mTemplates)
    if (!t.Save(stream))
      return false;
  // Stays -1 when the protest state is current, as that is not in the list; ChooseBehaviour
  // settles it again after loading.
  S32 current = -1;
  for (size_t i = 0; i < mBehaviours.size(); i++)
    if (mBehaviours[i].get() == mCurrentBehaviour)
      current = S32(i);
  stream.WriteInt(current);
  stream.WriteInt(S32(mBehaviours.size()));
  for (const auto &b : mBehaviours)
    if (!b->Save(stream))
      return false;
  stream.WriteByte(mProtest ? 1 : 0);
  if (mProtest && !mProtest->Save(stream))
    return false;
  stream.WriteInt(runningMonitor);
  stream.WriteInt(S32(mMonitors.size()));
  for (const AIState &m : mMonitors)
    if (!m.Save(stream))
      return false;
  // A component without pathing says so and goes on.
  stream.WriteByte(mPathing ? 1 : 0);
  if (mPathing && !mPathing->Save(stream))
    return false;
  if (!mReactions.Save(stream))
    return false;
  for (U8 flag : {actionsEnabled, monitorsEnabled, reactionsEnabled, behavioursEnabled, monitorPass,
                  ignoreHigherPriority})
    stream.WriteByte(flag);
  stream.WriteInt(S32(mDisabled.size()));
  for (const std::string &d : mDisabled)
    stream.WriteString(d.c_str());
  stream.WriteByte(mRestoreRetained);
  stream.WriteInt(S32(mRetained.size()));
  for (const CCmpAI_Action &a : mRetained)
    if (!a.Save(stream))
      return false;
  return stream.IsGood();
}

bool CCmpAI::LoadFromFile(FileStream &stream)
{
  const KVString name = stream.ReadString();
  AIMan *manager = AIMan::Find();
  if (!stream.IsGood() || !name.Length() || !manager)
    return false;
  CCmpAI *prototype = nullptr;
  try {
    prototype = manager->GetComponent(name.CStr());
  } catch (Exception *e) {
    delete e;
  }
  if (!prototype) {
    Con::errorf("CCmpAI: no AI component prototype \"%s\" for a saved component", name.CStr());
    return false;
  }
  // operator= filters the queue and may push the initial action; putting the old queue back leaves
  // it to the record alone to replace it.
  const std::vector<CCmpAI_Action> queue = mQueue;
  try {
    *this = *prototype;
  } catch (Exception *e) {
    Con::errorf("CCmpAI: %s", e->GetInnermostMessage().CStr());
    delete e;
    return false;
  }
  mQueue = queue;
  // Read after the copy, since operator= takes mAIType from the prototype.
  mActive = stream.ReadByte();
  mAIType = stream.ReadInt();
  mPrototypeName = name;
  mInternedName = StringTable->insert(name.CStr());

  S32 count = 0;
  if (!ReadCount(stream, count))
    return false;
  // Filled directly and not through PushAction, which would drop or reorder entries and end
  // states.
  mQueue.assign(size_t(count), CCmpAI_Action());
  for (CCmpAI_Action &a : mQueue) {
    if (!a.Load(stream))
      return false;
    // The state's record has to be read even if this definition lacks the machine, or everything
    // after it would be read from the wrong place.
    AIState scratch;
    AIState *state = GetActionState(a.machine.CStr());
    if (!(state ? state : &scratch)->Load(stream))
      return false;
  }
  if (!ReadCount(stream, count))
    return false;
  mTemplates.assign(size_t(count), CCmpAI_Action());
  for (CCmpAI_Action &t : mTemplates)
    if (!t.Load(stream))
      return false;
  const S32 current = stream.ReadInt();
  // -1 or an index this prototype lacks gives null.
  mCurrentBehaviour = GetBehaviour(current);
  if (!ReadCount(stream, count))
    return false;
  // The saved count holds; rungs this prototype lacks are read and dropped.
  for (S32 i = 0; i < count; i++) {
    AIState scratch;
    AIState *into = i < S32(mBehaviours.size()) ? mBehaviours[size_t(i)].get() : &scratch;
    if (!into->Load(stream))
      return false;
  }
  // If the prototype lacks the protest state, or further down the pathing, a scratch object takes
  // the record to keep the stream in step.
  if (stream.ReadByte()) {
    AIState scratch;
    if (!(mProtest ? mProtest.get() : &scratch)->Load(stream))
      return false;
  }
  // Any value is taken here; ReturnState and GetActiveMonitorState test the range before they use
  // it.
  runningMonitor = stream.ReadInt();
  if (!ReadCount(stream, count))
    return false;
  for (S32 i = 0; i < count; i++) {
    AIState scratch;
    AIState *into = i < S32(mMonitors.size()) ? &mMonitors[size_t(i)] : &scratch;
    if (!into->Load(stream))
      return false;
  }
  if (stream.ReadByte()) {
    AIPathing scratch;
    if (!(mPathing ? mPathing.get() : &scratch)->Load(stream))
      return false;
  }
  if (!stream.IsGood() || !mReactions.Load(stream))
    return false;
  for (U8 *flag : {&actionsEnabled, &monitorsEnabled, &reactionsEnabled, &behavioursEnabled, &monitorPass,
                   &ignoreHigherPriority})
    *flag = stream.ReadByte();
  if (!ReadCount(stream, count))
    return false;
  mDisabled.clear();
  for (S32 i = 0; i < count; i++)
    mDisabled.push_back(stream.ReadString().CStr());
  mRestoreRetained = stream.ReadByte();
  if (!ReadCount(stream, count))
    return false;
  mRetained.assign(size_t(count), CCmpAI_Action());
  for (CCmpAI_Action &a : mRetained)
    if (!a.Load(stream))
      return false;
  // A running reaction is not resumed; the next tick goes on with the queue or a behaviour.
  mActiveReaction = nullptr;
  return stream.IsGood();
}

} // namespace KVG
