// CodeBlock: one compiled script unit (a script file or one evaluated text):
// its code words, the two string blocks and float tables (global ones for
// top-level code, function ones for function bodies) and the line-break
// pairs. The console reaches the compiler and the interpreter only through
// this class: Con::evaluate calls compileExec, namespace entries of script
// functions call exec and hold counted references.
//
// Compiled files (".dso", version 36, little-endian, no signature): the
// version, the four constant tables, the code size and line-break pair count,
// the code words (a byte below 255, or 255 and a U32), the pairs and the
// identifier table that patches interned names into the code on loading.
#pragma once

#include "console/compiler/compilerOpcodes.h"
#include "platform/types.h"

class Namespace;
class NamespaceEntry;
class SimObject;
class Stream;
struct ConsoleParser;

class CodeBlock {
public:
  enum { Version = 36 };

  // Interned file name; null for an evaluated text without one.
  StringTableEntry name = nullptr;
  // Interned text of name up to its first "/"; the empty name when none.
  StringTableEntry modPath = nullptr;

  char *globalStrings = nullptr;
  char *functionStrings = nullptr;
  U32 globalStringsSize = 0;
  U32 functionStringsSize = 0;
  F64 *globalFloats = nullptr;
  F64 *functionFloats = nullptr;
  U32 globalFloatsCount = 0;
  U32 functionFloatsCount = 0;

  CodeWord *code = nullptr;
  U32 codeSize = 0;
  U32 refCount = 0;

  // (line, code position) pairs in emission order. Once the break list is
  // built each line word holds (line << 8) | the opcode at that position.
  U32 *lineBreakPairs = nullptr;
  U32 lineBreakPairCount = 0;
  bool breakListBuilt = false;
  // Gap, run, gap, run, ... of breakable lines.
  U32 *breakList = nullptr;
  U32 breakListSize = 0;

  CodeBlock *nextFile = nullptr;

  CodeBlock() = default;
  ~CodeBlock();
  CodeBlock(const CodeBlock &) = delete;
  CodeBlock &operator=(const CodeBlock &) = delete;

  static CodeBlock *smCurrentCodeBlock;
  static CodeBlock *smCodeBlockList;
  static ConsoleParser *smCurrentParser;

  static CodeBlock *getCurrentBlock() { return smCurrentCodeBlock; }
  static CodeBlock *getCodeBlockList() { return smCodeBlockList; }
  static StringTableEntry getCurrentCodeBlockName();
  // The loaded block of that interned name, or null.
  static CodeBlock *find(StringTableEntry name);

  // Blocks loaded while this holds keep the plain instruction form (no
  // translation into joined instructions). It starts as the environment
  // variable KV_SCRIPT_PLAIN (set and not "0"); tests may change it.
  static bool plainForm();
  static void setPlainForm(bool plain);

  void incRefCount();
  // Frees the block when the last reference goes.
  void decRefCount();

  // Compiles the script to the compiled file at outputPath. Runs nothing and
  // keeps no code; false on a syntax error or an unwritable path.
  bool compile(const char *outputPath, StringTableEntry fileName, const char *script);
  // Loads a compiled file whose version word the caller has read and checked.
  // A short or damaged file gives a console error and false; the block then
  // holds no code and must not be run (the caller deletes it).
  bool read(StringTableEntry fileName, Stream &stream);

  // Compiles the text into this block and runs it from the start. A negative
  // frame selector runs it in a fresh call frame; n >= 0 shares the locals of
  // the frame n levels below the innermost.
  const char *compileExec(StringTableEntry fileName, const char *script, bool noCalls, S32 setFrame = -1);
  // The interpreter entry: runs code from ip, as the function functionName
  // (an interned name) of namespace thisNamespace when argv is given.
  // Tests: while counts is set, each joined instruction run adds one to
  // counts[opcode - Op::Count] (XOp::End - Op::Count entries); null stops.
  static void countJoinedForms(U32 *counts);
  const char *exec(U32 ip, const char *functionName, Namespace *thisNamespace, U32 argc, const char **argv,
                   bool noCalls, StringTableEntry packageName, S32 setFrame = -1);

