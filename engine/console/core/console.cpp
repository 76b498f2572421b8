// Console start-up and shut-down, output to consumers and the log buffer,
// and the settings variables.
#include "console/core/console.h"

#include <thread>

#include "console/core/consoleInternal.h"
#include "console/core/consoleLog.h"
#include "console/core/consoleObject.h"
#include "console/compiler/consoleParser.h"
#include "console/compiler/basParser.h"
#include "console/compiler/parser.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/builtins/mapTaskLog.h"
#include "console/core/simHooks.h"
#include "console/sim/simDictionary.h"
#include "core/dataChunker.h"
#include "core/stringTable.h"
#include "math/mMath.h"
#include "platform/platform.h"
#include "platform/hookList.h"

namespace {
bool gActive = false;
std::thread::id gMainThreadId;
bool gHaveMainThread = false;

// Kept for the whole process: objects destroyed at exit may still print.
Vector<ConsumerCallback> &gConsumers = *new Vector<ConsumerCallback>;

// The log buffer: entries in order, texts in chunked storage. Kept for the
// whole process as the consumers are.
Vector<LogBufferEntry> &gLogBuffer = *new Vector<LogBufferEntry>;
// While set, new lines are not added to the log buffer and clearing is refused.
bool gLogBufferLocked = false;
DataChunker &logBufferText()
{
  static DataChunker *chunker = new DataChunker(DataChunker::ChunkSize);
  return *chunker;
}

// Bound settings.
bool gLogBufferEnabled = true;
S32 gPrintLevel = 10;


// Goes through "%s" so that a percent sign in the line is printed and not taken as a format.
void printMathLine(const char *line) { Con::printf("%s", line); }

// Copies the text with its terminator, because the caller's buffer is gone once printLine returns.
// The copy lasts until clearLogBuffer frees the blocks.
void appendToLogBuffer(S32 level, S32 type, const char *text)
{
  dsize_t len = dStrlen(text) + 1;
  char *copy = static_cast<char *>(logBufferText().alloc(static_cast<S32>(len)));
  dMemcpy(copy, text, len);
  gLogBuffer.push_back(LogBufferEntry{level, type, copy});
}
} // namespace

namespace Con {

bool gWarnUndefinedVariables = false;
StringTableEntry gCurrentFile = "";
StringTableEntry gCurrentRoot = "";

// ---- start-up and shut-down -----------------------------------------------------

void init()
{
  _StringTable::create();
  gActive = true;
  startNewLogFile();
  gWarnUndefinedVariables = false;
  // Whichever thread calls init counts as the main thread from here on.
  gMainThreadId = std::this_thread::get_id();
  gHaveMainThread = true;

  Namespace::init();
  ConsoleRegistration::setupAll();
  addConsoleParser("cs", CmdParser::getCurrentFile, CmdParser::getCurrentLine, CmdParser::parse, CmdParser::restart,
                   CmdParser::setScanBuffer, true);
  addConsoleParser("bas", BasParser::getCurrentFile, BasParser::getCurrentLine, BasParser::parse, BasParser::restart,
                   BasParser::setScanBuffer, false);

  setVariable("Con::prompt", "% ");
  // These names are bound to the native variables themselves, so a script assignment takes effect
  // in the code that reads them, such as the log buffer check in printLine.
  addVariable("Con::logBufferEnabled", TypeBool, &gLogBufferEnabled);
  addVariable("Con::printLevel", TypeS32, &gPrintLevel);
  addVariable("Con::warnUndefinedVariables", TypeBool, &gWarnUndefinedVariables);
  addVariable("Con::File", TypeString, &gCurrentFile);
  addVariable("Con::Root", TypeString, &gCurrentRoot);

  ConsoleBaseType::buildTypeTable();
  AbstractClassRep::initialize();
  Math::reportHook = printMathLine;
}

// Leaves the consumers, the log buffer and the recorded main thread as they are, so output still
// reaches the consumers afterwards.
void shutdown()
{
  gActive = false;
  Math::reportHook = nullptr;
  AbstractClassRep::freeClassTables();
  closeLogFile();
  closeAllTaskLogs();
  freeConsoleParserList();
  Namespace::shutdown();
}

bool isActive() { return gActive; }

// Before init has recorded a thread, every thread is answered with true.
bool isMainThread() { return !gHaveMainThread || std::this_thread::get_id() == gMainThreadId; }

// ---- output -------------------------------------------------------------------

void printLine(const char *format, va_list args, ConsoleLogEntry::Level level, ConsoleLogEntry::Type type)
{
  char local[4096];
  char *buffer = local;
  U32 size = sizeof(local);
  U32 offset = 0;
  // While tracing, a line is indented by three spaces for each call frame: two frames give six.
  if (gEvalState.tracing() && !gEvalState.stack.empty()) {
    offset = static_cast<U32>(gEvalState.stack.size()) * 3;
    // Keeps at least one byte for the terminator; the limit of 4095 takes hold from 1366 frames.
    if (offset > size - 1)
      offset = size - 1;
    dMemset(buffer, ' ', offset);
  }
  // The first formatting uses up args, so a second pass over a long line needs its own copy.
  va_list again;
  va_copy(again, args);
  S32 length = dVsprintf(buffer + offset, size - offset, format, args);
  // A longer line is kept whole, for the log and the consumers.
  if (length > 0 && U32(length) >= size - offset) {
    // The returned length leaves out the terminator: an indent of 6 and 5000 characters need 5007
    // bytes. The indent is written again because the new block starts without it.
    size = offset + U32(length) + 1;
    buffer = static_cast<char *>(dMalloc(size));
    dMemset(buffer, ' ', offset);
    dVsprintf(buffer + offset, size - offset, format, again);
  }
  va_end(again);
  // Frees the larger buffer on every way out, including the early return below; the local array is
  // left alone.
  struct Release {
    char *buffer, *local;
    ~Release()
    {
      if (buffer != local)
        dFree(buffer);
    }
  } release{buffer, local};

  // Consumers run before the text is altered below, so they see the real tabs and the line feeds
  // in one piece. Index and size are read afresh each turn, so a consumer added during a call gets
  // this line too.
  for (S32 i = 0; i < gConsumers.size(); ++i)
    gConsumers[static_cast<U32>(i)](level, buffer);

  // The rest serves only the log file and the log buffer, so it is skipped when both are off.
  if (!gLogBufferEnabled && !getLogMode())
    return;

  for (char *p = buffer; *p; ++p)
    if (*p == '\t')
      *p = '^';

  // Every piece between line feeds is one logged line.
  char *piece = buffer;
  // Empty pieces count as well: "a\n" is logged as "a" and then an empty line.
  for (;;) {
    char *lineFeed = dStrchr(piece, '\n');
    if (lineFeed)
      *lineFeed = 0;
    writeToLogFile(piece);
    // A line printed while the buffer is locked still goes to writeToLogFile, but is not added to
    // the buffer later.
    if (gLogBufferEnabled && !gLogBufferLocked)
      appendToLogBuffer(level, type, piece);
    if (!lineFeed)
      break;
    piece = lineFeed + 1;
  }
}

// Declares a local args and uses the parameter format, so each variadic function can contain it
// once, as its whole body.
#define KV_CON_LINE(level, type)        \
  va_list args;                         \
  va_start(args, format);               \
  printLine(format, args, level, type); \
  va_end(args)

void printf(const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Normal, ConsoleLogEntry::General); }
void warnf(const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Warning, ConsoleLogEntry::General); }
void errorf(const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Error, ConsoleLogEntry::General); }
void warnfWithType(ConsoleLogEntry::Type type, const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Warning, type); }
void errorfWithType(ConsoleLogEntry::Type type, const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Error, type); }
#undef KV_CON_LINE

