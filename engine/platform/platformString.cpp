// The `d` library routines: the engine's one way to the C string, memory,
// formatting and sorting routines.
#include "platform/platform.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Forwards to the C library, adding the engine's own conventions where callers depend on them.
// Comparisons are reduced to -1, 0 or 1, and formatted output takes the buffer size. Memory comes
// from two places: dStrdup_r uses the engine heap, while dRealMalloc goes straight to the C
// library, so each block must be released by the matching routine. dStrtok and formatTempString
// keep static storage between calls, which limits how their results may be used.
void dMemcpy(void *dst, const void *src, dsize_t size) { std::memcpy(dst, src, size); }
void dMemmove(void *dst, const void *src, dsize_t size) { std::memmove(dst, src, size); }
void dMemset(void *dst, S32 value, dsize_t size) { std::memset(dst, value, size); }

// The C library promises only the sign of a comparison, so a difference of 32 or of 1 both become
// 1 here.
static S32 sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

S32 dMemcmp(const void *a, const void *b, dsize_t size) { return sign(std::memcmp(a, b, size)); }

void *dRealMalloc(dsize_t size) { return std::malloc(size); }
void dRealFree(void *ptr) { std::free(ptr); }

char *dStrcat(char *dst, const char *src) { return std::strcat(dst, src); }
// The limit n counts characters taken from src, not the size of dst, which needs room for its
// present text, n more characters and the terminator.
char *dStrncat(char *dst, const char *src, dsize_t n) { return std::strncat(dst, src, n); }

char *dStrcatl(char *buf, dsize_t size, ...)
{
  if (size == 0)
    return buf;
  // Appends after what the buffer already holds; the whole text stays below
  // size characters.
  dsize_t room = size - 1;
  dsize_t len = 0;
  // Stops at room even when no terminator is found, so an unterminated buffer is never read past
  // its end; nothing is appended then.
  while (len < room && buf[len])
    ++len;
  va_list args;
  va_start(args, size);
  // The list ends at a null pointer, which every caller must pass last. With size 6 and "ab" in
  // the buffer, adding "cd" and "ef" gives "abcde".
  while (const char *text = va_arg(args, const char *)) {
    while (*text && len < room)
      buf[len++] = *text++;
  }
  va_end(args);
  buf[len] = 0;
  return buf;
}

// The C library compares as unsigned characters too.
S32 dStrcmp(const char *a, const char *b) { return sign(std::strcmp(a, b)); }

S32 dStricmp(const char *a, const char *b) { return sign(strcasecmp(a, b)); }
S32 dStrncmp(const char *a, const char *b, dsize_t n) { return sign(std::strncmp(a, b, n)); }
S32 dStrnicmp(const char *a, const char *b, dsize_t n) { return sign(strncasecmp(a, b, n)); }
char *dStrcpy(char *dst, const char *src) { return std::strcpy(dst, src); }

// Adds no terminator when src has n characters or more.
char *dStrncpy(char *dst, const char *src, dsize_t n) { return std::strncpy(dst, src, n); }

dsize_t dStrlen(const char *s) { return std::strlen(s); }

