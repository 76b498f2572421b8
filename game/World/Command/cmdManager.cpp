/*
 * Defines an update that ignores its step and changes nothing.
 */
#include "game/World/Command/cmdManager.h"

namespace KVG {

CmdManager::~CmdManager() = default;

void CmdManager::Update(F32) {}

} // namespace KVG
