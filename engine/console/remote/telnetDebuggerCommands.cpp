// The debugger's command lines, its replies and its breakpoint records.
//
// A command line is a word and blank-separated fields, looked up in a table
// of words, field kinds and handlers; the last field of CEVAL, BRKVARSET,
// BRKSET and EVAL takes the rest of the line. Every field has a bound, and a
// line whose fields are missing, too long or malformed is refused like an
// unknown command.
#include "console/interpreter/codeBlock.h"
#include "console/core/consoleInternal.h"
#include "console/remote/remoteAccess.h"
#include "console/remote/telnetDebugger.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"

namespace {

const char kInvalidCommand[] = "DBGERR Invalid command!\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the fields of one line (which ends with '\n').
class CommandFields {
public:
  explicit CommandFields(const char *line) : mAt(line) {}

  // A run of non-blank characters; false when there is none or it does not
  // fit in size bytes.
  bool word(char *out, U32 size)
  {
    skipBlanks();
    U32 len = 0;
    while (mAt[len] && !isBlank(mAt[len]) && mAt[len] != '\n')
      len++;
    if (!len || len >= size)
      return false;
    dMemcpy(out, mAt, len);
    out[len] = 0;
    mAt += len;
    return true;
  }

  // A decimal integer with an optional sign that fits in 32 bits.
  bool number(S32 &out)
  {
    char text[16];
    if (!word(text, sizeof(text)))
      return false;
    const char *p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
      p++;
    if (!*p)
      return false;
    S64 value = 0;
    for (; *p; ++p) {
      if (*p < '0' || *p > '9')
        return false;
      value = value * 10 + (*p - '0');
      if (value > S64(0x80000000))
        return false;
    }
    value = negative ? -value : value;
    if (value > S64(0x7FFFFFFF))
      return false;
    out = static_cast<S32>(value);
    return true;
  }

  // Everything after the blanks up to the line end; false when empty.
  bool rest(char *out, U32 size)
  {
    skipBlanks();
    U32 len = 0;
    while (mAt[len] && mAt[len] != '\n')
      len++;
    if (!len || len >= size)
      return false;
    dMemcpy(out, mAt, len);
    out[len] = 0;
    mAt += len;
    return true;
  }

  bool atEnd()
  {
    skipBlanks();
    return !*mAt || *mAt == '\n';
  }

private:
  void skipBlanks()
  {
    while (isBlank(*mAt))
      mAt++;
  }

  const char *mAt;
};

// A reply built up piece by piece, any length.
class Reply {
public:
  void add(const char *text)
  {
    dsize_t len = dStrlen(text);
    U32 at = static_cast<U32>(mText.size());
    mText.setSize(at + static_cast<U32>(len));
    dMemcpy(mText.address() + at, text, len);
  }
  void addf(const char *format, ...) __attribute__((format(printf, 2, 3)))
  {
    char piece[64];
    va_list args;
    va_start(args, format);
    dVsprintf(piece, sizeof(piece), format, args);
    va_end(args);
    add(piece);
  }
  const char *text()
  {
    mText.push_back(0);
    mText.pop_back();
    return mText.address();
  }

private:
  Vector<char> mText;
};

// The fields of one command line, read by the kinds its table entry lists:
// 'f' a file name, 't' a tag or variable name, 'w' a short word, 'n' a
// number, 'r' the rest of the line. A line whose last field is not 'r' must
// end after it.
struct CommandArgs {
  static constexpr U32 MaxFields = 5;
  const char *text[MaxFields] = {};
  S32 number[MaxFields] = {};

  bool read(CommandFields &fields, const char *kinds)
  {
    char *out = mStore;
    for (U32 i = 0; kinds[i]; ++i) {
      if (kinds[i] == 'n') {
        if (!fields.number(number[i]))
          return false;
        continue;
      }
      U32 room = static_cast<U32>(mStore + sizeof(mStore) - out);
      U32 size = room < fieldSize(kinds[i]) ? room : fieldSize(kinds[i]);
      if (!(kinds[i] == 'r' ? fields.rest(out, size) : fields.word(out, size)))
        return false;
      text[i] = out;
      out += dStrlen(out) + 1;
    }
    return kinds[dStrlen(kinds) - 1] == 'r' || fields.atEnd();
  }

private:
  static U32 fieldSize(char kind)
  {
    switch (kind) {
    case 'f': return TelnetDebugger::MaxFileNameSize;
    case 't': return TelnetDebugger::MaxTagSize;
    case 'r': return TelnetDebugger::MaxCommandSize;
    default: return 16;
    }
  }

