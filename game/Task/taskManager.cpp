#include "game/Task/taskManager.h"

namespace KVG {

TaskManager::~TaskManager() = default;

void TaskManager::Update(F32) {}

} // namespace KVG
