#include "game/AI/aiMan.h"

namespace KVG {

AIMan::~AIMan() = default;

void AIMan::Update(F32) {}

// Nothing is held yet.
void AIMan::Clear() {}
void AIMan::Destroy() {}

} // namespace KVG
