// The syntax-error report of the main script syntax: sets the compiler's
// syntax-error flag, prints the message with the file and line and an excerpt
// of the text around the scanner's read position, and records the error in
// $ScriptError and $ScriptErrorHash.
#pragma once

#include "platform/types.h"

class ScannerBase;

void reportSyntaxError(const ScannerBase &scanner, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The excerpt: up to 1015 characters before the read position, "##", the
// character at it, "##", up to 511 after it (see the .cpp for where it stops).
// out must hold kSyntaxExcerptSize bytes.
constexpr U32 kSyntaxExcerptSize = 1536;
void buildSyntaxErrorExcerpt(const char *text, U32 pos, char *out);
