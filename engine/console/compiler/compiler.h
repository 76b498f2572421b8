// The script compiler's shared state: the arenas that hold the syntax tree
// and the constant tables of one compile, the constant tables, the
// identifier table of a compiled file, the line-break entries, the program
// statement list and the code being generated. One compile runs at a time
// (main thread only).
//
// A compile: consoleAllocReset, beginStreaming (each top-level declaration
// the parser completes is measured, emitted and its tree dropped at once),
// parse, endStreaming, printQueuedWarnings where the code counts as
// generated, take the tables and code, consoleAllocReset. Tests parse into
// the statement list instead and call generateCode on it.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/compiler/compilerOpcodes.h"
#include "core/chunkedBuffer.h"
#include "platform/types.h"

struct StmtNode;

namespace Compiler {

enum TypeReq { TypeReqNone, TypeReqUInt, TypeReqFloat, TypeReqString };

// Conversion opcode from a value of type `from` to the request `to`, or
// Op::Count when none is needed.
U32 conversionOp(TypeReq from, TypeReq to);

// ---- arenas --------------------------------------------------------------------
// Syntax-tree memory, 8-byte aligned: it lives until the next
// consoleAllocReset, or while streaming until the top-level declaration
// after the one it was made for has been generated.
void *consoleAlloc(U32 size);
// Frees the tree and the constant tables' memory.
void consoleAllocReset();
// A copy of text in the tree arena.
char *consoleStrdup(const char *text);

// ---- constant tables ---------------------------------------------------------
// Texts at byte offsets; equal texts share one slot.
struct CompilerStringTable {
  struct Entry {
    char *string;
    U32 start;
    U32 len; // slot length: text length + 1, at least 7 when tagged
    bool tag;
    Entry *next;
  };
  U32 totalLen = 0;
  Entry *list = nullptr;
  Entry *tail = nullptr;
  // First entry per text, exact and folded to lower case, for each tag flag;
  // keys point into the arena copies.
  std::unordered_map<std::string_view, U32> exact[2], folded[2];

  // Offset of an entry with the same tag flag and equal text (exactly, or
  // ignoring case when caseSens is false), else of a new entry at the end.
  U32 add(const char *str, bool caseSens = true, bool tag = false);
  U32 addIntString(S32 value);   // "%d"
  U32 addFloatString(F64 value); // "%g"
  void reset();
  // The built block of totalLen bytes (dMalloc; null when empty). Slot bytes
  // after a text's terminator are zero.
  char *build() const;
};

struct CompilerFloatTable {
  U32 count = 0;
  std::vector<F64> values; // in index order
  // Open addressing by the value's bits: index + 1 under the hash's high
  // half, 0 for a free slot.
  std::vector<U64> slots;

  // Index of a bit-identical value, else of a new entry.
  U32 add(F64 value);
  void reset();
  F64 *build() const; // dMalloc; null when empty
};

// Interned names used as ident operands while compiling to a file: each name's
// offset in the global string table and the code positions to patch on load.
struct CompilerIdentTable {
  struct Entry {
    StringTableEntry name;
    U32 offset;
    std::vector<U32> positions; // in code order
  };
  std::vector<Entry> entries; // in order of first use
  std::unordered_map<StringTableEntry, U32> byName;

