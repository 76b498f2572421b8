// The console: the one place through which engine and game print text, read
// and write script variables and run script code.
//
// Output has three levels (normal, warning, error); every line also carries
// an entry type chosen by the caller. Lines go to the registered consumers,
// to the in-memory log buffer and, when logging is on, to "console.log".
// Everything here runs on the main thread except Con::executeFunction, which
// hands calls from other threads to the main thread.
#pragma once

#include <cstdarg>

#include "platform/types.h"

class SimObject;
class Namespace;
class VariableEntry;
struct EnumTable;

namespace ConsoleLogEntry {
enum Level { Normal = 0, Warning = 1, Error = 2 };
// General: plain output and echo/warn/error; Assert: assertion messages;
// Script: script problems (argument counts, unknown commands, exec failures).
enum Type { General = 0, Assert = 1, Script = 2 };
} // namespace ConsoleLogEntry

// One line of the in-memory log buffer.
struct LogBufferEntry {
  S32 level;
  S32 type;
  const char *text;
};

typedef void (*ConsumerCallback)(ConsoleLogEntry::Level level, const char *consoleLine);

// Native script callbacks: (this object, argc, argv); argv[0] is the name.
typedef const char *(*StringCallback)(SimObject *obj, S32 argc, const char **argv);
typedef S32 (*IntCallback)(SimObject *obj, S32 argc, const char **argv);
typedef F32 (*FloatCallback)(SimObject *obj, S32 argc, const char **argv);
typedef void (*VoidCallback)(SimObject *obj, S32 argc, const char **argv);
typedef bool (*BoolCallback)(SimObject *obj, S32 argc, const char **argv);