  // The texts, one after another; together they are shorter than the line.
  char mStore[TelnetDebugger::MaxCommandSize + MaxFields];
};

// A command word, the kinds of its fields (their count is the length) and
// what it does.
struct Command {
  const char *word;
  const char *fields;
  void (*run)(TelnetDebugger &debugger, const CommandArgs &args);
};

// The scope of a frame as the call stack shows it: the package of the
// namespace's parent, the namespace and the function, each with "::".
void addFrameScope(Reply &reply, VariableDictionary *frame)
{
  Namespace *ns = frame->scopeNamespace;
  if (ns && ns->mParent && ns->mParent->mPackage && ns->mParent->mPackage[0]) {
    reply.add(ns->mParent->mPackage);
    reply.add("::");
  }
  if (ns && ns->mName && ns->mName[0]) {
    reply.add(ns->mName);
    reply.add("::");
  }
  reply.add(frame->scopeName && frame->scopeName[0] ? frame->scopeName : "<none>");
}

} // namespace

// ---- commands ------------------------------------------------------------------

void TelnetDebugger::processLineBuffer(const char *line)
{
  if (mState == PasswordTry) {
    checkPassword(line);
    return;
  }
  if (!runCommand(line))
    sendText(kInvalidCommand);
}

void TelnetDebugger::checkPassword(const char *line)
{
  dsize_t len = dStrlen(line) - 1; // without the '\n'
  // An empty password admits nobody.
  if (mDebuggerPassword[0] && len == dStrlen(mDebuggerPassword) && !dStrncmp(line, mDebuggerPassword, len)) {
    sendText("PASS Connected.\r\n");
    mState = mWaitForClient ? Initialize : Connected;
    return;
  }
  sendText("PASS WrongPassword.\r\n");
  disconnect();
}

bool TelnetDebugger::runCommand(const char *line)
{
  // The command word starts the line; a command without fields is the whole
  // line.
  if (isBlank(line[0]))
    return false;
  CommandFields fields(line);
  char word[16];
  if (!fields.word(word, sizeof(word)))
    return false;

  // The handlers are written here to reach the debugger's state.
  static const Command kCommands[] = {
    {"CEVAL", "r", [](TelnetDebugger &, const CommandArgs &a) { RemoteConsole::postConsoleLine(a.text[0]); }},
    // variable count condition: not kept, only answered
    {"BRKVARSET", "tnr", [](TelnetDebugger &d, const CommandArgs &) { d.sendText("addVariableBreakpoint\r\n"); }},
    {"BRKVARCLR", "t", [](TelnetDebugger &d, const CommandArgs &) { d.sendText("removeVariableBreakpoint\r\n"); }},
    // file line clear passCount condition
    {"BRKSET", "fnwnr",
     [](TelnetDebugger &d, const CommandArgs &a) {
       d.addBreakpoint(a.text[0], a.number[1], dAtob(a.text[2]), a.number[3], a.text[4]);
     }},
    {"BRKCLR", "fn",
     [](TelnetDebugger &d, const CommandArgs &a) {
       d.removeBreakpoint(StringTable->insert(a.text[0]), static_cast<U32>(a.number[1]));
     }},
    // tag frame expression
    {"EVAL", "tnr", [](TelnetDebugger &d, const CommandArgs &a) { d.evaluateExpression(a.text[0], a.number[1], a.text[2]); }},
    {"BREAKLIST", "f", [](TelnetDebugger &d, const CommandArgs &a) { d.sendBreakList(a.text[0]); }},
    {"BRKCLRALL", "", [](TelnetDebugger &d, const CommandArgs &) { d.removeAllBreakpoints(); }},
    {"BRKNEXT", "",
     [](TelnetDebugger &d, const CommandArgs &) {
       if (d.mState == Connected && !d.mProgramPaused)
         d.setBreakOnNextStatement(true);
     }},
    {"CONTINUE", "",
     [](TelnetDebugger &d, const CommandArgs &) {
       if (d.mState == Initialize) {
         d.mState = Connected;
         return;
       }
       if (d.mBreakOnNextStatement)
         d.setBreakOnNextStatement(false);
       d.mStackPopBreakIndex = -1;
       d.mProgramPaused = false;
       d.sendText("RUNNING\r\n");
     }},
    {"STEPIN", "",
     [](TelnetDebugger &d, const CommandArgs &) {
       d.setBreakOnNextStatement(true);
       d.mStackPopBreakIndex = -1;
       d.mProgramPaused = false;
       if (d.mState == Initialize)
         d.mState = Connected;
       else
         d.sendText("RUNNING\r\n");
     }},
    {"STEPOVER", "",
     [](TelnetDebugger &d, const CommandArgs &) {
       if (d.mState != Connected)
         return;
       d.setBreakOnNextStatement(true);
       d.mStackPopBreakIndex = gEvalState.stack.size();
       d.mProgramPaused = false;
       d.sendText("RUNNING\r\n");
     }},
    {"STEPOUT", "",
     [](TelnetDebugger &d, const CommandArgs &) {
       if (d.mState != Connected)
         return;
       if (d.mBreakOnNextStatement)
         d.setBreakOnNextStatement(false);
       S32 frames = gEvalState.stack.size();
       d.mStackPopBreakIndex = frames == 1 ? -1 : frames - 1;
       d.mProgramPaused = false;
       d.sendText("RUNNING\r\n");
     }},
    {"FILELIST", "", [](TelnetDebugger &d, const CommandArgs &) { d.sendFileList(); }},
  };

  for (const Command &command : kCommands) {
    if (dStrcmp(word, command.word))
      continue;
    CommandArgs args;
    bool ok = command.fields[0] ? args.read(fields, command.fields) : !dStrcmp(line + dStrlen(word), "\n");
    if (ok)
      command.run(*this, args);
    return ok;
  }
  return false;
}

