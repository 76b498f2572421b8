// The debugger's life cycle, its sockets, the reading of command lines, the
// interpreter's hooks and the break loop. The commands and the breakpoint
// records are in telnetDebuggerCommands.cpp.
#include "console/remote/telnetDebugger.h"
#include "console/remote/remoteAccess.h"

#include "console/interpreter/codeBlock.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"
#include "platform/platformNet.h"

TelnetDebugger *TelDebugger = nullptr;

namespace {
// How long a break sleeps between polls of the socket, and the wait for a
// client in setDebugParameters.
const U32 kPollIntervalMs = 10;

void hookPushStackFrame()
{
  if (TelDebugger)
    TelDebugger->pushStackFrame();
}
void hookPopStackFrame()
{
  if (TelDebugger)
    TelDebugger->popStackFrame();
}
void hookExecutionStopped(CodeBlock *code, U32 line)
{
  if (TelDebugger)
    TelDebugger->executionStopped(code, line);
}
void hookAddAllBreakpoints(CodeBlock *code)
{
  if (TelDebugger)
    TelDebugger->addAllBreakpoints(code);
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
} // namespace

void TelnetDebugger::create()
{
  if (!TelDebugger)
    TelDebugger = new TelnetDebugger;
}

void TelnetDebugger::destroy()
{
  delete TelDebugger;
  TelDebugger = nullptr;
}

TelnetDebugger::TelnetDebugger()
{
  Con::addConsumer(debuggerConsumer);
  ScriptDebuggerHooks hooks;
  hooks.pushStackFrame = hookPushStackFrame;
  hooks.popStackFrame = hookPopStackFrame;
  hooks.executionStopped = hookExecutionStopped;
  hooks.addAllBreakpoints = hookAddAllBreakpoints;
  setScriptDebuggerHooks(hooks);
  Con::evaluateFormatted("$dbgVersion = %d;", static_cast<S32>(Version));
}

TelnetDebugger::~TelnetDebugger()
{
  Con::removeConsumer(debuggerConsumer);
  setScriptDebuggerHooks(ScriptDebuggerHooks());
  closeListenSocket();
  disconnect();
}

void TelnetDebugger::closeListenSocket()
{
  if (mListenSocket != -1)
    Net::closeSocket(mListenSocket);
  mListenSocket = -1;
}

void TelnetDebugger::setDebugParameters(S32 port, const char *password, bool waitForClient)
{
  closeListenSocket();
  mListenPort = port;
  if (mListenPort != -1 && mListenPort != 0) {
    mListenSocket = RemoteConsole::openListenSocket(mListenPort, "Debugger");
  }
  dStrncpy(mDebuggerPassword, password ? password : "", PasswordLength);
  mDebuggerPassword[PasswordLength] = 0;
  mWaitForClient = waitForClient;

  // No client can come while nothing listens, so there is nothing to wait for.
  while (mWaitForClient && mState != Connected && mListenSocket != -1) {
    process();
    if (mState != Connected)
      Platform::sleep(kPollIntervalMs);
  }
}

// ---- output and the client socket ------------------------------------------------

void TelnetDebugger::debuggerConsumer(ConsoleLogEntry::Level, const char *line)
{
  // Only a client that gave the password sees the console.
  if (!TelDebugger || (TelDebugger->mState != Initialize && TelDebugger->mState != Connected))
    return;
  TelDebugger->sendText("COUT ");
  TelDebugger->sendText(line);
  TelDebugger->sendText("\r\n");
}

void TelnetDebugger::sendText(const char *text)
{
  if (mDebugSocket != -1)
    Net::send(mDebugSocket, reinterpret_cast<const U8 *>(text), static_cast<S32>(dStrlen(text)));
}

void TelnetDebugger::process()
{
  if (mListenSocket != -1) {
    NetAddress address;
    S32 socket = Net::accept(mListenSocket, &address);
    if (socket != -1) {
      if (mDebugSocket == -1) {
        Con::printf("Debugger connection from %i.%i.%i.%i", address.netNum[0], address.netNum[1],
                    address.netNum[2], address.netNum[3]);
        mDebugSocket = socket;
        Net::setBlocking(mDebugSocket, false);
        mState = PasswordTry;
        mCurPos = 0;
      } else {
        Net::closeSocket(socket);
      }
    }
  }
  if (mDebugSocket != -1)
    checkDebugRecv();
}

void TelnetDebugger::disconnect()
{
  if (mDebugSocket != -1)
    Net::closeSocket(mDebugSocket);
  mDebugSocket = -1;
  if (mBreakOnNextStatement)
    setBreakOnNextStatement(false);
  removeAllBreakpoints();
  mState = NotConnected;
  mProgramPaused = false;
  mCurPos = 0;
}

void TelnetDebugger::checkDebugRecv()
{
  for (;;) {
    U32 skip = 0;
    while (skip < mCurPos && (mLineBuffer[skip] == 0 || isLineEnd(mLineBuffer[skip])))
      skip++;
    if (skip) {
      dMemmove(mLineBuffer, mLineBuffer + skip, mCurPos - skip);
      mCurPos -= skip;
    }

    U32 end = 0;
    for (; end < mCurPos && !isLineEnd(mLineBuffer[end]); ++end)
      if (!mLineBuffer[end])
        mLineBuffer[end] = '_';
    if (end < mCurPos) {
      // The line leaves the buffer before it runs: running it may break and
      // read further lines in here.
      char line[MaxCommandSize + 1];
      dMemcpy(line, mLineBuffer, end);
      line[end] = '\n';
      line[end + 1] = 0;
      dMemmove(mLineBuffer, mLineBuffer + end + 1, mCurPos - end - 1);
      mCurPos -= end + 1;
      processLineBuffer(line);
      if (mDebugSocket == -1)
        return;
      continue;
    }

    if (mCurPos >= MaxCommandSize) {
      disconnect();
      return;
    }
    S32 received = 0;
    NetError error = Net::recv(mDebugSocket, reinterpret_cast<U8 *>(mLineBuffer + mCurPos),
                               static_cast<S32>(MaxCommandSize - mCurPos), &received);
    if (error == Net::WouldBlock)
      return;
    if (error != Net::Ok || received <= 0) {
      disconnect();
      return;
    }
    mCurPos += static_cast<U32>(received);
  }
}

// ---- the interpreter's hooks ------------------------------------------------------

void TelnetDebugger::pushStackFrame()
{
  if (mState != Connected)
    return;
  S32 frames = gEvalState.stack.size();
  // Stepping over a call: its statements do not break.
  if (mBreakOnNextStatement && mStackPopBreakIndex >= 0 && mStackPopBreakIndex < frames)
    setBreakOnNextStatement(false);
}

void TelnetDebugger::popStackFrame()
{
  if (mState != Connected)
    return;
  S32 frames = gEvalState.stack.size();
  // Back at the level where stepping started.
  if (mStackPopBreakIndex >= 0 && mStackPopBreakIndex >= frames - 1)
    setBreakOnNextStatement(true);
}

void TelnetDebugger::executionStopped(CodeBlock *code, U32 lineNumber)
{
  // Code run during a break (evaluations, conditions) does not break.
  if (mProgramPaused)
    return;
  if (mBreakOnNextStatement) {
    setBreakOnNextStatement(false);
    breakProcess();
    return;
  }
  Breakpoint **link = findBreakpoint(code->name, lineNumber);
  if (!link)
    return;
  Breakpoint *bp = *link;

  mProgramPaused = true;
  // A condition that does not compile leaves the result false.
  Con::setVariable("$Debug::result", "0");
  Con::evaluateFormatted("$Debug::result = %s;", bp->testExpression);
  bool hit = Con::getBoolVariable("$Debug::result");
  mProgramPaused = false;
  if (!hit)
    return;
  if (++bp->curCount < bp->passCount)
    return;
  bp->curCount = 0;
  if (bp->clearOnHit)
    removeBreakpoint(code->name, lineNumber);
  breakProcess();
}

void TelnetDebugger::breakProcess()
{
  sendBreak();
  mProgramPaused = true;
  while (mProgramPaused) {
    checkDebugRecv();
    if (mDebugSocket == -1) {
      // The client went away: run on without breakpoints.
      mProgramPaused = false;
      removeAllBreakpoints();
      break;
    }
    if (mProgramPaused)
      Platform::sleep(kPollIntervalMs);
  }
}

// ---- script functions -----------------------------------------------------------

ConsoleFunction(dbgSetParameters, void, 3, 4, "")
{
  if (TelDebugger)
    TelDebugger->setDebugParameters(dAtoi(argv[1]), argv[2], argc > 3 && dAtob(argv[3]));
}

ConsoleFunction(dbgIsConnected, bool, 1, 1, "") { return TelDebugger && TelDebugger->isConnected(); }

ConsoleFunction(dbgDisconnect, void, 1, 1, "")
{
  if (TelDebugger)
    TelDebugger->disconnect();
}
