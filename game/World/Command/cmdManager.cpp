#include "game/World/Command/cmdManager.h"

namespace KVG {

CmdManager::~CmdManager() = default;

void CmdManager::Update(F32) {}

// Nothing is held yet.
void CmdManager::Shutdown() {}

// The constants come with the command system.
void RegisterCommandConstants() {}

} // namespace KVG
