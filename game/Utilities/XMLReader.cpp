#include "game/Utilities/XMLReader.h"

#include <cstring>

#include "platform/platform.h"

namespace KVG {

KVString &XMLFilePrefix()
{
  static KVString prefix;
  return prefix;
}

// ---- decoder ------------------------------------------------------------------

XMLDecoder::XMLDecoder(DataStream *stream, ErrorHandler *sink, const KVString &fileName)
    : mStream(stream), mSink(sink), mFileName(fileName), mCharWidth(0), mMarkSize(0)
{
  if (!mStream && mSink)
    mSink->Error("Received NULL stufffile in XMLDecoder");
}

void XMLDecoder::DetectEncoding()
{
  if (!mStream)
    return;
  U8 b[3] = {0, 0, 0};
  mStream->Seek(0, DataStream::Start);
  mStream->Read(b, 1, 3);
  mStream->Seek(0, DataStream::Start);
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    mCharWidth = 1;
    mMarkSize = 3;
  } else if (b[0] == 0xFF && b[1] == 0xFE) {
    mCharWidth = 2;
    mMarkSize = 2;
  } else if (b[0] == 0xEF || b[0] == 0xFF) {
    mCharWidth = 0;
    mMarkSize = 0;
    if (mSink)
      mSink->Error(KVString("Unknown XML encoding type encountered while decoding ") + mFileName + "." +
                   "  Aborting process.");
  } else {
    mCharWidth = b[1] == 0 ? 2 : 1;
    mMarkSize = 0;
  }
}

// ---- reader -------------------------------------------------------------------

XMLReader::XMLReader(DataStream *stream, ErrorHandler *sink, const KVString &fileName)
    : mText(nullptr), mLength(0), mCharCount(0), mPosition(0), mLine(0), mSink(sink), mDecoder(nullptr),
      mCurrent(0), mWide(true), mPastEnd(false), mStopped(false), mDepth(0)
{
  if (!stream) {
    if (mSink)
      mSink->Error(KVString("Unable to read StuffFile: ") + fileName);
    return;
  }
  mDecoder = new XMLDecoder(stream, sink, fileName);
  mDecoder->DetectEncoding();

  ReadAll(stream, mDecoder->GetMarkSize());
  // An unrecognised encoding is read as 16-bit text.
  mWide = mDecoder->GetCharWidth() != 1;
  S32 width = mWide ? 2 : 1;
  mCharCount = mLength / width;
}

void XMLReader::ReadAll(DataStream *stream, S32 mark)
{
  // One pass: the buffer is sized from the end position (one byte more, so
  // that the first read already comes back short at the end) and grows while
  // reads fill it. A read that gives less than asked ends the text.
  S32 end = stream->Seek(0, DataStream::End);
  stream->Seek(mark, DataStream::Start);
  S32 capacity = end > mark && end - mark < S32_MAX ? end - mark + 1 : 4096;
  U8 *buffer = static_cast<U8 *>(dMalloc(capacity));
  S32 length = 0;
  for (;;) {
    S32 wanted = capacity - length;
    S32 got = stream->Read(buffer + length, 1, wanted);
    if (got > 0)
      length += got;
    if (got != wanted || capacity == S32_MAX)
      break;
    capacity = capacity > S32_MAX / 2 ? S32_MAX : capacity * 2;
    buffer = static_cast<U8 *>(dRealloc(buffer, capacity));
  }
  if (length == 0) {
    dFree(buffer);
    return;
  }
  mText = buffer;
  mLength = length;
}

void *XMLReader::TakeBuffer()
{
  void *buffer = mText;
  mText = nullptr;
  mLength = mCharCount = mPosition = 0;
  return buffer;
}

XMLReader::~XMLReader()
{
  dFree(mText);
  delete mDecoder;
}

char16_t XMLReader::CharAt(S32 index) const
{
  if (!mWide)
    return mText[index];
  return static_cast<char16_t>(mText[2 * index] | mText[2 * index + 1] << 8);
}