char *dStrupr(char *s)
{
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 127 may have.
  for (char *p = s; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return s;
}

char *dStrlwr(char *s)
{
  for (char *p = s; *p; ++p)
    *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return s;
}

char *dStrchr(char *s, S32 c) { return std::strchr(s, c); }
const char *dStrchr(const char *s, S32 c) { return std::strchr(s, c); }
char *dStrrchr(char *s, S32 c) { return std::strrchr(s, c); }
const char *dStrrchr(const char *s, S32 c) { return std::strrchr(s, c); }
dsize_t dStrcspn(const char *s, const char *reject) { return std::strcspn(s, reject); }
char *dStrstr(char *s, const char *find) { return std::strstr(s, find); }
const char *dStrstr(const char *s, const char *find) { return std::strstr(s, find); }

char *dStrtok(char *s, const char *delim)
{
  // One position serves all callers, so two texts cannot be split in turns, nor from two threads.
  // The first call passes the text, later ones null, and the text itself is modified.
  static char *state = nullptr;
  return strtok_r(s, delim, &state);
}

char *dStrdup_r(const char *s, const char *fileName, U32 line)
{
  // Counts the terminator too, so the copy is complete; the caller releases it with dFree.
  dsize_t len = dStrlen(s) + 1;
  char *copy = static_cast<char *>(dMalloc_r(len, fileName, line));
  dMemcpy(copy, s, len);
  return copy;
}

S32 dAtoi(const char *s) { return static_cast<S32>(std::strtol(s, nullptr, 10)); }
F32 dAtof(const char *s) { return static_cast<F32>(std::atof(s)); }

bool dAtob(const char *s)
{
  // The word "true" in any case or a number other than zero counts: "0.5" is true, "yes" is false.
  return !dStricmp(s, "true") || std::strtod(s, nullptr) != 0.0;
}

S32 dIsAlnum(S32 c) { return std::isalnum(static_cast<unsigned char>(c)) ? 1 : 0; }
S32 dIsAlpha(S32 c) { return std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0; }
S32 dIsSpace(S32 c) { return std::isspace(static_cast<unsigned char>(c)) ? 1 : 0; }
S32 dIsDigit(S32 c) { return std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0; }
S32 dToupper(S32 c) { return std::toupper(static_cast<unsigned char>(c)); }
S32 dTolower(S32 c) { return std::tolower(static_cast<unsigned char>(c)); }

S32 dPrintf(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  S32 n = std::vprintf(format, args);
  va_end(args);
  return n;
}

S32 dVprintf(const char *format, va_list args) { return std::vprintf(format, args); }

S32 dSprintf(char *buf, dsize_t size, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  // Returns the length the whole text would have had, so a result of size or more means it was
  // cut.
  S32 n = std::vsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}

S32 dVsprintf(char *buf, dsize_t size, const char *format, va_list args)
{
  return std::vsnprintf(buf, size, format, args);
}

S32 dSscanf(const char *text, const char *format, ...)
{
  // Count the conversions: every "%" that is not followed by another "%".
  S32 count = 0;
  for (const char *p = format; *p; ++p) {
    if (p[0] == '%' && p[1] != '%')
      ++count;
  }
  // Refused before parsing, so the caller's variables stay untouched.
  if (count > 20)
    return 0;
  va_list args;
  va_start(args, format);
  S32 n = std::vsscanf(text, format, args);
  va_end(args);
  // Input that ends before the first conversion gives -1 in the C library; callers see 0 and need
  // only compare counts.
  return n < 0 ? 0 : n;
}

void dQsort(void *base, U32 count, U32 elementSize, S32 (*compare)(const void *, const void *))
{
  std::qsort(base, count, elementSize, compare);
}

const char *formatTempString(const char *format, ...)
{
  // Each thread has its own buffer, and its next call overwrites it. Copy a result that must last,
  // and do not pass it as an argument to that next call. Text beyond 4095 characters is cut.
  static thread_local char buffer[4096];
  va_list args;
  va_start(args, format);
  dVsprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

// ORDER: the character-set numbers of the font layer.
static const char *const kCharSetNames[] = {
    "ansi",  "symbol", "shiftjis", "hangeul", "hangul",     "gb2312",     "chinesebig5",
    "oem",   "johab",  "hebrew",   "arabic",  "greek",      "turkish",    "vietnamese",
    "thai",  "easteurope", "russian", "mac",  "baltic",
};

const char *getCharSetName(S32 charSet)
{
  // The number is the index into the table, from 0 for "ansi" to 18 for "baltic", so entries must
  // keep their places.
  if (charSet >= 0 && charSet < S32(KV_ARRAY_COUNT(kCharSetNames)))
    return kCharSetNames[charSet];
  AssertFatal(false, "getCharSetName - unknown charset! Update table in platformString!");
  return "";
}
