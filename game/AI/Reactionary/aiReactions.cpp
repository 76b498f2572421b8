/*
 * Builds a component's reaction ladders from XML or from another set, picks a rung for a stimulus
 * level, and saves and restores the running state of the rungs. Each rung is an AIState bound to a
 * named machine and to the owner passed in. Saved records are matched to rungs by position alone,
 * so a set must be built by LoadFromXML or CopyFrom before Load can fill it.
 */
#include "game/AI/Reactionary/aiReactions.h"

#include <cstring>

#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLElement.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Bounds of saved counts: a damaged record must not make us allocate or
// loop without end.
constexpr S32 kMaxSaved = 1 << 16;

bool ReadCount(FileStream &stream, S32 &count)
{
  count = stream.ReadInt();
  return stream.IsGood() && count >= 0 && count <= kMaxSaved;
}

} // namespace

// Appends rungs without clearing the ladder first. The text of an "action" element is the machine
// name. An exception drops that one action and the loop goes on.
void Reaction::LoadFromXML(const XMLElement *element, SimObject *owner)
{
  name = element->GetName();
  for (S32 i = 0; i < element->GetChildCount(); i++) {
    const XMLElement *child = element->GetChildAt(i);
    if (!child || !(child->GetName() == "action"))
      continue;
    try {
      const XMLElement *level = child->FindByPathOrReport("level");
      if (!level)
        continue;
      auto state = std::make_unique<ReactionState>();
      state->SetOwner(owner);
      state->level = level->GetFloat();
      state->SetStateMachine(child->GetText().CStr());
      states.push_back(std::move(state));
    } catch (Exception *e) {
      delete e;
    }
  }
}

// The other reaction must be a different object, since this ladder is cleared before the other is
// read. Only level and machine name are taken, so the new rungs start fresh.
void Reaction::CopyFrom(const Reaction &other, SimObject *owner)
{
  name = other.name;
  states.clear();
  for (const auto &from : other.states) {
    const char *machine = from->GetStateMachineName();
    // A rung with no bound machine is left out, which moves the later rungs down one position.
    if (!machine)
      continue;
    auto state = std::make_unique<ReactionState>();
    state->SetOwner(owner);
    state->level = from->level;
    state->SetStateMachine(machine);
    states.push_back(std::move(state));
  }
}

// Each rung holds up to and including the next rung's level; the first rung's own level is not
// compared. With flee at 1 and fight at 5, levels 0.5, 3 and 5 give flee, and 6 gives fight.
ReactionState *Reaction::SelectState(F32 level) const
{
  if (level == 0.0f || states.empty())
    return nullptr;
  for (size_t i = 0; i + 1 < states.size(); i++)
    if (level <= states[i + 1]->level)
      return states[i].get();
  return states.back().get();
}

void ReactionDesc::LoadFromXML(const XMLElement *element, SimObject *owner)
{
  if (!element || !(element->GetName() == "reactions"))
    return;
  reactions.clear();
  trigger = nullptr;
  for (S32 i = 0; i < element->GetChildCount(); i++) {
    const XMLElement *child = element->GetChildAt(i);
    if (!child)
      continue;
    try {
      auto reaction = std::make_unique<Reaction>();
      reaction->LoadFromXML(child, owner);
      reactions.push_back(std::move(reaction));
    } catch (Exception *e) {
      delete e;
    }
  }
}

void ReactionDesc::CopyFrom(const ReactionDesc &other, SimObject *owner)
{
  trigger = nullptr;
  reactions.clear();
  for (const auto &from : other.reactions) {
    auto reaction = std::make_unique<Reaction>();
    reaction->CopyFrom(*from, owner);
    reactions.push_back(std::move(reaction));
  }
}

// The first reaction with exactly this name, case included, decides the result, even when its
// ladder yields none.
ReactionState *ReactionDesc::FindReactionState(const char *name, F32 level) const
{
  if (!name || !name[0])
    return nullptr;
  for (const auto &reaction : reactions)
    if (std::strcmp(reaction->name.CStr(), name) == 0)
      return reaction->SelectState(level);
  return nullptr;
}

bool ReactionDesc::Save(FileStream &stream) const
{
  stream.WriteInt(S32(reactions.size()));
  for (const auto &reaction : reactions) {
    stream.WriteInt(S32(reaction->states.size()));
    for (const auto &state : reaction->states)
      if (!state->Save(stream))
        return false;
  }
  return stream.IsGood();
}

bool ReactionDesc::Load(FileStream &stream)
{
  S32 count = 0;
  if (!ReadCount(stream, count))
    return false;
  for (S32 r = 0; r < count; r++) {
    S32 rungs = 0;
    if (!ReadCount(stream, rungs))
      return false;
    for (S32 i = 0; i < rungs; i++) {
      Reaction *reaction = size_t(r) < reactions.size() ? reactions[size_t(r)].get() : nullptr;
      // A saved rung with no counterpart here is still read in full, into this throwaway state, so
      // that the stream stands at the next record.
      AIState scratch;
      AIState *into = reaction && size_t(i) < reaction->states.size() ? reaction->states[size_t(i)].get() : &scratch;
      if (!into->Load(stream))
        return false;
    }
  }
  trigger = nullptr;
  return stream.IsGood();
}

} // namespace KVG
