#include "core/findMatch.h"

#include "platform/platform.h"

namespace {
inline char foldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline bool sameChar(char a, char b, bool caseSensitive)
{
  return caseSensitive ? a == b : foldCase(a) == foldCase(b);
}

// First position from text on holding c (the terminator when c is 0).
const char *findChar(const char *text, char c, bool caseSensitive)
{
  for (;; ++text) {
    if (sameChar(*text, c, caseSensitive))
      return text;
    if (!*text)
      return nullptr;
  }
}

char *upperCopy(const char *text)
{
  char *copy = dStrdup(text ? text : "");
  for (char *p = copy; *p; ++p)
    *p = foldCase(*p);
  return copy;
}
} // namespace

FindMatch::FindMatch(const char *expression, U32 maxMatches) : mMaxMatches(maxMatches)
{
  setExpression(expression);
  mMatchList.reserve(maxMatches);
}

FindMatch::~FindMatch() { dFree(mExpression); }

void FindMatch::setExpression(const char *expression)
{
  dFree(mExpression);
  mExpression = upperCopy(expression);
}

bool FindMatch::findMatch(const char *name, bool)
{
  if (mMatchList.size() >= static_cast<S32>(mMaxMatches))
    return false;
  // The expression is upper-cased; matching without case is the same as
  // upper-casing the name too, without a length limit on it.
  if (!isMatch(mExpression, name, false))
    return false;
  mMatchList.push_back(name);
  return true;
}

bool FindMatch::isMatch(const char *pattern, const char *text, bool caseSensitive)
{
  while (*pattern && *text) {
    if (*pattern == '*') {
      // The character after the run is looked up (a "?" there is literal) and
      // every place it occurs is tried as the end of the run.
      ++pattern;
      for (const char *at = findChar(text, *pattern, caseSensitive); at; at = findChar(at + 1, *pattern, caseSensitive)) {
        if (isMatch(pattern, at, caseSensitive))
          return true;
        if (!*at)
          break;
      }
      return false;
    }
    if (*pattern != '?' && !sameChar(*pattern, *text, caseSensitive))
      return false;
    ++pattern;
    ++text;
  }
  return *pattern == 0 && *text == 0;
}

bool FindMatch::isMatchAny(const char *patterns, const char *text, bool caseSensitive)
{
  char *list = dStrdup(patterns ? patterns : "");
  bool found = false;
  char *p = list;
  while (!found && *p) {
    while (*p == ' ' || *p == '\t')
      ++p;
    if (!*p)
      break;
    char *end = p;
    while (*end && *end != ' ' && *end != '\t')
      ++end;
    char save = *end;
    *end = 0;
    found = isMatch(p, text, caseSensitive);
    *end = save;
    p = end;
  }
  dFree(list);
  return found;
}
