// The game's per-map and per-task text logs beside "console.log": entries of
// a kind go to the log of the current map ("log/map/<map>.log" below the
// working directory), and a task's output to a log of its own
// ("log/task/<task>.log") unless the task is redirected to the map log.
//
// A log file is text with CR LF line ends after a 93-byte header, and always
// ends in one marker byte holding the kind of its last entry. An entry whose
// kind differs from the marker's, and every entry of kind 4, is preceded by
// an empty line. Kinds 2, 3 and 4 have the prefixes "- ", a double quote
// (closed after the text) and "  // ".
//
// Logging only happens where the log folders exist: they are made when the
// console log is kept open (log mode 2). Map and task names become file
// names with path separators and control characters replaced.
// Main thread only.
#pragma once

#include "platform/types.h"

class FileStream;

namespace Con {

// Makes the log of mapName the current output (nothing when the name is
// null or map output was turned off).
void setMapOutput(const char *mapName);
// Ends map and task logging for the rest of the run.
void turnOffMapOutput();
// The open stream of that log, or null when the file cannot be opened.
FileStream *openMapLog(const char *mapName);
FileStream *openTaskLog(const char *taskName);
void closeTaskLog(const char *taskName);
// Closes every map and task log.
void closeAllTaskLogs();
// Between these two the task's entries go to its own log (or stay with the
// map log when the task is redirected).
void beginTaskOutput(const char *taskName);
void endTaskOutput();
void mapPrintf(S32 kind, const char *format, ...) __attribute__((format(printf, 2, 3)));
void taskPrintf(const char *taskName, S32 kind, const char *format, ...) __attribute__((format(printf, 3, 4)));
void redirectTaskToMap(const char *taskName);
bool isTaskRedirectedToMap(const char *taskName);
// "<working directory>/log" in a shared buffer.
const char *getUserLogDirectory();

} // namespace Con