namespace Con {

// Log mode bits: 0-1 select off, append-per-line or kept open; bit 2 asks
// that the buffered lines be written when the file next starts.
enum LogMode { LogOff = 0, LogAppendPerLine = 1, LogKeptOpen = 2, LogDumpBuffer = 4 };

// Script file name and mod root of the running code block ($Con::File and
// $Con::Root); the interpreter keeps them current.
extern StringTableEntry gCurrentFile;
extern StringTableEntry gCurrentRoot;

void init();
void shutdown();
bool isActive();

// ---- output ---------------------------------------------------------------
void printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void warnf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void errorf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void warnfWithType(ConsoleLogEntry::Type type, const char *format, ...) __attribute__((format(printf, 2, 3)));
void errorfWithType(ConsoleLogEntry::Type type, const char *format, ...) __attribute__((format(printf, 2, 3)));
void printLine(const char *format, va_list args, ConsoleLogEntry::Level level, ConsoleLogEntry::Type type);

void addConsumer(ConsumerCallback cb);
// Removes the first occurrence; the rest keep their order.
void removeConsumer(ConsumerCallback cb);

// Hands out the buffer and locks it against appends and clearing.
void getLogBuffer(const LogBufferEntry **entries, U32 *count);
void unlockLogBuffer();
void clearLogBuffer();

void setLogMode(S32 mode);
S32 getLogMode();

// Removes colour control codes in place: bytes 1 to 17 other than backspace,
// tab, line feed and carriage return. Every other byte (UTF-8 included) stays.
void stripColorCodes(char *text);

// ---- evaluation and calls ------------------------------------------------
// Runs script text; returns the result of its last statement.
const char *evaluate(const char *text, bool echo = false, const char *fileName = nullptr);
// Formats into 4096 bytes and evaluates without echo or file name.
const char *evaluateFormatted(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Calls the global function argv[0]; argc counts argv[0]. From a thread other
// than the main one the call is posted to the main thread, which runs it.
const char *executeFunction(S32 argc, const char **argv);
const char *executeFunctionV(S32 argc, ...);
// Calls the method argv[0] on an object; argv[1] receives the object's id.
const char *execute(SimObject *object, S32 argc, const char **argv);
// argc counts the method name and its arguments, not the object.
const char *executeMethodV(SimObject *object, S32 argc, ...);
// executeMethodV(object, 2, method, id text): a callback given the object's
// id, for a method name already interned.
const char *executeIdCallback(SimObject *object, StringTableEntry method);
// As executeIdCallback, for an object whose namespace the caller holds.
const char *executeIdCallback(SimObject *object, Namespace *ns, StringTableEntry method);

// True when the calling thread is the one that ran Con::init.
bool isMainThread();

// ---- variables -----------------------------------------------------------
void setVariable(const char *name, const char *value);
void setBoolVariable(const char *name, bool value);
void setIntVariable(const char *name, S32 value);
void setFloatVariable(const char *name, F32 value);
// Stored in the innermost call frame; a frame must exist.
void setLocalVariable(const char *name, const char *value);
const char *getVariable(const char *name);
bool getBoolVariable(const char *name, bool def = false);
S32 getIntVariable(const char *name, S32 def = 0);
F32 getFloatVariable(const char *name, F32 def = 0.0f);
// Binds a native variable of a console type under a global name.
void addVariable(const char *name, S32 typeId, void *address);

// A global variable read many times a frame: reads as getVariable and its
// typed forms do, but finds the variable's entry by name only when the
// table may have let entries go since (or while there is none).
class CachedVariable {
public:
  explicit CachedVariable(const char *name) : mName(name) {}
  const char *get();
  bool getBool(bool def = false);
  S32 getInt(S32 def = 0);

private:
  const char *mName;
  VariableEntry *mEntry = nullptr;
  U64 mStamp = 0;
};

// Set or read a console-type value at address + index * the type's size.
void setData(S32 typeId, void *address, S32 index, S32 argc, const char **argv, const EnumTable *tbl = nullptr,
             U32 flag = 0);
const char *getData(S32 typeId, void *address, S32 index, const EnumTable *tbl = nullptr, U32 flag = 0);

// ---- namespaces ----------------------------------------------------------
bool isFunction(const char *name);
Namespace *lookupNamespace(const char *name);
bool linkNamespaces(const char *parentName, const char *childName);
bool unlinkNamespaces(const char *parentName, const char *childName);
bool classLinkNamespaces(Namespace *parent, Namespace *child);

// Run-time registration of native functions (className null: global).
void addCommand(const char *className, const char *name, IntCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
void addCommand(const char *className, const char *name, FloatCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
void addCommand(const char *className, const char *name, VoidCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
void addCommand(const char *className, const char *name, BoolCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
inline void addIntCommand(const char *c, const char *n, IntCallback cb, const char *u, S32 mn, S32 mx)
{
  addCommand(c, n, cb, u, mn, mx);
}
inline void addFloatCommand(const char *c, const char *n, FloatCallback cb, const char *u, S32 mn, S32 mx)
{
  addCommand(c, n, cb, u, mn, mx);
}
inline void addVoidCommand(const char *c, const char *n, VoidCallback cb, const char *u, S32 mn, S32 mx)
{
  addCommand(c, n, cb, u, mn, mx);
}
inline void addBoolCommand(const char *c, const char *n, BoolCallback cb, const char *u, S32 mn, S32 mx)
{
  addCommand(c, n, cb, u, mn, mx);
}

// ---- result and argument space of native functions ---------------------
// Writable space for a result text; valid until the script string stack
// moves on.
char *getReturnBuffer(U32 bufferSize);
char *getArgBuffer(U32 bufferSize);
char *getFloatArg(F64 arg);
char *getIntArg(S32 arg);

// ---- file names and completion -----------------------------------------
// Expands "~/" (mod folder) and "./" (folder) relative to the running script.
bool expandScriptFilename(char *filename, U32 size, const char *src);

// Rewrites the input line in place (maxResultLength: the size of its buffer,
// at most 4096); returns the new cursor position.
S32 tabComplete(char *inputBuffer, S32 cursorPos, S32 maxResultLength, bool forward);

} // namespace Con
