/*
 * Walks a block's code words twice and stops at the first problem, which it reports as text. The
 * first pass steps from instruction to instruction, marks what each word is, nulls identifier
 * operands and notes which function body each instruction lies in. The second relies on those
 * marks to check operand values, so it must follow a successful first pass. A separate scan, run
 * once names are patched in, looks for required slots that are still null.
 */
#include "console/interpreter/codeBlockVerify.h"

#include "console/interpreter/codeBlock.h"
#include "console/compiler/compilerOpcodes.h"
#include "platform/platform.h"

namespace {
// Line numbers share their word with an opcode byte once the break list is built.
const U32 kMaxLine = 0xFFFFFF;

// Identifier operands that must hold a name; the others may be none.
bool identRequired(U32 op, U32 operandIndex)
{
  switch (op) {
  case Op::FuncDecl:
    return operandIndex == 0 || operandIndex >= 6; // name and parameters
  case Op::CreateObject:
    return false; // parent name
  case Op::CallFunc:
  case Op::CallFuncResolve:
    return operandIndex == 0; // function name; the namespace may be none
  default:
    return true; // variable, field and constant names
  }
}

struct Decoder {
  CodeBlock &block;
  CodeLayout &layout;
  const char *problem = nullptr;
  // Region of each instruction: 0 the top level, k the k-th function body.
  Vector<U32> region;

  bool fail(const char *what)
  {
    problem = what;
    return false;
  }

  bool decode()
  {
    const U32 size = block.codeSize;
    layout.kinds.setSize(size);
    region.setSize(size);
    // Words start as Operand, so a jump to one that no instruction start claims is refused.
    dMemset(layout.kinds.address(), CodeLayout::Operand, size);
    dMemset(region.address(), 0, size * sizeof(U32));

    U32 current = 0, bodies = 0, bodyEnd = 0;
    for (U32 ip = 0; ip < size;) {
      if (current && ip >= bodyEnd)
        current = 0;
      U32 start = ip;
      CodeWord op = block.code[ip++];
      // The whole 64-bit word is compared, which bounds the kOperands index below. Break stands in
      // for an opcode the debugger saved, so a loaded file may not contain one.
      if (op > Op::Invalid || op == Op::Break)
        return fail("unknown instruction");
      layout.kinds[start] = CodeLayout::Instruction;
      region[start] = current;
      U32 operand = 0;
      for (const char *kind = Op::kOperands[op]; *kind; ++kind, ++operand) {
        if (ip >= size)
          return fail("instruction cut off at the end of the code");
        if (*kind == 'i') {
          layout.kinds[ip] = identRequired(static_cast<U32>(op), operand) ? CodeLayout::RequiredIdent
                                                                            : CodeLayout::Ident;
          block.code[ip] = 0;
        } else if (*kind == 'N') {
          U64 count = block.code[ip];
          // ip is below size here, so the subtraction can't wrap. With size 10 and the count at
          // word 7, at most two names fit, in words 8 and 9.
          if (count > size - ip - 1)
            return fail("parameter list cut off at the end of the code");
          for (U64 i = 0; i < count; ++i) {
            ++operand;
            layout.kinds[ip + 1 + i] = CodeLayout::RequiredIdent;
            block.code[ip + 1 + i] = 0;
          }
          ip += static_cast<U32>(count);
        }
        ++ip;
      }
      if (op == Op::FuncDecl) {
        if (current)
          return fail("function declared inside a function");
        U64 end = block.code[start + 5];
        // ip is just past the parameter names. A declaration at word 10 with two parameters has
        // its body start at 19, so the end must be at least 20, and below size so top-level code
        // follows.
        if (end <= ip || end >= size)
          return fail("function end outside the code");
        current = ++bodies;
        bodyEnd = static_cast<U32>(end);
      }
    }
    return true;
  }

  bool isInstruction(U64 ip) const
  {
    // Taking 64 bits lets an oversized word fail the bound before the cast could cut it to a valid
    // index.
    return ip < block.codeSize && layout.kinds[static_cast<U32>(ip)] == CodeLayout::Instruction;
  }

  // Operands that point into the code or the tables.
  bool checkOperands()
  {
    const U32 size = block.codeSize;
    for (U32 ip = 0; ip < size; ++ip) {
      if (layout.kinds[ip] != CodeLayout::Instruction)
        continue;
      U32 op = static_cast<U32>(block.code[ip]);
      bool inFunction = region[ip] != 0;
      // exec reads function code's constants from the function tables and top-level code's from
      // the global ones, so the bound depends on the region.
      U32 strings = inFunction ? block.functionStringsSize : block.globalStringsSize;
      U32 floats = inFunction ? block.functionFloatsCount : block.globalFloatsCount;
      U32 at = ip + 1;
      for (const char *kind = Op::kOperands[op]; *kind; ++kind, ++at) {
        U64 w = block.code[at];
        switch (*kind) {
        case 't':
          if (!isInstruction(w) || region[static_cast<U32>(w)] != region[ip])
            return fail("jump target");
          break;
        case 's':
          if (w >= strings)
            return fail("string offset");
          break;
        case 'F':
          if (w >= floats)
            return fail("float index");
          break;
        case 'k':
          if (w > 2)
            return fail("call type");
          break;
        case 'N':
          // Skips the names; the loop's own step passes the count word.
          at += static_cast<U32>(w);
          break;
        default:
          break;
        }
      }
      if (op == Op::FuncDecl) {
        // The body runs until a Return of its own.
        U32 end = static_cast<U32>(block.code[ip + 5]);
        // Without this, a body could run on into the code after it, which uses other tables.
        if (!isInstruction(end - 1) || block.code[end - 1] != Op::Return || region[end - 1] == 0)
          return fail("function body without its Return");
      }
    }
    if (!isInstruction(size - 1) || block.code[size - 1] != Op::Return)
      return fail("code does not end with Return");
    for (U32 i = 0; i < block.lineBreakPairCount; ++i) {
      if (block.lineBreakPairs[i * 2] > kMaxLine)
        return fail("line number");
      if (!isInstruction(block.lineBreakPairs[i * 2 + 1]))
        return fail("line-break position");
    }
    return true;
  }
};
} // namespace

bool verifyCodeLayout(CodeBlock &block, CodeLayout &layout, const char **problem)
{
  Decoder decoder{block, layout, nullptr, {}};
  // The order matters: checkOperands reads word size - 1 and trusts decode's marks.
  bool ok = block.codeSize && decoder.decode() && decoder.checkOperands();
  if (!block.codeSize)
    decoder.problem = "no code";
  if (!ok)
    *problem = decoder.problem;
  return ok;
}

bool verifyIdentifiers(const CodeBlock &block, const CodeLayout &layout, const char **problem)
{
  for (U32 ip = 0; ip < block.codeSize; ++ip) {
    if (layout.kinds[ip] == CodeLayout::RequiredIdent && !block.code[ip]) {
      *problem = "name missing from the identifier table";
      return false;
    }
  }
  return true;
}
