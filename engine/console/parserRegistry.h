// Script syntaxes by file extension. Each syntax registers one record of
// entry points; the compiler picks the record for a file name and drives it as
// setScanBuffer(text, file name), restart, parse.
#pragma once

#include "platform/types.h"

typedef const char *(*fnGetCurrentFile)();
typedef S32 (*fnGetCurrentLine)();
// 0 accepted, 1 aborted by a syntax error, 2 parser stack overflow.
typedef S32 (*fnParse)();
typedef void (*fnRestart)();
typedef void (*fnSetScanBuffer)(const char *text, const char *fileName);

struct ConsoleParser {
  ConsoleParser *next;
  const char *extension; // without the dot, e.g. "cs"
  fnGetCurrentFile getCurrentFile;
  fnGetCurrentLine getCurrentLine;
  fnParse parse;
  fnRestart restart;
  fnSetScanBuffer setScanBuffer;
};

// Puts a new record at the head of the list; with isDefault it becomes the
// default parser (the last default registered wins). False when out of memory.
bool addConsoleParser(const char *extension, fnGetCurrentFile getCurrentFile, fnGetCurrentLine getCurrentLine,
                      fnParse parse, fnRestart restart, fnSetScanBuffer setScanBuffer, bool isDefault = false);

// The parser for the text after the file name's last '.', compared ignoring
// case, newest registration first; the default parser for a null name, a name
// without '.', or an extension nobody registered.
ConsoleParser *getParserForFile(const char *fileName);

void freeConsoleParserList();
