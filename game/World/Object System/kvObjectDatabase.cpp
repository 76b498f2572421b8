/*
 * The update and the cell rebuild are empty steps that change nothing.
 */
#include "game/World/Object System/kvObjectDatabase.h"

namespace KVG {

KVObjectDatabase::~KVObjectDatabase() = default;

void KVObjectDatabase::Update(F32) {}

void KVObjectDatabase::RebuildObjectCells() {}

} // namespace KVG