void addConsumer(ConsumerCallback cb) { gConsumers.push_back(cb); }

void removeConsumer(ConsumerCallback cb)
{
  for (U32 i = 0; i < static_cast<U32>(gConsumers.size()); ++i) {
    if (gConsumers[i] == cb) {
      gConsumers.erase(i);
      return;
    }
  }
}

// ---- log buffer ---------------------------------------------------------------

void getLogBuffer(const LogBufferEntry **entries, U32 *count)
{
  // The caller receives a pointer into the vector, which an append could move, so the lock has to
  // stay until unlockLogBuffer. It is a plain flag and not a count: one unlock ends the lock for
  // all holders.
  gLogBufferLocked = true;
  *entries = gLogBuffer.address();
  *count = static_cast<U32>(gLogBuffer.size());
}

void unlockLogBuffer() { gLogBufferLocked = false; }

void clearLogBuffer()
{
  // A request made while locked is dropped silently and not carried out later.
  if (gLogBufferLocked)
    return;
  // Entries go before the blocks, since each of them points to text stored there.
  gLogBuffer.clear();
  logBufferText().freeBlocks();
}

bool isLogBufferLocked() { return gLogBufferLocked; }

void setLogBufferLocked(bool locked) { gLogBufferLocked = locked; }

void stripColorCodes(char *text)
{
  char *out = text;
  for (char *in = text; *in; ++in) {
    U8 c = static_cast<U8>(*in);
    bool colour = c >= 1 && c <= 17 && c != 8 && c != 9 && c != 10 && c != 13;
    if (!colour)
      *out++ = *in;
  }
  *out = 0;
}

// ---- sim hooks ----------------------------------------------------------------

void setSimHooks(const SimHooks &hooks)
{
  gSimHooks = hooks;
  // What was found through other hooks is found again.
  Sim::gDictionarySequence.fetch_add(1, std::memory_order_relaxed);
}
SimHooks gSimHooks;

// This wrapper and those below answer null, or 0 for an id, when the hook is not installed or the
// argument is null, so callers need not test for either.
SimObject *findObject(const char *path) { return gSimHooks.findObject && path ? gSimHooks.findObject(path) : nullptr; }
U32 getObjectId(SimObject *obj) { return gSimHooks.getId && obj ? gSimHooks.getId(obj) : 0; }
StringTableEntry getObjectName(SimObject *obj) { return gSimHooks.getName && obj ? gSimHooks.getName(obj) : nullptr; }
Namespace *getObjectNamespace(SimObject *obj)
{
  return gSimHooks.getNamespace && obj ? gSimHooks.getNamespace(obj) : nullptr;
}
AbstractClassRep *getObjectClassRep(SimObject *obj)
{
  return gSimHooks.getClassRep && obj ? gSimHooks.getClassRep(obj) : nullptr;
}
// The text sits in one static buffer that the next call overwrites, so copy it to keep it. Twelve
// bytes are enough, as the largest U32 has ten digits; a null object gives "0".
const char *getObjectIdText(SimObject *obj)
{
  static char idText[12];
  dSprintf(idText, sizeof(idText), "%u", getObjectId(obj));
  return idText;
}

} // namespace Con

KV_DECLARE_HOOK_TABLE(Con::gSimHooks, findObject, getId, getName, getNamespace, getClassRep, getDataField, executeOnMainThread);
