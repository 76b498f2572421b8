/*
 * Finds listed words in text and masks their letters. The words live in a tree of tables, one
 * entry per letter A to Z, and table 0 is the root. Text bytes are first folded to a letter, so
 * case, some digits and accented forms match alike, and bytes that fold to nothing are skipped
 * inside a word. Searching and masking both try each start position through matchAt. The script
 * functions work on one global filter, which has to be created first.
 */
#include "game/badWordFilter.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"

BadWordFilter *gBadWordFilter = nullptr;

namespace {

bool gEnableBadWordFilter = true;

constexpr const char *c_defaultReplacement = "grawlixes";

// After each replaced letter the offset grows by the byte at offset mod 32.
constexpr U8 c_steps[32] = {1, 3, 2, 5, 7, 4, 1, 6, 3, 2, 8, 5, 1, 4, 7, 2,
                            6, 3, 1, 5, 2, 7, 4, 3, 1, 6, 2, 5, 3, 8, 4, 1};

constexpr const char *c_builtInWords[] = {"fuck",   "shit",     "bitch", "bastard",  "cunt",        "piss",
                                          "wanker", "bollocks", "twat",  "arsehole", "motherfucker"};

// Maps each byte to a capital letter, or to zero when it stands for none. Zero is what addBadWord
// refuses and what matchAt skips.
struct LetterMap {
  char letters[256] = {};
  LetterMap()
  {
    for (S32 c = 'A'; c <= 'Z'; c++) {
      letters[c] = char(c);
      letters[c - 'A' + 'a'] = char(c);
    }
    letters[U8('0')] = 'O';
    letters[U8('1')] = 'I';
    struct Range {
      U8 first, last;
      char letter;
    };
    static const Range ranges[] = {
        {0xAA, 0xAA, 'A'}, {0xC0, 0xC6, 'A'}, {0xE0, 0xE6, 'A'}, {0xDF, 0xDF, 'B'}, {0x80, 0x80, 'C'},
        {0x8C, 0x8C, 'C'}, {0x9C, 0x9C, 'C'}, {0xA2, 0xA2, 'C'}, {0xA9, 0xA9, 'C'}, {0xC7, 0xC7, 'C'},
        {0xE7, 0xE7, 'C'}, {0xD0, 0xD0, 'D'}, {0xDE, 0xDE, 'D'}, {0xF0, 0xF0, 'D'}, {0xFE, 0xFE, 'D'},
        {0xC8, 0xCB, 'E'}, {0xE8, 0xEB, 'E'}, {0x83, 0x83, 'F'}, {0xB9, 0xB9, 'I'}, {0xCC, 0xCF, 'I'},
        {0xEC, 0xEF, 'I'}, {0xA3, 0xA3, 'L'}, {0xD1, 0xD1, 'N'}, {0xF1, 0xF1, 'N'}, {0xA4, 0xA4, 'O'},
        {0xBA, 0xBA, 'O'}, {0xD2, 0xD6, 'O'}, {0xD8, 0xD8, 'O'}, {0xF2, 0xF6, 'O'}, {0xF8, 0xF8, 'O'},
        {0xB6, 0xB6, 'P'}, {0xAE, 0xAE, 'R'}, {0x8A, 0x8A, 'S'}, {0x9A, 0x9A, 'S'}, {0xA7, 0xA7, 'S'},
        {0x86, 0x87, 'T'}, {0xB3, 0xB3, 'T'}, {0xB2, 0xB2, 'U'}, {0xB5, 0xB5, 'U'}, {0xD9, 0xDC, 'U'},
        {0xF9, 0xFC, 'U'}, {0xD7, 0xD7, 'X'}, {0x9F, 0x9F, 'Y'}, {0xA5, 0xA5, 'Y'}, {0xDD, 0xDD, 'Y'},
        {0xFD, 0xFD, 'Y'}, {0xFF, 0xFF, 'Y'}, {0x8E, 0x8E, 'Z'}, {0x9E, 0x9E, 'Z'},
    };
    // Both ends of a range are included. The counter is wider than a byte because a U8 could never
    // get past a last value of 0xFF.
    for (const Range &r : ranges)
      for (S32 b = r.first; b <= r.last; b++)
        letters[b] = r.letter;
  }
};

const LetterMap &letterMap()
{
  // Built on first use, so it is ready whenever the first lookup comes.
  static const LetterMap map;
  return map;
}

} // namespace

// The root table must exist from the start, as every walk begins at index 0.
BadWordFilter::BadWordFilter() { mTables.push_back(Table()); }

char BadWordFilter::letterOf(U8 byte) { return letterMap().letters[byte]; }

void BadWordFilter::create()
{
  Con::addVariable("pref::enableBadWordFilter", TypeBool, &gEnableBadWordFilter);
  // A second call keeps the existing filter along with any words scripts have added.
  if (gBadWordFilter)
    return;
  gBadWordFilter = new BadWordFilter;
  for (const char *word : c_builtInWords)
    gBadWordFilter->addBadWord(word);
}

