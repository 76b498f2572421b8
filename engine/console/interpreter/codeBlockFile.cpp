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
#include "core/chunkedBuffer.h"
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

// A code word in the file: one byte below 255, else 255 and the U32,
// little-endian.
struct FileCodeSink : Compiler::CodeSink {
  ChunkedBuffer<U8, 1u << 20> bytes;

  void take(const CodeWord *words, U32 count) override
  {
    U8 buffer[5 * 64];
    U32 used = 0;
    for (U32 i = 0; i < count; ++i) {
      U32 value = static_cast<U32>(words[i]);
      if (value < 0xFF) {
        buffer[used++] = static_cast<U8>(value);
      } else {
        buffer[used++] = 0xFF;
        for (U32 b = 0; b < 4; ++b)
          buffer[used++] = static_cast<U8>(value >> (8 * b));
      }
      if (used > sizeof(buffer) - 5) {
        bytes.append(buffer, used);
        used = 0;
      }
    }
    bytes.append(buffer, used);
  }
};

// A part name is made new (never an existing file or a link); a device is
// written where it is.
bool openForWrite(FileStream &stream, const char *path, bool inPlace)
{
  const File::AccessMode mode = inPlace ? File::WriteAppend : File::WriteNew;
  if (ResourceManager)
    return ResourceManager->openFileForWrite(stream, path, mode);
  Platform::createPath(path);
  return stream.open(path, mode);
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
  FileCodeSink sink;
  Compiler::beginStreaming(&sink);
  smCurrentParser->parse();
  Compiler::endStreaming();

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
  if (!Compiler::gSyntaxError && allowed && openForWrite(stream, writePath, inPlace)) {
    stream.write(static_cast<U32>(Version));
    Compiler::printQueuedWarnings();
    if (Compiler::generatedSizeMismatch())
      Con::errorf("CodeBlock::compile - precompile size mismatch, a precompile/compile function pair is probably "
                  "mismatched.");
    const Compiler::CompilerStringTable &globals = Compiler::getGlobalStringTable();
    const Compiler::CompilerStringTable &functions = Compiler::getFunctionStringTable();
    const Compiler::CompilerFloatTable &globalNumbers = Compiler::getGlobalFloatTable();
    const Compiler::CompilerFloatTable &functionNumbers = Compiler::getFunctionFloatTable();
    char *globalBlock = globals.build();
    char *functionBlock = functions.build();
    ok = writeBlock(stream, globalBlock, globals.totalLen) && writeBlock(stream, functionBlock, functions.totalLen) &&
         writeFloats(stream, globalNumbers.values.data(), globalNumbers.count) &&
         writeFloats(stream, functionNumbers.values.data(), functionNumbers.count);
    dFree(globalBlock);
    dFree(functionBlock);
    const ChunkedBuffer<U32> &pairs = Compiler::generatedBreakPairs();
    ok = ok && stream.write(Compiler::generatedSize()) && stream.write(pairs.size() / 2);
    ok = ok && sink.bytes.forEachPart([&](const U8 *bytes, U32 count) { return stream.write(count, bytes); });
    // Pairs go out as little-endian words, each as Stream::write(U32) would.
    ok = ok && pairs.forEachPart([&](const U32 *words, U32 count) {
      bool written = true;
      for (U32 i = 0; written && i < count; ++i)
        written = stream.write(words[i]);
      return written;
    });

    const Compiler::CompilerIdentTable &idents = Compiler::getIdentTable();
    ok = ok && stream.write(static_cast<U32>(idents.entries.size()));
    for (const Compiler::CompilerIdentTable::Entry &e : idents.entries) {
      ok = ok && stream.write(e.offset) && stream.write(static_cast<U32>(e.positions.size()));
      for (U32 i = 0; ok && i < e.positions.size(); ++i)
        ok = stream.write(e.positions[i]);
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
  Compiler::dropCode();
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
