#include "game/AI/aiMan.h"

namespace KVG {

AIMan::~AIMan() = default;

void AIMan::Update(F32) {}

} // namespace KVG
