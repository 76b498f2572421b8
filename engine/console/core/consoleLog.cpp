// "console.log": the log modes and the header line that marks every start of
// logging.
#include "console/core/consoleLog.h"

#include "core/fileStream.h"
#include "platform/platform.h"

namespace {
const char *const kLogFileName = "console.log";

S32 gLogMode = Con::LogOff;
bool gNewLogFile = false;
// Closed (and flushed) at exit when shut-down never came.
FileStream &logFile()
{
  static FileStream stream;
  return stream;
}

bool usable(const Stream &stream) { return stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS; }

void writeLine(FileStream &file, const char *text)
{
  file.write(static_cast<U32>(dStrlen(text)), text);
  file.write(2, "\r\n");
}

void writeHeader(FileStream &file)
{
  Platform::LocalTime lt;
  Platform::getLocalTime(lt);
  char header[128];
  dSprintf(header, sizeof(header), "//-------------------------- %d/%d/%d -- %02d:%02d:%02d -----", lt.month + 1,
           lt.monthday, lt.year + 1900, lt.hour, lt.min, lt.sec);
  writeLine(file, header);
}

// Writes every buffered line, holding the buffer lock meanwhile.
void writeLogBuffer(FileStream &file)
{
  bool wasLocked = Con::isLogBufferLocked();
  const LogBufferEntry *entries;
  U32 count;
  Con::getLogBuffer(&entries, &count);
  for (U32 i = 0; i < count; ++i)
    writeLine(file, entries[i].text);
  Con::setLogBufferLocked(wasLocked);
}
} // namespace

namespace Con {

S32 getLogMode() { return gLogMode; }

void startNewLogFile() { gNewLogFile = true; }

void writeToLogFile(const char *line)
{
  S32 mode = gLogMode & 3;
  if (mode == LogOff)
    return;
  FileStream &file = logFile();
  if (mode == LogAppendPerLine)
    file.open(kLogFileName, File::ReadWrite);
  // A file that cannot be opened or written loses the line silently.
  if (usable(file)) {
    file.setPosition(file.getStreamSize());
    if (gNewLogFile) {
      writeHeader(file);
      gNewLogFile = false;
      if (gLogMode & LogDumpBuffer) {
        gLogMode &= ~LogDumpBuffer;
        writeLogBuffer(file);
      }
    }
    writeLine(file, line);
  }
  if (mode == LogAppendPerLine)
    file.close();
}

void closeLogFile() { logFile().close(); }

void setLogMode(S32 mode)
{
  if ((mode & 3) == (gLogMode & 3))
    return;
  if ((mode & 3) != LogOff && (gLogMode & 3) == LogOff)
    gNewLogFile = true;
  if ((gLogMode & 3) == LogKeptOpen) {
    logFile().close();
  } else if ((mode & 3) == LogKeptOpen) {
    logFile().open(kLogFileName, File::Write);
    clearUserLogDirectory();
  }
  gLogMode = mode;
}

} // namespace Con
