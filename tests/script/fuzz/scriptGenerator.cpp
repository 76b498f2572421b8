/*
 * Turns raw bytes into a script, and runs a script to collect what it prints. Generator works from
 * program down through block, statement and expr, spending bytes from Choices at each branch and
 * passing down the nesting depth and the number of enclosing loops. scriptTranscript is the other
 * half: it resets the object and globals that the generated text uses, selects the instruction
 * form and gathers the output in gTranscript through record. Two transcripts can be compared only
 * because each run starts from the same state.
 */
#include "scriptGenerator.h"

#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/interpreter/codeBlock.h"

namespace {

// Choices read from the bytes; past their end every choice is 0, which
// always picks a leaf, so generation ends.
class Choices {
public:
  Choices(const uint8_t *data, size_t size) : mData(data), mSize(size) {}
  // A choice among one costs no byte, and the early return keeps a count of 0 away from the
  // modulo. Otherwise one byte is spent: byte 14 with count 12 gives 2.
  U32 pick(U32 count)
  {
    if (count <= 1)
      return 0;
    return mAt < mSize ? mData[mAt++] % count : 0;
  }
  bool more() const { return mAt < mSize; }

private:
  const uint8_t *mData;
  size_t mSize;
  size_t mAt = 0;
};

// %o, %arr and the %k loop variables are left out, so assigning to a picked local never overwrites
// the object reference or a loop counter.
const char *const kLocals[] = {"%a", "%b", "%c", "%s", "%n"};
// Several values sit at the edges of number types: 16777217 is 2^24 + 1, the first whole number a
// 32-bit float cannot hold, and 2147483647 is the largest signed 32-bit integer.
const char *const kNumbers[] = {"0", "1", "2", "3", "7", "-1", "10", "255", "0.5", "2.75", "-3.25", "1e3",
                                "1000000", "999999", "16777215", "16777217", "2147483647", "-2147483648",
                                "4294967296", "1e30", "0.1"};
const char *const kTexts[] = {"\"\"", "\"abc\"", "\"12\"", "\"-7\"", "\"1.5\"", "\"a b c\"", "\"0x10\"",
                              "\"x\"", "\"16777217\"", "\"nan\"", "\"  4\"", "\"3abc\""};
// The order matters: expr picks among the first ten alone when it wants an arithmetic or bitwise
// operator.
const char *const kBinary[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "&&", "||", "==", "!=",
                               "<", ">", "<=", ">=", "$=", "!$=", "@", "SPC", "TAB", "NL"};
const char *const kAssign[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
const char *const kFields[] = {"x", "y", "count"};

class Generator {
public:
  explicit Generator(Choices &choices) : mIn(choices) {}

  std::string program()
  {
    std::string out;
    // Functions call only the ones before them, so no call recurses.
    const U32 functions = 1 + mIn.pick(3);
    for (U32 f = 0; f < functions; ++f) {
      // Set before the body is generated, so fzF2 can call fzF0 and fzF1 but not itself.
      mFunctions = f;
      out += "function fzF" + std::to_string(f) + "(%a, %b)\n{\n  %o = FzObject;\n";
      out += block(1, 0);
      out += "  return " + expr(2) + ";\n}\n";
      out += "function FzObject::m" + std::to_string(f) + "(%this, %a)\n{\n  return %this.x @ \":\" @ " +
             expr(1) + ";\n}\n";
      // Counted only once the method's text is complete, so neither fzF nor m of this round can
      // call this method.
      ++mMethods;
    }
    mFunctions = functions;
    out += "%o = FzObject;\n";
    out += block(0, 0);
    return out;
  }

private:
  Choices &mIn;
  U32 mFunctions = 0;
  U32 mMethods = 0;

  std::string local() { return kLocals[mIn.pick(std::size(kLocals))]; }
  // Named by nesting level: the outermost loop uses %k0, the one inside it %k1.
  std::string loopVar(U32 loops) { return "%k" + std::to_string(loops); }

  std::string leaf(U32 loops)
  {
    switch (mIn.pick(8)) {
    case 0: return local();
    case 1: return kNumbers[mIn.pick(std::size(kNumbers))];
    case 2: return kTexts[mIn.pick(std::size(kTexts))];
    case 3: return loops ? loopVar(mIn.pick(loops)) : std::string("%a");
    case 4: return "$fzG" + std::to_string(mIn.pick(3));
    case 5: return "%o." + std::string(kFields[mIn.pick(std::size(kFields))]);
    case 6: return "%arr[" + (loops ? loopVar(mIn.pick(loops)) : local()) + "]";
    // Indexes 0 to 7 only, so that the caller can clear every element.
    default: return "$fzArr[" + (loops ? loopVar(mIn.pick(loops)) : std::to_string(mIn.pick(8))) + "]";
    }
  }

  std::string expr(U32 depth, U32 loops = 0)
  {
    // The test for remaining bytes is needed because choice 0 below is a binary expression, which
    // would recurse down to depth 0 on exhausted input.
    if (!depth || !mIn.more())
      return leaf(loops);
    switch (mIn.pick(12)) {
    case 0:
    case 1:
    case 2: {
      // Texts are cut short so that no loop makes them grow without bound.
      const char *op = kBinary[mIn.pick(std::size(kBinary))];
      std::string joined = "(" + expr(depth - 1, loops) + " " + op + " " + expr(depth - 1, loops) + ")";
      const std::string text(op);
      if (text == "@" || text == "SPC" || text == "TAB" || text == "NL")
        return "getSubStr(" + joined + ", 0, 24)";
      return joined;
    }
    case 3: return "(" + local() + " + " + kNumbers[mIn.pick(std::size(kNumbers))] + ")";
    // Index 0 to 9 covers + to >>, leaving out logic, comparison and text operators.
    case 4: return "(" + local() + " " + kBinary[mIn.pick(10)] + " " + local() + ")";
    case 5: {
      const char *const unary[] = {"-", "!", "~"};
      return std::string(unary[mIn.pick(3)]) + "(" + expr(depth - 1, loops) + ")";
    }
    case 6: return "(" + expr(depth - 1, loops) + " ? " + expr(depth - 1, loops) + " : " + expr(depth - 1, loops) + ")";
    case 7:
      if (mFunctions)
        return "fzF" + std::to_string(mIn.pick(mFunctions)) + "(" + expr(depth - 1, loops) + ", " +
               expr(depth - 1, loops) + ")";
      return leaf(loops);
    case 8:
      if (mMethods)
        return "%o.m" + std::to_string(mIn.pick(mMethods)) + "(" + expr(depth - 1, loops) + ")";
      return leaf(loops);
    case 9: return "strlen(" + expr(depth - 1, loops) + ")";
    case 10: return "getWord(" + expr(depth - 1, loops) + ", " + expr(depth - 1, loops) + ")";
    // The bitwise operator forces an integer conversion, so 2.75 becomes 2.
    default: return "(" + expr(depth - 1, loops) + " | 0)";
    }
  }

  // Loop variables are never offered here; an assignment to one in a loop's body could keep that
  // loop from ending.
  std::string target(U32 loops)
  {
    switch (mIn.pick(5)) {
    case 0: return "$fzG" + std::to_string(mIn.pick(3));
    case 1: return "%o." + std::string(kFields[mIn.pick(std::size(kFields))]);
    case 2: return "%arr[" + (loops ? loopVar(mIn.pick(loops)) : local()) + "]";
    default: return local();
    }
  }

  std::string indent(U32 loops) { return std::string(2 * (loops + 1), ' '); }

  std::string statement(U32 depth, U32 loops)
  {
    const std::string in = indent(loops);
    // Cases 7 and up contain blocks, so they are cut off at depth 3 and nesting stops. A new
    // simple statement must go below 7, with both counts adjusted.
    switch (mIn.pick(depth < 3 ? 12 : 7)) {
    case 0:
    case 1: return in + "echo(" + expr(3, loops) + ");\n";
    case 2: return in + target(loops) + " " + kAssign[mIn.pick(std::size(kAssign))] + " " + expr(2, loops) + ";\n";
    case 3: return in + local() + (mIn.pick(2) ? "++" : "--") + ";\n";
    case 4: {
      // This append is not cut to 24 characters: it adds one short literal each time, so the text
      // grows steadily instead of doubling as an uncut %a @ %a would.
      const std::string var = local();
      return in + var + " = " + var + " @ " + kTexts[mIn.pick(std::size(kTexts))] + ";\n";
    }
    case 5: return in + local() + " = " + expr(2, loops) + ";\n";
    case 6: return in + "echo(" + local() + " SPC " + local() + ");\n";
    case 7:
    case 8: {
      // Loops nest two deep at most; a third becomes an echo of the innermost variable, which
      // keeps the running time small.
      if (loops >= 2)
        return in + "echo(" + loopVar(loops - 1) + ");\n";
      // The loop variable is written by the loop alone.
      const std::string var = loopVar(loops);
      const U32 from = mIn.pick(3);
      // The bound never exceeds 7 (2 + 5, or a local masked to 0 to 7), even if the body changes
      // that local. Inside the body the variable is thus 0 to 6, a valid $fzArr index.
      const std::string bound =
          mIn.pick(2) ? std::to_string(from + mIn.pick(6)) : "(" + local() + " & 7)";
      const char *step = mIn.pick(3) ? "++" : " += 2";
      std::string body = block(depth + 1, loops + 1);
      // A continue still goes through the loop's step, so neither exit can make the loop endless.
      if (mIn.pick(4) == 0)
        body += indent(loops + 1) + "if (" + expr(1, loops + 1) + ")\n" + indent(loops + 2) +
                (mIn.pick(2) ? "break;\n" : "continue;\n");
      return in + "for (" + var + " = " + std::to_string(from) + "; " + var + " < " + bound + "; " + var + step +
             ")\n" + in + "{\n" + body + in + "}\n";
    }
    case 9: {
      std::string out = in + "if (" + expr(2, loops) + ")\n" + in + "{\n" + block(depth + 1, loops) + in + "}\n";
      if (mIn.pick(2))
        out += in + "else\n" + in + "{\n" + block(depth + 1, loops) + in + "}\n";
      return out;
    }
    case 10: {
      std::string out = in + "switch$ (" + expr(1, loops) + ")\n" + in + "{\n";
      out += in + "case " + kTexts[mIn.pick(std::size(kTexts))] + ":\n" + block(depth + 1, loops);
      // Labels are picked independently, so the same text may appear in more than one case.
      out += in + "case " + kTexts[mIn.pick(std::size(kTexts))] + " or " + kTexts[mIn.pick(std::size(kTexts))] +
             ":\n" + block(depth + 1, loops);
      out += in + "default:\n" + block(depth + 1, loops) + in + "}\n";
      return out;
    }
    default: {
      std::string out = in + "switch (" + expr(1, loops) + ")\n" + in + "{\n";
      out += in + "case " + std::string(kNumbers[mIn.pick(std::size(kNumbers))]) + ":\n" + block(depth + 1, loops);
      out += in + "case 1 or 2:\n" + block(depth + 1, loops);
      out += in + "default:\n" + block(depth + 1, loops) + in + "}\n";
      return out;
    }
    }
  }

  std::string block(U32 depth, U32 loops)
  {
    std::string out;
    // At least one statement, so no body is empty; up to 8 at the top level and 3 in functions and
    // nested blocks.
    const U32 count = 1 + mIn.pick(depth ? 3 : 8);
    for (U32 i = 0; i < count; ++i)
      out += statement(depth, loops);
    return out;
  }
};

// Global because the console consumer is a plain function with no place for state of its own.
std::string gTranscript;

void record(ConsoleLogEntry::Level, const char *line)
{
  gTranscript += line;
  gTranscript += '\n';
}

} // namespace

std::string generateScript(const uint8_t *data, size_t size)
{
  Choices choices(data, size);
  return Generator(choices).program();
}

std::string scriptTranscript(const std::string &script, bool plain)
{
  const bool wasPlain = CodeBlock::plainForm();
  for (const char *global : {"$fzG0", "$fzG1", "$fzG2"})
    Con::setVariable(global, "");
  // The script's $fzArr[3] is the variable $fzArr3.
  for (U32 i = 0; i < 8; ++i)
    Con::setVariable(("$fzArr" + std::to_string(i)).c_str(), "");
  // A fresh object for each run, since scripts assign its fields; count starts unset.
  Con::evaluate("new ScriptObject(FzObject) { x = 5; y = \"abc\"; };");
  // Must come before the script is evaluated, because its code takes the form in force when it is
  // compiled.
  CodeBlock::setPlainForm(plain);
  gTranscript.clear();
  // Attached around the script alone, so messages from making or deleting the object stay out of
  // the transcript.
  Con::addConsumer(record);
  Con::evaluate(script.c_str(), false, nullptr);
  Con::removeConsumer(record);
  CodeBlock::setPlainForm(wasPlain);
  // Removes the object with whatever the script stored in it, so that the next run's FzObject is
  // the only one of that name.
  Con::evaluate("if (isObject(FzObject)) FzObject.delete();");
  return gTranscript;
}
