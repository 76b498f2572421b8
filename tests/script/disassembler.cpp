#include "script/disassembler.h"

#include <cstdio>

#include "console/compiler/compilerOpcodes.h"
#include "console/interpreter/codeBlock.h"
#include "console/interpreter/compiledEval.h"
#include "console/core/escapeSequences.h"
#include "platform/platform.h"

namespace {
std::string quoted(const char *text, char quote)
{
  std::string buf(std::string(text).size() * 4 + 1, '\0');
  expandEscapeSequences(buf.data(), text);
  return quote + std::string(buf.c_str()) + quote;
}

std::string name(CodeWord word)
{
  const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(word));
  if (!text)
    return "-";
  return *text ? text : "\"\"";
}

std::string number(F64 value)
{
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%g", value);
  return buf;
}

// With joined, instructions of the in-memory form are read too.
std::string listing(const CodeWord *code, U32 codeSize, const char *globalStrings, const F64 *globalFloats,
                    const char *functionStrings, const F64 *functionFloats, bool joined)
{
  std::string out;
  U32 functionEnd = 0; // inside a function body while ip < functionEnd
  for (U32 ip = 0; ip < codeSize;) {
    U32 start = ip;
    CodeWord op = code[ip++];
    out += std::to_string(start) + ": ";
    const char *opName = joined ? ScriptEval::instructionName(op) : Op::name(op);
    if (!opName) {
      out += "?? " + std::to_string(op) + "\n";
      continue;
    }
    out += opName;
    bool inFunction = start < functionEnd;
    const char *strings = inFunction ? functionStrings : globalStrings;
    const F64 *floats = inFunction ? functionFloats : globalFloats;
    const char *kinds = joined ? ScriptEval::operandKinds(op) : Op::kOperands[op];
    const bool direct = op >= ScriptEval::XOp::DirectCallLocalConstArith && op <= ScriptEval::XOp::DirectCallStr;
    for (const char *kind = kinds; *kind && ip < codeSize; ++kind) {
      CodeWord w = code[ip++];
      out += ' ';
      if (direct && kind == kinds) {
        out += "direct";
        continue;
      }
      switch (*kind) {
      case 'i': out += name(w); break;
      case 't': out += "@" + std::to_string(w); break;
      case 'v': out += std::to_string(static_cast<S32>(static_cast<U32>(w))); break;
      case 's': out += strings ? quoted(strings + w, '"') : "str" + std::to_string(w); break;
      case 'F': out += floats ? number(floats[w]) : "flt" + std::to_string(w); break;
      case 'c': {
        char c[2] = {static_cast<char>(w), 0};
        out += quoted(c, '\'');
        break;
      }
      case 'k': out += w == 0 ? "func" : w == 1 ? "method" : w == 2 ? "parent" : "?"; break;
      case 'N':
        out += std::to_string(w);
        for (CodeWord i = 0; i < w && ip < codeSize; ++i)
          out += " " + name(code[ip++]);
        break;
      default: out += std::to_string(w); break;
      }
    }
    if (op == Op::FuncDecl)
      functionEnd = static_cast<U32>(code[start + 5]);
    out += "\n";
  }
  return out;
}
} // namespace

std::string disassemble(const CodeWord *code, U32 codeSize, const char *globalStrings, const F64 *globalFloats,
                        const char *functionStrings, const F64 *functionFloats)
{
  return listing(code, codeSize, globalStrings, globalFloats, functionStrings, functionFloats, false);
}

std::string disassemble(const CodeBlock &block)
{
  return listing(block.code, block.codeSize, block.globalStrings, block.globalFloats, block.functionStrings,
                 block.functionFloats, true);
}

std::string disassemble(const Compiler::GeneratedCode &code)
{
  char *globalStrings = Compiler::getGlobalStringTable().build();
  char *functionStrings = Compiler::getFunctionStringTable().build();
  F64 *globalFloats = Compiler::getGlobalFloatTable().build();
  F64 *functionFloats = Compiler::getFunctionFloatTable().build();
  std::string out = disassemble(code.code, code.codeSize, globalStrings, globalFloats, functionStrings, functionFloats);
  dFree(globalStrings);
  dFree(functionStrings);
  dFree(globalFloats);
  dFree(functionFloats);
  return out;
}