  // "%s (%d)": the file name (or "<input>") and the line of the position, in
  // a shared 256-byte buffer.
  const char *getFileLine(U32 ip);
  // "var a, var b" for the parameters of the function whose FuncDecl
  // operands start at functionOffset.
  void getFunctionArgs(char buffer[1024], U32 functionOffset);

  // ---- breakpoints -----------------------------------------------------------
  bool setBreakpoint(U32 lineNumber);
  void clearBreakpoint(U32 lineNumber);
  void setAllBreaks();
  void clearAllBreaks();
  // The line of the first pair (in pair order) at or after the line, else 0.
  U32 findFirstBreakLine(U32 lineNumber);
  // The line and saved opcode of the pair at or before the position; line 0
  // and Invalid outside the pairs.
  void findBreakLine(U32 ip, U32 &line, U32 &instruction);
  void calcBreakList();

  // A call site's cached lookup (see the interpreter).
  struct CallSite {
    enum { MaxObjectText = 19 };
    StringTableEntry nsName;
    NamespaceEntry *entry;
    // The entry where it is a script function with code whose parameters are
    // plain (see the interpreter), else null; set with entry.
    NamespaceEntry *script;
    U32 sequence;
    CallSite *next;
    // Method and parent calls: the namespace the entry was looked up in.
    Namespace *ns;
    // Method calls: the object the text found, under the sim's dictionary
    // sequence objectSequence.
    SimObject *object;
    U32 objectSequence;
    char objectText[MaxObjectText + 1];
    // The interned name whose text objectText is, where a call pushed it so.
    StringTableEntry objectIdent;
  };
  CallSite *newCallSite();

  // A call whose arguments are all pushed by single joined instructions (see
  // the interpreter's DirectCall forms), made by the translation.
  struct DirectCall {
    enum { MaxArgs = 6 };
    U32 call;  // the call instruction's position
    U32 count; // its arguments
    U32 frameOp; // the frame form the instruction holding this record was
    // Each argument's push: its form without the frame, and the position of
    // the operands that form reads.
    U32 kinds[MaxArgs];
    U32 operands[MaxArgs];
    DirectCall *next;
    // The call's script entry and name as the interpreter took them from
    // its resolved site, under the namespace cache sequence scriptSequence
    // (0 for none); a method call's object, found under the sim's dictionary
    // sequence objectSequence, and the namespace the entry was found in.
    NamespaceEntry *script;
    StringTableEntry fnName;
    U32 scriptSequence;
    U32 objectSequence;
    SimObject *object;
    Namespace *objectNamespace;
    // Of script's code, taken with it: its first instruction past its
    // parameters, their names, and the slots its body uses past the
    // arguments (AnyCount where their count is not the parameters').
    enum : U32 { AnyCount = ~0u };
    U32 bodyStart;
    U32 slotsPast;
    const CodeWord *paramNames;
    // A first argument of a local with a whole step: the local's slot
    // (otherwise the never filled last one) and the step.
    U32 stepSlot;
    S32 step;
  };
  DirectCall *newDirectCall();

private:
  CallSite *mCallSites = nullptr;
  DirectCall *mDirectCalls = nullptr;

  void addToCodeList();
  void removeFromCodeList();
  void setName(StringTableEntry fileName);
  void freeTables();
  // Puts the code into its in-memory form (codeBlockTranslate.cpp); before
  // the break list is built.
  void translate();
  // Takes the tables, code and pairs the compiler generated, which leaves
  // the compiler's empty. False when the emitting pass disagreed with the
  // measured size.
  bool takeGenerated();
};

// What the script debugger asks of the interpreter; unset hooks are no
// debugger. The debugger fills them in when it starts.
struct ScriptDebuggerHooks {
  // A run's call frame starts / ends (top-level runs with a fresh frame and
  // function calls).
  void (*pushStackFrame)() = nullptr;
  void (*popStackFrame)() = nullptr;
  // A Break instruction was reached at that line.
  void (*executionStopped)(CodeBlock *code, U32 lineNumber) = nullptr;
  // A block with a file name got its break list: re-apply its breakpoints.
  void (*addAllBreakpoints)(CodeBlock *code) = nullptr;
};
void setScriptDebuggerHooks(const ScriptDebuggerHooks &hooks);
const ScriptDebuggerHooks &getScriptDebuggerHooks();