void BadWordFilter::destroy()
{
  delete gBadWordFilter;
  gBadWordFilter = nullptr;
}

bool BadWordFilter::addBadWord(const char *word)
{
  const S32 length = S32(dStrlen(word));
  if (length == 0 || length > MaxBadWordLength)
    return false;
  // Checked in full before any table changes, so a refused word leaves no partial branch behind.
  for (S32 i = 0; i < length; i++) {
    if (!letterOf(U8(word[i])))
      return false;
  }
  U32 table = 0;
  for (S32 i = 0; i < length; i++) {
    const S32 letter = letterOf(U8(word[i])) - 'A';
    // This also refuses exact duplicates. A shorter word may still be added after a longer one:
    // CAT after CATNIP just marks the T and keeps the branch below it.
    if (mTables[table].entries[letter].endsWord)
      return false; // a stored word begins this one and masks it already
    if (i == length - 1) {
      mTables[table].entries[letter].endsWord = true;
      break;
    }
    if (mTables[table].entries[letter].next == NoTable) {
      // The push may move the tables in memory, so entries are looked up by index each time and no
      // reference is held across it.
      mTables.push_back(Table());
      mTables[table].entries[letter].next = U16(mTables.size() - 1);
    }
    table = mTables[table].entries[letter].next;
  }
  return true;
}

// Returns the index of the last byte of the longest word starting at start, or -1. With CATNIP and
// CAT stored, "c-a-t no" gives 4 and the positions 0, 2 and 4. The walk goes on through n and o,
// but wordLetters still holds the 3 letters counted at the t.
S32 BadWordFilter::matchAt(const char *text, S32 length, S32 start, Vector<S32> *matched) const
{
  Vector<S32> letters;
  S32 end = -1;
  U32 wordLetters = 0;
  U32 table = 0;
  for (S32 i = start; i < length; i++) {
    const char letter = letterOf(U8(text[i]));
    if (!letter)
      continue;
    if (letters.empty() && i != start)
      break; // a word starts with a letter at the start position
    const Entry &entry = mTables[table].entries[letter - 'A'];
    letters.push_back(i);
    if (entry.endsWord) {
      end = i;
      wordLetters = U32(letters.size());
    }
    if (entry.next == NoTable)
      break;
    table = entry.next;
  }
  // The caller's list is left untouched when nothing matched.
  if (end >= 0 && matched) {
    matched->clear();
    for (U32 k = 0; k < wordLetters; k++)
      matched->push_back(letters[k]);
  }
  return end;
}

bool BadWordFilter::containsBadWords(const char *text) const
{
  const S32 length = S32(dStrlen(text));
  for (S32 start = 0; start < length; start++) {
    if (matchAt(text, length, start, nullptr) >= 0)
      return true;
  }
  return false;
}

// Overwrites only the matched letters, so the length and the characters between them stay the
// same. A null or empty replacement selects the default, which also keeps the modulo below from
// dividing by zero.
std::string BadWordFilter::filterString(const char *text, const char *replacement)
{
  if (!replacement || !replacement[0])
    replacement = c_defaultReplacement;
  const U32 replacementLength = U32(dStrlen(replacement));
  std::string out(text);
  const S32 length = S32(out.size());
  Vector<S32> matched;
  for (S32 start = 0; start < length; start++) {
    const S32 end = matchAt(out.c_str(), length, start, &matched);
    if (end < 0)
      continue;
    for (S32 position : matched) {
      // The offset carries over between words and calls, so the same text may be masked
      // differently next time. From offset 0 with "#@!", three letters become "#@@" as the offset
      // goes 0, 1, 4 and ends at 11.
      out[size_t(position)] = replacement[mOffset % replacementLength];
      mOffset += c_steps[mOffset % 32];
    }
    start = end; // on with the character after the word
  }
  return out;
}

ConsoleFunction(addBadWord, bool, 2, 2, "") { return gBadWordFilter && gBadWordFilter->addBadWord(argv[1]); }

ConsoleFunction(filterString, const char *, 2, 3, "")
{
  // Without a filter the text comes back unchanged.
  if (!gBadWordFilter)
    return argv[1];
  const std::string filtered = gBadWordFilter->filterString(argv[1], argc > 2 ? argv[2] : nullptr);
  // The local string is gone once this returns, so the result is copied out, with one extra byte
  // for the terminator.
  char *result = Con::getReturnBuffer(U32(filtered.size() + 1));
  dStrcpy(result, filtered.c_str());
  return result;
}

ConsoleFunction(containsBadWords, bool, 2, 2, "") { return gBadWordFilter && gBadWordFilter->containsBadWords(argv[1]); }
