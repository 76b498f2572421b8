// The script debugger: one remote client connects over TCP, gives the
// password and then sets conditional breakpoints, steps, reads the call stack,
// evaluates expressions in any frame and receives the console output.
//
// Breakpoints are Break opcodes put into the code blocks; the interpreter
// calls executionStopped there, and a break holds the main thread in a loop
// that polls the debugger socket until the client lets the script run on.
//
// An empty password admits nobody; the listener is bound to 127.0.0.1
// unless $Pref::Net::BindAddress names another address. Every command field
// is bounded and a line that does not parse is refused. Main thread only.
#pragma once

#include "console/core/console.h"
#include "platform/types.h"

class CodeBlock;

class TelnetDebugger {
public:
  enum {
    PasswordLength = 32,
    MaxCommandSize = 2048, // the receive buffer; a longer line ends the session
    MaxFileNameSize = 1024,
    MaxTagSize = 256,
    Version = 2, // $dbgVersion
  };

  enum State {
    NotConnected = 0,
    PasswordTry = 1,
    Initialize = 2, // connected, held before the first run command
    Connected = 3,  // running under the debugger
  };

  // Make or delete the one instance. Making it registers the console consumer
  // and the interpreter's hooks and sets $dbgVersion; deleting removes them
  // and closes both sockets.
  static void create();
  static void destroy();

  TelnetDebugger(const TelnetDebugger &) = delete;
  TelnetDebugger &operator=(const TelnetDebugger &) = delete;

  // Listens on the port (none for -1 or 0) and takes the password. With the
  // wait flag it returns only once a client has logged in and sent CONTINUE
  // or STEPIN (or at once when nothing listens).
  void setDebugParameters(S32 port, const char *password, bool waitForClient);
  // Once per main-loop round: accepts a client, reads and runs its commands.
  void process();
  // Closes the client's socket, removes every breakpoint, runs on.
  void disconnect();

  S32 getState() const { return mState; }
  bool isConnected() const { return mState == Connected; }
  bool isListening() const { return mListenSocket != -1; }
  bool isPaused() const { return mProgramPaused; }
  U32 getBreakpointCount() const;

  // ---- what the interpreter and the code blocks call -------------------------
  // A Break opcode was reached at that line of the block.
  virtual void executionStopped(CodeBlock *code, U32 lineNumber);
  // A run with a new call frame starts / ends.
  void pushStackFrame();
  void popStackFrame();
  // A block with a file name got its break list.
  void addAllBreakpoints(CodeBlock *code);

protected:
  TelnetDebugger();
  virtual ~TelnetDebugger();

private:
  // The file is held by name: its block is looked up when needed, since a
  // block goes away whenever its file is loaded again.
  struct Breakpoint {
    StringTableEntry fileName;
    U32 lineNumber;
    S32 passCount;
    S32 curCount;
    bool clearOnHit;
    char *testExpression;
    Breakpoint *next;
  };

  static void debuggerConsumer(ConsoleLogEntry::Level level, const char *line);
  void sendText(const char *text);
  void closeListenSocket();

  void checkDebugRecv();
  void processLineBuffer(const char *line);
  bool runCommand(const char *line);
  void checkPassword(const char *line);

  void breakProcess();
  void sendBreak();
  void evaluateExpression(const char *tag, S32 frame, const char *expression);
  void sendFileList();
  void sendBreakList(const char *fileName);

  void setBreakOnNextStatement(bool enabled);
  void addBreakpoint(const char *fileName, S32 line, bool clearOnHit, S32 passCount, const char *condition);
  // Moves the breakpoint to the block's first breakable line at or after
  // its own (telling the client) or refuses it; false when refused.
  bool placeBreakpoint(Breakpoint *bp, CodeBlock *code, U32 requestedLine);
  void removeBreakpoint(StringTableEntry fileName, U32 line);
  void removeAllBreakpoints();
  Breakpoint **findBreakpoint(StringTableEntry fileName, U32 line);

  S32 mListenPort = 0;
  S32 mListenSocket = -1;
  S32 mDebugSocket = -1;
  char mDebuggerPassword[PasswordLength + 1] = {};
  S32 mState = NotConnected;
  char mLineBuffer[MaxCommandSize];
  U32 mCurPos = 0;
  bool mWaitForClient = false;
  Breakpoint *mBreakpoints = nullptr;
  bool mProgramPaused = false;
  bool mBreakOnNextStatement = false;
  S32 mStackPopBreakIndex = -1;
};

extern TelnetDebugger *TelDebugger;
