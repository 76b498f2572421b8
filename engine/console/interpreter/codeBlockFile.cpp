// Compiled script files: writing one from source and loading one into a
// code block. A loaded file is checked whole before it can run (see
// codeBlockVerify.cpp); every count is bounded by the bytes left in the
// stream, so a damaged size cannot make a huge allocation.
#include "console/interpreter/codeBlock.h"

#include "console/compiler/ast.h"
#include "console/interpreter/codeBlockVerify.h"
#include "console/compiler/compiler.h"
#include "console/builtins/builtinSupport.h"
#include "console/core/console.h"
#include "console/compiler/consoleParser.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformFile.h"

namespace {
// ---- writing -------------------------------------------------------------------

bool writeBlock(Stream &stream, const char *data, U32 size)
{
  return stream.write(size) && (!size || stream.write(size, data));
}

bool writeFloats(Stream &stream, const F64 *values, U32 count)
{
  return stream.write(count) && (!count || stream.write(count * static_cast<U32>(sizeof(F64)), values));
}

bool writeCodeWord(Stream &stream, CodeWord word)
{
  U32 value = static_cast<U32>(word);
  if (value < 0xFF)
    return stream.write(static_cast<U8>(value));
  return stream.write(static_cast<U8>(0xFF)) && stream.write(value);
}

bool openForWrite(FileStream &stream, const char *path)
{
  if (ResourceManager)
    return ResourceManager->openFileForWrite(stream, path, File::Write);
  Platform::createPath(path);
  return stream.open(path, File::Write);
}

bool moveIntoPlace(const char *part, const char *path)
{
  if (ResourceManager)
    return ResourceManager->replaceFile(part, path);
  return Platform::replaceFile(part, path);
}

// ---- reading -------------------------------------------------------------------

class Reader {
public:
  Reader(Stream &stream, StringTableEntry fileName) : mStream(stream), mFileName(fileName) {}

  U32 left() { return mStream.getStreamSize() - mStream.getPosition(); }

  bool fail(const char *what)
  {
    if (!mFailed)
      Con::errorf("CodeBlock::read - %s is damaged or truncated: %s.", mFileName ? mFileName : "<stream>", what);
    mFailed = true;
    return false;
  }

  bool u32(U32 &value, const char *what) { return mStream.read(&value) || fail(what); }

  // A count of items of itemSize bytes each that the rest of the stream can hold.
  bool count(U32 &value, U32 itemSize, const char *what)
  {
    if (!u32(value, what))
      return false;
    if (static_cast<U64>(value) * itemSize > left())
      return fail(what);
    return true;
  }

  bool bytes(void *out, U32 size, const char *what) { return !size || mStream.read(size, out) || fail(what); }

  bool stringBlock(char *&block, U32 &size, const char *what)
  {
    if (!count(size, 1, what))
      return false;
    if (!size)
      return true;
    block = static_cast<char *>(dMalloc(size));
    if (!bytes(block, size, what))
      return false;
    // Every offset into the block then names a terminated text.
    return block[size - 1] == 0 || fail(what);
  }

  bool floatTable(F64 *&table, U32 &countOut, const char *what)
  {
    if (!count(countOut, sizeof(F64), what))
      return false;
    if (!countOut)
      return true;
    table = static_cast<F64 *>(dMalloc(countOut * sizeof(F64)));
    return bytes(table, countOut * static_cast<U32>(sizeof(F64)), what);
  }

  bool codeWord(CodeWord &word)
  {
    U8 b;
    if (!mStream.read(&b))
      return fail("code words");
    if (b < 0xFF) {
      word = b;
      return true;
    }
    U32 value;
    if (!u32(value, "code words"))
      return false;
    word = value;
    return true;
  }

private:
  Stream &mStream;
  StringTableEntry mFileName;
  bool mFailed = false;
};
} // namespace

// ---- compile to a file --------------------------------------------------------------

