/*
 * An object manager whose update does nothing and reads no step.
 */
#include "game/World/Object System/objectMan.h"

namespace KVG {

ObjectMan::~ObjectMan() = default;

void ObjectMan::Update(F32) {}

} // namespace KVG
