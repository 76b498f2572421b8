/*
 * Builds state machines from XML and moves trackers through them. LoadFromXML hands each child to
 * AddState, which gets the node from the factory and collects the exit names; Validate then checks
 * that the names lead somewhere. Update enters the tracker's state if that is still due, runs its
 * node and turns the exit position the node returns into a result for the caller. Errors are
 * thrown as Exception pointers, and the loading and node-calling methods wrap what they catch with
 * their own name.
 */
#include "game/Utilities/stateMachine.h"

#include <memory>

#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLElement.h"
#include "platform/platformAssert.h"

namespace KVG {

const char *const kStateMachineFile = "game/Utilities/kvg_StateMachine";

namespace {

// Throws a pointer, so handlers must catch Exception * and not a reference.
[[noreturn]] void Fail(const char *function, S32 line, const KVString &message, S32 code)
{
  throw NewException(function, kStateMachineFile, line, message, code);
}

[[noreturn]] void Rethrow(const char *function, Exception *inner)
{
  throw NewWrappedException(function, kStateMachineFile, inner);
}

const char *const kExitComplete = "STATE COMPLETE";
const char *const kExitThis = "THIS";

// Shared by all machines; the first machine made fills it.
std::vector<KVString> &SpecialExits()
{
  static std::vector<KVString> exits;
  return exits;
}

} // namespace

// ---- nodes and states --------------------------------------------------------------

StateMachineNode::StateMachineNode(const KVString &name) : mName(name), mUseCount(0) {}

StateMachineNode::~StateMachineNode()
{
  AssertWarn(mUseCount <= 0, "Cannot delete StateMachineNode because it is still in use.");
}

StateWrapper::StateWrapper() : node(nullptr), index(0) {}
StateWrapper::~StateWrapper() = default;

// ---- the machine ----------------------------------------------------------------------

StateMachine::StateMachine(GetStateFunc getState) : mName("No Name"), m_pGetStateFunc(getState)
{
  AssertFatal(m_pGetStateFunc, "m_pGetStateFunc");
  std::vector<KVString> &special = SpecialExits();
  // The list is static and outlives each machine, so without this test every further machine would
  // add the two names again.
  if (special.empty()) {
    special.push_back(kExitComplete);
    special.push_back(kExitThis);
  }
}

StateMachine::~StateMachine()
{
  ListIterator states(&mStates);
  while (states.HasCurrent())
    delete static_cast<StateWrapper *>(states.Next());
  mStates.Clear();
}

// Answers false for both names until a first machine has been constructed, since the constructor
// fills the list.
bool StateMachine::IsSpecialExit(const KVString &name)
{
  for (const KVString &special : SpecialExits())
    if (special == name)
      return true;
  return false;
}

void StateMachine::LoadFromXML(const XMLElement *element)
{
  try {
    ValidatePointer(element);
    mName = element->GetName();
    XMLElement::ChildIterator children(element);
    while (children.HasMore())
      AddState(children.Next());
    // Exits can be checked only when all states are in, because a state may lead to one further
    // down the XML.
    Validate();
  } catch (Exception *e) {
    Rethrow("KVG::StateMachine::LoadFromXML", e);
  }
}

void StateMachine::AddState(const XMLElement *element)
{
  const char *const function = "KVG::StateMachine::AddState";
  // Owns the new state until the list takes it over, so a throw from one of the checks below frees
  // it.
  std::unique_ptr<StateWrapper> state;
  try {
    ValidatePointer(element);
    if (element->GetName() != "state")
      Fail(function, 243, "Cannot add state to state machine. The XML block is not of type <state>", 14);

    state.reset(new (std::nothrow) StateWrapper);
    if (!state)
      Fail(function, 248, "Could not allocate memory for pState.", 6);

    const XMLElement *nodeElement = element->FindChild("node");
    if (!nodeElement)
      Fail(function, 255, "Cannot locate state's name in XML.", 15);
    if (!m_pGetStateFunc)
      Fail(function, 258, "Get State function pointer is NULL. Cannot add state.", 2);

    const KVString nodeName = nodeElement->GetText();
    state->node = m_pGetStateFunc(nodeName);
    if (!state->node)
      Fail(function, 264, KVString("Supplied state machine node '") + nodeName + "' does not exist.", 15);

    XMLElement::ChildIterator children(element);
    while (children.HasMore()) {
      const XMLElement *child = children.Next();
      if (child->GetName() == "exit") {
        KVString exit = child->GetText();
        // Empty exit texts are dropped and take no position: the exits A, empty and B give A
        // position 0 and B position 1.
        if (exit.Length())
          state->exits.push_back(exit);
      }
    }
    if (state->exits.empty())
      Fail(function, 285,
           KVString("State '") + nodeName +
               "' in xml does not contain any exit destinations. State machine is infinite, and thus invalid.",
           15);

    // The count before the push is the position the state is about to get, 0 for the first and 1
    // for the second. Update returns this index and GetState looks it up, so the list must keep
    // its order.
    state->index = mStates.GetCount();
    mStates.PushBack(state.release());
  } catch (Exception *e) {
    Rethrow(function, e);
  }
}

void StateMachine::Validate() const
{
  ListIterator states(&mStates);
  while (states.HasCurrent()) {
    const StateWrapper *state = static_cast<const StateWrapper *>(states.Next());
    // Special names are tested first because no state stands behind them.
    for (const KVString &exit : state->exits)
      if (!IsSpecialExit(exit) && !GetStateWrapper(exit))
        Fail("KVG::StateMachine::Validate", 146, KVString("State machine is invalid! Missing state: ") + exit, 15);
  }
}

StateWrapper *StateMachine::GetStateWrapper(const KVString &name) const
{
  if (!name.Length())
    Fail("KVG::StateMachine::GetStateWrapper", 121, "Invalid state node name.", 1);
  ListIterator states(&mStates);
  while (states.HasCurrent()) {
    StateWrapper *state = static_cast<StateWrapper *>(states.Next());
    if (state->node && state->node->GetName() == name)
      return state;
  }
  return nullptr;
}

// Say state 0 is Idle with the exits Move and STATE COMPLETE, and state 1 is Move. When Idle's
// node returns -1, the result is kNoChange. When it returns 0, Idle is left, Move is entered and
// the result is 1. When it returns 1, Idle is left, the tracker goes back to state 0 with
// needs-enter set, and the result is kCompleted.
S32 StateMachine::Update(StateTracker *tracker)
{
  const char *const function = "KVG::StateMachine::Update";
  if (!tracker)
    Fail(function, 307, "StateTracker supplied is NULL.", 1);

  // A tracker outside the machine runs state 0 and keeps its index.
  S32 index = tracker->m_stateIndex;
  // Only a machine without states makes this an error. With three states, an index of -1 or 5 runs
  // state 0.
  if (index < 0 || index >= mStates.GetCount()) {
    if (mStates.GetCount() == 0)
      Fail(function, 318, "StateTracker contains an invalid state index.", 1);
    index = 0;
  }
  StateWrapper *state = GetState(index);
  if (!state)
    Fail(function, 325, "State node wrapper is NULL. Cannot update state.", 3);
  if (!state->node)
    Fail(function, 327, "State node wrapper was never initialized. Cannot update state.", 3);

  // What a node raises is wrapped with this function's name.
  StateMachineNode *node = state->node;
  // Passes on whatever the call returns, so one wrapper serves both the void hooks and the node's
  // Update.
  auto guarded = [function](auto call) {
    try {
      return call();
    } catch (Exception *e) {
      Rethrow(function, e);
    }
  };

  // The flag is cleared only after OnEnter has returned, so an OnEnter that throws is run again at
  // the next Update.
  if (tracker->m_needsEnter) {
    guarded([&] { node->OnEnter(tracker); });
    tracker->m_needsEnter = 0;
    // The tracker stands in the state it has just entered.
    tracker->m_stateIndex = index;
    tracker->m_requestedExit = -1;
  }

  const S32 exit = guarded([&] { return node->Update(tracker); });
  if (exit == kNoChange)
    return kNoChange;
  // Must come before the range check, which would refuse 10001 as an exit position.
  if (exit == kCompleted) {
    // Any node may end its machine, whatever exits its state has.
    guarded([&] { node->OnExit(tracker); });
    tracker->m_needsEnter = 1;
    tracker->m_stateIndex = 0;
    tracker->m_requestedExit = -1;
    return kCompleted;
  }
  if (exit < 0 || exit >= static_cast<S32>(state->exits.size()))
    Fail(function, __LINE__, KVString("State '") + node->GetName() + "' returned an exit it does not have: " + exit,
         1);

  const KVString &exitName = state->exits[static_cast<size_t>(exit)];
  // Returns before OnExit, so the state is neither left nor entered again.
  if (exitName == kExitThis)
    return kNoChange;

  guarded([&] { node->OnExit(tracker); });
  if (exitName == kExitComplete) {
    tracker->m_needsEnter = 1;
    tracker->m_stateIndex = 0;
    tracker->m_requestedExit = -1;
    return kCompleted;
  }

  StateWrapper *next = GetStateWrapper(exitName);
  if (!next)
    return exit;
  // The next state is entered here while the tracker still holds the old index and needs-enter
  // stays 0. The caller must pass the result to SetState, or the next Update runs the old node
  // again after its OnExit.
  guarded([&] { next->node->OnEnter(tracker); });
  return next->index;
}

// The reported line is baseLine plus a fixed offset per check: from 385, a null tracker gives 385,
// a bad index 392, a null state 397 and a null node 399.
StateWrapper *StateMachine::CheckedState(const StateTracker *tracker, const char *function, S32 baseLine) const
{
  if (!tracker)
    Fail(function, baseLine, "StateTracker supplied is NULL.", 1);
  const S32 index = tracker->m_stateIndex;
  // Unlike Update, this does not fall back to state 0.
  if (index < 0 || index >= mStates.GetCount())
    Fail(function, baseLine + 7, "StateTracker contains an invalid state index.", 1);
  StateWrapper *state = GetState(index);
  if (!state)
    Fail(function, baseLine + 12, "State node wrapper is NULL. Cannot end state.", 3);
  if (!state->node)
    Fail(function, baseLine + 14, "State node wrapper was never initialized. Cannot end state.", 3);
  return state;
}

void StateMachine::EndState(StateTracker *tracker)
{
  const char *const function = "KVG::StateMachine::EndState";
  StateWrapper *state = CheckedState(tracker, function, 385);
  try {
    // Needs-enter is not set here, so the owner must Reset the tracker before using it again;
    // otherwise Update goes on in the ended state without an OnEnter.
    state->node->OnExit(tracker);
  } catch (Exception *e) {
    Rethrow(function, e);
  }
}

StateMachineNode *StateMachine::GetCurrentNode(StateTracker *tracker) const
{
  return CheckedState(tracker, "KVG::StateMachine::GetCurrentNode", 422)->node;
}

} // namespace KVG
