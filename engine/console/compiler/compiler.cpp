/*
 * Turns syntax trees into one run of code words, with the constant tables and the (line, ip) pairs
 * that go with it. Each top-level statement is measured by a precompile pass, which fills the
 * tables, then emitted into a scratch buffer and compared with its measurement before the words go
 * to a sink or a kept buffer. generateCode does this for a whole list, while appendStatement does
 * it for each declaration as it arrives between beginStreaming and endStreaming. The state is
 * shared at namespace scope, so one generation runs at a time, and starting another resets the
 * tables.
 */
#include "console/compiler/compiler.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "console/compiler/ast.h"
#include "console/core/console.h"
#include "core/dataChunker.h"
#include "platform/platform.h"

namespace Compiler {

bool gSyntaxError = false;

namespace {
// Two tree arenas in turn while streaming: a declaration's tree, and the
// token the parser looked at after it, stay until the next one is generated.
struct TreeArenas {
  DataChunker arena[2];
  U32 current = 0;
};
TreeArenas &treeArenas()
{
  // Built on first use, so an allocation made during static initialization elsewhere still finds a
  // constructed arena.
  static TreeArenas arenas;
  return arenas;
}
// Separate from the tree arenas, because table entries must outlive the declaration that added
// them while the trees are recycled.
DataChunker &tableArena()
{
  static DataChunker chunker;
  return chunker;
}
// Rounds up to a multiple of 8, so that an entry holding pointers stays aligned after a string of
// odd length: 5 bytes take 8, and 9 take 16.
void *tableAlloc(U32 size) { return tableArena().alloc(static_cast<S32>((size + 7) & ~7u)); }

CompilerStringTable gGlobalStrings, gFunctionStrings;
CompilerFloatTable gGlobalFloats, gFunctionFloats;
CompilerStringTable *gCurrentStrings = &gGlobalStrings;
CompilerFloatTable *gCurrentFloats = &gGlobalFloats;
CompilerIdentTable gIdents;
NameMode gNameMode = NamesInline;

U32 gBreakLineCount = 0; // measured
ChunkedBuffer<U32> gBreakPairs; // emitted (line, ip)

// The code being generated.
struct Generation {
  CodeSink *sink = nullptr;
  bool streaming = false;
  bool any = false;
  // Once set, stays set until the next generation begins.
  bool mismatch = false;
  // Position of the next word in the whole output, not within the current statement, so jump
  // targets are absolute even when earlier words have already gone to the sink.
  U32 ip = 0;
  ChunkedBuffer<CodeWord> kept; // when there is no sink
  std::vector<CodeWord> scratch;
};
Generation gGen;

bool gQueueWarnings = false;
std::vector<std::string> gQueuedWarnings;

StmtNode *gStatementList = nullptr;
StmtNode *gStatementTail = nullptr;

NodeFileFn gNodeFile = nullptr;
NodeLineFn gNodeLine = nullptr;
} // namespace

U32 conversionOp(TypeReq from, TypeReq to)
{
  // Callers must not emit this result: Op::Count is one past a conversion, not an instruction to
  // run. emitConversion filters equal types out first.
  if (from == to)
    return Op::Count;
  switch (from) {
  case TypeReqString:
    return to == TypeReqNone ? Op::StrToNone : to == TypeReqUInt ? Op::StrToInt : Op::StrToFloat;
  case TypeReqFloat:
    return to == TypeReqNone ? Op::FloatToNone : to == TypeReqUInt ? Op::FloatToInt : Op::FloatToStr;
  case TypeReqUInt:
    return to == TypeReqNone ? Op::IntToNone : to == TypeReqFloat ? Op::IntToFloat : Op::IntToStr;
  // There is no conversion from TypeReqNone, as there is no value to convert.
  default:
    return Op::Invalid;
  }
}

// ---- arena ---------------------------------------------------------------------

void *consoleAlloc(U32 size)
{
  // Nodes hold pointers and doubles.
  TreeArenas &arenas = treeArenas();
  return arenas.arena[arenas.current].alloc(static_cast<S32>((size + 7) & ~7u));
}

// Frees the trees and also the memory behind the string table entries and their keys. The string
// tables must not be read afterwards until resetTables has emptied them.
void consoleAllocReset()
{
  TreeArenas &arenas = treeArenas();
  arenas.arena[0].freeBlocks();
  arenas.arena[1].freeBlocks();
  arenas.current = 0;
  tableArena().freeBlocks();
}

namespace {
// The allocator passed in decides how long the copy lives: consoleAlloc ties it to the tree,
// tableAlloc to the constant tables. The terminator is copied too.
char *copyText(const char *text, void *(*alloc)(U32))
{
  dsize_t len = dStrlen(text);
  char *copy = static_cast<char *>(alloc(static_cast<U32>(len + 1)));
  dMemcpy(copy, text, len + 1);
  return copy;
}

// A streamed declaration is generated: the arena of the one before is free.
void nextTreeArena()
{
  TreeArenas &arenas = treeArenas();
  arenas.current ^= 1;
  // Rewinds the arena just switched to, not the one just filled. The finished declaration and the
  // token read after it therefore survive until the next declaration is done.
  arenas.arena[arenas.current].rewind();
}
} // namespace

char *consoleStrdup(const char *text) { return copyText(text, consoleAlloc); }

// ---- constant tables ---------------------------------------------------------

U32 CompilerStringTable::add(const char *str, bool caseSens, bool tag)
{
  dsize_t textLen = dStrlen(str);
  // Both lookups return the start offset of an entry, not an index. After "Foo", a case-sensitive
  // "foo" makes a second entry, while a case-insensitive "foo" answers with that of "Foo".
  if (caseSens) {
    auto hit = exact[tag].find(std::string_view(str, textLen));
    if (hit != exact[tag].end())
      return hit->second;
  }
  // The folded copy must live in the table arena, since it becomes the key of the folded map,
  // which stores only a view of it.
  char *lower = static_cast<char *>(tableAlloc(static_cast<U32>(textLen) + 1));
  for (dsize_t i = 0; i <= textLen; ++i)
    lower[i] = static_cast<char>(dTolower(static_cast<U8>(str[i])));
  std::string_view lowerKey(lower, textLen);
  if (!caseSens) {
    auto hit = folded[tag].find(lowerKey);
    if (hit != folded[tag].end())
      return hit->second;
  }
  Entry *e = static_cast<Entry *>(tableAlloc(sizeof(Entry)));
  U32 len = static_cast<U32>(textLen) + 1;
  if (tag && len < 7)
    len = 7; // room for byte 1 and the network string id written over it
  e->string = copyText(str, tableAlloc);
  // Entries lie end to end, terminators included. "ab" takes offsets 0 to 2, a tagged "x" then
  // takes 7 bytes from 3, and the next entry starts at 10.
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
  // emplace leaves an existing key alone, so the first spelling keeps the folded slot and offsets
  // already given out stay right.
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
  // Drops the links without freeing the entries, whose memory belongs to the table arena until
  // consoleAllocReset.
  list = tail = nullptr;
  totalLen = 0;
  for (S32 t = 0; t < 2; ++t) {
    exact[t].clear();
    folded[t].clear();
  }
}

// Returns a dMalloc block that the caller owns, or null when the table is empty. Clearing it first
// gives the padding of short tagged strings a defined value.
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

namespace {
// Whole numbers differ only in their high bits: mix them all down.
U64 floatHash(U64 bits)
{
  bits ^= bits >> 33;
  bits *= 0xFF51AFD7ED558CCDull;
  bits ^= bits >> 33;
  bits *= 0xC4CEB9FE1A85EC53ull;
  return bits ^ (bits >> 33);
}
U64 floatBits(F64 value) { return std::bit_cast<U64>(value); }
// A slot's hash bits above its index: most other values' slots differ there.
const U64 kHashBits = ~0ull << 32;
} // namespace

U32 CompilerFloatTable::add(F64 value)
{
  // At most half the slots in use.
  if (slots.size() < 2 * (static_cast<size_t>(count) + 1)) {
    // The slot count stays a power of two, which the mask needs. It starts at 64, and adding with
    // 32 values held doubles it to 128.
    slots.assign(slots.empty() ? 64 : slots.size() * 2, 0);
    const U32 mask = static_cast<U32>(slots.size() - 1);
    for (U32 i = 0; i < count; ++i) {
      const U64 hash = floatHash(floatBits(values[i]));
      U32 at = static_cast<U32>(hash) & mask;
      while (slots[at])
        at = (at + 1) & mask;
      // A slot holds the upper hash bits in its high half and index + 1 in its low half. The + 1
      // keeps the value at index 0 from looking like an empty slot, which is 0.
      slots[at] = (hash & kHashBits) | (i + 1);
    }
  }
  const U64 bits = floatBits(value), hash = floatHash(bits);
  const U32 mask = static_cast<U32>(slots.size() - 1);
  U32 at = static_cast<U32>(hash) & mask;
  // Probes onward until the value or an empty slot turns up. The half of the slots kept empty
  // guarantees that the loop ends.
  while (const U64 held = slots[at]) {
    const U32 index = static_cast<U32>(held) - 1;
    if ((held & kHashBits) == (hash & kHashBits) && floatBits(values[index]) == bits)
      return index;
    at = (at + 1) & mask;
  }
  slots[at] = (hash & kHashBits) | (count + 1);
  values.push_back(value);
  return count++;
}

void CompilerFloatTable::reset()
{
  count = 0;
  values.clear();
  // A large compile's index is given back; a small one's is reused.
  if (slots.size() > 1024)
    std::vector<U64>().swap(slots);
  else
    std::fill(slots.begin(), slots.end(), 0);
}

// The caller owns the returned dMalloc block. An empty table gives null.
F64 *CompilerFloatTable::build() const
{
  if (!count)
    return nullptr;
  F64 *block = static_cast<F64 *>(dMalloc(count * sizeof(F64)));
  dMemcpy(block, values.data(), count * sizeof(F64));
  return block;
}

void CompilerIdentTable::add(StringTableEntry name, U32 ip)
{
  // Offers the next free index. If the name is already known, emplace keeps the old index and the
  // new position joins that entry.
  auto [hit, added] = byName.emplace(name, static_cast<U32>(entries.size()));
  if (added)
    entries.push_back(Entry{name, gGlobalStrings.add(name, false), {}});
  entries[hit->second].positions.push_back(ip);
}

void CompilerIdentTable::reset()
{
  std::vector<Entry>().swap(entries);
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
  // The current tables go back to the global ones, so a generation does not begin with the
  // function tables selected.
  gCurrentStrings = &gGlobalStrings;
  gCurrentFloats = &gGlobalFloats;
}

// ---- ident operands ----------------------------------------------------------

void setNameMode(NameMode mode) { gNameMode = mode; }
NameMode getNameMode() { return gNameMode; }

void precompileIdent(StringTableEntry name)
{
  // Goes to the global strings whatever table is current, and in either name mode. A null name
  // adds nothing.
  if (name)
    gGlobalStrings.add(name, true);
}

CodeWord compileIdent(StringTableEntry name, U32 ip)
{
  // Inline mode puts the name pointer itself in the code word, which is meaningful only within
  // this process. Otherwise the word is 0 and its position is recorded with the name; a null name
  // gives 0 with no record.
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
  // The order is line first, then ip. Each call appends two words, so the pair count is half the
  // buffer size.
  const U32 pair[2] = {static_cast<U32>(line), ip};
  gBreakPairs.append(pair, 2);
}

// ---- program statement list --------------------------------------------------

StmtNode *getStatementList() { return gStatementList; }

void clearStatementList() { gStatementList = gStatementTail = nullptr; }

namespace {
void generateStatement(StmtNode *stmt);
} // namespace

void appendStatement(StmtNode *stmt)
{
  if (!stmt)
    return;
  if (gGen.streaming) {
    // While streaming, the statement list is not used. The tree must be generated before the
    // arenas switch, because its nodes are recycled one declaration later.
    for (StmtNode *walk = stmt; walk; walk = walk->next)
      generateStatement(walk);
    gGen.any = true;
    nextTreeArena();
    return;
  }
  if (gStatementTail)
    gStatementTail->next = stmt;
  else
    gStatementList = stmt;
  // stmt may itself be the head of a list, so the tail is found through getTail.
  gStatementTail = stmt->getTail();
}

void setNodeSource(NodeFileFn file, NodeLineFn line)
{
  gNodeFile = file;
  gNodeLine = line;
}
const char *getNodeFile() { return gNodeFile ? gNodeFile() : nullptr; }
S32 getNodeLine() { return gNodeLine ? gNodeLine() : 0; }

// ---- warnings of code generation --------------------------------------------

void generationWarning(const char *format, ...)
{
  char local[512];
  va_list args, again;
  va_start(args, format);
  // The first formatting uses up args, and a long message needs a second pass over the same
  // arguments.
  va_copy(again, args);
  S32 length = dVsprintf(local, sizeof(local), format, args);
  std::string text;
  // Text of up to 511 characters fits in the local buffer. Longer text is formatted again into a
  // string of the measured length, whose terminator takes the extra byte.
  if (length >= 0 && U32(length) < sizeof(local)) {
    text = local;
  } else if (length > 0) {
    text.resize(U32(length));
    dVsprintf(text.data(), U32(length) + 1, format, again);
  }
  va_end(again);
  va_end(args);
  if (gQueueWarnings)
    gQueuedWarnings.push_back(std::move(text));
  else
    Con::warnf("%s", text.c_str());
}

void printQueuedWarnings()
{
  for (const std::string &text : gQueuedWarnings)
    Con::warnf("%s", text.c_str());
  gQueuedWarnings.clear();
}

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
  // A sign or a point with no digit is not a number. "-.5" gives -0.5, but "." gives 0.
  if (!digits)
    return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-')
      ++q;
    // The exponent counts only if it has a digit, so "1e+" reads as 1 and "1e+2" as 100.
    if (dIsDigit(*q)) {
      while (dIsDigit(*q))
        ++q;
      p = q;
    }
  }
  dsize_t len = static_cast<dsize_t>(p - start);
  char small[128];
  char *buf = len < sizeof(small) ? small : static_cast<char *>(dMalloc(len + 1));
  // Only the accepted prefix is copied out for strtod, which given the full text would read "0x10"
  // as 16; here it is 0.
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
  // A nonzero number wins, then "true" in any case gives 1, and the rest is 0. Text after the
  // number is ignored, so "12abc" is 12. Without a file name the zero result is silent.
  F64 value = decimalPrefixValue(text);
  if (value != 0.0)
    return value;
  if (!dStricmp(text, "true"))
    return 1.0;
  if (dStricmp(text, "false") && fileName)
    generationWarning("%s (%d): string always evaluates to 0.", fileName, line);
  return 0.0;
}

