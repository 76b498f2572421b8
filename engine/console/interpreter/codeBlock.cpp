// Code block life cycle: the list of loaded blocks, reference counts,
// compiling for immediate execution, positions and breakpoints.
#include "console/interpreter/codeBlock.h"
#include "console/interpreter/compiledEval.h"

#include "console/compiler/ast.h"
#include "console/compiler/compiler.h"
#include "console/core/console.h"
#include "console/compiler/consoleParser.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/hookList.h"

CodeBlock *CodeBlock::smCurrentCodeBlock = nullptr;
CodeBlock *CodeBlock::smCodeBlockList = nullptr;
ConsoleParser *CodeBlock::smCurrentParser = nullptr;

namespace {
char gPositionText[256];
ScriptDebuggerHooks gDebuggerHooks;
} // namespace

void setScriptDebuggerHooks(const ScriptDebuggerHooks &hooks)
{
  // The hooks are stored before setLoopCallLimit runs, so that call can already see the new set
  // through getScriptDebuggerHooks.
  gDebuggerHooks = hooks;
  ScriptEval::setLoopCallLimit();
}
const ScriptDebuggerHooks &getScriptDebuggerHooks() { return gDebuggerHooks; }

CodeBlock::~CodeBlock()
{
  // Unlinking comes first because removeFromCodeList ends in clearAllBreaks, which writes to code
  // and reads lineBreakPairs, both freed below. If a newer block of the same name has taken this
  // one's place, the walk simply finds nothing.
  if (name)
    removeFromCodeList();
  freeTables();
  dFree(code);
  dFree(lineBreakPairs);
  dFree(breakList);
  while (mCallSites) {
    CallSite *next = mCallSites->next;
    dFree(mCallSites);
    mCallSites = next;
  }
  while (mDirectCalls) {
    DirectCall *next = mDirectCalls->next;
    dFree(mDirectCalls);
    mDirectCalls = next;
  }
}

void CodeBlock::freeTables()
{
  dFree(globalStrings);
  dFree(functionStrings);
  dFree(globalFloats);
  dFree(functionFloats);
  // Pointers and sizes return to zero because the block can outlive its tables: takeGenerated
  // fills them again, and read leaves a failed block in this state.
  globalStrings = functionStrings = nullptr;
  globalFloats = functionFloats = nullptr;
  globalStringsSize = functionStringsSize = 0;
  globalFloatsCount = functionFloatsCount = 0;
}

CodeBlock::CallSite *CodeBlock::newCallSite()
{
  // dMalloc runs no constructor, so the start values are set by hand. The site is linked at the
  // head of mCallSites, which the destructor walks; the block owns it and callers must not free
  // it.
  CallSite *site = static_cast<CallSite *>(dMalloc(sizeof(CallSite)));
  site->nsName = nullptr;
  site->entry = nullptr;
  site->script = nullptr;
  site->sequence = 0;
  site->ns = nullptr;
  site->object = nullptr;
  site->objectSequence = 0;
  site->objectText[0] = 0;
  site->objectIdent = nullptr;
  site->next = mCallSites;
  mCallSites = site;
  return site;
}

CodeBlock::DirectCall *CodeBlock::newDirectCall()
{
  DirectCall *direct = static_cast<DirectCall *>(dMalloc(sizeof(DirectCall)));
  // Zeroing also sets scriptSequence to 0, which stands for no cached script entry.
  dMemset(direct, 0, sizeof(DirectCall));
  direct->next = mDirectCalls;
  mDirectCalls = direct;
  return direct;
}

// ---- the list of loaded blocks --------------------------------------------------

StringTableEntry CodeBlock::getCurrentCodeBlockName()
{
  return smCurrentCodeBlock ? smCurrentCodeBlock->name : nullptr;
}

CodeBlock *CodeBlock::find(StringTableEntry blockName)
{
  for (CodeBlock *walk = smCodeBlockList; walk; walk = walk->nextFile)
    if (walk->name == blockName)
      return walk;
  return nullptr;
}

