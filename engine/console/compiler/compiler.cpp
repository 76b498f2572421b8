#include "console/compiler/compiler.h"

#include <cstdlib>

#include "console/compiler/ast.h"
#include "console/core/console.h"
#include "core/dataChunker.h"
#include "platform/platform.h"

namespace Compiler {

bool gSyntaxError = false;

namespace {
DataChunker &arena()
{
  static DataChunker chunker;
  return chunker;
}

CompilerStringTable gGlobalStrings, gFunctionStrings;
CompilerFloatTable gGlobalFloats, gFunctionFloats;
CompilerStringTable *gCurrentStrings = &gGlobalStrings;
CompilerFloatTable *gCurrentFloats = &gGlobalFloats;
CompilerIdentTable gIdents;
NameMode gNameMode = NamesInline;

U32 gBreakLineCount = 0;
U32 *gBreakPairs = nullptr;
U32 gBreakPairCapacity = 0;

StmtNode *gStatementList = nullptr;
StmtNode *gStatementTail = nullptr;

NodeFileFn gNodeFile = nullptr;
NodeLineFn gNodeLine = nullptr;
} // namespace

U32 conversionOp(TypeReq from, TypeReq to)
{
  if (from == to)
    return Op::Count;
  switch (from) {
  case TypeReqString:
    return to == TypeReqNone ? Op::StrToNone : to == TypeReqUInt ? Op::StrToInt : Op::StrToFloat;
  case TypeReqFloat:
    return to == TypeReqNone ? Op::FloatToNone : to == TypeReqUInt ? Op::FloatToInt : Op::FloatToStr;
  case TypeReqUInt:
    return to == TypeReqNone ? Op::IntToNone : to == TypeReqFloat ? Op::IntToFloat : Op::IntToStr;
  default:
    return Op::Invalid;
  }
}

// ---- arena ---------------------------------------------------------------------

void *consoleAlloc(U32 size)
{
  // The chunker steps in 4 bytes; nodes hold pointers and doubles.
  return arena().alloc(static_cast<S32>((size + 7) & ~7u));
}

void consoleAllocReset() { arena().freeBlocks(); }

char *consoleStrdup(const char *text)
{
  dsize_t len = dStrlen(text);
  char *copy = static_cast<char *>(consoleAlloc(static_cast<U32>(len + 1)));
  dMemcpy(copy, text, len + 1);
  return copy;
}

// ---- constant tables ---------------------------------------------------------

U32 CompilerStringTable::add(const char *str, bool caseSens, bool tag)
{
  dsize_t textLen = dStrlen(str);
  if (caseSens) {
    auto hit = exact[tag].find(std::string_view(str, textLen));
    if (hit != exact[tag].end())
      return hit->second;
  }
  char *lower = static_cast<char *>(consoleAlloc(static_cast<U32>(textLen) + 1));
  for (dsize_t i = 0; i <= textLen; ++i)
    lower[i] = static_cast<char>(dTolower(static_cast<U8>(str[i])));
  std::string_view lowerKey(lower, textLen);
  if (!caseSens) {
    auto hit = folded[tag].find(lowerKey);
    if (hit != folded[tag].end())
      return hit->second;
  }
  Entry *e = static_cast<Entry *>(consoleAlloc(sizeof(Entry)));
  U32 len = static_cast<U32>(textLen) + 1;
  if (tag && len < 7)
    len = 7; // room for byte 1 and the network string id written over it
  e->string = consoleStrdup(str);
  e->start = totalLen;
  e->len = len;
  e->tag = tag;
  e->next = nullptr;
  if (tail)
    tail->next = e;
  else
    list = e;
  tail = e;
  totalLen += len;
  // Earlier entries keep their keys: lookups answer the first match.
  exact[tag].emplace(std::string_view(e->string, textLen), e->start);
  folded[tag].emplace(lowerKey, e->start);
  return e->start;
}

U32 CompilerStringTable::addIntString(S32 value)
{
  char buf[256];
  dSprintf(buf, sizeof(buf), "%d", value);
  return add(buf);
}

U32 CompilerStringTable::addFloatString(F64 value)
{
  char buf[256];
  dSprintf(buf, sizeof(buf), "%g", value);
  return add(buf);
}

void CompilerStringTable::reset()
{
  list = tail = nullptr;
  totalLen = 0;
  for (S32 t = 0; t < 2; ++t) {
    exact[t].clear();
    folded[t].clear();
  }
}

char *CompilerStringTable::build() const
{
  if (!totalLen)
    return nullptr;
  char *block = static_cast<char *>(dMalloc(totalLen));
  dMemset(block, 0, totalLen);
  for (Entry *e = list; e; e = e->next)
    dStrcpy(block + e->start, e->string);
  return block;
}

U32 CompilerFloatTable::add(F64 value)
{
  U64 bits;
  dMemcpy(&bits, &value, sizeof(bits));
  auto [hit, added] = index.emplace(bits, count);
  if (!added)
    return hit->second;
  Entry *e = static_cast<Entry *>(consoleAlloc(sizeof(Entry)));
  e->val = value;
  e->next = nullptr;
  if (tail)
    tail->next = e;
  else
    list = e;
  tail = e;
  return count++;
}

void CompilerFloatTable::reset()
{
  list = tail = nullptr;
  count = 0;
  index.clear();
}

F64 *CompilerFloatTable::build() const
{
  if (!count)
    return nullptr;
  F64 *block = static_cast<F64 *>(dMalloc(count * sizeof(F64)));
  U32 i = 0;
  for (Entry *e = list; e; e = e->next)
    block[i++] = e->val;
  return block;
}

void CompilerIdentTable::add(StringTableEntry name, U32 ip)
{
  Entry *&slot = byName[name];
  Entry *e = slot;
  if (!e) {
    e = slot = static_cast<Entry *>(consoleAlloc(sizeof(Entry)));
    e->name = name;
    e->offset = gGlobalStrings.add(name, false);
    e->count = 0;
    e->first = e->last = nullptr;
    e->next = nullptr;
    if (tail)
      tail->next = e;
    else
      list = e;
    tail = e;
    ++entryCount;
  }
  Position *p = static_cast<Position *>(consoleAlloc(sizeof(Position)));
  p->ip = ip;
  p->next = nullptr;
  if (e->last)
    e->last->next = p;
  else
    e->first = p;
  e->last = p;
  ++e->count;
}

void CompilerIdentTable::reset()
{
  list = tail = nullptr;
  entryCount = 0;
  byName.clear();
}

CompilerStringTable &getGlobalStringTable() { return gGlobalStrings; }
CompilerStringTable &getFunctionStringTable() { return gFunctionStrings; }
CompilerStringTable &getCurrentStringTable() { return *gCurrentStrings; }
void setCurrentStringTable(CompilerStringTable *table) { gCurrentStrings = table; }

CompilerFloatTable &getGlobalFloatTable() { return gGlobalFloats; }
CompilerFloatTable &getFunctionFloatTable() { return gFunctionFloats; }
CompilerFloatTable &getCurrentFloatTable() { return *gCurrentFloats; }
void setCurrentFloatTable(CompilerFloatTable *table) { gCurrentFloats = table; }

CompilerIdentTable &getIdentTable() { return gIdents; }

void resetTables()
{
  gGlobalStrings.reset();
  gFunctionStrings.reset();
  gGlobalFloats.reset();
  gFunctionFloats.reset();
  gIdents.reset();
  gCurrentStrings = &gGlobalStrings;
  gCurrentFloats = &gGlobalFloats;
}

// ---- ident operands ----------------------------------------------------------

void setNameMode(NameMode mode) { gNameMode = mode; }
NameMode getNameMode() { return gNameMode; }

void precompileIdent(StringTableEntry name)
{
  if (name)
    gGlobalStrings.add(name, true);
}

CodeWord compileIdent(StringTableEntry name, U32 ip)
{
  if (gNameMode == NamesInline)
    return static_cast<CodeWord>(reinterpret_cast<uintptr_t>(name));
  if (name)
    gIdents.add(name, ip);
  return 0;
}

// ---- line-break entries ------------------------------------------------------

void addBreakCount() { ++gBreakLineCount; }

void addBreakLine(U32 ip, S32 line)
{
  if (gBreakPairs && gBreakLineCount < gBreakPairCapacity) {
    gBreakPairs[gBreakLineCount * 2] = static_cast<U32>(line);
    gBreakPairs[gBreakLineCount * 2 + 1] = ip;
  }
  ++gBreakLineCount;
}

U32 getBreakLineCount() { return gBreakLineCount; }

void setBreakLineTarget(U32 *pairs, U32 capacity)
{
  gBreakPairs = pairs;
  gBreakPairCapacity = capacity;
  gBreakLineCount = 0;
}

// ---- program statement list --------------------------------------------------

StmtNode *getStatementList() { return gStatementList; }

void clearStatementList() { gStatementList = gStatementTail = nullptr; }

void appendStatement(StmtNode *stmt)
{
  if (!stmt)
    return;
  if (gStatementTail)
    gStatementTail->next = stmt;
  else
    gStatementList = stmt;
  gStatementTail = stmt->getTail();
}

void setNodeSource(NodeFileFn file, NodeLineFn line)
{
  gNodeFile = file;
  gNodeLine = line;
}
const char *getNodeFile() { return gNodeFile ? gNodeFile() : nullptr; }
S32 getNodeLine() { return gNodeLine ? gNodeLine() : 0; }

// ---- numbers -----------------------------------------------------------------

namespace {
// The value of the decimal number at the start of text (after blanks), or 0.
// Only the decimal form is read: no hexadecimal, no "inf" or "nan".
F64 decimalPrefixValue(const char *text)
{
  const char *p = text;
  while (*p && dIsSpace(*p))
    ++p;
  const char *start = p;
  if (*p == '+' || *p == '-')
    ++p;
  bool digits = false;
  while (dIsDigit(*p)) {
    ++p;
    digits = true;
  }
  if (*p == '.') {
    ++p;
    while (dIsDigit(*p)) {
      ++p;
      digits = true;
    }
  }
  if (!digits)
    return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-')
      ++q;
    if (dIsDigit(*q)) {
      while (dIsDigit(*q))
        ++q;
      p = q;
    }
  }
  dsize_t len = static_cast<dsize_t>(p - start);
  char small[128];
  char *buf = len < sizeof(small) ? small : static_cast<char *>(dMalloc(len + 1));
  dMemcpy(buf, start, len);
  buf[len] = 0;
  F64 value = std::strtod(buf, nullptr);
  if (buf != small)
    dFree(buf);
  return value;
}
} // namespace

