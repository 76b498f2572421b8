/*
 * Loads a whole stream into memory and serves it to a parser as characters. The constructor has
 * the decoder pick the character width, then ReadAll fetches the bytes after the mark. Nothing is
 * current until the first Advance; from then on mCurrent holds the character in hand and mPosition
 * the index after it. Running out sets mPastEnd, which the read loops test. Names, quoted strings
 * and text are built on those steps, with separate paths for byte and 16-bit text.
 */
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
  // A shorter stream leaves the remaining bytes zero.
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
    // Without a mark, a zero second byte tells 16-bit text with the low byte first: 3C 00 gives 2,
    // 3C 3F gives 1.
    mCharWidth = b[1] == 0 ? 2 : 1;
    mMarkSize = 0;
  }
}

// ---- reader -------------------------------------------------------------------

XMLReader::XMLReader(DataStream *stream, ErrorHandler *sink, const KVString &fileName)
    : mText(nullptr), mLength(0), mCharCount(0), mByteCount(0), mPosition(0), mLine(0), mSink(sink), mDecoder(nullptr),
      mCurrent(0), mWide(true), mPastEnd(false), mStopped(false), mDepth(0)
{
  if (!stream) {
    if (mSink)
      mSink->Error(KVString("Unable to read StuffFile: ") + fileName);
    // With no text loaded every count is 0, so the first Advance sets mPastEnd.
    return;
  }
  mDecoder = new XMLDecoder(stream, sink, fileName);
  mDecoder->DetectEncoding();

  ReadAll(stream, mDecoder->GetMarkSize());
  // An unrecognised encoding is read as 16-bit text.
  mWide = mDecoder->GetCharWidth() != 1;
  S32 width = mWide ? 2 : 1;
  // An odd last byte of 16-bit text is dropped: 7 bytes make 3 characters.
  mCharCount = mLength / width;
  mByteCount = mWide ? 0 : mCharCount;
}

void XMLReader::ReadAll(DataStream *stream, S32 mark)
{
  // One pass: the buffer is sized from the end position (one byte more, so
  // that the first read already comes back short at the end) and grows while
  // reads fill it. A read that gives less than asked ends the text. Zero
  // padding follows the text (kPadding bytes).
  S32 end = stream->Seek(0, DataStream::End);
  stream->Seek(mark, DataStream::Start);
  // For 100 bytes with a mark of 3 this is 98: the read asks for 98, gets 97 and the loop ends
  // without growing the buffer.
  S32 capacity = end > mark && end - mark < S32_MAX ? end - mark + 1 : 4096;
  U8 *buffer = static_cast<U8 *>(dMalloc(static_cast<dsize_t>(capacity) + kPadding));
  S32 length = 0;
  for (;;) {
    S32 wanted = capacity - length;
    S32 got = stream->Read(buffer + length, 1, wanted);
    if (got > 0)
      length += got;
    if (got != wanted || capacity == S32_MAX)
      break;
    capacity = capacity > S32_MAX / 2 ? S32_MAX : capacity * 2;
    buffer = static_cast<U8 *>(dRealloc(buffer, static_cast<dsize_t>(capacity) + kPadding));
  }
  if (length == 0) {
    dFree(buffer);
    return;
  }
  std::memset(buffer + length, 0, kPadding);
  mText = buffer;
  mLength = length;
}

void *XMLReader::TakeBuffer()
{
  void *buffer = mText;
  mText = nullptr;
  mLength = mCharCount = mByteCount = mPosition = 0;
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
  if (!mWide) {
    // Byte text, as below with the position and line kept in registers.
    const U8 *text = mText;
    S32 position = mPosition;
    S32 line = mLine;
    U8 c;
    // When white space is skipped up to the end of the text, its last character stays current; the
    // next call sets mPastEnd.
    do {
      if (position >= mCharCount) {
        mPosition = position;
        mLine = line;
        mPastEnd = true;
        mCurrent = 0;
        return;
      }
      c = text[position++];
      // A '\r' before '\n' is left uncounted, so the pair adds one line when the '\n' is read.
      if (c == '\n' || (c == '\r' && (position >= mCharCount || text[position] != '\n')))
        line++;
    } while (skipWhite && IsWhite(c) && position < mCharCount);
    mPosition = position;
    mLine = line;
    mCurrent = c;
    return;
  }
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

std::string_view XMLReader::ReadWideNameView()
{
  mName.clear();
  while (!mPastEnd && XMLBytes::IsNameChar(mCurrent)) {
    // The name test looks at the low byte, so 0x0141 passes as a name character and is stored as
    // 'A'.
    mName += static_cast<char>(mCurrent & 0xFF);
    Advance(false);
  }
  if (!mPastEnd && IsWhite(mCurrent))
    Advance(true);
  return mName;
}

KVString XMLReader::ReadName()
{
  std::string_view name = ReadNameView();
  return KVString(name.data(), static_cast<S32>(name.size()));
}

void XMLReader::ReadQuotedString()
{
  // White space after the opening quote belongs to the string, so it is not skipped.
  Expect('"', "quoted string", false);
  // Byte text stops at the quote byte; 16-bit text at the quote character.
  if (mWide) {
    // The whole character is compared, so 0x0122, whose low byte is that of a quote, stays in the
    // string.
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

void XMLReader::ReadTextUntil(char stop)
{
  if (mWide) {
    while (!mPastEnd && !Is(stop)) {
      mWideText += mCurrent;
      Advance(false);
    }
    return;
  }
  if (!mPastEnd && !Is(stop))
    mByteText.append(ReadRunUntil(stop));
}

void XMLReader::CutText(size_t mark)
{
  // The mark counts characters or bytes to match the buffer, so it must come from TextMark of the
  // same reader.
  if (mWide)
    mWideText.resize(mark);
  else
    mByteText.resize(mark);
}

void XMLReader::ReportTooDeep()
{
  // This has to come before StopReading, which silences Report.
  Report(KVString("elements nested deeper than ") + kMaxDepth + ", line " + mLine);
  StopReading();
}

void XMLReader::StopReading()
{
  // What is already parsed stays; the open elements close without further reports.
  mStopped = true;
  // Position and mPastEnd are set together so that loops testing AtEnd and loops testing mPastEnd
  // both finish.
  mPosition = mCharCount;
  mPastEnd = true;
  mCurrent = 0;
}

} // namespace KVG