// ---- replies ---------------------------------------------------------------------

void TelnetDebugger::sendBreak()
{
  Reply reply;
  reply.add("BREAK");
  for (S32 i = gEvalState.stack.size() - 1; i >= 0; --i) {
    VariableDictionary *frame = gEvalState.stack[static_cast<U32>(i)];
    CodeBlock *code = frame->code;
    U32 line = 0, instruction;
    if (code)
      code->findBreakLine(frame->ip, line, instruction);
    reply.add(" ");
    reply.add(code && code->name && code->name[0] ? code->name : "<none>");
    reply.addf(" %d ", static_cast<S32>(line));
    addFrameScope(reply, frame);
  }
  reply.add("\r\n");
  sendText(reply.text());
}

void TelnetDebugger::evaluateExpression(const char *tag, S32 frame, const char *expression)
{
  S32 frames = gEvalState.stack.size();
  if (frame > frames - 1)
    frame = frames - 1;
  if (frame < 0)
    frame = 0;

  Reply script;
  script.add("return ");
  script.add(expression);
  script.add(";");
  CodeBlock *block = new CodeBlock;
  const char *result = block->compileExec(nullptr, script.text(), false, frame);

  Reply reply;
  reply.add("EVALOUT ");
  reply.add(tag);
  reply.add(" ");
  reply.add(result && result[0] ? result : "\"\"");
  reply.add("\r\n");
  sendText(reply.text());
}

void TelnetDebugger::sendFileList()
{
  Reply reply;
  reply.add("FILELISTOUT ");
  bool first = true;
  for (CodeBlock *walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile) {
    if (!first)
      reply.add(" ");
    reply.add(walk->name);
    first = false;
  }
  reply.add("\r\n");
  sendText(reply.text());
}

void TelnetDebugger::sendBreakList(const char *fileName)
{
  CodeBlock *code = CodeBlock::find(StringTable->insert(fileName));
  if (!code) {
    sendText("DBGERR No such file!\r\n");
    return;
  }
  U32 pairs = code->breakListSize / 2;
  Reply reply;
  reply.add("BREAKLISTOUT ");
  reply.add(fileName);
  reply.addf(" %d", static_cast<S32>(pairs));
  for (U32 i = 0; i < pairs; ++i)
    reply.addf(" %d %d", static_cast<S32>(code->breakList[i * 2]), static_cast<S32>(code->breakList[i * 2 + 1]));
  reply.add("\r\n");
  sendText(reply.text());
}

// ---- breakpoints -----------------------------------------------------------------

