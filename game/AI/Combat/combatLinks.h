// What combat asks of the game objects and of the AI that the object system
// does not offer yet: health and experience, vocal lists, the AI's current
// action, the character and inventory bonuses, the threat stimulus. Whoever
// owns those fills the slots; an empty slot answers the neutral result (no
// bonus, never dead, not attacking, nothing played).
#pragma once

#include "platform/types.h"

namespace KVG {

struct CombatLinks {
  // Health of a game object, and a change of it (clamped by the owner).
  F32 (*getHealth)(U32 object) = nullptr;
  void (*addHealth)(U32 object, F32 delta) = nullptr;
  // The defender's per-hit experience to the attacker; the kill experience
  // among the attackers.
  void (*awardHitExperience)(U32 defender, F32 damage, U32 attacker) = nullptr;
  void (*awardKillExperience)(U32 defender, const U32 *attackers, S32 count) = nullptr;
  // Plays a named vocal list of the object's data block.
  void (*playVocal)(U32 object, const char *list) = nullptr;
  // The object's AI performs "attack" or "attackdisaster" now (empty: the
  // AI component's current action answers).
  bool (*isInAttackAction)(U32 object) = nullptr;
  // Level and inventory combat bonus of an attribute.
  F32 (*attributeBonus)(U32 object, S32 attribute) = nullptr;
  // The owner's "threat" stimulus of that radius; all of the owner's stimuli gone.
  void (*addThreat)(U32 object, F32 radius) = nullptr;
  void (*removeStimuli)(U32 object) = nullptr;
};

CombatLinks &GetCombatLinks();

// Calls the script function "AudioPlaySFX" with the clip, when defined.
void PlayCombatSfx(const char *clip);

} // namespace KVG
