// What combat asks of the areas above it: the kill experience the character
// component shares out and the level and inventory bonuses of an attribute;
// an empty slot answers the neutral result (no bonus, nothing awarded). What
// it does to the game objects and the stimuli below it is a direct call.
#pragma once

#include "platform/types.h"

namespace KVG {

struct CombatLinks {
  // The kill experience among the attackers.
  void (*awardKillExperience)(U32 defender, const U32 *attackers, S32 count) = nullptr;
  // Level and inventory combat bonus of an attribute.
  F32 (*attributeBonus)(U32 object, S32 attribute) = nullptr;
};

CombatLinks &GetCombatLinks();

// Health of a game object (0 for none), and a change of it (clamped by the
// object).
F32 CombatHealth(U32 object);
void AddCombatHealth(U32 object, F32 delta);
// The defender's per-hit experience to an attacker that can gain experience.
void AwardHitExperience(U32 defender, F32 damage, U32 attacker);
// Plays a named vocal list of the object's data block.
void PlayCombatVocal(U32 object, const char *list);
// The owner's "threat" stimulus of that radius; all of the owner's stimuli gone.
void AddCombatThreat(U32 object, F32 radius);
void RemoveCombatStimuli(U32 object);

// Calls the script function "AudioPlaySFX" with the clip, when defined.
void PlayCombatSfx(const char *clip);

} // namespace KVG
