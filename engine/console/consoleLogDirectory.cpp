#include "console/consoleLog.h"

namespace Con {
void clearUserLogDirectory() {}
} // namespace Con
