// The script compiler's shared state: the arena that holds the syntax tree
// and everything else of one compile, the constant tables, the identifier
// table of a compiled file, the line-break entries and the program statement
// list. One compile runs at a time (main thread only).
//
// A compile: consoleAllocReset, parse (the parser appends to the statement
// list), generateCode (resets the tables, measures, emits), take the tables
// and code, consoleAllocReset.
#pragma once

#include <string_view>
#include <unordered_map>

#include "console/compiler/compilerOpcodes.h"
#include "platform/types.h"

struct StmtNode;

namespace Compiler {

enum TypeReq { TypeReqNone, TypeReqUInt, TypeReqFloat, TypeReqString };

// Conversion opcode from a value of type `from` to the request `to`, or
// Op::Count when none is needed.
U32 conversionOp(TypeReq from, TypeReq to);

// ---- arena ---------------------------------------------------------------------
// Memory that lives until the next consoleAllocReset; 8-byte aligned.
void *consoleAlloc(U32 size);
void consoleAllocReset();
// A copy of text in the arena.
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
  struct Entry {
    F64 val;
    Entry *next;
  };
  U32 count = 0;
  Entry *list = nullptr;
  Entry *tail = nullptr;
  std::unordered_map<U64, U32> index; // by the value's bits

  // Index of a bit-identical value, else of a new entry.
  U32 add(F64 value);
  void reset();
  F64 *build() const; // dMalloc; null when empty
};

// Interned names used as ident operands while compiling to a file: each name's
// offset in the global string table and the code positions to patch on load.
struct CompilerIdentTable {
  struct Position {
    U32 ip;
    Position *next;
  };
  struct Entry {
    StringTableEntry name;
    U32 offset;
    U32 count;
    Position *first;
    Position *last;
    Entry *next;
  };
  Entry *list = nullptr;
  Entry *tail = nullptr;
  U32 entryCount = 0;
  std::unordered_map<StringTableEntry, Entry *> byName;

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
// Measuring: count one entry. Emitting: also store (line, ip) when a pair
// array is set.
void addBreakCount();
void addBreakLine(U32 ip, S32 line);
U32 getBreakLineCount();
// pairs holds 2 * capacity words; null counts only.
void setBreakLineTarget(U32 *pairs, U32 capacity);

// ---- program statement list and syntax errors ------------------------------
StmtNode *getStatementList();
void clearStatementList();
// Appends a completed top-level declaration (or a list of them).
void appendStatement(StmtNode *stmt);

extern bool gSyntaxError;

// Where new syntax-tree nodes take their file name and line from: the parser
// that is running sets these.
typedef const char *(*NodeFileFn)();
typedef S32 (*NodeLineFn)();
void setNodeSource(NodeFileFn file, NodeLineFn line);
const char *getNodeFile();
S32 getNodeLine();

// ---- numbers -----------------------------------------------------------------
// Decimal value of a text; when 0, "true" (any case) gives 1, and any text but
// "false" warns "string always evaluates to 0" when a file name is given.
F64 consoleStringToNumber(const char *text, const char *fileName = nullptr, S32 line = 0);
// A float truncated toward zero into 32 bits; out of range and NaN give S32_MIN.
S32 truncateToS32(F64 value);

// ---- code generation ---------------------------------------------------------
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

} // namespace Compiler
