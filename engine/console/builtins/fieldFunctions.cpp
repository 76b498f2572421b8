// Script functions on the units of a text: words (separated by space, tab or
// line feed), fields (tab or line feed) and records (line feed). Two
// adjacent separators enclose an empty unit. Also firstWord, restWords and
// NextToken.
#include "console/builtins/builtinSupport.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "core/tVector.h"
#include "platform/platform.h"

namespace {
const char *const kWordSeparators = " \t\n";
const char *const kFieldSeparators = "\t\n";
const char *const kRecordSeparators = "\n";

bool isSeparator(char c, const char *set) { return c && dStrchr(set, c); }

// The end of the unit that starts at text: its separator or the terminator.
const char *unitEnd(const char *text, const char *set)
{
  while (*text && !isSeparator(*text, set))
    text++;
  return text;
}

// The start of unit n, or null when the text ends first. Negative indices
// skip nothing.
const char *findUnit(const char *text, S32 n, const char *set)
{
  for (S32 i = 0; i < n; ++i) {
    text = unitEnd(text, set);
    if (!*text)
      return nullptr;
    text++;
  }
  return text;
}

const char *getUnit(const char *text, S32 n, const char *set)
{
  const char *start = findUnit(text, n, set);
  if (!start)
    return "";
  return Con::returnText(start, static_cast<dsize_t>(unitEnd(start, set) - start));
}

// Units a to b, without the separator after unit b; b < 0 means to the end.
const char *getUnits(const char *text, S32 a, S32 b, const char *set)
{
  if (b >= 0 && b < a)
    return "";
  const char *start = findUnit(text, a, set);
  if (!start)
    return "";
  if (b < 0)
    return start;
  const char *end = start;
  for (S32 i = a < 0 ? 0 : a;; ++i) {
    end = unitEnd(end, set);
    if (i >= b || !*end)
      break;
    end++;
  }
  return Con::returnText(start, static_cast<dsize_t>(end - start));
}

// The text with unit n replaced; missing units before it are added as empty
// ones with the set's first separator.
const char *setUnit(const char *text, S32 n, const char *replacement, const char *set)
{
  const char *p = text;
  S32 padding = 0;
  for (S32 i = 0; i < n; ++i) {
    p = unitEnd(p, set);
    if (!*p) {
      padding = n - i;
      break;
    }
    p++;
  }
  const char *rest = padding ? p : unitEnd(p, set);
  dsize_t head = static_cast<dsize_t>(p - text);
  dsize_t replacementLen = dStrlen(replacement);
  dsize_t restLen = dStrlen(rest);

  Vector<char> result;
  result.setSize(static_cast<U32>(head + static_cast<dsize_t>(padding) + replacementLen + restLen + 1));
  char *out = result.address();
  dMemcpy(out, text, head);
  out += head;
  dMemset(out, set[0], static_cast<dsize_t>(padding));
  out += padding;
  dMemcpy(out, replacement, replacementLen);
  out += replacementLen;
  dMemcpy(out, rest, restLen + 1);
  return Con::returnText(result.address(), static_cast<dsize_t>(result.size() - 1));
}

// The text without unit n and one separator beside it: the one after it, or
// the one before the last unit.
const char *removeUnit(const char *text, S32 n, const char *set)
{
  const char *start = findUnit(text, n, set);
  if (!start)
    return text;
  const char *end = unitEnd(start, set);
  if (*end) {
    end++;
  } else if (start > text) {
    start--;
  }
  Vector<char> result;
  dsize_t head = static_cast<dsize_t>(start - text);
  dsize_t tail = dStrlen(end);
  result.setSize(static_cast<U32>(head + tail + 1));
  dMemcpy(result.address(), text, head);
  dMemcpy(result.address() + head, end, tail + 1);
  return Con::returnText(result.address(), head + tail);
}

S32 getUnitCount(const char *text, const char *set)
{
  if (!*text)
    return 0;
  S32 count = 0;
  const char *p = text;
  for (; *p; ++p)
    if (isSeparator(*p, set))
      count++;
  if (!isSeparator(p[-1], set))
    count++;
  return count;
}

S32 lastIndex(S32 argc, const char **argv) { return argc == 4 ? dAtoi(argv[3]) : -1; }
} // namespace

// Three names per operation: the word, field and record forms.
#define KV_UNIT_FUNCTIONS(Unit, Units, separators)                                               \
  ConsoleFunction(get##Unit, const char *, 3, 3, "")                                             \
  {                                                                                              \
    return getUnit(argv[1], dAtoi(argv[2]), separators);                                         \
  }                                                                                              \
  ConsoleFunction(get##Units, const char *, 3, 4, "")                                            \
  {                                                                                              \
    S32 last = lastIndex(argc, argv);                                                            \
    /* An explicit last index below 0 selects nothing. */                                        \
    if (argc == 4 && last < 0)                                                                   \
      return "";                                                                                 \
    return getUnits(argv[1], dAtoi(argv[2]), last, separators);                                  \
  }                                                                                              \
  ConsoleFunction(set##Unit, const char *, 4, 4, "")                                             \
  {                                                                                              \
    return setUnit(argv[1], dAtoi(argv[2]), argv[3], separators);                                \
  }                                                                                              \
  ConsoleFunction(remove##Unit, const char *, 3, 3, "")                                          \
  {                                                                                              \
    return removeUnit(argv[1], dAtoi(argv[2]), separators);                                      \
  }                                                                                              \
  ConsoleFunction(get##Unit##Count, S32, 2, 2, "") { return getUnitCount(argv[1], separators); }

KV_UNIT_FUNCTIONS(Word, Words, kWordSeparators)
KV_UNIT_FUNCTIONS(Field, Fields, kFieldSeparators)
KV_UNIT_FUNCTIONS(Record, Records, kRecordSeparators)
#undef KV_UNIT_FUNCTIONS

ConsoleFunction(firstWord, const char *, 2, 2, "")
{
  const char *space = dStrchr(argv[1], ' ');
  return space ? Con::returnText(argv[1], static_cast<dsize_t>(space - argv[1])) : argv[1];
}

ConsoleFunction(restWords, const char *, 2, 2, "")
{
  const char *space = dStrchr(argv[1], ' ');
  return space ? space + 1 : "";
}

// NextToken(text, variable, delimiters): sets the variable to the first
// token and returns the text after it, leading delimiters skipped. The
// variable is the local %variable inside a function, else $variable.
ConsoleFunction(NextToken, const char *, 4, 4, "")
{
  const char *delimiters = argv[3];
  const char *token = argv[1];
  while (isSeparator(*token, delimiters))
    token++;
  const char *end = token;
  while (*end && !isSeparator(*end, delimiters))
    end++;

  Vector<char> value;
  value.setSize(static_cast<U32>(end - token + 1));
  dMemcpy(value.address(), token, static_cast<dsize_t>(end - token));
  value[static_cast<U32>(end - token)] = 0;

  VariableDictionary *frame = gEvalState.getCurrentFrame();
  if (frame && frame->scopeName)
    frame->setVariable(prefixedName(argv[2], '%'), value.address());
  else
    Con::setVariable(prefixedName(argv[2], '$'), value.address());

  while (isSeparator(*end, delimiters))
    end++;
  return end;
}
