// The alternate script syntax ("bas"): blocks closed by "end", conditions
// without parentheses, optional statement semicolons. It builds the same
// syntax tree as the main syntax, so compiled code does not show which one a
// script was written in. These are the entry points the parser registry
// records; one scanner and parser state for the whole program.
#pragma once

#include "platform/types.h"

namespace BasParser {

const char *getCurrentFile();
S32 getCurrentLine();
// Parses the scan buffer, appending each completed top-level declaration to
// the compiler's statement list: 0 accepted, 1 syntax error, 2 nesting too
// deep. Every error is reported as "%s Line: %d - Syntax error." (or "Syntax
// error in input." without a file name).
S32 parse();
void restart(void *input = nullptr);
void setScanBuffer(const char *text, const char *fileName);

} // namespace BasParser
