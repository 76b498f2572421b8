// The platform console window on standard input and output.
#include "platformLinux/winConsole.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "console/core/consoleRegistration.h"
#include "platform/platform.h"

WinConsole *WindowsConsole = nullptr;

static void dropLine(const WinConsole::ConsoleEventRecord &) {}
static WinConsole::LineHandler gLineHandler = dropLine;

// Console event records are of type 5.
static constexpr U16 kConsoleEventType = 5;
// Header and terminator around the text of a console event.
static constexpr U16 kConsoleEventOverhead = 5;
// Input records taken per round, as the window console reads them.
static constexpr dsize_t kMaxInputPerRound = 20;

WinConsole::WinConsole() : mEditor(Con::tabComplete)
{
  mEvent.type = kConsoleEventType;
  mEvent.size = kConsoleEventOverhead;
  mEvent.data[0] = 0;
}

WinConsole::~WinConsole() { leaveTerminalMode(); }

void WinConsole::create()
{
  if (WindowsConsole)
    return;
  WindowsConsole = new WinConsole;
  Con::addConsumer(consumer);
}

void WinConsole::destroy()
{
  if (!WindowsConsole)
    return;
  Con::removeConsumer(consumer);
  delete WindowsConsole;
  WindowsConsole = nullptr;
}

void WinConsole::setLineHandler(LineHandler handler) { gLineHandler = handler ? handler : dropLine; }

void WinConsole::enable(bool enabled)
{
  mEnabled = enabled;
  if (!enabled) {
    leaveTerminalMode();
    return;
  }
  mInputFd = STDIN_FILENO;
  mInputOpen = true;

  const char *title = Con::getVariable("Con::WindowTitle");
  if (title[0] && isatty(STDOUT_FILENO)) {
    // The title goes inside a terminal control sequence: control bytes of
    // its own must not end that sequence or start another.
    std::string sequence = "\033]0;";
    for (const char *p = title; *p; ++p) {
      if (static_cast<U8>(*p) >= 0x20 && *p != 0x7F)
        sequence += *p;
    }
    sequence += "\007";
    write(sequence.data(), sequence.size());
  }
  enterTerminalMode();
  const char *prompt = Con::getVariable("Con::Prompt");
  write(prompt, dStrlen(prompt));
}

void WinConsole::consumer(ConsoleLogEntry::Level, const char *line)
{
  if (WindowsConsole && WindowsConsole->mEnabled)
    WindowsConsole->printLine(line);
}

void WinConsole::printLine(const char *line)
{
  // The line being typed is drawn again below the new line. A line of any
  // length is written whole.
  const char *prompt = Con::getVariable("Con::Prompt");
  const char *input = mEditor.input();
  std::string text = "\r";
  text += line;
  text += '\n';
  text += prompt;
  text += input;
  for (char &c : text) {
    if (c == '\t')
      c = '^';
  }
  Con::stripColorCodes(text.data());
  write(text.c_str(), dStrlen(text.c_str()));
}

void WinConsole::write(const char *bytes, dsize_t length)
{
  std::fwrite(bytes, 1, length, stdout);
  std::fflush(stdout);
}

void WinConsole::enterTerminalMode()
{
  // A terminal hands over each key as it is typed and leaves the echo to us.
  if (mTerminalModeSet || !isatty(mInputFd) || tcgetattr(mInputFd, &mSavedTerminalMode) != 0)
    return;
  termios mode = mSavedTerminalMode;
  mode.c_lflag &= ~(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(mInputFd, TCSANOW, &mode) == 0)
    mTerminalModeSet = true;
}

void WinConsole::leaveTerminalMode()
{
  if (!mTerminalModeSet)
    return;
  tcsetattr(mInputFd, TCSANOW, &mSavedTerminalMode);
  mTerminalModeSet = false;
}

void WinConsole::postLine(const char *line)
{
  dStrcpy(mEvent.data, line);
  mEvent.size = static_cast<U16>(dStrlen(line) + kConsoleEventOverhead);
  gLineHandler(mEvent);
}

void WinConsole::process()
{
  if (!mEnabled || !mInputOpen)
    return;
  pollfd waiting{mInputFd, POLLIN, 0};
  if (poll(&waiting, 1, 0) <= 0)
    return;
  if (waiting.revents & POLLNVAL) {
    mInputOpen = false;
    return;
  }
  U8 bytes[kMaxInputPerRound];
  const ssize_t count = ::read(mInputFd, bytes, sizeof(bytes));
  if (count <= 0) {
    // End of input (a closed pipe, /dev/null): nothing more will come.
    if (count == 0 || (errno != EINTR && errno != EAGAIN))
      mInputOpen = false;
    return;
  }

  std::string echo;
  for (ssize_t i = 0; i < count; ++i) {
    ConsoleKey key;
    if (!mDecoder.feed(bytes[i], key) || !mEditor.apply(key, echo))
      continue;
    // A finished line: its echo, the line end and a fresh prompt go out at once.
    echo += Con::getVariable("Con::Prompt");
    write(echo.data(), echo.size());
    echo.clear();
    // A cut line would run something other than what was typed.
    if (mEditor.lastLineCut())
      Con::errorf("Console: a typed line of more than %d characters is not run.", ConsoleLineEditor::LineSize - 1);
    else
      postLine(mEditor.lastLine());
  }
  if (!echo.empty())
    write(echo.data(), echo.size());
}

ConsoleFunction(enableWinConsole, void, 2, 2, "")
{
  if (WindowsConsole)
    WindowsConsole->enable(dAtob(argv[1]));
}
