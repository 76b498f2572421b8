#include "game/Task/taskManager.h"

namespace KVG {

TaskManager::~TaskManager() = default;

void TaskManager::Update(F32) {}

// Nothing is held yet.
void TaskManager::Shutdown() {}

// The constants come with the task system.
void RegisterTaskSystemConstants() {}

} // namespace KVG