S32 truncateToS32(F64 value)
{
  // Tested before the cast, which is undefined for values out of range. The bounds allow fractions
  // that truncate into range: -2147483648.5 passes. Written as a negated test so that NaN also
  // takes the S32_MIN path.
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
  // With null pointers and zero counts, a second release does no harm.
  codeSize = lineBreakPairCount = 0;
}

namespace {
void beginGeneration(CodeSink *sink, bool streaming)
{
  resetTables();
  gBreakLineCount = 0;
  gBreakPairs.clear();
  gGen.sink = sink;
  gGen.streaming = streaming;
  gGen.any = gGen.mismatch = false;
  gGen.ip = 0;
  gGen.kept.clear();
}

// Hands words to the sink or keeps them, and moves ip either way, so positions do not depend on
// where the code goes.
void emitWords(const CodeWord *words, U32 count)
{
  if (gGen.sink)
    gGen.sink->take(words, count);
  else
    gGen.kept.append(words, count);
  gGen.ip += count;
}

// Measures, then emits one top-level statement (not the ones after it).
void generateStatement(StmtNode *stmt)
{
  // The counter runs over the whole generation, so this statement's share is the difference around
  // its precompile.
  U32 breaks = gBreakLineCount;
  // Must come before compileStmt: it fills the constant tables and stores the choices and indices
  // in the nodes.
  U32 size = stmt->precompileStmt(0);
  breaks = gBreakLineCount - breaks;
  if (gGen.scratch.size() < size)
    gGen.scratch.resize(size);
  // The scratch buffer is reused between statements. Clearing it keeps words of an earlier one out
  // of positions that are not written.
  std::fill_n(gGen.scratch.begin(), size, CodeWord(0));
  CodeOut out{gGen.scratch.data(), gGen.ip, size};
  U32 pairs = gBreakPairs.size();
  U32 end = stmt->compileStmt(out, gGen.ip, 0, 0);
  // The three checks are the size, writes beyond it, and two words per counted line entry. A
  // mismatch is only recorded; the measured number of words is still emitted, and callers must ask
  // for the flag.
  if (end != gGen.ip + size || out.overflow || gBreakPairs.size() - pairs != 2 * breaks)
    gGen.mismatch = true;
  emitWords(gGen.scratch.data(), size);
}

void endGeneration()
{
  // Ends the program with a Return, so even one without statements produces one word.
  const CodeWord last = Op::Return;
  emitWords(&last, 1);
  gGen.streaming = false;
  gGen.sink = nullptr;
}
} // namespace