void CodeBlock::addToCodeList()
{
  // A block of the same name leaves the list (it lives on while referenced).
  for (CodeBlock **walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile) {
    // Names are interned, so comparing pointers is enough. Since each add drops an older block of
    // that name, the walk can stop at the first match.
    if ((*walk)->name == name) {
      CodeBlock *old = *walk;
      *walk = old->nextFile;
      old->nextFile = nullptr;
      break;
    }
  }
  nextFile = smCodeBlockList;
  smCodeBlockList = this;
}

void CodeBlock::removeFromCodeList()
{
  // walk points at the link rather than the block, so the head and an inner entry are unlinked in
  // the same way.
  for (CodeBlock **walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile) {
    if (*walk == this) {
      *walk = nextFile;
      nextFile = nullptr;
      break;
    }
  }
  clearAllBreaks();
}

void CodeBlock::setName(StringTableEntry fileName)
{
  name = fileName;
  // For "common/ui/main.cs" modPath becomes "common"; a null name or one without a slash keeps the
  // empty entry.
  modPath = StringTable->insert("");
  if (fileName) {
    if (const char *slash = dStrchr(fileName, '/'))
      modPath = StringTable->insertn(fileName, static_cast<S32>(slash - fileName), true);
  }
}

void CodeBlock::incRefCount() { refCount++; }

void CodeBlock::decRefCount()
{
  // A count already at 0 is left alone, so it cannot wrap round, and a block that was never
  // referenced is not deleted here.
  if (refCount && --refCount == 0)
    delete this;
}

// ---- compiling for immediate execution ----------------------------------------

bool CodeBlock::takeGenerated()
{
  Compiler::GeneratedCode out;
  Compiler::takeCode(out);
  freeTables();
  // The tables have to be built and their sizes read before resetTables empties the compiler's
  // copies.
  globalStrings = Compiler::getGlobalStringTable().build();
  globalStringsSize = Compiler::getGlobalStringTable().totalLen;
  functionStrings = Compiler::getFunctionStringTable().build();
  functionStringsSize = Compiler::getFunctionStringTable().totalLen;
  globalFloats = Compiler::getGlobalFloatTable().build();
  globalFloatsCount = Compiler::getGlobalFloatTable().count;
  functionFloats = Compiler::getFunctionFloatTable().build();
  functionFloatsCount = Compiler::getFunctionFloatTable().count;
  Compiler::resetTables();
  dFree(code);
  dFree(lineBreakPairs);
  code = out.code;
  codeSize = out.codeSize;
  lineBreakPairs = out.lineBreakPairs;
  lineBreakPairCount = out.lineBreakPairCount;
  breakListBuilt = false;
  return !out.sizeMismatch;
}

// Code is generated while the parser runs; takeGenerated then moves the result into this block and
// exec starts it at position 0. The block must have been made with new, because it deletes itself
// when there is no parser or no code. The caller then gets an ordinary empty string, and its
// pointer to the block is dead.
const char *CodeBlock::compileExec(StringTableEntry fileName, const char *script, bool noCalls, S32 setFrame)
{
  Compiler::setNameMode(Compiler::NamesInline);
  Compiler::consoleAllocReset();
  setName(fileName);
  if (name)
    addToCodeList();

  Compiler::clearStatementList();
  Compiler::gSyntaxError = false;
  smCurrentParser = getParserForFile(fileName);
  AssertISV(smCurrentParser, formatTempString("CodeBlock::compileExec - no parser available for '%s'!", fileName ? fileName : ""));
  if (!smCurrentParser) {
    delete this;
    return "";
  }
  smCurrentParser->setScanBuffer(script ? script : "", fileName);
  smCurrentParser->restart(nullptr);
  // Declarations completed before a syntax error still run.
  Compiler::beginStreaming(nullptr);
  smCurrentParser->parse();
  Compiler::endStreaming();

  // takeGenerated is not reached on this path, so the compiler's code and tables are dropped here
  // to keep them out of the next compile.
  if (!Compiler::generatedAny()) {
    Compiler::dropCode();
    Compiler::resetTables();
    Compiler::consoleAllocReset();
    delete this;
    return "";
  }

  Compiler::printQueuedWarnings();
  bool sizesAgree = takeGenerated();
  Compiler::consoleAllocReset();
  // Code whose measured size disagrees stays untranslated, but still runs after the warning below.
  // Translation comes before calcBreakList, which saves the opcodes as they then stand in code.
  if (sizesAgree)
    translate();
  if (lineBreakPairCount && name)
    calcBreakList();
  if (!sizesAgree)
    Con::warnf("precompile size mismatch");
  return exec(0, fileName, nullptr, 0, nullptr, noCalls, nullptr, setFrame);
}

