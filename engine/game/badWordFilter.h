// BadWordFilter: finds and masks offensive words in texts typed by players.
// Words live in a letter trie of 26-entry tables. Matching folds case, maps
// look-alike bytes (accented letters of Windows-1252, "0", "1") to letters
// and skips every other byte, so separators and digits inside a word do not
// hide it. Matched letters are replaced by letters of a replacement text
// picked by a running offset. Both a word and a longer word it begins are
// kept: each entry has an end-of-word mark of its own, and filtering masks
// the longest word found at a start.
#pragma once

#include <string>

#include "core/tVector.h"
#include "platform/types.h"

class BadWordFilter {
public:
  enum { MaxBadWordLength = 32 };

  BadWordFilter();

  // The global filter with the built-in words, and the preference.
  static void create();
  static void destroy();

  // False for a word that is too long, holds a skip character or begins
  // with a stored word.
  bool addBadWord(const char *word);
  bool containsBadWords(const char *text) const;
  // A copy of the text (same length) with bad words masked; null or empty
  // replacement means the default one.
  std::string filterString(const char *text, const char *replacement = nullptr);

  // The letter (A to Z) of a byte, or 0 for a skip character.
  static char letterOf(U8 byte);

private:
  static constexpr U16 NoTable = 0xFFFF;
  struct Entry {
    U16 next = NoTable; // index of the table for the next letter
    bool endsWord = false;
  };
  struct Table {
    Entry entries[26];
  };

  // The end of the longest word that starts at the position (-1 for none);
  // matched receives the positions of its letters.
  S32 matchAt(const char *text, S32 length, S32 start, Vector<S32> *matched) const;

  Vector<Table> mTables;
  U32 mOffset = 0;
};

// The global filter, null outside the game's lifetime.
extern BadWordFilter *gBadWordFilter;
