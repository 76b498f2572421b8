// The main script syntax ("cs", also used for ".gui", ".mis" and console
// input): the entry points that the parser registry records. One scanner and
// parser state for the whole program, so parses do not nest.
#pragma once

#include "platform/types.h"

namespace CmdParser {

const char *getCurrentFile();
S32 getCurrentLine();
// Parses the scan buffer, appending each completed top-level declaration to
// the compiler's statement list: 0 accepted, 1 syntax error, 2 nesting too
// deep (kMaxParseDepth, "parser stack overflow").
S32 parse();
// Back to the start of the scan buffer; the input argument is unused (the
// text is always the scan buffer).
void restart(void *input = nullptr);
void setScanBuffer(const char *text, const char *fileName);

} // namespace CmdParser