F64 consoleStringToNumber(const char *text, const char *fileName, S32 line)
{
  F64 value = decimalPrefixValue(text);
  if (value != 0.0)
    return value;
  if (!dStricmp(text, "true"))
    return 1.0;
  if (dStricmp(text, "false") && fileName)
    Con::warnf("%s (%d): string always evaluates to 0.", fileName, line);
  return 0.0;
}

S32 truncateToS32(F64 value)
{
  if (!(value > -2147483649.0 && value < 2147483648.0))
    return S32_MIN;
  return static_cast<S32>(value);
}

// ---- code generation ---------------------------------------------------------

void GeneratedCode::release()
{
  dFree(code);
  dFree(lineBreakPairs);
  code = nullptr;
  lineBreakPairs = nullptr;
  codeSize = lineBreakPairCount = 0;
}

void generateCode(StmtNode *program, GeneratedCode &out)
{
  resetTables();
  setBreakLineTarget(nullptr, 0);
  out.codeSize = precompileBlock(program, 0) + 1;
  out.lineBreakPairCount = gBreakLineCount;

  out.code = static_cast<CodeWord *>(dMalloc(out.codeSize * sizeof(CodeWord)));
  dMemset(out.code, 0, out.codeSize * sizeof(CodeWord));
  out.lineBreakPairs = nullptr;
  if (out.lineBreakPairCount) {
    out.lineBreakPairs = static_cast<U32 *>(dMalloc(out.lineBreakPairCount * 2 * sizeof(U32)));
    dMemset(out.lineBreakPairs, 0, out.lineBreakPairCount * 2 * sizeof(U32));
  }

  setBreakLineTarget(out.lineBreakPairs, out.lineBreakPairCount);
  U32 end = compileBlock(program, out.code, 0, 0, 0);
  out.sizeMismatch = end != out.codeSize - 1 || gBreakLineCount != out.lineBreakPairCount;
  out.code[out.codeSize - 1] = Op::Return;
  setBreakLineTarget(nullptr, 0);
}

} // namespace Compiler
