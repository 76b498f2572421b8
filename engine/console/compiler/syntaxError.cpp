/*
 * Turns a scanner's current state into a syntax-error report. The reporting function raises the
 * compiler's flag and formats the message; if the scanner has a file name, it also has the excerpt
 * builder cut and mark the text around the read position, then adds the error to the script
 * variables. The scanner must still hold its text at that moment, because the excerpt is copied
 * straight out of its buffer.
 */
#include "console/compiler/syntaxError.h"

#include <cstdarg>

#include "console/compiler/compiler.h"
#include "console/core/console.h"
#include "console/compiler/scannerBase.h"
#include "platform/platform.h"

namespace {
// The scanner has read whole lines, so the excerpt reaches back at least this
// far before it stops at a line break.
const U32 kContextLines = 256;
const U32 kMaxBefore = 1015;
const U32 kMaxAfter = 511;
const U32 kMaxTotal = 1016;

// Goes up by one with every report that has a file name: the first publishes 1000, the next 1001,
// so two errors with the same text still differ.
S32 gScriptErrorHash = 1000;

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
} // namespace

void buildSyntaxErrorExcerpt(const char *text, U32 pos, char *out)
{
  U32 before = 0;
  while (before < kMaxBefore && before < pos) {
    // A line break stops the reach only once more than 256 characters are taken: with breaks 100
    // and 300 characters back, the excerpt starts just after the farther one.
    if (isLineBreak(text[pos - before - 1]) && before > kContextLines)
      break;
    ++before;
  }
  U32 after = 0;
  // At the terminating NUL nothing follows, and looking at pos + 1 would read past the text.
  if (text[pos]) {
    // Both sides share 1016 characters: 1015 before leave room for 1 after, 600 before leave room
    // for 416.
    while (after < kMaxAfter && before + after < kMaxTotal) {
      char c = text[pos + 1 + after];
      if (!c || (isLineBreak(c) && after > kContextLines))
        break;
      ++after;
    }
  }

  char *w = out;
  dMemcpy(w, text + pos - before, before);
  w += before;
  *w++ = '#';
  *w++ = '#';
  if (text[pos])
    *w++ = text[pos];
  *w++ = '#';
  *w++ = '#';
  if (after) {
    dMemcpy(w, text + pos + 1, after);
    w += after;
  }
  *w = 0;
  // A lone '\r' becomes '\n' and a "\r\n" pair stays; p[1] is at worst the terminator.
  for (char *p = out; *p; ++p)
    if (*p == '\r' && p[1] != '\n')
      *p = '\n';
}

void reportSyntaxError(const ScannerBase &scanner, const char *format, ...)
{
  Compiler::gSyntaxError = true;

  char message[1024];
  va_list args;
  va_start(args, format);
  dVsprintf(message, sizeof(message), format, args);
  va_end(args);

  const char *fileName = scanner.getFileName();
  S32 line = scanner.getLine();
  // Without a file name the bare message is the whole report; the compiler's flag is already set
  // by then.
  if (!fileName) {
    Con::errorfWithType(ConsoleLogEntry::Script, "%s", message);
    return;
  }
  Con::errorfWithType(ConsoleLogEntry::Script, "%s Line: %d - %s", fileName, line, message);

  char excerpt[kSyntaxExcerptSize];
  buildSyntaxErrorExcerpt(scanner.getBuffer(), scanner.getReadPosition(), excerpt);
  Con::warnfWithType(ConsoleLogEntry::Script, ">>> Advanced script error report.  Line %d.", line);
  Con::warnfWithType(ConsoleLogEntry::Script, ">>> Some error context, with ## on sides of error halt:");
  Con::errorfWithType(ConsoleLogEntry::Script, "%s", excerpt);
  Con::warnfWithType(ConsoleLogEntry::Script, ">>> Error report complete.\n");

  char scriptError[1024];
  // Earlier errors stay in front, one to a line. The new text is built in a local buffer because
  // previous may point into the value that setVariable replaces.
  const char *previous = Con::getVariable("$ScriptError");
  if (previous && *previous)
    dSprintf(scriptError, sizeof(scriptError), "%s\n%s Line: %d - Syntax error.", previous, fileName, line);
  else
    dSprintf(scriptError, sizeof(scriptError), "%s Line: %d - Syntax error.", fileName, line);
  Con::setVariable("$ScriptError", scriptError);
  Con::setIntVariable("$ScriptErrorHash", gScriptErrorHash++);
}