U32 TelnetDebugger::getBreakpointCount() const
{
  U32 count = 0;
  for (Breakpoint *walk = mBreakpoints; walk; walk = walk->next)
    count++;
  return count;
}

TelnetDebugger::Breakpoint **TelnetDebugger::findBreakpoint(StringTableEntry fileName, U32 line)
{
  for (Breakpoint **walk = &mBreakpoints; *walk; walk = &(*walk)->next)
    if ((*walk)->fileName == fileName && (*walk)->lineNumber == line)
      return walk;
  return nullptr;
}

void TelnetDebugger::setBreakOnNextStatement(bool enabled)
{
  for (CodeBlock *walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile) {
    if (enabled)
      walk->setAllBreaks();
    else
      walk->clearAllBreaks();
  }
  if (!enabled) {
    for (Breakpoint *bp = mBreakpoints; bp; bp = bp->next)
      if (CodeBlock *code = CodeBlock::find(bp->fileName))
        code->setBreakpoint(bp->lineNumber);
  }
  mBreakOnNextStatement = enabled;
}

bool TelnetDebugger::placeBreakpoint(Breakpoint *bp, CodeBlock *code, U32 requestedLine)
{
  char reply[MaxFileNameSize + 64];
  U32 line = code->findFirstBreakLine(requestedLine);
  if (!line || (line != requestedLine && findBreakpoint(bp->fileName, line))) {
    dSprintf(reply, sizeof(reply), "BRKCLR %s %d\r\n", bp->fileName, static_cast<S32>(requestedLine));
    sendText(reply);
    return false;
  }
  if (line != requestedLine) {
    dSprintf(reply, sizeof(reply), "BRKMOV %s %d %d\r\n", bp->fileName, static_cast<S32>(requestedLine),
             static_cast<S32>(line));
    sendText(reply);
  }
  bp->lineNumber = line;
  code->setBreakpoint(line);
  return true;
}

void TelnetDebugger::addBreakpoint(const char *fileName, S32 line, bool clearOnHit, S32 passCount,
                                   const char *condition)
{
  StringTableEntry name = StringTable->insert(fileName);
  U32 lineNumber = static_cast<U32>(line < 0 ? 0 : line);
  if (Breakpoint **existing = findBreakpoint(name, lineNumber)) {
    Breakpoint *bp = *existing;
    dFree(bp->testExpression);
    bp->testExpression = dStrdup(condition);
    bp->passCount = passCount;
    bp->clearOnHit = clearOnHit;
    bp->curCount = 0;
    return;
  }

  Breakpoint *bp = new Breakpoint{name, lineNumber, passCount, 0, clearOnHit, nullptr, nullptr};
  CodeBlock *code = CodeBlock::find(name);
  if (code && !placeBreakpoint(bp, code, lineNumber)) {
    delete bp;
    return;
  }
  bp->testExpression = dStrdup(condition);
  bp->next = mBreakpoints;
  mBreakpoints = bp;
}

void TelnetDebugger::addAllBreakpoints(CodeBlock *code)
{
  if (mState == NotConnected)
    return;
  for (Breakpoint **walk = &mBreakpoints; *walk;) {
    Breakpoint *bp = *walk;
    if (bp->fileName == code->name && !placeBreakpoint(bp, code, bp->lineNumber)) {
      *walk = bp->next;
      dFree(bp->testExpression);
      delete bp;
      continue;
    }
    walk = &bp->next;
  }
  if (mBreakOnNextStatement)
    code->setAllBreaks();
}

void TelnetDebugger::removeBreakpoint(StringTableEntry fileName, U32 line)
{
  Breakpoint **link = findBreakpoint(fileName, line);
  if (!link)
    return;
  Breakpoint *bp = *link;
  *link = bp->next;
  if (CodeBlock *code = CodeBlock::find(bp->fileName))
    code->clearBreakpoint(bp->lineNumber);
  dFree(bp->testExpression);
  delete bp;
}

void TelnetDebugger::removeAllBreakpoints()
{
  while (mBreakpoints) {
    Breakpoint *bp = mBreakpoints;
    mBreakpoints = bp->next;
    if (CodeBlock *code = CodeBlock::find(bp->fileName))
      code->clearBreakpoint(bp->lineNumber);
    dFree(bp->testExpression);
    delete bp;
  }
}