bool CodeBlock::compile(const char *outputPath, StringTableEntry fileName, const char *script)
{
  Compiler::gSyntaxError = false;
  Compiler::consoleAllocReset();
  Compiler::setNameMode(Compiler::NamesRecorded);
  Compiler::clearStatementList();

  smCurrentParser = getParserForFile(fileName);
  AssertISV(smCurrentParser,
            formatTempString("CodeBlock::compile - no parser available for '%s'!", fileName ? fileName : ""));
  if (!smCurrentParser)
    return false;
  smCurrentParser->setScanBuffer(script ? script : "", fileName);
  smCurrentParser->restart(nullptr);
  smCurrentParser->parse();

  // A file is written under a name of this process's own and moved into
  // place whole, so that a program starting beside this one never reads a
  // part-written file (a device is written where it is).
  char partPath[1100];
  const S32 partLength = dSprintf(partPath, sizeof(partPath), "%s.%u.part", outputPath, Platform::getProcessId());
  const bool inPlace = !Platform::isFile(outputPath) && Platform::getFileTimes(outputPath, nullptr, nullptr);
  const char *writePath = inPlace || partLength <= 0 || partLength >= S32(sizeof(partPath)) ? outputPath : partPath;
  bool ok = false;
  FileStream stream;
  // The compiled name decides where the file may go, not the part name.
  const bool allowed = !ResourceManager || Con::checkScriptWritePath("CodeBlock::compile", outputPath);
  if (!Compiler::gSyntaxError && allowed && openForWrite(stream, writePath)) {
    stream.write(static_cast<U32>(Version));
    bool sizesAgree = generate();
    if (!sizesAgree)
      Con::errorf("CodeBlock::compile - precompile size mismatch, a precompile/compile function pair is probably "
                  "mismatched.");
    ok = writeBlock(stream, globalStrings, globalStringsSize) &&
         writeBlock(stream, functionStrings, functionStringsSize) &&
         writeFloats(stream, globalFloats, globalFloatsCount) &&
         writeFloats(stream, functionFloats, functionFloatsCount) && stream.write(codeSize) &&
         stream.write(lineBreakPairCount);
    for (U32 i = 0; ok && i < codeSize; ++i)
      ok = writeCodeWord(stream, code[i]);
    for (U32 i = 0; ok && i < lineBreakPairCount * 2; ++i)
      ok = stream.write(lineBreakPairs[i]);

    const Compiler::CompilerIdentTable &idents = Compiler::getIdentTable();
    ok = ok && stream.write(idents.entryCount);
    for (const Compiler::CompilerIdentTable::Entry *e = idents.list; ok && e; e = e->next) {
      ok = stream.write(e->offset) && stream.write(e->count);
      for (const Compiler::CompilerIdentTable::Position *p = e->first; ok && p; p = p->next)
        ok = stream.write(p->ip);
    }
    // A full disk shows only when the buffer reaches the file.
    ok = ok && stream.flush();
    stream.close();
    if (ok && writePath != outputPath)
      ok = moveIntoPlace(writePath, outputPath);
    if (!ok) {
      Con::errorf("CodeBlock::compile - could not write %s.", outputPath);
      // A part-written file would be taken for the script next time.
      if (Platform::isFile(writePath))
        Platform::deleteFile(writePath);
    }
  }
  Compiler::clearStatementList();
  Compiler::resetTables();
  Compiler::consoleAllocReset();
  Compiler::setNameMode(Compiler::NamesInline);
  return ok;
}

// ---- load a compiled file -----------------------------------------------------------

bool CodeBlock::read(StringTableEntry fileName, Stream &stream)
{
  setName(fileName);
  if (name)
    addToCodeList();

  Reader in(stream, fileName);
  U32 declaredCodeSize = 0;
  bool ok = in.stringBlock(globalStrings, globalStringsSize, "global strings") &&
            in.stringBlock(functionStrings, functionStringsSize, "function strings") &&
            in.floatTable(globalFloats, globalFloatsCount, "global floats") &&
            in.floatTable(functionFloats, functionFloatsCount, "function floats") &&
            in.count(declaredCodeSize, 1, "code size") && in.u32(lineBreakPairCount, "line-break pair count");
  if (ok && !declaredCodeSize)
    ok = in.fail("no code");
  if (ok && static_cast<U64>(lineBreakPairCount) * 8 > in.left())
    ok = in.fail("line-break pair count");

  if (ok) {
    code = static_cast<CodeWord *>(dMalloc(declaredCodeSize * sizeof(CodeWord)));
    codeSize = declaredCodeSize;
    for (U32 i = 0; ok && i < codeSize; ++i)
      ok = in.codeWord(code[i]);
  }
  if (ok && lineBreakPairCount) {
    lineBreakPairs = static_cast<U32 *>(dMalloc(lineBreakPairCount * 2 * sizeof(U32)));
    for (U32 i = 0; ok && i < lineBreakPairCount * 2; ++i)
      ok = in.u32(lineBreakPairs[i], "line-break pairs");
  }

  CodeLayout layout;
  const char *problem = nullptr;
  if (ok && !verifyCodeLayout(*this, layout, &problem))
    ok = in.fail(problem);

  // Identifier operands: every listed position must be an identifier slot.
  U32 identCount = 0;
  ok = ok && in.count(identCount, 8, "identifier table");
  StringTableEntry emptyName = StringTable->insert("");
  for (U32 i = 0; ok && i < identCount; ++i) {
    U32 offset, positions;
    ok = in.u32(offset, "identifier table") && in.count(positions, 4, "identifier table");
    StringTableEntry ident = offset < globalStringsSize ? StringTable->insert(globalStrings + offset) : emptyName;
    for (U32 j = 0; ok && j < positions; ++j) {
      U32 ip;
      ok = in.u32(ip, "identifier table");
      if (ok && !layout.isIdentSlot(ip))
        ok = in.fail("identifier position");
      if (ok)
        code[ip] = static_cast<CodeWord>(reinterpret_cast<uintptr_t>(ident));
    }
  }
  if (ok && !verifyIdentifiers(*this, layout, &problem))
    ok = in.fail(problem);

  if (!ok) {
    // Nothing of a damaged file may run.
    dFree(code);
    code = nullptr;
    codeSize = 0;
    dFree(lineBreakPairs);
    lineBreakPairs = nullptr;
    lineBreakPairCount = 0;
    freeTables();
    return false;
  }
  translate();
  if (lineBreakPairCount)
    calcBreakList();
  return true;
}
