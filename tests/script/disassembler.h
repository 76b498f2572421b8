// Test-build disassembler: one line per instruction, "ip: Name operands",
// with names, string constants, floats and targets written out.
#pragma once

#include <string>

#include "console/compiler/compiler.h"

class CodeBlock;

// Code whose ident words hold names (compiled for immediate execution).
// Instructions inside a function body read the function tables.
std::string disassemble(const CodeWord *code, U32 codeSize, const char *globalStrings, const F64 *globalFloats,
                        const char *functionStrings, const F64 *functionFloats);

// The same with the compiler's current constant tables.
std::string disassemble(const Compiler::GeneratedCode &code);

// A loaded block's code in its in-memory form: joined instructions by their
// names, the words they reuse ('-') as numbers, a DirectCall record as
// "direct".
std::string disassemble(const CodeBlock &block);
