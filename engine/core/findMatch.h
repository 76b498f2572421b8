// FindMatch: wildcard matching behind file searches, and a collector of
// matching names. "?" is any one character; "*" is a run that ends where the
// pattern character after it occurs next (searched literally, so "*?" needs a
// real "?"). A trailing "*" needs at least one character, and an empty pattern
// matches only an empty text.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class FindMatch {
public:
  FindMatch(const char *expression, U32 maxMatches);
  ~FindMatch();
  FindMatch(const FindMatch &) = delete;
  FindMatch &operator=(const FindMatch &) = delete;

  void setExpression(const char *expression);
  // Keeps the caller's name pointer when it matches; refuses names once
  // maxMatches are kept. Always ignores letter case.
  bool findMatch(const char *name, bool caseSensitive = false);

  static bool isMatch(const char *pattern, const char *text, bool caseSensitive = false);
  // patterns: several patterns separated by spaces or tabs.
  static bool isMatchAny(const char *patterns, const char *text, bool caseSensitive = false);

  U32 numMatches() const { return static_cast<U32>(mMatchList.size()); }
  const Vector<const char *> &matchList() const { return mMatchList; }

private:
  char *mExpression = nullptr;
  U32 mMaxMatches;
  Vector<const char *> mMatchList;
};
