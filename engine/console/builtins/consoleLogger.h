// ConsoleLogger: a script object that copies every console line of at least
// its level into a file of its own while it is attached. Scripts make one
// with new ConsoleLogger(name, file name [, append]), which attaches at once.
//
// The file is taken relative to the working directory and must lie inside
// the game or the user data folder. Appending writes after the file's old
// content; every line ends in CR LF.
#pragma once

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/fileStream.h"

class ConsoleLogger : public SimObject {
  typedef SimObject Parent;

public:
  ConsoleLogger();
  ~ConsoleLogger() override;
  DECLARE_CONOBJECT(ConsoleLogger);
  static void initPersistFields();

  // (file name [, append]); false without a file name.
  bool processArguments(S32 argc, const char **argv) override;

  // False without a file name, when already attached or when the file cannot
  // be opened (reported on the console).
  bool attach();
  // False when not attached.
  bool detach();

  void setFileName(const char *fileName);
  void setAppend(bool append) { mAppend = append; }
  bool isLogging() const { return mLogging; }

private:
  static void initConsumer();
  static void logCallback(ConsoleLogEntry::Level level, const char *line);

  StringTableEntry mFilename = nullptr;
  S32 mLevel = ConsoleLogEntry::Normal;
  bool mLogging = false;
  bool mAppend = false;
  FileStream mStream;
};
