// Registry of script syntaxes by file extension.
#pragma once

#include "platform/types.h"

typedef const char *(*fnGetCurrentFile)();
typedef S32 (*fnGetCurrentLine)();
// 0 accepted, 1 aborted, 2 stack overflow.
typedef S32 (*fnParse)();
typedef void (*fnRestart)(void *input);
typedef void (*fnSetScanBuffer)(const char *script, const char *fileName);

struct ConsoleParser {
  ConsoleParser *next;
  const char *ext; // without the dot, e.g. "cs"
  fnGetCurrentFile getCurrentFile;
  fnGetCurrentLine getCurrentLine;
  fnParse parse;
  fnRestart restart;
  fnSetScanBuffer setScanBuffer;
};

// Puts a parser at the head of the list; the last default registered wins.
bool addConsoleParser(const char *ext, fnGetCurrentFile gcf, fnGetCurrentLine gcl, fnParse p, fnRestart r,
                      fnSetScanBuffer ssb, bool def = false);
// The parser for the file's extension (ignoring case), else the default.
ConsoleParser *getParserForFile(const char *fileName);
void freeConsoleParserList();