  void add(StringTableEntry name, U32 ip);
  void reset();
};

CompilerStringTable &getGlobalStringTable();
CompilerStringTable &getFunctionStringTable();
CompilerStringTable &getCurrentStringTable();
void setCurrentStringTable(CompilerStringTable *table);

CompilerFloatTable &getGlobalFloatTable();
CompilerFloatTable &getFunctionFloatTable();
CompilerFloatTable &getCurrentFloatTable();
void setCurrentFloatTable(CompilerFloatTable *table);

CompilerIdentTable &getIdentTable();

// Empties the four constant tables and the identifier table; the global
// tables become current.
void resetTables();

// ---- ident operands ----------------------------------------------------------
enum NameMode {
  NamesInline,   // compiling for immediate execution: the word holds the name
  NamesRecorded, // compiling to a file: the word holds 0, the identifier table the position
};
void setNameMode(NameMode mode);
NameMode getNameMode();
// Measuring pass: the name goes into the global string table.
void precompileIdent(StringTableEntry name);
// Emitting pass: the word to store at ip for the name.
CodeWord compileIdent(StringTableEntry name, U32 ip);

// ---- line-break entries ------------------------------------------------------
// Measuring: count one entry. Emitting: store (line, ip).
void addBreakCount();
void addBreakLine(U32 ip, S32 line);

// ---- program statement list and syntax errors ------------------------------
StmtNode *getStatementList();
void clearStatementList();
// Takes a completed top-level declaration (or a list of them): generates it
// while streaming, else appends it to the statement list.
void appendStatement(StmtNode *stmt);

extern bool gSyntaxError;

// Where new syntax-tree nodes take their file name and line from: the parser
// that is running sets these.
typedef const char *(*NodeFileFn)();
typedef S32 (*NodeLineFn)();
void setNodeSource(NodeFileFn file, NodeLineFn line);
const char *getNodeFile();
S32 getNodeLine();

// ---- warnings of code generation --------------------------------------------
// A console warning of the measuring pass. While streaming it waits in a
// queue, so that it comes where a compile of the whole tree would print it:
// after the parse's own messages, and not at all when nothing is generated.
void generationWarning(const char *format, ...) __attribute__((format(printf, 1, 2)));
void printQueuedWarnings();

// ---- numbers -----------------------------------------------------------------
// Decimal value of a text; when 0, "true" (any case) gives 1, and any text but
// "false" warns "string always evaluates to 0" when a file name is given.
F64 consoleStringToNumber(const char *text, const char *fileName = nullptr, S32 line = 0);
// A float truncated toward zero into 32 bits; out of range and NaN give S32_MIN.
S32 truncateToS32(F64 value);

// ---- code generation ---------------------------------------------------------
// Where the emitting pass writes one statement: absolute positions from base
// on, up to the size measured; a write beyond it only marks the overflow.
struct CodeOut {
  CodeWord *words;
  U32 base;
  U32 size;
  bool overflow = false;
  CodeWord spill = 0;

  CodeWord &operator[](U32 ip)
  {
    if (ip - base < size)
      return words[ip - base];
    overflow = true;
    return spill;
  }
};

// Receives the code one top-level statement at a time, in order.
struct CodeSink {
  virtual void take(const CodeWord *words, U32 count) = 0;

protected:
  ~CodeSink() = default;
};

struct GeneratedCode {
  CodeWord *code = nullptr; // codeSize words, the last one Return (dMalloc)
  U32 codeSize = 0;
  U32 *lineBreakPairs = nullptr; // (line, position) pairs in emission order (dMalloc)
  U32 lineBreakPairCount = 0;
  bool sizeMismatch = false; // the emitting pass ended elsewhere than measured

  void release(); // frees both arrays
};

// Resets the tables, measures and emits the statement list. The constant
// and identifier tables stay filled for the caller until the next reset.
void generateCode(StmtNode *program, GeneratedCode &out);

// Generation as the parse goes: resets the tables and sends the code to the
// sink, or keeps it for takeCode when the sink is null. The statement list
// stays empty. endStreaming adds the final Return.
void beginStreaming(CodeSink *sink);
void endStreaming();
// A statement was generated since beginStreaming.
bool generatedAny();
// Code words generated (with the final Return once ended) and line-break pairs.
U32 generatedSize();
const ChunkedBuffer<U32> &generatedBreakPairs();
// The emitting pass ended elsewhere than measured for some statement.
bool generatedSizeMismatch();
// The kept code with its final Return, and the pairs; frees the buffers.
void takeCode(GeneratedCode &out);
// Frees what generation holds (after a sink has taken the code), warnings
// still queued included.
void dropCode();

} // namespace Compiler
