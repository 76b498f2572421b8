/*
 * Keeps a linked list of script parsers and picks one by file extension, with a separate default
 * pointer into the same list as the fallback.
 */
#include "console/compiler/consoleParser.h"

#include "platform/platform.h"

namespace {
ConsoleParser *gParserList = nullptr;
ConsoleParser *gDefaultParser = nullptr;
} // namespace

bool addConsoleParser(const char *ext, fnGetCurrentFile gcf, fnGetCurrentLine gcl, fnParse p, fnRestart r,
                      fnSetScanBuffer ssb, bool def)
{
  ConsoleParser *parser = static_cast<ConsoleParser *>(dMalloc(sizeof(ConsoleParser)));
  if (!parser)
    return false;
  parser->next = gParserList;
  // Only the pointer is stored, so the text must outlive the list entry.
  parser->ext = ext;
  parser->getCurrentFile = gcf;
  parser->getCurrentLine = gcl;
  parser->parse = p;
  parser->restart = r;
  parser->setScanBuffer = ssb;
  gParserList = parser;
  if (def)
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
  // The newest entry comes first, so a later registration hides an earlier one for the same
  // extension.
  for (ConsoleParser *walk = gParserList; walk; walk = walk->next)
    if (!dStricmp(dot + 1, walk->ext))
      return walk;
  return gDefaultParser;
}

void freeConsoleParserList()
{
  while (gParserList) {
    ConsoleParser *next = gParserList->next;
    dFree(gParserList);
    gParserList = next;
  }
  // The default pointed at an entry just freed.
  gDefaultParser = nullptr;
}
