// The engine's platform face: scalar types, the `d` library routines that all
// code calls instead of the C library, memory and assertions. Threads,
// semaphores, mutexes and alerts have headers of their own.
#pragma once

#include <cstdarg>

#include "platform/types.h"
#include "platform/platformMemory.h"
#include "platform/platformAssert.h"

// ---- library wrappers -------------------------------------------------------
void dMemcpy(void *dst, const void *src, dsize_t size);
void dMemmove(void *dst, const void *src, dsize_t size);
void dMemset(void *dst, S32 value, dsize_t size);
S32 dMemcmp(const void *a, const void *b, dsize_t size);

// The system allocator; only the engine heap uses these.
void *dRealMalloc(dsize_t size);
void dRealFree(void *ptr);

char *dStrcat(char *dst, const char *src);
char *dStrncat(char *dst, const char *src, dsize_t n);
// Appends the texts (terminated by a null argument) into buf, at most size - 1
// characters in all; the result is always terminated.
char *dStrcatl(char *buf, dsize_t size, ...);
S32 dStrcmp(const char *a, const char *b);
S32 dStricmp(const char *a, const char *b);
S32 dStrncmp(const char *a, const char *b, dsize_t n);
S32 dStrnicmp(const char *a, const char *b, dsize_t n);
char *dStrcpy(char *dst, const char *src);
char *dStrncpy(char *dst, const char *src, dsize_t n);
dsize_t dStrlen(const char *s);
char *dStrupr(char *s);
char *dStrlwr(char *s);
char *dStrchr(char *s, S32 c);
const char *dStrchr(const char *s, S32 c);
char *dStrrchr(char *s, S32 c);
const char *dStrrchr(const char *s, S32 c);
dsize_t dStrcspn(const char *s, const char *reject);
char *dStrstr(char *s, const char *find);
const char *dStrstr(const char *s, const char *find);
// One shared tokenizer state for the whole program (main thread only).
char *dStrtok(char *s, const char *delim);
char *dStrdup_r(const char *s, const char *fileName, U32 line);
#define dStrdup(s) dStrdup_r((s), __FILE__, __LINE__)

S32 dAtoi(const char *s);
F32 dAtof(const char *s);
// True for "true" in any case or a text that reads as a non-zero number.
bool dAtob(const char *s);

S32 dIsAlnum(S32 c);
S32 dIsAlpha(S32 c);
S32 dIsSpace(S32 c);
S32 dIsDigit(S32 c);
S32 dToupper(S32 c);
S32 dTolower(S32 c);

S32 dPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
S32 dVprintf(const char *format, va_list args);
// Output never exceeds size bytes including the terminator; returns the
// length of the formatted text (as vsnprintf does).
S32 dSprintf(char *buf, dsize_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
S32 dVsprintf(char *buf, dsize_t size, const char *format, va_list args);
// Refuses (returns 0) a format with more than 20 conversions.
S32 dSscanf(const char *text, const char *format, ...);
void dQsort(void *base, U32 count, U32 elementSize, S32 (*compare)(const void *, const void *));

template <class T> inline void dSwap(T &a, T &b) { T t = a; a = b; b = t; }

// printf-style formatting into a 4096-byte buffer of the calling thread; the
// text stays valid until that thread's next call.
const char *formatTempString(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Name of a font character set (0 "ansi" to 18 "baltic"); any other index is
// a fatal assertion and gives "".
const char *getCharSetName(S32 charSet);

// ---- time ---------------------------------------------------------------------
namespace Platform {

struct LocalTime {
  U8 sec;
  U8 min;
  U8 hour;
  U8 month;    // 0 to 11
  U8 monthday; // 1 to 31
  U8 year;     // years since 1900
  U8 weekday;  // 0 = Sunday
  U16 yearday; // 0 to 365
  bool isdst;
};

void sleep(U32 ms);
void getLocalTime(LocalTime &out);
U32 getTime();
U32 getRealMilliseconds();
U32 getVirtualMilliseconds();
void advanceTime(U32 delta);

// ---- directories that scans skip (whole names, case-sensitive) ------------
void addExcludedDirectory(const char *name);
void clearExcludedDirectories();
bool isExcludedDirectory(const char *name);

} // namespace Platform
