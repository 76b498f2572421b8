// The platform console window over the process's standard input and output
// (a terminal, a pipe or a log alike): console lines are written above the
// line being typed, and each typed line becomes a console event.
#pragma once

#include <termios.h>

#include "console/core/console.h"
#include "platformLinux/consoleLineEditor.h"

class WinConsole {
public:
  // A console event record: 4-byte header (type 5, size of the whole record
  // = text length + 5), then the line and its terminator.
  struct ConsoleEventRecord {
    U16 type;
    U16 size;
    char data[ConsoleLineEditor::LineSize];
  };
  typedef void (*LineHandler)(const ConsoleEventRecord &event);

  // Makes WindowsConsole (disabled) and registers its console consumer.
  static void create();
  // Removes the consumer and deletes WindowsConsole.
  static void destroy();
  // Where finished lines are posted; null restores the default, which drops
  // them.
  static void setLineHandler(LineHandler handler);

  void enable(bool enabled);
  bool isEnabled() const { return mEnabled; }
  // Once per main-loop round: reads what waits on standard input without
  // blocking and edits the line with it.
  void process();

private:
  WinConsole();
  ~WinConsole();

  static void consumer(ConsoleLogEntry::Level level, const char *line);
  void printLine(const char *line);
  static void write(const char *bytes, dsize_t length);
  void enterTerminalMode();
  void leaveTerminalMode();
  void postLine(const char *line);

  bool mEnabled = false;
  bool mInputOpen = true;
  S32 mInputFd = 0;
  ConsoleKeyDecoder mDecoder;
  ConsoleLineEditor mEditor;
  ConsoleEventRecord mEvent;
  bool mTerminalModeSet = false;
  termios mSavedTerminalMode;
};

extern WinConsole *WindowsConsole;
