// The console: output at three levels to its consumers, script variables and
// the evaluation entry points.
#pragma once

#include <cstdarg>

#include "platform/types.h"

class SimObject;

namespace ConsoleLogEntry {
enum Level { Normal = 0, Warning = 1, Error = 2 };
enum Type { General = 0, Assert = 1, Script = 2 };
} // namespace ConsoleLogEntry

typedef void (*ConsumerCallback)(ConsoleLogEntry::Level level, const char *consoleLine);

// Native script callbacks: (this object, argc, argv); argv[0] is the name.
typedef const char *(*StringCallback)(SimObject *obj, S32 argc, const char **argv);
typedef S32 (*IntCallback)(SimObject *obj, S32 argc, const char **argv);
typedef F32 (*FloatCallback)(SimObject *obj, S32 argc, const char **argv);
typedef void (*VoidCallback)(SimObject *obj, S32 argc, const char **argv);
typedef bool (*BoolCallback)(SimObject *obj, S32 argc, const char **argv);

namespace Con {

void init();
void shutdown();
bool isActive();

void printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void warnf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void errorf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void warnfWithType(ConsoleLogEntry::Type type, const char *format, ...) __attribute__((format(printf, 2, 3)));
void errorfWithType(ConsoleLogEntry::Type type, const char *format, ...) __attribute__((format(printf, 2, 3)));
void printLine(const char *format, va_list args, ConsoleLogEntry::Level level, ConsoleLogEntry::Type type);

void addConsumer(ConsumerCallback cb);
void removeConsumer(ConsumerCallback cb);

// Removes colour control codes in place.
void stripColorCodes(char *text);

void setVariable(const char *name, const char *value);
void setBoolVariable(const char *name, bool value);
void setIntVariable(const char *name, S32 value);
void setFloatVariable(const char *name, F32 value);
const char *getVariable(const char *name);
bool getBoolVariable(const char *name, bool def = false);
S32 getIntVariable(const char *name, S32 def = 0);
F32 getFloatVariable(const char *name, F32 def = 0.0f);

// Rewrites the input line in place; returns the new cursor position.
S32 tabComplete(char *inputBuffer, S32 cursorPos, S32 maxResultLength, bool forward);

} // namespace Con
