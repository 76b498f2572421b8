#include "game/AI/combatMan.h"

namespace KVG {

CombatMan::~CombatMan() = default;

void CombatMan::Update(F32) {}

// No battle is held yet.
void CombatMan::Destroy() {}

} // namespace KVG
