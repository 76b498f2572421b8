#include "game/AI/combatMan.h"

namespace KVG {

CombatMan::~CombatMan() = default;

void CombatMan::Update(F32) {}

} // namespace KVG