void generateCode(StmtNode *program, GeneratedCode &out)
{
  beginGeneration(nullptr, false);
  for (StmtNode *walk = program; walk; walk = walk->next)
    generateStatement(walk);
  endGeneration();
  takeCode(out);
}

void beginStreaming(CodeSink *sink)
{
  beginGeneration(sink, true);
  // Warnings are held back from here on. They are printed by printQueuedWarnings, which must be
  // called before takeCode or dropCode, as both discard the queue.
  gQueuedWarnings.clear();
  gQueueWarnings = true;
}

void endStreaming()
{
  endGeneration();
  gQueueWarnings = false;
}

// Set by appendStatement while streaming and not by generateCode, so it tells nothing about a
// whole-list compile.
bool generatedAny() { return gGen.any; }
U32 generatedSize() { return gGen.ip; }
const ChunkedBuffer<U32> &generatedBreakPairs() { return gBreakPairs; }
bool generatedSizeMismatch() { return gGen.mismatch; }

// Moves the kept words and line pairs into dMalloc blocks that GeneratedCode::release frees. The
// old pointers in out are overwritten without being freed, so it should arrive empty. Words that
// went to a sink are not here.
void takeCode(GeneratedCode &out)
{
  out.codeSize = gGen.kept.size();
  out.code = static_cast<CodeWord *>(dMalloc(out.codeSize * sizeof(CodeWord)));
  gGen.kept.copyTo(out.code);
  gGen.kept.clear();
  out.lineBreakPairCount = gBreakPairs.size() / 2;
  out.lineBreakPairs = nullptr;
  if (out.lineBreakPairCount) {
    out.lineBreakPairs = static_cast<U32 *>(dMalloc(out.lineBreakPairCount * 2 * sizeof(U32)));
    gBreakPairs.copyTo(out.lineBreakPairs);
  }
  gBreakPairs.clear();
  out.sizeMismatch = gGen.mismatch;
  dropCode();
}

void dropCode()
{
  gQueuedWarnings.clear();
  gGen.kept.clear();
  gBreakPairs.clear();
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity of
  // the largest statement.
  std::vector<CodeWord>().swap(gGen.scratch);
}

} // namespace Compiler
