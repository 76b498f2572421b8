/*
 * Follows typed input from raw bytes to posted events. ConsoleKeyDecoder turns bytes into keys,
 * ConsoleLineEditor turns keys into an echo and finished lines, and the window joins both to
 * standard input and output. The first two are tested on plain strings; the window tests swap
 * pipes in for the standard streams, enable the window, type into the pipe and call process() for
 * each round of reading. Finished lines arrive in gPosted through the line handler, and what the
 * window drew is read back from the other pipe.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"
#include "platformLinux/consoleLineEditor.h"
#include "platformLinux/winConsole.h"

namespace {

std::string describe(const ConsoleKey &key)
{
  switch (key.kind) {
  case ConsoleKey::Character:
    return std::string(1, key.ch);
  case ConsoleKey::Up:
    return "<up>";
  case ConsoleKey::Down:
    return "<down>";
  case ConsoleKey::Backspace:
    return "<bs>";
  case ConsoleKey::Tab:
    return key.shift ? "<shift-tab>" : "<tab>";
  case ConsoleKey::Enter:
    return "<enter>";
  }
  return "?";
}

// A feed that returns false has produced no key yet. The decoder belongs to the caller, so a
// sequence begun in one call can end in the next.
std::string decode(ConsoleKeyDecoder &decoder, const std::string &bytes)
{
  std::string keys;
  for (char c : bytes) {
    ConsoleKey key;
    if (decoder.feed(static_cast<U8>(c), key))
      keys += describe(key);
  }
  return keys;
}

// Sets ch alone and relies on a new ConsoleKey being of kind Character.
ConsoleKey character(char c)
{
  ConsoleKey key;
  key.ch = c;
  return key;
}

ConsoleKey special(ConsoleKey::Kind kind, bool shift = false)
{
  ConsoleKey key;
  key.kind = kind;
  key.shift = shift;
  return key;
}

// Types the text and Enter; returns the echo.
std::string typeLine(ConsoleLineEditor &editor, const char *text)
{
  std::string echo;
  for (const char *p = text; *p; ++p)
    editor.apply(character(*p), echo);
  EXPECT_TRUE(editor.apply(special(ConsoleKey::Enter), echo));
  return echo;
}

// Erasing one character takes a step back, a space over it and another step back; this is that
// three times, enough for "one" or "two".
const char *const kErase3 = "\b \b\b \b\b \b";

} // namespace

TEST(ConsoleKeyDecoder, TurnsTerminalBytesIntoKeys)
{
  struct Case {
    const char *bytes;
    const char *keys;
  } cases[] = {
      {"ab", "ab"},
      {"\x1b[A", "<up>"},
      {"\x1b[B", "<down>"},
      {"\x1bOA\x1bOB", "<up><down>"},  // application cursor mode
      {"\x1b[1;2A", "<up>"},           // with a modifier parameter
      {"\x1b[Z", "<shift-tab>"},
      {"\t", "<tab>"},
      {"\x7f\b", "<bs><bs>"},
      {"x\r\ny", "x<enter>y"},         // CR LF is one line end
      {"\n\n", "<enter><enter>"},
      {"\r\r", "<enter><enter>"},
      {"\x1b[C\x1b[D\x1b[3~z", "z"},   // other sequences are dropped
      {"\x1bq", "q"},                  // a lone escape is dropped
      {"\x1b[\n", "<enter>"},          // a broken sequence gives the byte back
      {"\xc3\xa9", "\xc3\xa9"},        // UTF-8 bytes pass as characters
  };
  for (const Case &c : cases) {
    // A new decoder for each case, so that an unfinished sequence or a trailing CR cannot affect
    // the next one.
    ConsoleKeyDecoder decoder;
    EXPECT_EQ(decode(decoder, c.bytes), c.keys) << c.keys;
  }
}

TEST(ConsoleKeyDecoder, SequenceMaySpanReads)
{
  ConsoleKeyDecoder decoder;
  EXPECT_EQ(decode(decoder, "\x1b"), "");
  EXPECT_EQ(decode(decoder, "["), "");
  EXPECT_EQ(decode(decoder, "A"), "<up>");
  EXPECT_EQ(decode(decoder, "\r"), "<enter>");
  // The CR from the previous call already ended the line, so the LF that follows it gives no
  // second Enter.
  EXPECT_EQ(decode(decoder, "\n"), "");
}

TEST(ConsoleLineEditor, TypingEchoesAndEnterFinishesTheLine)
{
  ConsoleLineEditor editor(nullptr);
  std::string echo;
  editor.apply(character('a'), echo);
  editor.apply(character('b'), echo);
  EXPECT_STREQ(editor.input(), "ab");
  EXPECT_FALSE(editor.apply(special(ConsoleKey::Backspace), echo));
  EXPECT_TRUE(editor.apply(special(ConsoleKey::Enter), echo));
  // The echo is "ab", the erasing of b, then the line end. Enter also empties the input, stores
  // "a" in slot 0 and moves the history index on to 1.
  EXPECT_EQ(echo, "ab\b \b\n");
  EXPECT_STREQ(editor.lastLine(), "a");
  EXPECT_STREQ(editor.input(), "");
  EXPECT_STREQ(editor.historyLine(0), "a");
  EXPECT_EQ(editor.historyIndex(), 1);
}

TEST(ConsoleLineEditor, BackspaceOnEmptyInputEchoesNothing)
{
  ConsoleLineEditor editor(nullptr);
  std::string echo;
  editor.apply(special(ConsoleKey::Backspace), echo);
  EXPECT_EQ(echo, "");
  EXPECT_EQ(editor.inputLength(), 0);
}

TEST(ConsoleLineEditor, UpOnEmptyHistoryLeavesTheInput)
{
  ConsoleLineEditor editor(nullptr);
  std::string echo;
  editor.apply(character('x'), echo);
  echo.clear();
  editor.apply(special(ConsoleKey::Up), echo);
  EXPECT_EQ(echo, "");
  EXPECT_STREQ(editor.input(), "x");
  EXPECT_EQ(editor.historyIndex(), 0);
}

TEST(ConsoleLineEditor, UpAndDownWalkTheHistory)
{
  ConsoleLineEditor editor(nullptr);
  typeLine(editor, "one");
  typeLine(editor, "two");
  // The expected state after each key. Two typed lines leave the index at 2, the next free slot;
  // Up goes to 1 and then 0, and Down past the newest line returns to 2 with an empty input. The
  // echo erases the old text before writing the new.
  struct Step {
    ConsoleKey::Kind kind;
    const char *input;
    S32 index;
    std::string echo;
  } steps[] = {
      {ConsoleKey::Up, "two", 1, "two"},
      {ConsoleKey::Up, "one", 0, std::string(kErase3) + "one"},
      {ConsoleKey::Up, "one", 0, ""}, // line 9 is empty: stay on the oldest
      {ConsoleKey::Down, "two", 1, std::string(kErase3) + "two"},
      {ConsoleKey::Down, "", 2, kErase3},
      {ConsoleKey::Down, "", 2, ""},
      {ConsoleKey::Up, "two", 1, "two"},
  };
  for (const Step &s : steps) {
    std::string echo;
    editor.apply(special(s.kind), echo);
    EXPECT_STREQ(editor.input(), s.input) << s.input;
    EXPECT_EQ(editor.historyIndex(), s.index) << s.input;
    EXPECT_EQ(echo, s.echo) << s.input;
  }
}

TEST(ConsoleLineEditor, HistoryKeepsTheLastTenLines)
{
  ConsoleLineEditor editor(nullptr);
  for (int i = 0; i < 11; ++i)
    typeLine(editor, formatTempString("line%d", i));
  // There are ten slots, so the eleventh line wraps round to slot 0 and replaces "line0", leaving
  // the index at 1. Going up gives slot 0 with "line10", then wraps back to slot 9 with "line9".
  EXPECT_EQ(editor.historyIndex(), 1);
  EXPECT_STREQ(editor.historyLine(0), "line10");
  EXPECT_STREQ(editor.historyLine(9), "line9");

  std::string echo;
  editor.apply(special(ConsoleKey::Up), echo);
  EXPECT_STREQ(editor.input(), "line10");
  editor.apply(special(ConsoleKey::Up), echo);
  EXPECT_STREQ(editor.input(), "line9");
}

namespace {
bool gCompletedForward = false;
S32 completeWithSuffix(char *line, S32 cursor, S32 maxResultLength, bool forward)
{
  gCompletedForward = forward;
  const char *suffix = forward ? "Forward" : "Back";
  line[cursor] = 0;
  dStrcatl(line, maxResultLength + 1, suffix, nullptr);
  return S32(dStrlen(line));
}
} // namespace

TEST(ConsoleLineEditor, TabCompletesInPlace)
{
  ConsoleLineEditor editor(completeWithSuffix);
  std::string echo;
  editor.apply(character('e'), echo);
  editor.apply(character('c'), echo);
  echo.clear();
  editor.apply(special(ConsoleKey::Tab), echo);
  EXPECT_TRUE(gCompletedForward);
  EXPECT_STREQ(editor.input(), "ecForward");
  EXPECT_EQ(editor.inputLength(), 9);
  // The two typed characters are erased and the completed line is written afresh: 2 + 7 characters
  // make the length of 9.
  EXPECT_EQ(echo, "\b \b\b \becForward");

  echo.clear();
  // Shift asks for completion backwards. It works on the line as the first Tab left it, so the
  // suffixes add up.
  editor.apply(special(ConsoleKey::Tab, true), echo);
  EXPECT_FALSE(gCompletedForward);
  EXPECT_STREQ(editor.input(), "ecForwardBack");
}

TEST(ConsoleLineEditor, InputStopsAtTheLineSize)
{
  ConsoleLineEditor editor(completeWithSuffix);
  std::string echo;
  for (int i = 0; i < ConsoleLineEditor::LineSize + 100; ++i)
    editor.apply(character('k'), echo);
  // One place is kept for the terminating zero. Characters beyond that are neither stored nor
  // echoed, so the screen still matches the input.
  EXPECT_EQ(editor.inputLength(), ConsoleLineEditor::LineSize - 1);
  EXPECT_EQ(echo.size(), size_t(ConsoleLineEditor::LineSize - 1));
  // A completion may not run past the buffer either.
  editor.apply(special(ConsoleKey::Tab), echo);
  EXPECT_EQ(editor.inputLength(), ConsoleLineEditor::LineSize - 1);
  EXPECT_TRUE(editor.apply(special(ConsoleKey::Enter), echo));
  EXPECT_EQ(dStrlen(editor.lastLine()), dsize_t(ConsoleLineEditor::LineSize - 1));
  // Tells that characters were dropped from the finished line; the next line that fits clears it
  // again.
  EXPECT_TRUE(editor.lastLineCut());
  typeLine(editor, "echo(1);");
  EXPECT_FALSE(editor.lastLineCut());
}

// ---- the window on standard input and output ------------------------------------

namespace {

// Puts pipes in place of standard input and output for the life of the object.
class StdioPipes {
public:
  StdioPipes()
  {
    // Text still buffered belongs to the real output and would otherwise end up in the pipe.
    std::fflush(stdout);
    EXPECT_EQ(pipe(mIn), 0);
    EXPECT_EQ(pipe(mOut), 0);
    // Lets output() stop when the pipe is empty; a blocking read would wait for more, as the write
    // end stays open.
    fcntl(mOut[0], F_SETFL, O_NONBLOCK);
    mSavedIn = dup(STDIN_FILENO);
    mSavedOut = dup(STDOUT_FILENO);
    dup2(mIn[0], STDIN_FILENO);
    dup2(mOut[1], STDOUT_FILENO);
  }
  ~StdioPipes()
  {
    // Must come before standard output is put back, or text buffered for the pipe would appear on
    // the real one.
    std::fflush(stdout);
    dup2(mSavedIn, STDIN_FILENO);
    dup2(mSavedOut, STDOUT_FILENO);
    for (int fd : {mSavedIn, mSavedOut, mIn[0], mOut[0], mOut[1]})
      close(fd);
    // The write end of the input is closed here and not in the loop, since a test may already have
    // closed it.
    closeInput();
  }
  // Nothing reads the pipe until process() runs, so the text has to fit in the pipe's buffer or
  // this write would block.
  void type(const std::string &bytes) { EXPECT_EQ(::write(mIn[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void closeInput()
  {
    if (mIn[1] >= 0)
      close(mIn[1]);
    mIn[1] = -1;
  }
  // Flushes first, because printed text may still sit in the stdio buffer, then empties the pipe;
  // a later call returns just what came after.
  std::string output()
  {
    std::fflush(stdout);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(mOut[0], buf, sizeof(buf))) > 0)
      text.append(buf, size_t(n));
    return text;
  }

private:
  int mIn[2] = {-1, -1};
  int mOut[2] = {-1, -1};
  int mSavedIn = -1;
  int mSavedOut = -1;
};

std::vector<std::string> gPosted;
std::vector<U16> gPostedSizes;
void recordEvent(const WinConsole::ConsoleEventRecord &event)
{
  EXPECT_EQ(event.type, 5);
  gPosted.push_back(event.data);
  gPostedSizes.push_back(event.size);
}

// The console must be up before its prompt variable is set, and the handler is in place before the
// window exists. TearDown goes the other way, destroying the window before the handler is taken
// away.
class WindowConsole : public ::testing::Test {
protected:
  void SetUp() override
  {
    gPosted.clear();
    gPostedSizes.clear();
    Con::init();
    Con::setVariable("Con::Prompt", "% ");
    WinConsole::setLineHandler(recordEvent);
    WinConsole::create();
  }
  void TearDown() override
  {
    WinConsole::destroy();
    WinConsole::setLineHandler(nullptr);
    Con::setVariable("Con::Prompt", "");
    Con::shutdown();
  }
};

} // namespace

TEST_F(WindowConsole, TypedLinesBecomeConsoleEvents)
{
  std::string shown;
  {
    // The inner block puts the real output back before the checks, so that their failure messages
    // are not lost in the pipe.
    StdioPipes pipes;
    WindowsConsole->enable(true);
    pipes.type("echo(1);\nquit\r\n");
    WindowsConsole->process();
    shown = pipes.output();
  }
  // Enabling draws the first prompt, and each finished line is followed by a new one. CR LF counts
  // as one line end, so no empty line is posted.
  EXPECT_EQ(shown, "% echo(1);\n% quit\n% ");
  EXPECT_EQ(gPosted, (std::vector<std::string>{"echo(1);", "quit"}));
  // The size is the text length plus 5: 8 + 5 for "echo(1);" and 4 + 5 for "quit".
  EXPECT_EQ(gPostedSizes, (std::vector<U16>{13, 9}));
}

TEST_F(WindowConsole, ReadsTwentyBytesPerRound)
{
  std::string first;
  {
    StdioPipes pipes;
    WindowsConsole->enable(true);
    pipes.type("abcdefghijklmnopqrstuvwxyz\n");
    // Takes the first 20 of the 27 bytes, a to t, with no line end among them, so nothing is
    // posted until the second round brings the other 7.
    WindowsConsole->process();
    first = gPosted.empty() ? "" : gPosted[0];
    WindowsConsole->process();
  }
  EXPECT_EQ(first, "");
  EXPECT_EQ(gPosted, std::vector<std::string>{"abcdefghijklmnopqrstuvwxyz"});
}

// A script line of a few thousand characters becomes one event whole; one
// longer than the line holds is not run cut, and the console says so.
TEST_F(WindowConsole, TypedLinesRunWholeOrNotAtAll)
{
  const std::string script = "$t = \"" + std::string(3000, 'x') + "\";";
  const std::string overlong(ConsoleLineEditor::LineSize + 10, 'z');
  {
    StdioPipes pipes;
    WindowsConsole->enable(true);
    pipes.type(script + "\n" + overlong + "\necho(2);\n");
    for (size_t i = 0; i < (script.size() + overlong.size()) / 20 + 10; ++i)
      WindowsConsole->process();
  }
  // The overlong line posts nothing, not even its beginning, and the line after it runs as usual.
  ASSERT_EQ(gPosted.size(), 2u);
  EXPECT_EQ(gPosted[0], script);
  EXPECT_EQ(gPostedSizes[0], U16(script.size() + 5));
  EXPECT_EQ(gPosted[1], "echo(2);");
}

TEST_F(WindowConsole, OverlongTypedLineIsRefusedOnTheConsole)
{
  std::string shown;
  {
    StdioPipes pipes;
    WindowsConsole->enable(true);
    pipes.type(std::string(ConsoleLineEditor::LineSize + 10, 'z') + "\n");
    for (S32 i = 0; i < ConsoleLineEditor::LineSize / 20 + 10; ++i)
      WindowsConsole->process();
    shown = pipes.output();
  }
  EXPECT_TRUE(gPosted.empty());
  // The 3071 is LineSize - 1 written out, so this text has to change along with LineSize.
  EXPECT_NE(shown.find("\rConsole: a typed line of more than 3071 characters is not run.\n"), std::string::npos)
      << shown.substr(shown.size() > 120 ? shown.size() - 120 : 0);
}

TEST_F(WindowConsole, ConsoleLinesAreDrawnAboveTheTypedInput)
{
  std::string shown;
  {
    StdioPipes pipes;
    WindowsConsole->enable(true);
    pipes.type("ab");
    WindowsConsole->process();
    Con::printf("tab\there \x02red\x01");
    shown = pipes.output();
  }
  // The carriage return goes back over the prompt and input, the console line is written there,
  // and both are drawn again below it. The tab shows as ^, and the bytes 2 and 1 are left out.
  EXPECT_EQ(shown, "% ab\rtab^here red\n% ab");
}

// A line longer than any line buffer is shown whole, its line end and the
// prompt after it.
TEST_F(WindowConsole, LongLinesAreShownWhole)
{
  std::string shown;
  const std::string huge = std::string(6000, 'y') + "tail";
  {
    StdioPipes pipes;
    WindowsConsole->enable(true);
    Con::printf("%s", huge.c_str());
    Con::printf("next");
    shown = pipes.output();
  }
  // The line has 6004 characters and must come out unbroken. The prompt is drawn again after it,
  // and "next" then overwrites that prompt.
  EXPECT_NE(shown.find("\r" + huge + "\n% \rnext\n% "), std::string::npos)
      << shown.substr(shown.size() > 64 ? shown.size() - 64 : 0);
}

TEST_F(WindowConsole, DisabledWindowShowsAndReadsNothing)
{
  std::string shown;
  {
    StdioPipes pipes;
    pipes.type("ignored\n");
    WindowsConsole->process();
    Con::printf("not shown");
    WindowsConsole->enable(true);
    WindowsConsole->enable(false);
    Con::printf("not shown either");
    WindowsConsole->process();
    shown = pipes.output();
  }
  // The one prompt comes from the short time the window was enabled. No process() call falls in
  // that time, so the typed line stays unread.
  EXPECT_EQ(shown, "% ");
  EXPECT_TRUE(gPosted.empty());
}

TEST_F(WindowConsole, EndOfInputIsQuiet)
{
  {
    StdioPipes pipes;
    WindowsConsole->enable(true);
    pipes.type("last\n");
    pipes.closeInput();
    // The first round takes the line; the later ones meet the end of the input and must not post
    // it again.
    for (int i = 0; i < 3; ++i)
      WindowsConsole->process();
  }
  EXPECT_EQ(gPosted, std::vector<std::string>{"last"});
}

TEST_F(WindowConsole, EnableScriptFunctionReadsABool)
{
  // Finds the script function by walking the linked list of registrations; dStrcmp gives nonzero
  // while the names differ.
  const ConsoleRegistration *reg = ConsoleRegistration::first;
  while (reg && dStrcmp(reg->funcName, "enableWinConsole"))
    reg = reg->next;
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->className, nullptr);
  // The count includes the function name in argv[0], so 2 means exactly one argument.
  EXPECT_EQ(reg->mina, 2);
  EXPECT_EQ(reg->maxa, 2);
  EXPECT_STREQ(reg->usage, "");
  ASSERT_NE(reg->vc, nullptr);

  // Enabling the window draws a prompt, which goes into the pipe and not into the test's own
  // output.
  StdioPipes pipes;
  const char *on[] = {"enableWinConsole", "true"};
  reg->vc(nullptr, 2, on);
  EXPECT_TRUE(WindowsConsole->isEnabled());
  const char *off[] = {"enableWinConsole", "0"};
  reg->vc(nullptr, 2, off);
  EXPECT_FALSE(WindowsConsole->isEnabled());
}
