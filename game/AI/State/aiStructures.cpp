/*
 * Runs AI state machines whose definitions are shared between many running states. AIState keeps
 * what belongs to one run: the tracker, the numeric and string variables and the enabled flag.
 * AIState::Run hands its tracker to the machine, and AIStateMachineNode answers by calling script
 * methods or a built-in update on the owner's AI component. The exit left in the tracker then
 * decides whether the run stays, moves to another state or ends.
 */
#include "game/AI/State/aiStructures.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/scriptNumbers.h"
#include "core/stringTable.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/aiObjectLinks.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLElement.h"
#include "game/Utilities/namespaceLink.h"
#include "platform/platformAssert.h"
#include "src/kvg/FileStream.h"

namespace KVG {

const char *const kAIStructuresFile = "AI_Structures";

namespace {

StateMachineNode *ResolveNode(const KVString &name) { return AIMan::GetSingleton()->GetState(name.CStr()); }

// Stores the float's four bytes unchanged as an integer, so no precision is lost.
void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

// The order must match the BuiltIn enum, because BuiltInOf turns the index found here straight
// into the enum value.
const char *const kBuiltInNames[AIStateMachineNode::kBuiltInCount] = {
    "Work",       "GatherWorkObject",  "IdleTime",          "CitizenLookForThreat", "MonitorHungerNormal",
    "MonitorHomeNormal", "MonitorJobNormal", "Monitor_Health", "Monitor_Threats"};

} // namespace

// ---- machines and nodes ----------------------------------------------------------

AIStateMachine::AIStateMachine() : StateMachine(ResolveNode) {}

IMPLEMENT_CONOBJECT(AIStateMachineNode);


AIStateMachineNode::AIStateMachineNode(const KVString &name)
    : StateMachineNode(name), mBuiltIn(kDefault), mLinked(nullptr)
{
}

AIStateMachineNode::BuiltIn AIStateMachineNode::BuiltInOf(const KVString &name)
{
  for (S32 i = 0; i < kBuiltInCount; i++)
    if (name == kBuiltInNames[i])
      return BuiltIn(i);
  return kDefault;
}

bool AIStateMachineNode::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A node named "Work" becomes the script object "AISMN_Work".
  const KVString objectName = KVString("AISMN_") + GetName();
  assignName(StringTable->insert(objectName.CStr(), false));
  if (LinkObjectNamespace(this, &mLinked) && mLinked)
    mNameSpace = mLinked;
  mBuiltIn = BuiltInOf(GetName());
  // Last: the callback may delete the node.
  if (getNamespace() && getNamespace()->lookup(StringTable->insert("onAdd")))
    Con::executeMethodV(this, 1, "onAdd");
  return true;
}

// Writes the owner's id as decimal text, or "0" when the tracker has no owner.
void AIStateMachineNode::OwnerArgument(StateTracker *tracker, char *out, dsize_t size)
{
  // The tracker holds an untyped pointer, so it must have been stored as a SimObject pointer, as
  // AIState::SetOwner does. Storing a pointer to another base or derived type could give a wrong
  // address here.
  SimObject *owner = static_cast<SimObject *>(tracker->GetOwner());
  const U32 id = owner ? U32(owner->getId()) : 0u;
  // Twelve bytes hold the longest signed value, "-2147483648", with its terminator. Ids above
  // 0x7fffffff do not fit S32 and are printed as unsigned instead.
  if (id <= 0x7fffffffu && size >= 12)
    ScriptNumbers::formatInt(out, S32(id));
  else
    dSprintf(out, size, "%u", unsigned(id));
}

void AIStateMachineNode::OnEnter(StateTracker *tracker)
{
  // The clock is zeroed before the script call, so OnEnter already sees the new node's time.
  tracker->SetTimeInState(0.0f);
  char owner[16];
  OwnerArgument(tracker, owner, sizeof(owner));
  Con::executeMethodV(this, 2, "OnEnter", owner);
}

void AIStateMachineNode::OnExit(StateTracker *tracker)
{
  char owner[16];
  OwnerArgument(tracker, owner, sizeof(owner));
  Con::executeMethodV(this, 2, "OnExit", owner);
}

