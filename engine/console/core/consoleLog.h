// Internal interface between the console output and "console.log".
#pragma once

#include "console/core/console.h"

namespace Con {
// The next line written to "console.log" is preceded by the header line.
void startNewLogFile();
void writeToLogFile(const char *line);
void closeLogFile();

// Empties the folder of the map and task logs (kept-open logging starts).
void clearUserLogDirectory();

bool isLogBufferLocked();
void setLogBufferLocked(bool locked);
} // namespace Con