void XMLReader::AdvanceAny(bool skipWhite)
{
  do {
    if (AtEnd()) {
      mPastEnd = true;
      mCurrent = 0;
      return;
    }
    mCurrent = CharAt(mPosition++);
    if (mCurrent == '\n' || (mCurrent == '\r' && (AtEnd() || CharAt(mPosition) != '\n')))
      mLine++;
  } while (skipWhite && IsWhite(mCurrent) && !AtEnd());
}

void XMLReader::Report(const KVString &text)
{
  if (mSink && !mStopped)
    mSink->Alert(XMLFilePrefix() + text);
}

void XMLReader::ReportExpected(char c, const char *description)
{
  Report(KVString(description) + " expecting " + c + ", line " + mLine);
}

namespace {

constexpr bool IsNameByte(U8 low) { return (low >= 'a' && low <= 'z') || (low >= 'A' && low <= 'Z') || (low >= '0' && low <= '9'); }

// Letters and digits by their low byte, '_' and ':' exactly.
constexpr bool IsNameChar(char16_t c) { return IsNameByte(static_cast<U8>(c & 0xFF)) || c == '_' || c == ':'; }

// IsNameChar of each byte.
constexpr struct NameBytes {
  bool of[256] = {};
  constexpr NameBytes()
  {
    for (int c = 0; c < 256; c++)
      of[c] = IsNameChar(static_cast<char16_t>(c));
  }
  bool operator[](U8 c) const { return of[c]; }
} kNameBytes;

// The bytes equal to b among the count at from.
size_t CountByte(const U8 *from, size_t count, U8 b)
{
  size_t n = 0;
  size_t i = 0;
  // Eight bytes at a time: a byte of x is zero exactly where the text has b.
  const U64 ones = 0x0101010101010101ull;
  const U64 pattern = ones * b;
  for (; i + 8 <= count; i += 8) {
    U64 word;
    std::memcpy(&word, from + i, 8);
    U64 x = word ^ pattern;
    // High bit of each byte set where that byte of x is zero, with no carries between bytes.
    U64 zero = ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x | 0x7F7F7F7F7F7F7F7Full);
    n += static_cast<size_t>(((zero >> 7) * ones) >> 56);
  }
  for (; i < count; i++)
    n += from[i] == b;
  return n;
}

} // namespace

void XMLReader::TakeByteRun(std::string &out, const U8 *upto) { out.append(TakeByteRunView(upto)); }

std::string_view XMLReader::TakeByteRunView(const U8 *upto)
{
  // The current character is the byte before the position.
  const U8 *from = mText + mPosition;
  const U8 *end = mText + mCharCount;
  const std::string_view run(reinterpret_cast<const char *>(from - 1), static_cast<size_t>(upto - from + 1));
  const size_t count = static_cast<size_t>(upto - from);
  if (count < 64) {
    for (const U8 *p = from; p < upto; p++)
      if (*p <= '\r' && (*p == '\n' || (*p == '\r' && (p + 1 >= end || p[1] != '\n'))))
        mLine++;
  } else {
    // Newlines counted in bulk; a carriage return counts where no newline follows.
    mLine += static_cast<S32>(CountByte(from, count, '\n'));
    for (const U8 *p = from; (p = static_cast<const U8 *>(std::memchr(p, '\r', static_cast<size_t>(upto - p))));) {
      if (p + 1 >= end || p[1] != '\n')
        mLine++;
      if (++p >= upto)
        break;
    }
  }
  mPosition = static_cast<S32>(upto - mText);
  Advance(false);
  return run;
}