// A script "Update" takes precedence over a built-in bound by name. The script's own return value
// is ignored: the result is the exit left in the tracker. If a built-in is bound but the owner is
// not an AI component, the exit stays as it was.
S32 AIStateMachineNode::Update(StateTracker *tracker)
{
  static StringTableEntry update = StringTable->insert("Update");
  if (getNamespace() && getNamespace()->lookup(update)) {
    char owner[16];
    OwnerArgument(tracker, owner, sizeof(owner));
    Con::executeMethodV(this, 2, "Update", owner);
  } else if (mBuiltIn == kDefault) {
    tracker->SetRequestedExit(-1);
  } else if (CCmpAI *ai = dynamic_cast<CCmpAI *>(static_cast<SimObject *>(tracker->GetOwner()))) {
    // The built-ins run on the tracker's AI component.
    ai->RunBuiltInNode(S32(mBuiltIn));
  }
  return tracker->GetRequestedExit();
}

// ---- action parameters and definitions -----------------------------------------

bool AIParams::Save(FileStream &stream) const
{
  stream.WriteByte(isUsed);
  WriteFloat(stream, x);
  WriteFloat(stream, y);
  // Object ids are translated to save ids, and Load translates them back in the same field order.
  stream.WriteInt(SaveIdOfObject(target));
  return stream.IsGood();
}

bool AIParams::Load(FileStream &stream)
{
  isUsed = stream.ReadByte();
  x = stream.ReadFloat();
  y = stream.ReadFloat();
  target = ObjectOfSaveId(stream.ReadInt());
  return stream.IsGood();
}

// A child element that is absent leaves the member at its default from the header, so a definition
// only lists what differs.
AIActionDef::AIActionDef(const XMLElement *element)
{
  AssertFatal(element, "pXML");
  if (!element)
    return;
  name = element->GetName();
  if (const XMLElement *e = element->FindChild("priority"))
    priority = e->GetInt();
  const struct {
    const char *child;
    bool *flag;
  } flags[] = {{"reacts", &reacts},     {"pushfront", &pushfront},       {"retained", &retained},
               {"neutral", &neutral},   {"toolDisabled", &toolDisabled}, {"displace", &displace}};
  for (const auto &f : flags)
    if (const XMLElement *e = element->FindChild(f.child))
      *f.flag = e->GetBool();
}

// ---- running state -----------------------------------------------------------------


AIState::AIState() : mMachine(nullptr), mDefault(kDefaultValue), mEnabled(1)
{
  mTracker.Reset();
  // Exit -1 means stay, so a new state does not ask to leave before a node has run.
  mTracker.SetRequestedExit(-1);
}

AIState::AIState(const AIState &other)
    : mMachine(other.mMachine), mTracker(other.mTracker), mVariables(other.mVariables), mDefault(other.mDefault),
      mStrings(other.mStrings), mEnabled(other.mEnabled)
{
}

AIState &AIState::operator=(const AIState &other)
{
  if (this == &other)
    return *this;
  // The tracker carries the owner, so it is put aside before the tracker is copied and restored
  // afterwards. Otherwise this state would run on the other state's component.
  void *owner = mTracker.GetOwner();
  mMachine = other.mMachine;
  mTracker = other.mTracker;
  mTracker.SetOwner(owner);
  mVariables = other.mVariables;
  mDefault = other.mDefault;
  mStrings = other.mStrings;
  mEnabled = other.mEnabled;
  return *this;
}

AIState::~AIState() = default;

// A disabled state also returns true, so to the caller it looks the same as a finished one.
bool AIState::Run(F32 dt)
{
  if (!mMachine || !mEnabled)
    return true;
  try {
    // Time is added before the update, so a node's time checks already include this step.
    mTracker.SetTimeInState(mTracker.GetTimeInState() + dt);
    const S32 result = mMachine->Update(&mTracker);
    if (result == StateMachine::kCompleted) {
      Reset();
      return true;
    }
    // A result of 0 or more is the next state's index. The variables go back to -1 but keep their
    // count; the string variables carry over. A negative result changes nothing here.
    if (result >= 0) {
      mTracker.SetState(result);
      std::fill(mVariables.begin(), mVariables.end(), kDefaultValue);
    }
    return false;
  } catch (Exception *e) {
    throw NewWrappedException("KVG::AIState::Run", kAIStructuresFile, e);
  }
}

