// ConsoleLogger: the shared console consumer that feeds every attached
// logger, and the logger's script methods.
#include "console/builtins/consoleLogger.h"

#include "console/builtins/builtinSupport.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(ConsoleLogger);

namespace {
const EnumTable::Enums kLevelEnums[] = {
    {ConsoleLogEntry::Normal, "normal"},
    {ConsoleLogEntry::Warning, "warning"},
    {ConsoleLogEntry::Error, "error"},
};
// The count must match the rows of kLevelEnums.
const EnumTable kLevelTable(3, kLevelEnums);

// Attached loggers in attach order.
Vector<ConsoleLogger *> gActiveLoggers;
bool gConsumerRegistered = false;
} // namespace

ConsoleLogger::ConsoleLogger() = default;

ConsoleLogger::~ConsoleLogger()
{
  // Takes the logger out of gActiveLoggers, since logCallback would otherwise write through a
  // pointer to a destroyed object.
  detach();
  mStream.close();
}

void ConsoleLogger::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Logging");
  addField("level", TypeEnum, Offset(mLevel, ConsoleLogger), 1, &kLevelTable);
  endGroup("Logging");
}

void ConsoleLogger::initConsumer()
{
  // Registered once, it stays for the rest of the run.
  if (gConsumerRegistered)
    return;
  Con::addConsumer(logCallback);
  gConsumerRegistered = true;
}

void ConsoleLogger::logCallback(ConsoleLogEntry::Level level, const char *line)
{
  for (ConsoleLogger *logger : gActiveLoggers) {
    // mLevel is the lowest level the logger writes: a line at that level passes, one below it is
    // skipped.
    if (logger->mLevel > level)
      continue;
    // The length leaves out the terminator, so the file holds plain text with the line end added
    // next.
    logger->mStream.write(static_cast<U32>(dStrlen(line)), line);
    logger->mStream.write(2, "\r\n");
  }
}

void ConsoleLogger::setFileName(const char *fileName) { mFilename = fileName ? StringTable->insert(fileName) : nullptr; }

bool ConsoleLogger::processArguments(S32 argc, const char **argv)
{
  if (argc == 0)
    return false;
  setFileName(argv[0]);
  // Append mode needs exactly two arguments, the second one true; otherwise the file is opened for
  // plain writing.
  mAppend = argc == 2 && dAtob(argv[1]);
  initConsumer();
  // The object is made whether or not the file could be attached.
  attach();
  return true;
}

bool ConsoleLogger::attach()
{
  if (!mFilename || !*mFilename) {
    Con::errorf("ConsoleLogger failed to attach: no filename supplied.");
    return false;
  }
  initConsumer();
  if (mLogging)
    return false;
  // Comes before the open, so a refused path is never opened for writing.
  if (!Con::checkScriptWritePath("ConsoleLogger", mFilename))
    return false;
  if (!mStream.open(mFilename, mAppend ? File::WriteAppend : File::Write)) {
    Con::errorf("ConsoleLogger failed to attach: could not open %s.", mFilename);
    return false;
  }
  if (mAppend)
    mStream.setPosition(mStream.getStreamSize());
  // Joins the list only once the stream is open, so logCallback never meets a logger whose open
  // failed. The mLogging test above keeps a logger from being listed twice and getting each line
  // doubled.
  gActiveLoggers.push_back(this);
  mLogging = true;
  return true;
}

bool ConsoleLogger::detach()
{
  initConsumer();
  if (!mLogging)
    return false;
  mStream.close();
  for (U32 i = 0; i < static_cast<U32>(gActiveLoggers.size()); ++i) {
    if (gActiveLoggers[i] == this) {
      // Erasing changes the list being walked, so the loop returns at once; a logger is listed
      // only once, so nothing is left to find.
      gActiveLoggers.erase(i);
      mLogging = false;
      return true;
    }
  }
  return false;
}

// After a detach this opens the file again under the stored name, in the mode held in mAppend.
ConsoleMethod(ConsoleLogger, attach, bool, 2, 2, "") { return object->attach(); }

ConsoleMethod(ConsoleLogger, detach, bool, 2, 2, "") { return object->detach(); }
