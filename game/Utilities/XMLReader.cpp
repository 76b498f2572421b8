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

  S32 mark = mDecoder->GetMarkSize();
  stream->Seek(mark, DataStream::Start);
  // Counted by whole chunks: the same count as one byte at a time (a read
  // that gives less than asked ends it), in far fewer calls.
  S32 count = 0;
  U8 chunk[4096];
  for (;;) {
    S32 got = stream->Read(chunk, 1, sizeof(chunk));
    if (got > 0)
      count = got > S32_MAX - count ? S32_MAX : count + got;
    if (got != static_cast<S32>(sizeof(chunk)) || count == S32_MAX)
      break;
  }
  stream->Seek(mark, DataStream::Start);
  if (count > 0) {
    mText = static_cast<U8 *>(dMalloc(count));
    S32 got = stream->Read(mText, 1, count);
    mLength = got > 0 ? got : 0;
  }
  // An unrecognised encoding is read as 16-bit text.
  mWide = mDecoder->GetCharWidth() != 1;
  S32 width = mWide ? 2 : 1;
  mCharCount = mLength / width;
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

void XMLReader::Advance(bool skipWhite)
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

void XMLReader::Expect(char c, const char *description, bool skipWhite)
{
  if (!Is(c))
    Report(KVString(description) + " expecting " + c + ", line " + mLine);
  Advance(skipWhite);
}

KVString XMLReader::ReadName()
{
  mName.clear();
  for (;;) {
    if (mPastEnd)
      break;
    U8 low = static_cast<U8>(mCurrent & 0xFF);
    bool asciiAlnum = (low >= 'a' && low <= 'z') || (low >= 'A' && low <= 'Z') || (low >= '0' && low <= '9');
    if (!asciiAlnum && mCurrent != '_' && mCurrent != ':')
      break;
    mName += static_cast<char>(low);
    Advance(false);
  }
  if (!mPastEnd && IsWhite(mCurrent))
    Advance(true);
  return KVString(mName.data(), static_cast<S32>(mName.size()));
}

KVWString XMLReader::ReadQuotedString()
{
  Expect('"', "quoted string", false);
  // In the text buffer past what the enclosing elements have gathered.
  std::u16string &value = mText16;
  const size_t start = value.size();
  while (!mPastEnd && mCurrent != u'"') {
    value += mCurrent;
    Advance(false);
  }
  if (mPastEnd) {
    Report("unchecked quoted string");
  } else {
    Expect('"', "quoted string");
  }
  KVWString text(value.data() + start, static_cast<S32>(value.size() - start));
  value.resize(start);
  return text;
}

void XMLReader::ReadTextUntil(char stop, std::u16string &out)
{
  if (mWide) {
    while (!mPastEnd && !Is(stop)) {
      out += mCurrent;
      Advance(false);
    }
    return;
  }
  // Byte text: whole runs up to the next stop byte at once.
  while (!mPastEnd && !Is(stop)) {
    out += mCurrent;
    const U8 *from = mText + mPosition;
    const U8 *end = mText + mCharCount;
    const U8 *hit = static_cast<const U8 *>(std::memchr(from, static_cast<U8>(stop), static_cast<size_t>(end - from)));
    const U8 *upto = hit ? hit : end;
    out.append(from, upto);
    for (const U8 *p = from; p < upto; p++)
      if (*p == '\n' || (*p == '\r' && (p + 1 >= end || p[1] != '\n')))
        mLine++;
    mPosition = static_cast<S32>(upto - mText);
    Advance(false);
  }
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