// Empties the numeric variables, so each reads as the default again, and takes the string
// variables back from the prototype. Without a machine or a prototype the strings stay as they
// are. The enabled flag is not touched.
void AIState::Reset()
{
  AIState *prototype = mMachine ? CCmpAI::PrototypeStateOf(this) : nullptr;
  mVariables.clear();
  // Most resets find the prototype's strings unchanged: no copy then.
  if (prototype && !mStrings.SameEntries(prototype->mStrings)) {
    mStrings.Clear();
    mStrings = prototype->mStrings;
  }
  mTracker.Reset();
}

void AIState::EndState()
{
  if (!mMachine)
    return;
  try {
    mMachine->EndState(&mTracker);
  } catch (Exception *e) {
    throw NewWrappedException("KVG::AIState::EndState", kAIStructuresFile, e);
  }
}

// Unlike Reset, this keeps both the numeric and the string variables.
void AIState::Restart()
{
  // Needs-enter, state 0 and exit -1; the time in node stays.
  const F32 time = mTracker.GetTimeInState();
  mTracker.Reset();
  mTracker.SetRequestedExit(-1);
  mTracker.SetTimeInState(time);
}

void AIState::SetStateMachine(const char *name)
{
  if (!name || !name[0])
    return;
  // Reset runs while the old machine is still bound, because it uses that binding to decide
  // whether to look up a prototype.
  Reset();
  mMachine = std::strcmp(name, "NULL") == 0 ? nullptr : AIMan::GetSingleton()->GetStateMachine(name);
}

const char *AIState::GetStateMachineName() const { return mMachine ? mMachine->GetName().CStr() : nullptr; }

F32 AIState::GetStateVariable(S32 index) const
{
  return index >= 0 && index < S32(mVariables.size()) ? mVariables[size_t(index)] : mDefault;
}

// Grows the list as needed and fills the gap with -1: setting index 3 on an empty list gives four
// entries, with 0 to 2 at -1. Negative indices are ignored.
void AIState::SetStateVariable(S32 index, F32 value)
{
  if (index < 0)
    return;
  if (index >= S32(mVariables.size()))
    mVariables.resize(size_t(index) + 1, kDefaultValue);
  mVariables[size_t(index)] = value;
}

const char *AIState::GetStringVariable(const char *name) const
{
  const char *text = nullptr;
  return name && mStrings.GetTextByName(name, text) ? text : nullptr;
}

void AIState::SetStringVariable(const char *name, const char *text)
{
  if (name && text)
    mStrings.InsertKey(name, text);
}

// Gives null when no machine is bound or when the current node is not an AIStateMachineNode.
AIStateMachineNode *AIState::GetCurrentNode()
{
  if (!mMachine)
    return nullptr;
  return dynamic_cast<AIStateMachineNode *>(mMachine->GetCurrentNode(&mTracker));
}

bool AIState::Save(FileStream &stream) const
{
  stream.WriteInt(S32(mVariables.size()));
  for (F32 v : mVariables)
    WriteFloat(stream, v);
  if (!mTracker.Save(stream) || !mStrings.Save(stream))
    return false;
  stream.WriteByte(mEnabled);
  return stream.IsGood();
}

// Reads the fields in the order Save writes them: variables, tracker, strings, enabled flag. The
// machine binding is not changed, so the right machine must be bound already. A failure after the
// count check leaves the state partly overwritten.
bool AIState::Load(FileStream &stream)
{
  const S32 count = stream.ReadInt();
  // The count is bounded before it sizes the list, so a damaged record cannot ask for more than
  // 1048576 variables.
  if (!stream.IsGood() || count < 0 || count > (1 << 20))
    return false;
  mVariables.assign(size_t(count), 0.0f);
  for (F32 &v : mVariables)
    v = stream.ReadFloat();
  if (!mTracker.Load(stream) || !mStrings.Load(stream))
    return false;
  mEnabled = stream.ReadByte();
  return stream.IsGood();
}

} // namespace KVG
