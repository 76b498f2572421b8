// The per-map and per-task logs, and the clearing of their folder when the
// console log is kept open.
#include "console/builtins/mapTaskLog.h"

#include <cstdarg>

#include "console/core/console.h"
#include "console/core/consoleLog.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

namespace {
enum LogKind { MapLog = 0, TaskLog = 1 };

struct LogRecord {
  S32 kind;
  StringTableEntry name;
  FileStream *stream;
};

const U32 kEntrySize = 4096;
const U32 kPathSize = 2048;

Vector<LogRecord> gRecords;
FileStream *gCurrentOutput = nullptr;
FileStream *gSavedMapOutput = nullptr;
StringTableEntry gCurrentMapName = nullptr;
StringTableEntry gCurrentTaskName = nullptr;
bool gOutputOpen = false;
// Once map output is turned off nothing turns it on again.
bool gMapOutput = true;
bool gTaskOutput = true;
// Kept in their own spelling; compared case-sensitively.
Vector<StringTableEntry> gRedirects;

StringTableEntry intern(const char *name) { return StringTable->insert(name); }

// The name as one file name: no path separators, no control characters and
// no name of dots alone.
void cleanFileName(char *out, U32 size, const char *name)
{
  U32 n = 0;
  bool onlyDots = true;
  for (const char *p = name; *p && n + 1 < size; ++p) {
    U8 c = static_cast<U8>(*p);
    bool unsafe = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':';
    out[n++] = unsafe ? '_' : *p;
    if (*p != '.')
      onlyDots = false;
  }
  out[n] = 0;
  if (onlyDots)
    for (U32 i = 0; i < n; ++i)
      out[i] = '_';
  if (!n)
    dStrcpy(out, "_");
}

bool logPath(char *out, S32 kind, const char *name)
{
  char fileName[256];
  cleanFileName(fileName, sizeof(fileName), name);
  S32 n = dSprintf(out, kPathSize, kind == MapLog ? "%s/map/%s.log" : "%s/task/%s.log", Con::getUserLogDirectory(),
                   fileName);
  return n > 0 && static_cast<U32>(n) < kPathSize;
}

// Read and write, created when missing, never truncated.
bool openLogFile(FileStream &stream, S32 kind, const char *name)
{
  char path[kPathSize];
  return name && logPath(path, kind, name) && stream.open(path, File::ReadWrite);
}

LogRecord *findRecord(S32 kind, StringTableEntry name)
{
  for (LogRecord &record : gRecords)
    if (record.kind == kind && record.name == name)
      return &record;
  return nullptr;
}

FileStream *openNewRecord(S32 kind, StringTableEntry name)
{
  FileStream *stream = new FileStream;
  if (!openLogFile(*stream, kind, name)) {
    delete stream;
    return nullptr;
  }
  gRecords.push_back(LogRecord{kind, name, stream});
  return stream;
}

// Opens the map log; opened tells whether its file is open.
FileStream *openMapLog(const char *mapName, bool *opened)
{
  *opened = false;
  if (!mapName)
    return nullptr;
  StringTableEntry name = intern(mapName);
  if (LogRecord *record = findRecord(MapLog, name)) {
    *opened = true;
    return record->stream;
  }
  // The log of the previous map hands its stream over to the new one.
  if (gCurrentMapName)
    if (LogRecord *record = findRecord(MapLog, gCurrentMapName)) {
      record->stream->close();
      record->name = name;
      *opened = openLogFile(*record->stream, MapLog, name);
      return record->stream;
    }
  FileStream *stream = openNewRecord(MapLog, name);
  *opened = stream != nullptr;
  return stream;
}

void writeText(FileStream &stream, const char *text) { stream.write(static_cast<U32>(dStrlen(text)), text); }

void writeEntry(FileStream &stream, S32 kind, const char *text)
{
  // A log whose file could not be opened loses its entries.
  if (stream.getStatus() != Stream::Ok && stream.getStatus() != Stream::EOS)
    return;
  if (stream.getStreamSize() == 0) {
    writeText(stream, "hh:mm:ss\tFile Messages\r\n");
    char rule[70];
    dMemset(rule, '-', 69);
    rule[69] = 0;
    writeText(stream, rule);
    writeText(stream, "\r\n\r\n");
    stream.write(U8(0));
  }
  // The marker byte at the end holds the kind of the last entry; the new
  // entry writes over it.
  U32 markerPos = stream.getStreamSize() - 1;
  U8 marker = 0;
  stream.setPosition(markerPos);
  stream.read(&marker);
  stream.setPosition(markerPos);

  if (kind != marker || kind == 4)
    writeText(stream, "\r\n");
  Platform::LocalTime lt;
  Platform::getLocalTime(lt);
  S32 hour = lt.hour % 12 ? lt.hour % 12 : 12;
  char stamp[16];
  dSprintf(stamp, sizeof(stamp), "%02d:%02d:%02d\t", hour, lt.min, lt.sec);
  writeText(stream, stamp);
  if (kind == 2)
    writeText(stream, "- ");
  else if (kind == 3)
    writeText(stream, "\"");
  else if (kind == 4)
    writeText(stream, "  // ");
  writeText(stream, text);
  if (kind == 3)
    writeText(stream, "\"");
  writeText(stream, "\r\n");
  stream.write(static_cast<U8>(kind));
  stream.flush();
}

void writeMapEntry(S32 kind, const char *text)
{
  if (gMapOutput && gOutputOpen && gCurrentOutput)
    writeEntry(*gCurrentOutput, kind, text);
}

void removeRecordAt(U32 index)
{
  FileStream *stream = gRecords[index].stream;
  // Nothing may point at a stream that goes.
  if (gSavedMapOutput == stream)
    gSavedMapOutput = nullptr;
  if (gCurrentOutput == stream) {
    gCurrentOutput = nullptr;
    gOutputOpen = false;
  }
  stream->close();
  delete stream;
  gRecords.erase(index);
}
} // namespace