// ---- positions ----------------------------------------------------------------

const char *CodeBlock::getFileLine(U32 ip)
{
  // The line of the last pair at or before the position; unlike
  // findBreakLine this goes on past the last pair, so that the last
  // statement's messages carry its line too.
  U32 line = 0;
  for (U32 lo = 0, hi = lineBreakPairCount; lo < hi;) {
    U32 mid = (lo + hi) / 2;
    if (lineBreakPairs[mid * 2 + 1] <= ip) {
      line = breakListBuilt ? lineBreakPairs[mid * 2] >> 8 : lineBreakPairs[mid * 2];
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  dSprintf(gPositionText, sizeof(gPositionText), "%s (%d)", name ? name : "<input>", static_cast<S32>(line));
  return gPositionText;
}

void CodeBlock::getFunctionArgs(char buffer[1024], U32 functionOffset)
{
  const U32 size = 1024;
  buffer[0] = 0;
  if (functionOffset + 6 > codeSize)
    return;
  // The sixth operand word is the parameter count, and the words after it hold pointers to the
  // names. The first character of a name is skipped, so "%obj" is shown as "var obj".
  U32 count = static_cast<U32>(code[functionOffset + 5]);
  U32 len = 0;
  for (U32 i = 0; i < count && functionOffset + 6 + i < codeSize; ++i) {
    const char *param = reinterpret_cast<const char *>(static_cast<uintptr_t>(code[functionOffset + 6 + i]));
    const char *shown = param && param[0] ? param + 1 : "JUNK";
    S32 wrote = dSprintf(buffer + len, size - len, "%svar %s", i ? ", " : "", shown);
    if (wrote < 0 || len + static_cast<U32>(wrote) >= size - 1)
      break;
    len += static_cast<U32>(wrote);
  }
}

// ---- breakpoints ----------------------------------------------------------------

void CodeBlock::calcBreakList()
{
  // Gap before each run of consecutive lines, then the run's length.
  Vector<U32> list;
  S32 prev = -1;
  U32 run = 0;
  for (U32 i = 0; i < lineBreakPairCount; ++i) {
    S32 line = static_cast<S32>(lineBreakPairs[i * 2]);
    if (line == prev + 1) {
      run++;
    } else {
      if (run)
        list.push_back(run);
      list.push_back(static_cast<U32>(line - (prev > 0 ? prev : 0) - 1));
      run = 1;
    }
    prev = line;
  }
  if (run)
    list.push_back(run);

  dFree(breakList);
  breakListSize = static_cast<U32>(list.size());
  breakList = nullptr;
  if (breakListSize) {
    breakList = static_cast<U32 *>(dMalloc(breakListSize * sizeof(U32)));
    dMemcpy(breakList, list.address(), breakListSize * sizeof(U32));
  }

  for (U32 i = 0; i < lineBreakPairCount; ++i) {
    U32 pos = lineBreakPairs[i * 2 + 1];
    U32 op = pos < codeSize ? static_cast<U32>(code[pos] & 0xFF) : static_cast<U32>(Op::Invalid);
    lineBreakPairs[i * 2] = (lineBreakPairs[i * 2] << 8) | op;
  }
  // Set before the hook is called, since setBreakpoint refuses to work until the flag is true.
  breakListBuilt = true;

  if (name && gDebuggerHooks.addAllBreakpoints)
    gDebuggerHooks.addAllBreakpoints(this);
}

bool CodeBlock::setBreakpoint(U32 lineNumber)
{
  if (!breakListBuilt)
    return false;
  for (U32 i = 0; i < lineBreakPairCount; ++i) {
    if ((lineBreakPairs[i * 2] >> 8) == lineNumber) {
      // Only the code word changes; the pair keeps the real opcode in its low byte for
      // clearBreakpoint and findBreakLine. Where several pairs share the line, just the first gets
      // the break, and clearBreakpoint finds the same one.
      code[lineBreakPairs[i * 2 + 1]] = Op::Break;
      return true;
    }
  }
  return false;
}

void CodeBlock::clearBreakpoint(U32 lineNumber)
{
  if (!breakListBuilt)
    return;
  for (U32 i = 0; i < lineBreakPairCount; ++i) {
    if ((lineBreakPairs[i * 2] >> 8) == lineNumber) {
      code[lineBreakPairs[i * 2 + 1]] = lineBreakPairs[i * 2] & 0xFF;
      return;
    }
  }
}

void CodeBlock::setAllBreaks()
{
  if (!breakListBuilt)
    return;
  for (U32 i = 0; i < lineBreakPairCount; ++i)
    code[lineBreakPairs[i * 2 + 1]] = Op::Break;
}

void CodeBlock::clearAllBreaks()
{
  if (!breakListBuilt)
    return;
  // The saved opcode is written back at every pair, without asking whether a break was set there.
  for (U32 i = 0; i < lineBreakPairCount; ++i)
    code[lineBreakPairs[i * 2 + 1]] = lineBreakPairs[i * 2] & 0xFF;
}

U32 CodeBlock::findFirstBreakLine(U32 lineNumber)
{
  for (U32 i = 0; i < lineBreakPairCount; ++i) {
    U32 line = breakListBuilt ? lineBreakPairs[i * 2] >> 8 : lineBreakPairs[i * 2];
    if (line >= lineNumber)
      return line;
  }
  return 0;
}

void CodeBlock::findBreakLine(U32 ip, U32 &line, U32 &instruction)
{
  line = 0;
  instruction = Op::Invalid;
  // The count is tested first because lineBreakPairs can be null when there are no pairs.
  if (!lineBreakPairCount || ip < lineBreakPairs[1] || ip > lineBreakPairs[(lineBreakPairCount - 1) * 2 + 1])
    return;
  // The last pair at or before the position.
  U32 lo = 0, hi = lineBreakPairCount - 1;
  while (lo < hi) {
    // Rounded up so that lo = mid always moves forward; with lo 0 and hi 1, rounding down would
    // give 0 again and never end.
    U32 mid = (lo + hi + 1) / 2;
    if (lineBreakPairs[mid * 2 + 1] <= ip)
      lo = mid;
    else
      hi = mid - 1;
  }
  U32 word = lineBreakPairs[lo * 2];
  if (breakListBuilt) {
    line = word >> 8;
    instruction = word & 0xFF;
  } else {
    // No Break can have been planted before the list is built, so the opcode is read straight from
    // the code.
    line = word;
    instruction = lineBreakPairs[lo * 2 + 1] < codeSize ? static_cast<U32>(code[lineBreakPairs[lo * 2 + 1]])
                                                         : static_cast<U32>(Op::Invalid);
  }
}

KV_DECLARE_HOOK_TABLE(gDebuggerHooks, pushStackFrame, popStackFrame, executionStopped, addAllBreakpoints);
