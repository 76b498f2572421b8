// KVG::ReactionDesc: an AI component's reaction set, from the "reactions"
// element of its definition. A KVG::Reaction is named after the stimulus
// kind it answers and holds a ladder of machines, each with a level; a
// level picks one rung (XML order is the threshold order).
//
//   <reactions><threat>
//     <action>flee<level>1</level></action>
//     <action>fight<level>5</level></action>
//   </threat></reactions>
#pragma once

#include <memory>
#include <vector>

#include "game/AI/State/aiStructures.h"
#include "src/kvg/KVString.h"

namespace KVG {

class AIStimulus;

struct ReactionState : public AIState {
  F32 level = 0.0f;
};

class Reaction {
public:
  virtual ~Reaction() = default;
  // Children named "action" with a "level" child; a bad child is skipped.
  void LoadFromXML(const XMLElement *element, SimObject *owner);
  void CopyFrom(const Reaction &other, SimObject *owner);
  // Level 0 or an empty ladder: none.
  ReactionState *SelectState(F32 level) const;

  KVString name;
  std::vector<std::unique_ptr<ReactionState>> states;
};

class ReactionDesc {
public:
  virtual ~ReactionDesc() = default;
  ReactionDesc() = default;
  ReactionDesc(const ReactionDesc &) = delete;
  ReactionDesc &operator=(const ReactionDesc &) = delete;

  // Nothing unless the element is named "reactions".
  void LoadFromXML(const XMLElement *element, SimObject *owner);
  void CopyFrom(const ReactionDesc &other, SimObject *owner);
  ReactionState *FindReactionState(const char *name, F32 level) const;

  // Counts then one state record per rung; the set's shape comes from the
  // prototype, so a reader skips saved rungs it does not have.
  bool Save(FileStream &stream) const;
  bool Load(FileStream &stream);

  S32 ownerId = 0;
  std::vector<std::unique_ptr<Reaction>> reactions;
  // Never recorded by anything; the stimulus queries answer as for none.
  const AIStimulus *trigger = nullptr;
};

} // namespace KVG