namespace Con {

const char *getUserLogDirectory()
{
  static char directory[2048];
  dSprintf(directory, sizeof(directory), "%s/%s", Platform::getCurrentDirectory(), "log");
  return directory;
}

void setMapOutput(const char *mapName)
{
  if (!mapName || !gMapOutput)
    return;
  bool opened;
  gCurrentOutput = ::openMapLog(mapName, &opened);
  gOutputOpen = opened;
  gCurrentMapName = intern(mapName);
}

void turnOffMapOutput()
{
  gMapOutput = false;
  gCurrentOutput = nullptr;
}

FileStream *openMapLog(const char *mapName)
{
  bool opened;
  return ::openMapLog(mapName, &opened);
}

FileStream *openTaskLog(const char *taskName)
{
  if (!taskName)
    return nullptr;
  StringTableEntry name = intern(taskName);
  if (LogRecord *record = findRecord(TaskLog, name))
    return record->stream;
  return openNewRecord(TaskLog, name);
}

void closeTaskLog(const char *taskName)
{
  if (!taskName)
    return;
  StringTableEntry name = intern(taskName);
  for (U32 i = 0; i < static_cast<U32>(gRecords.size()); ++i) {
    if (gRecords[i].kind != TaskLog || gRecords[i].name != name)
      continue;
    bool wasCurrent = gCurrentOutput == gRecords[i].stream;
    removeRecordAt(i);
    if (wasCurrent) {
      bool opened;
      gCurrentOutput = ::openMapLog(gCurrentMapName, &opened);
      gOutputOpen = opened;
    }
    return;
  }
}

void closeAllTaskLogs()
{
  while (!gRecords.empty())
    removeRecordAt(static_cast<U32>(gRecords.size() - 1));
}

void beginTaskOutput(const char *taskName)
{
  if (!taskName || !gMapOutput || !gTaskOutput)
    return;
  gSavedMapOutput = gCurrentOutput;
  if (isTaskRedirectedToMap(taskName))
    return;
  gCurrentOutput = openTaskLog(taskName);
  gOutputOpen = gCurrentOutput != nullptr;
  gCurrentTaskName = intern(taskName);
}

void endTaskOutput()
{
  if (!gMapOutput || !gTaskOutput)
    return;
  if (gSavedMapOutput) {
    gCurrentOutput = gSavedMapOutput;
    gOutputOpen = true;
  } else {
    bool opened;
    gCurrentOutput = ::openMapLog(gCurrentMapName, &opened);
    gOutputOpen = opened;
  }
}

void mapPrintf(S32 kind, const char *format, ...)
{
  if (!gMapOutput || !gOutputOpen || !gCurrentOutput)
    return;
  char text[kEntrySize];
  va_list args;
  va_start(args, format);
  dVsprintf(text, sizeof(text), format, args);
  va_end(args);
  writeMapEntry(kind, text);
}

void taskPrintf(const char *taskName, S32 kind, const char *format, ...)
{
  if (!gMapOutput)
    return;
  char text[kEntrySize];
  va_list args;
  va_start(args, format);
  dVsprintf(text, sizeof(text), format, args);
  va_end(args);
  if (gTaskOutput && taskName && !isTaskRedirectedToMap(taskName)) {
    if (FileStream *stream = openTaskLog(taskName))
      writeEntry(*stream, kind, text);
    else
      errorf("Failed to send map output: could not open file for map %s.",
             gCurrentMapName ? gCurrentMapName : "");
    return;
  }
  writeMapEntry(kind, text);
}

void redirectTaskToMap(const char *taskName)
{
  if (taskName)
    gRedirects.push_back(StringTable->insert(taskName, true));
}

bool isTaskRedirectedToMap(const char *taskName)
{
  if (!taskName)
    return false;
  for (const char *name : gRedirects)
    if (!dStrcmp(name, taskName))
      return true;
  return false;
}

namespace {
// No link on the way to path: it leads where its text says.
bool isLinkFree(const char *path)
{
  char real[kPathSize];
  return Platform::resolvePath(path, real, sizeof(real)) && !dStrcmp(real, path);
}
} // namespace

// Every file below the log folder goes; its immediate sub-folders and the
// folder itself go when that leaves them empty. Then the map and task
// folders are made again for the switches that are on. Links are never
// followed: a log folder that is one is left alone, and so is every entry
// reached through one.
void clearUserLogDirectory()
{
  char directory[kPathSize];
  dStrcpy(directory, getUserLogDirectory());
  if (!isLinkFree(directory)) {
    warnf("Log folder %s is a link; not cleared.", directory);
    return;
  }

  Vector<Platform::FileInfo> files;
  Platform::listFiles(directory, files, -1);
  char path[kPathSize];
  for (const Platform::FileInfo &file : files)
    if (dSprintf(path, sizeof(path), "%s/%s", file.pFullPath, file.pFileName) < S32(sizeof(path)) &&
        isLinkFree(path))
      Platform::deleteFile(path);

  char base[kPathSize];
  dSprintf(base, sizeof(base), "%s/", directory);
  Vector<StringTableEntry> folders;
  Platform::dumpDirectories(base, folders, 0, true);
  for (StringTableEntry folder : folders)
    if (dSprintf(path, sizeof(path), "%s%s", base, folder) < S32(sizeof(path)))
      Platform::removeDirectory(path);
  Platform::removeDirectory(directory);

  if (gMapOutput) {
    dSprintf(path, sizeof(path), "%s/map/%s.log", directory, "test");
    Platform::createPath(path);
    if (gTaskOutput) {
      dSprintf(path, sizeof(path), "%s/task/%s.log", directory, "test");
      Platform::createPath(path);
    }
  }
}

} // namespace Con
