// Script functions on texts: comparison, search, trimming, case, the
// tokenizer, replacement, sub-strings, escapes and tags.
#include "console/builtins/builtinSupport.h"
#include "console/core/consoleRegistration.h"
#include "console/core/escapeSequences.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

namespace {
// Trimmed by ltrim, rtrim and trim; carriage returns stay.
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A tagged text starts with the byte 1.
bool isTagged(const char *text) { return static_cast<U8>(text[0]) == 1; }

// The private copy strtok splits, and how far it has got.
char *gTokenText = nullptr;
// Points into gTokenText, so it has to be dropped when that block is freed. Null means no text is
// being split.
char *gTokenNext = nullptr;

void freeTokenText()
{
  dFree(gTokenText);
  gTokenText = gTokenNext = nullptr;
}
} // namespace

ConsoleFunction(strcmp, S32, 3, 3, "")
{
  S32 c = dStrcmp(argv[1], argv[2]);
  // Only the sign of a comparison is meaningful, so it is folded to -1, 0 or 1 for scripts that
  // test for a fixed number. stricmp passes its result on as it is.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

ConsoleFunction(stricmp, S32, 3, 3, "") { return dStricmp(argv[1], argv[2]); }

ConsoleFunction(strlen, S32, 2, 2, "") { return static_cast<S32>(dStrlen(argv[1])); }

ConsoleFunction(strstr, S32, 3, 3, "")
{
  const char *found = dStrstr(argv[1], argv[2]);
  // A zero-based position, or -1 when absent: "ll" in "hello" gives 2.
  return found ? static_cast<S32>(found - argv[1]) : -1;
}

ConsoleFunction(strpos, S32, 3, 4, "")
{
  S32 start = argc == 4 ? dAtoi(argv[3]) : 0;
  if (start < 0)
    return -1;
  S32 textLen = static_cast<S32>(dStrlen(argv[1]));
  S32 partLen = static_cast<S32>(dStrlen(argv[2]));
  // The bound keeps the comparison inside the text: with 5 characters and a part of 2, the last
  // position tried is 3. A start beyond the end finds nothing.
  for (S32 i = start; i + partLen <= textLen; ++i)
    if (!dStrncmp(argv[1] + i, argv[2], static_cast<dsize_t>(partLen)))
      return i;
  return -1;
}

ConsoleFunction(ltrim, const char *, 2, 2, "")
{
  const char *text = argv[1];
  while (isTrimmed(*text))
    text++;
  // The rest of a terminated text is itself a text, so no copy is made.
  return text;
}

ConsoleFunction(rtrim, const char *, 2, 2, "")
{
  dsize_t len = dStrlen(argv[1]);
  // len is tested first; on an empty or wholly blank text, len - 1 would otherwise wrap around.
  while (len && isTrimmed(argv[1][len - 1]))
    len--;
  return Con::returnText(argv[1], len);
}

ConsoleFunction(trim, const char *, 2, 2, "")
{
  const char *text = argv[1];
  while (isTrimmed(*text))
    text++;
  dsize_t len = dStrlen(text);
  while (len && isTrimmed(text[len - 1]))
    len--;
  return Con::returnText(text, len);
}

ConsoleFunction(stripChars, const char *, 3, 3, "")
{
  char *ret = Con::returnText(argv[1]);
  const char *strip = argv[2];
  char *out = ret;
  // Packs the copy in place. out never gets ahead of in, so no character is overwritten before it
  // is read. "banana" without "an" leaves "b".
  for (const char *in = ret; *in; ++in)
    if (!dStrchr(strip, *in))
      *out++ = *in;
  *out = 0;
  return ret;
}

ConsoleFunction(stripColorCodes, const char *, 2, 2, "")
{
  char *ret = Con::returnText(argv[1]);
  Con::stripColorCodes(ret);
  return ret;
}

ConsoleFunction(strlwr, const char *, 2, 2, "") { return dStrlwr(Con::returnText(argv[1])); }

ConsoleFunction(strupr, const char *, 2, 2, "") { return dStrupr(Con::returnText(argv[1])); }

ConsoleFunction(strchr, const char *, 3, 3, "")
{
  const char *found = dStrchr(argv[1], argv[2][0]);
  // The match and everything after it: "a.b.c" searched for "." gives ".b.c".
  return found ? found : "";
}

// strtok(delimiters, text) starts on a copy of text; strtok(delimiters)
// goes on with it.
ConsoleFunction(strtok, const char *, 2, 3, "")
{
  const char *delimiters = argv[1];
  if (argc == 3) {
    // The former copy goes first, or starting a new text midway through another would leak it.
    freeTokenText();
    gTokenText = dStrdup(argv[2]);
    gTokenNext = gTokenText;
  }
  if (!gTokenNext)
    return "";
  char *p = gTokenNext;
  // The end test is needed because dStrchr also finds the terminator, which would carry the scan
  // past the text. Runs of delimiters are skipped whole, so "a,,b" yields "a" and "b" with no
  // empty token between.
  while (*p && dStrchr(delimiters, *p))
    p++;
  if (!*p) {
    freeTokenText();
    return "";
  }
  char *end = p;
  while (*end && !dStrchr(delimiters, *end))
    end++;
  // Steps over the delimiter but stays on the terminator, so that the call after the last token
  // finds nothing left and frees the copy.
  gTokenNext = *end ? end + 1 : end;
  return Con::returnText(p, static_cast<dsize_t>(end - p));
}

ConsoleFunction(strreplace, const char *, 4, 4, "")
{
  const char *text = argv[1], *from = argv[2], *to = argv[3];
  dsize_t fromLen = dStrlen(from);
  // An empty search text matches everywhere without advancing, so the loops below would not end.
  if (!fromLen)
    return text;
  dsize_t toLen = dStrlen(to);
  dsize_t count = 0;
  for (const char *p = dStrstr(text, from); p; p = dStrstr(p + fromLen, from))
    count++;
  Vector<char> result;
  // Sized exactly from the count: "a-b-c" with "-" replaced by "--" needs 5 + 4 - 2 + 1 = 8 bytes.
  result.setSize(static_cast<U32>(dStrlen(text) + count * toLen - count * fromLen + 1));
  char *out = result.address();
  const char *in = text;
  // The search resumes after each match in the source, so inserted text is not searched again:
  // "aa" replaced by "b" in "aaa" gives "ba".
  for (const char *p = dStrstr(in, from); p; p = dStrstr(in, from)) {
    dMemcpy(out, in, static_cast<dsize_t>(p - in));
    out += p - in;
    dMemcpy(out, to, toLen);
    out += toLen;
    in = p + fromLen;
  }
  dStrcpy(out, in);
  return Con::returnText(result.address(), static_cast<dsize_t>(result.size() - 1));
}

ConsoleFunction(getSubStr, const char *, 4, 4, "")
{
  S32 start = dAtoi(argv[2]);
  S32 length = dAtoi(argv[3]);
  if (start < 0 || length < 0) {
    Con::errorfWithType(ConsoleLogEntry::Script,
                        "getSubStr(...): error, starting position and desired length must be >= 0: (%d, %d)", start,
                        length);
    return "";
  }
  S32 textLen = static_cast<S32>(dStrlen(argv[1]));
  if (start > textLen)
    return "";
  // Compared by subtraction because start + length could overflow. "hello" from 3 with length 10
  // is cut to 2 and gives "lo".
  if (length > textLen - start)
    length = textLen - start;
  return Con::returnText(argv[1] + start, static_cast<dsize_t>(length));
}

ConsoleFunction(stripTrailingSpaces, const char *, 2, 2, "")
{
  dsize_t len = dStrlen(argv[1]);
  // Underscores are stripped as well as spaces, while tabs and line feeds stay.
  while (len && (argv[1][len - 1] == ' ' || argv[1][len - 1] == '_'))
    len--;
  return Con::returnText(argv[1], len);
}

ConsoleFunction(expandEscape, const char *, 2, 2, "")
{
  // Four bytes per byte at worst (\xHH).
  Vector<char> expanded;
  // The size has to cover the worst case beforehand, since expandEscapeSequences is given no
  // limit.
  expanded.setSize(static_cast<U32>(dStrlen(argv[1]) * 4 + 1));
  expandEscapeSequences(expanded.address(), argv[1]);
  return Con::returnText(expanded.address());
}

ConsoleFunction(collapseEscape, const char *, 2, 2, "")
{
  char *ret = Con::returnText(argv[1]);
  collapseEscapeSequences(ret);
  return ret;
}

ConsoleFunction(detag, const char *, 2, 2, "")
{
  if (!isTagged(argv[1]))
    return argv[1];
  // The tag ends at the first space; what follows is the plain text, and without a space there is
  // none.
  const char *space = dStrchr(argv[1], ' ');
  return space ? space + 1 : "";
}

ConsoleFunction(getTag, const char *, 2, 2, "")
{
  if (!isTagged(argv[1]))
    return argv[1];
  const char *space = dStrchr(argv[1], ' ');
  dsize_t len = space ? static_cast<dsize_t>(space - argv[1]) : dStrlen(argv[1]);
  // Leaves out the leading byte 1, hence len - 1; isTagged has ensured that len is at least 1. The
  // byte 1 followed by "12 Bob" gives "12".
  return Con::returnText(argv[1] + 1, len - 1);
}

ConsoleFunction(expandFilename, const char *, 2, 2, "")
{
  char *ret = Con::getReturnBuffer(1024);
  char expanded[1024];
  // A name that cannot be expanded gives the empty text. Both buffers hold 1024 bytes, so the copy
  // below fits.
  if (!Con::expandScriptFilename(expanded, sizeof(expanded), argv[1]))
    expanded[0] = 0;
  dStrcpy(ret, expanded);
  return ret;
}
