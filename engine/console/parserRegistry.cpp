/*
 * Keeps a singly linked list of parser records and picks one by file extension. Registration
 * pushes onto the head and lookup walks from there, so a later record hides an earlier one with
 * the same extension. The default pointer refers to a record inside that list and owns nothing;
 * until a default is registered, a failed lookup returns null.
 */
#include "console/parserRegistry.h"

#include "platform/platform.h"

namespace {
ConsoleParser *gParserList = nullptr;
ConsoleParser *gDefaultParser = nullptr;
} // namespace

bool addConsoleParser(const char *extension, fnGetCurrentFile getCurrentFile, fnGetCurrentLine getCurrentLine,
                      fnParse parse, fnRestart restart, fnSetScanBuffer setScanBuffer, bool isDefault)
{
  // The extension text lives in the same allocation as the record.
  dsize_t extLen = dStrlen(extension);
  void *mem = dMalloc(sizeof(ConsoleParser) + extLen + 1);
  if (!mem)
    return false;
  ConsoleParser *parser = static_cast<ConsoleParser *>(mem);
  char *ext = reinterpret_cast<char *>(parser + 1);
  // Copies the terminator too: "cs" takes 3 bytes right behind the record.
  dMemcpy(ext, extension, extLen + 1);

  parser->extension = ext;
  parser->getCurrentFile = getCurrentFile;
  parser->getCurrentLine = getCurrentLine;
  parser->parse = parse;
  parser->restart = restart;
  parser->setScanBuffer = setScanBuffer;
  parser->next = gParserList;
  gParserList = parser;
  if (isDefault)
    gDefaultParser = parser;
  return true;
}

ConsoleParser *getParserForFile(const char *fileName)
{
  if (!fileName)
    return gDefaultParser;
  const char *dot = dStrrchr(fileName, '.');
  if (!dot)
    return gDefaultParser;
  for (ConsoleParser *p = gParserList; p; p = p->next)
    if (!dStricmp(dot + 1, p->extension))
      return p;
  return gDefaultParser;
}

void freeConsoleParserList()
{
  while (gParserList) {
    ConsoleParser *next = gParserList->next;
    dFree(gParserList);
    gParserList = next;
  }
  // The record it pointed to has just been freed.
  gDefaultParser = nullptr;
}