std::string_view XMLReader::ReadNameView()
{
  std::string_view name;
  if (!mWide) {
    // Byte text: the name is viewed where it lies (names hold no line ends).
    if (!mPastEnd && IsNameChar(mCurrent)) {
      const U8 *start = mText + mPosition - 1;
      const U8 *upto = mText + mPosition;
      const U8 *end = mText + mCharCount;
      while (upto < end && kNameBytes[*upto])
        upto++;
      mPosition = static_cast<S32>(upto - mText);
      Advance(false);
      name = std::string_view(reinterpret_cast<const char *>(start), static_cast<size_t>(upto - start));
    }
  } else {
    mName.clear();
    while (!mPastEnd && IsNameChar(mCurrent)) {
      mName += static_cast<char>(mCurrent & 0xFF);
      Advance(false);
    }
    name = mName;
  }
  if (!mPastEnd && IsWhite(mCurrent))
    Advance(true);
  return name;
}

bool XMLReader::SkipName(std::string_view expected)
{
  // The current character is the byte before the position.
  if (mWide || mPastEnd || expected.empty())
    return false;
  const U8 *start = mText + mPosition - 1;
  const U8 *upto = start + expected.size();
  const U8 *end = mText + mCharCount;
  if (static_cast<size_t>(end - start) < expected.size() || (upto < end && kNameBytes[*upto]))
    return false;
  // Names are short: a byte loop beats a call.
  for (size_t i = 0; i < expected.size(); i++)
    if (start[i] != static_cast<U8>(expected[i]))
      return false;
  mPosition = static_cast<S32>(upto - mText);
  Advance(false);
  if (!mPastEnd && IsWhite(mCurrent))
    Advance(true);
  return true;
}

KVString XMLReader::ReadName()
{
  std::string_view name = ReadNameView();
  return KVString(name.data(), static_cast<S32>(name.size()));
}

void XMLReader::ReadQuotedString()
{
  Expect('"', "quoted string", false);
  // Byte text stops at the quote byte; 16-bit text at the quote character.
  if (mWide) {
    while (!mPastEnd && mCurrent != u'"') {
      mWideText += mCurrent;
      Advance(false);
    }
  } else {
    ReadTextUntil('"');
  }
  if (mPastEnd)
    Report("unchecked quoted string");
  else
    Expect('"', "quoted string");
}

std::string_view XMLReader::ReadQuotedView()
{
  Expect('"', "quoted string", false);
  std::string_view text = ReadRunUntil('"');
  if (mPastEnd)
    Report("unchecked quoted string");
  else
    Expect('"', "quoted string");
  return text;
}

std::string_view XMLReader::ReadRunUntil(char stop)
{
  // One run: it ends at the stop byte or at the end of the text.
  if (mPastEnd || Is(stop))
    return {};
  const U8 *from = mText + mPosition;
  size_t left = static_cast<size_t>(mCharCount - mPosition);
  const U8 *hit = static_cast<const U8 *>(std::memchr(from, static_cast<U8>(stop), left));
  return TakeByteRunView(hit ? hit : from + left);
}

void XMLReader::ReadTextUntil(char stop)
{
  if (mWide) {
    while (!mPastEnd && !Is(stop)) {
      mWideText += mCurrent;
      Advance(false);
    }
    return;
  }
  while (!mPastEnd && !Is(stop)) {
    const U8 *from = mText + mPosition;
    size_t left = static_cast<size_t>(mCharCount - mPosition);
    const U8 *hit = static_cast<const U8 *>(std::memchr(from, static_cast<U8>(stop), left));
    TakeByteRun(mByteText, hit ? hit : from + left);
  }
}

void XMLReader::CutText(size_t mark)
{
  if (mWide)
    mWideText.resize(mark);
  else
    mByteText.resize(mark);
}

bool XMLReader::EnterElement()
{
  if (++mDepth <= kMaxDepth)
    return true;
  Report(KVString("elements nested deeper than ") + kMaxDepth + ", line " + mLine);
  StopReading();
  return false;
}

void XMLReader::StopReading()
{
  // What is already parsed stays; the open elements close without further reports.
  mStopped = true;
  mPosition = mCharCount;
  mPastEnd = true;
  mCurrent = 0;
}

} // namespace KVG
