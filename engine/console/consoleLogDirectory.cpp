#include "console/consoleLog.h"

namespace Con {
// The folder of the map and task logs is theirs to clear; until those logs
// exist there is nothing in it to remove.
void clearUserLogDirectory() {}
} // namespace Con
