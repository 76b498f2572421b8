/*
 * Gives the train manager an update that ignores its step and moves nothing.
 */
#include "game/World/Trains/trainMan.h"

namespace KVG {

TrainMan::~TrainMan() = default;

void TrainMan::Update(F32) {}

} // namespace KVG
